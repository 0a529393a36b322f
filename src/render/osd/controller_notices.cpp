/*
 * Draws three screen notices from the live state of the bridge and the controllers. Each Init
 * loads the locale font and the materials, and each Draw leaves early until the font is in; the
 * two controller notices also need the plain material and a locale text. A Draw measures its text
 * first, sizes a frame and panel round it, then submits frame, panel and text in that order.
 * Player numbers come from the bridge notices, while ports, controller kinds and steering come
 * through callbacks in gOSDQueries that may be unset, so each use has a fallback.
 */
#include "render/osd/controller_notices.h"

#include <cmath>

#include "bridge/bridge_feedback.h"
#include "bridge/bridge_main.h"
#include "core/platform_system.h"
#include "render/engine/gs_setup.h"
#include "render/engine/material.h"
#include "render/engine/texture.h"
#include "render/osd/osd_draw.h"
#include "render/osd/osd_queries.h"
#include "render/osd/osd_settings.h"
#include "render/osd/text/locale_text.h"

namespace {

constexpr uint32_t kTextureFlags = 0x1C0000;
constexpr uint32_t kOuterFrame = 0x80000000u, kPanelTopLeft = 0x80666666u, kPanelMiddle = 0x80444444u,
                   kPanelBottomRight = 0x80222222u, kNoticeText = 0x80101010u;
// The top byte is alpha, so a dim icon keeps the same grey at 0x20 against 0x80, a quarter of the
// strength.
constexpr uint32_t kIconOn = 0x80808080u, kIconDim = 0x20808080u;
constexpr int32_t kWheelText = 396, kPortText = 388, kGenericText = 256, kRowText = 318;
constexpr int32_t kTimeTrial = 6;
constexpr float kIconSize = 64.0f;
constexpr float kPi = 3.14159265f;
constexpr char kWip[] = "WORK IN PROGRESS";

// A texture that fails to load gives -1, the value the material fields also start with, so one
// test below zero covers both cases.
int16_t Material(const char* name, int32_t layer) {
  EngineTexture* t = EngineTextureManager::Load(name, kTextureFlags);
  if (!t) return -1;
  const int16_t m = EngineMaterialManager::Create(t, layer, 0);
  EngineMaterialManager::SetBlendMode(m, 2);
  EngineMaterialManager::SetZTestMethod(m, 2);
  return m;
}

void Rect(int16_t material, float x0, float y0, float x1, float y1, uint32_t colour) {
  OSDSubmitRect(material, x0, y0, x1, y1, 0, 0, 4096, 4096, colour);
}
// The inner panel: lighter at the top left, darker at the bottom right.
void Panel(int16_t material, float x0, float y0, float x1, float y1) {
  const PrimVertex v[4] = {OSDVertex(x0, y0, 0, 0, kPanelTopLeft), OSDVertex(x1, y0, 4096, 0, kPanelMiddle),
                           OSDVertex(x1, y1, 4096, 4096, kPanelBottomRight), OSDVertex(x0, y1, 0, 4096, kPanelMiddle)};
  OSDSubmitQuads(material, v, 1);
}

// Bridge player numbers start at 1. The result stays 0 without a notice, and the callers read 0 as
// nothing to show.
int32_t RecentPlayer(BridgeControllerNotice* notice) {
  int32_t p = 0;
  if (notice) notice->GetRecentPlayer(&p);
  return p;
}
int32_t Query(int32_t (*q)(int32_t), int32_t arg, int32_t fallback) { return q ? q(arg) : fallback; }
bool SupportedKind(int32_t kind) { return kind == 4 || kind == 5 || (kind >= 7 && kind <= 10); }

}  // namespace

bool OSDJapaneseConfig() { return RegionTextWord != 0 || (gpPlatformSystem && gpPlatformSystem->mForceJapanese); }

// With taps in both ports player 6 reads kSecond[1], "2-B"; with a tap in the first port only,
// players above 4 have no label.
const char* ControllerPortLabel(int32_t player) {
  static const char* const kFirst[4] = {"1-A", "1-B", "1-C", "1-D"};
  static const char* const kSecond[4] = {"2-A", "2-B", "2-C", "2-D"};
  const bool tap1 = Query(gOSDQueries.mMultitap, 0, 0) != 0, tap2 = Query(gOSDQueries.mMultitap, 1, 0) != 0;
  if (tap1) {
    if (player >= 1 && player <= 4) return kFirst[player - 1];
    if (tap2 && player >= 5 && player <= 8) return kSecond[player - 5];
    return nullptr;
  }
  // With only the second port tapped, player 1 holds the plain first port and the tap starts at
  // player 2, so player 3 is "2-B".
  if (tap2) {
    if (player == 1) return "1";
    if (player >= 2 && player <= 5) return kSecond[player - 2];
    return nullptr;
  }
  const int32_t players = gOSDQueries.mPlayerCount ? gOSDQueries.mPlayerCount() : OSDSettingU8("PlayerCount", 1);
  if (players >= 3) return nullptr;
  return player == 1 ? "1" : player == 2 ? "2" : nullptr;
}

UNSUPPORTEDCONTROLLERRENDER& TheUnsupportedControllerRender() {
  static UNSUPPORTEDCONTROLLERRENDER r;
  return r;
}
NOCONTROLLERRENDER& TheNoControllerRender() {
  static NOCONTROLLERRENDER r;
  return r;
}
WIPRENDER& TheWipRender() {
  static WIPRENDER r;
  return r;
}

void OSDNoticeRender::LoadFontAndPlain(int32_t fontLayer, int32_t plainLayer) {
  if (!mFont.mLoaded) mFontLoaded = FONT::Load(&mFont, GetLocaleFontPath(3), 0, fontLayer);
  // The folder is set before the loads that depend on it, here and for the icons
  // NOCONTROLLERRENDER::Init loads after this returns.
  EngineTextureManager::SetFolder("gfx/fonts/");
  mPlainMaterial = Material("plain", plainLayer);
}

void UNSUPPORTEDCONTROLLERRENDER::Init() { LoadFontAndPlain(kMenuFontLayer + 1, kMenuFontLayer - 1); }

int32_t UNSUPPORTEDCONTROLLERRENDER::Draw() {
  const int32_t p = RecentPlayer(gpBridgeMain ? gpBridgeMain->mpUnsupportedController : nullptr);
  if (p == 0 || mPlainMaterial < 0 || !mFontLoaded || !gpCurrentLocaleText) return 1;
  const bool japanese = OSDJapaneseConfig();
  int32_t id = kGenericText;
  // p counts from 1 but the query takes an index from 0. A wheel text wins over a port text, and
  // in the Japanese configuration it is the only one drawn here.
  if (Query(gOSDQueries.mWheelConfig, p - 1, 0)) {
    SetTextParamNumber(10, p);
    id = kWheelText;
  } else {
    if (japanese) return 1;
    // Without a port label the id stays kGenericText, which needs no parameter.
    if (const char* label = ControllerPortLabel(p)) {
      SetTextParamString(9, label);
      id = kPortText;
    }
  }
  const uint16_t* text = GetLocaleString(id);
  float x = 0, y = 0, w = 0, h = 0;
  FONT::GetWideTextBlockExtent(&mFont, text, &x, &y, &w, &h);
  const auto W = static_cast<float>(gScreenSpaceWidth), H = static_cast<float>(gScreenSpaceHeight);
  const float x0 = (W - w) / 2.0f, x1 = (W + w) / 2.0f, y0 = (H - h) / 2.0f;
  // Outside the Japanese configuration the panel is half the measured height, though its top still
  // comes from the full one: H 448 and h 80 give 184 to 224.
  const float y1 = y0 + (japanese ? h : h / 2.0f);
  Rect(mPlainMaterial, x0 - 20.0f, y0 - 20.0f, x1 + 20.0f, y1 + 20.0f, kOuterFrame);
  Panel(mPlainMaterial, x0, y0, x1, y1);
  OSDDrawWideText(&mFont, x0, y0, kNoticeText, text);
  return 0;
}

void NOCONTROLLERRENDER::Init() {
  LoadFontAndPlain(63, 61);
  mWheelMaterial = Material("usbwheel", 62);
  mPadMaterial = Material("pad", 62);
  mCrossMaterial = Material("cross", 63);
}

void NOCONTROLLERRENDER::DrawWheelIcon(int32_t player, float x, float y, float width, float height, uint32_t colour) {
  const int32_t s = Query(gOSDQueries.mWheelSteering, player, 32767);
  // 32767 is the centre and gives no turn. A reading of 0 gives +3/4 pi, which is 135 degrees
  // clockwise on screen, and 65534 gives the same turn the other way.
  const float a = -static_cast<float>(s - 32767) * (3.0f / 32767.0f) * (kPi / 4.0f);
  const float cx = x + width / 2.0f, cy = y + height / 2.0f;
  // The corners lie on an ellipse inside the box, not at the box's own corners: an unturned
  // 64-pixel icon spans about 34 by 45 pixels.
  const float rx = width / 2.0f * 0.75f, ry = height / 2.0f;
  // Unturned, corner 0 is the top right and the corners run clockwise on screen.
  static const int32_t kU[4] = {4096, 4096, 0, 0}, kV[4] = {0, 4096, 4096, 0};
  PrimVertex v[4];
  for (int k = 0; k < 4; ++k) {
    const float t = a - kPi / 4.0f + static_cast<float>(k) * kPi / 2.0f;
    v[k] = OSDVertex(cx + std::cos(t) * rx, cy + std::sin(t) * ry, kU[k], kV[k], colour);
  }
  OSDSubmitQuads(mWheelMaterial, v, 1);
}

void NOCONTROLLERRENDER::Draw(int32_t mayDraw) {
  int32_t p = RecentPlayer(gpBridgeMain ? gpBridgeMain->mpNoController : nullptr);
  // In the Japanese configuration an unsupported controller opens this panel too. The player
  // number only triggers the panel; the rows cover all players.
  if (p == 0 && OSDJapaneseConfig()) p = RecentPlayer(gpBridgeMain ? gpBridgeMain->mpUnsupportedController : nullptr);
  if (p == 0 || mayDraw == 0 || !mFontLoaded || mPlainMaterial < 0 || !gpCurrentLocaleText) return;
  int32_t rows = gOSDQueries.mPlayerCount ? gOSDQueries.mPlayerCount() : 1;
  if (OSDSettingS32("SessionType", 0) == kTimeTrial) rows = 1;
  if (rows < 1) rows = 1;
  if (rows > 4) rows = 4;
  float tallest = 0.0f, widest = 0.0f;
  // All four row texts are measured whatever the row count, so the panel keeps one width as
  // players come and go.
  for (int n = 1; n <= 4; ++n) {
    SetTextParamNumber(4, n);
    float x = 0, y = 0, w = 0, h = 0;
    FONT::GetWideTextBlockExtent(&mFont, GetLocaleString(kRowText), &x, &y, &w, &h);
    tallest = h > tallest ? h : tallest;
    widest = w > widest ? w : widest;
  }
  const int32_t tall = static_cast<int32_t>(tallest);
  // A row is at least as high as its icon plus 4: a 40-pixel text gives 68, and two such rows make
  // ph 148.
  const int32_t rowH = (tall > 64 ? tall : 64) + 4;
  const auto W = static_cast<float>(gScreenSpaceWidth), H = static_cast<float>(gScreenSpaceHeight);
  // The 208 holds a 64-pixel gap after the text, the 64-pixel icon and 80 pixels to the right
  // edge.
  const float pw = widest + 208.0f, ph = 12.0f + static_cast<float>(rowH * rows);
  const float x0 = (W - pw) / 2.0f, y0 = (H - ph) / 2.0f;
  const auto m = static_cast<float>(static_cast<int32_t>(W * 0.004f));
  Rect(mPlainMaterial, x0 - m, y0 - m, x0 + pw + m, y0 + ph + m, kOuterFrame);
  Panel(mPlainMaterial, x0, y0, x0 + pw, y0 + ph);
  const int32_t mask = gOSDQueries.mConnectedMask ? gOSDQueries.mConnectedMask() : 0;
  // Rows past the count are still submitted, but with colour 0 and so zero alpha.
  for (int t = 0; t < 4; ++t) {
    const bool shown = t < rows;
    const auto top = static_cast<int32_t>(y0) + 8 + t * rowH;
    SetTextParamNumber(4, t + 1);
    // The text is centred by half its measured height: tall 40 starts it 32 - 10 = 22 pixels below
    // the row's top.
    DrawLocaleTextLeftPixels(kRowText, &mFont, static_cast<int32_t>(x0), top + (tall > 64 ? tall : 64) / 2 - tall / 4,
                             shown ? kNoticeText : 0u, 0, 0);
    const float ix = x0 + widest + 64.0f, iy = static_cast<float>(top);
    // Bits 0-3 of the mask are pads and bits 4-7 wheels, one per player. Both icons use the same
    // spot. Without a type query the kind is -1, which draws the icon dimmed under a cross.
    if (mask & (1 << t)) {
      const bool ok = SupportedKind(gOSDQueries.mControllerType ? gOSDQueries.mControllerType(t, 1) : -1);
      Rect(mPadMaterial, ix, iy, ix + kIconSize, iy + kIconSize, shown ? (ok ? kIconOn : kIconDim) : 0u);
      if (!ok) Rect(mCrossMaterial, ix, iy, ix + kIconSize, iy + kIconSize, shown ? kIconOn : 0u);
    }
    if (mask & (1 << (t + 4))) {
      const bool ok = SupportedKind(gOSDQueries.mControllerType ? gOSDQueries.mControllerType(t, 2) : -1);
      DrawWheelIcon(t, ix, iy, kIconSize, kIconSize, shown ? (ok ? kIconOn : kIconDim) : 0u);
      if (!ok) Rect(mCrossMaterial, ix, iy, ix + kIconSize, iy + kIconSize, shown ? kIconOn : 0u);
    }
  }
}

int32_t WIPRENDER::sWatermark = 0;

void WIPRENDER::Init() {
  LoadFontAndPlain(62, 61);
  if (gpPlatformSystem) {
    if (gpPlatformSystem->mOptions.Has("wipon")) sWatermark = 1;
    // Tested last, so "wipoff" wins when both options are given.
    if (gpPlatformSystem->mOptions.Has("wipoff")) sWatermark = 0;
  }
}

int32_t WIPRENDER::Draw() {
  if (!mFontLoaded || sWatermark == 0) return 0;
  float x = 0, y = 0, w = 0, h = 0;
  FONT::GetTextExtent(&mFont, kWip, &x, &y, &w, &h);
  const auto W = static_cast<float>(gScreenSpaceWidth);
  const float x0 = (W - w) / 2.0f, x1 = (W + w) / 2.0f, y0 = y + 100.0f, y1 = y0 + h / 2.0f;
  Rect(mPlainMaterial, x0 - 10.0f, y0 - 10.0f, x1 + 10.0f, y1 + 10.0f, 0x40000000u);
  OSDDrawText(&mFont, x0, y0, 0x80FFFFFFu, kWip);
  return 1;
}
