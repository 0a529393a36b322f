#include "platform/ee/fatal.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/ee/host_memory.h"

namespace ee {
namespace {
std::atomic<FatalFlashHook> gFlashHook{nullptr};
std::atomic<u32> gLastColour{0};
std::atomic<bool> gStopping{false};
thread_local bool tStopping = false;
}  // namespace

void SetFatalFlashHook(FatalFlashHook hook) { gFlashHook = hook; }
u32 LastFatalColour() { return gLastColour; }

void FatalStop(const char* message, u32 colour) { FatalStop(message, colour, colour); }

void FatalStop(const char* message, u32 colour, u32 otherColour) {
  // A stop inside this stop (the flash needed memory the heap no longer has) ends at once.
  if (tStopping) std::_Exit(kFatalExitCode);
  tStopping = true;
  if (gStopping.exchange(true)) {
    // Another thread is stopping the program; it ends the process shortly.
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  gLastColour = otherColour;
  std::fprintf(stderr, "FATAL: %s\n", message ? message : "(no message)");
  std::fflush(stdout);
  std::fflush(stderr);
  if (FatalFlashHook hook = gFlashHook.load()) {
    PlatformMemoryScope platformMemory;
    // The first colour stays up for a while, so the stop is seen whatever the moment one looks.
    hook(colour, true);
    std::this_thread::sleep_for(std::chrono::duration<double>(kFatalHoldSeconds));
    const int flashes = static_cast<int>((kFatalShowSeconds - kFatalHoldSeconds) / kFatalFlashPeriodSeconds + 0.5);
    for (int i = 0; i < flashes; ++i) {
      hook(i % 2 == 0 ? otherColour : colour, true);
      std::this_thread::sleep_for(std::chrono::duration<double>(kFatalFlashPeriodSeconds));
    }
  }
  std::_Exit(kFatalExitCode);
}

}  // namespace ee
