// The small per-car records that several subsystems send and read: each message's record as one
// struct, read by copy and sent through the message chains by the typed helpers below.
//
// A record is handed to every handler during the send (the message kernel is synchronous), so a
// sender's record lives on its stack; a handler keeps a copy, never the pointer. Records need not
// be aligned: handlers read them with ReadRecord.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/message_kernel.h"

// A copy of the record a handler is given; a null record reads as the empty record.
template <typename Record>
Record ReadRecord(const void* payload) {
  Record r{};
  if (payload) std::memcpy(&r, payload, sizeof r);
  return r;
}

// Sends the record to every handler chained to message.
template <typename Record>
void SendRecord(int32_t message, Record& record) {
  gpMessageChains->ExecuteChain(message, &record);
}

// A car and one word: GAME_STATE_CAR_ACTIVE (active 0 or 1), GAME_STATE_CAR_TYPE (1 and up a
// human player's car, -1 a computer car, 0 an unused slot), GAME_STATE_CAR_VISIBLE (visible 0 or
// 1) and the other messages of a car and a word.
struct CarValueRecord {
  int32_t mCar;
  int32_t mValue;
};
static_assert(sizeof(CarValueRecord) == 8 && offsetof(CarValueRecord, mValue) == 4);

// CAR_TYPE_TRANSITION: the car's control before and after (1 a player, -1 the computer) and the
// transition (0 left the pit lane, 1 entered it, 2 parked or released by a session, 3
// disqualified, 4 crossed the line after the end).
struct CarTypeTransitionRecord {
  int32_t mCar, mBefore, mAfter, mTransition;
};

// CarTypeTransitionRecord::mTransition.
enum CarTransitionKind : int32_t {
  kTransitionLeftPitLane = 0,
  kTransitionEnteredPitLane = 1,
  kTransitionSession = 2,
  kTransitionDisqualified = 3,
  kTransitionFinished = 4,
};
static_assert(sizeof(CarTypeTransitionRecord) == 16);
static_assert(offsetof(CarTypeTransitionRecord, mBefore) == 4 && offsetof(CarTypeTransitionRecord, mAfter) == 8 &&
              offsetof(CarTypeTransitionRecord, mTransition) == 12);

// START_FLYING_LAP: where on the track the car's flying lap starts and the delay before it.
struct FlyingLapRecord {
  int32_t mCar;
  float mDistance;
  float mDelay;
};
static_assert(sizeof(FlyingLapRecord) == 12);
static_assert(offsetof(FlyingLapRecord, mDistance) == 4 && offsetof(FlyingLapRecord, mDelay) == 8);

// SPLIT_CROSSED: the split kind is 0 start/finish, 1 and 2 intermediate, 3 and 6 other lines (6
// short cuts), 4 pit entry, 5 pit exit, 8 under a bridge, 9 over a bridge, 10 a further pit exit.
struct SplitCrossedRecord {
  int32_t mCar;
  int32_t mDirection;  // 1 when the car ends on the normal's side of the line or on it (backwards)
  float mFraction;     // 0..1: the part of the tick at which the crossing happened
  float mDistance;     // length of the move on the ground plane
  int32_t mKind;
  int32_t mAdditionalPitExit;  // set while a surplus pit exit became kind 10
};
static_assert(sizeof(SplitCrossedRecord) == 24);
static_assert(offsetof(SplitCrossedRecord, mDirection) == 4 && offsetof(SplitCrossedRecord, mFraction) == 8 &&
              offsetof(SplitCrossedRecord, mDistance) == 12 && offsetof(SplitCrossedRecord, mKind) == 16 &&
              offsetof(SplitCrossedRecord, mAdditionalPitExit) == 20);

// CAR_DAMAGE_UPDATED: the car and its damage values, each 0..1 (a refit sends the car and zeroes).
constexpr int kCarDamageValues = 19;
struct CarDamageUpdateRecord {
  int32_t mCar;
  float mValues[kCarDamageValues];
};
static_assert(sizeof(CarDamageUpdateRecord) == 80 && offsetof(CarDamageUpdateRecord, mValues) == 4);

// CarDamageUpdateRecord::mValues: the damage of chassis parts 2, 3, 12, 0, 1, 9 and 10; the four
// wheels' damage (their suspensions'); the four wheels' tyre wear; the damage of parts 4, 6 and 7;
// the car's failure amount. The pit modules look at the parts and the wheels (the first eleven).
enum CarDamageValue : int32_t {
  kDamageFirstPart = 0,
  kDamageFirstWheel = 7,
  kDamageFirstWear = 11,
  kDamageFirstOtherPart = 15,
  kDamageFailure = 18,
  kDamageRepairValues = kDamageFirstWear,
};

// GAME_STATE_CAR_POSITION: the car and its placement, rows right, up, forward and position (w 1).
struct CarPlacementRecord {
  int32_t mCar;
  int32_t mPad[3];
  float mRows[4][4];
};
static_assert(sizeof(CarPlacementRecord) == 80 && offsetof(CarPlacementRecord, mRows) == 16);

// CAR_TELEPORT: a placement as above, then the velocity and the reason word.
struct CarTeleportRecord {
  int32_t mCar;
  int32_t mPad[3];
  float mRows[4][4];
  float mVelocity[4];
  int32_t mReason;
  int32_t mPad2[3];
};
static_assert(sizeof(CarTeleportRecord) == 112);
static_assert(offsetof(CarTeleportRecord, mRows) == offsetof(CarPlacementRecord, mRows));
static_assert(offsetof(CarTeleportRecord, mVelocity) == 80 && offsetof(CarTeleportRecord, mReason) == 96);

// PLAYER_INPUT_PROCESSED, per player car and tick: its controls after the driving aids, for the
// next physics tick.
struct ProcessedInputRecord {
  int32_t mPlayer;  // 1..4
  int32_t mCarIndex;
  float mThrottle;       // 0..1
  float mBrake;          // 0..1
  float mSteering;       // -1.6..1.6
  int32_t mGearRequest;  // -1, 0, +1
};
static_assert(sizeof(ProcessedInputRecord) == 24);
static_assert(offsetof(ProcessedInputRecord, mThrottle) == 8 && offsetof(ProcessedInputRecord, mBrake) == 12 &&
              offsetof(ProcessedInputRecord, mGearRequest) == 20);

// DRIVER_LINEUP carries a pointer to the line-up: one record per driver, ended by a record whose
// car and team are -1 and whose code is "END". The handlers that keep the pointer read it while
// the sender's table lives (the session's roster).
struct LineupRecord {
  int32_t mDriverNumber;  // a car index; -1 in the terminator
  int32_t mTeam;          // 0-10; -1 in the terminator
  char mCarCode[8];       // three-letter team code and seat digit; "END" in the terminator
  char mSurname[32];
  char mNationality[8];
  int32_t mReferenceTime;  // ms, for the current round
  int32_t mSeat;
  char mTeamName[32];  // also names the team's pack
  int32_t mGarage;
  int32_t mPitBox;  // 2 x garage + seat
  int32_t mTeamGroup;
};
static_assert(sizeof(LineupRecord) == 108);
static_assert(offsetof(LineupRecord, mCarCode) == 8 && offsetof(LineupRecord, mSurname) == 16);
static_assert(offsetof(LineupRecord, mReferenceTime) == 56 && offsetof(LineupRecord, mSeat) == 60);
static_assert(offsetof(LineupRecord, mTeamName) == 64 && offsetof(LineupRecord, mGarage) == 96);
static_assert(offsetof(LineupRecord, mPitBox) == 100 && offsetof(LineupRecord, mTeamGroup) == 104);

// A copy of entry i of a DRIVER_LINEUP array.
inline LineupRecord LineupRecordAt(const void* lineup, int i) {
  return ReadRecord<LineupRecord>(static_cast<const uint8_t*>(lineup) + static_cast<size_t>(i) * sizeof(LineupRecord));
}
inline bool IsLineupEnd(const LineupRecord& r) { return std::strncmp(r.mCarCode, "END", 4) == 0; }

// CAR_ABOUT_TO_REACH_PIT record: sent once as a car turns into its pit box's zone.
struct CarAboutToReachPitRecord {
  int32_t mCar;
  float mSeconds;  // estimated time until the car stands in its box
};
static_assert(sizeof(CarAboutToReachPitRecord) == 8);
static_assert(offsetof(CarAboutToReachPitRecord, mSeconds) == 4);

// CAR_STOPPED_IN_PIT record.
enum CarStoppedWhere : int32_t { kCarStoppedInPitBox = 0, kCarStoppedInGarage = 1 };
struct CarStoppedInPitRecord {
  int32_t mCar;
  int32_t mWhere;  // CarStoppedWhere
};
static_assert(sizeof(CarStoppedInPitRecord) == 8);

// REFUEL_CAR: the car and the fuel it now carries.
struct CarRefuelRecord {
  int32_t mCar;
  float mFuel;
};
static_assert(sizeof(CarRefuelRecord) == 8 && offsetof(CarRefuelRecord, mFuel) == 4);

// DELAY_TYRE_CHANGE: the tyre set chosen (0 dry, 3 wet) and whether it is fitted now (0 only
// remembers it, 1 fits the remembered set).
struct TyreChangeDelayRecord {
  int32_t mTyreSet;
  uint8_t mRelease;
  uint8_t mPad[3];
};
static_assert(sizeof(TyreChangeDelayRecord) == 8 && offsetof(TyreChangeDelayRecord, mRelease) == 4);

// CREATE_TYRE_SMOKE: the car and a smoke amount per wheel, in tenths (0 none).
struct TyreSmokeRecord {
  int32_t mCar;
  uint8_t mAmount[4];
};
static_assert(sizeof(TyreSmokeRecord) == 8 && offsetof(TyreSmokeRecord, mAmount) == 4);
