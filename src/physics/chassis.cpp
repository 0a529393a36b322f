#include "physics/chassis.h"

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
