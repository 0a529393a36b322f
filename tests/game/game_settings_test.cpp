// Building the Game singleton registers the settings keys of the whole program, once each; the
// second FIAPanels registration and every registration after the first GameInit are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/data_log.h"
#include "core/debug_output.h"
#include "game/game.h"
#include "tests/game/game_test_support.h"

namespace {

// Every name the program registers, except ExampleSteering (registered only after the lock).
const char* const kExpectedKeys[] = {
    "SplitScreenConfig",
    "CircuitWetness",
    "PitVolume8",
    "MusicVolume8",
    "EffectVolume8",
    "CommentaryVolume8",
    "TIME_QUALIFY",
    "QUALIFY_POSITIONS",
    "TIME_FREE_PRACTISE",
    "TIME_WARMUP",
    "TIME_TRAINING",
    "TIME_TIMETRIALS",
    "TIME_RACE",
    "TIME_DEMOLOOP",
    "TIME_CIRCUIT_PREVIEW",
    "TIME_CHALLENGE",
    "GameState",
    "PreviousGameState",
    "SessionType",
    "TeamDualStartPos",
    "TeamDualTeam",
    "RoundNumber",
    "PlayerDriverNums",
    "Language",
    "GameType",
    "ChampionshipRound",
    "PlayerCount",
    "ControllerConfigs",
    "ControlConfigs",
    "MusicVolume",
    "EffectVolume",
    "CommentaryVolume",
    "CommentaryMusic",
    "PitVolume",
    "OSDLevel",
    "FIAPanels",
    "AspectRatio",
    "SpeakerSetup",
    "StereoMode",
    "TyreWear",
    "FuelDepletion",
    "Damage",
    "Failures",
    "Flags",
    "Arrows",
    "Difficulty",
    "RaceLength",
    "Weather",
    "Penalties",
    "SetupLevel",
    "Assists",
    "ZethSaveGame",
    "QUICKRACE_DATA",
    "AutoGears",
    "SpeedDisplay",
    "MapDisplay",
    "MusicTrack",
    "WeatherState",
    "WeatherCondition",
    "TimeOfDay",
    "GameBreakers",
    "2001Grid",
    "ThemedFE",
    "SlipStream",
    "IPS",
    "ABS",
    "Traction",
    "ClassSpeed",
    "BrakeAssist",
    "SteerAssist",
    "DrivingModel",
    "DEFAULT_CAR_SETUP1",
    "DEFAULT_CAR_SETUP",
};

// The names come from the snapshot taken while the singleton was built, so the result does not
// depend on which tests ran before. The comparison uses sets, so registration order does not
// matter, and the list's size is checked against its set's size because a set alone would hide a
// repeated name.
TEST(GameSettings, ConstructionRegistersExactlyTheProgramsKeys) {
  const auto& keys = gametest::KeysAtConstruction();
  EXPECT_EQ(keys.size(), 73u);
  std::set<std::string> got(keys.begin(), keys.end());
  EXPECT_EQ(got.size(), keys.size()) << "a key was registered twice";
  std::set<std::string> want(std::begin(kExpectedKeys), std::end(kExpectedKeys));
  // This guards the expected table itself: a name typed there twice would shrink the set below 73
  // and fail here.
  EXPECT_EQ(want.size(), 73u);
  EXPECT_EQ(got, want);
  EXPECT_EQ(got.count("ExampleSteering"), 0u);
}

// Two owners offer a FIAPanels variable, and the store keeps one pointer per name. The entry must
// be a byte and must not be the manager's mPanels, so code that reads the key and code that reads
// the member see different variables.
TEST(GameSettings, TheFrontendGluesByteWinsFIAPanels) {
  DataLogType type{};
  void* p = gpDataLog->Get("FIAPanels", &type);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(type, DataLogType::UInt8);
  EXPECT_NE(p, &GetGame()->mpFIAManager->mPanels);
  // The FIA panel manager's own registration was refused with the store's message, once.
  const std::string& text = gametest::ConstructionDebugText();
  // The name starts 6 characters into the message, so the second search, from at + 10, begins
  // inside the name and can only hit a further mention. Searching from at would find this same
  // message again.
  const auto at = text.find("DATA 'FIAPanels' LOGGED WITH DIFFERENT POINTER\n");
  EXPECT_NE(at, std::string::npos);
  EXPECT_EQ(text.find("FIAPanels", at + 10), std::string::npos);
  EXPECT_EQ(text.find("NOT LOGGED"), std::string::npos);
}

// These checks read live values, not a snapshot, so a test that changes one of these settings has
// to put it back. PlayerCount and GameType point straight into the game data record: a write
// through the key changes the record as well.
TEST(GameSettings, SharedRecordsAndInitialValues) {
  EXPECT_EQ(gpDataLog->Get("ZethSaveGame"), gpDataLog->Get("QUICKRACE_DATA"));
  const GameDataRecord* data = GetGameData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(gpDataLog->Get("PlayerCount"), &data->mPlayerCount);
  EXPECT_EQ(gpDataLog->Get("GameType"), &data->mGameType);
  EXPECT_EQ(gametest::Key<uint8_t>("PitVolume"), 127);
  EXPECT_EQ(gametest::Key<uint8_t>("RaceLength"), 4);
  EXPECT_EQ(gametest::Key<uint8_t>("Flags"), 1);
  EXPECT_EQ(gametest::Key<int32_t>("TIME_RACE"), 120);
  EXPECT_EQ(gametest::Key<int32_t>("TIME_TRAINING"), 0);
  EXPECT_EQ(gametest::Key<int32_t>("TIME_TIMETRIALS"), 5);
  EXPECT_EQ(gametest::Key<int32_t>("TIME_QUALIFY"), 60);
  DataLogType type{};
  gpDataLog->Get("SessionType", &type);
  EXPECT_EQ(type, DataLogType::State);
}

// The debug capture closes before the lock and lookup checks, so it holds only what GameInit and
// the example handler's Init and Clean print.
TEST(GameSettings, RegistrationAfterTheFirstGameInitIsRefused) {
  Game* g = GetGame();
  gametest::Key<int32_t>("GameState") = 1;
  {
    ScopedDebugCapture capture;
    GameInit(g);
    // The frontend state's Init does not reach the example handler; register as it would.
    g->mpExampleHandler->Init();
    EXPECT_NE(capture.Text().find("###DATA 'ExampleSteering' NOT LOGGED, DATA BASE IS LOCKED###\n"), std::string::npos);
    g->mpExampleHandler->Clean();
  }
  EXPECT_TRUE(gpDataLog->IsLocked());
  // A refused registration leaves no entry, and the lookup then returns null. gametest::Key
  // dereferences the lookup without a check, so it must not be used with such a name.
  EXPECT_EQ(gpDataLog->Get("ExampleSteering"), nullptr);
  gametest::Key<int32_t>("PreviousGameState") = 1;
  GameClean(g);
}

// The record is read as raw bytes at fixed offsets, so moving or resizing a field fails here even
// if each default is still right. InitGameData runs first so that changes made by other tests do
// not matter.
TEST(GameDataRecord, DefaultsAndSeasonHelpers) {
  InitGameData();
  const auto* bytes = reinterpret_cast<const uint8_t*>(GetGameData());
  int32_t flags;
  std::memcpy(&flags, bytes + 4, 4);
  EXPECT_EQ(flags, 0xF94);
  int32_t word8;
  std::memcpy(&word8, bytes + 8, 4);
  EXPECT_EQ(word8, 7200000);
  const struct {
    int mOffset;
    uint8_t mValue;
  } kBytes[] = {{13, 1},   {14, 1},  {15, 22}, {16, 21}, {17, 22}, {18, 0},    {19, 5}, {23, 3},
                {24, 200}, {28, 20}, {32, 2},  {34, 20}, {38, 2},  {40, 0x0F}, {44, 1}, {12, 0}};
  for (const auto& b : kBytes) EXPECT_EQ(bytes[b.mOffset], b.mValue) << "byte " << b.mOffset;
  for (int i = 88; i < 112; ++i) EXPECT_EQ(bytes[i], 0xFF) << "byte " << i;
  EXPECT_NE(GetGameData()->mpProgressBlock.Get(), nullptr);

  // The fill value 0xAB makes untouched bytes visible: after a reset with 1, bytes 326, 328, 332
  // and 467 still hold it, while bytes such as 0, 35 and 155 are zero. A reset with 0 clears 326
  // and 332 + 135 = 467, the last byte, as well.
  uint8_t season[468];
  std::memset(season, 0xAB, sizeof season);
  ResetSeasonRecord(season, 1);
  EXPECT_EQ(season[52], 17);
  EXPECT_EQ(season[0], 0);
  EXPECT_EQ(season[326], 0xAB);
  EXPECT_EQ(season[328], 0xAB);
  EXPECT_EQ(season[332], 0xAB);
  EXPECT_EQ(season[467], 0xAB);
  EXPECT_EQ(season[35], 0);
  EXPECT_EQ(season[133], 0);
  EXPECT_EQ(season[155], 0);
  ResetSeasonRecord(season, 0);
  EXPECT_EQ(season[326], 0);
  EXPECT_EQ(season[332 + 135], 0);
  // Clearing does not leave the whole record zero: byte 52 must again be 17.
  ClearSeasonRecord(season);
  EXPECT_EQ(season[52], 17);
  EXPECT_EQ(season[400], 0);
}

}  // namespace
