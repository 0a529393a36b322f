// Whole-program runs that are heard: a weekend without menus (tests/support/weekend_program_run.h)
// and a WAV of the mix. A sound is measured against a second, silent run of the
// same program in a child process, in which the test keeps the sound's messages from the audio
// module: both runs are deterministic, so the difference of their WAV files is that sound.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/pad/host_input.h"
#include "tests/support/program_run.h"
#include "tests/support/weekend_program_run.h"
#include "tools/mkdisc/input_script_writer.h"

namespace soundrun {

// The host options of a heard run of `frames` displayed frames with the pad script `input`. False
// (with a test failure) when the sample disc is not built, or the test skipped when the program
// already ran in this process.
inline bool Prepare(const std::string& input, s64 frames) {
  if (!testsupport::ClaimProgramRun()) {
    [] { GTEST_SKIP() << "the program runs once per process: run this test on its own (as CTest does)"; }();
    return false;
  }
  return testsupport::PrepareWeekendProgramRun(input, frames, false);  // heard, not watched
}

// The silent run in a child process (nothing of the program has started yet) side by side with
// the heard run in this one; true when the child's run returned true.
inline bool RunSideBySide(const std::function<bool()>& silent, const std::function<void()>& heard) {
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    const bool ok = silent();
    std::fflush(stdout);
    _exit(ok ? 0 : 1);
  }
  heard();
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline std::vector<s16> WavSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  std::vector<s16> out;
  if (bytes.size() <= 44) return out;
  out.resize((bytes.size() - 44) / 2);
  std::memcpy(out.data(), bytes.data() + 44, out.size() * 2);
  return out;
}

// The RMS level in dBFS over [from, to) seconds of a, or of a - b (both channels of 48 kHz; -200
// for digital silence).
inline double LevelDb(const std::vector<s16>& a, const std::vector<s16>* b, double from, double to) {
  const size_t first = static_cast<size_t>(from * 48000.0) * 2;
  size_t last = std::min(static_cast<size_t>(to * 48000.0) * 2, a.size());
  if (b) last = std::min(last, b->size());
  if (last <= first) return -200.0;
  double sum = 0.0;
  for (size_t i = first; i < last; ++i) {
    const double d = static_cast<double>(a[i]) - (b ? static_cast<double>((*b)[i]) : 0.0);
    sum += d * d;
  }
  const double rms = std::sqrt(sum / static_cast<double>(last - first)) / 32768.0;
  return rms > 0.0 ? 20.0 * std::log10(rms) : -200.0;
}

// The pad script of a heard race: CROSS through the presentation's intro, driving model 0, the
// session menu's race and the race's grid intro.
inline bool WriteRaceScript(const std::string& path) {
  mkdisc::InputScriptWriter script;
  script.Plug(0, 0, 0, padhost::ControllerModel::DualShock2);
  auto tap = [&script](unsigned long long tick, u16 key) {
    script.Press(tick, 0, 0, key);
    script.Release(tick + 2, 0, 0, key);
  };
  tap(100, padhost::kKeyCross);  // the presentation's intro
  tap(150, padhost::kKeyCross);  // driving model 0
  for (unsigned long long t : {175ull, 185ull, 195ull}) tap(t, padhost::kKeyDown);
  tap(210, padhost::kKeyCross);  // the session menu: the race
  tap(300, padhost::kKeyCross);  // the race's grid intro
  return script.WriteFile(path);
}

}  // namespace soundrun
