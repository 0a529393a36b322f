// Loading the challenge files: images copied at their fixed sizes, the reference times
// recomputed, short or missing files reported without reading past what was loaded.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "core/debug_output.h"
#include "core/file_device.h"
#include "core/heap.h"
#include "game/gameplay_modes.h"
#include "tests/game/game_test_support.h"
#include "tests/support/file_test_support.h"

namespace {

std::vector<uint8_t> Words(std::initializer_list<int32_t> words) {
  std::vector<uint8_t> out(words.size() * 4);
  std::memcpy(out.data(), std::data(words), out.size());
  return out;
}

class ChallengeFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mPrefix = GetFileDevicePrefix();
    SetFileDevicePrefix("host0:");
    testsupport::EnsureFileSystemHeap();
    std::vector<uint8_t> flags(60, 0);
    flags[12] = 1;  // word 3: wet
    mHost.Write("CFlags.flg", flags);
    mHost.Write("CSetup.stp", std::vector<uint8_t>(40, 7));
    mHost.Write("CBase.bas", Words({6, 12}));
    mHost.Write("CAISetup.ais", Words({2, 1, 0}));
    std::vector<uint8_t> cars(56);
    for (size_t i = 0; i < cars.size(); ++i) cars[i] = static_cast<uint8_t>(i + 1);
    mHost.Write("CAICars.aic", cars);
    mHost.Write("CTimes.tme", Words({60000, 0, 70000, 0}));
    mHost.Write("CSimTime.tme", Words({50000, 0, 50400, 0}));
    mHost.Write("CReplay.rpl", std::vector<uint8_t>(300, 3));
  }
  void TearDown() override {
    SetGameplayMode(11);
    GameplayModesEnd();  // frees the computer-car array and closes the replay
    std::memset(gChallengeSetup.mFlags, 0, sizeof gChallengeSetup.mFlags);
    gChallengeSetup.mAICount = 0;
    gChallengeSetup.mDataComplete = 0;
    SetFileDevicePrefix(mPrefix.c_str());
  }
  testsupport::HostFolder mHost;
  std::string mPrefix;
};

TEST_F(ChallengeFilesTest, ACompleteSetLoads) {
  LoadChallengeFiles();
  EXPECT_EQ(gChallengeSetup.mDataComplete, 1);
  EXPECT_EQ(gChallengeSetup.mFlags[3], 1);
  EXPECT_EQ(gChallengeSetup.mSetup[39], 7);
  EXPECT_EQ(gChallengeSetup.mBaseRound, 6);
  EXPECT_EQ(gChallengeSetup.mBaseDriver, 12);
  EXPECT_EQ(gChallengeSetup.mAICount, 2);
  ASSERT_NE(gChallengeSetup.mpAICars, nullptr);
  EXPECT_EQ(gChallengeSetup.mpAICars[55], 56);
  EXPECT_EQ(gChallengeSetup.mTimes[1], 62500);
  EXPECT_EQ(gChallengeSetup.mTimes[3], 85000);
  EXPECT_EQ(gChallengeSetup.mSimTimes[1], 50100);
  EXPECT_EQ(gChallengeSetup.mSimTimes[3], 51000);
  EXPECT_EQ(gChallengeSetup.mReplaySize, 300);
  EXPECT_EQ(GetChallengeRound(), 6);
}

TEST_F(ChallengeFilesTest, MissingAndShortFiles) {
  std::remove((mHost.Path() + "/CBase.bas").c_str());
  mHost.Write("CAICars.aic", std::vector<uint8_t>(30, 9));  // two cars need 56 bytes
  ScopedDebugCapture capture;
  LoadChallengeFiles();
  EXPECT_NE(capture.Text().find("GamePlayFileMissing:ChallengeModeBaseData:CBase.bas\n"), std::string::npos);
  EXPECT_EQ(gChallengeSetup.mDataComplete, 0);
  ASSERT_NE(gChallengeSetup.mpAICars, nullptr);
  EXPECT_EQ(gChallengeSetup.mpAICars[29], 9);
  EXPECT_EQ(gChallengeSetup.mpAICars[30], 0);  // the missing part of the second entry stays zero
  EXPECT_EQ(gChallengeSetup.mpAICars[55], 0);
}

TEST_F(ChallengeFilesTest, AComputerCarCountBeyondTheFieldIsRefused) {
  for (int32_t count : {23, -1}) {
    mHost.Write("CAISetup.ais", Words({count, 1, 0}));
    LoadChallengeFiles();
    EXPECT_EQ(gChallengeSetup.mDataComplete, 0) << count;
    EXPECT_EQ(gChallengeSetup.mpAICars, nullptr) << count;
  }
}

TEST_F(ChallengeFilesTest, ASecondLoadClosesTheFirstReplay) {
  const int used = FileSystemHeap.UsedBlockCount();
  LoadChallengeFiles();
  mHost.Write("CReplay.rpl", std::vector<uint8_t>(500, 4));
  LoadChallengeFiles();
  EXPECT_EQ(gChallengeSetup.mReplaySize, 500);
  SetGameplayMode(11);
  GameplayModesEnd();
  EXPECT_EQ(FileSystemHeap.UsedBlockCount(), used);  // nothing of either load is left open
}

}  // namespace
