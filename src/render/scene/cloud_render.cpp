/*
 * Turns the weather, the race time and a pass's lighting into a coloured sky dome and cloud discs
 * above the camera. Init makes the materials and must run before anything is drawn. UpdateView
 * works out the ring heights and colours, the layer colour and the texture scroll; Draw bakes
 * those values into vertices, so UpdateView also drops the stored layer packets to force a
 * rebuild. Colours pass through small helpers that work byte by byte, red lowest.
 */
#include "render/scene/cloud_render.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bridge/bridge_main.h"
#include "render/engine/material.h"
#include "render/engine/primitive_packet.h"
#include "render/engine/scene.h"
#include "render/engine/screen_render.h"
#include "render/engine/texture.h"
#include "render/scene/lights.h"
#include "render/scene/pass_state.h"
#include "render/scene/scenery_links.h"

namespace {

constexpr f32 kPi = 3.14159265358979323846f;
constexpr f32 kHalfPi = kPi / 2.0f;
// The sky material's identifier among the untextured materials of its layer.
constexpr s32 kSkyMaterialValue = 0x534B59;
constexpr u32 kOpaqueAlpha = 0x80u << 24;
constexpr f32 kDefaultSkyColours[2][4] = {{0.25f, 0.25f, 0.25f, 1.0f}, {0.75f, 0.75f, 0.75f, 0.0f}};
// The cloud disc's rings (the outermost fades to alpha 0).
constexpr int kCloudRings = 4;
constexpr f32 kCloudRingRadius[kCloudRings] = {1000.0f, 2000.0f, 3000.0f, 4000.0f};
// Texture coordinates of 16-bit packets count 4096ths.
constexpr f32 kUvUnit = 4096.0f;

// Converting a negative float to unsigned is undefined in C++, so anything not above zero, NaN
// included, becomes 0.
u32 U(f32 v) { return v > 0.0f ? static_cast<u32>(v) : 0u; }
f32 Clamp01(f32 v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }
u32 Channel(u32 colour, int k) { return (colour >> (8 * k)) & 0xFF; }
// v must fit in one byte, or it spills into the next channel: 16 gives 0x80101010.
u32 Grey(u32 v) { return v | v << 8 | v << 16 | kOpaqueAlpha; }

// Floor rather than truncation keeps a negative drift inside one repeat: -0.25 becomes 0.75.
f32 Fraction(f32 v) { return v - std::floor(v); }

PrimVertex SkyVertex(f32 x, f32 y, f32 z, u32 colour) {
  PrimVertex v = {};
  v.pos.f[0] = x;
  v.pos.f[1] = y;
  v.pos.f[2] = z;
  v.pos.f[3] = 1.0f;
  v.colour = colour;
  return v;
}

// The disc reaches 4 repeats from its centre and the scroll adds at most one, so the largest value
// is about 5 x 4096 = 20480, inside the 16-bit range.
s16 UvValue(f32 v) { return static_cast<s16>(std::lround(v * kUvUnit)); }

}  // namespace

u32 CLOUDRENDER::MixChannel(f32 a, f32 b, f32 s) {
  // Each part is truncated before the sum, so mixing 255 with 255 at one half gives 127 + 127 =
  // 254.
  const u32 sum = U(a * s) + U(b * (1.0f - s));
  return sum > 255 ? 255 : sum;
}

// s is the share of a: 1 returns a's channels and 0 returns b's. The alpha bytes of both inputs
// are ignored.
u32 CLOUDRENDER::Mix(u32 a, u32 b, f32 s) {
  u32 out = kOpaqueAlpha;
  for (int k = 0; k < 3; ++k)
    out |= MixChannel(static_cast<f32>(Channel(a, k)), static_cast<f32>(Channel(b, k)), s) << (8 * k);
  return out;
}

u32 CLOUDRENDER::Tint(u32 colour, const f32 tint[4]) {
  u32 out = kOpaqueAlpha;
  for (int k = 0; k < 3; ++k) {
    const u32 c = U(static_cast<f32>(Channel(colour, k)) * tint[k]);
    out |= (c > 255 ? 255 : c) << (8 * k);
  }
  return out;
}

void CLOUDRENDER::Init() {
  mSkyMaterial = EngineMaterialManager::Create(nullptr, kSkyLayer, kSkyMaterialValue);
  EngineMaterialManager::SetTextured(mSkyMaterial, 0);
  EngineMaterialManager::SetBlendMode(mSkyMaterial, 1);
  EngineMaterialManager::SetWriteMask(mSkyMaterial, 0xFF000000u);
  EngineMaterialManager::SetZTest(mSkyMaterial, 0);
  EngineMaterialManager::SetZWrite(mSkyMaterial, 0);
  EngineTextureManager::SetFolder("gfx/objects/");
  for (int i = 0; i < kCloudLayerCount; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "cloud_layer_%d", i + 1);
    EngineTexture* t = EngineTextureManager::Load(name, kCloudTextureFlags);
    const s16 m = EngineMaterialManager::Create(t, kCloudSortLayer[i], 0);
    EngineMaterialManager::SetBlendMode(m, 3);
    EngineMaterialManager::SetAlphaTest(m, 0);
    EngineMaterialManager::SetDestAlphaTest(m, 0);
    EngineMaterialManager::SetZTest(m, 0);
    EngineMaterialManager::SetZWrite(m, 0);
    EngineMaterialManager::SetWrap(m, 3);
    mCloudMaterials[i] = m;
  }
  EngineTextureManager::SetFolder("gfx/");
  std::memset(mScroll, 0, sizeof mScroll);
  std::memset(mLayerPackets, 0, sizeof mLayerPackets);
  // Two draws of the shared generator, each mapped from [0, 2^31) to [-1, 1).
  for (f32& d : mDrift) d = static_cast<f32>(std::rand()) * 2.0f * (1.0f / 2147483648.0f) - 1.0f;
  Reinit();
}

// The materials and the drift direction survive, so this can run between races without another
// Init.
void CLOUDRENDER::Reinit() {
  std::memcpy(mSkyColours, kDefaultSkyColours, sizeof mSkyColours);
  std::memset(mScroll, 0, sizeof mScroll);
  std::memset(mLayerPackets, 0, sizeof mLayerPackets);
}

void CLOUDRENDER::UpdateView(const ScreenPass* pass) {
  std::memset(mLayerPackets, 0, sizeof mLayerPackets);
  mBrightness = pass ? pass->mLights.mBrightness : 1.0f;
  f32 cover = 0.0f, flash = 0.0f;
  WeatherRecord* weather = nullptr;
  // Without a weather record the cover and the flash stay 0, which gives a clear sky.
  if (gpBridgeMain && gpBridgeMain->mpWeather && gpBridgeMain->mpWeather->GetWeather(&weather) && weather) {
    cover = weather->mCloudCover;
    flash = weather->mFlashLight;
  }
  if (mOverrides.mOn) cover = mOverrides.mCloudCover;
  mCloudCover = cover;
  const f32 b = Clamp01(mBrightness);
  const u32 blue = kSkyBlue[0] | kSkyBlue[1] << 8 | kSkyBlue[2] << 16;
  const u32 white = kSkyWhite[0] | kSkyWhite[1] << 8 | kSkyWhite[2] << 16;
  const u32 floor = Grey(kSkyDarkFloor);
  for (int r = 0; r < kSkyRingCount; ++r) {
    // The rings share one horizontal radius and differ in height: elevation 0.5 is 45 degrees and
    // gives 4000, 0 gives 0, and -0.1 gives about -634, below the camera.
    mRingHeights[r] = kSkyDomeRadius * std::tan(kSkyRingElevation[r] * kHalfPi);
    // The blue's share: ring 1 under a cover of 0.25 gets 0.8 x 0.75 = 0.6. The outer mix below
    // then darkens the result towards the floor grey as the brightness falls.
    const f32 intensity = Clamp01(kSkyRingWeight[r] * (1.0f - cover));
    mRingColours[r] = Mix(Mix(blue, white, intensity), floor, b);
  }

  BridgeRaceTimeRecord* time = nullptr;
  const bool timed = gpBridgeMain && gpBridgeMain->mpRaceTime && gpBridgeMain->mpRaceTime->GetRaceTime(&time) && time;
  f32 clock = (timed ? time->mTime : 0.0f) * kCloudScrollClock;
  if (mOverrides.mOn) clock *= mOverrides.mClockFactor;
  for (int i = 0; i < kCloudLayerCount; ++i) {
    // At 60 seconds the clock is 600, so a drift of 0.5 moves layer 0 by 600 x 0.5 x 0.0017 = 0.51
    // repeats. Dropping whole repeats keeps the coordinates small enough for UvValue however long
    // the race runs.
    mScroll[i][0] = Fraction(clock * mDrift[0] * kCloudScrollSpeed[i]);
    mScroll[i][1] = Fraction(clock * mDrift[1] * kCloudScrollSpeed[i]);
  }

  // A flash replaces the brightness mix, so it lights the clouds even in a dark scene: strength
  // 0.1 gives grey 83, and strength 1 gives 255.
  if (flash != 0.0f) {
    const u32 g = U(flash * 191.0f + 64.0f);
    mLayerColour = Grey(g > 255 ? 255 : g);
  } else {
    mLayerColour = Mix(Grey(kCloudGrey), floor, b);
  }

  // Demo mode ignores the override's colour, while its cloud cover and clock factor above still
  // apply.
  const bool overrideTint = mOverrides.mOn && !SceneryDemoMode();
  const f32* tint = overrideTint ? mOverrides.mColour : TheLights().mTint;
  // The tint has to come before the published colours, which are mixed from the tinted layer
  // colour and the tinted ring 2.
  for (u32& c : mRingColours) c = Tint(c, tint);
  mLayerColour = Tint(mLayerColour, tint);

  const u32 c = Mix(mLayerColour, mRingColours[2], cover);
  const f32 clarity = pass ? pass->mLights.mClarity : 1.0f;
  // Channel value 128 counts as 1.0. The clarity splits it between the two colours: channel 64 at
  // clarity 0.75 gives 0.125 and 0.375. The fourth components keep the values set by Reinit.
  for (int k = 0; k < 3; ++k) {
    const f32 v = static_cast<f32>(Channel(c, k)) / 128.0f;
    mSkyColours[0][k] = v * (1.0f - clarity);
    mSkyColours[1][k] = v * clarity;
  }
}

void CLOUDRENDER::Draw(const ScreenPass* pass) {
  mLayersDrawn = 0;
  if (!pass) return;
  // Packets live in one frame's display list.
  if (mPacketFrame != Scene::State().mFrameCounter) std::memset(mLayerPackets, 0, sizeof mLayerPackets);
  mPacketFrame = Scene::State().mFrameCounter;
  const void* state = SceneStateBlock(pass->mSky);
  if (!state) return;

  // The dome: four bands between the five rings.
  PrimitivePacket rings;
  PrimitivePacket::Begin(&rings, kPrimPosFloat | kPrimColour32, 0);
  for (int r = 0; r + 1 < kSkyRingCount; ++r) {
    PrimVertex strip[2 * (kSkySegments + 1)];
    // The last column repeats the first at a full turn and closes the ring, hence 17 columns. The
    // step of pi / 8 fits 16 segments only, so the two must change together.
    for (int k = 0; k <= kSkySegments; ++k) {
      const f32 a = static_cast<f32>(k) * kPi / 8.0f;
      const f32 x = kSkyDomeRadius * std::cos(a), z = kSkyDomeRadius * std::sin(a);
      strip[2 * k] = SkyVertex(x, mRingHeights[r], z, mRingColours[r]);
      strip[2 * k + 1] = SkyVertex(x, mRingHeights[r + 1], z, mRingColours[r + 1]);
    }
    PrimitivePacket::AddStrip(&rings, 2 * (kSkySegments + 1), strip);
  }
  Scene::SubmitWithState(mSkyMaterial, PrimitivePacket::End(&rings), state, kSkyVuOptions);

  if (!mCloudsOn) return;
  // k is the cover counted in layers. A cover of 0.5 gives 1.5: layer 0 is drawn at alpha 128,
  // layer 1 at 64, and the loop stops before layer 2.
  f32 k = mCloudCover * 3.0f;
  const f32 t = Clamp01(mBrightness < mCloudCover ? mBrightness : mCloudCover);
  for (int i = 0; i < kCloudLayerCount && k >= 0.0f; ++i, k -= 1.0f) {
    // A masked layer still uses up its share of k, so hiding one does not change the alpha of the
    // others.
    if (!((mLayerMask >> i) & 1)) continue;
    if (!mLayerPackets[i]) {
      const u32 colour = (Mix(mLayerColour, Grey(kSkyDarkFloor), t) & 0x00FFFFFFu) | U((k < 1.0f ? k : 1.0f) * 128.0f)
                                                                                         << 24;
      PrimitivePacket p;
      PrimitivePacket::Begin(&p, kPrimPosFloat | kPrimColour32 | kPrimTextured | kPrimUv16, 0);
      // An edge vertex keeps its colour and loses its alpha, so the outermost band fades out
      // without shifting in hue.
      auto vertex = [&](f32 radius, f32 angle, bool edge) {
        PrimVertex v = SkyVertex(radius * std::cos(angle), kCloudHeight, radius * std::sin(angle),
                                 edge ? colour & 0x00FFFFFFu : colour);
        v.uv.s[0] = UvValue(v.pos.f[0] * (kCloudTextureRepeat / kSkyDomeRadius) + mScroll[i][0]);
        v.uv.s[1] = UvValue(v.pos.f[2] * (kCloudTextureRepeat / kSkyDomeRadius) + mScroll[i][1]);
        return v;
      };
      // The centre piece as a fan, then a band between each pair of rings.
      const PrimVertex centre = vertex(0.0f, 0.0f, false);
      for (int s = 0; s < kSkySegments; ++s) {
        const f32 a0 = static_cast<f32>(s) * kPi / 8.0f, a1 = static_cast<f32>(s + 1) * kPi / 8.0f;
        const PrimVertex b0 = vertex(kCloudRingRadius[0], a0, false), b1 = vertex(kCloudRingRadius[0], a1, false);
        PrimitivePacket::AddTriangle(&p, &centre, &b0, &b1);
      }
      for (int r = 0; r + 1 < kCloudRings; ++r) {
        PrimVertex strip[2 * (kSkySegments + 1)];
        for (int s = 0; s <= kSkySegments; ++s) {
          const f32 a = static_cast<f32>(s) * kPi / 8.0f;
          strip[2 * s] = vertex(kCloudRingRadius[r], a, false);
          // The edge flag is set just for the last ring, at radius 4000; the inner rings carry the
          // layer's full alpha.
          strip[2 * s + 1] = vertex(kCloudRingRadius[r + 1], a, r + 1 == kCloudRings - 1);
        }
        PrimitivePacket::AddStrip(&p, 2 * (kSkySegments + 1), strip);
      }
      mLayerPackets[i] = PrimitivePacket::End(&p);
    }
    Scene::SubmitWithState(mCloudMaterials[i], mLayerPackets[i], state, kSkyVuOptions);
    ++mLayersDrawn;
  }
}

CLOUDRENDER& TheCloudRender() {
  static CLOUDRENDER render;
  return render;
}
