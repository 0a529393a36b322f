// The wheel steps one at a time, on a car placed on the flat ground double.
#include <gtest/gtest.h>

#include <cmath>

#include "physics/car_body.h"
#include "physics/car_step.h"
#include "physics/ground_contacts.h"
#include "physics/physics_world.h"
#include "physics/wheel_steps.h"
#include "tests/physics/physics_test_support.h"

namespace {

using physicstest::PlacedCar;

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

// Inside each sub-step, right after the tyre friction (the chassis hook runs after it): every
// touching wheel's mean friction force against the limit Fmax = ground friction x load x grip,
// times the track grip factor on the track surface.
class FrictionProbe : public GroundContactPasses {
 public:
  void ChassisContactForces(PhysicsCar& car, float) override {
    for (int i = 0; i < kWheelsPerCar; ++i) {
      const PhysicsWheel& w = car.mWheels[i];
      if (!w.Touching() || w.mGroundSeparating) continue;
      float limit = w.mGroundFriction * w.mLoad * w.mGrip;
      if ((w.mSurface & 0xFF) == 0) limit *= car.mTrackGripFactor;
      const float force = Length(car.mTyreForce[i]);
      EXPECT_GT(limit, 0.0f) << "wheel " << i << ", sub-step " << mSubSteps;
      EXPECT_LE(force, limit * (1.0f + 1e-5f)) << "wheel " << i << ", sub-step " << mSubSteps;
      if (w.mSliding) {
        // Sliding: one slice at least was held at the limit, and no slice pulls the other way, so
        // the mean over the three slices is at least a third of it.
        EXPECT_GE(force, limit / 3.0f * (1.0f - 1e-5f)) << "wheel " << i << ", sub-step " << mSubSteps;
        if (i >= 2) ++mRearSliding;
      }
    }
    ++mSubSteps;
  }
  int mSubSteps = 0;
  int mRearSliding = 0;
};

TEST(WheelSteps, FrictionNeverExceedsLimitWhileSpinningUp) {
  Rig r;
  FrictionProbe probe;
  r.world.SetCollisionPasses(&probe);
  r.Tick(12);
  r.car.mThrottle = 1.0f;
  r.car.mEngine.mGear = 1;
  r.Tick(24 * 2);
  r.world.SetCollisionPasses(nullptr);
  EXPECT_EQ(probe.mSubSteps, 3 * (12 + 24 * 2));
  // Full throttle in first gear spins the driven wheels up against their limit.
  EXPECT_GT(probe.mRearSliding, 0);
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
  physicstest::MakeLooseWheel(wheel, V4(0, 0.36f, 0), Vec4{});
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

// The brake against a spinning wheel: torque B and no excess when B cannot stop it within the
// sub-step; the stopping torque and the rest as excess when it can. Always against the spin.
struct BrakeCase {
  float spin;         // about the wheel's z axis, rad/s
  float brakeTorque;  // the car's front brake torque now, N m
  bool stops;         // B >= S
};
class Brakes : public ::testing::TestWithParam<BrakeCase> {};

TEST_P(Brakes, AgainstTheSpinAtMostWhatStopsIt) {
  const BrakeCase c = GetParam();
  PhysicsCar car;
  PlacedCar(car);
  car.mFrontBrakeTorqueNow = c.brakeTorque;
  car.mRearBrakeTorqueNow = 0.0f;
  PhysicsWheel& w = car.mWheels[0];
  w.mTorque = Vec4{};
  const Vec4 z = w.mMatrix.r[2];
  w.mAngularVelocity = z * c.spin;
  ApplyBrakes(car, kDt);
  const float iz = 1.0f / Dot(z, Apply3(w.mInvWorldInertia, z));  // 2.64 about the axle
  const float stop = std::fabs(c.spin) * iz / kDt;
  const float b = c.brakeTorque + 10.0f;
  const float along = Dot(w.mBrakeTorque, z);
  // Against the spin.
  EXPECT_LT(along * c.spin, 0.0f);
  if (c.stops) {
    EXPECT_NEAR(std::fabs(along), stop, stop * 1e-4f);
    EXPECT_NEAR(Length(w.mBrakeExcess), b - stop, 1e-2f);
    EXPECT_LT(Dot(w.mBrakeExcess, z) * c.spin, 0.0f);
    // Integrated over the sub-step the wheel comes to rest, it is not thrown the other way.
    const float after = c.spin + Dot(z, Apply3(w.mInvWorldInertia, w.mTorque)) * kDt;
    EXPECT_NEAR(after, 0.0f, 1e-3f);
  } else {
    EXPECT_NEAR(std::fabs(along), b, 1e-3f);
    EXPECT_EQ(LengthSq(w.mBrakeExcess), 0.0f);
  }
  // The failed brake gives only the 10 N m floor.
  w.mBrakeFailed = 1;
  w.mAngularVelocity = z * 1000.0f;
  ApplyBrakes(car, kDt);
  EXPECT_NEAR(Length(w.mBrakeTorque), 10.0f, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Cases, Brakes,
                         ::testing::Values(BrakeCase{100.0f, 1000.0f, false}, BrakeCase{-100.0f, 1000.0f, false},
                                           BrakeCase{1.0f, 1800.0f, true}, BrakeCase{-1.0f, 1800.0f, true}));

TEST(Suspension, ForceIsBoundedAndOnlyAlongTheChassisY) {
  PhysicsCar car;
  PlacedCar(car);
  // The wheel far beyond its mount with a huge spring: the force is cut to 10000 N.
  car.mSetup.mFrontSpring = 1e9f;
  car.mSetup.mFrontDamper = 0.0f;
  PhysicsWheel& w = car.mWheels[0];
  w.mMatrix.r[3] = car.MountWorld(0) + V4(0, 0.5f, 0, 1);
  w.mMatrix.r[3].w = 1.0f;
  for (PhysicsWheel& x : car.mWheels) x.mForce = Vec4{};
  car.mChassis.mForce = Vec4{};
  ApplySuspension(car, kDt);
  EXPECT_LE(Length(car.mSuspensionForce[0]), 10000.0f * (1.0f + 1e-6f));
  EXPECT_NEAR(car.mSuspensionForce[0].x, 0.0f, 1e-3f);
  EXPECT_NEAR(car.mSuspensionForce[0].z, 0.0f, 1e-3f);
  // Equal and opposite on wheel and chassis.
  EXPECT_NEAR(w.mForce.y, -car.mSuspensionForce[0].y, 1e-2f);
  // A broken-off wheel gets no spring force.
  car.mWheels[1].mAttached = 0;
  car.mWheels[1].mForce = Vec4{};
  car.mSuspensionForce[1] = V4(1, 2, 3);
  ApplySuspension(car, kDt);
  EXPECT_EQ(LengthSq(car.mWheels[1].mForce), 0.0f);
}

TEST(GaussJordan, SizesOutsideTheSystemAreRefused) {
  float m[4] = {1, 0, 0, 1};
  EXPECT_FALSE(InvertGaussJordan(m, 0));
  EXPECT_FALSE(InvertGaussJordan(m, 21));
  EXPECT_EQ(m[0], 1.0f);
  EXPECT_TRUE(InvertGaussJordan(m, 2));
}

// Travel limits after integration: each axle's own pair, and the suspension part takes an impact
// only the first time in a row that a wheel off the track reaches a limit.
TEST(JointProjection, TravelLimitsPerAxleAndTheImpactLatch) {
  PhysicsCar car;
  car.Init(2);  // both damage switches on
  Mat4 m = Identity4();
  m.r[3] = V4(0, 1.0f, 0, 1);
  car.Place(m, V4(0, -3.0f, 0));
  car.SetTravelLimits(0.10f, -0.02f, 0.05f, -0.01f);
  const Vec4 y = car.mChassis.mMatrix.r[1];
  auto lift = [&](int wheel, float u) {
    PhysicsWheel& w = car.mWheels[wheel];
    w.mMatrix.r[3] = car.MountWorld(wheel) + y * u;
    w.mMatrix.r[3].w = 1.0f;
  };
  auto height = [&](int wheel) { return Dot(car.mWheels[wheel].Position() - car.MountWorld(wheel), y); };
  for (PhysicsWheel& w : car.mWheels) {
    w.mSurface = 3;  // gravel
    w.mGroundPoint = w.Position() - V4(0, 0.33f, 0);
    w.mGroundNormal = V4(0, 1, 0);
  }
  lift(0, 0.08f);   // within the front pair
  lift(2, 0.08f);   // beyond the rear bump
  lift(3, -0.05f);  // beyond the rear droop
  ProjectWheelJoints(car);
  EXPECT_NEAR(height(0), 0.08f, 1e-5f);
  EXPECT_NEAR(height(2), 0.05f, 1e-5f);
  EXPECT_NEAR(height(3), -0.01f, 1e-5f);
  const float damage2 = car.WheelPart(2).mDamage;
  EXPECT_GT(damage2, 0.0f);
  EXPECT_EQ(car.WheelPart(0).mDamage, 0.0f);
  EXPECT_EQ(car.mDamageChanged, 1u);
  // Still at the limit in the next pass: no second impact.
  lift(2, 0.08f);
  ProjectWheelJoints(car);
  EXPECT_EQ(car.WheelPart(2).mDamage, damage2);
  // Back within the limits, then at the limit again: a new impact.
  lift(2, 0.02f);
  ProjectWheelJoints(car);
  lift(2, 0.08f);
  ProjectWheelJoints(car);
  EXPECT_GT(car.WheelPart(2).mDamage, damage2);
  // On the track surface a limit does no damage.
  const float damage3 = car.WheelPart(3).mDamage;
  car.mWheels[3].mSurface = 0;
  lift(3, 0.0f);
  ProjectWheelJoints(car);
  lift(3, -0.05f);
  ProjectWheelJoints(car);
  EXPECT_EQ(car.WheelPart(3).mDamage, damage3);
}

}  // namespace
