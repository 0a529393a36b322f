// A loose box: a piece of debris or the flying marker board.
//
// A rigid body of type 4 (once its box is set) with the loose wheel's three contact slots: the
// ground (with friction), another body and a barrier. Its pre-step is the loose wheel's: clamped
// velocities, gravity, then the resting contact forces: the ground (with friction), another body
// (its slot's mpOther) and a barrier.
#pragma once

#include "physics/collision_geometry.h"
#include "physics/contact_slot.h"
#include "physics/rigid_body.h"

class GroundQuery;

// The box's contact with the ground: the middle of the corners within 5 mm of the deepest and the
// mean of their ground normals, with the eight corners (world) and which of them touch.
struct CuboidGroundContact {
  Vec4 mPoint;
  Vec4 mNormal;
  Vec4 mCorner[8];
  bool mTouching[8] = {};
};
// The depth GroundContact returns when no corner has ground under it is -kCuboidNoGround.
constexpr float kCuboidNoGround = 9999.0f;

class PhysicsCuboid : public PhysicsRigidBody {
 public:
  PhysicsCuboid() : PhysicsRigidBody(RigidBodyType::kPlain) {}
  static bool IsObject(const PhysicsObject& o) {
    return PhysicsRigidBody::IsObject(o) && static_cast<const PhysicsRigidBody&>(o).mType == RigidBodyType::kDebris;
  }

  void EndDetection() override;
  uint32_t HasContact() override;
  void PreStep(uint8_t subStepIndex, const Vec4& gravity, float dt) override;
  void StateFromScratch(const float* src) override;

  // Mass and half sizes; the inertia of a solid box; type 4; contacts cleared.
  void SetBox(float mass, const Vec4& halfSize);
  CollisionBox Box() const;
  // The ground test: the deepest corner gives the ground slot's point, normal and velocity, the box
  // is lifted out by its depth and loses its velocity into the ground. Returns the depth found (0
  // or less when clear of the ground).
  float TestGround(const GroundQuery& ground, float worldTime);
  // The deepest depth into the ground (-kCuboidNoGround when no corner has ground under it) and the
  // contact; the box does not move.
  float GroundContact(const GroundQuery& ground, CuboidGroundContact* out) const;

  ContactSlot mGroundSlot;
  ContactSlot mBodySlot;
  ContactSlot mBarrierSlot;
  Vec4 mHalf = {0.1f, 0.1f, 0.1f, 0.0f};
  float mFriction = 0.8f;  // ground friction coefficient
  // Set by the debris ageing: the piece has lain long enough and no longer moves.
  uint32_t mResting = 0;
};
