// What the animated people read of the race around them: the sessions' grid and garage slots, the
// ground under them, the track's centre lines, the weather, the cut-scene player, the bridge's car
// and clock records. The program's wiring fills the table; an empty entry reads as "not there", so
// the animation library and its tests run without the subsystems above it.
#pragma once

#include "core/link_table.h"
#include "platform/ee/types.h"

struct AnimSlotPlacement {
  f32 mPosition[4];
  f32 mDirection[4];
};

struct AnimQueries {
  // Grid slot or garage k of the race session's grid-and-pits table; false when there is none.
  bool (*mGridSlot)(s32 k, AnimSlotPlacement* out) = nullptr;
  bool (*mGarageSlot)(s32 k, AnimSlotPlacement* out) = nullptr;
  // The ground point and its normal below a position; false without ground there.
  bool (*mGround)(const f32 position[4], f32 point[4], f32 normal[4]) = nullptr;
  // Projection onto centre line n (0 the track, 1 the pit lane): distance in metres and lateral
  // offset; false when the line is not there.
  bool (*mProjectToCentreLine)(s32 n, const f32 position[4], f32* distance, f32* lateral) = nullptr;
  // Track wetness of the current weather (the forecast 0 minutes ahead with certainty 1).
  f32 (*mCurrentWetness)() = nullptr;
  bool (*mCutScenePlaying)() = nullptr;
  // The bridge's record of a car: whether its nose must be changed, whether it has lost it.
  bool (*mCarNoseState)(s32 car, s32* changeNose, s32* lostNose) = nullptr;
  // The interpolated race time in seconds; false when it is not available.
  bool (*mRaceTime)(f32* seconds) = nullptr;
  // Whether the race session has seen its leader finish (its chequered flag is out).
  bool (*mRaceFinished)() = nullptr;
  // Laps completed by a car (its timing record).
  s32 (*mLapsCompleted)(s32 car) = nullptr;
  bool (*mPitsOnLeft)() = nullptr;
  s32 (*mRoundNumber)() = nullptr;
  // The 64-bit cell mask of the track-index leaves a box touches (0 without the index).
  u64 (*mBoxCellMask)(const f32 low[4], const f32 high[4]) = nullptr;
  // The game task's tick rate and time (seconds).
  f32 (*mGameRate)() = nullptr;
  f32 (*mGameTime)() = nullptr;
  QZ_LINK_ENTRIES(mGridSlot, mGarageSlot, mGround, mProjectToCentreLine, mCurrentWetness, mCutScenePlaying,
                  mCarNoseState, mRaceTime, mRaceFinished, mLapsCompleted, mPitsOnLeft, mRoundNumber, mBoxCellMask,
                  mGameRate, mGameTime)
};
extern AnimQueries gAnimQueries;
