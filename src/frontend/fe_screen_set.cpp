// The program's screens, one factory per slot. A new screen is added here.
#include "frontend/fe_screen.h"

const FEScreenSet& ProgramFEScreenSet() {
  static const FEScreenSet set{};
  return set;
}
