// What a tyre carries off the track for the wheel renderer's dirt: a build-up by kind of ground,
// and how wet it is. The physics keeps it beside its cars and publishes it in the wheel records;
// nothing in the simulation reads it.
#pragma once

#include "platform/ee/types.h"

// The kinds of build-up, in the wheel record's order: gravel (the round's own gravel colour),
// then the four fixed dirt colours of the renderer.
enum class TyreDirtKind : s32 { kGravel = 0, kClay = 1, kSand = 2, kLoam = 3, kGrass = 4, kCount = 5 };

// Build-up per metre rolled on its ground (full after 25 m), the share lost per metre rolled on
// any other ground (clean after some 400 m of tarmac), and how fast a rolling tyre takes the
// track's wetness (per metre).
constexpr f32 kTyreDirtGain = 0.04f, kTyreDirtLoss = 0.0025f, kTyreWetRate = 0.01f;

struct TyreDirt {
  f32 mBuildUp[static_cast<s32>(TyreDirtKind::kCount)] = {};
  f32 mWetness = 0.0f;
};

// The kind a surface of the collision grid leaves on a tyre; -1 for the track and kerbs.
s32 TyreDirtKindOf(s32 surface);
// One step of dt seconds of a wheel rolling at `speed` (m/s) on `surface` (touching the ground or
// not) on a track of `wetness` 0..1.
void AdvanceTyreDirt(TyreDirt& dirt, s32 surface, bool touching, f32 speed, f32 wetness, f32 dt);
