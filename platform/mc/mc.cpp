#include "platform/mc/mc.h"

namespace mc {
namespace {
bool gServer = false;
bool gStarted = false;
}  // namespace

void StartCardServer() { gServer = true; }
void StopCardServer() {
  gServer = false;
  gStarted = false;
}
bool LibraryStarted() { return gStarted; }
void ResetForTest() { gServer = gStarted = false; }

}  // namespace mc

s32 sceMcInit() {
  if (!mc::gServer) return -1;
  mc::gStarted = true;
  return 0;
}
