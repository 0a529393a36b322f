/*
 * Draws aligned printf-style text and supplies what the in-race panel builds on: its font, time
 * formats, noise overlay and lap-event notice. The three public print functions differ only in the
 * alignment they pass to one worker, which formats, measures and then draws. Init loads the assets
 * and hooks the lineup handler, and Clean unhooks it. The drawing methods read mPanel, so a
 * derived Render has to fill that record before calling them.
 */
#include "render/osd/osd_panel_render.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "bridge/bridge_main.h"
#include "core/kernel.h"
#include "core/messages.h"
#include "platform/ee/clock.h"
#include "render/engine/gs_setup.h"
#include "render/engine/material.h"
#include "render/engine/scene.h"
#include "render/engine/screen_render.h"
#include "render/engine/texture.h"
#include "render/osd/game/osd_manager.h"
#include "render/osd/osd_draw.h"
#include "render/osd/osd_queries.h"
#include "render/osd/osd_settings.h"
#include "render/osd/text/locale_text.h"

namespace {

char gOSDText[kOSDTextBuffer];

constexpr const char* kTimeFormats[8] = {"--:--.---",      "%d:%02d.%03d", "--:--.-",        "%d:%02d.%01d",
                                         "%c%d:%02d.%01d", "%c%d.%01d",    "%c%d:%02d.%03d", "%c%d.%03d"};
constexpr const char* kFrenchTimeFormats[8] = {"--'--\"---",      "%d'%02d\"%03d", "--'--\"-",        "%d'%02d\"%01d",
                                               "%c%d'%02d\"%01d", "%c%d\"%01d",    "%c%d'%02d\"%03d", "%c%d\"%03d"};
constexpr uint32_t kOSDTextureFlags = 0x1C0000;
constexpr int32_t kNoiseLayer = 57;
constexpr uint32_t kEventColour = 0x80000080u, kNoticeShadow = 0x50000000u;

enum class Align { kLeft, kRight, kCentre };

void Print(Align align, FONT* font, int32_t x, int32_t y, uint32_t colour, int32_t shadow, uint32_t shadowColour,
           const char* format, va_list args) {
  // Formatting comes before alignment because the right and centred cases need the measured width
  // of the finished text.
  std::vsnprintf(gOSDText, sizeof gOSDText, format, args);
  if (align != Align::kLeft) {
    const int32_t width = static_cast<int32_t>(OSDTextWidth(font, gOSDText));
    // Centring uses integer division: a 45-pixel text at x 100 starts at 78, while right alignment
    // starts it at 55.
    x -= align == Align::kRight ? width : width / 2;
  }
  // The shadow is drawn first so that the text goes over it, and an offset of 0 skips it.
  if (shadow != 0)
    OSDDrawText(font, static_cast<float>(x + shadow), static_cast<float>(y + shadow), shadowColour, gOSDText);
  OSDDrawText(font, static_cast<float>(x), static_cast<float>(y), colour, gOSDText);
}

}  // namespace

float OSDTextWidth(FONT* font, const char* text) {
  if (!font || !text || !text[0]) return 0.0f;
  float x = 0, y = 0, w = 0, h = 0;
  FONT::GetTextExtent(font, text, &x, &y, &w, &h);
  return w > 0 ? w : 0.0f;
}

// Returns the right edge of the extent, x + w, so a text that begins away from its origin still
// reserves enough room for whatever is placed after it. Null or empty text gives 0.
float OSDWideTextRight(FONT* font, const uint16_t* text) {
  if (!font || !text || !text[0]) return 0.0f;
  float x = 0, y = 0, w = 0, h = 0;
  FONT::GetWideTextExtent(font, text, &x, &y, &w, &h);
  return w > 0 ? x + w : 0.0f;
}

void OSDPrint(FONT* font, int32_t x, int32_t y, uint32_t colour, int32_t shadow, uint32_t shadowColour,
              const char* format, ...) {
  va_list args;
  va_start(args, format);
  Print(Align::kLeft, font, x, y, colour, shadow, shadowColour, format, args);
  va_end(args);
}

void OSDPrintRight(FONT* font, int32_t x, int32_t y, uint32_t colour, int32_t shadow, uint32_t shadowColour,
                   const char* format, ...) {
  va_list args;
  va_start(args, format);
  Print(Align::kRight, font, x, y, colour, shadow, shadowColour, format, args);
  va_end(args);
}

void OSDPrintCentred(FONT* font, int32_t x, int32_t y, uint32_t colour, int32_t shadow, uint32_t shadowColour,
                     const char* format, ...) {
  va_list args;
  va_start(args, format);
  Print(Align::kCentre, font, x, y, colour, shadow, shadowColour, format, args);
  va_end(args);
}

void OSDViewSize(const ScreenPass* pass, int32_t* width, int32_t* height) {
  // A null pass falls back to context 0.
  const SceneContext& c = Scene::State().mContexts[pass ? pass->mContext : 0];
  *width = c.mWidth;
  *height = c.mHeight;
}

// Callers test the low bit for on and off: a render time of 1.2 gives 2 (even) and 1.7 gives 3
// (odd).
int32_t OSDBlinkHalf() { return static_cast<int32_t>(2.0f * Kernel::GetTime(kKernelTaskRender)); }
int32_t OSDBlinkQuarter() { return static_cast<int32_t>(4.0f * Kernel::GetTime(kKernelTaskRender)); }

OSDPANELRENDER::~OSDPANELRENDER() { FONT::Destroy(&mPanelFont, 0); }

void OSDPANELRENDER::Init() {
  EngineTextureManager::SetFolder("gfx/fonts/");
  mpPlain = EngineTextureManager::Load("plain", kOSDTextureFlags);
  if (mpPlain) {
    mPlainMaterial = EngineMaterialManager::Create(mpPlain, kOSDLayer, 0);
    EngineMaterialManager::SetBlendMode(mPlainMaterial, 2);
    EngineMaterialManager::SetZTestMethod(mPlainMaterial, 2);
  }
  mFontLoaded = FONT::Load(&mPanelFont, GetLocaleFontPath(4), 0, kOSDLayer + 1);
  mPlayerCount = static_cast<uint8_t>(OSDSettingU8("PlayerCount", 0));
  // With no query bound the field counts as full; otherwise the size is mPlayerCount, which must
  // already have been read.
  const bool full = gOSDQueries.mHasFullField ? gOSDQueries.mHasFullField() != 0 : true;
  mFieldSize = full ? kCarCount : mPlayerCount;
  mpNoise = EngineTextureManager::Load("noise", kOSDTextureFlags);
  // DrawNoise takes a negative material as "no overlay", so a missing texture needs no other
  // handling.
  mNoiseMaterial = -1;
  if (mpNoise) {
    mNoiseMaterial = EngineMaterialManager::Create(mpNoise, kNoiseLayer, 0);
    EngineMaterialManager::SetBlendMode(mNoiseMaterial, 3);
    EngineMaterialManager::SetWrap(mNoiseMaterial, 3);
    EngineMaterialManager::SetZTestMethod(mNoiseMaterial, 2);
  }
  mLineupHandler.mpLineup = nullptr;
  // The chain is given the address of a member, so Clean has to run before this object is
  // destroyed.
  gpMessageChains->ChainHandler(DRIVER_LINEUP, &mLineupHandler);
}

void OSDPANELRENDER::Clean() { gpMessageChains->UnchainHandler(DRIVER_LINEUP, &mLineupHandler); }

const char* OSDPANELRENDER::GetTimeFormat(int32_t index) {
  // A bad index falls back to a placeholder without conversions. The result points into
  // mTimeFormat, so the next call overwrites it.
  if (index < 0 || index > 7) index = 0;
  const bool french = OSDSettingU8("Language", 0) == kFrenchLanguage;
  std::snprintf(mTimeFormat, sizeof mTimeFormat, "%s", french ? kFrenchTimeFormats[index] : kTimeFormats[index]);
  return mTimeFormat;
}

void OSDPANELRENDER::DrawNoise(const ScreenPass* pass) {
  const int32_t car = mPanel.mFields[kOSDCar];
  // The car is range-checked before it offsets into the run of per-car upside-down fields.
  if (mNoiseMaterial < 0 || car < 0 || car >= kCarCount || mPanel.mFields[kOSDUpsideDown + car] == 0) return;
  // A null pass counts as full screen. OSDPANELRENDER2002::Render reads this flag as a reason to
  // hide the panel.
  if (!pass || pass->mKind == kPassFullScreen) ScreenCovered = 1;
  // Cheap per-frame randomness from the cycle counter, as the overlay only needs to jump.
  float u = static_cast<float>(ee::GetCpuCycleCount() & 0xFF) / 255.0f;
  float v = static_cast<float>(ee::GetCpuCycleCount() & 0xFF) / 255.0f;
  if (ee::GetCpuCycleCount() & 1) {
    const float t = u;
    u = v;
    v = t;
  }
  const float W = static_cast<float>(gScreenSpaceWidth), H = static_cast<float>(gScreenSpaceHeight);
  // 4096 units span the texture once, so the random start shifts the pattern by up to one repeat
  // and the rectangle then covers three.
  const int32_t u0 = static_cast<int32_t>(u * 4096.0f), v0 = static_cast<int32_t>(v * 4096.0f);
  OSDSubmitRect(mNoiseMaterial, 0.0f, -0.2f * H, 1.2f * W, H, u0, v0, u0 + 3 * 4096, v0 + 3 * 4096, 0x80808080u);
}

void OSDPANELRENDER::DrawLapEventText(const ScreenPass* pass) {
  // The notice shows in odd half phases only, which leaves the even ones free for the turn
  // messages.
  if (mPanel.mFields[kOSDEventNotice] == 0 || !(OSDBlinkHalf() & 1)) return;
  int32_t w = 0, h = 0;
  OSDViewSize(pass, &w, &h);
  if (gpCurrentLocaleText) gpCurrentLocaleText->mLineSpacing = 1.75f;
  DrawLocaleTextCentredPixels(96, &mPanelFont, w / 2, static_cast<int32_t>(0.33f * static_cast<float>(h)), kEventColour,
                              2, kNoticeShadow);
}
