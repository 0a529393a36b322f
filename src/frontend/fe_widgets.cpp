/*
 * Builds the frontend's shared widgets from element trees and animates them by counting frames.
 * The setters mostly record a wanted value; the Update functions step the shown value towards it
 * and send the result to the elements as messages. Hints, ticker and logo draw themselves at the
 * end of their update, whereas the menu leaves drawing to the tree its parent belongs to. The
 * functions offered to other files accept a null widget and then do nothing.
 */
#include "frontend/fe_widgets.h"

#include <cmath>

#include "core/debug_output.h"
#include "frontend/fe_alloc.h"
#include "frontend/fe_element.h"
#include "frontend/fe_font.h"
#include "frontend/fe_movie_controller.h"
#include "frontend/fe_picture_names.h"
#include "frontend/fe_screen.h"
#include "frontend/fe_sound.h"

FESharedWidgets gFEWidgets;

namespace {

constexpr uint32_t kBarColour = 0xE0E0FF;
constexpr int32_t kRowDim = 0x606060, kRowBright = 0x808080, kRowStep = 0x101010;
constexpr int32_t kBarMoveSteps = 3;
constexpr int32_t kArrowStep = 8;
constexpr int32_t kHintLayer = 55, kHintDepth = 0x40014000, kHintFlags = kFEFlagHalfRate | kFEFlagAnimateOnce;
constexpr int32_t kHintStep = 16;
constexpr int32_t kTickerLayer = 53, kTickerRestX = 426, kTickerSpeed = 2, kTickerStep = 8;
constexpr int32_t kLogoFrames = 82, kLogoFirstWait = 250, kLogoPause = 500, kLogoLastStep = 163, kLogoMidStep = 86;
constexpr int32_t kLogoMidWait = 10;
constexpr float kLogoWidthScale = 1.3333334f;
constexpr const char* kSplashNames[kFESplashCount] = {nullptr,           "gfx/SPLASH/MAIN",  "gfx/SPLASH/TRAKSEL2",
                                                      "gfx/SPLASH/CARS", "gfx/SPLASH/EXTRA", nullptr};

intptr_t Msg(FEElement* e, int32_t m, intptr_t a = 0, intptr_t b = 0) { return SendElementMessage(e, m, a, b); }
// Moves by at most step and stops on the target: 120 towards 128 by 16 gives 128, not 136.
int32_t StepToward(int32_t v, int32_t target, int32_t step) {
  return v < target ? (v + step > target ? target : v + step) : (v - step < target ? target : v - step);
}
// Checked against mCapacity, not mCount, so rows hidden by a lower count can still be written.
bool RowOutOfRange(const FESelector* s, int32_t row, const char* message) {
  if (row >= 0 && row < s->mCapacity) return false;
  DebugPrintf("%s", message);
  return true;
}
bool Disabled(FEElement* row) { return Msg(row, FEMSG_GETFLAGS) & kFERowDisabled; }

// First row of the window for a row index followed, limited to the list.
int32_t WindowFirst(const FESelector* s, int32_t followed, int32_t visible) {
  // Centres the followed row, then limits the window. With 30 rows of height 20 in a height of
  // 200, 10 are visible: following row 12 gives 7, row 28 gives 20 instead of 23, and row 2 gives
  // 0 instead of -3. The clamp to 0 comes last so a list shorter than the window starts at its
  // first row.
  int32_t first = followed - (s->mHeight / 2) / s->mRowHeight;
  if (first + visible > s->mCount) first = s->mCount - visible;
  return first < 0 ? 0 : first;
}

// A widget of one element tree goes with its tree.
template <typename T>
void DestroyWidget(T* w, FEElement* T::*tree) {
  if (!w) return;
  DestroyElement(w->*tree);
  FEFree(w);
}

// Has to follow a change of text, position or icon size, as it measures the label afresh. A 60
// wide label under a 24 wide icon at x 100 goes to 82.
void CentreLabel(FEButtonHint* h) {
  const auto w = static_cast<int32_t>(Msg(h->mpLabel, FEMSG_GETW));
  Msg(h->mpLabel, FEMSG_SETPOS, h->mX + (h->mIconW - w) / 2, h->mY + h->mIconH + 4);
}

}  // namespace

// Makes the bar, the rows and the four arrows, and lays them out once. The ids end at -1, and at
// most kFESelectorRows rows are made; a null ids gives an empty menu. Rows and side arrows are
// children of the bar, the up and down arrows children of parent. The result is null when an
// element could not be made or the row height is not positive.
FESelector* CreateMenuWidget(FEElement* parent, int32_t x, int32_t y, int32_t w, int32_t height, const int32_t* ids,
                             FEFont* font) {
  auto* s = FENew<FESelector>();
  if (!s) return nullptr;
  s->mX = x;
  s->mY = y;
  s->mW = w;
  s->mHeight = height;
  s->mActive = s->mBarShown = s->mArrowsEnabled = s->mFirstLayout = 1;
  s->mLeftPadding = 18;
  s->mRightPadding = 24;
  s->mFade = s->mFadeTarget = 1.0f;
  for (int32_t& c : s->mRowColour) c = kRowDim;
  s->mRowHeight = FEFontLineHeight(font) + 1;
  bool ok = true;
  s->mpBar = CreateThemedImageElement(parent, 0, 0, w, s->mRowHeight, kFEFlagBevelled, -1);
  ok = s->mpBar != nullptr;
  Msg(s->mpBar, FEMSG_SETCOLOUR, kBarColour);
  int32_t rows = 0;
  for (; ok && ids && ids[rows] != -1 && rows < kFESelectorRows; ++rows) {
    s->mpRows[rows] = CreateClippedTextBox(s->mpBar, 0, 0, x, y, kFEScreenWidth, y + height, ids[rows], font, 0, -1);
    ok = s->mpRows[rows] != nullptr;
  }
  const int32_t ax = x + w / 4 - 8;
  auto arrow = [&](FEElement* under, const char* name, int32_t ay) {
    FEElement* e = CreateImageElement(under, name, ax, ay, 16, 16, kFEFlagAspectAdjusted, -1);
    ok = ok && e;
    return e;
  };
  s->mpUp = arrow(parent, "New/Buttons/Direction_Button_Up", y - 20);
  s->mpDown = arrow(parent, "New/Buttons/Direction_Button_Down", y + height + 4);
  s->mpRight = arrow(s->mpBar, "New/Buttons/Direction_Button_Right", y);
  s->mpLeft = arrow(s->mpBar, "New/Buttons/Direction_Button_Left", y);
  s->mCount = s->mCapacity = rows;
  if (!ok || s->mRowHeight <= 0) {
    DestroyMenuWidget(s);
    return nullptr;
  }
  UpdateMenuWidget(s);
  return s;
}

// Lays out the menu for this frame from the current state, then steps colours, alphas, fade, bar
// and scroll for the next one. mScroll trails mCurrent in fractions of a row; first is the window
// for mScroll, while targetFirst is the window for mCurrent, where the list will come to rest.
void UpdateMenuWidget(FESelector* s) {
  if (!s || s->mRowHeight <= 0) return;
  const int32_t rh = s->mRowHeight;
  const int32_t visible = s->mHeight / rh;
  int32_t first = WindowFirst(s, static_cast<int32_t>(s->mScroll), visible);
  // A difference means the window was limited at an end of the list, where it cannot scroll.
  // Putting mScroll on a whole row makes e below 0, so the rows are not shifted.
  if (first != static_cast<int32_t>(s->mScroll) - (s->mHeight / 2) / rh) s->mScroll = static_cast<float>(s->mCurrent);
  int32_t targetFirst = WindowFirst(s, s->mCurrent, visible);
  // Rows outside the window or beyond mCount stay hidden by this; the loop below gives the visible
  // ones their alpha back.
  for (int i = 0; i < s->mCapacity; ++i) Msg(s->mpRows[i], FEMSG_SETALPHA, 0);
  if (!s->mActive) {
    for (FEElement* e : {s->mpBar, s->mpUp, s->mpDown}) Msg(e, FEMSG_SETALPHA, 0);
    return;
  }
  if (!s->mArrowsEnabled) {
    Msg(s->mpUp, FEMSG_SETALPHA, 0);
    Msg(s->mpDown, FEMSG_SETALPHA, 0);
  }
  Msg(s->mpBar, FEMSG_SETALPHA, s->mBarShown ? static_cast<int32_t>(s->mFade * 128.0f) : 0);
  int32_t top = 0, e = 0;
  bool wantUp = false, wantDown = false;
  if (s->mHeight >= rh * s->mCount) {
    first = targetFirst = 0;
    top = (s->mHeight - rh * s->mCount) / 4;
  } else {
    // The shift is the fraction of mScroll in pixels, upwards: at 12.25 with rows of 20 it is 15 -
    // 20 = -5.
    e = static_cast<int32_t>((1.0f - (s->mScroll - std::floor(s->mScroll))) * static_cast<float>(rh)) - rh;
    wantDown = first + visible < s->mCount;
    wantUp = first > 0;
  }
  // The bar's target: where the current row will rest.
  FEElement* cur = s->mCurrent < s->mCapacity ? s->mpRows[s->mCurrent] : nullptr;
  const auto textW = static_cast<int32_t>(Msg(cur, FEMSG_GETW));
  FEBarRect t;
  t.mX = s->mX - s->mLeftPadding - 12;
  // Aims at the resting window rather than the moving one; otherwise the target would change as
  // the list scrolls and restart the bar's move.
  t.mY = s->mY + top + rh * (s->mCurrent - targetFirst) - 3;
  t.mW = s->mLeftPadding + textW + s->mRightPadding + 24;
  t.mH = rh;
  t.mRightArrowX = s->mX + textW + (cur ? s->mRightArrowOffset[s->mCurrent] : 0) + 5;
  t.mArrowAlpha = cur && s->mToggle[s->mCurrent] && !Disabled(cur) ? 128 : 0;
  const bool moved = t.mX != s->mBarTarget.mX || t.mY != s->mBarTarget.mY || t.mW != s->mBarTarget.mW ||
                     t.mRightArrowX != s->mBarTarget.mRightArrowX || t.mArrowAlpha != s->mBarTarget.mArrowAlpha;
  if (s->mFirstLayout) {
    s->mBarTarget = s->mBarCurrent = s->mBarStart = t;
    s->mBarSteps = 0;
    s->mFirstLayout = 0;
  } else if (moved || s->mDirty) {
    // Starting from where the bar is now keeps an interrupted move from jumping.
    s->mBarStart = s->mBarCurrent;
    s->mBarTarget = t;
    s->mBarSteps = kBarMoveSteps;
  }
  // Rows in the window, top down.
  for (int32_t i = first, k = 0; i < s->mCount && k <= visible; ++i, ++k) {
    FEElement* row = s->mpRows[i];
    const int32_t ry = s->mY + top + e + rh * k;
    Msg(row, FEMSG_SETPOS, s->mX, ry);
    Msg(row, FEMSG_SETCOLOUR, s->mRowColour[i]);
    int32_t c = 128;
    // The rows at the two ends share the brightness: with a shift of -5 in 20 the first gets 96
    // and the one at the bottom edge 32. Without a shift the row at k == visible gets 0.
    if (k == 0 && e != 0) c = (e + rh) * 128 / rh;
    if (k == visible) c = 128 - (e + rh) * 128 / rh;
    int32_t a = static_cast<int32_t>(s->mFade * static_cast<float>(c));
    if (Disabled(row)) a /= 2;
    Msg(row, FEMSG_SETALPHA, a);
    if (i == s->mCurrent) {
      const FEBarRect& b = s->mBarCurrent;
      Msg(s->mpBar, FEMSG_SETPOS, b.mX, b.mY);
      Msg(s->mpBar, FEMSG_SETSIZE, b.mW, b.mH);
      const int32_t ay = b.mY + rh / 2 - 8;
      Msg(s->mpLeft, FEMSG_SETPOS, s->mLeftArrowX[i] + s->mX - 15, ay);
      Msg(s->mpRight, FEMSG_SETPOS, b.mRightArrowX, ay);
      Msg(s->mpLeft, FEMSG_SETALPHA, b.mArrowAlpha);
      Msg(s->mpRight, FEMSG_SETALPHA, b.mArrowAlpha);
    }
  }
  // The channels are equal in both colours and in the step, so stepping the packed value moves
  // them together: 0x606060, 0x707070, 0x808080.
  for (int i = 0; i < s->mCapacity; ++i)
    s->mRowColour[i] = i == s->mCurrent ? StepToward(s->mRowColour[i], kRowBright, kRowStep)
                                        : StepToward(s->mRowColour[i], kRowDim, kRowStep);
  s->mUpAlpha = StepToward(s->mUpAlpha, wantUp ? 128 : 0, kArrowStep);
  s->mDownAlpha = StepToward(s->mDownAlpha, wantDown ? 128 : 0, kArrowStep);
  if (s->mArrowsEnabled) {
    Msg(s->mpUp, FEMSG_SETALPHA, static_cast<int32_t>(static_cast<float>(s->mUpAlpha) * s->mFade));
    Msg(s->mpDown, FEMSG_SETALPHA, static_cast<int32_t>(static_cast<float>(s->mDownAlpha) * s->mFade));
  }
  if (s->mFade < s->mFadeTarget)
    s->mFade = std::fmin(s->mFade + 0.1f, s->mFadeTarget);
  else if (s->mFade > s->mFadeTarget)
    s->mFade = std::fmax(s->mFade - 0.1f, s->mFadeTarget);
  if (s->mBarSteps > 0) {
    const int32_t k = --s->mBarSteps;
    int32_t* cur2 = &s->mBarCurrent.mX;
    const int32_t* tgt = &s->mBarTarget.mX;
    const int32_t* st = &s->mBarStart.mX;
    // k runs 2, 1, 0, so a value going from 0 to 90 passes 30 and 60 and lands exactly on 90.
    for (int f = 0; f < 6; ++f) cur2[f] = tgt[f] + (st[f] - tgt[f]) * k / kBarMoveSteps;
  }
  const auto current = static_cast<float>(s->mCurrent);
  // A third of a row per frame, stopped at mCurrent, so the list comes to rest on a whole row with
  // no shift.
  if (s->mScroll < current)
    s->mScroll = std::fmin(s->mScroll + 1.0f / 3.0f, current);
  else if (s->mScroll > current)
    s->mScroll = std::fmax(s->mScroll - 1.0f / 3.0f, current);
  s->mLastCurrent = s->mCurrent;
  s->mDirty = 0;
}

void DestroyMenuWidget(FESelector* s) {
  if (!s) return;
  DetachElement(s->mpBar);
  DestroyElement(s->mpBar);
  FEFree(s);
}

void SelectorPrevious(FESelector* s, bool wrap) {
  if (!s || s->mCount <= 0) return;
  const int32_t before = s->mCurrent;
  s->mCurrent = s->mCurrent - 1 < 0 ? (wrap ? s->mCount - 1 : 0) : s->mCurrent - 1;
  // Silent when nothing moved: at the first row without wrap, or in a list of one row.
  if (s->mCurrent != before) PlayFESound(10);
}

void SelectorNext(FESelector* s, bool wrap) {
  if (!s || s->mCount <= 0) return;
  const int32_t before = s->mCurrent;
  s->mCurrent = s->mCurrent + 1 >= s->mCount ? (wrap ? 0 : s->mCount - 1) : s->mCurrent + 1;
  if (s->mCurrent != before) PlayFESound(11);
}

int32_t SelectorSetCurrent(FESelector* s, int32_t row) {
  if (!s) return 0;
  if (row >= 0 && row < s->mCount) {
    s->mCurrent = row;
    return 1;
  }
  s->mCurrent = 0;
  return 0;
}

void SelectorSetCount(FESelector* s, int32_t n) {
  if (!s) return;
  // Limited to the rows made. A current row past the new end moves to the last one: current 5 with
  // a new count of 3 becomes 2, and a count of 0 puts it at 0.
  s->mCount = n < s->mCapacity ? (n < 0 ? 0 : n) : s->mCapacity;
  if (s->mCurrent > s->mCount - 1) s->mCurrent = s->mCount > 0 ? s->mCount - 1 : 0;
}

void FESelector::SetItemText(int32_t row, int32_t stringId) {
  if (RowOutOfRange(this, row, "FESelector::SetItemText Item index out of range!\n")) return;
  Msg(mpRows[row], FEMSG_SETTEXT, stringId);
  // The bar's width comes from the current row's text, so a new text there has to start a bar
  // move.
  if (row == mCurrent) mDirty = 1;
}

intptr_t FESelector::SendCommand(int32_t row, int32_t message, intptr_t a, intptr_t b) {
  if (RowOutOfRange(this, row, "FESelector::SendCommand Item index out of range!\n")) return 0;
  return Msg(mpRows[row], message, a, b);
}

void FESelector::SetItemToggle(int32_t row, int32_t value) {
  if (RowOutOfRange(this, row, "FESelector::SetItemToggle Item index out of range!\n")) return;
  if (mToggle[row] != value) mDirty = 1;
  mToggle[row] = value;
}

// Button hints.
FEButtonHint* CreateButtonHint(int32_t x, int32_t y, const char* icon, int32_t frames, int32_t label, FEFont* font,
                               int32_t iconW, int32_t iconH) {
  auto* h = FENew<FEButtonHint>();
  if (!h) return nullptr;
  h->mX = x;
  h->mY = y;
  h->mIconW = iconW;
  h->mIconH = iconH;
  h->mpIcon = CreateImageFramesElement(nullptr, icon, frames, x, y, iconW, iconH, kHintFlags, kHintLayer);
  Msg(h->mpIcon, FEMSG_SETDEPTH, kHintDepth);
  // The label hangs from the icon, so drawing or destroying the icon takes it along.
  h->mpLabel = CreateTextElement(h->mpIcon, x, y + iconH + 4, label, font, 0, kHintLayer);
  Msg(h->mpLabel, FEMSG_SETCOLOUR, 0, kFEColourWhite);
  h->mShownText = h->mWantedText = label;
  h->mHintAlpha = h->mLabelAlpha = kFEAlphaFull;
  h->mVisible = 1;
  if (!h->mpIcon || !h->mpLabel) {
    DestroyButtonHint(h);
    return nullptr;
  }
  CentreLabel(h);
  return h;
}

void UpdateButtonHint(FEButtonHint* h) {
  if (!h) return;
  if (h->mFlash) {
    // Fades the label's flash by 8 in each byte; 0x808080 is gone after 16 frames.
    h->mFlash = h->mFlash > 0x080808 ? h->mFlash - 0x080808 : 0;
    Msg(h->mpLabel, FEMSG_SETCOLOUR, h->mFlash, kFEColourWhite - h->mFlash);
  }
  h->mHintAlpha = StepToward(h->mHintAlpha, h->mVisible ? kFEAlphaFull : 0, kHintStep);
  Msg(h->mpIcon, FEMSG_SETALPHA, h->mHintAlpha);
  // The label fades out, takes the new text at alpha 0, then fades in. Asking for the shown text
  // again during the fade-out fades it back in without a swap.
  if (h->mWantedText != h->mShownText) {
    h->mLabelAlpha = StepToward(h->mLabelAlpha, 0, kHintStep);
    if (h->mLabelAlpha == 0) {
      h->mShownText = h->mWantedText;
      Msg(h->mpLabel, FEMSG_SETTEXT, h->mShownText);
      CentreLabel(h);
    }
  } else {
    h->mLabelAlpha = StepToward(h->mLabelAlpha, kFEAlphaFull, kHintStep);
  }
  // The lower of the two, so the label does not stay behind when the icon fades.
  Msg(h->mpLabel, FEMSG_SETALPHA, h->mLabelAlpha < h->mHintAlpha ? h->mLabelAlpha : h->mHintAlpha);
  Msg(h->mpIcon, FEMSG_DRAW);
}

void DestroyButtonHint(FEButtonHint* h) { DestroyWidget(h, &FEButtonHint::mpIcon); }

void ShowButtonHint(FEButtonHint* h, bool show, bool now) {
  if (!h) return;
  h->mVisible = show ? 1 : 0;
  if (now) {
    h->mHintAlpha = show ? kFEAlphaFull : 0;
    Msg(h->mpIcon, FEMSG_SETALPHA, h->mHintAlpha);
  }
}

void SetButtonHintText(FEButtonHint* h, int32_t id, bool now) {
  if (!h) return;
  h->mWantedText = id;
  if (now) {
    h->mShownText = id;
    Msg(h->mpLabel, FEMSG_SETTEXT, id);
    CentreLabel(h);
  }
}

void SetButtonHintPosition(FEButtonHint* h, int32_t x, int32_t y) {
  if (!h) return;
  h->mX = x;
  h->mY = y;
  Msg(h->mpIcon, FEMSG_SETPOS, x, y);
  CentreLabel(h);
}

void SetButtonHintColours(FEButtonHint* h, uint32_t first, uint32_t second) {
  if (h) Msg(h->mpLabel, FEMSG_SETCOLOUR, first, second);
}

void ScaleButtonHint(FEButtonHint* h, float scale) {
  if (!h) return;
  // Scale 0.75 gives a width of 24 and 0.5625 gives 18; the height is fixed.
  h->mIconW = static_cast<int32_t>(scale * 32.0f);
  h->mIconH = 32;
  Msg(h->mpIcon, FEMSG_SETSIZE, h->mIconW, h->mIconH);
  CentreLabel(h);
}

// Help ticker.
FEHelpTicker* CreateHelpTicker(int32_t y, int32_t leftLimit, int32_t third, int32_t firstText, FEFont* font) {
  auto* t = FENew<FEHelpTicker>();
  if (!t) return nullptr;
  t->mpText = CreateEdgeClippedText(nullptr, third, y, leftLimit, third, firstText, font, 0, kTickerLayer);
  if (!t->mpText) {
    FEFree(t);
    return nullptr;
  }
  t->mX = kTickerRestX;
  t->mY = y;
  t->mLeftLimit = leftLimit;
  t->mRestX = kTickerRestX;
  t->mShownText = t->mWantedText = firstText;
  t->mAlpha = kFEAlphaFull;
  return t;
}

void UpdateHelpTicker(FEHelpTicker* t) {
  if (!t) return;
  if (!t->mScrolling) {
    t->mX = t->mRestX;
  } else {
    t->mX -= kTickerSpeed;
    const auto w = static_cast<int32_t>(Msg(t->mpText, FEMSG_GETW));
    // Once the text's right end is past the limit it starts again at the right screen edge: with a
    // width of 300 and a limit of 80 that happens at x below -220.
    if (t->mX + w < t->mLeftLimit) t->mX = kFEScreenWidth;
  }
  if (t->mWantedText == t->mShownText) {
    t->mAlpha = StepToward(t->mAlpha, kFEAlphaFull, kTickerStep);
  } else {
    t->mAlpha = StepToward(t->mAlpha, 0, kTickerStep);
    if (t->mAlpha == 0) {
      t->mShownText = t->mWantedText;
      Msg(t->mpText, FEMSG_SETTEXT, t->mShownText);
      t->mX = t->mRestX;
    }
  }
  Msg(t->mpText, FEMSG_SETPOS, t->mX, t->mY);
  Msg(t->mpText, FEMSG_SETALPHA, t->mAlpha);
  Msg(t->mpText, FEMSG_DRAW);
}

void DestroyHelpTicker(FEHelpTicker* t) { DestroyWidget(t, &FEHelpTicker::mpText); }

void SetHelpTickerScrolling(FEHelpTicker* t, bool on) {
  if (t) t->mScrolling = on ? 1 : 0;
}

void SetHelpTickerPosition(FEHelpTicker* t, int32_t x, int32_t y) {
  if (!t) return;
  // While the text scrolls, its x belongs to UpdateHelpTicker, and a caller can move it vertically
  // only.
  if (!t->mScrolling) t->mX = x;
  t->mY = y;
}

// Logo animation.
FELogoAnimation* CreateLogoAnimation(int32_t x, int32_t y, int32_t w, int32_t h) {
  auto* l = FENew<FELogoAnimation>();
  if (!l) return nullptr;
  l->mpImage = CreateImageFramesElement(nullptr, "logoanim\\A000", kLogoFrames, x, y,
                                        static_cast<int32_t>(static_cast<float>(w) * kLogoWidthScale), h,
                                        kFEFlagAspectAdjusted, kHintLayer);
  Msg(l->mpImage, FEMSG_SETDEPTH, kHintDepth);
  l->mWait = kLogoFirstWait;
  l->mVisible = 1;
  l->mX = x;
  l->mY = y;
  l->mW = w;
  l->mH = h;
  return l;
}

// Counts steps 0 to 163 and shows frame mStep / 2, so the 82 frames last two steps apiece. It
// waits 250 updates before the first run, 10 at step 86 and 500 after the last step; mHold stops a
// running wait from counting down and skips the middle one.
void UpdateLogoAnimation(FELogoAnimation* l) {
  if (!l) return;
  if (l->mWait > 0) {
    if (l->mHold) {
      l->mPlaying = 1;
    } else {
      l->mPlaying = 0;
      --l->mWait;
    }
  } else {
    if (++l->mStep > kLogoLastStep) {
      l->mStep = 0;
      l->mWait = kLogoPause;
    }
    if (l->mStep == kLogoMidStep && !l->mHold) l->mWait = kLogoMidWait;
  }
  if (l->mVisible) {
    Msg(l->mpImage, FEMSG_SETFRAME, l->mStep / 2);
    Msg(l->mpImage, FEMSG_DRAW);
  }
}

void DestroyLogoAnimation(FELogoAnimation* l) { DestroyWidget(l, &FELogoAnimation::mpImage); }

void SetLogoAnimationPosition(FELogoAnimation* l, int32_t x, int32_t y) {
  if (!l) return;
  l->mX = x;
  l->mY = y;
  Msg(l->mpImage, FEMSG_SETPOS, x, y);
}

void SetLogoAnimationAlpha(FELogoAnimation* l, int32_t alpha) {
  if (l) Msg(l->mpImage, FEMSG_SETALPHA, alpha);
}

// Splash stills.
FESplashStills* CreateSplashStills() {
  auto* s = FENew<FESplashStills>();
  if (!s) return nullptr;
  for (int i = 0; i < kFESplashCount; ++i)
    if (kSplashNames[i]) s->mpStills[i] = CreateImageElement(nullptr, kSplashNames[i], 0, 62, 512, 378, 0, 0);
  return s;
}

void DestroySplashStills(FESplashStills* s) {
  if (!s) return;
  for (FEElement* e : s->mpStills) DestroyElement(e);
  FEFree(s);
}

// Returns 1 when a still was drawn; a movie that is showing, or a movie number without a still,
// gives 0. UpdateFrontend passes the result on to make the screen's themed elements transparent.
int32_t DrawSplashStill(FESplashStills* s, uint32_t colour) {
  const int32_t movie = gFEMovieController.mCurrent;
  if (!s || movie < 0 || movie >= kFESplashCount || !s->mpStills[movie] || gFEMovieController.IsShowing()) return 0;
  Msg(s->mpStills[movie], FEMSG_SETCOLOUR, colour);
  Msg(s->mpStills[movie], FEMSG_DRAW);
  return 1;
}

// Audio level bars.
FEAudioLevelBars* CreateAudioLevelBars(int32_t x, int32_t y, int32_t count, int32_t level) {
  auto* b = FENew<FEAudioLevelBars>();
  if (!b) return nullptr;
  b->mCount = count < 0 ? 0 : (count > kFEAudioBarSegments ? kFEAudioBarSegments : count);
  FEElement* parent = nullptr;
  for (int32_t i = 0; i < b->mCount; ++i) {
    // Each segment is the child of the one before, so drawing or destroying segment 0 reaches the
    // whole row.
    FEElement* c = CreateImageElement(parent, fe_pictures::kAudioSegment, x + 16 * i, y, 24, 26, 0, 54);
    b->mpColours[i] = c;
    b->mpFrames[i] = CreateImageElement(c, fe_pictures::kAudioSegmentFrame, x + 16 * i, y, 24, 26, 0, 54);
    // The colour goes from 128 in all three channels towards a darker blue: with 8 segments, i = 4
    // gives 64, 64 and 80.
    const int32_t rg = 128 - 128 * i / b->mCount, blue = 128 - 96 * i / b->mCount;
    Msg(c, FEMSG_SETCOLOUR, rg | rg << 8 | blue << 16);
    if (c) parent = c;
  }
  SetAudioLevel(b, level);
  return b;
}

void SetAudioLevel(FEAudioLevelBars* b, int32_t level) {
  if (b) b->mLevel = level < 0 ? 0 : (level > b->mCount ? b->mCount : level);
}

void DrawAudioLevelBars(FEAudioLevelBars* b, bool highlighted) {
  if (!b || b->mCount == 0) return;
  for (int32_t i = 0; i < b->mCount; ++i) {
    // Segments from mLevel up are invisible; level 3 lights segments 0 to 2.
    const int32_t a = i < b->mLevel ? (highlighted ? 128 : 96) : 0;
    Msg(b->mpColours[i], FEMSG_SETALPHA, a);
    Msg(b->mpFrames[i], FEMSG_SETALPHA, a);
  }
  Msg(b->mpColours[0], FEMSG_DRAW);
}

void DestroyAudioLevelBars(FEAudioLevelBars* b) {
  if (!b) return;
  DestroyElement(b->mpColours[0]);
  FEFree(b);
}
