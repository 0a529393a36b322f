// The player car's sub-step: the pieces of PhysicsCar::PreStep, StateFromScratch and PostSubStep
// that tests reach on their own.
#pragma once

#include "core/game_limits.h"

class PhysicsCar;
struct PhysicsSettings;

// Gravity on every body, aerodynamics and off-track drag (when a wheel touches), the suspension and
// the joint-and-contact solve (when an attached wheel touches).
void ComputeChassisForces(PhysicsCar& car, float dt);
// The off-track drag coefficient f x m of the chassis's -u V^2 f m force (0 when on track).
float OffTrackDragFactor(const PhysicsCar& car, const PhysicsSettings& settings);
// Moves and turns the car (chassis, attached wheels, head) so that the depths of the counted wheels
// even out; depths positive into the ground, counted[i] false for wheels not on the ground.
void SettleOnGround(PhysicsCar& car, const float depth[kWheelsPerCar], const bool counted[kWheelsPerCar]);
