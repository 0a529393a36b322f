// The mirror window: the single rear-view mirror's pass (kind 8, 128 x 64) shown as a framed,
// left-right mirrored window near the top of the main screen.
//
// The layout values and the shown flag belong to the on-screen display, which sets them here; the
// window is drawn where they say. One static object; main thread only.
#pragma once

#include "platform/ee/types.h"
#include "render/engine/render_root.h"

struct ScreenPass;
struct ScreenPassList;
struct EngineTexture;

struct MirrorWindowLayout {
  f32 mWidth = 150.0f;
  f32 mHeight = 50.0f;
  f32 mTopFactor = 32.0f / 512.0f;  // of the target height, with a single full-screen pass
  s32 mShown = 1;
};
extern MirrorWindowLayout gMirrorWindowLayout;

constexpr u32 kMirrorFrameColour = 0x26421305u;

class MirrorWindow : public RenderModule {
 public:
  const char* ModuleName() const override { return "MirrorWindow"; }
  void Init(const char*) override { Init(); }
  using RenderModule::Draw;
  void Init();
  void Reinit() override {}
  void Clean() override {}
  // Per pass: a single-mirror pass's context becomes the texture "MPIP".
  void PassStep(const ScreenPass* pass);
  // Once per frame: the window, while the layout's shown flag is set.
  void Draw(const ScreenPassList* list);

  // The window's rectangle in the main context's coordinates (left, top, right, bottom).
  static void Rectangle(const ScreenPassList* list, s32 targetWidth, s32 targetHeight, f32 out[4]);

  EngineTexture* mpTexture = nullptr;
  s16 mPictureMaterial = -1;
  s16 mFrameMaterial = -1;
};

MirrorWindow& TheMirrorWindow();
