// OSDPANELRENDER2002: each player's head-up display over that player's view: lap and reference
// times, lap counter, position, speed, gear, rev and speed bars, the marshal flag, the braking
// arrow, the slipstream meter, warnings and the notices of the multiplayer and challenge modes.
// Where each element sits is data (OSDElement), one set per screen layout.
//
// A render module: one global instance; Init, Reinit and Clean bracket the race and Render runs
// once per player view in the per-view pass. Reads the view's OSDPanelData through the bridge.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/game_limits.h"
#include "render/engine/render_root.h"
#include "render/osd/osd_panel_render.h"

struct OSDElement {
  const char* mName;
  int32_t mX, mY, mA, mB;
};
constexpr int kOSDElementCount = 30;
extern const OSDElement kOSDElements[kOSDElementCount];
enum OSDElementIndex : int32_t {
  kElBestTime = 0,
  kElLapTime = 1,
  kElLap = 2,
  kElPos = 3,
  kElInfo = 4,
  kElSpeed = 5,
  kElGear = 6,
  kElSpeedRpm = 7,
  kElRpmGfx = 8,
  kElSpeedGfx = 9,
  kElFlag = 10,
  kElArrow = 11,
  kElBoost = 12,
  kElPip = 13,
  kElLapTime2lr = 14,
  kElLap2lr = 15,
  kElPos2lr = 16,
  kElSpeed2lr = 17,
  kElGear2lr = 18,
  kElArrow2lr = 19,
  kElBoost2lr = 20,
  kElBoost2ud = 21,
  kElLapQtr = 22,
  kElPosQtr = 23,
  kElSpeedQtr = 24,
  kElGearQtr = 25,
  kElArrowQtr = 26,
  kElBoostQtr = 27,
  kElOOTime = 28,
};

// HUD textures.
enum HudTexture : int32_t {
  kHudBoxUp,
  kHudBoxDown,
  kHudPitInBox,
  kHudRightBox,
  kHudMphBar,
  kHudRevBar,
  kHudFlagRing,
  kHudBlueFlag,
  kHudGreenFlag,
  kHudYellowFlag,
  kHudBlackFlag,
  kHudChicaneArrow,
  kHudMildArrow,
  kHudTightArrow,
  kHudHairpinArrow,
  kHudBoostBox,
  kHudBoostBar,
  kHudPlain,
  kHudTextureCount
};
extern const char* const kHudTextureNames[kHudTextureCount];

// The picture-in-picture window's size and top as a fraction of the display height.
void GetOSDPipPlacement(int32_t* width, int32_t* height, float* top);

// The time texts of the panel (exposed for tests): a time as minutes, seconds and tenths, the
// placeholder at an hour or more; a signed split difference, empty for 0 or an hour or more.
void OSDFormatLapTime(OSDPANELRENDER* panel, int32_t ms, bool longPlaceholder, char* out, int room);
void OSDFormatDelta(OSDPANELRENDER* panel, int32_t ms, char* out, int room);
// The gear character: R, N, 1-7.
char OSDGearChar(int32_t gear);

class OSDScreenConfigHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  int32_t mViewCount = 1, mSplit = 0, mAspect = 0;
  float mScale = 0.75f;
};

class OSDPANELRENDER2002 : public OSDPANELRENDER, public RenderModule {
 public:
  const char* ModuleName() const override { return "OSDPANELRENDER2002"; }
  void Init(const char*) override { Init(); }
  void Draw(RenderCall call, ScreenPass* pass, ScreenPassList* list) override;
  struct ArrowState {
    float mDistance;
    int32_t mSide, mSeverity, mKind;
    uint8_t mAlpha;
    int32_t mFadingOut;
  };

  OSDPANELRENDER2002() = default;
  ~OSDPANELRENDER2002() override;
  void Init() override;
  void Reinit() override;
  void Clean() override;
  void Render(int32_t view, const ScreenPass* pass) override;

  void DrawBestTime(int32_t e);
  void DrawLapTime(int32_t view, int32_t e);
  void DrawLapCount(int32_t e);
  void DrawPosition(int32_t e);
  void DrawWarnings(int32_t e);
  void DrawOvertakingTime(int32_t e);
  void DrawSpeed(int32_t e);
  void DrawGear(int32_t e);
  void DrawBars();
  void DrawFlag(int32_t e);
  void DrawArrow(int32_t e);
  void DrawSlipstreamMeter(int32_t e);
  void DrawPanelNotice(const ScreenPass* pass);
  void DrawChallengeNotices(const ScreenPass* pass);
  void DrawTagTeamNotices(int32_t view, const ScreenPass* pass);
  void DrawLetterbox();
  void PublishRevLightLevel();

  void DrawSprite(int32_t texture, int32_t x, int32_t y, bool mirror, bool scaled, uint32_t colour);
  void DrawBoxBody(int32_t texture, int32_t x, int32_t y, int32_t width, uint32_t colour);
  void DrawBoxLeftCap(int32_t texture, int32_t x, int32_t y, int32_t width, uint32_t colour);
  void DrawBoxRightCap(int32_t texture, int32_t x, int32_t y, int32_t width, uint32_t colour);

  OSDScreenConfigHandler mScreenConfig;
  FONT mHudFont;
  int32_t mHudFontLoaded = 0;
  EngineTexture* mpTextures[kHudTextureCount] = {};
  int16_t mMaterials[kHudTextureCount] = {};
  ArrowState mArrows[kCarCount] = {};

 private:
  void LoadHudTexture(int32_t index, uint32_t flags, int32_t layer);
  void Label(int32_t id, int32_t x, int32_t y);
  int32_t LabelWidth(int32_t id);
  int32_t mView = 0;
};

OSDPANELRENDER2002& TheOSDPanelRender();
