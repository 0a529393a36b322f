#include "frontend/fe_handover.h"

#include <cstring>

#include "core/debug_output.h"
#include "core/game_limits.h"
#include "core/settings.h"
#include "frontend/demo_setup.h"
#include "frontend/fe_progress.h"
#include "frontend/fe_variables.h"
#include "game/circuit_info.h"
#include "game/game_data.h"
#include "game/gameplay_modes.h"
#include "movie/in_game_movie.h"

namespace {

// Race keys take the low byte of a value. A key its owner keeps as a 32-bit word gets the byte
// zero-extended, so a word never keeps stale high bytes from an earlier event.
void Put(const char* name, int32_t value) { SetSettingAsWord(name, static_cast<uint8_t>(value)); }
void PutPlayerCar(int32_t player, int32_t car) {
  if (auto* nums = static_cast<int32_t*>(gpDataLog->Get("PlayerDriverNums"))) nums[player] = car;
}
int32_t FE(int32_t index) { return GetFEVariable(index); }

void CircuitFrom(int32_t variable) { Put("RoundNumber", FETrackToRound(FE(variable))); }
// The round of a championship: RoundNumber through the circuit order, ChampionshipRound as is.
void ChampionshipRoundFrom(int32_t variable) {
  CircuitFrom(variable);
  Put("ChampionshipRound", FE(variable));
}

void SimpleRaceValues(bool multiplayer) {
  for (const char* key : {"Weather", "WeatherState", "WeatherCondition", "Damage", "IPS", "AutoGears", "TyreWear",
                          "FuelDepletion", "Failures", "Penalties"})
    Put(key, 0);
  Put("Difficulty", 1);
  Put("TimeOfDay", 1);
  Put("GameBreakers", 1);
  Put("Flags", multiplayer ? 1 : 0);
}

void EventValues(int32_t base, bool withGridAndLaps = true) {
  const auto option = [base](int32_t offset) { return FE(base + offset); };
  for (const char* key : {"Weather", "WeatherState", "WeatherCondition"}) Put(key, option(kFEOptionWeather));
  Put("Damage", option(kFEOptionDamage));
  Put("Difficulty", option(kFEOptionDifficulty));
  Put("IPS", option(kFEOptionPitStops));
  Put("AutoGears", option(kFEOptionGears));
  Put("TyreWear", option(kFEOptionTyreWear));
  Put("FuelDepletion", option(kFEOptionFuel));
  Put("Failures", option(kFEOptionFailures));
  Put("TimeOfDay", option(kFEOptionTimeOfDay));
  Put("GameBreakers", option(kFEOptionGameBreakers));
  if (withGridAndLaps) Put("2001Grid", option(kFEOption2001Grid));
  Put("SlipStream", option(kFEOptionSlipstream));
  Put("Flags", option(kFEOptionFIARules));
  Put("Penalties", option(kFEOptionFIARules));
  if (!withGridAndLaps) return;
  const int32_t laps = LapChoiceToRaceLength(option(kFEOptionLaps));
  Put("RaceLength", laps);
  // Short races have no pit stops to plan, so wear and fuel are off.
  if (laps < 16) {
    Put("TyreWear", 0);
    Put("FuelDepletion", 0);
  }
}

// Cars of the players from every stride-th FE variable from the first.
void PlayerCarsFrom(int32_t first, int32_t players, int32_t stride = 1) {
  for (int32_t p = 0; p < players && p < kPlayerCount; ++p)
    PutPlayerCar(p, FEDriverToCarNumber(FE(first + p * stride)));
}

void AddPick(uint8_t* save, int32_t feDriver) {
  if (!save || feDriver < 0 || feDriver >= kCarCount) return;
  const uint32_t driver = zeth::kDriverPicks + 2 * feDriver, team = zeth::kTeamPicks + 2 * (feDriver / 2);
  StoreField<uint16_t>(save, driver, static_cast<uint16_t>(LoadField<uint16_t>(save, driver) + 1));
  StoreField<uint16_t>(save, team, static_cast<uint16_t>(LoadField<uint16_t>(save, team) + 1));
}

void AddChampionshipRow(uint8_t* save, int32_t car, int32_t rounds) {
  if (!save || car < 0 || car >= kCarCount) return;
  const uint32_t row = zeth::kCarChampionshipRows + zeth::kCarChampionshipRowSize * car;
  StoreField<int32_t>(save, row, LoadField<int32_t>(save, row) + 1);
  StoreField<int32_t>(save, row + 32, LoadField<int32_t>(save, row + 32) + rounds);
}

void ClearFE(int32_t first, int32_t last) {
  for (int32_t i = first; i <= last; ++i) SetFEVariable(i, 0);
}
// The standings a championship keeps in the FE table: 22 driver points and positions, 11 team
// points and positions.
void ClearStandings(int32_t drivers, int32_t driverPoints, int32_t teams, int32_t teamPoints) {
  ClearFE(drivers, drivers + kCarCount - 1);
  ClearFE(driverPoints, driverPoints + kCarCount - 1);
  ClearFE(teams, teams + kTeamCount - 1);
  ClearFE(teamPoints, teamPoints + kTeamCount - 1);
}

// A new season record: reset, then in progress over the season's rounds with the player's car.
uint8_t* NewSeasonRecord(uint8_t* save, uint32_t offset, int32_t rounds, int32_t car, bool inProgress = true) {
  if (!save) return nullptr;
  uint8_t* record = save + offset;
  ResetSeasonRecord(record, 0);
  record[kSeasonRoundCount] = static_cast<uint8_t>(rounds);
  record[kSeasonPlayerCar] = static_cast<uint8_t>(car);
  if (inProgress) record[kSeasonInProgress] = 1;
  return record;
}
void ClearStateBytes(uint8_t* save, uint32_t offset) {
  if (!save) return;
  save[offset + kSeasonStateA] = 0;
  save[offset + kSeasonStateB] = 0;
}

struct TeamDual {
  int32_t mTeam, mRound, mLaps, mStartPos;
};
constexpr TeamDual kTeamDuals[11] = {{0, 13, 8, 10}, {1, 16, 8, 11}, {2, 17, 8, 12}, {7, 9, 8, 13},
                                     {5, 14, 8, 14}, {4, 6, 8, 15},  {8, 8, 4, 16},  {3, 1, 4, 17},
                                     {6, 4, 4, 18},  {9, 12, 4, 19}, {10, 15, 4, 20}};

void PrintChoices() {
  const auto* nums = static_cast<const int32_t*>(gpDataLog->Get("PlayerDriverNums"));
  DebugPrintf("  Round %d, Car %d, Laps %d, Players %d\n", SettingU8("RoundNumber"), nums ? nums[0] : 0,
              SettingU8("RaceLength"), SettingU8("PlayerCount"));
}

// One event's game type and gameplay mode.
void Event(const char* line, int32_t gameType, int32_t gameplayMode, int channel = -1) {
  if (channel < 0)
    DebugPrintf("%s", line);
  else
    DebugChannelPrintf(channel, "%s", line);
  Put("GameType", gameType);
  SetGameplayMode(gameplayMode);
}

// What starting a new championship does for one mode: its request variable, the driver's
// variable, its season record, and the FE variables it sets (-1 none).
struct NewChampionship {
  int32_t mRequest, mDriver;
  uint32_t mRecord;
  int32_t mRounds;  // -1: the custom GP's list length (FE variable 186)
  bool mInProgress, mRecordsCar, mCountsRounds, mCountsPick, mClearsStateBytes;
  int32_t mStartedFlag, mOverFlag, mStandings;  // mStandings: the first of the four ranges
};
// The standings ranges of a championship follow each other: 22 drivers, 2 unused, 22 points, 2
// unused, 11 teams, 1 unused, 11 team points.
constexpr int32_t kStandingsDriverPoints = 24, kStandingsTeams = 48, kStandingsTeamPoints = 60;

constexpr NewChampionship kQuickRaceSeasonStart{
    44, 45, zeth::kSeasonQuickRace, kSeasonRoundSlots, true, true, false, true, true, 863, 868, 48};
constexpr NewChampionship kSingleGPStart{
    182, 165, zeth::kSeasonSingleGP, kSeasonRoundSlots, true, false, false, true, false, -1, -1, -1};
constexpr NewChampionship kCustomGPStart{184, 185, zeth::kSeasonCustomGP, -1, false, true, true, true, false, 859,
                                         864, 908};
constexpr NewChampionship kFullGPStart{
    220, 221, zeth::kSeasonFullGP, kSeasonRoundSlots, true, true, true, true, true, 860, 865, 1000};
constexpr NewChampionship kTeamMateStart{
    238, 255, zeth::kSeasonTeamMate, kSeasonRoundSlots, true, true, true, false, true, -1, 866, -1};
constexpr NewChampionship kDominationStart{
    284, 285, zeth::kSeasonDomination, kSeasonRoundSlots, true, true, true, false, true, 862, 867, -1};
constexpr NewChampionship kMultiplayerSeasonStart{
    355, 356, zeth::kSeasonMultiplayer, kSeasonRoundSlots, true, true, false, false, true, 432, 433, 360};

void StartChampionshipWhenAsked(const NewChampionship& c, uint8_t* save) {
  if (FE(c.mRequest)) {
    const int32_t rounds = c.mRounds < 0 ? FE(186) : c.mRounds;
    const int32_t car = FEDriverToCarNumber(FE(c.mDriver));
    NewSeasonRecord(save, c.mRecord, rounds, c.mRecordsCar ? car : 0, c.mInProgress);
    if (c.mCountsRounds) AddChampionshipRow(save, car, rounds);
    if (c.mCountsPick) AddPick(save, FE(c.mDriver));
    if (c.mStartedFlag >= 0) SetFEVariable(c.mStartedFlag, 1);
    SetFEVariable(c.mRequest, 0);
    if (c.mOverFlag >= 0) SetFEVariable(c.mOverFlag, 0);
    if (c.mStandings >= 0)
      ClearStandings(c.mStandings, c.mStandings + kStandingsDriverPoints, c.mStandings + kStandingsTeams,
                     c.mStandings + kStandingsTeamPoints);
  }
  if (c.mClearsStateBytes) ClearStateBytes(save, c.mRecord);
}

// Where a championship-kind event takes its round from.
enum class RoundFrom : int32_t {
  kChampionship,  // the variable holds the championship round (RoundNumber through the circuit order)
  kCircuit,       // the variable holds the circuit; ChampionshipRound 0
  kCalendar,      // the variable holds the round's index in the custom GP's calendar
};
// The custom GP's calendar: the circuits of its rounds.
constexpr int32_t kCustomGPCalendar = 187;
// The laps of the events whose players do not choose them.
constexpr int32_t kShortRaceLength = 4;
// The event options block of a type that takes the simple race values instead.
constexpr int32_t kSimpleRaceValues = -1;

// The championship-kind events: their settings, their players' cars (the new championship's
// driver variable and those after it), their round, then a new championship when asked.
struct ChampionshipType {
  const char* mLine;
  int32_t mGameType, mGameplayMode;
  int32_t mOptions;  // the event options block, or kSimpleRaceValues
  int32_t mRound;    // the FE variable of the round
  const NewChampionship* mpStart;
  RoundFrom mRoundFrom = RoundFrom::kChampionship;
  int32_t mPlayers = 1;
  int32_t mRaceLength = 0;  // 0: as the options set it
};
constexpr ChampionshipType kQuickRaceSeason{.mLine = "Gametype : Quick Race Season\n",
                                            .mGameType = 0,
                                            .mGameplayMode = GAMEPLAYMODE_QUICKRACESEASON,
                                            .mOptions = kSimpleRaceValues,
                                            .mRound = 46,
                                            .mpStart = &kQuickRaceSeasonStart,
                                            .mRaceLength = kShortRaceLength};
constexpr ChampionshipType kSingleGP{.mLine = "Gametype : Single Player Single GP\n",
                                     .mGameType = 2,
                                     .mGameplayMode = GAMEPLAYMODE_SINGLEGP,
                                     .mOptions = kFEOptionsSingleGP,
                                     .mRound = 166,
                                     .mpStart = &kSingleGPStart,
                                     .mRoundFrom = RoundFrom::kCircuit};
constexpr ChampionshipType kCustomGP{.mLine = "Gametype : Single Player Custom GP\n",
                                     .mGameType = 3,
                                     .mGameplayMode = GAMEPLAYMODE_CUSTOMGP,
                                     .mOptions = kFEOptionsCustomGP,
                                     .mRound = 219,
                                     .mpStart = &kCustomGPStart,
                                     .mRoundFrom = RoundFrom::kCalendar};
constexpr ChampionshipType kFullGP{.mLine = "Gametype : Single Player FULL GP\n",
                                   .mGameType = 3,
                                   .mGameplayMode = GAMEPLAYMODE_FULLGP,
                                   .mOptions = kFEOptionsFullGP,
                                   .mRound = 237,
                                   .mpStart = &kFullGPStart};
constexpr ChampionshipType kTeamMate{.mLine = "Gametype : Team mate Challenge\n",
                                     .mGameType = 3,
                                     .mGameplayMode = GAMEPLAYMODE_TEAMMATECHALLENGE,
                                     .mOptions = kFEOptionsTeamMate,
                                     .mRound = 254,
                                     .mpStart = &kTeamMateStart};
constexpr ChampionshipType kDomination{.mLine = "Gametype : Single Player Domination !NOT LINKED FE -> BE!\n",
                                       .mGameType = 3,
                                       .mGameplayMode = GAMEPLAYMODE_DOMINATION,
                                       .mOptions = kFEOptionsDomination,
                                       .mRound = 301,
                                       .mpStart = &kDominationStart};
constexpr ChampionshipType kMultiplayerSeason{.mLine = "Gametype : Multiplayer full Season\n",
                                              .mGameType = 0,
                                              .mGameplayMode = GAMEPLAYMODE_MULTIPLAYERSEASON,
                                              .mOptions = kSimpleRaceValues,
                                              .mRound = 358,
                                              .mpStart = &kMultiplayerSeasonStart,
                                              .mPlayers = 2,
                                              .mRaceLength = kShortRaceLength};

void ChampionshipEvent(const ChampionshipType& e, uint8_t* save) {
  Event(e.mLine, e.mGameType, e.mGameplayMode);
  const bool multiplayer = e.mPlayers > 1;
  if (e.mOptions == kSimpleRaceValues)
    SimpleRaceValues(multiplayer);
  else
    EventValues(e.mOptions);
  if (multiplayer) Put("PlayerCount", e.mPlayers);
  PlayerCarsFrom(e.mpStart->mDriver, e.mPlayers);
  switch (e.mRoundFrom) {
    case RoundFrom::kChampionship:
      ChampionshipRoundFrom(e.mRound);
      break;
    case RoundFrom::kCircuit:
      CircuitFrom(e.mRound);
      Put("ChampionshipRound", 0);
      break;
    case RoundFrom::kCalendar: {
      const int32_t index = FE(e.mRound);
      Put("ChampionshipRound", index);
      Put("RoundNumber", FETrackToRound(FE(kCustomGPCalendar + index)));
      break;
    }
  }
  if (e.mRaceLength > 0) Put("RaceLength", e.mRaceLength);
  // The team-mate challenge opens in the top team's second seat.
  if (&e == &kTeamMate && FETrackToRound(FE(e.mRound)) == 1) PutPlayerCar(0, FEDriverToCarNumber(21));
  StartChampionshipWhenAsked(*e.mpStart, save);
}

// A single race of one player on the circuit of its choice; the pick is counted.
void QuickEvent(const char* line, int32_t gameplayMode, int32_t car, int32_t circuit, uint8_t* save) {
  Event(line, 0, gameplayMode);
  SimpleRaceValues(false);
  PlayerCarsFrom(car, 1);
  CircuitFrom(circuit);
  Put("RaceLength", kShortRaceLength);
  AddPick(save, FE(car));
}

// A multiplayer race: its players with their cars (every stride-th FE variable from the first) and
// its circuit. The gameplay mode is set once the players are: it takes the player count and cars
// as it starts (last man standing counts its starters from them).
void MultiplayerRace(const char* line, int32_t gameType, int32_t gameplayMode, int32_t players, int32_t firstCar,
                     int32_t circuit, int32_t carStride = 1) {
  DebugPrintf("%s", line);
  Put("GameType", gameType);
  SimpleRaceValues(true);
  Put("PlayerCount", players);
  PlayerCarsFrom(firstCar, players, carStride);
  CircuitFrom(circuit);
  SetGameplayMode(gameplayMode);
}

void TeamDualEvent() {
  Event("Gametype : TeamDual\n", 2, GAMEPLAYMODE_TEAMDUAL);
  EventValues(kFEOptionsTeamDual, false);
  int32_t value = FE(271);
  if (value > 10) value = 10;
  if (value < 0) value = 0;
  const TeamDual& d = kTeamDuals[value];
  PutPlayerCar(0, FindCarNumber(d.mTeam, 1));
  Put("RoundNumber", d.mRound);
  Put("RaceLength", d.mLaps);
  Put("TeamDualStartPos", d.mStartPos);
  Put("TeamDualTeam", d.mTeam);
}

const char* const kCrossSellPlaylist[1] = {"movies\\xsell.mpc"};

void Branch(int32_t mode, uint8_t* save) {
  switch (mode) {
    case kFEModeQuickRace:
      QuickEvent("Gametype : Quickrace\n", GAMEPLAYMODE_QUICKRACE, 3, 2, save);
      break;
    case kFEModeQuickRaceSeason:
      ChampionshipEvent(kQuickRaceSeason, save);
      break;
    case kFEModeOvertakingOnslaught:
      QuickEvent("Gametype : Overtaking Onslaught\n", GAMEPLAYMODE_OVERTAKINGONSLAUGHT, 43, 42, save);
      break;
    case kFEModeChallenge:
      Event("Gametype : Single Player Challenge\n", 0, GAMEPLAYMODE_CHALLENGE, 8);
      SimpleRaceValues(false);
      SetChallengeSelection(FE(kFEVarChallengeDiscipline), FE(kFEVarChallengeLevel));
      Put("RoundNumber", GetChallengeRound());
      break;
    case kFEModeSingleGP:
      ChampionshipEvent(kSingleGP, save);
      break;
    case kFEModeCustomGP:
      ChampionshipEvent(kCustomGP, save);
      break;
    case kFEModeFullGP:
      ChampionshipEvent(kFullGP, save);
      break;
    case kFEModeTeamMateChallenge:
      ChampionshipEvent(kTeamMate, save);
      break;
    case kFEModeTeamDual:
      TeamDualEvent();
      break;
    case kFEModeDomination:
      ChampionshipEvent(kDomination, save);
      break;
    case kFEModeSplitScreen:
      MultiplayerRace("Gametype : Multiplayer Split Screen\n", 0,
                      FE(304) == 0 ? GAMEPLAYMODE_SPLITSCREEN : GAMEPLAYMODE_SPLITSCREEN_FULLGRID, FE(303) + 2, 307,
                      305);
      Put("RaceLength", LapChoiceToRaceLength(FE(306)));
      break;
    case kFEModeTimeChallenge:
      MultiplayerRace("Gametype : Multiplayer Time Challenge\n", 4, GAMEPLAYMODE_TIMECHALLENGE, FE(311), 313, 312);
      break;
    case kFEModeTagTeam:
      // The cars stand at 337 and 339, each followed by its team's player count.
      MultiplayerRace("Gametype : Multiplayer Tag Team\n", 0, GAMEPLAYMODE_TAGTEAM, 2, 337, 341, 2);
      Put("RaceLength", LapChoiceToRaceLength(FE(342)));
      SetTagTeamPlayerCount(0, FE(338));
      SetTagTeamPlayerCount(1, FE(340));
      break;
    case kFEModeAdvantage:
      MultiplayerRace("Gametype : Multiplayer Advantage\n", 0, GAMEPLAYMODE_ADVANTAGE, 2, 343, 348);
      SetRoundsToPlay(FE(345) + 1);
      SetAdvantageHandicap(0, 0);
      SetAdvantageHandicap(1, FE(346));
      break;
    case kFEModeLastManStanding:
      MultiplayerRace("Gametype : Multiplayer Last man Standing\n", 0, GAMEPLAYMODE_LASTMANSTANDING, FE(349) + 2, 350,
                      354);
      break;
    case kFEModeMultiplayerSeason:
      ChampionshipEvent(kMultiplayerSeason, save);
      break;
    case kFEModeDemo:
    case kFEModeDemoAlt:
      DebugPrintf("Gametype : DEMO\n");
      DemoModeSetUp();
      SetGameplayMode(GAMEPLAYMODE_NONE);
      return;
    case kFEModeCrossSellVideo:
      DebugPrintf("Gametype : Cross Sell Video Player\n");
      SetInGameMoviePlaylist(0, kCrossSellPlaylist, 1);
      return;
    case kFEModeIntroVideo:
      DebugPrintf("Gametype : Qz 2001 Intro Video Player\n");
      return;
    case kFEModeSeasonReviewVideo:
      DebugPrintf("Gametype : Season Review Video Player\n");
      return;
    default:
      return;
  }
  PrintChoices();
}

}  // namespace

int32_t LapChoiceToRaceLength(int32_t lapChoice) {
  switch (lapChoice) {
    case 0:
      return 4;
    case 1:
      return 8;
    case 2:
      return 16;
    case 3:
      return GetCircuitRaceLaps() / 2;
    case 4:
      return GetCircuitRaceLaps();
    default:
      return 0;
  }
}

void ApplyMusicChoice(int32_t gameMode) {
  const int32_t choice = gameMode >= 0 && gameMode <= 20 ? FE(kFEVarMusicChoices + gameMode) : FE(kFEVarMusicDefault);
  Put("CommentaryMusic", choice & 15);
  Put("MusicTrack", (choice >> 4) & 15);
}

void TransferFrontendSettingsToRace() {
  // The debug output is always on in this build.
  Put("2001Grid", 0);
  Put("SlipStream", 1);
  auto* controller = static_cast<uint8_t*>(gpDataLog->Get("ControllerConfigs"));
  auto* control = static_cast<uint8_t*>(gpDataLog->Get("ControlConfigs"));
  for (int32_t p = 0; p < kFEPortCount; ++p) {
    if (controller) {
      controller[p * kControllerConfigRecordSize] = static_cast<uint8_t>(FE(kFEVarControlConfigs + p));
      controller[p * kControllerConfigRecordSize + 1] = static_cast<uint8_t>(FE(kFEVarControllerOptions + p));
    }
    if (control) control[p] = static_cast<uint8_t>(FE(kFEVarControlConfigs + p));
  }
  Put("Language", FE(kFEVarLanguage));
  SetSettingS32("DrivingModel", 0);
  Put("PlayerCount", 1);
  for (int32_t p = 0; p < kPlayerCount; ++p) SetAdvantageHandicap(p, 0);
  struct Option {
    const char* mKey;
    int32_t mVariable;
  };
  static constexpr Option kOptions[] = {
      {"OSDLevel", kFEVarOSDLevel},         {"FIAPanels", kFEVarFIAPanels},
      {"SpeedDisplay", kFEVarSpeedDisplay}, {"MapDisplay", kFEVarMapDisplay},
      {"EffectVolume", kFEVarEffectVolume}, {"CommentaryVolume", kFEVarCommentaryVolume},
      {"MusicVolume", kFEVarMusicVolume},   {"SpeakerSetup", kFEVarSpeakerSetup},
      {"StereoMode", kFEVarStereo},         {"AspectRatio", kFEVarWideScreen},
  };
  for (const Option& o : kOptions) Put(o.mKey, FE(o.mVariable));
  const int32_t theme = FE(kFEVarTeamTheme);
  Put("ThemedFE", theme == -1 ? 255 : FEDriverToCarNumber(2 * theme) / 2);
  SetGameplayMode(GAMEPLAYMODE_NONE);
  DemoRaceFlag = 0;
  ApplyMusicChoice(FE(kFEVarGameMode));
  Branch(FE(kFEVarGameMode), FEZethSaveGame());
  if (const int32_t* live = GetFEVariableTable()) {
    const int32_t count = gpFEVariables->mCount < kFEVariableCount ? gpFEVariables->mCount : kFEVariableCount;
    std::memcpy(FEVariableImage(), live, static_cast<size_t>(count) * sizeof(int32_t));
  }
}
