// Qualifying: the classification from personal bests (ties, deletions, the lap limit), the grid it
// builds (the back of the grid, the 107% flag, the 2001 grid, the team duel), the garage return
// after lap 11, the computer cars' times and the states from the intro to the results.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "core/car_messages.h"
#include "core/session_messages.h"
#include "game/circuit_info.h"
#include "game/gameplay_modes.h"
#include "game/sessions/qualify.h"
#include "input/local_input_record.h"
#include "tests/game/game_test_support.h"

namespace {

using gametest::Key;
using gametest::MessageRecorder;

class QualifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mSavedPositions = gpQualifyPositions;
    mSavedSession = Key<int32_t>("SessionType");
    mSavedRound = Key<int32_t>("RoundNumber");
    mSavedPenalties = Key<uint8_t>("Penalties");
    mSavedGrid = Key<uint8_t>("2001Grid");
    mSavedPlayer = Key<int32_t>("PlayerDriverNums");
    Key<int32_t>("SessionType") = 3;
    Key<int32_t>("RoundNumber") = 5;
    Key<uint8_t>("Penalties") = 0;
    Key<uint8_t>("2001Grid") = 0;
    Key<int32_t>("PlayerDriverNums") = kPlayer;
    Key<uint8_t>("PlayerCount") = 1;
    mQ = std::make_unique<Qualify>();
    mQ->Init();
  }
  void TearDown() override {
    mQ->Clean();
    mQ.reset();
    gpQualifyPositions = mSavedPositions;
    Key<int32_t>("SessionType") = mSavedSession;
    Key<int32_t>("RoundNumber") = mSavedRound;
    Key<uint8_t>("Penalties") = mSavedPenalties;
    Key<uint8_t>("2001Grid") = mSavedGrid;
    Key<int32_t>("PlayerDriverNums") = mSavedPlayer;
    SetGameplayMode(0);
  }
  // A personal best of the session clock's layout; returns the not-counted answer.
  int32_t Best(int32_t car, int32_t time, int32_t lap = 2, int32_t shortCut = 0, int32_t inLap = 0,
               int32_t outLap = 0) {
    int32_t r[10] = {car, 0, 0, time, shortCut, inLap, outLap, lap, 0, 0};
    gpMessageChains->ExecuteChain(PERSONAL_FASTEST_LAP, r);
    return r[8];
  }
  void Lap(int32_t car, int32_t lap) {
    int32_t r[4] = {car, lap, 90000, 0};
    gpMessageChains->ExecuteChain(LAP_COMPLETED, r);
  }
  QualifyGridRecord Grid() {
    MessageRecorder r({{QUALIFY_GRID, 34}});
    mQ->BuildGrid(0);
    QualifyGridRecord g;
    std::memcpy(&g, r.Of(QUALIFY_GRID).back().mWords.data(), sizeof g);
    return g;
  }
  void At(int32_t now) {
    ClockSinceResetRecord sent{now};
    SendRecord(CLOCK_SINCE_REINIT, sent);
    mQ->Update();
  }
  static void Select() {
    LocalInputRecord r{};
    r.mMenuPress28 = 1;
    gpMessageChains->ExecuteChain(LOCAL_INPUT_DATA_UPDATED, &r);
  }

  static constexpr int32_t kPlayer = 8;
  std::unique_ptr<Qualify> mQ;
  QualifyPositionEntry* mSavedPositions = nullptr;
  int32_t mSavedSession = 0, mSavedRound = 0, mSavedPlayer = 0;
  uint8_t mSavedPenalties = 0, mSavedGrid = 0;
};

TEST_F(QualifyTest, EqualTimesGiveTheLowerCarTheBetterPlace) {
  Best(5, 80000);
  Best(3, 80000);
  Best(9, 79000);
  EXPECT_EQ(mQ->mPositions[9].mGridPosition, 1);
  EXPECT_EQ(mQ->mPositions[3].mGridPosition, 2);
  EXPECT_EQ(mQ->mPositions[5].mGridPosition, 3);
  EXPECT_EQ(mQ->mPositions[0].mGridPosition, 0);  // no lap: not classified
  // A slower lap replaces the best as it is (the clock only reports improvements).
  EXPECT_EQ(mQ->mPositions[5].mPreviousBestLap, 0u);
}

TEST_F(QualifyTest, UnclassifiedAndDisqualifiedCarsStartAtTheBackInCarOrder) {
  Best(12, 81000);
  Best(2, 80000);
  Best(20, 82000);
  int32_t event[2] = {kEventDisqualified, 2};
  gpMessageChains->ExecuteChain(EVENT_OCCURED, event);
  EXPECT_EQ(DisqualifiedCars[2], 1);
  const QualifyGridRecord g = Grid();
  EXPECT_EQ(g.mCars[0], 12);
  EXPECT_EQ(g.mCars[1], 20);
  // Then every car without a time, the disqualified car among them, by car index.
  const uint8_t back[] = {0, 1, 2, 3, 4, 5};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(g.mCars[2 + i], back[i]) << i;
  EXPECT_EQ(g.mTimes[2], 0u);
  EXPECT_EQ(mQ->mPositions[2].mBestLap, 0u);  // the disqualified car lost its time
  // Every car holds exactly one slot.
  bool seen[kCarCount] = {};
  for (uint8_t car : g.mCars) {
    ASSERT_LT(car, kCarCount);
    EXPECT_FALSE(seen[car]) << int(car);
    seen[car] = true;
  }
}

TEST_F(QualifyTest, ATimeOfExactly107PercentOfPoleIsNotSlow) {
  Best(1, 100000);
  Best(2, 107000);
  Best(3, 107001);
  const QualifyGridRecord g = Grid();
  EXPECT_EQ(g.mSlow[0], 0);
  EXPECT_EQ(g.mSlow[1], 0);
  EXPECT_EQ(g.mSlow[2], 1);
  EXPECT_EQ(g.mSlow[3], 1);  // no time at all
}

TEST_F(QualifyTest, LapDeletionsAndTheLapLimit) {
  Key<uint8_t>("Penalties") = 1;
  MessageRecorder r({{ADMINISTER_LAP_DELETION, 3}, {EVENT_OCCURED, 2}});
  EXPECT_EQ(Best(4, 70000, 3, 1), 1);  // an infringement lap is deleted
  ASSERT_EQ(r.Count(ADMINISTER_LAP_DELETION), 1);
  EXPECT_EQ(r.Of(ADMINISTER_LAP_DELETION)[0].mWords, (std::vector<int32_t>{4, 0, 3}));
  EXPECT_EQ(Best(4, 70000, 4, 1, 1), 1);     // an in-lap is never counted
  EXPECT_EQ(Best(4, 70000, 4, 0, 0, 1), 1);  // nor an out-lap
  EXPECT_EQ(Best(4, 70000, 13), 1);          // too many laps: black flag, nothing sent
  EXPECT_EQ(r.Count(ADMINISTER_LAP_DELETION), 1);
  EXPECT_EQ(mQ->mPositions[4].mBestLap, 0u);
  EXPECT_EQ(Best(4, 71000, 12), 0);
  EXPECT_EQ(mQ->mPositions[4].mBestLap, 71000u);
  // The thirteenth lap on track disqualifies, with a deletion of kind 1 when penalties are on.
  Lap(6, 13);
  EXPECT_EQ(r.Of(ADMINISTER_LAP_DELETION).back().mWords, (std::vector<int32_t>{6, 1, 13}));
  EXPECT_EQ(r.Of(EVENT_OCCURED).back().mWords, (std::vector<int32_t>{kEventDisqualified, 6}));
  EXPECT_EQ(mQ->mDisqualified[6], 1);
  Key<uint8_t>("Penalties") = 0;
  Lap(7, 14);
  EXPECT_EQ(r.Count(ADMINISTER_LAP_DELETION), 2);
  EXPECT_EQ(mQ->mDisqualified[7], 1);
  EXPECT_EQ(mQ->mLaps[7], 0);  // the lap count is not stored
}

TEST_F(QualifyTest, OtherSessionsRecordsAreIgnored) {
  Key<int32_t>("SessionType") = 5;
  Best(4, 70000);
  Lap(4, 13);
  EXPECT_EQ(mQ->mPositions[4].mBestLap, 0u);
  EXPECT_EQ(mQ->mDisqualified[4], 0);
}

TEST_F(QualifyTest, LapElevenSendsOnlyThePlayersCarToItsGarage) {
  mQ->Start();
  Select();
  At(100);  // intro -> running
  ASSERT_EQ(mQ->mState, kQualifyRunning);
  MessageRecorder r({{TELEPORT_TO_GARAGE, 1}});
  Lap(kPlayer, 11);
  Lap(3, 11);
  EXPECT_EQ(r.Count(TELEPORT_TO_GARAGE), 0);  // the handler only marks
  At(141);
  ASSERT_EQ(r.Count(TELEPORT_TO_GARAGE), 1);
  EXPECT_EQ(r.Of(TELEPORT_TO_GARAGE)[0].mWords[0], kPlayer);
  At(182);
  EXPECT_EQ(r.Count(TELEPORT_TO_GARAGE), 1);
}

TEST_F(QualifyTest, The2001GridHasRowsForRoundsOneToSeventeenOnly) {
  Key<uint8_t>("2001Grid") = 1;
  Best(10, 70000);
  Best(11, 71000);
  QualifyGridRecord g = Grid();
  for (int i = 0; i < kCarCount; ++i) EXPECT_EQ(g.mCars[i], kGrid2001[4][i]) << i;
  EXPECT_EQ(g.mTimes[0], 70000u);  // the times stay those of the slots
  EXPECT_EQ(g.mInResults, 0);
  // Round 0 has no row: it qualifies on its own times rather than reading before the table.
  Key<int32_t>("RoundNumber") = 0;
  g = Grid();
  EXPECT_EQ(g.mCars[0], 10);
  EXPECT_EQ(g.mCars[1], 11);
}

TEST_F(QualifyTest, TheTeamDuelPutsTheTeamMateOnItsStartPosition) {
  SetGameplayMode(GAMEPLAYMODE_TEAMDUAL);
  const int32_t mate = GetTeamMateCarNumber();
  ASSERT_GE(mate, 0);
  for (int32_t c = 0; c < kCarCount; ++c) Best(c, 70000 + 100 * c);
  Key<uint8_t>("TeamDualStartPos") = 20;
  QualifyGridRecord g = Grid();
  EXPECT_EQ(g.mCars[20], mate);
  EXPECT_EQ(g.mCars[mate], 20);  // swapped with the car that held the place
  // Already there: no change.
  const QualifyGridRecord again = Grid();
  EXPECT_EQ(std::memcmp(g.mCars, again.mCars, sizeof g.mCars), 0);
}

TEST_F(QualifyTest, ComputerCarsGetReferenceTimesWithTheSeed) {
  mQ->mSeed = 0;
  mQ->CompleteTimes();
  uint32_t seed = 0;
  for (int32_t c = 0; c < kCarCount; ++c) {
    if (c == kPlayer) {
      EXPECT_EQ(mQ->mPositions[c].mBestLap, 0u);
      continue;
    }
    const RosterRecord* r = LineupRecordOf(c);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(mQ->mPositions[c].mBestLap, static_cast<uint32_t>(r->mReferenceTime) + (seed & 255u)) << c;
    seed = Qualify::NextSeed(seed);
  }
  EXPECT_EQ(mQ->mSeed, seed);
}

TEST_F(QualifyTest, TheSeedStep) {
  // x = seed + 75467663; y = (3x - 1) ^ (x >> 2); seed = y with its halves swapped.
  const uint32_t x = 75467663u;
  const uint32_t y = (3u * x - 1u) ^ (x >> 2);
  EXPECT_EQ(Qualify::NextSeed(0), (y << 16) | (y >> 16));
}

TEST_F(QualifyTest, FromTheIntroToTheResultsAndTheEndMenu) {
  MessageRecorder r({{INFO_PANEL_GENERATED, 4}, {START_OF_SESSION, 0}, {QUALIFY_GRID, 34}, {FREEZE_TIME, 0}});
  mQ->Start();
  At(100);
  EXPECT_EQ(r.Of(INFO_PANEL_GENERATED).back().mWords, (std::vector<int32_t>{8, 237, 236, 0}));
  Select();
  At(141);
  EXPECT_EQ(mQ->mState, kQualifyRunning);
  At(1100);
  At(1141);
  At(1182);
  EXPECT_EQ(r.Count(START_OF_SESSION), 1);
  Best(3, 80000);
  gpMessageChains->ExecuteChain(READY_TO_ADVANCE_TO_NEXT_SESSION, nullptr);
  r.Clear();
  At(1223);
  EXPECT_EQ(mQ->mState, kQualifyResults);
  EXPECT_EQ(r.Count(FREEZE_TIME), 1);
  EXPECT_EQ(mQ->mClosed, 1);
  EXPECT_EQ(r.Of(INFO_PANEL_GENERATED).back().mWords[0], 5);  // the results panel
  const uint32_t filled = mQ->mPositions[4].mBestLap;         // the computer car's completed time
  EXPECT_NE(filled, 0u);
  Best(4, 70000);  // closed: no further classification
  EXPECT_EQ(mQ->mPositions[4].mBestLap, filled);
  const int grids = r.Count(QUALIFY_GRID);
  At(1264);
  EXPECT_GT(r.Count(QUALIFY_GRID), grids);  // re-sent while the results show
  Select();
  At(1305);
  EXPECT_EQ(mQ->mState, kQualifyEndMenu);
  EXPECT_EQ(EndMenuPage(EndMenuOwner::kQualify)->mSelection, kEndMenuWarmup);
}

}  // namespace
