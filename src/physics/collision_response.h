// The pieces of a car chassis's answer to its impacts that do not depend on the collision passes:
// which parts an impact damages by its direction, the AI car's loss of control on being hit, and
// the along-track closeness that gates the car-against-car test.
//
// Functions of their inputs only (apart from the car whose parts take the damage), so the
// collision passes, tests and benchmarks share them.
#pragma once

#include <cstdint>

#include "core/vector4.h"
#include "physics/car_body.h"

// One part's share of an impact: the part record index and the fraction of the impulse it takes.
struct ImpactDamageShare {
  int32_t mPart = -1;
  float mFraction = 0.0f;
};

// Suspension parts (0, 1, 9, 10) answer to the suspension damage switch and take half the impulse;
// every other part answers to the body damage switch.
bool IsSuspensionPart(int part);
constexpr float kSuspensionImpactFraction = 0.5f;

// The parts a barrier impact damages, by dz = -(n . chassis z) and dx = -(n . chassis x); each
// band's lower bound is exclusive. Fills out[0..count) and returns the count (1 or 2).
int BarrierImpactShares(float dz, float dx, ImpactDamageShare out[2]);

// Damages the car's parts for a barrier impact with normal n, impulse J (= n j) at point p (world),
// under the car's damage switches; sets the damage-changed flag after each application and the
// part-event flag when a part broke. Returns how many parts took an impact.
int ApplyBarrierImpactDamage(PhysicsCar& car, const Vec4& n, const Vec4& impulse, const Vec4& point);

// Applies one impact (world force and point) to part `part` of the car when its switch is on.
// True when it was applied.
bool ApplyPartImpact(PhysicsCar& car, int part, const Vec4& force, const Vec4& point);

// The attached wheels take the chassis's velocity change (dv, dw about its centre of mass) at their
// centres, on the saved state: the wheels ride on their joints, and an impulse on the chassis alone
// would be shared back with the wheels' old velocity by the joints of the retried integration.
void CarryAttachedWheels(PhysicsCar& car, const Vec4& dv, const Vec4& dw);

// The rest of a player car's barrier impulse (after J = n j went onto the chassis's saved state),
// with v the slot's contact-point velocity and p the point:
// the friction impulse along the barrier, t = unit(n x chassis y) turned against v, of size
// (K^-1)[0][0] (-(t . v)) limited to [0, friction j], kept in the car (mBarrierFrictionImpulse) and
// not applied; J kept in the car (mBarrierImpulse); then the driver's head takes the impulse along n
// at its neck that gives it the chassis's new velocity there. Returns the head's impulse.
float BarrierImpactFollowUp(PhysicsCar& car, const Vec4& n, float j, const Vec4& v, const Vec4& p, float friction);

// The AI car loses control in the position pass when the impact strength exceeds this.
constexpr float kAICarLoseControlImpact = 516.52887f;
// |v|^2 x min(1, 2.5 (1 - aiZ . unit(v))), v the relative velocity at the contact; 0 for v = 0.
float AICarImpactStrength(const Vec4& relativeVelocity, const Vec4& aiZ);

// Hit squarely from behind: (1 - aiZ . unit(ai - own)) < 0.02. Coincident positions count as
// square (no kick), since there is no direction to push along.
constexpr float kSquareHitLimit = 0.02f;
bool HitSquarelyFromBehind(const Vec4& aiZ, const Vec4& aiPosition, const Vec4& ownPosition);

// The upward impulse an AI car takes in a car contact: min(180 |vn|, 1400); above 1200 the AI car
// loses control. Given only to an AI car in control moving faster than 10 m/s and not hit
// squarely from behind.
constexpr float kAIKickPerSpeed = 180.0f;
constexpr float kAIKickMax = 1400.0f;
constexpr float kAIKickLoseControl = 1200.0f;
constexpr float kAIKickMinSpeed = 10.0f;
float AICarUpwardKick(float vn);
bool AICarTakesKick(bool inControl, float aiSpeed, bool squareFromBehind);

// Two cars are tested against each other only when their distances along the track differ by at
// most 20 m, or by more than the track length less 20 m (across the line).
constexpr float kCarContactTrackWindow = 20.0f;
bool CarsCloseAlongTrack(float distanceA, float distanceB, float trackLength);

// Resting-contact forces of a player car's chassis, for its pre-step (after its own forces are
// summed). Each acts only on a slot in state 2; the normal is first turned to point into the
// chassis (flipped when n . (p - g) > 0). A force that would pull is not applied and marks the
// slot separating. Each returns the normal force it applied (0 when none).
//
// Ground: the force that stops the contact point's saved acceleration into the ground (no
// friction); the part named by the slot then takes the contact damage under its switch. A part
// index outside 0..12 damages nothing.
float ChassisGroundRestingResponse(PhysicsCar& car);
// Barrier: friction along the barrier (against the contact point's velocity, up to the slot's
// friction times the normal force), then the normal force that stops the point's acceleration into
// the barrier. A normal force that would pull marks the slot separating and is not applied. The two
// forces are kept in the car (mBarrierFriction, mBarrierNormal).
float ChassisBarrierRestingResponse(PhysicsCar& car, float dt);
// Car against car, only while the barrier slot is not resting: the force that stops the two
// contact points' relative saved acceleration along n; an AI car (marked as taking the reaction)
// takes the opposite force at the same point.
float ChassisCarRestingResponse(PhysicsCar& car);
