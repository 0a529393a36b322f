// The second demo build's ending of the memory-card wait dialog: the button hints come back and
// the language is set back once, on the frame the panel is detached, together with the screen
// underneath.
#include "main/game_alt/dialog_exit_steps.h"

#include "frontend/fe_element.h"
#include "frontend/fe_variables.h"
#include "frontend/fe_widgets.h"
#include "frontend/screens/autosave_dialog.h"

namespace {

void BeginExit(FEAutosaveAPleasewait* d) {
  HoldCardDialogLogo(false);
  d->mLeaving = 1;
}

void CompleteExit(FEAutosaveAPleasewait* d) {
  if (!SendElementMessage(d->mpRoot, FEMSG_GETPARENT)) return;
  HoldCardDialogLogo(false);
  RestoreCardDialogHints(d);
  SetFEVariable(kFEVarLanguage, d->mSavedLanguage);
  DetachElement(d->mpRoot);
  if (d->mpReturnScreen) {
    GotoScreen(d->mpReturnScreen, true);
    d->mpReturnScreen = nullptr;
  }
  if (d->mTickerWasRunning && gFEWidgets.mpTicker) SetHelpTickerScrolling(gFEWidgets.mpTicker, true);
}

}  // namespace

void InstallSecondBuildDialogExitSteps() { SetCardDialogExitSteps({BeginExit, CompleteExit}); }
