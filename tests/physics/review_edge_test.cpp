// Edge cases of the wheel steps, the setters, the engine bounds and the debris contacts that the
// other suites do not reach.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "physics/ai_car.h"
#include "physics/car_body.h"
#include "physics/car_step.h"
#include "physics/cuboid.h"
#include "physics/ground_contacts.h"
#include "physics/physics_world.h"
#include "physics/wheel_steps.h"

namespace {

constexpr float kDt = 0.33f / 24.0f;

PhysicsCar& PlacedCar(PhysicsCar& car) {
  car.Init(0);
  Mat4 m = Identity4();
  m.r[3] = V4(0, 1.0f, 0, 1);
  car.Place(m, Vec4{});
  return car;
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

TEST(Setters, SuspensionSettersKeepTheWheelsAndTheChassis) {
  PhysicsCar car;
  PlacedCar(car);
  PhysicsWheel& w = car.mWheels[2];
  // What the tyre set and the race have given the wheel.
  w.mTemperature = 97.0f;
  w.mRadius = 0.31f;
  car.mChassis.mMass = 650.0f;  // fuel on board
  const Vec4 mountBefore = car.mMountPoint[0];
  car.SetRideHeights(0.03f, 0.05f);
  EXPECT_EQ(w.mTemperature, 97.0f);
  EXPECT_EQ(w.mRadius, 0.31f);
  EXPECT_EQ(car.mChassis.mMass, 650.0f);
  EXPECT_NE(car.mMountPoint[0].y, mountBefore.y);  // the points follow the ride heights
  const float front[6] = {0, 0, 0, 0, 70000.0f, 2500.0f}, rear[6] = {0, 0, 0, 0, 80000.0f, 2600.0f};
  car.SetSprings(front, rear);
  EXPECT_EQ(w.mTemperature, 97.0f);
  EXPECT_EQ(car.mSetup.mFrontSpring, 70000.0f);
  EXPECT_EQ(car.mSetup.mRearDamper, 2600.0f);
  const float L = car.mSetup.mWheelbase, M = car.mSetup.mMass, Gz = car.mSetup.mCentreOfMass.z;
  const float wf = 9.81f * M - 9.81f * M * (L / 2 - Gz) / L;
  EXPECT_NEAR(car.mWheelReferenceCom[0].y - car.mMountPoint[0].y, wf / (2 * 70000.0f), 1e-6f);
  // The ride-height factors are set by SetRideHeights only; a spring change leaves them.
  EXPECT_FLOAT_EQ(car.mFrontRideFactor, 1.0f + 2.0f * (0.0425f - 0.03f));
  // The chassis parameters: the new mass reaches the chassis and the fuel pass's base, the wheels
  // stay.
  float block[25] = {};
  block[16] = 0.0f;
  block[17] = 0.28f;
  block[18] = -0.1f;
  block[20] = 3.0f;
  block[21] = 1.5f;
  block[22] = 1.4f;
  block[23] = 610.0f;
  block[24] = 0.45f;
  car.SetChassisParameters(block);
  EXPECT_EQ(car.mSetup.mWheelbase, 3.0f);
  EXPECT_EQ(car.mSetup.mFloor.x, 0.45f);
  EXPECT_EQ(car.mChassis.mMass, 610.0f);
  EXPECT_EQ(car.mChassis.mBaseMass, 610.0f);
  EXPECT_FLOAT_EQ(car.mCentreOfMass.z, -0.1f);
  EXPECT_FLOAT_EQ(car.mWheelReference[0].z, 1.5f);
  EXPECT_EQ(w.mRadius, 0.31f);
  EXPECT_EQ(w.mTemperature, 97.0f);
  // The chassis keeps its fixed inertia (the block's is not read).
  EXPECT_FLOAT_EQ(car.mChassis.mBodyInertia.r[0].x, 747.6f);
}

TEST(Setters, InitOfARegisteredCarLeavesItsWorld) {
  PhysicsWorld world;
  PhysicsCar car;
  car.Init(0);
  world.AddObject(&car);
  ASSERT_EQ(world.Count(), 1u);
  car.Init(0);
  EXPECT_EQ(world.Count(), 0u);
  EXPECT_EQ(car.mInWorld, 0u);
}

TEST(EngineBounds, GearOutsideTheTableDeliversNothing) {
  CPhysicsCarEngine e;
  for (int gear : {-2, 8, 100, -128}) {
    e.Reset();
    e.mGear = static_cast<int8_t>(gear);
    EXPECT_EQ(e.Ratio(), 0.0f) << gear;
    EXPECT_EQ(e.Update(1.0f, 1.0f, 100.0f, 0.0f, kDt), 0.0f) << gear;
    EXPECT_TRUE(std::isfinite(e.mCrankSpeed));
  }
  e.mGear = 7;  // the seventh slot is the last one
  EXPECT_EQ(e.Ratio(), e.mRatios[8]);
}

TEST(GaussJordan, SizesOutsideTheSystemAreRefused) {
  float m[4] = {1, 0, 0, 1};
  EXPECT_FALSE(InvertGaussJordan(m, 0));
  EXPECT_FALSE(InvertGaussJordan(m, 21));
  EXPECT_EQ(m[0], 1.0f);
  EXPECT_TRUE(InvertGaussJordan(m, 2));
}

TEST(AICarFrame, NotANumberSpeedDoesNotBreakTheWheelAngle) {
  PhysicsAICar car;
  Mat4 m = Identity4();
  m.r[3] = V4(0, 0.5f, 0, 1);
  car.Place(m, Vec4{});
  car.mChassis.mVelocity = V4(0, 0, std::numeric_limits<float>::quiet_NaN());
  car.UpdateFrame();
  for (float a : car.mWheelSpinAngle) EXPECT_TRUE(std::isfinite(a));
  car.mChassis.mVelocity = V4(0, 0, 3e38f);
  car.UpdateFrame();
  for (float a : car.mWheelSpinAngle) EXPECT_TRUE(std::isfinite(a));
}

// Debris against a barrier and against another body: the push into the contact is cancelled;
// pulling away marks the contact separating and applies nothing.
TEST(CuboidContacts, BarrierAndBodyPushBackOnlyWhenPressed) {
  PhysicsCuboid box;
  box.SetBox(4.0f, V4(0.2f, 0.2f, 0.2f));
  Mat4 m = Identity4();
  m.r[3] = V4(0, 5, 0, 1);
  const RigidBodyType type = RigidBodyType::kDebris;
  Vec4 zero{};
  box.SetState(&type, &m, &zero, &zero);
  box.SaveState();
  // A barrier to the +x side (normal -x, into the box) while the box falls: gravity has no part
  // into it, so it separates.
  box.mBarrierSlot.mState = 2;
  box.mBarrierSlot.mPoint = V4(0.2f, 5, 0, 1);
  box.mBarrierSlot.mNormal = V4(-1, 0, 0);
  box.PreStep(0, V4(0, -9.81f, 0), kDt);
  EXPECT_EQ(box.mBarrierSlot.mSeparating, 1u);
  EXPECT_NEAR(box.mForce.x, 0.0f, 1e-4f);
  // A barrier below (normal +y): it carries the weight.
  box.mBarrierSlot.mSeparating = 0;
  box.mBarrierSlot.mPoint = V4(0, 4.8f, 0, 1);
  box.mBarrierSlot.mNormal = V4(0, 1, 0);
  box.PreStep(0, V4(0, -9.81f, 0), kDt);
  EXPECT_EQ(box.mBarrierSlot.mSeparating, 0u);
  EXPECT_NEAR(box.mForce.y, 0.0f, 1e-3f);
  // Another body underneath instead, at rest: the same support.
  PhysicsRigidBody other(RigidBodyType::kChassis);
  MassProperties p{100.0f, Identity4()};
  other.SetMassProperties(&p);
  other.SaveState();
  box.mBarrierSlot.mState = 0;
  box.mBodySlot.mState = 2;
  box.mBodySlot.mpOther = &other;
  box.mBodySlot.mPoint = V4(0, 4.8f, 0, 1);
  box.mBodySlot.mNormal = V4(0, 1, 0);
  box.PreStep(0, V4(0, -9.81f, 0), kDt);
  EXPECT_EQ(box.mBodySlot.mSeparating, 0u);
  EXPECT_NEAR(box.mForce.y, 0.0f, 1e-3f);
  EXPECT_TRUE(std::isfinite(box.mTorque.x));
}

}  // namespace

namespace {

TEST(WorldInit, ListedBodiesAreToldTheyLeft) {
  PhysicsWorld world;
  PhysicsRigidBody a(RigidBodyType::kPlain), b(RigidBodyType::kPlain);
  world.AddObject(&a);
  world.AddObject(&b);
  world.Init();
  EXPECT_EQ(world.Count(), 0u);
  EXPECT_EQ(a.mInWorld, 0u);
  EXPECT_EQ(b.mInWorld, 0u);
  EXPECT_EQ(world.Object(0), nullptr);
  // A step over the emptied world only advances the time.
  world.Step(0, 0.25f);
  EXPECT_FLOAT_EQ(world.mWorldTime, 0.25f);
}

}  // namespace

namespace {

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

namespace {

TEST(ChassisForces, ALooseWheelOnTheGroundIsNotTheCarTouching) {
  PhysicsCar car;
  car.Init(0);
  Mat4 m = Identity4();
  m.r[3] = V4(0, 5, 0, 1);
  car.Place(m, V4(0, 0, 60));
  car.mWheels[1].mAttached = 0;
  car.mWheels[1].mGroundState = kContactResting;
  ComputeChassisForces(car, kDt);
  EXPECT_EQ(car.mFrontDownforce, 0.0f);
  EXPECT_EQ(car.mDragForce, 0.0f);
  car.mWheels[0].mGroundState = kContactResting;
  ComputeChassisForces(car, kDt);
  EXPECT_GT(car.mDragForce, 0.0f);
}

}  // namespace
