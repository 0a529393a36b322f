// A car chassis against the ground: the detection of its body on the ground, the impact it answers
// with an impulse and the resting contact that holds it up, for player and AI cars alike.
//
// The chassis touches the ground with the corners of its enabled part boxes (the boxes of the car's
// box tree that belong to a body part; the wheel places are left to the wheels). The deepest corner
// is the contact; its box names the part (box k + 1 is part k) that takes a resting contact's
// damage. A new impact (state 1) makes the sub-step invalid and is answered by an impulse on the
// saved state; a contact found again within 0.1 s is resting (state 2) and is held by the resting
// force of the pre-step and the resting ground test of the hand-back, which keep the chassis on the
// ground instead of the world dropping the car.
#pragma once

#include <cstdint>

#include "physics/chassis.h"
#include "physics/ground_query.h"

class PhysicsWorld;

// The restitution of a chassis's ground impact.
constexpr float kChassisGroundRestitution = 0.1f;
// A chassis whose lowest corner stands clear of the ground by more than this is separating.
constexpr float kChassisGroundClearance = 0.02f;
// The resting ground test's damping of a chassis resting on its body, per sub-step.
constexpr float kRestingLinearDamping = 0.97f;
constexpr float kRestingAngularDamping = 0.95f;
// A new finding within this time of the last one makes the contact resting.
constexpr float kRestingContactWindow = 0.1f;

struct ChassisGroundCorner {
  Vec4 mPoint;              // the corner, world
  Vec4 mNormal;             // the ground normal under it
  float mDepth = -9999.0f;  // into the ground along the normal (positive: below the ground)
  int32_t mPart = -1;       // the part record (0..12) of the corner's box
  uint8_t mSurface = 0;
  bool mFound = false;  // false: no ground under any corner
};

// The deepest corner of the chassis's enabled part boxes at its current placement.
ChassisGroundCorner LowestChassisCorner(const PhysicsChassis& chassis, const GroundQuery& ground);

// True when no corner of the enabled part boxes lies below the ground: each box's lowest corner
// stands at or above the ground's height bound over the box (every corner's depth is then at most
// 0). False when that cannot be shown.
bool ChassisClearOfGround(const PhysicsChassis& chassis, const GroundQuery& ground);

// Detection: the slot's new impact (true: the state is invalid) or its resting finding; a chassis
// clear of the ground marks a held contact separating.
bool DetectChassisGround(PhysicsChassis& chassis, const GroundQuery& ground);
// Promote: an impact found again within the resting window becomes resting.
void PromoteChassisGround(PhysicsChassis& chassis, float worldTime);
// Position pass: the slot's restitution, contact-point velocity (saved state) and finding time.
// True when the slot holds a new impact (the car's ground collision message then follows).
bool PositionChassisGround(PhysicsChassis& chassis, float worldTime);
// Impulse pass for a new impact: j = max(-(1 + e)(v . n) / k, 0) along the normal turned into the
// chassis, on the saved state; the slot is done with (state 0). Returns j.
float ChassisGroundImpulse(PhysicsChassis& chassis);
// The resting ground test of the hand-back (a resting slot that is not separating): the chassis is
// lifted along y by the deepest corner's depth, that corner's velocity into the ground is removed
// and the chassis's velocities are damped; the slot takes the corner, the normal, the velocity and
// the part. Returns the depth it lifted by (0 when none).
float RestingChassisGroundTest(PhysicsChassis& chassis, const GroundQuery& ground);
// Post-step: a separating slot ends.
void EndSeparatedSlot(ContactSlot& slot);
