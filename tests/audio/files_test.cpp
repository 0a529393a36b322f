// The engine's files: shared accesses with their own positions, the disc access's seeks and the
// I/O-processor access's two staging buffers.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "audio/engine/audio_lock.h"
#include "audio/engine/qv_file.h"
#include "audio/spu2/output_spu2.h"
#include "platform/sif/sif_cmd.h"
#include "tests/audio/audio_harness.h"
#include "tests/audio/engine_memory.h"

namespace {

using audiotest::EngineMemory;

TEST(AudioFiles, TwoFilesOnOneMemoryAccessReadTheirOwnBytes) {
  // Built first so that it is destroyed last: its destructor gives up the engine lock and reports
  // on the heap, which has to come after the files are gone.
  EngineMemory memory;
  std::vector<u8> data(100);
  std::iota(data.begin(), data.end(), 0);
  QvFile a;
  ASSERT_TRUE(a.OpenMemory(data.data(), 100));
  // The copy shares the access but keeps its own position: after a has read bytes 0 to 9, b still
  // starts at byte 0, and a then goes on at byte 10.
  QvFile b(a);
  u8 buffer[10];
  EXPECT_EQ(a.Read(buffer, 10), 10);
  EXPECT_EQ(buffer[9], 9);
  EXPECT_EQ(b.Read(buffer, 10), 10);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(a.Read(buffer, 10), 10);
  EXPECT_EQ(buffer[0], 10);
  EXPECT_EQ(a.Seek(-1, kSeekSet), 100);  // past the end: the size
  a.Close();
  b.Close();
  // Closing a closed file returns 0. The live count then shows that the shared access was freed
  // with its last user.
  EXPECT_EQ(a.Close(), 0);
  EXPECT_EQ(MemAllocLiveCount(), 0u);
}

// The callbacks below are lambdas without captures, so the state they share has to live at
// namespace scope; the test resets it before use.
int gSeeks = 0;
std::vector<u8> gDisc(5000, 7);
s32 gDiscPosition = 0;

TEST(AudioFiles, ADiscSeekToTheHeldPositionCallsNothingAndRelativeSeeksBecomeAbsolute) {
  EngineMemory memory;
  const QvFileCallbacks saved = gQvFileCallbacks;
  gSeeks = 0;
  gDiscPosition = 0;
  gQvFileCallbacks = QvFileCallbacks{};
  gQvFileCallbacks.mOpen = [](const char*, s32) -> QvFileHandle { return &gDisc; };
  gQvFileCallbacks.mSeek = [](QvFileHandle, s32 offset, s32 whence) {
    ++gSeeks;
    // The access hands over absolute offsets: from 100, a step of 50 arrives as 150, and 10 before
    // the end of 5000 arrives as 4990.
    EXPECT_EQ(whence, 0);
    gDiscPosition = offset;
    return offset;
  };
  gQvFileCallbacks.mTell = [](QvFileHandle) { return gDiscPosition; };
  gQvFileCallbacks.mSize = [](QvFileHandle) { return 5000; };
  gQvFileCallbacks.mRead = [](QvFileHandle, void*, s32 bytes, s32) {
    gDiscPosition += bytes;
    return bytes;
  };
  QvFile f;
  ASSERT_NE(f.OpenDisc("x", 0), nullptr);
  EXPECT_EQ(f.Seek(0, kSeekSet), 0);
  // Opening leaves the held position at 0, so neither the open nor this seek reaches the callback.
  EXPECT_EQ(gSeeks, 0);
  EXPECT_EQ(f.Seek(100, kSeekSet), 100);
  EXPECT_EQ(gSeeks, 1);
  EXPECT_EQ(f.Seek(50, kSeekCur), 150);
  EXPECT_EQ(f.Seek(-10, kSeekEnd), 4990);
  EXPECT_EQ(gSeeks, 3);
  f.Close();
  gQvFileCallbacks = saved;
}

TEST(AudioFiles, TheIopAccessFindsItsReadAheadAndReadsAtMostTwoBuffersAtOnce) {
  audiotest::AudioHarness h;
  ASSERT_TRUE(h.Start());
  COutput_SPU2* driver = CurrentSpu2Driver();
  ASSERT_NE(driver, nullptr);
  // 5000 bytes of a pattern in the driver's block of I/O-processor memory.
  const u32 base = kIopSamplesStart;
  std::vector<u8> pattern(5000);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<u8>(i * 7);
  {
    CAudioGuard guard("test", 0);
    driver->CopyToIOP(base, pattern.data(), 5000, 1);
    QvFile f;
    ASSERT_TRUE(f.OpenIOP(base | kMemoryKindIop, 5000));
    // Positions on this access are I/O-processor addresses without kMemoryKindIop, not offsets
    // from the start of the file. Byte 1024 is the first one of the second 1024-byte buffer.
    EXPECT_EQ(f.Seek(static_cast<s32>(base + 1024), kSeekSet), static_cast<s32>(base + 1024));
    auto* access = static_cast<QvIOPFileAccess*>(f.mpAccess);
    EXPECT_EQ(access->mCurrent, 1u);  // the read-ahead buffer
    f.Seek(static_cast<s32>(base), kSeekSet);
    std::vector<u8> out(3000);
    // A read stops after the two staged buffers, 2 * 1024 = 2048 bytes, so a caller that wants
    // 3000 has to check the return value and read again.
    EXPECT_EQ(f.Read(out.data(), 3000), 2048);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 2048, pattern.begin()));
    // The first buffer is used up: the next read gives the one after it, whole.
    EXPECT_EQ(f.Read(out.data(), 3000), 1024);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 1024, pattern.begin() + 2048));
    EXPECT_EQ(f.Seek(0, kSeekEnd), static_cast<s32>(base + 5000));
    f.Close();
  }
}

}  // namespace
