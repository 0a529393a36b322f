// The driver's head: a small rigid body joined to the chassis at the neck.
//
// The car's pre-step pulls it towards its neck point with two spring-damper laws and then solves a
// ball joint there, so that the head follows the chassis with a lag and a wobble; the car's
// hand-back keeps it inside two cones around the chassis axes. The cameras and the sound read its
// placement and the smoothed force.
//
// The attachment law (chosen here; the constants are the console's), in driver_head.cpp: a
// spring-damper pulls the head centre to its place on the chassis (the damper taken semi-
// implicitly), a filtered spring corrects the neck's drift, and a ball joint at the neck makes the
// head's acceleration there follow the chassis's. The head nods a few degrees under braking and
// stays stable at the 13.75 ms sub-step.
#pragma once

#include "physics/rigid_body.h"

class PhysicsChassis;

class PhysicsDriverHead : public PhysicsRigidBody {
 public:
  PhysicsDriverHead() : PhysicsRigidBody(RigidBodyType::kPlain) {}

  // Mass 5 kg, inertia 0.045 kg m^2 on each axis, the neck offsets.
  void SetUp();
  // Placed at the chassis plus the neck offset with the chassis's orientation and the velocity of
  // that chassis point.
  void PlaceOn(const PhysicsChassis& chassis);
  // The spring laws and the ball joint (after the chassis contacts of the car's pre-step).
  void Attach(const PhysicsChassis& chassis, float dt);
  // The two cones: head z against chassis z within acos(0.85), head y against chassis y within
  // acos(0.65); beyond, the head is turned back by half the excess.
  void ApplyLimits(const PhysicsChassis& chassis);

  // Head centre relative to the chassis centre of mass, chassis frame.
  Vec4 mHeadOffset = {0.0f, 0.55f, -0.2f, 0.0f};
  // The neck point in the head's own frame.
  Vec4 mNeckInHead = {0.0f, -0.1f, 0.0f, 0.0f};
  Vec4 mFilteredOffset;
  Vec4 mSmoothedForce;  // 0.9 old + 0.1 new of the head's total force
};
