/*
 * Tracks dirt and wetness on a rolling tyre: the surface number picks at most one kind to build
 * up, and the changes scale with the distance rolled.
 */
#include "physics/tyre_dirt.h"

#include <cmath>

s32 TyreDirtKindOf(s32 surface) {
  switch (surface) {
    case 2:
      return static_cast<s32>(TyreDirtKind::kGrass);
    case 3:
      return static_cast<s32>(TyreDirtKind::kGravel);
    case 4:
      return static_cast<s32>(TyreDirtKind::kLoam);
    case 5:
    case 7:
      return static_cast<s32>(TyreDirtKind::kClay);
    case 6:
    case 8:
      return static_cast<s32>(TyreDirtKind::kSand);
    default:
      return -1;
  }
}

void AdvanceTyreDirt(TyreDirt& dirt, s32 surface, bool touching, f32 speed, f32 wetness, f32 dt) {
  // Only a rolling tyre picks anything up or wears it off; one in the air keeps what it has.
  const f32 metres = std::fabs(speed) * dt;
  if (!touching || !(metres > 0.0f)) return;
  const s32 kind = TyreDirtKindOf(surface);
  for (s32 k = 0; k < static_cast<s32>(TyreDirtKind::kCount); ++k) {
    f32& a = dirt.mBuildUp[k];
    // With kind -1 every build-up fades. Rolling 10 m in one step adds 0.4 on the matching ground
    // and keeps 97.5% of the other kinds.
    a = k == kind ? a + kTyreDirtGain * metres : a * (1.0f - kTyreDirtLoss * metres);
    a = a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
  }
  const f32 target = wetness < 0.0f ? 0.0f : (wetness > 1.0f ? 1.0f : wetness);
  const f32 step = kTyreWetRate * metres;
  const f32 d = target - dirt.mWetness;
  // Snapping to the target within one step keeps the wetness from swinging around it.
  dirt.mWetness = std::fabs(d) <= step ? target : dirt.mWetness + (d > 0.0f ? step : -step);
}
