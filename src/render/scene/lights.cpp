/*
 * Turns a lighting file into a base set of lights and derives from it, once per update, the
 * working set that the rest of the renderer reads. Init opens the file and puts defaults in both
 * sets; the first Update after a successful open parses the image into the base. Update then
 * copies the base over the working set and applies brightness, haze and overrides to the copy, so
 * no frame's scaling builds on the last. The query methods read the working set and are therefore
 * as fresh as the last Update.
 */
#include "render/scene/lights.h"

#include <cmath>
#include <cstring>

#include "bridge/bridge_main.h"
#include "core/debug_output.h"
#include "core/settings.h"
#include "render/engine/model.h"

LIGHTS* gpPublishedLights = nullptr;

namespace {

constexpr u32 kOpenFlags = 5 | 13;
constexpr s32 kHazeBase = 90, kHazeBaseDim = 70, kHazeDayLess = 10, kHazeFloor1 = 16, kHazeFloor2 = 1;
constexpr f32 kTints[3][3] = {{1.0f, 1.0f, 1.0f}, {0.68f, 0.70f, 0.73f}, {0.78f, 0.80f, 0.83f}};

// Converting a negative float to an unsigned integer is undefined in C++, so negative values and
// NaN become 0 first.
u32 Unsigned(f32 v) { return v > 0.0f ? static_cast<u32>(v) : 0u; }

// A zero vector stays zero, which avoids a division by zero.
void Normalise(f32* d) {
  const f32 l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (l > 0.0f)
    for (int k = 0; k < 3; ++k) d[k] /= l;
}

}  // namespace

const char* LightingFileName(u32 timeOfDay) {
  if (timeOfDay == 0) return "gfx/lighting_morn.lit";
  if (timeOfDay == 1) return "gfx/lighting.lit";
  return "gfx/lighting_eve.lit";
}

// Plain white ambient and no lights, with directions pointing up. Both sets are filled, so a
// reader that comes before the first Update gets usable values.
void LIGHTS::SetDefaults() {
  mBase = SceneLighting{};
  for (int i = 0; i < kSceneLightMax; ++i) {
    const f32 up[4] = {0, 1, 0, 0};
    std::memcpy(mBase.mDirections[i], up, 16);
    std::memset(mBase.mColours[i], 0, 16);
  }
  const f32 white[4] = {1, 1, 1, 0};
  std::memcpy(mBase.mAmbient, white, 16);
  mBase.mCount = 0;
  mWorking = mBase;
}

void LIGHTS::Init() {
  const u32 round = SettingU8("RoundNumber", 0);
  const u32 timeOfDay = SettingU8("TimeOfDay", 0);
  mOpenResult = mResource.Open(LightingFileName(timeOfDay), "LIGHTS", nullptr, kOpenFlags);
  mLoaded = mOpenResult > 0 && mResource.mpData;
  mParsed = false;
  // The four listed rounds start from 70 and the others from 90; any time of day but 1 takes off
  // 10, so round 3 in the evening gives 60.
  mHazeBase = (round == 3 || round == 4 || round == 5 || round == 11) ? kHazeBaseDim : kHazeBase;
  if (timeOfDay != 1) mHazeBase -= kHazeDayLess;
  SetDefaults();
  mTintEntry = 0;
  std::memcpy(mTint, kTints[0], 12);
  mTint[3] = 1.0f;
}

void LIGHTS::Clean() {
  // The pointer is withdrawn only if it is this object's own.
  if (gpPublishedLights == this) gpPublishedLights = nullptr;
  mResource.Close();
  mLoaded = false;
  mParsed = false;
}

void LIGHTS::Parse(const void* data, u32 size) {
  // Set before the checks, so Update does not parse a refused file again each frame.
  mParsed = true;
  LitFileRecord r;
  if (!data || size < sizeof(r)) {
    DebugPrintf("LIGHTS: invalid lighting file id\n");
    return;
  }
  std::memcpy(&r, data, sizeof(r));
  // A MIT1 file too short for its tint record matches neither branch and is refused, leaving the
  // base set as it was.
  if (std::memcmp(r.mMagic, kMitMagic, 4) == 0 && size >= sizeof(r) + sizeof(LitTintRecord)) {
    std::memcpy(mTint, static_cast<const u8*>(data) + sizeof(r), 16);
  } else if (std::memcmp(r.mMagic, kLitMagic, 4) == 0) {
    const f32 white[4] = {1, 1, 1, 1};
    std::memcpy(mTint, white, 16);
  } else {
    DebugPrintf("LIGHTS: invalid lighting file id\n");
    return;
  }
  SceneLighting& b = mBase;
  // The fourth component is an intensity and is multiplied into the colour here; without the flag
  // the ambient from SetDefaults stays.
  if (r.mAmbientFlag)
    for (int k = 0; k < 3; ++k) b.mAmbient[k] = r.mAmbient[k] * r.mAmbient[3];
  // The record holds three lights; a larger count cannot be read.
  b.mCount = static_cast<s32>(r.mLightCount > kSceneLightMax ? kSceneLightMax : r.mLightCount);
  for (s32 i = 0; i < b.mCount; ++i) {
    for (int k = 0; k < 3; ++k) b.mColours[i][k] = r.mColours[i][k] * r.mColours[i][3];
    std::memcpy(b.mDirections[i], r.mDirections[i], 16);
    Normalise(b.mDirections[i]);
  }
  for (int k = 0; k < 3; ++k) {
    // A quarter of the ambient moves into the first light: ambient 0.4 adds 0.1 to the sun and
    // keeps 0.3. The sun's line must come first, since it needs the full ambient.
    b.mColours[0][k] += kAmbientShare * b.mAmbient[k];
    b.mAmbient[k] *= 1.0f - kAmbientShare;
  }
  const f32* tint = kTints[mTintEntry];
  for (int k = 0; k < 3; ++k) {
    // The ambient takes half of the tint's effect: a tint of 0.68 scales it by 0.84, but the
    // lights by 0.68.
    b.mAmbient[k] *= (tint[k] + 1.0f) / 2.0f;
    for (int i = 0; i < kSceneLightMax; ++i) b.mColours[i][k] *= tint[k];
  }
  // Published last, so a reader of the pointer meets a finished base set.
  gpPublishedLights = this;
}

void LIGHTS::Update() {
  if (mLoaded && !mParsed) Parse(mResource.mpData, static_cast<u32>(mResource.GetSize()));
  SceneLighting& w = mWorking;
  const SceneLighting saved = w;
  w = mBase;
  w.mBrightness = saved.mBrightness;
  WeatherRecord* weather = nullptr;
  const bool valid =
      gpBridgeMain && gpBridgeMain->mpWeather && gpBridgeMain->mpWeather->GetWeather(&weather) && weather;
  f32 haze = 0.0f, grey = 0.0f;
  bool lit = true;
  f32 level = 1.0f;
  if (valid) {
    level = weather->mLightLevel + weather->mFlashLight;
    if (level > 1.0f) level = 1.0f;
  } else if (mOverrides.mLightLevel == 0.0f) {
    lit = false;
  }
  // An override replaces the weather's level and is not clamped to 1.
  if (mOverrides.mLightLevel != 0.0f) level = mOverrides.mLightLevel;
  if (lit) {
    // Level 0 gives brightness 0.5, level 0.5 gives 0.75 and level 1 gives 1.
    w.mBrightness = kBrightnessFloor + (1.0f - kBrightnessFloor) * level;
    for (s32 i = 0; i < w.mCount; ++i)
      for (int k = 0; k < 3; ++k) w.mColours[i][k] *= w.mBrightness;
    // The ambient dims half as far as the lights: brightness 0.5 scales it by 0.75.
    for (int k = 0; k < 3; ++k) w.mAmbient[k] *= (w.mBrightness + 1.0f) / 2.0f;
    if (valid) {
      grey = static_cast<f32>(Unsigned(weather->mRain * 128.0f));
      haze = weather->mCloudCover + weather->mRain;
      if (haze > 1.0f) haze = 1.0f;
    }
  } else {
    w.mBrightness = 1.0f;
  }
  if (mOverrides.mHaze != 0.0f) haze = mOverrides.mHaze;
  f32 clarity = 1.0f - haze * haze;
  // An overriding haze can exceed 1: 1.5 would give -1.25, which becomes 0.
  clarity = clarity < 0.0f ? 0.0f : (clarity > 1.0f ? 1.0f : clarity);
  w.mClarity = clarity;
  // For a base of 90 and haze 0.5, clarity is 0.75 and the level 67 after truncation; it is later
  // stored in the top byte.
  u32 first = Unsigned(static_cast<f32>(mHazeBase) * clarity);
  if (first < static_cast<u32>(kHazeFloor1)) first = kHazeFloor1;
  u32 second = Unsigned(static_cast<f32>(kHazeBase) * clarity);
  if (second < static_cast<u32>(kHazeFloor2)) second = kHazeFloor2;
  w.mHazeLevel1 = first << 24;
  w.mHazeLevel2 = second << 24;
  const u32 g = static_cast<u32>(grey) & 0xFF;
  // The same grey goes into three bytes: rain 0.5 gives 64, stored as 0x404040.
  w.mHazeGrey = g | g << 8 | g << 16;
  w.mHazeMipBias = kHazeMipScale * haze * haze;
  // Applied after the weather, so the scales multiply the dimmed colours, while the direction
  // replaces the file's for this frame.
  if (mOverrides.mOn) {
    for (int k = 0; k < 3; ++k) {
      w.mColours[0][k] *= mOverrides.mSunScale[k];
      w.mAmbient[k] *= mOverrides.mAmbientScale[k];
    }
    std::memcpy(w.mDirections[0], mOverrides.mSunDirection, 16);
  }
  w.mAmbient[3] = 1.0f;
  for (auto& c : w.mColours) c[3] = 0.0f;
}

u32 LIGHTS::GetSunColour() const {
  u32 out = 0;
  for (int k = 0; k < 3; ++k) {
    u32 c = Unsigned(mWorking.mColours[0][k] * 128.0f);
    if (c > 255) c = 255;
    out |= c << (8 * k);
  }
  return out;
}

void LIGHTS::GetModelLights(const f32 world[4][4], LightSet* out, f32 sunOut[4]) const {
  SceneLightingModelLights(mWorking, world, out);
  if (sunOut) std::memcpy(sunOut, mWorking.mDirections[0], 16);
}

u32 LIGHTS::ShadeColour(u32 rgba) const {
  u32 out = rgba & 0xFF000000u;
  for (int k = 0; k < 3; ++k) {
    const f32 byte = static_cast<f32>((rgba >> (8 * k)) & 0xFF);
    // Lights a surface that faces straight up, for which the direction's y is the cosine term.
    // Ambient 0.25, sun 0.5 and y 0.5 give 0.5, so a byte of 200 becomes 100. The top byte passes
    // through unchanged.
    s32 v = static_cast<s32>((mWorking.mAmbient[k] + mWorking.mColours[0][k] * mWorking.mDirections[0][1]) * byte);
    v = v < 0 ? 0 : (v > 255 ? 255 : v);
    out |= static_cast<u32>(v) << (8 * k);
  }
  return out;
}

LIGHTS& TheLights() {
  static LIGHTS lights;
  return lights;
}
