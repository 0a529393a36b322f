// Card awards: the award rule and its record in the save, the team sets and their unlocks, the
// race rules that award cards, and a save record written by the tool read back by the store.
#include <gtest/gtest.h>

#include <vector>

#include "ai/ai_world.h"
#include "core/messages.h"
#include "game/rules/kavro_manager.h"
#include "tests/game/rules_test_support.h"
#include "tests/support/message_capture.h"
#include "tools/mkdisc/card_record_writer.h"

namespace {

using rulestest::RulesFixture;
using testsupport::Capture;

class CardAwardsTest : public RulesFixture {
 public:
  void SetUp() override {
    RulesFixture::SetUp();
    Set<int32_t>("SessionType", 5);
    Set<uint8_t>("RaceLength", 4);
    Set<uint8_t>("Difficulty", 1);
    Set<uint8_t>("ChampionshipRound", 0);
    Mode(GAMEPLAYMODE_SINGLEGP, {0});
    mSave.assign(12000, 0);
    mManager.Init();
    Bind();
    mManager.Reset();
    mDriverActive = gAIWorld.mDrivers[0].mActive;
    mCarType = gAIWorld.mCars[0].mType;
  }
  void TearDown() override {
    mManager.Clean();
    gAIWorld.mDrivers[0].mActive = mDriverActive;
    gAIWorld.mCars[0].mType = mCarType;
    CardTeamMask = 0;
    RulesFixture::TearDown();
  }
  // The test's own save record instead of the program's.
  void Bind() {
    mManager.mStore.Bind(mSave.data() + kCardRecordOffset);
    mManager.mpProgress = mSave.data() + kCardProgressOffset;
  }
  int32_t Count(int card, int tier) const { return mManager.mStore.GetTierCount(card, tier); }
  // A race start with the player (car 0) in control, driving for the team.
  void StartRace(int32_t team) {
    mManager.Reset();
    mManager.mTeam = team;
    gAIWorld.mDrivers[0].mActive = 1;
    gAIWorld.mCars[0].mType = 1;
    Send(START_OF_SESSION, &mTrack);
  }
  void Positions(int32_t playerPosition) {
    for (int i = 0, other = 1; i < kCarCount; ++i) mTrack.mOrder[i] = i == playerPosition ? 0 : other++;
    Distances(mTrack);
    mManager.Update();
  }
  void FinishLap(int32_t lap) {
    SendWords(LAP_COMPLETED, 0, lap, 0, 0);
    mManager.Update();
  }

  Kavro_Manager mManager;
  std::vector<uint8_t> mSave;
  Track mTrack;
  Capture<CardAwardedRecord> mAwards{ZETH_SPORTS_CARD_AWARDED};
  int32_t mDriverActive = 0, mCarType = 0;
};

TEST_F(CardAwardsTest, TheAwardRuleAndItsRecord) {
  mManager.AwardCard(10, 1);
  EXPECT_EQ(Count(10, 1), 1);
  ASSERT_EQ(mAwards.mRecords.size(), 1u);
  EXPECT_EQ(mAwards.mRecords[0].mCard, 10);
  EXPECT_EQ(mAwards.mRecords[0].mTier, 1);
  // Held at tier 1: tier 0 and tier 1 again do nothing.
  mManager.AwardCard(10, 0);
  mManager.AwardCard(10, 1);
  EXPECT_EQ(mAwards.mRecords.size(), 1u);
  EXPECT_EQ(Count(10, 0), 0);
  // Tier 2 over a held tier 0.
  mManager.AwardCard(11, 0);
  mManager.AwardCard(11, 2);
  EXPECT_EQ(Count(11, 2), 1);
  EXPECT_EQ(mAwards.mRecords.size(), 3u);
  // The edges of the card range.
  mManager.AwardCard(71, 0);
  mManager.AwardCard(72, 0);
  mManager.AwardCard(5, 3);
  mManager.AwardCard(-1, 0);
  EXPECT_EQ(mAwards.mRecords.size(), 4u);
  EXPECT_EQ(Count(71, 0), 1);
  const KavroCardRecord r = mkdisc::GetCardRecord(mSave);
  EXPECT_EQ(r.mAwardCount, 4);
  EXPECT_EQ(r.mAwardCount2, 4);
  EXPECT_EQ(r.mEverAwarded[11][2], 1u);
  int32_t fresh = 0;
  mManager.GetNewCards(&fresh);
  EXPECT_EQ(fresh, 4);
  uint16_t pending = 0;
  const uint16_t* list = mManager.GetPendingAwards(&pending);
  ASSERT_EQ(pending, 4);
  EXPECT_EQ(list[0], 10 | 1 << 8);
  uint16_t held = 0;
  mManager.GetAwardedCards(&held);
  EXPECT_EQ(held, 3);  // cards 10, 11 and 71
  // A new session: nothing new, the record keeps what was awarded.
  mManager.Reset();
  mManager.GetNewCards(&fresh);
  mManager.GetPendingAwards(&pending);
  EXPECT_EQ(fresh, 0);
  EXPECT_EQ(pending, 0);
  EXPECT_EQ(Count(11, 2), 1);
}

TEST_F(CardAwardsTest, AnAwardMadeBeforeIsNotNewAgain) {
  // The card was awarded at tier 0 in an earlier save and lost since (its count back to 0).
  mkdisc::PutCardTier(mSave, 30, 0);
  KavroCardRecord r = mkdisc::GetCardRecord(mSave);
  r.mTierCounts[30] = 0;
  std::memcpy(mSave.data() + kCardRecordOffset, &r, sizeof r);
  mManager.AwardCard(30, 0);
  EXPECT_EQ(Count(30, 0), 1);
  int32_t fresh = -1;
  mManager.GetNewCards(&fresh);
  EXPECT_EQ(fresh, 0);
}

TEST_F(CardAwardsTest, TeamSetsAndTheirUnlocks) {
  for (int card = 30; card <= 35; ++card) mManager.AwardCard(card, 1);  // team 4 at tier 1
  KavroProgressArea p = mkdisc::GetCardProgress(mSave);
  EXPECT_EQ(p.mSetsDone[1], 1u << 4);
  EXPECT_EQ(p.mSetsDone[0], 1u << 4);
  EXPECT_EQ(p.mSetsDone[2], 0u);
  int32_t unlocks = 0;
  const int32_t* flags = mManager.GetUnlocks(&unlocks);
  EXPECT_EQ(unlocks, 2);
  EXPECT_EQ(flags[8], 1);
  EXPECT_EQ(flags[9], 1);
  // One set at tier 2 while the others are incomplete: its bit, no unlock.
  mManager.AwardTeamSet(0, 2);
  p = mkdisc::GetCardProgress(mSave);
  EXPECT_EQ(p.mSetsDone[2], 1u);
  mManager.GetUnlocks(&unlocks);
  EXPECT_EQ(unlocks, 4);  // team 0's tiers 0 and 1
  EXPECT_EQ(flags[kCardAllSetsUnlock], 0);
  // Every set at tier 2.
  for (int team = 1; team < kTeamCount; ++team) mManager.AwardTeamSet(team, 2);
  mManager.GetUnlocks(&unlocks);
  EXPECT_EQ(flags[kCardAllSetsUnlock], 1);
  EXPECT_EQ(flags[22], 0);
  EXPECT_EQ(flags[23], 0);
  EXPECT_EQ(CardTeamMask, (1 << kTeamCount) - 1);
  mManager.AwardTeamSet(11, 0);  // no such team
}

TEST_F(CardAwardsTest, RaceLengthClasses) {
  struct Row {
    int32_t mLaps, mFull, mClass;
  } rows[] = {{1, 60, 1}, {4, 60, 2}, {8, 60, 3}, {16, 60, 4}, {30, 60, 5}, {31, 60, 6}, {8, 16, 3}, {12, 0, 6}};
  for (const Row& r : rows) EXPECT_EQ(CardRaceLengthClass(r.mLaps, r.mFull), r.mClass) << r.mLaps;
  EXPECT_EQ(CardPlacePoints(1), 10);
  EXPECT_EQ(CardPlacePoints(6), 1);
  EXPECT_EQ(CardPlacePoints(7), 0);
}

TEST_F(CardAwardsTest, RacesThatCountForTheRaceLengthRule) {
  struct Row {
    int32_t mTeam, mLaps;
    bool mCounts;
  } rows[] = {{3, 16, true}, {5, 16, true}, {0, 16, false}, {0, 1, true}, {10, 1, true}, {8, 4, false}};
  for (const Row& r : rows) {
    mSave.assign(12000, 0);
    Set<uint8_t>("RaceLength", static_cast<uint8_t>(r.mLaps));
    StartRace(r.mTeam);
    Positions(3);
    FinishLap(r.mLaps);
    const KavroProgressArea p = mkdisc::GetCardProgress(mSave);
    const bool doneOrCounted = (p.mRaceLengthDone[1] >> r.mTeam & 1u) || p.mTeam3RaceLength[1] ||
                               p.mTeam5RaceLength[1] || p.mTeam0RaceLength[1] || p.mTeam8RaceLength[1];
    EXPECT_EQ(doneOrCounted, r.mCounts) << r.mTeam << " " << r.mLaps;
    // Team 10 has no counter: the card on its first counted race.
    if (r.mTeam == 10) EXPECT_EQ(Count(0, 1), 1);
  }
}

TEST_F(CardAwardsTest, SeasonPointsOfAFullChampionship) {
  Mode(GAMEPLAYMODE_FULLGP, {0});
  Set<uint8_t>("RaceLength", 4);
  StartRace(0);
  Positions(7);  // eighth: no points
  FinishLap(4);
  EXPECT_EQ(mkdisc::GetCardProgress(mSave).mTeam0SeasonPoints[1], 0);
  StartRace(0);
  Positions(1);  // second: 6 points
  FinishLap(4);
  EXPECT_EQ(mkdisc::GetCardProgress(mSave).mTeam0SeasonPoints[1], 6);
}

TEST_F(CardAwardsTest, PositionRulesDuringTheRace) {
  StartRace(10);
  Positions(5);
  EXPECT_TRUE(mAwards.mRecords.empty());
  Positions(4);  // a place gained: team 10's card
  ASSERT_EQ(mAwards.mRecords.size(), 1u);
  EXPECT_EQ(mAwards.mRecords[0].mCard, 1);
  EXPECT_EQ(mAwards.mRecords[0].mTier, 1);
  StartRace(3);
  Positions(1);
  Positions(0);  // into the lead: team 3's card
  EXPECT_EQ(Count(43, 1), 1);
  // Not in control: nothing counts.
  StartRace(10);
  mSave.assign(12000, 0);
  gAIWorld.mCars[0].mType = 0;
  Positions(5);
  Positions(2);
  EXPECT_EQ(Count(1, 1), 0);
}

TEST_F(CardAwardsTest, ATaskAndATeamDuelAwardTheirCardsAtTheirTier) {
  StartRace(4);
  uint8_t task[4] = {3, 1, 2, 0};
  Send(CHALLENGE_TASK_DONE, task);
  SendWords(TEAM_DUAL_WON, 6, 0);
  mManager.Update();
  EXPECT_EQ(Count(59, 2), 1);
  EXPECT_EQ(Count(21, 0), 1);
  uint8_t other[4] = {12, 0, 0, 0};
  Send(CHALLENGE_TASK_DONE, other);
  mManager.Update();
  EXPECT_EQ(mAwards.mRecords.size(), 2u);
}

TEST_F(CardAwardsTest, NothingOutsideTheRaceOrWithoutARecord) {
  StartRace(10);
  Set<int32_t>("GameState", 1);
  Positions(5);
  Positions(2);
  EXPECT_TRUE(mAwards.mRecords.empty());
  Set<int32_t>("GameState", 0);
  mManager.mStore.Bind(nullptr);
  mManager.AwardCard(3, 0);
  EXPECT_TRUE(mAwards.mRecords.empty());
  EXPECT_EQ(mManager.mStore.GetTierCount(3, 0), 0);
}

}  // namespace
