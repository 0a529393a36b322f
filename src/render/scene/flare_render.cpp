#include "render/scene/flare_render.h"

#include <cmath>
#include <initializer_list>

#include "bridge/bridge_main.h"
#include "render/engine/material.h"
#include "render/engine/primitive_packet.h"
#include "render/engine/scene.h"
#include "render/engine/screen_render.h"
#include "render/engine/texture.h"
#include "render/scene/pass_state.h"

FlareQueries gFlareQueries;

const char* const kFlareFolder = "gfx/flare/";
const char* const kFlareTextures[kFlareElements] = {"sun", "GSflare2", "flare2", "flare4"};
const FlareElement kFlareElementTable[kFlareElements] = {
    {0.0f, 300.0f, 4.0f, 1.0f}, {20.0f, 40.0f, 4.8f, 1.5f}, {18.0f, 15.0f, 4.0f, 2.0f}, {14.0f, 14.0f, 2.5f, 0.2f}};

namespace {

constexpr f32 kSunDistance = 1500.0f, kGlowDistance = 285.0f, kFrontDistance = 20.0f;
constexpr f32 kFacingLimit = 0.03f, kCloudLimit = 0.6f;
constexpr f32 kFarShare = 0.9f;
constexpr u32 kFlareColour = 0x408080u;
// ITOP: every mip level, clipped (the rings and the glow reach past the screen).
constexpr u32 kFlareVuOptions = 0x1FC20;
constexpr s32 kGlowElement = 1;
constexpr int kFlareGrid = 4;

void Normalise(f32 v[3]) {
  const f32 l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (l > 0.0f)
    for (int k = 0; k < 3; ++k) v[k] /= l;
}

u32 Channel(f32 value) {
  const f32 c = value * 128.0f;
  return c <= 0.0f ? 0u : (c >= 255.0f ? 255u : static_cast<u32>(c));
}

}  // namespace

FLARERENDER& TheFlareRender() {
  static FLARERENDER flare;
  return flare;
}

void FLARERENDER::Clean() {
  for (int s = 0; s < kFlareScreens; ++s) mFade[s] = mLastTime[s] = 0.0f;
}

void FLARERENDER::Load() {
  EngineTextureManager::SetFolder(kFlareFolder);
  for (int i = 0; i < kFlareElements; ++i) {
    mMaterialsA[i] = mMaterialsB[i] = -1;
    EngineTexture* t = EngineTextureManager::Load(kFlareTextures[i], kFlareTextureFlags);
    if (t == EngineTextureManager::NullTexture()) continue;
    // The sun has a layer of its own below the rings: materials of one layer are drawn in
    // one batch, and the rings would take the sun's texture steps where they overlap it.
    const s16 a = EngineMaterialManager::Create(t, i == 0 ? kFlareSunLayer : kFlareLayer - 1, 0);
    const s16 b = EngineMaterialManager::Create(t, kFlareLayer, 0);
    for (s16 m : {a, b}) {
      EngineMaterialManager::SetZWrite(m, 0);
      EngineMaterialManager::SetZTest(m, 0);
      EngineMaterialManager::SetZTestMethod(m, 2);
      EngineMaterialManager::SetWrap(m, 0);
      EngineMaterialManager::SetDestAlphaTest(m, 0);
      EngineMaterialManager::SetAlphaTest(m, 0);
    }
    EngineMaterialManager::SetBlendMode(a, 7);
    EngineMaterialManager::SetBlendMode(b, 13);
    mMaterialsA[i] = a;
    mMaterialsB[i] = b;
  }
  EngineTextureManager::SetFolder("gfx/");
}

void FLARERENDER::Draw(const ScreenPass* pass, s32 screen, s32 call, f32 now) {
  if (!pass || call < 0 || call > 1) return;
  mDrawn[call] = 0;
  const s32 humans = gFlareQueries.mHumanPlayers ? gFlareQueries.mHumanPlayers() : 1;
  if (humans <= 1) {
    if (gFlareQueries.mPlayerInPitLane && gFlareQueries.mPlayerInPitLane(screen)) return;
  } else if (pass->mKind != kPassHalfScreen && pass->mKind != kPassQuarterScreen) {
    return;
  }
  if (call == 0 && gFlareQueries.mEnclosed && gFlareQueries.mEnclosed()) return;
  if (call == 1 &&
      (pass->mKind != kPassFullScreen || (gFlareQueries.mCoveredStretch && gFlareQueries.mCoveredStretch())))
    return;
  // The sun from the pass's own copy of the lights; the glow lies on the horizon below it.
  f32 sun[3] = {pass->mLights.mDirections[0][0], pass->mLights.mDirections[0][1], pass->mLights.mDirections[0][2]};
  const f32* c = pass->mLights.mColours[0];
  u32 colour = Channel(c[0]) | Channel(c[1]) << 8 | Channel(c[2]) << 16;
  f32 distance = kSunDistance;
  if (call == 1) {
    sun[1] = 0.0f;
    Normalise(sun);
    const u32 blue = colour >> 16 & 0xFF;
    if (blue >= 25) colour = (colour & 0x00FFFFu) | (blue - 24) << 16;
    distance = kGlowDistance;
  } else {
    colour = kFlareColour;
  }
  const RenderView& view = pass->mView;
  f32 forward[3] = {view.mForward[0], view.mForward[1], view.mForward[2]};
  Normalise(forward);
  const f32 k = forward[0] * sun[0] + forward[1] * sun[1] + forward[2] * sun[2];
  // The fade of the screen, over a second either way.
  const s32 slot = screen >= 0 && screen < kFlareScreens ? screen : 0;
  const f32 dt = now - mLastTime[slot];
  mLastTime[slot] = now;
  f32 fade = mFade[slot] + (k > kFacingLimit ? dt : -dt);
  mFade[slot] = fade = fade < 0.0f ? 0.0f : (fade > 1.0f ? 1.0f : fade);

  WeatherRecord* weather = nullptr;
  const bool valid =
      gpBridgeMain && gpBridgeMain->mpWeather && gpBridgeMain->mpWeather->GetWeather(&weather) && weather;
  const f32 cover = valid ? weather->mCloudCover : 0.0f;
  const f32 light = valid ? weather->mLightLevel : 1.0f;
  const bool visible = cover < kCloudLimit && k > kFacingLimit;
  if (call == 0 && !visible) return;
  if (!(light > 0.0f)) return;

  // The sun stands beyond the view's far plane, which would clip it away (and the clipper's cut
  // of it would spill onto the quads after it): it is drawn inside the far plane instead, at
  // the same size in the picture.
  f32 scale = 1.0f;
  if (view.mFar > 0.0f && distance > kFarShare * view.mFar) {
    scale = kFarShare * view.mFar / distance;
    distance *= scale;
  }
  f32 sunPoint[3], front[3], axis[3];
  for (int i = 0; i < 3; ++i) {
    sunPoint[i] = view.mPosition[i] + sun[i] * distance;
    front[i] = view.mPosition[i] + forward[i] * kFrontDistance;
    axis[i] = sunPoint[i] - front[i];
  }
  Normalise(axis);
  const void* state = SceneStateBlock(pass->mWorldToScreen);
  if (!state) return;
  const int elements = call == 1 ? 1 : kFlareElements;
  for (int e = 0; e < elements; ++e) {
    const s16 material = call == 1 ? mMaterialsB[kGlowElement] : mMaterialsA[e];
    if (material < 0) continue;
    const FlareElement& el = kFlareElementTable[e];
    const f32 size = e == 0 ? el.mSize * scale : el.mSize;
    f32 weight = el.mScale * (1.0f - fade);
    weight = weight > el.mFloor ? weight : el.mFloor;
    const f32 a = (k - kFacingLimit) * 64.0f * weight * light;
    const u32 alpha = a <= 0.0f ? 0u : (a >= 128.0f ? 128u : static_cast<u32>(a));
    // The sun (or the glow) in the pass's colour at a fixed alpha; the rings by the fade.
    f32 centre[3];
    u32 rgba;
    if (e == 0) {
      for (int i = 0; i < 3; ++i) centre[i] = sunPoint[i];
      rgba = colour | 0x40000000u;
    } else {
      for (int i = 0; i < 3; ++i) centre[i] = front[i] + axis[i] * el.mOffset;
      rgba = alpha << 24 | kFlareColour;
    }
    // A grid of small quads: the rasteriser keeps its texture steps exact only over small
    // triangles, and the glow and the rings are larger than the screen.
    PrimitivePacket p;
    PrimitivePacket::Begin(&p, kPrimPosFloat | kPrimColour32 | kPrimTextured | kPrimUvFloat, 0);
    for (int gy = 0; gy < kFlareGrid; ++gy)
      for (int gx = 0; gx < kFlareGrid; ++gx) {
        const f32 corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        PrimVertex v[4] = {};
        for (int i = 0; i < 4; ++i) {
          const f32 s = (static_cast<f32>(gx) + corners[i][0]) / kFlareGrid;
          const f32 t = (static_cast<f32>(gy) + corners[i][1]) / kFlareGrid;
          for (int j = 0; j < 3; ++j)
            v[i].pos.f[j] = centre[j] + size * ((2.0f * s - 1.0f) * view.mRight[j] + (1.0f - 2.0f * t) * view.mUp[j]);
          v[i].pos.f[3] = 1.0f;
          v[i].uv.f[0] = s;
          v[i].uv.f[1] = t;
          v[i].colour = rgba;
        }
        PrimitivePacket::AddQuad(&p, &v[0], &v[1], &v[2], &v[3]);
      }
    Scene::SubmitWithState(material, PrimitivePacket::End(&p), state, kFlareVuOptions);
    ++mDrawn[call];
  }
}
