// The pit manager: PitManager follows every car through the pit lane by its split crossings. It
// marks a car in the pit lane at the pit-entry line and tells the other modules
// (CAR_TYPE_TRANSITION, CAR_IN_THE_PIT_LANE, PLAYER_CAR_LEFT_PITLANE), retires a car that comes in
// with a failure that cannot be repaired, serves stop-go penalties (ADMINISTERED_STOP_GO_PENALTY),
// decides for each visit whether the interactive pit stop runs, plays a backfire at pit entry,
// and clears a car's pit state when it leaves the lane, starts a flying lap or is put back into
// its garage.
//
// A member of the game singleton: Init at race start, Reset at every session start, Update once
// per game tick while not paused, before the penalty referee. Main thread only.
#pragma once

#include <cstdint>

#include "core/game_limits.h"
#include "core/link_table.h"
#include "game/rules/rule_support.h"

// Pit state of a car.
enum PitState : int32_t { kPitOnCircuit = 0, kPitInLane = 1, kPitLeaving = 2 };

constexpr int32_t kPitBackfireEvent = 227;
constexpr int32_t kPitBackfireCategory = 0;
constexpr int32_t kPitBackfireRound = 4;  // the round whose second entry crossing of a visit is ignored

// Per car: 1 while the current pit visit serves a stop-go without an interactive stop.
extern int32_t StopGoVisit[kCarCount];

// What the pit manager asks of its neighbours (installed by the program's wiring; empty entries
// read as: no sound bank, no scheduled stop, no puppet request).
struct PitManagerQueries {
  // Whether the game audio has the sound category; plays an event of it at a position.
  bool (*mHasSoundCategory)(int32_t category) = nullptr;
  void (*mPlayEvent)(int32_t event, int32_t category, const float position[4]) = nullptr;
  // The lap of the first player's planned stop (the mode manager's), -1 none.
  int32_t (*mScheduledPitLap)() = nullptr;
  // Clears the driver's pending puppet-animation request.
  void (*mClearPuppetRequest)(int32_t car) = nullptr;
  QZ_LINK_ENTRIES(mHasSoundCategory, mPlayEvent, mScheduledPitLap, mClearPuppetRequest)
};
extern PitManagerQueries gPitManagerQueries;

class PitManager;
QZ_RULE_HANDLER(PitClockSplitHandler, PitManager);
QZ_RULE_HANDLER(PitTypeHandler, PitManager);
QZ_RULE_HANDLER(PitLeaveHandler, PitManager);
QZ_RULE_HANDLER(PitSessionStartFlyingLapHandler, PitManager);
QZ_RULE_HANDLER(PitSessionPitInHandler, PitManager);
QZ_RULE_HANDLER(PitManagerDamageHandler, PitManager);
QZ_RULE_HANDLER(PitManagerFailureHandler, PitManager);

class PitManager {
 public:
  void Init();
  void Reset();
  void Update();
  void Clean();

  PitClockSplitHandler mSplitHandler{*this};
  struct Split {
    int32_t mDirection = 0, mKind = -1, mAdditionalExit = 0;
  } mSplits[kCarCount];
  uint32_t mCrossed = 0;
  PitTypeHandler mTypeHandler{*this};
  int32_t mCarType[kCarCount] = {};
  PitLeaveHandler mLeaveHandler{*this};
  int32_t mLeaveRequest[kCarCount] = {};
  PitSessionStartFlyingLapHandler mFlyingLapHandler{*this};
  int32_t mFlyingLap[kCarCount] = {};
  PitSessionPitInHandler mPitInHandler{*this};
  int32_t mBackInGarage[kCarCount] = {};
  PitManagerDamageHandler mDamageHandler{*this};
  int32_t mNeedsRepair[kCarCount] = {};
  PitManagerFailureHandler mFailureHandler{*this};
  int32_t mFailureKind[kCarCount] = {};
  struct Record {
    int32_t mState = kPitOnCircuit;
    int32_t mTypeAtEntry = 0;
  } mPits[kCarCount];
  int32_t mChained = 0;

 private:
  void PitEntry(int32_t car, int32_t sessionType, bool* skipLeave);
  void PitExit(int32_t car, const Split& s);
  void DecideInteractiveStop(int32_t car, int32_t sessionType);
  void Chains(bool chain);
};

// Module-wide: the IPS setting copied at Init, the per-car backfire toggles, the round.
extern int32_t PitIPSCopy;
extern uint8_t PitBackfireToggle[kCarCount];
