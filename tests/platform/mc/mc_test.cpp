// The memory-card library on host folders: card information and card changes, format, the
// directory walk, files written whole by rename, room on the card, and names that would leave
// the card's folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/mc/mc.h"

namespace {

namespace fs = std::filesystem;

struct Done {
  s32 mCmd = 0, mResult = 0;
};

class MemoryCardLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qz-mc-XXXXXX";
    mRoot = ::mkdtemp(pattern);
    mc::ResetForTest();
    mc::SetCardRoot(mRoot.c_str());
    mc::StartCardServer();
    ASSERT_EQ(sceMcInit(), 0);
  }
  void TearDown() override {
    mc::ResetForTest();
    mc::SetCardRoot(nullptr);
    std::error_code ignored;
    fs::remove_all(mRoot, ignored);
  }
  std::string Card() const { return mRoot + "/port0"; }
  void Insert(const char* description = nullptr) {
    fs::create_directories(Card());
    if (description) std::ofstream(Card() + ".card") << description;
  }
  Done Sync() {
    Done d;
    EXPECT_EQ(sceMcSync(SCE_MC_SYNC_NOWAIT, &d.mCmd, &d.mResult), SCE_MC_EXEC_FINISH);
    return d;
  }
  s32 Info(s32* type = nullptr, s32* free = nullptr, s32* format = nullptr) {
    EXPECT_EQ(sceMcGetInfo(0, 0, type, free, format), 0);
    const Done d = Sync();
    EXPECT_EQ(d.mCmd, kMcFuncGetInfo);
    return d.mResult;
  }
  s32 Result(s32 issued) {
    EXPECT_EQ(issued, 0);
    return Sync().mResult;
  }
  std::string Read(const std::string& relative) {
    std::ifstream in(Card() + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string mRoot;
};

TEST_F(MemoryCardLibrary, InfoSeesNoCardANewCardTheSameCardAndAnotherCard) {
  s32 type = -1, free = -1, format = -1;
  EXPECT_EQ(Info(&type, &free, &format), kMcResNoCard);
  EXPECT_EQ(type, 0);
  Insert();
  EXPECT_EQ(Info(&type, &free, &format), kMcResChangedCard);
  EXPECT_EQ(type, SCE_MC_TYPE_CONSOLE);
  EXPECT_EQ(free, mc::kDefaultClusters);
  EXPECT_EQ(format, 1);
  EXPECT_EQ(Info(), kMcResSucceed);
  Insert("QZMC 7 500 2 1");
  EXPECT_EQ(Info(&type, &free, &format), kMcResChangedCard);
  EXPECT_EQ(free, 500);
  Insert("QZMC 8 500 2 0");
  EXPECT_EQ(Info(&type, &free, &format), kMcResNoFormat);
  EXPECT_EQ(format, 0);
  EXPECT_EQ(free, 0);
  Insert("QZMC 8 500 3 1");
  Info(&type);
  EXPECT_EQ(type, 3);
}

TEST_F(MemoryCardLibrary, OneRequestAtATimeAndNoneBeforeTheLibraryStarts) {
  Insert();
  EXPECT_EQ(sceMcGetInfo(0, 0, nullptr, nullptr, nullptr), 0);
  EXPECT_NE(sceMcMkdir(0, 0, "A"), 0);  // the first is not collected yet
  Sync();
  EXPECT_EQ(sceMcSync(SCE_MC_SYNC_NOWAIT, nullptr, nullptr), SCE_MC_EXEC_IDLE);
  EXPECT_NE(sceMcGetInfo(1, 1, nullptr, nullptr, nullptr), 0);  // slot 1 does not exist
  mc::ResetForTest();
  EXPECT_NE(sceMcGetInfo(0, 0, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(sceMcInit(), -1);  // no card server
}

TEST_F(MemoryCardLibrary, AFileIsWrittenWholeOnCloseAndReadBack) {
  Insert();
  ASSERT_EQ(Result(sceMcMkdir(0, 0, "SAVE")), kMcResSucceed);
  EXPECT_EQ(Result(sceMcMkdir(0, 0, "SAVE")), kMcResNoEntry);  // there already
  ASSERT_EQ(Result(sceMcChdir(0, 0, "SAVE", nullptr)), 0);
  const s32 fd = Result(sceMcOpen(0, 0, "DATA", kMcCreate | kMcWrite));
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Result(sceMcOpen(0, 0, "DATA", kMcRead)), kMcResUpLimitHandle);  // open already
  const char text[] = "hello card";
  EXPECT_EQ(Result(sceMcWrite(fd, text, 10)), 10);
  EXPECT_EQ(Read("SAVE/DATA"), "");  // nothing reaches the folder before the flush
  EXPECT_EQ(Result(sceMcSeek(fd, 0, kMcSeekSet)), 0);
  EXPECT_EQ(Result(sceMcWrite(fd, "J", 1)), 1);
  EXPECT_EQ(Result(sceMcClose(fd)), 0);
  EXPECT_EQ(Read("SAVE/DATA"), "Jello card");
  EXPECT_FALSE(fs::exists(Card() + "/SAVE/.qzmc-write"));

  ASSERT_EQ(Result(sceMcChdir(0, 0, "/", nullptr)), 0);
  const s32 rd = Result(sceMcOpen(0, 0, "SAVE/DATA", kMcRead));
  ASSERT_GE(rd, 0);
  EXPECT_EQ(Result(sceMcSeek(rd, 0, kMcSeekEnd)), 10);
  EXPECT_EQ(Result(sceMcSeek(rd, 0, kMcSeekSet)), 0);
  char back[32] = {};
  EXPECT_EQ(Result(sceMcRead(rd, back, sizeof back)), 10);
  EXPECT_STREQ(back, "Jello card");
  EXPECT_EQ(Result(sceMcWrite(rd, "x", 1)), kMcResDeniedPermit);  // opened for reading
  EXPECT_EQ(Result(sceMcClose(rd)), 0);
  EXPECT_NE(sceMcClose(rd), 0);  // the handle is gone
}

TEST_F(MemoryCardLibrary, MissingFilesAndDirectoriesAndDeletes) {
  Insert();
  EXPECT_EQ(Result(sceMcOpen(0, 0, "NONE/DATA", kMcRead)), kMcResNoEntry);
  EXPECT_EQ(Result(sceMcOpen(0, 0, "DATA", kMcRead)), kMcResNoEntry);
  EXPECT_EQ(Result(sceMcChdir(0, 0, "NONE", nullptr)), kMcResNoEntry);
  Result(sceMcMkdir(0, 0, "DIR"));
  const s32 fd = Result(sceMcOpen(0, 0, "DIR/F", kMcCreate | kMcWrite));
  Result(sceMcClose(fd));
  EXPECT_EQ(Result(sceMcDelete(0, 0, "DIR")), kMcResNotEmpty);
  EXPECT_EQ(Result(sceMcDelete(0, 0, "DIR/F")), kMcResSucceed);
  EXPECT_EQ(Result(sceMcDelete(0, 0, "DIR/F")), kMcResNoEntry);
  EXPECT_EQ(Result(sceMcDelete(0, 0, "DIR")), kMcResSucceed);
  EXPECT_FALSE(fs::exists(Card() + "/DIR"));
}

TEST_F(MemoryCardLibrary, NamesThatWouldLeaveTheCardAreRefused) {
  Insert();
  std::ofstream(mRoot + "/outside") << "x";
  for (const char* name : {"../outside", "..", ".hidden", "A/../../outside", "a\\b", "*", "", "/"}) {
    SCOPED_TRACE(name);
    EXPECT_LT(Result(sceMcOpen(0, 0, name, kMcRead)), 0);
    EXPECT_LT(Result(sceMcDelete(0, 0, name)), 0);
    EXPECT_LT(Result(sceMcMkdir(0, 0, name)), 0);
  }
  EXPECT_EQ(Result(sceMcOpen(0, 0, std::string(32, 'A').c_str(), kMcCreate | kMcWrite)), kMcResDeniedPermit);
  // A change of directory above the root stays at the root.
  char pwd[kMcPwdRoom];
  EXPECT_EQ(Result(sceMcChdir(0, 0, "..", pwd)), 0);
  EXPECT_STREQ(pwd, "/");
  EXPECT_TRUE(fs::exists(mRoot + "/outside"));
}

TEST_F(MemoryCardLibrary, AFullCardRefusesNewEntriesAndData) {
  Insert("QZMC 1 4 2 1");                                   // four clusters
  ASSERT_EQ(Result(sceMcMkdir(0, 0, "D")), kMcResSucceed);  // two of them
  const s32 fd = Result(sceMcOpen(0, 0, "D/F", kMcCreate | kMcWrite));
  ASSERT_GE(fd, 0);
  std::string big(2 * mc::kClusterBytes, 'x');
  EXPECT_EQ(Result(sceMcWrite(fd, big.data(), static_cast<s32>(big.size()))), static_cast<s32>(big.size()));
  EXPECT_EQ(Result(sceMcWrite(fd, "y", 1)), kMcResNoEntry);  // a third cluster does not fit
  Result(sceMcClose(fd));
  EXPECT_EQ(Result(sceMcMkdir(0, 0, "E")), kMcResFull);
  EXPECT_EQ(Result(sceMcOpen(0, 0, "G", kMcCreate | kMcWrite)), kMcResFull);
  s32 free = -1;
  Info(nullptr, &free);
  EXPECT_EQ(free, 0);
}

TEST_F(MemoryCardLibrary, FormatEmptiesTheCardAndMarksItFormatted) {
  Insert("QZMC 5 800 2 0");
  fs::create_directories(Card() + "/OLD");
  EXPECT_EQ(Info(), kMcResNoFormat);
  EXPECT_EQ(Result(sceMcOpen(0, 0, "OLD/X", kMcCreate | kMcWrite)), kMcResNoFormat);
  EXPECT_EQ(Result(sceMcFormat(0, 0)), kMcResSucceed);
  EXPECT_FALSE(fs::exists(Card() + "/OLD"));
  s32 free = 0, format = 0;
  EXPECT_EQ(Info(nullptr, &free, &format), kMcResSucceed);  // the same card, now formatted
  EXPECT_EQ(format, 1);
  EXPECT_EQ(free, 800);
  fs::remove_all(Card());
  EXPECT_EQ(Result(sceMcFormat(0, 0)), kMcResNoCard);
}

TEST_F(MemoryCardLibrary, TheOptionsFolderGetsACardInTheFirstSlot) {
  mc::ResetForTest();
  mc::SetCardRoot(nullptr);  // the --memcard option's folder: none in tests, so no card
  mc::StartCardServer();
  ASSERT_EQ(sceMcInit(), 0);
  EXPECT_EQ(Info(), kMcResNoCard);
  char folder[64];
  EXPECT_FALSE(mc::CardFolder(0, folder, sizeof folder));
}

}  // namespace
