// RenderDebugGraph: the render performance graph drawn over the race, a render module.
//
// Each frame adds one column of samples to a 128 x 128 image of 8-bit palette indices (the module
// times of the main draw list, the last draw time and the display-list use) and draws the image
// with its caption. While the game is paused the graph freezes until the matching unpause.
//
// Lifetime: Init at render initialisation of the race (chains its two handlers), Clean at render
// clean-up (unchains them). Main thread only.
#pragma once

#include "core/message_kernel.h"
#include "platform/ee/types.h"
#include "render/engine/font.h"
#include "render/engine/render_root.h"

constexpr int kDebugGraphSize = 128;
constexpr int kDebugGraphLayer = 63;
constexpr f32 kDebugGraphModuleScale = 17.6947f;
constexpr f32 kDebugGraphDrawScale = 17694719.0f;

class RenderDebugPauseHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void*) override { mFlag = 1; }
  s32 mFlag = 0;
};
class RenderDebugUnPauseHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void*) override { mFlag = 1; }
  s32 mFlag = 0;
};

class RenderDebugGraph : public RenderModule {
 public:
  const char* ModuleName() const override { return "RenderDebugGraph"; }
  void Draw(RenderCall call, ScreenPass*, ScreenPassList*) override {
    if (call == RenderCall::kFrame) Draw();
  }
  void Init(const char* folder) override;
  void Reinit() override;
  void Update() override;
  void Draw();
  void Clean() override;

  // The per-pass module times (millions of cycles) of the main draw list's three groups.
  f32 mModuleTimes[3] = {};

  RenderDebugPauseHandler mPauseHandler;
  RenderDebugUnPauseHandler mUnPauseHandler;
  FONT* mpFont = nullptr;
  f32 mCaptionWidth = 0.0f, mCaptionHeight = 0.0f;
  struct EngineTexture* mpTexture = nullptr;
  s16 mMaterial = -1;
  u8* mpImage = nullptr;     // kDebugGraphSize x kDebugGraphSize indices (texture heap)
  u32* mpPalette = nullptr;  // 256 colours in the GS palette order (texture heap)
  s32 mSample = 0;
  s32 mPaused = 0;
  s32 mFrozen = 0;
  bool mChained = false;
};

// The race's graph (a render module of the render world).
RenderDebugGraph& TheRenderDebugGraph();

// The palette index of the colour whose red, green, blue and alpha levels (0-3) are given.
constexpr u32 DebugGraphColour(u32 r, u32 g, u32 b, u32 a) { return r | g << 2 | b << 4 | a << 6; }
