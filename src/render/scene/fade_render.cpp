/*
 * Covers the screen with one flat quad whose colour and alpha come from a signed level. Each frame
 * Draw reads the bridge's level, lets a pending reset replace it with 0, then lets a nonzero
 * override replace either. Init must run first: before it, Draw publishes the level but submits
 * nothing.
 */
#include "render/scene/fade_render.h"

#include "bridge/bridge_main.h"
#include "core/kernel.h"
#include "render/engine/gs_setup.h"
#include "render/engine/material.h"
#include "render/engine/primitive_packet.h"
#include "render/engine/scene.h"
#include "render/engine/texture.h"

namespace {

constexpr u32 kWhite = 0x00FFFFFFu;
// The nearest depth of the VU programs' range (larger z / w is nearer): the quad passes the depth
// test over everything the passes drew.
constexpr f32 kFadeDepth = 1.0f;

// The test keeps negative values out of the unsigned conversion, where they would be undefined.
u32 AlphaOf(f32 level) {
  const f32 a = level * 128.0f;
  return a > 0.0f ? static_cast<u32>(a) : 0u;
}

}  // namespace

// Alpha sits in the top byte: 0.5 gives 0x40000000, and -0.25 gives 0x20FFFFFF.
u32 FADERENDER::FadeColour(f32 level) {
  if (level > 0.0f) return AlphaOf(level) << 24;
  if (level < 0.0f) return AlphaOf(-level) << 24 | kWhite;
  return 0;
}

void FADERENDER::Init() {
  EngineTextureManager::SetFolder("gfx/fonts/");
  EngineTexture* plain = EngineTextureManager::Load("plain", 0);
  mMaterial = EngineMaterialManager::Create(plain, kLayer, 0);
  EngineMaterialManager::SetBlendMode(mMaterial, 2);
  EngineMaterialManager::SetZTestMethod(mMaterial, 2);
  mTextureLoaded = 1;
  mResetRequest = 0;
}

void FADERENDER::Draw() {
  f32 level = 0.0f;
  if (gpBridgeMain && gpBridgeMain->mpFade) gpBridgeMain->mpFade->GetFade(&level);
  // The request lasts for one draw; the next one uses the bridge's level again.
  if (mResetRequest) {
    mResetRequest = 0;
    level = 0.0f;
  }
  mLevel = level;
  mFading = 0;
  if (!mTextureLoaded) return;
  if (mOverrideLevel != 0.0f) level = mOverrideLevel;
  mLevel = level;
  const u32 colour = FadeColour(level);
  if (level == 0.0f) return;
  mFading = 1;
  const f32 w = static_cast<f32>(gScreenSpaceWidth), h = static_cast<f32>(gScreenSpaceHeight);
  PrimitivePacket p;
  PrimitivePacket::Begin(&p, kPrimPosFloat | kPrimColour32, 0);
  PrimVertex v[4] = {};
  // The corners run round the perimeter and overshoot three sides; at a width of 640, x ends at
  // 768.
  const f32 corners[4][2] = {{-2.0f, -0.2f * h}, {1.2f * w, -0.2f * h}, {1.2f * w, h}, {-2.0f, h}};
  for (int i = 0; i < 4; ++i) {
    v[i].pos.f[0] = corners[i][0];
    v[i].pos.f[1] = corners[i][1];
    v[i].pos.f[2] = kFadeDepth;
    v[i].colour = colour;
  }
  PrimitivePacket::AddQuad(&p, &v[0], &v[1], &v[2], &v[3]);
  Scene::Submit(mMaterial, PrimitivePacket::End(&p), kVuOptions);
}

FADERENDER& TheFadeRender() {
  static FADERENDER fade;
  return fade;
}
