// The challenge files' writer: the files read back through the game's records, every sample task
// is complete and playable on the sample circuit, and the fuzz seeds frame the files in load order.
#include <gtest/gtest.h>

#include <cstring>

#include "game/challenge_records.h"
#include "tools/mkdisc/challenge_writer.h"

namespace {

bool Same(const mkdisc::ChallengeFiles& a, const mkdisc::ChallengeFiles& b) {
  return std::memcmp(&a.mSetup, &b.mSetup, sizeof a.mSetup) == 0 &&
         std::memcmp(&a.mFlags, &b.mFlags, sizeof a.mFlags) == 0 &&
         std::memcmp(&a.mBase, &b.mBase, sizeof a.mBase) == 0 &&
         std::memcmp(&a.mAISetup, &b.mAISetup, sizeof a.mAISetup) == 0 &&
         std::memcmp(&a.mTimes, &b.mTimes, sizeof a.mTimes) == 0 &&
         std::memcmp(&a.mSimTimes, &b.mSimTimes, sizeof a.mSimTimes) == 0 && a.mCars.size() == b.mCars.size() &&
         (a.mCars.empty() || std::memcmp(a.mCars.data(), b.mCars.data(), a.mCars.size() * sizeof a.mCars[0]) == 0);
}

TEST(ChallengeWriter, EveryFileRoundTripsThroughTheRecords) {
  for (int d = 0; d < kChallengeDisciplineCount; ++d)
    for (int l = 0; l < mkdisc::kSampleChallengeLevels; ++l) {
      const mkdisc::ChallengeFiles files = mkdisc::SampleChallenge(d, l);
      const auto named = mkdisc::WriteChallengeFiles(files);
      EXPECT_EQ(named.size(), 7u);
      mkdisc::ChallengeFiles back;
      ASSERT_TRUE(mkdisc::ReadChallengeFiles(named, &back)) << d << " " << l;
      EXPECT_TRUE(Same(files, back)) << d << " " << l;
    }
}

TEST(ChallengeWriter, SizesAreTheRecordsAndAShortFileIsRefused) {
  const auto named = mkdisc::WriteChallengeFiles(mkdisc::SampleChallenge(0, 0));
  for (const auto& [name, bytes] : named) {
    if (name == kChallengeFlagsFile) EXPECT_EQ(bytes.size(), 60u);
    if (name == kChallengeSetupFile) EXPECT_EQ(bytes.size(), 40u);
    if (name == kChallengeBaseFile) EXPECT_EQ(bytes.size(), 8u);
    if (name == kChallengeAISetupFile) EXPECT_EQ(bytes.size(), 12u);
    if (name == kChallengeAICarsFile) EXPECT_EQ(bytes.size(), 3u * 28u);
    if (name == kChallengeTimesFile || name == kChallengeSimTimesFile) EXPECT_EQ(bytes.size(), 16u);
  }
  auto shortCars = named;
  for (auto& [name, bytes] : shortCars)
    if (name == kChallengeAICarsFile) bytes.resize(bytes.size() - 1);
  mkdisc::ChallengeFiles back;
  EXPECT_FALSE(mkdisc::ReadChallengeFiles(shortCars, &back));
}

TEST(ChallengeWriter, SampleTasksLieOnTheMainStraightWithTheirRound) {
  constexpr int32_t kRounds[kChallengeDisciplineCount] = {8, 4, 15, 3, 11, 14, 7, 16, 14, 16, 15, 7, 5};
  for (int d = 0; d < kChallengeDisciplineCount; ++d) {
    const mkdisc::ChallengeFiles f = mkdisc::SampleChallenge(d, 1);
    EXPECT_EQ(f.mBase.mRound, kRounds[d]);
    EXPECT_EQ(f.mAISetup.mChallengeCar, f.mBase.mDriver);  // the player's own crossings are watched
    // A rolling start's line lies before the zone; a standing start's value is a grid slot.
    if (f.mFlags.mRollingStart)
      EXPECT_LT(f.mSetup.mStartValue, f.mSetup.mZoneStart);
    else
      EXPECT_EQ(f.mSetup.mStartValue, 0.0f);
    EXPECT_LT(f.mSetup.mZoneStart + 10.0f, 600.0f);     // the straight's length
    EXPECT_GT(f.mTimes.mTimes[2], f.mTimes.mTimes[0]);  // a scale to score on
    EXPECT_EQ(f.mTimes.mTimes[1], 0);                   // t1 and t3 are the loader's to compute
    for (const ChallengeAICarRecord& car : f.mCars) EXPECT_NE(car.mCar, f.mBase.mDriver);
  }
}

TEST(ChallengeWriter, TheFuzzSeedFramesTheFilesInLoadOrder) {
  const mkdisc::ChallengeFiles f = mkdisc::SampleChallenge(3, 0);
  const mkdisc::Bytes seed = mkdisc::ChallengeFuzzSeed(f);
  ASSERT_GT(seed.size(), 1u);
  EXPECT_EQ(seed[0], 60);   // the flags first
  EXPECT_EQ(seed[61], 40);  // then the set-up
  EXPECT_EQ(std::memcmp(&seed[1], &f.mFlags, 60), 0);
}

}  // namespace
