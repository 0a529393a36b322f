// The first demo build's demo race through the program's own main loop and module wiring, headless
// on the sample disc with a fixed seed, for `frames` displayed frames; `ended` runs when the loop
// ends (before the program shuts down).
#pragma once

#include <string>

#include "core/platform_system.h"
#include "main/app/game_main.h"
#include "platform/ee/clock.h"
#include "platform/host/host.h"
#include "tests/support/launcher_words.h"

namespace testsupport {

inline void RunDemoRace(const std::string& disc, s64 frames, u32 seed, void (*ended)()) {
  HostOptions().disc = disc;
  HostOptions().frames = frames;
  ee::ClockSetVirtual(true);
  ee::ClockSetSeed(seed);
  Args args({"game", "0", "0", "1", "0", "120"});
  PlatformSystem platform;
  StartGame(args.argc(), args.argv(), platform);
  MainLoop(args.argc(), args.argv(), ended);
}

}  // namespace testsupport
