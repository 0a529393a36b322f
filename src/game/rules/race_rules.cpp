/*
 * Reads the split lines through a global owner pointer that may be null, and unpacks a
 * track-distance record into the caller's per-car arrays.
 */
#include "game/rules/race_rules.h"

#include "ai/ai_world.h"

SplitManager* gpSplitLineOwner = nullptr;

const SplitRecord* SplitLineList(int32_t* count) {
  const SplitManager* owner = gpSplitLineOwner;
  if (count) *count = owner ? owner->mSplitCount : 0;
  return owner ? owner->mpSplits : nullptr;
}

void CopyTrackDistances(const void* record, int32_t distance[kCarCount], int32_t lap[kCarCount], int32_t* lapLength,
                        int32_t running[kCarCount]) {
  const CarTrackDistancesRecord r = ReadRecord<CarTrackDistancesRecord>(record);
  for (int car = 0; car < kCarCount; ++car) {
    // The cast drops the fraction, so 1234.9 becomes 1234; the lap length is cut the same way.
    distance[car] = static_cast<int32_t>(r.mTrackDistance[car]);
    lap[car] = r.mLaps[car];
    if (running) running[car] = r.mRunning[car];
  }
  *lapLength = static_cast<int32_t>(r.mTrackLength);
}
