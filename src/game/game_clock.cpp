/*
 * Times the laps and splits of a field of cars and runs the session countdown. The message
 * handlers do no timing themselves: they note events in per-car slots and bit masks, which the
 * next Update reads car by car through TimeCar. The tick length is passed by reference, so a time
 * skip for the first player's car also lengthens the session's step. Init chains the handlers and
 * resets, START_OF_SESSION lets timing begin, and Clean has to unchain the handlers before the
 * clock goes away. Results leave as messages and through the shared record pointers.
 */
#include "game/game_clock.h"

#include <cstdint>
#include <cstring>

#include "core/car_messages.h"
#include "core/game_messages.h"
#include "core/game_states.h"
#include "core/kernel.h"
#include "core/session_messages.h"
#include "game/gameplay_modes.h"
#include "game/settings_access.h"

CarTimingRecord* gpCarTimingRecords[kCarCount] = {};
SessionClockRecord* gpSessionClockRecord = nullptr;
GameClockQueries gGameClockQueries;

namespace {

void Send(int id, void* record) { gpMessageChains->ExecuteChain(id, record); }

bool HasBit(uint32_t mask, int car) { return (mask >> car) & 1u; }

int32_t FirstPlayerCar() { return PlayerDriverNum(0, 0); }

bool ValidCar(int32_t car) { return car >= 0 && car < kCarCount; }

// Truncation toward zero of a product the clock computes from other modules' floats (a crossing's
// fraction, the AI's lap times): defined for every value, NaN giving 0, the rest clamped to int32.
int32_t Truncate(float v) {
  if (v != v) return 0;
  if (v <= -2147483648.0f) return INT32_MIN;
  // INT32_MAX has no exact float, so the bound is 2^31 tested with >=.
  if (v >= 2147483648.0f) return INT32_MAX;
  return static_cast<int32_t>(v);
}

}  // namespace

void SessionStartHandler::Handle(void*) {
  // Until this flag is set, Update times no car and leaves the countdown alone. Reset clears it,
  // so timing after a reset needs a new start message.
  if (mpStarted) *mpStarted = 1;
}

void GameClock::ClockSplitHandler::Handle(void* record) {
  if (!record) return;
  const SplitCrossedRecord r = ReadRecord<SplitCrossedRecord>(record);
  if (!ValidCar(r.mCar)) return;
  // One slot per car: a second crossing reported before the next Update replaces the first. The
  // mask bit marks the slot as new, so old slot contents need no clearing.
  mpClock->mCrossings[r.mCar] = {r.mDirection, r.mKind, r.mFraction};
  mpClock->mCrossingMask |= 1u << r.mCar;
}

void GameClock::FlyingLapHandler::Handle(void* record) {
  if (!record) return;
  const int32_t car = ReadRecord<FlyingLapRecord>(record).mCar;
  if (ValidCar(car)) mpClock->mFlyingLapMask = 1u << car;
}

void GameClock::GameClockPitInHandler::Handle(void* record) {
  if (!record) return;
  const int32_t car = ReadRecord<CarNumberRecord>(record).mCar;
  if (ValidCar(car)) mpClock->mGarageMask = 1u << car;
}

void GameClock::GameClockTypeHandler::Handle(void* record) {
  if (!record) return;
  const CarValueRecord r = ReadRecord<CarValueRecord>(record);
  if (ValidCar(r.mCar)) mpClock->mCarTypes[r.mCar] = r.mValue;
}

void GameClock::GameClockFreezeTime::Handle(void* record) {
  // Senders pass the value itself in the pointer.
  mpClock->mFreeze = static_cast<int32_t>(reinterpret_cast<intptr_t>(record));
}

void GameClock::GameClockInPitsHandler::Handle(void* record) {
  if (!record) return;
  const int32_t car = ReadRecord<CarNumberRecord>(record).mCar;
  if (ValidCar(car)) mpClock->mInPitLaneMask |= 1u << car;
}

// The given length replaces the normal tick in the next Update, which then drops it. A sender has
// to repeat the message for each tick of unusual length.
void GameClock::GameClockNonStandard::Handle(void* record) {
  if (!record) return;
  mpClock->mNonStandard = 1;
  mpClock->mNonStandardLength = ReadRecord<ClockExtensionRecord>(record).mMilliseconds;
}

void GameClock::PersonalFastestLapHandler::Handle(void* record) {
  if (!record) return;
  const CarFastestLapRecord r = ReadRecord<CarFastestLapRecord>(record);
  // The clock is chained to the message that LineCrossing itself sends, so laps not marked as
  // injected are dropped here. An accepted lap waits in mInjected until TimeCar next runs for that
  // car.
  if (r.mShortCut != 0 || r.mInjected == 0 || !ValidCar(r.mCar)) return;
  mpClock->mInjected[r.mCar] = {r.mLapTime, r.mSplit1, r.mSplit2};
}

// The handlers keep this object's address, so a clock must not be copied or moved once built. The
// car records are published later, by Reset.
GameClock::GameClock() {
  mSession.mStartHandler.mpStarted = &mSession.mStarted;
  mSplitHandler.mpClock = this;
  mFlyingLapHandler.mpClock = this;
  mPitInHandler.mpClock = this;
  mTypeHandler.mpClock = this;
  mFreezeHandler.mpClock = this;
  mInPitsHandler.mpClock = this;
  mNonStandardHandler.mpClock = this;
  mFastestLapHandler.mpClock = this;
  mSession.mFastestCar = -1;
  gpSessionClockRecord = &mSession;
}

void GameClock::Init() {
  gpMessageChains->ChainHandler(SPLIT_CROSSED, &mSplitHandler);
  gpMessageChains->ChainHandler(START_OF_SESSION, &mSession.mStartHandler);
  gpMessageChains->ChainHandler(START_FLYING_LAP, &mFlyingLapHandler);
  gpMessageChains->ChainHandler(TELEPORT_TO_GARAGE, &mPitInHandler);
  gpMessageChains->ChainHandler(GAME_STATE_CAR_TYPE, &mTypeHandler);
  gpMessageChains->ChainHandler(FREEZE_TIME, &mFreezeHandler);
  gpMessageChains->ChainHandler(CAR_IN_THE_PIT_LANE, &mInPitsHandler);
  gpMessageChains->ChainHandler(NON_STANDARD_SESSION_CLOCK_UPDATE_TIME, &mNonStandardHandler);
  gpMessageChains->ChainHandler(PERSONAL_FASTEST_LAP, &mFastestLapHandler);
  // Reset keeps the session best in time trials, so a first start clears it here, and the fastest
  // car after the Reset below.
  mSession.mSessionBest = {};
  // A kernel that has not set its rates yet would divide by zero: take the 24 Hz tick then.
  const float rate = Kernel::GetRate(kKernelTaskGame);
  // Cut to whole milliseconds: 24 Hz gives 41, not 41.67.
  mTickLength = rate > 0.0f ? static_cast<int32_t>(1000.0f / rate) : static_cast<int32_t>(1000.0f / kKernelTickRate);
  Reset();
  mSession.mFastestCar = -1;
}

// The handlers are members of the clock and the destructor does not unchain them, so this must run
// before the clock is destroyed.
void GameClock::Clean() {
  gpMessageChains->UnchainHandler(PERSONAL_FASTEST_LAP, &mFastestLapHandler);
  gpMessageChains->UnchainHandler(NON_STANDARD_SESSION_CLOCK_UPDATE_TIME, &mNonStandardHandler);
  gpMessageChains->UnchainHandler(CAR_IN_THE_PIT_LANE, &mInPitsHandler);
  gpMessageChains->UnchainHandler(FREEZE_TIME, &mFreezeHandler);
  gpMessageChains->UnchainHandler(GAME_STATE_CAR_TYPE, &mTypeHandler);
  gpMessageChains->UnchainHandler(TELEPORT_TO_GARAGE, &mPitInHandler);
  gpMessageChains->UnchainHandler(START_FLYING_LAP, &mFlyingLapHandler);
  gpMessageChains->UnchainHandler(START_OF_SESSION, &mSession.mStartHandler);
  gpMessageChains->UnchainHandler(SPLIT_CROSSED, &mSplitHandler);
}

int32_t GameClock::SessionLengthMinutes(int32_t sessionType) {
  // By SessionType; the demo loop has no length of its own.
  static constexpr const char* kKeys[kSessionTypeCount] = {
      "TIME_CIRCUIT_PREVIEW", "TIME_TRAINING", "TIME_FREE_PRACTISE", "TIME_QUALIFY", "TIME_WARMUP", "TIME_RACE",
      "TIME_TIMETRIALS",      nullptr,         "TIME_RACE"};
  // The range test comes first because the type indexes the key table. An unknown type and the
  // entry without a key both give 15 minutes.
  if (sessionType < 0 || sessionType >= kSessionTypeCount || !kKeys[sessionType]) return 15;
  return SettingS32(kKeys[sessionType], 15);
}

GameClock::~GameClock() {
  // Pointers are withdrawn only while they still point into this clock, so records published since
  // by another clock stay in place.
  if (gpSessionClockRecord == &mSession) gpSessionClockRecord = nullptr;
  for (int c = 0; c < kCarCount; ++c)
    if (gpCarTimingRecords[c] == &mCars[c]) gpCarTimingRecords[c] = nullptr;
}

// Brings the clock back to the state before a start and reads the session type and length from the
// settings again. The session best and its car survive in time trials, so the best carries over
// from run to run. Masks are cleared but not the crossing slots, which are read only when their
// bit is set.
void GameClock::Reset() {
  for (auto& t : mCarTypes) t = 0;
  const int32_t sessionType = SettingS32("SessionType", 0);
  const SessionType session = FromStateWord<SessionType>(sessionType);
  if (session != SessionType::TIMETRIALS) {
    mSession.mSessionBest = {};
    mSession.mFastestCar = -1;
  }
  mSession.mPreviousSessionBest = {};
  for (int c = 0; c < kCarCount; ++c) {
    gpCarTimingRecords[c] = &mCars[c];
    mCars[c] = {};
    mInjected[c] = {};
  }
  mSession.mClockSinceReset = 0;
  mSession.mStarted = 0;
  mSession.mTimeElapsed = 0;
  mFreeze = 0;
  mInPitLaneMask = 0;
  mNonStandard = 0;
  mCrossingMask = 0;
  mFlyingLapMask = 0;
  mGarageMask = 0;
  // A length beyond 35,791 minutes either way would overflow the millisecond count: it is held
  // at the largest count (a session that never runs out) or, below zero, at a count that still
  // has room for the ticks subtracted from it.
  constexpr int64_t kLowest = -(int64_t{1} << 30);
  // Widened before the multiply so the product cannot overflow: 15 minutes gives 900,000, while
  // 35,792 would already pass INT32_MAX.
  const int64_t remaining = static_cast<int64_t>(SessionLengthMinutes(sessionType)) * 60000;
  mSession.mTimeRemaining = remaining > INT32_MAX ? INT32_MAX
                            : remaining < kLowest ? static_cast<int32_t>(kLowest)
                                                  : static_cast<int32_t>(remaining);
  // Practice, qualifying and the warm-up run against the clock.
  mTimed = (session == SessionType::FREE_PRACTISE || session == SessionType::QUALIFY || session == SessionType::WARMUP)
               ? 1
               : 0;
}

// Update has already added the normal tick to the clock, so only the difference is added here.
// With a tick of 41 and a new tick of 100,000 the clock gains 99,959 more. Writing the new length
// back through the reference makes Update take the same 100,000 off the remaining time.
void GameClock::SkipSessionTime(int32_t& tick, int32_t newTick) {
  mSession.mClockSinceReset += newTick - tick;
  tick = newTick;
}

// The clock since reset advances even before the session starts; the cars, the countdown and the
// elapsed time wait for mStarted. The cars are timed before the countdown because TimeCar may
// lengthen the tick. Cars timed earlier in the same loop keep the shorter tick.
void GameClock::Update() {
  int32_t tick = mNonStandard ? mNonStandardLength : mTickLength;
  mSession.mClockSinceReset += tick;
  if (mSession.mStarted) {
    // A freeze stops the car timing only; the session times run on. The masks below are cleared
    // all the same, so crossings made while frozen are dropped and not timed late.
    if (!mFreeze)
      for (int32_t c = 0; c < kCarCount; ++c) TimeCar(c, tick);
    mCrossingMask = 0;
    mFlyingLapMask = 0;
    mGarageMask = 0;
    mSession.mTimeRemaining -= tick;
    mSession.mTimeElapsed += tick;
  }
  // Exactly 0 does not end the session. The message is repeated on each update for as long as the
  // count stays below zero.
  if (mSession.mTimeRemaining < 0) Send(END_OF_SESSION, nullptr);
  SessionTimeElapsedRecord elapsed{mSession.mTimeElapsed};
  SendRecord(SESSION_TIME_ELAPSED, elapsed);
  ClockSinceResetRecord clock{mSession.mClockSinceReset};
  SendRecord(CLOCK_SINCE_REINIT, clock);
  SessionTimeRemainingRecord remaining{mSession.mTimeRemaining};
  SendRecord(SESSION_TIME_REMAINING, remaining);
  // Both last for one update: a car in the pit lane must be reported again before each tick in
  // which it is to count as there.
  mNonStandard = 0;
  mInPitLaneMask = 0;
}

// The order matters. Flying-lap starts and garage returns come first because they change the flags
// and the tick that the crossing code reads. The running time grows last, so a crossing sees the
// lap time as it stood at the start of the tick.
void GameClock::TimeCar(int32_t c, int32_t& tick) {
  CarTimingRecord& r = mCars[c];
  const bool firstPlayer = c == FirstPlayerCar();
  const float baseLine = gGameClockQueries.mBaseLineLapTime ? gGameClockQueries.mBaseLineLapTime() : 0.0f;

  if (HasBit(mFlyingLapMask, c)) {
    // State 3 means the car has crossed the line and no split since. Any other state in a timed
    // session is handled as if the lap before the line had been driven: the crossing is counted,
    // both split flags are set, and the first player's car skips the session ahead.
    if (r.mLapState != 3 && mTimed) {
      r.mLineCrossings += 1;
      r.mLapFlags |= kLapFlagNotCounted | kLapFlagSplit1 | kLapFlagSplit2;
      if (firstPlayer) SkipSessionTime(tick, Truncate((baseLine + 15.35f) * 1000.0f));
    } else {
      r.mLapFlags |= kLapFlagNotCounted;
    }
    // A leftover reverse crossing would swallow the next forward one.
    r.mReverseCrossings = 0;
    r.mLapState = 2;
  }

  if (HasBit(mGarageMask, c)) {
    // Has to be read before the flags and state change below. A car that has done nothing since
    // the reset costs no session time when it is put in the garage.
    const bool fresh = r.mLapFlags == 0 && r.mLapState == 0;
    r.mLapFlags |= kLapFlagPitEntry;
    r.mLapState = 2;
    r.mReverseCrossings = 0;
    if (firstPlayer && mTimed && !fresh) {
      const float fraction =
          gGameClockQueries.mFirstPlayerLapFraction ? gGameClockQueries.mFirstPlayerLapFraction() : 0.0f;
      // The skip covers the part of the lap still to drive. With a base lap of 80 s and a fraction
      // of 0.75 it is 20 + 15.35 s, about 35,350 ms. A fraction above 1 counts as no distance
      // left.
      float rest = 1.0f - fraction;
      if (rest < 0.0f) rest = 0.0f;
      SkipSessionTime(tick, Truncate((baseLine * rest + 15.35f) * 1000.0f));
    }
  }

  InjectedLap& injected = mInjected[c];
  if (injected.mLapTime > 1000) {
    // An injected lap faces the same 1000 ms floor as a driven one, and 0 in a best means there is
    // none yet. The session best is compared only when the car's own best has improved.
    if (r.mBestLap.mLapTime == 0 || injected.mLapTime < r.mBestLap.mLapTime) {
      r.mBestLap = {mSession.mClockSinceReset, injected.mSplit1, injected.mSplit2, injected.mLapTime};
      LapTimes& best = mSession.mSessionBest;
      if (best.mLapTime == 0 || r.mBestLap.mLapTime < best.mLapTime) {
        // The old best must be saved before it is overwritten, since best refers to the record
        // itself.
        mSession.mPreviousSessionBest = best;
        best = r.mBestLap;
        mSession.mFastestCar = c;
        mSession.mFastestCarLaps = 0;
        if (best.mLapTime > 1000) {
          CarFastestLapRecord msg{c, best.mSplit1, best.mSplit2, best.mLapTime, 0, 0, 0, 0, 0, 0};
          SendRecord(SESSION_FASTEST_LAP, msg);
        }
      }
    }
  }
  // Cleared whether or not the lap was taken, so each injected lap is judged once.
  injected.mLapTime = 0;

  if (HasBit(mCrossingMask, c)) {
    const Crossing& crossing = mCrossings[c];
    if (crossing.mKind == 0)
      LineCrossing(c, crossing, tick);
    else if (crossing.mKind == 1 || crossing.mKind == 2)
      SplitCrossing(c, crossing, tick);
    else if (crossing.mKind == 6)
      r.mLapFlags |= kLapFlagShortCut;
    else if (crossing.mKind == 4)
      r.mLapFlags |= kLapFlagPitEntry;
    else if (crossing.mKind == 5) {
      // Kind 5 restarts the lap time and bars the lap from setting bests. The tick is still added
      // below, so the car leaves this update with one tick on its lap.
      r.mLapFlags |= kLapFlagNotCounted;
      r.mRunningLapTime = 0;
    }
  }

  // After a line crossing the running time is minus the part before the line, so adding the tick
  // leaves the part after it: -20 + 41 = 21.
  r.mRunningLapTime += tick;
}

// Closes a lap in stages: the race-finish message, then the crossings that end no lap, then the
// lap time, the reports and bests, and last the reset for the next lap. The finish message comes
// ahead of the early returns, so it also goes out for crossings that close no lap.
void GameClock::LineCrossing(int32_t c, const Crossing& crossing, int32_t tick) {
  CarTimingRecord& r = mCars[c];
  const int32_t part = Truncate(static_cast<float>(tick) * crossing.mFraction);

  const int32_t finished = gGameClockQueries.mRaceFinished ? gGameClockQueries.mRaceFinished() : 0;
  if (finished && IsSinglePlayerMode()) {
    CarValueRecord finish{c, gGameClockQueries.mCarRacePosition ? gGameClockQueries.mCarRacePosition(c) : 0};
    SendRecord(CAR_FINISHED_RACE, finish);
  }
  // The running time is not restarted, so the lap under way keeps the time it has.
  if (r.mRunningLapTime < 501) {
    r.mLineCrossings += 1;
    return;
  }
  if (crossing.mDirection == 1) {
    r.mReverseCrossings += 1;
    return;
  }
  if (r.mReverseCrossings > 0) {
    r.mReverseCrossings -= 1;
    return;
  }
  r.mPreviousLap.mLapTime = r.mCurrentLap.mLapTime;
  // The lap ends part of the way into the tick. With 80,000 ms run, a tick of 41 and a fraction of
  // 0.5, part is 20: the lap is 80,020 and the next one starts at -20.
  r.mCurrentLap.mLapTime = r.mRunningLapTime + part;
  r.mRunningLapTime = -part;

  const int32_t mode = GetGameplayMode();
  // The first arrival at the line closes no full lap, so nothing is reported for it. In modes 7 to
  // 10 a car whose type is 0 or less has its next lap left out too. The closing steps at the end
  // still run for both.
  const bool quietFirstLap = r.mLineCrossings == 1 && mCarTypes[c] <= 0 && mode >= 7 && mode <= 10;
  if (r.mLineCrossings != 0 && !quietFirstLap) {
    CarLapRecord lap{c, r.mLineCrossings, r.mCurrentLap.mLapTime, mSession.mTimeElapsed};
    SendRecord(LAP_COMPLETED, lap);
    r.mSavedBestLap = r.mBestLap;
    // Such a lap is still announced by LAP_COMPLETED but can set no best.
    const bool ignored = HasBit(mInPitLaneMask, c) ||
                         (gGameClockQueries.mHumanCarWithoutPlayer && gGameClockQueries.mHumanCarWithoutPlayer(c));
    if (!ignored) {
      const int32_t flags = r.mLapFlags;
      const bool counts = (flags & kLapFlagNotCounted) == 0;
      const int32_t lapTime = r.mCurrentLap.mLapTime;
      if (counts && lapTime > 1000 && (r.mBestLap.mLapTime == 0 || lapTime < r.mBestLap.mLapTime)) {
        // Copied before the start stamp is renewed below, so the best keeps the time at which its
        // own lap began.
        r.mBestLap = r.mCurrentLap;
        CarFastestLapRecord msg{c,
                                r.mCurrentLap.mSplit1,
                                r.mCurrentLap.mSplit2,
                                lapTime,
                                flags & kLapFlagShortCut,
                                flags & kLapFlagPitEntry,
                                flags & kLapFlagNotCounted,
                                r.mLineCrossings,
                                0,
                                0};
        SendRecord(PERSONAL_FASTEST_LAP, msg);
        // A handler on the chain can refuse the lap by setting mVeto in the record. The old best
        // has to be back before the session comparison, or a refused lap could become the session
        // best.
        if (msg.mVeto != 0) r.mBestLap = r.mSavedBestLap;
      }
      LapTimes& best = mSession.mSessionBest;
      // The car's best is compared, not the lap just driven, so laps that were not counted or were
      // refused stay out.
      if (r.mBestLap.mLapTime > 1000 && (best.mLapTime == 0 || r.mBestLap.mLapTime < best.mLapTime)) {
        mSession.mPreviousSessionBest = best;
        best = r.mBestLap;
        mSession.mFastestCar = c;
        mSession.mFastestCarLaps = r.mLineCrossings;
        CarFastestLapRecord msg{c,
                                best.mSplit1,
                                best.mSplit2,
                                best.mLapTime,
                                flags & kLapFlagShortCut,
                                flags & kLapFlagPitEntry,
                                flags & kLapFlagNotCounted,
                                r.mLineCrossings,
                                0,
                                0};
        SendRecord(SESSION_FASTEST_LAP, msg);
      }
      // Split 2 is cumulative, so the last sector is what remains: 80,000 - 55,000 = 25,000. Bests
      // are indexed 1 to 3, but the message numbers the sectors 0 to 2.
      const int32_t sector3 = lapTime - r.mCurrentLap.mSplit2;
      if (counts && (r.mBestSectors[3] == 0 || sector3 < r.mBestSectors[3])) {
        r.mBestSectors[3] = sector3;
        SplitSetRecord msg{c, sector3, 2};
        SendRecord(PERSONAL_FASTEST_SPLIT_SET, msg);
      }
    }
  }
  r.mLapState = 3;
  r.mCurrentLap.mStartStamp = mSession.mClockSinceReset;
  // The flags gathered over the lap are handed on and cleared only now, after the messages above
  // have used them.
  r.mPreviousLapFlags = r.mLapFlags;
  r.mLapFlags = 0;
  r.mLineCrossings += 1;
}

void GameClock::SplitCrossing(int32_t c, const Crossing& crossing, int32_t tick) {
  CarTimingRecord& r = mCars[c];
  if (crossing.mDirection == 1) {
    r.mReverseCrossings += 1;
    return;
  }
  // The line and both splits share one counter, so a car that backs over two of them must cross
  // two forward before its timing resumes.
  if (r.mReverseCrossings > 0) {
    r.mReverseCrossings -= 1;
    return;
  }
  // The split is timed where the line was crossed, part of the way into the tick, as the line is.
  const int32_t part = Truncate(static_cast<float>(tick) * crossing.mFraction);
  const int i = crossing.mKind - 1;
  int32_t* current = i == 0 ? &r.mCurrentLap.mSplit1 : &r.mCurrentLap.mSplit2;
  int32_t* previous = i == 0 ? &r.mPreviousLap.mSplit1 : &r.mPreviousLap.mSplit2;
  const int32_t bestSplit = i == 0 ? r.mBestLap.mSplit1 : r.mBestLap.mSplit2;
  const LapTimes& session = mSession.mSessionBest;
  const int32_t sessionSplit = i == 0 ? session.mSplit1 : session.mSplit2;

  r.mLapFlags |= i == 0 ? kLapFlagSplit1 : kLapFlagSplit2;
  *previous = *current;
  *current = r.mRunningLapTime + part;
  const bool counts = (r.mLapFlags & kLapFlagNotCounted) == 0;
  // Split times run from the start of the lap, so splits of 30,000 and 55,000 give a second sector
  // of 25,000.
  const int32_t sector = i == 0 ? r.mCurrentLap.mSplit1 : r.mCurrentLap.mSplit2 - r.mCurrentLap.mSplit1;
  if (counts && (r.mBestSectors[i + 1] == 0 || sector < r.mBestSectors[i + 1])) {
    r.mBestSectors[i + 1] = sector;
    SplitSetRecord msg{c, sector, i};
    SendRecord(PERSONAL_FASTEST_SPLIT_SET, msg);
  }
  // Sent when the car is slower than its best lap was at this split. A best split of 0 means none
  // to compare with, and an equal time sends nothing.
  if (counts && bestSplit != 0 && *current > bestSplit) {
    SplitBehindRecord msg{c, 0, i};
    SendRecord(PERSONAL_UP_AT_SPLIT, msg);
  }
  if (counts && sessionSplit != 0 && *current > sessionSplit) {
    SplitBehindRecord msg{c, 0, i};
    SendRecord(SESSION_UP_AT_SPLIT, msg);
  }
  // Differences are current minus reference, so a positive value means slower: 30,200 against
  // 30,000 gives 200. The second line crossing is awaited so that there is an earlier lap to
  // compare with.
  if (counts && r.mLineCrossings >= 2) {
    SplitDifferenceRecord msg{c,
                              *current,
                              i,
                              *current - bestSplit,
                              session.mLapTime != 0 ? *current - sessionSplit : 0,
                              *current - *previous};
    SendRecord(SPLIT_DIFFERENCE_INFO, msg);
  }
  r.mLapState = i + 1;
}
