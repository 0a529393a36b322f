// The notices drawn over everything at the end of the frame: the unsupported-controller notice,
// the controller-status panel of a removed controller (one row per player with a pad and a wheel
// icon), and the "WORK IN PROGRESS" mark of the option "wipon". The notices follow the bridge's
// recent-player windows and never show together. Main thread.
#pragma once

#include <cstdint>

#include "render/engine/font.h"
#include "render/engine/render_root.h"

// The port label of a player number 1-8 ("1", "2", "1-A" ... "2-D"), or null when it has none.
const char* ControllerPortLabel(int32_t player);
// The Japanese configuration (the option "force_japanese" or the region).
bool OSDJapaneseConfig();

// What the three have in common: a font (locale font 3), its load result and the "plain" panel.
class OSDNoticeRender {
 public:
  ~OSDNoticeRender() { FONT::Destroy(&mFont, 0); }
  void Reinit() {}
  void Clean() {}
  FONT mFont;
  int32_t mFontLoaded = 0;
  int16_t mPlainMaterial = -1;

 protected:
  // Loads the font on `fontLayer` and "plain" on `plainLayer` once.
  void LoadFontAndPlain(int32_t fontLayer, int32_t plainLayer);
};

class UNSUPPORTEDCONTROLLERRENDER : public OSDNoticeRender, public RenderModule {
 public:
  const char* ModuleName() const override { return "UNSUPPORTEDCONTROLLERRENDER"; }
  void Init(const char*) override { Init(); }
  void Draw(RenderCall call, ScreenPass* pass, ScreenPassList* list) override;
  void Init();
  // 0 when it drew the notice, else 1.
  int32_t Draw();
};

class NOCONTROLLERRENDER : public OSDNoticeRender, public RenderModule {
 public:
  const char* ModuleName() const override { return "NOCONTROLLERRENDER"; }
  void Init(const char*) override { Init(); }
  void Draw(RenderCall call, ScreenPass* pass, ScreenPassList* list) override;
  void Init();
  void Draw(int32_t mayDraw);
  void DrawWheelIcon(int32_t player, float x, float y, float width, float height, uint32_t colour);
  int16_t mWheelMaterial = -1, mPadMaterial = -1, mCrossMaterial = -1;
};

class WIPRENDER : public OSDNoticeRender, public RenderModule {
 public:
  const char* ModuleName() const override { return "WIPRENDER"; }
  void Init(const char*) override { Init(); }
  void Draw(RenderCall call, ScreenPass* pass, ScreenPassList* list) override;
  void Init();
  // 1 when it drew the mark.
  int32_t Draw();
  static int32_t sWatermark;
};

UNSUPPORTEDCONTROLLERRENDER& TheUnsupportedControllerRender();
NOCONTROLLERRENDER& TheNoControllerRender();
WIPRENDER& TheWipRender();
