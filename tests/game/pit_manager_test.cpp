// The pit manager: entry and exit of the pit lane, the decision table of a human car's visit,
// stop-go service, retirement at the entry line, the round-4 double entry line and the backfire.
#include <gtest/gtest.h>

#include <vector>

#include "core/car_messages.h"
#include "core/messages.h"
#include "game/game.h"
#include "game/rules/failures.h"
#include "game/rules/flags.h"
#include "game/rules/interactive_pits.h"
#include "game/rules/pit_manager.h"
#include "game/rules/split_records.h"
#include "game/settings_access.h"
#include "tests/game/rules_test_support.h"
#include "tests/support/message_capture.h"

namespace {

using rulestest::RulesFixture;
using testsupport::Capture;

// Stays at namespace scope because the mPlayEvent lambda set in SetUp captures nothing and can
// reach only globals. SetUp zeroes it, so each test counts from its own start.
int gBackfires = 0;

// Runs its own PitManager by sending it messages and split crossings and then calling Update. The
// penalty manager, in contrast, is the one the game holds, so its stop-go laps are saved before a
// test and put back afterwards.
class PitManagerTest : public RulesFixture {
 public:
  void SetUp() override {
    RulesFixture::SetUp();
    Set<int32_t>("SessionType", 5);
    Set<int32_t>("IPS", 1);
    Set<int32_t>("RoundNumber", 1);
    Set<uint8_t>("RaceLength", 20);
    Mode(GAMEPLAYMODE_SINGLEGP, {0});
    mPenalties = PeekGame()->mpPenaltyManager;
    for (int car = 0; car < kCarCount; ++car) mSavedStopGo[car] = mPenalties->mStopGoLap[car];
    // -1 stands for no stop-go pending, so a test that needs one must set a lap itself.
    for (int32_t& lap : mPenalties->mStopGoLap) lap = -1;
    gBackfires = 0;
    gPitManagerQueries.mHasSoundCategory = [](int32_t category) { return category == 0; };
    // The comparison adds 1 for event 227 and 0 for others, so other sounds leave the count alone.
    gPitManagerQueries.mPlayEvent = [](int32_t event, int32_t, const float*) { gBackfires += event == 227; };
    mManager.Init();
    // Type 1 makes car 0 the human car; the rest get -1, computer cars.
    CarType(0, 1);
    for (int car = 1; car < kCarCount; ++car) CarType(car, -1);
    InteractivePitStopSwitch = 1;
  }
  // The manager is cleaned while its query hooks and the penalty data are still in place; the base
  // fixture goes down last.
  void TearDown() override {
    mManager.Clean();
    for (int car = 0; car < kCarCount; ++car) mPenalties->mStopGoLap[car] = mSavedStopGo[car];
    gPitManagerQueries = {};
    RulesFixture::TearDown();
  }
  void Enter(int32_t car) {
    Split(car, kSplitKindPitEntry);
    mManager.Update();
  }
  // With additional set to 1 the car has a second exit line, and the ordinary one no longer ends
  // its visit.
  void Exit(int32_t car, int32_t kind = kSplitKindPitExit, int32_t additional = 0) {
    Split(car, kind, 0, additional);
    mManager.Update();
  }

  PitManager mManager;
  CPENALTY_MANAGER* mPenalties = nullptr;
  int32_t mSavedStopGo[kCarCount] = {};
  struct Served {
    int32_t mCar, mLap;
  };
  Capture<Served> mServed{ADMINISTERED_STOP_GO_PENALTY};
};

// Raw view of a CAR_TYPE_TRANSITION record: word 0 is the car, and word 3 is 1 on entry and 0 on
// exit.
struct Words4 {
  int32_t mWords[4];
};

// The rows turn on how many laps remain to serve a stop-go. Given on lap 3, it must be served at
// lap 6, while at lap 5 damage or a planned stop still comes first. At lap 20 of 20 there is no
// interactive stop.
TEST_F(PitManagerTest, AVisitOfTheHumanCarByTheDecisionTable) {
  struct Row {
    const char* mCase;
    int32_t mStopGoLap, mLaps, mSession;
    bool mDamage;
    int32_t mScheduled;
    int32_t mInteractive, mServed, mStopGoVisit;
  } rows[] = {
      {"no stop-go", -1, 5, 5, false, -1, 1, 0, 0},
      {"no stop-go in practice", -1, 5, 2, false, -1, 0, 0, 0},
      {"no stop-go in qualifying", -1, 5, 3, false, -1, 0, 0, 0},
      {"no stop-go in the warm-up", -1, 5, 4, false, -1, 0, 0, 0},
      {"last lap to serve it", 3, 6, 5, false, -1, 0, 1, 1},
      {"repairs first", 3, 5, 5, true, -1, 1, 0, 0},
      {"repairs, but no interactive stop in practice", 3, 5, 2, true, -1, 0, 0, 1},
      {"the planned stop", 3, 5, 5, false, 5, 1, 0, 0},
      {"came in early for it", 3, 4, 5, false, -1, 0, 1, 1},
      {"on the final lap", -1, 20, 5, false, -1, 0, 0, 0},
  };
  // Static so that the captureless lambda below can read it, while each row assigns a new value.
  static int32_t scheduled = -1;
  gPitManagerQueries.mScheduledPitLap = [] { return scheduled; };
  for (const Row& r : rows) {
    // The preceding row left car 0 in the lane, so the manager is reset before the car enters
    // again.
    mManager.Reset();
    mServed.mRecords.clear();
    Set<int32_t>("SessionType", r.mSession);
    mPenalties->mStopGoLap[0] = r.mStopGoLap;
    scheduled = r.mScheduled;
    Laps(0, r.mLaps);
    if (r.mDamage) {
      float damage[20] = {};  // word 0 the car (0), then the 19 values of the car damage record
      damage[5] = 0.75f;
      Send(CAR_DAMAGE_UPDATED, damage);
    }
    // No row expects -1, so the check passes only if the entry really wrote the switch.
    InteractivePitStopSwitch = -1;
    Enter(0);
    EXPECT_EQ(InteractivePitStopSwitch, r.mInteractive) << r.mCase;
    EXPECT_EQ(SettingS32("IPS", -1), r.mInteractive) << r.mCase;
    EXPECT_EQ(mServed.mRecords.size(), static_cast<size_t>(r.mServed)) << r.mCase;
    EXPECT_EQ(StopGoVisit[0], r.mStopGoVisit) << r.mCase;
    EXPECT_EQ(mManager.mPits[0].mState, kPitInLane) << r.mCase;
    // The repair mark is gone after entry even in the rows that sent damage.
    EXPECT_EQ(mManager.mNeedsRepair[0], 0) << r.mCase;
    // An entry may have set this to 0, which would otherwise carry over into the next row.
    Set<int32_t>("IPS", 1);
    PitIPSCopy = 1;
  }
}

TEST_F(PitManagerTest, ThroughThePitLaneWithItsMessages) {
  Capture<Words4> transitions(CAR_TYPE_TRANSITION);
  Capture<int32_t> inLane(CAR_IN_THE_PIT_LANE);
  Enter(7);
  ASSERT_EQ(transitions.mRecords.size(), 1u);
  EXPECT_EQ(transitions.mRecords[0].mWords[0], 7);
  EXPECT_EQ(transitions.mRecords[0].mWords[1], -1);
  EXPECT_EQ(transitions.mRecords[0].mWords[2], -1);
  EXPECT_EQ(transitions.mRecords[0].mWords[3], 1);
  // A computer car serves any stop-go by passing through.
  ASSERT_EQ(mServed.mRecords.size(), 1u);
  EXPECT_EQ(mServed.mRecords[0].mCar, 7);
  EXPECT_EQ(inLane.mRecords.size(), 1u);
  EXPECT_EQ(gBackfires, 1);
  mManager.Update();
  EXPECT_EQ(inLane.mRecords.size(), 2u);  // every tick while in the lane
  // This message only moves the car to the leaving state; crossing the exit line is what ends the
  // visit.
  SendWords(DRIVER_TO_LEAVE_PITS, 7);
  mManager.Update();
  EXPECT_EQ(mManager.mPits[7].mState, kPitLeaving);
  Exit(7);
  ASSERT_EQ(transitions.mRecords.size(), 2u);
  EXPECT_EQ(transitions.mRecords[1].mWords[1], -1);
  EXPECT_EQ(transitions.mRecords[1].mWords[2], -1);
  EXPECT_EQ(transitions.mRecords[1].mWords[3], 0);
  EXPECT_EQ(mManager.mPits[7].mState, kPitOnCircuit);
  const size_t lane = inLane.mRecords.size();
  mManager.Update();
  EXPECT_EQ(inLane.mRecords.size(), lane);
  // Backwards over a line, nothing.
  Split(3, kSplitKindPitEntry, 1);
  mManager.Update();
  EXPECT_EQ(mManager.mPits[3].mState, kPitOnCircuit);
}

TEST_F(PitManagerTest, AfterTheRaceIsDecidedTheHumanCarLeavesWithItsOwnMessage) {
  Enter(0);
  gGameplayModeState.mRaceFinished = 1;
  // Captured only after the entry, so that the entry's own transition is not counted.
  Capture<Words4> transitions(CAR_TYPE_TRANSITION);
  Capture<int32_t> left(PLAYER_CAR_LEFT_PITLANE);
  Exit(0);
  EXPECT_TRUE(transitions.mRecords.empty());
  ASSERT_EQ(left.mRecords.size(), 1u);
  EXPECT_EQ(left.mRecords[0], 0);
}

TEST_F(PitManagerTest, AHumanCarWithAnAdditionalExitLeavesAtThatLine) {
  Enter(0);
  Exit(0, kSplitKindPitExit, 1);
  EXPECT_EQ(mManager.mPits[0].mState, kPitInLane);
  Exit(0, kSplitKindAdditionalPitExit, 1);
  EXPECT_EQ(mManager.mPits[0].mState, kPitOnCircuit);
}

// Only an unrepaired gearbox or piston failure retires the car here. A retired car does not serve
// a stop-go, whereas one that carries on does, hence the opposite counts.
TEST_F(PitManagerTest, AnUnrepairableFailureRetiresTheCarAtTheEntryLine) {
  struct Row {
    int32_t mKind, mRepaired;
    bool mRetired;
  } rows[] = {{GEARBOX_FAILURE, 0, true},   {PISTON_FAILURE, 0, true},   {BRAKEDISC_FAILURE, 0, false},
              {PUNCTURE_FAILURE, 0, false}, {GEARBOX_FAILURE, 1, false}, {ENGINE_FAILURE, 0, false}};
  for (const Row& r : rows) {
    mManager.Reset();
    // Cleared by hand so that the failure of the preceding row cannot decide this one.
    mManager.mFailureKind[9] = 0;
    SendWords(CAR_FAILURE, 9, r.mKind, 0, 0, r.mRepaired);
    Capture<int32_t> retired(CAR_RETIRED);
    mServed.mRecords.clear();
    Enter(9);
    EXPECT_EQ(retired.mRecords.size(), r.mRetired ? 1u : 0u) << r.mKind << " " << r.mRepaired;
    EXPECT_EQ(mServed.mRecords.size(), r.mRetired ? 0u : 1u) << r.mKind;
  }
}

TEST_F(PitManagerTest, OnRoundFourTheSecondEntryCrossingOfAVisitChangesNothing) {
  Set<int32_t>("RoundNumber", 4);
  Laps(0, 2);
  Enter(0);
  EXPECT_EQ(gBackfires, 1);
  EXPECT_EQ(InteractivePitStopSwitch, 1);
  // 7 is neither of the values a decision writes, so a second decision would show.
  InteractivePitStopSwitch = 7;
  Enter(0);  // the second line of the same visit
  EXPECT_EQ(gBackfires, 1);
  EXPECT_EQ(InteractivePitStopSwitch, 7);  // no second decision
  // Leaving ends the visit, so the next entry counts as a new one and backfires again.
  Exit(0);
  Enter(0);
  EXPECT_EQ(gBackfires, 2);
}

// Both messages change the pit state without any line being crossed: the teleport puts the car in
// the lane and records its type, and the flying lap puts it back on the circuit.
TEST_F(PitManagerTest, FlyingLapsAndGarageTeleportsSetThePitState) {
  SendWords(TELEPORT_TO_GARAGE, 2);
  mManager.Update();
  EXPECT_EQ(mManager.mPits[2].mState, kPitInLane);
  EXPECT_EQ(mManager.mPits[2].mTypeAtEntry, -1);
  FlyingLapRecord flying{2, 0.0f, 0.0f};
  SendRecord(START_FLYING_LAP, flying);
  mManager.Update();
  EXPECT_EQ(mManager.mPits[2].mState, kPitOnCircuit);
}

}  // namespace
