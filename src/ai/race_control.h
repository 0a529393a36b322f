// Race control: how fast every computer car should lap.
//
// One RaceControl lives inside the AI world. It keeps a target lap time per car, built from a
// reference table row for the round, the difficulty, the track wetness, the car's tyres, a grid
// spread, fuel load, tyre wear and the gap to the human cars, and publishes every car's target
// once per AI step as AI_RACE_CONTROL_UPDATED {car, target ms}. In qualifying it orders the field
// by skill and lets each car's lap time wander once a minute. After the targets it runs the
// slipstream and car-alongside step for the human cars.
//
// Lifetime: constructed with the world; Init at game Init (chains its handlers), Reinit at every
// session start, Update per AI step, Clean at game Clean (unchains them).
#pragma once

#include <cstdint>

#include "ai/ai_world.h"
#include "core/game_limits.h"
#include "core/game_messages.h"
#include "core/message_kernel.h"

constexpr int kRaceControlRows = 18;
constexpr int32_t kRaceControlMinTarget = 30000;
constexpr int32_t kRaceControlMaxTarget = 120000;

// One reference row: round, pairs A_d {dry, wet} for d = 0..2, pairs B_d {same, same}, wear, fuel.
struct RaceControlLapRow {
  int32_t mRound;
  int32_t mA[3][2];
  int32_t mB[3][2];
  int32_t mWear;
  int32_t mFuel;
};
static_assert(sizeof(RaceControlLapRow) == 60);

// Table 0 serves every DrivingModel except 1; table 1 serves DrivingModel 1.
extern const RaceControlLapRow RaceControlLapTable[2][kRaceControlRows];
extern const float kRaceControlGridSpread[kCarCount];

// Per-car target record. Only race control and its tests read it; AI_RACE_CONTROL_UPDATED carries
// the car and mCurrent.
struct RaceControlCarTarget {
  int32_t mRoot = 0;
  float mSessionGain = 0.0f;  // seconds gained over the first hour
  int32_t mLower = 0;
  int32_t mUpper = 0;
  int32_t mCurrent = 0;  // the published value
  int32_t mPrevious = 0;
  float mScaling = 1.0f;
  float mPositionFactor = 0.0f;
  int32_t mTyreFlag = 0;
  int32_t mFuelTerm = 0;
  int32_t mWearTerm = 0;
};
static_assert(sizeof(RaceControlCarTarget) == 44);

// AI_RACE_CONTROL_UPDATED payload.
struct RaceControlUpdatedRecord {
  int32_t mCar;
  int32_t mTarget;  // ms
};
static_assert(sizeof(RaceControlUpdatedRecord) == 8);
// CHANGE_SLIPSTREAM_STATE payload.
struct SlipstreamStateRecord {
  int32_t mCar;
  int32_t mFlag;
};

// Seams the tests replace; the defaults read the line-up, the team planners and the AI world.
// The line-up entry's reference lap value for car (the skill input); default: word 14 of the
// 108-byte DRIVER_LINEUP record when a line-up was received, else 0 (every car equal).
extern int32_t (*gRaceControlDriverReference)(const void* lineup, int car);
// The car's pit plan: the next planned stop lap after lapsDone (<= 0 when none) and the lap of its
// previous stop (<= 0 when none). Default: from AIGetCarPitPlan.
extern void (*gRaceControlPitPlan)(int car, int lapsDone, int32_t* nextStop, int32_t* previousStop);
// Whether the car can still improve its qualifying time. Default: AICarCanStillQualify.
extern bool (*gRaceControlCanStillQualify)(int car);

// The slipstream manager's tuning (its own values; race control only compares against them).
struct SlipstreamTuning {
  float mRange = 30.0f;           // m
  float mMinSpeed = 22.222222f;   // m/s (80 km/h)
  float mDirectionLimit = 1.01f;  // dot of unit directions must be below this
};

// What the slipstream step needs of one car.
struct SlipstreamCarState {
  int32_t mExists = 0;
  int32_t mActive = 0;
  int32_t mHuman = 0;
  float mSpeed = 0.0f;     // m/s
  float mDistance = 0.0f;  // along the track
  float mLateral = 0.0f;
  float mDirection[2] = {0.0f, 1.0f};  // unit, x and z
};

// Program-wide values the slipstream step writes.
extern int32_t gRaceControlAheadCar[kPlayerCount];  // per local player, car index or -1
extern float gRaceControlAheadLateral;              // m
extern float gRaceControlHeadTurn;

// One slipstream and car-alongside step over the cars (human cars in index order are the
// players). Sends CHANGE_SLIPSTREAM_STATE for every human car; returns the human count.
int RaceControlSlipstreamStep(const SlipstreamCarState cars[kCarCount], float trackLength,
                              const SlipstreamTuning& tuning);

class RaceControl;

// Race control's handlers. Each copies what it needs of its record into race control, which acts
// on it in its next Update; a send without a record is ignored.
class RaceControlHandler : public MESSAGE_HANDLER {
 public:
  explicit RaceControlHandler(RaceControl& rc) : mRc(rc) {}

 protected:
  RaceControl& mRc;
};
// CAR_TRACK_DISTANCES: the whole record.
class RaceControlAICoHandler final : public RaceControlHandler {
 public:
  using RaceControlHandler::RaceControlHandler;
  void Handle(void* record) override;
};
// GAME_STATE_CAR_TYPE {car, type}: the type per car.
class RaceControlTypeHandler final : public RaceControlHandler {
 public:
  using RaceControlHandler::RaceControlHandler;
  void Handle(void* record) override;
};
// GAME_STATE_CAR_ACTIVE {car, active}: the active word per car.
class RaceControlActiveHandler final : public RaceControlHandler {
 public:
  using RaceControlHandler::RaceControlHandler;
  void Handle(void* record) override;
};
// QUALIFY_GRID: the grid record and the grid-received flag.
class RaceControlQualifyHandler final : public RaceControlHandler {
 public:
  using RaceControlHandler::RaceControlHandler;
  void Handle(void* record) override;
};
// CLOCK_SINCE_REINIT: the time, and the one before it.
class RaceControlClockInputHandler final : public RaceControlHandler {
 public:
  using RaceControlHandler::RaceControlHandler;
  void Handle(void* record) override;
};
// SESSION_TIME_ELAPSED: the session time, ms.
class RaceControlSessionTimeHandler final : public RaceControlHandler {
 public:
  using RaceControlHandler::RaceControlHandler;
  void Handle(void* record) override;
};
// DRIVER_LINEUP: the pointer to the line-up records.
class RaceControlLineupDetailsHandler final : public RaceControlHandler {
 public:
  using RaceControlHandler::RaceControlHandler;
  void Handle(void* record) override;
};
// Constructed with the others but never chained; keeps nothing.
class RaceControlAssignmentsHandler final : public RaceControlHandler {
 public:
  using RaceControlHandler::RaceControlHandler;
  void Handle(void*) override {}
};

class RaceControl {
 public:
  RaceControl();
  void Init();
  void Reinit();
  void Update();
  void Clean();

  // Recomputes every car's root target and limits (see the .cpp for the rules).
  void ComputeTargets();
  // Qualifying: revisits the cars whose turn it is (all of them when forced).
  void SessionProgression(bool forced);
  // Other sessions: fuel, wear and gap terms into each car's current target.
  void RaceAdjustment();
  // Base lap of car: the A or B pair for the difficulty blended by wetness.
  int32_t BaseLap(int car) const;
  // The simulated qualifying lap times (one per car), or null outside qualifying.
  const int32_t* GetSimulatedLapTimes();

  const RaceControlCarTarget& Target(int car) const { return mTargets[car]; }

  RaceControlCarTarget mTargets[kCarCount];
  const RaceControlLapRow* mpRow = nullptr;
  int32_t mReferenceLap = 0;
  int32_t mDifficulty = 0;
  int32_t mGameplayMode = 0;
  const float* mpCircuitWetness = nullptr;
  int32_t mTyreWear = 0, mFuelDepletion = 0, mRaceLength = 0;
  int32_t mQualifying = 0, mQualifyOrderDone = 0;
  int32_t mQualifyOrder[kCarCount] = {};
  int32_t mTeamMateSwitch = 0, mScalingSwitch = 0;
  int32_t mSimulated[kCarCount] = {};
  int32_t mFrameCounter = 0;
  int32_t mRound7 = 0;
  u32 mRandom = 0;
  int32_t mActive[kCarCount] = {};
  int32_t mType[kCarCount] = {};
  CarTrackDistancesRecord mDistances{};
  int32_t mDistancesReceived = 0;
  QualifyGridRecord mGrid{};  // as received
  int32_t mGridReceived = 0;
  int32_t mClock[2] = {};  // previous and current CLOCK_SINCE_REINIT
  int32_t mSessionTime = 0;
  const void* mpLineup = nullptr;

 private:
  RaceControlAICoHandler mAICoHandler;
  RaceControlTypeHandler mTypeHandler;
  RaceControlActiveHandler mActiveHandler;
  RaceControlQualifyHandler mQualifyHandler;
  RaceControlClockInputHandler mClockInputHandler;
  RaceControlSessionTimeHandler mSessionTimeHandler;
  RaceControlLineupDetailsHandler mLineupDetailsHandler;
  RaceControlAssignmentsHandler mAssignmentsHandler;
};

// The row for round in table (0, or 1 for DrivingModel 1); row 0 when no row matches.
const RaceControlLapRow* RaceControlSelectRow(int table, int round);

// The slipstream manager's tuning for a difficulty; the lead installs the manager's own values.
extern SlipstreamTuning (*gRaceControlSlipstreamTuning)(int difficulty);

extern RaceControl gRaceControl;

// The simulated qualifying lap times of gRaceControl (one per car), null outside qualifying.
const int32_t* AIGetSimulatedLapTimes();
