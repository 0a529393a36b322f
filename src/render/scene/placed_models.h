// What the placement modules (objects, trees, barriers) share: the models a placement file
// names, loaded from "gfx/objects/", and the steps that draw one placement of them.
//
// The model array lives in RenderHeap from a module's parse to its Clean. Main thread only.
#pragma once

#include "platform/ee/types.h"
#include "render/engine/model.h"
#include "render/scene/track_index.h"

struct ScreenPass;

constexpr const char* kPlacedModelFolder = "gfx/objects/";
constexpr s32 kPlacedObjectLayer = 28;
constexpr f32 kPlacedLodScale = 0.2f;

class PlacedModelSet {
 public:
  // Makes `count` models and loads model i from names[i] (a null name stays empty). False when the
  // render heap has no room (nothing is then loaded).
  bool Create(u32 count, const char* const* names);
  // Every frame: polls each model; gives how many have finished loading and are valid.
  u32 Update();
  void Reinit();
  void Clean();

  EngineModel* Model(u32 index) const { return index < mCount ? &mpModels[index] : nullptr; }
  bool Ready(u32 index) const { return index < mCount && EngineModel::IsValid(&mpModels[index]); }
  bool AllReady() const { return mCount && mReady == mCount; }
  u32 Count() const { return mCount; }
  u32 ReadyCount() const { return mReady; }

 private:
  EngineModel* mpModels = nullptr;
  u32 mCount = 0;
  u32 mReady = 0;
};

// The level of a part of `levels` levels: clamp(int(n (1 - F r / (d2 S))), 0, n - 1) with F the
// view's LOD distance squared, r the placement's squared LOD distance and S the model's LOD scale
// squared; level 0 with fewer than two levels or at the camera's own position.
s32 PlacementLevel(u32 levels, f32 distance2, f32 viewLod2, f32 placementLod2, f32 scale2);

// The steps after a placement's cell test: the model must be ready, its box under the matrix must
// meet the pass's view, then the part's level by distance from the camera to `lodPosition` is
// drawn under the pass's lights. firstStrip and uv as EngineModel::DrawPartLevel. Gives whether
// it was drawn and (when drawn) the level.
bool DrawPlacement(EngineModel* model, const ScreenPass& pass, const f32 matrix[4][4], const f32 lodPosition[4],
                   f32 placementLod2, u32 part, s16 firstStrip = -1, const f32 uv[4][4] = nullptr,
                   s32* levelOut = nullptr);

// The cell masks of placements whose mask is their model part's bounds under their matrix: the
// placements of each model are masked once that model has loaded, so a model that never loads
// holds back only its own. `record(i)` gives placement i (mModel, mPart, mMatrix). True once every
// model's placements have their masks.
template <typename RecordOf>
bool MaskPlacementsByModel(const PlacedModelSet& models, u32 count, RecordOf record, u64* masks, u8* modelMasked) {
  bool all = true;
  for (u32 m = 0; m < models.Count(); ++m) {
    if (modelMasked[m]) continue;
    if (!models.Ready(m)) {
      all = false;
      continue;
    }
    for (u32 i = 0; i < count; ++i) {
      const auto* r = record(i);
      if (r->mModel != m) continue;
      f32 min[4], max[4];
      EngineModel::GetPartBounds(models.Model(m), r->mPart, min, max);
      masks[i] = TheTrackIndex().GetTransformedBoxMask(min, max, r->mMatrix);
    }
    modelMasked[m] = 1;
  }
  return all;
}

// Takes and gives back arrays of the render heap (null when it has no room or is closed).
void* SceneHeapTake(u32 bytes);
void SceneHeapGive(void* p);
template <typename T>
T* SceneTake(u32 count) {
  return static_cast<T*>(SceneHeapTake(count * static_cast<u32>(sizeof(T))));
}
template <typename T>
void SceneGive(T*& p) {
  SceneHeapGive(p);
  p = nullptr;
}
