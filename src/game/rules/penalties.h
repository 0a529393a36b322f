// The penalty referee: CPENALTY_MANAGER hands out stop-go penalties (ADMINISTER_STOP_GO_PENALTY)
// for speeding in the pit lane, speeding and overtaking under yellow flags and crossing a split
// line of kind 6; follows each stop-go until the pit manager reports it served; black-flags a
// driver who ignores it for more than three laps; turns it into a 25-second penalty when the first
// human car finishes the race with it outstanding; and black-flags a single human driver who
// enters the pits the wrong way. Black flags go out as EVENT_OCCURED codes for the flag module.
//
// A member of the game singleton: Init at race start, Reset at every session start, Update once
// per game tick while not paused (after the pit manager, before the flag module). Main thread.
#pragma once

#include <cstdint>

#include "core/display_messages.h"
#include "core/game_limits.h"
#include "core/link_table.h"
#include "game/rules/flags.h"
#include "game/rules/rule_support.h"

// Stop-go reasons (the display keys its notices by them).
enum StopGoReason : uint16_t {
  kStopGoPitSpeeding = 0,
  kStopGoYellowSpeeding = 2,
  kStopGoYellowOvertaking = 3,
  kStopGoShortCut = 4,
};

// ADMINISTER_STOP_GO_PENALTY and ADMINISTER_25SEC_PENALTY carry core's PenaltyRecord (its mReason
// a StopGoReason).

// Speed limits under a yellow and a double yellow (km/h), by flag type - 1.
constexpr int32_t kYellowSpeedLimits[2] = {208, 129};
constexpr int32_t kStopGoServeLaps = 3;         // laps in which a stop-go must be served
constexpr float kTimePenaltyNoticeTime = 5.0f;  // s the 25-second notice shows

// The count of 25-second penalties of the first human car (the race adds 25 s for each).
extern int32_t TimePenaltyCount;

// Module-wide, per tracked player: the car directly ahead on track now and at the previous
// tick, and the player's distance and lap at the previous tick.
struct PenaltyPlayerTrack {
  int32_t mAhead, mAheadBefore, mDistanceBefore, mLapBefore;
};
extern PenaltyPlayerTrack gPenaltyPlayers[kPlayerCount];

// What the referee asks of the replay (installed by the program's wiring; empty: no replay).
struct PenaltyQueries {
  // Replay mode 5 with its start request, its step run at once (the wrong-way pit entry replay);
  // false when no replay can play it.
  bool (*mWrongWayReplay)() = nullptr;
  QZ_LINK_ENTRIES(mWrongWayReplay)
};
extern PenaltyQueries gPenaltyQueries;

class CPENALTY_MANAGER;
QZ_RULE_HANDLER(PenaltySplitHandler, CPENALTY_MANAGER);
QZ_RULE_HANDLER(PenaltyStopGoHandler, CPENALTY_MANAGER);
QZ_RULE_HANDLER(PenaltyStopGoHandled, CPENALTY_MANAGER);
QZ_RULE_HANDLER(PenaltyTypeHandler, CPENALTY_MANAGER);
QZ_RULE_HANDLER(CPENALTY_FLAGHANDLER, CPENALTY_MANAGER);
QZ_RULE_HANDLER(CPENALTY_CARUPDATEHANDLER, CPENALTY_MANAGER);
QZ_RULE_HANDLER(CPENALTY_TRACKDISTHANDLER, CPENALTY_MANAGER);
QZ_RULE_HANDLER(CPENALTY_TIMEHANDLER, CPENALTY_MANAGER);

class CPENALTY_MANAGER {
 public:
  // No stop-go is outstanding before the first Init.
  CPENALTY_MANAGER();
  void Init();
  void Reset();
  void Update();
  void Clean();
  // The lap of the car's outstanding stop-go, -1 for none (the pit manager reads it).
  int32_t StopGoLap(int32_t car) const { return IsCarIndex(car) ? mStopGoLap[car] : -1; }

  int32_t mInteractiveSwitch = 0;
  int32_t mTrackedPlayers = 0;
  struct Player {
    int32_t mZoneTime = 0;  // raised-until time of the yellow zone the player is in
    int32_t mCar = -1;
    int32_t mSpeed = 0;
    int32_t mZonePosition = -1;
    int32_t mPendingReason = -1;
  } mPlayers[kPlayerCount];
  PenaltySplitHandler mSplitHandler{*this};
  struct CarSplit {
    int32_t mSpeeding = 0;
    int32_t mZero = 0;
    int32_t mLastKind = -1;
    int32_t mDirection = 0;
    int32_t mPitExitCrossed = 0;
  } mCars[kCarCount];
  PenaltyStopGoHandler mStopGoHandler{*this};
  int32_t mStopGoLap[kCarCount] = {};
  PenaltyStopGoHandled mStopGoHandled{*this};
  int32_t mServed[kCarCount] = {};
  PenaltyTypeHandler mTypeHandler{*this};
  int32_t mCarType[kCarCount] = {};
  CPENALTY_FLAGHANDLER mFlagHandler{*this};
  FlagCoverage mCoverage = {};
  CPENALTY_CARUPDATEHANDLER mCarUpdateHandler{*this};
  int32_t mSpeed[kCarCount] = {};
  CPENALTY_TRACKDISTHANDLER mTrackDistHandler{*this};
  int32_t mDistance[kCarCount] = {};
  int32_t mLap[kCarCount] = {};
  int32_t mActive[kCarCount] = {};
  int32_t mLapLength = 0;
  CPENALTY_TIMEHANDLER mTimeHandler{*this};
  int32_t mClock = 0;
  int32_t mTimePenalty = 0;  // the 25-second flag
  uint16_t mLastReason = 0;
  float mNoticeDeadline = -1.0f;
  int32_t mChained = 0;
  int32_t mReplayMissingSaid = 0;

 private:
  int32_t LapCount(int32_t car) const;
  void Administer(int32_t car, int32_t reason);
  void IgnoredPenaltyCheck(int32_t car);
  void WrongWayRule();
  void YellowFlagWatch();
  void Chains(bool chain);
};
