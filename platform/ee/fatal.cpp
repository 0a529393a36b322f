#include "platform/ee/fatal.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace ee {
namespace {
FatalFlashHook gFlashHook = nullptr;
u32 gLastColour = 0;
}  // namespace

void SetFatalFlashHook(FatalFlashHook hook) { gFlashHook = hook; }
u32 LastFatalColour() { return gLastColour; }

void FatalStop(const char* message, u32 colour) { FatalStop(message, colour, colour); }

void FatalStop(const char* message, u32 colour, u32 otherColour) {
  gLastColour = otherColour;
  std::fprintf(stderr, "FATAL: %s\n", message ? message : "(no message)");
  std::fflush(stdout);
  std::fflush(stderr);
  if (!gFlashHook) std::_Exit(kFatalExitCode);
  for (bool first = true;; first = !first) {
    gFlashHook(first ? colour : otherColour, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
}

}  // namespace ee
