// The frontend's variable table and life cycle.
//
// The frontend has no menu screens: it builds its table at Init and, on its first update, starts
// the event the settings already hold (the demo race that DemoModeSetUp wrote, or the defaults)
// by asking for the race state.
#include "frontend/fe_variables.h"

#include "core/message_kernel.h"

namespace {
int32_t gTable[kFEVariableCount] = {};
bool gTableBuilt = false;
int32_t gUpdates = 0;
}  // namespace

int32_t* GetFEVariableTable() { return gTableBuilt ? gTable : nullptr; }

int32_t GetFEVariable(int32_t number) {
  if (!gTableBuilt || number < 0 || number >= kFEVariableCount) return 0;
  return gTable[number];
}

void SetFEVariable(int32_t number, int32_t value) {
  if (number < 0 || number >= kFEVariableCount) return;
  gTable[number] = value;
}

void FEGameInit() {
  gTableBuilt = true;
  gUpdates = 0;
}

void FEGameReinit() { gUpdates = 0; }

void FEGameUpdate() {
  if (gUpdates++ == 0) {
    TransferFrontendSettingsToRace();
    int32_t race = 0;
    gpMessageChains->ExecuteChain(REINIT_GAMESTATE, &race);
  }
}

void FEGameClean() {}

void UpdateFrontend() {}

void TransferFrontendSettingsToRace() {}
