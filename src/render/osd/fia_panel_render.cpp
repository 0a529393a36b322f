/*
 * Draws the timing and information panel in the lower part of the screen from a record the bridge
 * fills. Init must run first: it fixes the panel box from the screen size, loads fonts and
 * materials, and keeps the pointer to the setting that turns the panel on. Each frame Draw checks
 * whether the panel may show, copies the record into mPanel, lays down the band and the tag, and
 * passes type and alpha to DrawType, which picks the layout. The free functions turn times,
 * penalties and tiers into text or locale ids and use no render state.
 */
#include "render/osd/fia_panel_render.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "bridge/bridge_main.h"
#include "bridge/bridge_panels.h"
#include "core/kernel.h"
#include "core/settings.h"
#include "platform/ee/addr32.h"
#include "render/engine/gs_setup.h"
#include "render/engine/material.h"
#include "render/engine/texture.h"
#include "render/osd/game/fia_manager.h"
#include "render/osd/osd_draw.h"
#include "render/osd/osd_panel_render.h"
#include "render/osd/osd_queries.h"
#include "render/osd/osd_settings.h"
#include "render/osd/text/locale_text.h"

namespace {

constexpr uint32_t kTextureFlags = 0x1C0000;
constexpr int32_t kFontLayer = 62, kPlainLayer = 61, kBandLayer = 60, kTagLayer = 58;
constexpr int32_t kFullAlpha = 128;
constexpr int32_t kPointLabels[3] = {108, 109, 110};  // line, split 1, split 2
// Session codes 0 to 6 take the ids 111 to 117, which run right up to kTimeLeftText, so a further
// code would need its id elsewhere.
constexpr int32_t kSessionNameBase = 111, kTimeLeftText = 118, kLapDeletedText = 119;
constexpr int32_t kLeaderText = 125, kLapsDoneText = 126, kLapLabel = 128, kTimeLabel = 127;
constexpr int32_t kFastestLapText = 65, kLapWordText = 87, kCardAwardedText = 0, kNewPositionText = 440;
constexpr int32_t kStopGoText = 441, kPenaltyReasonFirst = 442, kPenaltyReasonCount = 5, kEnterPitsText = 447;
constexpr int kTeamCards = 11;
// Indexed by team number. kTeamColours has to keep the same order, since Init picks the card and
// its tint with one index.
constexpr const char* kTeamCardNames[kTeamCards] = {"sc_fer", "sc_mcl", "sc_bmw", "sc_ren", "sc_bar", "sc_jor",
                                                    "sc_arr", "sc_sau", "sc_jag", "sc_min", "sc_toy"};
constexpr uint8_t kTeamColours[kTeamCards][3] = {{113, 30, 30}, {98, 98, 98},   {68, 82, 99},  {0, 64, 97},
                                                 {92, 93, 78},  {127, 127, 0},  {126, 63, 14}, {0, 38, 68},
                                                 {20, 48, 24},  {127, 112, 51}, {127, 50, 50}};
constexpr const char* kTierBorders[3] = {"bor_b", "bor_s", "bor_g"};
constexpr const char* kCategoryImages[6] = {"dur", "race", "mile", "dual", "beg", "adv"};

// Red is the lowest byte and alpha the highest: Rgba(16, 16, 16, 64) is 0x40101010.
constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }
// A colour with its alpha scaled by the panel's alpha.
uint32_t Fade(uint32_t colour, float alpha) {
  // The product is cut to a whole number: 64 at alpha 0.5 gives 32. An alpha above 1 could leave
  // the byte, as 128 times 2 is 256 and shifts out to 0, so the caller must pass 0 to 1.
  const auto a = static_cast<uint32_t>(static_cast<float>(colour >> 24) * alpha);
  return (colour & 0xFFFFFFu) | a << 24;
}
// The GS takes 128, not 255, as one in vertex colour and alpha, so kWhite draws a texture in its
// own colours.
constexpr uint32_t kWhite = Rgba(128, 128, 128, 128), kLabel = Rgba(128, 128, 0, 128),
                   kSecondary = Rgba(0, 128, 128, 128), kBand = Rgba(16, 16, 16, 64);
constexpr uint32_t kBoxA = Rgba(0, 40, 90, 96), kBoxB = Rgba(90, 20, 20, 96);

// A null texture gives -1, which the card, tag and logo code tests before drawing, so missing art
// is left out.
int16_t Material(EngineTexture* t, int32_t layer, bool alphaTest, int32_t zMethod) {
  if (!t) return -1;
  const int16_t m = EngineMaterialManager::Create(t, layer, 0);
  EngineMaterialManager::SetBlendMode(m, 2);
  if (alphaTest) EngineMaterialManager::SetAlphaTest(m, 1);
  EngineMaterialManager::SetZTestMethod(m, static_cast<uint32_t>(zMethod));
  return m;
}

struct TimeParts {
  int32_t h, m, s, ms;
};
// 3725678 splits into 1 h, 2 min, 5 s and 678 ms. The input must not be negative, because the
// remainders would then be negative too.
TimeParts Split(int32_t t) { return {t / 3600000, (t / 60000) % 60, (t / 1000) % 60, t % 1000}; }

}  // namespace

// Zero gives a space, so a signed time keeps its length when there is no difference.
char FIASignOf(int32_t difference) { return difference < 0 ? '-' : difference > 0 ? '+' : ' '; }

// The sign is read before std::abs removes it, and only the two signed forms print it. The lap and
// delta forms leave out the hours, so 3725678 prints as "2:05.678". Text longer than `room` is cut
// but still terminated.
void FIAFormatTime(char* out, size_t room, FIATimeForm form, int32_t ms, bool french) {
  const char sign = FIASignOf(ms);
  const TimeParts t = Split(std::abs(ms));
  switch (form) {
    case FIATimeForm::kLap:
      std::snprintf(out, room, french ? "%d'%02d\"%03d" : "%d:%02d.%03d", t.m, t.s, t.ms);
      break;
    case FIATimeForm::kRunning:
      // Shows tenths padded with spaces to three characters: 65432 becomes "1:05.4" and two
      // spaces, as many characters as the kLap form.
      std::snprintf(out, room, french ? "%d'%02d\"%-3d" : "%d:%02d.%-3d", t.m, t.s, t.ms / 100);
      break;
    case FIATimeForm::kSignedDelta:
      std::snprintf(out, room, french ? "%c%d'%02d\"%03d" : "%c%d:%02d.%03d", sign, t.m, t.s, t.ms);
      break;
    case FIATimeForm::kSignedSecond:
      // Minutes are folded into the seconds, so 75250 prints as "+75.250".
      std::snprintf(out, room, french ? "%c%d\"%03d" : "%c%d.%03d", sign, t.s + 60 * t.m, t.ms);
      break;
    case FIATimeForm::kSeconds:
      std::snprintf(out, room, french ? "%d\"%03d" : "%d.%03d", t.s + 60 * t.m, t.ms);
      break;
    case FIATimeForm::kHours:
      std::snprintf(out, room, french ? "%d'%02d\"%02d" : "%d:%02d:%02d", t.h, t.m, t.s);
      break;
  }
}

// Kinds 0-4 name the offence; any other kind gives the plain stop-go text.
int32_t FIAPenaltyText(int32_t kind) {
  return kind >= 0 && kind < kPenaltyReasonCount ? kPenaltyReasonFirst + kind : kStopGoText;
}

int32_t FIATierText(int32_t tier) { return tier == 1 ? 300 : tier == 2 ? 299 : 298; }

// Gathers the locale ids the panel draws, partly through the same functions the drawing uses. A
// fixed id added to DrawType or DrawCardAward has to be added here as well.
std::vector<int32_t> FIAPanelTextIds() {
  std::vector<int32_t> ids(std::begin(kPointLabels), std::end(kPointLabels));
  for (int32_t code = 0; code <= 6; ++code) ids.push_back(kSessionNameBase + code);
  for (int32_t t : {kTimeLeftText, kLapDeletedText, kLeaderText, kLapsDoneText, kLapLabel, kTimeLabel})
    ids.push_back(t);
  for (int32_t t : {kFastestLapText, kLapWordText, kNewPositionText, kEnterPitsText, kCardAwardedText})
    ids.push_back(t);
  // Starting at -1 brings in the plain stop-go text, 441, ahead of the reasons 442 to 446.
  for (int32_t kind = -1; kind < kPenaltyReasonCount; ++kind) ids.push_back(FIAPenaltyText(kind));
  for (int32_t tier = 0; tier < 3; ++tier) ids.push_back(FIATierText(tier));
  for (int32_t card = 0; card < 6; ++card) ids.push_back(FIACategoryText(card));
  return ids;
}

// A team out of range gets the card of team 0, matching the colour index Init falls back to.
const char* FIATeamCardName(int32_t team) { return team >= 0 && team < kTeamCards ? kTeamCardNames[team] : "sc_fer"; }

FIAPANELRENDER& TheFIAPanelRender() {
  static FIAPANELRENDER render;
  return render;
}

FIAPANELRENDER::~FIAPANELRENDER() {
  FONT::Destroy(&mTimeFont, 0);
  FONT::Destroy(&mNameFont, 0);
  FONT::Destroy(&mLargeFont, 0);
}

void FIAPANELRENDER::Init() {
  mWidth = gScreenSpaceWidth;
  mHeight = gScreenSpaceHeight;
  // A 640 by 448 screen gives top 358, bottom 403, left 64 and right 576. These are worked out
  // only here, so a new screen size needs another Init.
  mTop = static_cast<int32_t>(0.8f * static_cast<float>(mHeight));
  mBottom = static_cast<int32_t>(0.9f * static_cast<float>(mHeight));
  mLeft = static_cast<int32_t>(0.1f * static_cast<float>(mWidth));
  mRight = static_cast<int32_t>(0.9f * static_cast<float>(mWidth));
  mCentreX = (mLeft + mRight) / 2;
  mCentreY = (mTop + mBottom) / 2;

  EngineTextureManager::SetFolder("gfx/Kavro/");
  for (int i = 0; i < 3; ++i)
    mTierMaterials[i] = Material(EngineTextureManager::Load(kTierBorders[i], kTextureFlags), kFontLayer, true, 1);
  for (int i = 0; i < 6; ++i)
    mCategoryMaterials[i] =
        Material(EngineTextureManager::Load(kCategoryImages[i], kTextureFlags), kFontLayer, true, 1);
  // Two driver numbers share a team: 6 and 7 both give team 3.
  const int32_t team = SettingS32("PlayerDriverNums") / 2;
  const int32_t t = team >= 0 && team < kTeamCards ? team : 0;
  mTeamColour = Rgba(kTeamColours[t][0], kTeamColours[t][1], kTeamColours[t][2], kFullAlpha);
  mTeamCardMaterial = Material(EngineTextureManager::Load(FIATeamCardName(team), kTextureFlags), kFontLayer, true, 1);

  EngineTextureManager::SetFolder("gfx/fonts/");
  mLogoMaterial = Material(EngineTextureManager::Load("vazirudi", kTextureFlags), kFontLayer, true, 1);
  EngineTexture* plain = EngineTextureManager::Load("plain", kTextureFlags);
  mPlainMaterial = Material(plain, kPlainLayer, false, 2);
  // The same texture gets a second material because the layer belongs to the material, and the
  // band has to lie under the boxes.
  mBandMaterial = Material(plain, kBandLayer, false, 2);
  mTagMaterial = Material(EngineTextureManager::Load("TagSiemens", kTextureFlags), kTagLayer, false, 2);

  const int32_t a = FONT::Load(&mTimeFont, GetLocaleFontPath(1), 0, kFontLayer);
  const int32_t b = FONT::Load(&mNameFont, GetLocaleFontPath(2), 0, kFontLayer);
  const int32_t c = FONT::Load(&mLargeFont, GetLocaleFontPath(0), 0, kFontLayer);
  // One missing font turns the whole panel off, as Draw tests only this flag.
  mFontsLoaded = a && b && c ? 1 : 0;
  // The address is kept, not the value, so Draw sees a change of the setting in the next frame
  // without another Init.
  mpPanels = SettingPointer<const uint8_t>("FIAPanels");
  if (mFontsLoaded) {
    // Rows are set 4 units closer than the font's line height. The fraction is the same step for
    // the calls that place text by screen fraction: 20 pixels of 448 is about 0.045.
    mTextStep = mNameFont.mLineHeight - 4;
    mTextStepFraction = mHeight > 0 ? static_cast<float>(mTextStep) / static_cast<float>(mHeight) : 0.0f;
  }
  mPanel = {};
  // The type is set by name, so an empty panel doesn't depend on kFIANone being zero.
  mPanel.mFields[kFIAType] = kFIANone;
}

// A name or team word of the panel as text ("" for an empty word).
const char* FIAPANELRENDER::Text(int field) const {
  // The field holds a 32-bit address, turned back into a pointer here. A null one becomes "", so
  // "%s" is never given a null pointer.
  const auto* p = Addr32<const char>::FromRaw(static_cast<uint32_t>(mPanel.mFields[field])).Get();
  return p ? p : "";
}

void FIAPANELRENDER::DrawBox(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
  OSDSubmitRect(mPlainMaterial, static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
                static_cast<float>(y1), 0, 0, 4096, 4096, colour);
}

void FIAPANELRENDER::DrawCard(int16_t material, int32_t x, int32_t y, uint32_t colour) {
  if (material < 0) return;
  // Both sides scale with mWidth, so a card keeps its 90 to 85 shape whatever the screen height:
  // at width 640 it is 112.5 by 106.25, with the far edges then cut to whole pixels.
  const float w = static_cast<float>(mWidth) * 90.0f / 512.0f, h = static_cast<float>(mWidth) * 85.0f / 512.0f;
  const auto x0 = static_cast<float>(x), y0 = static_cast<float>(y);
  OSDSubmitRect(material, x0, y0, static_cast<float>(static_cast<int32_t>(x0 + w)),
                static_cast<float>(static_cast<int32_t>(y0 + h)), 0, 0, 4096, 4096, colour);
}

void FIAPANELRENDER::Draw(int32_t view) {
  (void)view;
  if (!mpPanels || *mpPanels == 0) return;
  if (gOSDQueries.mDisplayOff && gOSDQueries.mDisplayOff()) return;
  if (!mFontsLoaded || InfoPanelPageShown || ScreenCovered) return;
  if (!gpBridgeMain || !gpBridgeMain->mpPanel) return;
  // Copied once, after the checks, so that type, alpha and fields come from one record for the
  // whole frame.
  gpBridgeMain->mpPanel->GetPanel(&mPanel);
  float a = mPanel.Float(kFIAAlpha);
  // Fade and the band colour below rely on this range to keep alpha inside its byte.
  a = a < 0.0f ? 0.0f : a > 1.0f ? 1.0f : a;
  const int32_t type = mPanel.mFields[kFIAType];
  if (type != kFIANone) {
    const uint32_t band = Rgba(16, 16, 16, static_cast<uint32_t>(64.0f * a));
    // The band starts one text row above mTop, where the tag sits, and runs to the bottom of the
    // screen at full width.
    OSDSubmitRect(mBandMaterial, 0.0f, static_cast<float>(mTop - mTextStep), static_cast<float>(mWidth),
                  static_cast<float>(mHeight), 0, 0, 4096, 4096, band);
    if (type != kFIACardAward && mTagMaterial >= 0) {
      // The tag opens with the bridge's envelope; its first cycle shows the top half of the art,
      // the second the bottom half.
      const BRIDGE_Panel& env = *gpBridgeMain->mpPanel;
      const float open = env.mEnvelopeState != 0 ? env.mEnvelopeAlpha : 1.0f;
      const int32_t v0 = env.mEnvelopeState == 1 ? 2048 : 0;
      // An envelope state of 0 counts as fully open. At width 640 that is 80 pixels; at alpha 0.5
      // it is 40, with the art squeezed because u still spans the full texture.
      const float w = 0.125f * static_cast<float>(mWidth) * open;
      OSDSubmitRect(mTagMaterial, static_cast<float>(mLeft), static_cast<float>(mTop - mTextStep),
                    static_cast<float>(mLeft) + w, static_cast<float>(mTop), 0, v0, 4096, v0 + 2048, Fade(kWhite, a));
    }
  }
  DrawType(type, a);
}

// Draws the layout of one panel type from mPanel, which Draw must have filled. Rows are placed
// from mTop in units of mTextStep, and colours are faded once at the start so that all parts of a
// layout fade together.
void FIAPANELRENDER::DrawType(int32_t type, float a) {
  const bool french = OSDSettingU8("Language", 0) == kFrenchLanguage;
  const int32_t* f = mPanel.mFields;
  const uint32_t white = Fade(kWhite, a), label = Fade(kLabel, a), second = Fade(kSecondary, a);
  const int32_t step = mTextStep, top = mTop;
  char t1[32], t2[32], d[32];
  // Negative when the second time is the shorter: 84900 against 85200 gives -300, shown as
  // "-0.300". It means something only for types that fill both times.
  const int32_t diff = f[kFIATime2] - f[kFIATime1];
  switch (type) {
    case kFIARunningTime:
    case kFIASplitNoReference:
      FIAFormatTime(t2, sizeof t2, type == kFIARunningTime ? FIATimeForm::kRunning : FIATimeForm::kLap, f[kFIATime2],
                    french);
      OSDPrintRight(&mNameFont, mRight, top, white, 0, 0, "%s", Name(1));
      OSDPrintRight(&mTimeFont, mRight, top + step, white, 0, 0, "%s", t2);
      break;
    case kFIARunningWithReference:
    case kFIASplitWithReference: {
      // The reference time goes on the left and the current one on the right.
      FIAFormatTime(t1, sizeof t1, FIATimeForm::kLap, f[kFIATime1], french);
      FIAFormatTime(t2, sizeof t2, type == kFIARunningWithReference ? FIATimeForm::kRunning : FIATimeForm::kLap,
                    f[kFIATime2], french);
      OSDPrint(&mNameFont, mLeft, top, white, 0, 0, "%s", Name(0));
      OSDPrint(&mTimeFont, mLeft, top + step, second, 0, 0, "%s", t1);
      OSDPrintRight(&mNameFont, mRight, top, white, 0, 0, "%s", Name(1));
      OSDPrintRight(&mTimeFont, mRight, top + step, white, 0, 0, "%s", t2);
      const int32_t point = f[kFIATimingPoint];
      // A timing point outside 0-2 gets no label. This call takes fractions of the screen, where
      // its neighbours take pixels.
      if (point >= 0 && point < 3) DrawLocaleTextCentred(kPointLabels[point], &mNameFont, label, 0, 0, 0.5f, 0.9f);
      // Only a completed split shows a difference; a time still running has none yet. Equal or
      // faster uses the secondary colour, slower the label colour.
      if (type == kFIASplitWithReference) {
        FIAFormatTime(d, sizeof d, FIATimeForm::kSignedSecond, diff, french);
        OSDPrintCentred(&mTimeFont, mCentreX, top, diff <= 0 ? second : label, 0, 0, "%s", d);
      }
      break;
    }
    case kFIAPitLaneSession: {
      FIAFormatTime(t1, sizeof t1, FIATimeForm::kHours, f[kFIATime1], french);
      DrawLocaleTextRightPixels(kTimeLeftText, &mNameFont, mCentreX - 10, top, label, 0, 0);
      OSDPrint(&mTimeFont, mCentreX + 10, top, white, 0, 0, "%s", t1);
      // An unknown code falls back to 0, which keeps the id inside the session names.
      const int32_t code = f[kFIASessionCode] >= 0 && f[kFIASessionCode] <= 6 ? f[kFIASessionCode] : 0;
      DrawLocaleTextCentredPixels(kSessionNameBase + code, &mNameFont, mCentreX, top + step, white, 0, 0);
      break;
    }
    case kFIANewQualifyingPosition:
      FIAFormatTime(t2, sizeof t2, FIATimeForm::kLap, f[kFIATime2], french);
      FIAFormatTime(d, sizeof d, FIATimeForm::kSignedDelta, diff, french);
      OSDPrint(&mLargeFont, mLeft, top - step / 2, label, 0, 0, "%d", f[kFIAQualifyingPosition]);
      // Names start three steps in to clear the large position number, which sits half a step
      // higher to centre on the two rows.
      OSDPrint(&mNameFont, mLeft + 3 * step, top, white, 0, 0, "%s", Name(1));
      OSDPrint(&mTimeFont, mLeft + 3 * step, top + step, white, 0, 0, "%s", t2);
      DrawLocaleTextCentredPixels(kNewPositionText, &mNameFont, mCentreX, top, label, 0, 0);
      OSDPrintRight(&mTimeFont, mRight, top + step, second, 0, 0, "%s", d);
      break;
    case kFIALapDeleted:
      DrawLocaleTextCentredPixels(kLapDeletedText, &mNameFont, mCentreX, mCentreY - step / 2, label, 0, 0);
      break;
    case kFIAStopGo:
      // The three lines start half a step above mTop and are one step apart: with top 358 and step
      // 20 they are at 348, 368 and 388.
      DrawLocaleTextCentredPixels(FIAPenaltyText(f[kFIAPenaltyKind]), &mNameFont, mCentreX, top - step / 2, label, 0,
                                  0);
      OSDPrintCentred(&mNameFont, mCentreX, top + step / 2, white, 0, 0, "%s", Name(0));
      DrawLocaleTextCentredPixels(kEnterPitsText, &mNameFont, mCentreX, top + 3 * step / 2, second, 0, 0);
      break;
    case kFIAInterval: {
      // Entry 1 is on the left here and entry 0 on the right, the reverse of
      // kFIALastLapComparison. The colours swap with them, so entry 0 has kBoxA in both layouts.
      DrawBox(mLeft, top, mLeft + step * 2, top + 2 * step, Fade(kBoxB, a));
      DrawBox(mRight - step * 2, top, mRight, top + 2 * step, Fade(kBoxA, a));
      OSDPrintCentred(&mLargeFont, mLeft + step, top, white, 0, 0, "%d", f[kFIAPositions + 1]);
      OSDPrintCentred(&mLargeFont, mRight - step, top, white, 0, 0, "%d", f[kFIAPositions]);
      OSDPrint(&mNameFont, mLeft + step * 3, top + step / 2, white, 0, 0, "%s", Name(1));
      OSDPrintRight(&mNameFont, mRight - step * 3, top + step / 2, white, 0, 0, "%s", Name(0));
      // The gap is shown without a sign, so the order of the two times doesn't matter.
      FIAFormatTime(d, sizeof d, FIATimeForm::kSeconds, std::abs(diff), french);
      OSDPrintCentred(&mTimeFont, mCentreX, top + step / 2, label, 0, 0, "%s", d);
      break;
    }
    case kFIATopEight: {
      // The list stands above the panel, eight steps up from mTop and a third of its width: with
      // top 358 and step 20 the rows start at 198.
      const int32_t x0 = mLeft, x1 = mLeft + (mRight - mLeft) / 3, y0 = top - 8 * step;
      DrawBox(x0, y0 - step / 2, x1, top, Fade(kBand, a));
      for (int j = 0; j < kFIANameSlots; ++j) {
        // Position 0 marks an empty slot. Its row stays blank, because y follows the slot number
        // and the later rows don't move up.
        if (f[kFIAPositions + j] == 0) continue;
        const int32_t y = y0 + j * step;
        OSDPrintCentred(&mNameFont, x0 + step, y, label, 0, 0, "%d", f[kFIAPositions + j]);
        OSDPrint(&mNameFont, x0 + 2 * step, y, white, 0, 0, "%s", Name(j));
      }
      break;
    }
    case kFIALeaderLaps:
      // The fractions 0.1 and 0.8 are the ones Init uses for mLeft and mTop, so this text lines up
      // with the pixel-placed layouts.
      DrawLocaleTextLeft(kLeaderText, &mNameFont, label, 0, 0, 0.1f, 0.8f);
      // The lap count must be set before the next draw, which puts it into the text.
      SetTextParamNumber(0, f[kFIALaps]);
      DrawLocaleTextLeft(kLapsDoneText, &mNameFont, white, 0, 0, 0.1f, 0.8f + mTextStepFraction);
      break;
    case kFIARacePosition:
      OSDPrint(&mLargeFont, mLeft, top - step / 2, label, 0, 0, "%d", f[kFIAPositions]);
      OSDPrint(&mNameFont, mLeft + 3 * step, top, white, 0, 0, "%s", Name(0));
      OSDPrint(&mNameFont, mLeft + 3 * step, top + step, second, 0, 0, "%s", Team(0));
      break;
    case kFIAFastestLap:
      FIAFormatTime(t1, sizeof t1, FIATimeForm::kLap, f[kFIATime1], french);
      DrawLocaleTextCentredPixels(kLapWordText, &mNameFont, mCentreX, top - step, label, 0, 0);
      OSDPrintCentred(&mNameFont, mCentreX, top, label, 0, 0, "%d", f[kFIALaps]);
      OSDPrint(&mNameFont, mLeft, top, white, 0, 0, "%s", Name(0));
      OSDPrint(&mNameFont, mLeft, top + step, second, 0, 0, "%s", Team(0));
      DrawLocaleTextRightPixels(kFastestLapText, &mNameFont, mRight, top, label, 0, 0);
      OSDPrintRight(&mTimeFont, mRight, top + step, white, 0, 0, "%s", t1);
      break;
    case kFIALastLapComparison: {
      char t3[32], t4[32], d2[32];
      FIAFormatTime(t1, sizeof t1, FIATimeForm::kLap, f[kFIATime1], french);
      FIAFormatTime(t2, sizeof t2, FIATimeForm::kLap, f[kFIATime2], french);
      FIAFormatTime(t3, sizeof t3, FIATimeForm::kLap, f[kFIATime3], french);
      FIAFormatTime(t4, sizeof t4, FIATimeForm::kLap, f[kFIATime4], french);
      FIAFormatTime(d, sizeof d, FIATimeForm::kSignedSecond, diff, french);
      // Times 1 and 2 make the lap row, times 3 and 4 the row below. Each difference is the right
      // column minus the left.
      FIAFormatTime(d2, sizeof d2, FIATimeForm::kSignedSecond, f[kFIATime4] - f[kFIATime3], french);
      DrawBox(mLeft, top, mLeft + step * 2, top + 2 * step, Fade(kBoxA, a));
      DrawBox(mRight - step * 2, top, mRight, top + 2 * step, Fade(kBoxB, a));
      OSDPrintCentred(&mLargeFont, mLeft + step, top, white, 0, 0, "%d", f[kFIAPositions]);
      OSDPrintCentred(&mLargeFont, mRight - step, top, white, 0, 0, "%d", f[kFIAPositions + 1]);
      OSDPrint(&mNameFont, mLeft + 3 * step, top, white, 0, 0, "%s", Name(0));
      OSDPrintRight(&mNameFont, mRight - 3 * step, top, white, 0, 0, "%s", Name(1));
      // Labels end at lx, the left times start just after it and the right times start at rx,
      // leaving the centre for the differences. Centre 320 and step 20 give 240 and 400.
      const int32_t lx = mCentreX - 4 * step, rx = mCentreX + 4 * step;
      DrawLocaleTextRightPixels(kLapLabel, &mNameFont, lx, top + step, label, 0, 0);
      OSDPrint(&mTimeFont, lx + 4, top + step, white, 0, 0, "%s", t1);
      OSDPrint(&mTimeFont, rx, top + step, white, 0, 0, "%s", t2);
      DrawLocaleTextRightPixels(kTimeLabel, &mNameFont, lx, top + 2 * step, label, 0, 0);
      OSDPrint(&mTimeFont, lx + 4, top + 2 * step, white, 0, 0, "%s", t3);
      OSDPrint(&mTimeFont, rx, top + 2 * step, white, 0, 0, "%s", t4);
      OSDPrintCentred(&mTimeFont, mCentreX, top + step, second, 0, 0, "%s", d);
      OSDPrintCentred(&mTimeFont, mCentreX, top + 2 * step, second, 0, 0, "%s", d2);
      break;
    }
    case kFIACardAward:
      DrawCardAward(a);
      break;
    default:
      break;
  }
}

void FIAPANELRENDER::DrawCardAward(float a) {
  const int32_t* f = mPanel.mFields;
  // With equal margins mLeft + mRight is the screen width. At 640 the text starts at 180, clear of
  // the card, which runs from 40 to 152.
  const int32_t x = 9 * (mLeft + mRight) / 32;
  DrawLocaleTextLeftPixels(kCardAwardedText, &mNameFont, x, mTop, Fade(kLabel, a), 0, 0);
  const int32_t tier = f[kFIATier];
  const uint32_t tierColour = tier == 1   ? Rgba(103, 90, 29, 128)
                              : tier == 2 ? Rgba(112, 112, 112, 128)
                                          : Rgba(70, 60, 41, 128);
  DrawLocaleTextLeftPixels(FIATierText(tier), &mNameFont, x, mTop + 3 * mTextStep / 2, Fade(tierColour, a), 0, 0);
  DrawLocaleTextLeftPixels(FIACategoryText(f[kFIACard]), &mNameFont, x, mTop + 3 * mTextStep, Fade(kSecondary, a), 0,
                           0);
  const int32_t cx = (mLeft + mRight) / 16;
  const uint32_t image = Fade(kWhite, a);
  // The three images share one rectangle and are laid over each other: border, category image in
  // the team colour, team card. A tier out of range passes -1, which DrawCard skips.
  DrawCard(tier >= 0 && tier < 3 ? mTierMaterials[tier] : -1, cx, mTop, image);
  // The remainder of a negative number is negative in C++, so 6 is added to keep the index in 0-5:
  // a card of -1 gives 5.
  DrawCard(mCategoryMaterials[((f[kFIACard] % 6) + 6) % 6], cx, mTop, Fade(mTeamColour, a));
  DrawCard(mTeamCardMaterial, cx, mTop, image);
  if (mLogoMaterial >= 0) {
    const float x1 = 15.0f * static_cast<float>(mLeft + mRight) / 16.0f;
    // The logo is placed from its right edge: at width 640 it spans about 520 to 600. Unlike the
    // cards, its height follows mHeight, about 74 pixels at 448.
    const float x0 = x1 - 0.12451171875f * static_cast<float>(mWidth);
    const auto y0 = static_cast<float>(mTop);
    OSDSubmitRect(mLogoMaterial, x0, y0, x1, y0 + 0.166015625f * static_cast<float>(mHeight), 0, 0, 4096, 4096, image);
  }
}
