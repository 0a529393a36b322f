// A wheel and its tyre.
//
// Each wheel is a full rigid body (type 2 once reset: its contact point's centripetal term keeps
// only the axle component). While attached, its state is part of its car's state array and the car
// runs the wheel steps of wheel_steps.h every sub-step; once it has come off the car it registers
// in the world on its own and runs its own PreStep (gravity and its three contacts: ground, another
// body, a barrier). Wheel order: 0 front left, 1 front right, 2 rear left, 3 rear right; the wheel's
// z axis is its axle.
#pragma once

#include <cstdint>

#include "core/game_limits.h"
#include "physics/rigid_body.h"

constexpr int kCompoundValues = 9;
constexpr int32_t kContactResting = 2;

// Every wheel's body inertia, kg m^2: about its two diameters, and about its axle (z).
constexpr float kWheelInertiaAcross = 1.8f;
constexpr float kWheelInertiaAxle = 2.64f;

// The argument of SetWheelParameters.
struct WheelParameters {
  Mat4 mInertia;
  float mRadius;
  float mWidth;
  float mMass;
  float mCompound[kCompoundValues];
};

class PhysicsWheel : public PhysicsRigidBody {
 public:
  PhysicsWheel();
  // A registered rigid body of the wheel type is a loose wheel.
  static bool IsObject(const PhysicsObject& o) {
    return PhysicsRigidBody::IsObject(o) && static_cast<const PhysicsRigidBody&>(o).mType == RigidBodyType::kWheel;
  }

  void EndDetection() override;
  uint32_t HasContact() override;
  // The rigid body's hand-back, then (while in the world) the wheel's contact tests.
  void StateFromScratch(const float* src) override;
  // The loose wheel's forces: clamped velocities, gravity, ground, body and barrier contacts.
  void PreStep(uint8_t subStepIndex, const Vec4& gravity, float dt) override;

  // Kind 1, type 2, then ResetTyre.
  void Reset();
  // New tyres: grip 1, pressure cold, temperature reference, brake temperature 15; wear, brake
  // state, sliding, scratch words, contact flags and the stored torques cleared.
  void ResetTyre();
  void SetWheelParameters(const WheelParameters& block);
  void SetColdPressure(float p);
  // The current placement and the box half sizes (0.5 width, radius, radius).
  void GetCollisionBox(Mat4* matrix, Vec4* halfSize) const;
  // Spin about the axle: z . angular velocity.
  float Spin() const { return Dot(mMatrix.r[2], mAngularVelocity); }
  // Touching: ground state 2 and attached.
  bool Touching() const { return mGroundState == kContactResting && mAttached; }

  uint32_t mAttached = 1;
  Vec4 mGroundPoint;
  Vec4 mGroundNormal = {0, 1, 0, 0};
  Vec4 mGroundVelocity;
  int32_t mGroundState = 0;
  uint32_t mSurface = 0;  // low byte: the surface kind
  float mGroundFriction = 0.0f;
  uint32_t mGroundSeparating = 0;
  Vec4 mBodyPoint;
  Vec4 mBodyNormal;
  int32_t mBodyState = 0;
  uint32_t mBodySeparating = 0;
  Vec4 mStaticPoint;
  Vec4 mStaticNormal;
  int32_t mStaticState = 0;
  uint32_t mStaticSeparating = 0;
  // A loose wheel's contacts with a car (body) and a barrier (static): the contact-point velocity
  // (relative to the car for the body slot), restitution, the barrier's friction and the world time
  // of the last finding.
  Vec4 mBodyVelocity;
  float mBodyRestitution = 0.0f;
  float mBodyFoundTime = -1.0f;
  Vec4 mStaticVelocity;
  float mStaticRestitution = 0.0f;
  float mStaticFriction = 0.0f;
  float mStaticFoundTime = -1.0f;
  // Ground, body, barrier: [i][0] found in this pass, [i][1] contact.
  uint32_t mContactFlags[3][2] = {};
  float mLoad = 0.0f;
  float mGrip = 1.0f;
  Vec4 mBrakeTorque;
  Vec4 mBrakeExcess;
  Vec4 mDriveTorque;
  float mBrakeWear = 0.0f;
  uint32_t mSliding = 0;
  float mColdPressure = 20.0f;
  float mReferenceTemperature = 80.0f;
  float mPressure = 20.0f;
  float mTemperature = 80.0f;
  float mWear = 0.0f;
  float mCompound[kCompoundValues] = {};
  uint32_t mScratchWords[11] = {};
  Vec4 mScratchBlocks[2];
  float mBrakeTemperature = 15.0f;
  float mBrakeFade = 0.0f;
  uint32_t mBrakeFailed = 0;
  PhysicsRigidBody* mpOtherBody = nullptr;
  float mWidth = 0.3f;
  float mRadius = 0.33f;
  // Collision bookkeeping: world time of the last ground finding and the last ground triangle.
  float mGroundFoundTime = -1.0f;
  int32_t mGroundTriangle = -1;
};
