// The pit-stop planner: plans by race length, the menu's limits, re-evaluation when the car pits,
// the stationary time of a stop and the fuel step.
#include <gtest/gtest.h>

#include <cstring>

#include "core/car_messages.h"
#include "game/sessions/pit_strategy.h"
#include "input/local_input_record.h"
#include "tests/game/game_test_support.h"

namespace {

using gametest::Key;
using gametest::MessageRecorder;

class PitStrategyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mSavedLength = Key<uint8_t>("RaceLength");
    mSavedFuel = Key<uint8_t>("FuelDepletion");
    Key<uint8_t>("FuelDepletion") = 0;
    mPlan.Init();
  }
  void TearDown() override {
    mPlan.Clean();
    Key<uint8_t>("RaceLength") = mSavedLength;
    Key<uint8_t>("FuelDepletion") = mSavedFuel;
  }
  void Build(int32_t laps) {
    Key<uint8_t>("RaceLength") = static_cast<uint8_t>(laps);
    mPlan.Reset();
    mPlan.BuildPlan();
  }
  std::vector<int32_t> Stops() const {
    std::vector<int32_t> stops;
    for (int32_t i = 0; i + 1 < mPlan.mStintCount; ++i) stops.push_back(mPlan.mPlan[i].mStopLap);
    return stops;
  }
  void Press(int32_t LocalInputRecord::*key) {
    LocalInputRecord r{};
    r.*key = 1;
    gpMessageChains->ExecuteChain(LOCAL_INPUT_DATA_UPDATED, &r);
    mPlan.EditStep();
    mPlan.mInputHandler.mInput.Clear();
  }

  PitStrategy mPlan;
  uint8_t mSavedLength = 0, mSavedFuel = 0;
};

TEST_F(PitStrategyTest, PlansByRaceLength) {
  struct Case {
    int32_t mLaps;
    std::vector<int32_t> mStops;
  } cases[] = {{45, {15, 30}}, {41, {13, 26}}, {40, {20}}, {3, {1}}, {2, {}}, {1, {}}};
  for (const Case& c : cases) {
    Build(c.mLaps);
    EXPECT_EQ(Stops(), c.mStops) << c.mLaps;
    EXPECT_EQ(mPlan.mPlan[mPlan.mStintCount - 1].mStopLap, c.mLaps) << c.mLaps;
  }
  Build(45);
  EXPECT_EQ(mPlan.mPlan[2].mNext, -1);  // the third entry's next is -1 even as the last
  EXPECT_EQ(mPlan.mPlan[0].mNext, 1);
}

TEST_F(PitStrategyTest, TheMenuKeepsStintsBetweenOneAndFortyLapsAndAtMostTwoStops) {
  Build(40);
  for (int i = 0; i < 19; ++i) Press(&LocalInputRecord::mMenuPress27);  // right: stop later
  EXPECT_EQ(mPlan.mPlan[0].mStopLap, 40 - 1);
  EXPECT_EQ(mPlan.mPlan[1].mFirstLap, 40 - 1);
  Press(&LocalInputRecord::mMenuPress27);  // the stop at the last lap is removed
  EXPECT_EQ(mPlan.mStintCount, 1);
  EXPECT_EQ(Stops(), std::vector<int32_t>{});
  Press(&LocalInputRecord::mMenuPress27);  // right on the last entry: nothing
  EXPECT_EQ(mPlan.mStintCount, 1);
  Press(&LocalInputRecord::mMenuPress26);  // left on the last entry adds a stop again
  EXPECT_EQ(Stops(), std::vector<int32_t>{39});
  for (int i = 0; i < 50; ++i) Press(&LocalInputRecord::mMenuPress26);
  // Never a stint shorter than one lap nor one longer than forty.
  EXPECT_EQ(mPlan.mPlan[0].mStopLap, 1);
  EXPECT_EQ(mPlan.mPlan[1].mStopLap - mPlan.mPlan[1].mFirstLap, 39);
  Build(100);  // stops at 33 and 66: the middle stint cannot grow past forty laps
  Press(&LocalInputRecord::mMenuPress25);
  for (int i = 0; i < 20; ++i) Press(&LocalInputRecord::mMenuPress27);
  EXPECT_EQ(mPlan.mPlan[1].mStopLap, 33 + 40);
  for (int i = 0; i < 50; ++i) Press(&LocalInputRecord::mMenuPress26);  // until the last stint is forty laps
  EXPECT_EQ(mPlan.mPlan[1].mStopLap, 60);
  EXPECT_EQ(mPlan.mPlan[2].mStopLap - mPlan.mPlan[2].mFirstLap, 40);
  Build(45);
  Press(&LocalInputRecord::mMenuPress25);  // down to the second stop
  EXPECT_EQ(mPlan.mEditIndex, 1);
  Press(&LocalInputRecord::mMenuPress25);  // the third entry is never selected
  EXPECT_EQ(mPlan.mEditIndex, 1);
  Press(&LocalInputRecord::mMenuPress26);
  EXPECT_EQ(mPlan.mStintCount, 3);  // no third stop
}

TEST_F(PitStrategyTest, PittingNearThePlannedLapUsesTheStopAndEarlyRestartsTheStint) {
  Build(45);
  mPlan.Reevaluate(16);  // one lap late: the stop at 15 is used up
  EXPECT_EQ(Stops(), std::vector<int32_t>{30});
  EXPECT_EQ(mPlan.mPlan[0].mFirstLap, 16);
  Build(45);
  mPlan.Reevaluate(12);  // three laps early: the plan stays, the stint restarts
  EXPECT_EQ(Stops(), (std::vector<int32_t>{15, 30}));
  EXPECT_EQ(mPlan.mPlan[0].mFirstLap, 12);
  Build(45);
  mPlan.Reevaluate(33);  // late past both stops
  EXPECT_EQ(Stops(), std::vector<int32_t>{});
  EXPECT_EQ(mPlan.mPlan[0].mFirstLap, 33);
}

TEST_F(PitStrategyTest, AStopBeforeATwentyLapStintStandsNineAndAHalfSeconds) {
  Build(40);
  mPlan.SetPlayerCar(5);
  MessageRecorder r({{PIT_STOP_TIME, 2}, {REFUEL_CAR, 2}, {PIT_CREW_PIT_REQUEST, 2}});
  int32_t car = 5;
  gpMessageChains->ExecuteChain(PLAYER_CAR_ENTERED_PITLANE, &car);
  mPlan.Update(5, 20);  // the re-evaluation at lap 20 uses the stop: entry 0 is the last stint
  CarStoppedInPitRecord stopped{5, kCarStoppedInPitBox};
  SendRecord(CAR_STOPPED_IN_PIT, stopped);
  mPlan.Update(5, 20);
  ASSERT_EQ(r.Count(PIT_STOP_TIME), 1);
  EXPECT_EQ(r.Of(PIT_STOP_TIME)[0].mWords, (std::vector<int32_t>{6500 + 20 * 150, 5}));
  EXPECT_EQ(r.Count(REFUEL_CAR), 0);  // no fuel depletion: no fuel messages
}

TEST_F(PitStrategyTest, ThePlannedStopIsAskedForOnceWhenDue) {
  Build(45);
  mPlan.SetPlayerCar(5);
  MessageRecorder r({{PIT_CREW_PIT_REQUEST, 2}});
  mPlan.Update(5, 14);
  EXPECT_EQ(r.Count(PIT_CREW_PIT_REQUEST), 0);
  mPlan.Update(5, 15);
  mPlan.Update(5, 15);
  ASSERT_EQ(r.Count(PIT_CREW_PIT_REQUEST), 1);
  EXPECT_EQ(r.Of(PIT_CREW_PIT_REQUEST)[0].mWords, (std::vector<int32_t>{5, kPitRequestStopDue}));
  mPlan.Update(3, 15);  // another car: not the planner's
  EXPECT_EQ(r.Count(PIT_CREW_PIT_REQUEST), 1);
}

}  // namespace
