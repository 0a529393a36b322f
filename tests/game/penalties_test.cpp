// The penalty referee's timelines: pit-lane speeding, speeding and overtaking under yellow flags,
// short cuts, serving a stop-go, ignoring one (black flag), finishing with one (25 seconds), and
// the wrong-way pit entry.
#include <gtest/gtest.h>

#include <vector>

#include "core/messages.h"
#include "game/rules/flags.h"
#include "game/rules/interactive_pits.h"
#include "game/rules/penalties.h"
#include "game/rules/split_records.h"
#include "game/settings_access.h"
#include "tests/game/rules_test_support.h"
#include "tests/support/message_capture.h"

namespace {

using rulestest::RulesFixture;
using testsupport::Capture;

// Turns km/h into m/s: 215 km/h becomes about 59.7.
constexpr float kKmh = 1.0f / 3.6f;

// Feeds the referee with messages and reads its verdicts from the messages it sends back. Settings
// and mode are written before Init, and the pit state, a global, is cleared at both ends so that
// no excess speed carries over to another test.
class PenaltiesTest : public RulesFixture {
 public:
  void SetUp() override {
    RulesFixture::SetUp();
    Set<int32_t>("SessionType", 5);
    Set<uint8_t>("Penalties", 1);
    Set<uint8_t>("RaceLength", 20);
    Set<int32_t>("IPS", 0);
    Mode(GAMEPLAYMODE_SINGLEGP, {0});
    InteractivePitState = {};
    mManager.Init();
    CarType(0, 1);
    for (int car = 1; car < kCarCount; ++car) CarType(car, -1);
    Clock(mClock);
  }
  void TearDown() override {
    mManager.Clean();
    InteractivePitState = {};
    RulesFixture::TearDown();
  }
  // The clock moves on after Update, so an update judges the time set by the previous step. A
  // message sent between two steps is judged by the next one.
  void Step(int32_t ms = 42) {
    Distances(mTrack);
    mManager.Update();
    mClock += ms;
    Clock(mClock);
  }
  // Covers the track from start to end with one flag. Speeding does not count until the clock has
  // passed raisedUntil, so a test that passes mClock - 1 gets a flag that counts at once.
  void Yellow(int16_t type, int32_t start, int32_t end, int32_t raisedUntil) {
    FlagCoverage c{};
    c.mCount = 1;
    c.mEntries[0] = FlagEntry{type, 5, start, end, raisedUntil + 4000, raisedUntil};
    Send(FLAG_COVERAGE_UPDATED, &c);
  }
  // Returns a copy, so call it again after each step to see new penalties.
  std::vector<PenaltyRecord> StopGos() const {
    std::vector<PenaltyRecord> out;
    for (const PenaltyRecord& p : mStopGos.mRecords) out.push_back(p);
    return out;
  }

  CPENALTY_MANAGER mManager;
  Track mTrack;
  int32_t mClock = 30000;
  // The captures listen from construction and collect over the whole test. Tests that loop over
  // rows have to clear the records themselves.
  Capture<PenaltyRecord> mStopGos{ADMINISTER_STOP_GO_PENALTY};
  Capture<EventOccuredRecord> mEvents{EVENT_OCCURED};
};

TEST_F(PenaltiesTest, PitLaneSpeedingAboveTheToleranceGivesOneStopGoAtTheExit) {
  struct Row {
    float mExcess;
    // An excess of 2.0 is tolerated and 2.5 is not, which places the tolerance between them.
    size_t mStopGos;
  } rows[] = {{2.0f, 0}, {2.5f, 1}};
  for (const Row& r : rows) {
    // Without the reset, a stop-go left outstanding by one row would suppress the penalty of the
    // next.
    mManager.Reset();
    CarType(0, 1);
    mStopGos.mRecords.clear();
    Laps(0, 4);
    InteractivePitState.mSpeedLimitExcess = r.mExcess;  // recorded at the speed-limit line
    Split(0, kSplitKindPitExit);
    Step();
    ASSERT_EQ(StopGos().size(), r.mStopGos) << r.mExcess;
    if (r.mStopGos) {
      EXPECT_EQ(StopGos()[0].mCar, 0);
      EXPECT_EQ(StopGos()[0].mReason, kStopGoPitSpeeding);
      EXPECT_EQ(StopGos()[0].mLap, 4);
      EXPECT_EQ(mManager.StopGoLap(0), 4);
      // None while it is outstanding.
      Split(0, kSplitKindPitExit);
      Step();
      EXPECT_EQ(StopGos().size(), 1u);
    }
  }
}

TEST_F(PenaltiesTest, SpeedingUnderYellowCountsOnceTheFlagHasBeenOutThreeSeconds) {
  struct Row {
    int16_t mType;
    float mKmh;
    // 200 km/h passes under a single yellow but is penalised under a double one, so the single
    // limit lies between 200 and 215 and the double limit below 200.
    bool mPenalised;
  } rows[] = {{FLAG_YELLOW, 215.0f, true}, {FLAG_YELLOW, 200.0f, false}, {FLAG_DOUBLE_YELLOW, 200.0f, true}};
  for (const Row& r : rows) {
    mManager.Reset();
    mStopGos.mRecords.clear();
    mTrack.mDistance[0] = 1000.0f;
    // The other cars stay far outside the flagged stretch of 800 to 1300, so car 0 cannot pass
    // anyone and only its speed is judged.
    for (int car = 1; car < kCarCount; ++car) mTrack.mDistance[car] = 3000.0f + static_cast<float>(car);
    CarAt(0, r.mKmh * kKmh);
    const int32_t raisedUntil = mClock + 3000;
    // Six steps of 500 ms bring the clock exactly to raisedUntil, but the last of their updates
    // still ran 500 ms before it, so no penalty is due yet.
    for (int32_t t = 0; t < 3000; t += 500) {
      Yellow(r.mType, 800, 1300, raisedUntil);
      Step(500);
    }
    EXPECT_TRUE(StopGos().empty()) << r.mKmh;
    Yellow(r.mType, 800, 1300, raisedUntil);
    // The first update runs exactly at raisedUntil and the second 42 ms later, clearly past it.
    // The count of one also shows that the second adds no further penalty.
    Step();
    Step();
    ASSERT_EQ(StopGos().size(), r.mPenalised ? 1u : 0u) << r.mType << " " << r.mKmh;
    if (r.mPenalised) EXPECT_EQ(StopGos()[0].mReason, kStopGoYellowSpeeding);
  }
}

TEST_F(PenaltiesTest, OvertakingUnderYellowAndShortCuts) {
  for (int car = 1; car < kCarCount; ++car) mTrack.mDistance[car] = 3000.0f + static_cast<float>(car);
  mTrack.mDistance[0] = 1000.0f;
  mTrack.mDistance[5] = 1010.0f;  // directly ahead
  // 150 km/h is below the speed that passes under a single yellow, so a stop-go here can only come
  // from overtaking.
  CarAt(0, 150.0f * kKmh);
  Yellow(FLAG_YELLOW, 800, 1300, mClock - 1);
  // Gives the referee an order with car 5 ahead, against which the later pass can be seen. Being
  // behind costs nothing.
  Step();
  EXPECT_TRUE(StopGos().empty());
  mTrack.mDistance[0] = 1020.0f;  // past car 5
  Yellow(FLAG_YELLOW, 800, 1300, mClock - 1);
  Step();
  ASSERT_EQ(StopGos().size(), 1u);
  EXPECT_EQ(StopGos()[0].mReason, kStopGoYellowOvertaking);
  // A short cut, once the first stop-go is served.
  SendWords(ADMINISTERED_STOP_GO_PENALTY, 0, 0);
  Step();
  // -1 means that no stop-go is outstanding. The short cut below could not earn one otherwise.
  EXPECT_EQ(mManager.StopGoLap(0), -1);
  Split(0, 6);
  Step();
  Step();
  ASSERT_EQ(StopGos().size(), 2u);
  EXPECT_EQ(StopGos()[1].mReason, kStopGoShortCut);
}

TEST_F(PenaltiesTest, AnIgnoredStopGoBlackFlagsAfterThreeLaps) {
  Laps(0, 5);
  // The test sends the order itself instead of staging an offence. The referee takes up the
  // stop-go from this message, given on lap 5.
  SendWords(ADMINISTER_STOP_GO_PENALTY, 0, 0, 5);
  // Laps 6 to 8 are one to three laps after the order and are still allowed. Lap 9, the fourth,
  // brings the black flag and drops the stop-go.
  for (int32_t laps : {6, 7, 8}) {
    Laps(0, laps);
    Split(0, 1);
    Step();
  }
  EXPECT_TRUE(mEvents.mRecords.empty());
  Laps(0, 9);
  Step();  // the tick's final check sees it as well
  ASSERT_EQ(mEvents.mRecords.size(), 1u);
  EXPECT_EQ(mEvents.mRecords[0].mCode, EVENT_STOP_GO_IGNORED);
  EXPECT_EQ(mEvents.mRecords[0].mCar, 0);
  EXPECT_EQ(mManager.StopGoLap(0), -1);
}

TEST_F(PenaltiesTest, FinishingWithAStopGoOutstandingCostsTwentyFiveSeconds) {
  Set<uint8_t>("RaceLength", 8);
  Laps(0, 6);
  InteractivePitState.mSpeedLimitExcess = 10.0f;
  Split(0, kSplitKindPitExit);
  Step();
  ASSERT_EQ(StopGos().size(), 1u);
  Capture<PenaltyRecord> timePenalty(ADMINISTER_25SEC_PENALTY);
  Laps(0, 8);  // no black flag on the last laps
  Step();
  EXPECT_TRUE(mEvents.mRecords.empty());
  // Lap 8 of 8 is already reported, and this split lets the referee judge the finish with the
  // stop-go from lap 6 still unserved.
  Split(0, 0);
  Step();
  ASSERT_EQ(timePenalty.mRecords.size(), 1u);
  EXPECT_EQ(timePenalty.mRecords[0].mCar, 0);
  EXPECT_EQ(timePenalty.mRecords[0].mReason, kStopGoPitSpeeding);
  EXPECT_EQ(mManager.mTimePenalty, 1);
  EXPECT_EQ(TimePenaltyCount, 1);
  // The notice runs on the kernel's clock in seconds, not on mClock in milliseconds. The
  // comparison relies on the kernel time not having moved since the update.
  EXPECT_FLOAT_EQ(mManager.mNoticeDeadline, Kernel::GetTime(kKernelTaskNone) + 5.0f);
  EXPECT_NE(mManager.StopGoLap(0), -1);  // the stop-go stays outstanding
}

TEST_F(PenaltiesTest, WithoutTrackedPlayersOnlyPitRulesApply) {
  Mode(GAMEPLAYMODE_QUICKRACE, {0});
  // The mode changed after Init, so the reset makes the referee count its tracked players again,
  // now none.
  mManager.Reset();
  CarType(0, 1);
  EXPECT_EQ(mManager.mTrackedPlayers, 0);
  mTrack.mDistance[0] = 1000.0f;
  CarAt(0, 250.0f * kKmh);
  // 250 km/h under a double yellow and the short-cut split would both be penalised with a tracked
  // player. Here neither is, while the pit-lane excess of 5 still is.
  Yellow(FLAG_DOUBLE_YELLOW, 800, 1300, mClock - 1);
  Split(0, 6);
  Step();
  Step();
  EXPECT_TRUE(StopGos().empty());
  InteractivePitState.mSpeedLimitExcess = 5.0f;
  Split(0, kSplitKindPitExit);
  Step();
  EXPECT_EQ(StopGos().size(), 1u);
}

TEST_F(PenaltiesTest, AWrongWayPitEntryBlackFlagsTheSingleHumanDriverEvenWithoutPenalties) {
  Set<uint8_t>("Penalties", 0);
  Split(7, kSplitKindPitExit, 1);  // a computer car backwards over the exit line: not judged
  // Both backward crossings fall in the same tick, so the single event for car 0 shows that car 7
  // was passed over.
  Split(0, kSplitKindPitExit, 1);
  Step();
  ASSERT_EQ(mEvents.mRecords.size(), 1u);
  EXPECT_EQ(mEvents.mRecords[0].mCode, EVENT_BLACK_FLAG);
  EXPECT_EQ(mEvents.mRecords[0].mCar, 0);
  EXPECT_EQ(DisqualifiedCars[0], 1);
  EXPECT_EQ(DisqualifiedCars[7], 0);
  // A further step must not repeat the black flag.
  Step();
  EXPECT_EQ(mEvents.mRecords.size(), 1u);
}

TEST_F(PenaltiesTest, OutOfThePitLaneTheInteractiveStopIsArmedAgain) {
  Set<int32_t>("IPS", 1);
  mManager.Reset();
  CarType(0, 1);
  // Switches the stop off by hand. It has to stay off while the car is in the pit lane and come
  // back on only once the car is out, with the IPS setting still 1.
  SetInteractivePitStop(0);
  InPitLane(0, true);
  Step();
  EXPECT_EQ(InteractivePitStopSwitch, 0);
  InPitLane(0, false);
  Step();
  EXPECT_EQ(InteractivePitStopSwitch, 1);
  EXPECT_EQ(SettingS32("IPS", 0), 1);
}

}  // namespace
