// The first demo build's demo race, headless on the sample disc, through the program's own main
// loop and module wiring, on the virtual clock with a fixed seed. The program starts once per
// process (its singletons are built once), so each test that runs it needs a process of its own,
// as CTest gives every test; a second run in one process is skipped.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/platform_system.h"
#include "main/app/game_main.h"
#include "platform/ee/clock.h"
#include "platform/host/host.h"
#include "tests/support/launcher_words.h"
#include "tests/support/program_run.h"

namespace testsupport {

// Runs `frames` displayed frames; `atEnd` (may be null) runs when the main loop ends, before the
// program shuts down. False, with a test failure, when the build has not made the sample disc, and
// false with the test skipped when the program already ran in this process. `discImage` names
// another disc image in place of the sample disc.
inline bool RunDemoRace(s64 frames, u32 seed, void (*atEnd)(), const std::string& discImage = "") {
  if (!ClaimProgramRun()) {
    [] { GTEST_SKIP() << "the program runs once per process: run this test on its own (as CTest does)"; }();
    return false;
  }
  const std::string disc = discImage.empty() ? std::string(QZ_BINARY_DIR) + "/sample.iso" : discImage;
  if (!std::filesystem::exists(disc)) {
    ADD_FAILURE() << disc << " is made by the build (target sample_disc)";
    return false;
  }
  HostOptions().disc = disc;
  HostOptions().frames = frames;
  ee::ClockSetVirtual(true);
  ee::ClockSetSeed(seed);
  Args args({"game", "0", "0", "1", "0", "120"});
  PlatformSystem platform;
  StartGame(args.argc(), args.argv(), platform);
  MainLoop(args.argc(), args.argv(), atEnd);
  return true;
}

}  // namespace testsupport
