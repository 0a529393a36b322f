// The running-order monitor: its two orders, the breakaway messages and the remark contest.
#include <memory>

#include "tests/commentary/commentary_test_support.h"

namespace commtest {
namespace {

TEST(RunningOrder, EqualLapsWithinTwoMetresKeepThePreviousOrder) {
  OrderEntry e[3];
  e[0] = {100.0f, 2, 7, 1};
  e[1] = {101.5f, 2, 3, 2};  // 1.5 m ahead but placed behind at the last sort
  e[2] = {150.0f, 1, 5, 3};  // further along, a lap down
  CFormationMonitor::SortOrder(e, 3, true);
  EXPECT_EQ(e[0].mCar, 7);
  EXPECT_EQ(e[1].mCar, 3);
  EXPECT_EQ(e[2].mCar, 5);
  EXPECT_EQ(e[2].mPlace, 3);
  CFormationMonitor::SortOrder(e, 3, false);  // the road order looks at the distance only
  EXPECT_EQ(e[0].mCar, 5);
  e[1].mDistance = 103.0f;  // now 2 m or more ahead: it passes
  CFormationMonitor::SortOrder(e, 3, true);
  EXPECT_EQ(e[1].mCar, 3);
}

class MonitorTest : public DirectorTest {
 protected:
  void SetUp() override {
    DirectorTest::SetUp();
    InitRacing();
    mpOvertakes = std::make_unique<Recorder>(PLAYER_OVERTAKE_TOP3, 3);
    mpFinal = std::make_unique<Recorder>(PLAYER_ON_FINAL_STRAIGHT, 3);
    mpBreakaway = std::make_unique<Recorder>(BREAKAWAY_UPDATE, 3);
    for (int car = 0; car < kCarCount; ++car) {
      mDistance[car] = 2000.0f - 50.0f * static_cast<float>(car);
      mLaps[car] = 1;
    }
  }
  void TearDown() override {
    mpOvertakes.reset();
    mpFinal.reset();
    mpBreakaway.reset();
    DirectorTest::TearDown();
  }
  // One tick with the cars at mDistance / mLaps.
  void Step() {
    CarTrackDistancesRecord r{};
    for (int car = 0; car < kCarCount; ++car) {
      r.mTrackDistance[car] = mDistance[car];
      r.mLaps[car] = mLaps[car];
      mWorld.mDistance[car] = mDistance[car];
    }
    r.mTrackLength = mWorld.mTrackLength;
    gpMessageChains->ExecuteChain(CAR_TRACK_DISTANCES, &r);
    Tick();
  }
  // Past the start: the remark steps run and a split of index 1 has been seen.
  void StartRace() {
    Step();
    Step();
    SendWords(SPLIT_DIFFERENCE_INFO, {9, 30000, 1, 0, 0, 0});
    Step();
    ASSERT_EQ(mpDirector->mFormation.raceRunning, 1);
    mpRequests->Clear();
  }
  float mDistance[kCarCount];
  int32_t mLaps[kCarCount];
  // Chained after the fixture empties the chains.
  std::unique_ptr<Recorder> mpOvertakes, mpFinal, mpBreakaway;
};

TEST_F(MonitorTest, RemarksBeginOnTheThirdTickWithALeaderLapCount) {
  Step();
  EXPECT_EQ(mpDirector->mFormation.startFlags, 1);
  Step();
  EXPECT_EQ(mpDirector->mFormation.startFlags, 3);
  mLaps[0] = -1;  // (the bits no longer change once the remarks run)
  Step();
  EXPECT_EQ(mpDirector->mFormation.startFlags, 3);
}

TEST_F(MonitorTest, ALappedCarJustAheadOfTheLeaderIsLastOnTheRoad) {
  mDistance[21] = 2010.0f;  // on the road just ahead of the leader, a lap down
  mLaps[21] = 0;
  Step();
  const CFormationMonitor& m = mpDirector->mFormation;
  EXPECT_EQ(m.roadOrder[0].mCar, 0);
  EXPECT_EQ(m.roadOrder[21].mCar, 21);
  EXPECT_EQ(m.raceOrder[21].mCar, 21);
  // Its gap is the road distance back to the leader; the entry before it wraps by the lap.
  EXPECT_FLOAT_EQ(m.roadOrder[21].mGap, 10.0f);
  EXPECT_FLOAT_EQ(m.roadOrder[20].mGap, (2000.0f - 50.0f * 20.0f) - 2010.0f + 3000.0f);
  EXPECT_EQ(m.CarBehindPlayer(), 1);
}

TEST_F(MonitorTest, AnAttackForTheTopThreeOpensAndIsCompletedOrRetargeted) {
  for (bool retarget : {false, true}) {
    SCOPED_TRACE(retarget);
    mpDirector->ReInit();
    mpOvertakes->mRecords.clear();
    // Player (car 0) fourth, closing on car 3.
    mDistance[1] = 2100.0f, mDistance[2] = 2050.0f, mDistance[3] = 1911.0f, mDistance[0] = 1900.0f;
    StartRace();
    mDistance[3] = 1910.0f;  // 10 m, closing
    Step();
    ASSERT_EQ(mpOvertakes->Count(), 1);
    EXPECT_EQ(mpOvertakes->mRecords[0], (std::vector<int32_t>{1, 0, 3}));
    mDistance[0] = 2060.0f;  // past cars 3 and 2: second
    if (retarget) mDistance[1] = 2065.0f;
    Step();
    ASSERT_EQ(mpOvertakes->Count(), 2);
    if (retarget)
      EXPECT_EQ(mpOvertakes->mRecords[1], (std::vector<int32_t>{2, 1, 1}));
    else
      EXPECT_EQ(mpOvertakes->mRecords[1], (std::vector<int32_t>{3, 1, 3}));
    for (int car = 0; car < kCarCount; ++car) mDistance[car] = 2000.0f - 50.0f * static_cast<float>(car);
  }
}

TEST_F(MonitorTest, TheLeaderGetsNoAttackMessages) {
  StartRace();
  for (int i = 0; i < 5; ++i) {
    mDistance[1] += 45.0f;  // the second car closes right up
    Step();
  }
  EXPECT_EQ(mpOvertakes->Count(), 0);
  EXPECT_EQ(mpFinal->Count(), 0);
}

TEST_F(MonitorTest, TheFinalStraightIsAnnouncedAndWithdrawn) {
  mLaps[0] = 10;  // the race length
  mDistance[0] = 2600.0f;
  StartRace();
  ASSERT_EQ(mpFinal->Count(), 1);
  EXPECT_EQ(mpFinal->mRecords[0], (std::vector<int32_t>{5, 0, -1}));
  mDistance[0] = 100.0f;  // seventh or lower
  mLaps[0] = 1;
  Step();
  ASSERT_EQ(mpFinal->Count(), 2);
  EXPECT_EQ(mpFinal->mRecords[1][0], 7);
}

TEST_F(MonitorTest, OnlyTheBreakawayUpdateIsSentWhenTheGameTypeHasNoRaceCommentary) {
  for (uint8_t type : {1, 4, 5, 6, 7}) {
    mSettings.mGameType = type;
    mpDirector->ReInit();
    EXPECT_EQ(mpDirector->mFormation.raceCommentary, 0) << int(type);
  }
  mLaps[0] = 10;
  mDistance[0] = 2600.0f;
  mDistance[3] = 1911.0f;
  StartRace();
  SendWords(SPLIT_DIFFERENCE_INFO, {0, 31000, 0, 0, 0, 0});
  Step();
  EXPECT_EQ(mpFinal->Count(), 0);
  EXPECT_EQ(mpOvertakes->Count(), 0);
  EXPECT_GE(mpBreakaway->Count(), 2);
  EXPECT_EQ(mpBreakaway->mRecords.back(), (std::vector<int32_t>{14, 0, -1}));
}

TEST_F(MonitorTest, ThePlayerTakingTheLeadSilencesTheTick) {
  mDistance[0] = 1990.0f;
  mDistance[1] = 2000.0f;
  StartRace();
  mDistance[0] = 2005.0f;
  Step();
  EXPECT_EQ(tickPriority, 25);
  EXPECT_TRUE(mpRequests->mRequests.empty());
}

TEST_F(MonitorTest, TheOldLeaderBeingThePlayerIsSaidEvenFromThePitLane) {
  mWorld.mInPitLane[0] = true;
  StartRace();
  mDistance[1] = 2010.0f;
  Step();
  ASSERT_EQ(mpRequests->Phrases(), (std::vector<int32_t>{20}));
  EXPECT_EQ(mpRequests->mRequests[0].mDriver, 1);
  EXPECT_EQ(mpRequests->mRequests[0].mDriverFirstName, 1);  // car 1 is the team-mate
}

TEST_F(MonitorTest, AnOvertakeByThePlayerIntoSecondWhileYellowIsSaidClaimsNothing) {
  mDistance[2] = 2100.0f;  // the leader
  mDistance[0] = 1940.0f;  // third, behind car 1
  StartRace();
  mpDirector->mQrnFlags.yellowSaid = 1;
  mDistance[0] = 1960.0f;  // past car 1: second
  Step();
  EXPECT_FALSE(mpRequests->Has(277));
  mpDirector->mQrnFlags.yellowSaid = 0;
  mDistance[1] = 1980.0f;
  Step();
  mDistance[0] = 1990.0f;
  Step();
  EXPECT_TRUE(mpRequests->Has(277));
}

TEST_F(MonitorTest, ABattleRemarkIsDroppedWhileThePlayerIsInThePitLane) {
  for (bool pitLane : {true, false}) {
    SCOPED_TRACE(pitLane);
    mpDirector->ReInit();
    mpRequests->Clear();
    mWorld.mInPitLane[0] = pitLane;
    mDistance[1] = 1490.0f;
    mDistance[5] = 1527.0f;
    StartRace();
    mDistance[1] = 1520.0f;  // the team-mate closes up behind car 5 and stays there
    for (int i = 0; i < 50; ++i) Step();
    EXPECT_EQ(mpRequests->Has(316), !pitLane);
  }
}

TEST_F(MonitorTest, LapRemarksInGrandPrixAndTeamMateChallengeModes) {
  mDistance[1] = 900.0f;  // the team-mate well behind
  StartRace();
  SendWords(LAP_COMPLETED, {0, 3, 90000, 0});
  Step();
  EXPECT_TRUE(mpRequests->Has(205));
  EXPECT_TRUE(mpRequests->Has(255));
  mpRequests->Clear();
  mpDirector->mSaidFlags[205] = mpDirector->mSaidFlags[255] = 0;
  SendWords(LAP_COMPLETED, {0, 4, 90000, 0});  // same place: nothing in a grand prix
  Step();
  EXPECT_TRUE(mpRequests->mRequests.empty());
  mWorld.mGameplayMode = kModeTeamMateChallenge;
  SendWords(LAP_COMPLETED, {0, 5, 90000, 0});
  Step();
  ASSERT_EQ(mpRequests->mRequests.size(), 2u);
  EXPECT_EQ(mpRequests->mRequests[0].mPhraseId, 205);
  EXPECT_EQ(mpRequests->mRequests[1].mPhraseId, 331);  // far behind, laps left
  EXPECT_EQ(mpRequests->mRequests[1].mNumber, 5);
}

TEST_F(MonitorTest, ATeamMateTwoLapsDownGetsTheLapsApartGap) {
  mLaps[1] = -1;
  mDistance[1] = 1700.0f;
  StartRace();
  SendWords(LAP_COMPLETED, {0, 3, 90000, 0});
  Step();
  const CommentaryRequest* report = mpRequests->Find(255);
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->mGap, 16);
  EXPECT_EQ(report->mDriver, 1);
}

TEST_F(MonitorTest, NothingIsSaidWhileAReplayPlays) {
  mWorld.mReplayMode = 2;
  for (int i = 0; i < 4; ++i) Step();
  mDistance[1] = 2010.0f;
  Step();
  EXPECT_TRUE(mpRequests->mRequests.empty());
  EXPECT_EQ(mpDirector->mFormation.startFlags, 0);
}

}  // namespace
}  // namespace commtest
