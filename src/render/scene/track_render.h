// TRACKRENDER: the circuit model ("track" in "gfx/track/"): the road, kerbs, run-off and the
// ground around them, in parts cut along the track index's cells.
//
// Once the model has arrived and the track index is usable, every part gets the cell mask of its
// bounds; a pass then draws only the parts whose cells it sees. Until then (and for good when the
// index is missing or refused) the model is drawn whole. The circuit's world matrix is the
// identity. One static object; main thread only.
#pragma once

#include "platform/ee/types.h"
#include "render/engine/model.h"
#include "render/engine/render_root.h"

struct ScreenPass;
struct ScreenPassList;

constexpr s32 kTrackLayer = 5, kTrackOpaqueLayer = 14, kTrackSpecularLayer = 41;
constexpr const char* kTrackModelName = "track";
constexpr const char* kTrackModelFolder = "gfx/track/";
constexpr const char* kTrackSpecularTexture = "Road_SpecularB";

class TRACKRENDER : public RenderModule {
 public:
  const char* ModuleName() const override { return "TRACKRENDER"; }
  void Init(const char*) override { Init(); }
  void Draw(RenderCall call, ScreenPass* pass, ScreenPassList* list) override {
    if (call == RenderCall::kScenery) Draw(pass, list);
  }
  void Init();
  void Update() override;
  void Reinit() override {}
  void Clean() override;
  // A screen pass (not a wet-weather reflection or picture-in-picture pass).
  void Draw(ScreenPass* pass, const ScreenPassList* list);
  // The circuit again in a caller's material, over the parts whose cells meet callerMask and the
  // pass's visible cells (every part while the masks are not built), with texture coordinates
  // from the world positions through `projection` (null: the strips' own). classSkip 0-3 skips
  // the strips of class 3 - classSkip where the model mixes classes; -1 none. Returns whether
  // the model was drawn.
  bool DrawInMaterial(const ScreenPass* pass, u64 callerMask, s16 material, const f32 projection[4][4],
                      s32 classSkip = -1);

  // The circuit twice over in two caller materials (each strip in the first, then the second),
  // over the parts whose cells meet callerMask and the pass's visible cells (every part while the
  // masks are not built), in `colour`. Returns whether the model was drawn.
  bool DrawInTwoMaterials(const ScreenPass* pass, u64 callerMask, s16 first, s16 second, u32 colour);

  // The road sheen's alpha for a light level and a track wetness.
  static u32 SheenAlpha(f32 lightLevel, f32 wetness);

  EngineModel mModel;
  u64* mpPartMasks = nullptr;
  u32 mPartCount = 0;
  bool mMasksBuilt = false;
  s16 mOpaqueMaterial = -1;
  s16 mSpecularMaterial = -1;
  s16 mSheenMaterial = -1;
  s32 mPartsDrawn = 0;  // parts of the last pass's draw (all when unmasked)
};

TRACKRENDER& TheTrackRender();
