// The crews in the shadows of the program: a weekend race's grid, its crews standing round the
// cars, filmed twice in the same run (the virtual clock and seed make both runs alike), once with
// the crews' shadows and once without. With them, the crews are darker where the cars' shadows
// and the track's shadows fall on them, and nothing is lighter. The pictures are written beside
// the build (crew_shadow_on.png, crew_shadow_off.png).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "anim/big_boy.h"
#include "platform/display/display.h"
#include "platform/gs/gs.h"
#include "tests/weekend/weekend_harness.h"

namespace {

using weekend::Event;
using weekend::Find;

// One run from the start: with the crews' shadows, the picture 24 frames after the first skin
// drawn in a track shadow (that frame number written to `frameFile`); without, the picture of the
// frame that file names. The shadow count of the run so far goes to `counts`.
int ShadowPicture(const std::string& card, bool shadows, const std::string& path, const std::string& frameFile,
                  const std::string& counts) {
  return weekend::InChild([&] {
    long long wanted = -1;
    if (!shadows) {
      FILE* f = std::fopen(frameFile.c_str(), "r");
      if (!f || std::fscanf(f, "%lld", &wanted) != 1) wanted = -1;
      if (f) std::fclose(f);
      if (wanted < 0) return false;
    }
    weekend::RunSetup setup;
    setup.mScript = weekend::SourcePath("scripts/driven_race.txt");
    setup.mDrive = true;
    setup.mCard = card;
    setup.mFrames = 30000;
    long long frame = 0;
    bool written = false;
    setup.mEachFrame = [&](const std::vector<Event>&) {
      BigBoy& crew = TheBigBoy();
      if (frame == 0) {
        crew.mShadowsOn = shadows ? 1 : 0;
        gs::GsInstance().SetDrawingEnabled(true);
      }
      ++frame;
      if (shadows && wanted < 0 && crew.mTrackShadowed > 0) wanted = frame + 24;
      if (frame != wanted) return;
      display::WritePng(path.c_str(), display::DisplayLastPicture());
      if (FILE* f = std::fopen(counts.c_str(), "w")) {
        std::fprintf(f, "%d %d\n", crew.mTrackShadowed + crew.mCarShadowed, crew.mActorsDrawn);
        std::fclose(f);
      }
      if (FILE* f = shadows ? std::fopen(frameFile.c_str(), "w") : nullptr) {
        std::fprintf(f, "%lld\n", wanted);
        std::fclose(f);
      }
      written = true;
    };
    setup.mDone = [&](const std::vector<Event>&) { return written; };
    weekend::RunWeekend(setup);
    return written;
  });
}

TEST(CrewShadow, TheCrewsAreDarkerWhereTheShadowsFallOnThem) {
  const std::string on = std::string(QZ_BINARY_DIR) + "/crew_shadow_on.png",
                    off = std::string(QZ_BINARY_DIR) + "/crew_shadow_off.png",
                    onCounts = std::string(QZ_BINARY_DIR) + "/crew_shadow_on.txt",
                    offCounts = std::string(QZ_BINARY_DIR) + "/crew_shadow_off.txt";
  const std::string frameFile = std::string(QZ_BINARY_DIR) + "/crew_shadow_frame.txt";
  ASSERT_EQ(ShadowPicture(weekend::ScratchFolder("crew_shadow_on"), true, on, frameFile, onCounts), 0);
  ASSERT_EQ(ShadowPicture(weekend::ScratchFolder("crew_shadow_off"), false, off, frameFile, offCounts), 0);
  auto counts = [](const std::string& path, int out[2]) {
    FILE* f = std::fopen(path.c_str(), "r");
    const bool read = f && std::fscanf(f, "%d %d", &out[0], &out[1]) == 2;
    if (f) std::fclose(f);
    return read;
  };
  int withShadows[2] = {}, without[2] = {};
  ASSERT_TRUE(counts(onCounts, withShadows));
  ASSERT_TRUE(counts(offCounts, without));
  EXPECT_GT(withShadows[0], 0) << "no crew member took a shadow";
  EXPECT_EQ(without[0], 0);
  EXPECT_EQ(withShadows[1], without[1]) << "the same crews drawn in both runs";
  display::Picture a, b;
  ASSERT_TRUE(display::ReadPng(on.c_str(), a));
  ASSERT_TRUE(display::ReadPng(off.c_str(), b));
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  int darker = 0, lighter = 0;
  for (u32 y = 0; y < a.Height(); ++y)
    for (u32 x = 0; x < a.Width(); ++x) {
      // The render-time graph at the top right shows the host's time, which differs run to run.
      if (x >= a.Width() * 11 / 16 && y >= a.Height() / 5 && y < a.Height() * 3 / 8) continue;
      const u32 p = a.Pixel(x, y), q = b.Pixel(x, y);
      const int sp = static_cast<int>((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF));
      const int sq = static_cast<int>((q & 0xFF) + ((q >> 8) & 0xFF) + ((q >> 16) & 0xFF));
      darker += sp < sq;
      lighter += sp > sq;
    }
  EXPECT_GT(darker, 50);
  EXPECT_EQ(lighter, 0);
  std::printf("picture: %s\npicture: %s\n%d pixels darker\n", on.c_str(), off.c_str(), darker);
}

}  // namespace
