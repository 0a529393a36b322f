// The race side of the frontend: the audio options forwarded from the frontend's table, the
// split-screen views, the example handler and the in-race menu driver.
#include <gtest/gtest.h>

#include <cstring>

#include "core/debug_output.h"
#include "game/game.h"
#include "game/gameplay_modes.h"
#include "game/temp_fe.h"
#include "input/local_input_record.h"
#include "render/osd/osd_managers.h"
#include "tests/game/game_test_support.h"

namespace {

using gametest::Key;
using gametest::MessageRecorder;

// The frontend's table as the game reaches it (a stand-in for the frontend, which sits above).
int32_t gStandInTable[1332] = {};
// Counts the calls of the linked update function; a captureless lambda can reach it because it is
// global.
int gStandInUpdates = 0;

TEST(InGameFrontendGlue, ChangedAudioOptionsAreForwardedAndTheFrontendRuns) {
  Game* g = GetGame();
  // The links are global, so they are saved here and put back at the end of the test.
  const GameFrontendLinks saved = gFrontendLinks;
  gFrontendLinks = GameFrontendLinks{};
  gFrontendLinks.mUpdate = [] { ++gStandInUpdates; };
  MessageRecorder r({{START_AUDIO_DEGUG5, 0},
                     {START_AUDIO_DEGUG6, 0},
                     {START_AUDIO_DEGUG7, 1},
                     {START_AUDIO_DEGUG8, 1},
                     {START_AUDIO_DEGUG9, 0}});
  // No table yet: nothing is forwarded, the frontend still runs.
  g->mpInGameFrontend->Update();
  EXPECT_TRUE(r.All().empty());
  EXPECT_EQ(gStandInUpdates, 1);
  gFrontendLinks.mVariableTable = [] { return gStandInTable; };
  // Values are set relative to the ones last forwarded, so they count as changed whatever earlier
  // tests left behind.
  gStandInTable[1280] = g->mpInGameFrontend->mAudioValues[0] + 5;
  gStandInTable[1293] = g->mpInGameFrontend->mAudioValues[4] + 1;
  g->mpInGameFrontend->Update();
  ASSERT_EQ(r.Count(START_AUDIO_DEGUG7), 1);
  EXPECT_EQ(r.Of(START_AUDIO_DEGUG7)[0].mWords[0], gStandInTable[1280]);  // variable 1280
  ASSERT_EQ(r.Count(START_AUDIO_DEGUG8), 1);
  EXPECT_EQ(r.Of(START_AUDIO_DEGUG8)[0].mWords[0], gStandInTable[1293]);  // variable 1293
  EXPECT_EQ(r.Count(START_AUDIO_DEGUG6), 0);
  EXPECT_EQ(g->mpInGameFrontend->mAudioValues[0], gStandInTable[1280]);
  g->mpInGameFrontend->Update();
  EXPECT_EQ(r.Count(START_AUDIO_DEGUG7), 1);  // unchanged: not sent again
  EXPECT_EQ(gStandInUpdates, 3);
  gStandInTable[1280] = 0;
  gStandInTable[1293] = 0;
  // Forwards the zeros while the table is still linked, so the remembered values do not keep this
  // test's numbers.
  g->mpInGameFrontend->Update();
  gFrontendLinks = saved;
}

// One view per player in session type 5, with zero players still giving one. Session type 6 and
// InfoPanelSingleView each force a single view, even with several players.
TEST(SplitScreenConfig, ViewCounts) {
  const struct {
    uint8_t mPlayers;
    int32_t mSessionType;
    int32_t mSingleView;
    int32_t mViews;
  } kCases[] = {{1, 5, 0, 1}, {0, 5, 0, 1}, {2, 6, 0, 1}, {4, 5, 0, 4}, {3, 5, 0, 3}, {4, 5, 1, 1}};
  SplitScreenConfig* split = GetGame()->mpSplitScreenConfig;
  Key<uint8_t>("AspectRatio") = 1;
  for (const auto& c : kCases) {
    Key<uint8_t>("PlayerCount") = c.mPlayers;
    Key<int32_t>("SessionType") = c.mSessionType;
    InfoPanelSingleView = c.mSingleView;
    // A new recorder for each row makes the count of one apply to that row's update alone.
    MessageRecorder r({{SCREEN_CONFIG, 3}});
    split->Update();
    ASSERT_EQ(r.Count(SCREEN_CONFIG), 1);
    EXPECT_EQ(r.All()[0].mWords, (std::vector<int32_t>{c.mViews, 0, 1})) << int(c.mPlayers) << " " << c.mSessionType;
  }
  // These settings are shared by the whole process, so they are reset for the tests that follow.
  InfoPanelSingleView = 0;
  Key<uint8_t>("AspectRatio") = 0;
  Key<uint8_t>("PlayerCount") = 1;
  Key<int32_t>("SessionType") = 2;
}

// The later input replaces the earlier one, even from another player, and each update adds it
// again: -0.5, then -1.0. Had both inputs been summed, the second message would carry -0.5.
TEST(GameExampleHandler, AccumulatesTheLastSteeringOfTheTick) {
  GameExampleHandler example;
  gpMessageChains->ChainHandler(LOCAL_INPUT_DATA_UPDATED, &example);
  LocalInputRecord a{}, b{};
  a.mAxis1 = 0.25f;
  b.mPlayer = 1;
  b.mAxis1 = -0.5f;
  gpMessageChains->ExecuteChain(LOCAL_INPUT_DATA_UPDATED, &a);
  gpMessageChains->ExecuteChain(LOCAL_INPUT_DATA_UPDATED, &b);
  MessageRecorder r({{EXAMPLE_DATA_UPDATED, 1}});
  example.Update();
  example.Update();
  // The chain was given the address of a local object, so Clean comes before it goes out of scope.
  example.Clean();
  ASSERT_EQ(r.Count(EXAMPLE_DATA_UPDATED), 2);
  float f;
  // Recorded words are integers, so the float is recovered by copying its bits; a cast would
  // convert the number instead.
  std::memcpy(&f, &r.All()[1].mWords[0], sizeof f);
  EXPECT_FLOAT_EQ(f, -1.0f);
}

}  // namespace
