// The demo run's frames: the program is run headless on the sample disc, and its PNG frames must
// show the loading pictures with the loading bar where the loading screen puts it, only growing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/display/display.h"

namespace {

constexpr u32 kBarColour = 0x4040C0;  // 0x00BBGGRR: red 192, green 64, blue 64
constexpr u32 kBarX = 37, kBarY = 454, kBarHeight = 10;

bool IsBar(u32 pixel) {
  const int r = pixel & 0xFF, g = (pixel >> 8) & 0xFF, b = (pixel >> 16) & 0xFF;
  return std::abs(r - 192) <= 2 && std::abs(g - 64) <= 2 && std::abs(b - 64) <= 2;
}

TEST(DemoFrames, LoadingPicturesShowTheBarInPlaceAndItOnlyGrows) {
  const std::string bin = QZ_BINARY_DIR;
  const std::string dir = bin + "/test_demo_frames";
  std::filesystem::remove_all(dir);
  if (!std::filesystem::exists(bin + "/game") || !std::filesystem::exists(bin + "/sample.iso"))
    GTEST_SKIP() << "the program or the sample disc is not built";
  const std::string command = bin + "/game --disc " + bin + "/sample.iso --headless --frames 300 --frames-out " + dir +
                              " 0 0 1 0 120 > " + dir + ".log 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<std::filesystem::path> frames;
  for (const auto& e : std::filesystem::directory_iterator(dir)) frames.push_back(e.path());
  std::sort(frames.begin(), frames.end());
  ASSERT_GT(frames.size(), 100u);

  int barFrames = 0, runs = 0;
  u32 lastLength = 0;
  bool inRun = false;
  display::Picture p;
  for (const auto& f : frames) {
    ASSERT_TRUE(display::ReadPng(f.c_str(), p)) << f;
    ASSERT_EQ(p.Width(), 512u);
    const bool bar = IsBar(p.Pixel(kBarX, kBarY + kBarHeight / 2));
    if (!bar) {
      inRun = false;
      continue;
    }
    ++barFrames;
    if (!inRun) {
      ++runs;
      lastLength = 0;
      inRun = true;
    }
    // Ten lines from y 454, starting at x 37 (the frame is 512 wide). The display's interlace filter
    // shows every line blended with the one above, so the bar's first line and the line after its
    // last come out half way between the bar and the picture.
    for (u32 y = kBarY + 1; y < kBarY + kBarHeight; ++y) EXPECT_TRUE(IsBar(p.Pixel(kBarX, y))) << f << " line " << y;
    for (u32 y : {kBarY, kBarY + kBarHeight}) {
      const u32 px = p.Pixel(kBarX, y);
      EXPECT_FALSE(IsBar(px)) << f << " line " << y;
      EXPECT_GT(px & 0xFF, 80u) << f << " line " << y;
    }
    EXPECT_FALSE(IsBar(p.Pixel(kBarX, kBarY - 1))) << f;
    EXPECT_LT(p.Pixel(kBarX, kBarY - 1) & 0xFF, 80u) << f;
    EXPECT_LT(p.Pixel(kBarX, kBarY + kBarHeight + 1) & 0xFF, 80u) << f;
    EXPECT_FALSE(IsBar(p.Pixel(kBarX - 1, kBarY + 2))) << f;
    u32 length = 0;
    while (kBarX + length < p.Width() && IsBar(p.Pixel(kBarX + length, kBarY + 2))) ++length;
    EXPECT_LE(length, 122u) << f;
    EXPECT_GE(length, lastLength) << f << ": the bar shrank";
    lastLength = length;
    // The picture is behind it.
    EXPECT_NE(p.Pixel(256, 256) & 0xFFFFFF, 0u) << f;
  }
  EXPECT_GT(barFrames, 10);
  EXPECT_GE(runs, 1);
  std::filesystem::remove_all(dir);
}

}  // namespace
