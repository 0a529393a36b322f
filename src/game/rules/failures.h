// Car failures: FailureManager decides when a car breaks down and announces it with CAR_FAILURE.
// Three sources: a wear model of the human cars fed by their CAR_UPDATED records; in races with
// the Failures setting on, a random failure lap and point for some computer cars; in quick races a
// staged failure of a computer car close to a human car in the first laps. It also escalates an
// existing failure, repairs the repairable ones when a car stops in its pit box, and in challenges
// fails cars on the challenge's demand or when a computer driver spins out.
//
// A member of the game singleton: Init at race start, Reset at every session start, Update once
// per game tick in the main list. Main thread only.
#pragma once

#include <cstdint>

#include "core/car_failure.h"
#include "core/game_limits.h"
#include "core/link_table.h"
#include "game/rules/rule_support.h"

// Whether a pit stop repairs the kind.
bool FailureRepairable(int32_t kind);

// Wear thresholds.
constexpr float kFailureMaxEngineSpeed = 20000.0f;  // a sample at or above is ignored
constexpr float kFailureMaxDriveSample = 1.0000001f;
constexpr float kEngineWearFrom = 15000.0f, kEngineWearFails = 15900.0f, kGearboxWearFails = 15500.0f;
constexpr float kWheelFlagFrom = 0.9f, kWheelFlagFails = 0.98f;
constexpr float kBrakeWearFrom = 170.0f, kBrakeWearFails = 180.0f;  // smoothed brake temperature
constexpr float kDriveFlatOut = 0.99f, kDriveEscalates = 0.97f;
constexpr int32_t kStagedFailureLimit = 8;
constexpr int32_t kStagedFailurePause = 200;  // ticks
constexpr int32_t kStagedFailureLastLap = 5;

// What the module reads of the challenge (installed by the program's wiring; empty: no demand).
struct FailureQueries {
  // The challenge demands an engine failure of the player's car.
  bool (*mChallengeEngineDemand)() = nullptr;
  QZ_LINK_ENTRIES(mChallengeEngineDemand)
};
extern FailureQueries gFailureQueries;

class FailureManager;
QZ_RULE_HANDLER(FailureCarTypeHandler, FailureManager);
QZ_RULE_HANDLER(FailureCarUpdateHandler, FailureManager);
QZ_RULE_HANDLER(FailurePittingHandler, FailureManager);
QZ_RULE_HANDLER(FailureFailureHandler, FailureManager);
QZ_RULE_HANDLER(FailureTrackDistanceHandler, FailureManager);
QZ_RULE_HANDLER(FailureLapCompletedHandler, FailureManager);

class FailureManager {
 public:
  void Init();
  void Reset();
  void Update();
  void Clean();

  struct Car {
    int32_t mArmed = 0;
    int32_t mFailureLap = 0;
    float mFailurePoint = 0.0f;
    int32_t mKind = ENGINE_FAILURE;
    int32_t mLap = 0;
    float mDistance = 0.0f;
    int32_t mType = 0;
    int32_t mFailed[FAILURE_KIND_COUNT] = {};
    float mB = 0.0f, mT = 0.0f, mW = 0.0f, mE = 0.0f;  // wheel, drive, wheel flag, engine
    // The last kept sample of a human car.
    float mEngineSpeed = 0.0f, mDrive = 0.0f, mWheelFlag = 0.0f, mWheel = 0.0f;
    int32_t mGear = 0;
    int32_t mCompletedLaps = 0;
    float mWindowFar = 0.0f, mWindowNear = 0.0f;  // the staging window (m)
  } mCars[kCarCount];
  int32_t mNewTypes[kCarCount] = {};
  int32_t mTypesChanged = 0;
  int32_t mPittedCar = -1, mPitted = 0;
  float mLapLength = 0.0f;
  int32_t mSetupPending = 1;
  int32_t mTypesKnown = 0;
  int32_t mRace = 0;
  int32_t mStagedCount = 0;
  int32_t mStagedPause = 0;
  int32_t mPairTested[kPlayerCount][kCarCount] = {};
  int32_t mQuickRace = 0;
  CarFailureRecord mPayload = {};

  FailureCarTypeHandler mCarTypeHandler{*this};
  FailureCarUpdateHandler mCarUpdateHandler{*this};
  FailurePittingHandler mPittingHandler{*this};
  FailureFailureHandler mFailureHandler{*this};
  FailureTrackDistanceHandler mTrackDistanceHandler{*this};
  FailureLapCompletedHandler mLapCompletedHandler{*this};
  int32_t mChained = 0;

 private:
  void Send(int32_t car, int32_t kind, int32_t detail, int32_t gear, int32_t repaired);
  void SetUpFailureLaps();
  void ChallengeRules();
  void WearModel(int32_t car, bool challengeDemand);
  // A kind-0 failure worsens (kind 1 or 5) with the draw; 0 when it does not.
  int32_t EngineEscalation(bool challenge);
  void PitRepair();
  void PerCar(int32_t car);
  void StagedFailure(int32_t car);
  void Chains(bool chain);
};
