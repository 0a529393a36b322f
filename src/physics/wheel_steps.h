// The car-level wheel steps that the car's pre-step and hand-back run every sub-step.
//
// Each is a function of the car's state (chassis, wheels, setup, pedals) and the sub-step length;
// "touching" means ground state 2 and attached. The friction and suspension steps cut the sub-step
// into 5 ms slices (n = dt / 0.005 + 0.5 truncated, at least 1), which is what keeps stiff springs
// and tyres stable at three sub-steps per 24 Hz tick.
#pragma once

class PhysicsCar;

constexpr int kWheelUnknowns = 5;
constexpr int kWheelSolveSize = 4 * kWheelUnknowns;
// The bound of every unknown of the joint-and-contact solve (N, N m): ten times a loaded wheel's
// share of the car's weight many times over, never reached while the car is driven.
constexpr float kWheelSolveForceLimit = 60000.0f;

// Number of 5 ms slices of a sub-step (at least 1).
int SliceCount(float dt);

// Springs and dampers between each wheel and its mount point, along the chassis y axis.
void ApplySuspension(PhysicsCar& car, float dt);
// The joint-and-contact solve: per wheel the ground normal force, the hub force along the chassis
// x and z axes and the hub torque about the wheel's x and y axes (20 unknowns, full inversion).
void SolveWheelConstraints(PhysicsCar& car, float dt);
// Engine torque to the rear wheels: half each when driving, the lock-up torque when braking.
void ApplyDriveTorque(PhysicsCar& car, float dt);
// Brake torque against the spin, at most what stops the wheel; the rest is kept as the excess.
void ApplyBrakes(PhysicsCar& car, float dt);
// Tyre friction in slices, limited by friction x load x grip; the chassis takes the force, the
// wheel the spin torque.
void ApplyTyreFriction(PhysicsCar& car, float dt);
// A rear wheel spinning 2 rad/s faster than a slow other one takes the other's angular velocity.
void LimitRearWheelSpin(PhysicsCar& car);
// Removes the drive torque a rear wheel cannot put on the ground (when the car's aid is on).
void ApplyTractionControl(PhysicsCar& car, float dt);
// After integration: puts every attached wheel back on its joint (position, orientation, angular
// velocity, velocity, travel limits).
void ProjectWheelJoints(PhysicsCar& car);

// The joint-and-contact system of the last solve, kept for inspection (one car at a time).
struct WheelSolveTrace {
  float mMatrix[kWheelSolveSize][kWheelSolveSize];
  float mRhs[kWheelSolveSize];
  float mLambda[kWheelSolveSize];
};
const WheelSolveTrace& LastWheelSolve();

// Inverts an n x n matrix (n <= 20) in place by Gauss-Jordan elimination with partial pivoting.
// A pivot that vanishes leaves its row and column zero in the inverse (that unknown comes out 0).
// Returns false when that happened, or (matrix untouched) when n is outside 1..20.
bool InvertGaussJordan(float* m, int n);
