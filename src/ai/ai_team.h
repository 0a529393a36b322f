// The team planner: when the two cars of a team go out on a qualifying run and on which laps they
// stop in a race.
//
// Eleven of them live in the AI world (team t owns cars 2t and 2t + 1). The world resets them at
// every session start, starts them on the first tick after START_OF_SESSION and updates them
// every tick; they act by releasing parked cars from the garage, reporting simulated qualifying
// laps and sending drivers into the pit entry.
#pragma once

#include <cstdint>

#include "core/qualify_positions.h"

class cAI_Driver;
class cAI_World;

constexpr int kAITeamRuns = 4;
constexpr int kAIPitPlanStops = 8;
constexpr int32_t kAINoBestLap = 999999;

struct cAI_Team {
  struct RunPlan {
    int32_t mRunsMade = 0;
    float mStarts[kAITeamRuns] = {};  // session seconds
    int32_t mFlag = 1;
    int32_t mBestPosition = 0;
    int32_t mBestLap = kAINoBestLap;
  };
  struct PitPlan {
    int32_t mIndex = 0;
    int32_t mStops[kAIPitPlanStops] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t mLastLapSeen = 0;
  };

  void Init(cAI_World* world, int index);
  void ResetSession();
  void StartSession();
  void Update();
  void AddDriver(cAI_Driver* driver);

  void PlanQualifyingRuns();
  bool WantsRun(int slot, float seconds) const;
  void QualifyingUpdate();
  void SimulateTimeJump();
  void ReportSimulatedLap(int slot, int32_t split1, int32_t split2, int32_t lap);
  void PlanRacePitStops();
  void RacePitUpdate();

  cAI_Driver* mpDrivers[2] = {};
  RunPlan mRuns[2];
  PitPlan mPits[2];
  cAI_World* mpWorld = nullptr;
  int32_t mIndex = 0;
  const QualifyPositionEntry* mpQualifyPositions = nullptr;
  int32_t mPreviousSessionTime = 0;
};

// The best lap of the session, shared by the eleven planners.
extern int32_t gAISessionBestLap;
