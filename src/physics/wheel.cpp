#include "physics/wheel.h"

#include <algorithm>
#include <cstring>

#include "physics/ground_contacts.h"
#include "physics/physics_world.h"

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

namespace {

Vec4 ClampComponents(const Vec4& v, float limit) {
  return V4(std::clamp(v.x, -limit, limit), std::clamp(v.y, -limit, limit), std::clamp(v.z, -limit, limit));
}

// Rotational part of the effective inverse mass: ((Iinv (r x a)) x r) . b.
float Rotational(const PhysicsRigidBody& body, const Vec4& r, const Vec4& a, const Vec4& b) {
  return Dot(Cross(Apply3(body.mInvWorldInertia, Cross(r, a)), r), b);
}

}  // namespace

void PhysicsWheel::PreStep(uint8_t, const Vec4&, float dt) {
  mForce = Vec4{};
  mTorque = Vec4{};
  mVelocity = ClampComponents(mVelocity, 100.0f);
  mAngularVelocity = ClampComponents(mAngularVelocity, 100.0f);
  mForce = V4(0.0f, kGravityY * mMass, 0.0f);

  // The contact accelerations are taken from the current forces (gravity and what this pre-step
  // has added), so that the support force equals the weight in every sub-step; the copy saved in
  // the previous sub-step would hold last sub-step's support and make it alternate.
  if (mGroundState == kContactResting) {
    Vec4 p = mGroundPoint, n = mGroundNormal, r = p - Position();
    Vec4 a;
    PointAcceleration(&p, &a);
    float an = std::min(Dot(a, n), 0.0f);
    float kn = mInvMass + Rotational(*this, r, n, n);
    float lambda = kn > 0.0f ? -an / kn : 0.0f;
    if (lambda <= 0.0f) mGroundSeparating = 1;
    Vec4 vt = -(mGroundVelocity - n * Dot(mGroundVelocity, n));
    if (LengthSq(vt) > 1e-12f && dt > 0.0f) {
      Vec4 t = Normalised(vt);
      float bt = -Dot(t, mGroundVelocity) / dt;
      float ktt = mInvMass + Rotational(*this, r, t, t);
      float ktn = Rotational(*this, r, n, t);
      float knt = Rotational(*this, r, t, n);
      float det = ktt * kn - ktn * knt;
      float f = det != 0.0f ? (kn / det) * bt : 0.0f;
      f = std::min(f, mGroundFriction * std::fabs(lambda));
      if (f > 0.0f) {
        AddForceAt(t * f, p);
        CheckTorqueNan(mTorque);
      }
    }
    PointAcceleration(&p, &a);
    lambda = kn > 0.0f ? -Dot(a, n) / kn : 0.0f;
    mLoad = lambda;
    AddForceAt(n * lambda, p);
    CheckTorqueNan(mTorque);
  }
  if (mAttached) return;
  mVelocity *= 0.99f;
  mAngularVelocity *= 0.99f;

  if (mBodyState == kContactResting && mpOtherBody) {
    Vec4 p = mBodyPoint, n = mBodyNormal, r = p - Position();
    Vec4 a, ao;
    PointAcceleration(&p, &a);
    mpOtherBody->SavedPointAcceleration(&p, &ao);
    a = a - ao;
    float an = std::min(Dot(a, n), 0.0f);
    float kn = mInvMass + Rotational(*this, r, n, n);
    float lambda = kn > 0.0f ? -an / kn : 0.0f;
    if (lambda <= 0.0f) {
      mBodySeparating = 1;
    } else {
      if (mStaticState != 0) n = n - mStaticNormal * Dot(mStaticNormal, n);
      AddForceAt(n * lambda, p);
      CheckTorqueNan(mTorque);
    }
  }
  if (mStaticState == kContactResting) {
    Vec4 p = mStaticPoint, n = mStaticNormal, r = p - Position();
    Vec4 a;
    PointAcceleration(&p, &a);
    float kn = mInvMass + Rotational(*this, r, n, n);
    float lambda = kn > 0.0f ? -std::min(Dot(a, n), 0.0f) / kn : 0.0f;
    if (lambda <= 0.0f) {
      mStaticSeparating = 1;
    } else {
      AddForceAt(n * lambda, p);
      CheckTorqueNan(mTorque);
    }
  }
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
