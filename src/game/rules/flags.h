// The marshal flags: CFLAG_MANAGER turns race events (EVENT_OCCURED codes) into flags that each
// cover a stretch of the lap for a while, raises the chequered flag at the end of a timed session
// or race, black-flags and disqualifies offending human drivers, and every game tick publishes
// the merged coverage of the lap (FLAG_COVERAGE_UPDATED) and tells each human driver which flag
// the marshal beside him waves (WAVE_MARSHALL_FLAG).
//
// A member of the game singleton: Init at race start, Reset at every session start, Update once
// per game tick while not paused, Clean at race end. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ai/ai_world.h"
#include "core/car_messages.h"
#include "core/display_messages.h"
#include "core/game_limits.h"
#include "game/rules/rule_support.h"

enum FlagType : int16_t {
  FLAG_RED = 0,
  FLAG_YELLOW = 1,
  FLAG_DOUBLE_YELLOW = 2,
  FLAG_YELLOW_RED_STRIPES = 3,
  FLAG_WHITE = 4,
  FLAG_CHEQUERED = 5,
  FLAG_BLUE = 6,
  FLAG_BLACK_WHITE = 7,
  FLAG_BLACK = 8,
  FLAG_GREEN = 9,
  FLAG_BLACK_ORANGE_DISC = 10,
  FLAG_SAFETY_CAR_BOARD = 11,
  FLAG_TYPE_COUNT = 12,
  FLAG_NONE = -1,
};

// The display names of the flag types, in type order.
extern const char* const kFlagTypeNames[FLAG_TYPE_COUNT];

// One row per flag type: metres before and after the car (-1 before: the whole lap), seconds
// (-1: never expires), priority (higher wins) and whether the stretch follows the car.
struct FlagTypeRow {
  int32_t mBefore, mAfter, mDuration, mPriority, mFollowsCar;
};
extern const FlagTypeRow FlagTypeTable[FLAG_TYPE_COUNT];

// The EVENT_OCCURED codes the flag rules read (bits of a car's event word).
enum EventCode : int32_t {
  EVENT_DOUBLE_YELLOW_A = 0x1,
  EVENT_YELLOW_A = 0x2,
  EVENT_NO_FLAG_4 = 0x4,
  EVENT_YELLOW_B = 0x8,
  EVENT_DOUBLE_YELLOW_B = 0x10,
  EVENT_STRIPED_YELLOW = 0x20,
  EVENT_NO_FLAG_64 = 0x40,
  EVENT_BLUE = 0x80,  // accepted only for a human car
  EVENT_NO_FLAG_256 = 0x100,
  EVENT_DOUBLE_YELLOW_C = 0x200,
  EVENT_BLACK_FLAG = 0x400,  // wrong-way pit entry
  EVENT_NO_FLAG_2048 = 0x800,
  EVENT_NO_FLAG_4096 = 0x1000,
  EVENT_IGNORED = 0x2000,
  EVENT_STOP_GO_IGNORED = 0x4000,
};

// EVENT_OCCURED is core's EventOccuredRecord {code, car}.

// One flagged stretch of the lap (20 bytes, shared with every reader of FLAG_COVERAGE_UPDATED).
struct FlagEntry {
  int16_t mType;   // FlagType, -1 empty
  int16_t mCar;    // 0-21, -1 for a flag of no car
  int32_t mStart;  // whole metres along the lap
  int32_t mEnd;
  int32_t mExpiry;       // ms of session clock, -1 never
  int32_t mRaisedUntil;  // expiry - duration + 3 s
};
static_assert(sizeof(FlagEntry) == 20);

constexpr int kFlagActiveSlots = 10;
constexpr int kFlagCoverageSlots = 20;
constexpr int32_t kFlagShortestStretch = 20;  // a published stretch is at least this long (m)

// The payload of FLAG_COVERAGE_UPDATED: the first mCount entries are non-overlapping stretches.
struct FlagCoverage {
  int32_t mCount;
  FlagEntry mEntries[kFlagCoverageSlots];
};
static_assert(sizeof(FlagCoverage) == 404);
// The AI world reads the same record through its own view of it.
static_assert(sizeof(FlagCoverage) == sizeof(FlagCoverageRecord));
static_assert(sizeof(FlagEntry) == sizeof(FlagCoverageZone));
static_assert(offsetof(FlagEntry, mStart) == offsetof(FlagCoverageZone, mStart));
static_assert(offsetof(FlagEntry, mRaisedUntil) == offsetof(FlagCoverageZone, mRaisedUntil));

// The payload of WAVE_MARSHALL_FLAG is core's WaveMarshalFlagRecord.

// Module-wide: the rules run only while the switch is set; the human slots hold car indices (-1
// empty). IsPlayerCar reads the slots.
extern int32_t FlagsOn;
extern uint8_t FlagHumanCount;
extern int32_t FlagHumanSlots[kPlayerCount];
bool IsPlayerCar(int32_t car);

class CFLAG_MANAGER;
QZ_RULE_HANDLER(CFLAGEventHandler, CFLAG_MANAGER);
QZ_RULE_HANDLER(CFLAGCarPosHandler, CFLAG_MANAGER);
QZ_RULE_HANDLER(CFLAGTimeHandler, CFLAG_MANAGER);
QZ_RULE_HANDLER(CFLAGRaceOver, CFLAG_MANAGER);
QZ_RULE_HANDLER(CFLAGSession, CFLAG_MANAGER);

class CFLAG_MANAGER {
 public:
  void Init();
  void Reset();
  void Update();
  void Clean();
  // Raises a flag of the type for the car (-1 none), replacing the car's weaker flags.
  void AddFlag(int32_t type, int32_t car);

  int32_t mBlackFlag[kCarCount] = {};
  CFLAGEventHandler mEventHandler{*this};
  int32_t mEvents[kCarCount] = {};
  int32_t mBlackFlagStart[kCarCount] = {};
  CFLAGCarPosHandler mCarPosHandler{*this};
  int32_t mDistance[kCarCount] = {};
  int32_t mLap[kCarCount] = {};
  int32_t mLapLength = 0;
  CFLAGTimeHandler mTimeHandler{*this};
  int32_t mClock = 0;
  CFLAGRaceOver mRaceOverHandler{*this};
  int32_t mFinishingCar = -1;
  int32_t mRaceOver = 0;
  CFLAGSession mSessionHandler{*this};
  int32_t mSessionType = 0;
  int32_t mTimeRemaining = 0;
  uint8_t mRaceLength = 0;
  FlagEntry mActive[kFlagActiveSlots] = {};
  int32_t mActiveCount = 0;
  FlagEntry mWork[kFlagCoverageSlots] = {};
  int32_t mWorkCount = 0;
  FlagCoverage mCoverage = {};
  int32_t mChained = 0;

 private:
  void ChequeredFlagRule();
  void BlackFlagRule();
  void EventRules();
  void RemoveActive(int i);
  void FollowCars();
  void AddGreenFlags();
  void WrapIntoLap();
  void Merge();
  void DropShortStretches();
  void WaveFlags();
  void Chains(bool chain);
};
