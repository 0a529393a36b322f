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
#include "tools/mkdisc/challenge_writer.h"

namespace {

// Packs the 32-bit values back to back in the host's byte order, so a file can be written as a
// list of words: {23, 1, 0} becomes 12 bytes.
std::vector<uint8_t> Words(std::initializer_list<int32_t> words) {
  std::vector<uint8_t> out(words.size() * 4);
  std::memcpy(out.data(), std::data(words), out.size());
  return out;
}

// Each test starts from a complete set of files in a host folder, then loads it as it is or first
// damages a single part. The loader writes to globals, so TearDown has to undo what a load leaves
// behind.
class ChallengeFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mPrefix = GetFileDevicePrefix();
    SetFileDevicePrefix("host0:");
    testsupport::EnsureFileSystemHeap();
    // The tool's writer, with the reader's records: a wet task of two computer cars.
    mkdisc::ChallengeFiles files = mkdisc::SampleChallenge(4, 1);
    files.mFlags.mWeather = 1;
    files.mSetup.mStopTask = 7;
    files.mBase = {6, 12};
    files.mAISetup = {2, 1, 12};
    // The number of records has to agree with the first word of mAISetup, which is the count the
    // loader goes by.
    files.mCars.resize(2);
    files.mCars[1].mCar = 17;
    files.mCars[1].mFurther[4] = 56;
    // Only t0 and t2 are given. The zeros at t1 and t3 show that the loader fills them in itself.
    files.mTimes = {{60000, 0, 70000, 0}};
    files.mSimTimes = {{50000, 0, 50400, 0}};
    for (const auto& [name, bytes] : mkdisc::WriteChallengeFiles(files)) mHost.Write(name, bytes);
    mHost.Write("CReplay.rpl", std::vector<uint8_t>(300, 3));
  }
  void TearDown() override {
    SetGameplayMode(11);
    GameplayModesEnd();  // frees the computer-car array and closes the replay
    // gChallengeSetup outlives the fixture, so the wet weather, the car count and the complete
    // flag would otherwise carry over into later tests.
    gChallengeSetup.mFlags = ChallengeFlagsRecord{};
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
  EXPECT_EQ(gChallengeSetup.mFlags.mWeather, 1);
  EXPECT_EQ(gChallengeSetup.mSetup.mStopTask, 7);
  EXPECT_EQ(gChallengeSetup.mAIThird, 12);
  EXPECT_EQ(gChallengeSetup.mBaseRound, 6);
  EXPECT_EQ(gChallengeSetup.mBaseDriver, 12);
  EXPECT_EQ(gChallengeSetup.mAICount, 2);
  ASSERT_NE(gChallengeSetup.mpAICars, nullptr);
  ChallengeAICarRecord second;
  // mpAICars is addressed in bytes, so the second car starts one record size in, at byte 28.
  // Copying it out avoids reading a record through a byte pointer.
  std::memcpy(&second, gChallengeSetup.mpAICars + sizeof second, sizeof second);
  EXPECT_EQ(second.mCar, 17);
  EXPECT_EQ(second.mFurther[4], 56);
  // t1 lies a quarter of the way from t0 to t2, and t3 two and a half times that way: 60000 +
  // 10000 / 4 = 62500 and 60000 + 25000 = 85000.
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
  // The array is still sized for two cars, 56 bytes. The 30 bytes read fill the first record and
  // the first two bytes of the second, so byte 29 is the last one loaded.
  EXPECT_EQ(gChallengeSetup.mpAICars[29], 9);
  EXPECT_EQ(gChallengeSetup.mpAICars[30], 0);  // the missing part of the second entry stays zero
  EXPECT_EQ(gChallengeSetup.mpAICars[55], 0);
}

TEST_F(ChallengeFilesTest, AComputerCarCountBeyondTheFieldIsRefused) {
  // 23 is one more than the 22 cars of the field. -1 would slip past a check of the upper limit
  // alone. Either way no array may be allocated.
  for (int32_t count : {23, -1}) {
    mHost.Write("CAISetup.ais", Words({count, 1, 0}));
    LoadChallengeFiles();
    EXPECT_EQ(gChallengeSetup.mDataComplete, 0) << count;
    EXPECT_EQ(gChallengeSetup.mpAICars, nullptr) << count;
  }
}

TEST_F(ChallengeFilesTest, ASecondLoadClosesTheFirstReplay) {
  // Taken before the first load, so a block that either load leaves behind shows up in the final
  // comparison.
  const int used = FileSystemHeap.UsedBlockCount();
  LoadChallengeFiles();
  mHost.Write("CReplay.rpl", std::vector<uint8_t>(500, 4));
  LoadChallengeFiles();
  EXPECT_EQ(gChallengeSetup.mReplaySize, 500);
  // The second replay stays open until the mode ends, so the blocks can be compared only after
  // this.
  SetGameplayMode(11);
  GameplayModesEnd();
  EXPECT_EQ(FileSystemHeap.UsedBlockCount(), used);  // nothing of either load is left open
}

}  // namespace
