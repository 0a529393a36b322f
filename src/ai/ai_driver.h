// The AI driver: the action and motion machines that turn the car's racing line into a target
// point, direction and speed cap, then the path controller that drives the car there.
//
// One per car (index = car), owned by the world. The behaviour machine that chooses actions (pit
// entry, garage, retire ...) is not built here: behaviours 0 and 1 keep the current action, so a
// driver that was reset runs free on its racing line.
#pragma once

#include <cstdint>

#include "core/vector4.h"

class cAI_Car;
class cAI_Raceline;
class cAI_World;
struct cAI_Team;

// Fixed tuning of the driver code.
struct AITuning {
  float mPathSamples = 4.0f;
  float mLookAheadAngle = 0.2f;
  float mMaxLookAhead = 50.0f;
  float mYawStep = 0.283f;
  float mBrakeDrag = 20.0f;
  float mAirDrag = 0.75f;
  float mMaxSteering = 0.8f;
};
extern const AITuning kAITuning;

class cAI_Driver {
 public:
  void Init(cAI_World* world, int driverIndex);
  void Reset();
  // The per-tick step (nothing for an inactive driver). Returns false when an illegal behaviour,
  // action or motion ended the tick early.
  bool Update();

  // The speed of the racing line `ahead` metres on, limited by the car's flag speed.
  float GetLineSpeed(float ahead) const;
  float GetLineLateral(int line, float ahead) const;
  void GetCorridor(float& lower, float& upper) const;
  float GetFollowMargin() const;

  cAI_Car* mpCar = nullptr;
  cAI_Team* mpTeam = nullptr;
  cAI_World* mpWorld = nullptr;
  int32_t mActive = 0;
  int32_t mGarageBox = 0;
  int32_t mPitOrder = 0;
  const cAI_Raceline* mpLine = nullptr;
  const cAI_Raceline* mpPitLine = nullptr;
  int32_t mLineIndex = 0;
  int32_t mFlyingLapCountdown = 0;
  int32_t mBehaviour = 0;
  int32_t mSavedBehaviour = 0;
  int32_t mBehaviourArgument = 1;
  int32_t mRunEndLap = 0;
  int32_t mAction = 3;
  int32_t mSavedAction = 0;
  float mTargetDistance = 0.0f;
  int32_t mTargetCar = -1;
  float mTargetLateralStore = 0.0f;
  int32_t mMotion = 0;
  int32_t mFreeRunning = 1;
  float mFollowSpeedCap = 0.0f;
  float mAimDistance = -10.0f;
  int32_t mTargetLine = 0;
  float mLookAhead = 0.0f;
  float mTargetLateral = 0.0f;
  float mHeadingOffset = 0.0f;
  float mTargetSpeed = 0.0f;
  Vec4 mTargetPoint;
  Vec4 mTargetDirection;
  float mSpeedCap = 0.0f;
  float mBoxBlend = 0.0f;
  float mPathTangentScale = 1.0f;
  int32_t mNoLift = 0;
  float mBrakeValue = 0.0f;
  int32_t mForcedBrake = 0;
  int32_t mDirectYaw = 0;
  Vec4 mPath[4];
  float mPaceFactor = 1.0f;
  float mMotionSpeedFactor = 1.0f;
  int32_t mDriverIndex = 0;
  int32_t mTyresChosen = 0;
  uint8_t mScratch[176] = {};
  int32_t mMistakeState = 0;
  float mOvertakingRoom = 2.0f;
  int32_t mInPitLane = 0;

 private:
  bool RunAction();
  void LineFollowingMotion();
  void LinePointMotion();
  void BuildPath();
  void PathController();
  float CarLineDistance() const;
};
