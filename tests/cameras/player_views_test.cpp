// The number of player views from the player count and the game type.
#include "cameras/player_views.h"

#include <gtest/gtest.h>

#include "core/data_log.h"

namespace {

class PlayerViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mSaved = gpDataLog;
    // The view count finds its keys through this global, so an empty log stands in for the test,
    // and TearDown puts the old pointer back before mLog is destroyed.
    gpDataLog = &mLog;
  }
  void TearDown() override { gpDataLog = mSaved; }
  DataLog mLog;
  DataLog* mSaved = nullptr;
};

TEST_F(PlayerViewsTest, ViewsFromPlayerCountAndGameType) {
  EXPECT_EQ(GetPlayerViewCount(), 1) << "no keys";
  u8 players = 0;
  u8 gameType = 0;
  mLog.Register("PlayerCount", &players, DataLogType::UInt8);
  EXPECT_EQ(GetPlayerViewCount(), 1) << "no GameType key";
  mLog.Register("GameType", &gameType, DataLogType::UInt8);
  // No players still give one view, and game type 4 gives one view even for four players.
  struct Case {
    u8 players;
    u8 gameType;
    s32 views;
  } cases[] = {{0, 0, 1}, {1, 0, 1}, {2, 0, 2}, {3, 2, 3}, {4, 3, 4}, {4, 4, 1}, {2, 6, 2}};
  for (const Case& c : cases) {
    // The log holds the addresses of these two variables, so a plain assignment reaches the next
    // call.
    players = c.players;
    gameType = c.gameType;
    EXPECT_EQ(GetPlayerViewCount(), c.views) << int(c.players) << " " << int(c.gameType);
  }
}

}  // namespace
