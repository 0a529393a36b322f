#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/hostfs/hostfs.h"
#include "scene_fixture.h"

namespace {

std::vector<u8> ReadFile(const std::string& path) {
  std::vector<u8> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  u8 buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

struct DumpCase {
  const char* name;
  s32 height, psm, z;
  u32 colour;  // filled over the whole display buffer
  u8 b, g, r;  // expected bytes of every pixel
};

class ScreenDump : public ::testing::TestWithParam<DumpCase> {};

TEST_P(ScreenDump, HeaderSizeAndPixelBytes) {
  const DumpCase& c = GetParam();
  ee::ClockResetForTest();
  dma::ResetForTest();
  gs::GsInstance().Reset();
  gif::GifReset();
  ASSERT_EQ(GsSetVideoMode(512, c.height, c.psm, c.z, 1, 0, kGsNtsc, 0, 1, 1), 0);
  GsClear(c.colour);
  const std::string path = std::string(QZ_BINARY_DIR) + "/screen_dump_" + c.name + ".tga";
  ASSERT_EQ(Scene::ScreenDump(path.c_str()), 1);
  const std::vector<u8> bytes = ReadFile(path);
  ASSERT_EQ(bytes.size(), 18u + 512u * static_cast<u32>(c.height) * 3u);
  EXPECT_EQ(bytes[2], 2);
  EXPECT_EQ(bytes[14] | bytes[15] << 8, c.height);
  EXPECT_EQ(bytes[16], 24);
  for (size_t i = 18; i < bytes.size(); i += 3 * 997) {
    EXPECT_EQ(bytes[i], c.b) << i;
    EXPECT_EQ(bytes[i + 1], c.g) << i;
    EXPECT_EQ(bytes[i + 2], c.r) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ScreenDump,
                         ::testing::Values(DumpCase{"ntsc32", 448, kGsPsmct32, kGsZ32, 0x00336699u, 0x33, 0x66, 0x99},
                                           DumpCase{"white16", 448, kGsPsmct16, kGsZ16, 0x00FFFFFFu, 0xF8, 0xF8, 0xF8},
                                           DumpCase{"blue16", 256, kGsPsmct16, kGsZ16, 0x00FF0000u, 0xF8, 0x00, 0x00}),
                         [](const ::testing::TestParamInfo<DumpCase>& i) { return std::string(i.param.name); });

TEST(ScreenDumpFailure, UnwritablePathGivesZero) {
  ASSERT_EQ(GsSetVideoMode(512, 448, kGsPsmct32, kGsZ32, 1, 0, kGsNtsc, 0, 1, 1), 0);
  EXPECT_EQ(Scene::ScreenDump("/nonexistent-folder/x.tga"), 0);
  EXPECT_EQ(Scene::ScreenDump(nullptr), 0);
}

// The picture is read back in bands of rows: every row lands at its place, bottom row first, and a
// name on the host device lands in the host folder.
TEST(ScreenDumpRows, EveryRowInItsPlaceThroughTheHostDevice) {
  ee::ClockResetForTest();
  dma::ResetForTest();
  gs::GsInstance().Reset();
  gif::GifReset();
  ASSERT_EQ(GsSetVideoMode(640, 448, kGsPsmct32, kGsZ32, 1, 0, kGsNtsc, 0, 1, 1), 0);
  // A stripe of its own colour every 7 rows (bands are larger than a stripe and no multiple of it).
  for (s32 y = 0; y < 448; y += 7) GsFillRect(static_cast<u32>(y) << 8 | 0x20u, 0, y, 640, 7);
  const std::string root = std::string(QZ_BINARY_DIR) + "/screen_dump_host";
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  const std::string before = hostfs::HostRoot();
  hostfs::SetHostRoot(root);
  ASSERT_EQ(Scene::ScreenDump("host0:Track/ScreenGrabs/grab0.tga"), 1);
  hostfs::SetHostRoot(before);
  const std::vector<u8> bytes = ReadFile(root + "/Track/ScreenGrabs/grab0.tga");
  ASSERT_EQ(bytes.size(), 18u + 640u * 448u * 3u);
  for (u32 row = 0; row < 448; ++row) {
    const u32 y = 447 - row;  // the file's rows go up from the bottom
    const u32 colour = (y / 7 * 7) << 8 | 0x20u;
    const u8* p = bytes.data() + 18 + static_cast<size_t>(row) * 640 * 3;
    for (u32 x : {0u, 333u, 639u}) {
      ASSERT_EQ(p[x * 3 + 0], (colour >> 16) & 0xFF) << y;
      ASSERT_EQ(p[x * 3 + 1], (colour >> 8) & 0xFF) << y;
      ASSERT_EQ(p[x * 3 + 2], colour & 0xFF) << y;
    }
  }
}

}  // namespace
