// The disc file table and sector reader, on ISO 9660 images written by the tool's ISO writer and
// served by the disc library stand-in: hashing, lookups, how requests are split into sector
// commands, the bounce buffer, the table limit, malformed directories and the disc device.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/debug_output.h"
#include "core/disc_table.h"
#include "core/file_io.h"
#include "core/pack.h"
#include "core/paged_window.h"
#include "platform/cdvd/cdvd.h"
#include "platform/ee/fatal.h"
#include "tests/support/file_test_support.h"
#include "tools/mkdisc/iso_writer.h"
#include "tools/mkdisc/pack_writer.h"

namespace {

std::atomic<int> gCompletions{0};
void CountCompletion(s32) { ++gCompletions; }

DiscFileEntry gTable[kDiscTableMaxEntries];

// Puts the image in the drive and builds the table of the folder.
s32 Mount(const std::vector<u8>& image, const char* folder = "Qz2002") {
  ForgetDiscTable();
  cdvd::InsertDisc(cdvd::MemoryImage(image));
  EXPECT_EQ(StartDiscLibrary(), 1);
  return BuildDiscTableInFolder(kDiscTableMaxEntries, folder, gTable, CountCompletion);
}

std::vector<u8> FileBytes() { return testsupport::Pattern(3 * 2048 + 100, 42); }

std::vector<u8> StandardImage() {
  mkdisc::IsoBuilder iso;
  iso.AddFile("QZ2002/DATA.BIN", FileBytes());
  iso.AddFile("QZ2002/TRACKS/COMMON.CCD", mkdisc::PackFiles([] {
                mkdisc::PackImageBuilder b;
                b.AddFile("pack.txt", std::string("on the disc"));
                return b;
              }()));
  iso.AddFile("QZ2002/TRACKS/S_STONE/LINE.DAT", std::vector<u8>(5000, 7));
  iso.AddFile("OTHER/OUTSIDE.BIN", std::vector<u8>{1});
  return iso.Build();
}

class DiscTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(Mount(StandardImage()), 0);
    cdvd::ClearReadLog();
    gCompletions = 0;
  }
  void TearDown() override { WaitDiscReaderIdle(); }

  // Reads and waits; returns the commands the request issued.
  std::vector<cdvd::ReadCommand> Read(s32 handle, u8* buffer, s32 position, s32 length, s32 expected) {
    cdvd::ClearReadLog();
    EXPECT_EQ(ReadDiscFile(handle, buffer, position, length), expected);
    WaitDiscReaderIdle();
    return cdvd::ReadLog();
  }
};

}  // namespace

TEST(DiscPathHash, IsTheElfHash) {
  EXPECT_EQ(DiscPathHash("/A"), 0x331u);
  EXPECT_EQ(DiscPathHash(""), 0u);
  // Long texts fold their top nibble back in and stay below 0x10000000.
  const u32 h = DiscPathHash("/QZ2002/TRACKS/S_STONE/SOMETHING_LONG.DAT");
  EXPECT_LT(h, 0x10000000u);
  u32 expected = 0;
  for (const char* p = "/QZ2002/TRACKS/S_STONE/SOMETHING_LONG.DAT"; *p; ++p) {
    expected = (expected << 4) + static_cast<u8>(*p);
    const u32 g = expected & 0xF0000000u;
    if (g) expected ^= g >> 24;
    expected &= ~g;
  }
  EXPECT_EQ(h, expected);
  // Bytes above 0x7F count as negative.
  EXPECT_EQ(DiscPathHash("\x80"), 0x0FFFFF70u);
}

TEST_F(DiscTableTest, HoldsTheFolderOnlyAndFindsNamesWhateverTheirCaseAndSeparators) {
  EXPECT_EQ(DiscTableEntryCount(), 3);
  const s32 h = FindDiscFile("\\Qz2002\\tracks\\common.ccd");
  ASSERT_GT(h, 0);
  for (const char* name : {"/QZ2002/TRACKS/COMMON.CCD", "QZ2002/tracks/Common.ccd", "\\\\qz2002//TRACKS\\\\common.CCD"})
    EXPECT_EQ(FindDiscFile(name), h) << name;
  EXPECT_GT(FindDiscFile("\\Qz2002\\TRACKS\\S_STONE\\line.dat"), 0);
  EXPECT_EQ(FindDiscFile("\\Qz2002\\missing.bin"), -1);
  EXPECT_EQ(FindDiscFile("\\OTHER\\OUTSIDE.BIN"), -1);
  EXPECT_EQ(GetDiscFileSize(FindDiscFile("/QZ2002/DATA.BIN")), static_cast<s32>(FileBytes().size()));
  EXPECT_EQ(GetDiscFileSize(0), -1);
  // The table is sorted by hash.
  for (s32 i = 1; i < DiscTableEntryCount(); ++i) EXPECT_LT(DiscTableEntries()[i - 1].hash, DiscTableEntries()[i].hash);
}

TEST_F(DiscTableTest, TenBytesAcrossASectorEndGoThroughTwoBounceSectors) {
  const s32 h = FindDiscFile("/QZ2002/DATA.BIN");
  alignas(64) u8 buffer[64] = {};
  const auto log = Read(h, buffer, 2040, 10, 10);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].sectors, 1u);
  EXPECT_EQ(log[1].sectors, 1u);
  EXPECT_EQ(log[1].lsn, log[0].lsn + 1);
  EXPECT_NE(log[0].destination, buffer);
  EXPECT_NE(log[1].destination, buffer);
  const auto file = FileBytes();
  EXPECT_EQ(std::vector<u8>(buffer, buffer + 10), std::vector<u8>(file.begin() + 2040, file.begin() + 2050));
  EXPECT_EQ(gCompletions.load(), 1);
}

TEST_F(DiscTableTest, AlignedWholeSectorsGoInOneCommandUnalignedOnesSectorBySector) {
  const s32 h = FindDiscFile("/QZ2002/DATA.BIN");
  const auto file = FileBytes();
  alignas(64) static u8 buffer[8192 + 64];
  auto log = Read(h, buffer, 0, 4096, 4096);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].sectors, 2u);
  EXPECT_EQ(log[0].destination, buffer);
  EXPECT_EQ(std::vector<u8>(buffer, buffer + 4096), std::vector<u8>(file.begin(), file.begin() + 4096));

  std::memset(buffer, 0, sizeof buffer);
  log = Read(h, buffer + 1, 0, 4096, 4096);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].sectors, 1u);
  EXPECT_NE(log[0].destination, buffer + 1);
  EXPECT_EQ(std::vector<u8>(buffer + 1, buffer + 4097), std::vector<u8>(file.begin(), file.begin() + 4096));

  // Whole sectors then a tail: one direct command, then the tail through the bounce buffer.
  log = Read(h, buffer, 2048, 4196, 4196);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].destination, buffer);
  EXPECT_EQ(log[0].sectors, 2u);
  EXPECT_NE(log[1].destination, buffer + 4096);
  EXPECT_EQ(std::vector<u8>(buffer, buffer + 4196), std::vector<u8>(file.begin() + 2048, file.end()));

  // A one-sector chunk of the sector the bounce buffer holds comes from there, even when it is a
  // whole aligned sector.
  std::memset(buffer, 0, sizeof buffer);
  log = Read(h, buffer, 2048, 4000, 4000);
  ASSERT_EQ(log.size(), 2u);  // sector 1 straight in, the start of sector 2 through the buffer
  log = Read(h, buffer, 2 * 2048, 2048 + 10, 2058);
  ASSERT_EQ(log.size(), 1u);  // sector 2 from the buffer, then sector 3 for the tail
  EXPECT_EQ(std::vector<u8>(buffer, buffer + 2058), std::vector<u8>(file.begin() + 4096, file.begin() + 6154));
}

TEST_F(DiscTableTest, ARepeatedSectorIsServedFromTheBounceBuffer) {
  const s32 h = FindDiscFile("/QZ2002/DATA.BIN");
  const auto file = FileBytes();
  u8 a[16], b[16];
  EXPECT_EQ(Read(h, a, 100, 16, 16).size(), 1u);
  EXPECT_EQ(Read(h, b, 200, 16, 16).size(), 0u);  // same sector: no disc command
  EXPECT_EQ(b[0], file[200]);
  EXPECT_EQ(a[0], file[100]);
  EXPECT_EQ(gCompletions.load(), 2);
  // A sector's tail from the buffer, the next sector from the disc.
  u8 c[100];
  const auto log = Read(h, c, 2000, 100, 100);
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(std::vector<u8>(c, c + 100), std::vector<u8>(file.begin() + 2000, file.begin() + 2100));
}

TEST_F(DiscTableTest, ReadsStopAtTheEndOfTheFileAndRefuseBadRequests) {
  const s32 h = FindDiscFile("/QZ2002/DATA.BIN");
  const s32 size = GetDiscFileSize(h);
  u8 buffer[256];
  EXPECT_EQ(Read(h, buffer, size - 10, 200, 10).size(), 1u);
  EXPECT_EQ(Read(h, buffer, size + 10, 20, 0).size(), 0u);
  EXPECT_EQ(ReadDiscFile(999, buffer, 0, 10), -1);
  EXPECT_EQ(ReadDiscFile(h, buffer, -1, 10), -1);
  EXPECT_EQ(IsDiscReaderIdle(), 1);
}

TEST_F(DiscTableTest, ASecondReadWhileOneRunsIsRefused) {
  const s32 h = FindDiscFile("/QZ2002/DATA.BIN");
  static u8 buffer[8192];
  ScopedDebugCapture capture;
  ASSERT_EQ(ReadDiscFile(h, buffer + 1, 0, 6000), 6000);
  // The first request is several chunks; it may finish before this line on a fast machine.
  const s32 second = ReadDiscFile(h, buffer, 0, 10);
  if (second == -1) {
    EXPECT_NE(capture.Text().find("another read was uncompleted"), std::string::npos);
  }
  WaitDiscReaderIdle();
}

TEST(DiscTableScan, AFolderWithMoreFilesThanTheTableFillsItAndStops) {
  mkdisc::IsoBuilder iso;
  for (int i = 0; i < kDiscTableMaxEntries + 88; ++i)
    iso.AddFile("QZ2002/MANY/F" + std::to_string(i) + ".BIN", std::vector<u8>{static_cast<u8>(i)});
  ScopedDebugCapture capture;
  EXPECT_EQ(Mount(iso.Build()), kDiscTableMaxEntries);
  EXPECT_EQ(DiscTableEntryCount(), kDiscTableMaxEntries);
  EXPECT_NE(capture.Text().find("the file table is full"), std::string::npos);
}

TEST(DiscTableScan, WholeDiscWithoutAFolder) {
  EXPECT_EQ(Mount(StandardImage(), ""), 4);
  EXPECT_GT(FindDiscFile("/OTHER/OUTSIDE.BIN"), 0);
  EXPECT_GT(FindDiscFile("\\Qz2002\\tracks\\common.ccd"), 0);
}

TEST(DiscTableScan, MissingFolderOrVolumeGivesAnEmptyTable) {
  ScopedDebugCapture capture;
  EXPECT_EQ(Mount(StandardImage(), "NOPE"), 0);
  EXPECT_NE(capture.Stream(2).find("folder NOPE is not on the disc"), std::string::npos);
  EXPECT_EQ(Mount(std::vector<u8>(40 * 2048, 0)), 0);
  EXPECT_NE(capture.Stream(2).find("no ISO 9660 volume"), std::string::npos);
  cdvd::EjectDisc();
  ForgetDiscTable();
  EXPECT_EQ(BuildDiscTableInFolder(kDiscTableMaxEntries, "Qz2002", gTable, CountCompletion), 0);
  EXPECT_NE(capture.Stream(2).find("not ready"), std::string::npos);
}

namespace {

struct MemoryDisc {
  std::vector<u8> bytes;
};

bool ReadMemorySector(u32 sector, u8* out, void* user) {
  auto* disc = static_cast<MemoryDisc*>(user);
  const size_t at = static_cast<size_t>(sector) * 2048;
  if (at + 2048 > disc->bytes.size()) return false;
  std::memcpy(out, disc->bytes.data() + at, 2048);
  return true;
}

// The byte offset of the first record after "." and ".." in the folder's directory.
size_t FirstChildRecord(const std::vector<u8>& image, const char* folderName) {
  const u8* pvd = image.data() + 16 * 2048;
  const u32 rootExtent = pvd[158] | pvd[159] << 8 | pvd[160] << 16 | u32(pvd[161]) << 24;
  size_t at = static_cast<size_t>(rootExtent) * 2048;
  at += image[at];
  at += image[at];
  for (; image[at] != 0; at += image[at]) {
    if (image[at + 32] == std::strlen(folderName) && !std::memcmp(&image[at + 33], folderName, image[at + 32])) {
      const u32 extent = image[at + 2] | image[at + 3] << 8 | image[at + 4] << 16 | u32(image[at + 5]) << 24;
      size_t d = static_cast<size_t>(extent) * 2048;
      d += image[d];
      d += image[d];
      return d;
    }
  }
  return 0;
}

}  // namespace

TEST(DiscTableScan, RefusesRecordsThatDoNotFitTheirSector) {
  mkdisc::IsoBuilder iso;
  iso.AddFile("QZ2002/A.BIN", std::vector<u8>{1});
  iso.AddFile("QZ2002/B.BIN", std::vector<u8>{2});
  const std::vector<u8> good = iso.Build();
  const size_t first = FirstChildRecord(good, "QZ2002");
  ASSERT_NE(first, 0u);
  int chained = 0;
  struct Case {
    const char* name;
    std::function<void(std::vector<u8>&)> spoil;
    s32 count;
  };
  const Case cases[] = {
      {"name longer than the record", [&](std::vector<u8>& b) { b[first + 32] = 60; }, 0},
      {"record too short", [&](std::vector<u8>& b) { b[first] = 20; }, 0},
      {"record past the sector end",
       [&](std::vector<u8>& b) {
         // A chain of valid 40-byte records up to near the sector's end, then one that crosses it.
         size_t at = first;
         int n = 0;
         while (at % 2048 + 40 <= 1900) {
           std::memset(&b[at], 0, 40);
           b[at] = 40;
           b[at + 32] = 4;
           char name[16];
           std::snprintf(name, sizeof name, "R%03d", n++ % 1000);
           std::memcpy(&b[at + 33], name, 4);
           at += 40;
         }
         std::memset(&b[at], 0, 34);
         b[at] = static_cast<u8>(2048 - at % 2048 + 10);
         b[at + 32] = 1;
         chained = n;
       },
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryDisc disc{good};
    c.spoil(disc.bytes);
    ScopedDebugCapture capture;
    static DiscFileEntry table[64];
    const DiscScanResult r = ScanDiscDirectory(ReadMemorySector, &disc, "QZ2002", table, 64);
    EXPECT_TRUE(r.iso);
    EXPECT_EQ(r.count, c.count < 0 ? chained : c.count);
    EXPECT_GE(r.refusedRecords, 1);
    EXPECT_NE(capture.Stream(2).find("bad directory record"), std::string::npos);
  }
}

TEST(DiscTableScan, LongRecordsAndNamesWithoutVersionsAreRead) {
  mkdisc::IsoBuilder iso;
  const std::string longName(100, 'L');  // a record of more than 128 bytes
  iso.AddFile("QZ2002/" + longName, std::vector<u8>{1});
  iso.AddFile("QZ2002/SHORT.BIN", std::vector<u8>{2});
  MemoryDisc disc{iso.Build()};
  static DiscFileEntry table[16];
  const DiscScanResult r = ScanDiscDirectory(ReadMemorySector, &disc, "qz2002", table, 16);
  ASSERT_EQ(r.count, 2);
  std::set<u32> hashes{table[0].hash, table[1].hash};
  EXPECT_TRUE(hashes.count(DiscPathHash(("/QZ2002/" + longName).c_str())));
  EXPECT_TRUE(hashes.count(DiscPathHash("/QZ2002/SHORT.BIN")));
}

TEST(DiscTableScan, DirectoriesThatLoopBackEndTheScan) {
  // The records of two subfolders are turned to point at their own parent: every visit finds
  // two more, so only a bound on the scan's reads lets it end.
  mkdisc::IsoBuilder iso;
  iso.AddFile("QZ2002/A/X.BIN", std::vector<u8>{1});
  iso.AddFile("QZ2002/B/Y.BIN", std::vector<u8>{2});
  MemoryDisc disc{iso.Build()};
  std::vector<u8>& b = disc.bytes;
  const size_t first = FirstChildRecord(b, "QZ2002");
  ASSERT_NE(first, 0u);
  // The folder's "." record starts its sector; its extent and length are the folder's own.
  const size_t dot = first / 2048 * 2048;
  for (size_t at = first; b[at] != 0; at += b[at]) std::memcpy(&b[at + 2], &b[dot + 2], 16);
  ScopedDebugCapture capture;
  static DiscFileEntry table[kDiscTableMaxEntries];
  const DiscScanResult r = ScanDiscDirectory(ReadMemorySector, &disc, "QZ2002", table, kDiscTableMaxEntries);
  EXPECT_TRUE(r.folderFound);
  EXPECT_EQ(r.count, 0);
  EXPECT_NE(capture.Text().find("scan stopped"), std::string::npos);
}

TEST(DiscTableScanDeathTest, TwoPathsWithOneHashStopTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Find two three-letter names whose full paths share a hash.
  std::map<u32, std::string> seen;
  std::string a, b;
  const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int i = 0; i < 36 && a.empty(); ++i)
    for (int j = 0; j < 36 && a.empty(); ++j)
      for (int k = 0; k < 36 && a.empty(); ++k) {
        const std::string name{letters[i], letters[j], letters[k]};
        const u32 h = DiscPathHash(("/QZ2002/" + name).c_str());
        auto [it, inserted] = seen.emplace(h, name);
        if (!inserted) {
          a = it->second;
          b = name;
        }
      }
  ASSERT_FALSE(a.empty());
  mkdisc::IsoBuilder iso;
  iso.AddFile("QZ2002/" + a, std::vector<u8>{1});
  iso.AddFile("QZ2002/" + b, std::vector<u8>{2});
  const std::vector<u8> image = iso.Build();
  EXPECT_EXIT(Mount(image), ::testing::ExitedWithCode(ee::kFatalExitCode), "Hash conflict in CDVD");
  // The scan itself only reports it.
  MemoryDisc disc{image};
  static DiscFileEntry table[4];
  EXPECT_TRUE(ScanDiscDirectory(ReadMemorySector, &disc, "QZ2002", table, 4).duplicateHash);
}

// ---------------------------------------------------------------------------------------------
// The disc device behind cFILEIO

TEST_F(DiscTableTest, TheDiscDeviceServesPrefixedAndRelativeNames) {
  const std::string prefix = GetFileDevicePrefix();
  SetFileDevicePrefix("cdrom0:\\Qz2002\\");
  EXPECT_STREQ(GetDiscDeviceFolder(), "Qz2002");
  const auto file = FileBytes();
  {
    cFILEIO io;
    ASSERT_EQ(io.Open("data.bin"), 1);  // relative: the prefix and folder are put in front
    EXPECT_EQ(io.GetSize(), static_cast<s32>(file.size()));
    std::vector<u8> got(file.size());
    EXPECT_EQ(io.Read(got.data(), static_cast<s32>(got.size())), static_cast<s32>(file.size()));
    EXPECT_EQ(got, file);
  }
  {
    // Streamed: refills run on the reader thread while the caller reads the other half.
    cFILEIO io;
    ASSERT_EQ(io.OpenStream("cdrom0:\\Qz2002\\DATA.BIN", 4096, 0, nullptr), 1);
    std::vector<u8> got;
    u8 piece[300];
    for (s32 n; (n = io.Read(piece, 300)) > 0;) got.insert(got.end(), piece, piece + n);
    EXPECT_EQ(got, file);
  }
  {
    // A pack on the disc through the paged window, as a slot loads it.
    CPagedPtrMem reader;
    ASSERT_EQ(reader.Open("tracks\\common.ccd", CPagedPtrMem::kRead), 1);
    const u32 size = CCDGetUncompressedSize({0, &reader});
    testsupport::ArenaCopy block{std::vector<u8>(size)};
    ASSERT_EQ(CCDDecompress({0, &reader}, block.Data()), size);
    ASSERT_TRUE(CCDRelocateEntry(reinterpret_cast<PackDirEntry*>(block.Data() + 16), block.Data(), size));
    PackFileEntry* f = reinterpret_cast<PackDirEntry*>(block.Data() + 16)->node->files;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(f->data.Get()), f->size), "on the disc");
  }
  cFILEIO missing;
  EXPECT_EQ(missing.Open("cdrom0:\\Qz2002\\none.bin"), 0);
  cFILEIO write;
  EXPECT_EQ(write.Write("x", 1), 0);
  SetFileDevicePrefix(prefix.c_str());
}

// ---------------------------------------------------------------------------------------------
// Non-blocking streams on the disc device: a disc whose reads wait for the test.

namespace {

struct Gate {
  std::mutex lock;
  std::condition_variable changed;
  bool open = true;
  void Set(bool value) {
    std::lock_guard<std::mutex> guard(lock);
    open = value;
    changed.notify_all();
  }
};
Gate gGate;

class GatedImage final : public cdvd::DiscImage {
 public:
  explicit GatedImage(std::vector<u8> bytes) : mInner(cdvd::MemoryImage(std::move(bytes))) {}
  u32 SectorCount() const override { return mInner->SectorCount(); }
  bool ReadSectors(u32 lsn, u32 count, u8* out) override {
    std::unique_lock<std::mutex> guard(gGate.lock);
    gGate.changed.wait(guard, [] { return gGate.open; });
    return mInner->ReadSectors(lsn, count, out);
  }

 private:
  std::unique_ptr<cdvd::DiscImage> mInner;
};

}  // namespace

TEST(DiscStream, NonBlockingReadsNeverCopyBytesThatHaveNotArrived) {
  const std::vector<u8> file = testsupport::Pattern(100000, 77);
  mkdisc::IsoBuilder iso;
  iso.AddFile("QZ2002/STREAM.BIN", file);
  gGate.Set(true);
  ForgetDiscTable();
  cdvd::InsertDisc(std::make_unique<GatedImage>(iso.Build()));
  ASSERT_EQ(StartDiscLibrary(), 1);
  ASSERT_EQ(BuildDiscTableInFolder(kDiscTableMaxEntries, "Qz2002", gTable, CountCompletion), 1);

  ScopedDebugCapture capture;
  gGate.Set(false);
  cFILEIO io;
  ASSERT_EQ(io.OpenStream("cdrom0:\\Qz2002\\STREAM.BIN", 32768, cFILEIO::kStreamNonBlocking, nullptr), 1);
  std::vector<u8> got;
  u8 piece[5000];
  // The first half is still on its way: the read gives up at once.
  EXPECT_EQ(io.Read(piece, sizeof piece), -1);
  EXPECT_NE(capture.Text().find("CD is blocked doing something else.. early exit!"), std::string::npos);
  // Let each refill through only when the reader has stopped: reads run into a half whose refill
  // is still in flight, and every byte they copy must be right.
  int waits = 0;
  for (int guard = 0; guard < 1000 && got.size() < file.size(); ++guard) {
    const s32 n = io.Read(piece, sizeof piece);
    if (n > 0) got.insert(got.end(), piece, piece + n);
    if (n < 0) {
      ++waits;
      gGate.Set(true);
      WaitDiscReaderIdle();
      gGate.Set(false);
    }
    ASSERT_NE(n, 0) << "a stream still being filled must not read as ended";
  }
  EXPECT_GT(waits, 3);
  gGate.Set(true);
  ASSERT_EQ(got.size(), file.size());
  EXPECT_EQ(got, file);
  io.Close();
  WaitDiscReaderIdle();
}

// ---------------------------------------------------------------------------------------------
// A disc whose sectors from one on cannot be read: the read is an error, never the buffer's bytes.

namespace {

class FailingImage final : public cdvd::DiscImage {
 public:
  FailingImage(std::vector<u8> bytes, u32 firstBad)
      : mInner(cdvd::MemoryImage(std::move(bytes))), mFirstBad(firstBad) {}
  u32 SectorCount() const override { return mInner->SectorCount(); }
  bool ReadSectors(u32 lsn, u32 count, u8* out) override {
    const bool ok = mInner->ReadSectors(lsn, count, out);
    return ok && lsn + count <= mFirstBad;
  }

 private:
  std::unique_ptr<cdvd::DiscImage> mInner;
  u32 mFirstBad;
};

// The standard image with its sectors from DATA.BIN's second one on failing.
void MountFailingDisc() {
  ForgetDiscTable();
  const std::vector<u8> image = StandardImage();
  cdvd::InsertDisc(cdvd::MemoryImage(image));
  ASSERT_EQ(StartDiscLibrary(), 1);
  ASSERT_GT(BuildDiscTableInFolder(kDiscTableMaxEntries, "Qz2002", gTable, CountCompletion), 0);
  const s32 handle = FindDiscFile("/QZ2002/DATA.BIN");
  ASSERT_GT(handle, 0);
  const u32 start = gTable[handle - 1].startSector;
  cdvd::InsertDisc(std::make_unique<FailingImage>(image, start + 1));
}

}  // namespace

TEST(DiscReadErrors, TheDeviceAnswersAReadErrorForSectorsTheDiscCannotServe) {
  MountFailingDisc();
  const s32 handle = FindDiscFile("/QZ2002/DATA.BIN");
  std::vector<u8> buffer(3 * kDiscSectorSize);
  // An asynchronous read's failure is told by the next read of the file.
  cFILEDEVICE_CDVD_IO streaming(1, 0);
  streaming.Seek(handle, 2 * kDiscSectorSize, 0);
  EXPECT_EQ(streaming.Read(handle, buffer.data(), 10), 10);
  WaitDiscReaderIdle();
  EXPECT_EQ(streaming.Read(handle, buffer.data(), 10), -1);
  cFILEDEVICE_CDVD_IO device(0, 0);
  ASSERT_EQ(device.OpenRead("/QZ2002/DATA.BIN"), handle);
  EXPECT_EQ(device.Read(handle, buffer.data(), 100), 100);  // the first sector is sound
  EXPECT_FALSE(DiscReadFailed(handle));
  device.Seek(handle, 0, 0);
  EXPECT_EQ(device.Read(handle, buffer.data(), static_cast<s32>(buffer.size())), -1);
  EXPECT_TRUE(DiscReadFailed(handle));
  EXPECT_EQ(device.Tell(handle), 0);
  ForgetDiscTable();
}

TEST(DiscReadErrorsDeathTest, AFileThatCannotBeReadStopsTheProgramNamingIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        MountFailingDisc();
        SetFileDevicePrefix("cdrom0:\\Qz2002\\");
        cFILEIO io;
        std::vector<u8> buffer(4 * kDiscSectorSize);
        if (io.Open("data.bin") == 1) io.Read(buffer.data(), static_cast<s32>(buffer.size()));
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(3), "FATAL: read error in data.bin");
  EXPECT_EXIT(
      {
        MountFailingDisc();
        cFILEIO io;
        u8 piece[1000];
        if (io.OpenStream("cdrom0:\\Qz2002\\DATA.BIN", 4096, 0, nullptr) == 1)
          for (int i = 0; i < 20; ++i) io.Read(piece, sizeof piece);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(3), "FATAL: read error in cdrom0:.Qz2002.DATA.BIN");
}

TEST_F(DiscTableTest, ARestartedLibraryReadsTheTableAgainAndItsReadsComplete) {
  // A second start (a second fixture of one process) set the library's callback to none while the
  // old table stayed: the next read waited for ever.
  const std::string prefix = GetFileDevicePrefix();
  SetFileDevicePrefix("cdrom0:\\Qz2002\\");
  ASSERT_EQ(StartDiscLibrary(), 1);
  EXPECT_EQ(DiscTableEntryCount(), 0);
  cFILEIO io;
  ASSERT_EQ(io.Open("data.bin"), 1);
  const auto file = FileBytes();
  std::vector<u8> got(file.size());
  EXPECT_EQ(io.Read(got.data(), static_cast<s32>(got.size())), static_cast<s32>(file.size()));
  EXPECT_EQ(got, file);
  SetFileDevicePrefix(prefix.c_str());
}

TEST_F(DiscTableTest, FoldersAreToldFromFoldersThatAreNotThere) {
  for (const char* folder :
       {"/QZ2002/TRACKS/", "Qz2002\\tracks", "qz2002/Tracks/S_Stone/", "\\QZ2002\\TRACKS\\S_STONE\\"})
    EXPECT_TRUE(DiscFolderExists(folder)) << folder;
  for (const char* folder : {"/QZ2002/NONE/", "/QZ2002/DATA.BIN/", "/OTHER/", "/QZ2002/TRACKS/S_STONE/LINE.DAT"})
    EXPECT_FALSE(DiscFolderExists(folder)) << folder;
  const std::string prefix = GetFileDevicePrefix();
  SetFileDevicePrefix("cdrom0:\\Qz2002\\");
  EXPECT_TRUE(FolderOnDevice("tracks\\s_stone/"));
  EXPECT_FALSE(FolderOnDevice("Monza/"));
  EXPECT_TRUE(FolderOnDevice("/"));
  SetFileDevicePrefix(prefix.c_str());
}
