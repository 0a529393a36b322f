// The records of the challenge files ("CSetup.stp", "CFlags.flg", "CBase.bas", "CAISetup.ais",
// "CAICars.aic", "CTimes.tme", "CSimTime.tme"; docs/formats/challenge_files.md), shared by the
// gameplay modes that load them, the challenge session that reads the task from them and the
// tool that writes them. Little-endian, read whole from the mounted challenge pack.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr const char* kChallengeFlagsFile = "CFlags.flg";
constexpr const char* kChallengeSetupFile = "CSetup.stp";
constexpr const char* kChallengeBaseFile = "CBase.bas";
constexpr const char* kChallengeAISetupFile = "CAISetup.ais";
constexpr const char* kChallengeAICarsFile = "CAICars.aic";
constexpr const char* kChallengeTimesFile = "CTimes.tme";
constexpr const char* kChallengeSimTimesFile = "CSimTime.tme";
constexpr const char* kChallengeReplayFile = "CReplay.rpl";

// Disciplines 0-12; the pack of discipline d and level l is "NCDATA\CD<d+1>T<l+1>.ccd".
constexpr int32_t kChallengeDisciplineCount = 13;

// "CSetup.stp": the first block of the task.
struct ChallengeSetupRecord {
  float mRunIn;                // track distance at which the player's flying start begins
  float mStartValue;           // rolling start: the start line's track distance; standing start: grid slot
  float mZoneStart;            // track distance where the zone begins
  int32_t mLapCount;           // laps before the zone counts; 0 = at once
  float mZoneEnd;              // replaced by zone start + 10 m when the task starts
  int32_t mFinishingPosition;  // race position to reach or beat; 0 none
  int32_t mNoContact;
  int32_t mHoldPosition;
  int32_t mTargetCar;  // must not finish ahead of the player; 100 none
  int32_t mStopTask;   // non-zero: stop in the zone; zero: reach it cleanly
};
static_assert(sizeof(ChallengeSetupRecord) == 40);
static_assert(offsetof(ChallengeSetupRecord, mZoneEnd) == 16);
static_assert(offsetof(ChallengeSetupRecord, mStopTask) == 36);

// "CFlags.flg": the second block of the task, with the race settings the task forces at words 3,
// 5, 6, 9, 10 and 13.
struct ChallengeFlagsRecord {
  int32_t mRollingStart;
  int32_t mSetupFlag;      // non-zero: the set-up message's second word is 3
  int32_t mFuelFlag;       // non-zero: 135 fuel, else 2
  int32_t mWeather;        // non-zero: wet
  int32_t mGearbox;        // AutoGears
  int32_t mFuelDepletion;  // low byte
  int32_t mTyreWear;       // low byte
  int32_t mPitLaneTask;
  int32_t mPitTask;  // 0 none, 1 judged after the pit entry, 2 judged in the zone
  int32_t mInteractivePits;
  int32_t mDamage;
  int32_t mLoseFrontWing;
  int32_t mSpare12;
  int32_t mFlags;  // low byte
  int32_t mSpare14;
};
static_assert(sizeof(ChallengeFlagsRecord) == 60);
static_assert(offsetof(ChallengeFlagsRecord, mWeather) == 12);
static_assert(offsetof(ChallengeFlagsRecord, mFuelDepletion) == 20);
static_assert(offsetof(ChallengeFlagsRecord, mTyreWear) == 24);
static_assert(offsetof(ChallengeFlagsRecord, mInteractivePits) == 36);
static_assert(offsetof(ChallengeFlagsRecord, mDamage) == 40);
static_assert(offsetof(ChallengeFlagsRecord, mFlags) == 52);

// "CBase.bas".
struct ChallengeBaseRecord {
  int32_t mRound;
  int32_t mDriver;
};
static_assert(sizeof(ChallengeBaseRecord) == 8);

// "CAISetup.ais": the third word names the challenge car, whose split crossings the short-cut test
// and the pit capture watch.
struct ChallengeAISetupRecord {
  int32_t mCount;
  int32_t mDifficulty;  // low byte
  int32_t mChallengeCar;
};
static_assert(sizeof(ChallengeAISetupRecord) == 12);

// One entry of "CAICars.aic".
struct ChallengeAICarRecord {
  int32_t mCar;
  float mStartValue;  // track distance on rolling starts, grid slot on standing starts
  int32_t mFurther[5];
};
static_assert(sizeof(ChallengeAICarRecord) == 28);

// "CTimes.tme" and "CSimTime.tme": reference times t0 (100 points) to t3 (0 points), ms; t1 and t3
// are recomputed from t0 and t2 on load.
struct ChallengeTimesRecord {
  int32_t mTimes[4];
};
static_assert(sizeof(ChallengeTimesRecord) == 16);
