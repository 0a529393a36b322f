// The race side of the frontend: numbering conversions, the demo race set-up, the audio options
// forwarded from the frontend's table, the split-screen views, the example handler and the
// in-race menu driver.
#include <gtest/gtest.h>

#include <cstring>

#include "core/debug_output.h"
#include "frontend/demo_setup.h"
#include "frontend/fe_variables.h"
#include "game/game.h"
#include "game/gameplay_modes.h"
#include "input/local_input_record.h"
#include "render/osd/in_game_menu.h"
#include "render/osd/osd_managers.h"
#include "tests/game/game_test_support.h"

namespace {

using gametest::Key;
using gametest::MessageRecorder;

// Scoped override of the two demo globals. The member initialisers read the old values before the
// constructor body overwrites them, and the destructor puts them back when the block ends. Each
// block of a test can therefore pick its own build without leaking it into the next.
struct DemoSwitches {
  DemoSwitches(int32_t build, int32_t roster) : mBuild(gDemoBuild), mRoster(gDemoRosterSwitch) {
    gDemoBuild = build;
    gDemoRosterSwitch = roster;
  }
  ~DemoSwitches() {
    gDemoBuild = mBuild;
    gDemoRosterSwitch = mRoster;
  }
  int32_t mBuild, mRoster;
};

TEST(FrontendNumbering, DriversInNormalAndDemoBuilds) {
  {
    DemoSwitches normal(0, 0);
    // In a normal build, indices just outside the list at either end answer 0, and each index
    // inside it must survive the trip to a car number and back. The round trip would fail if two
    // indices shared a car number.
    EXPECT_EQ(FEDriverToCarNumber(5), FindCarNumber(2, 1));
    EXPECT_EQ(FEDriverToCarNumber(6), FindCarNumber(7, 0));
    EXPECT_EQ(FEDriverToCarNumber(kCarCount), 0);
    EXPECT_EQ(FEDriverToCarNumber(-1), 0);
    for (int i = 0; i < kCarCount; ++i) EXPECT_EQ(CarNumberToFEDriver(FEDriverToCarNumber(i)), i) << i;
  }
  {
    DemoSwitches game(1, 1);
    EXPECT_EQ(FEDriverToCarNumber(0), FindCarNumber(0, 0));
    EXPECT_EQ(FEDriverToCarNumber(2), FindCarNumber(10, 1));
    EXPECT_EQ(FEDriverToCarNumber(4), 0);  // shifted past the list
  }
  {
    DemoSwitches gameAlt(1, 0);
    // With the roster switch at 0, index 5 still finds a car and index 6 is the first one checked
    // here that answers 0.
    EXPECT_EQ(FEDriverToCarNumber(2), FindCarNumber(3, 0));
    EXPECT_EQ(FEDriverToCarNumber(5), FindCarNumber(10, 0));
    EXPECT_EQ(FEDriverToCarNumber(6), 0);
    // The capture has to exist before the call. A failed lookup returns 0, which is also a real
    // driver index, so only the debug text shows that the car was not found.
    ScopedDebugCapture capture;
    EXPECT_EQ(CarNumberToFEDriver(14), 0);  // team 7 is not offered
    EXPECT_NE(capture.Stream(7).find("couldn't find 14\n"), std::string::npos);
  }
}

// Rounds count from 1 and track indices from 0, so the conversions differ by one. Track 17 is past
// the last circuit and falls back to round 1, while round 0 falls back to track 0 with a debug
// message.
TEST(FrontendNumbering, Circuits) {
  EXPECT_EQ(FETrackToRound(0), 1);
  EXPECT_EQ(FETrackToRound(1), 2);
  EXPECT_EQ(FETrackToRound(16), 17);
  EXPECT_EQ(FETrackToRound(17), 1);
  EXPECT_EQ(RoundToFETrack(1), 0);
  EXPECT_EQ(RoundToFETrack(15), 14);
  ScopedDebugCapture capture;
  EXPECT_EQ(RoundToFETrack(0), 0);
  EXPECT_NE(capture.Stream(7).find("couldn't find 0\n"), std::string::npos);
}

TEST(DemoModeSetUp, ADemoBuildRacesRound15WithTheFirstCar) {
  DemoSwitches game(1, 1);
  // Driver 7 and mode 8 are planted so that the zeros expected below prove that the set-up wrote
  // them.
  Key<int32_t>("PlayerDriverNums") = 7;
  SetGameplayMode(8);
  ScopedDebugCapture capture;
  DemoModeSetUp();
  EXPECT_EQ(Key<uint8_t>("GameType"), 6);
  EXPECT_EQ(Key<int32_t>("RoundNumber"), 15);
  EXPECT_EQ(Key<int32_t>("PlayerDriverNums"), 0);
  EXPECT_EQ(GetGameplayMode(), 0);
  EXPECT_EQ(DemoRaceFlag, 1);
  EXPECT_EQ(capture.Text(), "DEMOMODE_SetUpData\nGametype : DEMO 15 0\nRunning TRACK -1\n");
  // The flag and the keys are shared by the whole test program, so they are put back for the tests
  // that follow.
  DemoRaceFlag = 0;
  Key<uint8_t>("GameType") = 0;
  Key<int32_t>("RoundNumber") = 0;
}

TEST(InGameFrontendGlue, ChangedAudioOptionsAreForwarded) {
  Game* g = GetGame();
  FEGameInit();
  // Each pair gives a message and the number of payload words to keep. With 0 words a message is
  // only counted.
  MessageRecorder r({{START_AUDIO_DEGUG5, 0},
                     {START_AUDIO_DEGUG6, 0},
                     {START_AUDIO_DEGUG7, 0},
                     {START_AUDIO_DEGUG8, 0},
                     {START_AUDIO_DEGUG9, 0},
                     {REINIT_GAMESTATE, 1}});
  // The new values are offsets from the ones the frontend already holds, so both are sure to
  // differ whatever it loaded. The differences of 5 and 1 must each produce one message.
  SetFEVariable(1280, g->mpInGameFrontend->mAudioValues[0] + 5);
  SetFEVariable(1293, g->mpInGameFrontend->mAudioValues[4] + 1);
  g->mpInGameFrontend->Update();
  ASSERT_EQ(r.Count(START_AUDIO_DEGUG7), 1);
  EXPECT_EQ(r.Count(START_AUDIO_DEGUG8), 1);
  EXPECT_EQ(r.Count(START_AUDIO_DEGUG6), 0);
  g->mpInGameFrontend->Update();
  EXPECT_EQ(r.Count(START_AUDIO_DEGUG7), 1);  // unchanged: not sent again
  // The frontend's least form starts the event on its first update.
  EXPECT_EQ(r.Count(REINIT_GAMESTATE), 1);
  EXPECT_EQ(r.Of(REINIT_GAMESTATE)[0].mWords[0], 0);
  SetFEVariable(1280, 0);
  SetFEVariable(1293, 0);
}

// Players 0 and 1 both give one view, and in session type 5 three or four players get a view each.
// Session type 6 keeps two players on one view, and the single-view switch brings four players
// back to one.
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
    // A new recorder for each row starts its count at zero, so exactly one message per update can
    // be required.
    MessageRecorder r({{SCREEN_CONFIG, 3}});
    split->Update();
    ASSERT_EQ(r.Count(SCREEN_CONFIG), 1);
    EXPECT_EQ(r.All()[0].mWords, (std::vector<int32_t>{c.mViews, 0, 1})) << int(c.mPlayers) << " " << c.mSessionType;
  }
  InfoPanelSingleView = 0;
  Key<uint8_t>("AspectRatio") = 0;
  Key<uint8_t>("PlayerCount") = 1;
  Key<int32_t>("SessionType") = 2;
}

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
  // No input arrives between the two updates, so the last value, -0.5, is added twice: -0.5, then
  // -1.0. The earlier 0.25 from the other player never enters the sum.
  example.Update();
  example.Update();
  example.Clean();
  ASSERT_EQ(r.Count(EXAMPLE_DATA_UPDATED), 2);
  float f;
  // The recorder keeps raw 32-bit words, so the float is recovered by copying its bits; a numeric
  // conversion would give a different value.
  std::memcpy(&f, &r.All()[1].mWords[0], sizeof f);
  EXPECT_FLOAT_EQ(f, -1.0f);
}

TEST(InGameMenu, MovesWrapsSkipsDisabledItemsAndRaisesActions) {
  InGameMenuPage page{};
  page.mItemCount = 4;
  for (int i = 0; i < 4; ++i) page.mItems[i] = InGameMenuItem{1, 10 + i, 0, 0, 100 + i, {}};
  page.mItems[1].mEnabled = -1;
  InGameMenuPage sub{};
  sub.mItemCount = 2;
  InGameMenu menu;
  menu.SetPage(&page);
  menu.Reset();
  const InGameMenuInput down{0, 1, 0, 0, 0, 0}, up{1, 0, 0, 0, 0, 0}, select{0, 0, 0, 0, 1, 0}, back{0, 0, 0, 0, 0, 1};
  menu.Update(down, 0.0f);
  EXPECT_EQ(page.mSelection, 2);  // item 1 is disabled
  menu.Update(down, 0.0f);
  // From item 2 the first step reaches item 3 and the second wraps to item 0. The up step that
  // follows wraps the other way, to item 3, whose action is 10 + 3 = 13.
  menu.Update(down, 0.0f);
  EXPECT_EQ(page.mSelection, 0);  // wrapped
  menu.Update(up, 0.0f);
  EXPECT_EQ(page.mSelection, 3);
  menu.Update(select, 0.0f);
  EXPECT_EQ(menu.mActions[0], 13);
  menu.PushPage(&sub);
  EXPECT_EQ(menu.GetCurrentPage(), &sub);
  menu.Update(back, 0.0f);
  // Going back restores the parent page with its selection still on 3; only the reset that follows
  // clears the selection and the raised action.
  EXPECT_EQ(menu.GetCurrentPage(), &page);
  EXPECT_EQ(page.mSelection, 3);
  menu.Reset();
  EXPECT_EQ(page.mSelection, 0);
  EXPECT_EQ(menu.mActions[0], 0);
  page.mItemCount = 99;  // a bad count is kept to the items the page has
  menu.Update(up, 0.0f);
  EXPECT_EQ(page.mSelection, kInGameMenuMaxItems - 1);
}

}  // namespace
