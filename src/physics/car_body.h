// Car bodies: the player car (one world object of kind 2 that owns the chassis, four wheels, the
// driver's head and the engine, presenting them to the world as one 108-word state array), its
// base setup record, and the per-car inputs and outputs of its sub-step.
//
// The sub-step itself (forces, integration hand-back, wear and heat) is in car_step.cpp; the wheel
// steps in wheel_steps.h; the engine in engine.h. The AI car's reduced body is ai_car.h, the debris
// box cuboid.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "physics/chassis.h"
#include "physics/driver_head.h"
#include "physics/engine.h"
#include "physics/wheel.h"

// "physics/CarSetup.dat": the physical base setup, 572 bytes, little-endian.
struct CarBaseSetup {
  float mWheelbase;           // 0x000 L, m
  float mFrontTrack;          // 0x004
  float mRearTrack;           // 0x008
  float mMass;                // 0x00C without fuel, kg
  float mChassisInertia[16];  // 0x010 not read
  Vec4 mCentreOfMass;         // 0x050 G from the reference point, chassis frame
  float mFrontRadius;         // 0x060
  float mFrontWidth;          // 0x064
  float mFrontWheelMass;      // 0x068
  float mUnused06C;
  float mFrontWheelInertia[16];  // 0x070 not read
  float mRearRadius;             // 0x0B0
  float mRearWidth;              // 0x0B4
  float mRearWheelMass;          // 0x0B8
  float mUnused0BC;
  float mRearWheelInertia[16];  // 0x0C0 not read
  float mFrontSpring;           // 0x100 N/m
  float mFrontDamper;           // 0x104 N s/m
  float mFrontRideHeight;       // 0x108 m
  float mFrontBump;             // 0x10C largest height of a wheel centre over its mount point
  float mFrontDroop;            // 0x110 smallest such height
  float mUnused114[3];
  float mRearSpring;       // 0x120
  float mRearDamper;       // 0x124
  float mRearRideHeight;   // 0x128
  float mRearBump;         // 0x12C
  float mRearDroop;        // 0x130
  float mUnused134[11];    // 0x134
  Vec4 mFrontBrakeTorque;  // 0x160 x used, N m
  Vec4 mRearBrakeTorque;   // 0x170
  Vec4 mFrontWing;         // 0x180 x: coefficient
  Vec4 mFrontWingPoint;    // 0x190
  Vec4 mRearWing;          // 0x1A0
  Vec4 mRearWingPoint;     // 0x1B0
  Vec4 mFloor;             // 0x1C0
  Vec4 mFloorPoint;        // 0x1D0
  Vec4 mDrag;              // 0x1E0
  Vec4 mDragPoint;         // 0x1F0
  float mEngineValue;      // 0x200 kept, not used by the step
  float mCrankInertia;     // 0x204
  float mCurveValue;       // 0x208
  float mClutchStiffness;  // 0x20C
  float mGearRatios[9];    // 0x210 reverse, neutral, first .. seventh
  float mUnused234[2];     // 0x234
};
static_assert(sizeof(CarBaseSetup) == 572);
static_assert(offsetof(CarBaseSetup, mCentreOfMass) == 0x50);
static_assert(offsetof(CarBaseSetup, mRearRadius) == 0xB0);
static_assert(offsetof(CarBaseSetup, mFrontSpring) == 0x100);
static_assert(offsetof(CarBaseSetup, mRearSpring) == 0x120);
static_assert(offsetof(CarBaseSetup, mFrontBrakeTorque) == 0x160);
static_assert(offsetof(CarBaseSetup, mDragPoint) == 0x1F0);
static_assert(offsetof(CarBaseSetup, mEngineValue) == 0x200);
static_assert(offsetof(CarBaseSetup, mGearRatios) == 0x210);

// The sample car's base setup (every team's, before the setup files change it).
CarBaseSetup DefaultCarBaseSetup();
// Reads the record from a file image: false (and *out unchanged) unless the image holds exactly the
// 572 bytes of one record and every value is finite.
bool ReadCarBaseSetup(const void* data, size_t size, CarBaseSetup* out);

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
  // Places the car: chassis at the matrix, velocity v; wheels at their reference points, rolling;
  // the head at its neck. The chassis's contact slots are cleared.
  void Place(const Mat4& chassisMatrix, const Vec4& velocity);

  // Setters of the setup and pit code.
  void SetChassisParameters(const float* block);
  void SetTravelLimits(float frontBump, float frontDroop, float rearBump, float rearDroop);
  void SetRideHeights(float front, float rear);
  void SetSprings(const float* front, const float* rear);
  void SetWings(const float* front, const float* rear, const Vec4& frontPoint, const Vec4& rearPoint);
  void SetSteeringLock(float degrees);
  void SetBrakeTorques(float front, float rear);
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
  float Bump(int wheel) const { return wheel < 2 ? mSetup.mFrontBump : mSetup.mRearBump; }
  float Droop(int wheel) const { return wheel < 2 ? mSetup.mFrontDroop : mSetup.mRearDroop; }

  PhysicsChassis mChassis;
  PhysicsWheel mWheels[kWheelCount];
  PhysicsDriverHead mHead;
  CarBaseSetup mSetup;
  // Derived geometry.
  float mThrottleScale = 1.0f;
  float mSteeringLock = 0.0f;            // radians
  float mSteering = 0.0f;                // steering angle now, radians (set by the physics manager)
  Vec4 mCentreOfMass;                    // G
  Vec4 mWheelReference[kWheelCount];     // relative to the reference point
  Vec4 mWheelReferenceCom[kWheelCount];  // the same less G
  Vec4 mMountPoint[kWheelCount];         // relative to the centre of mass
  int32_t mCarIndex = 0;
  Vec4 mHubForce[kWheelCount];
  Vec4 mSuspensionForce[kWheelCount];
  Vec4 mSlipDirection[kWheelCount];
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
  Vec4 mCornerPoints[12];
  uint32_t mBaseSetupTaken = 0;
  float mBaseDrag = 0.0f;  // the base setup's drag coefficient, before the wings add theirs
  uint32_t mDamageChanged = 0;
  uint32_t mPartEvent = 0;
  uint32_t mWheelLimitLatch[kWheelCount] = {};
  // Inputs from the rest of the race, copied in by the physics manager.
  CarSlipstreamInputs mSlipstream;
  float mBaseDragFactor = 0.0f;  // the display side's per-car base drag factor
};
