// CarPosition: the player-control processor.
//
// It turns each local player's raw controls (LOCAL_INPUT_DATA_UPDATED) into the values that drive
// the player's car: smoothed steering, throttle and brake with the driving aids of the current
// driving model, gear requests, launch control at a standing start and grip factors. It learns
// each car's motion from CAR_UPDATED and each car's role from the game-state messages. Every game
// tick it sends, per active player car, PLAYER_INPUT_PROCESSED and PLAYER_GRIP_FUDGE, which the
// physics applies in the next tick.
//
// Lifetime: one object owned by the game singleton; Init at every race-state start (it ends with
// Reinit), Reinit at every session reset, Update once per game tick after the input tick, Clean at
// the end of the race state. Main thread only; the handlers run inside the senders' sends.
//
// The record's driving words are read through its accessors (input/local_input_record.h):
// throttle, brake, third pedal, reverse pedal, gear up and gear down; digital left / right are
// mMenuHold26 / mMenuHold27 (the pad's direction buttons).
#pragma once

#include "bridge/car_update_data.h"
#include "core/game_limits.h"
#include "core/link_table.h"
#include "core/message_kernel.h"
#include "physics/physics_handlers.h"
#include "platform/ee/types.h"

// The per-player control state, 9 words.
struct PlayerControlInput {
  f32 mSteering = 0.0f;  // smoothed steering -1..1
  f32 mSecondAxis = 0.0f;
  f32 mThrottle = 0.0f;
  f32 mBrake = 0.0f;
  f32 mThirdPedal = 0.0f;
  f32 mReversePedal = 0.0f;
  f32 mDigital = 0.0f;   // ramp state of the digital steering
  f32 mAnalogue = 0.0f;  // ramp state of the analogue steering
  s32 mGearRequest = 0;  // -1, 0, +1; cleared after every tick
};
static_assert(sizeof(PlayerControlInput) == 36);

// What the control asks of the rest of the game; the game installs them. Null answers as noted.
struct PlayerControlQueries {
  // The slipstream manager's state of a car (null: 0, no slipstream).
  s32 (*mSlipstreamState)(s32 car) = nullptr;
  // The team tier (0..3) of a local player (null: 2, factor 1.0).
  s32 (*mPlayerTeamTier)(s32 player) = nullptr;
  // Whether a USB steering wheel is assigned to the player (null: no).
  bool (*mHasWheel)(s32 player) = nullptr;
  // The third word of the challenge setup record (null: 0).
  s32 (*mChallengeFlyingStart)() = nullptr;
  QZ_LINK_ENTRIES(mSlipstreamState, mPlayerTeamTier, mHasWheel, mChallengeFlyingStart)
};

// The analogue ramp: one tick toward the stick value a (0.17 steps, 0.34 back to the centre).
f32 AnalogueSteeringStep(f32 state, f32 a);
// The digital ramp: one tick with the left / right buttons (0.15 steps, 0.3 back to the centre).
f32 DigitalSteeringStep(f32 state, bool left, bool right);

class CarPosition {
 public:
  struct Motion {
    Vec4 mPosition;
    Vec4 mPrevious;
    Vec4 mForward;
    f32 mDistance = 0.0f;
    f32 mSpeedKmh = 0.0f;
    Vec4 mWheelPrevious[kWheelsPerCar];
    Vec4 mWheelPosition[kWheelsPerCar];
    Vec4 mWheelDelta[kWheelsPerCar];
    f32 mSlip[kWheelsPerCar] = {};
    s32 mSurface[kWheelsPerCar] = {};
    s32 mContactCount = 4;
    s32 mSurfaceSum = 0;
    s8 mGear = 0;
    f32 mEngineRpm = 0.0f;
    s32 mState = 0;
    // 0 until the first record since Reinit: that record has no previous position to measure
    // against, so it counts as no movement rather than a jump from the origin.
    u32 mSeen = 0;
  };
  struct Output {
    u32 mFirstCar = 0;
    f32 mSteering = 0.0f;
    f32 mBrake = 0.0f;
    f32 mThrottle = 0.0f;
    s32 mGearRequest = 0;
    f32 mSteeringLimit = 0.0f;
    u32 mSpare[4] = {};
    f32 mGrip = 1.0f;
    f32 mRawSteering = 0.0f;
  };

  CarPosition();
  ~CarPosition();
  void Init();
  void Reinit();
  void Update();
  void Clean();

  PlayerControlQueries mQueries;

  // Aid parameters of the car being processed.
  f32 HighLimit = 0.0f, LowLimit = 0.0f, SteerDecay = 0.0f, FrontGrip = 0.0f, RearGrip = 0.0f;
  f32 LimitGrowth = 0.0f, LimitShrink = 0.0f, SteerRate = 0.0f;

  u32 mLaunch[kCarCount] = {};
  f32 mLaunchThrottle[kCarCount] = {};
  f32 mLaunchSlip[kCarCount] = {};
  u32 mSessionStarted = 0;
  PlayerControlInput mInputs[kPlayerCount];
  Motion mMotion[kCarCount];
  u32 mMaskFrontWing = 0;  // bit per car: the front wing is off the car
  u32 mMaskRearWing = 0;   // bit per car: the rear wing is off the car
  s32 mType[kCarCount] = {};
  u32 mActive[kCarCount] = {};
  s32 mTransition[kCarCount] = {};
  f32 mDistance[kCarCount] = {};
  f32 mLateral[kCarCount] = {};
  f32 mTrackLength = 0.0f;
  f32 mGripFactor[kCarCount] = {};
  // The automatic gearbox's request in flight: the gear it was made in and the ticks left to wait
  // for the reported gear to change (0: none in flight).
  struct AutoShift {
    s8 mFrom = 0;
    s32 mWait = 0;
  };
  AutoShift mAutoShift[kCarCount];
  static constexpr f32 kShiftUpRpm = 15200.0f;     // with the throttle above 0.2
  static constexpr f32 kShiftUpAnyRpm = 20000.0f;  // whatever the throttle
  static constexpr f32 kShiftDownRpm = 12000.0f;   // from second gear up
  static constexpr s32 kTopGear = 7;
  static constexpr s32 kShiftWaitTicks = 6;
  Output mOutput[kCarCount];
  // Registered in the settings store; static so that the store's pointers outlive any one object.
  static s32 BrakeAssist;
  static s32 SteerAssist;

  // The handlers (public so that tests can feed them directly).
  class InputHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    CarPosition* mpOwner = nullptr;
  };
  class MotionHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    CarPosition* mpOwner = nullptr;
  };
  class WordHandler : public MESSAGE_HANDLER {  // {car, value} records
   public:
    void Handle(void* record) override;
    CarPosition* mpOwner = nullptr;
    s32 mKind = 0;  // 0 type, 1 active, 2 transition, 3 start of session, 4 distances
  };
  InputHandler CarPositionsHandler;
  MotionHandler CarCaptureHandler;
  WordHandler CarPositionActiveHandler;
  WordHandler CarPositionTypeHandler;
  WordHandler CarTransitionHandler;
  WordHandler CarPosStartHandler;
  WordHandler CarPositionAICoHandler;

 private:
  void SetAidParameters(s32 car, s32 model);
  void LaunchControl(s32 car, PlayerControlInput& in);
  void GearAssist(s32 car, PlayerControlInput& in);
  s32 AutomaticShift(s32 car, const PlayerControlInput& in);
  void SteeringAssist(s32 car, const PlayerControlInput& in);
  void DirectSteering(s32 car, PlayerControlInput& in);
  void SendOutputs(s32 car, s32 player, s32 model);
  PlayerControlInput* mpCurrent = nullptr;
  bool mChained = false;
};

// The game singleton's member; as for the physics manager, Construct builds the one object in
// static storage.
extern CarPosition* gpCarPosition;
// The program's answers to the car control's queries, filled where the program wires its modules;
// the game singleton copies them into the car control as it builds it.
extern PlayerControlQueries gProgramCarControlQueries;
void CarPositionConstruct();
