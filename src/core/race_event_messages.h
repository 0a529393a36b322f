// The records of the small race messages that several subsystems send and read: the one-car
// messages, the pit crew's script, the race phase, the game breaker's stages, the race audio's
// excitement and the grand-prix introduction's stages. Handlers read them with ReadRecord
// (core/car_messages.h).
#pragma once

#include <cstddef>
#include <cstdint>

// One car: NOSE_ON, NOSE_OFF, NOSE_FIXED, CAR_OUT_OF_RACE, AI_CAR_LOST_CONTROL, CAR_IN_THE_PIT_LANE,
// PLAYER_CAR_LEFT_PITLANE, CAR_RETIRED, TELEPORT_TO_GARAGE, DRIVER_TO_LEAVE_PITS, and the first word
// of PLAYER_CAR_ENTERED_PITLANE: the car the message is about. A reader that wants only the car reads this much of any
// record that starts with it.
struct CarNumberRecord {
  int32_t mCar;
};
static_assert(sizeof(CarNumberRecord) == 4);

// PIT_SCRIPT_UPDATE: the crew's script for the car's next stop.
struct PitScriptUpdateRecord {
  int32_t mCar;
  int32_t mKind;       // the pit script kind
  int32_t mUseDamage;  // 1: the crew's work follows the car's damage
  int32_t mStart;      // 1: the script starts now
};
static_assert(sizeof(PitScriptUpdateRecord) == 16);
static_assert(offsetof(PitScriptUpdateRecord, mKind) == 4 && offsetof(PitScriptUpdateRecord, mUseDamage) == 8 &&
              offsetof(PitScriptUpdateRecord, mStart) == 12);

// PIT_PLAYER_POSITIONS, every tick while a player's car drives itself in the pit lane: P0-P8
// (metres along the pit lane from its start; speeds in one unit).
struct PitPlayerPositions {
  float mDistance;        // P0
  float mSpeed;           // P1
  float mSpeedLimit;      // P2
  float mQuarterLimit;    // P3
  float mZone1Start;      // P4
  float mSpeedLimitLine;  // P5
  float mZone2Start;      // P6
  float mZone2End;        // P7
  float mBox;             // P8
};
static_assert(sizeof(PitPlayerPositions) == 36);
static_assert(offsetof(PitPlayerPositions, mSpeedLimitLine) == 20 && offsetof(PitPlayerPositions, mBox) == 32);

// The pit-stop plan's stints: up to three, chained by mNext.
constexpr int32_t kPitStintEntries = 3;
struct PitStint {
  int32_t mFirstLap;
  int32_t mStopLap;
  int32_t mNext;  // 1, 2 ... chaining the entries in use; 0 the last; -1 unused
};
static_assert(sizeof(PitStint) == 12);

// PIT_LANE_INTERACTION kind 7, the pit-stop plan menu: the kind, two words not written, the plan,
// the selected entry's next value, the stint count and the edit step (laps).
struct PitPlanMenuRecord {
  int32_t mKind;
  int32_t mUnset[2];
  PitStint mPlan[kPitStintEntries];
  int32_t mSelectedNext;
  int32_t mStintCount;
  int32_t mStep;
};
static_assert(sizeof(PitPlanMenuRecord) == 60);
static_assert(offsetof(PitPlanMenuRecord, mPlan) == 12 && offsetof(PitPlanMenuRecord, mSelectedNext) == 48 &&
              offsetof(PitPlanMenuRecord, mStintCount) == 52 && offsetof(PitPlanMenuRecord, mStep) == 56);

// PIT_SCHEDULE_UPDATE: a player's pit-stop plan after a lap: the stint count, the stints' stop laps
// (the first stint-count of five slots; the others 0) and the laps until the first stop.
constexpr int32_t kPitScheduleSlots = 5;
struct PitScheduleRecord {
  int32_t mCar;
  int32_t mStintCount;
  int32_t mStopLaps[kPitScheduleSlots];
  int32_t mLapsToFirstStop;
};
static_assert(sizeof(PitScheduleRecord) == 32);
static_assert(offsetof(PitScheduleRecord, mStopLaps) == 8 && offsetof(PitScheduleRecord, mLapsToFirstStop) == 28);

// RACE_SESSION_UPDATE, every tick of a race: the race phase (0-3 before the start, 4 and above
// after it).
struct RaceSessionRecord {
  int32_t mPhase;
};
static_assert(sizeof(RaceSessionRecord) == 4);

// GAMEBREAKER_STAGE_UPDATE: a game breaker runs while it is active and its stage is not -1.
struct GameBreakerStageRecord {
  int32_t mActive;
  int32_t mStage;
};
static_assert(sizeof(GameBreakerStageRecord) == 8 && offsetof(GameBreakerStageRecord, mStage) == 4);

// TOPSIX_POSITION_AUDIO: kind 1 the excitement rises (value 1.0), -1 it falls, 2 the ducking level
// is the value.
struct TopSixPositionAudioRecord {
  int32_t mKind;
  float mValue;
};
static_assert(sizeof(TopSixPositionAudioRecord) == 8 && offsetof(TopSixPositionAudioRecord, mValue) == 4);

// GP_INTRO_PLAY_SEQUENCE: the intro's stage. Most senders send the stage alone; a stage of 1 also
// carries the stage's length in whole seconds (GpIntroLengthRecord).
struct GpIntroStageRecord {
  int32_t mStage;
};
static_assert(sizeof(GpIntroStageRecord) == 4);
struct GpIntroLengthRecord {
  int32_t mStage;  // 1
  int32_t mSeconds;
};
static_assert(sizeof(GpIntroLengthRecord) == 8 && offsetof(GpIntroLengthRecord, mSeconds) == 4);

// COLLISION_CAR_AICAR: a player car's chassis met an AI car's.
struct CollisionCarAICarRecord {
  float mPoint[4];
  float mNormal[4];
  float mRelativeVelocity[4];  // player car's point velocity less the AI car's
  int32_t mPlayerCar;
  int32_t mAICar;
  float mTime;  // world time (s)
  int32_t mPad;
};
static_assert(sizeof(CollisionCarAICarRecord) == 64);
static_assert(offsetof(CollisionCarAICarRecord, mPlayerCar) == 48 && offsetof(CollisionCarAICarRecord, mAICar) == 52);

// MARKER_BOARD_HIT: the placed object index of the board and the car's hit.
struct MarkerBoardHitRecord {
  int32_t mObjectIndex;
  int32_t mCar;
  int32_t mPad[2];
  float mPoint[4];
  float mVelocity[4];
};
static_assert(sizeof(MarkerBoardHitRecord) == 48);
static_assert(offsetof(MarkerBoardHitRecord, mCar) == 4 && offsetof(MarkerBoardHitRecord, mPoint) == 16 &&
              offsetof(MarkerBoardHitRecord, mVelocity) == 32);

// SOUND_TOGGLE: which of the game audio's development toggles to flip (0-9).
struct SoundToggleRecord {
  int32_t mToggle;
};
static_assert(sizeof(SoundToggleRecord) == 4);

// MARSHALL_NOMAD_ANIM_UPDATE: one of the four roaming marshals of a challenge, placed and started.
struct MarshalNomadRecord {
  float mPosition[4];  // x, y, z; the fourth is not read
  float mQuat[4];      // orientation
  float mStartTime;    // race seconds
  int32_t mAnimation;  // not read: the marshals' module plays its roaming animation
  int32_t mFlagKind;   // the flag shown; its low 16 bits are the flag's livery
  int32_t mActive;     // non-zero: shown
  uint32_t mSlot;      // 0-3
};
static_assert(sizeof(MarshalNomadRecord) == 52);
static_assert(offsetof(MarshalNomadRecord, mStartTime) == 32 && offsetof(MarshalNomadRecord, mFlagKind) == 40 &&
              offsetof(MarshalNomadRecord, mSlot) == 48);

// LIMITER_SOUND: the player's pit-lane speed limiter, 1 on at the pit-lane entry, 0 off at its exit.
struct LimiterSoundRecord {
  int32_t mOn;
};
static_assert(sizeof(LimiterSoundRecord) == 4);
