/*
 * Gives the menu screens their common construction, teardown, input and list-setting steps. A
 * screen makes its root through BeginScreen or CreateScreenRoot, hangs its lists on it, and gives
 * both up through DestroyScreenLists, which the two base classes call from Shutdown. Many of the
 * setters accept a null widget and do nothing, so a screen without that widget can still call
 * them. Input helpers read the newly pressed buttons of an event and treat a null event as no
 * press.
 */
#include "frontend/screens/screen_kit.h"

#include "frontend/fe_element.h"
#include "frontend/fe_font.h"
#include "frontend/fe_message_dialog.h"
#include "frontend/fe_pad.h"
#include "frontend/fe_screen.h"

namespace {
constexpr int32_t kTickerRestartX = 512, kTickerRestartY = 406;
// A left padding of 88 puts the bar's left end (x - padding - 12) 100 pixels left of the list.
constexpr int32_t kWideLeftPadding = 88;
}  // namespace

FEElement* CreateScreenRoot(int32_t themeStyle) {
  FEElement* root = CreateContainerElement(gFEFurniture.mpRoot, nullptr, 0, 0, 512, 512, 0, -1);
  if (!root) return nullptr;
  FEElement* back = CreateThemedImageElement(root, 0, 0, 512, 512, 0, -1);
  if (!back) {
    // The root already hangs under the frontend's root here, so a failed backdrop has to take it
    // out again before null is returned.
    DetachElement(root);
    DestroyElement(root);
    return nullptr;
  }
  SendElementMessage(back, FEMSG_SETCOLOUR, GetThemeColour(themeStyle));
  return root;
}

FEElement* BeginScreen(FEScreen* screen, int32_t title, int32_t style) {
  screen->mTitle = title;
  screen->mStyle = style;
  screen->mpRoot = CreateScreenRoot(style);
  return screen->mpRoot;
}

void UpdateLabelAndValueLists(FESelector* labels, FESelector* values) {
  // The row is copied before either list takes its step, so both work on the same row in the same
  // frame.
  values->mCurrent = labels->mCurrent;
  UpdateMenuWidget(labels);
  UpdateMenuWidget(values);
}

void DestroyScreenRoot(FEScreen* screen) {
  DetachElement(screen->mpRoot);
  DestroyElement(screen->mpRoot);
  screen->mpRoot = nullptr;
}

FESelector* CreateScreenList(FEElement* root, int32_t x, int32_t y, int32_t height, const int32_t* ids) {
  return root ? CreateMenuWidget(root, x, y, 150, height, ids, FEFontIn(kFEListFontSlot)) : nullptr;
}

void DestroyScreenLists(FEScreen* screen, std::initializer_list<FESelector**> lists) {
  for (FESelector** s : lists) {
    // The lists go while the tree they were created under still stands; the root is destroyed
    // after them.
    DestroyMenuWidget(*s);
    *s = nullptr;
  }
  DestroyScreenRoot(screen);
}

void FEListScreen::Shutdown() { DestroyScreenLists(this, {&mpList}); }

void FELabelValueScreen::Shutdown() { DestroyScreenLists(this, {&mpLabels, &mpValues}); }

// Up is tested first, so when both are newly pressed the list only moves up.
bool MoveSelectorUpDown(FESelector* s, const FEPadRecord* event) {
  if (Pressed(event, kFEButtonUp)) {
    SelectorPrevious(s, false);
    return true;
  }
  if (Pressed(event, kFEButtonDown)) {
    SelectorNext(s, false);
    return true;
  }
  return false;
}

FEFont* FEFontIn(int32_t slot) { return slot >= 0 && slot < kFEFontSlotCount ? gFEFonts[slot] : nullptr; }

void SetHintText(FEHintIndex hint, int32_t text, bool now) { SetButtonHintText(gFEWidgets.mpHints[hint], text, now); }
void ShowHint(FEHintIndex hint, bool show, bool now) { ShowButtonHint(gFEWidgets.mpHints[hint], show, now); }

void KeepHintHidden(FEHintIndex hint) {
  FEButtonHint* h = gFEWidgets.mpHints[hint];
  // The visibility test limits the hide call to frames in which something has shown the hint
  // again.
  if (h && h->mVisible) ShowButtonHint(h, false, true);
}

void RestartHelpTicker(int32_t text) {
  FEHelpTicker* t = gFEWidgets.mpTicker;
  if (!t) return;
  t->mWantedText = text;
  t->mX = kTickerRestartX;
  t->mY = kTickerRestartY;
  SetHelpTickerScrolling(t, true);
}

// Unlike RestartHelpTicker, this does not write the ticker's position.
void SetHelpTickerText(int32_t text) {
  FEHelpTicker* t = gFEWidgets.mpTicker;
  if (!t) return;
  t->mWantedText = text;
  SetHelpTickerScrolling(t, true);
}

void SetSelectorLeftPadding(FESelector* s, int32_t n) {
  if (s) s->mLeftPadding = n < 0 ? kWideLeftPadding : n;
}

void SetSelectorRightPadding(FESelector* s, int32_t n) {
  if (!s) return;
  // A changed padding marks the list dirty only while the current row equals the last one; with a
  // row change pending the flag is left as it is.
  if (s->mRightPadding != n && s->mCurrent == s->mLastCurrent) s->mDirty = 1;
  s->mRightPadding = n;
}

void SetSelectorBarShown(FESelector* s, bool shown) {
  if (!s) return;
  // The flag is set first because hiding relies on the list's own update, which runs at once,
  // whereas showing writes the bar's alpha directly.
  s->mBarShown = shown ? 1 : 0;
  if (shown)
    SendElementMessage(s->mpBar, FEMSG_SETALPHA, kFEAlphaFull);
  else
    UpdateMenuWidget(s);
}

void SetSelectorAllToggles(FESelector* s, int32_t value) {
  for (int32_t row = 0; s && row < s->mCount; ++row) s->SetItemToggle(row, value);
}

void SetSelectorRowRightArrowOffset(FESelector* s, int32_t row, int32_t offset) {
  // The limit is the capacity, not the item count that SetSelectorAllToggles uses.
  if (s && row >= 0 && row < s->mCapacity) s->mRightArrowOffset[row] = offset;
}

void SetSelectorRowLeftArrowX(FESelector* s, int32_t row, int32_t x) {
  if (s && row >= 0 && row < s->mCapacity) s->mLeftArrowX[row] = x;
}

void SetSelectorRowDisabled(FESelector* s, int32_t row, bool disabled) {
  if (s) s->SendCommand(row, disabled ? FEMSG_SETFLAGS : FEMSG_CLEARFLAGS, kFERowDisabled, 0);
}

bool SelectorRowDisabled(FESelector* s, int32_t row) {
  return s && (s->SendCommand(row, FEMSG_GETFLAGS, 0, 0) & kFERowDisabled) != 0;
}

int32_t SelectorRowY(FESelector* s, int32_t row) {
  return s ? static_cast<int32_t>(s->SendCommand(row, FEMSG_GETY, 0, 0)) : 0;
}

int32_t PressedLeftRight(const FEPadRecord* event) {
  if (!event) return 0;
  if (event->mPressed & kFEButtonRight) return 1;
  return (event->mPressed & kFEButtonLeft) ? -1 : 0;
}

bool Pressed(const FEPadRecord* event, uint16_t button) { return event && (event->mPressed & button); }

// The last step is shortened to land on the target: with step 8, 60 toward 64 gives 64, and 5
// toward 0 gives 0. A value already at the target stays there.
int32_t StepTowards(int32_t v, int32_t target, int32_t step) {
  if (v < target) return v + step > target ? target : v + step;
  return v - step < target ? target : v - step;
}

FEPadRecord* FECheckedPlayerEvent(FEPadRecord* event, int32_t player, bool* dismissed) {
  *dismissed = false;
  // During a screen transition the event passes through unchecked. Once idle, the result is the
  // named player's event, not the one passed in.
  if (gFENav.mState != FETransition::kIdle) return event;
  if (FEPadRecord* checked = PlayerEvent(&gFEMessageDialog, player)) return checked;
  *dismissed = DismissMessageDialog(&gFEMessageDialog) != 0;
  return nullptr;
}
