// Car bodies: the player car (one world object of kind 2 that owns the chassis, four wheels, the
// driver's head and the engine, presenting them to the world as one 108-word state array) and the
// per-car inputs and outputs of its sub-step. Its base setup record is car_base_setup.h.
//
// The sub-step itself (forces, integration hand-back, wear and heat) is in car_step.cpp; the wheel
// steps in wheel_steps.h; the engine in engine.h. The AI car's reduced body is ai_car.h, the debris
// box cuboid.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/game_limits.h"
#include "physics/car_base_setup.h"
#include "physics/chassis.h"
#include "physics/driver_head.h"
#include "physics/engine.h"
#include "physics/wheel.h"

// What the slipstream manager holds for this car (copied in by the physics manager each tick).
struct CarSlipstreamInputs {
  int32_t mState = 0;         // 0 none, 1 and 2 the two slipstream states
  float mFactor = 1.0f;       // the manager's factor query for this car
  float mPowerFactor = 0.0f;  // stored power factor, 0 none
  uint8_t mDisplayByte = 0;
  float mBrakeValue = 0.0f;  // non-zero replaces the brake torque
};

// The program-wide byte the scene rendering reads.
extern uint8_t gSlipstreamDisplayByte;

class PhysicsCar : public PhysicsObject {
 public:
  PhysicsCar();
  static bool IsObject(const PhysicsObject& o) { return o.mKind == PhysicsObjectKind::kPlayerCar; }
  ~PhysicsCar() override = default;

  void EndDetection() override;
  uint32_t HasContact() override;
  uint32_t GetStateSize() override { return 4 * kRigidBodyStateSize + 36; }
  void SaveState() override;
  void RestoreState() override;
  void StateToScratch(float* dst) override;
  void DerivativeToScratch(float* dst) override;
  void CurrentStateToScratch(float* dst) override;
  void CurrentDerivativeToScratch(float* dst) override;
  void StateFromScratch(const float* src) override;
  void PreStep(uint8_t subStepIndex, const Vec4& gravity, float dt) override;
  // The wear and heat pass after every sub-step.
  void PostSubStep(float dt);

  // Kind 2, chassis geometry, wheels reset, head set up, engine Init, damage switches from damage
  // (the settings key `Damage`), then Reset.
  void Init(uint8_t damage = 0);
  void Reset();
  void TakeBaseSetup(const CarBaseSetup& record);
  // Masses, inertias, suspension points and copied values from the setup.
  void ApplySetupGeometry();
  // The centre of mass and the wheel reference and mount points from the setup record.
  void UpdateSuspensionPoints();
  // Places the car: chassis at the matrix, velocity v; wheels at their reference points, rolling;
  // the head at its neck. The chassis's contact slots are cleared.
  void Place(const Mat4& chassisMatrix, const Vec4& velocity);
  // While the computer driver drives the car (into its pit box and out to the exit line) it
  // places the chassis each frame as it places its own cars' bodies; the car's own forces move
  // the wheels and the rest. Sets the moved-by-AI flag, which the physics manager clears on a
  // frame without a placement.
  void SetAIPlacement(const Vec4& position, const Vec4& forward, float frameTime);

  // Setters of the setup and pit code. They change the setup record and what follows from the
  // changed fields only (never the wheels, which the tyre set gives).
  // Wheelbase, tracks and mass from words 20-23, the inertia block from the first 64 bytes, G from
  // bytes 64-79, the floor coefficient from word 24; the chassis mass and the suspension points
  // follow.
  void SetChassisParameters(const float* block);
  void SetTravelLimits(float frontBump, float frontDroop, float rearBump, float rearDroop);
  // Stores them, recomputes the suspension points and sets the two ride-height factors.
  void SetRideHeights(float front, float rear);
  // Stiffness and damper of each axle from the records' fifth and sixth words; points recomputed.
  void SetSprings(const float* front, const float* rear);
  void SetWings(const float* front, const float* rear, const Vec4& frontPoint, const Vec4& rearPoint);
  void SetSteeringLock(float degrees);
  void SetBrakeTorques(float front, float rear);
  // A setup's forward ratios, first gear first.
  void SetGearRatios(int count, const float* ratios);
  void SetTorqueCurve(const TorqueCurvePoint* points, int count);
  void SetFuel(float capacity, float fuel);
  void ApplyTeamTier(int tier);
  void ReattachAll();

  // The suspension part of a wheel (0, 1, 9, 10).
  static int SuspensionPart(int wheel) { return wheel < 2 ? wheel : wheel + 7; }
  CarPart& WheelPart(int wheel) { return mChassis.mParts[SuspensionPart(wheel)]; }
  int AttachedWheelCount() const;
  // Mount point of a wheel in world coordinates.
  Vec4 MountWorld(int wheel) const;
  float Spring(int wheel) const { return wheel < 2 ? mSetup.mFrontSpring : mSetup.mRearSpring; }
  float Damper(int wheel) const { return wheel < 2 ? mSetup.mFrontDamper : mSetup.mRearDamper; }
  // Travel limits: the rear wheels take the rear pair that SetTravelLimits stores (a literal
  // reading would give every wheel the front pair and leave the rear values unread).
  float Bump(int wheel) const { return wheel < 2 ? mSetup.mFrontBump : mSetup.mRearBump; }
  float Droop(int wheel) const { return wheel < 2 ? mSetup.mFrontDroop : mSetup.mRearDroop; }

  PhysicsChassis mChassis;
  PhysicsWheel mWheels[kWheelsPerCar];
  PhysicsDriverHead mHead;
  CarBaseSetup mSetup;
  // Derived geometry.
  float mThrottleScale = 1.0f;
  float mSteeringLock = 0.0f;              // radians
  float mSteering = 0.0f;                  // steering angle now, radians (set by the physics manager)
  Vec4 mCentreOfMass;                      // G
  Vec4 mWheelReference[kWheelsPerCar];     // relative to the reference point
  Vec4 mWheelReferenceCom[kWheelsPerCar];  // the same less G
  Vec4 mMountPoint[kWheelsPerCar];         // relative to the centre of mass
  int32_t mCarIndex = 0;
  Vec4 mHubForce[kWheelsPerCar];
  Vec4 mSuspensionForce[kWheelsPerCar];
  Vec4 mSlipDirection[kWheelsPerCar];
  Vec4 mTyreForce[kWheelsPerCar];  // mean tyre friction force of the last sub-step, 0 off the ground
  int32_t mGroundCache = -1;
  float mTrackGripFactor = 1.0f;
  float mFrontRideFactor = 1.0f;
  float mRearRideFactor = 1.0f;
  float mThrottle = 0.0f;
  float mBrake = 0.0f;
  float mClutch = 0.0f;
  CPhysicsCarEngine mEngine;
  float mFrontDownforce = 0.0f;
  float mRearDownforce = 0.0f;
  float mDragForce = 0.0f;
  float mEngineTorque = 0.0f;
  float mFrontBrakeTorqueNow = 0.0f;
  float mRearBrakeTorqueNow = 0.0f;
  float mFrontBrakeTorque = 0.0f;
  float mRearBrakeTorque = 0.0f;
  float mFrontDownforceFactor = 1.0f;
  float mRearDownforceFactor = 1.0f;
  float mFloorDownforceFactor = 1.0f;
  uint32_t mNoSlide = 0;
  uint32_t mPartAttached[7] = {1, 1, 1, 1, 1, 1, 1};
  uint32_t mHold = 0;
  uint32_t mTractionAid = 0;
  float mSeparationThreshold = 0.0f;
  float mDragFactor = 1.0f;
  // Set once at construction and by no step: 1, so that the car has aerodynamic drag and the rev
  // limiter in sixth gear, not the drag, bounds its top speed.
  float mDragMultiplier = 1.0f;
  uint32_t mBodyDamage = 0;        // damage switch: body parts
  uint32_t mSuspensionDamage = 0;  // damage switch: suspensions
  Vec4 mLastContactPoint;
  // The resting barrier contact's last friction and normal forces (world), and the last barrier
  // impact's impulse and its friction impulse (worked out, not applied).
  Vec4 mBarrierFriction;
  Vec4 mBarrierNormal;
  Vec4 mBarrierImpulse;
  Vec4 mBarrierFrictionImpulse;
  Vec4 mCornerPoints[12];
  uint32_t mBaseSetupTaken = 0;
  float mBaseDrag = 0.0f;  // the base setup's drag coefficient, before the wings add theirs
  uint32_t mDamageChanged = 0;
  uint32_t mPartEvent = 0;
  uint32_t mWheelLimitLatch[kWheelsPerCar] = {};
  // Inputs from the rest of the race, copied in by the physics manager.
  CarSlipstreamInputs mSlipstream;
  float mBaseDragFactor = 0.0f;  // the display side's per-car base drag factor
  uint32_t mMovedByAI = 0;
  ChassisPlacement mPlacement;
};
