#include "anim/anim_race_reads.h"

#include <cstddef>
#include <cstring>

#include "anim/anim_queries.h"

namespace {
// The record's layout: 22 distances from byte 0, the lap length at 176, 22 lap counts from 536.
constexpr size_t kDistancesOffset = 0;
constexpr size_t kLapLengthOffset = 176;
constexpr size_t kLapsOffset = 536;
}  // namespace

f32 AnimGameDt() {
  const f32 rate = gAnimQueries.mGameRate ? gAnimQueries.mGameRate() : 0.0f;
  return rate > 0.0f ? 1.0f / rate : 0.0f;
}

void ReadTrackDistances(const void* record, AnimTrackDistances* out) {
  if (!record) return;
  const u8* p = static_cast<const u8*>(record);
  std::memcpy(out->mDistance, p + kDistancesOffset, sizeof out->mDistance);
  std::memcpy(&out->mLapLength, p + kLapLengthOffset, sizeof out->mLapLength);
  std::memcpy(out->mLaps, p + kLapsOffset, sizeof out->mLaps);
}
