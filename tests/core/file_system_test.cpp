// The eight file-system slots and cRESOURCE: lookup order and source codes, packs and directory
// fallbacks, the open-count rule, the messages, and the device fallback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/debug_output.h"
#include "core/file_device.h"
#include "core/file_system.h"
#include "core/resource.h"
#include "tests/support/file_test_support.h"
#include "tools/mkdisc/pack_writer.h"

using mkdisc::Bytes;

namespace {

std::string Text(const cRESOURCE& r) {
  return r.mpData ? std::string(static_cast<const char*>(r.mpData), static_cast<size_t>(r.mSize)) : std::string();
}

// Slots, heap and device prefix are global, so each test starts with unset slots and leaves the
// heap empty. The prefix host0: lets a bare name such as nowhere.bin resolve inside the test's own
// folder.
class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureFileSystemHeap();
    ResetFileSystemSlots();
    mPrefix = GetFileDevicePrefix();
    SetFileDevicePrefix("host0:");
  }
  void TearDown() override {
    ResetFileSystemHeap();
    ResetFileSystemSlots();
    SetFileDevicePrefix(mPrefix.c_str());
  }
  void WritePack(const std::string& name, const mkdisc::PackImageBuilder& b,
                 mkdisc::PackForm form = mkdisc::PackForm::k15FB) {
    mHost.Write(name, mkdisc::PackImage(b.Build(), form));
  }
  static mkdisc::PackImageBuilder OneFile(const std::string& path, const std::string& text) {
    mkdisc::PackImageBuilder b;
    b.AddFile(path, text);
    return b;
  }
  testsupport::HostFolder mHost;
  std::string mPrefix;
};

}  // namespace

TEST_F(FileSystemTest, SlotsAreSearchedInOrderAndRecordTheirSourceCode) {
  const FileSystemSlot order[] = {FileSystemSlot::kTrack,       FileSystemSlot::kTeam,  FileSystemSlot::kCommon,
                                  FileSystemSlot::kFont,        FileSystemSlot::kCars,  FileSystemSlot::kAnimSide,
                                  FileSystemSlot::kAnimSession, FileSystemSlot::kNcdata};
  // Codes pair with the slots in order[] by index. They do not follow the search order: team is
  // searched second but has code 6, and common comes third with code 3.
  const s32 codes[] = {2, 6, 3, 4, 5, 7, 8, 9};
  for (int i = 0; i < 8; ++i) {
    mkdisc::PackImageBuilder b;
    // A name found in one pack only proves that the search reaches that slot; the shared name
    // proves which slot wins.
    b.AddFile("own" + std::to_string(i) + ".txt", "slot " + std::to_string(i));
    b.AddFile("shared.txt", "from slot " + std::to_string(i));
    WritePack("p" + std::to_string(i) + ".ccd", b);
    ASSERT_EQ(SetFileSystemSource(order[i], ("host0:p" + std::to_string(i) + ".ccd").c_str(), ""), 1);
  }
  for (int i = 0; i < 8; ++i) {
    cRESOURCE r;
    EXPECT_EQ(r.Open(("own" + std::to_string(i) + ".txt").c_str()), 6);
    EXPECT_EQ(r.mSource, codes[i]);
    EXPECT_EQ(r.mEntryKind, kEntryKindPack);
    EXPECT_EQ(Text(r), "slot " + std::to_string(i));
    r.Close();
  }
  cRESOURCE shared;
  shared.Open("shared.txt");
  EXPECT_EQ(shared.mSource, 2);  // the track slot comes first
  EXPECT_EQ(Text(shared), "from slot 0");
  shared.Close();
}

TEST_F(FileSystemTest, PackLookupsIgnoreCaseAndSeparators) {
  WritePack("p.ccd", OneFile("Data/Deep/One.bin", "one"));
  ASSERT_EQ(SetFileSystemSource(FileSystemSlot::kCommon, "host0:p.ccd", nullptr), 1);
  cFileSystem& slot = FileSystemSlotRef(FileSystemSlot::kCommon);
  PackFileEntry* entry = slot.FindFile("data\\deep\\one.bin");
  ASSERT_NE(entry, nullptr);
  // Case, doubled separators and a leading separator make no difference: each spelling must give
  // the very same entry, not just an equal one.
  for (const char* path : {"DATA/DEEP/ONE.BIN", "Data//Deep\\\\one.BIN", "/data/deep/one.bin"})
    EXPECT_EQ(slot.FindFile(path), entry) << path;
  // Only full paths to files match: a path that skips a directory, a directory itself and an empty
  // path give null.
  EXPECT_EQ(slot.FindFile("data/one.bin"), nullptr);
  EXPECT_EQ(slot.FindFile("data/deep"), nullptr);
  EXPECT_EQ(slot.FindFile(""), nullptr);
}

TEST_F(FileSystemTest, SecondOpenOfAPackEntryIsRefusedUnlessAccepted) {
  WritePack("p.ccd", OneFile("twice.txt", "data"));
  ASSERT_EQ(SetFileSystemSource(FileSystemSlot::kTrack, "host0:p.ccd", ""), 1);
  ScopedDebugCapture capture;
  cRESOURCE first, second, third;
  EXPECT_EQ(first.Open("twice.txt"), 4);
  // A refused reopen returns -1, whereas a missing file returns 0. IsLoaded is still 1 here
  // although mpData is null, so it does not by itself mean that data is present.
  EXPECT_EQ(second.Open("twice.txt"), -1);
  EXPECT_EQ(second.mpData, nullptr);
  EXPECT_EQ(second.GetSize(), -1);
  EXPECT_EQ(second.IsLoaded(), 1);
  EXPECT_NE(capture.Stream(2).find("********** WARNING File twice.txt opened 2 times\n"), std::string::npos);
  EXPECT_EQ(third.Open("twice.txt", "test", "tag", cRESOURCE::kAcceptReopen), 4);
  EXPECT_EQ(Text(third), "data");
  // The refused open was counted too: first, second and third make 3.
  EXPECT_EQ(FileSystemSlotRef(FileSystemSlot::kTrack).FindFile("twice.txt")->openCount, 3u);
  first.Close();
  second.Close();
  third.Close();
}

TEST_F(FileSystemTest, OpenCountsAreZeroAfterLoading) {
  mkdisc::PackImageBuilder b;
  b.AddFile("a.txt", "a");
  b.AddFile("sub/b.txt", "b");
  Bytes image = b.Build();
  // Spoil every open count: root files and the subdirectory's files.
  auto le = [&](size_t at) { return image[at] | image[at + 1] << 8 | image[at + 2] << 16 | u32(image[at + 3]) << 24; };
  // The word at offset 20 leads to the root node, whose first word leads to its file entries; byte
  // 12 of an entry is the lowest byte of its open count.
  const u32 node = le(20);
  image[le(node) + 12] = 9;
  // The node's second word leads to its directory entries, and the second word of the first of
  // those leads to the subdirectory's node, laid out like the root.
  const u32 subNode = le(le(node + 4) + 4);
  image[le(subNode) + 12] = 5;
  mHost.Write("p.ccd", mkdisc::PackImage(image));
  ASSERT_EQ(SetFileSystemSource(FileSystemSlot::kCars, "host0:p.ccd", ""), 1);
  cFileSystem& slot = FileSystemSlotRef(FileSystemSlot::kCars);
  // Loading must clear the 9 and the 5, or the first real open would count as a reopen and be
  // refused.
  EXPECT_EQ(slot.FindFile("a.txt")->openCount, 0u);
  EXPECT_EQ(slot.FindFile("sub/b.txt")->openCount, 0u);
}

TEST_F(FileSystemTest, AMissingOrBadPackFallsBackToItsDirectory) {
  mHost.Write("dir/file.txt", std::string("from the directory"));
  mHost.Write("plain.ccd", std::string("not a pack at all"));
  // Begins with the pack mark 0x15 0xFB but cannot be loaded, so it tests a different failure from
  // plain.ccd, which has no mark at all.
  mHost.Write("broken.ccd", Bytes{0x15, 0xFB, 0, 0, 0, 40, 0x01, 0x09, 'x', 0xFC});
  for (const char* pack : {"host0:missing.ccd", "host0:plain.ccd", "host0:broken.ccd"}) {
    SCOPED_TRACE(pack);
    ScopedDebugCapture capture;
    EXPECT_EQ(SetFileSystemSource(FileSystemSlot::kTeam, pack, "host0:dir/"), 1);
    EXPECT_EQ(FileSystemSlotRef(FileSystemSlot::kTeam).mMode, cFileSystem::kDirectory);
    EXPECT_NE(capture.Stream(2).find("set to load files from directory host0:dir/\n"), std::string::npos);
    if (std::string(pack) == "host0:plain.ccd") {
      EXPECT_NE(capture.Stream(2).find("Error The CCD File Is Not Compressed.\n"), std::string::npos);
    }
    cRESOURCE r;
    EXPECT_EQ(r.Open("file.txt"), 18);
    // The slot decides the source code, so team gives 6 from a directory as it does from a pack;
    // mEntryKind tells the two apart.
    EXPECT_EQ(r.mSource, 6);
    EXPECT_EQ(r.mEntryKind, kEntryKindDirectory);
    EXPECT_EQ(Text(r), "from the directory");
    const u32 used = FileSystemHeap.mUsedBytes;
    r.Close();
    EXPECT_LT(FileSystemHeap.mUsedBytes, used);
  }
}

TEST_F(FileSystemTest, SetSourceWithEmptyPathsAndTheDropMessages) {
  ScopedDebugCapture capture;
  // With no path at all the slot stays unset and the call returns 0. The old source is dropped
  // even then, which gives the message about an un-init-ed class.
  EXPECT_EQ(SetFileSystemSource(FileSystemSlot::kFont, "", ""), 0);
  EXPECT_EQ(FileSystemSlotRef(FileSystemSlot::kFont).mMode, cFileSystem::kUnset);
  EXPECT_NE(capture.Stream(2).find("Drop CCD files called on un-init-ed class\n"), std::string::npos);
  EXPECT_EQ(SetFileSystemSource(FileSystemSlot::kFont, nullptr, "host0:fonts/"), 1);
  EXPECT_EQ(FileSystemSlotRef(FileSystemSlot::kFont).mMode, cFileSystem::kDirectory);
  WritePack("f.ccd", OneFile("x.txt", "x"));
  EXPECT_EQ(SetFileSystemSource(FileSystemSlot::kFont, "host0:f.ccd", "host0:fonts/"), 1);
  EXPECT_NE(capture.Stream(2).find("Dropping dir file host0:fonts/\n"), std::string::npos);
  EXPECT_NE(capture.Stream(2).find("set to load files from ccd host0:f.ccd\n"), std::string::npos);
  EXPECT_EQ(FileSystemSlotRef(FileSystemSlot::kFont).mMode, cFileSystem::kPack);
  const u32 used = FileSystemHeap.mUsedBytes;
  EXPECT_EQ(SetFileSystemSource(FileSystemSlot::kFont, "", ""), 0);
  EXPECT_NE(capture.Stream(2).find("Dropping ccd file host0:f.ccd\n"), std::string::npos);
  EXPECT_LT(FileSystemHeap.mUsedBytes, used);  // the pack block was freed
}

TEST_F(FileSystemTest, ADirectorySlotWithoutTheFileLetsTheSearchGoOn) {
  // A zero-length file counts as not found in a directory slot, so zero.txt must come from the
  // pack in the ncdata slot, the last one searched.
  mHost.Write("empty/zero.txt", std::string());
  mHost.Write("b.ccd", mkdisc::PackImage([] {
                mkdisc::PackImageBuilder b;
                b.AddFile("wanted.txt", std::string("in the pack"));
                b.AddFile("zero.txt", std::string("not empty here"));
                return b.Build();
              }()));
  ASSERT_EQ(SetFileSystemSource(FileSystemSlot::kTrack, "", "host0:empty/"), 1);
  ASSERT_EQ(SetFileSystemSource(FileSystemSlot::kNcdata, "host0:b.ccd", ""), 1);
  ScopedDebugCapture capture;
  cRESOURCE r;
  EXPECT_EQ(r.Open("wanted.txt"), 11);
  EXPECT_EQ(r.mSource, 9);
  cRESOURCE z;
  EXPECT_EQ(z.Open("zero.txt"), 14);
  EXPECT_EQ(z.mSource, 9);
  EXPECT_NE(capture.Stream(2).find("Zero Length file host0:empty\\zero.txt\n"), std::string::npos);
}

TEST_F(FileSystemTest, NoSlotReadsFromTheDeviceAndMissingFilesFail) {
  mHost.Write("loose/file.bin", Bytes{1, 2, 3, 4, 5});
  ScopedDebugCapture capture;
  cRESOURCE r;
  // With every slot unset the search falls through to the device, source code 1.
  EXPECT_EQ(r.Open("loose\\file.bin"), 5);
  EXPECT_EQ(r.mSource, 1);
  EXPECT_EQ(r.IsLoaded(), 1);
  EXPECT_EQ(r.Sync(), 1);
  const u32 used = FileSystemHeap.mUsedBytes;
  r.Close();
  EXPECT_LT(FileSystemHeap.mUsedBytes, used);
  EXPECT_EQ(r.mSource, 0);
  // Closing twice is allowed and reported; mSource is already 0 from the first Close.
  r.Close();
  EXPECT_NE(capture.Stream(2).find("close called on a file already closed\n"), std::string::npos);

  cRESOURCE missing;
  EXPECT_EQ(missing.Open("nowhere.bin"), 0);
  EXPECT_EQ(missing.mSource, 0);
  EXPECT_EQ(missing.mpData, nullptr);
  EXPECT_EQ(missing.IsLoaded(), 0);
  EXPECT_NE(capture.Stream(2).find("FAILED TO LOAD nowhere.bin\n"), std::string::npos);
}

TEST_F(FileSystemTest, A16FBPackLoadsLikeA15FBPack) {
  mkdisc::PackImageBuilder b;
  b.AddFile("big.bin", testsupport::Pattern(200000, 5));
  WritePack("big.ccd", b, mkdisc::PackForm::k16FB);
  ASSERT_EQ(SetFileSystemSource(FileSystemSlot::kTrack, "host0:big.ccd", ""), 1);
  cRESOURCE r;
  EXPECT_EQ(r.Open("BIG.BIN"), 200000);
  EXPECT_EQ(Bytes(static_cast<u8*>(r.mpData), static_cast<u8*>(r.mpData) + 200000), testsupport::Pattern(200000, 5));
  // Packs lie in FileSystemHeap, which aligns its blocks to 128 bytes.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(FileSystemSlotRef(FileSystemSlot::kTrack).mpPackBlock) % 128, 0u);
}

TEST_F(FileSystemTest, ResetsForgetEverything) {
  WritePack("p.ccd", OneFile("a.txt", "a"));
  ASSERT_EQ(SetFileSystemSource(FileSystemSlot::kTrack, "host0:p.ccd", ""), 1);
  ResetFileSystemHeap();
  ResetFileSystemSlots();
  for (const cFileSystem& slot : gFileSystemSlots) {
    EXPECT_EQ(slot.mMode, cFileSystem::kUnset);
    EXPECT_EQ(slot.mpPackBlock, nullptr);
    EXPECT_EQ(slot.mSourcePath[0], 0);
  }
  EXPECT_EQ(FileSystemHeap.mUsedBytes, 0u);
  // A writable array, because ConvertSlashes changes the text in place; backslashes already there
  // stay.
  char path[] = "a/b\\c/d";
  ConvertSlashes(path);
  EXPECT_STREQ(path, "a\\b\\c\\d");
}

TEST_F(FileSystemTest, APackIsRefusedOnlyWhenItsImageCannotFitTheHeap) {
  // The header's size is outside input: one the heap cannot hold is refused (no heap stop), one
  // that just fits loads.
  mkdisc::PackImageBuilder b;
  b.AddFile("big.bin", Bytes(100000, 0x33));
  const Bytes image = b.Build();
  WritePack("big.ccd", b);
  // BlockSizeFor turns the unpacked image size into the size of the whole heap block, the amount
  // that decides whether the pack fits.
  const u32 block = FileSystemHeap.BlockSizeFor(static_cast<u32>(image.size()));
  struct Case {
    s32 spare;  // free bytes beyond the pack's block, or below it when negative
    int loads;
  };
  // With 0 to spare, at least the needed block is free. With -128, even the largest remainder,
  // target + 127, is one byte short of it.
  for (const Case& c : {Case{0, 1}, Case{-128, 0}}) {
    SCOPED_TRACE(c.spare);
    ResetFileSystemHeap();
    ResetFileSystemSlots();
    // Leave block + spare bytes (up to 127 more: blocks are cut in steps of the alignment) in the
    // one free block.
    const u32 target = static_cast<u32>(static_cast<s32>(block) + c.spare);
    const u32 largest = FileSystemHeap.LargestFreeBlock();
    // Keeps largest - target well above the header size, so the unsigned subtraction for the
    // filler cannot wrap.
    ASSERT_GT(largest, block + 4096);
    // Rounding down to a multiple of 128 makes the filler slightly too small rather than too
    // large. If largest - target is 1000, it takes 896 bytes with its header and leaves target +
    // 104.
    void* filler = FileSystemHeap.Alloc(((largest - target) & ~127u) - kHeapHeaderSize, 0, 0);
    ASSERT_NE(filler, nullptr);
    ASSERT_GE(FileSystemHeap.LargestFreeBlock(), target);
    ASSERT_LT(FileSystemHeap.LargestFreeBlock(), target + 128);
    ScopedDebugCapture capture;
    // LoadCCD is called directly, so no directory fallback can hide a refused pack.
    EXPECT_EQ(FileSystemSlotRef(FileSystemSlot::kCars).LoadCCD("host0:big.ccd"), c.loads);
    if (!c.loads) EXPECT_NE(capture.Stream(2).find("unusable size"), std::string::npos);
  }
}
