// The host file server: names resolved case-insensitively with either separator, never outside
// the host folder; a pipe or a folder in its place is refused at once; reads, writes, seeks.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/hostfs/hostfs.h"

namespace {

// Each test gets a new temporary folder as the host root, plus a second folder beside it that no
// name may reach. Files are put there directly through the standard library, then opened through
// the sce calls, so the server's name lookup is checked against a known tree. The root is shared
// by the whole process: SetUp points it at the folder once that is filled, and TearDown drops it
// before the folders are deleted.
class HostfsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qz-hostfs-XXXXXX";
    // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
    // array and not a literal.
    mRoot = ::mkdtemp(pattern);
    mOutside = mRoot + "-outside";
    std::filesystem::create_directories(mRoot + "/Tracks/S_Stone");
    std::filesystem::create_directories(mOutside);
    Put(mRoot + "/Tracks/S_Stone/Line.DAT", "line");
    Put(mRoot + "/top.txt", "top");
    Put(mOutside + "/secret.txt", "secret");
    hostfs::SetHostRoot(mRoot);
  }
  void TearDown() override {
    hostfs::SetHostRoot("");
    std::filesystem::remove_all(mRoot);
    std::filesystem::remove_all(mOutside);
  }
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before the server opens the file.
  static void Put(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  // A failed open comes back as its code in angle brackets, so a mismatch shows the error number.
  // At most 64 bytes are read, enough for these files.
  static std::string ReadAll(const char* name) {
    const s32 fd = sceOpen(name, SCE_RDONLY);
    if (fd < 0) return "<" + std::to_string(fd) + ">";
    char buffer[64];
    const s32 n = sceRead(fd, buffer, sizeof buffer);
    sceClose(fd);
    return std::string(buffer, static_cast<size_t>(n < 0 ? 0 : n));
  }
  std::string mRoot, mOutside;
};

}  // namespace

TEST_F(HostfsTest, NamesResolveWhateverTheirCaseAndSeparators) {
  for (const char* name :
       {"host0:Tracks/S_Stone/Line.DAT", "host0:TRACKS\\S_STONE\\LINE.DAT", "host0:tracks\\\\s_stone//line.dat",
        "snfile:\\tracks/s_stone\\line.dat", "host0:./tracks/./s_stone/line.dat"})
    EXPECT_EQ(ReadAll(name), "line") << name;
  EXPECT_EQ(ReadAll("host0:TOP.TXT"), "top");
}

TEST_F(HostfsTest, NamesNeverLeaveTheFolder) {
  // A name through this link has no dots in it, so checking the text alone would let it out; the
  // resolved path has to be checked.
  std::filesystem::create_symlink(mOutside, mRoot + "/escape");
  for (const char* name : {"host0:../qz-hostfs-outside/secret.txt", "host0:tracks/../../secret.txt",
                           "host0:escape/secret.txt", "host0:", "host0:tracks"})
    EXPECT_LT(sceOpen(name, SCE_RDONLY), 0) << name;
  EXPECT_LT(sceOpen("host0:../evil.txt", SCE_WRONLY | SCE_CREAT), 0);
  // A refused open must also leave no file behind beside the root.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(mRoot).parent_path() / "evil.txt"));
  EXPECT_LT(sceOpen("cdrom0:top.txt", SCE_RDONLY), 0);
  EXPECT_LT(sceOpen("usb0:top.txt", SCE_RDONLY), 0);
}

TEST_F(HostfsTest, APipeOrAFolderIsRefusedWithoutWaiting) {
  // Opening a pipe that has nobody at the other end normally waits, so a plain open here would
  // hang the test.
  ASSERT_EQ(::mkfifo((mRoot + "/pipe").c_str(), 0644), 0);
  EXPECT_LT(sceOpen("host0:pipe", SCE_RDONLY), 0);
  EXPECT_LT(sceOpen("host0:pipe", SCE_WRONLY), 0);
  EXPECT_LT(sceOpen("host0:tracks/s_stone", SCE_RDONLY), 0);
  // A plain file stays a blocking one.
  const s32 fd = sceOpen("host0:top.txt", SCE_RDONLY);
  ASSERT_GE(fd, 0);
  char buffer[8];
  // Eight bytes are asked for and the file has three: a short read returns the count.
  EXPECT_EQ(sceRead(fd, buffer, sizeof buffer), 3);
  sceClose(fd);
}

TEST_F(HostfsTest, NoFolderMeansNoFiles) {
  hostfs::SetHostRoot("");
  EXPECT_LT(sceOpen("host0:top.txt", SCE_RDONLY), 0);
}

TEST_F(HostfsTest, WritesCreateFilesAndFoldersUnderTheGivenNames) {
  // The folder does not exist yet, so creating the file has to create it too, spelled as given.
  const s32 fd = sceOpen("host0:ScreenGrabs\\grab0.tga", SCE_WRONLY | SCE_CREAT | SCE_TRUNC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(sceWrite(fd, "abcdef", 6), 6);
  EXPECT_EQ(sceLseek(fd, 0, SCE_SEEK_CUR), 6);
  EXPECT_EQ(sceClose(fd), 0);
  EXPECT_TRUE(std::filesystem::exists(mRoot + "/ScreenGrabs/grab0.tga"));
  // An existing folder is found whatever the case the writer uses.
  const s32 again = sceOpen("host0:TRACKS/new.bin", SCE_WRONLY | SCE_CREAT);
  ASSERT_GE(again, 0);
  sceClose(again);
  EXPECT_TRUE(std::filesystem::exists(mRoot + "/Tracks/new.bin"));
  // A second folder differing only in case would split later lookups between the two.
  EXPECT_FALSE(std::filesystem::exists(mRoot + "/TRACKS"));

  const s32 rd = sceOpen("host0:screengrabs/GRAB0.TGA", SCE_RDONLY);
  ASSERT_GE(rd, 0);
  EXPECT_EQ(sceLseek(rd, 0, SCE_SEEK_END), 6);
  EXPECT_EQ(sceLseek(rd, 2, SCE_SEEK_SET), 2);
  char b[8];
  // From offset 2 of 6 only four bytes remain.
  EXPECT_EQ(sceRead(rd, b, 8), 4);
  EXPECT_EQ(std::string(b, 4), "cdef");
  EXPECT_EQ(sceFsStatus(rd), 0);
  sceClose(rd);
}

TEST_F(HostfsTest, ExactMatchWinsOverACaseInsensitiveOne) {
  // This needs a file system that tells case apart, as both files share a folder. Capitals sort
  // before small letters, so TOP.txt wins when neither name matches exactly.
  Put(mRoot + "/TOP.txt", "upper");
  EXPECT_EQ(ReadAll("host0:top.txt"), "top");
  EXPECT_EQ(ReadAll("host0:TOP.txt"), "upper");
  // Neither spelling given: the first match in byte order.
  EXPECT_EQ(ReadAll("host0:Top.TXT"), "upper");
}
