// Debris boxes: landing on the ground, and their barrier and body contacts.
#include "physics/cuboid.h"

#include <gtest/gtest.h>

#include <cmath>

#include "physics/physics_world.h"

namespace {

constexpr float kDt = 0.33f / 24.0f;

TEST(Cuboid, DebrisComesToRestOnTheGround) {
  FlatGroundQuery ground;
  PhysicsWorld world;
  world.Init();
  world.SetGround(&ground);
  PhysicsCuboid box;
  box.SetBox(10.0f, V4(0.2f, 0.1f, 0.3f));
  EXPECT_EQ(box.mType, RigidBodyType::kDebris);
  Mat4 m = Identity4();
  m.r[3] = V4(0, 1.0f, 0, 1);
  Vec4 v = V4(2, 0, 0), zero{};
  const RigidBodyType type = RigidBodyType::kDebris;
  box.SetState(&type, &m, &v, &zero);
  world.AddObject(&box);
  for (int i = 0; i < 24 * 3 * 4; ++i) world.Step(static_cast<uint8_t>(i % 3), kDt);
  // Landed, on the ground and not through it, and no longer travelling.
  Vec4 start = box.Position();
  for (int i = 0; i < 24 * 3; ++i) {
    world.Step(static_cast<uint8_t>(i % 3), kDt);
    ASSERT_EQ(box.mGroundSlot.mState, 2);
    ASSERT_GT(box.Position().y, 0.095f);
    ASSERT_LT(box.Position().y, 0.115f);
  }
  Vec4 moved = box.Position() - start;
  EXPECT_LT(std::sqrt(moved.x * moved.x + moved.z * moved.z), 0.05f);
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
