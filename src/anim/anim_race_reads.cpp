/*
 * Turns the game task's tick rate into a step length and copies a raw distances record into the
 * caller's own struct.
 */
#include "anim/anim_race_reads.h"

#include <cstring>

#include "anim/anim_queries.h"
#include "core/ai_car_messages.h"
#include "core/car_messages.h"

f32 AnimGameDt() {
  const f32 rate = gAnimQueries.mGameRate ? gAnimQueries.mGameRate() : 0.0f;
  return rate > 0.0f ? 1.0f / rate : 0.0f;
}

void ReadTrackDistances(const void* record, AnimTrackDistances* out) {
  // Without a record, out keeps its earlier values.
  if (!record) return;
  const CarTrackDistancesRecord r = ReadRecord<CarTrackDistancesRecord>(record);
  std::memcpy(out->mDistance, r.mTrackDistance, sizeof out->mDistance);
  out->mLapLength = r.mTrackLength;
  std::memcpy(out->mLaps, r.mLaps, sizeof out->mLaps);
}
