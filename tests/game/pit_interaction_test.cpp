// The pit-box menu: the slot's state machine through a pit-box visit, the items the session
// allows, the qualifying simulation, ending the session, and the pit crew requests.
#include <gtest/gtest.h>

#include <vector>

#include "bridge/bridge_records.h"
#include "core/messages.h"
#include "game/rules/pit_interaction.h"
#include "game/settings_access.h"
#include "input/local_input_record.h"
#include "tests/game/rules_test_support.h"
#include "tests/support/message_capture.h"

namespace {

using rulestest::RulesFixture;
using testsupport::Capture;

struct Request {
  int32_t mCar, mKind;
};

class PitInteractionTest : public RulesFixture {
 public:
  void SetUp() override {
    RulesFixture::SetUp();
    Set<int32_t>("SessionType", 3);
    Set<int32_t>("DrivingModel", 0);
    Set<int32_t>("ClassSpeed", 0);
    Mode(GAMEPLAYMODE_SINGLEGP, {0});
    mMenu.Init();
    SendWords(GAME_STATE_PLAY_CAMERA_FOCUS, 0, 0);
    CarType(0, 1);
    CarType(3, -1);
    Remaining(600000);
  }
  void TearDown() override {
    mMenu.Clean();
    RulesFixture::TearDown();
  }
  enum Press { kNone, kUp, kDown, kSelect, kBack };
  // One game tick with the pause function enabled and player 0's press.
  void Step(Press press = kNone) {
    SendWords(GAME_PAUSE_ENABLE, 0);
    LocalInputRecord in{};
    in.mPlayer = 0;
    in.mMenuPress24 = press == kUp;
    in.mMenuPress25 = press == kDown;
    in.mMenuPress28 = press == kSelect;
    in.mMenuPress29 = press == kBack;
    Send(LOCAL_INPUT_DATA_UPDATED, &in);
    mMenu.Update();
  }
  void IntoTheBox() {
    SendWords(PLAYER_CAR_ENTERED_PITLANE, 0);
    StoppedInPit(0);
  }
  // The car stops in its box with a confirm pressed: the slot goes 7 -> 0 -> 2 in that tick and
  // the confirm pauses the game for the menu (in qualifying only before the tenth lap).
  void Open() {
    IntoTheBox();
    Step(kSelect);
    ASSERT_EQ(mMenu.mMenuState[0], kPitMenuOpen);
  }
  InGameMenuItem& Item(InGameMenuPage* page, int32_t action) {
    for (int i = 0; i < page->mItemCount; ++i)
      if (page->mpItems[i].mKind == kMenuItemAction && page->mpItems[i].mAction == action) return page->mpItems[i];
    ADD_FAILURE() << "no item " << action;
    return page->mpItems[0];
  }

  PitInteraction mMenu;
};

TEST_F(PitInteractionTest, AVisitOpensTheMenuAndLeavingThePitsClosesIt) {
  Capture<int32_t> paused(GAME_PAUSED), unpaused(GAME_UNPAUSED), leave(DRIVER_TO_LEAVE_PITS);
  Step();
  EXPECT_EQ(mMenu.mMenuState[0], kPitMenuIdle);
  Open();
  EXPECT_EQ(mMenu.mMenuActive, 1);
  EXPECT_EQ(paused.mRecords.size(), 1u);
  Capture<PitBoxInteractionRecord> page(PIT_LANE_INTERACTION);
  Step();
  ASSERT_EQ(page.mRecords.size(), 1u);
  EXPECT_EQ(page.mRecords[0].mKind, kPitLaneKindPitBox);
  EXPECT_EQ(page.mRecords[0].mpPage, mMenu.RootPage(3, 0));
  // Down three times to "leave the pits", then select.
  Step(kDown);
  Step(kDown);
  Step(kDown);
  Step(kSelect);
  ASSERT_EQ(leave.mRecords.size(), 1u);
  EXPECT_EQ(leave.mRecords[0], 0);
  EXPECT_EQ(unpaused.mRecords.size(), 1u);
  EXPECT_EQ(mMenu.mMenuActive, 0);
  EXPECT_EQ(mMenu.mMenuState[0], kPitMenuStopped);
  // Told to leave, the slot idles and the car's box flags are cleared.
  Step();
  EXPECT_EQ(mMenu.mMenuState[0], kPitMenuIdle);
  EXPECT_EQ(PitInteractionCounters[0][kPitEntered], 0);
}

TEST_F(PitInteractionTest, TheItemsTheSessionAllows) {
  struct Row {
    int32_t mSession, mLaps, mTimeLeft;
    bool mFlying, mLeave;
  } rows[] = {
      {3, 8, 600000, true, true},  {3, 9, 600000, false, true}, {3, 11, 600000, false, false},
      {3, 5, 119999, false, true}, {2, 20, 120001, true, true}, {2, 0, 120000, false, true},
      {4, 0, 0, false, false},     {1, 0, 0, true, true},
  };
  for (const Row& r : rows) {
    mMenu.Reset();
    SendWords(GAME_STATE_PLAY_CAMERA_FOCUS, 0, 0);
    Set<int32_t>("SessionType", r.mSession);
    SendWords(LAP_COMPLETED, 0, r.mLaps, 0, 0);
    Remaining(r.mTimeLeft);
    Open();
    EXPECT_EQ(mMenu.mMenuActive, r.mSession != 3 || r.mLaps < 10 ? 1 : 0) << r.mSession << " " << r.mLaps;
    Step();
    InGameMenuPage* root = mMenu.RootPage(r.mSession, 0);
    EXPECT_EQ(Item(root, kPitActionFlyingLap).mCount >= 0, r.mFlying) << r.mSession << " " << r.mLaps;
    EXPECT_EQ(Item(root, kPitActionLeavePits).mCount >= 0, r.mLeave) << r.mSession << " " << r.mLaps;
    SendWords(GAME_UNPAUSED, 0);
  }
}

TEST_F(PitInteractionTest, TheQualifyingSimulationSkipsTheClockUntilSelect) {
  Open();
  Step();
  Step(kDown);
  Step(kSelect);  // into the simulation page
  ASSERT_EQ(mMenu.mMenu.GetCurrentPage(), &mMenu.mPages.mSimulation);
  Step(kDown);
  Capture<int32_t> skips(NON_STANDARD_SESSION_CLOCK_UPDATE_TIME);
  {
    LocalInputRecord in{};
    in.mMenuPress27 = 1;  // right: the simulation speed on
    SendWords(GAME_PAUSE_ENABLE, 0);
    Send(LOCAL_INPUT_DATA_UPDATED, &in);
    mMenu.Update();
  }
  EXPECT_EQ(SettingS32("ClassSpeed", 0), 1);
  Step(kUp);
  Step(kSelect);
  EXPECT_EQ(mMenu.mMenuState[0], kPitMenuSimulation);
  Capture<InfoPanelData> panels(INFO_PANEL_GENERATED);
  for (int i = 0; i < 3; ++i) Step();
  EXPECT_EQ(skips.mRecords.size(), 3u);
  for (int32_t ms : skips.mRecords) EXPECT_EQ(ms, 5000);
  ASSERT_EQ(panels.mRecords.size(), 3u);
  EXPECT_EQ(panels.mRecords[0].mType, kInfoPanelQualifyingSimulation);
  EXPECT_FLOAT_EQ(panels.mRecords[0].mClock, 0.0f);
  EXPECT_FLOAT_EQ(panels.mRecords[2].mClock, 2 * 0.75f / 24.0f);
  Step(kSelect);
  EXPECT_EQ(SettingS32("ClassSpeed", 1), 0);
  EXPECT_EQ(mMenu.mMenuState[0], kPitMenuStopped);
}

TEST_F(PitInteractionTest, TheSimulationListsTheGridThenTheOtherCars) {
  QualifyGridRecord grid{};
  grid.mCars[0] = 5;
  grid.mTimes[0] = 80000;
  grid.mCars[1] = 0;
  grid.mTimes[1] = 81000;
  grid.mCars[2] = 9;  // no time: the list of timed cars ends here
  Send(QUALIFY_GRID, &grid);
  Open();
  Step();
  Step(kDown);
  Step(kSelect);
  Step(kSelect);
  Capture<InfoPanelData> panels(INFO_PANEL_GENERATED);
  Step();
  ASSERT_EQ(panels.mRecords.size(), 1u);
  const InfoPanelData& p = panels.mRecords[0];
  EXPECT_EQ(p.mGrid[0].mCar, 5);
  EXPECT_EQ(p.mGrid[0].mTime, 80000u);
  EXPECT_EQ(p.mGrid[1].mCar, 0);
  EXPECT_EQ(p.mGrid[2].mCar, 1);
  EXPECT_EQ(p.mGrid[2].mTime, 0u);
  EXPECT_EQ(p.mGrid[21].mCar, 21);
  EXPECT_EQ(p.mPlayerSlot, 1);
}

TEST_F(PitInteractionTest, EndingTheSessionRetiresTheHumanCarsOnly) {
  Capture<int32_t> retired(CAR_RETIRED), advance(READY_TO_ADVANCE_TO_NEXT_SESSION);
  Open();
  Step();
  for (int i = 0; i < 4; ++i) Step(kDown);
  Step(kSelect);  // the end-session page
  Step(kDown);
  Step(kSelect);  // confirmed
  ASSERT_EQ(retired.mRecords.size(), 1u);
  EXPECT_EQ(retired.mRecords[0], 0);  // car 3 is a computer car, the others never got a type
  EXPECT_EQ(advance.mRecords.size(), 1u);
  // Ready to advance: the menu stops for the rest of the session.
  Capture<PitBoxInteractionRecord> page(PIT_LANE_INTERACTION);
  Step();
  EXPECT_TRUE(page.mRecords.empty());
}

TEST_F(PitInteractionTest, InARaceOnlyThePitCrewRequestsRun) {
  Set<int32_t>("SessionType", 5);
  Capture<Request> requests(PIT_CREW_PIT_REQUEST);
  IntoTheBox();
  float damage[20] = {};  // the car damage record: word 0 the car (0), then its 19 values
  damage[3] = 0.6f;
  Send(CAR_DAMAGE_UPDATED, damage);
  mMenu.Update();  // pause not enabled this tick: nothing
  EXPECT_TRUE(requests.mRecords.empty());
  SendWords(CAR_IN_THE_PIT_LANE, 0);
  Step(kSelect);
  ASSERT_EQ(requests.mRecords.size(), 2u);
  EXPECT_EQ(requests.mRecords[0].mCar, 0);
  EXPECT_EQ(requests.mRecords[0].mKind, kPitCrewRepair);
  EXPECT_EQ(requests.mRecords[1].mKind, kPitCrewCarInLane);
  EXPECT_EQ(mMenu.mMenuState[0], kPitMenuIdle);
  EXPECT_EQ(mMenu.mMenuActive, 0);
  Step();
  EXPECT_EQ(requests.mRecords.size(), 2u);
}

TEST_F(PitInteractionTest, TheSetupChoiceFollowsTheSession) {
  Set<int32_t>("SessionType", 2);
  mMenu.Reset();
  EXPECT_EQ(mMenu.mPages.mSetupSimple.mpItems[0].mCount, 3);
  EXPECT_EQ(mMenu.mPages.mSetupSimple.mpItems[0].mDisplay[0], 350);
  mMenu.mPages.mSetupSimple.mpItems[0].mValue = 2;
  Set<int32_t>("SessionType", 3);
  mMenu.Reset();
  EXPECT_EQ(mMenu.mPages.mSetupSimple.mpItems[0].mCount, 2);
  EXPECT_EQ(mMenu.mPages.mSetupSimple.mpItems[0].mDisplay[0], 395);
  EXPECT_EQ(mMenu.mPages.mSetupSimple.mpItems[0].mValue, 1);
}

TEST_F(PitInteractionTest, AnotherPauseKeepsTheMenuShut) {
  IntoTheBox();
  SendWords(GAME_PAUSED, 0);  // the pause menu's
  Step();
  Step(kSelect);
  EXPECT_EQ(mMenu.mMenuState[0], kPitMenuIdle);
  SendWords(GAME_UNPAUSED, 0);
  Step();
  EXPECT_EQ(mMenu.mMenuState[0], kPitMenuOpen);
  EXPECT_EQ(mMenu.mMenuActive, 0);  // no confirm in the tick it stopped: the game runs on
}

}  // namespace
