/*
 * Runs the engine model one update at a time and checks the crank speed, clutch torque and output
 * torque that result. MakeEngine supplies a short torque curve, and the tests then overwrite gear,
 * speed or cut fields before calling Update. Crank speed and mRpm are stored separately, so a test
 * that sets one sets the other too. Ratio slots sit one above the gear number: slot 0 is reverse,
 * slot 1 neutral, slot 2 first gear.
 */
#include "physics/engine.h"
#include <cmath>

#include <gtest/gtest.h>

namespace {

// Init runs after the curve is set and must keep it: these three points plus one the engine
// appends make the count of 4 in ResetValues.
CPhysicsCarEngine MakeEngine() {
  CPhysicsCarEngine e;
  const TorqueCurvePoint curve[] = {{0, 100}, {5000, 200}, {10000, 300}};
  e.SetTorqueCurve(curve, 3, 0.2f, 0.0f, 10.0f);
  e.Init();
  return e;
}

TEST(Engine, ResetValues) {
  CPhysicsCarEngine e = MakeEngine();
  // The crank's 26.18 rad/s shows as 500 rpm, so one rad/s counts as about 19.1 rpm here, and the
  // 209.44 rad/s idle floor is 4000 rpm.
  EXPECT_FLOAT_EQ(e.mDisplayRpm, 500.000061f);
  EXPECT_EQ(e.mGear, 0);
  EXPECT_EQ(e.mForwardGears, 6);
  EXPECT_FLOAT_EQ(e.mCrankSpeed, 26.1799393f);
  EXPECT_FLOAT_EQ(e.mEngineTemperature, 200.0f);
  EXPECT_FLOAT_EQ(e.mFuelMassFactor, 0.75f);
  EXPECT_FLOAT_EQ(e.mRevLimit, 16000.0f);
  EXPECT_EQ(e.mTorqueCurveCount, 4);
}

TEST(Engine, TorqueCurvePoints) {
  CPhysicsCarEngine e = MakeEngine();
  EXPECT_FLOAT_EQ(e.CurveTorque(2500.0f), 150.0f);
  EXPECT_FLOAT_EQ(e.CurveTorque(5000.0f), 250.0f * 0.0f + 200.0f);
  // Above the car's last entry: towards the appended (25000, 330).
  EXPECT_NEAR(e.CurveTorque(17500.0f), 300.0f + 30.0f * 0.5f, 1e-3f);
  EXPECT_FLOAT_EQ(e.CurveTorque(26000.0f), 0.0f);
}

TEST(Engine, NeutralDeliversNothing) {
  CPhysicsCarEngine e = MakeEngine();
  e.mCrankSpeed = 400.0f;
  e.mRpm = 400.0f * kRadPerSecToRpm;
  float before = e.mCrankSpeed;
  float t = e.Update(1.0f, 1.0f, 50.0f, 0.0f, 0.01375f);
  EXPECT_EQ(t, 0.0f);
  EXPECT_EQ(e.mClutchTorque, 0.0f);
  // The crank follows only throttle and its own drag.
  float torque = e.CurveTorque(before * kRadPerSecToRpm);
  // 400 rad/s is about 7639 rpm, where the curve gives about 252.8. Less 80 of drag, 3 * 172.8 *
  // 0.01375 / 0.2 adds about 35.6, so the crank ends near 435.6.
  float expect = (before * (0.2f / 0.01375f) + 3.0f * (torque - 0.2f * before)) / (0.2f / 0.01375f);
  EXPECT_NEAR(e.mCrankSpeed, expect, 1e-2f);
}

TEST(Engine, IdleFloorAndDisplay) {
  CPhysicsCarEngine e = MakeEngine();
  // Just under the idle floor: with the throttle shut, drag would slow the crank further, so the
  // floor has to lift it. The display moves half of the way to 4000, to 3500.
  e.mCrankSpeed = 3999.0f / kRadPerSecToRpm;
  e.mRpm = 3999.0f;
  e.mDisplayRpm = 3000.0f;
  e.Update(0.0f, 0.0f, 0.0f, 0.0f, 0.01375f);
  EXPECT_FLOAT_EQ(e.mCrankSpeed, 209.439514f);
  EXPECT_NEAR(e.mDisplayRpm, 3000.0f + 0.5f * (4000.0f - 3000.0f), 0.05f);
}

TEST(Engine, Limiters) {
  CPhysicsCarEngine e = MakeEngine();
  e.mGear = 1;
  e.mPitLimiter = 1;
  for (int i = 0; i < 200; ++i) {
    // The clutch argument is 0, so full throttle meets no load and the crank climbs until a
    // limiter holds it.
    e.Update(1.0f, 0.0f, 0.0f, 0.0f, 0.01375f);
    ASSERT_LE(e.mRpm, 9300.0f);
  }
  e.mPitLimiter = 0;
  for (int i = 0; i < 400; ++i) {
    e.Update(1.0f, 0.0f, 0.0f, 0.0f, 0.01375f);
    ASSERT_LE(e.mRpm, e.mRevLimit);
  }
  EXPECT_FLOAT_EQ(e.mRpm, 16000.0f);
}

TEST(Engine, NegativeClutchTorqueBecomesTiny) {
  CPhysicsCarEngine e = MakeEngine();
  e.mGear = 1;
  float r = e.mRatios[2];
  // The wheels drive the crank: a crank slower than the wheel side gives a negative clutch torque.
  e.mCrankSpeed = 300.0f;
  e.mRpm = 300.0f * kRadPerSecToRpm;
  // 600 * r on the wheel side is 600 rad/s at the crank, twice its own 300. The output is the
  // clutch torque divided by the ratio.
  float t = e.Update(0.0f, 1.0f, 600.0f * r, 0.0f, 0.01375f);
  EXPECT_FLOAT_EQ(e.mClutchTorque, 0.001f);
  EXPECT_FLOAT_EQ(t, 0.001f / r);
}

TEST(Engine, ClutchTorqueIsBounded) {
  CPhysicsCarEngine e = MakeEngine();
  e.mGear = 1;
  e.mClutchStiffness = 1000.0f;
  e.mCrankSpeed = 800.0f;
  e.mRpm = 800.0f * kRadPerSecToRpm;
  float t = e.Update(1.0f, 1.0f, 0.0f, 0.0f, 0.01375f);
  EXPECT_FLOAT_EQ(e.mClutchTorque, 1000.0f);
  EXPECT_FLOAT_EQ(t, 1000.0f / e.mRatios[2]);
}

struct CutCase {
  const char* name;
  uint8_t fuelDepletion;
  float fuel;
  float powerCut;
  uint32_t cutOff;
  bool idleFloor;
};

class EngineCuts : public ::testing::TestWithParam<CutCase> {};

TEST_P(EngineCuts, TorqueAndIdle) {
  const CutCase& c = GetParam();
  CPhysicsCarEngine e = MakeEngine();
  e.mFuel = c.fuel;
  e.mPowerCut = c.powerCut;
  e.mCutOff[1] = c.cutOff;
  // About 1910 rpm, below the floor. One step at full torque adds only about 24 rad/s, so ending
  // at 209.44 shows that the floor acted.
  e.mCrankSpeed = 100.0f;
  e.mRpm = 100.0f * kRadPerSecToRpm;
  e.Update(1.0f, 0.0f, 0.0f, 0.0f, 0.01375f, c.fuelDepletion);
  if (c.idleFloor) {
    EXPECT_FLOAT_EQ(e.mCrankSpeed, 209.439514f) << c.name;
  } else {
    // No torque and no floor: only the crank drag acts.
    EXPECT_LT(e.mCrankSpeed, 100.0f) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineCuts,
                         ::testing::Values(CutCase{"powercut1", 0, 50.0f, 1.0f, 0, false},
                                           CutCase{"nofuel", 1, 0.0f, 0.0f, 0, false},
                                           CutCase{"fuelled", 1, 5.0f, 0.0f, 0, true},
                                           CutCase{"cutoffIdles", 0, 5.0f, 0.0f, 1, true}));

TEST(EngineBounds, GearOutsideTheTableDeliversNothing) {
  CPhysicsCarEngine e;
  // With the offset of one, -2 and 8 fall just outside slots 0 to 8, and -128 is the lowest value
  // an int8_t holds.
  for (int gear : {-2, 8, 100, -128}) {
    e.Reset();
    e.mGear = static_cast<int8_t>(gear);
    EXPECT_EQ(e.Ratio(), 0.0f) << gear;
    EXPECT_EQ(e.Update(1.0f, 1.0f, 100.0f, 0.0f, 0.33f / 24.0f), 0.0f) << gear;
    EXPECT_TRUE(std::isfinite(e.mCrankSpeed));
  }
  e.mGear = 7;  // the seventh slot is the last one
  EXPECT_EQ(e.Ratio(), e.mRatios[8]);
}

}  // namespace

namespace {

// A setup's seven forward ratios fill first .. seventh gear; reverse and neutral keep theirs.
TEST(EngineGearing, ForwardRatiosFillTheForwardGearSlots) {
  CPhysicsCarEngine e = MakeEngine();
  const float reverse = e.mRatios[0];
  const float forward[7] = {0.16f, 0.19f, 0.22f, 0.25f, 0.28f, 0.3f, 0.34f};
  e.SetForwardGearRatios(7, forward);
  EXPECT_EQ(e.mRatios[0], reverse);
  EXPECT_LT(e.mRatios[0], 0.0f);
  EXPECT_EQ(e.mRatios[1], 0.0f);
  for (int gear = 1; gear <= 7; ++gear) {
    e.mGear = static_cast<int8_t>(gear);
    EXPECT_EQ(e.Ratio(), forward[gear - 1]) << gear;
  }
  EXPECT_EQ(e.mForwardGears, 7);
  // A shorter box leaves the higher slots and counts only its own gears.
  const float five[5] = {0.2f, 0.22f, 0.24f, 0.26f, 0.28f};
  // Five ratios fill slots 2 to 6, so slot 7 keeps 0.3, the sixth ratio of the earlier call.
  e.SetForwardGearRatios(5, five);
  EXPECT_EQ(e.mForwardGears, 5);
  EXPECT_EQ(e.mRatios[6], 0.28f);
  EXPECT_EQ(e.mRatios[7], 0.3f);
  // More than seven ratios: the eighth has no slot.
  const float nine[9] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f};
  e.SetForwardGearRatios(9, nine);
  EXPECT_EQ(e.mForwardGears, 7);
  EXPECT_EQ(e.mRatios[8], 0.7f);
  EXPECT_EQ(e.mRatios[0], reverse);
}

}  // namespace
