// A whole car on the sample circuit's collision files: the ground and the barriers.
#include <gtest/gtest.h>

#include "core/messages.h"
#include "physics/collision_messages.h"
#include "tests/support/message_capture.h"

#include <cmath>
#include <cstring>
#include <string>

#include "physics/car_body.h"
#include "physics/collision_barrier.h"
#include "physics/collision_cars.h"
#include "physics/collision_grid.h"
#include "physics/cuboid.h"
#include "physics/physics_world.h"
#include "tests/physics/physics_test_support.h"
#include "tools/mkdisc/circuit.h"

namespace {

constexpr float kDt = 0.33f / 24.0f;

using physicstest::SampleCircuitFiles;

struct CarScene {
  PhysicsWorld world;
  PhysicsCar car;
  CircuitCollisionPasses passes;
  // forward: the car's nose direction in the x-z plane (unit).
  CarScene(const GroundQuery* ground, const CollisionGrid* edges, Vec4 at, Vec4 forward, float speed) {
    world.Init();
    world.SetGround(ground);
    passes.SetEdges(edges);
    if (edges) world.SetCollisionPasses(&passes);
    car.Init(0);
    car.mClutch = 1.0f;
    Mat4 m = Identity4();
    m.r[2] = forward;
    m.r[0] = Cross(V4(0, 1, 0), forward);
    m.r[3] = V4(at.x, car.mSetup.mCentreOfMass.y + car.mSetup.mRearRideHeight, at.z, 1);
    car.Place(m, forward * speed);
    world.AddObject(&car);
  }
  void Tick(int ticks) {
    for (int t = 0; t < ticks; ++t)
      for (uint8_t s = 0; s < 3; ++s) world.Step(s, kDt);
  }
};

TEST(CarOnSampleCircuit, SettlesAsOnTheFlatGround) {
  FlatGroundQuery flat(0.0f, 0);
  CarScene onFlat(&flat, nullptr, V4(0, 0, 0), V4(0, 0, 1), 0.0f);
  CarScene onCircuit(&SampleCircuitFiles().ground, &SampleCircuitFiles().edgeGrid, V4(0, 0, 0), V4(0, 0, 1), 0.0f);
  onFlat.Tick(24 * 5);
  onCircuit.Tick(24 * 5);
  const Vec4 a = onFlat.car.mChassis.Position(), b = onCircuit.car.mChassis.Position();
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
  for (int w = 0; w < 4; ++w) {
    EXPECT_EQ(onCircuit.car.mWheels[w].mGroundState, onFlat.car.mWheels[w].mGroundState);
    EXPECT_NEAR(onCircuit.car.mWheels[w].mLoad, onFlat.car.mWheels[w].mLoad, 1.0f);
    EXPECT_EQ(onCircuit.car.mWheels[w].mSurface, 0);
  }
  EXPECT_TRUE(onCircuit.car.mInWorld);
  EXPECT_EQ(onCircuit.passes.mBarrierHits, 0u);
}

TEST(BarrierEdge, BoxThroughAnEdgeHasANegativeDistance) {
  // An edge along z with the track on +x (walking from z = -10 to z = 10).
  mkdisc::CollisionPrimitive e;
  const float v[3][3] = {{0, 0, -10}, {0, 0, 10}, {0, 0, 10}};
  std::memcpy(e.mVertex, v, sizeof v);
  e.mSurface = 2;
  mkdisc::Bytes bytes = mkdisc::WriteCollisionGrid({e}, true, 16.0f, 4.0f);
  CollisionGrid grid;
  std::string error;
  ASSERT_TRUE(grid.Parse(bytes.data(), bytes.size(), 2, &error)) << error;
  CollisionBox box;
  box.mAxis[0] = V4(1, 0, 0);
  box.mAxis[1] = V4(0, 1, 0);
  box.mAxis[2] = V4(0, 0, 1);
  box.mHalf = V4(1, 0.5f, 2);
  struct Case {
    float x;
    float distance;  // kBarrierNone: no contact
  } cases[] = {{3.0f, kBarrierNone}, {0.8f, -0.2f}, {0.2f, -0.8f}};
  for (const Case& c : cases) {
    box.mCentre = V4(c.x, 0.5f, 1, 1);
    BarrierContact contact;
    const float d = BarrierEdgeTest(grid, box, &contact);
    EXPECT_NEAR(d, c.distance, 1e-5f) << c.x;
    if (c.distance != kBarrierNone) {
      EXPECT_NEAR(contact.mNormal.x, 1.0f, 1e-6f);
      EXPECT_EQ(contact.mPoint.y, 0.5f);
      EXPECT_EQ(contact.mKind, 2);
    }
  }
}

TEST(BarrierEdge, KindTables) {
  struct Case {
    uint8_t kind;
    bool known;
    float looseE, looseF, chassisE, chassisF;
  } cases[] = {{0, true, 0.3f, 0.05f, 0, 0}, {1, true, 0, 2.5f, 0, 2.5f}, {2, true, 0.15f, 1.5f, 0.15f, 0},
               {3, true, 0, 0, 0, 0},        {4, true, 0, 0, 0, 0},       {5, false, 9, 9, 9, 9},
               {200, false, 9, 9, 9, 9}};
  for (const Case& c : cases) {
    float e = 9, f = 9, ce = 9, cf = 9;
    EXPECT_EQ(LooseBarrierValues(c.kind, &e, &f), c.known);
    EXPECT_EQ(ChassisBarrierValues(c.kind, &ce, &cf), c.known);
    EXPECT_FLOAT_EQ(e, c.looseE);
    EXPECT_FLOAT_EQ(f, c.looseF);
    EXPECT_FLOAT_EQ(ce, c.chassisE);
    EXPECT_FLOAT_EQ(cf, c.chassisF);
  }
}

TEST(CarOnSampleCircuit, CarDrivenIntoTheBarrierIsStopped) {
  // On the main straight the left barrier stands at x = -(7 + run-off); drive straight at it.
  const mkdisc::CircuitSample s = mkdisc::SampleCircuit(false).At(0.0f);
  const float barrierX = -(mkdisc::kCircuitTrackHalfWidth + mkdisc::kCircuitKerbWidth + s.mRunOffLeft);
  CarScene scene(&SampleCircuitFiles().ground, &SampleCircuitFiles().edgeGrid, V4(barrierX + 8.0f, 0, 0), V4(-1, 0, 0),
                 15.0f);
  float lowestX = 1e9f;
  for (int t = 0; t < 24 * 3; ++t) {
    scene.Tick(1);
    lowestX = std::min(lowestX, scene.car.mChassis.Position().x);
    ASSERT_TRUE(std::isfinite(scene.car.mChassis.Position().x));
  }
  EXPECT_GT(scene.passes.mBarrierHits, 0u);
  EXPECT_TRUE(scene.car.mInWorld);
  // The centre never reaches the barrier line (the nose is 2.1 m ahead of it), and the car does
  // not keep going towards it.
  EXPECT_GT(lowestX, barrierX);
  EXPECT_GT(scene.car.mChassis.mVelocity.x, -0.5f);
}

// The pit wall between the main straight and the pit lane stops a car from either side: from the
// track at its barrier, and from the pit lane at its face on the lane's edge. A car in the lane
// never gets through onto the track, which it could only leave over the pit-exit line.
TEST(CarOnSampleCircuit, ThePitWallStopsACarFromTheTrackAndFromThePitLane) {
  const float trackFace = mkdisc::kPitWallOffset, laneFace = mkdisc::kPitWallOffset + mkdisc::kPitWallThickness;
  struct Case {
    const char* what;
    float startX;
    float heading;  // +1 towards the pit lane, -1 towards the track
  } cases[] = {{"from the track", trackFace - 8.0f, 1.0f}, {"from the pit lane", laneFace + 8.0f, -1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Beside the garages, where the wall runs.
    CarScene scene(&SampleCircuitFiles().ground, &SampleCircuitFiles().edgeGrid, V4(c.startX, 0, -50.0f),
                   V4(c.heading, 0, 0), 15.0f);
    float nearest = 1e9f;
    for (int t = 0; t < 24 * 3; ++t) {
      scene.Tick(1);
      const float x = scene.car.mChassis.Position().x;
      ASSERT_TRUE(std::isfinite(x));
      nearest = std::min(nearest, c.heading > 0 ? trackFace - x : x - laneFace);
    }
    EXPECT_GT(scene.passes.mBarrierHits, 0u);
    EXPECT_TRUE(scene.car.mInWorld);
    // The centre stays on its own side of the wall and the car does not keep going at it.
    EXPECT_GT(nearest, 0.0f);
    EXPECT_LT(scene.car.mChassis.mVelocity.x * c.heading, 0.5f);
  }
}

// Head-on at 30 m/s with damage on: the car stays on the track side of the barrier, the nose
// (part 4, the band straight ahead) takes the impact's damage and the rear wing none, and the impact
// is announced.
TEST(CarOnSampleCircuit, HeadOnAtThirtyMetresASecondDamagesTheNoseAndStaysOut) {
  const mkdisc::CircuitSample s = mkdisc::SampleCircuit(false).At(0.0f);
  const float barrierX = -(mkdisc::kCircuitTrackHalfWidth + mkdisc::kCircuitKerbWidth + s.mRunOffLeft);
  CarScene scene(&SampleCircuitFiles().ground, &SampleCircuitFiles().edgeGrid, V4(barrierX + 6.0f, 0, 0), V4(-1, 0, 0),
                 30.0f);
  scene.car.mBodyDamage = scene.car.mSuspensionDamage = 1;
  testsupport::Capture<CollisionCarObstacleRecord> barrier(COLLISION_CAR_BARRIER);
  testsupport::Capture<PhysicsCollisionRecord> collision(PHYSICS_COLLISION);
  float lowestX = 1e9f;
  for (int t = 0; t < 24 * 2; ++t) {
    scene.Tick(1);
    lowestX = std::min(lowestX, scene.car.mChassis.Position().x);
  }
  EXPECT_GT(lowestX, barrierX + 1.0f);  // the centre stays more than half a car length out
  EXPECT_TRUE(scene.car.mInWorld);
  EXPECT_GT(scene.car.mChassis.mParts[4].mDamage, 0.0f);
  // The impact takes nothing from the rear wing; the rear suspension may bottom out on the run-off as
  // the car stops dead, which is worth no more than a trace beside the nose.
  EXPECT_EQ(scene.car.mChassis.mParts[12].mDamage, 0.0f);
  for (int part : {9, 10})
    EXPECT_LT(scene.car.mChassis.mParts[part].mDamage, 0.01f * scene.car.mChassis.mParts[4].mDamage) << part;
  ASSERT_FALSE(barrier.mRecords.empty());
  EXPECT_GT(barrier.mRecords[0].mNormal[0], 0.9f);  // pointing back at the track
  EXPECT_LT(barrier.mRecords[0].mVelocity[0], -20.0f);
  ASSERT_FALSE(collision.mRecords.empty());
  EXPECT_EQ(collision.mRecords[0].mKind[0], kCollisionPartyCar);
  EXPECT_EQ(collision.mRecords[0].mKind[1], kCollisionPartyBarrier);
}

}  // namespace

namespace {

TEST(CarAgainstCar, FootprintOverlapAndNormal) {
  PhysicsCar a, b;
  a.Init(0);
  b.Init(1);
  struct Case {
    float bx, bz;
    bool touching;
    float nx, nz;  // normal from b towards a
  } cases[] = {{2.0f, 0.0f, true, -1, 0},
               {-2.2f, 0.0f, true, 1, 0},
               {0.0f, 4.4f, true, 0, -1},
               {2.4f, 0.0f, false, 0, 0},
               {0.0f, 4.7f, false, 0, 0}};
  for (const Case& c : cases) {
    Mat4 m = Identity4();
    a.Place(m, V4(0, 0, 0));
    m.r[3] = V4(c.bx, 0, c.bz, 1);
    b.Place(m, V4(0, 0, 0));
    Vec4 p, n;
    const float depth = FootprintContact(a.mChassis, b.mChassis, &p, &n);
    EXPECT_EQ(depth > 0.0f, c.touching) << c.bx << " " << c.bz;
    if (c.touching) {
      EXPECT_NEAR(n.x, c.nx, 1e-5f);
      EXPECT_NEAR(n.z, c.nz, 1e-5f);
      EXPECT_EQ(n.y, 0.0f);
    }
  }
}

TEST(CarAgainstCar, SideBySideCarsPushApart) {
  FlatGroundQuery flat(0.0f, 0);
  CarScene scene(&flat, &SampleCircuitFiles().edgeGrid, V4(0, 0, 0), V4(0, 0, 1), 20.0f);
  PhysicsCar other;
  other.Init(1);
  other.mClutch = 1.0f;
  Mat4 m = Identity4();
  m.r[3] = V4(2.6f, scene.car.mSetup.mCentreOfMass.y + scene.car.mSetup.mRearRideHeight, 0, 1);
  // The other car closes in from the right at 3 m/s.
  other.Place(m, V4(-3.0f, 0, 20.0f));
  scene.world.AddObject(&other);
  float closest = 1e9f;
  for (int t = 0; t < 24 * 2; ++t) {
    scene.Tick(1);
    closest = std::min(closest, other.mChassis.Position().x - scene.car.mChassis.Position().x);
  }
  EXPECT_GT(scene.passes.mCarHits, 0u);
  EXPECT_TRUE(scene.car.mInWorld);
  EXPECT_TRUE(other.mInWorld);
  // The two never pass through each other, and end up moving apart or side by side.
  EXPECT_GT(closest, 1.5f);
  EXPECT_GE(other.mChassis.mVelocity.x - scene.car.mChassis.mVelocity.x, -0.5f);
}

}  // namespace

namespace {

TEST(DebrisAgainstBarrier, BouncesBackWithTheEdgeKindsRestitution) {
  const mkdisc::CircuitSample s = mkdisc::SampleCircuit(false).At(0.0f);
  const float barrierX = -(mkdisc::kCircuitTrackHalfWidth + mkdisc::kCircuitKerbWidth + s.mRunOffLeft);
  PhysicsWorld world;
  world.Init();
  world.SetGround(&SampleCircuitFiles().ground);
  CircuitCollisionPasses passes(&SampleCircuitFiles().edgeGrid);
  world.SetCollisionPasses(&passes);
  PhysicsCuboid box;
  box.SetBox(10.0f, V4(0.2f, 0.1f, 0.3f));
  Mat4 m = Identity4();
  m.r[3] = V4(barrierX + 1.0f, 0.1f, 0, 1);
  Vec4 v = V4(-8, 0, 0), zero{};
  const RigidBodyType type = RigidBodyType::kDebris;
  box.SetState(&type, &m, &v, &zero);
  world.AddObject(&box);
  float lowest = 1e9f, fastestBack = 0.0f;
  for (int i = 0; i < 24 * 3; ++i) {
    world.Step(static_cast<uint8_t>(i % 3), kDt);
    lowest = std::min(lowest, box.Position().x);
    fastestBack = std::max(fastestBack, box.mVelocity.x);
  }
  EXPECT_GT(passes.mBarrierHits, 0u);
  EXPECT_TRUE(box.mInWorld);
  EXPECT_GT(lowest, barrierX);
  // Kind 0 gives the loose parts restitution 0.3: back at about 0.3 x 8 m/s, less what the ground
  // friction has taken.
  EXPECT_GT(fastestBack, 0.5f);
  EXPECT_LT(fastestBack, 3.0f);
}

TEST(BarrierSlot, FoundAgainWithinATenthOfASecondBecomesResting) {
  struct Case {
    float sinceLast;
    int32_t state;
  } cases[] = {{0.09f, 2}, {0.11f, 1}};
  for (const Case& c : cases) {
    PhysicsWorld world;
    world.Init();
    PhysicsCar car;
    car.Init(0);
    world.AddObject(&car);
    world.mWorldTime = 5.0f;
    ContactSlot& slot = car.mChassis.mBarrier;
    slot.mState = 1;
    slot.mContact = 1;
    slot.mFoundTime = world.mWorldTime - c.sinceLast;
    CircuitCollisionPasses passes(&SampleCircuitFiles().edgeGrid);
    passes.PromoteContacts(world);
    EXPECT_EQ(slot.mState, c.state) << c.sinceLast;
    world.RemoveObject(&car);
  }
}

}  // namespace
