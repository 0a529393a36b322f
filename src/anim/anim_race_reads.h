// What every set piece reads the same way: the game tick's length, the track distances record, and
// the crews' offset from their slots.
#pragma once

#include "core/game_limits.h"
#include "core/vector4.h"
#include "platform/ee/types.h"

// 1 / the game task's tick rate (0 without a rate).
f32 AnimGameDt();

// CAR_TRACK_DISTANCES as the set pieces copy it: the lap length, each car's distance along the
// track and its per-car word (the lap count).
struct AnimTrackDistances {
  f32 mLapLength = 0.0f;
  f32 mDistance[kCarCount] = {};
  s32 mLaps[kCarCount] = {};
};
void ReadTrackDistances(const void* record, AnimTrackDistances* out);

// The pit and grid crews stand a little behind the placement their slot gives, along its axes.
inline Vec4 AnimCarOffset() { return V4(0.0f, 0.0f, -0.15f); }
