/*
 * Sets up the chassis's shapes and turns an AI placement into motion: Jump singles out placements
 * too far away to drive to, Aim works out horizontal velocity and yaw rate for the frame, and
 * Drive writes them over the chassis's own.
 */
#include "physics/chassis.h"

#include <cmath>

void PhysicsChassis::SetUpGeometry() {
  mKind = PhysicsObjectKind::kRigidBody;
  mType = RigidBodyType::kChassis;
  SetUpCarParts(mParts);
  mBoxTree.BuildCar();
  mBoxHalf = V4(0.9f, 0.4f, 2.1f);
}

CollisionBox PhysicsChassis::Box() const {
  CollisionBox b;
  b.mAxis[0] = mMatrix.r[0];
  b.mAxis[1] = mMatrix.r[1];
  b.mAxis[2] = mMatrix.r[2];
  b.mCentre = mMatrix.r[3];
  b.mHalf = mBoxHalf;
  return b;
}

bool ChassisPlacement::Jump(const PhysicsChassis& ch, const Vec4& position, Mat4* to) {
  const Vec4 gap = position - ch.Position();
  if (gap.x * gap.x + gap.z * gap.z <= kAIPlacementJumpSquared) return false;
  *to = ch.mMatrix;
  to->r[3].x += gap.x;
  to->r[3].z += gap.z;
  return true;
}

void ChassisPlacement::Aim(const PhysicsChassis& ch, const Vec4& position, const Vec4& forward, float frameTime) {
  mPosition = position;
  mForward = forward;
  mFrameTime = frameTime > 0.0f ? frameTime : 1.0f / 24.0f;
  // Kept for the frame's sub-steps.
  Vec4 d = mPosition - ch.Position();
  mVelocity = V4(d.x / mFrameTime, 0.0f, d.z / mFrameTime);
  Vec4 f0 = ch.mMatrix.r[2], f1 = mForward;
  // The difference is wrapped to the shorter way round: from heading 3.0 to -3.0 it is -6.0, which
  // becomes about 0.28.
  float da = std::atan2(f1.x, f1.z) - std::atan2(f0.x, f0.z);
  while (da > 3.14159265f) da -= 6.2831853f;
  while (da < -3.14159265f) da += 6.2831853f;
  mYawRate = da / mFrameTime;
}

// Needs an earlier Aim; vertical velocity, roll and pitch rates stay untouched.
void ChassisPlacement::Drive(PhysicsChassis& ch) const {
  ch.mVelocity.x = mVelocity.x;
  ch.mVelocity.z = mVelocity.z;
  ch.mAngularVelocity.y = mYawRate;
}
