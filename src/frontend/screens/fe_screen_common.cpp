/*
 * Gives the menu screens shared ways to build and destroy their root, drive the help ticker and
 * button hints, grey out rows and time out into the demo race. The widgets live in gFEWidgets and
 * outlast a screen, so the wanted hint state is kept here in gWantedHints: ShowFEHint records it
 * and KeepFEHints compares the widgets with it.
 */
#include "frontend/screens/fe_screen_common.h"

#include "frontend/demo_setup.h"
#include "frontend/fe_element.h"
#include "frontend/fe_lifecycle.h"
#include "frontend/fe_pad.h"
#include "frontend/fe_screen.h"
#include "frontend/fe_variables.h"
#include "frontend/fe_widgets.h"

namespace {
constexpr int32_t kGoldSetVariable = 1308;
constexpr int32_t kGoldSetShift = 11;
constexpr int32_t kRootSize = 512;
// The hints the current screen wants; the square hint is for the screens that offer details.
bool gWantedHints[kFEButtonHintCount] = {true, true, false, true, true};
}  // namespace

// The count sits above the low 11 bits, which the shift drops: 6149 is 3 * 2048 + 5 and gives 3.
int32_t FEGoldSetCount() { return GetFEVariable(kGoldSetVariable) >> kGoldSetShift; }

bool FEDemoMode() { return gDemoBuild != 0; }

FEElement* CreateFEScreenRoot() {
  return CreateContainerElement(gFEFurniture.mpRoot, nullptr, 0, 0, kRootSize, kRootSize, 0, -1);
}

FEElement* CreateFEScreenPanel(FEElement* root) {
  return CreateThemedImageElement(root, 0, 0, kRootSize, kRootSize, 0, -1);
}

void DestroyFEScreenRoot(FEElement*& root) {
  if (!root) return;
  DetachElement(root);
  DestroyElement(root);
  root = nullptr;
}

void SetFETicker(int32_t text, bool restart) {
  FEHelpTicker* t = gFEWidgets.mpTicker;
  if (!t) return;
  t->mWantedText = text;
  // Without a restart the position is kept, so a new text carries on from where the old one had
  // scrolled to.
  if (restart) t->mX = kFEScreenWidth;
  SetHelpTickerScrolling(t, true);
}

void StopFETicker() {
  FEHelpTicker* t = gFEWidgets.mpTicker;
  if (!t) return;
  SetHelpTickerScrolling(t, false);
  t->mWantedText = kFEBlankText;
}

void SetFEHint(int32_t hint, int32_t text) {
  if (hint >= 0 && hint < kFEButtonHintCount) SetButtonHintText(gFEWidgets.mpHints[hint], text, false);
}

void ShowFEHint(int32_t hint, bool show) {
  if (hint < 0 || hint >= kFEButtonHintCount) return;
  // Recorded before the widget is touched, since KeepFEHints restores from this array.
  gWantedHints[hint] = show;
  ShowButtonHint(gFEWidgets.mpHints[hint], show, false);
}

void KeepFEHints() {
  for (int i = 0; i < kFEButtonHintCount; ++i)
    if (FEButtonHint* h = gFEWidgets.mpHints[i]; h && (h->mVisible != 0) != gWantedHints[i])
      ShowButtonHint(h, gWantedHints[i], false);
}

void SetFERowEnabled(FESelector* list, int32_t row, bool enabled) {
  if (!list || row < 0 || row >= kFESelectorRows || !list->mpRows[row]) return;
  SendElementMessage(list->mpRows[row], enabled ? FEMSG_CLEARFLAGS : FEMSG_SETFLAGS, kFERowDisabled);
}

bool FERowEnabled(const FESelector* list, int32_t row) {
  if (!list || row < 0 || row >= kFESelectorRows || !list->mpRows[row]) return false;
  return (SendElementMessage(list->mpRows[row], FEMSG_GETFLAGS) & kFERowDisabled) == 0;
}

void StepFEIdleTimeout(const FEPadRecord* event) {
  if (FEDemoMode()) return;
  if (event && event->mPressed) gFENav.mIdleTimer = kFEIdleFrames;
  // The countdown runs only in the idle state, because the && skips the decrement during a
  // transition. A press on an idle frame leaves 1499 after this line, so the demo starts on the
  // 1500th idle frame after it.
  if (gFENav.mState == FETransition::kIdle && --gFENav.mIdleTimer < 0) {
    SetFEVariable(kFEVarGameMode, kFEModeDemo);
    if (gFEScreenSlots[kFEScreenLoading])
      GotoScreen(gFEScreenSlots[kFEScreenLoading], true);
    else
      FEStartEventNow();
  }
}
