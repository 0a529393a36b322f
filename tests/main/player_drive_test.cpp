// The player's car under the pad, in whole runs of the real program through its probe harness
// (harness/game_probe.cpp): a race weekend entered with the "track" word, the start-up skipped with
// CROSS taps, then the accelerator (CROSS in the first controller configuration) held from the
// grid. Car 0 is held on the grid until the lights go out, then has to leave it and reach a racing
// speed; the left stick and the pad's direction keys steer it to opposite sides.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/main/program_runner.h"

namespace {

using hosttest::RunProgram;
using hosttest::RunResult;

constexpr double kInputTicksPerSecond = 24.0;
constexpr unsigned long long kSecondTapTick = 300;
constexpr unsigned long long kThrottleTick = 400;
const char* const kFrames = "1300";

struct Sample {
  unsigned long long tick;
  double x, z;
};

std::vector<Sample> CarSamples(const std::string& out) {
  std::vector<Sample> samples;
  for (const std::string& line : hosttest::Lines(out)) {
    std::istringstream in(line);
    std::string tag;
    unsigned long long field;
    Sample s;
    double y;
    if (in >> tag >> field >> s.tick >> s.x >> y >> s.z && tag == "CAR0") samples.push_back(s);
  }
  return samples;
}

std::string Script(const std::string& more) {
  return "0 plug 0 0 dualshock2\n"
         "200 press 0 0 cross\n204 release 0 0 cross\n"
         "300 press 0 0 cross\n304 release 0 0 cross\n" +
         std::to_string(kThrottleTick) + " press 0 0 cross\n" + more;
}

std::vector<Sample> Drive(const std::string& name, const std::string& script) {
  const hosttest::ScratchFolder scratch(name);
  const std::string path = scratch.Path() + "/input.txt";
  EXPECT_TRUE(hosttest::WriteFile(path, script));
  const RunResult r = RunProgram(hosttest::ProgramPath("game_probe"),
                                 {"--frames", kFrames, "--input", path, "0", "0", "0", "0", "120", "track", "Monza"});
  EXPECT_EQ(r.status, 0) << r.err.substr(r.err.size() > 3000 ? r.err.size() - 3000 : 0);
  return CarSamples(r.out);
}

// The first sample at which car 0 has left its grid place.
size_t FirstMove(const std::vector<Sample>& s) {
  for (size_t i = 1; i < s.size(); ++i)
    if (std::hypot(s[i].x - s[0].x, s[i].z - s[0].z) > 0.05) return i;
  return s.size();
}

TEST(PlayerDrive, TheHeldAcceleratorTakesCarZeroOffTheGridToARacingSpeed) {
  const std::vector<Sample> s = Drive("drive", Script(""));
  ASSERT_GT(s.size(), 20u) << "car 0 never had a body";
  const size_t start = FirstMove(s);
  ASSERT_LT(start, s.size()) << "car 0 never left its grid place";
  // Held on the grid until the lights, whatever is pressed: the first CROSS tap (the accelerator
  // too) leaves it in its place, and it cannot move before the second.
  EXPECT_GE(s[start].tick, kSecondTapTick);
  // From the back of the grid, with nobody steering, it runs into the field ahead after a few
  // seconds: the best speed of the window counts, not the last.
  double best = 0.0;
  for (size_t i = start + 1; i < s.size() && s[i].tick <= s[start].tick + 15 * 24; ++i) {
    const double seconds = static_cast<double>(s[i].tick - s[i - 1].tick) / kInputTicksPerSecond;
    if (seconds <= 0.0) continue;
    best = std::max(best, std::hypot(s[i].x - s[i - 1].x, s[i].z - s[i - 1].z) / seconds);
  }
  EXPECT_GT(best, 20.0) << "car 0's best speed in the 15 s after it left the grid, m/s";
}

TEST(PlayerDrive, TheStickAndTheDirectionKeysSteerCarZeroToOppositeSides) {
  const unsigned long long kSteerTick = 430;
  const std::string at = std::to_string(kSteerTick);
  const std::vector<Sample> straight = Drive("straight", Script(""));
  const std::vector<Sample> left = Drive("left", Script(at + " stick 0 0 lx 0\n"));
  const std::vector<Sample> right = Drive("right", Script(at + " press 0 0 right\n"));
  ASSERT_GT(straight.size(), 20u);
  ASSERT_EQ(left.size(), straight.size());
  ASSERT_EQ(right.size(), straight.size());
  // The heading before the steer, and each steered car's offset from the straight one over the
  // second and a half after it (the straight car runs into the field ahead after that): the two
  // steers move the car off the straight run to opposite sides.
  size_t before = 0, last = 0;
  for (size_t i = 0; i < straight.size(); ++i) {
    if (straight[i].tick < kSteerTick) before = i;
    if (straight[i].tick <= kSteerTick + 36) last = i;
  }
  ASSERT_GT(before, 0u);
  ASSERT_GT(last, before);
  const double hx = straight[before].x - straight[before - 1].x, hz = straight[before].z - straight[before - 1].z;
  ASSERT_GT(std::hypot(hx, hz), 0.1) << "car 0 is not moving when the steer begins";
  for (size_t i = 0; i <= before; ++i) {
    EXPECT_EQ(left[i].x, straight[i].x);
    EXPECT_EQ(right[i].x, straight[i].x);
  }
  auto side = [&](const std::vector<Sample>& s) {
    double most = 0.0;
    for (size_t i = before + 1; i <= last; ++i) {
      const double ox = s[i].x - straight[i].x, oz = s[i].z - straight[i].z;
      const double d = (hx * oz - hz * ox) / std::hypot(hx, hz);
      if (std::fabs(d) > std::fabs(most)) most = d;
    }
    return most;
  };
  const double l = side(left), r = side(right);
  EXPECT_GT(std::fabs(l), 0.3) << "the stick did not steer car 0";
  EXPECT_GT(std::fabs(r), 0.3) << "the direction key did not steer car 0";
  EXPECT_LT(l * r, 0.0) << "left " << l << " m, right " << r << " m";
}

}  // namespace
