// The program's screens, one factory per slot. A new screen is added here.
#include "frontend/fe_screen.h"
#include "frontend/screens/autosave_dialog.h"

const FEScreenSet& ProgramFEScreenSet() {
  static const FEScreenSet set = [] {
    FEScreenSet s;
    s.mFactories[kFEScreenAutosaveAPleasewait] = CreateAutosaveDialog;
    return s;
  }();
  return set;
}
