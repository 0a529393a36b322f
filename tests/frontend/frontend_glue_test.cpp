// The frontend's race side: the FE/race numbering conversions, the demo race set-up and the
// frontend's entry points as the game module reaches them.
#include <gtest/gtest.h>

#include <cstring>

#include "core/debug_output.h"
#include "frontend/demo_setup.h"
#include "frontend/fe_screen.h"
#include "frontend/fe_variables.h"
#include "frontend/frontend_links.h"
#include "game/game.h"
#include "game/gameplay_modes.h"
#include "game/temp_fe.h"
#include "tests/game/game_test_support.h"

namespace {

using gametest::Key;
using gametest::MessageRecorder;

// Checks how frontend driver and circuit numbers turn into race car and round numbers, how the
// demo race is set up from them, and how the game reaches the frontend through its links. This
// struct sets the two demo globals for one scope and puts them back when it ends, so a test can go
// through several builds in turn. The set-up leaves its results in the game's keyed values and
// DemoRaceFlag, which the tests clear again by hand.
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
    // The driver list does not follow the team numbers: entry 5 belongs to team 2 and entry 6 to
    // team 7.
    EXPECT_EQ(FEDriverToCarNumber(5), FindCarNumber(2, 1));
    EXPECT_EQ(FEDriverToCarNumber(6), FindCarNumber(7, 0));
    EXPECT_EQ(FEDriverToCarNumber(kCarCount), 0);
    EXPECT_EQ(FEDriverToCarNumber(-1), 0);
    // Converting there and back must return each index, so no two drivers can share a car number.
    for (int i = 0; i < kCarCount; ++i) EXPECT_EQ(CarNumberToFEDriver(FEDriverToCarNumber(i)), i) << i;
  }
  {
    DemoSwitches game(1, 1);
    EXPECT_EQ(FEDriverToCarNumber(0), FindCarNumber(0, 0));
    // The roster switch changes what a demo index means: 2 is a team 10 car here and a team 3 car
    // in the next block.
    EXPECT_EQ(FEDriverToCarNumber(2), FindCarNumber(10, 1));
    EXPECT_EQ(FEDriverToCarNumber(4), 0);  // shifted past the list
  }
  {
    DemoSwitches gameAlt(1, 0);
    EXPECT_EQ(FEDriverToCarNumber(2), FindCarNumber(3, 0));
    EXPECT_EQ(FEDriverToCarNumber(5), FindCarNumber(10, 0));
    EXPECT_EQ(FEDriverToCarNumber(6), 0);
    ScopedDebugCapture capture;
    // A car that is not offered gives driver 0, which is also a valid answer; the message is what
    // shows the search failed.
    EXPECT_EQ(CarNumberToFEDriver(14), 0);  // team 7 is not offered
    EXPECT_NE(capture.Stream(7).find("couldn't find 14\n"), std::string::npos);
  }
}

TEST(FrontendNumbering, Circuits) {
  EXPECT_EQ(FETrackToRound(0), 1);
  EXPECT_EQ(FETrackToRound(1), 2);
  EXPECT_EQ(FETrackToRound(16), 17);
  // Circuits 0 to 16 become rounds 1 to 17; 17 is past the last and falls back to round 1.
  EXPECT_EQ(FETrackToRound(17), 1);
  EXPECT_EQ(RoundToFETrack(1), 0);
  EXPECT_EQ(RoundToFETrack(15), 14);
  ScopedDebugCapture capture;
  EXPECT_EQ(RoundToFETrack(0), 0);
  EXPECT_NE(capture.Stream(7).find("couldn't find 0\n"), std::string::npos);
}

TEST(DemoModeSetUp, ADemoBuildRacesRound15WithTheFirstCar) {
  DemoSwitches game(1, 1);
  // Puts in a car and a gameplay mode that the set-up must replace, so the zeros below cannot be
  // left over from before.
  Key<int32_t>("PlayerDriverNums") = 7;
  SetGameplayMode(8);
  ScopedDebugCapture capture;
  DemoModeSetUp();
  EXPECT_EQ(Key<uint8_t>("GameType"), 6);
  EXPECT_EQ(Key<int32_t>("RoundNumber"), 15);
  EXPECT_EQ(Key<int32_t>("PlayerDriverNums"), 0);
  EXPECT_EQ(GetGameplayMode(), 0);
  EXPECT_EQ(DemoRaceFlag, 1);
  // After "DEMO" come the round and the car. The last line gives the track counter, -1 here.
  EXPECT_EQ(capture.Text(), "DEMOMODE_SetUpData\nGametype : DEMO 15 0\nRunning TRACK -1\n");
  DemoRaceFlag = 0;
  Key<uint8_t>("GameType") = 0;
  Key<int32_t>("RoundNumber") = 0;
}

TEST(DemoModeSetUp, TheTrackCyclingRunRacesEachCircuitInTurnWithCarZero) {
  DemoSwitches game(1, 1);
  // The run mode and the counter are not covered by DemoSwitches, so the test keeps and restores
  // them itself.
  const int32_t mode = gDemoRunMode, counter = gDemoTrackCounter;
  gDemoRunMode = 1;
  gDemoTrackCounter = 3;
  Key<int32_t>("PlayerDriverNums") = 7;
  ScopedDebugCapture capture;
  DemoModeSetUp();
  EXPECT_EQ(Key<int32_t>("RoundNumber"), FETrackToRound(3));
  EXPECT_EQ(Key<int32_t>("PlayerDriverNums"), 0);
  EXPECT_EQ(gDemoTrackCounter, 4);
  // The counter is printed before and after it goes up: track 3 is raced as round 4, and 4 is
  // next.
  EXPECT_EQ(capture.Text(), "DEMOMODE_SetUpData\nGametype : DEMO 4 0\nRunning TRACK 3\nRunning TRACK 4\n");
  // The first run (counter -1) races round 1.
  gDemoTrackCounter = -1;
  DemoModeSetUp();
  EXPECT_EQ(Key<int32_t>("RoundNumber"), 1);
  EXPECT_EQ(gDemoTrackCounter, 0);
  gDemoRunMode = mode;
  gDemoTrackCounter = counter;
  DemoRaceFlag = 0;
  Key<uint8_t>("GameType") = 0;
  Key<int32_t>("RoundNumber") = 0;
}

TEST(DemoModeSetUp, ANormalBuildDrawsARoundAndACarOfTheList) {
  DemoSwitches normal(0, 0);
  // The round and car are drawn anew on each pass, so twenty draws test the limits and not one
  // exact result.
  for (int i = 0; i < 20; ++i) {
    DemoModeSetUp();
    const int32_t round = Key<int32_t>("RoundNumber");
    EXPECT_GE(round, 1);
    EXPECT_LE(round, 17);
    const int32_t car = Key<int32_t>("PlayerDriverNums");
    bool listed = false;
    for (int32_t d = 0; d < kCarCount; ++d) listed = listed || FEDriverToCarNumber(d) == car;
    EXPECT_TRUE(listed) << car;
  }
  DemoRaceFlag = 0;
  Key<uint8_t>("GameType") = 0;
  Key<int32_t>("RoundNumber") = 0;
}

TEST(FrontendLinks, TheGameRunsTheFrontendAndForwardsItsAudioOptions) {
  Game* g = GetGame();
  // A copy of the links as they were, put back at the end so that later tests do not run with the
  // frontend installed.
  const GameFrontendLinks saved = gFrontendLinks;
  InstallFrontendLinks();
  // Static because SetFEScreenSet is given its address; the set is taken out again before the test
  // ends.
  static const FEScreenSet kNoScreens{};
  SetFEScreenSet(&kNoScreens);  // the frontend with no menus to show
  g->mpInGameFrontend->Init();
  ASSERT_NE(GetFEVariableTable(), nullptr);  // the frontend built its table
  MessageRecorder r({{START_AUDIO_DEGUG5, 0},
                     {START_AUDIO_DEGUG6, 0},
                     {START_AUDIO_DEGUG7, 1},
                     {START_AUDIO_DEGUG8, 0},
                     {START_AUDIO_DEGUG9, 0},
                     {REINIT_GAMESTATE, 1}});
  // Adds to the value the frontend already holds, so the variable is sure to differ and the next
  // update has a change to send.
  SetFEVariable(1280, g->mpInGameFrontend->mAudioValues[0] + 5);
  SetFEVariable(1293, g->mpInGameFrontend->mAudioValues[4] + 1);
  g->mpInGameFrontend->Update();
  ASSERT_EQ(r.Count(START_AUDIO_DEGUG7), 1);
  EXPECT_EQ(r.Of(START_AUDIO_DEGUG7)[0].mWords[0], GetFEVariable(1280));
  EXPECT_EQ(r.Count(START_AUDIO_DEGUG8), 1);
  // The setting behind this message was left alone, so nothing may be sent for it.
  EXPECT_EQ(r.Count(START_AUDIO_DEGUG6), 0);
  g->mpInGameFrontend->Update();
  EXPECT_EQ(r.Count(START_AUDIO_DEGUG7), 1);  // unchanged: not sent again
  // The frontend's least form starts the event on its first update.
  EXPECT_EQ(r.Count(REINIT_GAMESTATE), 1);
  EXPECT_EQ(r.Of(REINIT_GAMESTATE)[0].mWords[0], 0);
  SetFEVariable(1280, 0);
  SetFEVariable(1293, 0);
  SetFEScreenSet(nullptr);
  gFrontendLinks = saved;
}

}  // namespace
