/*
 * Draws the race HUD for one view at a time: times, lap, position, speed, gear, bars, flag, arrow,
 * slipstream meter and notices. Render copies the view's record into mPanel, decides whether the
 * panel is hidden, then picks a set of elements by challenge state, view count and split. Each
 * element method takes an index into a shared placement table and draws through the sprite and box
 * helpers at the end. The screen-configuration handler supplies the view layout and the horizontal
 * scale, so Init must chain it before layouts can change.
 */
#include "render/osd/osd_panel_render_2002.h"

#include <cstdio>

#include "ai/ai_queries.h"
#include "bridge/bridge_main.h"
#include "core/car_messages.h"
#include "core/display_messages.h"
#include "core/messages.h"
#include "render/engine/gs_setup.h"
#include "render/engine/material.h"
#include "render/engine/screen_render.h"
#include "render/engine/texture.h"
#include "render/osd/game/arrow_manager.h"
#include "render/osd/game/osd_manager.h"
#include "render/osd/osd_draw.h"
#include "render/osd/osd_queries.h"
#include "render/osd/osd_settings.h"
#include "render/osd/text/locale_text.h"

// Indexed by the kEl constants, so the order matters. The first two numbers are normally a pixel
// position, but the last two depend on the element: inset and box width for boxes, percentage
// scales for the boost meters, a downward arrow shift for "pip".
const OSDElement kOSDElements[kOSDElementCount] = {
    {"besttime", 116, 32, 0, 64},   {"laptime", 116, 61, 0, 64},  {"lap", 24, 61, 18, 106},
    {"pos", 24, 32, 18, 106},       {"info", 24, 90, 18, 106},    {"speed", 336, 61, 2, 0},
    {"gear", 336, 32, 0, 0},        {"speedrpm", 334, 30, 0, 30}, {"rpmgfx", 358, 34, 0, 30},
    {"speedgfx", 407, 63, 0, 30},   {"flag", 324, 84, 0, 0},      {"arrow", 224, 26, 0, 0},
    {"boost", 416, 124, 75, 100},   {"pip", 150, 50, 32, 58},     {"lapt2lr", 24, 90, 0, 90},
    {"lap2lr", 24, 61, 18, 106},    {"pos2lr", 24, 32, 18, 106},  {"speed2lr", 164, 32, 4, 86},
    {"gear2lr", 164, 61, 4, 86},    {"arrow2lr", 105, 26, 0, 0},  {"boost2lr", 180, 330, 75, 100},
    {"boost2ud", 24, 100, 60, 80},  {"lapqtr", 12, 41, 18, 106},  {"posqtr", 12, 12, 18, 106},
    {"speedqtr", 170, 12, 4, 86},   {"gearqtr", 170, 41, 4, 86},  {"arrowqtr", 102, 6, 0, 0},
    {"boostqtr", 180, 100, 60, 80}, {"OO Time", 24, 90, 4, 90},   {"test", 100, 100, 0, 0},
};

// Indexed by the kHud constants. "plain" has to stay last, because Init loads everything before
// kHudPlain from one folder and that entry from another.
const char* const kHudTextureNames[kHudTextureCount] = {
    "lhudboxup",  "lhudboxdown", "pitinbox",      "rhudbox",     "mphbar",     "revbar",
    "flag_ring",  "blue_flag",   "green_flag",    "yellow_flag", "black_flag", "chicane_arrow",
    "mild_arrow", "tight_arrow", "hairpin_arrow", "boost_box",   "boost_bar",  "plain"};

namespace {

constexpr uint32_t kTextColour = 0x80808080u, kBoxColour = 0x80808080u, kTextShadowColour = 0x80000000u;
constexpr int32_t kTextShadow = 1;
constexpr uint32_t kChallengeColour = 0x80103B68u, kNoticeColour = 0x80000080u, kNoticeShadow = 0x50000000u;
constexpr int32_t kHourMs = 3600000;
constexpr int32_t kGameplayNoLapsA = 3, kGameplayNoLapsB = 4, kGameplayTagTeam = 5, kGameplayTimeChallenge = 6,
                  kGameplayOvertaking = 9, kGameplayChallenge = 11;
constexpr int32_t kLabelLap = 87, kLabelPosition = 104, kLabelGear = 97, kLabelMph = 98, kLabelKmh = 99;
constexpr int32_t kTextPlayerTurn = 267, kTextGo = 335, kTextPenalty = 414;
// Panel art is loaded with its colour table's alpha halved: the HUD draws at half its stored
// opacity (the engine halves an indexed texture's table at load).
constexpr uint32_t kHudTextureFlags = 0xC0000 | tex_flag::kHalvePaletteAlpha;
constexpr uint32_t kPlainFlags = 0x1C0000;
constexpr int32_t kTexel = 4096;
// -1 marks a zone without a flag, and DrawFlag then draws nothing, not even the ring.
constexpr int32_t kFlagTextureByZone[10] = {-1, kHudYellowFlag, kHudYellowFlag, -1, -1, -1, kHudBlueFlag,
                                            -1, kHudBlackFlag,  kHudGreenFlag};

int32_t Mode() { return gOSDQueries.mGameplayMode ? gOSDQueries.mGameplayMode() : 0; }
OSDChallengeState Challenge() {
  // Zeroed first, so with no query bound the callers see no laps, no cars and no running timers.
  OSDChallengeState c{};
  if (gOSDQueries.mChallenge) gOSDQueries.mChallenge(&c);
  return c;
}
float Scale01(float f) { return f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f; }
// A 0-1 fraction through a byte, as the bars take it.
int32_t BarWidth(float f, int32_t full) {
  // The fraction is clamped and cut to 255 steps before scaling: 0.5 of 123 pixels becomes byte
  // 127 and then 61 pixels.
  const int32_t byte = static_cast<int32_t>(Scale01(f) * 255.0f);
  return static_cast<int32_t>(static_cast<float>(byte) / 255.0f * static_cast<float>(full));
}

}  // namespace

void GetOSDPipPlacement(int32_t* width, int32_t* height, float* top) {
  // The "pip" row holds a size in its position columns, and its top is a fraction in 512ths: 32
  // gives 0.0625.
  const OSDElement& e = kOSDElements[kElPip];
  *width = e.mX;
  *height = e.mY;
  *top = static_cast<float>(e.mA) / 512.0f;
}

char OSDGearChar(int32_t gear) {
  static const char kGears[] = "RN1234567";
  // Gear -1 maps to 'R', 0 to 'N' and 1 to 7 to their digits. The bound of 9 keeps the string's
  // terminator out, and other gears give a space.
  const int32_t i = gear + 1;
  return i >= 0 && i < 9 ? kGears[i] : ' ';
}

// Formats milliseconds with the tenths cut, not rounded: 83456 becomes 1:23.4 in the default
// format. A negative time or one of an hour or more yields a placeholder, and longPlaceholder
// matters only in that case.
void OSDFormatLapTime(OSDPANELRENDER* panel, int32_t t, bool longPlaceholder, char* out, int room) {
  if (t >= kHourMs || t < 0) {
    std::snprintf(out, static_cast<size_t>(room), "%s",
                  panel->GetTimeFormat(longPlaceholder ? kFormatNoTimeLong : kFormatNoTimeShort));
    return;
  }
  const int32_t minutes = (t % kHourMs) / 60000, seconds = (t % 60000) / 1000, tenths = (t % 1000) / 100;
  std::snprintf(out, static_cast<size_t>(room), panel->GetTimeFormat(kFormatTenths), minutes, seconds, tenths);
}

// Formats a signed millisecond difference, dropping the minutes when they are zero: -1250 gives
// -1.2 and 65300 gives +1:05.3. Zero and differences of an hour or more leave an empty string,
// which DrawLapTime takes as nothing to print.
void OSDFormatDelta(OSDPANELRENDER* panel, int32_t d, char* out, int room) {
  out[0] = '\0';
  if (d == 0) return;
  const char sign = d > 0 ? '+' : '-';
  if (d < 0) d = -d;
  if (d >= kHourMs) return;
  const int32_t minutes = (d % kHourMs) / 60000, seconds = (d % 60000) / 1000, tenths = (d % 1000) / 100;
  if (minutes != 0)
    std::snprintf(out, static_cast<size_t>(room), panel->GetTimeFormat(kFormatSignedMinutesTenths), sign, minutes,
                  seconds, tenths);
  else
    std::snprintf(out, static_cast<size_t>(room), panel->GetTimeFormat(kFormatSignedSecondsTenths), sign, seconds,
                  tenths);
}

// A null record keeps the last layout and only recomputes the scale. That scale is 9/16 for wide
// and 3/4 otherwise, and DrawSprite uses it to narrow sprites.
void OSDScreenConfigHandler::Handle(void* record) {
  if (record) {
    const ScreenConfigRecord r = ReadRecord<ScreenConfigRecord>(record);
    mViewCount = r.mPlayers;
    mSplit = r.mLayout;
    mAspect = r.mWide;
  }
  mScale = mAspect != 0 ? 0.5625f : 0.75f;
}

OSDPANELRENDER2002::~OSDPANELRENDER2002() { FONT::Destroy(&mHudFont, 0); }

void OSDPANELRENDER2002::LoadHudTexture(int32_t index, uint32_t flags, int32_t layer) {
  mpTextures[index] = EngineTextureManager::Load(kHudTextureNames[index], flags);
  // The helpers test the texture pointer before using the material, so a missing texture just
  // leaves its sprite out.
  mMaterials[index] = -1;
  if (!mpTextures[index]) return;
  mMaterials[index] = EngineMaterialManager::Create(mpTextures[index], layer, 0);
  EngineMaterialManager::SetBlendMode(mMaterials[index], 2);
  EngineMaterialManager::SetZTestMethod(mMaterials[index], 2);
}

void OSDPANELRENDER2002::Init() {
  // The base loads the panel font, player count and noise overlay that the methods here rely on.
  OSDPANELRENDER::Init();
  mHudFontLoaded = FONT::Load(&mHudFont, GetLocaleFontPath(5), 0, kOSDLayer + 1);
  EngineTextureManager::SetFolder("gfx/fonts/2002osd/");
  for (int32_t i = 0; i < kHudPlain; ++i) LoadHudTexture(i, kHudTextureFlags, kOSDLayer);
  // The folder is switched back because "plain" is not among the 2002 art, and it also takes
  // different load flags.
  EngineTextureManager::SetFolder("gfx/fonts/");
  LoadHudTexture(kHudPlain, kPlainFlags, kOSDLayer);
  gpMessageChains->ChainHandler(SCREEN_CONFIG, &mScreenConfig);
  for (ArrowState& a : mArrows) a = {};
}

void OSDPANELRENDER2002::Reinit() {
  // Falls back to a single unsplit view until the next SCREEN_CONFIG record arrives.
  mScreenConfig.mViewCount = 1;
  mScreenConfig.mSplit = 0;
  mScreenConfig.mAspect = 0;
}

void OSDPANELRENDER2002::Clean() {
  gpMessageChains->UnchainHandler(SCREEN_CONFIG, &mScreenConfig);
  OSDPANELRENDER::Clean();
}

int32_t OSDPANELRENDER2002::LabelWidth(int32_t id) {
  // This is the label's right edge from its origin, which lets a value be placed directly after
  // it.
  return static_cast<int32_t>(OSDWideTextRight(&mHudFont, GetLocaleString(id)));
}

void OSDPANELRENDER2002::Label(int32_t id, int32_t x, int32_t y) {
  DrawLocaleTextLeftPixels(id, &mHudFont, x, y, kTextColour, kTextShadow, kTextShadowColour);
}

// Draws one view. The record must be fetched before anything else reads mPanel, and the rev level,
// letterbox and noise steps at the end run even when the panel itself is hidden.
void OSDPANELRENDER2002::Render(int32_t view, const ScreenPass* pass) {
  mView = view;
  const int32_t playerCar = gOSDQueries.mHumanCar ? gOSDQueries.mHumanCar(view) : view;
  // With fewer than two players, a car in the pit lane ends the call here, so the steps at the end
  // of the method are skipped too.
  if (AIIsCarInPitLane(playerCar) && mPlayerCount < 2) return;
  if (gpBridgeMain && gpBridgeMain->mpOSDPanel) gpBridgeMain->mpOSDPanel->GetPanel(&mPanel, view);
  const int32_t level = OSDSettingU8("OSDLevel", 0);
  // Unbound queries count as false. ScreenCovered may have been set by DrawNoise, which runs after
  // this test, so it acts on a later call.
  const bool hidden = (gOSDQueries.mDemoRace && gOSDQueries.mDemoRace()) ||
                      (gOSDQueries.mDisplayOff && gOSDQueries.mDisplayOff()) || InfoPanelPageShown || ScreenCovered;
  const int32_t mode = Mode();
  if (hidden || level == 0) {
    OSDPanelDrawn = 0;
  } else {
    // The refresh comes before DrawArrow, which reads this car's entry in ArrowTable.
    if (gpArrowManager) gpArrowManager->RefreshArrow(mPanel.mFields[kOSDCar]);
    int32_t w = 0, h = 0;
    OSDViewSize(pass, &w, &h);
    if (mPanel.mFields[kOSDChallenge]) {
      DrawChallengeNotices(pass);
      // The challenge list: the one-view elements whatever the view count.
      DrawBestTime(kElBestTime);
      DrawLapTime(view, kElLapTime);
      DrawLapCount(kElLap);
      DrawPosition(kElPos);
      DrawSpeed(kElSpeed);
      DrawGear(kElGear);
      DrawBars();
      OSDPanelDrawn = 1;
    } else {
      if (mode == kGameplayTagTeam) DrawTagTeamNotices(view, pass);
      // The advantage mode's panel is this one with the handicapped lap time; the mode lets its
      // players get ready only once they can see it.
      if (mode == kGameplayNoLapsA && gOSDQueries.mAdvantagePanelDrawn) gOSDQueries.mAdvantagePanelDrawn();
      // A negative turn means no message. It shows in even half phases, while the lap-event and
      // penalty notices use odd ones, so they alternate instead of overlapping in time.
      if (mode == kGameplayTimeChallenge && gOSDQueries.mTimeChallengeTurn && gOSDQueries.mTimeChallengeTurn() >= 0 &&
          !(OSDBlinkHalf() & 1)) {
        // The turn counts from 0 and the text from 1; the parameter has to be set before the text
        // is drawn.
        SetTextParamNumber(3, gOSDQueries.mTimeChallengeTurn() + 1);
        DrawLocaleTextCentredPixels(kTextPlayerTurn, &mHudFont, w / 2, gScreenSpaceHeight / 4, kTextColour, 2,
                                    kNoticeShadow);
      }
      const int32_t views = mScreenConfig.mViewCount, split = mScreenConfig.mSplit;
      // Two views with split 0 share the one-view positions but leave out the warnings, overtaking
      // time and penalty notice, and use their own meter placement.
      if (views == 1 || (views == 2 && split == 0)) {
        const bool one = views == 1;
        DrawBestTime(kElBestTime);
        DrawLapTime(view, kElLapTime);
        DrawLapCount(kElLap);
        DrawPosition(kElPos);
        if (one) DrawWarnings(kElInfo);
        if (one && mode == kGameplayOvertaking) DrawOvertakingTime(kElOOTime);
        DrawSpeed(kElSpeed);
        DrawGear(kElGear);
        DrawBars();
        DrawFlag(kElFlag);
        DrawSlipstreamMeter(one ? kElBoost : kElBoost2ud);
        DrawArrow(kElArrow);
        DrawLapEventText(pass);
        if (one) DrawPanelNotice(pass);
        OSDPanelDrawn = 1;
      } else if (views == 2 && split == 1) {
        DrawLapTime(view, kElLapTime2lr);
        DrawLapCount(kElLap2lr);
        DrawPosition(kElPos2lr);
        DrawSpeed(kElSpeed2lr);
        DrawGear(kElGear2lr);
        DrawSlipstreamMeter(kElBoost2lr);
        DrawArrow(kElArrow2lr);
        DrawLapEventText(pass);
      } else if ((views == 2 && split == 2) || views == 3 || views == 4) {
        DrawLapCount(kElLapQtr);
        DrawPosition(kElPosQtr);
        DrawSpeed(kElSpeedQtr);
        DrawGear(kElGearQtr);
        DrawSlipstreamMeter(kElBoostQtr);
        DrawArrow(kElArrowQtr);
        DrawLapEventText(pass);
      }
    }
  }
  PublishRevLightLevel();
  // The letterbox is laid out in whole-screen coordinates, so it is limited to a single view
  // outside a challenge.
  if (mPanel.mFields[kOSDChallenge] == 0 && mScreenConfig.mViewCount == 1) DrawLetterbox();
  DrawNoise(pass);
}

void OSDPANELRENDER2002::DrawBestTime(int32_t e) {
  const OSDElement& el = kOSDElements[e];
  DrawBoxBody(kHudBoxUp, el.mX - 2, el.mY - 2, el.mB, kBoxColour);
  int32_t time = mPanel.mFields[kOSDReference];
  uint32_t colour = kTextColour;
  // A challenge replaces the reference time with its third target and gives it a separate colour
  // to tell the two apart.
  if (mPanel.mFields[kOSDChallenge]) {
    time = mPanel.mFields[kOSDTargets + 2];
    colour = kChallengeColour;
  }
  char text[32];
  OSDFormatLapTime(this, time, true, text, sizeof text);
  OSDPrint(&mHudFont, el.mX, el.mY, colour, kTextShadow, kTextShadowColour, "%s", text);
}

void OSDPANELRENDER2002::DrawLapTime(int32_t view, int32_t e) {
  const OSDElement& el = kOSDElements[e];
  const int32_t handicap = gOSDQueries.mAdvantageHandicap ? gOSDQueries.mAdvantageHandicap(view) : 0;
  // The handicap is in whole seconds and the panel time in milliseconds, so a handicap of 3 adds
  // 3000.
  int32_t time = mPanel.mFields[kOSDTime] + 1000 * handicap;
  if (mPanel.mFields[kOSDChallenge]) {
    // The challenge value replaces the time, handicap included. The mode is overwritten in mPanel
    // so that the switch below prints it as a running time.
    time = mPanel.mFields[kOSDChallengeValue];
    mPanel.mFields[kOSDTimeMode] = kTimeModeRunning;
  }
  if (e == kElLapTime2lr)
    DrawBoxLeftCap(kHudPitInBox, el.mX - 18, el.mY - 28, el.mB, kBoxColour);
  else
    DrawBoxBody(kHudBoxUp, el.mX - 2, el.mY - 2, el.mB, kBoxColour);
  char text[32] = {};
  // The delta case formats its own field and ignores the time worked out above. An unlisted mode
  // leaves the text empty, so only the box appears.
  switch (mPanel.mFields[kOSDTimeMode]) {
    case kTimeModeNoLap:
      std::snprintf(text, sizeof text, "%s", GetTimeFormat(kFormatNoTimeShort));
      break;
    case kTimeModeRunning:
    case kTimeModeSplit:
      OSDFormatLapTime(this, time, false, text, sizeof text);
      break;
    case kTimeModeDelta:
      OSDFormatDelta(this, mPanel.mFields[kOSDDelta], text, sizeof text);
      break;
    default:
      break;
  }
  if (text[0]) OSDPrint(&mHudFont, el.mX, el.mY, kTextColour, kTextShadow, kTextShadowColour, "%s", text);
}

void OSDPANELRENDER2002::DrawLapCount(int32_t e) {
  const OSDElement& el = kOSDElements[e];
  // The box is drawn before the checks below, so it stays on screen even when there is no lap to
  // show.
  DrawBoxLeftCap(kHudBoxDown, el.mX - el.mA, el.mY - 2, el.mB, kBoxColour);
  const int32_t mode = Mode();
  int32_t lap = mPanel.mFields[kOSDLap], laps = mPanel.mFields[kOSDRaceLaps];
  // A lap of 0 is the signal to print nothing; these two modes use it to suppress the counter.
  if (mode == kGameplayNoLapsA || mode == kGameplayNoLapsB) lap = 0;
  if (mode == kGameplayChallenge) {
    const OSDChallengeState c = Challenge();
    lap = AIGetCarLapCount(c.mCar);
    // An added lap raises the total: 5 laps become 6, shown as 2/6 on the second. A lap count of 0
    // hides the text whatever the car has driven.
    laps = c.mLapCount + (c.mAddedLap ? 1 : 0);
    if (c.mLapCount == 0) lap = 0;
  }
  if (lap <= 0) return;
  Label(kLabelLap, el.mX, el.mY);
  const int32_t x = el.mX + LabelWidth(kLabelLap) + 4;
  if (laps != 0)
    OSDPrint(&mHudFont, x, el.mY, kTextColour, kTextShadow, kTextShadowColour, "%d/%d", lap, laps);
  else
    OSDPrint(&mHudFont, x, el.mY, kTextColour, kTextShadow, kTextShadowColour, "%d", lap);
}

void OSDPANELRENDER2002::DrawPosition(int32_t e) {
  const OSDElement& el = kOSDElements[e];
  DrawBoxLeftCap(kHudBoxUp, el.mX - el.mA, el.mY - 2, el.mB, kBoxColour);
  int32_t position = mPanel.mFields[kOSDPosition];
  const bool full = gOSDQueries.mHasFullField ? gOSDQueries.mHasFullField() != 0 : true;
  // The total is the full grid when the field is full, otherwise the number of players.
  int32_t cars = full ? kCarCount : OSDSettingU8("PlayerCount", 0);
  if (Mode() == kGameplayChallenge) {
    const OSDChallengeState c = Challenge();
    position = AIGetCarRacePosition(c.mCar);
    // One is added to the challenge's car count, so a single listed car already gives 2 and passes
    // the test below.
    cars = c.mCarCount + 1;
  }
  // Position 0 or a field of one leaves the box empty.
  if (position == 0 || cars < 2) return;
  Label(kLabelPosition, el.mX, el.mY);
  OSDPrint(&mHudFont, el.mX + LabelWidth(kLabelPosition) + 4, el.mY, kTextColour, kTextShadow, kTextShadowColour,
           "%d/%d", position, cars);
}

void OSDPANELRENDER2002::DrawWarnings(int32_t e) {
  const OSDElement& el = kOSDElements[e];
  // Alternates the top byte, the alpha, between 0x20 and 0x80, so the warnings dim instead of
  // disappearing.
  const uint32_t colour = (OSDBlinkQuarter() & 1) ? 0x20000080u : 0x80000080u;
  int32_t k = 0;
  for (int32_t i = 0; i < 3; ++i) {
    if (mPanel.mFields[kOSDNotice1 + i] == 0) continue;
    DrawBoxLeftCap(kHudPitInBox, el.mX - el.mA, el.mY - 28 + k, el.mB, kBoxColour);
    DrawLocaleTextLeftPixels(105 + i, &mHudFont, el.mX, el.mY + k, colour, kTextShadow, kTextShadowColour);
    // The offset moves on only after a drawn warning, so the rows close up: with the first and
    // third set, the texts sit at y 90 and 119.
    k += 29;
  }
}

void OSDPANELRENDER2002::DrawOvertakingTime(int32_t e) {
  const OSDElement& el = kOSDElements[e];
  DrawBoxBody(kHudBoxUp, el.mX - 2, el.mY - 2, el.mB, kBoxColour);
  char text[32];
  OSDFormatLapTime(this, mPanel.mFields[kOSDTargets + 2], true, text, sizeof text);
  OSDPrint(&mHudFont, el.mX, el.mY, kTextColour, kTextShadow, kTextShadowColour, "%s", text);
}

void OSDPANELRENDER2002::DrawSpeed(int32_t e) {
  const OSDElement& el = kOSDElements[e];
  const bool kmh = OSDSettingU8("SpeedDisplay", 0) != 0;
  const int32_t speed =
      kmh ? mPanel.mFields[kOSDSpeed] : static_cast<int32_t>(static_cast<float>(mPanel.mFields[kOSDSpeed]) * 0.625f);
  const int32_t label = kmh ? kLabelKmh : kLabelMph;
  Label(label, el.mX, el.mY);
  OSDPrint(&mHudFont, el.mX + el.mA + LabelWidth(label), el.mY, kTextColour, kTextShadow, kTextShadowColour, "%d",
           speed);
  // The one-view speed has no box of its own because DrawBars draws a shared one behind speed and
  // gear.
  if (e == kElSpeed2lr || e == kElSpeedQtr) DrawBoxRightCap(kHudBoxUp, el.mX - 2, el.mY - 2, el.mB, kBoxColour);
}

void OSDPANELRENDER2002::DrawGear(int32_t e) {
  const OSDElement& el = kOSDElements[e];
  const char gear = OSDGearChar(mPanel.mFields[kOSDGear]);
  if (e == kElGear) {
    OSDPrint(&mHudFont, el.mX, el.mY, kTextColour, kTextShadow, kTextShadowColour, "%c", gear);
    return;
  }
  int32_t width = 0;
  // In French the label is left out and its width stays 0, so the gear moves left into that space.
  if (OSDSettingU8("Language", 0) != kFrenchLanguage) {
    Label(kLabelGear, el.mX, el.mY);
    width = LabelWidth(kLabelGear);
  }
  OSDPrint(&mHudFont, el.mX + el.mA + width, el.mY, kTextColour, kTextShadow, kTextShadowColour, "%c", gear);
  DrawBoxRightCap(kHudBoxDown, el.mX - 2, el.mY - 2, el.mB, kBoxColour);
}

// Draws the shared right-hand box, then the rev and speed bars over it. Both bars are cropped, not
// squeezed, to the width that BarWidth returns.
void OSDPANELRENDER2002::DrawBars() {
  const OSDElement& box = kOSDElements[kElSpeedRpm];
  DrawSprite(kHudRightBox, box.mX, box.mY, false, false, kBoxColour);
  const float r = static_cast<float>(mPanel.mFields[kOSDRevs]);
  const int32_t gear = mPanel.mFields[kOSDGear];
  // A gear outside the ranges below keeps the raw revs, which BarWidth clamps, so 1 or more fills
  // the bar.
  float f = r;
  // Each range has its own curve. Gears -1 to 1 run linearly from 3000 to 16000 revs. Gears 2 to 6
  // use the fourth power between 11000 and 16000, so 14000 gives about 0.467 and 57 pixels. Gear 7
  // uses the square from 12000 and fills at 16500. The sums stay in floating point because these
  // powers exceed 32 bits.
  if (gear >= -1 && gear <= 1)
    f = (r - 3000.0f) / 13000.0f;
  else if (gear >= 2 && gear <= 6)
    f = (r * r * r * r - 1.4641e16f) / 5.0895e16f;
  else if (gear == 7)
    f = (r * r - 1.44e8f) * 7.797272e-9f;
  auto bar = [&](int32_t texture, const OSDElement& el, int32_t width) {
    EngineTexture* t = mpTextures[texture];
    if (!t || width <= 0) return;
    // The texture end follows the drawn width, so the art is not stretched: 61 pixels of a
    // 128-pixel texture end at 1952 of 4096.
    const int32_t u1 = width * kTexel / t->mWidth;
    OSDSubmitRect(mMaterials[texture], static_cast<float>(el.mX), static_cast<float>(el.mY),
                  static_cast<float>(el.mX + width), static_cast<float>(el.mY + t->mHeight), 0, 0, u1, kTexel,
                  0x80808080u);
  };
  bar(kHudRevBar, kOSDElements[kElRpmGfx], BarWidth(f, 123));
  // The speed bar is full at 300 km/h; 150 gives 36 of its 73 pixels.
  bar(kHudMphBar, kOSDElements[kElSpeedGfx], BarWidth(static_cast<float>(mPanel.mFields[kOSDSpeed]) / 300.0f, 73));
}

void OSDPANELRENDER2002::DrawFlag(int32_t e) {
  const int32_t zone = mPanel.mFields[kOSDFlagZone];
  // The range test must come first because the zone indexes the table. The flag itself sits 16
  // pixels inside the ring.
  if (zone < 0 || zone > 9 || kFlagTextureByZone[zone] < 0) return;
  const OSDElement& el = kOSDElements[e];
  DrawSprite(kHudFlagRing, el.mX, el.mY, false, true, 0x80808080u);
  DrawSprite(kFlagTextureByZone[zone], el.mX + 16, el.mY + 16, false, true, 0x80808080u);
}

// Shows the corner arrow with a fade kept per car in mArrows. The fade advances by one step per
// call, so its speed follows how often the view is drawn.
void OSDPANELRENDER2002::DrawArrow(int32_t e) {
  if (OSDSettingU8("Arrows", 0) == 0) return;
  const OSDElement& el = kOSDElements[e];
  int32_t y = el.mY;
  // The "MPIP" window sits over the one-view arrow: move it down.
  if (e == kElArrow && (OSDRenderFlags() & kRenderFlagMpipShown)) y += kOSDElements[kElPip].mB;
  const int32_t car = mPanel.mFields[kOSDCar];
  if (car < 0 || car >= kCarCount) return;
  ArrowState& a = mArrows[car];
  const ArrowPoint& entry = ArrowTable[car];
  if (entry.mSide != 0) {
    // The entry is copied so that, once its side returns to 0, the fade-out still has the last
    // arrow's shape and direction.
    a.mDistance = entry.mDistance;
    a.mSide = entry.mSide;
    a.mSeverity = entry.mSeverity;
    a.mKind = entry.mKind;
    // An arrow that appears during a fade-out restarts from 0 instead of taking over the old one's
    // opacity.
    if (a.mFadingOut) {
      a.mAlpha = 0;
      a.mFadingOut = 0;
    }
    // Opacity rises by 16 per call and stops at 128, so a new arrow is fully opaque on its eighth
    // call.
    a.mAlpha = static_cast<uint8_t>(a.mAlpha + 16 > 128 ? 128 : a.mAlpha + 16);
  } else {
    // Computed as signed so that passing below zero can be detected; that step ends the fade and
    // clears the flag.
    const int32_t next = static_cast<int32_t>(a.mAlpha) - 16;
    if (next >= 0) {
      a.mAlpha = static_cast<uint8_t>(next);
      a.mFadingOut = 1;
    } else {
      a.mAlpha = 0;
      a.mFadingOut = 0;
    }
  }
  if (a.mAlpha == 0) return;
  static const int32_t kArrowTexture[4] = {kHudMildArrow, kHudTightArrow, kHudChicaneArrow, kHudHairpinArrow};
  if (a.mKind < 0 || a.mKind > 3) return;
  // Side 1 uses the art as stored and other sides mirror it. The fade value goes into the colour's
  // top byte.
  DrawSprite(kArrowTexture[a.mKind], el.mX + el.mA, y + el.mB, a.mSide != 1, true,
             (static_cast<uint32_t>(a.mAlpha) << 24) | 0x808080u);
}

void OSDPANELRENDER2002::DrawSlipstreamMeter(int32_t e) {
  if (!gOSDQueries.mSlipstreamEnabled || !gOSDQueries.mSlipstreamEnabled()) return;
  EngineTexture* frame = mpTextures[kHudBoostBox];
  EngineTexture* fill = mpTextures[kHudBoostBar];
  const OSDElement& el = kOSDElements[e];
  const float level = gOSDQueries.mSlipstreamLevel ? gOSDQueries.mSlipstreamLevel(mPanel.mFields[kOSDCar]) : 0.0f;
  // Above 98 the whole meter, frame and fill, goes fully transparent in odd quarter phases, which
  // makes it flash.
  const uint32_t colour = level > 98.0f && (OSDBlinkQuarter() & 1) ? 0x00808080u : 0x80808080u;
  const float sx = static_cast<float>(el.mA) / 100.0f, sy = static_cast<float>(el.mB) / 100.0f;
  if (frame) {
    OSDSubmitRect(mMaterials[kHudBoostBox], static_cast<float>(el.mX), static_cast<float>(el.mY),
                  static_cast<float>(el.mX + static_cast<int32_t>(frame->mWidth * sx)),
                  static_cast<float>(el.mY + static_cast<int32_t>(frame->mHeight * sy)), 0, 0, kTexel, kTexel, colour);
  }
  if (fill) {
    // Rows cut from the top of the fill, out of 188: level 50 gives 94 and level 100 gives 0. The
    // same value moves the top edge down and the texture start along, so the bar rises from the
    // bottom without stretching.
    const int32_t t = 188 - static_cast<int32_t>(level * 1.88f);
    OSDSubmitRect(mMaterials[kHudBoostBar], static_cast<float>(el.mX),
                  static_cast<float>(el.mY + static_cast<int32_t>(static_cast<float>(t) * sy)),
                  static_cast<float>(el.mX + static_cast<int32_t>(fill->mWidth * sx)),
                  static_cast<float>(el.mY + static_cast<int32_t>(fill->mHeight * sy)), 0, t * kTexel / fill->mHeight,
                  kTexel, kTexel, colour);
  }
}

void OSDPANELRENDER2002::DrawPanelNotice(const ScreenPass* pass) {
  // Uses the same phase and height fraction as DrawLapEventText, so both texts land at the same
  // place if both notices are set.
  if (!mPanel.mFields[kOSDPenaltyNotice] || !(OSDBlinkHalf() & 1)) return;
  int32_t w = 0, h = 0;
  OSDViewSize(pass, &w, &h);
  DrawLocaleTextCentredPixels(kTextPenalty, &mHudFont, w / 2, static_cast<int32_t>(0.33f * static_cast<float>(h)),
                              kNoticeColour, 2, kNoticeShadow);
}

void OSDPANELRENDER2002::DrawChallengeNotices(const ScreenPass* pass) {
  const OSDChallengeState c = Challenge();
  int32_t w = 0, h = 0;
  OSDViewSize(pass, &w, &h);
  const int32_t x = w / 2, y = static_cast<int32_t>(0.22265625f * static_cast<float>(h));
  if (c.mNoticeTimer != 0) {
    // The timer is scaled to a fraction of 1000 and drives the fade: 500 gives an alpha of 64 for
    // the text and 16 for its shadow.
    const float m = static_cast<float>(c.mNoticeTimer) * 0.001f;
    DrawLocaleTextCentredPixels(kTextGo, &mPanelFont, x, y, static_cast<uint32_t>(m * 128.0f) << 24 | 0x80u, 2,
                                static_cast<uint32_t>(m * 32.0f) << 24);
  }
  if (c.mCountdown != 0) {
    // The number is the thousands plus one and the remainder is its opacity, so each number fades
    // as its second runs out: 2500 draws 3 at alpha 64. An exact 3000 selects 4 at alpha 0, which
    // is invisible.
    const int32_t n = c.mCountdown / 1000 + 1, r = c.mCountdown % 1000;
    OSDPrintCentred(&mPanelFont, x, y, static_cast<uint32_t>(static_cast<float>(r) * 0.001f * 128.0f) << 24 | 0x80u, 0,
                    0, "%d", n);
  }
}

void OSDPANELRENDER2002::DrawTagTeamNotices(int32_t view, const ScreenPass* pass) {
  const int32_t size = gOSDQueries.mTagTeamSize ? gOSDQueries.mTagTeamSize(view) : 0;
  // Besides skipping views without a team, this keeps the modulo below from dividing by zero.
  if (size < 1) return;
  const int32_t state = gOSDQueries.mTagTeamState ? gOSDQueries.mTagTeamState(view) : 0;
  if (state < 1 || state > 7) return;
  int32_t w = 0, h = 0;
  OSDViewSize(pass, &w, &h);
  // State 6 drops the turn message but still lets the countdown below run.
  if (state != 6 && !(OSDBlinkHalf() & 1)) {
    const int32_t counter = gOSDQueries.mTagTeamCounter ? gOSDQueries.mTagTeamCounter(mPanel.mFields[kOSDCar]) : 0;
    // The counter wraps over the team and is shown from 1: counter 5 in a team of 3 names player
    // 3.
    SetTextParamNumber(3, counter % size + 1);
    DrawLocaleTextCentredPixels(kTextPlayerTurn, &mHudFont, w / 2, gScreenSpaceHeight / 4, kTextColour, 2,
                                kNoticeShadow);
  }
  const int32_t event = gOSDQueries.mTagTeamEvent ? gOSDQueries.mTagTeamEvent(view) : 0;
  const int32_t y = static_cast<int32_t>(0.15f * static_cast<float>(gScreenSpaceHeight));
  if (event == 6) {
    DrawLocaleTextCentredPixels(kTextGo, &mPanelFont, w / 2, y, 0x80008000u, 2, kNoticeShadow);
  } else if (event >= 1 && event <= 5) {
    // Events 1 to 5 count down from '5' to '1', so event 2 shows '4'; event 6 is the go message
    // above.
    const char digit = static_cast<char>('0' + 6 - event);
    // The shadow is a separate print at +2, made first so that the digit covers it.
    OSDPrintCentred(&mPanelFont, w / 2 + 2, y + 2, kNoticeShadow, 0, 0, "%c", digit);
    OSDPrintCentred(&mPanelFont, w / 2, y, 0x80008000u, 0, 0, "%c", digit);
  }
}

void OSDPANELRENDER2002::DrawLetterbox() {
  const float v = gOSDQueries.mLetterboxLevel ? gOSDQueries.mLetterboxLevel() : 0.0f;
  // Written as a negated range so that a NaN level is rejected along with values outside 0 to 1.
  if (!(v > 0.0f && v <= 1.0f)) return;
  const float W = static_cast<float>(gScreenSpaceWidth), H = static_cast<float>(gScreenSpaceHeight);
  // Two quads of four corners, top bar then bottom. At level 1 each bar is an eighth of the screen
  // height, 56 of 448, and lower levels shrink them towards the edges.
  const PrimVertex q[8] = {OSDVertex(0, 0, 0, 0, 0x60000000u),
                           OSDVertex(W, 0, kTexel, 0, 0x60000000u),
                           OSDVertex(W, H * v * 0.125f, kTexel, kTexel, 0x60000000u),
                           OSDVertex(0, H * v * 0.125f, 0, kTexel, 0x60000000u),
                           OSDVertex(0, H * (1.0f - 0.125f * v), 0, 0, 0x60000000u),
                           OSDVertex(W, H * (1.0f - 0.125f * v), kTexel, 0, 0x60000000u),
                           OSDVertex(W, H, kTexel, kTexel, 0x60000000u),
                           OSDVertex(0, H, 0, kTexel, 0x60000000u)};
  OSDSubmitQuads(mMaterials[kHudPlain], q, 2);
}

void OSDPANELRENDER2002::PublishRevLightLevel() {
  const int32_t car = mPanel.mFields[kOSDCar];
  if (car < 0 || car >= kCarCount) return;
  const int32_t revs = mPanel.mFields[kOSDRevs];
  // Integer division gives one level per 3800 revs, so 15200 to 15750 is level 4. From 15751 the
  // level is 5, well before the division would reach it at 19000.
  RevLightLevels[car] = revs < 15751 ? revs / 3800 : 5;
}

void OSDPANELRENDER2002::DrawSprite(int32_t texture, int32_t x, int32_t y, bool mirror, bool scaled, uint32_t colour) {
  EngineTexture* t = mpTextures[texture];
  if (!t) return;
  const int32_t w = t->mWidth, h = t->mHeight;
  int32_t left = x, right = x + w;
  if (scaled) {
    const float s = mScreenConfig.mScale;
    // Narrows the sprite about its own centre and keeps the height: a 64-pixel sprite at scale
    // 0.75 is inset by 8 and drawn 48 wide.
    left = x + static_cast<int32_t>((1.0f - s) * 0.5f * static_cast<float>(w));
    right = left + static_cast<int32_t>(static_cast<float>(w) * s);
  }
  // Mirroring swaps the horizontal texture ends, so one piece of art serves both directions.
  const int32_t u0 = mirror ? kTexel : 0, u1 = mirror ? 0 : kTexel;
  OSDSubmitRect(mMaterials[texture], static_cast<float>(left), static_cast<float>(y), static_cast<float>(right),
                static_cast<float>(y + h), u0, 0, u1, kTexel, colour);
}

// Stretches the single texel column from 30 to 31 across the width, so the box can be any length
// without distorting its rounded art.
void OSDPANELRENDER2002::DrawBoxBody(int32_t texture, int32_t x, int32_t y, int32_t width, uint32_t colour) {
  EngineTexture* t = mpTextures[texture];
  if (!t) return;
  OSDSubmitRect(mMaterials[texture], static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + width),
                static_cast<float>(y + t->mHeight), 30 * kTexel / t->mWidth, 0, 31 * kTexel / t->mWidth, kTexel,
                colour);
}

// Draws the first 30 texels as a 32-pixel cap and fills the rest with the body. At x 6 and width
// 106 the cap ends at 38 and the body at 112. The width has to exceed 32, or the body would run
// backwards.
void OSDPANELRENDER2002::DrawBoxLeftCap(int32_t texture, int32_t x, int32_t y, int32_t width, uint32_t colour) {
  EngineTexture* t = mpTextures[texture];
  if (!t) return;
  OSDSubmitRect(mMaterials[texture], static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + 32),
                static_cast<float>(y + t->mHeight), 0, 0, 30 * kTexel / t->mWidth, kTexel, colour);
  DrawBoxBody(texture, x + 32, y, width - 32, colour);
}

// Reuses the left cap's texels in reverse order, so no separate right-hand art is needed. At x 162
// and width 86 the body runs to 216 and the cap to 248.
void OSDPANELRENDER2002::DrawBoxRightCap(int32_t texture, int32_t x, int32_t y, int32_t width, uint32_t colour) {
  EngineTexture* t = mpTextures[texture];
  if (!t) return;
  OSDSubmitRect(mMaterials[texture], static_cast<float>(x + width - 32), static_cast<float>(y),
                static_cast<float>(x + width), static_cast<float>(y + t->mHeight), 30 * kTexel / t->mWidth, 0, 0,
                kTexel, colour);
  DrawBoxBody(texture, x, y, width - 32, colour);
}

OSDPANELRENDER2002& TheOSDPanelRender() {
  // Built on the first call and shared by every caller, so mPanel and mView hold only the view
  // drawn last, while arrow fades are kept apart by car.
  static OSDPANELRENDER2002 panel;
  return panel;
}
