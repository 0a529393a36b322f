// The displayed picture from the privileged registers, and the PNG backend.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/display/display.h"
#include "platform/gs/gs.h"
#include "tests/platform/gs/gs_test_util.h"

using namespace gs_test;
using display::Picture;

namespace {

std::string TempDir(const char* name) {
  std::string dir = std::string(QZ_BINARY_DIR) + "/test_tmp_" + name + "_" + std::to_string(::getpid());
  return dir;
}

// A 64x32 32-bit buffer at page `fbp` with a pattern.
void FillBuffer(Gs& g, u32 fbp, u32 w, u32 h, u32 (*f)(u32, u32)) {
  for (u32 y = 0; y < h; ++y)
    for (u32 x = 0; x < w; ++x) g.Memory().WritePixel(psm::kCt32, fbp * 32, w / 64, x, y, f(x, y));
}

u32 Pattern(u32 x, u32 y) { return Rgba(x * 3, y * 5, (x ^ y) & 0xFF, 0x80); }

std::string FrameName(u64 frame) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame_%06llu.png", static_cast<unsigned long long>(frame));
  return name;
}

// The PNG backend's file of `frame` in `folder` reads back as `picture`.
void ExpectFrameFile(const std::string& folder, u64 frame, const Picture& picture) {
  const std::string name = FrameName(frame);
  Picture back;
  ASSERT_TRUE(display::ReadPng((folder + name).c_str(), back)) << name;
  ASSERT_EQ(back.Width(), picture.Width()) << name;
  ASSERT_EQ(back.Height(), picture.Height()) << name;
  EXPECT_EQ(0, std::memcmp(back.Rgb(), picture.Rgb(), size_t(back.Width()) * back.Height() * 3)) << name;
}

}  // namespace

TEST(DisplayCompose, SingleCircuitShowsItsRectangle) {
  Gs g;
  FillBuffer(g, 0, 128, 64, Pattern);
  g.WritePrivileged(priv::kPmode, MakePmode(true, false, 1, true, false, false, 0xFF));
  // 512 video clocks at magnification 4 is 128 pixels; 64 lines.
  g.WritePrivileged(priv::kDispfb1, MakeDispfb(0, 2, psm::kCt32, 0, 0));
  g.WritePrivileged(priv::kDisplay1, MakeDisplay(668, 50, 3, 0, 511, 63));
  Picture pic;
  display::DisplayCompose(g, pic);
  ASSERT_EQ(pic.Width(), 128u);
  ASSERT_EQ(pic.Height(), 64u);
  for (u32 y = 0; y < 64; ++y)
    for (u32 x = 0; x < 128; ++x) ASSERT_EQ(pic.Pixel(x, y), Pattern(x, y) & 0xFFFFFF) << x << "," << y;
}

// With a television standard set, DISPLAY's DX/DY place the picture on the television's screen:
// at the standard's origin it fills the screen, a moved offset moves it (by DX / magnification
// pixels across, DY lines down), cutting what leaves the screen and showing the background colour
// where it uncovers it. The picture keeps its size.
TEST(DisplayCompose, OnATelevisionAMovedOffsetMovesThePicture) {
  struct Move {
    u32 cmod;
    s32 dx, dy;  // DISPLAY units from the standard's origin
  };
  const Move moves[] = {
      {kCmodPal, 0, 0}, {kCmodPal, 16, 3}, {kCmodPal, -40, -6}, {kCmodNtsc, 8, -2}, {kCmodNtsc, 0, 0}};
  Gs g;
  FillBuffer(g, 0, 128, 64, Pattern);
  g.WritePrivileged(priv::kPmode, MakePmode(true, false, 1, true, false, false, 0xFF));
  g.WritePrivileged(priv::kSmode2, 1);  // interlaced
  g.WritePrivileged(priv::kDispfb1, MakeDispfb(0, 2, psm::kCt32, 0, 0));
  g.WritePrivileged(priv::kBgcolor, 0x203040);
  for (const Move& m : moves) {
    SCOPED_TRACE(testing::Message() << m.cmod << " " << m.dx << " " << m.dy);
    const s32 originX = m.cmod == kCmodPal ? 708 : 678, originY = m.cmod == kCmodPal ? 72 : 42;
    g.WritePrivileged(priv::kSmode1, MakeSmode1Standard(m.cmod));
    g.WritePrivileged(priv::kDisplay1, MakeDisplay(u32(originX + m.dx), u32(originY + m.dy), 3, 0, 511, 63));
    Picture pic, reference;
    display::DisplayCompose(g, pic);
    display::DisplayComposeReference(g, reference);
    ASSERT_EQ(pic.Width(), 128u);
    ASSERT_EQ(pic.Height(), 64u);
    ASSERT_EQ(0, std::memcmp(pic.Rgb(), reference.Rgb(), size_t(128) * 64 * 3));
    const s32 shiftX = m.dx / 4, shiftY = m.dy;
    for (s32 y = 0; y < 64; ++y)
      for (s32 x = 0; x < 128; ++x) {
        const s32 bx = x - shiftX, by = y - shiftY;
        const bool shown = bx >= 0 && bx < 128 && by >= 0 && by < 64;
        ASSERT_EQ(pic.Pixel(u32(x), u32(y)), shown ? Pattern(u32(bx), u32(by)) & 0xFFFFFF : 0x203040u) << x << "," << y;
      }
  }
}

TEST(DisplayCompose, DisplayBufferOffsetAndMagnification) {
  Gs g;
  FillBuffer(g, 0, 128, 64, Pattern);
  g.WritePrivileged(priv::kPmode, MakePmode(true, false, 1, true, false, false, 0xFF));
  g.WritePrivileged(priv::kDispfb1, MakeDispfb(0, 2, psm::kCt32, 10, 4));
  g.WritePrivileged(priv::kDisplay1, MakeDisplay(0, 0, 3, 1, 255, 39));  // 64 x 20
  Picture pic;
  display::DisplayCompose(g, pic);
  ASSERT_EQ(pic.Width(), 64u);
  ASSERT_EQ(pic.Height(), 20u);
  EXPECT_EQ(pic.Pixel(0, 0), Pattern(10, 4) & 0xFFFFFF);
  EXPECT_EQ(pic.Pixel(63, 19), Pattern(73, 23) & 0xFFFFFF);
}

TEST(DisplayCompose, MergedCircuitsOneLineApartAverageNeighbouringLines) {
  Gs g;
  FillBuffer(g, 0, 64, 32, Pattern);
  // Both circuits on the same buffer, the second one line lower, blended with ALP 0x80.
  g.WritePrivileged(priv::kPmode, 0x8023);
  g.WritePrivileged(priv::kDispfb1, MakeDispfb(0, 1, psm::kCt32, 0, 0));
  g.WritePrivileged(priv::kDispfb2, MakeDispfb(0, 1, psm::kCt32, 0, 0));
  g.WritePrivileged(priv::kDisplay1, MakeDisplay(668, 50, 3, 0, 255, 31));
  g.WritePrivileged(priv::kDisplay2, MakeDisplay(668, 51, 3, 0, 255, 31));
  g.WritePrivileged(priv::kBgcolor, 0);
  Picture pic;
  display::DisplayCompose(g, pic);
  ASSERT_EQ(pic.Width(), 64u);
  ASSERT_EQ(pic.Height(), 32u);
  for (u32 y = 0; y < 32; ++y)
    for (u32 x = 0; x < 64; ++x) {
      u32 top = Pattern(x, y);
      u32 under = y == 0 ? 0u : Pattern(x, y - 1);  // circuit 2 starts a line later
      u32 expected = 0;
      for (u32 sh = 0; sh < 24; sh += 8)
        expected |= ((((top >> sh) & 0xFF) * 0x80 + ((under >> sh) & 0xFF) * (255 - 0x80) + 127) / 255) << sh;
      ASSERT_EQ(pic.Pixel(x, y), expected) << x << "," << y;
    }
}

TEST(DisplayCompose, SixteenBitBufferIsWidened) {
  Gs g;
  g.Memory().WritePixel(psm::kCt16, 0, 1, 0, 0, 0x1Fu | (0x10u << 5));
  g.WritePrivileged(priv::kPmode, MakePmode(true, false, 1, true, false, false, 0xFF));
  g.WritePrivileged(priv::kDispfb1, MakeDispfb(0, 1, psm::kCt16, 0, 0));
  g.WritePrivileged(priv::kDisplay1, MakeDisplay(0, 0, 3, 0, 255, 63));
  Picture pic;
  display::DisplayCompose(g, pic);
  EXPECT_EQ(pic.Pixel(0, 0), 0xFFu | (0x84u << 8));
}

TEST(DisplayCompose, BackgroundColourWhereNoCircuitReads) {
  Gs g;
  FillBuffer(g, 0, 64, 32, Pattern);
  // SLBG: circuit 1 at half over the background colour.
  g.WritePrivileged(priv::kPmode, MakePmode(true, false, 1, true, false, true, 0x80));
  g.WritePrivileged(priv::kDispfb1, MakeDispfb(0, 1, psm::kCt32, 0, 0));
  g.WritePrivileged(priv::kDisplay1, MakeDisplay(0, 0, 3, 0, 255, 31));
  g.WritePrivileged(priv::kBgcolor, 0x0000FF);
  Picture pic;
  display::DisplayCompose(g, pic);
  u32 p = Pattern(5, 5);
  u32 r = ((p & 0xFF) * 0x80 + 0xFF * 0x7F + 127) / 255;
  EXPECT_EQ(pic.Pixel(5, 5) & 0xFF, r);
  // Nothing enabled: the background alone.
  g.WritePrivileged(priv::kPmode, 0);
  display::DisplayCompose(g, pic);
  ASSERT_GT(pic.Width(), 0u);
  EXPECT_EQ(pic.Pixel(0, 0), 0x0000FFu);
}

TEST(DisplayCompose, InterlacedFrameModeReadsHalfTheLines) {
  Gs g;
  g.WritePrivileged(priv::kSmode2, 3);  // interlaced, frame mode
  g.WritePrivileged(priv::kPmode, MakePmode(true, false, 1, true, false, false, 0xFF));
  g.WritePrivileged(priv::kDispfb1, MakeDispfb(0, 8, psm::kCt32, 0, 0));
  g.WritePrivileged(priv::kDisplay1, MakeDisplay(668, 25, 4, 0, 2559, 2 * 256 - 2));
  Picture pic;
  display::DisplayCompose(g, pic);
  EXPECT_EQ(pic.Width(), 512u);
  EXPECT_EQ(pic.Height(), 256u);
}

// The row-at-a-time composition against the pixel-at-a-time one, over the register settings that
// change how rows are read: formats, buffer offsets that wrap at 2048, magnification, two circuits
// at different offsets with either merge weight, and the background under circuit 1.
struct ComposeCase {
  const char* name;
  u64 pmode, dispfb1, display1, dispfb2, display2, smode2;
};

TEST(DisplayCompose, RowsGiveThePixelByPixelPicture) {
  const ComposeCase cases[] = {
      {"ct32", MakePmode(true, false, 1, true, false, false, 0xFF), MakeDispfb(0, 4, psm::kCt32, 0, 0),
       MakeDisplay(668, 50, 3, 0, 1023, 99), 0, 0, 0},
      {"ct24 offset", MakePmode(true, false, 1, true, false, false, 0xFF), MakeDispfb(0, 4, psm::kCt24, 13, 7),
       MakeDisplay(0, 0, 3, 0, 799, 79), 0, 0, 0},
      {"ct16 wrapping", MakePmode(true, false, 1, true, false, false, 0xFF), MakeDispfb(40, 4, psm::kCt16S, 2040, 3),
       MakeDisplay(0, 0, 3, 0, 255, 40), 0, 0, 0},
      {"own alpha over circuit 2", MakePmode(true, true, 1, false, false, false, 0), MakeDispfb(0, 4, psm::kCt32, 0, 0),
       MakeDisplay(700, 50, 3, 0, 511, 63), MakeDispfb(40, 4, psm::kCt16, 5, 1), MakeDisplay(668, 52, 3, 0, 1023, 99),
       0},
      {"fixed alpha, circuit 2 wider", MakePmode(true, true, 1, true, false, false, 0x60),
       MakeDispfb(0, 4, psm::kCt32, 0, 0), MakeDisplay(668, 51, 3, 1, 511, 99), MakeDispfb(0, 4, psm::kCt32, 0, 0),
       MakeDisplay(668, 50, 3, 0, 1023, 99), 0},
      {"background under circuit 1", MakePmode(true, true, 1, false, false, true, 0),
       MakeDispfb(0, 4, psm::kCt32, 3, 0), MakeDisplay(668, 50, 3, 0, 1023, 99), MakeDispfb(40, 4, psm::kCt16, 0, 0),
       MakeDisplay(668, 50, 3, 0, 1023, 99), 0},
      {"interlaced frame mode", MakePmode(true, false, 1, true, false, false, 0xFF), MakeDispfb(0, 4, psm::kCt32, 0, 0),
       MakeDisplay(668, 25, 3, 0, 1023, 2 * 100 - 2), 0, 0, 3},
  };
  Gs g;
  // Noise everywhere the cases read: 256 x 128 32-bit at block 0, 256 x 128 16-bit at page 40.
  u32 seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (u32 y = 0; y < 128; ++y)
    for (u32 x = 0; x < 2048; ++x) {
      if (x < 256) g.Memory().WritePixel(psm::kCt32, 0, 4, x, y, next());
      if (x < 256 || x >= 2040) g.Memory().WritePixel(psm::kCt16S, 40 * 32, 4, x, y, next() >> 16);
      if (x < 256) g.Memory().WritePixel(psm::kCt16, 40 * 32, 4, x, y, next() >> 16);
    }
  for (const ComposeCase& c : cases) {
    SCOPED_TRACE(c.name);
    g.WritePrivileged(priv::kSmode2, c.smode2);
    g.WritePrivileged(priv::kPmode, c.pmode);
    g.WritePrivileged(priv::kDispfb1, c.dispfb1);
    g.WritePrivileged(priv::kDisplay1, c.display1);
    g.WritePrivileged(priv::kDispfb2, c.dispfb2);
    g.WritePrivileged(priv::kDisplay2, c.display2);
    g.WritePrivileged(priv::kBgcolor, 0x203040);
    Picture rows, pixels;
    display::DisplayCompose(g, rows);
    display::DisplayComposeReference(g, pixels);
    ASSERT_GT(rows.Width(), 0u);
    ASSERT_EQ(rows.Width(), pixels.Width());
    ASSERT_EQ(rows.Height(), pixels.Height());
    ASSERT_EQ(0, std::memcmp(rows.Rgb(), pixels.Rgb(), size_t(rows.Width()) * rows.Height() * 3));
    // Split by rows among the drawing threads, in parts of unequal size.
    for (u32 threads : {3u, 5u}) {
      ASSERT_TRUE(g.SetDrawThreads(threads));
      Picture split;
      display::DisplayCompose(g, split);
      ASSERT_EQ(split.Height(), pixels.Height()) << threads;
      EXPECT_EQ(0, std::memcmp(split.Rgb(), pixels.Rgb(), size_t(split.Width()) * split.Height() * 3)) << threads;
    }
    ASSERT_TRUE(g.SetDrawThreads(1));
  }
}

// A frame-sized picture of noise, flat areas and gradients (what the row filter and the
// compression see in a frame) reads back from its PNG pixel for pixel.
TEST(DisplayPng, AFrameReadsBackPixelForPixel) {
  Picture pic;
  pic.Resize(512, 448);
  u32 seed = 99;
  for (u32 y = 0; y < 448; ++y)
    for (u32 x = 0; x < 512; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const u32 v = y < 150 ? seed >> 8 : y < 300 ? 0x406080u : (x & 0xFF) | ((y & 0xFF) << 8) | ((x ^ y) & 0xFF) << 16;
      pic.SetPixel(x, y, v);
    }
  const std::string path = TempDir("frame") + ".png";
  ASSERT_TRUE(display::WritePng(path.c_str(), pic));
  Picture back;
  ASSERT_TRUE(display::ReadPng(path.c_str(), back));
  ASSERT_EQ(back.Width(), 512u);
  ASSERT_EQ(back.Height(), 448u);
  EXPECT_EQ(0, std::memcmp(back.Rgb(), pic.Rgb(), 512 * 448 * 3));
  std::remove(path.c_str());
}

TEST(DisplayPng, WriteThenReadGivesTheSamePicture) {
  Picture pic;
  pic.Resize(7, 5);
  for (u32 y = 0; y < 5; ++y)
    for (u32 x = 0; x < 7; ++x) pic.SetPixel(x, y, x * 30 | (y * 50) << 8 | 0x7F0000);
  std::string path = TempDir("png") + ".png";
  ASSERT_TRUE(display::WritePng(path.c_str(), pic));
  Picture back;
  ASSERT_TRUE(display::ReadPng(path.c_str(), back));
  ASSERT_EQ(back.Width(), 7u);
  ASSERT_EQ(back.Height(), 5u);
  for (u32 y = 0; y < 5; ++y)
    for (u32 x = 0; x < 7; ++x) EXPECT_EQ(back.Pixel(x, y), pic.Pixel(x, y));
  std::remove(path.c_str());
}

TEST(DisplayPng, UnwritablePathFailsWithoutCrashing) {
  Picture pic;
  pic.Resize(1, 1);
  EXPECT_FALSE(display::WritePng("/nonexistent-folder/x.png", pic));
  Picture none;
  EXPECT_FALSE(display::WritePng("/tmp/empty.png", none));
  EXPECT_FALSE(display::ReadPng("/nonexistent-folder/x.png", none));
}

TEST(DisplayPng, AFullDiskIsAFailureWithItsReasonAndLeavesNoFile) {
  Picture pic;
  pic.Resize(64, 64);
  ee::HostString error;
  EXPECT_FALSE(display::WritePng("/dev/full", pic, &error));
  EXPECT_EQ(error, "cannot write /dev/full: No space left on device");
  struct stat st;
  ASSERT_EQ(::stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));  // a device is never removed
  // A file size limit cuts the picture short: the part written is removed.
  const std::string path = TempDir("limit") + ".png";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100, 100};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ee::HostString why;
    const bool written = display::WritePng(path.c_str(), pic, &why);
    ::_exit(!written && why == ee::HostString("cannot write ") + path.c_str() + ": File too large" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(::access(path.c_str(), F_OK), 0);
}

TEST(DisplayPngDeathTest, TheFirstFrameThatCannotBeWrittenEndsTheRunWithOneLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // One folder for the test and the child that runs it again.
  const std::string folder = std::string(QZ_BINARY_DIR) + "/test_tmp_frames_full";
  std::filesystem::create_directories(folder + "/frame_000003.png");  // in the way of frame 3
  Picture pic;
  pic.Resize(16, 16);
  EXPECT_EXIT(
      {
        display::PngBackend png(folder.c_str());
        for (u64 frame = 0; frame < 10; ++frame) png.Present(pic, frame);
        png.Drain();
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(2), "game: --frames-out: cannot write " + folder + "/frame_000003.png: Is a directory");
}

// The writers keep each queued frame as its filtered rows: frames of changing sizes (a slot grown
// for a larger one, reused for a smaller) and contents each read back pixel for pixel.
TEST(DisplayPng, TheWritersFramesOfChangingSizesReadBackPixelForPixel) {
  const std::string folder = TempDir("frames_sizes");
  std::filesystem::create_directories(folder);
  const struct {
    u32 width, height;
  } kSizes[] = {{64, 32}, {640, 448}, {17, 3}, {512, 448}, {1, 1}, {640, 512}, {33, 65}, {8, 8}};
  constexpr u64 kFrames = sizeof kSizes / sizeof kSizes[0];
  Picture pics[kFrames];
  for (u64 f = 0; f < kFrames; ++f) {
    pics[f].Resize(kSizes[f].width, kSizes[f].height);
    u32 seed = static_cast<u32>(f) * 7919u + 1u;
    for (u32 y = 0; y < kSizes[f].height; ++y)
      for (u32 x = 0; x < kSizes[f].width; ++x) {
        seed = seed * 1664525u + 1013904223u;
        pics[f].SetPixel(x, y, (x + y) % 5 == 0 ? seed >> 8 : 0x102030u * f);
      }
  }
  {
    display::PngBackend png(folder.c_str());
    ASSERT_TRUE(png.Ok());
    for (u64 f = 0; f < kFrames; ++f) png.Present(pics[f], f);
    png.Drain();
  }
  for (u64 f = 0; f < kFrames; ++f) ExpectFrameFile(folder, f, pics[f]);
  std::filesystem::remove_all(folder);
}

// Rows filtered from RGBA straight into a writer's slot give the file Present gives for the same
// picture, byte for byte, and the last rows taken read back as that picture; several slots are
// filled at once, out of order, beside pictures presented.
TEST(DisplayPng, RowsTakenIntoSlotsWriteTheFilesOfTheirPictures) {
  const std::string rowsFolder = TempDir("frames_rows"), picturesFolder = TempDir("frames_pictures");
  std::filesystem::create_directories(rowsFolder);
  std::filesystem::create_directories(picturesFolder);
  const struct { u32 width, height; } kSizes[] = {{1, 1}, {2, 3}, {17, 5}, {640, 448}, {33, 65}, {512, 448}};
  constexpr u64 kFrames = sizeof kSizes / sizeof kSizes[0];
  // Neighbouring channels that wrap when one is taken from the next, and alpha that must not count.
  auto rgba = [](u64 f, u32 x, u32 y) {
    const u32 seed = (x * 2654435761u) ^ (y * 40503u) ^ u32(f * 97u);
    return (x + y) % 3 == 0 ? seed : (x & 1 ? 0x00FF00FFu : 0xFF00FF00u) ^ (y << 24);
  };
  std::vector<std::vector<u32>> rows(kFrames);
  Picture pics[kFrames];
  for (u64 f = 0; f < kFrames; ++f) {
    pics[f].Resize(kSizes[f].width, kSizes[f].height);
    rows[f].resize(size_t(kSizes[f].width) * kSizes[f].height);
    for (u32 y = 0; y < kSizes[f].height; ++y)
      for (u32 x = 0; x < kSizes[f].width; ++x) {
        rows[f][size_t(y) * kSizes[f].width + x] = rgba(f, x, y);
        pics[f].SetPixel(x, y, rgba(f, x, y) & 0xFFFFFF);
      }
  }
  {
    display::PngBackend png(rowsFolder.c_str());
    ASSERT_TRUE(png.Ok());
    ASSERT_GT(png.Writers(), 0u);
    for (u64 f = 0; f < kFrames; f += 2) {
      // Two slots taken before either is filled; the later one queued first.
      u8* slots[2] = {};
      for (u64 k = 0; k < 2; ++k) {
        slots[k] = png.TakeRows(kSizes[f + k].width, kSizes[f + k].height, f + k);
        ASSERT_NE(slots[k], nullptr);
      }
      for (u64 k = 2; k-- > 0;) {
        const u32 w = kSizes[f + k].width;
        for (u32 y = 0; y < kSizes[f + k].height; ++y)
          display::FilterRgbaRow(&rows[f + k][size_t(y) * w], w, slots[k] + y * display::FilteredRowBytes(w));
        png.QueueRows(slots[k]);
      }
      Picture last;
      ASSERT_TRUE(png.LastRowsPicture(last));
      ASSERT_EQ(last.Width(), kSizes[f + 1].width);
      ASSERT_EQ(last.Height(), kSizes[f + 1].height);
      EXPECT_EQ(0, std::memcmp(last.Rgb(), pics[f + 1].Rgb(), size_t(last.Width()) * last.Height() * 3));
    }
    EXPECT_EQ(png.TakeRows(0, 4, 99), nullptr);
    png.Drain();
  }
  {
    display::PngBackend png(picturesFolder.c_str());
    for (u64 f = 0; f < kFrames; ++f) png.Present(pics[f], f);
    Picture none;
    EXPECT_FALSE(png.LastRowsPicture(none));
    png.Drain();
  }
  auto bytes = [](const std::string& path) {
    std::vector<char> out;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
      for (int c; (c = std::fgetc(file)) != EOF;) out.push_back(char(c));
      std::fclose(file);
    }
    return out;
  };
  for (u64 f = 0; f < kFrames; ++f) {
    ExpectFrameFile(rowsFolder, f, pics[f]);
    const std::string name = FrameName(f);
    const std::vector<char> fromRows = bytes(rowsFolder + name);
    EXPECT_FALSE(fromRows.empty()) << name;
    EXPECT_EQ(fromRows, bytes(picturesFolder + name)) << name;
  }
  std::filesystem::remove_all(rowsFolder);
  std::filesystem::remove_all(picturesFolder);
}
