// The AI car record: where one car is on the lines, what the world knows of it, and its
// kinematic motion (the computer cars are moved by this model, not by the rigid-body physics).
//
// The world owns one per car (index = car). The motion runs once per game tick: the driver's path
// controller sets pedals and a yaw rate, MotionStep moves the car, SendMove publishes it to the
// physics as AI_CAR_MOVE.
#pragma once

#include <cstdint>

#include "ai/centre_line.h"
#include "core/ai_car_messages.h"
#include "core/game_limits.h"
#include "core/vector4.h"

class cAI_Driver;
class cAI_World;
class CPhysicsCarEngine;

constexpr float kAITicksPerSecond = 24.0f;

class cAI_Car {
 public:
  void Reset(int carIndex);

  // Re-projects the car on both centre lines (from scratch when full) and counts laps.
  void RefreshTrackPosition(const cAI_World& world, bool full);
  // Copies the track-line projection into the car record; reported speed = speed x pace.
  void UpdateState();
  // Heading, velocity, position and drivetrain for one tick (not for player cars).
  void MotionStep();
  void DrivetrainStep();
  // Pedals for a speed demand (divided by the motion speed factor).
  void SetSpeedDemand(float speed);
  // Grip-limited yaw rate towards the demand; may lift the throttle.
  void SetYawDemand(bool noLift, float yawRate);
  // Pushes the car out of the other computer cars and away from the track edge on its side
  // (type 0 cars on track only); carContact false skips the cars. Returns the passes run.
  int SeparateContacts(const cAI_World& world, bool carContact);
  // Whether the car's 1 m x 3 m corner box reaches into another active car's footprint.
  bool OverlapsAnotherCar(const cAI_World& world) const;
  // Builds and sends AI_CAR_MOVE (type 0 cars on track only); returns whether it sent.
  bool SendMove(const cAI_World& world);
  float PaceFactor() const;

  cAI_Driver* mpDriver = nullptr;
  void* mpLineLink = nullptr;
  cAI_TrackPos mTrackPos;
  int32_t mPositionSet = 0;
  // Track distance and validity where the last lap count saw the car.
  float mLapCountDistance = 0.0f;
  int32_t mLapCountValid = 0;
  Vec4 mPrevPosition;
  Vec4 mPrevDirection;
  int32_t mLaps = 0;
  int32_t mCarIndex = 0;
  Vec4 mPosition;
  Vec4 mSecond;
  Vec4 mDirection{0.0f, 0.0f, 1.0f, 0.0f};
  CPhysicsCarEngine* mpEngine = nullptr;
  int32_t mType = 0;  // 0 AI-driven, 1 player-controlled, 2 handed over
  int32_t mOnTrack = 0;
  int32_t mPlayer = 0;
  int32_t mTrackOrder = 0;
  int32_t mRacePosition = 0;
  float mDamage = 0.0f;
  int32_t mDamageFlags = 0;
  int32_t mTyreType = 1;
  int32_t mFailureBits = 0;
  float mTrackDistance = 0.0f;
  float mLateral = 0.0f;
  float mHeading = 0.0f;
  float mSpeed = 0.0f;  // reported, x pace factor
  int32_t mEventFlags[2] = {};
  int32_t mTrackState = 0;  // 1 while the car is on the track for the AI
  // Set once the AI has handed the car to the physics as out of control (AI_CAR_LOST_CONTROL):
  // the physics no longer places the body by the AI's moves, so the AI follows the body.
  int32_t mLeftControl = 0;
  int32_t mBridgeLevel = 0;
  int32_t mWheelSurfaceFlag = 0;
  int32_t mState3 = 0;
  float mFuel = 0.0f;
  float mEngineWear = 0.0f;     // the engine damage value the physics reports
  float mPitSpeedValue = 0.0f;  // the pit-lane distance at the last move (the rear light's blink)
  int32_t mRearLightState = 0;

  // Motion.
  float mThrottle = 0.0f;
  float mBrake = 0.0f;
  int32_t mReverse = 0;
  float mMotionSpeed = 0.0f;  // m/s along the heading, before the pace factor
  float mYawRate = 0.0f;      // rad/s, before the pace factor; positive turns right
  float mBlend = 0.0f;
  Vec4 mBoxPosition;
  Vec4 mBoxDirection;
  int32_t mContactCar = -1;
  Vec4 mVelocity;
  Vec4 mLastMoveVelocity;
  Vec4 mMovedFrom;  // position at the last AI_CAR_MOVE
};
