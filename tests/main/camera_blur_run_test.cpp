// The chase camera's motion blur in whole runs of the real program through its driving probe
// (harness/drive_probe.cpp). The closed-loop driver takes the player's car down the main straight
// and the probe then throws the stick from lock to lock with both pedals pressed: the car snaps
// round faster than the chase camera follows, the camera's heading blend drops, and the present
// colour's alpha falls below 0x80, so each new picture is laid over what the last one left. The
// same run with the renderer given a blur of 0 (QZ_DRIVE_PROBE_NO_BLUR) shows what it smears.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "tests/main/program_runner.h"

namespace {

constexpr unsigned long long kSpinAt = 520;  // on the main straight, well past 30 m/s

struct SpinRunResult {
  hosttest::RunResult result;
  std::map<unsigned long long, double> blur;   // "CAM" lines: the cameras' amount per tick
  std::map<unsigned long long, double> speed;  // "DRIVE" lines: car 0's speed along its heading
  std::string drive;                           // every "DRIVE" line, to tell two races apart
};

SpinRunResult SpinRun(const std::string& shots, bool noBlur) {
  hosttest::RunOptions options;
  options.env["QZ_DRIVE_PROBE_DRIVER"] = "1";
  options.env["QZ_DRIVE_PROBE_SPIN_AT"] = std::to_string(kSpinAt);
  if (!shots.empty()) options.env["QZ_DRIVE_PROBE_SHOTS"] = shots;
  if (noBlur) options.env["QZ_DRIVE_PROBE_NO_BLUR"] = "1";
  options.watchdogSeconds = 300.0;
  SpinRunResult run;
  run.result = hosttest::RunProgram(hosttest::ProgramPath("drive_probe"),
                                    {"--frames", "700", "0", "0", "0", "0", "120", "track", "Monza"}, options);
  for (const std::string& line : hosttest::Lines(run.result.out)) {
    std::istringstream in(line);
    std::string tag;
    unsigned long long tick = 0;
    if (!(in >> tag >> tick)) continue;
    if (tag == "CAM") {
      long long frame = 0;
      double amount = 0.0;
      if (in >> frame >> amount) run.blur[tick] = amount;
    } else if (tag == "DRIVE") {
      double x = 0, y = 0, z = 0, v = 0;
      if (in >> x >> y >> z >> v) run.speed[tick] = v;
      run.drive += line + "\n";
    }
  }
  return run;
}

bool Load(const std::string& dir, unsigned long long tick, display::Picture& picture) {
  return display::ReadPng((dir + "/shot_" + std::to_string(tick) + ".png").c_str(), picture);
}

struct Difference {
  long differing = 0;  // pixels with a channel apart by more than 8 levels
  unsigned left = ~0u, right = 0, top = ~0u, bottom = 0;
};
Difference Compare(const display::Picture& a, const display::Picture& b) {
  Difference d;
  const u8* p = a.Rgb();
  const u8* q = b.Rgb();
  for (unsigned y = 0; y < a.Height(); ++y)
    for (unsigned x = 0; x < a.Width(); ++x, p += 3, q += 3) {
      if (std::abs(p[0] - q[0]) <= 8 && std::abs(p[1] - q[1]) <= 8 && std::abs(p[2] - q[2]) <= 8) continue;
      ++d.differing;
      d.left = std::min(d.left, x);
      d.right = std::max(d.right, x);
      d.top = std::min(d.top, y);
      d.bottom = std::max(d.bottom, y);
    }
  return d;
}

// The summed differences between horizontal neighbours: the picture's edge contrast, which laying
// a picture over a shifted one lowers.
double EdgeContrast(const display::Picture& a) {
  double sum = 0.0;
  const u8* rgb = a.Rgb();
  for (unsigned y = 0; y < a.Height(); ++y) {
    const u8* row = rgb + static_cast<size_t>(y) * a.Width() * 3;
    for (unsigned i = 3; i < a.Width() * 3; ++i) sum += std::abs(row[i] - row[i - 3]);
  }
  return sum;
}

// `blurred` as a blend alpha x `sharp` + (1 - alpha) x `before`, fitted by least squares over every
// channel: the alpha, and the share of the difference from `sharp` the blend leaves unexplained.
struct BlendFit {
  double alpha = 0.0, unexplained = 1.0;
};
BlendFit FitBlend(const display::Picture& blurred, const display::Picture& sharp, const display::Picture& before) {
  const size_t n = static_cast<size_t>(blurred.Width()) * blurred.Height() * 3;
  const u8 *a = blurred.Rgb(), *b = sharp.Rgb(), *p = before.Rgb();
  double num = 0.0, den = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double x = b[i] - p[i], y = a[i] - p[i];
    num += x * y;
    den += x * x;
  }
  BlendFit fit;
  if (den == 0.0) return fit;
  fit.alpha = num / den;
  double left = 0.0, total = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double r = a[i] - (fit.alpha * b[i] + (1.0 - fit.alpha) * p[i]);
    left += r * r;
    total += (a[i] - b[i]) * (a[i] - b[i]);
  }
  fit.unexplained = total > 0.0 ? left / total : 1.0;
  return fit;
}

TEST(CameraBlurRun, TheCarSnappingRoundBlursThePictureInThePresentColour) {
  // Where the blur starts: the first tick after the throw with a non-zero amount.
  const SpinRunResult probe = SpinRun("", false);
  ASSERT_EQ(probe.result.status, 0) << probe.result.err.substr(
      probe.result.err.size() > 3000 ? probe.result.err.size() - 3000 : 0);
  ASSERT_TRUE(probe.speed.count(kSpinAt));
  EXPECT_GT(probe.speed.at(kSpinAt), 30.0) << "m/s when the stick is thrown";
  unsigned long long start = 0;
  for (const auto& [tick, amount] : probe.blur)
    if (tick > kSpinAt && amount > 0.0) {
      start = tick;
      break;
    }
  ASSERT_NE(start, 0u) << "the chase camera never blurred";
  const double amount = probe.blur.at(start);
  for (const auto& [tick, a] : probe.blur)
    if (tick < start) ASSERT_EQ(a, 0.0) << "tick " << tick;

  // The same run twice with pictures from just before the blur to a few ticks into it.
  std::vector<unsigned long long> ticks;
  std::string list;
  for (unsigned long long t = start - 3; t <= start + 8; ++t) {
    ticks.push_back(t);
    list += (list.empty() ? "" : ",") + std::to_string(t);
  }
  hosttest::ScratchFolder blurred("camera_blur_with"), sharp("camera_blur_without");
  const SpinRunResult with = SpinRun(blurred.Path() + ":" + list, false);
  const SpinRunResult without = SpinRun(sharp.Path() + ":" + list, true);
  ASSERT_EQ(with.result.status, 0);
  ASSERT_EQ(without.result.status, 0);
  // One race and the same camera amounts: the switch changes only what the renderer is told.
  EXPECT_EQ(with.drive, probe.drive);
  EXPECT_EQ(without.drive, probe.drive);
  EXPECT_EQ(with.blur, probe.blur);
  EXPECT_EQ(without.blur, probe.blur);

  unsigned long long first = 0;
  long firstDiffering = 0, lastDiffering = 0;
  for (unsigned long long t : ticks) {
    SCOPED_TRACE("tick " + std::to_string(t));
    display::Picture a, b;
    ASSERT_TRUE(Load(blurred.Path(), t, a));
    ASSERT_TRUE(Load(sharp.Path(), t, b));
    ASSERT_EQ(a.Width(), b.Width());
    ASSERT_EQ(a.Height(), b.Height());
    const Difference d = Compare(a, b);
    if (t <= start) {
      EXPECT_EQ(d.differing, 0) << "before the blur";
      continue;
    }
    lastDiffering = d.differing;
    if (first != 0 || d.differing == 0) continue;
    first = t;
    firstDiffering = d.differing;
    // Over the whole picture, not a few pixels: a large share differs, from edge to edge.
    const long area = static_cast<long>(a.Width()) * a.Height();
    const std::string where = std::to_string(d.differing) + " differing in x " + std::to_string(d.left) + "-" +
                              std::to_string(d.right) + ", y " + std::to_string(d.top) + "-" + std::to_string(d.bottom);
    EXPECT_GT(d.differing, area / 20) << where;
    EXPECT_GT(d.right - d.left, a.Width() * 3 / 4) << where;
    EXPECT_GT(d.bottom - d.top, a.Height() * 3 / 4) << where;
    // Smeared: the edges are softer than in the sharp picture...
    EXPECT_LT(EdgeContrast(a), 0.97 * EdgeContrast(b));
    // ...because the picture is the sharp one laid over the picture before it at the present
    // colour's alpha, 0x80 - trunc(0x40 x amount) of 0x80.
    display::Picture before;
    ASSERT_TRUE(Load(sharp.Path(), t - 1, before));
    const BlendFit fit = FitBlend(a, b, before);
    const double alpha = (0x80 - std::trunc(0x40 * amount)) / 0x80;
    EXPECT_NEAR(fit.alpha, alpha, 0.02) << "blur amount " << amount;
    EXPECT_LT(fit.unexplained, 0.05);
  }
  ASSERT_NE(first, 0u) << "the blur never reached the picture";
  EXPECT_LE(first, start + 5) << "the blurred picture shown within a few ticks of the camera's amount";
  // The camera catches up and the blur fades: fewer pixels differ at the end.
  EXPECT_LT(lastDiffering, firstDiffering);
}

}  // namespace
