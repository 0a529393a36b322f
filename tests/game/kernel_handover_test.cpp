// The game module under the real kernel loop: start-up state, the hand-over to the frontend, the
// frontend's hand-over to the race, and race ticks with the stand-ins.
#include <gtest/gtest.h>

#include "core/debug_output.h"
#include "core/kernel.h"
#include "game/game.h"
#include "game/gameplay_modes.h"
#include "game/temp_fe.h"
#include "movie/in_game_movie.h"
#include "tests/game/game_test_support.h"

namespace {

using gametest::Key;

float gNow = 0.0f;

// A stand-in for the frontend (which sits above the game): its first update starts the event.
int gFrontendUpdates = 0;
void StandInFrontendUpdate() {
  if (gFrontendUpdates++ == 0) {
    int32_t race = 0;
    gpMessageChains->ExecuteChain(REINIT_GAMESTATE, &race);
  }
}

TEST(KernelHandOver, StartUpThenFrontendThenTheRace) {
  gametest::GridFileOnHost grid;
  KernelResetForTest();
  KernelModules modules;
  modules.mEnsureGame = [] { GetGame(); };
  modules.mGameInit = [] { GameInit(GetGame()); };
  modules.mGameReinit = [] { GameReinit(GetGame()); };
  modules.mGameClean = [] { GameClean(GetGame()); };
  modules.mGameUpdate = [] { GameUpdate(GetGame()); };
  modules.mGetTime = [] { return gNow; };
  modules.mGameplayMode = [] { return static_cast<s32>(GetGameplayMode()); };
  Kernel::SetModules(&modules);
  const GameFrontendLinks savedFrontend = gFrontendLinks;
  gFrontendLinks = GameFrontendLinks{};
  gFrontendLinks.mUpdate = StandInFrontendUpdate;
  Key<int32_t>("GameState") = 2;
  Key<int32_t>("PreviousGameState") = 2;
  Key<uint8_t>("GameType") = 0;
  SetGameplayMode(0);

  ScopedDebugCapture capture;
  char name[] = "game";
  char* argv[] = {name, nullptr};
  Kernel::Init(1, argv);
  static const char* const kMovie[1] = {"movies\\Vyr_eng.mpc"};
  SetInGameMoviePlaylist(2, kMovie, 1);

  std::vector<int32_t> states;
  for (int frame = 0; frame < 200; ++frame) {
    gNow += 0.04f;
    Kernel::Update();
    const int32_t state = Key<int32_t>("GameState");
    if (states.empty() || states.back() != state) states.push_back(state);
  }
  EXPECT_EQ(states, (std::vector<int32_t>{2, 1, 0}));
  // The frontend asked for the race in its first update; the keeper acts on it in its next one.
  EXPECT_EQ(gFrontendUpdates, 2);
  ASSERT_NE(gpSessionClockRecord, nullptr);
  EXPECT_EQ(gpSessionClockRecord, &GetGame()->mpGameClock->mSession);
  EXPECT_GT(gpSessionClockRecord->mClockSinceReset, 41 * 24);  // more than a second of race ticks
  // A quick race opens with its grid intro: the session starts at lights-out, not before.
  EXPECT_EQ(gpSessionClockRecord->mStarted, 0);
  EXPECT_EQ(GetGame()->mpModeManager->mRace.mPhase, RACE_PHASE_GRID_INTRO);
  EXPECT_NE(capture.Text().find("----------- RACE SESSION ----------\n"), std::string::npos);
  EXPECT_EQ(capture.Text().find("GamePlayFileMissing"), std::string::npos);

  Kernel::Clean();  // leaves the race state: every race handler unchained
  Kernel::SetModules(nullptr);
  gFrontendLinks = savedFrontend;
  KernelResetForTest();
  Key<int32_t>("GameState") = 2;
  Key<int32_t>("PreviousGameState") = 2;
}

}  // namespace
