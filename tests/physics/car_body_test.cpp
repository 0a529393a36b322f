/*
 * Exercises the car body code from isolated part-damage calls up to a car stepped by a
 * PhysicsWorld. Tests of setters and force passes call Init and then drive the car's own fields
 * directly. Tests that depend on world settings register the car with AddObject first, because
 * PostSubStep takes tyre wear, wetness and grip from the world that holds the car. Full-motion
 * tests also give the world a flat ground, place the car, and call Step with a sub-step index
 * cycling through 0, 1 and 2. Expected values are mostly recomputed from the car's setup, so
 * changing a default does not by itself break them.
 */
#include "physics/car_body.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "physics/car_step.h"
#include "physics/ground_contacts.h"
#include "physics/physics_world.h"
#include "tests/physics/physics_test_support.h"

namespace {

using physicstest::PlacedCar;

// 0.33 / 24 is 0.01375 s, passed to each single sub-step, so one cycle of three covers 0.04125 s.
constexpr float kDt = 0.33f / 24.0f;

// The layout is fixed: four wheels of 18 words fill 0 to 71, the chassis takes 72 to 89 and the
// head 90 to 107. Detaching a wheel must not change the size or move a later block, since readers
// find each body by its offset.
TEST(CarBody, StateIs108WordsWhateverIsAttached) {
  PhysicsCar car;
  car.Init(0);
  EXPECT_EQ(car.GetStateSize(), 108u);
  car.mWheels[1].mAttached = 0;
  EXPECT_EQ(car.GetStateSize(), 108u);
  float s[112];
  // The filler makes an unwritten slot visible: word 18, the first of detached wheel 1, must still
  // hold -777 after the copy.
  for (float& f : s) f = -777.0f;
  // The expected values below come from the saved matrices, so the state is saved before it is
  // copied out.
  car.SaveState();
  car.StateToScratch(s);
  // Wheel 1's gap is skipped, not removed: the chassis still starts at word 72.
  EXPECT_EQ(s[18], -777.0f);
  EXPECT_FLOAT_EQ(s[72], car.mChassis.mSavedMatrix.r[3].x);
  EXPECT_FLOAT_EQ(s[90], car.mHead.mSavedMatrix.r[3].x);
  EXPECT_FLOAT_EQ(s[0], car.mWheels[0].mSavedMatrix.r[3].x);
}

TEST(CarBody, DamageSwitches) {
  struct Case {
    uint8_t damage;
    uint32_t body, suspension;
  } cases[] = {{0, 0, 0}, {1, 1, 0}, {2, 1, 1}, {7, 1, 1}};
  // Level 1 turns on body damage alone and level 2 adds the suspension. Level 7 shows that larger
  // values act like 2 and do not switch anything off again.
  for (const Case& c : cases) {
    PhysicsCar car;
    car.Init(c.damage);
    EXPECT_EQ(car.mBodyDamage, c.body) << int(c.damage);
    EXPECT_EQ(car.mSuspensionDamage, c.suspension) << int(c.damage);
  }
}

TEST(CarParts, ImpactLimitsAndRates) {
  CarPart parts[kCarPartCount];
  SetUpCarParts(parts);
  // Exactly the force limit on one axis does not break (strictly greater breaks).
  CarPart wing = parts[2];
  // Damage and breaking are judged separately here: 10000 N brings the damage to 1.0, yet the part
  // stays whole because the force equals its limit and does not exceed it. Each case works on a
  // copy, so the parts array keeps its initial state.
  EXPECT_FALSE(ApplyImpact(wing, V4(1e4f, 0, 0), wing.mCentre));
  EXPECT_EQ(wing.mBroken, 0u);
  EXPECT_NEAR(wing.mDamage, 1.0f, 1e-6f);  // 1e4 x 1e-4
  CarPart wing2 = parts[3];
  // 10001 N is just past the limit, so the call returns true and also raises both the broken flag
  // and the event flag.
  EXPECT_TRUE(ApplyImpact(wing2, V4(0, 0, 1.0001e4f), wing2.mCentre));
  EXPECT_EQ(wing2.mBroken, 1u);
  EXPECT_EQ(wing2.mEvent, 1u);
  // 1e6 N through a front suspension's centre adds 0.9 and does not break it.
  CarPart susp = parts[0];
  // The rate works out at 0.9e-6 per newton, so a second equal hit would bring the sum to 1.8,
  // which is why the next call has to clamp at 1.
  EXPECT_FALSE(ApplyImpact(susp, V4(1e6f, 0, 0), susp.mCentre));
  EXPECT_NEAR(susp.mDamage, 0.9f, 1e-5f);
  EXPECT_EQ(susp.mChanged, 1u);
  // A second one saturates at 1 and breaks; then further impacts are ignored.
  EXPECT_TRUE(ApplyImpact(susp, V4(1e6f, 0, 0), susp.mCentre));
  EXPECT_FLOAT_EQ(susp.mDamage, 1.0f);
  // False here means that nothing new broke, not that the part is whole: it was already broken by
  // the call before.
  EXPECT_FALSE(ApplyImpact(susp, V4(1e7f, 0, 0), susp.mCentre));
  // A resting contact breaks a suspension part at once (limits 0), and a body part only beyond.
  CarPart rest = parts[9];
  EXPECT_TRUE(ApplyContactDamage(rest, V4(0, 10, 0), rest.mCentre));
  CarPart body = parts[4];
  // A contact below the limit must add no damage at all, unlike an impact, which accumulates
  // damage even when it breaks nothing.
  EXPECT_FALSE(ApplyContactDamage(body, V4(0, 5e4f, 0), body.mCentre));
  EXPECT_FLOAT_EQ(body.mDamage, 0.0f);
  // A moment about the centre counts too.
  CarPart arm = parts[4];
  // A 100 N upward force, 1 m to the side of the centre, gives a moment of 100 N m. Force and
  // moment each add 0.01, so the damage is 0.02.
  ApplyImpact(arm, V4(0, 100, 0), arm.mCentre + V4(1, 0, 0));
  EXPECT_NEAR(arm.mDamage, 100 * 1e-4f + 100 * 1e-4f, 1e-6f);
}

TEST(CarParts, SetDamageAndBroken) {
  CarPart p{};
  // The damage value and the broken flag are kept in step from both sides. SetDamage clamps to 1
  // and breaks the part there, while SetBroken forces the damage to 0 or 1 to match the flag.
  SetDamage(p, 0.4f);
  EXPECT_FLOAT_EQ(p.mDamage, 0.4f);
  EXPECT_EQ(p.mBroken, 0u);
  SetDamage(p, 1.5f);
  EXPECT_FLOAT_EQ(p.mDamage, 1.0f);
  EXPECT_EQ(p.mBroken, 1u);
  SetBroken(p, 0);
  EXPECT_FLOAT_EQ(p.mDamage, 0.0f);
  EXPECT_EQ(p.mBroken, 0u);
  SetBroken(p, 1);
  EXPECT_FLOAT_EQ(p.mDamage, 1.0f);
  EXPECT_EQ(p.mEvent, 1u);
}

TEST(CarBody, SettersAndTiers) {
  PhysicsCar car;
  car.Init(0);
  // The lock is given in degrees and stored in radians, so 180 becomes about pi.
  car.SetSteeringLock(180.0f);
  EXPECT_NEAR(car.mSteeringLock, 3.1415f, 1e-4f);
  float before[kTorqueCurveMax];
  // The curve is copied before any tier is applied, so that the scaled torques can be compared
  // with the untouched ones.
  for (int i = 0; i < car.mEngine.mTorqueCurveCount; ++i) before[i] = car.mEngine.mTorqueCurve[i].mTorque;
  float rev = car.mEngine.mRevLimit;
  // Tier 2 is the neutral one. Tier 3 scales every torque point by 0.95 and leaves the rev limit
  // alone, while tier 0 raises the rev limit by 2 percent.
  car.ApplyTeamTier(2);
  for (int i = 0; i < car.mEngine.mTorqueCurveCount; ++i)
    EXPECT_FLOAT_EQ(car.mEngine.mTorqueCurve[i].mTorque, before[i]);
  car.ApplyTeamTier(3);
  for (int i = 0; i < car.mEngine.mTorqueCurveCount; ++i)
    EXPECT_FLOAT_EQ(car.mEngine.mTorqueCurve[i].mTorque, before[i] * 0.95f);
  EXPECT_FLOAT_EQ(car.mEngine.mRevLimit, rev);
  car.ApplyTeamTier(0);
  EXPECT_FLOAT_EQ(car.mEngine.mRevLimit, rev * 1.02f);
  // The factors grow as the car sits lower than 0.0425 m in front and 0.06 m behind. Here 0.0125 m
  // lower gives 1.025 at the front, and 0.01 m lower gives 1.02 at the rear.
  car.SetRideHeights(0.03f, 0.05f);
  EXPECT_FLOAT_EQ(car.mFrontRideFactor, 1.0f + 2.0f * (0.0425f - 0.03f));
  EXPECT_FLOAT_EQ(car.mRearRideFactor, 1.0f + 2.0f * (0.06f - 0.05f));
  const float front[6] = {0, 0, 0, 0, 0.7f, 0.2f}, rear[6] = {0, 0, 0, 0, 0.9f, 0.3f};
  car.SetWings(front, rear, V4(0, 0, 2), V4(0, 1, -2));
  // The repeated call is deliberate: each wing's drag (entry 5 of its array) must be added to the
  // default drag and not to the previous result. Accumulating would add 1.0 in place of 0.5.
  car.SetWings(front, rear, V4(0, 0, 2), V4(0, 1, -2));
  EXPECT_FLOAT_EQ(car.mSetup.mDrag.x, DefaultCarBaseSetup().mDrag.x + 0.2f + 0.3f);
  EXPECT_FLOAT_EQ(car.mSetup.mFrontWing.x, 0.7f);
}

TEST(CarBody, StaticGeometry) {
  PhysicsCar car;
  car.Init(0);
  const CarBaseSetup& s = car.mSetup;
  float L = s.mWheelbase, M = s.mMass, G = s.mCentreOfMass.z;
  // Static axle loads come from moments about the axles. With G at 0 each axle carries half the
  // weight, and a centre of mass further forward (larger G) takes load off the rear. Both loads
  // must add up to the full weight.
  float wr = 9.81f * M * (L / 2 - G) / L, wf = 9.81f * M - wr;
  // Each axle load is shared by two springs, so a wheel's reference point lies above its mount by
  // load / (2 x spring rate), the static deflection.
  EXPECT_NEAR(car.mWheelReferenceCom[0].y - car.mMountPoint[0].y, wf / (2 * s.mFrontSpring), 1e-6f);
  EXPECT_NEAR(car.mWheelReferenceCom[3].y - car.mMountPoint[3].y, wr / (2 * s.mRearSpring), 1e-6f);
  EXPECT_FLOAT_EQ(car.mChassis.mMass, M);
  EXPECT_FLOAT_EQ(car.mWheels[0].mRadius, s.mFrontRadius);
  EXPECT_FLOAT_EQ(car.mWheels[2].mMass, s.mRearWheelMass);
}

TEST(CarStep, OffTrackDrag) {
  PhysicsCar car;
  car.Init(0);
  PhysicsSettings settings;
  settings.mDrivingModel = 1;
  car.mWheels[0].mSurface = 2;
  car.mWheels[1].mSurface = 2;
  car.mBaseDragFactor = 0.0f;
  float fm = OffTrackDragFactor(car, settings);
  // 900 is the square of 30 m/s, so the factor itself is 2.5 for two wheels on surface 2 under
  // driving model 1.
  EXPECT_NEAR(900.0f * fm, 2250.0f, 1e-3f);
  settings.mDrivingModel = 0;
  // Under model 0 the share of wheels off the track is squared: two of four give 0.25, times 1.5
  // for surface 2, which makes 0.375.
  EXPECT_NEAR(OffTrackDragFactor(car, settings), 0.25f * 1.5f, 1e-6f);
  car.mWheels[2].mSurface = 5;
  // Three of four wheels give 9/16. The one wheel on surface 5 brings the multiplier to 2.0 for
  // the whole car, not to an average with the two on surface 2, so the result is 1.125.
  EXPECT_NEAR(OffTrackDragFactor(car, settings), 9.0f / 16.0f * 2.0f, 1e-6f);
  car.mBaseDragFactor = -58.0f;  // (58 - 8) x 0.1 = 5
  EXPECT_NEAR(OffTrackDragFactor(car, settings), 9.0f / 16.0f * 5.0f * 2.0f, 1e-5f);
  // The base drag factor is still -58 here, so the zero shows that it counts for nothing with
  // every wheel on surface 0.
  for (PhysicsWheel& w : car.mWheels) w.mSurface = 0;
  EXPECT_EQ(OffTrackDragFactor(car, settings), 0.0f);
}

TEST(CarStep, AirborneAndBackwardsHaveNoAero) {
  PhysicsCar car;
  car.Init(0);
  Mat4 m = Identity4();
  m.r[3] = V4(0, 5, 0, 1);
  car.Place(m, V4(0, 0, 60));
  // The car is placed 5 m up with no wheel in contact, so 60 m/s of forward speed must still
  // produce neither downforce nor drag.
  ComputeChassisForces(car, kDt);
  EXPECT_EQ(car.mFrontDownforce, 0.0f);
  EXPECT_EQ(car.mDragForce, 0.0f);
  EXPECT_NEAR(car.mChassis.mForce.z, 0.0f, 1e-3f);
  // Touching but driving backwards: forward speed floored at 0.
  for (PhysicsWheel& w : car.mWheels) w.mGroundState = kContactResting;
  car.mChassis.mVelocity = V4(0, 0, -30);
  ComputeChassisForces(car, kDt);
  EXPECT_EQ(car.mFrontDownforce, 0.0f);
  EXPECT_EQ(car.mDragForce, 0.0f);
  // Forwards: drag against the motion, scaled by 4 / attached wheels.
  car.mChassis.mVelocity = V4(0, 0, 30);
  ComputeChassisForces(car, kDt);
  float full = car.mDragForce;
  // 900 is the squared speed of 30 m/s, and mDrag.x is the setup's drag coefficient.
  EXPECT_NEAR(full, 0.7f * 900.0f * car.mSetup.mDrag.x, 1e-2f);
  car.mWheels[3].mAttached = 0;
  ComputeChassisForces(car, kDt);
  EXPECT_NEAR(car.mDragForce, full * 4.0f / 3.0f, 1e-2f);
}

TEST(CarStep, WearAndHeat) {
  PhysicsWorld world;
  PhysicsCar car;
  car.Init(0);
  // PostSubStep reads the tyre wear switch from the world's settings, which the test changes
  // further down.
  world.AddObject(&car);
  PhysicsWheel& w = car.mWheels[0];
  // Rolling at 25 degrees with no slip: heating only.
  w.mTemperature = 25.0f;
  w.mGroundState = kContactResting;
  w.mGroundVelocity = Vec4{};
  w.mGroundFriction = 1.0f;
  w.mAngularVelocity = V4(50, 0, 0);
  car.PostSubStep(kDt);
  // One pass adds 0.01375 x 0.0012 x 50, about 0.0008 degrees, so the tolerance has to be far
  // smaller than that to prove any heating.
  EXPECT_NEAR(w.mTemperature, 25.0f + kDt * 0.0012f * 50.0f, 1e-5f);
  // Off the ground it cools towards 25.
  w.mGroundState = 0;
  w.mTemperature = 90.0f;
  w.mAngularVelocity = Vec4{};
  car.PostSubStep(kDt);
  EXPECT_LT(w.mTemperature, 90.0f);
  EXPECT_GT(w.mTemperature, 25.0f);
  // Pressure follows the temperature.
  w.SetColdPressure(20.0f);
  w.mReferenceTemperature = 80.0f;
  w.mTemperature = 100.0f / (1.0f - 0.0f);
  // Cooling goes with the square of the excess over 25 degrees: at 100 it is 0.01375 x 0.00012 x
  // 75 x 75, about 0.0093. Starting that much higher lets the pressure be checked at 100.
  w.mTemperature = 100.0f + kDt * 0.00012f * 75.0f * 75.0f;  // cools back to 100 in the pass
  car.PostSubStep(kDt);
  // Pressure scales with absolute temperature, hence the 273.15 added to 100 and to the 80 degree
  // reference: 20 becomes about 21.13.
  EXPECT_NEAR(w.mPressure, 20.0f * 373.15f / 353.15f, 1e-3f);
  // No wear with TyreWear off.
  w.mGroundState = kContactResting;
  w.mGroundVelocity = V4(5, 0, 0);
  // The wheel slides at 5 m/s throughout, so the wear switch alone decides whether wear builds up.
  // One pass with it on is then enough.
  for (int i = 0; i < 100; ++i) car.PostSubStep(kDt);
  EXPECT_EQ(w.mWear, 0.0f);
  world.mSettings.mTyreWear = 1;
  car.PostSubStep(kDt);
  EXPECT_GT(w.mWear, 0.0f);
  // Fuel never goes below 0.
  car.mEngine.mFuel = 0.0001f;
  car.mEngine.mCrankSpeed = 1000.0f;
  car.PostSubStep(0.01375f);
  EXPECT_EQ(car.mEngine.mFuel, 0.0f);
  // Chassis mass is the base mass plus the fuel, so an empty tank must leave exactly the base
  // mass.
  EXPECT_FLOAT_EQ(car.mChassis.mMass, car.mChassis.mBaseMass);
  EXPECT_EQ(car.mDragFactor, 1.0f);
}

TEST(CarStep, TrackGripFromWetness) {
  PhysicsWorld world;
  PhysicsCar car;
  car.Init(0);
  world.AddObject(&car);
  world.mSettings.mCircuitWetness = 0.5f;
  car.mWheels[0].mCompound[2] = 0.6f;
  car.PostSubStep(kDt);
  // Wetness takes away grip in proportion to what the compound lacks: 1 - 0.6 = 0.4, times 0.5
  // wetness, leaves 0.8. With the multiply switch on, the track's grip level scales that result to
  // 0.96.
  EXPECT_NEAR(car.mTrackGripFactor, 1.0f - 0.5f * 0.4f, 1e-6f);
  world.mSettings.mTrackGripMultiply = 1;
  world.mSettings.mTrackGripLevel = 1.2f;
  car.PostSubStep(kDt);
  EXPECT_NEAR(car.mTrackGripFactor, 1.2f * 0.8f, 1e-6f);
}

TEST(CarStep, HoldKeepsTheCarInPlace) {
  FlatGroundQuery ground;
  PhysicsWorld world;
  world.Init();
  world.SetGround(&ground);
  PhysicsCar car;
  car.Init(0);
  Mat4 m = Identity4();
  // The extra 0.05 m starts the car above its resting height, so the fall can be told apart from
  // the hold on x and z.
  m.r[3] = V4(0, car.mSetup.mCentreOfMass.y + car.mSetup.mRearRideHeight + 0.05f, 0, 1);
  car.Place(m, Vec4{});
  world.AddObject(&car);
  car.mHold = 1;
  car.mThrottle = 1.0f;
  car.mClutch = 1.0f;
  car.mEngine.mGear = 1;
  float y0 = car.mChassis.Position().y;
  // 144 sub-steps, about 2 s with full throttle, are long enough for a car that is not held to
  // drift out of the tolerance.
  for (int i = 0; i < 24 * 3 * 2; ++i) world.Step(static_cast<uint8_t>(i % 3), kDt);
  Vec4 p = car.mChassis.Position();
  EXPECT_NEAR(p.x, 0.0f, 1e-3f);
  EXPECT_NEAR(p.z, 0.0f, 1e-3f);
  EXPECT_LT(p.y, y0);  // it dropped onto its wheels
  // No yaw: the heading stays.
  EXPECT_NEAR(car.mChassis.mAngularVelocity.y, 0.0f, 1e-4f);
  EXPECT_NEAR(car.mChassis.mMatrix.r[2].x, 0.0f, 1e-4f);
}

TEST(DriverHead, FollowsTheChassisWithinTheCones) {
  FlatGroundQuery ground;
  PhysicsWorld world;
  world.Init();
  world.SetGround(&ground);
  PhysicsCar car;
  car.Init(0);
  Mat4 m = Identity4();
  m.r[3] = V4(0, car.mSetup.mCentreOfMass.y + car.mSetup.mRearRideHeight, 0, 1);
  car.Place(m, V4(0, 0, 40));
  world.AddObject(&car);
  car.mBrake = 1.0f;
  for (int i = 0; i < 24 * 3 * 4; ++i) {
    world.Step(static_cast<uint8_t>(i % 3), kDt);
    const PhysicsDriverHead& h = car.mHead;
    // The same neck joint is computed through the head's matrix and through the chassis's, so
    // their distance is the error of the joint. It is checked after each sub-step because a brief
    // separation under braking would be lost in a final check.
    Vec4 neck = TransformPoint(h.mNeckInHead, h.mMatrix);
    Vec4 chassisNeck = TransformPoint(h.mHeadOffset + h.mNeckInHead, car.mChassis.mMatrix);
    ASSERT_LT(Length(neck - chassisNeck), 0.05f) << i;
    // These are cosines between matching axes: 0.85 allows about 32 degrees between the forward
    // axes, and 0.65 about 49 degrees between the up axes.
    ASSERT_GE(Dot(h.mMatrix.r[2], car.mChassis.mMatrix.r[2]), 0.85f - 1e-3f);
    ASSERT_GE(Dot(h.mMatrix.r[1], car.mChassis.mMatrix.r[1]), 0.65f - 1e-3f);
    ASSERT_TRUE(std::isfinite(h.mSmoothedForce.x));
  }
}

}  // namespace

namespace {

// The collision layer's chassis hooks run once per sub-step, inside the car's pre-step and
// hand-back.
class CountingPasses : public GroundContactPasses {
 public:
  void ChassisContactForces(PhysicsCar&, float) override { ++mForces; }
  void ChassisRestingTests(PhysicsCar&) override { ++mTests; }
  int mForces = 0, mTests = 0;
};

TEST(CarStep, ChassisHooksRunEverySubStep) {
  FlatGroundQuery ground;
  PhysicsWorld world;
  world.Init();
  world.SetGround(&ground);
  CountingPasses passes;
  world.SetCollisionPasses(&passes);
  PhysicsCar car;
  car.Init(0);
  Mat4 m = Identity4();
  m.r[3] = V4(0, 0.4f, 0, 1);
  car.Place(m, Vec4{});
  world.AddObject(&car);
  for (uint8_t s = 0; s < 3; ++s) world.Step(s, kDt);
  EXPECT_EQ(passes.mForces, 3);
  EXPECT_EQ(passes.mTests, 3);
  // The passes object is declared after the world and so is destroyed before it. Detaching it
  // keeps the world from holding a dangling pointer.
  world.SetCollisionPasses(nullptr);
}

}  // namespace

namespace {

TEST(CarBaseSetupRecord, ReadsExactlyOneFiniteRecord) {
  CarBaseSetup source = DefaultCarBaseSetup();
  // The four spare bytes keep the oversized read further down inside the array.
  unsigned char bytes[sizeof(CarBaseSetup) + 4] = {};
  std::memcpy(bytes, &source, sizeof(source));
  CarBaseSetup out{};
  ASSERT_TRUE(ReadCarBaseSetup(bytes, sizeof(CarBaseSetup), &out));
  EXPECT_EQ(std::memcmp(&out, &source, sizeof(out)), 0);
  CarBaseSetup untouched{};
  // The marker value shows that a refused record leaves the output as it was.
  untouched.mMass = 123.0f;
  EXPECT_FALSE(ReadCarBaseSetup(bytes, sizeof(CarBaseSetup) - 1, &untouched));
  EXPECT_FALSE(ReadCarBaseSetup(bytes, sizeof(CarBaseSetup) + 4, &untouched));
  EXPECT_FALSE(ReadCarBaseSetup(nullptr, sizeof(CarBaseSetup), &untouched));
  float nan = std::nanf("");
  std::memcpy(bytes + offsetof(CarBaseSetup, mFrontSpring), &nan, 4);
  EXPECT_FALSE(ReadCarBaseSetup(bytes, sizeof(CarBaseSetup), &untouched));
  EXPECT_EQ(untouched.mMass, 123.0f);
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
  // Changing ride heights recomputes the mount points, but must not rebuild the bodies: that would
  // reset the tyre temperature, the fitted radius and the fuel mass set above.
  car.SetRideHeights(0.03f, 0.05f);
  EXPECT_EQ(w.mTemperature, 97.0f);
  EXPECT_EQ(w.mRadius, 0.31f);
  EXPECT_EQ(car.mChassis.mMass, 650.0f);
  EXPECT_NE(car.mMountPoint[0].y, mountBefore.y);  // the points follow the ride heights
  const float front[6] = {0, 0, 0, 0, 70000.0f, 2500.0f}, rear[6] = {0, 0, 0, 0, 80000.0f, 2600.0f};
  // Entry 4 of each array is the spring rate and entry 5 the damper. The stiffer spring also
  // changes the static deflection checked below.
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
  // Initialising again must unregister the car as well, so that the world's list and the car's
  // mInWorld flag agree.
  car.Init(0);
  EXPECT_EQ(world.Count(), 0u);
  EXPECT_EQ(car.mInWorld, 0u);
}

TEST(ChassisForces, ALooseWheelOnTheGroundIsNotTheCarTouching) {
  PhysicsCar car;
  car.Init(0);
  Mat4 m = Identity4();
  m.r[3] = V4(0, 5, 0, 1);
  car.Place(m, V4(0, 0, 60));
  car.mWheels[1].mAttached = 0;
  // Contact counts only while the wheel is attached. The later contact on wheel 0, still fitted,
  // is what turns drag on.
  car.mWheels[1].mGroundState = kContactResting;
  ComputeChassisForces(car, kDt);
  EXPECT_EQ(car.mFrontDownforce, 0.0f);
  EXPECT_EQ(car.mDragForce, 0.0f);
  car.mWheels[0].mGroundState = kContactResting;
  ComputeChassisForces(car, kDt);
  EXPECT_GT(car.mDragForce, 0.0f);
}

}  // namespace
