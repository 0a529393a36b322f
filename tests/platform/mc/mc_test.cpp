// The memory-card library on host folders: card information and card changes, format, the
// directory walk, files written whole by rename, room on the card, and names that would leave
// the card's folder; links, dot entries and oversized files in the card's folder; a write ended
// or failed at each of its steps.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/mc/mc.h"

namespace {

namespace fs = std::filesystem;

struct Done {
  s32 mCmd = 0, mResult = 0;
};

// Each test gets a card root of its own under /tmp, so tests share no files. A sceMc call only
// issues a request and returns 0 when it is accepted; the outcome comes from a later sceMcSync.
// The helpers pair the two steps: Info and Result both end in Sync, so no request is left pending
// when they return.
class MemoryCardLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so the pattern must be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/qz-mc-XXXXXX";
    mRoot = ::mkdtemp(pattern);
    // The order matters: the reset clears what an earlier test left, and the server must be
    // running before sceMcInit, which returns -1 without one.
    mc::ResetForTest();
    mc::SetCardRoot(mRoot.c_str());
    mc::StartCardServer();
    ASSERT_EQ(sceMcInit(), 0);
  }
  void TearDown() override {
    // The library is reset and its root taken away before the folder is deleted, so it holds
    // nothing open or pending there.
    mc::ResetForTest();
    mc::SetCardRoot(nullptr);
    // The error_code overload keeps remove_all from throwing out of the teardown.
    std::error_code ignored;
    fs::remove_all(mRoot, ignored);
  }
  // The card in slot 0 is the folder port0. Files beside it describe it: port0.card holds its
  // description, and port0.out marks it as taken out.
  std::string Card() const { return mRoot + "/port0"; }
  // Without a description only the folder is made, and the card has the library's defaults. In
  // "QZMC 7 500 2 1" the 7 tells one card from another, 500 is the size in clusters, 2 is the type
  // and the last 1 means formatted. Calling it again over an existing folder keeps the files and
  // rewrites the description, which the library sees as another card if the first number differs.
  void Insert(const char* description = nullptr) {
    fs::create_directories(Card());
    if (description) std::ofstream(Card() + ".card") << description;
  }
  // Collects the pending request. NOWAIT together with the expected FINISH means the request must
  // be complete by the time it is first asked about; a call with nothing pending fails here.
  Done Sync() {
    Done d;
    EXPECT_EQ(sceMcSync(SCE_MC_SYNC_NOWAIT, &d.mCmd, &d.mResult), SCE_MC_EXEC_FINISH);
    return d;
  }
  // Null is allowed for any of the three outputs. The function code is checked too, so a result
  // left over from another request cannot pass for this one.
  s32 Info(s32* type = nullptr, s32* free = nullptr, s32* format = nullptr) {
    EXPECT_EQ(sceMcGetInfo(0, 0, type, free, format), 0);
    const Done d = Sync();
    EXPECT_EQ(d.mCmd, kMcFuncGetInfo);
    return d.mResult;
  }
  // The argument is evaluated before the call, so the request is already issued when Sync collects
  // it: Result(sceMcOpen(...)) is open, then sync. The returned value is the handle, byte count,
  // position or error code of the request.
  s32 Result(s32 issued) {
    EXPECT_EQ(issued, 0);
    return Sync().mResult;
  }
  // Reads the host file directly, past the library, to see what has really reached the folder. A
  // missing file gives an empty string, the same as an empty one.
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
  // The change is reported once: a second look at the same card gives plain success.
  EXPECT_EQ(Info(), kMcResSucceed);
  Insert("QZMC 7 500 2 1");
  EXPECT_EQ(Info(&type, &free, &format), kMcResChangedCard);
  EXPECT_EQ(free, 500);
  // Another card that is also unformatted reports the missing format rather than the change, and
  // has no free clusters although its size is 500.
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
  // The sync above took the result, so there is nothing left to wait for.
  EXPECT_EQ(sceMcSync(SCE_MC_SYNC_NOWAIT, nullptr, nullptr), SCE_MC_EXEC_IDLE);
  EXPECT_NE(sceMcGetInfo(1, 1, nullptr, nullptr, nullptr), 0);  // slot 1 does not exist
  // The reset also drops the card server, which is why sceMcInit fails below.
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
  // The text is ten characters; the length leaves out its terminating null.
  EXPECT_EQ(Result(sceMcWrite(fd, text, 10)), 10);
  EXPECT_EQ(Read("SAVE/DATA"), "");  // nothing reaches the folder before the flush
  // Going back and writing one byte replaces it in place and does not shorten the file: "hello
  // card" becomes "Jello card", still ten bytes.
  EXPECT_EQ(Result(sceMcSeek(fd, 0, kMcSeekSet)), 0);
  EXPECT_EQ(Result(sceMcWrite(fd, "J", 1)), 1);
  EXPECT_EQ(Result(sceMcClose(fd)), 0);
  EXPECT_EQ(Read("SAVE/DATA"), "Jello card");
  // The new contents are written under this temporary name and renamed over DATA, so after a good
  // close the name is gone.
  EXPECT_FALSE(fs::exists(Card() + "/SAVE/.qzmc-write"));

  // Relative names follow the current directory. From the root the same file is now SAVE/DATA.
  ASSERT_EQ(Result(sceMcChdir(0, 0, "/", nullptr)), 0);
  const s32 rd = Result(sceMcOpen(0, 0, "SAVE/DATA", kMcRead));
  ASSERT_GE(rd, 0);
  // A seek returns the new position, so seeking to the end also tells the size.
  EXPECT_EQ(Result(sceMcSeek(rd, 0, kMcSeekEnd)), 10);
  EXPECT_EQ(Result(sceMcSeek(rd, 0, kMcSeekSet)), 0);
  // The zero fill supplies the terminator the string comparison needs, since the read brings back
  // ten bytes without one.
  char back[32] = {};
  EXPECT_EQ(Result(sceMcRead(rd, back, sizeof back)), 10);
  EXPECT_STREQ(back, "Jello card");
  EXPECT_EQ(Result(sceMcWrite(rd, "x", 1)), kMcResDeniedPermit);  // opened for reading
  EXPECT_EQ(Result(sceMcClose(rd)), 0);
  // The call itself is refused, so no request is pending and Result must not be used here.
  EXPECT_NE(sceMcClose(rd), 0);  // the handle is gone
}

TEST_F(MemoryCardLibrary, MissingFilesAndDirectoriesAndDeletes) {
  Insert();
  EXPECT_EQ(Result(sceMcOpen(0, 0, "NONE/DATA", kMcRead)), kMcResNoEntry);
  EXPECT_EQ(Result(sceMcOpen(0, 0, "DATA", kMcRead)), kMcResNoEntry);
  EXPECT_EQ(Result(sceMcChdir(0, 0, "NONE", nullptr)), kMcResNoEntry);
  Result(sceMcMkdir(0, 0, "DIR"));
  const s32 fd = Result(sceMcOpen(0, 0, "DIR/F", kMcCreate | kMcWrite));
  // Nothing was written, yet F is now an entry, which is what makes DIR not empty below.
  Result(sceMcClose(fd));
  EXPECT_EQ(Result(sceMcDelete(0, 0, "DIR")), kMcResNotEmpty);
  EXPECT_EQ(Result(sceMcDelete(0, 0, "DIR/F")), kMcResSucceed);
  EXPECT_EQ(Result(sceMcDelete(0, 0, "DIR/F")), kMcResNoEntry);
  EXPECT_EQ(Result(sceMcDelete(0, 0, "DIR")), kMcResSucceed);
  EXPECT_FALSE(fs::exists(Card() + "/DIR"));
}

TEST_F(MemoryCardLibrary, NamesThatWouldLeaveTheCardAreRefused) {
  Insert();
  // A real file one level above the card, so that "../outside" would find something if it were
  // followed.
  std::ofstream(mRoot + "/outside") << "x";
  for (const char* name : {"../outside", "..", ".hidden", "A/../../outside", "a\\b", "*", "", "/"}) {
    SCOPED_TRACE(name);
    // Any negative code will do, as the names are refused for different reasons. The empty name
    // and "/" stand for no entry at all.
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
  // Exactly the room that is left: four clusters less two for D leaves two. They all go to data,
  // so an empty F has taken none.
  std::string big(2 * mc::kClusterBytes, 'x');
  EXPECT_EQ(Result(sceMcWrite(fd, big.data(), static_cast<s32>(big.size()))), static_cast<s32>(big.size()));
  EXPECT_EQ(Result(sceMcWrite(fd, "y", 1)), kMcResNoEntry);  // a third cluster does not fit
  // The refused byte does not spoil the file: the two clusters accepted earlier are stored, and
  // the card ends with 4 - 2 - 2 = 0 free.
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
  // An unformatted card refuses the open even though the folder OLD is there on the host.
  EXPECT_EQ(Result(sceMcOpen(0, 0, "OLD/X", kMcCreate | kMcWrite)), kMcResNoFormat);
  EXPECT_EQ(Result(sceMcFormat(0, 0)), kMcResSucceed);
  EXPECT_FALSE(fs::exists(Card() + "/OLD"));
  s32 free = 0, format = 0;
  EXPECT_EQ(Info(nullptr, &free, &format), kMcResSucceed);  // the same card, now formatted
  EXPECT_EQ(format, 1);
  EXPECT_EQ(free, 800);
  // With the folder gone there is no card, although its description file is still beside it.
  fs::remove_all(Card());
  EXPECT_EQ(Result(sceMcFormat(0, 0)), kMcResNoCard);
}

TEST_F(MemoryCardLibrary, ACardTakenOutReadsAsNoCardAndComesBackAsItWas) {
  Insert();
  // The first handle given out is 0, so the close below can name it directly.
  EXPECT_EQ(Result(sceMcOpen(0, 0, "KEPT", kMcCreate | kMcWrite)), 0);
  EXPECT_EQ(Result(sceMcClose(0)), kMcResSucceed);
  // The marker takes the card out without touching its folder. While it is there, even a format is
  // refused, so the contents cannot be lost.
  std::ofstream(Card() + ".out").put('\n');
  EXPECT_EQ(Info(), kMcResNoCard);
  EXPECT_EQ(Result(sceMcOpen(0, 0, "KEPT", kMcRead)), kMcResNoCard);
  EXPECT_EQ(Result(sceMcFormat(0, 0)), kMcResNoCard);
  fs::remove(Card() + ".out");
  EXPECT_EQ(Info(), kMcResChangedCard);  // put back: seen as a card inserted
  EXPECT_TRUE(fs::exists(Card() + "/KEPT"));
}

TEST_F(MemoryCardLibrary, TheOptionsFolderGetsACardInTheFirstSlot) {
  mc::ResetForTest();
  mc::SetCardRoot(nullptr);  // the --memcard option's folder: none in tests, so no card
  mc::StartCardServer();
  ASSERT_EQ(sceMcInit(), 0);
  EXPECT_EQ(Info(), kMcResNoCard);
  char folder[64];
  // With no root there is no folder to name, and the call says so by returning false.
  EXPECT_FALSE(mc::CardFolder(0, folder, sizeof folder));
}

// An outside folder with a file, and links to both from inside the card.
class CardWithLinks : public MemoryCardLibrary {
 protected:
  // The base setup comes first because it makes mRoot, from which the outside path is built. One
  // link names a folder and sits in the card's root; the other names a file and sits inside SAVE,
  // so links are met both in the middle and at the end of a path.
  void SetUp() override {
    MemoryCardLibrary::SetUp();
    Insert();
    mOutside = mRoot + "/outside";
    fs::create_directories(mOutside);
    std::ofstream(mOutside + "/precious") << "keep";
    fs::create_directories(Card() + "/SAVE");
    fs::create_directory_symlink(mOutside, Card() + "/LINKDIR");
    fs::create_symlink(mOutside + "/precious", Card() + "/SAVE/LINKFILE");
  }
  std::string Outside() const {
    std::ifstream in(mOutside + "/precious");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string mOutside;
};

// The place of the link decides the answer. As the last part of a path to open it is denied; as a
// folder on the way it is treated as missing, so nothing beyond it can be opened, made or deleted.
TEST_F(CardWithLinks, NoOperationFollowsALink) {
  EXPECT_EQ(Result(sceMcOpen(0, 0, "SAVE/LINKFILE", kMcRead)), kMcResDeniedPermit);
  EXPECT_EQ(Result(sceMcOpen(0, 0, "SAVE/LINKFILE", kMcCreate | kMcWrite)), kMcResDeniedPermit);
  EXPECT_EQ(Result(sceMcOpen(0, 0, "LINKDIR/precious", kMcRead)), kMcResNoEntry);
  EXPECT_EQ(Result(sceMcOpen(0, 0, "LINKDIR/NEW", kMcCreate | kMcWrite)), kMcResNoEntry);
  EXPECT_EQ(Result(sceMcChdir(0, 0, "LINKDIR", nullptr)), kMcResNoEntry);
  EXPECT_EQ(Result(sceMcMkdir(0, 0, "LINKDIR/SUB")), kMcResNoEntry);
  EXPECT_EQ(Result(sceMcDelete(0, 0, "LINKDIR/precious")), kMcResNoEntry);
  // A link counts as an entry: the folder holding one is not empty.
  EXPECT_EQ(Result(sceMcDelete(0, 0, "SAVE")), kMcResNotEmpty);
  // Deleting the link removes the link, not what it names.
  EXPECT_EQ(Result(sceMcDelete(0, 0, "SAVE/LINKFILE")), kMcResSucceed);
  // is_symlink looks at the link itself, whereas exists would follow it and report on the target.
  EXPECT_FALSE(fs::is_symlink(Card() + "/SAVE/LINKFILE"));
  EXPECT_EQ(Outside(), "keep");
  EXPECT_FALSE(fs::exists(mOutside + "/NEW"));
  EXPECT_FALSE(fs::exists(mOutside + "/SUB"));
}

TEST_F(CardWithLinks, FormatRemovesOnlyWhatTheCardHolds) {
  ASSERT_EQ(Result(sceMcFormat(0, 0)), kMcResSucceed);
  EXPECT_TRUE(fs::is_empty(Card()));
  EXPECT_EQ(Outside(), "keep");
}

TEST_F(CardWithLinks, AWriteOverALinkReplacesTheLinkNotItsTarget) {
  // A file opened before a link took its place: the commit renames over the link itself.
  const s32 fd = Result(sceMcOpen(0, 0, "SAVE/DATA", kMcCreate | kMcWrite));
  ASSERT_GE(fd, 0);
  // create_symlink throws if the name is taken, so DATA is cleared first; remove is no error when
  // nothing is there.
  fs::remove(Card() + "/SAVE/DATA");
  fs::create_symlink(mOutside + "/precious", Card() + "/SAVE/DATA");
  EXPECT_EQ(Result(sceMcWrite(fd, "new", 3)), 3);
  EXPECT_EQ(Result(sceMcClose(fd)), kMcResSucceed);
  EXPECT_FALSE(fs::is_symlink(Card() + "/SAVE/DATA"));
  EXPECT_EQ(Read("SAVE/DATA"), "new");
  EXPECT_EQ(Outside(), "keep");
}

TEST_F(MemoryCardLibrary, DotEntriesCountAndAFolderHoldingThemIsNotEmpty) {
  Insert("QZMC 1 100 2 1");
  fs::create_directories(Card() + "/SAVE");
  // 3000 bytes count as three clusters and the folder as two, which leaves 100 - 2 - 3 = 95. A
  // name the library would refuse to open still takes room.
  std::ofstream(Card() + "/SAVE/.hidden") << std::string(3000, 'x');
  s32 free = 0;
  Info(nullptr, &free);
  EXPECT_EQ(free, 100 - 2 - 3);
  EXPECT_EQ(Result(sceMcDelete(0, 0, "SAVE")), kMcResNotEmpty);
  EXPECT_TRUE(fs::exists(Card() + "/SAVE/.hidden"));
  // Only a temporary file left by an ended write goes with its folder.
  fs::remove(Card() + "/SAVE/.hidden");
  std::ofstream(Card() + "/SAVE/.qzmc-write") << "half";
  EXPECT_EQ(Result(sceMcDelete(0, 0, "SAVE")), kMcResSucceed);
  EXPECT_FALSE(fs::exists(Card() + "/SAVE"));
}

TEST_F(MemoryCardLibrary, AFileLargerThanTheCardIsRefusedUnreadAndAPipeNeverBlocks) {
  Insert("QZMC 1 16 2 1");
  // One cluster more than the whole card holds.
  std::ofstream(Card() + "/BIG") << std::string(17 * mc::kClusterBytes, 'x');
  EXPECT_EQ(Result(sceMcOpen(0, 0, "BIG", kMcRead)), kMcResDeniedPermit);
  ASSERT_EQ(::mkfifo((Card() + "/PIPE").c_str(), 0644), 0);
  // Opening a pipe for reading normally waits until a writer comes, so a plain open would hang the
  // test here.
  EXPECT_EQ(Result(sceMcOpen(0, 0, "PIPE", kMcRead)), kMcResDeniedPermit);
  // mkfifo fails on a name that exists, so the regular description must go first.
  fs::remove(mRoot + "/port0.card");
  ASSERT_EQ(::mkfifo((mRoot + "/port0.card").c_str(), 0644), 0);
  s32 type = 0;
  Info(&type);  // the description is a pipe: the card's defaults, at once
  EXPECT_EQ(type, SCE_MC_TYPE_CONSOLE);
}

// The step at which a write is ended or failed, counted over every commit.
int gStopAt = -1, gStepsSeen = 0;
// Chooses what happens at the chosen step: true ends the process there, false makes the step fail.
bool gExitAtStep = false;
// The commit hook: true lets the step go on, false makes it fail. Steps count from 0, so with
// gStopAt at 2 the first two calls pass and the third stops. The count keeps rising after that, so
// a stop happens once until gStepsSeen is set back to 0.
bool StopAtStep(mc::CommitStep) {
  if (gStepsSeen++ != gStopAt) return true;
  // _exit runs no destructors and no exit handlers, so the files stay just as they were at that
  // step. The code 42 tells this end from the child's normal exit with 0.
  if (gExitAtStep) ::_exit(42);
  return false;
}

// Starts with SAVE/DATA holding "old record", the contents that must survive a write that does not
// complete.
class CardWrites : public MemoryCardLibrary {
 protected:
  void SetUp() override {
    MemoryCardLibrary::SetUp();
    Insert();
    Result(sceMcMkdir(0, 0, "SAVE"));
    ASSERT_EQ(Write("old record"), kMcResSucceed);
  }
  void TearDown() override {
    // The hook is global to the library, so it is taken out here in case a test ended early with
    // it still set.
    mc::SetCommitHookForTest(nullptr);
    MemoryCardLibrary::TearDown();
  }
  // Writes SAVE/DATA over whatever is there; the close's result.
  s32 Write(const std::string& text) {
    // The full path keeps this independent of the current directory. Truncation drops the old
    // contents, so a shorter text leaves no tail of a longer one.
    const s32 fd = Result(sceMcOpen(0, 0, "/SAVE/DATA", kMcCreate | kMcWrite | kMcTruncate));
    if (fd < 0) return fd;
    EXPECT_EQ(Result(sceMcWrite(fd, text.data(), static_cast<s32>(text.size()))), static_cast<s32>(text.size()));
    return Result(sceMcClose(fd));
  }
};

TEST_F(CardWrites, AProcessEndedAtAnyStepLeavesTheOldFileOrTheNewOne) {
  // The loop counts on one hook call for each step, in the order of CommitStep. If a commit made
  // fewer than five calls, the child would run to its end, exit with 0 and fail the check for 42.
  constexpr int kSteps = 5;
  for (int step = 0; step < kSteps; ++step) {
    SCOPED_TRACE(step);
    // Puts the old contents back after a round that got past the rename. It also shows that a
    // temporary file left by the last child does not stop the next write.
    ASSERT_EQ(Write("old record"), kMcResSucceed);
    // The child gets its own copy of the library's state and of the counters; it shares just the
    // card's folder with the parent. The parent's library therefore never learns of the broken
    // write.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      gStopAt = step;
      gStepsSeen = 0;
      gExitAtStep = true;
      mc::SetCommitHookForTest(StopAtStep);
      Write("the new record");
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42);
    const std::string now = Read("SAVE/DATA");
    // Ended before the rename: the old file; from the rename on: the new one.
    EXPECT_EQ(now, step <= static_cast<int>(mc::CommitStep::kRename) ? "old record" : "the new record");
    // The library must also be able to open the file as the ended process left it, and see the
    // same size as the host does.
    const s32 fd = Result(sceMcOpen(0, 0, "/SAVE/DATA", kMcRead));
    ASSERT_GE(fd, 0);
    char back[32] = {};
    EXPECT_EQ(Result(sceMcRead(fd, back, sizeof back)), static_cast<s32>(now.size()));
    EXPECT_EQ(Result(sceMcClose(fd)), kMcResSucceed);
  }
}

TEST_F(CardWrites, AFailedStepIsReportedAndLeavesTheOldFile) {
  // Stops at the rename, since once that is done the new contents are in place and a later failure
  // could not leave the old ones.
  for (int step = 0; step <= static_cast<int>(mc::CommitStep::kRename); ++step) {
    SCOPED_TRACE(step);
    gStopAt = step;
    gStepsSeen = 0;
    gExitAtStep = false;
    mc::SetCommitHookForTest(StopAtStep);
    EXPECT_EQ(Write("the new record"), kMcResNoEntry);
    mc::SetCommitHookForTest(nullptr);
    EXPECT_EQ(Read("SAVE/DATA"), "old record");
    EXPECT_FALSE(fs::exists(Card() + "/SAVE/.qzmc-write"));
  }
}

TEST_F(CardWrites, AFileSizeLimitFailsTheWrite) {
  // The host's limit on file size stands for a full disk: the write fails for real.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // Four bytes, less than the 14 of the new record. Going over the limit raises SIGXFSZ, which
    // would kill the process if it were not ignored; ignored, the write returns an error. The
    // limit is set in a child because an ordinary process cannot raise its hard limit again.
    const rlimit limit{4, 4};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(Write("the new record") == kMcResNoEntry ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Read("SAVE/DATA"), "old record");
}

TEST_F(CardWrites, AnUnwritableFolderFailsTheWrite) {
  // A folder in the way of the temporary file: the create fails even for the superuser.
  fs::create_directories(Card() + "/SAVE/.qzmc-write/x");
  // The entry x inside keeps the folder from being removed as an empty one to make way.
  EXPECT_EQ(Write("the new record"), kMcResNoEntry);
  EXPECT_EQ(Read("SAVE/DATA"), "old record");
}

}  // namespace
