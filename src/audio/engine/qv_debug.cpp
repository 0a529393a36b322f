#include "audio/engine/qv_debug.h"

#include <atomic>
#include <cstdio>

namespace {

int SilentPrint(const char*, ...) { return 0; }

std::atomic<u32> gFailCount{0};
QvDebug::Observer gObserver = nullptr;

CDebugChannels gChannels;

}  // namespace

QvPrintFunction gQvPrint = std::printf;
CDebugChannels* gpDebugChannels = &gChannels;

namespace QvDebug {

Handler gAssertHandler = Halt;

void Halt() {
  // The console stops here with a breakpoint; the PC build reports and goes on.
  gQvPrint("- Halting program\n\n\n");
}

void Continue() { gQvPrint("- Continuing program\n\n\n"); }

void SetHaltOnAssert(s32 flag) { gAssertHandler = flag ? Halt : Continue; }

// The handler runs last, so the count, the text and the observer's call are complete even if a
// handler does not return. Null text becomes an empty string because %s needs a valid pointer.
void Fail(const char* file, int line, const char* text) {
  ++gFailCount;
  gQvPrint("\n\n\nAUDIO ASSERT !!! ... \n");
  gQvPrint("%s(%d) : %s\n", file, line, text ? text : "");
  if (gObserver) gObserver(file, line, text ? text : "");
  if (gAssertHandler) gAssertHandler();
}

void SetObserver(Observer observer) { gObserver = observer; }
u32 FailCount() { return gFailCount; }
void ResetFailCount() { gFailCount = 0; }

}  // namespace QvDebug

CDebugChannels::CDebugChannels() : mChannels{1, 0, 0, 0, 0, 0, 0, 0, 0} {}

void CDebugChannels::SetChannel(u32 channel, s32 on) {
  if (channel < kChannelCount) mChannels[channel] = on;
}

QvPrintFunction CDebugChannels::GetPrinter(u32 channel) const {
  return channel < kChannelCount && mChannels[channel] ? gQvPrint : SilentPrint;
}
