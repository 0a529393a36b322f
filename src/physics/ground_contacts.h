// Wheels on the ground: the tyre-ground test, the tyre friction coefficient, and the collision
// passes the world runs until the collision layer installs its own.
//
// GroundContactPasses knows only the ground query: it starts a resting contact for every wheel
// (attached or loose) whose tyre reaches into the ground, ends the contacts that separated, and
// reports an invalid state when a car's body (a box of its tree other than the wheel places) or its
// chassis box reaches into the ground: a car must ride on its wheels. It has no response of its
// own to such a contact; a car that keeps it for six retries is dropped by the world. The barrier,
// car-against-car and debris contacts belong to the collision layer.
#pragma once

#include "physics/ground_query.h"
#include "physics/physics_world.h"

class PhysicsWheel;
class PhysicsCar;

// The surface friction mu of the tyre table by gameplay mode, driving model, wetness and surface.
float SurfaceFriction(const PhysicsSettings& settings, uint8_t surface);
// mu x 3 x compound 0 x compound 1 x the wear factor: the wheel's ground friction coefficient.
float TyreFriction(const PhysicsWheel& wheel, const PhysicsSettings& settings, uint8_t surface);
// How far the tyre reaches into the ground (positive) or stands above it (negative), with the
// contact point and normal; false when there is no ground under the wheel.
bool WheelGroundDepth(const PhysicsWheel& wheel, const GroundQuery& ground, float* depth, GroundHit* hit,
                      Vec4* contactPoint);
// The wheel ground test: ground state 2, contact point, surface, friction coefficient, velocity
// along the normal removed, contact velocity. Returns the depth (0 when no ground is found: the
// contact keeps its previous data).
float TestWheelGround(PhysicsWheel& wheel, const GroundQuery& ground, const PhysicsSettings& settings);
// The lowest point of the car's body boxes relative to the ground (negative: into the ground).
float CarBodyClearance(const PhysicsCar& car, const GroundQuery& ground);

class GroundContactPasses : public CollisionPasses {
 public:
  int Detect(PhysicsWorld& world, int contactsOnly) override;
  void PromoteContacts(PhysicsWorld& world) override;
  void PositionPass(PhysicsWorld& world) override;
  void ImpulsePass(PhysicsWorld& world) override;
  void PostStep(PhysicsWorld& world) override;

  // How many detection passes found an invalid state (for tests and benchmarks).
  uint32_t mInvalidCount = 0;
};
