// The car's chassis: its main rigid body.
//
// The chassis carries the car's three contact slots (barrier, other car, ground), its collision
// shapes (the box tree of the car, the debris box and the two footprints of the car-against-car
// test), the thirteen part records and the base mass (the setup mass without fuel). What the car
// does with it each sub-step is in car_body.h (PhysicsCar::PreStep, StateFromScratch, PostSubStep).
#pragma once

#include "physics/car_parts.h"
#include "physics/collision_geometry.h"
#include "physics/contact_slot.h"
#include "physics/rigid_body.h"

class PhysicsChassis : public PhysicsRigidBody {
 public:
  PhysicsChassis() : PhysicsRigidBody(RigidBodyType::kPlain) {}

  // Kind 1, type 1, the part records, the box tree and the box and footprint sizes.
  void SetUpGeometry();
  // The chassis box (half sizes 0.9, 0.4, 2.1) at the current placement.
  CollisionBox Box() const;

  ContactSlot mBarrier;
  ContactSlot mCar;
  ContactSlot mGround;
  CollisionBoxTree mBoxTree;
  Vec4 mBoxHalf = {0.9f, 0.4f, 2.1f, 0.0f};
  // Footprints in the x-z plane for the car-against-car test, centred 0.15 m ahead of the centre
  // of mass: (half x, half z).
  float mFootprintInner[2] = {0.9f, 2.1f};
  float mFootprintOuter[2] = {1.15f, 2.3f};
  float mFootprintAhead = 0.15f;
  // The car's distance along the track (m), as the AI last reported it (CAR_TRACK_DISTANCES).
  float mTrackDistance = 0.0f;
  CarPart mParts[kCarPartCount] = {};
  float mBaseMass = 0.0f;
};

// Squared horizontal distance (8 m) beyond which an AI placement is a jump, not a move.
constexpr float kAIPlacementJumpSquared = 64.0f;

// A computer driver's placement of a car's chassis for one frame, and the velocities that take the
// chassis from where it is to there over the frame (the vertical motion stays the physics').
// The AI car body and a player car the AI drives both follow it.
struct ChassisPlacement {
  // A placement further than a car goes in a frame is a jump: driven there over the frame, the
  // body would cross the track at thousands of m/s into whatever lies between. True then, with
  // *to the chassis matrix moved there, to be placed at rest before Aim.
  static bool Jump(const PhysicsChassis& ch, const Vec4& position, Mat4* to);
  // Takes the placement (centre-of-mass position, forward direction of which the horizontal part
  // is used, reached over frameTime seconds) and works out the velocities from the chassis's
  // placement now.
  void Aim(const PhysicsChassis& ch, const Vec4& position, const Vec4& forward, float frameTime);
  // Gives the chassis the placement's horizontal velocity and yaw rate (a sub-step's override).
  void Drive(PhysicsChassis& ch) const;

  Vec4 mPosition;
  Vec4 mForward = {0, 0, 1, 0};
  float mFrameTime = 1.0f / 24.0f;
  Vec4 mVelocity;
  float mYawRate = 0.0f;
};
