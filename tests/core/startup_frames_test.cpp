/*
 * Runs the built game headless on the sample disc as a separate process, has it write its frames
 * as PNG files, and compares the mean brightness of the first 32.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/display/display.h"

namespace {

namespace fs = std::filesystem;

// The program itself on the sample disc: the first 32 frames it shows are the start-up picture
// fading in, each brighter than the one before, from black.
TEST(StartupFramesTest, TheProgramsFirstFramesFadeTheStartupPictureIn) {
  const fs::path binary = QZ_BINARY_DIR;
  const fs::path game = binary / "game", disc = binary / "sample.iso";
  if (!fs::exists(game) || !fs::exists(disc)) GTEST_SKIP() << "the program and the sample disc are built with it";
  // The process id in the name keeps two runs at the same moment from deleting each other's
  // frames.
  const fs::path frames = fs::temp_directory_path() / ("qz_startup_frames_" + std::to_string(::getpid()));
  fs::remove_all(frames);
  // The single quotes keep a path with spaces as one shell argument.
  const std::string command = "'" + game.string() + "' --disc '" + disc.string() +
                              "' --headless --frames 2 --frames-out '" + frames.string() +
                              "' 0 0 1 0 120 >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::vector<double> means;
  for (int i = 0; i < 32; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06d.png", i);
    display::Picture picture;
    ASSERT_TRUE(display::ReadPng((frames / name).c_str(), picture)) << name;
    double sum = 0;
    // Three bytes per pixel, so the mean covers all colour channels and lies between 0 and 255.
    const size_t bytes = static_cast<size_t>(picture.Width()) * picture.Height() * 3;
    for (size_t b = 0; b < bytes; ++b) sum += picture.Rgb()[b];
    means.push_back(sum / bytes);
  }
  fs::remove_all(frames);
  EXPECT_EQ(means[0], 0.0);
  // Strictly greater: a frame shown twice would fail here.
  for (size_t i = 1; i < means.size(); ++i) EXPECT_GT(means[i], means[i - 1]) << i;
  EXPECT_GT(means.back(), 40.0);
}

}  // namespace
