/*
 * Loads the textures, materials and fonts shared by the information pages, then on each Draw
 * fetches the current panel record and dispatches on its type to one page routine. Init must run
 * first: it builds these resources, chains the message handlers and ends with Reinit, while Clean
 * only unchains. Values arriving by message are stored by the handlers for later drawing. The
 * drawing helpers take positions as fractions of the display and most scale them to pixels through
 * W and H, so page layouts do not depend on the resolution.
 */
#include "render/osd/info_panel.h"

#include <cstdio>
#include <cstring>

#include "bridge/bridge_main.h"
#include "bridge/bridge_panels.h"
#include "core/car_messages.h"
#include "core/display_messages.h"
#include "core/platform_system.h"
#include "core/settings.h"
#include "render/engine/gs_setup.h"
#include "render/engine/material.h"
#include "render/engine/texture.h"
#include "render/osd/osd_draw.h"
#include "render/osd/osd_managers.h"
#include "render/osd/osd_panel_render.h"
#include "render/osd/osd_queries.h"
#include "render/osd/osd_settings.h"
#include "render/osd/text/locale_text.h"

// Optional hooks: the code here tests each one for null before calling it and takes an absent one
// as 0 or false.
InfoPanelLinks gInfoPanelLinks;

// Parallel to kTeamCardColours: Init uses one row number for both tables, so an entry moved in one
// must move in the other.
const char* const kTeamCardNames[11] = {"sc_fer", "sc_mcl", "sc_bmw", "sc_ren", "sc_bar", "sc_jor",
                                        "sc_arr", "sc_sau", "sc_jag", "sc_min", "sc_toy"};
const uint32_t kTeamCardColours[11] = {0x801E1E71, 0x80626262, 0x80635244, 0x80614000, 0x804E5D5C, 0x80007F7F,
                                       0x800E3F7E, 0x80442600, 0x80183014, 0x8033707F, 0x8032327F};

namespace {

constexpr uint32_t kTextureFlags = 0x1C0000;
constexpr int32_t kCardLayer = 62, kBoxLayer = 60, kIconLayer = 61;
constexpr uint32_t kPlainUserValue = 0x49302;
constexpr int32_t kGameplayModeTeamDuel = 16, kGameplayModeChallengeReplay = 11;
constexpr int32_t kSessionPractice = 2, kSessionWarmUp = 4;
constexpr int32_t kReplayItemIdle = 4;

// One name fewer than there are card slots, because Init fills the last slot with the player's
// team card.
const char* const kCardNames[kCardTextureCount - 1] = {"bor_b", "bor_s", "bor_g", "dur", "race",
                                                       "mile",  "dual",  "beg",   "adv"};
// Indexed by the kIcon enumerators, so the order must follow theirs; Init loads ranges of this
// table from different folders using the same index.
const char* const kIconNames[kIconCount] = {"triangle",  "square",    "circle",    "x",          "r1_button",
                                            "r2_button", "l1_button", "l2_button", "ZavarIz2002"};

float W() { return static_cast<float>(gScreenSpaceWidth); }
float H() { return static_cast<float>(gScreenSpaceHeight); }

// Returns -1 for a missing texture and passes on a failed Create, so no render state is ever set
// on a negative material number.
int16_t IconMaterial(EngineTexture* texture, int32_t layer, uint32_t zMethod) {
  if (!texture) return -1;
  const int16_t m = EngineMaterialManager::Create(texture, layer, 0);
  if (m < 0) return m;
  EngineMaterialManager::SetBlendMode(m, 2);
  EngineMaterialManager::SetAlphaTest(m, 1);
  EngineMaterialManager::SetZTestMethod(m, zMethod);
  return m;
}

// A textured quad over a display-fraction rectangle, u running left to right unless mirrored.
void Quad(int16_t material, float x0, float y0, float x1, float y1, uint32_t colour, bool mirrored = false) {
  // Texture coordinates run from 0 to 4096 across the quad; mirroring swaps only the two
  // horizontal ones, leaving the rectangle itself unchanged.
  OSDSubmitRect(material, x0 * W(), y0 * H(), x1 * W(), y1 * H(), mirrored ? 4096 : 0, 0, mirrored ? 0 : 4096, 4096,
                colour);
}

}  // namespace

// Keeps the last value reported for each car; a slot still at -1 has had no report since Reinit.
// Car numbers outside the table are dropped.
void CCARFINISHEDHANDLER::Handle(void* record) {
  if (!record) return;
  const CarValueRecord r = ReadRecord<CarValueRecord>(record);
  if (r.mCar >= 0 && r.mCar < kCarCount) mSlots[r.mCar] = r.mValue;
}

void CReplayStateHandler::Handle(void* record) {
  if (record) mValue = ReadRecord<ReplayControlRecord>(record).mItem;
}

// Built on the first call and then shared by every caller, so the handlers chained by Init keep a
// stable address.
INFOPANELRENDER& TheInfoPanelRender() {
  static INFOPANELRENDER render;
  return render;
}

INFOPANELRENDER::INFOPANELRENDER() { mFontsLoaded = 0; }

// Goes through all three fonts whatever mFontsLoaded says, since Init may have stopped after
// loading only some of them.
INFOPANELRENDER::~INFOPANELRENDER() {
  for (FONT& f : mFonts) FONT::Destroy(&f, 0);
}

// SetFolder stays in force for the Load calls after it, so each load must remain under its own
// folder line. gpMessageChains must already be set.
void INFOPANELRENDER::Init() {
  EngineTextureManager::SetFolder("gfx/Kavro/");
  for (int i = 0; i < kCardTextureCount - 1; ++i) mpCards[i] = EngineTextureManager::Load(kCardNames[i], kTextureFlags);
  // Integer division pairs the numbers: 2 and 3 give row 1, 20 and 21 give row 10. Results outside
  // 1 to 10, such as 0 from number 1, fall back to row 0.
  const int32_t team = SettingS32("PlayerDriverNums") / 2;
  const int32_t row = team >= 1 && team <= 10 ? team : 0;
  mpCards[kCardTextureCount - 1] = EngineTextureManager::Load(kTeamCardNames[row], kTextureFlags);
  mCardColour = kTeamCardColours[row];
  for (int i = 0; i < kCardTextureCount; ++i) mCardMaterials[i] = IconMaterial(mpCards[i], kCardLayer, 1);

  EngineTextureManager::SetFolder("gfx/fonts/");
  mpPlain = EngineTextureManager::Load("plain", kTextureFlags);
  // Both stay -1 when the plain texture is missing; the box and band helpers test mpPlain before
  // using the box material.
  mBoxMaterial = mPlainOSDMaterial = -1;
  if (mpPlain) {
    mBoxMaterial = EngineMaterialManager::Create(mpPlain, kBoxLayer, 0);
    EngineMaterialManager::SetBlendMode(mBoxMaterial, 2);
    EngineMaterialManager::SetZTestMethod(mBoxMaterial, 2);
    EngineMaterialManager::SetZWrite(mBoxMaterial, 0);
    mPlainOSDMaterial = EngineMaterialManager::Create(mpPlain, kOSDLayer, static_cast<int32_t>(kPlainUserValue));
  }
  // Loaded here, apart from the other icons, because it lies in the fonts folder that is current
  // at this point.
  mpIcons[kIconLogo] = EngineTextureManager::Load("ZavarIz2002", kTextureFlags);
  const char* const tyres[2] = {"bridgestone", "michelin"};
  for (int i = 0; i < 2; ++i) {
    mpTyres[i] = EngineTextureManager::Load(tyres[i], kTextureFlags);
    mTyreMaterials[i] = IconMaterial(mpTyres[i], kBoxLayer, 1);
  }
  EngineTextureManager::SetFolder("gfx/menu/");
  for (int i = kIconTriangle; i <= kIconCross; ++i)
    mpIcons[i] = EngineTextureManager::Load(kIconNames[i], kTextureFlags);
  EngineTextureManager::SetFolder("gfx/fonts/");
  for (int i = kIconR1; i <= kIconL2; ++i) mpIcons[i] = EngineTextureManager::Load(kIconNames[i], kTextureFlags);
  EngineTextureManager::SetFolder("gfx/menu/");
  // Runs once all icon ranges are loaded; an icon whose texture failed gets material -1, and
  // DrawPadIcon skips it by testing the texture.
  for (int i = 0; i < kIconCount; ++i) mIconMaterials[i] = IconMaterial(mpIcons[i], kIconLayer, 1);
  EngineTextureManager::SetFolder("gfx/ReplayControls/");
  mpReplay = EngineTextureManager::Load("replay", kTextureFlags);
  mpHilite = EngineTextureManager::Load("hilite", kTextureFlags);
  mReplayMaterial = IconMaterial(mpReplay, kIconLayer, 1);
  mHiliteMaterial = IconMaterial(mpHilite, kIconLayer, 1);

  // Assumes success and drops to 0 at the first font that fails; the fonts after it are then not
  // tried, so 1 means that all three loaded.
  mFontsLoaded = 1;
  for (int i = 0; i < 3; ++i)
    if (FONT::Load(&mFonts[i], GetLocaleFontPath(i), 0, kIconLayer) != 1) {
      mFontsLoaded = 0;
      break;
    }
  InfoPanelPageShown = 0;
  InfoPanelSingleView = 0;
  MESSAGE_CHAINS& c = *gpMessageChains;
  c.ChainHandler(DRIVER_LINEUP, &mLineupHandler);
  c.ChainHandler(REPLAY_CONTROL_HIGHLIGHT_UPDATED, &mHighlight);
  c.ChainHandler(REPLAY_CONTROL_SELECT_UPDATED, &mSelect);
  c.ChainHandler(CAR_FINISHED_RACE, &mFinishHandler);
  Reinit();
}

// Clears only what the handlers have stored, leaving resources and chaining alone, so it can be
// called without a new Init.
void INFOPANELRENDER::Reinit() {
  mHighlight.mValue = kReplayItemIdle;
  mSelect.mValue = kReplayItemIdle;
  for (int32_t& s : mFinishHandler.mSlots) s = -1;
}

// Must match the chaining in Init one for one: the handlers are members, so the chains hold
// pointers into this object until this has run. Textures and fonts are kept.
void INFOPANELRENDER::Clean() {
  MESSAGE_CHAINS& c = *gpMessageChains;
  c.UnchainHandler(DRIVER_LINEUP, &mLineupHandler);
  c.UnchainHandler(REPLAY_CONTROL_HIGHLIGHT_UPDATED, &mHighlight);
  c.UnchainHandler(REPLAY_CONTROL_SELECT_UPDATED, &mSelect);
  c.UnchainHandler(CAR_FINISHED_RACE, &mFinishHandler);
}

void INFOPANELRENDER::Draw() {
  // This zero-sized quad is submitted ahead of the display-off test, so it goes out even when
  // nothing else is drawn.
  const PrimVertex empty[4] = {OSDVertex(0, 0, 0, 0, 0), OSDVertex(0, 0, 0, 0, 0), OSDVertex(0, 0, 0, 0, 0),
                               OSDVertex(0, 0, 0, 0, 0)};
  OSDSubmitQuads(mPlainOSDMaterial, empty, 1);
  // Leaves before the records are touched, so mCurrent, mPrevious and the page flags keep their
  // values while the display is off.
  if (gOSDQueries.mDisplayOff && gOSDQueries.mDisplayOff()) return;
  // Has to come before GetPanel, which overwrites mCurrent in place. Without a bridge panel only
  // the type is reset; the other fields keep their last contents.
  mPrevious = mCurrent;
  if (gpBridgeMain && gpBridgeMain->mpInfoPanel)
    gpBridgeMain->mpInfoPanel->GetPanel(&mCurrent);
  else
    mCurrent.mType = kIpNone;
  // Set before Dispatch, whose default case clears it for a type without a page;
  // InfoPanelSingleView must therefore be copied afterwards.
  InfoPanelPageShown = 1;
  Dispatch();
  InfoPanelSingleView = InfoPanelPageShown;
}

void INFOPANELRENDER::Dispatch() {
  const int32_t mode = gOSDQueries.mGameplayMode ? gOSDQueries.mGameplayMode() : 0;
  switch (mCurrent.mType) {
    case kIpMessageBox:
      DrawMessageBoxPage();
      break;
    // Draws only if GameType exists and is non-zero, or the mode is the team duel. Otherwise the
    // screen stays empty, though InfoPanelPageShown remains 1.
    case kIpTitleOrLetterbox: {
      int32_t gameType = 0;
      const bool has = OSDSettingExists("GameType");
      if (has) gameType = OSDSettingU8("GameType", 0);
      if (has && (gameType != 0 || mode == kGameplayModeTeamDuel)) {
        if (mCurrent.mMode == 999)
          DrawTitleCardPage();
        else
          DrawLetterboxPage();
      }
      break;
    }
    case kIpDemoBar:
      DrawDemoBarPage();
      break;
    // A demo race shows the demo bar in place of the continue bar.
    case kIpContinueBar:
      if (gOSDQueries.mDemoRace && gOSDQueries.mDemoRace())
        DrawDemoBarPage();
      else
        DrawContinueBarPage();
      break;
    case kIpQualifying:
      DrawHeader(79, 80);
      DrawQualifyingTable();
      DrawFooter(71, ConfirmIcon());
      break;
    case kIpGrid:
    case kIpGrid2:
      DrawGridPage();
      break;
    case kIpTitleCard:
    case kIpTitleCard2:
      DrawTitleCardPage();
      break;
    case kIpLetterbox:
    case kIpLetterbox2:
    case kIpLetterbox3:
      DrawLetterboxPage();
      break;
    case kIpDriverLaps:
      DrawDriverLapsPage();
      break;
    case kIpClassificationPage:
      DrawHeader(83, 80);
      DrawClassificationPage();
      break;
    case kIpRaceResult:
      DrawResultPage();
      break;
    case kIpDriversStandings:
      DrawHeader(91, 92);
      DrawStandingsTable(true);
      DrawFooter(71, ConfirmIcon());
      break;
    case kIpConstructorsStandings:
      DrawHeader(94, 92);
      DrawStandingsTable(false);
      DrawFooter(71, ConfirmIcon());
      break;
    case kIpReplayControls:
      DrawReplayControlsPage();
      break;
    case kIpLapComparison:
      DrawLapComparisonPage();
      break;
    case kIpPromptBar:
      DrawPromptBarPage();
      break;
    case kIpBlinkPrompt:
      DrawBlinkPromptPage();
      break;
    case kIpQualifyingRemaining: {
      const int32_t left = gInfoPanelLinks.mSessionRemaining ? gInfoPanelLinks.mSessionRemaining() : 0;
      // A negative remainder is shown as zero. The split is from milliseconds: 3725000 gives 1
      // hour, 2 minutes and 5 seconds, so the format must take three integers in that order.
      const int32_t t = left < 0 ? 0 : left;
      char text[32];
      std::snprintf(text, sizeof text, GetTimeFormat(5), t / 3600000, t % 3600000 / 60000, t % 60000 / 1000);
      Print(1, ipc::kYellow, 0.2f, 0.87f, 0, text);
      DrawHeader(79, 172);
      DrawQualifyingTable();
      DrawFooter(71, ConfirmIcon());
      break;
    }
    case kIpQuickRaceResult:
      DrawQuickRaceResult();
      break;
    case kIpChallengeResult:
      DrawChallengeResultPage();
      break;
    case kIpChallengeSummary:
      DrawChallengeSummaryPage();
      break;
    // These draw nothing but still count as a shown page, unlike an unknown type, which clears
    // InfoPanelPageShown.
    case kIpEmpty:
    case kIpEmpty2:
      break;
    // During a challenge replay this type becomes a letterbox, and only in the challenge replay
    // mode; otherwise it is the pit guidance, left out in practice and warm-up or when SessionType
    // is missing.
    case kIpPitGuidance:
      if (gInfoPanelLinks.mChallengeReplay && gInfoPanelLinks.mChallengeReplay()) {
        if (mode == kGameplayModeChallengeReplay) {
          const int32_t clock = gInfoPanelLinks.mChallengeClock ? gInfoPanelLinks.mChallengeClock() : 0;
          // Alternates every 500 clock units: 0 to 499 gives 18, 500 to 999 gives 0, and 1000
          // starts again at 18.
          const int32_t variant = (clock / 500) % 2 == 0 ? 18 : 0;
          // Overwrites the fetched record, so the next Draw copies this variant, not the mode the
          // bridge sent, into mPrevious.
          mCurrent.mMode = variant;
          DrawLetterboxPage();
        }
      } else if (OSDSettingExists("SessionType")) {
        const int32_t s = OSDSettingS32("SessionType", 0);
        if (s != kSessionPractice && s != kSessionWarmUp) DrawPitStopGuidancePage();
      }
      break;
    case kIpChallengeTitle:
      DrawChallengeTitlePage();
      break;
    case kIpCardAwards:
      DrawCardAwardsPage();
      break;
    case kIpUnlocks:
      DrawUnlocksPage();
      break;
    default:
      InfoPanelPageShown = 0;
      break;
  }
}

int32_t INFOPANELRENDER::ConfirmIcon() const { return RegionTextWord ? kIconCircle : kIconCross; }

// The result is in pixels; callers working in display fractions divide it by H(). An invalid font
// gives 0.
float INFOPANELRENDER::LineHeight(int32_t font) const {
  return font >= 0 && font < 3 ? static_cast<float>(mFonts[font].mLineHeight) : 0.0f;
}

// A negative text id draws nothing, so callers can pass one for no text. Alignment is 0 left, 1
// centred, 2 right; x and y are handed on as fractions, whereas Print converts them itself.
void INFOPANELRENDER::Text(int32_t id, int32_t font, uint32_t colour, float x, float y, int align, int32_t shadow) {
  if (id < 0 || font < 0 || font > 2) return;
  FONT* f = &mFonts[font];
  if (align == 0) DrawLocaleTextLeft(id, f, colour, shadow, ipc::kTextShadow, x, y);
  if (align == 1) DrawLocaleTextCentred(id, f, colour, shadow, ipc::kTextShadow, x, y);
  if (align == 2) DrawLocaleTextRight(id, f, colour, shadow, ipc::kTextShadow, x, y);
}

void INFOPANELRENDER::Print(int32_t font, uint32_t colour, float x, float y, int align, const char* text) {
  if (font < 0 || font > 2) return;
  FONT* f = &mFonts[font];
  // The cast drops the fraction: y = 0.87 on a display 448 pixels high is 389.76 and becomes 389.
  const int32_t px = static_cast<int32_t>(x * W()), py = static_cast<int32_t>(y * H());
  // The text is passed as an argument to "%s", so a percent sign inside it is printed and not read
  // as a format.
  if (align == 0) OSDPrint(f, px, py, colour, 0, 0, "%s", text);
  if (align == 1) OSDPrintCentred(f, px, py, colour, 0, 0, "%s", text);
  if (align == 2) OSDPrintRight(f, px, py, colour, 0, 0, "%s", text);
}

void INFOPANELRENDER::DrawShadeBox(float x0, float y0, float x1, float y1) {
  if (!mpPlain) return;
  Quad(mBoxMaterial, x0, y0, x1, y1, ipc::kShade);
}

void INFOPANELRENDER::DrawBand(float x0, float y0, float x1, float y1, uint32_t left, uint32_t right) {
  if (!mpPlain) return;
  // Corners run from top left through top right and bottom right to bottom left; giving each
  // side's two corners one colour makes the blend purely horizontal.
  const PrimVertex q[4] = {OSDVertex(x0 * W(), y0 * H(), 0, 0, left), OSDVertex(x1 * W(), y0 * H(), 4096, 0, right),
                           OSDVertex(x1 * W(), y1 * H(), 4096, 4096, right),
                           OSDVertex(x0 * W(), y1 * H(), 0, 4096, left)};
  OSDSubmitQuads(mBoxMaterial, q, 1);
}

// x is the centre and y the top edge: at x = 0.2 with the 0.25 width the logo spans 0.075 to
// 0.325. A non-zero AspectRatio selects the narrower width; the height stays the same.
void INFOPANELRENDER::DrawLogo(float x, float y) {
  if (!mpIcons[kIconLogo]) return;
  const float w = OSDSettingU8("AspectRatio", 0) ? 0.18666667f : 0.25f;
  Quad(mIconMaterials[kIconLogo], x - w / 2, y, x + w / 2, y + 0.25f, ipc::kWhite);
}

// Half the size of DrawLogo, and here x is the left edge, not the centre.
void INFOPANELRENDER::DrawSmallLogo(float x, float y, uint32_t colour) {
  if (!mpIcons[kIconLogo]) return;
  const float w = OSDSettingU8("AspectRatio", 0) ? 0.093333334f : 0.125f;
  Quad(mIconMaterials[kIconLogo], x, y, x + w, y + 0.125f, colour);
}

void INFOPANELRENDER::DrawPadIcon(float x, float y, int32_t icon, uint32_t colour, int32_t mirrored) {
  if (icon < 0 || icon >= kIconCount || !mpIcons[icon]) return;
  const int16_t m = mIconMaterials[icon];
  // A dark copy shifted by 1/512 of the display each way is submitted before the icon to act as
  // its shadow.
  Quad(m, x + 1.0f / 512.0f, y + 1.0f / 512.0f, x + 1.0f / 512.0f + 0.046875f, y + 1.0f / 512.0f + 0.0625f, 0x80200000u,
       mirrored != 0);
  // The shoulder button icons are twice as wide, 0.09375 instead of 0.046875. The range test
  // relies on kIconR1 to kIconL2 being consecutive.
  const float w = icon >= kIconR1 && icon <= kIconL2 ? 2.0f * 0.046875f : 0.046875f;
  Quad(m, x, y, x + w, y + 0.0625f, colour, mirrored != 0);
}

// x is the centre and y the top edge. The last card index is the team card chosen in Init.
void INFOPANELRENDER::DrawCardImage(float x, float y, int32_t card, uint32_t colour) {
  if (card < 0 || card >= kCardTextureCount || !mpCards[card]) return;
  Quad(mCardMaterials[card], x - 0.140625f / 2, y, x + 0.140625f / 2, y + 0.1328125f, colour);
}

void INFOPANELRENDER::DrawTyreLogo(float x, float y, int32_t supplier) {
  if (supplier < 0 || supplier > 1 || !mpTyres[supplier]) return;
  Quad(mTyreMaterials[supplier], x, y, x + 0.03515625f, y + 0.046875f, ipc::kWhite);
}

namespace {
// Horizontal positions are display fractions. mLineEnd ends the rule and is also the anchor of a
// right-aligned subtitle.
struct HeaderLayout {
  float mLeft, mRight, mText, mLineEnd;
  uint32_t mBand;
  bool mSubtitleRight;
};
}  // namespace

// Vertical sizes are fixed in pixels and divided by H(): on a display 440 high the 88-pixel band
// runs from 0.1 to 0.3 and the rule lies at its middle, 0.2. The title sits one line height above
// the rule, the subtitle starts 4 pixels below it.
static void DrawHeaderLayout(INFOPANELRENDER& p, const HeaderLayout& l, int32_t title, int32_t subtitle) {
  p.DrawLogo(l.mLeft, 0.1f - 20.0f / H());
  p.DrawBand(l.mLeft, 0.1f, l.mRight, 0.1f + 88.0f / H(), l.mBand, 0);
  const float line = 0.1f + 44.0f / H();
  const float lh = p.LineHeight(1) / H();
  p.Text(title, 1, ipc::kPaleYellow, l.mText, line - lh, 0);
  // The rule is submitted directly, without DrawBand's own check, so the plain texture has to be
  // tested here.
  if (p.mpPlain)
    OSDSubmitRect(p.mBoxMaterial, l.mText * W(), line * H() - 2.0f, l.mLineEnd * W(), line * H() + 2.0f, 0, 0, 4096,
                  4096, ipc::kPaleYellow);
  p.Text(subtitle, 1, ipc::kPaleYellow, l.mSubtitleRight ? l.mLineEnd : l.mText, line + 4.0f / H(),
         l.mSubtitleRight ? 2 : 0);
}

void INFOPANELRENDER::DrawHeader(int32_t title, int32_t subtitle) {
  DrawHeaderLayout(*this, {0.2f, 0.9f, 0.3f, 0.75f, ipc::kTranslucentBlack, false}, title, subtitle);
}

void INFOPANELRENDER::DrawWideHeader(int32_t title, int32_t subtitle) {
  DrawHeaderLayout(*this, {0.15f, 0.85f, 0.25f, 0.85f, ipc::kBlack, true}, title, subtitle);
}

void INFOPANELRENDER::DrawFooter(int32_t text, int32_t icon) {
  // The band scales with font 2 although the text uses font 1. With a line height of 22 on a
  // display 440 high, f is 0.05 and the band runs from 0.8625 to 0.9275.
  const float f = LineHeight(2) / H();
  DrawBand(0.2f - 1.1f * f, 0.9f - 0.75f * f, 0.92f, 0.9f + 0.55f * f, ipc::kTranslucentBlack, 0);
  DrawPadIcon(0.9f, 0.864f, icon, ipc::kWhite, 0);
  // Right-aligned to end at 0.89, just short of the icon's left edge at 0.9, so longer texts grow
  // to the left.
  Text(text, 1, ipc::kPaleYellow, 0.89f, 0.87f, 2);
}
