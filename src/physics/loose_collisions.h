// Loose wheels and debris boxes against the barriers and the cars: their detection, their position
// passes (SetWheelCollisions, SetCuboidToGround, SetCuboidCollisions) and their impact response.
//
// A piece meets a car through the car chassis's collision box; the car is not pushed back (a piece
// weighs a few kilograms), the piece bounces off it. A new impact (state 1) makes the sub-step
// invalid; the world rolls the piece back, the position pass fills the slots from the rolled-back
// placement and the impulse pass takes the speed into the obstacle away on the saved state. A slot
// found again within 0.1 s rests (state 2) and is held by the piece's own pre-step forces.
#pragma once

#include <cstdint>

#include "physics/collision_geometry.h"

class CollisionGrid;
class GroundQuery;
class PhysicsChassis;
class PhysicsCuboid;
class PhysicsObject;
class PhysicsRigidBody;
class PhysicsWheel;
class PhysicsWorld;

// The chassis of a player or AI car; null for any other object.
PhysicsChassis* CarChassisOf(PhysicsObject* object);

// How far ahead a loose wheel's tyre points are predicted into the ground (s).
constexpr float kLooseWheelLookAhead = 1.0f / 60.0f;
// Car boxes farther than this from the piece's centre are not tested (m).
constexpr float kLoosePieceCarRange = 5.0f;
// "No depth found".
constexpr float kLooseNoDepth = 9999.0f;

// The overlap of a piece's box with a car chassis's collision box: the piece's deepest corner and
// the unit normal pointing from the car into the piece. False when the boxes do not overlap.
bool PieceCarContact(const CollisionBox& piece, const PhysicsChassis& car, Vec4* point, Vec4* normal);

// Detection of a loose wheel against the barriers and every car's box, and of a debris box against
// every car's box (its barrier detection is the circuit passes'). True when a new impact makes the
// state invalid. A wheel's new hit of a car prints "WheelToAICar\n" or "WheelToCar\n".
bool DetectLooseWheel(PhysicsWheel& wheel, PhysicsWorld& world, const CollisionGrid* edges);
bool DetectCuboidCars(PhysicsCuboid& box, PhysicsWorld& world);

// The position pass of a loose wheel. Ground slot (while in contact): eight points of the tyre
// predicted kLooseWheelLookAhead ahead; the deepest becomes the contact point, restitution 0 when the
// wheel moves into the ground; "SetWheelCollisions: Can't find ground!\n" when no ground is under
// it (the slot keeps its data). Body slot: the wheel box against the car's box. Barrier slot: the
// barrier edge test, restitution and friction by edge kind.
void SetWheelCollisions(PhysicsWheel& wheel, PhysicsWorld& world, const CollisionGrid* edges);
// The ground slot of a debris box from its deepest corner (point, normal, velocity); "Can't find
// ground" as above with its own name. Returns the deepest depth (kLooseNoDepth none).
float SetCuboidToGround(PhysicsCuboid& box, const GroundQuery& ground, float worldTime);
// The body slot against the car's box and the barrier slot from the edge test.
void SetCuboidCollisions(PhysicsCuboid& box, PhysicsWorld& world, const CollisionGrid* edges);

// The impact impulse of one slot on the saved state: the normal turned to oppose r = point - centre,
// j = -(1 + e)(n . v) / (inverse mass + n . ((Iinv (r x n)) x r)); nothing when the point does not
// approach (j would pull). With `gain` (the change of the point's velocity that the sub-step's
// forces bring by its end, relative to the other body's) the impulse is at least the one that
// leaves the point not approaching at the end of the sub-step. Returns j.
float LooseImpactImpulse(PhysicsRigidBody& body, const Vec4& point, Vec4 normal, const Vec4& velocity,
                         float restitution, const Vec4& gain = Vec4{});
// The change of the relative velocity of a piece's point in contact with a car's body over the
// sub-step (dt) from both bodies' forces of this sub-step (gravity on a piece lying on the car).
Vec4 BodyContactGain(const PhysicsRigidBody& piece, const PhysicsRigidBody& car, const Vec4& point, float dt);
// A loose wheel's impulse pass: every slot in state 1 (ground, barrier, then body; the body
// normal loses its part along the barrier normal while the barrier slot is in contact); the slot's
// state and found word are then cleared. The body slot takes the sub-step's gain (dt) as well:
// a resting contact found again during the retries has no resting force until the next
// sub-step, and the retried integration would find the piece falling into the car every time.
void LooseWheelImpulses(PhysicsWheel& wheel, float dt = 0.0f);
// A debris box's body slot in state 1, as above (its ground and barrier slots are the circuit
// passes'). Returns j.
float CuboidBodyImpulse(PhysicsCuboid& box, float dt = 0.0f);
// Promote and post-step of a loose wheel's body and barrier slots and a debris box's body slot.
void PromoteLooseSlots(PhysicsWheel& wheel, float worldTime);
void EndSeparatedLooseSlots(PhysicsWheel& wheel);
