// Car failures: the computer cars' failure laps drawn from GameRandom, their firing, the staged
// failures of quick races, the human cars' wear model and its escalations, and the pit repair.
#include <gtest/gtest.h>

#include <vector>

#include "ai/ai_world.h"
#include "core/messages.h"
#include "game/rules/failures.h"
#include "tests/game/rules_test_support.h"
#include "tests/support/message_capture.h"

namespace {

using rulestest::RulesFixture;
using testsupport::Capture;

// A generator state whose next draw has (state & mask) == value.
uint32_t SeedForNext(uint32_t mask, uint32_t value) {
  for (uint32_t x = 0;; ++x)
    if (((x * 69069u + 41u) & mask) == value) return x;
}

class FailuresTest : public RulesFixture {
 public:
  void SetUp() override {
    RulesFixture::SetUp();
    Set<int32_t>("SessionType", 5);
    Set<uint8_t>("Failures", 1);
    Set<uint8_t>("RaceLength", 10);
    Set<uint8_t>("GameType", 1);
    Mode(GAMEPLAYMODE_SINGLEGP, {0});
    gAIRandomSeed = 2002;
    mManager.Init();
  }
  void TearDown() override {
    mManager.Clean();
    gFailureQueries = {};
    RulesFixture::TearDown();
  }
  // Types arrive; the next update draws the failure laps.
  void Types(std::initializer_list<int32_t> humans) {
    for (int car = 0; car < kCarCount; ++car) CarType(car, -1);
    int player = 1;
    for (int32_t car : humans) CarType(car, player++);
  }
  void Step() {
    Distances(mTrack);
    mManager.Update();
  }
  // A quick race without failure laps, every car on lap 2 at 4000 m; car 4's staging window is
  // 50-80 m ahead of a human car.
  void QuickRaceOnLapTwo(std::initializer_list<int32_t> humans) {
    Set<uint8_t>("Failures", 0);
    Set<uint8_t>("GameType", 0);
    mManager.Reset();
    Types(humans);
    Step();
    mManager.mCars[4].mWindowFar = 80.0f;
    mManager.mCars[4].mWindowNear = 50.0f;
    for (int car = 0; car < kCarCount; ++car) {
      mTrack.mDistance[car] = 4000.0f;
      mTrack.mLap[car] = 2;
    }
  }
  void Sample(int32_t car, float rpm, float throttle, float brakes, int32_t surface = 0, int8_t gear = 3) {
    static CarUpdateData r;
    r = CarUpdateData{};
    r.mCarIndex = car;
    r.mEngineSpeed = rpm;
    r.mScalar5 = throttle;
    r.mGear = gear;
    for (CarWheelState& w : r.mWheelsA) {
      w.mWord0 = surface;
      w.mScalar5 = brakes;
    }
    Send(CAR_UPDATED, &r);
  }

  FailureManager mManager;
  Track mTrack;
  Capture<CarFailureRecord> mFailures{CAR_FAILURE};
};

TEST_F(FailuresTest, FailureLapAndPointFromTheDraw) {
  Types({0});
  // Car 1 is the first computer car drawn: v = 1000 is raised to 2048, so x = 2048 / 65535 x 10.
  gAIRandomSeed = SeedForNext(0xFFFFu, 1000u);
  // Car 0 is human and skipped, so car 1's draw is the next one.
  Step();
  const FailureManager::Car& c = mManager.mCars[1];
  EXPECT_EQ(c.mFailureLap, 2);
  EXPECT_NEAR(c.mFailurePoint, 2048.0f / 65535.0f * 10.0f, 1e-6f);
  EXPECT_NEAR(c.mFailurePoint, 0.3125f, 1e-3f);
  EXPECT_EQ(mManager.mSetupPending, 0);
  EXPECT_EQ(mManager.mRace, 1);
}

TEST_F(FailuresTest, ArmedLapFailuresFireOnceAtTheirPoint) {
  Types({0});
  Step();
  int armed = -1;
  for (int car = 1; car < kCarCount && armed < 0; ++car)
    if (mManager.mCars[car].mArmed) armed = car;
  ASSERT_GE(armed, 0) << "the fixed seed arms some computer car";
  FailureManager::Car& c = mManager.mCars[armed];
  c.mFailureLap = 3;
  c.mFailurePoint = 0.5f;
  mTrack.mLap[armed] = 3;
  mTrack.mDistance[armed] = 2400.0f;
  Step();
  EXPECT_TRUE(mFailures.mRecords.empty());
  mTrack.mDistance[armed] = 2600.0f;
  Step();
  ASSERT_EQ(mFailures.mRecords.size(), 1u);
  EXPECT_EQ(mFailures.mRecords[0].mCar, armed);
  EXPECT_EQ(mFailures.mRecords[0].mKind, c.mKind);
  EXPECT_EQ(mFailures.mRecords[0].mRepaired, 0);
  Step();
  EXPECT_EQ(mFailures.mRecords.size(), 1u);
}

TEST_F(FailuresTest, ALapBeyondTheDistanceNeverFiresAndAPittedCarFailsOnTheNextLap) {
  Types({0});
  Step();
  for (int car = 1; car < kCarCount; ++car) mManager.mCars[car].mArmed = 0;
  FailureManager::Car& late = mManager.mCars[2];
  late.mArmed = 1;
  late.mFailureLap = 12;  // a 10-lap race
  FailureManager::Car& pitted = mManager.mCars[3];
  pitted.mArmed = 1;
  pitted.mFailureLap = 4;
  pitted.mFailurePoint = 0.5f;
  for (int lap = 0; lap <= 10; ++lap) {
    mTrack.mLap[2] = lap;
    mTrack.mDistance[2] = 4900.0f;
    mTrack.mLap[3] = lap < 4 ? lap : 4;
    mTrack.mDistance[3] = 100.0f;  // in the pit lane through its failure point
    Step();
  }
  EXPECT_TRUE(mFailures.mRecords.empty());
  mTrack.mLap[3] = 5;
  Step();
  ASSERT_EQ(mFailures.mRecords.size(), 1u);
  EXPECT_EQ(mFailures.mRecords[0].mCar, 3);
}

TEST_F(FailuresTest, WithFailuresOffQuickRacesStillStageAFailureNearTheHuman) {
  QuickRaceOnLapTwo({0});
  for (const FailureManager::Car& c : mManager.mCars) EXPECT_EQ(c.mArmed, 0);
  mTrack.mDistance[0] = 1000.0f;
  mTrack.mDistance[4] = 1060.0f;               // 60 m ahead of the human car
  gAIWorld.mRaceOrder[0] = 9;                  // car 4 does not lead
  gAIRandomSeed = SeedForNext(0xFFFFu, 100u);  // a fraction below 0.2
  Step();
  ASSERT_EQ(mFailures.mRecords.size(), 1u);
  EXPECT_EQ(mFailures.mRecords[0].mCar, 4);
  EXPECT_EQ(mManager.mStagedPause, kStagedFailurePause);
  EXPECT_EQ(mManager.mStagedCount, 1);
  // The pair is tested once: another car in the window later is a new pair, the same one is not.
  EXPECT_EQ(mManager.mPairTested[0][4], 1);
}

TEST_F(FailuresTest, AStagedPairIsTestedOnceWhetherOrNotTheCarFailed) {
  QuickRaceOnLapTwo({0, 1});
  mTrack.mDistance[0] = 1000.0f;
  mTrack.mDistance[1] = 2000.0f;
  mTrack.mDistance[4] = 1060.0f;
  gAIRandomSeed = SeedForNext(0xFFFFu, 60000u);  // a fraction above 0.2: no failure
  Step();
  EXPECT_TRUE(mFailures.mRecords.empty());
  EXPECT_EQ(mManager.mPairTested[0][4], 1);
  EXPECT_EQ(mManager.mPairTested[1][4], 0);
  gAIRandomSeed = SeedForNext(0xFFFFu, 100u);
  Step();  // the same pair again: no new test, no failure
  EXPECT_TRUE(mFailures.mRecords.empty());
  mTrack.mDistance[4] = 2060.0f;  // now in the second human car's window
  Step();
  ASSERT_EQ(mFailures.mRecords.size(), 1u);
  EXPECT_EQ(mManager.mPairTested[1][4], 1);
}

TEST_F(FailuresTest, EngineWearBetween15000And15900NeverFailsAndHoldsTheOtherTests) {
  Types({0});
  Step();
  mManager.mCars[0].mE = 15500.0f;
  for (int i = 0; i < 3000; ++i) {
    Sample(0, 15500.0f, 1.0f, 400.0f, 2);  // flat out off the track, hot brakes
    Step();
  }
  EXPECT_GT(mManager.mCars[0].mE, 15000.0f);
  EXPECT_GT(mManager.mCars[0].mW, 0.98f);
  EXPECT_GT(mManager.mCars[0].mB, 180.0f);
  for (const CarFailureRecord& f : mFailures.mRecords) EXPECT_NE(f.mCar, 0);
}

TEST_F(FailuresTest, WearFailuresOfTheHumanCar) {
  Types({0});
  Step();
  // Flat out off the track: the suspension.
  for (int i = 0; i < 2000 && mFailures.mRecords.empty(); ++i) {
    Sample(0, 9000.0f, 1.0f, 20.0f, 2);
    Step();
  }
  ASSERT_EQ(mFailures.mRecords.size(), 1u);
  EXPECT_EQ(mFailures.mRecords[0].mKind, SUSPENSION_FAILURE);
  EXPECT_EQ(mFailures.mRecords[0].mGear, 3);
  EXPECT_EQ(mManager.mCars[0].mFailed[SUSPENSION_FAILURE], 1);
  // The pit stop repairs it and clears the wear.
  StoppedInPit(0);
  Step();
  ASSERT_EQ(mFailures.mRecords.size(), 2u);
  EXPECT_EQ(mFailures.mRecords[1].mKind, SUSPENSION_FAILURE);
  EXPECT_EQ(mFailures.mRecords[1].mRepaired, 1);
  EXPECT_EQ(mManager.mCars[0].mW, 0.0f);
  // Hot brakes: a brake disc, the side from the draw.
  mFailures.mRecords.clear();
  for (int i = 0; i < 3000 && mFailures.mRecords.empty(); ++i) {
    Sample(0, 9000.0f, 0.5f, 400.0f);
    Step();
  }
  ASSERT_EQ(mFailures.mRecords.size(), 1u);
  EXPECT_EQ(mFailures.mRecords[0].mKind, BRAKEDISC_FAILURE);
  EXPECT_TRUE(mFailures.mRecords[0].mDetail == 0 || mFailures.mRecords[0].mDetail == 1);
}

TEST_F(FailuresTest, AnEngineFailureAndItsEscalation) {
  Types({0});
  Step();
  FailureManager::Car& c = mManager.mCars[0];
  c.mE = 15950.0f;
  gAIRandomSeed = SeedForNext(0x3FFu, 0u);
  Sample(0, 16000.0f, 1.0f, 20.0f);
  Step();
  ASSERT_EQ(mFailures.mRecords.size(), 1u);
  EXPECT_EQ(mFailures.mRecords[0].mKind, ENGINE_FAILURE);
  EXPECT_EQ(c.mT, 0.0f);
  // Flat out with the failure: T climbs past 0.97 and a low draw breaks a piston.
  for (int i = 0; i < 200; ++i) {
    Sample(0, 16000.0f, 1.0f, 20.0f);
    gAIRandomSeed = SeedForNext(0xFFFFu, 60000u);  // no escalation on these ticks
    Step();
  }
  EXPECT_EQ(mFailures.mRecords.size(), 1u);
  gAIRandomSeed = SeedForNext(0xFFFFu, 100u);
  Sample(0, 16000.0f, 1.0f, 20.0f);
  Step();
  ASSERT_EQ(mFailures.mRecords.size(), 2u);
  EXPECT_EQ(mFailures.mRecords[1].mKind, PISTON_FAILURE);
  EXPECT_EQ(c.mKind, PISTON_FAILURE);
}

TEST_F(FailuresTest, ImplausibleSamplesAreIgnored) {
  Types({0});
  Step();
  Sample(0, 20000.0f, 1.0f, 20.0f);
  EXPECT_EQ(mManager.mCars[0].mEngineSpeed, 0.0f);
  Sample(0, 9000.0f, 1.0000002f, 20.0f);
  EXPECT_EQ(mManager.mCars[0].mEngineSpeed, 0.0f);
  Sample(3, 9000.0f, 0.5f, 20.0f);  // a computer car keeps no sample
  EXPECT_EQ(mManager.mCars[3].mEngineSpeed, 0.0f);
}

TEST_F(FailuresTest, ChallengeDemandsAndSpinOuts) {
  Set<int32_t>("SessionType", 8);
  gFailureQueries.mChallengeEngineDemand = [] { return true; };
  mManager.Reset();
  Types({0});
  gAIWorld.mDrivers[6].mMistakes.mState = 5;
  Step();
  Step();
  int engine = 0, spins = 0;
  for (const CarFailureRecord& f : mFailures.mRecords) {
    engine += f.mCar == 0 && f.mKind == ENGINE_FAILURE;
    spins += f.mCar == 6 && f.mKind == FAILURE_KIND_5;
  }
  EXPECT_EQ(engine, 1);  // once: the failed flag is set by the module's own handler
  EXPECT_EQ(spins, 2);   // every tick while the spin lasts
  gAIWorld.mDrivers[6].mMistakes.mState = 0;
}

}  // namespace
