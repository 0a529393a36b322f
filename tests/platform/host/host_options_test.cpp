#include <gtest/gtest.h>

#include <vector>

#include "platform/host/host.h"

namespace {

struct Case {
  std::vector<const char*> words;
  int first;  // -1: rejected
};

TEST(HostOptions, ParsesOptionsBeforeLauncherWords) {
  const Case cases[] = {
      {{"game"}, 1},
      {{"game", "0", "0", "1"}, 1},
      {{"game", "--headless", "--frames", "300", "0", "0", "1", "0", "120"}, 4},
      {{"game", "--disc", "a.iso", "--host", "d", "--seed", "7", "--realtime", "host"}, 8},
      {{"game", "--frames"}, -1},
      {{"game", "--frames", "12x"}, -1},
      {{"game", "--frames", "-1"}, -1},
      {{"game", "--bogus"}, -1},
      {{"game", "--window", "--frames-out", "out", "--wav", "a.wav", "--input", "i.txt", "--memcard", "mc"}, 10},
  };
  for (const Case& c : cases) {
    HostOptionSet set;
    std::string error;
    std::vector<char*> argv;
    for (const char* w : c.words) argv.push_back(const_cast<char*>(w));
    EXPECT_EQ(ParseHostOptions(static_cast<int>(argv.size()), argv.data(), set, error), c.first) << c.words.size();
    if (c.first < 0) {
      EXPECT_NE(error.find("usage:"), std::string::npos);
    }
  }
  HostOptionSet set;
  std::string error;
  const char* words[] = {"game", "--frames", "300", "--seed", "9", "--disc", "x.iso", "--window"};
  ASSERT_EQ(ParseHostOptions(8, const_cast<char**>(words), set, error), 8);
  EXPECT_EQ(set.frames, 300);
  EXPECT_TRUE(set.hasSeed);
  EXPECT_EQ(set.seed, 9u);
  EXPECT_EQ(set.disc, "x.iso");
  EXPECT_TRUE(set.window);
  EXPECT_FALSE(set.headless);
}

TEST(HostOptions, LoaderHandsBackTheArgumentsAndEndsWithZero) {
  char a0[] = "cdrom:\\Qz2002\\GAME.ELF;1";
  char a1[] = "3";
  char* argv[] = {a0, a1, nullptr};
  EXPECT_EXIT(LoadExecPS2("cdrom0:\\Morl_DD\\Morl_DD.ELF;1", 2, argv), testing::ExitedWithCode(0),
              "argv\\[0\\] = \"cdrom:\\\\Qz2002\\\\GAME.ELF;1\"");
}

}  // namespace
