// The AI world on the sample disc's line files: a computer car placed on the grid drives laps of
// the sample circuit, and the world publishes its moves and track distances.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "ai/ai_queries.h"
#include "ai/ai_world.h"
#include "bridge/car_update_data.h"
#include "core/file_device.h"
#include "core/file_system.h"
#include "physics/engine.h"
#include "tests/ai/ai_test_support.h"

namespace {

using aitest::AIWorldTest;
using aitest::Recorder;

TEST_F(AIWorldTest, InitLoadsTheSampleLines) {
  EXPECT_TRUE(gAIWorld.IsActive());
  EXPECT_FALSE(gAIWorld.GetCentreLine(0).IsEmpty());
  EXPECT_FALSE(gAIWorld.GetCentreLine(1).IsEmpty());
  EXPECT_TRUE(gAIWorld.GetRaceline(0)->IsPresent());
  EXPECT_EQ(gAIWorld.GetRaceline(0)->mAllocated, 0);  // the packed file, used in place
  EXPECT_TRUE(gAIWorld.GetRaceline(1)->IsPresent());
  EXPECT_EQ(gAIWorld.GetRaceline(1)->mCentreIndex, 1);
  EXPECT_EQ(gAIWorld.GetRaceline(4), gAIWorld.GetRaceline(0, true));
  EXPECT_FALSE(gAIWorld.GetRaceline(2)->IsPresent());
  EXPECT_NEAR(gAIWorld.GetCentreLine(0).mLength, mkdisc::SampleCircuit(false).mLength, 0.01f);
  // With packed lines only the arc tables come from the 20 KB AIHeap.
  EXPECT_EQ(gAIWorld.mHeap.mUsedBytes, gAIWorld.mHeap.BlockSizeFor(40u * gAIWorld.GetCentreLine(0).mSectionCount) +
                                           gAIWorld.mHeap.BlockSizeFor(40u * gAIWorld.GetCentreLine(1).mSectionCount));
  EXPECT_LT(gAIWorld.mHeap.mUsedBytes, kAIHeapSize / 2);
}

TEST_F(AIWorldTest, AnAICarDrivesALapOfTheSampleCircuit) {
  AddCar(5, 0);
  const cAI_CentreLine& track = gAIWorld.GetCentreLine(0);
  const float length = track.mLength;
  float previous = -1.0f;
  float travelled = 0.0f;
  float fastest = 0.0f;
  int ticks = 0;
  // The grid lies behind the start line: crossing it first counts lap 1, the next crossing lap 2.
  for (; ticks < 24 * 200 && gAIWorld.GetCar(5)->mLaps < 2; ++ticks) {
    const size_t before = mMoves.mRecords.size();
    gAIWorld.Update();
    ASSERT_EQ(mMoves.mRecords.size(), before + 1) << "tick " << ticks;
    const AICarMoveRecord& m = mMoves.mRecords.back();
    EXPECT_EQ(m.mCar, 5);
    cAI_TrackPosEntry e;
    const Vec4 at{m.mPosition[0], 0.0f, m.mPosition[1], 0.0f};
    track.Project(at, nullptr, e, false, 0);
    ASSERT_EQ(e.mValid, 1) << "tick " << ticks;
    // On the track, between its edges.
    ASSERT_LT(std::fabs(e.mLateral), 6.0f) << "tick " << ticks << " distance " << e.mDistance;
    if (previous >= 0.0f) {
      float step = e.mDistance - previous;
      if (step < -length / 2) step += length;
      // Never backwards along the lap, never more than one tick of the fastest speed.
      ASSERT_GE(step, -0.01f) << "tick " << ticks << " distance " << e.mDistance;
      ASSERT_LT(step, 100.0f / 24.0f);
      travelled += step;
    }
    previous = e.mDistance;
    fastest = std::max(fastest, std::hypot(m.mVelocity[0], m.mVelocity[1]));
  }
  EXPECT_EQ(gAIWorld.GetCar(5)->mLaps, 2);
  EXPECT_GT(travelled, length);
  EXPECT_LT(travelled, length + 200.0f);
  EXPECT_GT(fastest, 40.0f);
  // Lap time in a sane range for a 2.4 km lap.
  EXPECT_LT(ticks, 24 * 150);
  // The track distances record follows the car.
  ASSERT_FALSE(mDistances.mRecords.empty());
  const CarTrackDistancesRecord& d = mDistances.mRecords.back();
  EXPECT_FLOAT_EQ(d.mTrackLength, length);
  EXPECT_EQ(d.mRaceOrder[0], 5);
  EXPECT_EQ(d.mRaceOrder[1], -1);
  EXPECT_EQ(d.mLaps[5], 2);
  EXPECT_EQ(d.mRunning[5], 1);
}

TEST_F(AIWorldTest, RaceOrderFollowsLapsAndDistance) {
  AddCar(2, 0);
  AddCar(9, 5);
  for (int i = 0; i < 24 * 5; ++i) gAIWorld.Update();
  // Car 2 started ahead on the grid and runs the same line.
  EXPECT_EQ(gAIWorld.RaceOrderEntry(0), 2);
  EXPECT_EQ(gAIWorld.RaceOrderEntry(1), 9);
  EXPECT_EQ(gAIWorld.GetCar(2)->mRacePosition, 0);
  EXPECT_EQ(gAIWorld.GetCar(9)->mRacePosition, 1);
  // Never activated cars follow in car order.
  EXPECT_EQ(gAIWorld.RaceOrderEntry(2), 0);
  EXPECT_EQ(gAIWorld.RaceOrderEntry(3), 1);
  EXPECT_EQ(gAIWorld.GetNextCarAhead(9, 0), 2);
  EXPECT_EQ(gAIWorld.GetNextCarBehind(2, 0), 9);
}

// A player's car moves by its physics entries, which refresh its track position before the lap
// count looks at it: crossing the line still counts its laps, forwards and backwards (the race
// order and so the race position follow the laps).
TEST_F(AIWorldTest, APlayerCarDrivenByItsPhysicsEntriesCountsItsLaps) {
  AddCar(3, 0);
  int32_t type[2] = {3, 1};
  gpMessageChains->ExecuteChain(GAME_STATE_CAR_TYPE, type);
  const cAI_CentreLine& track = gAIWorld.GetCentreLine(0);
  const float length = track.mLength;
  static CarUpdateData entry;
  auto driveTo = [&](float distance) {
    const float d = distance < 0.0f ? distance + length : distance;
    const Vec4 at = track.GetPosition(d, 0.0f);
    const Vec4 dir = track.GetDirection(d);
    const float half = 0.5f * std::atan2(dir.x, dir.z);
    entry = CarUpdateData{};
    entry.mCarIndex = 3;
    entry.mPosition[0] = at.x;
    entry.mPosition[1] = at.y;
    entry.mPosition[2] = at.z;
    entry.mPosition[3] = 1.0f;
    entry.mOrientation[1] = std::sin(half);
    entry.mOrientation[3] = std::cos(half);
    entry.mVelocity[0] = dir.x * 48.0f;
    entry.mVelocity[2] = dir.z * 48.0f;
    for (CarWheelState& wheel : entry.mWheelsA) wheel.mWord2 = 1;
    gpMessageChains->ExecuteChain(CAR_UPDATED, &entry);
    gAIWorld.Update();
  };
  const struct {
    float from, to;
    int32_t laps;
  } legs[] = {{-60.0f, 60.0f, 1}, {60.0f, -60.0f, 0}, {-60.0f, 60.0f, 1}};
  driveTo(legs[0].from);
  const int32_t start = gAIWorld.GetCar(3)->mLaps;
  for (const auto& leg : legs) {
    const float step = leg.to > leg.from ? 2.0f : -2.0f;
    for (float d = leg.from; step > 0.0f ? d <= leg.to : d >= leg.to; d += step) driveTo(d);
    EXPECT_EQ(gAIWorld.GetCar(3)->mLaps - start, leg.laps) << "after the leg to " << leg.to;
  }
}

// A computer car the AI hands to the physics as out of control (damage here) is no longer placed
// by the AI's moves: the AI follows its body from then on. A body standing where it lost control
// keeps its laps and its place on the track, however long the cars around it drive, so the race
// order does not carry it on round the lap. Before, the AI went on driving (and lap-counting) a
// car of its own while the body stood, and the race placed a wreck among the finishers.
TEST_F(AIWorldTest, ACarOutOfControlFollowsItsBodyAndCountsNoLapsItDidNotDrive) {
  AddCar(3, 0);
  AddCar(8, 1);
  Recorder<int32_t> lost;
  gpMessageChains->ChainHandler(AI_CAR_LOST_CONTROL, &lost);
  for (int i = 0; i < 24 * 10; ++i) gAIWorld.Update();
  const cAI_Car& car = *gAIWorld.GetCar(3);
  const int32_t laps = car.mLaps;
  const Vec4 at = car.mPosition;
  const Vec4 forward = car.mDirection;
  float damage[20] = {};
  int32_t index = 3;
  std::memcpy(&damage[0], &index, 4);
  damage[3] = 1.0f;  // the third part's damage alone sets a damage flag
  gpMessageChains->ExecuteChain(CAR_DAMAGE_UPDATED, damage);
  gAIWorld.Update();
  ASSERT_EQ(lost.mRecords.size(), 1u);
  EXPECT_EQ(lost.mRecords[0], 3);
  const float standing = gAIWorld.GetCar(3)->mTrackDistance;
  // The body stands on its four wheels where it was; car 8 drives on for two laps' time.
  static CarUpdateData entry;
  const size_t movesBefore = mMoves.mRecords.size();
  size_t movesOfThree = 0;
  for (int i = 0; i < 24 * 200; ++i) {
    entry = CarUpdateData{};
    entry.mCarIndex = 3;
    entry.mPosition[0] = at.x;
    entry.mPosition[1] = at.y;
    entry.mPosition[2] = at.z;
    entry.mPosition[3] = 1.0f;
    const float half = 0.5f * std::atan2(forward.x, forward.z);
    entry.mOrientation[1] = std::sin(half);
    entry.mOrientation[3] = std::cos(half);
    for (CarWheelState& wheel : entry.mWheelsA) wheel.mWord2 = 1;
    gpMessageChains->ExecuteChain(CAR_UPDATED, &entry);
    gAIWorld.Update();
  }
  for (size_t k = movesBefore; k < mMoves.mRecords.size(); ++k) movesOfThree += mMoves.mRecords[k].mCar == 3;
  gpMessageChains->UnchainHandler(AI_CAR_LOST_CONTROL, &lost);
  EXPECT_EQ(movesOfThree, 0u) << "moves sent for a car the physics no longer places";
  EXPECT_EQ(gAIWorld.GetCar(3)->mLaps, laps);
  EXPECT_NEAR(gAIWorld.GetCar(3)->mTrackDistance, standing, 5.0f);
  EXPECT_GE(gAIWorld.GetCar(8)->mLaps, laps + 2);
  EXPECT_EQ(gAIWorld.RaceOrderEntry(0), 8);
  EXPECT_EQ(gAIWorld.GetCar(3)->mRacePosition, 1);
}

// A computer car whose body leaves the ground (tipped up by a contact, say) is followed by the AI
// while it is off the track; when its wheels touch again the AI drives it on, and its first move
// gives the velocity of that one tick's motion. Before, the velocity was measured from where the
// AI had last moved the car, and the body's flight in between (20 m here) showed as a driver
// speed of about 500 m/s.
TEST_F(AIWorldTest, ACarBackOnTheTrackMovesOnAtItsOwnSpeed) {
  AddCar(3, 0);
  int32_t none = 0;
  gpMessageChains->ExecuteChain(START_OF_SESSION, &none);
  // Past the first 400 ticks of the session: only then does a car off the ground leave the track.
  for (int i = 0; i < 24 * 20; ++i) gAIWorld.Update();
  const cAI_CentreLine& track = gAIWorld.GetCentreLine(0);
  const float from = gAIWorld.GetCar(3)->mTrackDistance;
  static CarUpdateData entry;
  auto body = [&](float distance, bool touching) {
    const Vec4 at = track.GetPosition(distance, 0.0f);
    const Vec4 dir = track.GetDirection(distance);
    const float half = 0.5f * std::atan2(dir.x, dir.z);
    entry = CarUpdateData{};
    entry.mCarIndex = 3;
    entry.mPosition[0] = at.x;
    entry.mPosition[1] = at.y + (touching ? 0.0f : 1.0f);
    entry.mPosition[2] = at.z;
    entry.mPosition[3] = 1.0f;
    entry.mOrientation[1] = std::sin(half);
    entry.mOrientation[3] = std::cos(half);
    entry.mVelocity[0] = dir.x * 20.0f;
    entry.mVelocity[2] = dir.z * 20.0f;
    for (CarWheelState& wheel : entry.mWheelsA) wheel.mWord2 = touching ? 1 : 0;
    gpMessageChains->ExecuteChain(CAR_UPDATED, &entry);
    gAIWorld.Update();
  };
  // A second in the air at 20 m/s: no moves while the AI only follows it.
  const size_t before = mMoves.mRecords.size();
  float d = from;
  for (int i = 0; i < 24; ++i) body(d += 20.0f / 24.0f, false);
  size_t movesInTheAir = 0;
  for (size_t k = before; k < mMoves.mRecords.size(); ++k) movesInTheAir += mMoves.mRecords[k].mCar == 3;
  EXPECT_EQ(movesInTheAir, 0u);
  ASSERT_EQ(gAIWorld.GetCar(3)->mTrackState, 0);
  // Down on its wheels: the AI takes it back and the moves start again.
  const size_t landed = mMoves.mRecords.size();
  for (int i = 0; i < 3; ++i) body(d += 20.0f / 24.0f, true);
  bool moved = false;
  for (size_t k = landed; k < mMoves.mRecords.size(); ++k) {
    const AICarMoveRecord& m = mMoves.mRecords[k];
    if (m.mCar != 3) continue;
    moved = true;
    EXPECT_LT(std::hypot(m.mVelocity[0], m.mVelocity[1]), 40.0f) << "move " << k - landed;
  }
  EXPECT_TRUE(moved);
}

// The walk taken whole must be the walk car by car, on every layout of the cars: ties, the wrap
// round the lap, cars left out, and again after cars move or drop out between two walks.
TEST_F(AIWorldTest, TheWholeWalkAheadIsTheWalkCarByCar) {
  for (int car = 0; car < kCarCount; ++car) gAIWorld.mDrivers[car].mActive = 0;
  const float length = gAIWorld.GetCentreLine(0).mLength;
  struct Case {
    const char* name;
    std::vector<std::pair<int, float>> cars;  // active cars and their distances along the lap
  };
  const Case cases[] = {
      {"spread", {{0, 10.0f}, {3, 250.0f}, {7, 900.0f}, {12, 1500.0f}}},
      {"ties", {{1, 400.0f}, {4, 400.0f}, {8, 400.0f}, {15, 20.0f}}},
      {"round the line", {{2, length - 1.0f}, {5, 0.5f}, {9, length - 0.25f}, {21, 3.0f}}},
      {"one car", {{6, 700.0f}}},
      {"the first case after a move", {{0, 10.0f}, {3, 950.0f}, {7, 900.0f}, {12, 1500.0f}}},
  };
  for (const Case& c : cases) {
    for (int car = 0; car < kCarCount; ++car) gAIWorld.mDrivers[car].mActive = 0;
    for (const auto& [car, distance] : c.cars) {
      gAIWorld.mDrivers[car].mActive = 1;
      gAIWorld.mCars[car].mTrackPos.mEntry[0].mDistance = distance;
    }
    for (const auto& [origin, distance] : c.cars) {
      std::vector<int> expected;
      for (int at = origin, walked = 0; walked < kCarCount; ++walked) {
        at = gAIWorld.GetNextCarAheadOf(at, origin, 0);
        if (at < 0) break;
        expected.push_back(at);
      }
      int cars[kCarCount];
      const int count = gAIWorld.CarsAheadOf(origin, 0, cars);
      EXPECT_EQ(std::vector<int>(cars, cars + count), expected) << c.name << ", from car " << origin;
      EXPECT_EQ(count, static_cast<int>(c.cars.size()) - 1) << c.name << ", from car " << origin;
    }
  }
  // The nearest car ahead follows a car that moves past it between two questions.
  EXPECT_EQ(gAIWorld.GetNextCarAhead(0, 0), 7);
  gAIWorld.mCars[3].mTrackPos.mEntry[0].mDistance = 800.0f;
  EXPECT_EQ(gAIWorld.GetNextCarAhead(0, 0), 3);
  gAIWorld.mDrivers[3].mActive = 0;
  EXPECT_EQ(gAIWorld.GetNextCarAhead(0, 0), 7);
  EXPECT_EQ(gAIWorld.CarsAheadOf(-1, 0, nullptr), 0);
}

TEST_F(AIWorldTest, MailboxEdgeCases) {
  AddCar(3, 0);
  // Type 0 changes nothing; indexes of 22 and above are ignored.
  int32_t typeZero[2] = {3, 0};
  gpMessageChains->ExecuteChain(GAME_STATE_CAR_TYPE, typeZero);
  int32_t bad[2] = {22, 1};
  gpMessageChains->ExecuteChain(GAME_STATE_CAR_ACTIVE, bad);
  gpMessageChains->ExecuteChain(GAME_STATE_CAR_TYPE, bad);
  int32_t collision[8] = {};
  gpMessageChains->ExecuteChain(COLLISION_CAR_AICAR, collision);
  gAIWorld.Update();
  EXPECT_EQ(gAIWorld.GetCar(3)->mType, 0);
  EXPECT_EQ(gAIWorld.mOrderCount, 1);
  // A player car is not moved by the AI and sends no AI_CAR_MOVE.
  int32_t player[2] = {3, 1};
  gpMessageChains->ExecuteChain(GAME_STATE_CAR_TYPE, player);
  const size_t moves = mMoves.mRecords.size();
  const Vec4 before = gAIWorld.GetCar(3)->mPosition;
  gAIWorld.Update();
  EXPECT_EQ(gAIWorld.GetCar(3)->mPlayer, 1);
  EXPECT_EQ(mMoves.mRecords.size(), moves);
  EXPECT_FLOAT_EQ(gAIWorld.GetCar(3)->mPosition.x, before.x);
  EXPECT_FLOAT_EQ(gAIWorld.GetCar(3)->mPosition.z, before.z);
}

TEST_F(AIWorldTest, ACarWithoutEngineDoesNotMove) {
  AddCar(4, 0);
  gAIWorld.mCars[4].mpEngine = nullptr;
  gAIWorld.mIn[4].mpEngine = nullptr;
  for (int i = 0; i < 24; ++i) gAIWorld.Update();
  const AICarMoveRecord& m = mMoves.mRecords.back();
  EXPECT_FLOAT_EQ(m.mVelocity[0], 0.0f);
  EXPECT_FLOAT_EQ(m.mVelocity[1], 0.0f);
  // A standing car sends no steering.
  EXPECT_EQ(m.mSteering, 0.0f);
}

TEST_F(AIWorldTest, IllegalActionsEndTheDriversTick) {
  AddCar(6, 0);
  gAIWorld.Update();
  for (int action : {1, 12, 16, 21}) {
    gAIWorld.mDrivers[6].mAction = action;
    EXPECT_FALSE(gAIWorld.mDrivers[6].Act()) << action;
  }
  // Behaviours 3, 4, 5 and 10 have no step; the preview hook would set 2, so the session is a race.
  gAIWorld.mPhase = AISessionPhase::kRace;
  for (int behaviour : {3, 4, 5, 10, 13}) {
    gAIWorld.mDrivers[6].mAction = 3;
    gAIWorld.mDrivers[6].mBehaviour = behaviour;
    EXPECT_FALSE(gAIWorld.mDrivers[6].Update()) << behaviour;
  }
  gAIWorld.mDrivers[6].mBehaviour = 0;
  gAIWorld.mDrivers[6].mMotion = 7;
  gAIWorld.mDrivers[6].mAction = 17;
  EXPECT_FALSE(gAIWorld.mDrivers[6].Act());
}

TEST_F(AIWorldTest, MotionFourPlacesTheCarOnItsBox) {
  AddCar(7, 0);
  gAIWorld.Update();
  cAI_Driver& d = gAIWorld.mDrivers[7];
  cAI_Car& c = gAIWorld.mCars[7];
  c.mBoxPosition = {26.0f, 0.0f, 4.0f, 0.0f};
  c.mBoxDirection = {0.0f, 0.0f, 1.0f, 0.0f};
  d.mMotion = 4;
  d.mAction = 17;  // sets targets, then motion 4 overrides
  ASSERT_TRUE(d.Act());
  EXPECT_FLOAT_EQ(c.mPosition.x, 26.0f);
  EXPECT_FLOAT_EQ(c.mPosition.z, 4.0f);
  EXPECT_FLOAT_EQ(c.mYawRate, 0.0f);
}

TEST_F(AIWorldTest, ANegativeSpeedCapReverses) {
  AddCar(8, 0);
  gAIWorld.Update();
  cAI_Driver& d = gAIWorld.mDrivers[8];
  cAI_Car& c = gAIWorld.mCars[8];
  const Vec4 start = c.mPosition;
  for (int i = 0; i < 48; ++i) {
    d.mAction = 0;  // hold sets motion 2 and a target ahead; then the cap is overridden below
    d.mMotion = 2;
    d.mTargetPoint = c.mPosition - c.mDirection * 10.0f;
    d.mTargetDirection = c.mDirection;
    d.mSpeedCap = -8.0f;
    c.mReverse = 1;
    c.SetSpeedDemand(-8.0f);
    c.MotionStep();
  }
  EXPECT_LT(c.mMotionSpeed, 0.0f);
  // Backwards along the car's heading.
  EXPECT_LT(Dot(c.mPosition - start, c.mDirection), -1.0f);
}

TEST(AIQueriesInactive, NeutralAnswersBeforeInit) {
  ASSERT_FALSE(AIIsWorldActive());
  EXPECT_FLOAT_EQ(AIGetRacelineSpeed(100.0f), 150.0f);
  EXPECT_FALSE(AIIsPositionInPitLane(Vec4{22.0f, 0.0f, 0.0f, 0.0f}));
  EXPECT_FLOAT_EQ(AIGetGapBetweenCars(0, 22, 0), 0.0f);
  EXPECT_EQ(AIGetCarLapCount(30), 0);
}

TEST_F(AIWorldTest, Queries) {
  const auto& c = mkdisc::SampleCircuit(false);
  AddCar(1, 0);
  AddCar(2, 1);
  for (int i = 0; i < 12; ++i) gAIWorld.Update();
  EXPECT_TRUE(AIIsWorldActive());
  EXPECT_FLOAT_EQ(AIGetTrackLength(), gAIWorld.GetCentreLine(0).mLength);
  EXPECT_EQ(AIGetCarRacePosition(1), 1);
  EXPECT_EQ(AIGetCarRacePosition(2), 2);
  EXPECT_EQ(AIGetCarAtRacePosition(0), 1);
  const float gap = AIGetGapBetweenCars(2, 1, 0);
  EXPECT_GT(gap, 0.0f);
  EXPECT_LT(gap, 20.0f);
  EXPECT_FLOAT_EQ(AIGetGapBetweenCars(1, 2, 0), -gap);
  EXPECT_FLOAT_EQ(AIGetGapBetweenCars(1, 22, 0), 0.0f);
  // Time 0 still takes the first 2 m step.
  cAI_RacelinePoint p;
  gAIWorld.GetRaceline(0)->GetSample(102.0f, p);
  EXPECT_FLOAT_EQ(AIGetDistanceFromTime(100.0f, 0.0f), p.mDistance);
  const float later = AIGetDistanceFromTime(100.0f, 3.0f);
  EXPECT_NEAR(gAIWorld.GetRaceline(0)->GetTime(later) - gAIWorld.GetRaceline(0)->GetTime(100.0f), 3.0f, 0.3f);
  EXPECT_LT(AIGetDistanceFromTime(500.0f, -2.0f), 500.0f);
  EXPECT_GT(AIGetRacelineSpeed(10.0f), 20.0f);
  // Pit lane: inside between 50 and 800 m along it, not at 40 m, not on the track.
  auto pitPoint = [&](float d) {
    Vec4 out;
    AITrackToWorld(out, 1, d, 0.0f);
    return out;
  };
  const float pitLength = gAIWorld.GetCentreLine(1).mLength;
  EXPECT_TRUE(AIIsPositionInPitLane(pitPoint(std::min(300.0f, pitLength / 2))));
  EXPECT_FALSE(AIIsPositionInPitLane(pitPoint(40.0f)));
  // (The sample pit lane is shorter than 800 m, so the upper bound is not reached here.)
  ASSERT_LT(pitLength, 800.0f);
  Vec4 onTrack;
  AITrackToWorld(onTrack, 0, 1200.0f, 0.0f);
  EXPECT_FALSE(AIIsPositionInPitLane(onTrack));
  // World positions and projections through the interface.
  cAI_TrackPosEntry e;
  EXPECT_TRUE(AIProjectToCentreLine(onTrack, nullptr, e, 0, 0, 0));
  EXPECT_NEAR(e.mDistance, 1200.0f, 0.5f);
  Vec4 dir;
  AIGetCentreLineDirection(dir, 0, 10.0f);
  EXPECT_NEAR(dir.z, 1.0f, 1e-3f);  // the main straight runs towards +z
  AISetCarLapCount(1, 4);
  EXPECT_EQ(AIGetCarLapCount(1), 4);
  AISetCarPosition(2, Vec4{1.0f, 2.0f, 3.0f, 0.0f});
  EXPECT_FLOAT_EQ(AIGetCarPosition(2).y, 2.0f);
  EXPECT_TRUE(AIIsCarNotPlayerType(1));
  EXPECT_FALSE(AIIsCarPlayerControlled(1));
  EXPECT_FALSE(AIIsCarOnWetTyres(1));
  EXPECT_FALSE(AIIsCarDamaged(1));
  EXPECT_NEAR(AIGetBaseLineLapTime(), gAIWorld.GetRaceline(0)->GetLapTime(), 1e-6f);
  (void)c;
}

TEST_F(AIWorldTest, DamageIsTheWeightedSum) {
  AddCar(3, 0);
  float damage[20] = {};
  int32_t car = 3;
  std::memcpy(&damage[0], &car, 4);
  for (int i = 1; i <= 19; ++i) damage[i] = 1.0f;
  gpMessageChains->ExecuteChain(CAR_DAMAGE_UPDATED, damage);
  gAIWorld.Update();
  // 0.5 + 0.5 + 1 + 12 x 0.25 + 1 + 0.25 + 0.25 + 0 = 6.5.
  EXPECT_FLOAT_EQ(gAIWorld.GetCar(3)->mDamage, 1.0f);
  EXPECT_EQ(gAIWorld.GetCar(3)->mDamageFlags, 3);
  EXPECT_TRUE(AIIsCarDamaged(3));
}

TEST_F(AIWorldTest, ContactSeparationPushesCarsApartAndOffTheEdge) {
  AddCar(1, 0);
  AddCar(2, 0);  // the same slot: the cars overlap
  gAIWorld.Update();
  EXPECT_TRUE(AIIsCarOverlapping(1));
  cAI_Car& a = gAIWorld.mCars[1];
  cAI_Car& b = gAIWorld.mCars[2];
  for (int i = 0; i < 10; ++i) {
    a.SeparateContacts(gAIWorld, true);
    b.SeparateContacts(gAIWorld, true);
  }
  // Side by side, their axis circles (0.9 m) just clear each other.
  EXPECT_GE(Length(a.mPosition - b.mPosition), 1.79f);
  EXPECT_EQ(a.SeparateContacts(gAIWorld, true), 1);  // one pass, no hit
  // With the car-contact switch off only the edges count.
  const Vec4 kept = a.mPosition;
  b.mPosition = a.mPosition;
  a.SeparateContacts(gAIWorld, false);
  EXPECT_FLOAT_EQ(a.mPosition.x, kept.x);
  EXPECT_FLOAT_EQ(a.mPosition.z, kept.z);
  // A car against the upper edge is pushed back towards the line.
  const cAI_CentreLine& track = gAIWorld.GetCentreLine(0);
  a.mPosition = track.GetPosition(1000.0f, 5.8f);
  a.mDirection = track.GetDirection(1000.0f);
  a.mTrackPos.Project(gAIWorld.CentreLines(), 0);
  EXPECT_GT(a.SeparateContacts(gAIWorld, false), 1);
  cAI_TrackPosEntry e;
  track.Project(a.mPosition, nullptr, e, false, 0);
  EXPECT_LT(e.mLateral, 5.8f);
}

TEST_F(AIWorldTest, FlagZonesLimitCarsInsideThemOnlyInRacesAndQualifying) {
  struct Case {
    int phase;
    uint8_t gameType;
    int16_t kind;
    float maxSpeed;
    float factor;
    int hold;
  };
  const Case cases[] = {
      {5, 3, 1, 55.0f, 0.85f, 25}, {2, 2, 2, 34.0f, 0.5f, 25}, {5, 0, 1, 999.0f, 1.0f, 0},
      {1, 3, 1, 999.0f, 1.0f, 0},  {3, 3, 2, 999.0f, 1.0f, 0}, {5, 3, 6, 999.0f, 1.0f, 0},
  };
  AddCar(4, 0);
  gAIWorld.Update();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "phase " << c.phase << " game type " << int(c.gameType) << " kind " << c.kind);
    uint8_t gameType = c.gameType;
    gAIWorld.mpGameType = &gameType;
    gAIWorld.mPhase = static_cast<AISessionPhase>(c.phase);
    gAIWorld.mFlagLimits[4] = cAI_FlagLimit{};
    FlagCoverageRecord flags{};
    flags.mCount = 1;
    const int d = static_cast<int>(gAIWorld.GetCar(4)->mTrackDistance);
    flags.mZones[0] = {c.kind, 4, d - 50, d + 50, -1, 0};
    gpMessageChains->ExecuteChain(FLAG_COVERAGE_UPDATED, &flags);
    gAIWorld.Update();
    const cAI_FlagLimit& f = gAIWorld.FlagLimit(4);
    EXPECT_FLOAT_EQ(f.mMaxSpeed, c.maxSpeed);
    EXPECT_FLOAT_EQ(f.mFactor, c.factor);
    EXPECT_EQ(f.mHold, c.hold);
    EXPECT_EQ(f.mBlueFlag, c.kind == 6 && c.gameType != 0 ? 1 : 0);
    gAIWorld.mpGameType = nullptr;
  }
}

TEST_F(AIWorldTest, AGridOfCarsDrivesALapOnTheTrack) {
  constexpr int kCars = 6;
  for (int i = 0; i < kCars; ++i) AddCar(i, i);
  const cAI_CentreLine& track = gAIWorld.GetCentreLine(0);
  float worstLateral = 0.0f;
  for (int tick = 0; tick < 24 * 90; ++tick) {
    gAIWorld.Update();
    for (int i = 0; i < kCars; ++i) {
      cAI_TrackPosEntry e;
      track.Project(gAIWorld.GetCar(i)->mPosition, nullptr, e, false, 0);
      ASSERT_EQ(e.mValid, 1) << "car " << i << " tick " << tick;
      worstLateral = std::max(worstLateral, std::fabs(e.mLateral));
    }
  }
  EXPECT_LT(worstLateral, 6.0f);
  for (int i = 0; i < kCars; ++i) EXPECT_GE(gAIWorld.GetCar(i)->mLaps, 1) << i;
}

TEST_F(AIWorldTest, ARunIsRepeatedExactlyAfterReinit) {
  auto run = [&] {
    for (int i = 0; i < 3; ++i) AddCar(i, i);
    for (int tick = 0; tick < 24 * 20; ++tick) gAIWorld.Update();
    std::vector<float> state;
    for (int i = 0; i < 3; ++i) {
      const cAI_Car& c = *gAIWorld.GetCar(i);
      for (float v : {c.mPosition.x, c.mPosition.z, c.mDirection.x, c.mMotionSpeed, c.mYawRate, c.mThrottle})
        state.push_back(v);
    }
    return state;
  };
  const std::vector<float> first = run();
  gAIWorld.Reinit();
  for (int i = 0; i < 3; ++i) mEngines[i] = CPhysicsCarEngine{};
  const std::vector<float> second = run();
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
}

TEST_F(AIWorldTest, AFasterCarBehindASlowCarNeverHitsItAndGetsBy) {
  AddCar(0, 0);
  AddCar(1, 2);  // two slots (16 m) behind
  StartRace();
  // Car 0 is badly damaged: its speed factor halves its line speed.
  float damage[20] = {};
  int32_t car = 0;
  std::memcpy(&damage[0], &car, 4);
  for (int i = 1; i < 20; ++i) damage[i] = 0.6f;
  gpMessageChains->ExecuteChain(CAR_DAMAGE_UPDATED, damage);
  bool followedOrPassed = false;
  float closest = 1e9f;
  for (int tick = 0; tick < 24 * 60; ++tick) {
    gAIWorld.Update();
    const cAI_Car& a = *gAIWorld.GetCar(0);
    const cAI_Car& b = *gAIWorld.GetCar(1);
    const Vec4 apart = a.mPosition - b.mPosition;
    closest = std::min(closest, std::hypot(apart.x, apart.z));
    const int action = gAIWorld.mDrivers[1].mAction;
    if (action == 9 || action == 10 || action == 11) followedOrPassed = true;
  }
  EXPECT_TRUE(followedOrPassed);
  // The cars never touch (two 0.9 m circles apart at least).
  EXPECT_GT(closest, 1.8f);
  // Car 1 got by.
  EXPECT_EQ(gAIWorld.RaceOrderEntry(0), 1);
}

TEST_F(AIWorldTest, ARetiredCarPullsOffStopsAndLeavesWhenNoPlayerIsNear) {
  AddCar(0, 0);
  StartRace();
  for (int tick = 0; tick < 24 * 20; ++tick) gAIWorld.Update();
  Recorder<int32_t> out;
  gpMessageChains->ChainHandler(CAR_OUT_OF_RACE, &out);
  Recorder<std::array<int32_t, 2>> events;
  gpMessageChains->ChainHandler(EVENT_OCCURED, &events);
  const float from = gAIWorld.GetCar(0)->mTrackDistance;
  // An engine failure retires a computer car.
  int32_t failure[5] = {0, 1, 0, 0, 0};
  gpMessageChains->ExecuteChain(CAR_FAILURE, failure);
  for (int tick = 0; tick < 24 * 30; ++tick) gAIWorld.Update();
  gpMessageChains->UnchainHandler(EVENT_OCCURED, &events);
  gpMessageChains->UnchainHandler(CAR_OUT_OF_RACE, &out);
  const cAI_Car& c = *gAIWorld.GetCar(0);
  const cAI_CentreLine& track = gAIWorld.GetCentreLine(0);
  EXPECT_EQ(gAIWorld.mDrivers[0].mBehaviour, 12);
  EXPECT_LT(c.mMotionSpeed, 1.0f);
  // It stopped within the 100 m it drives on, moving off towards the side.
  float travelled = c.mTrackDistance - from;
  if (travelled < 0.0f) travelled += track.mLength;
  EXPECT_LT(travelled, 130.0f);
  EXPECT_GT(std::fabs(c.mLateral), 1.5f);
  // With no player car anywhere it was removed once, and no longer counts as driven.
  ASSERT_EQ(out.mRecords.size(), 1u);
  EXPECT_EQ(out.mRecords[0], 0);
  EXPECT_EQ(c.mType, 2);
  bool reported = false;
  for (const auto& e : events.mRecords) reported |= e[1] == 0 && (e[0] == 1 || e[0] == 2 || e[0] == 512);
  EXPECT_TRUE(reported);
}

TEST_F(AIWorldTest, SplitCrossingsSetTheBridgeLevel) {
  AddCar(3, 0);
  struct Case {
    int32_t direction;
    int32_t kind;
    int32_t level;
  };
  const Case cases[] = {{0, 8, -1}, {0, 9, 1}, {1, 9, 0}, {0, 1, 0}, {0, 9, 1}, {0, 4, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "direction " << c.direction << " kind " << c.kind);
    SplitCrossedRecord split{};
    split.mCar = 3, split.mDirection = c.direction, split.mKind = c.kind;
    SendRecord(SPLIT_CROSSED, split);
    gAIWorld.Update();
    EXPECT_EQ(gAIWorld.GetCar(3)->mBridgeLevel, c.level);
    // The track distances pass the level on to the physics.
    ASSERT_FALSE(mDistances.mRecords.empty());
    EXPECT_EQ(mDistances.mRecords.back().mBridgeLevel[3], c.level);
    EXPECT_EQ(mDistances.mRecords.back().mBridgeLevel[4], 0);
  }
}

TEST_F(AIWorldTest, FailuresSetAndClearTheirBits) {
  AddCar(3, 0);
  Recorder<std::array<int32_t, 2>> events;
  gpMessageChains->ChainHandler(EVENT_OCCURED, &events);
  struct Case {
    int32_t kind;
    int32_t repair;
    int32_t bits;
    size_t events;
  };
  const Case cases[] = {{0, 0, 1, 0}, {1, 0, 3, 1}, {2, 0, 3, 1}, {5, 0, 35, 1}, {1, 1, 33, 1}, {7, 0, 161, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " repair " << c.repair);
    int32_t msg[5] = {3, c.kind, 0, 0, c.repair};
    gpMessageChains->ExecuteChain(CAR_FAILURE, msg);
    gAIWorld.Update();
    EXPECT_EQ(gAIWorld.GetCar(3)->mFailureBits, c.bits);
    EXPECT_EQ(events.mRecords.size(), c.events);
  }
  EXPECT_EQ(events.mRecords[0][0], 32);
  EXPECT_EQ(events.mRecords[0][1], 3);
  EXPECT_EQ(gAIWorld.mRetireRequest[3], 1);
  gpMessageChains->UnchainHandler(EVENT_OCCURED, &events);
}

TEST_F(AIWorldTest, MapPositionsMarkThePlayerAndTheCarsAroundIt) {
  Recorder<CarMapPositionsRecord> maps;
  gpMessageChains->ChainHandler(CAR_MAP_POSITIONS, &maps);
  AddCar(0, 0);
  AddCar(1, 1);
  AddCar(2, 2);
  gAIWorld.Update();
  EXPECT_TRUE(maps.mRecords.empty());  // no player car, nothing sent
  int32_t player[2] = {1, 1};
  gpMessageChains->ExecuteChain(GAME_STATE_CAR_TYPE, player);
  gAIWorld.mPhase = AISessionPhase::kRace;
  gAIWorld.Update();
  ASSERT_EQ(maps.mRecords.size(), 1u);
  const CarMapPositionsRecord& r = maps.mRecords.back();
  // The player, the leader (car 0, also the car ahead: listed once) and the car behind.
  ASSERT_EQ(r.mCount, 3);
  EXPECT_EQ(r.mKinds[0], 0);
  EXPECT_EQ(r.mKinds[1], 4);
  EXPECT_EQ(r.mKinds[2], 6);
  EXPECT_EQ(r.mLastCar, 2);
  EXPECT_STREQ(r.mLabels[0], " ");
  EXPECT_FLOAT_EQ(r.mPositions[0][0], gAIWorld.GetCar(1)->mPosition.x);
  gpMessageChains->UnchainHandler(CAR_MAP_POSITIONS, &maps);
}

TEST_F(AIWorldTest, LapsCountCrossingsOfTheLineBothWays) {
  AddCar(0, 0);
  gAIWorld.Update();
  cAI_Car& c = gAIWorld.mCars[0];
  const cAI_CentreLine& track = gAIWorld.GetCentreLine(0);
  const int start = c.mLaps;
  const float path[] = {track.mLength - 6.0f, track.mLength - 2.0f, 2.0f, 6.0f, 2.0f, track.mLength - 3.0f, 1500.0f};
  const int laps[] = {0, 0, 1, 1, 1, 0, 0};
  for (size_t i = 0; i < std::size(path); ++i) {
    c.mPosition = track.GetPosition(path[i], 0.0f);
    // A full refresh: the incremental one only moves forward through the sections.
    c.RefreshTrackPosition(gAIWorld, true);
    EXPECT_EQ(c.mLaps - start, laps[i]) << path[i];
  }
}

}  // namespace
