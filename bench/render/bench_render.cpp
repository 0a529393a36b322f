// Frames per second of the headless demo race: with rendering on (the software GS drawing every
// frame) on one drawing thread and on the GS's threads (--gs-threads, default the cores available),
// and with the GS's drawing off (the simulation, the bridge and the building of the display lists
// still run), in one run. The program starts once a process, so each variant runs in a child
// process; each times the displayed frames from the race's first game tick to the end.
//   bench_render [--disc FILE] [--frames N] [--gs-threads N]
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/message_kernel.h"
#include "core/messages.h"
#include "core/platform_system.h"
#include "main/app/game_main.h"
#include "platform/display/display.h"
#include "platform/ee/clock.h"
#include "platform/gs/gs.h"
#include "platform/host/host.h"

namespace {

using Clock = std::chrono::steady_clock;

// The race's first game tick starts the stopwatch.
class RaceStart : public MESSAGE_HANDLER {
 public:
  void Handle(void*) override {
    if (mStarted) return;
    mStarted = true;
    mStart = Clock::now();
    mFrames = display::DisplayFrameCount();
  }
  bool mStarted = false;
  Clock::time_point mStart;
  u64 mFrames = 0;
};

RaceStart gStart;
Clock::time_point gEnd;
u64 gEndFrames = 0;

void LoopEnded() {
  gEnd = Clock::now();
  gEndFrames = display::DisplayFrameCount();
}

struct Result {
  f64 seconds = 0;
  u64 frames = 0;
};

// Runs the race in a child and reads its frames and seconds back through a pipe.
bool RunChild(const std::string& disc, s64 frames, bool drawing, u32 threads, Result& out) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    close(fds[0]);
    HostOptions().disc = disc;
    HostOptions().frames = frames;
    ee::ClockSetVirtual(true);
    ee::ClockSetSeed(2002);
    gs::GsInstance().SetDrawingEnabled(drawing);
    gs::GsInstance().SetDrawThreads(threads);
    gpMessageChains->ChainHandler(RACE_TIME_UPDATED, &gStart);
    char arg0[] = "game", a1[] = "0", a2[] = "0", a3[] = "1", a4[] = "0", a5[] = "120";
    char* argv[] = {arg0, a1, a2, a3, a4, a5, nullptr};
    PlatformSystem platform;
    StartGame(6, argv, platform);
    MainLoop(6, argv, LoopEnded);
    Result r;
    if (gStart.mStarted) {
      r.seconds = std::chrono::duration<f64>(gEnd - gStart.mStart).count();
      r.frames = gEndFrames - gStart.mFrames;
    }
    const ssize_t n = write(fds[1], &r, sizeof r);
    _exit(n == static_cast<ssize_t>(sizeof r) ? 0 : 1);
  }
  close(fds[1]);
  const ssize_t n = read(fds[0], &out, sizeof out);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return n == static_cast<ssize_t>(sizeof out) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string disc = std::string(QZ_BINARY_DIR) + "/sample.iso";
  s64 frames = 1500;
  u32 threads = gs::DrawBatch::AvailableCores();
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--disc") == 0) disc = argv[++i];
    if (std::strcmp(argv[i], "--frames") == 0) frames = std::atoll(argv[++i]);
    if (std::strcmp(argv[i], "--gs-threads") == 0) threads = u32(std::atoi(argv[++i]));
  }
  if (threads < 1) threads = 1;
  if (threads > gs::DrawBatch::kMaxThreads) threads = gs::DrawBatch::kMaxThreads;
  std::printf("GS drawing threads: 1 and %u (%u cores available)\n", threads, gs::DrawBatch::AvailableCores());
  std::printf("%-34s %10s %10s %12s\n", "run", "frames", "seconds", "frames/s");
  struct Variant {
    bool drawing;
    u32 threads;
  };
  const Variant variants[] = {{true, 1}, {true, threads}, {false, 1}};
  for (const Variant& v : variants) {
    if (v.drawing && v.threads == 1 && threads == 1 && &v != &variants[0]) continue;  // the same run twice
    Result r;
    if (!RunChild(disc, frames, v.drawing, v.threads, r) || r.frames == 0) {
      std::fprintf(stderr, "bench_render: the race did not run (disc %s)\n", disc.c_str());
      return 1;
    }
    char name[64];
    if (v.drawing)
      std::snprintf(name, sizeof name, "race, rendering on, %u thread%s", v.threads, v.threads == 1 ? "" : "s");
    else
      std::snprintf(name, sizeof name, "race, GS drawing off");
    std::printf("%-34s %10llu %10.3f %12.1f\n", name, static_cast<unsigned long long>(r.frames), r.seconds,
                static_cast<f64>(r.frames) / r.seconds);
  }
  std::printf("(the console drew 25 frames a second)\n");
  return 0;
}
