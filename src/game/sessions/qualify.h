// The qualifying session and the qualifying records the other kinds use.
//
// Qualifying runs the common driving session without classification states of its own, keeps the
// classification record registered as QUALIFY_POSITIONS and completes the grid from the drivers'
// reference times when a warm-up, race or demo loop starts without a QUALIFY_GRID.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/game_limits.h"
#include "game/sessions/driving_session.h"

struct QualifyPositionEntry {
  int32_t mGridPosition;  // 1-based, 0 = not classified
  int32_t mPreviousGridPosition;
  uint32_t mBestLap;  // ms, 0 = none
  uint32_t mPreviousBestLap;
};
static_assert(sizeof(QualifyPositionEntry) == 16);
static_assert(offsetof(QualifyPositionEntry, mBestLap) == 8);

// The QUALIFY_GRID record (also the weekend's saved grid).
struct QualifyGridRecord {
  int8_t mCars[kCarCount];     // car index per grid position, pole first
  uint8_t mSlow[kCarCount];    // 1 when the time is more than 107% of pole or absent
  uint32_t mTimes[kCarCount];  // ms, 0 = none
  int32_t mInResults;          // 1 when built in the Results state
};
static_assert(sizeof(QualifyGridRecord) == 136);
static_assert(offsetof(QualifyGridRecord, mSlow) == 22);
static_assert(offsetof(QualifyGridRecord, mTimes) == 44);
static_assert(offsetof(QualifyGridRecord, mInResults) == 132);

// Cars disqualified in this weekend (shared with the race, the penalties and the panels).
extern int32_t DisqualifiedCars[kCarCount];
// The classification, for the timing panels.
extern QualifyPositionEntry* gpQualifyPositions;

class Qualify {
 public:
  // Registers "TIME_QUALIFY" (60) and "QUALIFY_POSITIONS".
  Qualify();
  void Init() { mCore.Init(); }
  void Reset();
  void Start();
  void Update() { mCore.Update(); }
  void Clean() { mCore.Clean(); }
  // Fills the missing times from the reference times, classifies and sends QUALIFY_GRID.
  void CompleteGrid();
  void CompleteGridAndSave();
  void BuildGrid(int32_t save);

  DrivingSessionCore mCore;
  int32_t mLength = 60;
  QualifyPositionEntry mPositions[kCarCount] = {};
  QualifyGridRecord mGrid{};
};
