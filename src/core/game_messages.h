// The records of the race session's messages: the car-only notices of the pits and the sessions,
// lap timing, the kernel's state requests and the small one-word
// notices the sessions exchange. Senders send them with SendRecord and handlers read copies with
// ReadRecord (core/car_messages.h); a handler never keeps the pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/car_messages.h"
#include "core/display_messages.h"
#include "core/game_limits.h"

// A copy of a handler's record written back to its sender, for the fields a receiver may set (a
// fastest lap's veto).
template <typename Record>
void WriteBackRecord(void* payload, const Record& record) {
  if (payload) std::memcpy(payload, &record, sizeof record);
}

// PERSONAL_FASTEST_SPLIT_SET: a car's new best sector, its time (ms) and index (0, 1, 2).
struct SplitSetRecord {
  int32_t mCar;
  int32_t mTime;
  int32_t mSplitIndex;
};
static_assert(sizeof(SplitSetRecord) == 12 && offsetof(SplitSetRecord, mSplitIndex) == 8);

// PERSONAL_UP_AT_SPLIT and SESSION_UP_AT_SPLIT: a car slower at split 0 or 1 than its own best lap
// or the session's best; the middle word carries nothing (sent as 0).
struct SplitBehindRecord {
  int32_t mCar;
  int32_t mUnused;
  int32_t mSplitIndex;
};
static_assert(sizeof(SplitBehindRecord) == 12 && offsetof(SplitBehindRecord, mSplitIndex) == 8);

// SPLIT_DIFFERENCE_INFO: a car's split time (ms) and index, and the time minus the same split of
// its best lap, of the session's best (0 without one) and of its previous lap.
struct SplitDifferenceRecord {
  int32_t mCar;
  int32_t mSplitTime;
  int32_t mSplitIndex;
  int32_t mBestLapDifference;
  int32_t mSessionDifference;
  int32_t mPreviousLapDifference;
};
static_assert(sizeof(SplitDifferenceRecord) == 24);
static_assert(offsetof(SplitDifferenceRecord, mSplitIndex) == 8 &&
              offsetof(SplitDifferenceRecord, mBestLapDifference) == 12 &&
              offsetof(SplitDifferenceRecord, mSessionDifference) == 16 &&
              offsetof(SplitDifferenceRecord, mPreviousLapDifference) == 20);

// LAP_COMPLETED: the car, its lap number (line crossings before this one), the lap time (ms) and
// the session time elapsed at the crossing (ms).
struct CarLapRecord {
  int32_t mCar;
  int32_t mLapNumber;
  int32_t mLapTime;
  int32_t mElapsed;
};
static_assert(sizeof(CarLapRecord) == 16);
static_assert(offsetof(CarLapRecord, mLapNumber) == 4 && offsetof(CarLapRecord, mLapTime) == 8 &&
              offsetof(CarLapRecord, mElapsed) == 12);

// PERSONAL_FASTEST_LAP and SESSION_FASTEST_LAP: the lap's times (ms), its flags (each the masked
// bit: a short cut, the pit entry, not counted), the line crossings, a veto a receiver may set
// non-zero (the personal lap then does not count) and the injected word (a lap the AI simulated).
struct CarFastestLapRecord {
  int32_t mCar;
  int32_t mSplit1;
  int32_t mSplit2;
  int32_t mLapTime;
  int32_t mShortCut;
  int32_t mPitEntry;
  int32_t mNotCounted;
  int32_t mLineCrossings;
  int32_t mVeto;
  int32_t mInjected;
};
static_assert(sizeof(CarFastestLapRecord) == 40);
static_assert(offsetof(CarFastestLapRecord, mLapTime) == 12 && offsetof(CarFastestLapRecord, mShortCut) == 16 &&
              offsetof(CarFastestLapRecord, mLineCrossings) == 28 && offsetof(CarFastestLapRecord, mVeto) == 32 &&
              offsetof(CarFastestLapRecord, mInjected) == 36);

// NON_STANDARD_SESSION_CLOCK_UPDATE_TIME: milliseconds the session clock adds on its next tick.
struct ClockExtensionRecord {
  int32_t mMilliseconds;
};
static_assert(sizeof(ClockExtensionRecord) == 4);

// REINIT_GAMESTATE: the GameState to run after the kernel's clean-and-init cycle.
struct GameStateRequestRecord {
  int32_t mGameState;
};
static_assert(sizeof(GameStateRequestRecord) == 4);

// ADVANCE_TO_NEXT_SESSION: the next SessionType, or 0 for the one the weekend's order gives.
struct SessionAdvanceRecord {
  int32_t mSessionType;
};
static_assert(sizeof(SessionAdvanceRecord) == 4);

// READY_FOR_COMMENTARY: the commentary playback's state, 1 idle (nothing plays, nothing queued),
// 0 a phrase has just started.
struct CommentaryReadyRecord {
  int32_t mReady;
};
static_assert(sizeof(CommentaryReadyRecord) == 4);

// The driving instructor's messages share one record, each reading its own fields:
// INSTRUCTOR_COMM_CHALLENGE_DESC_FE and _DESC_IG the challenge, INSTRUCTOR_COMM_PASS_FAIL the
// challenge and its result, INSTRUCTOR_COMM_GAME_MODE_DESC the game mode's description, and
// INSTRUCTOR_COMM_WALKTHROUGH up to ten walkthrough items (0-181) said one after the other.
constexpr int32_t kWalkthroughItems = 10;
struct InstructorCommRecord {
  int32_t mChallenge;  // the challenge number
  int32_t mResult;     // the result code
  int32_t mGameMode;   // the game mode's description number
  int32_t mCount;      // the walkthrough items given, at most 10
  int32_t mItems[kWalkthroughItems];
};
static_assert(sizeof(InstructorCommRecord) == 56);
static_assert(offsetof(InstructorCommRecord, mGameMode) == 8 && offsetof(InstructorCommRecord, mCount) == 12 &&
              offsetof(InstructorCommRecord, mItems) == 16);

// TEAM_DUAL_WON: the winning team (0-10; -1 none) and the card tier (0-2) to award at.
struct TeamDualWonRecord {
  int32_t mTeam;
  int32_t mTier;
};
static_assert(sizeof(TeamDualWonRecord) == 8 && offsetof(TeamDualWonRecord, mTier) == 4);

// BREAKAWAY_UPDATE, PLAYER_ON_FINAL_STRAIGHT, PLAYER_ON_START_GRID and PLAYER_OVERTAKE_TOP3: the
// event code, then two words (the player's car and -1, or the cars of an attack on the top three).
struct BreakawayEventRecord {
  int32_t mCode;
  int32_t mFirst;
  int32_t mSecond;
};
static_assert(sizeof(BreakawayEventRecord) == 12);
static_assert(offsetof(BreakawayEventRecord, mFirst) == 4 && offsetof(BreakawayEventRecord, mSecond) == 8);

// QUALIFY_GRID: the starting grid the qualifying builds (also the weekend's saved grid).
struct QualifyGridRecord {
  uint8_t mCars[kCarCount];    // car index per grid position, pole first
  uint8_t mSlow[kCarCount];    // 1 when the time is more than 107% of pole or absent
  uint32_t mTimes[kCarCount];  // ms, 0 = none
  int32_t mInResults;          // 1 when built in the Results state
};
static_assert(sizeof(QualifyGridRecord) == 136);
static_assert(offsetof(QualifyGridRecord, mSlow) == 22);
static_assert(offsetof(QualifyGridRecord, mTimes) == 44);
static_assert(offsetof(QualifyGridRecord, mInResults) == 132);
