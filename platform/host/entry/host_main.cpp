// Process entry: the host options and their checks, the time base, then the game's main with the
// launcher's words, as the console's start-up code would call it. Everything that can be told
// before the game starts is told here, in one line and kHostUsageExitCode: a bad option, a disc
// image that cannot be used, a script that does not parse, a window that cannot be opened.
#include <unistd.h>

#include <climits>
#include <cstdio>

#include "platform/cdvd/disc_check.h"
#include "platform/display/display.h"
#include "platform/ee/clock.h"
#include "platform/ee/host_memory.h"
#include "platform/ee/layout.h"
#include "platform/gs/gs.h"
#include "platform/host/entry/grab_schedule.h"
#include "platform/host/host.h"
#include "platform/pad/host_input.h"

namespace {

// The sample disc the build writes beside the program, used when no --disc is given.
constexpr char kSampleDiscName[] = "sample.iso";

ee::HostString SampleDiscBesideProgram() {
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  ee::HostString path(self, static_cast<size_t>(n));
  const size_t slash = path.find_last_of('/');
  path = (slash == ee::HostString::npos ? ee::HostString(".") : path.substr(0, slash)) + "/" + kSampleDiscName;
  return ::access(path.c_str(), F_OK) == 0 ? path : ee::HostString();
}

}  // namespace

int main(int argc, char** argv) {
  ee::EnsureFixedAddressLayout(argc, argv);
  SetHostProgramName(argc > 0 ? argv[0] : nullptr);
  HostOptionSet& options = HostOptions();
  ee::HostString error;
  const int first = ParseHostOptions(argc, argv, options, error);
  if (first < 0) HostRefuseRun(error.c_str());
  if (options.help) {
    std::fputs(HostUsage(), stdout);
    return 0;
  }
  const bool discGiven = !options.disc.empty();
  if (!discGiven) options.disc = SampleDiscBesideProgram();
  if (!CheckHostPaths(options, error)) HostRefuseRun(error.c_str());
  if (!options.disc.empty()) {
    const cdvd::DiscCheck disc = cdvd::CheckDiscImageFile(options.disc.c_str());
    if (!disc.Ok()) {
      const ee::HostString line = (discGiven ? "--disc " : "the sample disc ") + options.disc + ": " + disc.detail;
      HostRefuseRun(line.c_str());
    }
  }
  if (!padhost::LoadScriptFromHostOptions(error)) HostRefuseRun(("--input " + options.input + ": " + error).c_str());
  ee::ClockSetVirtual(options.headless && !options.realtime);
  if (options.hasSeed) {
    ee::ClockSetSeed(options.seed);
  }
  if (!display::DisplayOpen(error)) HostRefuseRun(error.c_str());
  gs::GsInstance().SetDrawingEnabled(HostRunShowsFrames(options));
  // A run that draws nothing still draws the frames its scripted screen grabs read.
  hostgrab::InstallGrabSchedule(padhost::LoadedScriptFromHostOptions(), HostRunShowsFrames(options));
  // The workers draw the same bytes as one thread would; when they cannot start, one thread draws.
  gs::GsInstance().SetDrawThreads(options.gsThreads ? options.gsThreads : gs::DrawBatch::AvailableCores());
  // The game may replace entries of its array (argv[0]), so it gets an array of its own.
  ee::HostVector<char*> words;
  words.push_back(argv[0]);
  for (int i = first; i < argc; ++i) words.push_back(argv[i]);
  words.push_back(nullptr);
  return GameMain(static_cast<int>(words.size() - 1), words.data());
}
