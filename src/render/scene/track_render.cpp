/*
 * Draws the circuit model, leaving out the parts whose cells a pass does not see. Init starts the
 * load and makes the materials; Update then waits until both the model and the track index are
 * usable and fills one cell mask per part, which the draw methods read. Until those masks exist
 * they pass a null mask array and the model is drawn whole. Draw lays the lit base first and adds
 * the reflection and sheen layers for a full-screen pass only, while the other two draws repaint
 * the circuit in a caller's materials.
 */
#include "render/scene/track_render.h"

#include "bridge/bridge_main.h"
#include "render/engine/material.h"
#include "render/engine/screen_render.h"
#include "render/engine/texture.h"
#include "render/scene/placed_models.h"
#include "render/scene/scene_maths.h"
#include "render/scene/track_index.h"
#include "render/scene/wet_track_render.h"

namespace {

constexpr u32 kOpaqueBlend = 2, kSpecularBlend = 7, kSheenBlend = 4, kRepeatBoth = 3;
constexpr u32 kSharedTextureFlags = 0x1C0000;
constexpr f32 kSheenScale = 32.0f;

TRACKRENDER gTrackRender;

// Negative values and NaN both fail the comparison and give 0; converting NaN or a value of -1 or
// less straight to u32 would be undefined.
u32 Unsigned(f32 v) { return v > 0.0f ? static_cast<u32>(v) : 0u; }

s16 MakeMaterial(EngineTexture* texture, s32 layer, u32 blend, u32 wrap) {
  const s16 m = EngineMaterialManager::Create(texture, layer, 0);
  EngineMaterialManager::SetBlendMode(m, blend);
  EngineMaterialManager::SetZTestMethod(m, 2);
  if (wrap) EngineMaterialManager::SetWrap(m, wrap);
  return m;
}

}  // namespace

TRACKRENDER& TheTrackRender() { return gTrackRender; }

void TRACKRENDER::Init() {
  EngineModel::Load(&mModel, kTrackModelName, kTrackModelFolder, kTrackLayer, 0, 0, false, 1.0f);
  mMasksBuilt = false;
  mpPartMasks = nullptr;
  mPartCount = 0;
  mOpaqueMaterial = MakeMaterial(EngineTextureManager::NoTexture(), kTrackOpaqueLayer, kOpaqueBlend, 0);
  EngineMaterialManager::SetTextured(mOpaqueMaterial, 0);
  EngineTextureManager::SetFolder("gfx/");
  EngineTexture* specular = EngineTextureManager::Load(kTrackSpecularTexture, kSharedTextureFlags);
  mSpecularMaterial = MakeMaterial(specular, kTrackSpecularLayer, kSpecularBlend, kRepeatBoth);
  // The sheen shares the specular texture but sits on layer 40, one before the specular material's
  // 41.
  mSheenMaterial = MakeMaterial(specular, kTrackSpecularLayer - 1, kSheenBlend, kRepeatBoth);
}

void TRACKRENDER::Update() {
  EngineModel::Update(&mModel);
  // An early return records nothing, so the build is tried again on the next Update until the
  // model, the index and the memory are all there.
  if (mMasksBuilt || !EngineModel::IsValid(&mModel) || !TheTrackIndex().Usable()) return;
  const u32 parts = mModel.Header()->mPartCount;
  mpPartMasks = SceneTake<u64>(parts);
  if (!mpPartMasks) return;
  for (u32 i = 0; i < parts; ++i) {
    f32 min[4], max[4];
    EngineModel::GetPartBounds(&mModel, i, min, max);
    mpPartMasks[i] = TheTrackIndex().GetBoxMask(min, max);
  }
  mPartCount = parts;
  // Set last, because the draw methods take this flag to mean that every entry of the array is
  // filled.
  mMasksBuilt = true;
}

void TRACKRENDER::Clean() {
  EngineModel::Clean(&mModel);
  mMasksBuilt = false;
  SceneGive(mpPartMasks);
  mPartCount = 0;
}

u32 TRACKRENDER::SheenAlpha(f32 lightLevel, f32 wetness) {
  const f32 s = lightLevel * lightLevel;
  // Each term is cut to a whole number before the sum, and the second one keeps some sheen on a
  // dry road. Light 1.0 with wetness 0.5 gives 16 + 32 = 48; light 2.0 with wetness 1.0 gives 128
  // + 128 = 256, which Draw caps at 255.
  return Unsigned(kSheenScale * s * wetness) + Unsigned(kSheenScale * s);
}

void TRACKRENDER::Draw(ScreenPass* pass, const ScreenPassList* list) {
  if (!pass || pass->mKind == kPassWet || pass->mKind == kPassPicture) return;
  LightSet lights;
  SceneLightingModelLights(pass->mLights, kSceneIdentity, &lights);
  const u64* masks = mMasksBuilt ? mpPartMasks : nullptr;
  mPartsDrawn = 0;
  if (EngineModel::IsValid(&mModel)) {
    for (u32 i = 0; i < mModel.Header()->mPartCount; ++i)
      if (!masks || (masks[i] & pass->mVisibleCells)) ++mPartsDrawn;
  }
  EngineModel::DrawTrackLit(&mModel, pass->mWorldToScreen, pass->mWorldToClip, pass->mVisibleCells, masks, &lights);
  if (pass->mKind != kPassFullScreen) return;
  // With a wet-weather reflection this frame, the road writes how much of it shows: the raceline
  // texture's alpha scaled by the wetness, into the frame alpha the reflection blends by.
  if (list && (list->mKinds & kPassWet))
    EngineModel::DrawWithMaterial(&mModel, pass->mWorldToScreen, pass->mWorldToClip, pass->mVisibleCells, masks,
                                  TheWetTrackRender().GetRacelineMaterial(),
                                  0x00808080u | TheWetTrackRender().GetReflectionAlpha());
  WeatherRecord* weather = nullptr;
  if (!gpBridgeMain || !gpBridgeMain->mpWeather || !gpBridgeMain->mpWeather->GetWeather(&weather) || !weather) return;
  const u32 sheen = SheenAlpha(weather->mLightLevel, weather->mWetness);
  if (sheen)
    EngineModel::DrawWithMaterial(&mModel, pass->mWorldToScreen, pass->mWorldToClip, pass->mVisibleCells, masks,
                                  mSheenMaterial, 0x00808080u | (sheen > 0xFF ? 0xFFu : sheen) << 24);
}

bool TRACKRENDER::DrawInMaterial(const ScreenPass* pass, u64 callerMask, s16 material, const f32 projection[4][4],
                                 s32 classSkip) {
  if (!pass || !EngineModel::IsValid(&mModel)) return false;
  const u64* masks = mMasksBuilt ? mpPartMasks : nullptr;
  // Without part masks there is nothing to match callerMask against, so all 64 bits are set.
  const u64 mask = masks ? (callerMask & pass->mVisibleCells) : ~0ull;
  // The skip needs a model flagged as mixing classes: classSkip 0 then names class 3 and classSkip
  // 3 names class 0. In every other case -1 is passed on.
  const bool classes = classSkip >= 0 && (mModel.mFlags & kModelMixedClasses);
  EngineModel::DrawWithMaterialProjected(&mModel, pass->mWorldToScreen, pass->mWorldToClip, mask, masks, material,
                                         projection, classes ? 3 - classSkip : -1);
  return true;
}

bool TRACKRENDER::DrawInTwoMaterials(const ScreenPass* pass, u64 callerMask, s16 first, s16 second, u32 colour) {
  if (!pass || !EngineModel::IsValid(&mModel)) return false;
  const u64* masks = mMasksBuilt ? mpPartMasks : nullptr;
  const u64 mask = masks ? (callerMask & pass->mVisibleCells) : ~0ull;
  EngineModel::DrawWithTwoMaterials(&mModel, pass->mWorldToScreen, pass->mWorldToClip, mask, masks, first, second,
                                    colour);
  return true;
}
