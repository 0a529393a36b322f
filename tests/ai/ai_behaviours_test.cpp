// The drivers' behaviours on the sample circuit: grid starts, pit stops in the sample pit lane,
// flags, mistakes, line choice, the team planners and the queries built on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "ai/ai_queries.h"
#include "ai/ai_world.h"
#include "ai/race_control.h"
#include "core/data_log.h"
#include "core/display_messages.h"
#include "core/race_event_messages.h"
#include "tests/ai/ai_test_support.h"

namespace {

using aitest::AIWorldTest;
using aitest::Recorder;

// A line-up of 22 entries (108 bytes each): car i in garage i / 2, pit box i / 2.
struct LineUp {
  int32_t mWords[kCarCount][27] = {};
  LineUp() {
    for (int i = 0; i < kCarCount; ++i) {
      mWords[i][0] = i;
      mWords[i][24] = i / 2;
      mWords[i][25] = i / 2;
    }
  }
};

class AIBehaviourTest : public AIWorldTest {
 protected:
  void SetUp() override {
    AIWorldTest::SetUp();
    gpMessageChains->ExecuteChain(DRIVER_LINEUP, mLineUp.mWords);
  }
  // Cars on the grid of a race that then starts.
  void RaceWith(std::initializer_list<int> cars) {
    gAIWorld.mPhase = AISessionPhase::kRace;
    int slot = 0;
    for (int car : cars) AddCar(car, slot++);
    Run(2);
    StartRace();
  }
  void Run(int ticks) {
    for (int i = 0; i < ticks; ++i) gAIWorld.Update();
  }
  LineUp mLineUp;
};

TEST_F(AIBehaviourTest, GridStartDelaysFollowPositionAndDriverIndex) {
  struct Case {
    int position;
    int driver;
    float delay;
  };
  const Case cases[] = {{0, 0, 0.125f}, {21, 3, 0.92f}, {5, 1, 0.35f}, {10, 4, 0.325f}};
  gAIWorld.mPhase = AISessionPhase::kRace;
  gAIWorld.mSessionStarted = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "position " << c.position << " driver " << c.driver);
    cAI_Driver& d = gAIWorld.mDrivers[c.driver];
    d.mActive = 1;
    d.mBehaviour = 0;
    d.mBehaviourArgument = 1;
    gAIWorld.mCars[c.driver].mRacePosition = c.position;
    d.mGrid.Step(d);
    EXPECT_NEAR(d.mGrid.mStartDelay, c.delay, 1e-5f);
    EXPECT_EQ(d.mAction, 0);
    // The delay runs down by the tick time; the car leaves the grid into the position action.
    const int ticks = static_cast<int>(std::ceil(c.delay * 24.0f + 1e-4f));
    for (int t = 0; t < ticks; ++t) d.mGrid.Step(d);
    EXPECT_EQ(d.mAction, 11);
    EXPECT_EQ(d.mGrid.mStartDelay, 0.0f);
  }
}

TEST_F(AIBehaviourTest, TheRaceHookReleasesCarsInStartDelayOrder) {
  gAIWorld.mPhase = AISessionPhase::kRace;
  for (int car = 0; car < 4; ++car) AddCar(car, car);
  Run(2);
  for (int car = 0; car < 4; ++car) EXPECT_EQ(gAIWorld.mDrivers[car].mAction, 0) << "holds on the grid";
  StartRace();
  int released[4] = {-1, -1, -1, -1};
  for (int tick = 0; tick < 48; ++tick) {
    gAIWorld.Update();
    for (int car = 0; car < 4; ++car)
      if (released[car] < 0 && gAIWorld.mDrivers[car].mBehaviour == 1) released[car] = tick;
  }
  // Delays: car 0 0.125 s, car 1 0.27 s, car 2 0.415 s, car 3 0.56 s.
  for (int car = 0; car < 4; ++car) ASSERT_GE(released[car], 0) << car;
  for (int car = 1; car < 4; ++car) EXPECT_GT(released[car], released[car - 1]) << car;
  // Released with the position counter at -240: the position action lasts at least 251 ticks.
  EXPECT_EQ(gAIWorld.mDrivers[3].mAction, 11);
  EXPECT_LT(gAIWorld.mDrivers[3].mTraffic.mPositionCounter, 0);
}

TEST_F(AIBehaviourTest, AComputerCarPitsInTheSamplePitLaneAndLeavesAfterItsService) {
  RaceWith({4});
  Run(24 * 5);
  ASSERT_TRUE(gAIWorld.mPit.mSetUp);
  ASSERT_GT(gAIWorld.mPit.mBoxCount, 0);
  cAI_Driver& d = gAIWorld.mDrivers[4];
  Recorder<CarNumberRecord> nose;
  Recorder<CarAboutToReachPitRecord> arriving;
  Recorder<CarStoppedInPitRecord> stops;
  gpMessageChains->ChainHandler(NOSE_FIXED, &nose);
  gpMessageChains->ChainHandler(CAR_ABOUT_TO_REACH_PIT, &arriving);
  gpMessageChains->ChainHandler(CAR_STOPPED_IN_PIT, &stops);
  d.EnterPits(0, false);
  int enteredLane = -1, announced = -1, stopped = -1, left = -1, backOnTrack = -1;
  for (int tick = 0; tick < 24 * 200 && backOnTrack < 0; ++tick) {
    gAIWorld.Update();
    if (enteredLane < 0 && d.InPitLane()) enteredLane = tick;
    if (announced < 0 && !arriving.mRecords.empty()) announced = tick;
    if (stopped < 0 && d.mBehaviour == 9) {
      stopped = tick;
      // The stop is told the tick the car stands in its box.
      EXPECT_EQ(stops.mRecords.size(), 1u);
    }
    if (stopped >= 0 && left < 0 && d.mBehaviour == 7) left = tick;
    if (left >= 0 && d.mBehaviour == 1 && !d.InPitLane()) backOnTrack = tick;
  }
  gpMessageChains->UnchainHandler(CAR_STOPPED_IN_PIT, &stops);
  gpMessageChains->UnchainHandler(CAR_ABOUT_TO_REACH_PIT, &arriving);
  gpMessageChains->UnchainHandler(NOSE_FIXED, &nose);
  // The arrival is announced once, ahead of the stop, in seconds (a float the crews count down).
  ASSERT_EQ(arriving.mRecords.size(), 1u);
  EXPECT_EQ(arriving.mRecords[0].mCar, 4);
  EXPECT_GT(arriving.mRecords[0].mSeconds, 0.1f);
  EXPECT_LT(arriving.mRecords[0].mSeconds, 60.0f);
  ASSERT_GE(announced, 0);
  EXPECT_LT(announced, stopped);
  // A computer car's stop in its box is told as a real stop, once.
  ASSERT_EQ(stops.mRecords.size(), 1u);
  EXPECT_EQ(stops.mRecords[0].mCar, 4);
  EXPECT_EQ(stops.mRecords[0].mWhere, kCarStoppedInPitBox);
  ASSERT_GE(enteredLane, 0);
  ASSERT_GE(stopped, 0) << "never stopped at its box";
  ASSERT_GE(left, 0);
  // The 10 s service: 240 ticks and the one that finds it below 0.
  EXPECT_GE(left - stopped, 240);
  EXPECT_LE(left - stopped, 242);
  EXPECT_GE(backOnTrack, 0) << "never rejoined the track";
  EXPECT_FALSE(nose.mRecords.empty());
  EXPECT_GE(gAIWorld.GetCar(4)->mLaps, 1);
}

// The pit manager hands a player's car over at the pit-entry line, inside the pit lane and past
// the distance where a computer car turns in: the car goes on the pit-lane line and to its box.
TEST_F(AIBehaviourTest, APlayersCarHandedOverAtTheEntryLineIsDrivenToItsBox) {
  RaceWith({0});
  Run(24 * 5);
  ASSERT_TRUE(gAIWorld.mPit.mSetUp);
  int32_t player[2] = {0, 1};
  gpMessageChains->ExecuteChain(GAME_STATE_CAR_TYPE, player);
  const auto& c = mkdisc::SampleCircuit(false);
  cAI_Car& car = gAIWorld.mCars[0];
  const Vec4 at = aitest::World(c, mkdisc::RacelineCentre::kPitLane, c.mPitLimitStart, 0.0f);
  const Vec4 ahead = aitest::World(c, mkdisc::RacelineCentre::kPitLane, c.mPitLimitStart + 1.0f, 0.0f);
  car.mPosition = at;
  car.mDirection = Normalised(Vec4{ahead.x - at.x, 0.0f, ahead.z - at.z, 0.0f});
  car.mSpeed = 20.0f;
  car.mTrackPos.mEntry[0].mValid = car.mTrackPos.mEntry[1].mValid = 0;
  Run(1);
  ASSERT_TRUE(car.mPlayer);
  EXPECT_GT(car.mTrackPos.mEntry[0].mDistance, gAIWorld.mPitEntryDistance) << "past the turn-in window";
  EXPECT_FALSE(AIIsCarInPitLane(0));
  Recorder<CarStoppedInPitRecord> stops;
  Recorder<std::array<float, 9>> positions;
  gpMessageChains->ChainHandler(CAR_STOPPED_IN_PIT, &stops);
  gpMessageChains->ChainHandler(PIT_PLAYER_POSITIONS, &positions);
  int32_t handOver[4] = {0, 1, -1, 1};
  gpMessageChains->ExecuteChain(CAR_TYPE_TRANSITION, handOver);
  Run(1);
  cAI_Driver& d = gAIWorld.mDrivers[0];
  EXPECT_EQ(d.mBehaviour, 6);
  EXPECT_TRUE(AIIsCarInPitLane(0));
  int stopped = -1, offLane = 0;
  for (int tick = 0; tick < 24 * 60 && stopped < 0; ++tick) {
    gAIWorld.Update();
    offLane += AIIsCarInPitLane(0) ? 0 : 1;
    if (d.mBehaviour == 9) stopped = tick;
  }
  EXPECT_EQ(offLane, 0);
  ASSERT_GE(stopped, 0) << "never stopped at its box";
  ASSERT_EQ(stops.mRecords.size(), 1u);
  EXPECT_EQ(stops.mRecords[0].mCar, 0);
  EXPECT_EQ(stops.mRecords[0].mWhere, kCarStoppedInPitBox);
  // Still a player's car while the computer drives it: the interactive stop is told where the car
  // is on its way in, and the car waits in its box for the player's release.
  EXPECT_TRUE(car.mPlayer);
  EXPECT_EQ(car.mType, 0);
  // Nine values a tick of the way in, the car's pit-lane distance first and the box last, the
  // braking zones in their order before the box.
  ASSERT_FALSE(positions.mRecords.empty());
  const std::array<float, 9>& last = positions.mRecords.back();
  EXPECT_LT(positions.mRecords.front()[0] + 10.0f, last[0]);
  EXPECT_NEAR(last[0], last[8], 1.0f);
  EXPECT_FLOAT_EQ(last[3], last[2] * 0.25f);
  EXPECT_LT(last[4], last[5]);
  EXPECT_LT(last[6], last[7]);
  EXPECT_LT(last[7], last[8]);
  Run(24 * 20);
  EXPECT_EQ(d.mBehaviour, 9);
  EXPECT_EQ(d.mBehaviourArgument, 1);
  gpMessageChains->UnchainHandler(PIT_PLAYER_POSITIONS, &positions);
  gpMessageChains->UnchainHandler(CAR_STOPPED_IN_PIT, &stops);
}

// Sent to its garage in practice, the player's car is handed to the computer driver with it (the
// world's own pit-lane transition): parked there, it is held where it stands until it is told to
// leave, and is never driven out to its pit box.
TEST_F(AIBehaviourTest, APlayersCarSentToItsGarageStandsThereUntilItIsToldToLeave) {
  gAIWorld.mPhase = AISessionPhase::kPractice;
  AddCar(0, 0);
  int32_t player[2] = {0, 1};
  gpMessageChains->ExecuteChain(GAME_STATE_CAR_TYPE, player);
  Run(2);
  int32_t none = 0;
  gpMessageChains->ExecuteChain(START_OF_SESSION, &none);
  Run(24);
  ASSERT_TRUE(gAIWorld.mPit.mSetUp);
  Recorder<CarStoppedInPitRecord> stops;
  Recorder<PitLaneEntryRecord> entries;
  gpMessageChains->ChainHandler(CAR_STOPPED_IN_PIT, &stops);
  gpMessageChains->ChainHandler(PLAYER_CAR_ENTERED_PITLANE, &entries);
  int32_t garage[2] = {0, 0};
  gpMessageChains->ExecuteChain(TELEPORT_TO_GARAGE, garage);
  Run(1);
  cAI_Driver& d = gAIWorld.mDrivers[0];
  const Vec4 box = gAIWorld.mPit.mGaragePosition[0];
  EXPECT_EQ(d.mBehaviour, kAIBehaviourParked);
  ASSERT_EQ(entries.mRecords.size(), 1u);
  EXPECT_EQ(entries.mRecords[0].mHandOver, 1);
  mMoves.mRecords.clear();
  Run(24 * 20);
  EXPECT_EQ(d.mBehaviour, kAIBehaviourParked);
  ASSERT_EQ(stops.mRecords.size(), 1u) << "stopped again after its parking";
  EXPECT_EQ(stops.mRecords[0].mWhere, kCarStoppedInGarage);
  int moves = 0;
  for (const AICarMoveRecord& m : mMoves.mRecords) {
    if (m.mCar != 0) continue;
    ++moves;
    EXPECT_LT(std::hypot(m.mPosition[0] - box.x, m.mPosition[1] - box.z), 0.01f);
  }
  EXPECT_EQ(moves, 24 * 20);
  // Told to leave, it drives out of the garage and down the lane.
  int32_t leave[2] = {0, 0};
  gpMessageChains->ExecuteChain(DRIVER_TO_LEAVE_PITS, leave);
  bool exited = false, out = false;
  for (int tick = 0; tick < 24 * 120 && !out; ++tick) {
    gAIWorld.Update();
    exited |= d.mBehaviour == kAIBehaviourPitExit;
    out = exited && d.mBehaviour == kAIBehaviourRacing;
  }
  EXPECT_TRUE(out) << "behaviour " << d.mBehaviour << " action " << d.mAction;
  EXPECT_EQ(stops.mRecords.size(), 1u);
  gpMessageChains->UnchainHandler(PLAYER_CAR_ENTERED_PITLANE, &entries);
  gpMessageChains->UnchainHandler(CAR_STOPPED_IN_PIT, &stops);
}

TEST_F(AIBehaviourTest, AServicedCarWaitsForTheLaneBehindToClear) {
  RaceWith({6, 7});
  Run(24);
  cAI_Driver& d = gAIWorld.mDrivers[6];
  cAI_Car& car = gAIWorld.mCars[6];
  const cAI_CentreLine& lane = gAIWorld.GetCentreLine(1);
  // Car 6 at a box 300 m down the pit lane, car 7 10 m behind it on the lane's centre.
  car.mPosition = lane.GetPosition(300.0f, 0.0f);
  car.mDirection = lane.GetDirection(300.0f);
  car.mTrackPos.Project(gAIWorld.CentreLines(), 0);
  cAI_Car& behind = gAIWorld.mCars[7];
  behind.mPosition = lane.GetPosition(290.0f, 0.0f);
  behind.mDirection = lane.GetDirection(290.0f);
  behind.mTrackPos.Project(gAIWorld.CentreLines(), 0);
  gAIWorld.mDrivers[7].mLineIndex = 1;
  d.mLineIndex = 1;
  d.mBehaviour = 9;
  d.mBehaviourArgument = 0;
  d.mPits.mServiceTime = -0.1f;
  EXPECT_TRUE(d.mPits.Step(d));
  EXPECT_EQ(d.mBehaviour, 9);
  // Once the car behind is 30 m back it goes.
  behind.mPosition = lane.GetPosition(270.0f, 0.0f);
  behind.mTrackPos.Project(gAIWorld.CentreLines(), 0);
  EXPECT_FALSE(d.mPits.Step(d));
  EXPECT_EQ(d.mBehaviour, 7);
}

TEST_F(AIBehaviourTest, ADoubleYellowSlowsTheCarsInItsZoneInARace) {
  uint8_t gameType = 2;
  gAIWorld.mpGameType = &gameType;
  RaceWith({2});
  Run(24 * 25);
  const float at = gAIWorld.GetCar(2)->mTrackDistance;
  FlagCoverageRecord flags{};
  flags.mCount = 1;
  flags.mZones[0] = FlagCoverageZone{2, -1, static_cast<int32_t>(at), static_cast<int32_t>(at) + 600, 0, 0};
  gpMessageChains->ExecuteChain(FLAG_COVERAGE_UPDATED, &flags);
  float fastest = 0.0f;
  for (int tick = 0; tick < 24 * 8; ++tick) {
    gAIWorld.Update();
    if (tick > 24 * 3) fastest = std::max(fastest, gAIWorld.GetCar(2)->mMotionSpeed);
  }
  EXPECT_TRUE(gAIWorld.mDrivers[2].HasFlagLimit());
  EXPECT_LE(fastest, 34.0f * 0.5f + 0.5f);
  gAIWorld.mpGameType = nullptr;
}

TEST_F(AIBehaviourTest, ABlueFlaggedCarLetsTheCarBehindBy) {
  RaceWith({0, 1});
  Run(24 * 10);
  cAI_Driver& front = gAIWorld.mDrivers[0];
  // Car 1 comes up 30 m behind car 0.
  cAI_Car& a = gAIWorld.mCars[0];
  cAI_Car& b = gAIWorld.mCars[1];
  const cAI_CentreLine& track = gAIWorld.GetCentreLine(0);
  const float d = a.mTrackPos.mEntry[0].mDistance;
  b.mPosition = track.GetPosition(track.WrapDistance(d - 30.0f), 0.0f);
  b.mTrackPos.Project(gAIWorld.CentreLines(), 0);
  EXPECT_FALSE(front.mTraffic.ShouldLetBy(front));
  gAIWorld.mFlagLimits[0].mBlueFlag = 1;
  EXPECT_TRUE(front.mTraffic.ShouldLetBy(front));
  // Closer than 20 m the let-by does not start.
  b.mPosition = track.GetPosition(track.WrapDistance(d - 10.0f), 0.0f);
  b.mTrackPos.Project(gAIWorld.CentreLines(), 0);
  EXPECT_FALSE(front.mTraffic.ShouldLetBy(front));
}

// In qualifying a computer car on its out- or in-lap makes way for a car 20-60 m behind that is a
// player's or not on a run lap of its own; a car on its flying lap keeps its line.
TEST_F(AIBehaviourTest, AQualifierOnItsOutOrInLapLetsACarNotOnItsRunBy) {
  RaceWith({0, 1});
  Run(24 * 10);
  gAIWorld.mPhase = AISessionPhase::kQualify;
  cAI_Driver& front = gAIWorld.mDrivers[0];
  cAI_Driver& rear = gAIWorld.mDrivers[1];
  cAI_Car& a = gAIWorld.mCars[0];
  cAI_Car& b = gAIWorld.mCars[1];
  const cAI_CentreLine& track = gAIWorld.GetCentreLine(0);
  b.mPosition = track.GetPosition(track.WrapDistance(a.mTrackPos.mEntry[0].mDistance - 30.0f), 0.0f);
  b.mTrackPos.Project(gAIWorld.CentreLines(), 0);
  ASSERT_EQ(gAIWorld.mFlagLimits[0].mBlueFlag, 0);
  struct Case {
    const char* what;
    int32_t frontLaps;  // the front car's run is laps 3 (out) to 5 (in)
    int32_t rearLaps;   // the rear car's run is laps 2 to 4
    int32_t rearPlayer;
    bool letBy;
  };
  const Case cases[] = {
      {"out-lap, rear car on its out-lap", 3, 2, 0, false},
      {"out-lap, rear car on its in-lap", 3, 4, 0, false},
      {"out-lap, rear car between its run laps", 3, 3, 0, true},
      {"in-lap, rear car before its run", 5, 1, 0, true},
      {"flying lap, rear car not on its run", 4, 3, 0, false},
      {"out-lap, a player's car on its out-lap", 3, 2, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    front.mQualifyingRun.mStartLap = 3;
    front.mQualifyingRun.mEndLap = 5;
    rear.mQualifyingRun.mStartLap = 2;
    rear.mQualifyingRun.mEndLap = 4;
    a.mLaps = c.frontLaps;
    b.mLaps = c.rearLaps;
    b.mPlayer = c.rearPlayer;
    EXPECT_EQ(front.mTraffic.ShouldLetBy(front), c.letBy);
  }
  b.mPlayer = 0;
}

TEST_F(AIBehaviourTest, TheWorldRaisesBlueFlagsForACarBeingLapped) {
  RaceWith({0, 1});
  Run(24 * 10);
  cAI_Car& lapper = gAIWorld.mCars[1];
  cAI_Car& backmarker = gAIWorld.mCars[0];
  const cAI_CentreLine& track = gAIWorld.GetCentreLine(0);
  Recorder<std::array<int32_t, 2>> events;
  gpMessageChains->ChainHandler(EVENT_OCCURED, &events);
  bool raised = false;
  for (int tick = 0; tick < 60 && !raised; ++tick) {
    // Car 1 a lap up and 15 m behind, faster.
    lapper.mLaps = backmarker.mLaps + 1;
    const float d = backmarker.mTrackPos.mEntry[0].mDistance;
    lapper.mTrackPos.mEntry[0].mDistance = track.WrapDistance(d - 15.0f);
    lapper.mSpeed = backmarker.mSpeed + 10.0f;
    gAIWorld.DetectRaceEvents();
    raised = gAIWorld.mFlagLimits[0].mBlueFlag != 0;
  }
  gpMessageChains->UnchainHandler(EVENT_OCCURED, &events);
  EXPECT_TRUE(raised);
  bool sent = false;
  for (const auto& e : events.mRecords) sent |= e[0] == 128 && e[1] == 0;
  EXPECT_TRUE(sent);
  // The counter rose by 3 a tick past 100 between two AI cars.
  EXPECT_GT(gAIWorld.mLapping[1], 100);
}

TEST_F(AIBehaviourTest, MistakeRollsFollowTheSharedGenerator) {
  RaceWith({3});
  Run(24);
  cAI_Driver& d = gAIWorld.mDrivers[3];
  int32_t weather = 0;
  gAIWorld.mpWeatherState = reinterpret_cast<const uint8_t*>(&weather);
  struct Case {
    int position;
    u32 seed;
  };
  const Case cases[] = {{0, 1u}, {21, 1u}, {21, 7u}, {10, 12345u}, {21, 0xdeadbeefu}, {15, 99u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "position " << c.position << " seed " << c.seed);
    gAIWorld.mCars[3].mRacePosition = c.position;
    d.mMistakes.mState = 0;
    gAIWorld.mPhase = AISessionPhase::kRace;
    gAIRandomSeed = c.seed;
    // No player: 0.1 x 0.05, dry track, x position / 22 in a race.
    const float p = 0.1f * 0.05f * (1.0f / 22.0f) * static_cast<float>(c.position);
    const u32 next = c.seed * 69069u + 41u;
    const bool expected = static_cast<float>(next % 1000u) * 0.001f < p;
    EXPECT_EQ(d.mMistakes.Roll(d, 0.1f), expected);
    EXPECT_EQ(gAIRandomSeed, next);
  }
  // The leader never rolls one; nor does a car already in a mistake; wetness -1 fails every roll.
  gAIWorld.mCars[3].mRacePosition = 0;
  gAIRandomSeed = 0;
  EXPECT_FALSE(d.mMistakes.Roll(d, 1000.0f));
  gAIWorld.mCars[3].mRacePosition = 21;
  d.mMistakes.mState = 1;
  EXPECT_FALSE(d.mMistakes.Roll(d, 1000.0f));
  d.mMistakes.mState = 0;
  EXPECT_TRUE(d.mMistakes.Roll(d, 1000.0f));
  gAIWorld.mpWeatherState = nullptr;
  EXPECT_FALSE(d.mMistakes.Roll(d, 1000.0f));
}

TEST_F(AIBehaviourTest, ASpinCountdownOfZeroNeverLosesControl) {
  RaceWith({3});
  Run(24);
  cAI_Driver& d = gAIWorld.mDrivers[3];
  Recorder<CarNumberRecord> lost;
  gpMessageChains->ChainHandler(AI_CAR_LOST_CONTROL, &lost);
  d.mMistakes.mState = 6;
  d.mMistakes.mSpinCountdown = 0;
  gAIWorld.mCars[3].mWheelSurfaceFlag = 1;
  for (int i = 0; i < 24; ++i) d.mMistakes.Step(d);
  EXPECT_TRUE(lost.mRecords.empty());
  d.mMistakes.mState = 6;
  d.mMistakes.mSpinCountdown = 3;
  // Far from a corner zone the countdown runs to 0 and hands the car to the physics.
  gAIWorld.mCars[3].mTrackDistance = 5.0f;
  for (int i = 0; i < 3; ++i) d.mMistakes.Step(d);
  gpMessageChains->UnchainHandler(AI_CAR_LOST_CONTROL, &lost);
  ASSERT_EQ(lost.mRecords.size(), 1u);
  EXPECT_EQ(lost.mRecords[0].mCar, 3);
  EXPECT_EQ(d.mMistakes.mState, 0);
}

TEST_F(AIBehaviourTest, LineChoiceFallsBackToTheBaseLineWithoutTurnInLines) {
  AddCar(4, 0);
  cAI_Driver& d = gAIWorld.mDrivers[4];
  d.ChooseRaceline();
  // Car 4 would take the early line (index mod 3 = 1); the test disc has none.
  EXPECT_EQ(d.mpLine, gAIWorld.GetRaceline(0));
  // On wet tyres outside a race-only game the wet base line.
  uint8_t gameType = 2;
  gAIWorld.mpGameType = &gameType;
  gAIWorld.mCars[4].mTyreType = 0;
  d.ChooseRaceline();
  EXPECT_EQ(d.mpLine, gAIWorld.GetRaceline(4));
  gAIWorld.mpGameType = nullptr;
}

TEST_F(AIBehaviourTest, TyreChoiceInARaceSwapsBetweenTheThresholds) {
  AddCar(5, 0);
  cAI_Driver& d = gAIWorld.mDrivers[5];
  int32_t weather = 2;
  gAIWorld.mpWeatherState = reinterpret_cast<const uint8_t*>(&weather);
  gAIWorld.mPhase = AISessionPhase::kRace;
  gAIWorld.mWeatherReceived = 1;
  struct Case {
    float wetness;
    int32_t from, to;
  };
  const Case cases[] = {{0.1f, 0, 1}, {0.8f, 1, 0}, {0.4f, 1, 0}, {0.4f, 0, 1}, {0.64f, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wetness);
    gAIWorld.mWeather.mCurve6 = 1.0f - c.wetness;
    gAIWorld.mCars[5].mTyreType = c.from;
    EXPECT_TRUE(d.ChooseTyres(false, 0));
    EXPECT_EQ(gAIWorld.mCars[5].mTyreType, c.to);
  }
  gAIWorld.mWeatherReceived = 0;
  weather = 2;
  EXPECT_FALSE(d.ChooseTyres(false, 0));
  gAIWorld.mpWeatherState = nullptr;
}

// Settings the planners read, registered as the program registers them.
class AITeamPlanTest : public AIBehaviourTest {
 protected:
  void SetUp() override {
    AIBehaviourTest::SetUp();
    gpDataLog->Reset();
    gpDataLog->Register("RaceLength", &mRaceLength, DataLogType::UInt8);
    gpDataLog->Register("TyreWear", &mTyreWear, DataLogType::UInt8);
    gAIWorld.mpFuelDepletion = &mFuel;
    gAIWorld.mPhase = AISessionPhase::kRace;
    for (int i = 0; i < kCarCount; ++i) AddCar(i, i);
    Run(1);
  }
  void TearDown() override {
    gAIWorld.mpFuelDepletion = nullptr;
    gpDataLog->Reset();
    AIBehaviourTest::TearDown();
  }
  uint8_t mRaceLength = 14, mTyreWear = 0, mFuel = 1;
};

TEST_F(AITeamPlanTest, AFourteenLapRacePlansNoStop) {
  mRaceLength = 14;
  for (cAI_Team& t : gAIWorld.mTeams) t.PlanRacePitStops();
  for (int car = 0; car < kCarCount; ++car) {
    EXPECT_EQ(AIGetPlannedPitStopCount(car), 0) << car;
    int32_t count = 0;
    const int32_t* plan = AIGetCarPitPlan(car, &count);
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(count, 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(plan[i], -1);
  }
}

TEST_F(AITeamPlanTest, ALongRacePlansStopsInsideTheRace) {
  mRaceLength = 60;
  gAIRandomSeed = 2002;
  for (cAI_Team& t : gAIWorld.mTeams) t.PlanRacePitStops();
  int planned = 0;
  for (int car = 0; car < kCarCount; ++car) {
    const int32_t* plan = AIGetCarPitPlan(car, nullptr);
    int32_t previous = 0;
    for (int i = 0; i < 8 && plan[i] > 0; ++i) {
      EXPECT_GE(plan[i], 3) << car;
      EXPECT_LE(plan[i], mRaceLength - 3) << car;
      EXPECT_GT(plan[i], previous) << car;
      previous = plan[i];
      ++planned;
    }
  }
  EXPECT_GT(planned, 0);
  // Race control's fuel term reads the same plan.
  int32_t next = 0, previous = 0;
  gRaceControlPitPlan(0, 0, &next, &previous);
  EXPECT_EQ(next, AIGetCarPitPlan(0, nullptr)[0] > 0 ? AIGetCarPitPlan(0, nullptr)[0] : 0);
}

TEST_F(AITeamPlanTest, ADrySpellBeforeRainBringsTheFirstQualifyingRunForward) {
  gAIWorld.mPhase = AISessionPhase::kQualify;
  cAI_Team& team = gAIWorld.mTeams[0];  // quality 1.0
  gAIWorldLinks.mForecastWetness = [](float, float) { return 0.0f; };
  gAIRandomSeed = 77;
  team.PlanQualifyingRuns();
  const float dryFirst = team.mRuns[0].mStarts[0];
  for (int k = 1; k < 4; ++k) EXPECT_GE(team.mRuns[0].mStarts[k], team.mRuns[0].mStarts[k - 1] + 360.0f) << k;
  for (float s : team.mRuns[0].mStarts) {
    EXPECT_GE(s, 0.0f);
    EXPECT_LE(s, 3600.0f);
  }
  // Rain coming: wetness 0 now, 0.5 in 30 minutes, 1 in an hour.
  gAIWorldLinks.mForecastWetness = [](float minutes, float) { return minutes / 60.0f; };
  gAIRandomSeed = 77;
  team.PlanQualifyingRuns();
  EXPECT_LT(team.mRuns[0].mStarts[0], dryFirst);
}

TEST_F(AITeamPlanTest, AParkedQualifierLeavesWhenItsRunIsDue) {
  gAIWorld.mPhase = AISessionPhase::kQualify;
  for (int i = 0; i < kCarCount; ++i) gAIWorld.mDrivers[i].ParkInGarage();
  Recorder<CarNumberRecord> leave;
  gpMessageChains->ChainHandler(DRIVER_TO_LEAVE_PITS, &leave);
  cAI_Team& team = gAIWorld.mTeams[3];
  team.mRuns[0].mStarts[0] = 0.0f;
  team.mRuns[1].mStarts[0] = 0.0f;
  gAIWorld.mSessionTimeElapsed = 1000;
  team.mPreviousSessionTime = 1000;
  team.QualifyingUpdate();
  // One car of the team goes; its team-mate waits while it is out.
  ASSERT_EQ(leave.mRecords.size(), 1u);
  EXPECT_EQ(leave.mRecords[0].mCar, 6);
  EXPECT_EQ(team.mRuns[0].mRunsMade, 1);
  // A driver that has done 4 runs, or more than 10 laps, never goes out again.
  team.mRuns[0].mRunsMade = 4;
  EXPECT_FALSE(team.WantsRun(0, 5000.0f));
  EXPECT_FALSE(AICarCanStillQualify(6));
  team.mRuns[1].mRunsMade = 0;
  gAIWorld.mCars[7].mLaps = 11;
  EXPECT_FALSE(team.WantsRun(1, 5000.0f));
  EXPECT_FALSE(AICarCanStillQualify(7));
  gAIWorld.mCars[7].mLaps = 10;
  EXPECT_TRUE(AICarCanStillQualify(7));
  // A jump of exactly 5 s is the pit menu's clock addition, not a time jump.
  const int32_t before = gAIWorld.mCars[6].mLaps;
  gAIWorld.mSessionTimeElapsed = 6000;
  team.mPreviousSessionTime = 1000;
  team.QualifyingUpdate();
  EXPECT_EQ(gAIWorld.mCars[6].mLaps, before);
  gpMessageChains->UnchainHandler(DRIVER_TO_LEAVE_PITS, &leave);
}

TEST_F(AIBehaviourTest, OnlyAPlayersCarTellsItsParkingInTheGarage) {
  RaceWith({0, 1});
  Recorder<CarStoppedInPitRecord> stops;
  gpMessageChains->ChainHandler(CAR_STOPPED_IN_PIT, &stops);
  gAIWorld.mDrivers[1].ParkInGarage();
  EXPECT_TRUE(stops.mRecords.empty()) << "a computer car parks without a word";
  gAIWorld.mCars[0].mPlayer = 1;
  gAIWorld.mDrivers[0].ParkInGarage();
  gAIWorld.mCars[0].mPlayer = 0;
  gpMessageChains->UnchainHandler(CAR_STOPPED_IN_PIT, &stops);
  ASSERT_EQ(stops.mRecords.size(), 1u);
  EXPECT_EQ(stops.mRecords[0].mCar, 0);
  EXPECT_EQ(stops.mRecords[0].mWhere, kCarStoppedInGarage);
}

TEST_F(AIBehaviourTest, QueriesOfGarageBridgeSwitchAndRoundSeven) {
  RaceWith({0, 1});
  Run(24 * 3);
  EXPECT_FALSE(AIIsCarInGarage(1));
  gAIWorld.mDrivers[1].ParkInGarage();
  EXPECT_TRUE(AIIsCarInGarage(1));
  EXPECT_FALSE(AIIsCarInGarage(22));
  // Bridge level of the first player car.
  EXPECT_FALSE(AIIsPlayerCarOverBridge());
  gAIWorld.mCars[0].mPlayer = 1;
  gAIWorld.mCars[0].mBridgeLevel = 1;
  EXPECT_TRUE(AIIsPlayerCarOverBridge());
  gAIWorld.mCars[0].mPlayer = 0;
  // The switch saves once and restores.
  gAIWorld.mPitControl = 0;
  AISetWorldSwitch(1);
  EXPECT_EQ(gAIWorld.mPitControl, 1);
  AISetWorldSwitch(-1);
  EXPECT_EQ(gAIWorld.mPitControl, 0);
  AISetWorldSwitch(1);
  AISetWorldSwitch(0);
  EXPECT_EQ(gAIWorld.mPitControl, 0);
  // The round-7 stretch only in round 7.
  gAIWorld.mCars[0].mTrackPos.mEntry[0].mDistance = 1600.0f;
  gAIWorld.mCars[0].mTrackPos.mEntry[0].mValid = 1;
  EXPECT_FALSE(AIIsAnyCarInRound7Stretch());
  gAIWorldLinks.mRoundNumber = [] { return int32_t{7}; };
  EXPECT_TRUE(AIIsAnyCarInRound7Stretch());
  gAIWorld.mCars[0].mTrackPos.mEntry[0].mDistance = 1877.0f;
  EXPECT_FALSE(AIIsAnyCarInRound7Stretch());
}

TEST_F(AIBehaviourTest, AutoRecoverPutsTheCarBackUnlessAnotherCarBlocksTheSpot) {
  RaceWith({0, 1});
  Run(24 * 3);
  Recorder<CarTeleportRecord> teleports;
  gpMessageChains->ChainHandler(CAR_TELEPORT, &teleports);
  EXPECT_FALSE(AIAutoRecoverCar(23, 0, 0));
  // A request only marks the car.
  EXPECT_TRUE(AIAutoRecoverCar(0, 0, 1));
  EXPECT_EQ(gAIWorld.mRecoverRequest[0], 1);
  EXPECT_TRUE(teleports.mRecords.empty());
  // Car 1 stands right beside where car 0 would go: blocked.
  cAI_Car& a = gAIWorld.mCars[0];
  cAI_Car& b = gAIWorld.mCars[1];
  const cAI_CentreLine& track = gAIWorld.GetCentreLine(0);
  a.mTrackPos.mEntry[0].mDistance = 500.0f;
  a.mTrackPos.mEntry[0].mLateral = 3.0f;
  b.mTrackPos.mEntry[0].mDistance = 505.0f;
  b.mTrackPos.mEntry[0].mLateral = std::min(5.0f, track.UpperEdge(500.0f));
  EXPECT_FALSE(AIAutoRecoverCar(0, 0, 0));
  b.mTrackPos.mEntry[0].mDistance = 600.0f;
  EXPECT_TRUE(AIAutoRecoverCar(0, 0, 0));
  gpMessageChains->UnchainHandler(CAR_TELEPORT, &teleports);
  ASSERT_EQ(teleports.mRecords.size(), 1u);
  const CarTeleportRecord& t = teleports.mRecords[0];
  EXPECT_EQ(t.mCar, 0);
  const Vec4 expected = track.GetPosition(500.0f, std::min(5.0f, track.UpperEdge(500.0f)));
  EXPECT_NEAR(t.mRows[3][0], expected.x, 1e-3f);
  EXPECT_NEAR(t.mRows[3][1], expected.y + 1.0f, 1e-3f);
  EXPECT_NEAR(t.mRows[3][2], expected.z, 1e-3f);
}

TEST_F(AIBehaviourTest, RaceControlTargetsSetTheDriversPace) {
  RaceWith({2});
  const float lap = gAIWorld.mDrivers[2].CurrentLine()->GetLapTime();
  uint8_t grid[136] = {};
  gpMessageChains->ExecuteChain(QUALIFY_GRID, grid);
  gAIWorld.mDrivers[2].mOvertaking.mRoom = 0.5f;
  Recorder<RaceControlUpdatedRecord> published;
  gpMessageChains->ChainHandler(AI_RACE_CONTROL_UPDATED, &published);
  Run(1);
  gpMessageChains->UnchainHandler(AI_RACE_CONTROL_UPDATED, &published);
  ASSERT_EQ(published.mRecords.size(), 22u);
  EXPECT_GE(published.mRecords[2].mTarget, 30000);
  // Pace = line lap time / target x a corner bonus (1.01 .. 1.3) x 0.99 (no difficulty) x the
  // driver index's 0.4 %, capped at 1.0593.
  const float pace = gAIWorld.mDrivers[2].mPaceFactor;
  const float ratio = lap / (static_cast<float>(published.mRecords[2].mTarget) * 0.001f);
  EXPECT_GE(pace, std::min(1.0593f, ratio * 1.01f * 0.99f * 0.996f) - 1e-4f);
  EXPECT_LE(pace, std::min(1.0593f, ratio * 1.3f * 0.99f * 0.996f) + 1e-4f);
  EXPECT_EQ(gAIWorld.mDrivers[2].mOvertaking.mRoom, 2.0f);
  // A player car's pace stays 1.
  int32_t player[2] = {2, 1};
  gpMessageChains->ExecuteChain(GAME_STATE_CAR_TYPE, player);
  Run(1);
  EXPECT_EQ(gAIWorld.mDrivers[2].mPaceFactor, 1.0f);
}

}  // namespace

namespace {

TEST_F(AIBehaviourTest, AQualifierLeavesItsGarageRunsTwoLapsAndParksAgain) {
  gAIWorld.mPhase = AISessionPhase::kQualify;
  const mkdisc::GridAndPitsContent content = mkdisc::SampleGridAndPits(false);
  const int car = 4;  // team 2, garage 2
  AddCar(car, 0);
  // The session puts the car in its garage.
  const GridPlacement& g = content.mGarages[2];
  float place[20] = {};
  std::memcpy(&place[0], &car, 4);
  for (int i = 0; i < 3; ++i) {
    place[12 + i] = g.mDirection[i];
    place[16 + i] = g.mPosition[i];
  }
  gpMessageChains->ExecuteChain(GAME_STATE_CAR_POSITION, place);
  Run(2);
  cAI_Driver& d = gAIWorld.mDrivers[car];
  EXPECT_EQ(d.mBehaviour, 8);
  EXPECT_TRUE(AIIsCarInGarage(car));
  StartRace();
  gAIWorld.mPhase = AISessionPhase::kQualify;
  int32_t leave[2] = {car, 0};
  gpMessageChains->ExecuteChain(DRIVER_TO_LEAVE_PITS, leave);
  bool exited = false, onTrack = false, cameBack = false;
  int32_t startLap = -1;
  for (int tick = 0; tick < 24 * 900 && !cameBack; ++tick) {
    gAIWorld.Update();
    exited |= d.mBehaviour == 7;
    if (d.mBehaviour == 1 && !d.InPitLane()) {
      onTrack = true;
      if (startLap < 0) startLap = d.mQualifyingRun.mStartLap;
    }
    cameBack = onTrack && d.mBehaviour == 8;
  }
  EXPECT_TRUE(exited);
  EXPECT_TRUE(onTrack);
  ASSERT_TRUE(cameBack) << "behaviour " << d.mBehaviour << " action " << d.mAction << " laps "
                        << gAIWorld.GetCar(car)->mLaps;
  EXPECT_EQ(d.mQualifyingRun.mEndLap, startLap + 2);
  EXPECT_GE(gAIWorld.GetCar(car)->mLaps, d.mQualifyingRun.mEndLap);
  // Parked where it left from.
  const cAI_Car& c = *gAIWorld.GetCar(car);
  EXPECT_LT(std::hypot(c.mPosition.x - g.mPosition[0], c.mPosition.z - g.mPosition[2]), 1.0f);
}

}  // namespace

namespace {

TEST_F(AITeamPlanTest, RainInTheForecastBringsTyreStops) {
  mRaceLength = 40;
  mFuel = 0;
  mTyreWear = 1;
  auto plannedStops = [] {
    int total = 0;
    for (int car = 0; car < kCarCount; ++car) total += AIGetPlannedPitStopCount(car);
    return total;
  };
  gAIWorldLinks.mForecastWetness = [](float, float) { return 0.0f; };
  gAIRandomSeed = 4242;
  for (cAI_Team& t : gAIWorld.mTeams) t.PlanRacePitStops();
  const int dry = plannedStops();
  // The track gets wet from lap 10 to lap 30 (the sample line laps in about 40 s).
  gAIWorldLinks.mForecastWetness = [](float minutes, float) {
    return std::clamp((minutes - 6.67f) / 13.3f, 0.0f, 1.0f);
  };
  gAIRandomSeed = 4242;
  for (cAI_Team& t : gAIWorld.mTeams) t.PlanRacePitStops();
  EXPECT_GT(plannedStops(), dry);
  for (int car = 0; car < kCarCount; ++car) {
    const int32_t* plan = AIGetCarPitPlan(car, nullptr);
    for (int i = 0; i < 8 && plan[i] > 0; ++i) EXPECT_LE(plan[i], mRaceLength - 3) << car;
  }
}

TEST_F(AIBehaviourTest, TheOvertakeChoosesItsSideByGapOffsetAndRoom) {
  RaceWith({0, 1});
  Run(2);
  cAI_Driver& d = gAIWorld.mDrivers[1];
  cAI_Car& me = gAIWorld.mCars[1];
  cAI_Car& target = gAIWorld.mCars[0];
  const cAI_CentreLine& track = gAIWorld.GetCentreLine(0);
  // On the main straight, 250 m before the line: the first corner is more than 500 m on.
  const float at = track.mLength - 250.0f;
  float cornerStart = 0.0f;
  ASSERT_TRUE(gAIWorld.GetNextCorner(at, &cornerStart, nullptr, nullptr));
  ASSERT_GT(cornerStart, 500.0f);
  struct Case {
    float gap, lateral, targetLateral;
    int side;
  };
  const Case cases[] = {
      {3.0f, -1.0f, 1.0f, -1},   // alongside: the side it is on
      {3.0f, 2.0f, 0.0f, 1},     //
      {-2.0f, 1.0f, 0.5f, 1},    // the target behind: the side it is on
      {20.0f, -3.0f, 2.0f, -1},  // more than 4 m apart: already to one side
      {20.0f, 0.0f, 1.5f, -1},   // more room below the target
      {20.0f, 0.0f, -1.5f, 1},   // more room above
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "gap " << c.gap << " lateral " << c.lateral << " target " << c.targetLateral);
    me.mPosition = track.GetPosition(at, c.lateral);
    me.mDirection = track.GetDirection(at);
    target.mPosition = track.GetPosition(at + c.gap, c.targetLateral);
    target.mDirection = track.GetDirection(at + c.gap);
    me.mTrackPos.Project(gAIWorld.CentreLines(), 0);
    target.mTrackPos.Project(gAIWorld.CentreLines(), 0);
    me.UpdateState();
    target.UpdateState();
    me.mMotionSpeed = 40.0f;
    target.mMotionSpeed = 35.0f;
    me.UpdateState();
    target.UpdateState();
    d.mAct.mTargetCar = 0;
    d.mAct.mSide = 0;
    d.mAction = 10;
    d.mOvertaking.Step(d);
    EXPECT_EQ(d.mAct.mSide, c.side);
    // The aim lies beside the target on that side, never more than the 8 m look-ahead allows.
    EXPECT_EQ(d.mLookAhead, 8.0f);
    EXPECT_EQ(d.mMotion, 1);
  }
  // 150 m before a corner that bends to positive offsets (turn > 0), reached before the pass is
  // done: the inside, the lower side, though the room says upper.
  float start = 0.0f, turn = 0.0f;
  ASSERT_TRUE(gAIWorld.GetNextCorner(150.0f, &start, nullptr, &turn));
  ASSERT_GT(turn, 0.0f);
  me.mPosition = track.GetPosition(150.0f, 0.0f);
  target.mPosition = track.GetPosition(170.0f, -1.5f);
  me.mTrackPos.Project(gAIWorld.CentreLines(), 0);
  target.mTrackPos.Project(gAIWorld.CentreLines(), 0);
  me.mMotionSpeed = 40.0f;
  target.mMotionSpeed = 39.0f;
  me.UpdateState();
  target.UpdateState();
  d.mAct.mSide = 0;
  d.mOvertaking.Step(d);
  EXPECT_EQ(d.mAct.mSide, -1);
  EXPECT_EQ(d.mAct.mPassFlag, 1);
}

}  // namespace

namespace {

// The mailboxes the drivers and behaviours read: each records its message, and after Clean none
// is chained any more.
TEST_F(AIWorldTest, TheDriversMailboxesRecordAndCleanUnchainsThem) {
  struct Case {
    int32_t message;
    int32_t words[4];
    bool (*recorded)();
  };
  const Case cases[] = {
      {DRIVER_TO_LEAVE_PITS, {5}, [] { return gAIWorld.mIn[5].mLeaveRequest != 0; }},
      {TELEPORT_TO_GARAGE, {5}, [] { return gAIWorld.mIn[5].mGarageTeleport != 0; }},
      {CAR_TYPE_TRANSITION, {5, 0, -1, 3}, [] { return gAIWorld.mIn[5].mTransitionRetire != 0; }},
      {AI_RACE_CONTROL_UPDATED, {5, 81234}, [] { return gAIWorld.mIn[5].mTargetLapMs == 81234; }},
      {START_FLYING_LAP, {5, 0, 0}, [] { return gAIWorld.mIn[5].mFlyingLapChanged != 0; }},
      {SESSION_TIME_ELAPSED, {4321}, [] { return gAIWorld.mSessionTimeElapsed == 4321; }},
      {PLAYER_INPUT_PROCESSED, {1, 77}, [] { return gAIWorld.mPlayerInput == 77; }},
      {IPS_ACCELERATE, {0}, [] { return gAIWorld.mIn[21].mAccelerate != 0; }},
      {DYNAMIC_WEATHER_UPDATED, {0}, [] { return gAIWorld.mWeatherReceived != 0; }},
      {RACE_TIME_UPDATED, {std::bit_cast<int32_t>(98.75f)}, [] { return gAIWorld.mRaceTime == 98.75f; }},
  };
  float weather[20] = {};
  for (int pass = 0; pass < 2; ++pass) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "message " << c.message << " pass " << pass);
      if (c.message == DYNAMIC_WEATHER_UPDATED) {
        gpMessageChains->ExecuteChain(c.message, weather);
      } else {
        int32_t record[8] = {c.words[0], c.words[1], c.words[2], c.words[3]};
        gpMessageChains->ExecuteChain(c.message, record);
      }
      EXPECT_EQ(c.recorded(), pass == 0);
    }
    if (pass == 0) {
      gAIWorld.Clean();
      gAIWorld.Reinit();
      gAIWorld.mSessionTimeElapsed = gAIWorld.mPlayerInput = gAIWorld.mWeatherReceived = 0;
      gAIWorld.mRaceTime = 0.0f;
    }
  }
  gAIWorld.Init();
}

}  // namespace

namespace {

// An excursion keeps the situation it interrupted: a second rejoin request or a retirement while
// the car is off the track keeps the one from before, and the car comes back to it with the
// action's scratch (the pass side and target) once it is near the track again.
TEST_F(AIBehaviourTest, ARejoinResumesTheOvertakeItInterrupted) {
  RaceWith({2});
  Run(24 * 5);
  cAI_Driver& d = gAIWorld.mDrivers[2];
  cAI_TrackPosEntry& at = gAIWorld.mCars[2].mTrackPos.mEntry[0];
  d.mBehaviour = kAIBehaviourRacing;
  d.mAction = kAIActionOvertake;
  d.mAct.mTargetCar = 3;
  d.mAct.mSide = -1;
  d.Rejoin();
  EXPECT_EQ(d.mBehaviour, kAIBehaviourRejoin);
  EXPECT_EQ(d.mAction, kAIActionRejoin);
  EXPECT_EQ(d.mLineIndex, 0);
  // 40 m off the centre: still rejoining; asked again, it keeps the overtake it left.
  at.mLateral = 40.0f;
  d.mAct.mSide = 1;
  d.Rejoin();
  d.mRejoin.Step(d);
  EXPECT_EQ(d.mBehaviour, kAIBehaviourRejoin);
  EXPECT_EQ(d.mAction, kAIActionRejoin);
  // Back on the track: the overtake on its side again.
  at.mLateral = 0.0f;
  d.mRejoin.Step(d);
  EXPECT_EQ(d.mBehaviour, kAIBehaviourRacing);
  EXPECT_EQ(d.mAction, kAIActionOvertake);
  EXPECT_EQ(d.mAct.mSide, -1);
  EXPECT_EQ(d.mAct.mTargetCar, 3);
  // Retired while off the track, the car still has the situation from before the excursion.
  d.mAction = kAIActionFollowCar;
  d.Rejoin();
  d.Retire();
  EXPECT_EQ(d.mBehaviour, kAIBehaviourRetired);
  EXPECT_EQ(d.mRejoin.mSavedBehaviour, kAIBehaviourRacing);
  EXPECT_EQ(d.mRejoin.mSavedAction, kAIActionFollowCar);
}

TEST_F(AIBehaviourTest, FlyingLapsGarageTeleportsAndRetiringTransitions) {
  RaceWith({5, 6, 7});
  Run(24);
  Recorder<CarTeleportRecord> teleports;
  Recorder<std::array<int32_t, 4>> transitions;
  gpMessageChains->ChainHandler(CAR_TELEPORT, &teleports);
  gpMessageChains->ChainHandler(CAR_TYPE_TRANSITION, &transitions);
  // A flying lap from 500 m after 2 s: on track, on the racing line, teleported (reason 3).
  float flying[4] = {0.0f, 500.0f, 2.0f, 0.0f};
  int32_t car = 5;
  std::memcpy(&flying[0], &car, 4);
  gpMessageChains->ExecuteChain(START_FLYING_LAP, flying);
  // A NaN delay counts as none.
  float bad[4] = {0.0f, 300.0f, std::nanf(""), 0.0f};
  car = 6;
  std::memcpy(&bad[0], &car, 4);
  gpMessageChains->ExecuteChain(START_FLYING_LAP, bad);
  Run(1);
  ASSERT_GE(teleports.mRecords.size(), 1u);
  EXPECT_EQ(teleports.mRecords[0].mCar, 5);
  EXPECT_EQ(teleports.mRecords[0].mReason, 3);
  EXPECT_EQ(gAIWorld.mDrivers[5].mBehaviour, 1);
  EXPECT_EQ(gAIWorld.mDrivers[5].mFlyingLapCountdown, 47);
  EXPECT_EQ(gAIWorld.mDrivers[6].mFlyingLapCountdown, 0);
  // Placed at 500 m at the line's speed there, then one tick of travel.
  EXPECT_NEAR(gAIWorld.GetCar(5)->mTrackPos.mEntry[0].mDistance, 500.0f + gAIWorld.GetCar(5)->mSpeed / 24.0f, 0.5f);
  Run(47);
  bool handedBack = false;
  for (const auto& t : transitions.mRecords) handedBack |= t[0] == 5 && t[1] == -1 && t[2] == 1 && t[3] == 2;
  EXPECT_TRUE(handedBack);
  // Sent to the garage: teleported to garage 3 (reason 4) and parked.
  teleports.mRecords.clear();
  int32_t garage[2] = {6, 0};
  gpMessageChains->ExecuteChain(TELEPORT_TO_GARAGE, garage);
  Run(1);
  ASSERT_EQ(teleports.mRecords.size(), 1u);
  EXPECT_EQ(teleports.mRecords[0].mReason, 4);
  EXPECT_NEAR(teleports.mRecords[0].mRows[3][0], gAIWorld.mPit.mGaragePosition[3].x, 1e-4f);
  EXPECT_EQ(gAIWorld.mDrivers[6].mBehaviour, 8);
  // A transition with the retire kind kills the car off.
  int32_t retire[4] = {7, 0, -1, 3};
  gpMessageChains->ExecuteChain(CAR_TYPE_TRANSITION, retire);
  Run(1);
  EXPECT_EQ(gAIWorld.mDrivers[7].mBehaviour, 12);
  gpMessageChains->UnchainHandler(CAR_TYPE_TRANSITION, &transitions);
  gpMessageChains->UnchainHandler(CAR_TELEPORT, &teleports);
}

}  // namespace
