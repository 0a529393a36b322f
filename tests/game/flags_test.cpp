// Marshal flags: event intake, raising and replacing flags, the wrap into the lap, the merge
// into published stretches, green flags behind yellows, expiry, blue flags, the chequered flag
// and the black flag with its disqualification.
#include <gtest/gtest.h>

#include <vector>

#include "core/messages.h"
#include "game/rules/flags.h"
#include "tests/game/rules_test_support.h"
#include "tests/support/message_capture.h"

namespace {

using rulestest::RulesFixture;
using testsupport::Capture;

// One published piece of track as the tests compare it: a flag type and a range in metres along
// the lap. The defaulted equality lets a test compare the whole result of an update, order
// included.
struct Stretch {
  int32_t mType, mStart, mEnd;
  bool operator==(const Stretch&) const = default;
};
// gtest finds this overload when it prints a mismatch, so a failed comparison shows types and
// ranges instead of raw bytes.
std::ostream& operator<<(std::ostream& o, const Stretch& s) {
  return o << "{" << s.mType << ", " << s.mStart << ", " << s.mEnd << "}";
}

// Drives the flag manager the way a tick does: Event queues codes by message, At places cars, and
// Step publishes the positions, runs one update and returns what came out. Event and At alone
// change no flags. The tests treat car 0 as the human car.
class FlagsTest : public RulesFixture {
 public:
  void SetUp() override {
    RulesFixture::SetUp();
    Set<int32_t>("SessionType", 5);
    Set<uint8_t>("RaceLength", 5);
    Set<uint8_t>("Flags", 1);
    Mode(GAMEPLAYMODE_SINGLEGP, {0});
    mManager.Init();
    // Flags raised in a test without moving the clock start from this time, so a seven second
    // expiry falls at 17000.
    Clock(10000);
  }
  void TearDown() override {
    mManager.Clean();
    RulesFixture::TearDown();
  }
  void Event(int32_t code, int32_t car) { SendWords(EVENT_OCCURED, code, car); }
  // Only writes to mTrack; the manager learns of the position when the next Step sends the
  // distances.
  void At(int32_t car, float distance, int32_t lap = 1) {
    mTrack.mDistance[car] = distance;
    mTrack.mLap[car] = lap;
  }
  // One update; the published stretches.
  std::vector<Stretch> Step() {
    // The positions go out before the update, which places the stretches from them. The capture is
    // set up in between, so it holds this update's records alone.
    Distances(mTrack);
    Capture<FlagCoverage> coverage(FLAG_COVERAGE_UPDATED);
    mManager.Update();
    Tick();
    std::vector<Stretch> out;
    // An empty result means either that nothing was published or that a coverage with no entries
    // was; the tests do not tell these apart.
    if (coverage.mRecords.empty()) return out;
    const FlagCoverage& c = coverage.mRecords.back();
    for (int i = 0; i < c.mCount; ++i) out.push_back({c.mEntries[i].mType, c.mEntries[i].mStart, c.mEntries[i].mEnd});
    return out;
  }

  CFLAG_MANAGER mManager;
  Track mTrack;
};

// A yellow reaches from 250 m behind its car to 500 m ahead. At 100 m that is -150 to 600, and on
// the 5000 m lap the negative part is published as 4850 to 5000. The green takes the 100 m from
// one metre past the end.
TEST_F(FlagsTest, YellowAt100mWrapsIntoTheLapWithItsGreen) {
  for (int car = 0; car < kCarCount; ++car) At(car, 2500.0f);
  At(3, 100.0f);
  Event(EVENT_YELLOW_A, 3);
  const std::vector<Stretch> want = {{FLAG_YELLOW, 0, 600}, {FLAG_GREEN, 601, 701}, {FLAG_YELLOW, 4850, 5000}};
  EXPECT_EQ(Step(), want);
  // The active list keeps the yellow as one entry with its negative start; the split in two exists
  // only in the published coverage.
  ASSERT_EQ(mManager.mActiveCount, 2);
  EXPECT_EQ(mManager.mActive[0].mStart, -150);
  EXPECT_EQ(mManager.mActive[0].mEnd, 600);
  EXPECT_EQ(mManager.mActive[0].mExpiry, 10000 + 7000);
  EXPECT_EQ(mManager.mActive[0].mRaisedUntil, 10000 + 3000);
  EXPECT_EQ(mManager.mActive[1].mType, FLAG_GREEN);
  EXPECT_EQ(mManager.mActive[1].mStart, 601);
  EXPECT_EQ(mManager.mActive[1].mEnd, 701);
}

// The double yellow covers 750 to 1500, so only the tail of the yellow is left. For a car at 1020
// m the tail runs from 1501 to 1520, 19 m, and is dropped; at 1021 m it ends at 1521 and is kept.
// The green still starts behind the yellow's own end in both rows.
TEST_F(FlagsTest, AStretchOf19mIsDroppedAnd20mPublished) {
  struct Row {
    float mYellowAt;
    std::vector<Stretch> mWant;
  } rows[] = {
      {1020.0f, {{FLAG_DOUBLE_YELLOW, 750, 1500}, {FLAG_GREEN, 1521, 1621}}},
      {1021.0f, {{FLAG_DOUBLE_YELLOW, 750, 1500}, {FLAG_YELLOW, 1501, 1521}, {FLAG_GREEN, 1522, 1622}}},
  };
  for (const Row& r : rows) {
    // Without the reset the flags of the first row would still be active in the second.
    mManager.Reset();
    for (int car = 0; car < kCarCount; ++car) At(car, 3000.0f);
    At(1, 1000.0f);
    At(2, r.mYellowAt);
    Event(EVENT_DOUBLE_YELLOW_A, 1);
    Event(EVENT_YELLOW_B, 2);
    EXPECT_EQ(Step(), r.mWant) << r.mYellowAt;
  }
}

TEST_F(FlagsTest, TheStrongerFlagOfOneCarWins) {
  for (int car = 0; car < kCarCount; ++car) At(car, 3000.0f);
  At(4, 1000.0f);
  // Both kinds in one tick: only the double yellow.
  Event(EVENT_DOUBLE_YELLOW_A, 4);
  Event(EVENT_YELLOW_A, 4);
  Step();
  ASSERT_EQ(mManager.mActive[0].mType, FLAG_DOUBLE_YELLOW);
  EXPECT_EQ(mManager.mActive[0].mCar, 4);
  // A yellow later keeps the double yellow alone.
  Event(EVENT_YELLOW_A, 4);
  Step();
  // Greens may share the list, so the test counts yellows over all entries rather than checking
  // the length.
  int yellows = 0;
  for (int i = 0; i < mManager.mActiveCount; ++i) yellows += mManager.mActive[i].mType == FLAG_YELLOW;
  EXPECT_EQ(yellows, 0);
  // A yellow first, then a double yellow replaces it.
  mManager.Reset();
  // Reset clears the manager but not mTrack, so car 4 is still at 1000 m.
  Event(EVENT_YELLOW_A, 4);
  Step();
  Event(EVENT_DOUBLE_YELLOW_B, 4);
  Step();
  ASSERT_GE(mManager.mActiveCount, 1);
  EXPECT_EQ(mManager.mActive[0].mType, FLAG_DOUBLE_YELLOW);
  for (int i = 0; i < mManager.mActiveCount; ++i) EXPECT_NE(mManager.mActive[i].mType, FLAG_YELLOW);
}

// The exception to the rule that a car's stronger flag replaces its weaker one: both entries must
// be in the list after the second event.
TEST_F(FlagsTest, AStripedYellowStaysBesideAHigherFlagOfTheSameCar) {
  for (int car = 0; car < kCarCount; ++car) At(car, 3000.0f);
  At(5, 2000.0f);
  Event(EVENT_STRIPED_YELLOW, 5);
  Step();
  Event(EVENT_DOUBLE_YELLOW_C, 5);
  Step();
  bool striped = false, doubleYellow = false;
  for (int i = 0; i < mManager.mActiveCount; ++i) {
    striped |= mManager.mActive[i].mType == FLAG_YELLOW_RED_STRIPES;
    doubleYellow |= mManager.mActive[i].mType == FLAG_DOUBLE_YELLOW;
  }
  EXPECT_TRUE(striped);
  EXPECT_TRUE(doubleYellow);
  // The striped flag does not follow the car and lasts 1000 s.
  At(5, 2300.0f);
  Clock(10000 + 999000);
  Step();
  striped = false;
  for (int i = 0; i < mManager.mActiveCount; ++i)
    if (mManager.mActive[i].mType == FLAG_YELLOW_RED_STRIPES) {
      striped = true;
      // The car has moved to 2300 m, yet the start is still 150 m behind the place where the flag
      // was raised.
      EXPECT_EQ(mManager.mActive[i].mStart, 2000 - 150);
    }
  EXPECT_TRUE(striped);
  Clock(10000 + 1000001);
  Step();
  for (int i = 0; i < mManager.mActiveCount; ++i) EXPECT_NE(mManager.mActive[i].mType, FLAG_YELLOW_RED_STRIPES);
}

// The stretch is worked out again from the car's present position: at 1100 m it is 850 to 1600.
// The two clock values lie one millisecond either side of the expiry at 17000.
TEST_F(FlagsTest, AYellowFollowsItsCarAndExpiresAfterSevenSeconds) {
  for (int car = 0; car < kCarCount; ++car) At(car, 4000.0f);
  At(6, 1000.0f);
  Event(EVENT_YELLOW_B, 6);
  Step();
  At(6, 1100.0f);
  Clock(16999);
  EXPECT_EQ(Step().front(), (Stretch{FLAG_YELLOW, 850, 1600}));
  Clock(17001);
  EXPECT_TRUE(Step().empty());
  // The green behind the yellow goes with it, leaving no entry at all.
  EXPECT_EQ(mManager.mActiveCount, 0);
}

TEST_F(FlagsTest, BlueFlagsOnlyForAHumanCarInARace) {
  for (int car = 0; car < kCarCount; ++car) At(car, 4000.0f);
  At(0, 1200.0f);
  At(7, 1210.0f);
  Event(EVENT_BLUE, 7);  // a computer car: not accepted
  Event(EVENT_BLUE, 0);  // the human car, about to be lapped
  EXPECT_EQ(Step(), (std::vector<Stretch>{{FLAG_BLUE, 1200, 1300}}));
  EXPECT_EQ(mManager.mActive[0].mCar, 0);
  mManager.Reset();
  Set<int32_t>("SessionType", 3);
  // Ten minutes left keeps the timed session's chequered flag out of the result.
  Remaining(600000);
  Event(EVENT_BLUE, 0);
  EXPECT_TRUE(Step().empty());
  EXPECT_EQ(mManager.mEvents[0] & EVENT_BLUE, 0);
}

// The yellow of car 9 covers 50 to 800, so the human car at 400 m is inside it. Its green begins
// at 801 and adds no second record. The record names the car that caused the flag, not the driver
// who sees it.
TEST_F(FlagsTest, TheMarshalBesideAHumanDriverWavesEveryStretchHeIsIn) {
  for (int car = 0; car < kCarCount; ++car) At(car, 4000.0f);
  At(0, 400.0f);
  At(9, 300.0f);
  Event(EVENT_YELLOW_A, 9);
  Capture<WaveMarshalFlagRecord> waves(WAVE_MARSHALL_FLAG);
  Step();
  ASSERT_EQ(waves.mRecords.size(), 1u);
  const WaveMarshalFlagRecord& w = waves.mRecords[0];
  EXPECT_EQ(w.mType, FLAG_YELLOW);
  EXPECT_EQ(w.mStart, 50);
  EXPECT_EQ(w.mEnd, 800);
  EXPECT_EQ(w.mCar, 9);
  EXPECT_EQ(w.mSlot, 0);
}

TEST_F(FlagsTest, WithFlagsOffAHumanDriverIsStillBlackFlaggedAndRetired) {
  Set<uint8_t>("Flags", 0);
  // The reset makes the manager take up the changed setting, as FlagsOn shows on the next line.
  mManager.Reset();
  EXPECT_EQ(FlagsOn, 0);
  for (int car = 0; car < kCarCount; ++car) At(car, 3000.0f);
  At(0, 500.0f);
  Event(EVENT_YELLOW_A, 3);
  Event(EVENT_BLACK_FLAG, 0);
  Capture<CarTypeTransitionRecord> transitions(CAR_TYPE_TRANSITION);
  Capture<int32_t> retired(CAR_RETIRED);
  Capture<int32_t> advance(READY_TO_ADVANCE_TO_NEXT_SESSION);
  std::vector<Stretch> first = Step();
  // The yellow of car 3 is suppressed, while the black flag still appears, from 5 m behind the car
  // to 30 m ahead.
  EXPECT_EQ(first, (std::vector<Stretch>{{FLAG_BLACK, 495, 530}}));
  for (int i = 0; i < 12; ++i) Step();
  EXPECT_TRUE(retired.mRecords.empty());
  Step();  // 13 ticks after the black flag began
  ASSERT_EQ(transitions.mRecords.size(), 1u);
  const CarTypeTransitionRecord& t = transitions.mRecords[0];
  EXPECT_EQ(t.mCar, 0);
  EXPECT_EQ(t.mBefore, 1);
  EXPECT_EQ(t.mAfter, -1);
  EXPECT_EQ(t.mTransition, 3);
  ASSERT_EQ(retired.mRecords.size(), 1u);
  EXPECT_EQ(retired.mRecords[0], 0);
  EXPECT_EQ(DisqualifiedCars[0], 1);
  // Car 0 was the only human driver, so its retirement leaves no one to play on and the session is
  // told once to advance.
  EXPECT_EQ(advance.mRecords.size(), 1u);
  EXPECT_FALSE(IsPlayerCar(0));
  EXPECT_EQ(FlagHumanCount, 0);
}

// A computer car black-flagged (a wrong-way exit) keeps its flag, but the other drivers' flags
// are no longer wiped every tick, and the session is not told again and again to advance.
TEST_F(FlagsTest, ABlackFlaggedComputerCarLeavesTheOtherFlagsAlone) {
  for (int car = 0; car < kCarCount; ++car) At(car, 3000.0f);
  At(8, 1000.0f);
  At(2, 2000.0f);
  Event(EVENT_STOP_GO_IGNORED, 8);
  Step();
  Event(EVENT_YELLOW_A, 2);
  Capture<int32_t> advance(READY_TO_ADVANCE_TO_NEXT_SESSION);
  // Twenty updates go well past the 13 ticks after which a human driver would be retired.
  for (int i = 0; i < 20; ++i) Step();
  bool black = false, yellow = false;
  for (int i = 0; i < mManager.mActiveCount; ++i) {
    black |= mManager.mActive[i].mType == FLAG_BLACK && mManager.mActive[i].mCar == 8;
    yellow |= mManager.mActive[i].mType == FLAG_YELLOW && mManager.mActive[i].mCar == 2;
  }
  EXPECT_TRUE(black);
  EXPECT_TRUE(yellow);
  EXPECT_TRUE(advance.mRecords.empty());
  EXPECT_EQ(mManager.mBlackFlag[8], 1);
}

// Below five seconds the chequered flag takes the whole lap and removes the yellow. It then stays:
// neither a new yellow nor more time on the clock brings the other flags back.
TEST_F(FlagsTest, QualifyingChequeredFlagWhenFiveSecondsRemain) {
  Set<int32_t>("SessionType", 3);
  for (int car = 0; car < kCarCount; ++car) At(car, 3000.0f);
  Remaining(6000);
  Event(EVENT_YELLOW_A, 1);
  EXPECT_EQ(Step().front().mType, FLAG_YELLOW);
  Remaining(4999);
  std::vector<Stretch> s = Step();
  EXPECT_EQ(s, (std::vector<Stretch>{{FLAG_CHEQUERED, 0, 5000}}));
  EXPECT_EQ(FlagsOn, 0);
  Event(EVENT_YELLOW_A, 1);
  Remaining(100000);
  EXPECT_EQ(Step(), s);
}

TEST_F(FlagsTest, RaceChequeredFlagForAHumanLeaderOrAFinishedComputerCar) {
  for (int car = 0; car < kCarCount; ++car) At(car, 1000.0f, 3);
  gAIWorld.mRaceOrder[0] = 0;  // the human car leads
  At(0, 4990.0f, 4);
  EXPECT_TRUE(Step().empty());  // not yet on the last lap
  At(0, 4990.0f, 5);
  EXPECT_EQ(Step(), (std::vector<Stretch>{{FLAG_CHEQUERED, 0, 5000}}));
  EXPECT_EQ(mManager.mFinishingCar, 0);
  // A computer leader ends the race only through CAR_FINISHED_RACE.
  mManager.Reset();
  // Set by hand so that the empty result below cannot come from flags being switched off.
  FlagsOn = 1;
  gAIWorld.mRaceOrder[0] = 12;
  // Car 0 is still on lap 5 at 4990 m but no longer leads, so this also shows that only the
  // leader's position counts.
  At(12, 4990.0f, 5);
  EXPECT_TRUE(Step().empty());
  SendWords(CAR_FINISHED_RACE, 12, 1);
  EXPECT_EQ(Step().front().mType, FLAG_CHEQUERED);
  EXPECT_EQ(mManager.mFinishingCar, 12);
  // The race order is global and outlives the fixture's manager, so the first place is put back
  // for later tests.
  gAIWorld.mRaceOrder[0] = 0;
}

// No Step runs here, so mEvents still holds the raw intake. Codes collect as bits, and the exact
// comparison shows that none of the refused ones left a trace.
TEST_F(FlagsTest, OnlyTheListedEventCodesAreTaken) {
  Event(0x2000, 3);
  Event(3, 3);  // two codes at once
  Event(EVENT_BLUE, 3);
  Event(EVENT_NO_FLAG_64, 3);
  Event(EVENT_YELLOW_A, 30);  // no such car
  EXPECT_EQ(mManager.mEvents[3], EVENT_NO_FLAG_64);
}

TEST_F(FlagsTest, AFullListDropsTheNewFlag) {
  for (int car = 0; car < kCarCount; ++car) {
    At(car, 200.0f * static_cast<float>(car));
    Event(EVENT_STRIPED_YELLOW, car);
  }
  Step();
  EXPECT_EQ(mManager.mActiveCount, kFlagActiveSlots);
  // Slots fill in car order, one each, so car i sits in slot i; the cars after the last slot are
  // dropped and overwrite nothing.
  for (int i = 0; i < kFlagActiveSlots; ++i) EXPECT_EQ(mManager.mActive[i].mCar, i);
}

}  // namespace
