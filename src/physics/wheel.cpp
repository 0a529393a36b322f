#include "physics/wheel.h"

#include <algorithm>
#include <cstring>

#include "physics/ground_contacts.h"
#include "physics/physics_world.h"
#include "physics/resting_contact.h"

PhysicsWheel::PhysicsWheel() : PhysicsRigidBody(RigidBodyType::kPlain) {}

void PhysicsWheel::EndDetection() {
  for (auto& f : mContactFlags) f[1] = f[0];
}

uint32_t PhysicsWheel::HasContact() {
  return (mContactFlags[0][1] || mContactFlags[1][1] || mContactFlags[2][1]) ? 1 : 0;
}

void PhysicsWheel::Reset() {
  mKind = PhysicsObjectKind::kRigidBody;
  mType = RigidBodyType::kWheel;
  ResetTyre();
}

void PhysicsWheel::ResetTyre() {
  mGrip = 1.0f;
  mPressure = mColdPressure;
  mTemperature = mReferenceTemperature;
  mBrakeTemperature = 15.0f;
  mWear = 0.0f;
  mBrakeFade = 0.0f;
  mBrakeFailed = 0;
  mBrakeWear = 0.0f;
  mSliding = 0;
  std::memset(mScratchWords, 0, sizeof(mScratchWords));
  mScratchBlocks[0] = mScratchBlocks[1] = Vec4{};
  std::memset(mContactFlags, 0, sizeof(mContactFlags));
  mBodyState = mStaticState = 0;
  mBodySeparating = mStaticSeparating = 0;
  mBodyVelocity = mStaticVelocity = Vec4{};
  mBodyRestitution = mStaticRestitution = mStaticFriction = 0.0f;
  mBodyFoundTime = mStaticFoundTime = -1.0f;
  mpOtherBody = nullptr;
  mBrakeTorque = mBrakeExcess = mDriveTorque = Vec4{};
}

void PhysicsWheel::SetWheelParameters(const WheelParameters& b) {
  mWidth = b.mWidth;
  mRadius = b.mRadius;
  MassProperties p{b.mMass, b.mInertia};
  SetMassProperties(&p);
  std::copy(b.mCompound, b.mCompound + kCompoundValues, mCompound);
  mReferenceTemperature = 80.0f;
  mTemperature = 80.0f;
}

void PhysicsWheel::SetColdPressure(float p) { mColdPressure = mPressure = p; }

void PhysicsWheel::GetCollisionBox(Mat4* matrix, Vec4* halfSize) const {
  *matrix = mMatrix;
  *halfSize = V4(0.5f * mWidth, mRadius, mRadius);
}

void PhysicsWheel::PreStep(uint8_t, const Vec4&, float dt) {
  mForce = Vec4{};
  mTorque = Vec4{};
  ClampLooseVelocities(*this);
  mForce = V4(0.0f, kGravityY * mMass, 0.0f);

  // The contact accelerations are taken from the current forces (gravity and what this pre-step
  // has added), so that the support force equals the weight in every sub-step; the copy saved in
  // the previous sub-step would hold last sub-step's support and make it alternate.
  if (mGroundState == kContactResting)
    mLoad = ApplyRestingGroundContact(*this, mGroundPoint, mGroundNormal, mGroundVelocity, mGroundFriction, dt,
                                      &mGroundSeparating);
  if (mAttached) return;
  mVelocity *= 0.99f;
  mAngularVelocity *= 0.99f;

  if (mBodyState == kContactResting && mpOtherBody)
    ApplyRestingBodyContact(*this, mBodyPoint, mBodyNormal, *mpOtherBody, mStaticState != 0 ? &mStaticNormal : nullptr,
                            &mBodySeparating);
  if (mStaticState == kContactResting)
    ApplyRestingStaticContact(*this, mStaticPoint, mStaticNormal, &mStaticSeparating);
}

void PhysicsWheel::StateFromScratch(const float* src) {
  PhysicsRigidBody::StateFromScratch(src);
  if (!mInWorld) return;
  if (mGroundState == kContactResting) {
    float depth = TestWheelGround(*this, GroundOf(*this), SettingsOf(*this));
    // A loose wheel has no car to settle it: it is lifted out of the ground itself.
    if (depth > 0.0f) {
      mMatrix.r[3] += mGroundNormal * depth;
      mMatrix.r[3].w = 1.0f;
    }
  }
  // The barrier and body tests of a loose wheel belong to the collision layer's passes.
}
