// The AI car's reduced body: a chassis on four point wheels.
//
// One world object of kind 3 whose state is the chassis's 18 words. While the AI places the car
// (the moved-by-AI flag, set by the physics manager each frame it applies an AI move) its
// velocities are derived from the placement; otherwise it runs reduced physics: gravity, wing
// downforce, a clamped spring and damper per wheel and one friction force per wheel limited by the
// grip ramp. Its engine is the one the AI's pedal controller steps.
//
// The wheels: after every integration each wheel centre is put below its mount point, on the
// ground (its radius above the ground point along the normal), and the ground normal under it is
// kept. The suspension compression is then the mount point's height above that centre, clamped to
// +-0.04 m; a wheel whose mount is more than 0.04 m beyond the reach of its tyre is off the ground
// and gives neither spring nor friction force.
#pragma once

#include <cstdint>

#include "core/game_limits.h"
#include "physics/car_body.h"
#include "physics/chassis.h"
#include "physics/engine.h"

// The display wheel radius the AI car's wheels stand on (m).
constexpr float kAIWheelRadius = 0.325f;
// Beyond these speeds (m/s, rad/s) a body is running away, not driving: no car goes that fast.
constexpr float kAIRunawaySpeed = 150.0f;
constexpr float kAIRunawaySpin = 100.0f;

class PhysicsAICar : public PhysicsObject {
 public:
  PhysicsAICar();
  static bool IsObject(const PhysicsObject& o) { return o.mKind == PhysicsObjectKind::kAICar; }

  uint32_t HasContact() override;
  void EndDetection() override;
  uint32_t GetStateSize() override { return kRigidBodyStateSize; }
  void SaveState() override { mChassis.SaveState(); }
  void RestoreState() override { mChassis.RestoreState(); }
  void StateToScratch(float* dst) override { mChassis.StateToScratch(dst); }
  void DerivativeToScratch(float* dst) override { mChassis.DerivativeToScratch(dst); }
  void CurrentStateToScratch(float* dst) override { mChassis.CurrentStateToScratch(dst); }
  void CurrentDerivativeToScratch(float* dst) override { mChassis.CurrentDerivativeToScratch(dst); }
  void StateFromScratch(const float* src) override;
  void PreStep(uint8_t subStepIndex, const Vec4& gravity, float dt) override;

  // Kind 3, the chassis's geometry and mass from the setup, the suspension points, engine Init,
  // then Reset.
  void Init(const CarBaseSetup& setup);
  // Control flag 1, grip ramp 0.4, display roll 0, chassis contacts cleared.
  void Reset();
  // Places the chassis (centre of mass at the matrix's origin) at rest and its wheels under it.
  void Place(const Mat4& chassisMatrix, const Vec4& velocity);
  // The AI's placement for this frame: centre-of-mass position and forward direction (its
  // horizontal part is used), reached over frameTime seconds. Sets the moved-by-AI flag.
  void SetAIPlacement(const Vec4& position, const Vec4& forward, float frameTime);
  // After the frame's sub-steps: a chassis with a non-finite or runaway state is put back at the
  // AI's placement, upright and at rest, so it never reaches the world. True when it was.
  bool RecoverRunaway();
  // Once per frame: display wheel spin, display roll, regaining control.
  void UpdateFrame();

  Vec4 mMountPoint[4];   // chassis frame, relative to the centre of mass
  Vec4 mWheelCentre[4];  // world
  Vec4 mGroundNormal[4];
  Vec4 mWheelVelocity[4];
  Vec4 mFrictionForce[4];
  Vec4 mSuspensionForce[4];
  PhysicsChassis mChassis;
  CarBaseSetup mSetup;
  CPhysicsCarEngine mEngine;
  uint32_t mControl = 1;
  // Damage: on when the race's `Damage` is; the flags as a player car's.
  uint32_t mDamage = 0;
  uint32_t mDamageChanged = 0;
  uint32_t mPartEvent = 0;
  float mGripRamp = 0.4f;
  int32_t mUpsideDown = 0;
  float mWheelSpinAngle[4] = {};
  float mSteeringAngle = 0.0f;
  float mRoll = 0.0f;
  int32_t mCarIndex = 0;
  uint32_t mMovedByAI = 0;
  uint32_t mFixedHeight = 0;
  float mHeight = 0.0f;
  // The AI's placement of the current frame.
  ChassisPlacement mPlacement;
  uint32_t mTouching[kWheelsPerCar] = {};

 private:
  void PlaceWheels();
};

// The suspension points of a setup (as the player car computes them): wheel reference points
// relative to the reference point and to the centre of mass, and the mount points (relative to the
// centre of mass, lowered by the static sag).
void ComputeSuspensionPoints(const CarBaseSetup& s, Vec4 reference[4], Vec4 referenceCom[4], Vec4 mount[4]);
