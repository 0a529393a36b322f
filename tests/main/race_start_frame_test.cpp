// The start of the demo race, headless on the sample disc with a fixed seed through the program's
// own main loop: the chase camera behind car 1 on the grid sees the circuit around it, the road
// and kerbs under the cars, the grass beside them and the scenery above the horizon (stands,
// trees, the pit building and the start gantry). The frame is written to the build folder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/display/display.h"
#include "tests/support/demo_race.h"

namespace {

// The start-up movie, the hand-over and the race's first second on the virtual clock: the cars are
// still on the grid under the start lights.
constexpr s64 kFrames = 540;
constexpr u32 kSeed = 2002;

display::Picture gLast;

void KeepThePicture() {
  const display::Picture& p = display::DisplayLastPicture();
  gLast.Resize(p.Width(), p.Height());
  std::memcpy(gLast.Rgb(), p.Rgb(), static_cast<size_t>(p.Width()) * p.Height() * 3);
}

struct Rgb {
  int r, g, b;
};
Rgb Split(u32 c) { return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c >> 16)}; }
bool Asphalt(const Rgb& c) { return std::abs(c.r - c.g) < 16 && std::abs(c.g - c.b) < 16 && c.r > 40 && c.r < 170; }
bool Grass(const Rgb& c) { return c.g > c.r + 30 && c.g > c.b + 30; }

TEST(RaceStartFrame, TheGridIsSeenWithTheRoadTheGrassAndTheSceneryAboveTheHorizon) {
  if (!testsupport::RunDemoRace(kFrames, kSeed, KeepThePicture)) return;
  ASSERT_EQ(gLast.Width(), 512u);
  display::WritePng((std::string(QZ_BINARY_DIR) + "/race_start_frame.png").c_str(), gLast);

  int asphalt = 0, grass = 0, lower = 0, upperLit = 0, upper = 0;
  for (u32 y = 0; y < gLast.Height(); ++y)
    for (u32 x = 0; x < gLast.Width(); ++x) {
      const Rgb c = Split(gLast.Pixel(x, y));
      if (y < gLast.Height() / 4) {
        ++upper;
        if (c.r + c.g + c.b > 60) ++upperLit;
        continue;
      }
      ++lower;
      asphalt += Asphalt(c);
      grass += Grass(c);
    }
  // Below: the road round the car and the grass beside it; above: scenery against the sky.
  EXPECT_GT(asphalt, lower / 5) << asphalt << " of " << lower;
  EXPECT_GT(grass, lower / 30) << grass << " of " << lower;
  EXPECT_GT(upperLit, upper / 5) << upperLit << " of " << upper;
}

}  // namespace
