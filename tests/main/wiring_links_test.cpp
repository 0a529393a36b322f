// The links the wiring installs answer from their sources: a value changed where its owner keeps
// it reaches the module that reads it through the link.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "ai/ai_world.h"
#include "ai/race_control.h"
#include "cameras/camera_words.h"
#include "cameras/script_player.h"
#include "commentary/commentary_world.h"
#include "core/kernel.h"
#include "frontend/fe_progress.h"
#include "game/game.h"
#include "game/gameplay_modes.h"
#include "game/mode_manager.h"
#include "game/rules/breakaway.h"
#include "game/rules/game_breakers.h"
#include "game/rules/pit_manager.h"
#include "game/rules/slipstream.h"
#include "game/settings_access.h"
#include "main/app/wiring.h"
#include "render/engine/render_root.h"
#include "render/osd/osd_queries.h"
#include "render/scene/trail_render.h"
#include "tests/main/program_runner.h"

namespace {

class WiredLinks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InstallModuleWiring();
    Kernel::Modules().mEnsureGame();
  }
  static void TearDownTestSuite() { Kernel::SetModules(nullptr); }
};

u32 PresentAlpha() { return RenderRacePresentColour(nullptr) >> 24; }

// The chase camera's blur amount and an override's, and a camera script's blur byte, set the
// alpha of the present colour (the motion blur of the present step).
TEST_F(WiredLinks, CameraBlurReachesThePresentColour) {
  struct Case {
    f32 amount;
    s32 overridden;
    u8 script;
    u32 alpha;
  };
  for (const Case& c : {Case{0.0f, 0, ScriptShared::kNoBlur, 0x80}, Case{0.5f, 0, ScriptShared::kNoBlur, 0x60},
                        Case{1.0f, 0, ScriptShared::kNoBlur, 0x40}, Case{0.5f, 1, ScriptShared::kNoBlur, 0x40},
                        Case{0.0f, 0, 0x30, 0x30}}) {
    SCOPED_TRACE(testing::Message() << c.amount << " " << c.overridden << " " << int{c.script});
    CameraBlurAmount = c.amount;
    CameraBlurOverridden = c.overridden;
    gScriptShared.mBlur = c.script;
    EXPECT_EQ(PresentAlpha(), c.alpha);
  }
  CameraBlurAmount = 0.0f;
  CameraBlurOverridden = 0;
  gScriptShared.mBlur = ScriptShared::kNoBlur;
}

// The car trails show in the race's racing phase with the slipstream on, for the car ahead of
// each local player's car.
TEST_F(WiredLinks, CarTrailsShowInTheRacingPhaseForTheCarAheadOfThePlayer) {
  Game* g = GetGame();
  ModeManager& modes = *g->mpModeManager;
  const SessionType keptKind = modes.mSessionType;
  const int32_t keptPhase = modes.mRace.mPhase;
  const int32_t keptSetting = SettingS32("SessionType", 0);
  SetSettingS32("SessionType", StateWord(SessionType::RACE));
  modes.mSessionType = SessionType::RACE;
  g->mpSlipstreamManager->mEnabled = 1;

  for (int32_t phase : {RACE_PHASE_GRID_INTRO, RACE_PHASE_RACING, RACE_PHASE_RESULTS}) {
    modes.mRace.mPhase = phase;
    EXPECT_EQ(CarTrailsShown(), phase == RACE_PHASE_RACING) << phase;
  }
  g->mpSlipstreamManager->mEnabled = 0;
  EXPECT_FALSE(CarTrailsShown());
  g->mpSlipstreamManager->mEnabled = 1;
  SetSettingS32("SessionType", StateWord(SessionType::DEMOLOOP));
  EXPECT_FALSE(CarTrailsShown());

  const int32_t keptCar = g->mpSlipstreamManager->mPlayerCars[0];
  g->mpSlipstreamManager->mPlayerCars[0] = 3;
  gRaceControlAheadCar[0] = 7;
  s32 cars[kTrailCarSlots] = {-1, -1, -1, -1};
  gCarTrailLinks.TrailCars(cars);
  EXPECT_EQ(cars[0], 7);
  gRaceControlAheadCar[0] = -1;
  g->mpSlipstreamManager->mPlayerCars[0] = keptCar;

  modes.mSessionType = keptKind;
  modes.mRace.mPhase = keptPhase;
  SetSettingS32("SessionType", keptSetting);
}

// The pit manager's scheduled stop is the end of the stint the race's pit planner runs, while a
// stop is left in the plan.
TEST_F(WiredLinks, TheScheduledPitLapIsThePlannersNextStop) {
  ModeManager& modes = *GetGame()->mpModeManager;
  Race& race = modes.mRace;
  const SessionType keptKind = modes.mSessionType;
  const int32_t keptEnabled = race.mPitStrategyEnabled, keptLength = race.mPitStrategy.mRaceLength;
  modes.mSessionType = SessionType::RACE;
  race.mPitStrategyEnabled = 1;
  race.mPitStrategy.mRaceLength = 30;
  race.mPitStrategy.BuildPlan();  // one stop: stints 0-15 and 15-30
  EXPECT_EQ(gPitManagerQueries.mScheduledPitLap(), 15);
  race.mPitStrategy.mRaceLength = 2;
  race.mPitStrategy.BuildPlan();  // no stop
  EXPECT_EQ(gPitManagerQueries.mScheduledPitLap(), -1);
  race.mPitStrategy.mRaceLength = 30;
  race.mPitStrategy.BuildPlan();
  race.mPitStrategyEnabled = 0;
  EXPECT_EQ(gPitManagerQueries.mScheduledPitLap(), -1);
  race.mPitStrategyEnabled = 1;
  modes.mSessionType = SessionType::QUALIFY;
  EXPECT_EQ(gPitManagerQueries.mScheduledPitLap(), -1);

  modes.mSessionType = keptKind;
  race.mPitStrategyEnabled = keptEnabled;
  race.mPitStrategy.mRaceLength = keptLength;
  race.mPitStrategy.BuildPlan();
}

// The letterbox follows the breakaway manager's first level, also during a game breaker's own
// replay (whose pre-roll raises it); any other replay shows none.
TEST_F(WiredLinks, TheLetterboxShowsInAGameBreakersReplayAndInNoOtherReplay) {
  Game* g = GetGame();
  ASSERT_NE(g->mpBreakawayManager, nullptr);
  ASSERT_NE(g->mpGameBreakerManager, nullptr);
  CBREAKAWAY_MANAGER& b = *g->mpBreakawayManager;
  const int32_t keptStage = b.mGameBreaker;
  const float keptLevel = b.mLevel1;
  const int32_t keptReplay = g->mpReplayHandler->mValue, keptBreaker = g->mpGameBreakerManager->mReplaying;
  b.mGameBreaker = 12;
  b.mLevel1 = 0.75f;
  struct Case {
    int32_t replayState, breakerReplay;
    float level;
  };
  for (const Case& c : {Case{0, 0, 0.75f}, Case{2, 0, 0.0f}, Case{2, 1, 0.75f}}) {
    g->mpReplayHandler->mValue = c.replayState;
    g->mpGameBreakerManager->mReplaying = c.breakerReplay;
    EXPECT_FLOAT_EQ(gOSDQueries.mLetterboxLevel(), c.level) << c.replayState << " " << c.breakerReplay;
  }
  // A game breaker's later stages set the manager's moment back to 0 and leave its level where the
  // pre-roll brought it: the bars hold; they go once the level has fallen.
  b.mGameBreaker = 0;
  EXPECT_FLOAT_EQ(gOSDQueries.mLetterboxLevel(), 0.75f);
  b.mLevel1 = 0.0f;
  EXPECT_FLOAT_EQ(gOSDQueries.mLetterboxLevel(), 0.0f);
  b.mGameBreaker = keptStage;
  b.mLevel1 = keptLevel;
  g->mpReplayHandler->mValue = keptReplay;
  g->mpGameBreakerManager->mReplaying = keptBreaker;
}

// The single-player time grows only while the AI world's record of the first human car says a
// player drives it.
TEST_F(WiredLinks, TheFirstHumanCarIsPlayerControlledByItsAIWorldRecord) {
  const int32_t keptCar = gGameplayModeState.mHumanCars[0];
  gGameplayModeState.mHumanCars[0] = 5;
  cAI_Car& car = *gAIWorld.GetCar(5);
  const int32_t keptType = car.mType;
  for (int32_t type : {0, 1, 2}) {
    car.mType = type;
    EXPECT_EQ(gpFirstHumanCarPlayerControlled(), type == 1) << type;
  }
  car.mType = keptType;
  gGameplayModeState.mHumanCars[0] = -1;
  EXPECT_FALSE(gpFirstHumanCarPlayerControlled());
  gGameplayModeState.mHumanCars[0] = keptCar;
}

// The commentary's custom championship runs for the rounds its season record in the save holds
// (the calendar's length when it started), the full season while no record holds a count.
TEST_F(WiredLinks, ACustomChampionshipHasTheRoundsOfItsSeasonRecord) {
  uint8_t* save = FEZethSaveGame();
  ASSERT_NE(save, nullptr);
  uint8_t& count = save[zeth::kSeasonCustomGP + kSeasonRoundCount];
  const uint8_t kept = count;
  for (int32_t rounds : {0, 2, 9}) {
    count = static_cast<uint8_t>(rounds);
    EXPECT_EQ(GameUpdateCommentary::World::CustomChampionshipRounds(), rounds ? rounds : 17);
  }
  count = kept;
}

// The demo race run with the launcher's "metrics" and "profile" words: the race starts the
// sampling profiler 15 s after its last start light and stops it at the end, the attract race's
// end dumps the heaps, and the run leaves the frame-length report. The frontend asks for its
// background movie, which the sample disc does not hold: the movie is not announced as started.
TEST(WiredLinksRun, TheMetricsAndProfileWordsReachTheProfilerAndTheFrameMetrics) {
  const std::string disc = hosttest::BinaryDir() + "/sample.iso";
  ASSERT_TRUE(std::filesystem::exists(disc)) << disc << " is made by the build (target sample_disc)";
  const hosttest::ScratchFolder host("wired_links_metrics");
  const hosttest::RunResult r = hosttest::RunProgram(
      hosttest::ProgramPath("game"),
      {"--disc", disc, "--headless", "--frames", "4000", "--host", host.Path(), "0", "metrics", "profile"});
  ASSERT_EQ(r.status, 0) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
  const std::string log = r.out + r.err;
  const size_t started = log.find("Started Profiling\n"), stopped = log.find("Stopped profiling\n");
  ASSERT_NE(started, std::string::npos);
  ASSERT_NE(stopped, std::string::npos);
  EXPECT_LT(started, stopped);
  // The report's categories in order, the frontend first: frames were counted in the frontend
  // and in the race's round.
  std::vector<int> frames;
  const std::regex count(R"(Total Frames Game,(\d+)\n)");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), count); it != std::sregex_iterator(); ++it)
    frames.push_back(std::stoi((*it)[1]));
  ASSERT_EQ(frames.size(), 18u);
  EXPECT_GT(frames[0], 0);
  EXPECT_GT(std::count_if(frames.begin() + 1, frames.end(), [](int n) { return n > 0; }), 0);
  for (const char* file : {"prof_out.csv", "tormive.pro", "mem_out0.csv"}) {
    const std::filesystem::path path = std::filesystem::path(host.Path()) / file;
    ASSERT_TRUE(std::filesystem::exists(path)) << file;
    EXPECT_GT(std::filesystem::file_size(path), 0u) << file;
  }
  // The menus' background movie is on the disc: the controller starts it through the player.
  const size_t starting = log.find("Starting Movie : 'Movies/Main.mpc'");
  ASSERT_NE(starting, std::string::npos);
  EXPECT_NE(log.find("MOVIE IS GO", starting), std::string::npos);
}

}  // namespace
