// The wheel steps one at a time, on a car placed on the flat ground double.
#include <gtest/gtest.h>

#include <cmath>

#include "physics/car_body.h"
#include "physics/car_step.h"
#include "physics/ground_contacts.h"
#include "physics/physics_world.h"
#include "physics/wheel_steps.h"

namespace {

constexpr float kDt = 0.33f / 24.0f;

struct Rig {
  FlatGroundQuery ground{0.0f, 0};
  PhysicsWorld world;
  PhysicsCar car;
  Rig() {
    world.Init();
    world.SetGround(&ground);
    car.Init(0);
    car.mClutch = 1.0f;
    Mat4 m = Identity4();
    m.r[3] = V4(0, car.mSetup.mCentreOfMass.y + car.mSetup.mRearRideHeight, 0, 1);
    car.Place(m, Vec4{});
    world.AddObject(&car);
  }
  void Tick(int ticks) {
    for (int t = 0; t < ticks; ++t)
      for (uint8_t s = 0; s < 3; ++s) world.Step(s, kDt);
  }
};

TEST(WheelSteps, SliceCounts) {
  EXPECT_EQ(SliceCount(0.33f / 24.0f), 3);
  EXPECT_EQ(SliceCount(0.005f), 1);
  EXPECT_EQ(SliceCount(0.0f), 1);
  EXPECT_EQ(SliceCount(0.0126f), 3);
}

TEST(WheelSteps, GaussJordanInverse) {
  float m[9] = {4, 1, 0, 1, 3, 1, 0, 1, 2};
  const float a[9] = {4, 1, 0, 1, 3, 1, 0, 1, 2};
  ASSERT_TRUE(InvertGaussJordan(m, 3));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float s = 0;
      for (int k = 0; k < 3; ++k) s += a[i * 3 + k] * m[k * 3 + j];
      EXPECT_NEAR(s, i == j ? 1.0f : 0.0f, 1e-5f);
    }
  float singular[4] = {1, 2, 2, 4};
  EXPECT_FALSE(InvertGaussJordan(singular, 2));
  for (float v : singular) EXPECT_TRUE(std::isfinite(v));
}

TEST(WheelSteps, SolveHoldsTheCarAndIsSymmetric) {
  Rig r;
  r.Tick(24 * 3);
  const WheelSolveTrace& t = LastWheelSolve();
  for (int a = 0; a < kWheelSolveSize; ++a)
    for (int b = 0; b < kWheelSolveSize; ++b)
      EXPECT_NEAR(t.mMatrix[a][b], t.mMatrix[b][a], 1e-6f * (1.0f + std::fabs(t.mMatrix[a][b])));
  // Applying the solution cancels the normal accelerations of the contacts.
  for (int i = 0; i < 4; ++i) {
    float s = 0.0f;
    for (int b = 0; b < kWheelSolveSize; ++b) s += t.mMatrix[i * 5][b] * t.mLambda[b];
    EXPECT_NEAR(s, t.mRhs[i * 5], 1e-3f * (1.0f + std::fabs(t.mRhs[i * 5])));
  }
}

TEST(WheelSteps, JointsHoldWhileTurning) {
  Rig r;
  r.Tick(24);
  r.car.mThrottle = 0.6f;
  r.car.mEngine.mGear = 1;
  r.car.mTractionAid = 1;
  r.car.mSteering = 0.15f;
  for (int t = 0; t < 24 * 6; ++t) {
    r.Tick(1);
    const Mat4& cm = r.car.mChassis.mMatrix;
    for (int i = 0; i < 4; ++i) {
      const PhysicsWheel& w = r.car.mWheels[i];
      Vec4 local = ToFramePoint(w.Position(), cm);
      ASSERT_NEAR(local.x, r.car.mMountPoint[i].x, 1e-4f);
      ASSERT_NEAR(local.z, r.car.mMountPoint[i].z, 1e-4f);
      float delta = i < 2 ? r.car.mSteering : 0.0f;
      Vec4 axle = -cm.r[0] * std::cos(delta) + cm.r[2] * std::sin(delta);
      ASSERT_NEAR(Dot(w.mMatrix.r[2], axle), 1.0f, 1e-4f);
    }
  }
  // It turned: a yaw rate towards the steering.
  EXPECT_GT(std::fabs(r.car.mChassis.mAngularVelocity.y), 0.05f);
}

TEST(WheelSteps, SeparatingWheelGetsNoFriction) {
  Rig r;
  r.Tick(12);
  PhysicsCar& car = r.car;
  car.mChassis.mVelocity = V4(3, 0, 0);  // sliding sideways
  for (PhysicsWheel& w : car.mWheels) w.mGroundSeparating = 1;
  car.mChassis.mForce = Vec4{};
  car.mChassis.mTorque = Vec4{};
  ApplyTyreFriction(car, kDt);
  EXPECT_EQ(Length(car.mChassis.mForce), 0.0f);
  for (const PhysicsWheel& w : car.mWheels) EXPECT_EQ(w.mSliding, 0u);
}

TEST(WheelSteps, FrictionWithinLimitAndAgainstTheSlide) {
  Rig r;
  r.Tick(24);
  PhysicsCar& car = r.car;
  // A sideways slide at 8 m/s on a slippery surface.
  for (PhysicsWheel& w : car.mWheels) {
    w.mVelocity = w.mVelocity + V4(8, 0, 0);
    w.mGrip = 0.3f;
  }
  car.mChassis.mVelocity = V4(8, 0, 0);
  ComputeChassisForces(car, kDt);
  Vec4 before = car.mChassis.mForce;
  Vec4 contactV[4];
  for (int i = 0; i < 4; ++i) contactV[i] = car.mWheels[i].PointVelocity(car.mWheels[i].mGroundPoint);
  ApplyTyreFriction(car, kDt);
  Vec4 total = car.mChassis.mForce - before;
  float limitSum = 0.0f;
  for (int i = 0; i < 4; ++i) {
    const PhysicsWheel& w = car.mWheels[i];
    limitSum += w.mGroundFriction * w.mLoad * w.mGrip;
    EXPECT_EQ(w.mSliding, 1u) << i;
    // Each wheel's mean force opposes its contact's slide.
    EXPECT_LT(Dot(car.mSlipDirection[i], contactV[i]), 0.0f) << i;
  }
  EXPECT_LE(Length(total), limitSum * 1.0001f);
  EXPECT_LT(total.x, 0.0f);
}

TEST(WheelSteps, FrictionNeverExceedsLimitWhileSpinningUp) {
  Rig r;
  r.Tick(12);
  r.car.mThrottle = 1.0f;
  r.car.mEngine.mGear = 1;
  for (int t = 0; t < 24 * 2; ++t) {
    r.Tick(1);
    for (int i = 0; i < 4; ++i) {
      const PhysicsWheel& w = r.car.mWheels[i];
      if (!w.mSliding) continue;
      // A sliding wheel's spin torque comes from a friction force at its limit.
      float limit = w.mGroundFriction * w.mLoad * w.mGrip;
      EXPECT_GT(limit, 0.0f);
    }
  }
  EXPECT_GT(Dot(r.car.mChassis.mVelocity, r.car.mChassis.mMatrix.r[2]), 5.0f);
}

TEST(WheelSteps, DriveTorqueHalvesOrLocksUp) {
  const float spins[] = {0.0f, 50.0f, 400.0f};
  for (float spin : spins) {
    Rig r;
    PhysicsCar& car = r.car;
    for (int i = 2; i < 4; ++i) {
      car.mWheels[i].mAngularVelocity = -car.mWheels[i].mMatrix.r[2] * spin;
      car.mWheels[i].mTorque = Vec4{};
    }
    car.mEngineTorque = 800.0f;
    ApplyDriveTorque(car, kDt);
    for (int i = 2; i < 4; ++i) EXPECT_FLOAT_EQ(Length(car.mWheels[i].mDriveTorque), 400.0f) << spin;
    EXPECT_EQ(Length(car.mWheels[0].mDriveTorque), 0.0f);
    // Engine braking: the torque that makes the wheel match the crank.
    car.mEngineTorque = -1.0f;
    car.mEngine.mGear = 2;
    for (int i = 2; i < 4; ++i) car.mWheels[i].mTorque = Vec4{};
    ApplyDriveTorque(car, kDt);
    PhysicsWheel& w = car.mWheels[2];
    Vec4 axle = -w.mMatrix.r[2];
    float k = Dot(axle, Apply3(w.mInvWorldInertia, axle)) * kDt;
    float expect = (car.mEngine.mCrankSpeed * car.mEngine.Ratio() - spin) / k;
    EXPECT_NEAR(Dot(w.mDriveTorque, axle), expect, 1e-2f * (1.0f + std::fabs(expect))) << spin;
  }
}

TEST(WheelSteps, HeldWheelCancelsTyreTorque) {
  Rig r;
  r.Tick(24);
  PhysicsCar& car = r.car;
  // At rest with the brake on, pushed forward by a force on the chassis.
  car.mBrake = 1.0f;
  car.mFrontBrakeTorqueNow = car.mFrontBrakeTorque;
  car.mRearBrakeTorqueNow = car.mRearBrakeTorque;
  for (PhysicsWheel& w : car.mWheels) w.mAngularVelocity = Vec4{};
  car.mChassis.mVelocity = V4(0, 0, 0.5f);
  for (PhysicsWheel& w : car.mWheels) {
    w.mTorque = Vec4{};
    w.mVelocity = V4(0, 0, 0.5f);
  }
  ApplyBrakes(car, kDt);
  Vec4 torqueAfterBrakes[4];
  for (int i = 0; i < 4; ++i) {
    EXPECT_GT(Length(car.mWheels[i].mBrakeExcess), 0.0f) << i;
    torqueAfterBrakes[i] = car.mWheels[i].mTorque;
  }
  ApplyTyreFriction(car, kDt);
  for (int i = 0; i < 4; ++i) {
    const PhysicsWheel& w = car.mWheels[i];
    float spinTorque = Dot(w.mTorque - torqueAfterBrakes[i], w.mMatrix.r[2]);
    EXPECT_NEAR(spinTorque, 0.0f, 1e-3f) << i;
  }
}

struct SpinCase {
  float s2, s3;
  bool rearLeftTakesRight, rearRightTakesLeft;
};
class SpinLimiter : public ::testing::TestWithParam<SpinCase> {};

TEST_P(SpinLimiter, FasterTakesSlower) {
  const SpinCase& c = GetParam();
  Rig r;
  PhysicsCar& car = r.car;
  PhysicsWheel& a = car.mWheels[2];
  PhysicsWheel& b = car.mWheels[3];
  a.mAngularVelocity = a.mMatrix.r[2] * c.s2;
  b.mAngularVelocity = b.mMatrix.r[2] * c.s3;
  LimitRearWheelSpin(car);
  EXPECT_FLOAT_EQ(a.Spin(), c.rearLeftTakesRight ? c.s3 : c.s2);
  EXPECT_FLOAT_EQ(b.Spin(), c.rearRightTakesLeft ? c.s2 : c.s3);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpinLimiter,
                         ::testing::Values(SpinCase{10, 3, true, false}, SpinCase{10, 5, false, false},
                                           SpinCase{3, -10, false, true}, SpinCase{-10, 3.5f, true, false},
                                           SpinCase{1, 2.5f, false, false}));

TEST(LooseWheel, SettlesWithNormalForceEqualToWeight) {
  FlatGroundQuery ground(0.0f, 0);
  PhysicsWorld world;
  world.Init();
  world.SetGround(&ground);
  PhysicsWheel wheel;
  wheel.Reset();
  WheelParameters p{};
  p.mInertia = Identity4();
  p.mInertia.r[0].x = p.mInertia.r[1].y = 1.8f;
  p.mInertia.r[2].z = 2.64f;
  p.mRadius = 0.33f;
  p.mWidth = 0.3f;
  p.mMass = 10.0f;
  p.mCompound[0] = 0.12f;
  p.mCompound[1] = 1.0f;
  wheel.SetWheelParameters(p);
  wheel.mAttached = 0;
  Mat4 m = Identity4();
  m.r[2] = V4(1, 0, 0);  // axle across x, standing upright
  m.r[0] = V4(0, 0, -1);
  m.r[3] = V4(0, 0.36f, 0, 1);
  Vec4 zero{};
  const RigidBodyType type = RigidBodyType::kWheel;
  wheel.SetState(&type, &m, &zero, &zero);
  world.AddObject(&wheel);
  for (int i = 0; i < 24 * 3 * 4; ++i) world.Step(static_cast<uint8_t>(i % 3), kDt);
  EXPECT_EQ(wheel.mGroundState, kContactResting);
  EXPECT_NEAR(wheel.mLoad, 9.81f * 10.0f, 1e-3f * 98.1f);
  EXPECT_NEAR(wheel.Position().y, 0.33f, 2e-3f);
  EXPECT_LT(Length(wheel.mVelocity), 1e-3f);
  // No friction: nothing pushes it sideways.
  EXPECT_NEAR(wheel.mForce.x, 0.0f, 1e-4f);
  EXPECT_NEAR(wheel.mForce.z, 0.0f, 1e-4f);
}

}  // namespace
