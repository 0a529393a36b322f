/*
 * Tests the start-up side of the program: launcher words, switch words, the return to the
 * launcher, and the two long-lived heaps. The launcher tests build an argument array in the
 * fixture, pass it to the save, check, scan or boot-name functions, and read the results from
 * globals that the fixture resets before and after each test. The heap tests share process-wide
 * heaps that stay open from one test to the next, so they compare counts with a starting value
 * instead of expecting zero. Calls that end the process run inside exit assertions, which execute
 * them in a child process.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/data_log.h"
#include "core/game_heaps.h"
#include "core/heap.h"
#include "core/launcher_args.h"
#include "platform/ee/fatal.h"

namespace {

class LauncherArgsTest : public ::testing::Test {
 protected:
  void SetUp() override { LauncherArgsResetForTest(); }
  void TearDown() override { LauncherArgsResetForTest(); }

  // An argument array the test owns, like the one the host entry hands over.
  std::vector<char*> Array(const std::vector<std::string>& words) {
    // The array points into these strings' buffers, so they are kept in the fixture. A second call
    // replaces them, and an array from an earlier call must not be used after that.
    mWords = words;
    std::vector<char*> a;
    for (auto& w : mWords) a.push_back(w.data());
    a.push_back(nullptr);
    return a;
  }
  void Save(std::vector<char*>& argv) {
    // The count leaves out the closing null entry, as argc does.
    SaveLauncherArguments(static_cast<int>(argv.size() - 1), argv.data(), &LauncherArguments.LaunchLanguage,
                          &LauncherArguments.LaunchAspect, &LauncherArguments.LaunchPlayMode,
                          &LauncherArguments.LaunchInactivityTimeout, &LauncherArguments.LaunchGameplayTimeout);
  }
  std::vector<std::string> mWords;
};

TEST_F(LauncherArgsTest, FiveArgumentsLeaveTheValuesZero) {
  // Every word after the first is a valid number here, yet none is stored: with fewer than six
  // words the parsing is skipped as a whole. The count and the array are saved all the same.
  auto argv = Array({"game", "3", "1", "1", "30"});
  Save(argv);
  EXPECT_EQ(gSavedArgc, 5);
  // The array itself is kept, not a copy, so it has to live as long as anything reads gSavedArgv.
  EXPECT_EQ(gSavedArgv, argv.data());
  const LauncherArgumentSet& a = LauncherArguments;
  EXPECT_EQ(a.LaunchLanguage + a.LaunchAspect + a.LaunchPlayMode + a.LaunchInactivityTimeout + a.LaunchGameplayTimeout,
            0);
}

TEST_F(LauncherArgsTest, SixArgumentsAreParsedInOrder) {
  auto argv = Array({"game", "2", "1", "1", "30", "120"});
  Save(argv);
  EXPECT_EQ(LauncherArguments.LaunchLanguage, 2);
  EXPECT_EQ(LauncherArguments.LaunchAspect, 1);
  EXPECT_EQ(LauncherArguments.LaunchPlayMode, 1);
  EXPECT_EQ(LauncherArguments.LaunchInactivityTimeout, 30);
  EXPECT_EQ(LauncherArguments.LaunchGameplayTimeout, 120);
}

TEST_F(LauncherArgsTest, MoreThanSixArgumentsParseTheFirstFive) {
  // The words after the sixth still count in gSavedArgc but are not read as launcher numbers, so
  // \"metrics\" and \"track\" are not refused here.
  auto argv = Array({"game", "0", "0", "1", "0", "120", "metrics", "track"});
  Save(argv);
  EXPECT_EQ(gSavedArgc, 8);
  EXPECT_EQ(LauncherArguments.LaunchPlayMode, 1);
  EXPECT_EQ(LauncherArguments.LaunchGameplayTimeout, 120);
}

// The five launcher numbers: anything but a decimal number from 0 to 65535 ends the run with one
// line and status 2 (the first word may be a boot device word instead).
TEST_F(LauncherArgsTest, AWordThatIsNotANumberIsRefused) {
  struct Case {
    std::vector<std::string> words;
    const char* line;  // null: taken
  };
  const Case cases[] = {
      {{"game", "a", "b", "c", "d", "e"}, "launcher word 1 \"a\" is not a decimal number from 0 to 65535"},
      {{"game", "0", "0", "1", "", "120"}, "launcher word 4 \"\" is not a decimal number from 0 to 65535"},
      {{"game", "0", "0", "1", "0", "-1"}, "launcher word 5 \"-1\" is not a decimal number from 0 to 65535"},
      {{"game", "0", "0", "1", "0", "65536"}, "launcher word 5 \"65536\" is not a decimal number from 0 to 65535"},
      {{"game", "0", "0", "1x", "0", "120"}, "launcher word 3 \"1x\" is not a decimal number from 0 to 65535"},
      {{"game", "host", "0", "1", "0", "65535"}, nullptr},
      {{"game", "host+cd", "0", "1", "0", "120", "track", "Monza"}, nullptr},
      {{"game", "a", "b"}, nullptr},  // fewer than six words: none is read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    auto argv = Array(c.words);
    char line[160] = {};
    // The result is true just when the case has no expected line. A refusal names the word by its
    // place in the array, so the launcher's first number is word 1.
    EXPECT_EQ(CheckLauncherNumbers(static_cast<int>(c.words.size()), argv.data(), line, sizeof line), !c.line);
    if (c.line) EXPECT_STREQ(line, c.line);
  }
  auto argv = Array({"game", "0", "0", "abc", "0", "120"});
  // The save ends the process, so it runs in a child and leaves this process's launcher values
  // alone. The anchors make the one line the whole of the error output.
  EXPECT_EXIT(Save(argv), ::testing::ExitedWithCode(2),
              "^game: launcher word 3 \"abc\" is not a decimal number from 0 to 65535\n$");
}

TEST(ParseDecimalU16Test, DigitsAndNonsense) {
  struct Case {
    const char* text;
    u16 value;
  } cases[] = {
      {"30", 30},      {"0", 0}, {"", 0}, {"65535", 65535}, {"65536", 0},  // kept to 16 bits
      {"70000", 4464},                                                     // 70000 mod 65536
      {"abc", 5451},  // (('a'-'0') x 10 + ('b'-'0')) x 10 + ('c'-'0'), no error
      {"-1", 65507},  // 65533 (the sign as a digit, -3), then x 10 + 1, kept to 16 bits
  };
  for (const Case& c : cases) {
    // Starting from 999 shows that the result is written even for an empty text, which gives 0 and
    // does not leave the old value in place.
    u16 v = 999;
    ParseDecimalU16(c.text, &v);
    EXPECT_EQ(v, c.value) << '"' << c.text << '"';
  }
}

TEST_F(LauncherArgsTest, BootNameReplacesTheEntryNotTheString) {
  auto argv = Array({"./game", "0", "0", "1", "0", "120"});
  // Kept from before the call, so that the pointer and the text it leads to can both be compared
  // afterwards. The new name is longer than \"./game\", so copying it over the host's string could
  // run past the end of that buffer.
  char* hostString = argv[0];
  ReplaceBootName(6, argv.data());
  EXPECT_STREQ(argv[0], "cdrom:\\Qz2002\\GAME.ELF;1");
  EXPECT_NE(argv[0], hostString);
  EXPECT_STREQ(hostString, "./game") << "the host's own string is untouched";
  EXPECT_STREQ(argv[1], "0");
}

// The way back: the launcher gets the saved count and the array with its replaced first entry,
// and the process ends with status 0.
TEST_F(LauncherArgsTest, ReturnToLauncherHandsBackTheSavedArray) {
  auto argv = Array({"./game", "2", "1", "1", "30", "120"});
  // Saving, replacing the name and returning all happen in the child, in the order the program
  // needs: the save keeps the array's address, so the later change to its first entry is seen on
  // return. Dots in the pattern match the backslashes of the paths, and the \".*\" passes over
  // arguments 2 to 4.
  EXPECT_EXIT(
      {
        SaveLauncherArguments(6, argv.data(), &LauncherArguments.LaunchLanguage, &LauncherArguments.LaunchAspect,
                              &LauncherArguments.LaunchPlayMode, &LauncherArguments.LaunchInactivityTimeout,
                              &LauncherArguments.LaunchGameplayTimeout);
        ReplaceBootName(6, argv.data());
        ReturnToLauncher();
      },
      ::testing::ExitedWithCode(0),
      "launcher: cdrom0:.Morl_DD.Morl_DD.ELF;1 with 6 arguments\n"
      "launcher: argv\\[0\\] = \"cdrom:.Qz2002.GAME.ELF;1\"\n"
      "launcher: argv\\[1\\] = \"2\"\n"
      ".*launcher: argv\\[5\\] = \"120\"");
}

// One argument array and the two flags that scanning it should give.
struct SwitchCase {
  std::vector<std::string> words;  // argv[0] first
  s32 metrics;
  s32 profile;
};

class SwitchWordsTest : public LauncherArgsTest, public ::testing::WithParamInterface<SwitchCase> {};

// A word sets a flag when it is a part of that switch's name, not the other way round: \"trics\"
// sets metrics, \"metricsX\" does not. The scan starts at argv[2], so \"metrics\" as argv[0] or
// argv[1] has no effect. Both flags can be set by one array.
TEST_P(SwitchWordsTest, SubstringsOfTheSwitchNames) {
  const SwitchCase& c = GetParam();
  auto argv = Array(c.words);
  s32 metrics = 0;
  s32 profile = 0;
  ScanSwitchWords(static_cast<int>(argv.size() - 1), argv.data(), &metrics, &profile);
  EXPECT_EQ(metrics, c.metrics);
  EXPECT_EQ(profile, c.profile);
}

// Cases are named by their index, because test names must be unique and cannot hold words such as
// the empty one.
INSTANTIATE_TEST_SUITE_P(
    Words, SwitchWordsTest,
    ::testing::Values(SwitchCase{{"game", "0", "metrics"}, 1, 0}, SwitchCase{{"game", "0", "met"}, 1, 0},
                      SwitchCase{{"game", "0", "trics"}, 1, 0}, SwitchCase{{"game", "0", "metricsX"}, 0, 0},
                      SwitchCase{{"game", "0", ""}, 0, 0}, SwitchCase{{"game", "0", "profile"}, 0, 1},
                      SwitchCase{{"game", "0", "file"}, 0, 1}, SwitchCase{{"game", "metrics", "1"}, 0, 0},
                      SwitchCase{{"game", "", "x"}, 0, 0}, SwitchCase{{"game", "0", "0", "1", "0", "120"}, 0, 0},
                      SwitchCase{{"game", "0", "profile", "metrics"}, 1, 1}, SwitchCase{{"metrics"}, 0, 0}),
    [](const ::testing::TestParamInfo<SwitchCase>& info) { return "Case" + std::to_string(info.index); });

// An ordinary substring search finds the empty string in every text. Here it has to fail, or an
// empty launcher word would turn on every switch.
TEST(SubstringTest, TheEmptyWordMatchesNothing) {
  EXPECT_FALSE(IsSubstringOf("", "metrics"));
  EXPECT_FALSE(IsSubstringOf("", "track"));
  EXPECT_TRUE(IsSubstringOf("c", "track"));
  EXPECT_TRUE(IsSubstringOf("metrics", "metrics"));
  EXPECT_FALSE(IsSubstringOf("Metrics", "metrics")) << "case matters";
  EXPECT_FALSE(IsSubstringOf(nullptr, "metrics"));
}

// ---------------------------------------------------------------------------------------------
// The long-lived heaps and the allocation path

TEST(GameHeapsTest, OpenedOnceEvenWhenAnAllocationCameFirst) {
  // The first allocation opens the heap (as one made by a static constructor would) ...
  void* p = GameSystemAllocate(40, 16, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GameSystemHeapOpen, 1);
  EXPECT_TRUE(GameSystemHeap.IsOpen());
  EXPECT_STREQ(GameSystemHeap.HeapName(), "GameSystemHeap");
  EXPECT_EQ(GameSystemHeap.mSize, kGameSystemHeapSize);
  // ... and main's open does not open it a second time (that would be a fatal stop).
  OpenGameSystemHeap();
  EXPECT_TRUE(GameSystemHeap.IsOpen());
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
  const u32 used = GameSystemHeap.mUsedBytes;
  // The free is given the same alignment as the allocation.
  GameSystemFree(p, 16);
  EXPECT_LT(GameSystemHeap.mUsedBytes, used);
}

TEST(GameHeapsTest, OverAlignedBlocksComeBack) {
  OpenGameSystemHeap();
  // Other blocks may already be in use in this shared heap, so the loop checks the change: one
  // block more after each allocation, and back to the start after the free. That also shows that
  // the aligned pointer is enough to find the block again.
  const int usedBlocks = GameSystemHeap.UsedBlockCount();
  for (std::size_t alignment : {32u, 64u, 256u, 4096u}) {
    void* p = GameSystemAllocate(100, alignment, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignment, 0u) << alignment;
    EXPECT_EQ(GameSystemHeap.UsedBlockCount(), usedBlocks + 1);
    GameSystemFree(p, alignment);
    EXPECT_EQ(GameSystemHeap.UsedBlockCount(), usedBlocks) << alignment;
  }
}

TEST(GameHeapsTest, UnknownBlocksAreIgnoredOnFree) {
  OpenGameSystemHeap();
  const int usedBlocks = GameSystemHeap.UsedBlockCount();
  int onTheStack = 0;
  // Neither an address outside the heap nor null may change the count of used blocks.
  GameSystemFree(&onTheStack, 16);
  GameSystemFree(nullptr, 16);
  EXPECT_EQ(GameSystemHeap.UsedBlockCount(), usedBlocks);
}

TEST(GameHeapsTest, FileSystemHeapOpensAndClosesOnce) {
  const u32 size = 256u * 1024u;
  OpenFileSystemHeap(size);
  EXPECT_TRUE(FileSystemHeap.IsOpen());
  EXPECT_STREQ(FileSystemHeap.HeapName(), "FileSystemHeap");
  OpenFileSystemHeap(size);  // already open: nothing
  bool registered = false;
  // A slot counts only while it is marked in use, so a pointer left in an unused slot would not
  // pass for a registration.
  for (const auto& slot : HeapRegistry) registered |= slot.mInUse && slot.mpHeap == &FileSystemHeap;
  EXPECT_TRUE(registered);
  CloseFileSystemHeap();
  EXPECT_FALSE(FileSystemHeap.IsOpen());
  CloseFileSystemHeap();  // closed: nothing
  registered = false;
  for (const auto& slot : HeapRegistry) registered |= slot.mInUse && slot.mpHeap == &FileSystemHeap;
  EXPECT_FALSE(registered);
}

TEST(GameHeapsTest, ImpossibleRequestReportsAndReturnsNull) {
  OpenGameSystemHeap();
  testing::internal::CaptureStderr();
  // With a 64-bit size_t this asks for 2^64 - 9 bytes. Adding 16 to that would wrap round to 7, so
  // a size rounded up without a check would look small enough to serve. The made-up third argument
  // comes back in the report, in hexadecimal, as the return address.
  void* p = GameSystemAllocate(~std::size_t{0} - 8, 16, reinterpret_cast<void*>(0x1234));
  const std::string text = testing::internal::GetCapturedStderr();
  EXPECT_EQ(p, nullptr);
  EXPECT_NE(text.find("RETURN ADDRESS\t1234\tBYTES REQUESTED\t"), std::string::npos) << text;
  EXPECT_NE(text.find("LARGEST FREE BLOCK"), std::string::npos) << text;
}

// Twice the heap's size is a request that can be expressed but not met. It ends the process,
// unlike the impossible size above, which returns null.
TEST(GameHeapsDeathTest, ExhaustionStopsWithItsMessage) {
  // A headless run has no window to flash: the stop ends the process with a non-zero status.
  EXPECT_EXIT(
      {
        OpenGameSystemHeap();
        GameSystemAllocate(kGameSystemHeapSize * 2u, 16, nullptr);
      },
      ::testing::ExitedWithCode(ee::kFatalExitCode), "ALLOCATION FAILED");
}

// This executable does not link the program's allocation operators (src/main): heavy use of the
// standard library goes to the host allocator and never touches GameSystemHeap.
TEST(GameHeapsTest, StandardLibraryInTestsIsUnaffected) {
  OpenGameSystemHeap();
  const u32 allocs = GameSystemHeap.mAllocCount;
  const u32 used = GameSystemHeap.mUsedBytes;
  std::vector<std::unique_ptr<std::string>> strings;
  std::map<int, std::vector<double>> tables;
  for (int i = 0; i < 2000; ++i) {
    strings.push_back(std::make_unique<std::string>(200, static_cast<char>('a' + i % 26)));
    tables[i].resize(64, i);
  }
  // Far more than GameSystemHeap holds.
  std::vector<char> big(8u * kGameSystemHeapSize, 'x');
  auto* array = new int[1 << 20];
  array[12345] = 7;
  EXPECT_EQ(array[12345], 7);
  delete[] array;
  EXPECT_EQ(big.back(), 'x');
  EXPECT_EQ(tables.size(), 2000u);
  // The strings, tables and big vector are still alive at this point, so any memory they had taken
  // from GameSystemHeap would show in its used bytes.
  EXPECT_EQ(GameSystemHeap.mAllocCount, allocs);
  EXPECT_EQ(GameSystemHeap.mUsedBytes, used);
}

}  // namespace
