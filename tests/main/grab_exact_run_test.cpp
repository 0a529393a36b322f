// A screen grab in a run that draws nothing: the demo race booted from the development host (so
// L1 + L2 on the first pad grabs the screen), with a script that grabs mid-run, once writing its
// frames (the GS draws everything) and once headless without frames (the GS draws only around
// the grab, as the host schedules it from the script). The two grabs are the same bytes, the
// runs log the same and reach the same state, and the second drew a small share of the first's
// primitives.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/main/program_runner.h"

namespace {

constexpr int kGrabTick = 300;
constexpr int kFrames = 420;

struct GrabRun {
  hosttest::RunResult result;
  std::string grab;  // the TGA's bytes
  unsigned long long primitives = 0;
  std::string log;  // standard output and error without the GS statistics line
};

GrabRun RunWithGrab(const std::string& dir, const std::string& script, bool writeFrames) {
  // The host device serves a copy of the sample disc's tree (the build's own stays as made), and
  // the grab lands in it.
  const std::string host = dir + "/host";
  std::filesystem::create_directories(dir);
  std::filesystem::copy(hosttest::BinaryDir() + "/sample_disc", host, std::filesystem::copy_options::recursive);
  std::vector<std::string> words = {"--disc",
                                    hosttest::BinaryDir() + "/sample.iso",
                                    "--headless",
                                    "--seed",
                                    "5",
                                    "--frames",
                                    std::to_string(kFrames),
                                    "--input",
                                    script,
                                    "--host",
                                    host};
  if (writeFrames) {
    words.push_back("--frames-out");
    words.push_back(dir + "/frames");
  }
  // "host+cd" boots from the host device, where grabs are allowed.
  for (const char* w : {"host+cd", "0", "1", "0", "120"}) words.push_back(w);
  hosttest::RunOptions options;
  options.env["QZ_PROBE_GS_STATS"] = "1";
  options.watchdogSeconds = 300.0;
  GrabRun run;
  run.result = hosttest::RunProgram(hosttest::ProgramPath("game_probe"), words, options);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(host))
    if (entry.path().filename() == "grab0.tga") run.grab = hosttest::ReadFile(entry.path().string());
  std::istringstream lines(run.result.out + run.result.err);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("GS ", 0) == 0)
      run.primitives = std::stoull(line.substr(3));
    else
      run.log += line + "\n";
  }
  return run;
}

// FNV-1a of car 0's trace (its position every ten fields, with the input tick): the state the
// race reached, frame by frame.
uint64_t TraceHash(const std::string& log) {
  uint64_t h = 1469598103934665603ull;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("CAR0 ", 0) == 0)
      for (unsigned char c : line + "\n") h = (h ^ c) * 1099511628211ull;
  return h;
}

TEST(ScreenGrabRuns, ARunThatDrawsNothingGrabsThePictureARunThatDrawsGrabs) {
  const hosttest::ScratchFolder scratch("grab-exact");
  const std::string script = scratch.Path() + "/grab.txt";
  ASSERT_TRUE(hosttest::WriteFile(script, "0 plug 0 0 dualshock2\n" + std::to_string(kGrabTick) + " press 0 0 L1 L2\n" +
                                              std::to_string(kGrabTick + 1) + " release 0 0 all\n"));
  const GrabRun drawn = RunWithGrab(scratch.Path() + "/drawn", script, true);
  const GrabRun undrawn = RunWithGrab(scratch.Path() + "/undrawn", script, false);
  ASSERT_EQ(drawn.result.status, 0) << drawn.log;
  ASSERT_EQ(undrawn.result.status, 0) << undrawn.log;

  // One grab each, mid-race, of a whole picture with something drawn in it.
  EXPECT_NE(drawn.log.find("ScreenGrab - host0:"), std::string::npos);
  EXPECT_EQ(drawn.log.find("ScreenDump() failed"), std::string::npos);
  EXPECT_NE(drawn.log.find("Race phase 0\n"), std::string::npos);
  ASSERT_GT(drawn.grab.size(), 18u);
  const size_t width = static_cast<unsigned char>(drawn.grab[12]) | static_cast<unsigned char>(drawn.grab[13]) << 8;
  const size_t height = static_cast<unsigned char>(drawn.grab[14]) | static_cast<unsigned char>(drawn.grab[15]) << 8;
  ASSERT_EQ(drawn.grab.size(), 18 + width * height * 3);
  std::set<uint32_t> colours;
  for (size_t i = 18; i + 2 < drawn.grab.size(); i += 3)
    colours.insert(static_cast<uint32_t>(static_cast<unsigned char>(drawn.grab[i])) |
                   static_cast<uint32_t>(static_cast<unsigned char>(drawn.grab[i + 1])) << 8 |
                   static_cast<uint32_t>(static_cast<unsigned char>(drawn.grab[i + 2])) << 16);
  EXPECT_GT(colours.size(), 64u) << "the grab shows a scene, not a cleared screen";

  // The same bytes, and nobody read undrawn memory.
  EXPECT_TRUE(drawn.grab == undrawn.grab) << "the grabs differ";
  EXPECT_EQ(undrawn.log.find("drawing was off"), std::string::npos);

  // The same course: the logs line for line, and car 0's trace.
  EXPECT_EQ(drawn.log, undrawn.log);
  EXPECT_NE(drawn.log.find("CAR0 "), std::string::npos);
  EXPECT_EQ(TraceHash(drawn.log), TraceHash(undrawn.log));

  // The run without frames drew only the frames around the grab.
  EXPECT_GT(undrawn.primitives, 0u) << "the frames before the grab were drawn";
  EXPECT_LT(undrawn.primitives * 3, drawn.primitives) << undrawn.primitives << " of " << drawn.primitives;
}

}  // namespace
