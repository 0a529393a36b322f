// What the on-screen display reads of the modules above it (the sessions' clock and gameplay modes,
// the race rules, the cameras), as a table of entry points that the program fills where it wires
// its modules. An empty entry reads as the neutral answer named beside it, so the display and its
// tests run without what sits above it. The AI world's queries are called directly.
#pragma once

#include <cstdint>

#include "core/game_limits.h"
#include "core/link_table.h"

// A car's timing as the display reads it: lap times are {session clock at the lap's start,
// split 1, split 2, lap time} in milliseconds.
struct OSDCarTiming {
  int32_t mRunningLapTime;
  int32_t mLapCounter;
  int32_t mSplits[4];   // the lap in progress: [1] split 1, [2] split 2, [3] the line
  int32_t mLastLap[4];  // the last completed lap
  int32_t mBestSectors[4];
  int32_t mBestLap[4];   // [3] the best lap time
  int32_t mSection;      // 1 after split 1, 2 after split 2, 3 after the line
  int32_t mFlags;        // bit value 4: lap not timed
  int32_t mSecondFlags;  // bit values 2 and 4 tested after the line
};
struct OSDSessionTiming {
  int32_t mFastest[4];  // the session's fastest lap
  int32_t mPreviousFastest[4];
  int32_t mFastestCar;  // -1 none
  int32_t mFastestLapNumber;
  int32_t mTimeRemaining;  // ms
  int32_t mClock;          // the session clock, ms
};
// The running challenge and the other modes' values the panels show.
struct OSDChallengeState {
  int32_t mCar, mLapCount, mAddedLap, mCarCount;
  int32_t mTargets[3];
  int32_t mResult;
  int32_t mNoticeTimer, mCountdown;  // ms
  int32_t mOvertakingCountdown;      // ms
};
// The party modes' tables the result sheets show: the advantage rounds, the tag teams' legs and the
// last-man-standing eliminations, per human player slot.
constexpr int kOSDAdvantageRounds = 10, kOSDTagTeamLegs = 4;
struct OSDPartyTables {
  int32_t mHumanCars[kPlayerCount];
  int32_t mScores[kPlayerCount];
  int32_t mAdvantageRound;                                     // the current round, 0-based
  int32_t mAdvantageTimes[kPlayerCount][kOSDAdvantageRounds];  // ms, 0 none
  int32_t mTagLegs[kPlayerCount];                              // at most kOSDTagTeamLegs
  int32_t mTagLegTimes[kPlayerCount][kOSDTagTeamLegs];         // ms
  int32_t mTagTotals[kPlayerCount];                            // ms
  int32_t mResultSwitch;                                       // the tag-team totals show times only while it is not 0
  int32_t mCarLaps[kPlayerCount];                              // completed laps of each slot's car
  int32_t mRaceLaps;
  int32_t mStartingPlayers;
  int32_t mLastStanding;                  // 1 once one player is left
  int32_t mEliminationLap[kPlayerCount];  // by human player index
  int32_t mPlayerIndexOfCar[kCarCount];   // -1 for computer cars
};

struct OSDQueries {
  bool (*mCarTiming)(int32_t car, OSDCarTiming* out) = nullptr;  // [false: all zero]
  void (*mSessionTiming)(OSDSessionTiming* out) = nullptr;       // [all zero, no fastest car]
  int32_t (*mGameplayMode)() = nullptr;                          // [0]
  int32_t (*mHasFullField)() = nullptr;                          // [1]
  int32_t (*mHumanCar)(int32_t view) = nullptr;                  // [the view index]
  int32_t (*mAdvantageHandicap)(int32_t view) = nullptr;         // [0 s]
  void (*mAdvantagePanelDrawn)() = nullptr;                      // [nothing]
  void (*mChallenge)(OSDChallengeState* out) = nullptr;          // [all zero]
  int32_t (*mGameBreakersEnabled)() = nullptr;                   // [0]
  float (*mPenaltyNoticeEnd)() = nullptr;                        // [-1 s: none]
  int32_t (*mSlipstreamEnabled)() = nullptr;                     // [0]
  float (*mSlipstreamLevel)(int32_t car) = nullptr;              // [0 %]
  float (*mLetterboxLevel)() = nullptr;                          // [0]
  int32_t (*mTagTeamSize)(int32_t view) = nullptr;               // [0]
  int32_t (*mTagTeamState)(int32_t view) = nullptr;              // [0]
  int32_t (*mTagTeamEvent)(int32_t view) = nullptr;              // [0]
  int32_t (*mTagTeamCounter)(int32_t car) = nullptr;             // [0]
  int32_t (*mTimeChallengeTurn)() = nullptr;                     // [-1: not running]
  bool (*mPartyTables)(OSDPartyTables* out) = nullptr;           // [false: the race table]
  int32_t (*mCameraView0Held)() = nullptr;                       // [0]
  int32_t (*mCameraViewMode)(int32_t view) = nullptr;            // [0]
  int32_t (*mDisplayOff)() = nullptr;                            // [0]
  int32_t (*mDemoRace)() = nullptr;                              // [0]
  // The qualifying position entry of a car (four words) [false]; a race time (ms) [0].
  bool (*mQualifyPosition)(int32_t car, uint32_t out[4]) = nullptr;
  int32_t (*mRaceTime)(int32_t car) = nullptr;
  int32_t (*mPlayerCount)() = nullptr;  // the gameplay mode's human players [PlayerCount]
  int32_t (*mRenderFlags)() = nullptr;  // the render flags word [0]
  // A car's driver and team name in the DRIVER_LINEUP record [null: "NA"].
  const char* (*mLineupDriverName)(const void* lineup, int32_t car) = nullptr;
  const char* (*mLineupTeamName)(const void* lineup, int32_t car) = nullptr;
  // The controllers: a player's wheel configuration [0], the connected mask (bits 0-3 pads, 4-7
  // wheels) [0], a player's controller kind by source (1 pad, 2 wheel) [-1], a wheel's steering
  // word [32767: centred], a multitap on port 0 or 1 [0].
  int32_t (*mWheelConfig)(int32_t player) = nullptr;
  int32_t (*mConnectedMask)() = nullptr;
  int32_t (*mControllerType)(int32_t player, int32_t source) = nullptr;
  int32_t (*mWheelSteering)(int32_t player) = nullptr;
  int32_t (*mMultitap)(int32_t port) = nullptr;
  QZ_LINK_ENTRIES(mCarTiming, mSessionTiming, mGameplayMode, mHasFullField, mHumanCar, mAdvantageHandicap,
                  mAdvantagePanelDrawn, mChallenge, mGameBreakersEnabled, mPenaltyNoticeEnd, mSlipstreamEnabled,
                  mSlipstreamLevel, mLetterboxLevel, mTagTeamSize, mTagTeamState, mTagTeamEvent, mTagTeamCounter,
                  mTimeChallengeTurn, mPartyTables, mCameraView0Held, mCameraViewMode, mDisplayOff, mDemoRace,
                  mQualifyPosition, mRaceTime, mPlayerCount, mRenderFlags, mLineupDriverName, mLineupTeamName,
                  mWheelConfig, mConnectedMask, mControllerType, mWheelSteering, mMultitap)
};
extern OSDQueries gOSDQueries;

// Render flags word bits: the picture-in-picture window at the top, the "MPIP" window shown,
// picture-in-picture on.
constexpr int32_t kRenderFlagPipTop = 1, kRenderFlagMpipShown = 8, kRenderFlagPip = 32;
inline int32_t OSDRenderFlags() { return gOSDQueries.mRenderFlags ? gOSDQueries.mRenderFlags() : 0; }

// The words the display shares with the render system and the physics.
extern int32_t OSDPanelDrawn;  // a panel was drawn this frame (the "MPIP" window reads it)
extern int32_t ScreenCovered;  // a fade or the noise overlay covers the screen
extern int32_t PipCaptured;
extern int32_t RevLightLevels[kCarCount];
extern int32_t InfoPanelPageShown;  // an info panel page is shown: panels and map hide
extern float CarLateralOffsets[kCarCount];
