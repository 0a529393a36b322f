// What makes this deliverable the second demo build.
#include "frontend/demo_setup.h"
#include "main/game_alt/dialog_exit_steps.h"
#include "platform/ee/types.h"

extern const u32 kFileSystemHeapSize = 25241600u;  // 0x1812800

namespace {
// The second demo roster: the demo's driver indices are taken as they stand.
const bool kSecondRoster = [] {
  gDemoRosterSwitch = 0;
  return true;
}();

// The memory-card wait dialog ends with this build's own two steps.
const bool kSecondDialogExit = [] {
  InstallSecondBuildDialogExitSteps();
  return true;
}();
}  // namespace
