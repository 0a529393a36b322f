// BARRIERRENDER: the circuit's barrier segments of "gfx/objects/barriers.blc" (BAR1): instances
// of a few wall models, each with its own advertising texture on the first strip of its model
// (through a texture transform of two parameters), and the static track shadows laid over it.
//
// A barrier takes the cell mask of its model's part once the track index is usable and its model
// has arrived (a barrier whose model comes later gets its mask then). One static object; main
// thread only.
#pragma once

#include "core/resource.h"
#include "platform/ee/types.h"
#include "render/engine/render_root.h"
#include "render/scene/placed_models.h"
#include "render/scene/placement_file.h"
#include "render/scene/shadow_render.h"

struct ScreenPass;

constexpr u32 kBarrierOpenFlags = 5 | 28;
constexpr const char* kBarrierFile = "gfx/objects/barriers.blc";
constexpr f32 kBarrierMipBias = 4.0f;
constexpr u32 kBarrierFilter = 5;

class BARRIERRENDER : public RenderModule {
 public:
  const char* ModuleName() const override { return "BARRIERRENDER"; }
  void Init(const char*) override { Init(); }
  void Draw(RenderCall call, ScreenPass* pass, ScreenPassList*) override {
    if (call == RenderCall::kScenery && pass) Draw(*pass);
  }
  void Init();
  void Update() override;
  void Reinit() override { mModels.Reinit(); }
  void Clean() override;
  void Draw(const ScreenPass& pass);

  // Checks and relocates the image (exposed for tests); on success the models and the
  // textures' materials are made.
  bool Parse(void* data, u32 loaded);
  const BarrierRecord* Record(u32 i) const;
  u64 Mask(u32 i) const { return mpMasks && i < mCount ? mpMasks[i] : 0; }
  // The texture transform of a barrier's advertising (B in the first row, A in the second).
  static void TextureTransform(const BarrierRecord& r, f32 out[4][4]);

  s32 mOpenResult = 0;
  bool mParsed = false;
  bool mMasksBuilt = false;
  bool mModelsSetUp = false;  // mip bias and filter given once every model is ready
  cRESOURCE mResource;
  BarrierFileHeader* mpHeader = nullptr;
  PlacedModelSet mModels;
  u32* mpModelUse = nullptr;  // per model: how many barriers use it
  u8* mpModelMasked = nullptr;
  u32 mCount = 0;
  u64* mpMasks = nullptr;
  f32* mpLod2 = nullptr;
  s16* mpTextureMaterials = nullptr;
  ObjectShadowLists mShadows;
  s32 mDrawn = 0;
  s32 mShadowsDrawn = 0;
};

BARRIERRENDER& TheBarrierRender();
