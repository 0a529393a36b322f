// The tool's ISO 9660 writer and the sample-disc tree: the image's own structure, what a common
// tool reads from it, shared extents, and the sample disc mounted through the program's slots
// from both the image and the host folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/disc_table.h"
#include "core/file_device.h"
#include "core/file_system.h"
#include "core/resource.h"
#include "platform/cdvd/cdvd.h"
#include "tests/support/file_test_support.h"
#include "tools/mkdisc/disc_tree.h"
#include "tools/mkdisc/iso_writer.h"
#include "tools/mkdisc/sample_disc.h"

using mkdisc::Bytes;

namespace {

// The top byte is widened to u32 before the shift, because a promoted int would be shifted into
// its sign bit for values from 0x80. The bytes 00 08 00 00 give 2048.
u32 Le(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | u32(b[at + 3]) << 24; }
u32 Be(const Bytes& b, size_t at) { return u32(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]; }

struct MemoryDisc {
  const Bytes* bytes;
};

// The sector callback handed to ScanDiscDirectory, with the MemoryDisc as its user pointer. A
// sector has to lie wholly inside the image: in one of 40960 bytes, sector 19 is the last that can
// be read.
bool ReadSector(u32 sector, u8* out, void* user) {
  const Bytes& b = *static_cast<MemoryDisc*>(user)->bytes;
  if ((sector + 1) * size_t{2048} > b.size()) return false;
  std::memcpy(out, b.data() + sector * size_t{2048}, 2048);
  return true;
}

// The shell returns a non-zero status when the program is not found, so the test that needs it is
// skipped rather than failed.
bool HaveXorriso() { return std::system("xorriso -version >/dev/null 2>&1") == 0; }

// Returns the command's standard output and drops its exit status. If the pipe can't be opened the
// result is empty, so callers have to judge by the text or by the files produced.
std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

}  // namespace

TEST(IsoWriter, WritesAValidPrimaryVolume) {
  mkdisc::IsoBuilder iso;
  iso.AddFile("qz2002/tracks/common.ccd", Bytes(5000, 1));
  // The two paths differ in case and in separator, yet the scan below has to find both files under
  // one folder, itself asked for in a third spelling.
  iso.AddFile("QZ2002\\README.TXT", Bytes{'h', 'i'});
  const Bytes image = iso.Build();
  ASSERT_EQ(image.size() % 2048, 0u);
  // ISO 9660 leaves the first 16 sectors to the system, so the primary volume descriptor is in
  // sector 16 and the terminator in 17.
  const size_t pvd = 16 * 2048;
  EXPECT_EQ(image[pvd], 1);
  EXPECT_EQ(std::memcmp(&image[pvd + 1], "CD001", 5), 0);
  // The volume's size in sectors is stored twice, little-endian and then big-endian, and both
  // halves must agree with the real image.
  EXPECT_EQ(Le(image, pvd + 80), image.size() / 2048);
  EXPECT_EQ(Be(image, pvd + 84), image.size() / 2048);
  EXPECT_EQ(image[pvd + 128], 0x00);
  EXPECT_EQ(image[pvd + 129], 0x08);  // 2048, little-endian half
  EXPECT_EQ(image[17 * 2048], 255);   // terminator
  // Root record: a directory, its extent inside the image.
  const size_t root = pvd + 156;
  // A directory record with a one-byte name is 34 bytes long. Bit 2 of its flags marks it as a
  // directory.
  EXPECT_EQ(image[root], 34);
  EXPECT_EQ(image[root + 25] & 2, 2);
  EXPECT_LT(Le(image, root + 2), image.size() / 2048);
  EXPECT_EQ(Le(image, root + 2), Be(image, root + 6));
  static DiscFileEntry table[8];
  MemoryDisc disc{&image};
  const DiscScanResult r = ScanDiscDirectory(ReadSector, &disc, "Qz2002", table, 8);
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(r.refusedRecords, 0);
}

TEST(IsoWriter, IdenticalFilesShareOneExtent) {
  mkdisc::IsoBuilder iso;
  const Bytes circuit = testsupport::Pattern(30000, 3);
  for (const char* track : {"A", "B", "C", "D"}) iso.AddFile(std::string("QZ2002/") + track + "/LINE.DAT", circuit);
  iso.AddFile("QZ2002/OTHER.DAT", Bytes(30000, 9));
  const Bytes image = iso.Build();
  static DiscFileEntry table[8];
  MemoryDisc disc{&image};
  ASSERT_EQ(ScanDiscDirectory(ReadSector, &disc, "QZ2002", table, 8).count, 5);
  std::set<u32> extents;
  for (int i = 0; i < 5; ++i) extents.insert(table[i].startSector);
  EXPECT_EQ(extents.size(), 2u);
  // A file of 30000 bytes takes 15 sectors, so two extents need 30 and five separate copies would
  // need 75. The limit of 60 leaves room for the volume's own structures but not for unshared
  // copies.
  EXPECT_LT(image.size(), 60u * 2048u);
}

TEST(IsoWriter, LargeDirectoriesSpanSectorsWithoutSplittingRecords) {
  mkdisc::IsoBuilder iso;
  // Each record needs at least 50 bytes, 33 plus a name of 17 or more characters, so 300 of them
  // fill more than seven sectors. A record may not cross a sector boundary. The contents repeat
  // from file 256 on, where the byte wraps to 0, but the scan must still count every name.
  for (int i = 0; i < 300; ++i)
    iso.AddFile("QZ2002/DIR/FILE_NUMBER_" + std::to_string(i) + ".BIN", Bytes{static_cast<u8>(i)});
  const Bytes image = iso.Build();
  static DiscFileEntry table[512];
  MemoryDisc disc{&image};
  const DiscScanResult r = ScanDiscDirectory(ReadSector, &disc, "QZ2002", table, 512);
  EXPECT_EQ(r.count, 300);
  EXPECT_EQ(r.refusedRecords, 0);
  EXPECT_FALSE(r.duplicateHash);
}

TEST(IsoWriter, ACommonToolReadsTheSameFiles) {
  if (!HaveXorriso()) GTEST_SKIP() << "xorriso is not installed";
  mkdisc::IsoBuilder iso;
  const Bytes data = testsupport::Pattern(7000, 4);
  iso.AddFile("QZ2002/TRACKS/S_STONE.CCD", data);
  iso.AddFile("QZ2002/PS2FE.CCD", Bytes{1, 2, 3});
  const Bytes image = iso.Build();
  // The process id keeps test processes running at the same time out of each other's folder.
  const std::string dir = std::filesystem::temp_directory_path() / ("qz-iso-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  { std::ofstream(dir + "/t.iso", std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size()); }
  // The stream that wrote the image was a temporary, closed at the end of its statement, so the
  // whole file is on disk before xorriso opens it.
  const std::string listing = RunCommand("xorriso -indev " + dir + "/t.iso -find / 2>/dev/null");
  EXPECT_NE(listing.find("'/QZ2002/TRACKS/S_STONE.CCD'"), std::string::npos) << listing;
  EXPECT_NE(listing.find("'/QZ2002/PS2FE.CCD'"), std::string::npos);
  // Copying files out of an image is disabled in xorriso by default, and the osirrox option
  // enables it. A failed extraction shows up as a mismatch in the comparison below.
  RunCommand("xorriso -osirrox on -indev " + dir + "/t.iso -extract /QZ2002/TRACKS/S_STONE.CCD " + dir +
             "/out.bin >/dev/null 2>&1");
  std::ifstream in(dir + "/out.bin", std::ios::binary);
  const Bytes back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(back, data);
  std::filesystem::remove_all(dir);
}

TEST(DiscTree, MergesFoldersThatDifferInCase) {
  mkdisc::DiscTree tree;
  tree.AddText("TRACKS/S_STONE.ccd", "a");
  tree.AddText("tracks\\common.ccd", "b");
  tree.AddText("Tracks/common.CCD", "c");  // the same file: replaced
  EXPECT_EQ(tree.Files().size(), 2u);
  // Lookup ignores case and the kind of slash, and the answer is the spelling under which the path
  // was first added.
  EXPECT_EQ(tree.Canonical("tracks/s_stone.CCD"), "TRACKS/S_STONE.ccd");
  EXPECT_TRUE(tree.Has("TRACKS\\COMMON.CCD"));
  testsupport::HostFolder host;
  std::string error;
  ASSERT_TRUE(tree.WriteFolder(host.Path(), error)) << error;
  // The first spelling wins for folders and files alike: the third file replaced the second one's
  // contents, but the name written is still common.ccd under TRACKS.
  EXPECT_TRUE(std::filesystem::exists(host.Path() + "/TRACKS/common.ccd"));
  EXPECT_FALSE(std::filesystem::exists(host.Path() + "/tracks"));
}

// ---------------------------------------------------------------------------------------------
// The sample disc mounts through the program's own slots, from the image and from the folder.

namespace {

// Building the disc tree is shared by the whole suite, while the slots and the device prefix are
// process-wide state, so each test resets them and puts the old prefix back.
class SampleDiscTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sTree = new mkdisc::DiscTree;
    mkdisc::BuildSampleDisc(*sTree);
  }
  static void TearDownTestSuite() {
    delete sTree;
    sTree = nullptr;
  }
  void SetUp() override {
    testsupport::EnsureFileSystemHeap();
    ResetFileSystemSlots();
    mPrefix = GetFileDevicePrefix();
  }
  void TearDown() override {
    ResetFileSystemHeap();
    ResetFileSystemSlots();
    SetFileDevicePrefix(mPrefix.c_str());
  }
  // The packs the kernel mounts at start-up and for a race.
  static std::vector<std::string> StartupPacks() {
    // The names mix upper and lower case and use backslashes, so both the image and the host
    // folder must be searched without regard to either.
    std::vector<std::string> packs = {"ps2fe.CCD",         "tracks\\common.ccd", "tracks\\fontw.ccd",
                                      "tracks\\fonte.ccd", "tracks\\cars.ccd",   "tracks\\animl.ccd",
                                      "tracks\\animr.ccd", "tracks\\AnimQ.ccd",  "tracks\\AnimG.ccd"};
    for (int i = 0; i < mkdisc::kSampleTrackFolderCount; ++i)
      packs.push_back(std::string(mkdisc::kSampleTrackFolders[i]) + ".ccd");
    for (int i = 0; i < mkdisc::kSampleTeamCount; ++i)
      packs.push_back(std::string("teams\\") + mkdisc::kSampleTeamNames[i] + ".ccd");
    return packs;
  }
  // A failed ASSERT leaves only this function: the remaining packs are skipped, but the calling
  // test goes on to its next prefix.
  void MountEach(const std::string& prefix) {
    for (const std::string& pack : StartupPacks()) {
      SCOPED_TRACE(pack);
      const std::string path = prefix + pack;
      // Each pack is mounted in the same slot in place of the one before, so pack.txt has to come
      // from the pack just mounted.
      ASSERT_EQ(SetFileSystemSource(FileSystemSlot::kTrack, path.c_str(), ""), 1);
      EXPECT_EQ(FileSystemSlotRef(FileSystemSlot::kTrack).mMode, cFileSystem::kPack);
      cRESOURCE r;
      EXPECT_GT(r.Open("pack.txt"), 0);
      EXPECT_EQ(r.mSource, 2);
      r.Close();
    }
  }
  static mkdisc::DiscTree* sTree;
  std::string mPrefix;
};

mkdisc::DiscTree* SampleDiscTest::sTree = nullptr;

}  // namespace

TEST_F(SampleDiscTest, StartupPacksMountFromTheImage) {
  // The order matters: the old disc table is dropped and the new image inserted before the library
  // starts, and the packs are mounted only after that.
  ForgetDiscTable();
  cdvd::InsertDisc(cdvd::MemoryImage(sTree->BuildIso("QZ2002")));
  ASSERT_EQ(StartDiscLibrary(), 1);
  // The prefix spells the folder Qz2002 while the image was built with QZ2002, so this also covers
  // lookup without regard to case.
  SetFileDevicePrefix("cdrom0:\\Qz2002\\");
  MountEach("");                   // relative, under the prefix
  MountEach("cdrom0:\\Qz2002\\");  // as the kernel names the track pack
}

TEST_F(SampleDiscTest, StartupPacksMountFromTheHostFolder) {
  testsupport::HostFolder host;
  std::string error;
  ASSERT_TRUE(sTree->WriteFolder(host.Path(), error)) << error;
  SetFileDevicePrefix("host0:");
  // The same packs are asked for twice, first relative to the prefix and then with the device
  // named in the path, which must not get the prefix a second time.
  MountEach("");
  MountEach("host0:");
}
