// Wheels on the ground: the tyre-ground test, the tyre friction coefficient, and the collision
// passes the world runs until the collision layer installs its own.
//
// GroundContactPasses knows only the ground query: it starts a resting contact for every wheel
// (attached or loose) whose tyre reaches into the ground, ends the contacts that separated, and
// answers a car's body (a part box of its tree) on the ground: a new impact makes the state
// invalid and takes an impulse, a resting contact is held by the chassis's resting force and the
// resting ground test (chassis_contacts.h), so a car landing on its floor stays in the world. The
// barrier, car-against-car and debris contacts belong to the collision layer.
#pragma once

#include "physics/ground_query.h"
#include "physics/physics_world.h"

class PhysicsWheel;
class PhysicsCar;
class PhysicsAICar;

// The bounds of a car's velocities, as the car's hand-back keeps them (m/s, rad/s).
constexpr float kCarMaxSpeed = 250.0f;
constexpr float kCarMaxAngularSpeed = 20.0f;
// Bounds the saved velocities (the impulse pass's last step) and makes them the current ones.
void LimitSavedVelocities(PhysicsRigidBody& body);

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
  void ChassisContactForces(PhysicsCar& car, float dt) override;
  void ChassisRestingTests(PhysicsCar& car) override;
  void AICarRestingTests(PhysicsAICar& car) override;

  // How many detection passes found an invalid state (for tests and benchmarks).
  uint32_t mInvalidCount = 0;
};
