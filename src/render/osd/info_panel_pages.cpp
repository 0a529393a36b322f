// The info panel's framing pages (message box, prompt bars, letterbox, replay strip, pit-stop
// guidance) and its title, lap-sheet, challenge and award pages.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/kernel.h"
#include "core/platform_system.h"
#include "platform/ee/addr32.h"
#include "render/engine/gs_setup.h"
#include "render/osd/info_panel.h"
#include "render/osd/osd_draw.h"
#include "render/osd/osd_panel_render.h"
#include "render/osd/osd_queries.h"
#include "render/osd/osd_settings.h"
#include "render/osd/text/locale_text.h"

namespace {

float W() { return static_cast<float>(gScreenSpaceWidth); }
float H() { return static_cast<float>(gScreenSpaceHeight); }
float RenderTime() { return Kernel::GetTime(kKernelTaskRender); }
// Flips every eighth of a second, so a caption using it goes through four bright-dark cycles a
// second. It runs on render time, not the record's clock, so everything flashing on a page stays
// in step.
bool FastBright() { return static_cast<int32_t>(std::floor(8.0f * RenderTime())) & 1; }
bool SlowBright() { return static_cast<int32_t>(std::floor(2.0f * RenderTime())) & 1; }
// An unset link counts as no demo race, so the title card then keeps its normal second line.
bool DemoRace() { return gOSDQueries.mDemoRace && gOSDQueries.mDemoRace() != 0; }

// Pad icons of the guidance pages by control configuration (0-4, then the default).
constexpr int32_t kSpeedIcons[6] = {kIconSquare, kIconCross, kIconCircle, kIconSquare, kIconCross, kIconCross};
constexpr int32_t kShoulderIcons[6] = {kIconR2, kIconL1, kIconR1, kIconR1, kIconR1, kIconR1};
constexpr int32_t kLastIcons[6] = {kIconCross, kIconSquare, kIconCross, kIconCross, kIconSquare, kIconCross};
// A stored setting outside 0-4 takes the sixth entry, so the table is never read out of range. The
// reference to a six-entry array makes the compiler reject a table of another length.
int32_t ConfigIcon(const int32_t (&table)[6]) {
  const int32_t c = OSDSettingU8("ControlConfigs", 0);
  return table[c >= 0 && c <= 4 ? c : 5];
}
bool WheelOnPlayer1() { return gInfoPanelLinks.mWheelOnPlayer1 && gInfoPanelLinks.mWheelOnPlayer1(); }

// The rows [first, last) of a four-row table shown at a clock time: in the first third of every
// 4 s the rows appear one by one, eight a second; the other two thirds show all four.
struct ShownRows {
  int32_t mFirst, mLast;
};
// The clock is folded into a 4 s cycle of three equal parts, and k is the part. In part 0,
// revealed grows by one row every sixth of a second: at 4.2 s q is 0.15 and only row 0 shows, and
// by 4.7 s all four do. In parts 1 and 2 first starts at 4 or 8, last is capped at 4 and first
// falls back to 0, giving the full table. Each cycle opens with an empty range.
ShownRows CyclingRows(float clock) {
  const float p = clock / 4.0f;
  const float q = 3.0f * (p - std::floor(p));
  const int32_t k = static_cast<int32_t>(std::floor(q));
  const int32_t revealed = std::min(static_cast<int32_t>(std::floor(8.0f * (q - static_cast<float>(k)))), 4);
  int32_t first = 4 * k;
  const int32_t last = std::min(first + revealed, 4);
  if (first > 3) first = 0;
  return {first, last};
}

constexpr int32_t kReplayIcons = 7;
// Seconds that must pass after a breaker replay ends before the replay strip is drawn again.
constexpr float kBreakerReplayGap = 0.1f;

// Challenge tables.
constexpr int32_t kChallengeTitles[14] = {59, 58, 57, 56, 55, 54, 53, 52, 50, 49, 48, 418, 419, 0};
constexpr int32_t kChallengeSubtitles[2] = {36, 37};
// Indexed by the result code of a failed challenge. Codes 0 and 2 hold -1 in place of a text id.
constexpr int32_t kFailureCaptions[16] = {-1, 308, -1, 309, 47, 311, 312, 313, 382, 383, 384, 385, 46, 45, 44, 420};
constexpr int32_t kMedalNames[5] = {-1, 298, 299, 300, -1};
// Indexed by result code like kMedalNames. With red in the low byte, code 1 is brown, 2 grey and 3
// yellow; the outer entries are fillers that the summary page skips because their name is -1.
constexpr uint32_t kMedalColours[5] = {0, 0x80103B68, 0x80606060, 0x80008080, 0};
constexpr uint32_t kGradeColours[3] = {0x80293C46, 0x80707070, 0x801D5A67};
// The scans of the award pages stop at the end of the sender's arrays: 72 cards x 3 grades of
// new awards, 25 unlocks.
constexpr int32_t kCardFlagEntries = 216, kUnlockFlagEntries = 25;
constexpr int32_t kMaxCardsShown = 4;

}  // namespace

// The record's mode picks the buttons: 0 shows one (text 73), 1 adds a second (74), and 2 shows
// both with the other pair of texts (75 and 76). Any other mode leaves a box without buttons.
void INFOPANELRENDER::DrawMessageBoxPage() {
  DrawShadeBox(0.25f, 0.25f, 0.75f, 0.75f);
  DrawSmallLogo(0.28f, 0.28f, ipc::kWhite);
  Text(mCurrent.mTextA, 1, ipc::kYellow, 0.4f, 0.33f, 0);
  Text(mCurrent.mTextB, 2, ipc::kWhite, 0.5f, 0.42f, 1);
  const int32_t variant = mCurrent.mMode;
  if (variant < 0 || variant > 2) return;
  DrawPadIcon(0.3f, 0.65f, kIconCross, ipc::kWhite, 0);
  Text(variant == 2 ? 75 : 73, 1, ipc::kCyan, 0.365f, 0.67f, 0);
  if (variant == 0) return;
  DrawPadIcon(0.5f, 0.65f, kIconSquare, ipc::kWhite, 0);
  Text(variant == 2 ? 76 : 74, 1, ipc::kCyan, 0.565f, 0.67f, 0);
}

void INFOPANELRENDER::DrawLetterboxPage() {
  DrawShadeBox(-0.1f, -0.1f, 1.1f, 0.1f);
  DrawShadeBox(-0.1f, 0.85f, 1.1f, 1.1f);
  if (mCurrent.mMode == 18) Text(386, 1, ipc::kWhite, 0.9f, 0.87f, 2);
}

// Mode 1 shows both prompts and mode 2 only the circle one. Every other value shows only the cross
// prompt.
void INFOPANELRENDER::DrawPromptBarPage() {
  DrawShadeBox(0.0f, 0.83f, 1.0f, 1.0f);
  const int32_t variant = mCurrent.mMode;
  if (variant != 2) {
    DrawPadIcon(0.9f, 0.854f, kIconCross, ipc::kWhite, 0);
    Text(169, 1, ipc::kYellow, 0.89f, 0.86f, 2);
  }
  if (variant == 1 || variant == 2) {
    DrawPadIcon(0.1f, 0.85f, kIconCircle, ipc::kWhite, 0);
    Text(170, 1, ipc::kYellow, 0.165f, 0.86f, 0);
  }
}

void INFOPANELRENDER::DrawBlinkPromptPage() {
  DrawShadeBox(0.0f, 0.83f, 1.0f, 1.0f);
  Text(248, 1, SlowBright() ? ipc::kWhite : ipc::kGrey, 0.5f, 0.86f, 1);
  // The second line sits one line height lower, measured against a fixed 512 rather than H().
  // DrawCaptionBand and the pit-stop guidance pages use the same measure.
  Text(171, 1, ipc::kYellow, 0.5f, 0.86f + LineHeight(1) / 512.0f, 1);
}

void INFOPANELRENDER::DrawContinueBarPage() {
  DrawShadeBox(0.0f, 0.83f, 1.0f, 1.0f);
  DrawPadIcon(0.9f, 0.854f, ConfirmIcon(), ipc::kWhite, 0);
  Text(71, 1, ipc::kYellow, 0.89f, 0.87f, 2);
}

void INFOPANELRENDER::DrawDemoBarPage() {
  DrawShadeBox(0.0f, 0.83f, 1.0f, 1.0f);
  DrawSmallLogo(0.85f, 0.05f, ipc::kWhite);
  Text(257, 1, ipc::kWhite, 0.5f, 0.86f, 1);
  DrawPadIcon(0.9f, 0.854f, ConfirmIcon(), ipc::kWhite, 0);
  Text(71, 1, ipc::kYellow, 0.89f, 0.87f, 2);
}

// Three displays share this page: the older icon strip, the bars and caption during a breaker
// replay, and the caption alone otherwise. The fade reset is requested only on paths that go on to
// draw, so an early return leaves the fade untouched.
void INFOPANELRENDER::DrawReplayControlsPage() {
  if (gOSDQueries.mDisplayOff && gOSDQueries.mDisplayOff()) return;
  auto resetFade = [] {
    if (gInfoPanelLinks.mRequestFadeReset) gInfoPanelLinks.mRequestFadeReset();
  };
  // Takes y as display fractions and spans the full width. It draws nothing while the plain
  // texture is absent.
  auto fill = [&](float y0, float y1, uint32_t colour) {
    if (mpPlain) OSDSubmitRect(mBoxMaterial, 0.0f, y0 * H(), W(), y1 * H(), 0, 0, 4096, 4096, colour);
  };
  if (gInfoPanelLinks.mOldReplayControls && gInfoPanelLinks.mOldReplayControls()) {
    resetFade();
    const bool ntsc = NtscDisplay != 0;
    fill(ntsc ? 0.8f : 0.824f, 1.0f, ipc::kTranslucentBlack);
    const float top = ntsc ? 0.82f : 0.85f;
    for (int32_t i = 0; i < kReplayIcons; ++i) {
      const float x = 0.23f * W() + 38.4f * static_cast<float>(i);
      // The strip texture holds eight cells, each 512 units wide. Icon i normally uses cell i, but
      // the fourth icon switches to the last cell (3584 = 7 * 512) while the selected value is 3.
      const int32_t u0 = i == 3 && mSelect.mValue == 3 ? 3584 : 512 * i;
      OSDSubmitRect(mReplayMaterial, x, top * H(), x + 38.4f, (top + 0.075f) * H(), u0, 0, u0 + 512, 4096, ipc::kWhite);
      const float hx = 38.4f * static_cast<float>(i);
      // Each icon has its own small marker beneath it, white for the highlighted one and black for
      // the rest. The markers share the icons' 38.4 pixel pitch, so both must change together. The
      // highlight value starts at 4, which lights the fifth marker until a message changes it.
      OSDSubmitRect(mHiliteMaterial, 0.25f * W() + hx, (ntsc ? 0.84f : 0.87f) * H(), 0.29f * W() + hx,
                    (ntsc ? 0.87f : 0.90f) * H(), 0, 0, 4096, 4096, i == mHighlight.mValue ? ipc::kWhite : ipc::kBlack);
    }
    return;
  }
  const bool playing = gInfoPanelLinks.mBreakerReplayPlaying && gInfoPanelLinks.mBreakerReplayPlaying();
  if (playing) {
    // A breaker replay without a breakaway shows neither bars nor caption.
    if (!(gInfoPanelLinks.mHasBreakaway && gInfoPanelLinks.mHasBreakaway())) return;
    resetFade();
    const float f = gOSDQueries.mLetterboxLevel ? gOSDQueries.mLetterboxLevel() : 0.0f;
    // The bars grow with the level to an eighth of the height each: at 0.5 they cover 0.0625 at
    // top and bottom. A level of 0 or outside the range draws no bars, but the caption strip below
    // still appears.
    if (f > 0.0f && f <= 1.0f) {
      fill(0.0f, 0.125f * f, ipc::kBlack);
      fill(1.0f - 0.125f * f, 1.0f, ipc::kBlack);
    }
  } else {
    const float ended = gInfoPanelLinks.mBreakerReplayEnded ? gInfoPanelLinks.mBreakerReplayEnded() : -1.0f;
    // With an end time of 12.0 nothing is drawn until render time passes 12.1. The -1 that stands
    // for "never ended" puts the limit below zero, so the caption is not held back.
    if (RenderTime() <= ended + kBreakerReplayGap) return;
    resetFade();
  }
  fill(0.9f, 1.0f, ipc::kBlack);
  Text(415, 1, 0xFFFFFFFFu, 0.5f, 0.93f, 1);
}

void INFOPANELRENDER::DrawCaptionBand() {
  const float h512 = LineHeight(2) / 512.0f;
  const float y0 = 0.7f - 0.01953125f - h512, y1 = 0.7f - 0.0078125f;
  // This band runs from the centre leftwards, with its second x smaller than its first, so that
  // the black end lies in the middle. Together the two halves fade out towards both sides.
  DrawBand(0.5f, y0, 0.2f, y1, ipc::kBlack, 0);
  DrawBand(0.5f, y0, 0.8f, y1, ipc::kBlack, 0);
}

// Plots up to 100 samples in a box 0.1875 of the display high. Samples and level are fractions of
// that height, and progress is the fraction of the width already covered. The layers are drawn
// back to front: background, sides, level area and its line, marker, then the translucent sample
// bars, which let the level show through.
void INFOPANELRENDER::DrawSampleGraph(float progress, float x0, float x1, float y0, float level, const float* samples) {
  if (!mpPlain) return;
  const float w = x1 - x0, bottom = y0 + 0.1875f;
  DrawBand(x0, y0, x1, bottom, 0x60606060u, 0x10404040u);
  const float side = 0.005859375f;
  DrawBand(x0 - side, y0, x0, bottom, ipc::kWhite, ipc::kWhite);
  DrawBand(x1, y0, x1 + side, bottom, ipc::kWhite, ipc::kWhite);
  const float top = bottom - level * 0.1875f;
  DrawBand(x0, top, x1, bottom, 0, 0x60408080u);
  DrawBand(x0, top - 0.00390625f, x1, top, 0x40408080u, 0x80408080u);
  const float marker = x0 + w * progress;
  DrawBand(marker - 0.00390625f, y0 - 0.00390625f, marker + 0.00390625f, bottom + 0.00390625f, ipc::kWhite,
           ipc::kWhite);
  for (int i = 0; i < 100; ++i) {
    const float left = x0 + 0.01f * static_cast<float>(i) * w;
    if (left >= marker) break;
    // The last bar is cut at the marker. With progress 0.255, bars 0 to 24 are full width and bar
    // 25 is half as wide; samples beyond the marker are not drawn.
    const float right = std::min(x0 + 0.01f * static_cast<float>(i + 1) * w, marker);
    DrawBand(left, bottom - samples[i] * 0.1875f, right, bottom, 0x40000080u, 0x40000080u);
  }
}

// Page 2 reads the first sample set and any other page the second. The scale is the speed in km/h
// that fills the graph's height.
void INFOPANELRENDER::DrawPitSpeedPage(int32_t page, float scale, const InfoPanelPitStop& stop) {
  const int32_t which = page == 2 ? 0 : 1;
  float samples[100];
  // Samples arrive in m/s. At scale 200, 25 m/s is 90 km/h and gives 0.45; anything above the
  // scale is held at 1 so that its bar stays inside the box.
  for (int i = 0; i < 100; ++i) samples[i] = std::min(stop.mSamples[which][i] * 3.6f / scale, 1.0f);
  float a = stop.mSpeedA * 3.6f, b = stop.mSpeedB * 3.6f;
  // A setting of 0 means mph, which is also the fallback. Only the two printed numbers and the
  // unit text change: 90 km/h becomes 56.25 and prints as 56. The graph stays in km/h, matching
  // its scale.
  const bool mph = OSDSettingU8("SpeedDisplay", 0) == 0;
  if (mph) {
    a *= 0.625f;
    b *= 0.625f;
  }
  const float h512 = LineHeight(2) / 512.0f;
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(a));
  const int32_t ax = static_cast<int32_t>(0.8f * W()), ay = static_cast<int32_t>(0.8953125f * H());
  OSDPrintCentred(&mFonts[0], ax, ay, ipc::kWhite, 2, ipc::kTranslucentBlack, "%s", text);
  std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(b));
  OSDPrintCentred(&mFonts[2], ax, static_cast<int32_t>((0.6921875f - h512) * H()), ipc::kWhite, 2,
                  ipc::kTranslucentBlack, "%s", text);
  DrawSampleGraph(stop.mProgress[which], 0.2f, 0.8f, 0.7f, stop.mSpeedB * 3.6f / scale, samples);
  Text(mph ? 98 : 99, 2, ipc::kWhite, 0.2f, 0.7f - 0.0078125f - h512, 1, 2);
  // Speed B is the level line of the graph, and the warning shows only while A is above it. The
  // caption flashes during the first half of the progress and then stays bright.
  if (stop.mSpeedB < stop.mSpeedA) {
    const bool bright = FastBright() || stop.mProgress[which] > 0.5f;
    Text(page == 2 ? 322 : 323, 0, bright ? ipc::kRed : ipc::kDarkRed, 0.5f, 0.55f, 1, 2);
    if (!WheelOnPlayer1()) DrawPadIcon(0.484375f, 0.7f - 0.01953125f - h512, ConfigIcon(kSpeedIcons), ipc::kWhite, 0);
  }
  DrawCaptionBand();
}

// On this page mSpeedB is not a speed but the clock of the reveal. Nothing shows below 1, and s
// counts from there.
void INFOPANELRENDER::DrawPitSummary(const InfoPanelPitStop& stop) {
  if (stop.mSpeedB < 1.0f) return;
  const float s = stop.mSpeedB - 1.0f, h = LineHeight(2) / H();
  Text(327, 2, ipc::kPaleYellow, 0.1f, 0.31f, 0);
  Text(372, 2, ipc::kPaleYellow, 0.6f, 0.31f, 0);
  Text(69, 2, ipc::kPaleYellow, 0.9f, 0.31f, 2);
  auto band = [&](float y) { DrawBand(0.1f - h / 2.0f, y - 0.1f * h, 0.9f, y + h, ipc::kTranslucentBlack, 0); };
  // The hundredths form splits the value into whole seconds and hundredths, so 3470 ms gives 3 and
  // 47. Other times go through FormatLapTime, which turns 0 into dashes.
  auto time = [&](int32_t ms, bool hundredths, float y) {
    char text[32];
    if (hundredths)
      std::snprintf(text, sizeof text, GetTimeFormat(6), ms / 1000, ms % 1000 / 10);
    else
      FormatLapTime(text, sizeof text, ms);
    Print(2, ipc::kWhite, 0.9f, y, 2, text);
  };
  static constexpr int32_t kLabels[5] = {322, 323, 324, 325, 326};
  float sum = 0.0f;
  for (int i = 0; i < 5; ++i) {
    const float y = 0.31f + 1.2f * static_cast<float>(i + 1) * h;
    band(y);
    Text(kLabels[i], 2, ipc::kPaleYellow, 0.1f, y, 0);
    // Each row's result comes half a unit before its time. At s = 2.2 rows 0 to 2 have both, while
    // rows 3 and 4 show only their labels.
    if (s > static_cast<float>(i) - 0.5f) {
      if (stop.mPhaseResult[i] != 0)
        Text(302, 2, ipc::kWhite, 0.6f, y, 0);
      else
        Text(303, 2, FastBright() ? ipc::kDarkRed : ipc::kRed, 0.6f, y, 0);
    }
    // Rows 0 and 1 print hundredths of their whole seconds.
    if (s > static_cast<float>(i)) time(static_cast<int32_t>(stop.mPhaseTime[i]), i < 2, y);
    // Every phase is added whether or not its row has been revealed. That is sound because the sum
    // is first printed after s passes 5, when all five rows are visible.
    sum += stop.mPhaseTime[i];
  }
  // Rows are 1.2 line heights apart and the phases use steps 1 to 5. The sum goes on step 7 (8.4)
  // and the total on step 9 (10.8), leaving a blank step before each.
  const float y5 = 0.31f + 8.4f * h, y6 = 0.31f + 10.8f * h;
  if (s > 4.5f) {
    band(y5);
    Text(390, 2, ipc::kPaleYellow, 0.1f, y5, 0);
  }
  if (s > 5.0f) time(static_cast<int32_t>(sum), false, y5);
  if (s > 5.5f) {
    band(y6);
    Text(389, 2, ipc::kPaleYellow, 0.1f, y6, 0);
  }
  // The total is the sender's own value, not the sum printed above it, so the two can differ.
  if (s > 6.0f) time(stop.mTotal, false, y6);
}

// The record's mode selects the step, while the figures come live from the pit-stop link. Without
// the link, or when the stop is not active, the page stays empty, header included.
void INFOPANELRENDER::DrawPitStopGuidancePage() {
  InfoPanelPitStop stop = {};
  if (!gInfoPanelLinks.mPitStop || !gInfoPanelLinks.mPitStop(&stop) || !stop.mActive) return;
  const int32_t page = mCurrent.mMode;
  const float h512 = LineHeight(2) / 512.0f;
  const float iconY = 0.7f - 0.01953125f - h512;
  // A guidance line flashes over the caption band, with the pad button that answers it (if any).
  const auto guidance = [&](int32_t text, const int32_t(*icons)[6], float iconX) {
    Text(text, 0, FastBright() ? ipc::kRed : ipc::kDarkRed, 0.5f, 0.55f, 1, 2);
    // The icon appears only in the bright phase, so it blinks together with the caption. It is
    // left out when player 1 uses a wheel.
    if (icons && FastBright() && !WheelOnPlayer1()) DrawPadIcon(iconX, iconY, ConfigIcon(*icons), ipc::kWhite, 0);
    DrawCaptionBand();
  };
  int32_t subtitle = -1;
  switch (page) {
    case 2:
      DrawPitSpeedPage(2, 200.0f, stop);
      subtitle = 322;
      break;
    case 4:
      DrawPitSpeedPage(4, 100.0f, stop);
      subtitle = 323;
      break;
    case 6: {
      const bool left = gInfoPanelLinks.mPitsOnLeft && gInfoPanelLinks.mPitsOnLeft();
      // The word for the pit side goes into text parameter 7 before the guidance line is drawn.
      // Moving this below the call would leave that line with whatever the parameter held before.
      SetTextParamWide(7, GetLocaleString(left ? 332 : 333));
      guidance(330, nullptr, 0.0f);
      subtitle = 324;
      break;
    }
    case 9:
      guidance(329, &kShoulderIcons, 0.46875f);
      subtitle = 325;
      break;
    case 11:
      guidance(328, &kLastIcons, 0.484375f);
      subtitle = 326;
      break;
    case 12:
      DrawPitSummary(stop);
      subtitle = 372;
      break;
    default:
      break;
  }
  // Pages without a case of their own still get the header, with subtitle -1. Page 13 alone has
  // none.
  if (page != 13) DrawHeader(331, subtitle);
  const bool promptBar = gInfoPanelLinks.mPromptBar && gInfoPanelLinks.mPromptBar();
  if (promptBar && page != 2 && page != 5) DrawBlinkPromptPage();
}

// Title, lap-sheet, challenge and award pages.

void INFOPANELRENDER::DrawTitleCardPage() {
  // An unset link counts as 1, which shows the card. A switch of 0 hides it unless the session
  // type is 0.
  const int32_t titleSwitch = gInfoPanelLinks.mSessionTitleSwitch ? gInfoPanelLinks.mSessionTitleSwitch() : 1;
  if (titleSwitch == 0 && OSDSettingS32("SessionType", 0) != 0) return;
  DrawLogo(0.2f, 0.6609375f);
  DrawBand(0.2f, 0.7f, 0.9f, 0.871875f, ipc::kTranslucentBlack, 0);
  // The rule lies exactly halfway down the band (0.7 to 0.871875). It is 4 pixels thick, so the
  // title ends 2 pixels above its centre and the second line starts 2 pixels below.
  const float rule = 0.7859375f, lh = LineHeight(1) / H();
  const int32_t title = mCurrent.mTextA;
  Text(title, 1, ipc::kWhite, 0.55f, rule - 2.0f / H() - lh, 1);
  if (mpPlain)
    OSDSubmitRect(mBoxMaterial, 0.35f * W(), rule * H() - 2.0f, 0.75f * W(), rule * H() + 2.0f, 0, 0, 4096, 4096,
                  ipc::kWhite);
  int32_t second = mCurrent.mTextB;
  if (!DemoRace()) {
    // Only these titles offer the confirm prompt. In a demo race no title does, and the second
    // line is replaced by text 257, which the demo bar also uses.
    if (title == 237 || title == 243 || title == 242 || title == 238 || title == 117) {
      DrawPadIcon(0.9f, 0.854f, ConfirmIcon(), ipc::kWhite, 0);
      Text(71, 1, ipc::kYellow, 0.89f, 0.87f, 2);
    }
  } else {
    second = 257;
  }
  Text(second, 1, ipc::kWhite, 0.55f, rule + 2.0f / H(), 1);
}

namespace {
// Three sector times in ms, where 0 means the sector has no time. Sum adds whatever is present, so
// it is a real lap time only when Complete holds.
struct Lap {
  int32_t s[3];
  int32_t Sum() const { return s[0] + s[1] + s[2]; }
  bool Complete() const { return s[0] != 0 && s[1] != 0 && s[2] != 0; }
};
}  // namespace

// Prints rows first to last - 1 of the lap table: three sectors, then the total. Rows are placed
// relative to first, so a partly revealed table still starts at y0.
static void DrawLapRows(INFOPANELRENDER& p, float labelX, float col1, float col2, float y0, int32_t first, int32_t last,
                        const Lap& a, const Lap& b, bool comparison) {
  const float h = p.LineHeight(2) / H();
  static constexpr int32_t kLabels[4] = {66, 67, 68, 69};
  for (int32_t row = first; row < last; ++row) {
    const float y = y0 + 1.2f * h * static_cast<float>(row - first);
    p.DrawRowBand(labelX, y);
    p.Text(kLabels[row], 2, ipc::kYellow, labelX, y, 2);
    char text[32];
    // For a lap of 31000, 32500 and 0 the comparison page passes 0 and shows dashes, since a
    // partial total would look like a faster lap. The lap sheet prints the partial sum of 63500
    // ms.
    const int32_t va = row < 3 ? a.s[row] : (comparison && !a.Complete() ? 0 : a.Sum());
    p.FormatLapTime(text, sizeof text, va);
    p.Print(2, ipc::kWhite, col1, y, 0, text);
    // On the lap sheet the second column stays blank in every row until lap B has its last sector.
    if (!comparison && b.s[2] == 0) continue;
    const int32_t vb = row < 3 ? b.s[row] : (comparison && !b.Complete() ? 0 : b.Sum());
    p.FormatLapTime(text, sizeof text, vb);
    p.Print(2, ipc::kWhite, col2, y, 0, text);
  }
}

void INFOPANELRENDER::DrawDriverLapsPage() {
  DrawHeader(mCurrent.mTextA, 60);
  const auto sheet = PanelBody<PanelLapSheetRecord>();
  const int32_t car = sheet.mCar;
  const float h = LineHeight(2) / H();
  float y = 0.31f;
  Text(61, 2, ipc::kYellow, 0.2f, y, 2);
  DrawRowBand(0.2f, y);
  Print(2, ipc::kWhite, 0.2f + 1.5f * h, y, 0, DriverName(car));
  y += 1.2f * h;
  Text(63, 2, ipc::kYellow, 0.2f, y, 2);
  DrawRowBand(0.2f, y);
  Print(2, ipc::kWhite, 0.2f + 1.5f * h, y, 0, TeamName(car));
  DrawTyreLogo(0.55f, y, Supplier(car));
  // A double step leaves one blank line between the driver's details and the lap table.
  y += 2.4f * h;
  Text(65, 2, ipc::kYellow, 0.2f + 1.5f * h, y, 0);
  Text(70, 2, ipc::kYellow, 0.55f, y, 0);
  y += 1.2f * h;
  const Lap a = {{sheet.mLapA[0], sheet.mLapA[1], sheet.mLapA[2]}};
  const Lap b = {{sheet.mLapB[0], sheet.mLapB[1], sheet.mLapB[2]}};
  // The table follows the record's clock, so its rows appear one at a time and the sequence
  // restarts every 4 s. The comparison page passes 0 and 4 instead and is always complete.
  const auto [first, last] = CyclingRows(Clock());
  DrawLapRows(*this, 0.2f, 0.2f + 1.5f * h, 0.55f, y, first, last, a, b, false);
  DrawFooter(71, ConfirmIcon());
}

void INFOPANELRENDER::DrawLapComparisonPage() {
  DrawHeader(mCurrent.mTextA, 60);
  const float h = LineHeight(2) / H();
  const auto sheet = PanelBody<PanelLapSheetRecord>();
  const Lap a = {{sheet.mLapA[0], sheet.mLapA[1], sheet.mLapA[2]}};
  const Lap b = {{sheet.mLapB[0], sheet.mLapB[1], sheet.mLapB[2]}};
  float y = 0.31f;
  Text(61, 2, ipc::kYellow, 0.3f, y, 2);
  DrawRowBand(0.3f, y);
  Print(2, ipc::kWhite, 0.3f + 1.5f * h, y, 0, DriverName(sheet.mCar));
  y += 1.2f * h;
  // The second driver is named only when lap B has some time. The step below is taken either way,
  // so the table does not move when the name appears.
  if (b.Sum() != 0) {
    Text(62, 2, ipc::kYellow, 0.3f, y, 2);
    DrawRowBand(0.3f, y);
    Print(2, ipc::kWhite, 0.3f + 1.5f * h, y, 0, DriverName(sheet.mSecondCar));
  }
  y += 2.4f * h;
  // Lap A stands under text 72 and lap B under 65, whereas the lap sheet puts lap A under 65.
  // Check the captions of both pages when changing what the sender puts in either lap.
  Text(72, 2, ipc::kYellow, 0.3f + 1.5f * h, y, 0);
  Text(65, 2, ipc::kYellow, 0.6f, y, 0);
  y += 1.2f * h;
  DrawLapRows(*this, 0.3f, 0.3f + 1.5f * h, 0.6f, y, 0, 4, a, b, true);
  DrawFooter(71, ConfirmIcon());
}

namespace {
// An index outside the table gives title 0, and a level other than 0 or 1 gives subtitle -1, so
// values from the record cannot read past the arrays.
int32_t ChallengeTitle(int32_t index) { return index >= 0 && index < 14 ? kChallengeTitles[index] : 0; }
int32_t ChallengeSubtitle(int32_t level) { return level >= 0 && level < 2 ? kChallengeSubtitles[level] : -1; }
}  // namespace

void INFOPANELRENDER::DrawChallengeTitlePage() {
  const auto c = PanelBody<PanelChallengeRecord>();
  DrawWideHeader(ChallengeTitle(c.mChallenge), ChallengeSubtitle(c.mLevel));
}

// The rows of the targets; the challenge's target kind and rules are not read by the display, so
// the caption column shows "-" and the rule lines are left out.
void INFOPANELRENDER::DrawChallengeResultPage() {
  const auto c = PanelBody<PanelChallengeRecord>();
  DrawWideHeader(ChallengeTitle(c.mChallenge), ChallengeSubtitle(c.mLevel));
  const float h = LineHeight(2) / H();
  Text(103, 2, ipc::kPaleYellow, 0.275f, 0.31f, 0);
  Text(69, 2, ipc::kPaleYellow, 0.6f, 0.31f, 0);
  static constexpr uint32_t kRowColours[4] = {0x80408080, 0x80606060, 0x80103B68, 0x80103B68};
  // The last two rows share the third target. The fourth prints it with a plus sign, standing for
  // times beyond that target.
  const int32_t times[4] = {c.mTargets[0], c.mTargets[1], c.mTargets[2], c.mTargets[2]};
  const auto [first, last] = CyclingRows(Clock());
  for (int32_t row = first; row < last; ++row) {
    const float y = 0.31f + 1.2f * h * static_cast<float>(row - first + 1);
    DrawRowBand(0.2f, y);
    if (row == 0) Text(297, 2, ipc::kPaleYellow, 0.25f, y, 2);
    Print(2, kRowColours[row], 0.275f, y, 0, "-");
    char time[32], text[40];
    FormatLapTime(time, sizeof time, times[row]);
    std::snprintf(text, sizeof text, row == 3 ? "%s+" : "%s", time);
    Print(2, kRowColours[row], 0.6f, y, 0, text);
  }
  Text(38, 2, ipc::kPaleYellow, 0.25f, 0.59125f, 2);
  DrawFooter(71, ConfirmIcon());
}

void INFOPANELRENDER::DrawChallengeSummaryPage() {
  const auto c = PanelBody<PanelChallengeRecord>();
  DrawWideHeader(ChallengeTitle(c.mChallenge), ChallengeSubtitle(c.mLevel));
  const float h = LineHeight(2) / H();
  const float left = 0.15f + h / 2.0f, right = 0.88f - h / 2.0f;
  const int32_t outcome = c.mOutcome, m = c.mResultCode;
  float y = 0.31f;
  auto band = [&](float yy) { DrawBand(0.15f, yy - 0.1f * h, 0.88f, yy + h, ipc::kTranslucentBlack, 0); };
  // A failure shows the result and its reason, without a time. Result code 6 is the exception: it
  // takes the other branch, which can show a time and still ends with the red text 303.
  if (outcome == 0 && m != 6) {
    // Both reds have the same hue; only the alpha falls, from 0x80 to 0x20, when the record asks
    // for the dim state.
    const uint32_t red = c.mDim != 0 ? 0x20000080u : ipc::kRed;
    band(y);
    Text(372, 2, ipc::kPaleYellow, left, y, 0);
    Text(303, 2, red, right, y, 2);
    y += 1.2f * h;
    band(y);
    Text(307, 2, ipc::kPaleYellow, left, y, 0);
    if (m >= 0 && m < 16) Text(kFailureCaptions[m], 2, ipc::kWhite, right, y, 2);
  } else {
    // Codes 1 to 3 name a medal. Code 4 passes the range test but has the name -1, so its line is
    // left out.
    if (outcome == 1 && m != 0 && m > 0 && m < 5 && kMedalNames[m] >= 0) {
      band(y);
      Text(296, 2, ipc::kPaleYellow, left, y, 0);
      Text(kMedalNames[m], 2, kMedalColours[m], right, y, 2);
      y += 1.2f * h;
    }
    // Optional lines move y only when they are drawn, so the remaining lines close up. With no
    // medal and a time of 0 the result is the first line.
    if (const int32_t t = c.mTime; t != 0) {
      band(y);
      Text(306, 2, ipc::kPaleYellow, left, y, 0);
      char text[32];
      FormatLapTime(text, sizeof text, t);
      Print(2, ipc::kWhite, right, y, 2, text);
      y += 1.2f * h;
    }
    band(y);
    Text(372, 2, ipc::kPaleYellow, left, y, 0);
    Text(outcome == 1 ? 297 : 303, 2, outcome == 1 ? ipc::kWhite : ipc::kRed, right, y, 2);
  }
  DrawFooter(71, ConfirmIcon());
}

namespace {
// The record carries only the array's address, so copying the record does not copy the flags. The
// sender must keep the array alive while the page is shown; a null address makes both award pages
// skip their lists.
const int32_t* FlagArray(const INFOPANELRENDER& p) {
  return Addr32<const int32_t>::FromRaw(p.PanelBody<PanelCardListRecord>().mFlags).Get();
}
int32_t FlagCount(const INFOPANELRENDER& p) { return p.PanelBody<PanelCardListRecord>().mFlagCount; }
}  // namespace

void INFOPANELRENDER::DrawCardAwardsPage() {
  DrawHeader(mCurrent.mTextA, mCurrent.mTextB);
  const int32_t* flags = FlagArray(*this);
  const float line = LineHeight(2) / H() * (RegionTextWord ? 3.6f : 3.0f);
  const int32_t wanted = std::min(FlagCount(*this), kMaxCardsShown);
  float y = 0.3f;
  // Stops at the end of the array, or once the wanted number is drawn, whichever comes first. A
  // count larger than the number of set flags therefore just yields fewer cards.
  for (int32_t k = 0, drawn = 0; flags && k < kCardFlagEntries && drawn < wanted; ++k) {
    if (flags[k] != 1) continue;
    ++drawn;
    // Grades vary fastest, then the six kinds. Entry 22 has grade 1 and, from 22 / 3 = 7, kind 1,
    // so it uses card textures 1 and 4 and texts 299 and 3.
    const int32_t grade = k % 3, kind = (k / 3) % 6;
    DrawBand(0.27f, y, 0.9f, y + 68.0f / H(), ipc::kTranslucentBlack, 0);
    // Three images are stacked in the same place: the grade, the kind tinted with the card colour,
    // and the last texture on top. Changing the order would cover the upper layers.
    DrawCardImage(0.27f, y, grade, ipc::kWhite);
    DrawCardImage(0.27f, y, 3 + kind, mCardColour);
    DrawCardImage(0.27f, y, kCardTextureCount - 1, ipc::kWhite);
    Text(298 + grade, 2, kGradeColours[grade], 0.9f, y, 2);
    Text(2 + kind, 2, ipc::kCyan, 0.9f, y + LineHeight(2) / H(), 2);
    y += line;
  }
  DrawFooter(71, ConfirmIcon());
}

void INFOPANELRENDER::DrawUnlocksPage() {
  DrawHeader(mCurrent.mTextA, mCurrent.mTextB);
  const int32_t* flags = FlagArray(*this);
  const int32_t wanted = FlagCount(*this);
  float y = 0.3f;
  // Only entries equal to 1 count. Unlike the card page there is no cap on the rows, so the
  // sender's count decides how far down the list runs.
  for (int32_t k = 0, drawn = 0; flags && k < kUnlockFlagEntries && drawn < wanted; ++k) {
    if (flags[k] != 1) continue;
    ++drawn;
    float x0 = 0, y0 = 0, w = 0, h = 0;
    // Each row takes the measured height of its text, so an entry of several lines gets a taller
    // band. Without a loaded locale h stays 0, the band has no height and y does not advance.
    if (const uint16_t* text = gpCurrentLocaleText ? GetLocaleString(11 + k) : nullptr)
      FONT::GetWideTextBlockExtent(&mFonts[2], text, &x0, &y0, &w, &h);
    DrawBand(0.10625f, y, 0.9f, y + h / 1024.0f, ipc::kTranslucentBlack, 0);
    Text(11 + k, 2, ipc::kWhite, 0.10625f, y, 0);
    y += h * 1.1f / 1024.0f;
  }
  DrawFooter(71, ConfirmIcon());
}
