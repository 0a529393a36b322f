// Widgets built from elements: the scrolling list with its sliding highlight bar (FESelector),
// the button hints, the help ticker, the logo animation, the splash stills and the audio level
// bars. Each comes from FEAlloc and goes with its own destroy.
#pragma once

#include <cstdint>

struct FEElement;
struct FEFont;

constexpr int kFESelectorRows = 24;
constexpr int32_t kFERowDisabled = 0x80;  // a row's element flag: half alpha, no left/right arrows

struct FEBarRect {
  int32_t mX, mY, mW, mH, mRightArrowX, mArrowAlpha;
};

struct FESelector {
  int32_t mX, mY, mW, mHeight, mRowHeight, mCount, mCapacity, mCurrent;
  float mScroll;
  FEElement* mpRows[kFESelectorRows];
  int32_t mToggle[kFESelectorRows];
  int32_t mLeftArrowX[kFESelectorRows];
  int32_t mRightArrowOffset[kFESelectorRows];
  int32_t mRowColour[kFESelectorRows];
  FEElement* mpBar;
  FEElement *mpUp, *mpDown, *mpLeft, *mpRight;
  int32_t mUpAlpha, mDownAlpha;
  int32_t mActive, mBarShown, mArrowsEnabled, mLeftPadding, mRightPadding;
  float mFade, mFadeTarget;
  FEBarRect mBarTarget, mBarStart, mBarCurrent;
  int32_t mBarSteps, mFirstLayout, mLastCurrent, mDirty;

  void SetItemText(int32_t row, int32_t stringId);
  intptr_t SendCommand(int32_t row, int32_t message, intptr_t a, intptr_t b);
  void SetItemToggle(int32_t row, int32_t value);
};

// ids ends with -1. Null when any creation fails.
FESelector* CreateMenuWidget(FEElement* parent, int32_t x, int32_t y, int32_t w, int32_t height, const int32_t* ids,
                             FEFont* font);
void UpdateMenuWidget(FESelector* s);
void DestroyMenuWidget(FESelector* s);
void SelectorPrevious(FESelector* s, bool wrap);
void SelectorNext(FESelector* s, bool wrap);
int32_t SelectorSetCurrent(FESelector* s, int32_t row);
void SelectorSetCount(FESelector* s, int32_t n);

struct FEButtonHint {
  FEElement* mpIcon;
  FEElement* mpLabel;
  int32_t mX, mY, mIconW, mIconH, mShownText, mWantedText;
  uint32_t mFlash;
  int32_t mLabelAlpha, mHintAlpha, mVisible;
};
FEButtonHint* CreateButtonHint(int32_t x, int32_t y, const char* icon, int32_t frames, int32_t label, FEFont* font,
                               int32_t iconW, int32_t iconH);
void UpdateButtonHint(FEButtonHint* h);
void DestroyButtonHint(FEButtonHint* h);
void ShowButtonHint(FEButtonHint* h, bool show, bool now);
void SetButtonHintText(FEButtonHint* h, int32_t id, bool now);
void SetButtonHintPosition(FEButtonHint* h, int32_t x, int32_t y);
void SetButtonHintColours(FEButtonHint* h, uint32_t first, uint32_t second);
void ScaleButtonHint(FEButtonHint* h, float scale);

struct FEHelpTicker {
  FEElement* mpText;
  int32_t mX, mY, mLeftLimit, mRestX, mScrolling, mShownText, mWantedText, mAlpha;
};
FEHelpTicker* CreateHelpTicker(int32_t y, int32_t leftLimit, int32_t third, int32_t firstText, FEFont* font);
void UpdateHelpTicker(FEHelpTicker* t);
void DestroyHelpTicker(FEHelpTicker* t);
void SetHelpTickerScrolling(FEHelpTicker* t, bool on);
void SetHelpTickerPosition(FEHelpTicker* t, int32_t x, int32_t y);

struct FELogoAnimation {
  FEElement* mpImage;
  int32_t mStep, mWait, mVisible, mX, mY, mW, mH, mPlaying, mHold;
};
FELogoAnimation* CreateLogoAnimation(int32_t x, int32_t y, int32_t w, int32_t h);
void UpdateLogoAnimation(FELogoAnimation* l);
void DestroyLogoAnimation(FELogoAnimation* l);
void SetLogoAnimationPosition(FELogoAnimation* l, int32_t x, int32_t y);
void SetLogoAnimationAlpha(FELogoAnimation* l, int32_t alpha);

constexpr int kFESplashCount = 6;
struct FESplashStills {
  FEElement* mpStills[kFESplashCount];
};
FESplashStills* CreateSplashStills();
void DestroySplashStills(FESplashStills* s);
// 1 when the current movie's still was drawn (the movie is not showing yet).
int32_t DrawSplashStill(FESplashStills* s, uint32_t colour);

constexpr int kFEAudioBarSegments = 12;
struct FEAudioLevelBars {
  FEElement* mpFrames[kFEAudioBarSegments];
  FEElement* mpColours[kFEAudioBarSegments];  // a chain: each the child of the one before
  int32_t mCount, mLevel;
};
FEAudioLevelBars* CreateAudioLevelBars(int32_t x, int32_t y, int32_t count, int32_t level);
void DrawAudioLevelBars(FEAudioLevelBars* b, bool highlighted);
void SetAudioLevel(FEAudioLevelBars* b, int32_t level);
void DestroyAudioLevelBars(FEAudioLevelBars* b);

// The frontend's shared widgets (made by the set-up).
constexpr int kFEButtonHintCount = 5;
enum FEHintIndex : int32_t { kFEHintConfirm, kFEHintCancel, kFEHintSquare, kFEHintUpDown, kFEHintLeftRight };
struct FESharedWidgets {
  FEHelpTicker* mpTicker = nullptr;
  FELogoAnimation* mpLogo = nullptr;
  FESplashStills* mpSplash = nullptr;
  FEButtonHint* mpHints[kFEButtonHintCount] = {};
};
extern FESharedWidgets gFEWidgets;
