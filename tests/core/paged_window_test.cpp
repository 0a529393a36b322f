// The paged scratchpad window: paging rule, first-byte rule, the 0x16FB gap, progress reports.
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/paged_window.h"
#include "tests/support/file_test_support.h"

namespace {

std::vector<f32> gProgress;
void RecordProgress(f32 percent) { gProgress.push_back(percent); }
s32 ChallengeMode() { return 11; }

class PagedWindowTest : public ::testing::Test {
 protected:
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
  EXPECT_EQ(*reader.GetByte(0), 0x15);  // the first-byte rule
  for (s32 i = 1; i < 5000; ++i) ASSERT_EQ(*reader.GetByte(i), file[static_cast<size_t>(i)]) << i;
  EXPECT_EQ(reader.PageLoadCount(), 1);
  EXPECT_EQ(reader.Close(), 1);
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
  for (s32 i = 1; i < 40960; ++i) {
    ASSERT_EQ(*reader.GetByte(i), file[static_cast<size_t>(i)]) << i;
    if (reader.PageLoadCount() != seen) {
      seen = reader.PageLoadCount();
      loads.push_back(reader.LastPageLoadOffset());
    }
  }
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
  EXPECT_EQ(*reader.GetByte(50000), file[50000]);  // far: reload at 49152
  EXPECT_EQ(reader.WindowStart(), 49152);
  EXPECT_EQ(*reader.GetByte(49151), file[49151]);  // just below: slide back
  EXPECT_EQ(reader.WindowStart(), 40960);
  EXPECT_EQ(reader.LastPageLoadOffset(), 40960);
  EXPECT_EQ(*reader.GetByte(56000), file[56000]);  // still in the window after the slide
  // Back to 0 after moving far: reloaded, and the file's own first byte is seen.
  EXPECT_EQ(*reader.GetByte(0), 0x10);
  EXPECT_EQ(reader.WindowStart(), 0);
}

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
  EXPECT_EQ(reader.GetByte(0), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Write modes

namespace {

std::vector<u8> ReadBack(const testsupport::HostFolder& host, const std::string& name) {
  std::ifstream in(host.Path() + "/" + name, std::ios::binary);
  return std::vector<u8>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST_F(PagedWindowTest, WriteOnlyModeWritesASequentialScanToANewFile) {
  const std::vector<u8> bytes = testsupport::Pattern(40000, 7);
  CPagedPtrMem writer;
  ASSERT_EQ(writer.Open("host0:new/out.bin", CPagedPtrMem::kWrite), 1);
  EXPECT_EQ(writer.Size(), 0);
  for (s32 i = 0; i < 40000; ++i) *writer.GetByte(i) = bytes[static_cast<size_t>(i)];
  // Write only: nothing is ever read from the file.
  EXPECT_EQ(writer.PageLoadCount(), 0);
  EXPECT_EQ(writer.WindowStart(), 24576);
  EXPECT_EQ(writer.Close(), 1);
  EXPECT_EQ(ReadBack(mHost, "new/out.bin"), bytes);
}

TEST_F(PagedWindowTest, WriteBackStopsAtTheHighWaterMark) {
  // Per mode: the bytes below the highest fetched offset are written back (as the window holds
  // them), the rest of the file is untouched and the file is never truncated.
  struct Case {
    s32 mode;
    u8 expectedBelow;  // what an unwritten byte below the mark becomes
  };
  for (const Case& c : {Case{CPagedPtrMem::kWrite, 0x00}, Case{CPagedPtrMem::kReadWrite, 0xFF}}) {
    SCOPED_TRACE(c.mode);
    std::vector<u8> file(1000, 0xFF);
    file[0] = 0x01;
    mHost.Write("mark.bin", file);
    CPagedPtrMem writer;
    ASSERT_EQ(writer.Open("host0:mark.bin", c.mode), 1);
    *writer.GetByte(10) = 0x42;
    ASSERT_EQ(writer.Close(), 1);
    const std::vector<u8> after = ReadBack(mHost, "mark.bin");
    ASSERT_EQ(after.size(), 1000u);
    // Read and write keeps the file's own first byte, not the 0x15 of the first-byte rule.
    EXPECT_EQ(after[0], c.mode == CPagedPtrMem::kWrite ? 0x00 : 0x01);
    for (size_t i = 1; i < 10; ++i) EXPECT_EQ(after[i], c.expectedBelow) << i;
    EXPECT_EQ(after[10], 0x42);
    for (size_t i = 11; i < 1000; ++i) ASSERT_EQ(after[i], 0xFF) << i;
  }
}

TEST_F(PagedWindowTest, ReadWriteModeWritesBackOnEveryMoveAndRereadsWhatItWrote) {
  std::vector<u8> file = testsupport::Pattern(100000, 8);
  file[0] = 0x10;
  file[1] = 0xFB;
  mHost.Write("rw.bin", file);
  std::vector<u8> expected = file;
  CPagedPtrMem rw;
  ASSERT_EQ(rw.Open("host0:rw.bin", CPagedPtrMem::kReadWrite), 1);
  EXPECT_EQ(*rw.GetByte(0), 0x15);
  // Each change is followed by a move that writes its half (or the window) back.
  struct Step {
    s32 offset;    // byte changed
    s32 moveTo;    // fetched next
    s32 startsAt;  // window start after the move
  };
  const Step steps[] = {
      {5, 20000, 8192},      // slide forward: lower half [0, 8192) written
      {20001, 8191, 0},      // slide back: upper half [16384, 24576) written
      {8191, 70000, 65536},  // reload: the window [0, 16384) written
      {70001, 3, 0},         // reload back to 0
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.offset);
    u8* p = rw.GetByte(step.offset);
    *p = static_cast<u8>(*p ^ 0x5A);
    expected[static_cast<size_t>(step.offset)] ^= 0x5A;
    rw.GetByte(step.moveTo);
    EXPECT_EQ(rw.WindowStart(), step.startsAt);
    // The file already holds the change, and fetching it again reads it from the file.
    EXPECT_EQ(ReadBack(mHost, "rw.bin")[static_cast<size_t>(step.offset)], expected[static_cast<size_t>(step.offset)]);
  }
  // Back at 0 after a reload the file's own first byte is seen; the changes are read back.
  EXPECT_EQ(*rw.GetByte(0), 0x10);
  EXPECT_EQ(*rw.GetByte(5), expected[5]);
  EXPECT_EQ(*rw.GetByte(8191), expected[8191]);
  EXPECT_EQ(*rw.GetByte(20001), expected[20001]);
  EXPECT_EQ(*rw.GetByte(70001), expected[70001]);
  ASSERT_EQ(rw.Close(), 1);
  EXPECT_EQ(ReadBack(mHost, "rw.bin"), expected);
}

TEST_F(PagedWindowTest, ReadWriteModeWritesAroundTheGapOfA16FBFile) {
  std::vector<u8> file = testsupport::Pattern(70000, 9);
  file[0] = 0x16;
  file[1] = 0xFB;
  mHost.Write("gaprw.bin", file);
  std::vector<u8> expected = file;
  CPagedPtrMem rw;
  ASSERT_EQ(rw.Open("host0:gaprw.bin", CPagedPtrMem::kReadWrite), 1);
  ASSERT_EQ(rw.GapFlag(), 1);
  // Stream offsets on both sides of the gap; the page [24576, 40960) straddles it.
  for (s32 offset : {32767, 32768, 40000, 60000}) {
    u8* p = rw.GetByte(offset);
    *p = static_cast<u8>(~*p);
    const size_t at = static_cast<size_t>(offset < 32768 ? offset : offset + 512);
    expected[at] = static_cast<u8>(~expected[at]);
  }
  ASSERT_EQ(rw.Close(), 1);
  EXPECT_EQ(ReadBack(mHost, "gaprw.bin"), expected);  // the 512 gap bytes are left as they were
}

TEST_F(PagedWindowTest, WriteModesNeedAWritableDevice) {
  // The disc cannot be written: a write-mode open there fails instead of pretending.
  CPagedPtrMem writer;
  EXPECT_EQ(writer.Open("cdrom0:\\QZ2002\\X.BIN", CPagedPtrMem::kReadWrite), 0);
  EXPECT_EQ(writer.IsOpen(), 0);
}

TEST_F(PagedWindowTest, FetchesFarOutsideTheFileKeepTheReaderOpen) {
  const std::vector<u8> file = testsupport::Pattern(3000, 10);
  mHost.Write("far.bin", file);
  CPagedPtrMem reader;
  ASSERT_EQ(reader.Open("host0:far.bin", CPagedPtrMem::kRead), 1);
  for (s32 offset : {-1, -20000, INT32_MIN, INT32_MAX, 3000}) {
    SCOPED_TRACE(offset);
    const u8* p = reader.GetByte(offset);
    ASSERT_NE(p, nullptr);
    EXPECT_GE(p, PagedWindowBase());
    EXPECT_LT(p, PagedWindowBase() + CPagedPtrMem::kWindowSize);
    EXPECT_EQ(*p, 0);  // beyond the file: zeros, never stale bytes
    EXPECT_EQ(reader.IsOpen(), 1);
  }
  EXPECT_EQ(*reader.GetByte(7), file[7]);
  EXPECT_EQ(reader.Close(), 1);
}

TEST_F(PagedWindowTest, OpeningAnotherFileOnAnOpenReaderServesTheNewFile) {
  const std::vector<u8> a = testsupport::Pattern(20000, 11);
  const std::vector<u8> b = testsupport::Pattern(30000, 12);
  mHost.Write("a.bin", a);
  mHost.Write("b.bin", b);
  CPagedPtrMem reader;
  ASSERT_EQ(reader.Open("host0:a.bin", CPagedPtrMem::kRead), 1);
  EXPECT_EQ(*reader.GetByte(19999), a[19999]);
  ASSERT_EQ(reader.Open("host0:b.bin", CPagedPtrMem::kRead), 1);
  EXPECT_EQ(reader.Size(), 30000);
  EXPECT_EQ(reader.WindowStart(), 0);
  for (s32 i : {1, 100, 16383, 25000, 29999}) EXPECT_EQ(*reader.GetByte(i), b[static_cast<size_t>(i)]) << i;
}
