/*
 * Runs the frontend a frame at a time: UpdateFrontend takes the pad records, steps the transition,
 * updates the current screen, and draws screen, title and ticker in that order. GotoScreen and
 * GoBackScreen do not change screens themselves; they store a target in gFENav and start the
 * shutter closing, and SwitchScreen swaps the pointers once the bars are shut. The shutter amount
 * places the bars, title and button hints. Screens link themselves into a list when constructed,
 * while gFEScreenSlots gives them fixed numbers by which the history can outlive the objects.
 */
#include "frontend/fe_screen.h"

#include <initializer_list>

#include "core/launcher_args.h"
#include "frontend/demo_setup.h"
#include "frontend/fe_element.h"
#include "frontend/fe_lifecycle.h"
#include "frontend/fe_message_dialog.h"
#include "frontend/fe_pad.h"
#include "frontend/fe_sound.h"
#include "frontend/fe_variables.h"
#include "frontend/fe_widgets.h"

FEScreen* gFEScreenSlots[kFEScreenSlotCount] = {};
FEFurniture gFEFurniture;
FENavigation gFENav;

const uint32_t kFEStyleColours[8] = {0x805020, 0x805020, 0x706253, 0x805020, 0x805020, 0x805020, 0x183c60, 0x3c6018};
const uint32_t kFETeamColours[kFETeamCount] = {0x1e1e71, 0x626262, 0x635244, 0x442600, 0x007f7f, 0x4e5d5c,
                                               0x183014, 0x614000, 0x0e3f7e, 0x33707f, 0x32327f};

namespace {

FEScreen* gScreenList = nullptr;
const FEScreenSet* gpScreenSet = nullptr;

constexpr float kShutterStep = 0.1f;
constexpr float kTitleStep = 0.2f;
constexpr int32_t kBannerStep = 8;
constexpr int32_t kTitleRight = 480, kTitleY = 38;
constexpr float kScale43 = 0.75f, kScale169 = 0.5625f;
constexpr int32_t kTickerStep = 3;
constexpr int32_t kIdleFramesPerSecond = 50;
constexpr int32_t kThemedBits = kFEFlagThemed | kFEFlagBevelled;

bool BannersOffFor(int32_t style) { return style == 1 || style == 2 || style == 6; }

void SetPos(FEElement* e, int32_t x, int32_t y) { SendElementMessage(e, FEMSG_SETPOS, x, y); }
void SetSize(FEElement* e, int32_t w, int32_t h) { SendElementMessage(e, FEMSG_SETSIZE, w, h); }
void SetAlpha(FEElement* e, int32_t a) { SendElementMessage(e, FEMSG_SETALPHA, a); }

// The null test comes first because an empty slot is null too and would otherwise match having no
// current screen.
bool CurrentIs(FEScreenSlot slot) { return gFENav.mpCurrent && gFENav.mpCurrent == gFEScreenSlots[slot]; }

int32_t SlotOf(const FEScreen* s) { return s && s->mpSlot ? static_cast<int32_t>(s->mpSlot - gFEScreenSlots) : -1; }

// The order matters: the text is set, then aligned to end at kTitleRight, and the x read back last
// is the rest position for that text, from which LayOutFurniture and StepTitle work out the slide.
void SetTitle(int32_t id) {
  gFENav.mTitleShown = id;
  FEElement* t = gFEFurniture.mpTitle;
  SendElementMessage(t, FEMSG_SETTEXT, id);
  SendElementMessage(t, FEMSG_ALIGNRIGHT, 0, kTitleRight);
  gFENav.mTitleRest = static_cast<int32_t>(SendElementMessage(t, FEMSG_GETX));
}

int32_t TitleOf(const FEScreen* s) { return s && s->mTitle ? s->mTitle : kFEBlankText; }

// The bars from the shutter amount t (1 shut, 0 open).
void LayOutFurniture(float t) {
  // At t = 1 the upper bar is at y 193 and the lower at 256; at t = 0 they stand at 0 and 440, and
  // at 0.5 at 96 and 348.
  FEFurniture& f = gFEFurniture;
  const bool fade = CurrentIs(kFEScreenScreenOptions) || CurrentIs(kFEScreenLoading);
  // Screens whose bars fade keep them where they stand shut and change only their alpha.
  const float slide = fade ? 1.0f : t;
  const auto top = static_cast<int32_t>(193.0f * slide);
  const auto bottom = static_cast<int32_t>(440.0f - 184.0f * slide);
  SetPos(gFENav.mpActiveTop, 0, top);
  SetPos(f.mpHorizontTop, 0, static_cast<int32_t>(65.0f + 183.0f * slide));
  SetPos(f.mpBottom, 0, bottom);
  const auto low = static_cast<int32_t>(419.0f - 171.0f * slide);
  SetPos(f.mpHorizontRaised, 89, low);
  SetPos(f.mpHorizontLow, 0, low);
  SetSize(f.mpFillerTop, kFEScreenWidth, top);
  SetPos(f.mpFillerBottom, 0, bottom + 32);
  SetSize(f.mpFillerBottom, kFEScreenWidth, kFEScreenHeight - bottom);
  SetPos(f.mpTitle,
         static_cast<int32_t>(static_cast<float>(gFENav.mTitleRest) +
                              static_cast<float>(kFEScreenWidth - gFENav.mTitleRest) * t),
         top + kTitleY);
  SetPos(f.mpVertical, 80, top + 100);
  SetSize(f.mpVertical, 16, bottom - 100 - top);
  SetLogoAnimationPosition(gFEWidgets.mpLogo, 43, top + 2);
  if (CurrentIs(kFEScreenCredits)) SetAlpha(f.mpVertical, static_cast<int32_t>(128.0f * t));
  // The hints: y from the bottom bar, x sliding out sideways; colours fade with the shutter.
  struct HintPlace {
    float mX, mSlide;
  };
  // A hint's x is mX + mSlide * t: the first faded one goes from 404 open to 576 shut, the second
  // from 85 to -64.
  const HintPlace faded[kFEButtonHintCount] = {{404, 172}, {85, -149}, {304, 272}, {184, -248}, {304, 272}};
  const HintPlace slid[kFEButtonHintCount] = {{434, 142}, {55, -119}, {315, 261}, {173, -237}, {315, 261}};
  // t = 1 gives 0x808080; the first colour loses what the second gains, so their sum stays
  // kFEColourWhite.
  const auto g = static_cast<uint32_t>(128.0f * t);
  const uint32_t grey = g | g << 8 | g << 16;
  for (int i = 0; i < kFEButtonHintCount; ++i) {
    const HintPlace& h = fade ? faded[i] : slid[i];
    SetButtonHintPosition(gFEWidgets.mpHints[i], static_cast<int32_t>(h.mX + h.mSlide * t), bottom - (fade ? 104 : 14));
    SetButtonHintColours(gFEWidgets.mpHints[i], kFEColourWhite - grey, grey);
  }
  if (fade) {
    const auto a = static_cast<int32_t>(128.0f * t);
    for (FEElement* e : {gFENav.mpActiveTop, f.mpBottom, f.mpHorizontTop, f.mpHorizontRaised, f.mpHorizontLow,
                         f.mpFillerTop, f.mpFillerBottom, f.mpVertical})
      SetAlpha(e, a);
    SetLogoAnimationAlpha(gFEWidgets.mpLogo, a);
  }
  gFENav.mTickerRise = 0;
}

// Lifts the raised bar while the ticker scrolls and lowers it otherwise, 3 a call. With the
// shutter open, language 0 and the region not Japanese, the bar goes from 419 to 399 and the
// ticker from 426 to 386, twice as far, because y already contains the rise when it is subtracted
// again.
void StepTickerRise() {
  FENavigation& n = gFENav;
  const int32_t limit = gFEJapaneseRegion ? 25 : (gFELanguage == 0 ? 20 : 24);
  n.mTickerScrolling = gFEWidgets.mpTicker && gFEWidgets.mpTicker->mScrolling;
  if (n.mTickerScrolling)
    n.mTickerRise = n.mTickerRise + kTickerStep > limit ? limit : n.mTickerRise + kTickerStep;
  else
    n.mTickerRise = n.mTickerRise - kTickerStep < 0 ? 0 : n.mTickerRise - kTickerStep;
  const float t = n.mShutter;
  const int32_t y = static_cast<int32_t>(419.0f - 163.0f * t) - n.mTickerRise;
  SetPos(gFEFurniture.mpHorizontRaised, 89, y);
  const int32_t below = gFEJapaneseRegion ? 10 : (gFELanguage == 0 ? 7 : 11);
  if (FEHelpTicker* ticker = gFEWidgets.mpTicker) SetHelpTickerPosition(ticker, ticker->mX, y - n.mTickerRise + below);
}

void HideAllBanners() {
  for (int i = 0; i < kFETeamCount; ++i) {
    SetAlpha(gFEFurniture.mpBanners[i], 0);
    gFENav.mBannerFade[i] = 0;
  }
}

// Cross-fades the banners: the theme's own gains 8 a frame and reaches 128 after 16 frames, while
// the others lose 8 until 0. A negative theme matches no banner, so whatever is still up fades
// out.
void StepBanners() {
  FENavigation& n = gFENav;
  bool anyUp = false;
  for (int i = 0; i < kFETeamCount; ++i) {
    if (!n.mBannersEnabled) {
      n.mBannerFade[i] = 0;
      continue;
    }
    int32_t& level = n.mBannerFade[i];
    level = i == n.mTheme ? (level + kBannerStep > 128 ? 128 : level + kBannerStep)
                          : (level - kBannerStep < 0 ? 0 : level - kBannerStep);
    SetAlpha(gFEFurniture.mpBanners[i], level);
    anyUp = anyUp || level > 0;
  }
  if (n.mBannersEnabled && (n.mTheme >= 0 || anyUp)) SendElementMessage(gFEFurniture.mpBannerChain, FEMSG_DRAW);
}

void ApplyThemeColours(bool splashDrawn) {
  FEScreen* s = gFENav.mpCurrent;
  if (!s || !s->mpRoot) return;
  const uint32_t colour = GetThemeColour(s->mStyle);
  for (FEElement* c = s->mpRoot->mpFirstChild; c; c = c->mpNext) {
    const int32_t flags = static_cast<int32_t>(SendElementMessage(c, FEMSG_GETFLAGS));
    // Comparing the two masked bits with one of them selects themed elements that are not
    // bevelled, which leaves out pieces such as the menu widget's bar, with a colour of its own.
    if ((flags & kThemedBits) != kFEFlagThemed) continue;
    SendElementMessage(c, FEMSG_SETCOLOUR, colour);
    SetAlpha(c, splashDrawn ? 0 : 0x80);
  }
}

// A changed title slides out by 0.2 a frame, is replaced when the slide reaches 0, and slides in
// again, about ten frames in all. While the bars move, the position is left to LayOutFurniture.
void StepTitle() {
  FENavigation& n = gFENav;
  const int32_t want = TitleOf(n.mpCurrent);
  if (n.mTitleSlide >= 1.0f && n.mTitleShown == want) {
    SetAlpha(gFEFurniture.mpTitle, kFEAlphaFull);
  } else if (n.mTitleShown != want) {
    n.mTitleSlide -= kTitleStep;
    if (n.mTitleSlide <= 0.0f) {
      n.mTitleSlide = 0.0f;
      SetTitle(want);
    }
  } else {
    n.mTitleSlide = n.mTitleSlide + kTitleStep > 1.0f ? 1.0f : n.mTitleSlide + kTitleStep;
  }
  if (n.mState == FETransition::kIdle) {
    SetPos(gFEFurniture.mpTitle,
           static_cast<int32_t>(kFEScreenWidth + static_cast<float>(n.mTitleRest - kFEScreenWidth) * n.mTitleSlide),
           kTitleY);
    SetAlpha(gFEFurniture.mpTitle, static_cast<int32_t>(128.0f * n.mTitleSlide));
  }
  SendElementMessage(n.mpActiveTop, FEMSG_DRAW);
}

// The shutter amount is left as it is, so a call while the bars are opening at 0.4 closes them
// from 0.4, and a call while they are closing replaces the target. A negative sound is silent.
void Retarget(FEScreen* target, int32_t sound) {
  gFENav.mpNext = target;
  gFENav.mState = FETransition::kClosing;
  gFENav.mTickerScrolling = false;
  SetHelpTickerScrolling(gFEWidgets.mpTicker, false);
  if (sound >= 0) PlayFESound(sound);
}

void RestartIdleTimer() {
  gFENav.mIdleTimer = static_cast<int32_t>(LauncherArguments.LaunchInactivityTimeout) * kIdleFramesPerSecond;
}

// Port 0's record when it may drive the screens this frame.
FEPadRecord* PadEvent() {
  FENavigation& n = gFENav;
  // Screens get no event while the bars close or a switch is pending, so a press then does not
  // reach them.
  if (n.mState != FETransition::kOpening && n.mState != FETransition::kIdle) return nullptr;
  return Port0Event(&gFEMessageDialog);
}

}  // namespace

FEScreen::FEScreen() {
  mpNextScreen = gScreenList;
  if (gScreenList) gScreenList->mpPreviousScreen = this;
  gScreenList = this;
}

FEScreen::~FEScreen() {
  if (mpPreviousScreen) mpPreviousScreen->mpNextScreen = mpNextScreen;
  if (mpNextScreen) mpNextScreen->mpPreviousScreen = mpPreviousScreen;
  if (gScreenList == this) gScreenList = mpNextScreen;
  if (mpSlot && *mpSlot == this) *mpSlot = nullptr;
}

const FEScreenSet& CurrentFEScreenSet() { return gpScreenSet ? *gpScreenSet : ProgramFEScreenSet(); }
void SetFEScreenSet(const FEScreenSet* set) { gpScreenSet = set; }
FEScreen* FEScreenList() { return gScreenList; }
FEScreen* FEScreenIn(FEScreenSlot slot) {
  return slot >= 0 && slot < kFEScreenSlotCount ? gFEScreenSlots[slot] : nullptr;
}

void ResetFENavigation() {
  gFENav = FENavigation{};
  gFENav.mShutter = 0.0f;
}

// A switch with no target would leave nothing to enter: the current screen stays.
void GotoScreen(FEScreen* target, bool sound) {
  if (!target) return;
  PushScreenHistory(gFENav.mpCurrent);
  Retarget(target, sound ? kFESoundForward : -1);
}

// The screen being left is not pushed, so going back again does not return to it. An empty history
// leaves the current screen in place, without a sound.
void GoBackScreen(bool sound) {
  FEScreen* target = PopScreenHistory();
  if (!target) return;
  Retarget(target, sound ? kFESoundBack : -1);
}

void PushScreenHistory(FEScreen* screen) {
  if (gFENav.mHistoryCount < kFEHistorySize) gFENav.mpHistory[gFENav.mHistoryCount++] = screen;
}

FEScreen* PopScreenHistory() {
  if (gFENav.mHistoryCount <= 0) return nullptr;
  return gFENav.mpHistory[--gFENav.mHistoryCount];
}

FEScreen* PeekScreenHistory() { return PeekScreenHistoryAt(1); }

FEScreen* PeekScreenHistoryAt(int32_t depth) {
  // Depth 1 is the top: with 3 entries it gives index 2 and depth 3 gives index 0, while depth 0
  // or 4 gives null.
  const int32_t i = gFENav.mHistoryCount - depth;
  return i >= 0 && i < gFENav.mHistoryCount ? gFENav.mpHistory[i] : nullptr;
}

// A team theme decides the colour whatever the style. Without one, a non-zero mColourOverride wins
// over the style's colour. A style outside 0 to 7 counts as style 0, and a theme number that is
// neither -1 nor a team falls back to the style.
uint32_t GetThemeColour(int32_t style) {
  const int32_t theme = gFENav.mTheme;
  const uint32_t styleColour = style >= 0 && style < 8 ? kFEStyleColours[style] : kFEStyleColours[0];
  if (theme == kFENoTheme) return gFENav.mColourOverride ? gFENav.mColourOverride : styleColour;
  if (theme >= 0 && theme < kFETeamCount) return kFETeamColours[theme];
  return styleColour;
}

void ApplyFEWideScreen(bool force) {
  FENavigation& n = gFENav;
  const int32_t wide = GetFEVariable(kFEVarWideScreen) ? 1 : 0;
  // Called on each frame, so it leaves early while the setting is unchanged. A null mpActiveTop
  // means no layout has been done yet; that one must go through even though mWideScreen already
  // starts at 0.
  if (!force && wide == n.mWideScreen && n.mpActiveTop) return;
  n.mWideScreen = wide;
  n.mHorizontalScale = wide ? kScale169 : kScale43;
  SetFEHorizontalScale(n.mHorizontalScale);
  SetAlpha(gFEFurniture.mpWideTop, wide ? kFEAlphaFull : 0);
  SetAlpha(gFEFurniture.mpTop, wide ? 0 : kFEAlphaFull);
  n.mpActiveTop = wide ? gFEFurniture.mpWideTop : gFEFurniture.mpTop;
  for (FEButtonHint* h : gFEWidgets.mpHints) ScaleButtonHint(h, n.mHorizontalScale);
}

// Steps the transition once per frame: kClosing raises the shutter to 1, kSwitch swaps the screens
// behind shut bars, kOpening lowers it to 0 and kIdle rests. Either direction takes about ten
// frames.
void SwitchScreen() {
  FENavigation& n = gFENav;
  const bool moving = n.mState != FETransition::kIdle;
  switch (n.mState) {
    case FETransition::kClosing:
      n.mShutter += kShutterStep;
      if (n.mShutter > 1.0f) {
        // The clamp to exactly 1 lets kOpening recognise its first frame with == and play the
        // sound once.
        n.mShutter = 1.0f;
        n.mState = FETransition::kSwitch;
      }
      break;
    case FETransition::kSwitch:
      if (n.mpCurrent) n.mpCurrent->OnLeave();
      // Read after OnLeave and before OnEnter, so a theme stored by the screen being left already
      // applies to the one entered.
      n.mTheme = GetFEVariable(kFEVarTeamTheme);
      if (n.mTheme == kFENoTheme) HideAllBanners();
      if (n.mpNext) {
        n.mBannersEnabled = !BannersOffFor(n.mpNext->mStyle);
        n.mpCurrent = n.mpNext;
        n.mpNext = nullptr;
        n.mpCurrent->OnEnter();
        if (gDemoBuild) RestartIdleTimer();
        SetTitle(TitleOf(n.mpCurrent));
        n.mTitleSlide = 1.0f;
        n.mState = FETransition::kOpening;
      } else {
        StepTickerRise();
      }
      break;
    case FETransition::kOpening:
      if (n.mShutter == 1.0f) PlayFESound(kFESoundShutter);
      n.mShutter -= kShutterStep;
      if (n.mShutter < 0.0f) {
        n.mShutter = 0.0f;
        n.mState = FETransition::kIdle;
        for (FEButtonHint* h : gFEWidgets.mpHints) ShowButtonHint(h, true, false);
      }
      break;
    case FETransition::kIdle:
      StepTickerRise();
      // Returning skips the layout, which would undo the ticker's lift set just above.
      return;
  }
  if (moving) LayOutFurniture(n.mShutter);  // the frame that opens the bars fully lays them out too
}

void UpdateFrontend(FEPadRecord* const pads[], int32_t count) {
  FENavigation& n = gFENav;
  n.mPads = n.mWheels = n.mLeading = 0;
  for (int p = 0; p < 4; ++p) n.mpPads[p] = p < count ? pads[p] : nullptr;
  for (int p = 0; p < 4; ++p) {
    const FEPadRecord* r = n.mpPads[p];
    if (!r) continue;
    if (r->mKind & kFEKindPad) ++n.mPads;
    if (r->mKind & 0x1C) ++n.mWheels;
    // Counts supported pads in a row from port 0: with ports 0, 1 and 3 filled it ends at 2, since
    // port 2 breaks the run.
    if (n.mLeading == p && (r->mKind & kFEKindSupported)) n.mLeading = p + 1;
  }
  n.mPlayers = n.mPads ? n.mPads : (n.mWheels ? n.mWheels : 1);
  InspectMessageDialog(&gFEMessageDialog, n.mpPads);
  n.mInputBlocked = gFEMessageDialog.mInputBlocked != 0;
  FEScreen* s = n.mpCurrent;
  const bool splashDrawn = s && DrawSplashStill(gFEWidgets.mpSplash, GetThemeColour(s->mStyle));
  SwitchScreen();
  ApplyFEWideScreen(false);
  UpdateLogoAnimation(gFEWidgets.mpLogo);
  for (FEButtonHint* h : gFEWidgets.mpHints) UpdateButtonHint(h);
  s = n.mpCurrent;
  if (!s) return;
  FEPadRecord* event = PadEvent();
  FEScreen* dialog = gFEScreenSlots[kFEScreenAutosaveAPleasewait];
  // The wait dialog is open on this screen when its root is the first child of the screen's root.
  // It then takes the event, and the screen updates without one.
  if (dialog && s->mpRoot && dialog->mpRoot && s->mpRoot->mpFirstChild == dialog->mpRoot) {
    dialog->Update(event);
    uint16_t held = 0;
    if (event) {
      held = event->mHeld;
      // The record itself is blanked too, for code under the screen's Update that reads it
      // directly; mHeld is put back afterwards.
      event->mHeld = event->mPressed = 0;
    }
    s->Update(nullptr);
    if (event) event->mHeld = held;
  } else {
    s->Update(event);
  }
  ApplyThemeColours(splashDrawn);
  StepBanners();
  SendElementMessage(s->mpRoot, FEMSG_DRAW);
  StepTitle();
  UpdateHelpTicker(gFEWidgets.mpTicker);
  if (gDemoBuild) {
    if (event && event->mPressed) RestartIdleTimer();
    if (n.mState == FETransition::kIdle && --n.mIdleTimer < 0) {
      SetFEVariable(kFEVarGameMode, kFEModeDemo);
      // Without a loading screen in the set the demo's event starts from here.
      if (gFEScreenSlots[kFEScreenLoading])
        GotoScreen(gFEScreenSlots[kFEScreenLoading], true);
      else
        FEStartEventNow();
    }
  }
}

void KeepScreenHistoryBySlot() {
  FENavigation& n = gFENav;
  // Pushed so that the pop at the end of RestoreScreenHistoryFromSlots has an entry to drop: one
  // entry before becomes two during the race and one again after it.
  PushScreenHistory(n.mpCurrent);
  for (int32_t i = 0; i < n.mHistoryCount; ++i) n.mHistorySlots[i] = SlotOf(n.mpHistory[i]);
  n.mCurrentSlot = SlotOf(n.mpCurrent);
  // The pointers would dangle once the screens are destroyed; the slot numbers carry the history
  // instead.
  for (FEScreen*& s : n.mpHistory) s = nullptr;
  n.mpCurrent = n.mpNext = nullptr;
  n.mKeptBySlot = true;
}

void RestoreScreenHistoryFromSlots() {
  FENavigation& n = gFENav;
  if (n.mKeptBySlot) {
    for (int32_t i = 0; i < n.mHistoryCount; ++i) {
      const int32_t slot = n.mHistorySlots[i];
      n.mpHistory[i] = slot >= 0 && slot < kFEScreenSlotCount ? gFEScreenSlots[slot] : nullptr;
    }
    n.mpCurrent = n.mCurrentSlot >= 0 ? gFEScreenSlots[n.mCurrentSlot] : nullptr;
    n.mKeptBySlot = false;
  }
  n.mState = FETransition::kIdle;
  n.mShutter = 0.0f;
  PopScreenHistory();
}
