// The commentary director as the game module runs it: built with the Game object, its query
// table filled, its handlers chained by the race state's init and its requests sent through the
// message kernel.
#include <gtest/gtest.h>

#include "commentary/commentary_world.h"
#include "game/game.h"
#include "game/gameplay_modes.h"
#include "tests/game/game_test_support.h"

namespace {

using gametest::Key;
using gametest::MessageRecorder;
using namespace GameUpdateCommentary;

class CommentaryWiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g = GetGame();
    Key<int32_t>("GameState") = 0;
    Key<uint8_t>("GameType") = 0;
    GameInit(g);
  }
  void TearDown() override {
    Key<int32_t>("PreviousGameState") = 0;
    GameClean(g);
    Key<int32_t>("GameState") = 2;
    Key<int32_t>("SessionType") = 2;
  }
  gametest::GridFileOnHost mGrid;
  Game* g = nullptr;
};

TEST_F(CommentaryWiringTest, TheGameFillsTheDirectorsQueries) {
  const CommentaryQueries& q = gCommentaryQueries;
  EXPECT_NE(q.mCarInPitLane, nullptr);
  EXPECT_NE(q.mGapBetweenCars, nullptr);
  EXPECT_NE(q.mForecast, nullptr);
  EXPECT_NE(q.mSplitLine, nullptr);
  EXPECT_NE(q.mReplayMode, nullptr);
  EXPECT_EQ(World::GameplayMode(), GetGameplayMode());
  int32_t playback = 2;
  gpMessageChains->ExecuteChain(REPLAY_STATE_CHANGE, &playback);
  EXPECT_EQ(World::ReplayMode(), 2);
  playback = 1;
  gpMessageChains->ExecuteChain(REPLAY_STATE_CHANGE, &playback);
  // The weather manager answers the forecast with its published record.
  EXPECT_EQ(World::Forecast(5.0f), &g->mpWeatherManager->mRecord);
}

TEST_F(CommentaryWiringTest, TheRaceStateChainsTheDirectorAndItHearsTheGame) {
  GameUpdate(g);  // the game's first tick sends the line-up
  EXPECT_EQ(g->mpCommentary->mCollectorFlags & CCommentaryUpdate::kLineupProcessed,
            CCommentaryUpdate::kLineupProcessed);
  EXPECT_GE(g->mpCommentary->mLineupSeat[0], 0);
  int32_t idle = 1;
  gpMessageChains->ExecuteChain(READY_FOR_COMMENTARY, &idle);
  EXPECT_EQ(g->mpCommentary->CommentaryReady(), 1);
  // A session re-initialisation makes the director's next tick stop the speech.
  MessageRecorder r({{STOP_COMMENTARY, 0}, {COMMENTARY_SOUND, 14}});
  gpMessageChains->ExecuteChain(STATUS_REINIT, nullptr);
  GameUpdate(g);
  EXPECT_EQ(r.Count(STOP_COMMENTARY), 1);
  // A request made through the Game object's member reaches the playback side whole.
  const CommentaryRequest request = MakeRequest(300);
  g->mpCommentary->RequestPhrase(&request, 1);
  ASSERT_EQ(r.Count(COMMENTARY_SOUND), 1);
  EXPECT_EQ(r.Of(COMMENTARY_SOUND)[0].mWords[0], 300);
}

}  // namespace
