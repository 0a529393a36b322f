/*
 * Owns a block of models placed in the scene and draws single parts of them. Create builds the
 * set, Update must run to advance and count the models, and DrawPlacement culls, picks a detail
 * level and draws. Memory comes zeroed from the texture manager's heap.
 */
#include "render/scene/placed_models.h"

#include <cstring>
#include <new>

#include "core/heap.h"
#include "render/engine/render_view.h"
#include "render/engine/screen_render.h"
#include "render/engine/texture.h"
#include "render/scene/scene_maths.h"

void* SceneHeapTake(u32 bytes) {
  CHeap* heap = EngineTextureManager::Heap();
  void* p = heap && bytes ? heap->Alloc(bytes) : nullptr;
  if (p) std::memset(p, 0, bytes);
  return p;
}

void SceneHeapGive(void* p) {
  CHeap* heap = EngineTextureManager::Heap();
  if (p && heap) heap->Free(p);
}

bool PlacedModelSet::Create(u32 count, const char* const* names) {
  // Releasing the old set first lets Create be called again.
  Clean();
  if (!count) return true;
  void* block = SceneHeapTake(count * static_cast<u32>(sizeof(EngineModel)));
  if (!block) return false;
  mpModels = static_cast<EngineModel*>(block);
  // All models are constructed before mCount is set, so Clean destroys only real objects.
  for (u32 i = 0; i < count; ++i) new (&mpModels[i]) EngineModel();
  mCount = count;
  for (u32 i = 0; i < count; ++i) {
    // A null name leaves an empty model, keeping indices aligned with the names.
    if (!names[i]) continue;
    EngineModel::Load(&mpModels[i], names[i], kPlacedModelFolder, kPlacedObjectLayer, 0, 0, false, 1.0f);
    EngineModel::SetLodScale(&mpModels[i], kPlacedLodScale);
  }
  return true;
}

u32 PlacedModelSet::Update() {
  mReady = 0;
  for (u32 i = 0; i < mCount; ++i) {
    EngineModel::Update(&mpModels[i]);
    if (EngineModel::IsValid(&mpModels[i])) ++mReady;
  }
  return mReady;
}

void PlacedModelSet::Reinit() {
  for (u32 i = 0; i < mCount; ++i) EngineModel::Reinit(&mpModels[i]);
}

void PlacedModelSet::Clean() {
  for (u32 i = 0; i < mCount; ++i) {
    EngineModel::Clean(&mpModels[i]);
    mpModels[i].~EngineModel();
  }
  SceneHeapGive(mpModels);
  mpModels = nullptr;
  mCount = 0;
  mReady = 0;
}

s32 PlacementLevel(u32 levels, f32 d2, f32 viewLod2, f32 placementLod2, f32 scale2) {
  // The negated comparison also catches NaN.
  if (levels < 2 || !(d2 * scale2 > 0.0f)) return 0;
  // Detail falls with distance: with 4 levels and a threshold product of 100, a scaled squared
  // distance of 200 gives level 2, 400 gives 3, and 100 or less gives 0.
  const f32 level = static_cast<f32>(levels) * (1.0f - viewLod2 * placementLod2 / (d2 * scale2));
  if (!(level > 0.0f)) return 0;
  const s32 l = static_cast<s32>(level);
  return l > static_cast<s32>(levels) - 1 ? static_cast<s32>(levels) - 1 : l;
}

bool DrawPlacement(EngineModel* model, const ScreenPass& pass, const f32 matrix[4][4], const f32 lodPosition[4],
                   f32 placementLod2, u32 part, s16 firstStrip, const f32 uv[4][4], s32* levelOut) {
  if (!EngineModel::IsValid(model)) return false;
  const CpmModelHeader* h = model->Header();
  if (part >= h->mPartCount) return false;
  f32 min[4], max[4];
  EngineModel::GetBounds(model, min, max);
  if (!SceneBoxVisible(min, max, matrix, pass.mWorldToClip)) return false;
  f32 d2 = 0.0f;
  for (int k = 0; k < 3; ++k) {
    // Distance is measured to lodPosition, not to the matrix's translation.
    const f32 d = lodPosition[k] - pass.mView.mPosition[k];
    d2 += d * d;
  }
  const f32 viewLod2 = pass.mView.mLodDistance * pass.mView.mLodDistance;
  const s32 level = PlacementLevel(h->mParts.Get()[part].mLevelCount, d2, viewLod2, placementLod2, model->mLodScale2);
  f32 toScreen[4][4], toClip[4][4];
  SceneMultiply(matrix, pass.mWorldToScreen, toScreen);
  SceneMultiply(matrix, pass.mWorldToClip, toClip);
  LightSet lights;
  // The lights are converted using the placement matrix before drawing.
  SceneLightingModelLights(pass.mLights, matrix, &lights);
  EngineModel::DrawPartLevel(model, toScreen, toClip, &lights, part, level, firstStrip, uv);
  if (levelOut) *levelOut = level;
  return true;
}
