// FADERENDER: fades the screen to black or flashes it to white from the fade level the bridge
// publishes (BRIDGE_Fade): a positive level darkens, a negative one whitens, 0 draws nothing.
// One quad over the whole screen in the "plain" material. One static object; main thread only.
#pragma once

#include "platform/ee/types.h"
#include "render/engine/render_root.h"

class FADERENDER : public RenderModule {
 public:
  const char* ModuleName() const override { return "FADERENDER"; }
  void Init(const char*) override { Init(); }
  void Draw(RenderCall call, ScreenPass*, ScreenPassList*) override {
    if (call == RenderCall::kFrame) Draw();
  }
  static constexpr s32 kLayer = 63;
  static constexpr u32 kVuOptions = 0x1FC30;

  void Init();
  void Reinit() override { mResetRequest = 0; }
  void Clean() override {}
  // Once per frame, after the passes.
  void Draw();

  // The colour the fade draws for a level: black or white with alpha u(|level| x 128); 0 none.
  static u32 FadeColour(f32 level);

  s16 mMaterial = -1;
  s32 mTextureLoaded = 0;  // the texture handle is -1 until Init has run
  // Published words.
  f32 mLevel = 0.0f;
  s32 mFading = 0;
  s32 mResetRequest = 0;
  f32 mOverrideLevel = 0.0f;
};

FADERENDER& TheFadeRender();
