// The chassis's impact responses inside a running world on the sample circuit.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>

#include "core/debug_output.h"
#include "physics/ai_car.h"
#include "physics/car_body.h"
#include "physics/collision_barrier.h"
#include "physics/collision_cars.h"
#include "physics/collision_grid.h"
#include "physics/ground_query.h"
#include "physics/physics_world.h"
#include "tests/physics/physics_test_support.h"

namespace {

constexpr float kDt = 0.33f / 24.0f;

using physicstest::SampleCircuitFiles;

void Tick(PhysicsWorld& world, int ticks) {
  for (int t = 0; t < ticks; ++t)
    for (uint8_t s = 0; s < 3; ++s) world.Step(s, kDt);
}

// Straight at the left barrier of the main straight, nose first: the barrier's normal points
// back along the chassis z axis, so only the nose (part 4) takes the impact, and only when the
// body damage switch is on.
TEST(ChassisImpactInTheWorld, HeadOnBarrierDamagesTheNoseUnderItsSwitch) {
  struct Case {
    uint32_t body, suspension;
  } cases[] = {{1, 0}, {0, 0}, {0, 1}};
  for (const Case& c : cases) {
    const float barrierX = physicstest::MainStraightLeftBarrierX();
    physicstest::CircuitWorld scene;
    PhysicsWorld& world = scene.world;
    CircuitCollisionPasses& passes = scene.passes;
    PhysicsCar car;
    car.Init(0);
    car.mClutch = 1.0f;
    car.mBodyDamage = c.body;
    car.mSuspensionDamage = c.suspension;
    Mat4 m = Identity4();
    const Vec4 forward = V4(-1, 0, 0);
    m.r[2] = forward;
    m.r[0] = Cross(V4(0, 1, 0), forward);
    m.r[3] = V4(barrierX + 8.0f, car.mSetup.mCentreOfMass.y + car.mSetup.mRearRideHeight, 0, 1);
    car.Place(m, forward * 15.0f);
    world.AddObject(&car);
    for (CarPart& p : car.mChassis.mParts) p.mChanged = 0;
    // Up to the first impact only: afterwards the car may turn and strike again at another angle.
    for (int t = 0; t < 24 * 2 && passes.mBarrierHits == 0; ++t) Tick(world, 1);
    ASSERT_GT(passes.mBarrierHits, 0u) << c.body;
    EXPECT_EQ(car.mChassis.mParts[4].mChanged, c.body) << c.body;
    for (int p : {2, 3, 6, 7, 12}) EXPECT_EQ(car.mChassis.mParts[p].mChanged, 0u) << p;
    EXPECT_LT(car.mLastContactPoint.x, barrierX + 1.0f);  // the impact point was kept
  }
}

// A player car against an AI car driving beside or ahead of it on flat ground, up to the first
// car contact: a side hit closing at 8 m/s lifts the AI car with the capped kick (1400 > 1200) and
// takes its control; a hit squarely from behind gives no kick and leaves it in control.
TEST(ChassisImpactInTheWorld, AICarKickAndLossOfControl) {
  struct Case {
    const char* name;
    float aiX, aiZ;
    Vec4 ownVelocity, aiVelocity;
    uint32_t controlAfter;
  } cases[] = {
      {"side", 2.45f, 0.0f, V4(0, 0, 20), V4(-8, 0, 20), 0},
      {"behind", 0.0f, 4.8f, V4(0, 0, 25), V4(0, 0, 15), 1},
  };
  for (const Case& c : cases) {
    FlatGroundQuery flat(0.0f, 0);
    physicstest::CircuitWorld scene(&flat);
    PhysicsWorld& world = scene.world;
    CircuitCollisionPasses& passes = scene.passes;
    PhysicsCar car;
    car.Init(0);
    car.mClutch = 1.0f;
    Mat4 m = Identity4();
    m.r[3] = V4(0, car.mSetup.mCentreOfMass.y + car.mSetup.mRearRideHeight, 0, 1);
    car.Place(m, c.ownVelocity);
    world.AddObject(&car);
    PhysicsAICar ai;
    world.AddObject(&ai);
    m.r[3] = V4(c.aiX, 0.45f, c.aiZ, 1);
    ai.Place(m, c.aiVelocity);
    float liftBefore = 0.0f;
    for (int t = 0; t < 24 && passes.mCarHits == 0; ++t) {
      liftBefore = ai.mChassis.mVelocity.y;
      Tick(world, 1);
    }
    ASSERT_GT(passes.mCarHits, 0u) << c.name;
    EXPECT_EQ(ai.mControl, c.controlAfter) << c.name;
    if (c.controlAfter == 0) EXPECT_GT(ai.mChassis.mVelocity.y, liftBefore) << c.name;
  }
}

// Driven by its engine into the barrier at a glancing angle at 30 m/s: the tyres keep pushing the
// car at the barrier through every retried sub-step, and the impact must still give a valid state:
// the car stays in the world and on the track side, and scrapes along the barrier.
TEST(ChassisImpactInTheWorld, DrivenIntoTheBarrierAtAnAngleStaysInTheWorld) {
  for (float angle : {0.35f, 0.6f}) {
    SCOPED_TRACE(angle);
    const float barrierX = physicstest::MainStraightLeftBarrierX();
    physicstest::CircuitWorld scene;
    PhysicsCar car;
    car.Init(0);
    car.mClutch = 1.0f;
    car.mThrottle = 0.6f;
    car.mEngine.mGear = 3;
    Mat4 m = Identity4();
    const Vec4 forward = V4(-std::sin(angle), 0, std::cos(angle));
    m.r[2] = forward;
    m.r[0] = Cross(V4(0, 1, 0), forward);
    m.r[3] = V4(barrierX + 4.0f, car.mSetup.mCentreOfMass.y + car.mSetup.mRearRideHeight, 0, 1);
    car.Place(m, forward * 30.0f);
    scene.world.AddObject(&car);
    for (int t = 0; t < 24 * 2; ++t) {
      Tick(scene.world, 1);
      ASSERT_TRUE(car.mInWorld) << t;
      ASSERT_GT(car.mChassis.Position().x, barrierX) << t;
    }
    EXPECT_GT(scene.passes.mBarrierHits, 0u);
  }
}

}  // namespace

// Driven by its engine into an AI car and kept pushing: behind it, beside it at a slant, and
// running up from behind at speed; and an AI car placed by its driver every frame that runs into
// the player's car from behind or alongside and keeps closing whatever the impulses did. Every
// sub-step must find a valid state: both cars stay in the world.
TEST(ChassisImpactInTheWorld, DrivenIntoAnAICarStaysInTheWorld) {
  struct Case {
    const char* name;
    float aiX, aiZ, angle;
    Vec4 ownVelocity, aiVelocity;
    bool aiDriven;
  } cases[] = {
      {"pushing from behind", 0.0f, 4.7f, 0.0f, V4(0, 0, 20), V4(0, 0, 18), false},
      {"running up from behind", 0.3f, 6.0f, 0.0f, V4(0, 0, 32), V4(0, 0, 15), false},
      {"beside at a slant", 2.2f, 1.0f, 0.3f, V4(0, 0, 25), V4(0, 0, 25), false},
      {"driven AI car from behind", 0.2f, -5.5f, 0.0f, V4(0, 0, 20), V4(0, 0, 6), true},
      {"driven AI car alongside", 2.6f, 0.0f, 0.0f, V4(0, 0, 25), V4(-3, 0, 0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlatGroundQuery flat(0.0f, 0);
    physicstest::CircuitWorld scene(&flat);
    PhysicsWorld& world = scene.world;
    PhysicsCar car;
    car.Init(0);
    car.mClutch = 1.0f;
    car.mThrottle = 0.8f;
    car.mEngine.mGear = 3;
    Mat4 m = Identity4();
    const Vec4 forward = V4(std::sin(c.angle), 0, std::cos(c.angle));
    m.r[2] = forward;
    m.r[0] = Cross(V4(0, 1, 0), forward);
    m.r[3] = V4(0, car.mSetup.mCentreOfMass.y + car.mSetup.mRearRideHeight, 0, 1);
    car.Place(m, c.ownVelocity);
    world.AddObject(&car);
    PhysicsAICar ai;
    world.AddObject(&ai);
    m = Identity4();
    m.r[3] = V4(c.aiX, 0.45f, c.aiZ, 1);
    ai.Place(m, c.aiVelocity);
    ScopedDebugCapture capture;
    for (int t = 0; t < 24 * 3; ++t) {
      if (c.aiDriven) {
        // The driver keeps closing on the player's car through the contact, at the case's speed
        // relative to it.
        const float frame = 3.0f * kDt;
        const Vec4 closing = V4(0, 0, car.mChassis.mVelocity.z) + c.aiVelocity;
        ai.SetAIPlacement(ai.mChassis.Position() + closing * frame, V4(0, 0, 1), frame);
      }
      Tick(world, 1);
      ASSERT_TRUE(car.mInWorld) << t;
      ASSERT_TRUE(ai.mInWorld) << t;
    }
    EXPECT_GT(scene.passes.mCarHits, 0u);
    EXPECT_EQ(capture.Text().find("PHYSICS ERROR"), std::string::npos);
  }
}

// The car test looks only at cars close along the track: two cars touching on the ground whose
// reported track distances lie more than 20 m apart are not tested (the track folding back on
// itself past a barrier), unless the difference is within 20 m of the lap's length (across the
// line). With no track length known every pair is tested.
TEST(ChassisImpactInTheWorld, CarsFarApartAlongTheTrackAreNotTested) {
  struct Case {
    const char* name;
    float own, other, length;
    bool hit;
  } cases[] = {
      {"15 m apart", 100.0f, 115.0f, 2400.0f, true},
      {"25 m apart", 100.0f, 125.0f, 2400.0f, false},
      {"25 m apart, the other behind", 125.0f, 100.0f, 2400.0f, false},
      {"across the line", 5.0f, 2390.0f, 2400.0f, true},
      {"half a lap apart", 5.0f, 1205.0f, 2400.0f, false},
      {"no track length", 100.0f, 600.0f, 0.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FlatGroundQuery flat(0.0f, 0);
    physicstest::CircuitWorld scene(&flat);
    scene.passes.SetTrackLength(c.length);
    PhysicsWorld& world = scene.world;
    PhysicsCar car;
    car.Init(0);
    car.mClutch = 1.0f;
    car.mThrottle = 0.8f;
    car.mEngine.mGear = 3;
    Mat4 m = Identity4();
    m.r[3] = V4(0, car.mSetup.mCentreOfMass.y + car.mSetup.mRearRideHeight, 0, 1);
    car.Place(m, V4(0, 0, 20));
    car.mChassis.mTrackDistance = c.own;
    world.AddObject(&car);
    PhysicsAICar ai;
    world.AddObject(&ai);
    m = Identity4();
    m.r[3] = V4(0.0f, 0.45f, 4.7f, 1);
    ai.Place(m, V4(0, 0, 18));
    ai.mChassis.mTrackDistance = c.other;
    for (int t = 0; t < 24 && scene.passes.mCarHits == 0; ++t) Tick(world, 1);
    EXPECT_EQ(scene.passes.mCarHits > 0, c.hit);
  }
  EXPECT_TRUE(TrackDistancesApart(0.0f, 20.5f, 100.0f));
  EXPECT_FALSE(TrackDistancesApart(0.0f, 20.0f, 100.0f));
  EXPECT_TRUE(TrackDistancesApart(0.0f, 80.0f, 100.0f));
  EXPECT_FALSE(TrackDistancesApart(0.0f, 80.5f, 100.0f));
}

// Pushed against an AI car until the contact rests, then parted: neither while the contact rests
// nor once the post-step has ended it does the player's car report a contact, so a sub-step that
// cannot find a valid state for some other body does not take the player's car out of the world
// with it.
TEST(ChassisImpactInTheWorld, APartedCarContactLeavesNoContactBehind) {
  FlatGroundQuery flat(0.0f, 0);
  physicstest::CircuitWorld scene(&flat);
  PhysicsWorld& world = scene.world;
  PhysicsCar car;
  car.Init(0);
  car.mClutch = 1.0f;
  car.mThrottle = 0.8f;
  car.mEngine.mGear = 3;
  Mat4 m = Identity4();
  m.r[3] = V4(0, car.mSetup.mCentreOfMass.y + car.mSetup.mRearRideHeight, 0, 1);
  car.Place(m, V4(0, 0, 20));
  world.AddObject(&car);
  PhysicsAICar ai;
  world.AddObject(&ai);
  m.r[3] = V4(0.0f, 0.45f, 4.7f, 1);
  ai.Place(m, V4(0, 0, 18));
  bool rested = false;
  for (int t = 0; t < 24 * 3 && !rested; ++t) {
    Tick(world, 1);
    rested = car.mChassis.mCar.mState == 2;
  }
  ASSERT_TRUE(rested);
  // Resting, the contact is held by its forces: it is not a contact found to answer.
  Tick(world, 1);
  ASSERT_EQ(car.mChassis.mCar.mState, 2);
  EXPECT_EQ(car.HasContact(), 0u);
  // The AI car is taken far ahead: the resting contact separates and ends.
  m.r[3] = V4(0.0f, 0.45f, 300.0f, 1);
  ai.Place(m, V4(0, 0, 18));
  Tick(world, 2);
  EXPECT_EQ(car.mChassis.mCar.mState, 0);
  EXPECT_EQ(car.HasContact(), 0u);
}
