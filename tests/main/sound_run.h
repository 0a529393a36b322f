// Whole-program runs that are heard: the program's own start and main loop on the sample disc in
// virtual time with a pad script, the frontend standing in for its menus (it starts the event its
// settings hold), and a WAV of the mix. A sound is measured against a second, silent run of the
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
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/platform_system.h"
#include "frontend/fe_lifecycle.h"
#include "frontend/fe_screen.h"
#include "main/app/game_main.h"
#include "platform/ee/clock.h"
#include "platform/gs/gs.h"
#include "platform/host/host.h"
#include "render/engine/render_root.h"
#include "tests/support/launcher_words.h"
#include "tests/support/program_run.h"

namespace soundrun {

// The host options of a heard run of `frames` displayed frames with the pad script `input`. False
// (with a test failure) when the sample disc is not built, or the test skipped when the program
// already ran in this process.
inline bool Prepare(const std::string& input, s64 frames) {
  if (!testsupport::ClaimProgramRun()) {
    [] { GTEST_SKIP() << "the program runs once per process: run this test on its own (as CTest does)"; }();
    return false;
  }
  const std::string disc = std::string(QZ_BINARY_DIR) + "/sample.iso";
  if (!std::filesystem::exists(disc)) {
    ADD_FAILURE() << disc << " is made by the build (target sample_disc)";
    return false;
  }
  HostOptions().disc = disc;
  HostOptions().input = input;
  HostOptions().frames = frames;
  static const FEScreenSet kNoScreens{};
  SetFEScreenSet(&kNoScreens);
  gs::GsInstance().SetDrawingEnabled(false);  // the run is heard, not watched
  ee::ClockSetVirtual(true);
  ee::ClockSetSeed(5);
  return true;
}

// The program's start and main loop for the interactive play mode, its mix written to wav.
inline void RunTheProgram(const std::string& wav) {
  HostOptions().wav = wav.c_str();
  testsupport::Args args({"game", "0", "0", "0", "0", "120"});
  PlatformSystem platform;
  StartGame(args.argc(), args.argv(), platform);
  gFEDataServices.TransferFrontendSettingsToRace = nullptr;
  gRenderWorldQueries.mFrontendInit = gRenderWorldQueries.mFrontendReinit = nullptr;
  gRenderWorldQueries.mFrontendClean = gRenderWorldQueries.mFrontendUpdate = nullptr;
  MainLoop(args.argc(), args.argv());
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

}  // namespace soundrun
