// The host options' words: what is taken, what is refused and the one line that says why. The
// real program's answers (exit status, files and folders, the disc) are in test_program_options.
#include <gtest/gtest.h>

#include <vector>

#include "platform/host/host.h"

namespace {

// These tests feed word lists to the option parser and check the index it returns, the fields it
// fills and the text of its refusals. The parser returns the index of the first word it leaves for
// the launcher, or -1 with the reason in the error string. Later tests cover the frame hook's
// answer when a quit is requested and the calls that end the process, which run in a child process
// so that their exit status and error output can be checked.
struct Case {
  std::vector<const char*> words;
  int first;             // -1: refused
  // Null for accepted words, which skips the message checks.
  const char* expected;  // part of the refusal
};

// ParseHostOptions over the words (argv[0] first).
int Parse(const std::vector<const char*>& words, HostOptionSet& set, ee::HostString& error) {
  // The array has no null at its end, so the count passed along is the only bound.
  std::vector<char*> argv;
  for (const char* w : words) argv.push_back(const_cast<char*>(w));
  return ParseHostOptions(static_cast<int>(argv.size()), argv.data(), set, error);
}

TEST(HostOptions, ParsesOptionsBeforeLauncherWords) {
  // The accepted index shows where options stop: in the third case two options and one value fill
  // words 1 to 3, so launcher words start at 4. --realtime takes no value, so the word after it is
  // already the launcher's. An index equal to the word count means nothing is left. The seed
  // 4294967296 is 2 to the power 32, one more than 32 bits hold, and a value starting with --
  // counts as missing.
  const Case cases[] = {
      {{"game"}, 1, nullptr},
      {{"game", "0", "0", "1"}, 1, nullptr},
      {{"game", "--headless", "--frames", "300", "0", "0", "1", "0", "120"}, 4, nullptr},
      {{"game", "--disc", "a.iso", "--host", "d", "--seed", "7", "--realtime", "host"}, 8, nullptr},
      {{"game", "--window", "--frames-out", "out", "--wav", "a.wav", "--input", "i.txt", "--memcard", "mc"},
       10,
       nullptr},
      {{"game", "--frames"}, -1, "option --frames needs a whole number of frames from 1"},
      {{"game", "--frames", "12x"}, -1, "not '12x'"},
      {{"game", "--frames", "-1"}, -1, "option --frames needs"},
      {{"game", "--frames", "0"}, -1, "not '0'"},
      {{"game", "--seed", "4294967296"}, -1, "option --seed needs"},
      {{"game", "--gs-threads", "4", "0"}, 3, nullptr},
      {{"game", "--gs-threads", "0"}, -1, "option --gs-threads needs a whole number of threads from 1 to 64, not '0'"},
      {{"game", "--gs-threads", "65"}, -1, "not '65'"},
      {{"game", "--gs-threads"}, -1, "option --gs-threads needs a whole number of threads"},
      {{"game", "--bogus"}, -1, "unknown option '--bogus'"},
      {{"game", "-x", "--disc", "a.iso"}, -1, "unknown option '-x': host options begin with --"},
      {{"game", "0", "--disc", "a.iso"}, -1, "option '--disc' comes after the launcher words"},
      {{"game", "0", "0", "-5"}, -1, "unknown option '-5' among the launcher words"},
      {{"game", "--disc", "--window"}, -1, "option --disc needs a disc image file, not '--window'"},
      {{"game", "--disc", ""}, -1, "option --disc needs a disc image file"},
      {{"game", "--disc", "a.iso", "--disc", "b.iso"}, -1, "option --disc is given twice"},
      {{"game", "--headless", "--window"}, -1, "--headless and --window cannot be used together"},
  };
  for (const Case& c : cases) {
    HostOptionSet set;
    ee::HostString error;
    SCOPED_TRACE(testing::PrintToString(c.words));
    EXPECT_EQ(Parse(c.words, set, error), c.first);
    if (c.expected) {
      // Only part of the message is compared, so its wording can grow around that part.
      EXPECT_NE(error.find(c.expected), ee::HostString::npos) << error;
      EXPECT_EQ(error.find('\n'), ee::HostString::npos) << "one line: " << error;
    }
  }
  HostOptionSet set;
  ee::HostString error;
  // Zero can mean "not given" because the option itself refuses 0.
  EXPECT_EQ(set.gsThreads, 0u) << "the cores available unless given";
  const char* words[] = {"game", "--frames", "300", "--seed", "9", "--disc", "x.iso", "--window", "--gs-threads", "3"};
  ASSERT_EQ(ParseHostOptions(10, const_cast<char**>(words), set, error), 10);
  EXPECT_EQ(set.gsThreads, 3u);
  EXPECT_EQ(set.frames, 300);
  EXPECT_TRUE(set.hasSeed);
  EXPECT_EQ(set.seed, 9u);
  EXPECT_EQ(set.disc, "x.iso");
  EXPECT_TRUE(set.window);
  EXPECT_FALSE(set.headless);
}

// Only a headless run that writes no frames leaves the GS's drawing off.
TEST(HostOptions, OnlyAHeadlessRunWithoutFramesShowsNoFrames) {
  const struct {
    std::vector<const char*> words;
    bool shows;
  } cases[] = {
      {{"game"}, false},
      {{"game", "--headless", "--wav", "a.wav", "--realtime"}, false},
      {{"game", "--headless", "--frames-out", "out"}, true},
      {{"game", "--window"}, true},
      {{"game", "--window", "--frames-out", "out"}, true},
  };
  for (const auto& c : cases) {
    HostOptionSet set;
    ee::HostString error;
    SCOPED_TRACE(testing::PrintToString(c.words));
    // These lists hold options only, so a full parse must end at the word count.
    ASSERT_EQ(Parse(c.words, set, error), int(c.words.size())) << error;
    EXPECT_EQ(HostRunShowsFrames(set), c.shows);
  }
}

TEST(HostOptions, HelpStopsTheParseAndNamesEveryOption) {
  HostOptionSet set;
  ee::HostString error;
  const char* words[] = {"game", "--frames", "3", "--help", "--bogus"};
  // Help is word 3, so the parse stops at 4 and never reaches --bogus, which would be refused.
  EXPECT_EQ(ParseHostOptions(5, const_cast<char**>(words), set, error), 4);
  EXPECT_TRUE(set.help);
  const std::string usage = HostUsage();
  // The space after --frames keeps --frames-out from satisfying that search.
  for (const char* option : {"--disc", "--host", "--memcard", "--headless", "--window", "--frames ", "--frames-out",
                             "--wav", "--input", "--seed", "--realtime", "--gs-threads", "--help"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
}

TEST(HostOptions, WindowClosedEndsTheRunAtTheNextFrame) {
  // The options are shared by the whole process. A negative count sets no frame limit, so only the
  // quit request can make HostNoteFrame return true below.
  HostOptions().frames = -1;
  EXPECT_FALSE(HostNoteFrame());
  HostRequestQuit();
  EXPECT_TRUE(HostQuitRequested());
  EXPECT_TRUE(HostNoteFrame());
}

TEST(HostOptions, LoaderHandsBackTheArgumentsAndEndsWithZero) {
  char a0[] = "cdrom:\\Qz2002\\GAME.ELF;1";
  char a1[] = "3";
  char* argv[] = {a0, a1, nullptr};
  // The call ends the process instead of returning. The expected text is a regular expression, so
  // each backslash and bracket is escaped once more than in the argument.
  EXPECT_EXIT(LoadExecPS2("cdrom0:\\Morl_DD\\Morl_DD.ELF;1", 2, argv), testing::ExitedWithCode(0),
              "argv\\[0\\] = \"cdrom:\\\\Qz2002\\\\GAME.ELF;1\"");
}

TEST(HostOptions, ARunThatCannotStartEndsWithOneLineAndStatusTwo) {
  SetHostProgramName("/some/where/game_alt");
  // Only the last part of the path is kept, and the refusal below starts with it.
  EXPECT_STREQ(HostProgramName(), "game_alt");
  // The anchors at both ends make this the entire error output, not just a line in it.
  EXPECT_EXIT(HostRefuseRun("no disc"), testing::ExitedWithCode(kHostUsageExitCode), "^game_alt: no disc\n$");
}

}  // namespace
