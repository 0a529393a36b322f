// The whole program starts once a process: a test that runs it claims the process first, and a
// second such test in the same process is skipped (ctest runs every test case in a process of its
// own, so each runs there).
#pragma once

namespace testsupport {

// True the first time it is called in a process.
inline bool ClaimProgramRun() {
  static bool claimed = false;
  const bool first = !claimed;
  claimed = true;
  return first;
}

}  // namespace testsupport
