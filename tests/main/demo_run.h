// The first demo build's demo race, headless on the sample disc, through the program's own main
// loop and module wiring, on the virtual clock with a fixed seed. Each test of this folder runs it
// once in its own process.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/platform_system.h"
#include "main/app/game_main.h"
#include "platform/ee/clock.h"
#include "platform/host/host.h"
#include "tests/support/launcher_words.h"

namespace demorun {

// Runs `frames` displayed frames; `atEnd` (may be null) runs when the main loop ends. False, with a
// test failure, when the build has not made the sample disc.
inline bool RunDemoRace(s64 frames, u32 seed, void (*atEnd)()) {
  const std::string disc = std::string(QZ_BINARY_DIR) + "/sample.iso";
  if (!std::filesystem::exists(disc)) {
    ADD_FAILURE() << disc << " is made by the build (target sample_disc)";
    return false;
  }
  HostOptions().disc = disc;
  HostOptions().frames = frames;
  ee::ClockSetVirtual(true);
  ee::ClockSetSeed(seed);
  testsupport::Args args({"game", "0", "0", "1", "0", "120"});
  PlatformSystem platform;
  StartGame(args.argc(), args.argv(), platform);
  MainLoop(args.argc(), args.argv(), atEnd);
  return true;
}

}  // namespace demorun
