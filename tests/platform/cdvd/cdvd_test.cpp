// The disc library stand-in: commands complete on the library's own thread and call the
// callback; one command at a time; reads beyond the image and reads without a disc.
#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/cdvd/cdvd.h"
#include "platform/cdvd/disc_check.h"
#include "platform/ee/thread.h"

namespace {

// Reads small disc images whose sectors are each filled with a byte of their own, so the buffer's
// contents show which sector a read came from. The fixture puts an eight-sector image in the
// drive, initialises the library and clears the callback count and read log. Its tests then issue
// a command, wait with sceCdSync where one was started, and look at the buffer, the error code or
// the log. The image file tests leave the drive alone and read temporary files through the image
// object.
std::atomic<int> gCallbacks{0};
std::atomic<s32> gCallbackThread{0};
void Callback(s32 reason) {
  // Other commands may also call back, and counting them would upset the total of one the test
  // expects.
  if (reason == SCECdFuncRead) ++gCallbacks;
  gCallbackThread = ee::GetThreadId();
}

std::vector<u8> Image(u32 sectors) {
  std::vector<u8> bytes(sectors * kCdSectorSize);
  // Sector s holds s + 1, so sector 3 is all 4s and no sector of these small images can be
  // mistaken for zero fill.
  for (u32 s = 0; s < sectors; ++s)
    std::memset(bytes.data() + s * kCdSectorSize, static_cast<int>(s + 1), kCdSectorSize);
  return bytes;
}

class CdvdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cdvd::InsertDisc(cdvd::MemoryImage(Image(8)));
    ASSERT_EQ(sceCdInit(SCECdINIT), 1);
    sceCdInitEeCB(12, nullptr, 0);
    gCallbacks = 0;
    cdvd::ClearReadLog();
  }
  void TearDown() override {
    // Let a running command finish before removing the callback, so the next test starts with an
    // idle drive.
    sceCdSync(0);
    sceCdCallback(nullptr);
  }
};

}  // namespace

TEST_F(CdvdTest, ReadsCompleteOnTheCallbackThread) {
  sceCdCallback(Callback);
  EXPECT_EQ(sceCdDiskReady(0), SCECdComplete);
  EXPECT_EQ(sceCdGetDiskType(), SCECdPS2CD);
  EXPECT_EQ(cdvd::CallbackThreadPriority(), 12);
  std::vector<u8> buffer(2 * kCdSectorSize);
  const sceCdRMode mode{0, 0, 0, 0};
  ASSERT_EQ(sceCdRead(3, 2, buffer.data(), &mode), 1);
  EXPECT_EQ(sceCdSync(0), 0);
  EXPECT_EQ(sceCdSync(1), 0);
  // The callback runs on another thread, so its count can still be zero after sceCdSync has
  // returned.
  for (int guard = 0; guard < 1000 && gCallbacks.load() == 0; ++guard) std::this_thread::yield();
  while (gCallbacks.load() == 0) std::this_thread::yield();
  EXPECT_EQ(gCallbacks.load(), 1);
  EXPECT_NE(gCallbackThread.load(), ee::GetThreadId());
  EXPECT_EQ(buffer[0], 4);
  EXPECT_EQ(buffer[kCdSectorSize], 5);
  EXPECT_EQ(sceCdGetError(), SCECdErNO);
  const auto log = cdvd::ReadLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].lsn, 3u);
  EXPECT_EQ(log[0].sectors, 2u);
}

TEST_F(CdvdTest, SectorsBeyondTheImageReadAsZerosWithAnError) {
  // The 0xEE fill proves that the zeros expected in the second sector were written by the read.
  std::vector<u8> buffer(2 * kCdSectorSize, 0xEE);
  // Sector 7 is the last of the eight and sector 8 is past the end: the command is accepted and
  // the error shows only once it has finished.
  ASSERT_EQ(sceCdRead(7, 2, buffer.data(), nullptr), 1);
  sceCdSync(0);
  EXPECT_EQ(buffer[0], 8);
  EXPECT_EQ(buffer[kCdSectorSize], 0);
  EXPECT_EQ(sceCdGetError(), SCECdErREAD);
}

TEST_F(CdvdTest, WithoutADiscNothingIsReadyAndReadsAreRefused) {
  cdvd::EjectDisc();
  EXPECT_FALSE(cdvd::HasDisc());
  EXPECT_EQ(sceCdDiskReady(0), SCECdNotReady);
  EXPECT_EQ(sceCdGetDiskType(), SCECdNODISC);
  u8 buffer[kCdSectorSize];
  EXPECT_EQ(sceCdRead(0, 1, buffer, nullptr), 0);
}

TEST_F(CdvdTest, MediaModeAndTocAreRecorded) {
  EXPECT_EQ(sceCdMmode(SCECdDVD), 1);
  EXPECT_EQ(cdvd::MediaMode(), SCECdDVD);
  u8 toc[1024];
  EXPECT_EQ(sceCdGetToc(toc), 1);
  u32 sectors;
  std::memcpy(&sectors, toc, 4);
  EXPECT_EQ(sectors, 8u);
}

TEST(CdvdImageFile, ReadsSectorsFromAFile) {
  char path[] = "/tmp/qz-cdvd-XXXXXX";
  const int fd = ::mkstemp(path);
  const std::vector<u8> bytes = Image(3);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
  auto image = cdvd::OpenImageFile(path);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->SectorCount(), 3u);
  std::vector<u8> out(2 * kCdSectorSize);
  EXPECT_TRUE(image->ReadSectors(1, 2, out.data()));
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[kCdSectorSize], 3);
  // Sector 2 exists and sector 3 does not. The second half of the buffer held 3s from the read
  // before, so a zero there was newly written.
  EXPECT_FALSE(image->ReadSectors(2, 2, out.data()));
  EXPECT_EQ(out[kCdSectorSize], 0);
  EXPECT_EQ(cdvd::OpenImageFile("/nonexistent/disc.iso"), nullptr);
  ::unlink(path);
}

TEST(CdvdImageFile, AFileCutShortAfterItWasOpenedIsAReadErrorNotZeros) {
  char path[] = "/tmp/qz-cdvd-XXXXXX";
  const int fd = ::mkstemp(path);
  std::vector<u8> bytes = Image(3);
  bytes.resize(bytes.size() + 100, 9);  // a last, partial sector
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  auto image = cdvd::OpenImageFile(path);
  ASSERT_NE(image, nullptr);
  std::vector<u8> out(kCdSectorSize);
  EXPECT_TRUE(image->ReadSectors(3, 1, out.data()));  // the partial sector as the image ends
  EXPECT_EQ(out[99], 9);
  // Sector 0 stays whole, sector 1 keeps 10 bytes, and sectors 2 and 3 lose everything.
  ASSERT_EQ(::ftruncate(fd, kCdSectorSize + 10), 0);
  ::close(fd);
  EXPECT_TRUE(image->ReadSectors(0, 1, out.data()));
  for (u32 lsn : {1u, 2u, 3u}) {
    SCOPED_TRACE(lsn);
    EXPECT_FALSE(image->ReadSectors(lsn, 1, out.data()));
  }
  ::unlink(path);
}

TEST_F(CdvdTest, TheCommandLogKeepsOnlyTheLastCommands) {
  u8 buffer[kCdSectorSize];
  for (int i = 0; i < cdvd::kReadLogSize + 10; ++i) {
    // The modulo keeps each read inside the eight sectors, so only the log's size is tested.
    ASSERT_EQ(sceCdRead(static_cast<u32>(i % 8), 1, buffer, nullptr), 1);
    sceCdSync(0);
  }
  const auto log = cdvd::ReadLog();
  ASSERT_EQ(log.size(), static_cast<size_t>(cdvd::kReadLogSize));
  EXPECT_EQ(log.front().lsn, 10u % 8);  // the oldest kept is the eleventh
  EXPECT_EQ(log.back().lsn, static_cast<u32>(cdvd::kReadLogSize + 9) % 8);
}

TEST(CdvdDrive, TheDiscInTheDriveIsNamedForMessages) {
  cdvd::EjectDisc();
  EXPECT_EQ(cdvd::DiscName(), "no disc");
  // A single sector of zeros, too short to have the volume descriptor of sector 16.
  cdvd::InsertDisc(cdvd::MemoryImage(std::vector<u8>(2048)));
  EXPECT_EQ(cdvd::DiscName(), "a disc image in memory");
  EXPECT_FALSE(cdvd::DriveDiscHasRootFolder("QZ2002"));  // not ISO 9660
}
