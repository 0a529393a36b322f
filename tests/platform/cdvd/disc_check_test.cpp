// The disc image check the program runs before it starts: what each kind of bad image is told
// apart as, that a good image (the writer's own) passes, and that hostile directory trees end.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/cdvd/disc_check.h"
#include "tools/mkdisc/iso_writer.h"

namespace {

using cdvd::DiscProblem;

u32 Le32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }
void PutLe32(u8* p, u32 v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}

std::vector<u8> SmallDisc() {
  mkdisc::IsoBuilder iso;
  iso.AddFile("QZ2002/TRACKS/COMMON.CCD", std::vector<u8>(5000, 1));
  iso.AddFile("QZ2002/GAME/SPLITS.SLT", std::vector<u8>(300, 2));
  iso.AddDirectory("QZ2002/EMPTY");
  return iso.Build();
}

// The root directory's first sector in an image.
size_t RootOffset(const std::vector<u8>& image) { return size_t{Le32(&image[16 * 2048 + 156 + 2])} * 2048; }

// The record of the named child in the directory at `dir` (byte offset), or npos.
size_t RecordOf(const std::vector<u8>& image, size_t dir, const char* name) {
  for (size_t at = dir; at < dir + 2048 && image[at] != 0; at += image[at]) {
    const size_t length = image[at + 32];
    if (length >= std::strlen(name) && std::memcmp(&image[at + 33], name, std::strlen(name)) == 0) return at;
  }
  return std::string::npos;
}

cdvd::DiscCheck Check(const std::vector<u8>& image) {
  auto disc = cdvd::MemoryImage(image);
  return cdvd::CheckDiscImage(*disc);
}

TEST(DiscCheck, TheWritersImagePassesWithEveryFolderAndFile) {
  const cdvd::DiscCheck c = Check(SmallDisc());
  EXPECT_TRUE(c.Ok()) << c.detail;
  EXPECT_EQ(c.directories, 5u);  // the root, QZ2002, EMPTY, GAME, TRACKS
  EXPECT_EQ(c.files, 2u);
  auto disc = cdvd::MemoryImage(SmallDisc());
  EXPECT_TRUE(cdvd::DiscHasRootFolder(*disc, "QZ2002"));
  EXPECT_TRUE(cdvd::DiscHasRootFolder(*disc, "Qz2002"));
  EXPECT_FALSE(cdvd::DiscHasRootFolder(*disc, "QZ200"));
  EXPECT_FALSE(cdvd::DiscHasRootFolder(*disc, "TRACKS"));  // not at the root
}

TEST(DiscCheck, BadImagesAreToldApart) {
  const std::vector<u8> good = SmallDisc();
  std::vector<u8> noDescriptor = good;
  noDescriptor[16 * 2048 + 1] = 'X';
  std::vector<u8> damaged = good;
  const size_t qz = RecordOf(damaged, RootOffset(damaged), "QZ2002");
  ASSERT_NE(qz, std::string::npos);
  damaged[qz + 32] = 200;  // a name longer than its record
  // The writer pads the last file to its sector: a cut into the padding loses nothing.
  std::vector<u8> padding(good.begin(), good.end() - 1);
  std::vector<u8> cut(good.begin(), good.end() - 2048);
  std::vector<u8> folderPastTheEnd = good;
  PutLe32(&folderPastTheEnd[qz + 2], static_cast<u32>(good.size() / 2048 + 10));
  struct Case {
    const char* name;
    std::vector<u8> image;
    DiscProblem problem;
    const char* detail;
  };
  const Case cases[] = {
      {"empty", {}, DiscProblem::Empty, "is empty"},
      {"short", std::vector<u8>(10 * 2048, 0), DiscProblem::NotIso9660, "is not an ISO 9660 disc image"},
      {"no descriptor", noDescriptor, DiscProblem::NotIso9660, "no volume descriptor at sector 16"},
      {"damaged record", damaged, DiscProblem::DamagedFolder, "a damaged directory record in the folder /"},
      {"padding cut", padding, DiscProblem::None, ""},
      {"last sector cut", cut, DiscProblem::PastTheEnd, "is cut short: the file /QZ2002/TRACKS/COMMON.CCD"},
      {"folder past the end", folderPastTheEnd, DiscProblem::PastTheEnd, "the folder /QZ2002 lies past the end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const cdvd::DiscCheck r = Check(c.image);
    EXPECT_EQ(r.problem, c.problem);
    EXPECT_NE(r.detail.find(c.detail), ee::HostString::npos) << r.detail;
  }
}

TEST(DiscCheck, ADirectoryThatContainsItsOwnAncestorIsWalkedOnce) {
  std::vector<u8> image = SmallDisc();
  // QZ2002's record now points at the root itself: a loop.
  const size_t root = RootOffset(image);
  const size_t qz = RecordOf(image, root, "QZ2002");
  PutLe32(&image[qz + 2], static_cast<u32>(root / 2048));
  const cdvd::DiscCheck c = Check(image);
  EXPECT_TRUE(c.Ok()) << c.detail;
  EXPECT_EQ(c.directories, 1u);
}

TEST(DiscCheck, FilesAreToldApartFromFolders) {
  const std::string dir = "/tmp/qz-disc-check-" + std::to_string(::getpid());
  ASSERT_EQ(::mkdir(dir.c_str(), 0777), 0);
  EXPECT_EQ(cdvd::CheckDiscImageFile(dir.c_str()).problem, DiscProblem::NotAFile);
  EXPECT_EQ(cdvd::CheckDiscImageFile((dir + "/missing.iso").c_str()).problem, DiscProblem::Missing);
  EXPECT_EQ(cdvd::CheckDiscImageFile("/dev/null").problem, DiscProblem::NotAFile);
  const std::string path = dir + "/disc.iso";
  const std::vector<u8> image = SmallDisc();
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(image.data(), 1, image.size() - 1500, f);  // the last file loses its end
  std::fclose(f);
  EXPECT_EQ(cdvd::CheckDiscImageFile(path.c_str()).problem, DiscProblem::PastTheEnd);
  ::unlink(path.c_str());
  ::rmdir(dir.c_str());
}

}  // namespace
