// cFILEIO on the host device: plain reads and writes, the double-buffered stream, seeks, size
// caching and the choice of device by prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/debug_output.h"
#include "core/file_io.h"
#include "tests/support/file_test_support.h"

namespace {

// Tests may replace the global device prefix, so the fixture saves it and puts it back afterwards.
class FileIoTest : public ::testing::Test {
 protected:
  void SetUp() override { mPrefix = GetFileDevicePrefix(); }
  void TearDown() override { SetFileDevicePrefix(mPrefix.c_str()); }
  testsupport::HostFolder mHost;
  std::string mPrefix;
};

}  // namespace

TEST_F(FileIoTest, StreamOfHalfBuffersReturnsTheWholeFileThenZero) {
  // A 32768-byte stream has halves of 16384 bytes. The 20000-byte file spills into the second
  // half, and the read at i = 16 covers bytes 16000 to 16999, so it must join both halves without
  // a gap.
  const std::vector<u8> file = testsupport::Pattern(20000, 1);
  mHost.Write("s.bin", file);
  cFILEIO io;
  ASSERT_EQ(io.OpenStream("host0:s.bin", 32768, 0, nullptr), 1);
  std::vector<u8> got;
  u8 piece[1000];
  for (int i = 0; i < 20; ++i) {
    const s32 n = io.Read(piece, 1000);
    ASSERT_EQ(n, 1000) << i;
    got.insert(got.end(), piece, piece + n);
  }
  EXPECT_EQ(got, file);
  EXPECT_EQ(io.Read(piece, 1000), 0);
  EXPECT_EQ(io.Tell(), 20000);
  EXPECT_EQ(io.Close(), 1);
}

TEST_F(FileIoTest, SeekInsideABufferedHalfDoesNotTouchTheDevice) {
  const std::vector<u8> file = testsupport::Pattern(100000, 2);
  mHost.Write("s.bin", file);
  cFILEIO io;
  ASSERT_EQ(io.OpenStream("host0:s.bin", 32768, 0, nullptr), 1);
  u8 b[16];
  ASSERT_EQ(io.Read(b, 16), 16);  // also starts the refill of the second half
  const s32 reads = io.DeviceReadCount();
  // 10000 is below 16384, so the first half still holds it and no device read is needed.
  EXPECT_EQ(io.SeekSet(10000), 10000);
  ASSERT_EQ(io.Read(b, 16), 16);
  EXPECT_EQ(std::vector<u8>(b, b + 16), std::vector<u8>(file.begin() + 10000, file.begin() + 10016));
  EXPECT_EQ(io.SeekSet(20000), 20000);  // in the second half
  ASSERT_EQ(io.Read(b, 16), 16);
  EXPECT_EQ(b[0], file[20000]);
  EXPECT_EQ(io.SeekCur(-16), 20000);
  EXPECT_EQ(io.DeviceReadCount(), reads + 1);  // entering the second half refilled the first
  // Far away: the device seeks and refills.
  EXPECT_EQ(io.SeekSet(90000), 90000);
  ASSERT_EQ(io.Read(b, 16), 16);
  EXPECT_EQ(b[0], file[90000]);
  EXPECT_GT(io.DeviceReadCount(), reads + 1);
  // Counted from the end of 100000 bytes; only 10 remain, so the request for 16 is cut short to
  // 10.
  EXPECT_EQ(io.SeekEnd(-10), 99990);
  ASSERT_EQ(io.Read(b, 16), 10);
}

TEST_F(FileIoTest, GetSizeOnAClosedFileOpensOnceAndCaches) {
  mHost.Write("size.bin", testsupport::Pattern(1234, 3));
  cFILEIO io;
  io.Open("host0:size.bin");
  io.Close();
  // Taken after Close, so the count below covers only the opens made by GetSize. The first call
  // opens the file, learns the size and closes it again; the second must answer from the cache.
  const s32 opens = io.DeviceOpenCount();
  EXPECT_EQ(io.GetSize(), 1234);
  EXPECT_EQ(io.IsOpen(), 0);
  EXPECT_EQ(io.GetSize(), 1234);
  EXPECT_EQ(io.DeviceOpenCount(), opens + 1);
}

TEST_F(FileIoTest, PlainReadWriteAndReadOpensOnDemand) {
  const std::string text = "written through the host device";
  {
    cFILEIO out;
    out.Open("host0:out/new.txt");  // not there yet: the open fails, the write opens for writing
    // Write reports success as 1, not the number of bytes.
    EXPECT_EQ(out.Write(text.data(), static_cast<s32>(text.size())), 1);
    out.Close();
  }
  cFILEIO in;
  // Eight bytes longer than the text, so Read has to stop at the end of the file and return the
  // true length.
  std::string back(text.size() + 8, '\0');
  // Case and separators differ from the path written above, yet both must reach the same host
  // file. Open followed by Close leaves the path behind for the read to open on demand.
  in.Open("host0:OUT\\NEW.TXT");
  in.Close();
  EXPECT_EQ(in.Read(back.data(), static_cast<s32>(back.size())), static_cast<s32>(text.size()));
  back.resize(text.size());
  EXPECT_EQ(back, text);
}

TEST_F(FileIoTest, DevicePrefixAppliesOnceAndUnknownDevicesFail) {
  mHost.Write("dir/file.bin", std::vector<u8>{1, 2, 3});
  SetFileDevicePrefix("host0:");
  cFILEIO io;
  EXPECT_EQ(io.Open("dir\\file.bin"), 1);
  EXPECT_EQ(io.GetSize(), 3);
  io.Close();

  ScopedDebugCapture capture;
  SetFileDevicePrefix("usb0:");
  cFILEIO usb;
  EXPECT_EQ(usb.Open("dir\\file.bin"), 0);
  cFILEIO named;
  EXPECT_EQ(named.Open("usb0:dir\\file.bin"), 0);
  EXPECT_NE(capture.Text().find("no file device"), std::string::npos);
  u8 b[4];
  EXPECT_EQ(named.Read(b, 4), 0);
}

TEST_F(FileIoTest, NonBlockingStreamOnAReadyDeviceReadsAtOnce) {
  const std::vector<u8> file = testsupport::Pattern(70000, 5);
  mHost.Write("nb.bin", file);
  // The caller supplies the stream memory, so it must outlive io; it is 64-byte aligned, with 64
  // bytes beyond the stream size.
  alignas(64) static u8 buffer[65536 + 64];
  cFILEIO io;
  ASSERT_EQ(io.OpenStream("host0:nb.bin", 65536, cFILEIO::kStreamNonBlocking | cFILEIO::kStreamCallerBuffer, buffer),
            1);
  std::vector<u8> got(70000);
  s32 total = 0;
  // A non-blocking read may return nothing yet, so only positive results count and the guard ends
  // the loop after 100 tries; full reads of 7000 need just 10.
  for (int guard = 0; guard < 100 && total < 70000; ++guard) {
    const s32 n = io.Read(got.data() + total, 7000);
    if (n > 0) total += n;
  }
  EXPECT_EQ(total, 70000);
  EXPECT_EQ(got, file);
  EXPECT_EQ(io.Close(), 1);
}

TEST_F(FileIoTest, MissingFileFailsEveryOpen) {
  cFILEIO io;
  EXPECT_EQ(io.Open("host0:nothing.bin"), 0);
  EXPECT_EQ(io.OpenStream("host0:nothing.bin", 32768, 0, nullptr), 0);
  EXPECT_EQ(io.Open(nullptr), 0);
}

TEST_F(FileIoTest, ReopeningWithAnotherPathFindsItsOwnSize) {
  mHost.Write("a.bin", std::vector<u8>(100, 1));
  mHost.Write("b.bin", std::vector<u8>(300, 2));
  struct Case {
    bool stream;
  };
  // One object opens both files in turn, so the size 100 found for a.bin must be dropped when
  // b.bin is opened.
  for (const Case& c : {Case{false}, Case{true}}) {
    SCOPED_TRACE(c.stream);
    cFILEIO io;
    ASSERT_EQ(c.stream ? io.OpenStream("host0:a.bin", 32768, 0, nullptr) : io.Open("host0:a.bin"), 1);
    EXPECT_EQ(io.GetSize(), 100);
    io.Close();
    ASSERT_EQ(c.stream ? io.OpenStream("host0:b.bin", 32768, 0, nullptr) : io.Open("host0:b.bin"), 1);
    EXPECT_EQ(io.GetSize(), 300);
    io.Close();
  }
}

TEST_F(FileIoTest, AStreamThatFindsNoDeviceLeavesAPlainFile) {
  mHost.Write("p.bin", std::vector<u8>{9, 8, 7, 6});
  ScopedDebugCapture capture;
  cFILEIO io;
  EXPECT_EQ(io.OpenStream("usb0:p.bin", 32768, 0, nullptr), 0);
  EXPECT_EQ(io.IsStreaming(), 0);
  // The next plain open reads unbuffered (and the stream buffer is not leaked).
  ASSERT_EQ(io.Open("host0:p.bin"), 1);
  u8 b[4] = {};
  EXPECT_EQ(io.Read(b, 4), 4);
  EXPECT_EQ(b[0], 9);
  EXPECT_EQ(b[3], 6);
}

TEST_F(FileIoTest, ReadWriteStreamWritesAtTheLogicalPositionAndRereadsIt) {
  std::vector<u8> file = testsupport::Pattern(50000, 6);
  mHost.Write("rw.bin", file);
  cFILEIO io;
  ASSERT_EQ(io.OpenStream("host0:rw.bin", 32768, cFILEIO::kStreamReadWrite, nullptr), 1);
  u8 b[8];
  ASSERT_EQ(io.Read(b, 8), 8);  // both halves are now buffered
  const u8 patch[3] = {0xAA, 0xBB, 0xCC};
  // One position in each buffered half (0 to 16383 and 16384 to 32767) and one beyond both.
  for (s32 at : {100, 20000, 40000}) {
    SCOPED_TRACE(at);
    EXPECT_EQ(io.SeekSet(at), at);
    EXPECT_EQ(io.Write(patch, 3), 1);
    EXPECT_EQ(io.Tell(), at + 3);
    std::copy(patch, patch + 3, file.begin() + at);
    // Reading back through the stream sees the new bytes, not the buffered old ones.
    EXPECT_EQ(io.SeekSet(at - 2), at - 2);
    // Seven bytes from at - 2 take in two old bytes, the three patched ones and two old bytes
    // after them; for 100 that is 98 to 104.
    ASSERT_EQ(io.Read(b, 7), 7);
    EXPECT_EQ(std::vector<u8>(b, b + 7), std::vector<u8>(file.begin() + at - 2, file.begin() + at + 5));
  }
  // The comparison below reads the host file itself, so the stream is closed first.
  io.Close();
  std::ifstream in(mHost.Path() + "/rw.bin", std::ios::binary);
  const std::vector<u8> after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(after, file);
}
