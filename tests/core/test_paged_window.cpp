// The paged scratchpad window: paging rule, first-byte rule, the 0x16FB gap, progress reports.
#include <gtest/gtest.h>

#include <vector>

#include "core/paged_window.h"
#include "tests/mkdisc/file_test_support.h"

namespace {

// The sink is a plain function without a context argument, so the reports are collected in a
// global that the test clears before each run.
std::vector<f32> gProgress;
void RecordProgress(f32 percent) { gProgress.push_back(percent); }
// The progress test expects this mode to double the reported percentages.
s32 ChallengeMode() { return 11; }

class PagedWindowTest : public ::testing::Test {
 protected:
  // Sink and mode query are global and outlast a reader; left set, they would affect the tests
  // that follow.
  void TearDown() override {
    SetPagedProgressSink(nullptr);
    SetPagedGameplayModeQuery(nullptr);
  }
  testsupport::HostFolder mHost;
};

}  // namespace

TEST_F(PagedWindowTest, SmallFileIsLoadedWholeAtOpen) {
  std::vector<u8> file = testsupport::Pattern(5000, 1);
  file[0] = 0x01;
  mHost.Write("small.bin", file);
  CPagedPtrMem reader;
  ASSERT_EQ(reader.Open("host0:small.bin", CPagedPtrMem::kRead), 1);
  EXPECT_EQ(reader.Size(), 5000);
  EXPECT_EQ(reader.PageLoadCount(), 1);
  // The stored byte is 0x01. Only the byte seen at offset 0 is replaced, the rest must match the
  // file.
  EXPECT_EQ(*reader.GetByte(0), 0x15);  // the first-byte rule
  for (s32 i = 1; i < 5000; ++i) ASSERT_EQ(*reader.GetByte(i), file[static_cast<size_t>(i)]) << i;
  EXPECT_EQ(reader.PageLoadCount(), 1);
  EXPECT_EQ(reader.Close(), 1);
  // A second close is harmless and reports 0, as nothing is open.
  EXPECT_EQ(reader.Close(), 0);
  EXPECT_EQ(reader.IsOpen(), 0);
}

TEST_F(PagedWindowTest, ForwardScanReadsEachPageOnce) {
  const std::vector<u8> file = testsupport::Pattern(40960, 2);
  mHost.Write("forty.bin", file);
  CPagedPtrMem reader;
  ASSERT_EQ(reader.Open("host0:forty.bin", CPagedPtrMem::kRead), 1);
  std::vector<s32> loads;
  s32 seen = reader.PageLoadCount();
  // Starts at 1 because byte 0 may be changed by the first-byte rule.
  for (s32 i = 1; i < 40960; ++i) {
    ASSERT_EQ(*reader.GetByte(i), file[static_cast<size_t>(i)]) << i;
    if (reader.PageLoadCount() != seen) {
      seen = reader.PageLoadCount();
      loads.push_back(reader.LastPageLoadOffset());
    }
  }
  // The window holds two pages of 8192 bytes and opening fills both. Each later page pushes out
  // the older one: loading 16384 moves the window to 8192, and loading 32768 leaves it at 24576,
  // up to the file's end at 40960.
  EXPECT_EQ(loads, (std::vector<s32>{16384, 24576, 32768}));
  EXPECT_EQ(reader.WindowStart(), 24576);
}

TEST_F(PagedWindowTest, SlidesBackAndReloads) {
  std::vector<u8> file = testsupport::Pattern(100000, 3);
  file[0] = 0x10;
  file[1] = 0xFB;
  mHost.Write("big.bin", file);
  CPagedPtrMem reader;
  ASSERT_EQ(reader.Open("host0:big.bin", CPagedPtrMem::kRead), 1);
  EXPECT_EQ(*reader.GetByte(0), 0x15);
  // 50000 / 8192 = 6 whole pages, and 6 * 8192 = 49152. The window then covers 49152 to 65535.
  EXPECT_EQ(*reader.GetByte(50000), file[50000]);  // far: reload at 49152
  EXPECT_EQ(reader.WindowStart(), 49152);
  EXPECT_EQ(*reader.GetByte(49151), file[49151]);  // just below: slide back
  EXPECT_EQ(reader.WindowStart(), 40960);
  EXPECT_EQ(reader.LastPageLoadOffset(), 40960);
  // After sliding back one page the window is 40960 to 57343, so the upper page was kept and 56000
  // needs no load.
  EXPECT_EQ(*reader.GetByte(56000), file[56000]);  // still in the window after the slide
  // Back to 0 after moving far: reloaded, and the file's own first byte is seen.
  EXPECT_EQ(*reader.GetByte(0), 0x10);
  EXPECT_EQ(reader.WindowStart(), 0);
}

// The gap exists only when the file starts with 0x16 0xFB. The stream then leaves out 512 bytes at
// 32768: stream offset 32768 is file offset 33280, and the size is 69488. Any other first byte is
// seen as 0x15 and offsets are unchanged.
TEST_F(PagedWindowTest, FirstByteRuleKeeps0x16FBAndSkipsTheGap) {
  struct Case {
    u8 first;
    u8 seen;
    int gap;
  };
  for (const Case& c : {Case{0x16, 0x16, 1}, Case{0x10, 0x15, 0}, Case{0x15, 0x15, 0}, Case{0x00, 0x15, 0}}) {
    std::vector<u8> file = testsupport::Pattern(70000, c.first);
    file[0] = c.first;
    file[1] = 0xFB;
    mHost.Write("gap.bin", file);
    // A new reader for each case, since the gap is decided for the file it opens.
    CPagedPtrMem reader;
    ASSERT_EQ(reader.Open("host0:gap.bin", CPagedPtrMem::kRead), 1);
    EXPECT_EQ(*reader.GetByte(0), c.seen);
    EXPECT_EQ(reader.GapFlag(), c.gap);
    if (c.gap) {
      EXPECT_EQ(reader.StreamSize(), 70000 - 512);
      EXPECT_EQ(*reader.GetByte(32767), file[32767]);
      EXPECT_EQ(*reader.GetByte(32768), file[33280]);
      // A page that straddles the gap: read from both sides of it.
      EXPECT_EQ(*reader.GetByte(30000), file[30000]);
      for (s32 i = 30000; i < 45000; ++i)
        ASSERT_EQ(*reader.GetByte(i), file[static_cast<size_t>(i < 32768 ? i : i + 512)]) << i;
    } else {
      EXPECT_EQ(reader.StreamSize(), 70000);
      EXPECT_EQ(*reader.GetByte(32768), file[32768]);
    }
  }
}

TEST_F(PagedWindowTest, ReportsProgressAfterEveryPage) {
  mHost.Write("p.bin", testsupport::Pattern(65536, 4));
  for (bool challenge : {false, true}) {
    gProgress.clear();
    SetPagedProgressSink(RecordProgress);
    SetPagedGameplayModeQuery(challenge ? ChallengeMode : nullptr);
    CPagedPtrMem reader;
    ASSERT_EQ(reader.Open("host0:p.bin", CPagedPtrMem::kRead), 1);
    // Steps of 512 touch every page without reading each byte. A page at 16384 of 65536 reports 25
    // percent, or 50 in the challenge mode, which therefore runs past 100.
    for (s32 i = 0; i < 65536; i += 512) reader.GetByte(i);
    // Pages at 0, 16384, 24576, ... 57344 of 65536 bytes.
    if (challenge)
      EXPECT_EQ(gProgress, (std::vector<f32>{0.0f, 50.0f, 75.0f, 100.0f, 125.0f, 150.0f, 175.0f}));
    else
      EXPECT_EQ(gProgress, (std::vector<f32>{0.0f, 25.0f, 37.5f, 50.0f, 62.5f, 75.0f, 87.5f}));
  }
}

TEST_F(PagedWindowTest, MissingFileDoesNotOpen) {
  CPagedPtrMem reader;
  EXPECT_EQ(reader.Open("host0:missing.bin", CPagedPtrMem::kRead), 0);
  EXPECT_EQ(reader.IsOpen(), 0);
  EXPECT_EQ(reader.Size(), -1);
  EXPECT_EQ(reader.WindowStart(), -1);
  // A reader that failed to open stays usable for queries: -1 for size and window, null for a
  // byte.
  EXPECT_EQ(reader.GetByte(0), nullptr);
}
