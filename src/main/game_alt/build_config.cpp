// What makes this deliverable the second demo build.
#include "frontend/demo_setup.h"
#include "platform/ee/types.h"

extern const u32 kFileSystemHeapSize = 25241600u;  // 0x1812800

namespace {
// The second demo roster: the demo's driver indices are taken as they stand.
const bool kSecondRoster = [] {
  gDemoRosterSwitch = 0;
  return true;
}();
}  // namespace
