// The session clock: the race's stopwatch.
//
// Once per game tick (not while paused or replaying) GameClock advances the session times,
// counts the session down and announces its end, and times every car's laps and the two
// intermediate splits from the line crossings the split module reported (SPLIT_CROSSED). It
// publishes one CarTimingRecord per car and the SessionClockRecord through shared pointers that
// other modules read directly, and sends the lap and split messages.
//
// Protection against implausible data is numeric: a line crossing less than 501 ms into a lap
// only counts the crossing; laps of 1000 ms or less never become bests; a backwards crossing is
// undone by the next forward crossing of the same line. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/game_limits.h"
#include "core/link_table.h"
#include "core/message_kernel.h"

struct LapTimes {
  int32_t mStartStamp;  // clock since reset when the lap started
  int32_t mSplit1;      // lap time at split 1
  int32_t mSplit2;      // lap time at split 2 (cumulative)
  int32_t mLapTime;     // 0: none
};
static_assert(sizeof(LapTimes) == 16);

// Lap flags.
constexpr int32_t kLapFlagShortCut = 1 << 0;    // a kind-6 line was crossed
constexpr int32_t kLapFlagPitEntry = 1 << 1;    // pit entry crossed or the car went to the garage
constexpr int32_t kLapFlagNotCounted = 1 << 2;  // out-lap, pit exit, flying-lap start out of sequence
constexpr int32_t kLapFlagSplit1 = 1 << 3;
constexpr int32_t kLapFlagSplit2 = 1 << 4;

struct CarTimingRecord {
  int32_t mReverseCrossings;
  int32_t mReserved0;
  int32_t mRunningLapTime;
  int32_t mLineCrossings;  // forward crossings of the start/finish line
  LapTimes mCurrentLap;
  LapTimes mPreviousLap;
  LapTimes mBestLap;
  LapTimes mSavedBestLap;
  int32_t mBestSectors[4];  // [0] unused, then sectors 1-3
  int32_t mLapState;        // 0 none, 1 after split 1, 2 after split 2, 3 after the line
  int32_t mLapFlags;
  int32_t mPreviousLapFlags;
  int32_t mReserved1;
};
static_assert(sizeof(CarTimingRecord) == 112);
static_assert(offsetof(CarTimingRecord, mLineCrossings) == 12);
static_assert(offsetof(CarTimingRecord, mBestLap) == 48);
static_assert(offsetof(CarTimingRecord, mLapState) == 96);

class SessionStartHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void*) override;
  int32_t* mpStarted = nullptr;
};

// The clock's session record. Its first member is the START_OF_SESSION handler (a host-sized
// object here, so the record's later fields sit 8 bytes further than on the console; nothing
// reads it as bytes).
struct SessionClockRecord {
  SessionStartHandler mStartHandler;
  LapTimes mSessionBest;
  LapTimes mPreviousSessionBest;
  int32_t mTimeRemaining;
  int32_t mTimeElapsed;
  int32_t mClockSinceReset;
  int32_t mStarted;
  int32_t mFastestCar;      // -1 none
  int32_t mFastestCarLaps;  // line crossings at the time of the best (0 for an injected lap)
};

// Shared pointers: set at every reset (cars) and at construction (the session record).
extern CarTimingRecord* gpCarTimingRecords[kCarCount];
extern SessionClockRecord* gpSessionClockRecord;

// What the clock asks of the AI world, the bridge and the race session. Each entry may be null
// (then the neutral answer in brackets): the base racing line's lap time in seconds [0], the
// first player's lap fraction [0], a car's race position [0], whether the car's state record
// marks a human-driven car that no player controls [false], the race's chequered-flag flag [0].
struct GameClockQueries {
  float (*mBaseLineLapTime)() = nullptr;
  float (*mFirstPlayerLapFraction)() = nullptr;
  int32_t (*mCarRacePosition)(int32_t car) = nullptr;
  bool (*mHumanCarWithoutPlayer)(int32_t car) = nullptr;
  int32_t (*mRaceFinished)() = nullptr;
  QZ_LINK_ENTRIES(mBaseLineLapTime, mFirstPlayerLapFraction, mCarRacePosition, mHumanCarWithoutPlayer, mRaceFinished)
};
extern GameClockQueries gGameClockQueries;

class GameClock {
 public:
  // Builds the nine handlers and publishes the session record pointer.
  GameClock();
  // Withdraws the session record and the car timing records it published.
  ~GameClock();
  void Init();
  void Reset();
  void Update();
  void Clean();

  // Session length in minutes of a SessionType from its settings key (15 when missing).
  static int32_t SessionLengthMinutes(int32_t sessionType);

  struct Crossing {
    int32_t mDirection;
    int32_t mKind;
    float mFraction;
  };
  struct InjectedLap {
    int32_t mLapTime, mSplit1, mSplit2;
  };

  class ClockSplitHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    GameClock* mpClock = nullptr;
  };
  class FlyingLapHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    GameClock* mpClock = nullptr;
  };
  class GameClockPitInHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    GameClock* mpClock = nullptr;
  };
  class GameClockTypeHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    GameClock* mpClock = nullptr;
  };
  class GameClockFreezeTime : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    GameClock* mpClock = nullptr;
  };
  class GameClockInPitsHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    GameClock* mpClock = nullptr;
  };
  class GameClockNonStandard : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    GameClock* mpClock = nullptr;
  };
  class PersonalFastestLapHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    GameClock* mpClock = nullptr;
  };

  SessionClockRecord mSession{};
  CarTimingRecord mCars[kCarCount] = {};
  ClockSplitHandler mSplitHandler;
  FlyingLapHandler mFlyingLapHandler;
  GameClockPitInHandler mPitInHandler;
  GameClockTypeHandler mTypeHandler;
  GameClockFreezeTime mFreezeHandler;
  GameClockInPitsHandler mInPitsHandler;
  GameClockNonStandard mNonStandardHandler;
  PersonalFastestLapHandler mFastestLapHandler;

  Crossing mCrossings[kCarCount] = {};
  uint32_t mCrossingMask = 0;
  uint32_t mFlyingLapMask = 0;
  uint32_t mGarageMask = 0;
  int32_t mCarTypes[kCarCount] = {};
  int32_t mFreeze = 0;
  uint32_t mInPitLaneMask = 0;
  int32_t mNonStandard = 0;
  int32_t mNonStandardLength = 0;
  InjectedLap mInjected[kCarCount] = {};
  int32_t mTickLength = 41;
  int32_t mTimed = 0;

 private:
  void TimeCar(int32_t car, int32_t& tick);
  void LineCrossing(int32_t car, const Crossing& crossing, int32_t tick);
  void SplitCrossing(int32_t car, const Crossing& crossing, int32_t tick);
  void SkipSessionTime(int32_t& tick, int32_t newTick);
};
