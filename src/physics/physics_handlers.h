// The physics manager's mailboxes: one small handler per message it listens to.
//
// Every Handle copies what its message carries into the handler's own storage and raises a
// pending word; PhysicsGame applies the mailboxes in its own update (physics_game.h) and lowers
// the words there. Only the tyre-change delay handler acts inside the send (it may send a setup at
// once). Per-car storage is indexed by the record's car index; a car index outside 0..kCarCount-1
// is ignored by every handler (the table's "valid car index only" rows, and the rest too, so that
// no record writes past its table). Each handler's Reset is what PhysicsGame::Reinit runs.
//
// Records are read by copy into their typed structs (ReadRecord), so a record's alignment never
// matters.
#pragma once

#include <cstddef>
#include <cstring>

#include "bridge/bridge_records.h"
#include "bridge/car_update_data.h"
#include "core/ai_car_messages.h"
#include "core/car_messages.h"
#include "core/game_limits.h"
#include "core/message_kernel.h"
#include "core/vector4.h"
#include "physics/car_setups.h"
#include "platform/ee/types.h"

// The pit-stop crew's pose of one car, written by the animation mailbox: a header with the active
// word and one flag per entry, then ten 80-byte pose blocks. Entries 0 and 1 go out in the car
// record's two links.
constexpr s32 kCarPoseEntries = 10;
struct CarPoseRecord {
  u32 mActive;
  u32 mEntryActive[kCarPoseEntries];
  u32 mSpare[9];
  f32 mEntries[kCarPoseEntries][20];
};
static_assert(sizeof(CarPoseRecord) == 880);
static_assert(offsetof(CarPoseRecord, mEntries) == 80);

// PLAYER_GRIP_FUDGE: the grip factors of a player car; only non-zero values are applied.
struct GripFudgeRecord {
  s32 mCarIndex;
  f32 mWheel[4];    // FL, FR, RL, RR
  f32 mFurther[4];  // always 1.0 from the player control
  f32 mLimit;
};
static_assert(sizeof(GripFudgeRecord) == 40);

inline bool ValidCar(s32 car) { return car >= 0 && car < kCarCount; }

// AI_CAR_MOVE: the AI's placement of one of its cars for this tick.
class AICarMoveHandler : public MESSAGE_HANDLER {
 public:
  struct Entry {
    f32 mVelocityX, mVelocityZ, mHeadingX, mHeadingZ, mPositionX, mPositionZ;
    f32 mVelocityChangeX, mVelocityChangeZ, mYaw, mSteering;
    u32 mPending;
    f32 mEngineRpm;
    s32 mGear;
    f32 mThrottle;
    s32 mPitLimiter, mRearLight, mWetTyres;
  };
  static_assert(sizeof(Entry) == 68);
  void Handle(void* record) override;
  void Reset();
  Entry mEntries[kCarCount] = {};
};

// PLAYER_INPUT_PROCESSED, by player number - 1.
class PhysicsCarInputHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  void Reset();
  f32 mThrottle[kCarCount] = {};
  f32 mBrake[kCarCount] = {};
  f32 mSteering[kCarCount] = {};
  s32 mGearRequest[kCarCount] = {};
};

// LOCAL_INPUT_DATA_UPDATED: newly-pressed words of three controls (mPress11, mPress12, mPress13
// taken as held states) and of the combined control (tenth value non-zero with steering > 0.5).
class PhysicsLocalInputHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  void Reset();
  u32 mPending = 0;
  u32 mPrevious[3] = {};
  u32 mPreviousCombined = 0;
  u32 mNewlyPressed[4] = {};
};

// GAME_STATE_CAR_TYPE {car, type}: 1..4 player number, -1 AI, 0 none.
class PhysicsCarTypeHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  void Reset();
  u32 mAny = 0;
  s32 mType[kCarCount] = {};
};

// GAME_STATE_CAR_SETUP: the normalised setup of a player slot.
class PhysicsCarSetupHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  void Reset();
  u32 mAny = 0;
  CarSetupBlock mSetup[kCarCount] = {};
  u32 mPending[kCarCount] = {};
};

// GAME_STATE_CAR_POSITION: word 0 the car, quadwords 1..4 the placement (three axis rows and the
// position).
class PhysicsCarPositionHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  void Reset();
  u32 mAny = 0;
  Mat4 mPlacement[kCarCount];
  u32 mPending[kCarCount] = {};
};

// GAME_STATE_CAR_ACTIVE {car, active}.
class PhysicsCarActiveHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  void Reset();
  u32 mAny = 0;
  u32 mActive[kCarCount] = {};
  u32 mPending[kCarCount] = {};
};

// CAR_TYPE_TRANSITION {car, old type, new type}: +1 AI to player 1, -1 player 1 to AI.
class PhysicsCarTransitionHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  void Reset();
  u32 mAny = 0;
  s32 mTransition[kCarCount] = {};
};

// PLAYER_GRIP_FUDGE (GripFudgeRecord).
class PhysicsGripFudgeHandler : public MESSAGE_HANDLER {
 public:
  struct Entry {
    u32 mSpare;
    f32 mWheel[4];
    f32 mFurther[4];
    f32 mLimit;
    u32 mPending;
  };
  void Handle(void* record) override;
  void Reset();
  u32 mAny = 0;
  Entry mEntries[kCarCount] = {};
};

// CAR_TRACK_DISTANCES (CarTrackDistancesRecord).
class PhysicsCarDistancesHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  void Reset();
  u32 mAny = 0;
  f32 mDistance[kCarCount] = {};
  f32 mHeight[kCarCount] = {};
  f32 mLateral[kCarCount] = {};
  s32 mBridgeLevel[kCarCount] = {};
  f32 mTrackLength = 0.0f;
};

// CAR_FAILURE {car, kind, wheel, gear, repair}.
class PhysicsCarFailureHandler : public MESSAGE_HANDLER {
 public:
  struct Entry {
    u32 mPending;
    u32 mRepair;
    s32 mKind;
    s32 mGear;
    s32 mWheel;
  };
  void Handle(void* record) override;
  void Reset();
  u32 mAny = 0;
  Entry mEntries[kCarCount] = {};
};

// CAR_TELEPORT: word 0 the car, quadwords 1..4 the placement, quadword 5 the velocity.
class PhysicsCarTeleportHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  void Reset();
  u32 mAny = 0;
  Mat4 mPlacement[kCarCount];
  Vec4 mVelocity[kCarCount];
  u32 mPending[kCarCount] = {};
};

// A per-car pending word raised by a record whose first word is the car index
// (PLAYER_CAR_ENTERED_PITLANE, CAR_OUT_OF_RACE, AI_CAR_LOST_CONTROL, NOSE_ON, NOSE_OFF, NOSE_FIXED).
class PhysicsCarFlagHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  void Reset();
  u32 mAny = 0;
  u32 mPending[kCarCount] = {};
};
class PhysicsCarInHandler : public PhysicsCarFlagHandler {};
class PhysicsCarOutOfRaceHandler : public PhysicsCarFlagHandler {};
class PhysicsAICarLostControlHandler : public PhysicsCarFlagHandler {};
class PhysicsNoseOnHandler : public PhysicsCarFlagHandler {};
class PhysicsNoseOffHandler : public PhysicsCarFlagHandler {};
class PhysicsNoseFixHandler : public PhysicsCarFlagHandler {};

// CREATE_TYRE_SMOKE {car, four smoke bytes}: amount = byte x 0.1.
class PhysicsCreateTyreSmokeHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  void Reset();
  u8 mPending[kCarCount] = {};
  f32 mAmount[kCarCount][4] = {};
};

// CAR_STOPPED_IN_PIT: only a car parked in its garage, not one stopped in its box.
class PhysicsPittingHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  void Reset() { mPending = 0; }
  u32 mPending = 0;
  s32 mCarIndex = 0;
};

// REFUEL_CAR {car, amount}.
class PhysicsRefuelHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  void Reset() { mPending = 0; }
  u32 mPending = 0;
  s32 mCarIndex = 0;
  f32 mAmount = 0.0f;
};

// START_OF_SESSION.
class PhysicsSessionStartedHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void*) override { mPending = mStarted = 1; }
  void Reset() { mPending = mStarted = 0; }
  u32 mPending = 0;
  u32 mStarted = 0;
};

// MARKER_BOARD_HIT {placed-object index}.
class MarkerBoardHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  void Reset() { mPending = 0; }
  u32 mPending = 0;
  s32 mObjectIndex = -1;
};

// ANIMATION_UPDATE carries one actor's animation request (BridgeAnimationRequest); the pit crew's
// requests hold the actor's part kind and part index in their first two display words and the car
// in the third. The pose mailbox takes the new wheels' requests (part kind 4) while they are active.
constexpr s32 kPosePartNewWheel = 4;
inline s32 PosePartKindOf(const BridgeAnimationRequest& r) { return r.mMore[0]; }
inline s32 PosePartIndexOf(const BridgeAnimationRequest& r) { return r.mMore[1]; }
inline s32 PoseCarOf(const BridgeAnimationRequest& r) { return r.mMore[2]; }

// ANIMATION_UPDATE: an active new-wheel request marks its car's pose active; for part indices 0
// and 1 the pose blender (the animation module's, when one is installed) evaluates the request
// into the entry, which is then kept.
class PhysicsAnimHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  void Reset();
  CarPoseRecord* mpPoses = nullptr;  // the manager's pose records, one per car
  // Fills an entry from a request; false leaves the entry as it was.
  using PoseBlender = bool (*)(const BridgeAnimationRequest& request, s32 entry, f32 (&out)[20]);
  static PoseBlender sBlendPose;
};

// LOSE_FRONT_WING.
class PhysicsCarLoseFrontWingHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void*) override { mPending = 1; }
  u32 mPending = 0;
};

// TRACK_GRIP_UPDATED: the record's seven words go to the program-wide track grip block.
class PhysicsTrackGripHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  u32* mpBlock = nullptr;  // seven words
};

// DYNAMIC_WEATHER_UPDATED: the latest record.
class PhysicsCarWeatherHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    if (record) mRecord = ReadRecord<WeatherRecord>(record);
  }
  // 1 dry .. 0 wet.
  f32 DryLevel() const { return mRecord.mCurve6; }
  WeatherRecord mRecord{};
};

// DELAY_TYRE_CHANGE {s32 tyre set, u8 release}.
class TyreChangeDelayHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  // Whether the race session is in its tyre-choice phase (phase 2); null answers no. The race
  // session lives in the game module, which sets this.
  static bool (*sInTyreChoicePhase)();
  s32 mTyreSet = 0;
  u8 mLocal[128] = {};  // the record sent when `DEFAULT_CAR_SETUP` is not registered

 private:
  void Send(s32 tyreSet);
};

// The program-wide track grip block (seven words of the latest TRACK_GRIP_UPDATED).
extern u32 gTrackGripBlock[7];
