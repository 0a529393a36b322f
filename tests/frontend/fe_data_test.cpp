// The frontend's data layer: the hand-over of the FE variables to the race settings, the kept
// copy of the table and its rebuild, the unlock rules, and the race results turned into FE
// variables from a fake save record.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "core/debug_output.h"
#include "frontend/demo_setup.h"
#include "frontend/fe_handover.h"
#include "frontend/fe_lifecycle.h"
#include "frontend/fe_progress.h"
#include "frontend/fe_results.h"
#include "frontend/fe_variables.h"
#include "game/circuit_info.h"
#include "game/game.h"
#include "game/game_data.h"
#include "game/gameplay_modes.h"
#include "game/progress_block.h"
#include "game/temp_fe.h"
#include "tests/game/game_test_support.h"
#include "tests/support/file_test_support.h"

namespace {

using gametest::Key;

// A live FE table, the normal build's numbering, and the settings, save record and kept image
// put back afterwards.
class FEData : public ::testing::Test {
 protected:
  // Keeps a copy of the globals and records the cases change, then starts each case from a cleared
  // save record, a new FE table and a reset image. The copies must be taken before anything is
  // cleared, because TearDown writes them back.
  void SetUp() override {
    testsupport::EnsureFileSystemHeap();
    mBuild = gDemoBuild;
    mRegion = gFEConsoleRegion;
    mRoster = gDemoRosterSwitch;
    // With both switches at 0 the driver and car numbers follow the normal build, which the
    // expected values rely on.
    gDemoBuild = 0;
    gDemoRosterSwitch = 0;
    // A byte copy: constructing one would register its keys again.
    std::memcpy(mFrontend.data(), GetGame()->mpInGameFrontend, sizeof(InGameFrontend));
    mAdvantage = gAdvantageState;
    std::memcpy(mTagTeam, gTagTeamState, sizeof mTagTeam);
    mDiscipline = gChallengeSetup.mDiscipline;
    mLevel = gChallengeSetup.mLevel;
    mGameData = *GetGameData();
    // Copied before the save record is zeroed just below. Copied afterwards, the block put back at
    // the end could hold cleared bytes.
    std::memcpy(mBlock.data(), ProgressBlock(), kProgressBlockSize);
    std::memset(ZethSaveGameRecord(), 0, kZethSaveGameSize);
    gpFEVariables = &gFEVariableTable;
    // Releases what an earlier case may have left in the table before a new one is created in its
    // place.
    FreeFEVariableTable(&gFEVariableTable);
    ASSERT_EQ(CreateFEVariableTable(&gFEVariableTable, kFEVariableCount), 1);
    ResetFEVariableImage();
  }
  // Frees the table first and then puts back settings, records and switches, so the next case
  // finds them as they were before this one.
  void TearDown() override {
    FreeFEVariableTable(&gFEVariableTable);
    ResetFEVariableImage();
    // Goes back as raw bytes, as it was taken, so no constructor or assignment of the class runs.
    std::memcpy(static_cast<void*>(GetGame()->mpInGameFrontend), mFrontend.data(), sizeof(InGameFrontend));
    *GetGameData() = mGameData;
    std::memcpy(ProgressBlock(), mBlock.data(), kProgressBlockSize);
    SetGameplayMode(GAMEPLAYMODE_NONE);
    DemoRaceFlag = 0;
    gAdvantageState = mAdvantage;
    std::memcpy(gTagTeamState, mTagTeam, sizeof mTagTeam);
    SetChallengeSelection(mDiscipline, mLevel);
    gDemoBuild = mBuild;
    gFEConsoleRegion = mRegion;
    gDemoRosterSwitch = mRoster;
  }
  static void Set(int32_t index, int32_t value) { SetFEVariable(index, value); }
  static int32_t FE(int32_t index) { return GetFEVariable(index); }
  static uint8_t* Save() { return ZethSaveGameRecord(); }
  static uint8_t* Season(uint32_t offset) { return Save() + offset; }
  // The -1 is handed on as the value for a player without a car number, so a missing one can't
  // pass for car 0.
  static int32_t Car(int32_t player = 0) { return PlayerDriverNum(player, -1); }

  int32_t mBuild = 0, mRoster = 0, mRegion = 0, mDiscipline = 0, mLevel = 0;
  AdvantageState mAdvantage{};
  TagTeamEntry mTagTeam[kPlayerCount]{};
  std::array<uint8_t, sizeof(InGameFrontend)> mFrontend{};
  GameDataRecord mGameData{};
  std::array<uint8_t, kProgressBlockSize> mBlock{};
};

// Event options of a block: lap choice and the rest.
void SetOptions(int32_t base, int32_t laps, int32_t value) {
  // Fills the 15 options first and then writes the lap choice over its own entry. The other order
  // would lose the lap choice.
  for (int32_t o = 0; o < 15; ++o) SetFEVariable(base + o, value);
  SetFEVariable(base + kFEOptionLaps, laps);
}

// One game type with the FE variables that describe it and the settings it must become. The driver
// is given by its frontend number and turned into a car number when compared.
struct HandOverCase {
  const char* mName;
  int32_t mMode;
  std::vector<std::pair<int32_t, int32_t>> mVariables;
  int32_t mGameType, mGameplayMode, mRound, mFEDriver, mRaceLength, mPlayers;
};

TEST_F(FEData, EveryGameTypeBecomesItsSettings) {
  // In these rows the frontend counts rounds from 0 and the race from 1: variable 2 holding 3
  // gives round 4. The custom GP goes through its list: two rounds are done, so the third entry,
  // variable 189 holding 12, gives round 13.
  const std::vector<HandOverCase> cases = {
      {"quick race", 0, {{2, 3}, {3, 5}}, 0, GAMEPLAYMODE_QUICKRACE, 4, 5, 4, 1},
      {"quick race season", 1, {{44, 0}, {45, 7}, {46, 2}}, 0, GAMEPLAYMODE_QUICKRACESEASON, 3, 7, 4, 1},
      {"overtaking onslaught", 2, {{42, 9}, {43, 2}}, 0, GAMEPLAYMODE_OVERTAKINGONSLAUGHT, 10, 2, 4, 1},
      {"single GP", 9, {{165, 4}, {166, 6}, {182, 0}}, 2, GAMEPLAYMODE_SINGLEGP, 7, 4, 16, 1},
      {"custom GP", 10, {{184, 0}, {185, 8}, {219, 2}, {189, 12}}, 3, GAMEPLAYMODE_CUSTOMGP, 13, 8, 16, 1},
      {"full GP", 11, {{220, 0}, {221, 10}, {237, 5}}, 3, GAMEPLAYMODE_FULLGP, 6, 10, 16, 1},
      {"team-mate challenge", 12, {{238, 0}, {255, 12}, {254, 3}}, 3, GAMEPLAYMODE_TEAMMATECHALLENGE, 4, 12, 16, 1},
      {"domination", 14, {{284, 0}, {285, 14}, {301, 8}}, 3, GAMEPLAYMODE_DOMINATION, 9, 14, 16, 1},
      {"split screen",
       15,
       {{303, 1}, {304, 0}, {305, 4}, {306, 1}, {307, 6}, {308, 7}, {309, 8}},
       0,
       GAMEPLAYMODE_SPLITSCREEN,
       5,
       6,
       8,
       3},
      {"split screen full grid",
       15,
       {{303, 0}, {304, 1}, {305, 0}, {306, 0}, {307, 2}},
       0,
       GAMEPLAYMODE_SPLITSCREEN_FULLGRID,
       1,
       2,
       4,
       2},
      {"time challenge", 16, {{311, 2}, {312, 11}, {313, 3}}, 4, GAMEPLAYMODE_TIMECHALLENGE, 12, 3, 9, 2},
      {"tag team", 17, {{337, 1}, {339, 9}, {341, 2}, {342, 2}}, 0, GAMEPLAYMODE_TAGTEAM, 3, 1, 16, 2},
      {"advantage", 18, {{343, 13}, {344, 15}, {348, 7}}, 0, GAMEPLAYMODE_ADVANTAGE, 8, 13, 9, 2},
      {"last man standing", 19, {{349, 2}, {350, 16}, {354, 16}}, 0, GAMEPLAYMODE_LASTMANSTANDING, 17, 16, 9, 4},
      {"multiplayer season",
       20,
       {{355, 0}, {356, 18}, {357, 19}, {358, 1}},
       0,
       GAMEPLAYMODE_MULTIPLAYERSEASON,
       2,
       18,
       4,
       2},
  };
  for (const HandOverCase& c : cases) {
    SCOPED_TRACE(c.mName);
    // Options of the five championship blocks are filled before the row's own variables, so a row
    // can still overwrite any of them.
    Set(kFEVarGameMode, c.mMode);
    for (int32_t base :
         {kFEOptionsSingleGP, kFEOptionsCustomGP, kFEOptionsFullGP, kFEOptionsTeamMate, kFEOptionsDomination})
      SetOptions(base, 2, 1);
    for (const auto& [index, value] : c.mVariables) Set(index, value);
    // Time challenge, advantage and last man standing expect this 9 back, while the other rows
    // must replace it.
    Key<uint8_t>("RaceLength") = 9;  // the rows that keep it see this
    TransferFrontendSettingsToRace();
    EXPECT_EQ(Key<uint8_t>("GameType"), c.mGameType);
    EXPECT_EQ(GetGameplayMode(), c.mGameplayMode);
    EXPECT_EQ(Key<int32_t>("RoundNumber"), c.mRound);
    EXPECT_EQ(Car(), FEDriverToCarNumber(c.mFEDriver));
    EXPECT_EQ(Key<uint8_t>("RaceLength"), c.mRaceLength);
    EXPECT_EQ(Key<uint8_t>("PlayerCount"), c.mPlayers);
  }
  // The multiplayer rows give every player the car of the next variable.
  Set(kFEVarGameMode, 19);
  // A 2 in variable 349 means four players, whose drivers follow from variable 350: 3, 4, 5 and 6.
  Set(349, 2);
  for (int32_t p = 0; p < 4; ++p) Set(350 + p, 3 + p);
  TransferFrontendSettingsToRace();
  for (int32_t p = 0; p < 4; ++p) EXPECT_EQ(Car(p), FEDriverToCarNumber(3 + p)) << p;
  EXPECT_EQ(Key<uint8_t>("Flags"), 1) << "the multiplayer types race with flags";
  // Last man standing counts its starters from the players the hand-over gave it.
  EXPECT_EQ(GetStartingPlayerCount(), 4);
  EXPECT_FALSE(IsLastPlayerStanding());
}

TEST_F(FEData, EventOptionsAndTheShortRaceRule) {
  Set(kFEVarGameMode, kFEModeSingleGP);
  // Keeps start-new off, so the loop repeats the hand-over without beginning a new event.
  Set(182, 0);
  struct Row {
    int32_t mLaps, mRaceLength;
    bool mKeepsWear;
  };
  // Lap choices 0, 1 and 2 give 4, 8 and 16 laps. Tyre wear and fuel use are chosen in each row,
  // but the two shorter races switch them off.
  for (const Row& r : {Row{0, 4, false}, Row{1, 8, false}, Row{2, 16, true}}) {
    SetOptions(kFEOptionsSingleGP, r.mLaps, 1);
    // Weather and difficulty are written after the general fill with 1, so they can be told apart
    // from the other options.
    Set(kFEOptionsSingleGP + kFEOptionWeather, 2);
    Set(kFEOptionsSingleGP + kFEOptionDifficulty, 3);
    TransferFrontendSettingsToRace();
    EXPECT_EQ(Key<uint8_t>("RaceLength"), r.mRaceLength);
    EXPECT_EQ(Key<uint8_t>("TyreWear"), r.mKeepsWear ? 1 : 0) << r.mLaps;
    EXPECT_EQ(Key<uint8_t>("FuelDepletion"), r.mKeepsWear ? 1 : 0) << r.mLaps;
    EXPECT_EQ(Key<uint8_t>("Weather"), 2);
    // The one weather choice is written to three separate settings, and the three have to agree.
    EXPECT_EQ(Key<int32_t>("WeatherState"), 2);
    EXPECT_EQ(Key<int32_t>("WeatherCondition"), 2);
    EXPECT_EQ(Key<uint8_t>("Difficulty"), 3);
    EXPECT_EQ(Key<uint8_t>("Penalties"), 1);
    EXPECT_EQ(Key<uint8_t>("Flags"), 1);
    EXPECT_EQ(Key<uint8_t>("ChampionshipRound"), 0);
  }
  // Half and all of the circuit's race laps; an unknown choice gives 0.
  EXPECT_EQ(LapChoiceToRaceLength(3), GetCircuitRaceLaps() / 2);
  EXPECT_EQ(LapChoiceToRaceLength(4), GetCircuitRaceLaps());
  EXPECT_EQ(LapChoiceToRaceLength(5), 0);
  EXPECT_EQ(LapChoiceToRaceLength(-1), 0);
}

TEST_F(FEData, ModesWithoutARaceChangeOnlyTheCommonSettings) {
  // None of these numbers starts a race, and 100 lies far beyond the known types.
  for (int32_t mode : {4, 5, 8, 26, 100}) {
    // Leaves traces of an earlier full GP. The gameplay mode must be cleared, while game type and
    // round stay as they were.
    SetGameplayMode(GAMEPLAYMODE_FULLGP);
    Key<uint8_t>("GameType") = 3;
    Key<int32_t>("RoundNumber") = 9;
    Set(kFEVarGameMode, mode);
    Set(kFEVarLanguage, 2);
    Set(kFEVarOSDLevel, 1);
    TransferFrontendSettingsToRace();
    EXPECT_EQ(GetGameplayMode(), GAMEPLAYMODE_NONE) << mode;
    EXPECT_EQ(Key<uint8_t>("GameType"), 3) << mode;
    EXPECT_EQ(Key<int32_t>("RoundNumber"), 9) << mode;
    // Language, display level, player count, grid and slipstream are written even though no race
    // settings follow.
    EXPECT_EQ(Key<uint8_t>("Language"), 2);
    EXPECT_EQ(Key<uint8_t>("OSDLevel"), 1);
    EXPECT_EQ(Key<uint8_t>("PlayerCount"), 1);
    EXPECT_EQ(Key<uint8_t>("2001Grid"), 0);
    EXPECT_EQ(Key<int8_t>("SlipStream"), 1);
  }
}

TEST_F(FEData, CommonSettingsThemeControllersAndMusic) {
  // A type without a race, so the checks see just the settings common to all types.
  Set(kFEVarGameMode, 5);
  Set(kFEVarTeamTheme, -1);
  for (int32_t p = 0; p < 4; ++p) {
    // Each player gets a different configuration, 1 to 4, and options alternate between 0 and 1.
    // Mixed-up players would show.
    Set(kFEVarControlConfigs + p, 1 + p);
    Set(kFEVarControllerOptions + p, p & 1);
  }
  TransferFrontendSettingsToRace();
  EXPECT_EQ(Key<int8_t>("ThemedFE"), -1) << "255 in the byte: no theme";
  // The keys name the first byte of an array. Controller data has 12 bytes a player, with the
  // configuration first and the option next to it, so player 2's are bytes 24 and 25; the control
  // configurations have one byte each.
  const auto* controller = &Key<uint8_t>("ControllerConfigs");
  const auto* control = &Key<uint8_t>("ControlConfigs");
  for (int32_t p = 0; p < 4; ++p) {
    EXPECT_EQ(controller[12 * p], 1 + p);
    EXPECT_EQ(controller[12 * p + 1], p & 1);
    EXPECT_EQ(control[p], 1 + p);
  }
  EXPECT_EQ(Key<uint8_t>("MusicVolume"), 0) << "the table's value, whatever the key held";
  Set(kFEVarTeamTheme, 3);
  TransferFrontendSettingsToRace();
  // The frontend numbers teams differently from the race. Team 3's first driver is 6, and half of
  // that driver's car number is the team the setting needs.
  EXPECT_EQ(Key<int8_t>("ThemedFE"), FEDriverToCarNumber(6) / 2);
  // The music choice: low four bits the commentary music, the next four the track; modes past 20
  // use the shared choice.
  Set(kFEVarMusicChoices + 11, 0x35);
  Set(kFEVarGameMode, 11);
  // Without a new championship, the full GP's hand-over leaves its record and counts alone here.
  Set(220, 0);
  TransferFrontendSettingsToRace();
  EXPECT_EQ(Key<uint8_t>("CommentaryMusic"), 5);
  EXPECT_EQ(Key<uint8_t>("MusicTrack"), 3);
  // Differs from the choice stored for type 11, so reading the wrong variable would give 5 and 3
  // instead of 1 and 2.
  Set(kFEVarMusicDefault, 0x21);
  Set(kFEVarGameMode, 23);
  TransferFrontendSettingsToRace();
  EXPECT_EQ(Key<uint8_t>("CommentaryMusic"), 1);
  EXPECT_EQ(Key<uint8_t>("MusicTrack"), 2);
  // StoreMusicChoice writes it back for modes 0-20 only.
  StoreMusicChoice(4);
  EXPECT_EQ(FE(kFEVarMusicChoices + 4), 0x21);
  // Type 21 is one past the last that has its own choice, so the shared value 7 must survive the
  // call.
  Set(kFEVarMusicDefault, 7);
  StoreMusicChoice(21);
  EXPECT_EQ(FE(kFEVarMusicDefault), 7);
}

TEST_F(FEData, TeamDualAndTeamMateSpecialCases) {
  Set(kFEVarGameMode, kFEModeTeamDual);
  Set(271, 12);
  TransferFrontendSettingsToRace();
  EXPECT_EQ(Key<uint8_t>("TeamDualTeam"), 10) << "above 10 runs the dual of 10";
  EXPECT_EQ(Key<uint8_t>("TeamDualStartPos"), 20);
  EXPECT_EQ(Key<int32_t>("RoundNumber"), 15);
  EXPECT_EQ(Key<uint8_t>("RaceLength"), 4);
  EXPECT_EQ(Car(), FindCarNumber(10, 1));
  // The frontend's team 3 is the race's team 7. Round and lap count come with the dual and differ
  // from those of team 10, and the player always sits in the team's second seat in both cases.
  Set(271, 3);
  TransferFrontendSettingsToRace();
  EXPECT_EQ(Key<uint8_t>("TeamDualTeam"), 7);
  EXPECT_EQ(Key<int32_t>("RoundNumber"), 9);
  EXPECT_EQ(Key<uint8_t>("RaceLength"), 8);
  EXPECT_EQ(Car(), FindCarNumber(7, 1));

  Set(kFEVarGameMode, kFEModeTeamMateChallenge);
  Set(238, 0);
  Set(255, 12);
  // In round 1 the chosen driver 12 doesn't count: the challenge starts in the car of frontend
  // driver 21. In a later round the chosen driver is kept, as the table of game types above shows
  // with round 4.
  Set(254, 0);  // round 1
  TransferFrontendSettingsToRace();
  EXPECT_EQ(Key<int32_t>("RoundNumber"), 1);
  EXPECT_EQ(Car(), FEDriverToCarNumber(21));
}

TEST_F(FEData, ANewChampionshipResetsItsRecordAndCounts) {
  uint8_t* r = Season(zeth::kSeasonFullGP);
  // State bytes, points and standings are left over from an earlier season, so each one the new
  // championship clears is seen to change.
  r[kSeasonStateA] = r[kSeasonStateB] = 1;
  StoreField<uint16_t>(r, kSeasonDriverPoints, 40);
  Set(kFEVarGameMode, kFEModeFullGP);
  // Start-new is what makes this hand-over a new championship. It is cleared again by the
  // hand-over, so the following round doesn't reset the season.
  Set(220, 1);
  Set(221, 6);
  Set(1000, 5);
  Set(1070, 9);
  TransferFrontendSettingsToRace();
  const int32_t car = FEDriverToCarNumber(6);
  EXPECT_EQ(r[kSeasonInProgress], 1);
  EXPECT_EQ(r[kSeasonRoundCount], 17);
  EXPECT_EQ(r[kSeasonPlayerCar], car);
  EXPECT_EQ(r[kSeasonStateA], 0);
  EXPECT_EQ(r[kSeasonStateB], 0);
  EXPECT_EQ(LoadField<uint16_t>(r, kSeasonDriverPoints), 0);
  // Each car has its own row of counters. The first word counts championships begun and the word
  // at byte 32 the rounds they bring, 17 for a full GP.
  const uint32_t row = zeth::kCarChampionshipRows + zeth::kCarChampionshipRowSize * car;
  EXPECT_EQ(LoadField<int32_t>(Save(), row), 1);
  EXPECT_EQ(LoadField<int32_t>(Save(), row + 32), 17);
  // The pick is counted for the driver and for the team, driver 6 belonging to team 6 / 2 = 3.
  EXPECT_EQ(LoadField<uint16_t>(Save(), zeth::kDriverPicks + 2 * 6), 1);
  EXPECT_EQ(LoadField<uint16_t>(Save(), zeth::kTeamPicks + 2 * 3), 1);
  EXPECT_EQ(FE(860), 1);
  EXPECT_EQ(FE(220), 0);
  EXPECT_EQ(FE(1000), 0);
  EXPECT_EQ(FE(1070), 0);
  // The kept image is the table as it was left.
  EXPECT_EQ(FEVariableImage()[221], 6);
  EXPECT_EQ(FEVariableImage()[220], 0);
  // The next round of the same championship starts nothing new but clears the state bytes.
  r[kSeasonStateB] = 1;
  // Start-new is 0 now, so the championship count stays at 1 while the state bytes are cleared for
  // the round.
  TransferFrontendSettingsToRace();
  EXPECT_EQ(LoadField<int32_t>(Save(), row), 1);
  EXPECT_EQ(r[kSeasonStateB], 0);
  // A custom GP keeps its state bytes and counts its list's rounds.
  uint8_t* custom = Season(zeth::kSeasonCustomGP);
  custom[kSeasonStateA] = 1;
  Set(kFEVarGameMode, kFEModeCustomGP);
  Set(185, 6);
  Set(186, 5);
  // First a round of a custom GP already begun, and after that a new one, because the state bytes
  // are looked at in the first and the counters in the second.
  Set(184, 0);
  TransferFrontendSettingsToRace();
  EXPECT_EQ(custom[kSeasonStateA], 1);
  Set(184, 1);
  TransferFrontendSettingsToRace();
  EXPECT_EQ(custom[kSeasonRoundCount], 5);
  EXPECT_EQ(custom[kSeasonInProgress], 0);
  // The list of five rounds is added to the 17 of the full GP, as both were begun with the same
  // car.
  EXPECT_EQ(LoadField<int32_t>(Save(), row + 32), 22);
  EXPECT_EQ(FE(859), 1);
  // The quick race counts its pick on every start.
  Set(kFEVarGameMode, kFEModeQuickRace);
  Set(3, 6);
  TransferFrontendSettingsToRace();
  TransferFrontendSettingsToRace();
  // One pick from the full GP, one from the new custom GP and two from the quick race started
  // twice. The later full GP round and the custom GP round without start-new added none.
  EXPECT_EQ(LoadField<uint16_t>(Save(), zeth::kDriverPicks + 2 * 6), 4);
}

TEST_F(FEData, TheDemoTypesRunTheDemoSetUp) {
  gDemoBuild = 1;
  gDemoRosterSwitch = 1;
  Set(kFEVarGameMode, kFEModeDemo);
  // Capturing has to begin before the hand-over, since the printed lines are part of what is
  // checked.
  ScopedDebugCapture capture;
  TransferFrontendSettingsToRace();
  EXPECT_NE(capture.Text().find("Gametype : DEMO\nDEMOMODE_SetUpData\n"), std::string::npos);
  EXPECT_EQ(Key<uint8_t>("GameType"), 6);
  EXPECT_EQ(Key<int32_t>("RoundNumber"), 15);
  EXPECT_EQ(DemoRaceFlag, 1);
  // The demo runs with its own flag and takes no gameplay mode.
  EXPECT_EQ(GetGameplayMode(), GAMEPLAYMODE_NONE);
}

TEST_F(FEData, TheFirstStartBuildsTheTableFromTheProgramsImage) {
  // Marks in the season record and the driver picks show whether the first start really resets the
  // progress.
  Save()[zeth::kSeasonFullGP + 60] = 7;
  StoreField<uint16_t>(Save(), zeth::kDriverPicks, 3);
  gFEConsoleRegion = 0;
  // The image was reset in SetUp and still carries the first-start mark, which sends the restore
  // down the path that builds everything anew.
  RestoreFrontendState();
  EXPECT_EQ(FE(kFEVarGameMode), kFEModeDemo);
  // Locks 151 to 164 are 1, which means closed; a 0 opens the option or game type.
  for (int32_t i = 151; i <= 164; ++i) EXPECT_EQ(FE(i), 1) << i;
  // The quick race offers the circuits of the first three steps.
  for (int32_t step = 0; step < 17; ++step) EXPECT_EQ(FE(4 + step), step < 3 ? 0 : 1) << step;
  EXPECT_EQ(FE(2), 11);
  EXPECT_EQ(FE(255), 21);
  EXPECT_EQ(FE(1331), 0xABCD);
  // Cleared by this start, so the next restore takes the kept table instead.
  EXPECT_EQ(FE(kFEVarFirstStart), 0);
  EXPECT_EQ(Save()[zeth::kSeasonFullGP + 60], 0) << "progress reset";
  EXPECT_EQ(Save()[zeth::kSeasonFullGP + kSeasonRoundCount], 17);
  EXPECT_EQ(LoadField<uint16_t>(Save(), zeth::kDriverPicks), 0);
  // Region 0's languages: English, French, German, Dutch.
  const int32_t expected[4][5] = {{15, 17, 18, 25, 0}, {16, 18, 19, 26, 0}, {28, 30, 31, 38, 0}, {0, 2, 3, 10, 0}};
  // Each list has five places, and unused ones hold 0. The fourth list holds 0, 2, 3 and 10, and
  // the first three are the same numbers plus 15, 16 and 28.
  for (int32_t list = 0; list < 4; ++list)
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(FE(kFEVarLanguageLists + 5 * list + i), expected[list][i]);
  EXPECT_EQ(FE(kFEVarLanguageFlagA), 1);
  // The second start takes the kept table and runs the after-race step.
  Set(kFEVarGameMode, kFEModeQuickRace);
  // Copies the live table into the image, as the restore reads the image and would otherwise miss
  // the game type just set.
  std::memcpy(FEVariableImage(), GetFEVariableTable(), sizeof(int32_t) * kFEVariableCount);
  StoreField<int32_t>(Save(), zeth::kQuickRacePointsA, 100);
  // Another region would give other languages, so lists built a second time could be noticed.
  gFEConsoleRegion = 3;
  RestoreFrontendState();
  // The after-race step of the quick race ran as well: 100 points open all 17 circuits.
  for (int32_t step = 0; step < 17; ++step) EXPECT_EQ(FE(4 + step), 0) << step;
  EXPECT_EQ(FE(kFEVarLanguageLists + 15), 0) << "the lists are built at the first start only";
}

TEST_F(FEData, TheRestoreTakesBackTheOptionsAndTheCards) {
  // With the first-start mark off, the restore takes this image as the kept table, and the
  // settings below are then copied over its options.
  FEVariableImage()[kFEVarFirstStart] = 0;
  FEVariableImage()[kFEVarGameMode] = 2;
  Key<uint8_t>("StereoMode") = 0;
  Key<uint8_t>("OSDLevel") = 3;
  Key<uint8_t>("MusicVolume") = 33;
  Key<uint8_t>("AspectRatio") = 1;
  (&Key<uint8_t>("ControlConfigs"))[2] = 4;
  (&Key<uint8_t>("ControllerConfigs"))[12 * 3 + 1] = 1;
  // Stands in for the display's own answer during the restore and is taken out right after it, so
  // it can't reach another case.
  gFEDisplayOffsetQuery = [](int32_t* x, int32_t* y) {
    *x = -24;
    *y = 6;
    return true;
  };
  // Card sets by roster team: team 7 (FE team 3) in all three, team 0 in the first.
  const uint32_t sets = zeth::kCardAwardRecord + zeth::kCardTeamSetsInAward;
  StoreField<uint32_t>(Save(), sets, (1u << 7) | 1u);
  StoreField<uint32_t>(Save(), sets + 4, 1u << 7);
  StoreField<uint32_t>(Save(), sets + 8, 1u << 7);
  RestoreFrontendState();
  gFEDisplayOffsetQuery = nullptr;
  EXPECT_EQ(FE(kFEVarStereo), 0);
  EXPECT_EQ(FE(kFEVarOSDLevel), 3);
  EXPECT_EQ(FE(kFEVarMusicVolume), 33);
  EXPECT_EQ(FE(kFEVarWideScreen), 1);
  EXPECT_EQ(FE(kFEVarControlConfigs + 2), 4);
  EXPECT_EQ(FE(kFEVarControllerOptions + 3), 1);
  EXPECT_EQ(FE(kFEVarDisplayX), -24);
  EXPECT_EQ(FE(kFEVarDisplayY), 6);
  // Bits move from the race's team numbers to the frontend's: bit 7 becomes bit 3, and bit 0
  // stays. The first mask is therefore 8 + 1 = 9.
  EXPECT_EQ(FE(kFEVarCardMasks), (1 << 3) | 1);
  EXPECT_EQ(FE(kFEVarCardMasks + 1), 1 << 3);
  // Besides team 3, this mask carries 2048, which is bit 11 and lies above the bits 0 to 10 of the
  // eleven teams.
  EXPECT_EQ(FE(kFEVarCardMasks + 2), (1 << 3) | 2048);
  // The music settings are packed back into the choice of the kept game type, 2, with the track in
  // the upper four bits.
  EXPECT_EQ(FE(kFEVarMusicChoices + 2),
            (Key<uint8_t>("MusicTrack") * 16 + (Key<uint8_t>("CommentaryMusic") & 15)) & 255);
}

TEST_F(FEData, QuickRaceCircuitsOpenByPoints) {
  // Two point counts, the number of circuits their sum opens, and the round to be preselected.
  struct Row {
    int32_t mA, mB, mOpen, mPreselected;
  };
  // mPreselected -1: the steps reached did not change, so the choice stays.
  for (const Row& r : {Row{100, 0, 17, 7}, Row{60, 39, 16, 17}, Row{2, 0, 4, 4}, Row{0, 0, 3, -1}}) {
    // Every row begins with all steps closed and a total of 0, so nothing opened by the row before
    // can help it.
    for (int32_t step = 0; step < 17; ++step) Set(4 + step, 1);
    Set(kFEVarQuickRaceTotal, 0);
    Set(2, 11);
    StoreField<int32_t>(Save(), zeth::kQuickRacePointsA, r.mA);
    StoreField<int32_t>(Save(), zeth::kQuickRacePointsB, r.mB);
    StoreField<int32_t>(Save(), zeth::kQuickRaceThird, 58);
    // Best results are stored by round counted from 1, so round 12 is word 11. The frontend shows
    // it first because its first step is that round.
    StoreField<int32_t>(Save(), zeth::kQuickRaceBest + 4 * (12 - 1), 2);
    UpdateQuickRaceProgress();
    int32_t open = 0;
    for (int32_t step = 0; step < 17; ++step) open += FE(4 + step) == 0;
    EXPECT_EQ(open, r.mOpen) << r.mA + r.mB;
    EXPECT_EQ(FE(kFEVarQuickRaceTotal), r.mA + r.mB);
    EXPECT_EQ(FE(kFEVarQuickRacePointsA), r.mA);
    EXPECT_EQ(FE(kFEVarQuickRacePointsB), r.mB);
    EXPECT_EQ(FE(kFEVarQuickRaceThird), 58);
    EXPECT_EQ(FE(kFEVarQuickRaceBest), 2) << "step 0 is round 12";
    // The newest circuit is preselected when the steps reached changed.
    EXPECT_EQ(FE(2), r.mPreselected < 0 ? 11 : RoundToFETrack(r.mPreselected));
  }
  // Unchanged steps leave the circuit choice.
  Set(2, 5);
  UpdateQuickRaceProgress();
  EXPECT_EQ(FE(2), 5);
}

// Writes the scores as consecutive bytes from the offset. The first four disciplines take six
// each, five tasks and the overall.
void SetScores(uint32_t offset, std::initializer_list<int32_t> scores) {
  uint32_t i = 0;
  for (int32_t s : scores) ZethSaveGameRecord()[offset + i++] = static_cast<uint8_t>(s);
}

TEST_F(FEData, ChallengeScoresOpenOptionsAndGameTypes) {
  // Closes all the locks first, so whatever is open afterwards was opened by the checks.
  for (int32_t i = 151; i <= 164; ++i) Set(i, 1);
  // One task at 59 is enough to keep the single GP closed, because 60 is the score that passes.
  SetScores(zeth::kChallengeScores, {60, 60, 60, 60, 59, 0});
  ScopedDebugCapture capture;
  CheckBasicsUnlocks();
  EXPECT_EQ(FE(kFEVarLockSingleGP), 1);
  EXPECT_EQ(capture.Text().find("All 5 tasks complete"), std::string::npos);
  EXPECT_NE(capture.Text().find("Basics : 60, 60, 60, 60, 59, Overall : 0\n"), std::string::npos);
  SetScores(zeth::kChallengeScores, {60, 61, 99, 100, 60, 100});
  CheckBasicsUnlocks();
  EXPECT_EQ(FE(kFEVarLockSingleGP), 0);
  EXPECT_NE(capture.Text().find("  All 5 tasks complete - Opening Single GP\n"), std::string::npos);

  // The fourth task is the only failed one. Wet weather opens regardless, while variable weather
  // stays closed.
  SetScores(zeth::kChallengeScores + 6, {60, 60, 60, 10, 60, 0});
  CheckWeatherUnlocks();
  EXPECT_EQ(FE(kFEVarLockWetWeather), 0);
  EXPECT_EQ(FE(kFEVarLockVariableWeather), 1);
  // Failing the first task alone holds back fuel use, and the other two pitting options open.
  SetScores(zeth::kChallengeScores + 12, {0, 60, 60, 60, 60, 0});
  CheckPittingUnlocks();
  EXPECT_EQ(FE(kFEVarLockFuelUse), 1);
  EXPECT_EQ(FE(kFEVarLockInteractivePits), 0);
  EXPECT_EQ(FE(kFEVarLockTyreWear), 0);
  // The second task at 0 and the fifth at 59 keep damage and the rules closed, but gears and
  // failures open.
  SetScores(zeth::kChallengeScores + 18, {60, 0, 60, 60, 59, 0});
  CheckRaceCraftUnlocks();
  EXPECT_EQ(FE(kFEVarLockManualGears), 0);
  EXPECT_EQ(FE(kFEVarLockDamage), 1);
  EXPECT_EQ(FE(kFEVarLockFailures), 0);
  EXPECT_EQ(FE(kFEVarLockFIARules), 1);
  // Nothing closes again.
  SetScores(zeth::kChallengeScores, {0, 0, 0, 0, 0, 0});
  // The locks are kept in the FE variables and not worked out anew, so scores that fall later
  // change nothing.
  CheckBasicsUnlocks();
  EXPECT_EQ(FE(kFEVarLockSingleGP), 0);
  // Options opened: wet weather, interactive pits, tyre wear, manual gears, failures = 5 of 9.
  EXPECT_EQ(FE(kFEVarOptionsOpen), 5 * 100 / 9);

  // Game types by the overall: (sum of the five overall bytes) / 5.
  struct Row {
    int32_t mOverall;
    bool mCustom, mFull, mTeamMate, mDomination;
  };
  // 19 and 20 lie on either side of the custom GP's limit. The other rows show that 30, 55 and 80
  // points are enough for the next types.
  for (const Row& r :
       {Row{19, false, false, false, false}, Row{20, true, false, false, false}, Row{30, true, true, false, false},
        Row{55, true, true, true, false}, Row{80, true, true, true, true}}) {
    // Closes the four game types again for each row, or the ones opened by the row before would
    // still count.
    for (int32_t i = 152; i <= 155; ++i) Set(i, 1);
    // The first four overall bytes lie six apart. The fifth discipline has 17 tasks, which puts
    // its overall at 24 + 17 = 41. With the same value in all five, the average is that value.
    for (uint32_t overall : {5u, 11u, 17u, 23u, 41u})
      ZethSaveGameRecord()[zeth::kChallengeScores + overall] = static_cast<uint8_t>(r.mOverall);
    ReportExperience();
    EXPECT_EQ(FE(kFEVarOverall), r.mOverall);
    EXPECT_EQ(FE(kFEVarLockCustomGP) == 0, r.mCustom) << r.mOverall;
    EXPECT_EQ(FE(kFEVarLockFullGP) == 0, r.mFull) << r.mOverall;
    EXPECT_EQ(FE(kFEVarLockTeamMate) == 0, r.mTeamMate) << r.mOverall;
    EXPECT_EQ(FE(kFEVarLockDomination) == 0, r.mDomination) << r.mOverall;
    EXPECT_EQ(FE(kFEVarOverallGrade), ScoreGrade(r.mOverall));
  }
}

TEST_F(FEData, GradesScoresAndTheOverallBlock) {
  // Grades go up with every ten points, with 99 and 100 apart: 98 is still 9, while 99 gives 10
  // and 100 gives 11.
  EXPECT_EQ(ScoreGrade(0), 0);
  EXPECT_EQ(ScoreGrade(9), 0);
  EXPECT_EQ(ScoreGrade(10), 1);
  EXPECT_EQ(ScoreGrade(59), 5);
  EXPECT_EQ(ScoreGrade(98), 9);
  EXPECT_EQ(ScoreGrade(99), 10);
  EXPECT_EQ(ScoreGrade(100), 11);
  SetScores(zeth::kChallengeScores, {99, 100, 60, 10, 0, 40});
  SetScores(zeth::kChallengeScores + 24, {100, 99, 70});
  ZethSaveGameRecord()[zeth::kChallengeScores + 24 + 17] = 50;
  // Set before the update so that the earlier grade can be told from the one worked out by it.
  Set(kFEVarOverallGrade, 4);
  UpdateOverallProgress();
  EXPECT_EQ(FE(490), 99);
  EXPECT_EQ(FE(491), 100);
  // Scores are laid out task after task from 490. Four disciplines of five tasks come first, so
  // the fifth begins at 510.
  EXPECT_EQ(FE(510), 100);
  // Grades lie 37 variables above their scores: 510 becomes 547, and a score of 100 gives grade
  // 11.
  EXPECT_EQ(FE(547), 11);
  EXPECT_EQ(FE(548), 10);
  EXPECT_EQ(FE(549), 7);
  EXPECT_EQ(FE(527), 4) << "the first four disciplines' grades take the earlier overall grade";
  EXPECT_EQ(FE(485), 40);
  EXPECT_EQ(FE(489), 50);
  // The five overall bytes are 40, 0, 0, 0 and 50, and their sum divided by five is 18, which is
  // grade 1.
  EXPECT_EQ(FE(kFEVarOverall), 18);
  EXPECT_EQ(FE(kFEVarOverallGrade), 1);
  EXPECT_EQ(FE(kFEVarTasksPassed), 6) << "99, 100, 60 and Experience's 100, 99 and 70 are above 59";
}

// --- race results ---

TEST(FEStandingsSort, SortsDescendingOverManyShapes) {
  // A fixed seed gives the same numbers on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int32_t n : {0, 1, 2, 8, 9, 11, 22, 40, 200}) {
    for (int round = 0; round < 20; ++round) {
      std::vector<uint16_t> words(static_cast<size_t>(n));
      // The first ten rounds draw from just five values and are full of ties, and the others
      // spread over 400.
      for (uint16_t& w : words) w = static_cast<uint16_t>(random() % (round < 10 ? 5 : 400));
      std::vector<const uint16_t*> items;
      for (const uint16_t& w : words) items.push_back(&w);
      // Compares through pointers as the standings do. A positive answer means b has more points
      // and has to come first.
      SortStandings(items.data(), n, [](const uint16_t* a, const uint16_t* b) { return int32_t{*b} - *a; });
      // Compares the values and not the pointers, because the order among equal entries isn't laid
      // down.
      std::vector<uint16_t> sorted;
      for (const uint16_t* p : items) sorted.push_back(*p);
      std::vector<uint16_t> expected = words;
      std::sort(expected.begin(), expected.end(), std::greater<>());
      EXPECT_EQ(sorted, expected) << n;
      // Every word is there once.
      std::sort(items.begin(), items.end());
      // After sorting the pointers by address, two equal neighbours would mean an entry was
      // doubled and another lost.
      EXPECT_EQ(std::adjacent_find(items.begin(), items.end()), items.end());
    }
  }
}

// Sets each car's points and adds them to its team, cars 2t and 2t + 1 sharing team t. Team points
// grow with every call, so a car given twice would count double there.
void SetPoints(uint8_t* record, std::initializer_list<std::pair<int32_t, uint16_t>> cars) {
  for (const auto& [car, points] : cars) {
    StoreField<uint16_t>(record, kSeasonDriverPoints + 2 * car, points);
    const uint32_t team = kSeasonTeamPoints + 2 * (car / 2);
    StoreField<uint16_t>(record, team, static_cast<uint16_t>(LoadField<uint16_t>(record, team) + points));
  }
}

TEST_F(FEData, FullGPStandingsAndTheChampion) {
  uint8_t* r = Season(zeth::kSeasonFullGP);
  // Drivers 6, 0 and 13 lead in this order, far from their order by number, and each is in a
  // different team, so the teams have the same points.
  SetPoints(r, {{FEDriverToCarNumber(6), 50}, {FEDriverToCarNumber(0), 40}, {FEDriverToCarNumber(13), 12}});
  r[kSeasonByte0] = 3;
  r[kSeasonByte53] = 4;
  r[kSeasonByte54] = 5;
  for (int32_t i = 0; i < 17; ++i) r[kSeasonRoundTable1 + i] = static_cast<uint8_t>(i + 1);
  r[kSeasonRoundTable2 + 4] = 9;
  // Two rounds tie at 9. The figures below name driver 13, whose car is stored with the earlier of
  // the two.
  r[kSeasonRoundTable2 + 8] = 9;
  r[kSeasonRoundCars + 4] = static_cast<uint8_t>(FEDriverToCarNumber(13));
  StoreField<int32_t>(r, kSeasonRoundWords1 + 4 * 2, 81000);
  // The smaller of the two times has to win, and the rounds without a time hold 0 and mustn't be
  // taken for the fastest.
  StoreField<int32_t>(r, kSeasonRoundWords1 + 4 * 9, 79500);
  StoreField<uint16_t>(r, kSeasonCounter178, 6);
  StoreField<uint16_t>(r, kSeasonCounter180, 7);
  StoreField<uint16_t>(r, kSeasonCounter182, 17);
  StoreField<uint16_t>(r, kSeasonCounter184, 8);
  // The player's driver is the one in the lead, so the end of the season also brings the title.
  Set(221, 6);
  Key<uint8_t>("ChampionshipRound") = 17;
  RunAfterRaceStep(kFEModeFullGP);
  EXPECT_EQ(FE(237), 17);
  EXPECT_EQ(FE(1000), 6);
  EXPECT_EQ(FE(1024), 50);
  EXPECT_EQ(FE(1001), 0);
  EXPECT_EQ(FE(1025), 40);
  EXPECT_EQ(FE(1002), 13);
  EXPECT_EQ(FE(1026), 12);
  EXPECT_EQ(FE(1048), 3) << "team of FE drivers 6 and 7";
  EXPECT_EQ(FE(1060), 50);
  EXPECT_EQ(FE(1049), 0);
  EXPECT_EQ(FE(1061), 40);
  EXPECT_EQ(FE(980), 3);
  EXPECT_EQ(FE(981), 4);
  EXPECT_EQ(FE(982), 5);
  EXPECT_EQ(FE(983), 1);
  EXPECT_EQ(FE(999), 17);
  EXPECT_EQ(FE(860), 0);
  EXPECT_EQ(FE(854), 1);
  EXPECT_EQ(FE(828), 1);
  // The figures aren't in the order of the counters: after the 9 come counters 180, 178, 184 and
  // 182, then the driver and the fastest time.
  const int32_t figures[7] = {9, 7, 6, 8, 17, 13, 79500};
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(FE(829 + i), figures[i]) << i;
  EXPECT_EQ(FE(584), 17);
  EXPECT_EQ(FE(585), 6);
  // A percentage in whole numbers: 600 / 17 gives 35.
  EXPECT_EQ(FE(587), 6 * 100 / 17);

  // Over, but the player does not lead: the championship ends without a title.
  for (int32_t i = 820; i <= 860; ++i) Set(i, 0);
  Set(860, 1);
  Set(221, 0);
  RunAfterRaceStep(kFEModeFullGP);
  EXPECT_EQ(FE(860), 0);
  EXPECT_EQ(FE(828), 0);
  EXPECT_EQ(FE(854), 0);
  // Not over: the championship goes on.
  Set(860, 1);
  // Round 9 is before the end at 17, so the in-progress flag has to stay.
  Key<uint8_t>("ChampionshipRound") = 9;
  RunAfterRaceStep(kFEModeFullGP);
  EXPECT_EQ(FE(860), 1);
  Key<uint8_t>("ChampionshipRound") = 0;
}

TEST_F(FEData, SeasonStandingsOfTheQuickRaceAndMultiplayerSeasons) {
  uint8_t* q = Season(zeth::kSeasonQuickRace);
  SetPoints(q, {{FEDriverToCarNumber(20), 30}});
  q[kSeasonByte53] = 2;
  q[kSeasonStateB] = 1;
  Set(863, 1);
  Key<uint8_t>("ChampionshipRound") = 17;
  RunAfterRaceStep(kFEModeQuickRaceSeason);
  EXPECT_EQ(FE(46), 17);
  EXPECT_EQ(FE(48), 20);
  EXPECT_EQ(FE(72), 30);
  // Driver 20 belongs to team 10, which leads with the points of its one scoring driver.
  EXPECT_EQ(FE(96), 10);
  EXPECT_EQ(FE(108), 30);
  EXPECT_EQ(FE(47), 2);
  EXPECT_EQ(FE(868), 1);
  EXPECT_EQ(FE(863), 0);
  uint8_t* m = Season(zeth::kSeasonMultiplayer);
  // The driver with the higher number has more points, so the standings must really be sorted to
  // put 2 before 1.
  SetPoints(m, {{FEDriverToCarNumber(1), 16}, {FEDriverToCarNumber(2), 18}});
  Set(432, 1);
  Key<uint8_t>("ChampionshipRound") = 16;
  RunAfterRaceStep(kFEModeMultiplayerSeason);
  EXPECT_EQ(FE(358), 16);
  EXPECT_EQ(FE(360), 2);
  EXPECT_EQ(FE(384), 18);
  EXPECT_EQ(FE(361), 1);
  EXPECT_EQ(FE(432), 1) << "round 16 is not the end";
  Key<uint8_t>("ChampionshipRound") = 0;
}

TEST_F(FEData, CustomGPChampionAtTheEndOfItsList) {
  uint8_t* r = Season(zeth::kSeasonCustomGP);
  // The end is the length of the player's list, four rounds here, and not the 17 of a full season.
  r[kSeasonRoundCount] = 4;
  // Larger than the number of rounds, so the figure below has to come from the rounds.
  r[kSeasonByte53] = 9;
  r[kSeasonStateB] = 1;
  SetPoints(r, {{FEDriverToCarNumber(2), 22}});
  Set(185, 2);
  Set(186, 4);
  Set(859, 1);
  Key<uint8_t>("ChampionshipRound") = 4;
  RunAfterRaceStep(kFEModeCustomGP);
  EXPECT_EQ(FE(219), 4);
  EXPECT_EQ(FE(889), 4) << "the smaller of the rounds and byte 53";
  EXPECT_EQ(FE(864), 1);
  EXPECT_EQ(FE(859), 0);
  EXPECT_EQ(FE(853), 1);
  EXPECT_EQ(FE(820), 1);
  Key<uint8_t>("ChampionshipRound") = 0;
}

TEST_F(FEData, DominationNeedsItsPendingResults) {
  uint8_t* r = Season(zeth::kSeasonDomination);
  SetPoints(r, {{FEDriverToCarNumber(4), 10}});
  // A mark in the first place of the standings, which shows whether the step wrote them at all.
  Set(1112, 77);
  Set(862, 1);
  Key<uint8_t>("ChampionshipRound") = 17;
  RunAfterRaceStep(kFEModeDomination);
  EXPECT_EQ(FE(1112), 77) << "nothing changes without pending results";
  EXPECT_EQ(FE(862), 1);
  // The same season again, now with results pending: the standings replace the mark and the
  // championship ends.
  StoreField<int32_t>(r, kSeasonResultsPending, 1);
  r[kSeasonStateA] = 1;
  RunAfterRaceStep(kFEModeDomination);
  EXPECT_EQ(FE(1112), 4);
  EXPECT_EQ(FE(862), 0);
  EXPECT_EQ(FE(302), 1);
  EXPECT_EQ(FE(844), 1);
  EXPECT_EQ(FE(856), 1);
  Key<uint8_t>("ChampionshipRound") = 0;
}

TEST_F(FEData, SingleGPResultsAreTakenOnce) {
  uint8_t* r = Season(zeth::kSeasonSingleGP);
  StoreField<int32_t>(r, kSeasonResultsPending, 1);
  r[kSeasonStateA] = 1;
  // Finishes of 1, 5 and 1 at entries 0, 3 and 6. Entries left at 0 are races not run and must
  // stay out of the averages.
  r[kSeasonPlayerFinish + 0] = 1;
  r[kSeasonPlayerFinish + 3] = 5;
  r[kSeasonPlayerFinish + 6] = 1;
  r[kSeasonRoundTable2 + 3] = 12;
  r[kSeasonRoundCars + 3] = static_cast<uint8_t>(FEDriverToCarNumber(9));
  StoreField<int32_t>(r, kSeasonRoundWords1 + 4 * 3, 83000);
  StoreField<int32_t>(r, kSeasonRoundWords2 + 4 * 3, 84000);
  StoreField<int32_t>(r, kSeasonRoundWords2 + 4 * 6, 82000);
  r[kSeasonRoundTable0 + 3] = 6;
  StoreField<uint16_t>(r, kSeasonCounter182, 3);
  Set(kFEVarSingleGPInProgress, 1);
  Key<int32_t>("PlayerDriverNums") = FEDriverToCarNumber(4);
  RunAfterRaceStep(kFEModeSingleGP);
  EXPECT_EQ(LoadField<int32_t>(r, kSeasonResultsPending), 0);
  EXPECT_EQ(FE(kFEVarSingleGPInProgress), 0);
  // Three races with two wins. The finishes are kept by entry from 871, which puts the fifth place
  // of entry 3 in 874.
  EXPECT_EQ(FE(869), 3);
  EXPECT_EQ(FE(870), 2);
  EXPECT_EQ(FE(874), 5);
  // The results of entry 3 appear in four blocks 17 variables apart: 755, 772, 789 and 806.
  EXPECT_EQ(FE(755), 1);
  EXPECT_EQ(FE(772), 12);
  EXPECT_EQ(FE(789), 9);
  EXPECT_EQ(FE(806), 83000);
  EXPECT_EQ(FE(751), 1);
  // Averages are cut to whole numbers: the finishes add up to 7, which over three races gives 2.
  EXPECT_EQ(FE(603), (1 + 5 + 1) / 3);
  EXPECT_EQ(FE(600), 82000);
  // Averages the two stored times and leaves out the entries at 0, giving 83000.
  EXPECT_EQ(FE(601), (84000 + 82000) / 2);
  EXPECT_EQ(FE(602), 6 / 3);
  // A second return finds nothing pending and changes nothing.
  Set(869, 0);
  RunAfterRaceStep(kFEModeSingleGP);
  EXPECT_EQ(FE(869), 0);
}

TEST_F(FEData, TeamMateChallengeRatingsAndTheCarTheRaceLeft) {
  struct Row {
    int32_t mDriver, mRating;
  };
  // The rating falls by ten with each team: driver 0 gives 100, driver 3 in team 1 gives 90,
  // driver 9 in team 4 gives 60, and team 10 gives 0. Numbers outside the 22 drivers also give 0.
  for (const Row& row : {Row{0, 100}, Row{3, 90}, Row{21, 0}, Row{20, 0}, Row{22, 0}, Row{-1, 0}, Row{9, 60}}) {
    Set(255, row.mDriver);
    Key<uint8_t>("ChampionshipRound") = 20;
    RunAfterRaceStep(kFEModeTeamMateChallenge);
    EXPECT_EQ(FE(1072), row.mRating) << row.mDriver;
    EXPECT_EQ(FE(866), 1);
  }
  // A championship under way follows the car the race left.
  Key<uint8_t>("ChampionshipRound") = 5;
  // The race ended in the car of driver 14 although 16 was chosen, and the frontend has to take
  // over the race's driver.
  Key<int32_t>("PlayerDriverNums") = FEDriverToCarNumber(14);
  Set(255, 16);
  RunAfterRaceStep(kFEModeTeamMateChallenge);
  EXPECT_EQ(FE(255), 14);
  EXPECT_EQ(FE(254), 5);
  // In the top team's second seat with state A the challenge is won.
  Season(zeth::kSeasonTeamMate)[kSeasonStateA] = 1;
  Set(255, 1);
  RunAfterRaceStep(kFEModeTeamMateChallenge);
  // Winning puts the round back by one, from 5 to 4, and ends the championship.
  EXPECT_EQ(FE(254), 4);
  EXPECT_EQ(FE(836), 1);
  EXPECT_EQ(FE(855), 1);
  EXPECT_EQ(FE(861), 0);
  Key<uint8_t>("ChampionshipRound") = 0;
}

TEST_F(FEData, ChallengeAndTeamDualResults) {
  // Results are stored by level, with 13 disciplines each, so level 1 of discipline 4 is word 17.
  // The frontend pairs the two levels of a discipline, which makes it 123 + 8 + 1.
  StoreField<int32_t>(Save(), zeth::kChallengeResults + 4 * (13 * 1 + 4), 3);
  Set(kFEVarChallengeDiscipline, 4);
  Set(kFEVarChallengeLevel, 1);
  RunAfterRaceStep(kFEModeChallenge);
  EXPECT_EQ(FE(123 + 2 * 4 + 1), 3);
  Set(kFEVarChallengeDiscipline, 13);  // outside the disciplines: nothing read
  RunAfterRaceStep(kFEModeChallenge);

  // Progress is stored under the race's team 7, while the frontend variable follows its own number
  // for the team: 272 + 3 = 275.
  StoreField<int32_t>(Save(), zeth::kTeamDualProgress + 4 * 7, 2);
  Key<uint8_t>("TeamDualTeam") = 7;
  Set(271, 3);
  ScopedDebugCapture capture;
  RunAfterRaceStep(kFEModeTeamDual);
  EXPECT_EQ(FE(275), 2);
  EXPECT_NE(capture.Stream(8).find("teamDualTeam 7 pZeth->TeamDualProgress[teamDualTeam] 2\n"), std::string::npos);
}

TEST_F(FEData, AChallengeNeverWonShowsNoMedalAfterItsFirstAttempt) {
  // The first start marks every challenge result never run; a first attempt that wins nothing
  // leaves it so, and the after-race step hands the frontend no medal.
  StoreField<int32_t>(Save(), zeth::kChallengeResults + 4 * (13 * 0 + 2), 0);
  // A first start, as the image was just reset, which replaces the 0 stored here by the mark for a
  // result not run.
  RestoreFrontendState();
  for (uint32_t i = 0; i < 2 * zeth::kChallengeDisciplines; ++i)
    EXPECT_EQ(LoadField<int32_t>(Save(), zeth::kChallengeResults + 4 * i), kFEChallengeNotRun) << i;
  Set(kFEVarChallengeDiscipline, 2);
  Set(kFEVarChallengeLevel, 0);
  // Nothing was won in between, so the step has to pass the mark on and not a 0, which would count
  // as a rating.
  RunAfterRaceStep(kFEModeChallenge);
  EXPECT_EQ(FE(123 + 2 * 2 + 0), kFEChallengeNotRun);
  // A won silver (the race stores rating 1) reaches the discipline screen's variable.
  StoreField<int32_t>(Save(), zeth::kChallengeResults + 4 * (13 * 0 + 2), 1);
  RunAfterRaceStep(kFEModeChallenge);
  EXPECT_EQ(FE(123 + 2 * 2 + 0), 1);
}

TEST_F(FEData, PlayerStatisticsAndCareerTotals) {
  StoreField<uint16_t>(Save(), zeth::kDriverPicks + 2 * 5, 4);
  // The same number of picks as driver 5. The favourite reported below is 5, so the first one wins
  // a tie.
  StoreField<uint16_t>(Save(), zeth::kDriverPicks + 2 * 9, 4);
  StoreField<uint16_t>(Save(), zeth::kTeamPicks + 2 * 8, 2);
  const int32_t car = FEDriverToCarNumber(5);
  Key<int32_t>("PlayerDriverNums") = car;
  const uint32_t row = zeth::kCarChampionshipRows + zeth::kCarChampionshipRowSize * car;
  // Every word gets its own value, so one copied from the wrong place can be recognised.
  for (int32_t w = 0; w < 9; ++w) StoreField<int32_t>(Save(), row + 4 * w, 10 + w);
  const uint32_t stats = zeth::kCarRaceStats + zeth::kCarRaceStatsSize * car;
  for (int32_t w = 0; w < 6; ++w) StoreField<int32_t>(Save(), stats + 4 * w, 100 + w);
  StoreField<int32_t>(Save(), zeth::kPlayerTimeWord, 654321);
  StoreField<uint16_t>(Season(zeth::kSeasonQuickRace), kSeasonCounter182, 4);
  StoreField<uint16_t>(Season(zeth::kSeasonQuickRace), kSeasonCounter186, 50);
  StoreField<uint16_t>(Season(zeth::kSeasonFullGP), kSeasonCounter186, 7);
  StoreField<uint16_t>(Season(zeth::kSeasonFullGP), kSeasonCounter184, 2);
  UpdatePlayerStatistics();
  UpdateCareerTotals();
  EXPECT_EQ(FE(598), 5);
  EXPECT_EQ(FE(599), 8);
  for (int32_t w = 0; w < 8; ++w) EXPECT_EQ(FE(590 + w), 10 + w);
  // Each driver has six variables from 607, so driver 5's begin 30 further on.
  const int32_t d = 5 * 6;
  EXPECT_EQ(FE(607 + d), 100);
  // The race statistics aren't copied in order: words 0, 2, 1 and 5 come first, followed by words
  // 3 and 6 of the championship row.
  EXPECT_EQ(FE(608 + d), 102);
  EXPECT_EQ(FE(609 + d), 101);
  EXPECT_EQ(FE(610 + d), 105);
  EXPECT_EQ(FE(611 + d), 13);
  EXPECT_EQ(FE(612 + d), 16);
  // Without a finish to average, the result is 23, one more than the number of seats, and no
  // division by zero takes place.
  EXPECT_EQ(FE(603), 23) << "no finishes";
  EXPECT_EQ(FE(602), 23);
  EXPECT_EQ(FE(600), 0);
  EXPECT_EQ(FE(604), 654321);
  EXPECT_EQ(FE(584), 4);
  EXPECT_EQ(FE(586), 2);
  // Two totals of the same counter: this one has the quick race season's 50, and the next has the
  // 7 from the full GP.
  EXPECT_EQ(FE(588), 50);
  EXPECT_EQ(FE(589), 7) << "the quick race season is not counted";
  // Sets the 17 race marks and the four titles. Together they make the 21 counted in 858, and with
  // all of them present 857 becomes 1.
  for (int32_t i = 752; i <= 768; ++i) Set(i, 1);
  for (int32_t i = 853; i <= 856; ++i) Set(i, 1);
  UpdateCareerTotals();
  EXPECT_EQ(FE(858), 21);
  EXPECT_EQ(FE(857), 1);
}

}  // namespace
