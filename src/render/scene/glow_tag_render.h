// GLOWTAGRENDER: the car glow tags. Each car has a slot that the gameplay modes fill (a state word
// and a tag: 0-3 a player's tag, 4 the team-mate tag, -1 none); every pass draws, for each tagged
// car but the pass's own player's, a camera-facing square in the tag's material around the car's
// bridge position. The render system hands the module to the gameplay mode, whose session start
// clears the slots. One static object; main thread only.
#pragma once

#include <cstdint>

#include "core/game_limits.h"
#include "platform/ee/types.h"
#include "render/engine/render_root.h"

struct ScreenPass;

constexpr int kGlowTagCount = 5;
constexpr s32 kGlowTagLayer = 47;
constexpr f32 kGlowTagHalfSize = 3.0f;
constexpr u32 kGlowTagTextureFlags = 0x1C0000;
extern const char* const kGlowTagTextures[kGlowTagCount];

struct GlowTag {
  int32_t mPlayer = 0;    // the slot's state word: 1 when a human player drives the car
  int32_t mColour = -1;   // the tag: 0-4 selects a tag material, -1 none
  f32 mPosition[3] = {};  // where the last draw put it
};

class GLOWTAGRENDER : public RenderModule {
 public:
  const char* ModuleName() const override { return "GLOWTAGRENDER"; }
  void Init(const char*) override { Init(); }
  void Draw(RenderCall call, ScreenPass* pass, ScreenPassList* list) override;
  GLOWTAGRENDER() { Reinit(); }
  // The five tag textures and their materials (a texture that fails to load leaves its slot
  // without a material), then Reinit.
  void Init();
  // Every slot's state 0 and tag -1.
  void Reinit() override;
  // The tags of one pass; `player` is the pass's player (-1 none), whose own car shows no tag.
  void Draw(const ScreenPass* pass, s32 player);

  GlowTag mTags[kCarCount];
  s16 mMaterials[kGlowTagCount] = {-1, -1, -1, -1, -1};
  bool mOn = true;
  s32 mDrawn = 0;  // tags the last draw submitted
};

extern GLOWTAGRENDER gGlowTagRender;
