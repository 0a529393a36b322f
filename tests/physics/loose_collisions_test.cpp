// Loose wheels and debris against the barriers and the cars, the marker boards a car knocks over,
// and the rest of a player car's barrier impulse (friction and the driver's head).
#include <gtest/gtest.h>

#include <cmath>

#include "core/message_kernel.h"
#include "physics/ai_car.h"
#include "physics/car_body.h"
#include "physics/collision_barrier.h"
#include "physics/collision_messages.h"
#include "physics/collision_response.h"
#include "physics/cuboid.h"
#include "physics/loose_collisions.h"
#include "physics/marker_boards.h"
#include "physics/physics_world.h"
#include "physics/wheel.h"
#include "tests/physics/physics_test_support.h"
#include "tests/support/message_capture.h"

namespace {

constexpr float kDt = 0.33f / 24.0f;
using physicstest::MakeLooseWheel;
using physicstest::SampleCircuitFiles;
using testsupport::Capture;

void Steps(PhysicsWorld& world, int steps) {
  for (int i = 0; i < steps; ++i) world.Step(static_cast<uint8_t>(i % 3), kDt);
}

// An AI car standing level on flat ground at x = 0, z = 0.
void PlaceAICar(PhysicsWorld& world, PhysicsAICar& ai) {
  world.AddObject(&ai);
  Mat4 m = Identity4();
  m.r[3] = V4(0, 0.45f, 0, 1);
  ai.Place(m, Vec4{});
}

// The circuit's barriers with flat ground under them.
struct WorldOnFlatGround {
  FlatGroundQuery flat{0.0f, 0};
  physicstest::CircuitWorld scene{&flat};
  PhysicsWorld& world = scene.world;
  CircuitCollisionPasses& passes = scene.passes;
};

TEST(PieceCarContact, NormalPointsFromTheCarIntoThePiece) {
  PhysicsAICar ai;
  Mat4 m = Identity4();
  m.r[3] = V4(0, 0.45f, 0, 1);
  ai.Place(m, Vec4{});
  const CollisionBox car = ai.mChassis.Box();
  struct Case {
    const char* name;
    Vec4 offset;  // from the car box's centre, in units of its half sizes
    bool touches;
    Vec4 normal;
  } cases[] = {
      {"just above the roof", V4(0, 1.05f, 0), true, V4(0, 1, 0)},
      {"against the left side", V4(1.05f, 0, 0), true, V4(1, 0, 0)},
      {"clear of the nose", V4(0, 0, 1.5f), false, Vec4{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CollisionBox piece;
    for (int i = 0; i < 3; ++i) piece.mAxis[i] = Identity4().r[i];
    piece.mHalf = V4(0.1f, 0.1f, 0.1f);
    piece.mCentre = car.mCentre + V4(c.offset.x * car.mHalf.x, c.offset.y * car.mHalf.y, c.offset.z * car.mHalf.z);
    piece.mCentre.w = 1.0f;
    Vec4 point, normal;
    ASSERT_EQ(PieceCarContact(piece, ai.mChassis, &point, &normal), c.touches);
    if (!c.touches) continue;
    EXPECT_NEAR(Dot(normal, c.normal), 1.0f, 1e-4f);
    // The point is the piece's corner reaching into the car.
    EXPECT_LT(Dot(point - piece.mCentre, c.normal), 0.0f);
  }
}

TEST(LooseImpactImpulse, StopsTheApproachAndNeverPulls) {
  PhysicsCuboid box;
  box.SetBox(10.0f, V4(0.1f, 0.1f, 0.1f));
  Mat4 m = Identity4();
  m.r[3] = V4(0, 1, 0, 1);
  const Vec4 v = V4(0, -4, 0);
  const Vec4 zero{};
  const RigidBodyType type = RigidBodyType::kDebris;
  box.SetState(&type, &m, &v, &zero);
  box.SaveState();
  // The contact under the centre; the normal given pointing down is turned to oppose r.
  const Vec4 point = V4(0, 0.9f, 0, 1);
  const float j = LooseImpactImpulse(box, point, V4(0, -1, 0), v, 0.5f);
  EXPECT_NEAR(j, 1.5f * 4.0f * 10.0f, 1e-3f);
  EXPECT_NEAR(box.mSavedVelocity.y, 2.0f, 1e-4f);  // bounced back by the restitution
  EXPECT_EQ(LooseImpactImpulse(box, point, V4(0, 1, 0), box.mSavedVelocity, 0.5f), 0.0f);
  EXPECT_NEAR(box.mSavedVelocity.y, 2.0f, 1e-4f);
}

// A wheel rolling off a car at 12 m/s across the run-off into the left barrier of the main
// straight: it bounces back and never crosses the barrier's line.
TEST(LooseWheelInTheWorld, BouncesOffTheBarrier) {
  const float barrierX = physicstest::MainStraightLeftBarrierX();
  physicstest::CircuitWorld scene;
  PhysicsWorld& world = scene.world;
  PhysicsWheel wheel;
  MakeLooseWheel(wheel, V4(barrierX + 3.0f, 0.4f, 0.0f), V4(-12, 0, 0));
  world.AddObject(&wheel);
  float nearest = 1e9f;
  bool bounced = false;
  for (int i = 0; i < 3 * 24 * 2; ++i) {
    Steps(world, 1);
    ASSERT_TRUE(wheel.mInWorld) << i;
    nearest = std::min(nearest, wheel.Position().x - barrierX);
    if (wheel.mVelocity.x > 0.5f) bounced = true;
  }
  EXPECT_TRUE(bounced);
  EXPECT_GT(nearest, 0.0f);
}

// A wheel and a debris box dropped onto an AI car's body: each bounces off the roof, stays above
// it, and the debris announces its impact with the car.
TEST(LoosePiecesInTheWorld, BounceOffACarsBody) {
  WorldOnFlatGround w;
  PhysicsAICar ai;
  PlaceAICar(w.world, ai);
  const CollisionBox roof = ai.mChassis.Box();
  const float top = roof.mCentre.y + roof.mHalf.y;
  PhysicsCuboid box;
  box.SetBox(10.0f, V4(0.1f, 0.1f, 0.1f));
  Mat4 m = Identity4();
  m.r[3] = V4(0.0f, top + 0.6f, roof.mCentre.z, 1.0f);
  const Vec4 down = V4(0, -6, 0);
  const Vec4 zero{};
  const RigidBodyType type = RigidBodyType::kDebris;
  box.SetState(&type, &m, &down, &zero);
  w.world.AddObject(&box);
  PhysicsWheel wheel;
  MakeLooseWheel(wheel, V4(0.0f, top + 1.2f, roof.mCentre.z + 0.8f), down);
  w.world.AddObject(&wheel);
  Capture<PhysicsCollisionRecord> collisions(PHYSICS_COLLISION);
  float boxLowest = 1e9f, wheelLowest = 1e9f;
  bool boxUp = false, wheelUp = false;
  for (int i = 0; i < 3 * 12; ++i) {
    Steps(w.world, 1);
    ASSERT_TRUE(box.mInWorld && wheel.mInWorld && ai.mInWorld) << i;
    boxLowest = std::min(boxLowest, box.Position().y);
    wheelLowest = std::min(wheelLowest, wheel.Position().y);
    boxUp = boxUp || box.mVelocity.y > 0.5f;
    wheelUp = wheelUp || wheel.mVelocity.y > 0.5f;
  }
  EXPECT_TRUE(boxUp);
  EXPECT_TRUE(wheelUp);
  EXPECT_GT(boxLowest, top);
  EXPECT_GT(wheelLowest, top);
  EXPECT_GT(w.passes.mPieceHits, 0u);
  bool announced = false;
  for (const PhysicsCollisionRecord& r : collisions.mRecords)
    announced = announced || (r.mKind[0] == kCollisionPartyDebris && r.mKind[1] == kCollisionPartyCar);
  EXPECT_TRUE(announced);
}

// A piece that comes to rest on a standing car's body stays on it: its contact with the car holds
// it up against the sub-step's gravity, so the world always finds a valid state and never drops
// the piece (nor the car) for want of one.
TEST(LoosePiecesInTheWorld, APieceComesToRestOnACarsBodyAndStaysInTheWorld) {
  WorldOnFlatGround w;
  PhysicsAICar ai;
  PlaceAICar(w.world, ai);
  Steps(w.world, 3 * 24 * 2);  // the car settles on its wheels
  const CollisionBox roof = ai.mChassis.Box();
  const float top = roof.mCentre.y + roof.mHalf.y;
  PhysicsCuboid box;
  box.SetBox(10.0f, V4(0.2f, 0.1f, 0.2f));
  Mat4 m = Identity4();
  // Lying flat on the roof, just touching it.
  m.r[3] = V4(0.0f, top + 0.1f - 0.002f, roof.mCentre.z, 1.0f);
  const Vec4 zero{};
  const RigidBodyType type = RigidBodyType::kDebris;
  box.SetState(&type, &m, &zero, &zero);
  w.world.AddObject(&box);
  for (int i = 0; i < 3 * 24 * 4; ++i) {
    Steps(w.world, 1);
    ASSERT_TRUE(box.mInWorld && ai.mInWorld) << "dropped at sub-step " << i;
  }
  EXPECT_FALSE(box.mDropped);
  EXPECT_GT(box.Position().y, top);
  EXPECT_LT(box.Position().y, top + 0.3f);
  EXPECT_LT(Length(box.mVelocity), 0.5f);
}

TEST(SetCuboidToGround, FillsTheGroundSlotFromTheDeepestCornersWithoutMovingTheBox) {
  FlatGroundQuery flat(0.0f, 0);
  PhysicsCuboid box;
  box.SetBox(10.0f, V4(0.1f, 0.1f, 0.1f));
  Mat4 m = Identity4();
  m.r[3] = V4(3, 0.08f, 2, 1);  // 2 cm into the ground
  const Vec4 v = V4(1, 0, 0);
  const Vec4 zero{};
  const RigidBodyType type = RigidBodyType::kDebris;
  box.SetState(&type, &m, &v, &zero);
  EXPECT_NEAR(SetCuboidToGround(box, flat, 5.0f), 0.02f, 1e-5f);
  EXPECT_NEAR(box.mGroundSlot.mPoint.y, -0.02f, 1e-5f);  // the middle of the bottom face
  EXPECT_NEAR(box.mGroundSlot.mPoint.x, 3.0f, 1e-5f);
  EXPECT_NEAR(box.mGroundSlot.mNormal.y, 1.0f, 1e-6f);
  EXPECT_NEAR(box.mGroundSlot.mVelocity.x, 1.0f, 1e-6f);
  EXPECT_EQ(box.mGroundSlot.mFoundTime, 5.0f);
  EXPECT_EQ(box.Position().y, 0.08f);
}

TEST(SetWheelCollisions, TheDeepestTyrePointAheadBecomesTheContact) {
  WorldOnFlatGround w;
  PhysicsWheel wheel;
  // Moving down at 3 m/s and along +z: the point found lies on the ground below the tyre.
  MakeLooseWheel(wheel, V4(1.0f, 0.32f, 4.0f), V4(0, -3, 2));
  w.world.AddObject(&wheel);
  wheel.mGroundState = kContactResting;
  w.world.mWorldTime = 2.0f;
  SetWheelCollisions(wheel, w.world, nullptr);
  EXPECT_NEAR(wheel.mGroundPoint.y, 0.0f, 1e-5f);
  EXPECT_NEAR(wheel.mGroundPoint.x, 1.0f, 1e-4f);
  EXPECT_NEAR(wheel.mGroundPoint.z, 4.0f, 0.01f);  // the lowest of the eight points
  EXPECT_EQ(wheel.mGroundFoundTime, 2.0f);
  EXPECT_LT(wheel.mGroundVelocity.y, 0.0f);
}

// Marker boards from a table the test feeds: one board beside the car, one far away.
struct FedBoards {
  static inline int sMoving[2] = {0, 0};
  static int32_t Count() { return 2; }
  static bool Standing(int32_t board, Vec4* base, float* heading) {
    if (sMoving[board]) return false;
    *base = board == 0 ? V4(1.2f, 0.0f, 0.0f, 1.0f) : V4(40.0f, 0.0f, 0.0f, 1.0f);
    *heading = 0.0f;
    return true;
  }
  static void SetMoving(int32_t board) { sMoving[board] = 1; }
};

TEST(MarkerBoards, ACarsBoxOnABoardSendsOneHitAndSetsItMoving) {
  FedBoards::sMoving[0] = FedBoards::sMoving[1] = 0;
  MarkerBoardTable table;
  table.mCount = FedBoards::Count;
  table.mStanding = FedBoards::Standing;
  table.mSetMoving = FedBoards::SetMoving;
  WorldOnFlatGround w;
  w.passes.SetMarkerBoards(&table);
  PhysicsCar car;
  car.Init(0);
  Mat4 m = Identity4();
  m.r[3] = V4(0, car.mSetup.mCentreOfMass.y + car.mSetup.mRearRideHeight, -3.0f, 1);
  car.Place(m, V4(0, 0, 0));
  w.world.AddObject(&car);
  Capture<MarkerBoardHitRecord> hits(MARKER_BOARD_HIT);
  Steps(w.world, 6);
  EXPECT_TRUE(hits.mRecords.empty());  // 3 m short of the board
  // Moved beside the board: the car's box reaches it.
  car.mChassis.mMatrix.r[3].z = 0.0f;
  car.mChassis.mMatrix.r[3].x = 0.5f;
  Steps(w.world, 6);
  ASSERT_EQ(hits.mRecords.size(), 1u);
  EXPECT_EQ(hits.mRecords[0].mObjectIndex, 0);
  EXPECT_EQ(hits.mRecords[0].mCar, car.mCarIndex);
  EXPECT_EQ(FedBoards::sMoving[0], 1);
  EXPECT_EQ(FedBoards::sMoving[1], 0);
  EXPECT_EQ(w.passes.mMarkerBoardHits, 1u);
}

TEST(MarkerBoards, NoTableOrNoBoardsFindsNothing) {
  CollisionBox box;
  for (int i = 0; i < 3; ++i) box.mAxis[i] = Identity4().r[i];
  box.mCentre = V4(1.2f, 0.4f, 0.0f, 1.0f);
  box.mHalf = V4(1, 1, 1);
  Vec4 point;
  EXPECT_EQ(FindMarkerBoardHit(MarkerBoardTable{}, box, &point), -1);
  FedBoards::sMoving[0] = 1;  // already flying
  FedBoards::sMoving[1] = 0;
  MarkerBoardTable table{FedBoards::Count, FedBoards::Standing, FedBoards::SetMoving};
  EXPECT_EQ(FindMarkerBoardHit(table, box, &point), -1);
  FedBoards::sMoving[0] = 0;
  EXPECT_EQ(FindMarkerBoardHit(table, box, &point), 0);
  EXPECT_NEAR(point.y, kMarkerBoardHalfHeight, 1e-6f);
}

// The barrier impulse's follow-up on a car placed at rest: the friction impulse opposes the slide
// along the barrier within the friction cone, and the head takes the chassis's new velocity along
// the normal at its neck.
TEST(BarrierImpactFollowUp, FrictionAlongTheBarrierAndTheHeadFollows) {
  struct Case {
    const char* name;
    float slide;  // velocity along the barrier at the point (m/s)
    float friction;
  } cases[] = {{"sliding, bounded by friction", 6.0f, 0.5f},
               {"no friction", 6.0f, 0.0f},
               {"sliding the other way", -3.0f, 2.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsCar car;
    physicstest::PlacedCar(car);
    car.SaveState();
    PhysicsChassis& ch = car.mChassis;
    const Vec4 n = V4(1, 0, 0);  // the barrier on the car's left pushes towards +x
    const Vec4 p = Xyz(ch.mMatrix.r[3]) + V4(-0.7f, 0, 0);
    const float j = 2000.0f;
    ch.mSavedVelocity += n * (j * ch.mInvMass);  // J already on the chassis
    const Vec4 v = V4(-5.0f, 0.0f, c.slide);
    const float jh = BarrierImpactFollowUp(car, n, j, v, p, c.friction);
    EXPECT_NEAR(Dot(car.mBarrierImpulse, n), j, 1e-3f);
    const Vec4 f = car.mBarrierFrictionImpulse;
    EXPECT_LE(Length(f), c.friction * j + 1e-3f);
    if (c.friction > 0.0f) {
      EXPECT_GT(Length(f), 0.0f);
      EXPECT_LT(Dot(f, v), 0.0f);  // against the slide
    } else {
      EXPECT_EQ(Length(f), 0.0f);
    }
    EXPECT_GT(jh, 0.0f);
    const PhysicsDriverHead& head = car.mHead;
    const Vec4 q = TransformPoint(head.mNeckInHead, head.mSavedMatrix);
    const Vec4 vc = ch.mSavedVelocity + Cross(ch.mSavedAngularVelocity, q - Xyz(ch.mSavedMatrix.r[3]));
    const Vec4 vh = head.mSavedVelocity + Cross(head.mSavedAngularVelocity, q - Xyz(head.mSavedMatrix.r[3]));
    EXPECT_NEAR(Dot(vc - vh, n), 0.0f, 1e-4f);
  }
}

}  // namespace
