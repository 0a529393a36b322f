// TREERENDER: the circuit's trees of "gfx/objects/trees.loc" (ROO3), each a placed model with its
// levels of detail. A tree takes the cell mask of its model's part once the track index is usable
// and its model has arrived (a tree whose model comes later gets its mask then). One static
// object; main thread only.
#pragma once

#include "core/resource.h"
#include "platform/ee/types.h"
#include "render/engine/render_root.h"
#include "render/scene/placed_models.h"
#include "render/scene/placement_file.h"

struct ScreenPass;

constexpr u32 kTreeOpenFlags = 5 | 28;
constexpr const char* kTreeFile = "gfx/objects/trees.loc";

class TREERENDER : public RenderModule {
 public:
  const char* ModuleName() const override { return "TREERENDER"; }
  void Init(const char*) override { Init(); }
  void Draw(RenderCall call, ScreenPass* pass, ScreenPassList*) override {
    if (call == RenderCall::kScenery && pass) Draw(*pass);
  }
  void Init();
  void Update() override;
  void Reinit() override { mModels.Reinit(); }
  void Clean() override;
  void Draw(const ScreenPass& pass);

  // Checks and relocates the image (exposed for tests); on success the models are created.
  bool Parse(void* data, u32 loaded);
  const PlacementRecord* Record(u32 i) const;
  u64 Mask(u32 i) const { return mpMasks && i < mCount ? mpMasks[i] : 0; }

  s32 mOpenResult = 0;
  bool mParsed = false;
  bool mMasksBuilt = false;  // every tree has its mask
  cRESOURCE mResource;
  PlacementFileHeader* mpHeader = nullptr;
  PlacedModelSet mModels;
  PlacementTreeNode* mpTree = nullptr;  // the placement tree, kept but not walked
  u32 mTreeCount = 0, mTreeSecondCount = 0;
  u32 mCount = 0;
  u64* mpMasks = nullptr;
  u8* mpModelMasked = nullptr;  // per model: its trees have their masks
  f32* mpLod2 = nullptr;
  u16* mpVisible = nullptr;  // the trees of the current pass
  s32 mGathered = 0;         // trees whose cells the last pass saw
  s32 mDrawn = 0;
};

TREERENDER& TheTreeRender();
