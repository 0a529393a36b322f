// The session clock: lap and split timing from line crossings, the protections against
// implausible crossings, the session count-down and the skips of the flying lap and the garage.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

#include "core/car_messages.h"
#include "game/game_clock.h"
#include "game/gameplay_modes.h"
#include "tests/game/game_test_support.h"

namespace {

using gametest::Key;
using gametest::MessageRecorder;

constexpr int kCar = 3;

// Each test gets its own clock, initialised for a qualifying session. A test that needs another
// session kind writes the SessionType key and calls Reset, because the kind is read there.
// Crossings sent with Cross are only taken up by the next Tick, so a script has to tick after a
// crossing before it can look at the result.
class ClockTest : public ::testing::Test {
 public:
  void SetUp() override {
    // Init points this global at the session record inside the test's own clock. The old pointer
    // is kept for TearDown; otherwise the global would go on pointing into a clock that has been
    // destroyed.
    mSavedRecord = gpSessionClockRecord;
    // Must be set before Init, which already works out the session length and the timed flag from
    // it.
    Key<int32_t>("SessionType") = 3;  // qualifying: a timed session
    // Makes car 0 the first player's car. kCar is 3, so a flying lap or a garage return of kCar
    // counts as another car's and skips no session time.
    Key<int32_t>("PlayerDriverNums") = 0;
    mClock = std::make_unique<GameClock>();
    mClock->Init();
  }
  // Clean runs while the clock still exists; the unique_ptr frees it only with the fixture, after
  // TearDown.
  void TearDown() override {
    mClock->Clean();
    gpSessionClockRecord = mSavedRecord;
    Key<int32_t>("SessionType") = 2;
  }

  // Until this message arrives the session count-down stands still, so tests of the time before
  // the start leave the call out.
  void Start() { gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr); }
  // One Update is 41 ms, unless a NON_STANDARD_SESSION_CLOCK_UPDATE_TIME message has set the
  // length of the next one. The expected times below are built from this: 31 ticks make 31 * 41 =
  // 1271 ms.
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) mClock->Update();
  }
  // The record's field order differs from the parameter order: direction and fraction come before
  // the kind. Kind 0 is the lap line, 1 and 2 are the splits; direction 1 is backwards. The
  // fraction says how far into the coming tick the line was crossed, so 0.5 adds 20 ms to the lap
  // that ends there.
  void Cross(int car, int kind, int direction = 0, float fraction = 0.0f) {
    SplitCrossedRecord record{car, direction, fraction, 0.0f, kind, 0};
    SendRecord(SPLIT_CROSSED, record);
  }
  // A reference into the clock's own array, so a value that has to be compared across later ticks
  // must be copied out first.
  const CarTimingRecord& Car(int car) const { return mClock->mCars[car]; }

  std::unique_ptr<GameClock> mClock;
  SessionClockRecord* mSavedRecord = nullptr;
};

// The timing messages, with the words each record holds.
MessageRecorder* TimingRecorder() {
  // The caller owns the recorder. Each number is how many words of the record are copied, and the
  // cases compare whole word vectors, so a count changed here must be matched by the expected
  // words in the tables.
  return new MessageRecorder({{LAP_COMPLETED, 4},
                              {PERSONAL_FASTEST_LAP, 10},
                              {SESSION_FASTEST_LAP, 10},
                              {PERSONAL_FASTEST_SPLIT_SET, 3},
                              {PERSONAL_UP_AT_SPLIT, 3},
                              {SESSION_UP_AT_SPLIT, 3},
                              {SPLIT_DIFFERENCE_INFO, 6},
                              {CAR_FINISHED_RACE, 2}});
}

// One message as it should be sent: its id and its complete record, word by word.
struct Expected {
  int mId;
  std::vector<int32_t> mWords;
};

// One row of the table test. The script runs on a started clock, the sends are matched in order
// and in number, and the check, which may be null, looks at the record of kCar afterwards.
struct ClockCase {
  const char* mName;
  std::function<void(ClockTest&)> mScript;
  std::vector<Expected> mSends;
  std::function<void(const CarTimingRecord&)> mCheck;
};

// gtest finds this overload by its name and prints the case name in failure output; without it a
// parameter of this type would be shown as raw bytes.
void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.mName; }

// The crossing falls half-way into tick 51. The 50 ticks before it make 2050 ms, and 0.5 * 41 =
// 20.5 is cut to 20, giving 2070. The new lap starts at -20 and gains the same tick's 41, so it
// stands at 21 ms when this returns.
void OneLap(ClockTest& t) {
  t.Cross(kCar, 0);
  t.Tick(1);  // early crossing: starts the count
  t.Tick(49);
  t.Cross(kCar, 0, 0, 0.5f);
  t.Tick(1);  // 2050 ms run, 20 ms of this tick: a 2070 ms lap
}

// The last word of LAP_COMPLETED counts whole ticks since counting began, so it stays at 2050
// while the lap time has the extra 20 ms. No split was crossed: both split times are 0 and the
// third sector, index 2, takes the whole 2070 ms.
const std::vector<Expected> kOneLapSends = {
    {LAP_COMPLETED, {kCar, 1, 2070, 2050}},
    {PERSONAL_FASTEST_LAP, {kCar, 0, 0, 2070, 0, 0, 0, 1, 0, 0}},
    {SESSION_FASTEST_LAP, {kCar, 0, 0, 2070, 0, 0, 0, 1, 0, 0}},
    {PERSONAL_FASTEST_SPLIT_SET, {kCar, 2070, 2}},
};

// Word 8 of the fastest-lap record is the answer of the handlers: the clock looks at it after the
// chain has run, and a 1 there keeps the lap from becoming a best.
class VetoHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override { static_cast<int32_t*>(record)[8] = 1; }
};

class ClockCaseTest : public ClockTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(ClockCaseTest, SendsExactlyTheTimingMessages) {
  const ClockCase& c = GetParam();
  Start();
  // Created after Start, so that only messages caused by the script are recorded.
  std::unique_ptr<MessageRecorder> recorder(TimingRecorder());
  c.mScript(*this);
  const auto& sent = recorder->All();
  // Has to stop the test when the counts differ, because the loop below indexes the expected list
  // with the positions of the sent one.
  ASSERT_EQ(sent.size(), c.mSends.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].mId, c.mSends[i].mId) << "send " << i;
    EXPECT_EQ(sent[i].mWords, c.mSends[i].mWords) << "send " << i << " (" << GetMessageName(sent[i].mId) << ")";
  }
  if (c.mCheck) c.mCheck(Car(kCar));
}

// kOneLapSends is copied into some of these rows during static initialisation. That works because
// it is defined earlier in the same source file; it has to stay above this table.
const ClockCase kClockCases[] = {
    {"FirstForwardCrossingStartsCountingWithoutALap",
     [](ClockTest& t) {
       t.Tick(30);
       t.Cross(kCar, 0);
       t.Tick(1);
     },
     {},
     [](const CarTimingRecord& r) {
       EXPECT_EQ(r.mLineCrossings, 1);
       EXPECT_EQ(r.mLapState, 3);
       // The 30 ticks before the crossing are not part of the lap: only the tick that handled the
       // crossing counts, 41 ms.
       EXPECT_EQ(r.mRunningLapTime, 41);
     }},
    {"ACompletedLapSendsLapBestsAndSectorThree", OneLap, kOneLapSends,
     [](const CarTimingRecord& r) {
       EXPECT_EQ(r.mBestLap.mLapTime, 2070);
       EXPECT_EQ(r.mRunningLapTime, 21);  // -20 then this tick's 41
       EXPECT_EQ(r.mLineCrossings, 2);
     }},
    {"ReverseThenForwardOverTheLineMakesNoLap",
     [](ClockTest& t) {
       t.Cross(kCar, 0);
       t.Tick(30);
       // At 30 * 41 = 1230 ms the crossing is late enough to be taken as a real reverse crossing.
       // The forward one that follows only cancels it, so neither ends the lap.
       t.Cross(kCar, 0, 1);
       t.Tick(10);
       t.Cross(kCar, 0, 0);
       t.Tick(1);
     },
     {},
     [](const CarTimingRecord& r) {
       EXPECT_EQ(r.mLineCrossings, 1);
       EXPECT_EQ(r.mReverseCrossings, 0);
       // The lap time ran on through both crossings: 30 + 10 + 1 ticks of 41 ms.
       EXPECT_EQ(r.mRunningLapTime, 41 * 41);
     }},
    {"BackwardsAndForwardsAfterALapCancel",
     [](ClockTest& t) {
       OneLap(t);
       // Brings the new lap from 21 to 841 ms, past the 501 ms limit; a reverse crossing before
       // that would merely be counted.
       t.Tick(20);
       t.Cross(kCar, 0, 1);
       t.Tick(5);
       t.Cross(kCar, 0, 0);
       t.Tick(1);
     },
     kOneLapSends, [](const CarTimingRecord& r) { EXPECT_EQ(r.mCurrentLap.mLapTime, 2070); }},
    {"EarlyCrossingOnlyCountsEvenBackwards",
     [](ClockTest& t) {
       t.Cross(kCar, 0);
       t.Tick(1);
       t.Tick(5);
       t.Cross(kCar, 0, 1);  // 246 ms into the lap: counted, not a reverse crossing
       t.Tick(1);
       t.Tick(20);
       t.Cross(kCar, 0, 0);  // 1107 ms: completes a lap
       t.Tick(1);
     },
     {{LAP_COMPLETED, {kCar, 2, 1107, 1107}},
      {PERSONAL_FASTEST_LAP, {kCar, 0, 0, 1107, 0, 0, 0, 2, 0, 0}},
      {SESSION_FASTEST_LAP, {kCar, 0, 0, 1107, 0, 0, 0, 2, 0, 0}},
      {PERSONAL_FASTEST_SPLIT_SET, {kCar, 1107, 2}}},
     nullptr},
    {"The501MsRule",
     [](ClockTest& t) {
       t.Cross(kCar, 0);
       t.Tick(1);
       // The message replaces the length of one tick only: 41 + 459 = 500. The tick after it is 41
       // ms again, which gives 541, and 460 more make 1001.
       int32_t length = 459;
       gpMessageChains->ExecuteChain(NON_STANDARD_SESSION_CLOCK_UPDATE_TIME, &length);
       t.Tick(1);  // running 500
       t.Cross(kCar, 0);
       t.Tick(1);  // 500 is below 501: only counted
       length = 460;
       gpMessageChains->ExecuteChain(NON_STANDARD_SESSION_CLOCK_UPDATE_TIME, &length);
       t.Tick(1);  // running 1001
       t.Cross(kCar, 0);
       t.Tick(1);
     },
     {{LAP_COMPLETED, {kCar, 2, 1001, 1001}},
      {PERSONAL_FASTEST_LAP, {kCar, 0, 0, 1001, 0, 0, 0, 2, 0, 0}},
      {SESSION_FASTEST_LAP, {kCar, 0, 0, 1001, 0, 0, 0, 2, 0, 0}},
      {PERSONAL_FASTEST_SPLIT_SET, {kCar, 1001, 2}}},
     nullptr},
    {"ANotCountingLapIsReportedButNeverABest",
     [](ClockTest& t) {
       t.Cross(kCar, 0);
       t.Tick(1);
       t.Tick(10);
       // Both time words show the restart. The lap time runs from here: 1 + 10 + 1 + 20 = 32
       // ticks, 1312 ms. The last word keeps the 11 ticks before it as well: 43 ticks, 1763 ms.
       t.Cross(kCar, 5);  // pit exit: not counting, running restarts
       t.Tick(1);
       t.Tick(10);
       t.Cross(kCar, 1);
       t.Tick(1);
       t.Tick(20);
       t.Cross(kCar, 0);
       t.Tick(1);
     },
     {{LAP_COMPLETED, {kCar, 1, 1312, 1763}}},
     [](const CarTimingRecord& r) {
       EXPECT_EQ(r.mBestLap.mLapTime, 0);
       // The split is still marked on the lap, although its time was not sent as a best sector.
       EXPECT_EQ(r.mPreviousLapFlags, kLapFlagNotCounted | kLapFlagSplit1);
     }},
    {"TwoLinesInOneTickOnlyTheLaterIsTimed",
     [](ClockTest& t) {
       t.Cross(kCar, 0);
       t.Tick(1);
       t.Tick(30);
       // The second Cross comes before the clock has ticked and replaces this one. The split
       // leaves no flag and no time, so the third sector is the whole lap of 1271 ms.
       t.Cross(kCar, 1);
       t.Cross(kCar, 0);
       t.Tick(1);
     },
     {{LAP_COMPLETED, {kCar, 1, 1271, 1271}},
      {PERSONAL_FASTEST_LAP, {kCar, 0, 0, 1271, 0, 0, 0, 1, 0, 0}},
      {SESSION_FASTEST_LAP, {kCar, 0, 0, 1271, 0, 0, 0, 1, 0, 0}},
      {PERSONAL_FASTEST_SPLIT_SET, {kCar, 1271, 2}}},
     [](const CarTimingRecord& r) { EXPECT_EQ(r.mPreviousLapFlags & kLapFlagSplit1, 0); }},
    {"TheVetoKeepsTheOldBest",
     [](ClockTest& t) {
       // The handler lives on the stack and must be unchained before the script returns, or the
       // chain would keep a dead pointer. The expected record still has 0 in word 8, so the
       // recorder's copy does not show the veto. The session best is not sent, but the sector best
       // is.
       VetoHandler veto;
       gpMessageChains->ChainHandler(PERSONAL_FASTEST_LAP, &veto);
       OneLap(t);
       gpMessageChains->UnchainHandler(PERSONAL_FASTEST_LAP, &veto);
     },
     {{LAP_COMPLETED, {kCar, 1, 2070, 2050}},
      {PERSONAL_FASTEST_LAP, {kCar, 0, 0, 2070, 0, 0, 0, 1, 0, 0}},
      {PERSONAL_FASTEST_SPLIT_SET, {kCar, 2070, 2}}},
     [](const CarTimingRecord& r) { EXPECT_EQ(r.mBestLap.mLapTime, 0); }},
    {"SplitsSectorsUpAtSplitAndDifferences",
     [](ClockTest& t) {
       t.Cross(kCar, 0);
       t.Tick(1);
       t.Tick(10);
       t.Cross(kCar, 1);
       t.Tick(1);
       t.Tick(10);
       t.Cross(kCar, 2);
       t.Tick(1);
       t.Tick(10);
       t.Cross(kCar, 0);
       t.Tick(1);  // lap 1: 451, 902, 1353 (every line crossed at the start of its tick)
       // With the tick that ended lap 1 this makes 12 ticks, 492 ms, at split 1. The best lap had
       // 451 there, hence the 0 for not being up and the three differences of 41. Lap 1 sent no
       // such comparison, as there was no best lap yet.
       t.Tick(11);
       t.Cross(kCar, 1);
       t.Tick(1);  // lap 2 at split 1: 492, slower
     },
     {{PERSONAL_FASTEST_SPLIT_SET, {kCar, 451, 0}},
      {PERSONAL_FASTEST_SPLIT_SET, {kCar, 451, 1}},
      {LAP_COMPLETED, {kCar, 1, 1353, 1353}},
      {PERSONAL_FASTEST_LAP, {kCar, 451, 902, 1353, 0, 0, 0, 1, 0, 0}},
      {SESSION_FASTEST_LAP, {kCar, 451, 902, 1353, 0, 0, 0, 1, 0, 0}},
      {PERSONAL_FASTEST_SPLIT_SET, {kCar, 451, 2}},
      {PERSONAL_UP_AT_SPLIT, {kCar, 0, 0}},
      {SESSION_UP_AT_SPLIT, {kCar, 0, 0}},
      {SPLIT_DIFFERENCE_INFO, {kCar, 492, 0, 41, 41, 41}}},
     [](const CarTimingRecord& r) {
       EXPECT_EQ(r.mLapState, 1);
       // The sectors of the lap add up to its lap time.
       EXPECT_EQ(r.mBestSectors[1], 451);
       EXPECT_EQ(r.mBestSectors[2], 451);
       EXPECT_EQ(r.mBestSectors[3], 451);
       EXPECT_EQ(r.mBestSectors[1] + r.mBestSectors[2] + r.mBestSectors[3], r.mBestLap.mLapTime);
     }},
    {"ACarInThePitLaneHasItsLapButNoBest",
     [](ClockTest& t) {
       t.Cross(kCar, 0);
       t.Tick(1);
       t.Tick(30);
       int32_t car = kCar;
       // From here on the car is known to be in the pit lane. The same 1271 ms lap would otherwise
       // send both bests and a sector, as in the case with two lines in one tick.
       gpMessageChains->ExecuteChain(CAR_IN_THE_PIT_LANE, &car);
       t.Cross(kCar, 0);
       t.Tick(1);
     },
     {{LAP_COMPLETED, {kCar, 1, 1271, 1271}}},
     nullptr},
};

// gtest builds the test names from mName, so each name has to be unique and made of letters,
// digits or underscores only.
INSTANTIATE_TEST_SUITE_P(EdgeCases, ClockCaseTest, ::testing::ValuesIn(kClockCases),
                         [](const ::testing::TestParamInfo<ClockCase>& info) { return info.param.mName; });

// Nothing is called after SetUp: these are the values that Init alone must leave behind.
TEST_F(ClockTest, ResetPublishesTheRecordsAndTheSessionLength) {
  EXPECT_EQ(mClock->mTickLength, 41);
  // The published pointers lead into the clock's own array, so readers see changes without being
  // told and must not use them after the clock is gone.
  for (int c = 0; c < kCarCount; ++c) EXPECT_EQ(gpCarTimingRecords[c], &mClock->mCars[c]);
  EXPECT_EQ(gpSessionClockRecord, &mClock->mSession);
  EXPECT_EQ(mClock->mSession.mTimeRemaining, 60 * 60000);
  EXPECT_EQ(mClock->mTimed, 1);
  EXPECT_EQ(mClock->mSession.mFastestCar, -1);
}

// The session length of each kind comes from its key (15 minutes for the demo loop, which has
// none); a length too long for the millisecond count is held at the largest count.
TEST_F(ClockTest, TheSessionLengthOfEveryKind) {
  // The minutes are multiplied by 60000. 40000 minutes would be 2.4 billion ms, more than an
  // int32_t holds, and are cut to INT32_MAX; -40000 minutes end at -(1 << 30). Kind 8 shares the
  // key of kind 5.
  const struct {
    int32_t mType;
    const char* mKey;  // null: the kind has no key
    int32_t mMinutes;
    int32_t mRemaining;
    int32_t mTimed;
  } kCases[] = {
      {0, "TIME_CIRCUIT_PREVIEW", 3, 180000, 0},
      {1, "TIME_TRAINING", 0, 0, 0},
      {2, "TIME_FREE_PRACTISE", 4, 240000, 1},
      {3, "TIME_QUALIFY", 5, 300000, 1},
      {4, "TIME_WARMUP", 6, 360000, 1},
      {5, "TIME_RACE", 7, 420000, 0},
      {6, "TIME_TIMETRIALS", 8, 480000, 0},
      {7, nullptr, 0, 15 * 60000, 0},
      {8, "TIME_RACE", 9, 540000, 0},
      {5, "TIME_RACE", 40000, INT32_MAX, 0},
      {5, "TIME_RACE", -40000, -(1 << 30), 0},
  };
  for (const auto& c : kCases) {
    int32_t saved = 0;
    // The keys are shared with other tests, so each value is put back after its row.
    if (c.mKey) saved = std::exchange(Key<int32_t>(c.mKey), c.mMinutes);
    Key<int32_t>("SessionType") = c.mType;
    mClock->Reset();
    EXPECT_EQ(mClock->mSession.mTimeRemaining, c.mRemaining) << c.mType << " " << c.mMinutes;
    EXPECT_EQ(mClock->mTimed, c.mTimed) << c.mType;
    if (c.mKey) Key<int32_t>(c.mKey) = saved;
  }
  Key<int32_t>("SessionType") = 3;
}

TEST_F(ClockTest, BeforeTheStartOnlyTheClockSinceResetRuns) {
  MessageRecorder r({{SESSION_TIME_ELAPSED, 1}, {CLOCK_SINCE_REINIT, 1}, {SESSION_TIME_REMAINING, 1}});
  Tick(3);
  EXPECT_EQ(mClock->mSession.mClockSinceReset, 123);
  EXPECT_EQ(mClock->mSession.mTimeElapsed, 0);
  EXPECT_EQ(mClock->mSession.mTimeRemaining, 60 * 60000);
  // Three messages a tick for three ticks. Entry 7 is therefore the second message of the third
  // tick, the clock since reset at 3 * 41 = 123 ms.
  ASSERT_EQ(r.All().size(), 9u);
  EXPECT_EQ(r.All()[0].mId, SESSION_TIME_ELAPSED);
  EXPECT_EQ(r.All()[1].mId, CLOCK_SINCE_REINIT);
  EXPECT_EQ(r.All()[2].mId, SESSION_TIME_REMAINING);
  EXPECT_EQ(r.All()[7].mWords[0], 123);
}

TEST_F(ClockTest, FreezeStopsLapTimesButNotTheSessionCountDown) {
  Start();
  Cross(kCar, 0);
  Tick(10);
  const int32_t running = Car(kCar).mRunningLapTime;
  // This message carries its value in the pointer itself: the handler gets 1 as the address, which
  // must not be followed.
  gpMessageChains->ExecuteChain(FREEZE_TIME, reinterpret_cast<void*>(static_cast<intptr_t>(1)));
  const int32_t remaining = mClock->mSession.mTimeRemaining;
  Tick(5);
  EXPECT_EQ(Car(kCar).mRunningLapTime, running);
  EXPECT_EQ(mClock->mSession.mTimeRemaining, remaining - 5 * 41);
}

// The length of this kind is 0 minutes, so the time is used up at once. The end is sent again in
// each tick, and a listener must cope with the repeats: 1 after the first tick, 4 after three
// more.
TEST_F(ClockTest, ATrainingSessionEndsEveryTickOnceStarted) {
  Key<int32_t>("SessionType") = 1;
  mClock->Reset();
  MessageRecorder r({{END_OF_SESSION, 0}});
  Tick(5);
  EXPECT_EQ(r.Count(END_OF_SESSION), 0);
  Start();
  Tick(1);
  EXPECT_EQ(r.Count(END_OF_SESSION), 1);
  Tick(3);
  EXPECT_EQ(r.Count(END_OF_SESSION), 4);
}

// Only the session best and its car survive the Reset of a time trial; the car's own best is
// wiped. The Reset as a qualifying session then clears the session best too, back to 0 and car -1.
TEST_F(ClockTest, ATimeTrialRestartKeepsTheSessionBest) {
  Key<int32_t>("SessionType") = 6;
  mClock->Reset();
  Start();
  OneLap(*this);
  ASSERT_EQ(mClock->mSession.mSessionBest.mLapTime, 2070);
  mClock->Reset();
  EXPECT_EQ(mClock->mSession.mSessionBest.mLapTime, 2070);
  EXPECT_EQ(mClock->mSession.mFastestCar, kCar);
  EXPECT_EQ(Car(kCar).mBestLap.mLapTime, 0);
  Key<int32_t>("SessionType") = 3;
  mClock->Reset();
  EXPECT_EQ(mClock->mSession.mSessionBest.mLapTime, 0);
  EXPECT_EQ(mClock->mSession.mFastestCar, -1);
}

// The skip replaces the length of the tick instead of adding to it: 15350 ms are taken off, not
// 15391. The lap is marked as if both splits had been passed and the line crossing is counted, but
// it cannot become a best.
TEST_F(ClockTest, TheFirstPlayersFlyingLapSkipsTheOutLap) {
  Start();
  Tick(2);
  FlyingLapRecord flying{0, 0.0f, 0.0f};
  const int32_t remaining = mClock->mSession.mTimeRemaining;
  const int32_t sinceReset = mClock->mSession.mClockSinceReset;
  SendRecord(START_FLYING_LAP, flying);
  Tick(1);
  // No base line yet: the skip is the fixed 15.35 s.
  EXPECT_EQ(mClock->mSession.mTimeRemaining, remaining - 15350);
  EXPECT_EQ(mClock->mSession.mClockSinceReset, sinceReset + 15350);
  EXPECT_EQ(Car(0).mLapFlags, kLapFlagNotCounted | kLapFlagSplit1 | kLapFlagSplit2);
  EXPECT_EQ(Car(0).mLineCrossings, 1);
  EXPECT_EQ(Car(0).mLapState, 2);
}

TEST_F(ClockTest, AnInjectedLapBecomesTheBestAndTheSessionBest) {
  Start();
  MessageRecorder r({{SESSION_FASTEST_LAP, 10}});
  // Word 9 marks the lap as injected. The clock listens to the same message it sends for its own
  // bests, and this word is how it tells the two apart.
  int32_t injected[10] = {5, 30000, 61000, 90000, 0, 0, 0, 0, 0, 1};
  gpMessageChains->ExecuteChain(PERSONAL_FASTEST_LAP, injected);
  Tick(1);
  EXPECT_EQ(Car(5).mBestLap.mLapTime, 90000);
  EXPECT_EQ(mClock->mSession.mFastestCar, 5);
  EXPECT_EQ(mClock->mSession.mFastestCarLaps, 0);
  ASSERT_EQ(r.Count(SESSION_FASTEST_LAP), 1);
  // The session message is the clock's own, so the injected word is 0 again while the times are
  // passed on.
  EXPECT_EQ(r.All()[0].mWords, (std::vector<int32_t>{5, 30000, 61000, 90000, 0, 0, 0, 0, 0, 0}));
  // A lap without the injected word is the clock's own and is not taken.
  int32_t own[10] = {6, 0, 0, 80000, 0, 0, 0, 1, 0, 0};
  gpMessageChains->ExecuteChain(PERSONAL_FASTEST_LAP, own);
  Tick(1);
  EXPECT_EQ(Car(6).mBestLap.mLapTime, 0);
}

TEST_F(ClockTest, TheFirstLapOfAComputerCarInQuickRaceModesIsNotReported) {
  // The mode is global and has to be set back to 0 at the end. Both laps last 31 ticks, 1271 ms,
  // so neither is dropped for being too short; only the count of line crossings differs.
  SetGameplayMode(8);
  Start();
  MessageRecorder r({{LAP_COMPLETED, 4}});
  Cross(kCar, 0);
  Tick(1);
  Tick(30);
  Cross(kCar, 0);  // line crossings 1 and the car type 0: no report
  Tick(1);
  EXPECT_EQ(r.Count(LAP_COMPLETED), 0);
  Tick(30);
  Cross(kCar, 0);
  Tick(1);
  EXPECT_EQ(r.Count(LAP_COMPLETED), 1);
  SetGameplayMode(0);
}

// The return to the garage: the session time skips the rest of the lap only for the first
// player's car, in a timed session, when the car was not fresh.
TEST_F(ClockTest, TheGarageReturnSkipsOnlyForTheFirstPlayersRunningLapInTimedSessions) {
  gGameClockQueries.mBaseLineLapTime = [] { return 80.0f; };
  gGameClockQueries.mFirstPlayerLapFraction = [] { return 0.25f; };
  // A quarter of the 80 s base-line lap is done, so 60 s remain; with the fixed 15.35 s the skip
  // is about 75350 ms. As in a flying lap, it takes the place of the tick's 41 ms.
  const int32_t skip = static_cast<int32_t>((80.0f * 0.75f + 15.35f) * 1000.0f);
  const struct {
    const char* mName;
    int32_t mSessionType;
    int32_t mCar;
    bool mFresh;
    int32_t mTick;
  } kCases[] = {
      {"first player, qualifying, running", 3, 0, false, skip}, {"first player, practice, running", 2, 0, false, skip},
      {"first player, qualifying, fresh", 3, 0, true, 41},      {"first player, race (untimed)", 5, 0, false, 41},
      {"another car, qualifying, running", 3, 4, false, 41},
  };
  for (const auto& c : kCases) {
    Key<int32_t>("SessionType") = c.mSessionType;
    mClock->Reset();
    Start();
    // Without a crossing the car still counts as fresh after Reset, and its return to the garage
    // costs one normal tick.
    if (!c.mFresh) {
      Cross(c.mCar, 6);  // a marked line: the car has started a lap
      Tick(1);
    }
    const int32_t remaining = mClock->mSession.mTimeRemaining;
    const int32_t sinceReset = mClock->mSession.mClockSinceReset;
    int32_t garage[1] = {c.mCar};
    gpMessageChains->ExecuteChain(TELEPORT_TO_GARAGE, garage);
    Tick(1);
    EXPECT_EQ(mClock->mSession.mTimeRemaining, remaining - c.mTick) << c.mName;
    EXPECT_EQ(mClock->mSession.mClockSinceReset, sinceReset + c.mTick) << c.mName;
    EXPECT_NE(Car(c.mCar).mLapFlags & kLapFlagPitEntry, 0) << c.mName;
    EXPECT_EQ(Car(c.mCar).mLapState, 2) << c.mName;
  }
  // The queries are global; the callbacks are removed so that later tests get the fixed skip
  // again.
  gGameClockQueries.mBaseLineLapTime = nullptr;
  gGameClockQueries.mFirstPlayerLapFraction = nullptr;
}

// A flying-lap start out of sequence (untimed session, or right after the line) only marks the
// lap as not counting.
TEST_F(ClockTest, AFlyingLapStartOutOfSequenceOnlyMarksTheLap) {
  const struct {
    const char* mName;
    int32_t mSessionType;
    bool mAfterTheLine;
    int32_t mFlags;
    int32_t mCrossingsAdded;
  } kCases[] = {
      {"timed", 3, false, kLapFlagNotCounted | kLapFlagSplit1 | kLapFlagSplit2, 1},
      {"untimed", 5, false, kLapFlagNotCounted, 0},
      {"just after the line", 3, true, kLapFlagNotCounted, 0},
  };
  for (const auto& c : kCases) {
    Key<int32_t>("SessionType") = c.mSessionType;
    mClock->Reset();
    Start();
    // Leaves the car 21 ms into a new lap, too soon after the line for the request to count as a
    // crossing.
    if (c.mAfterTheLine) OneLap(*this);
    const int32_t crossings = Car(kCar).mLineCrossings;
    const int32_t remaining = mClock->mSession.mTimeRemaining;
    FlyingLapRecord flying{kCar, 0.0f, 0.0f};
    SendRecord(START_FLYING_LAP, flying);
    Tick(1);
    EXPECT_EQ(Car(kCar).mLapFlags, c.mFlags) << c.mName;
    EXPECT_EQ(Car(kCar).mLineCrossings, crossings + c.mCrossingsAdded) << c.mName;
    EXPECT_EQ(Car(kCar).mLapState, 2) << c.mName;
    EXPECT_EQ(mClock->mSession.mTimeRemaining, remaining - 41) << c.mName;  // not the first player
  }
}

// The lines that are not timed: each marks the lap or is ignored, and none sends a message.
TEST_F(ClockTest, OtherLinesMarkTheLapOrAreIgnored) {
  const struct {
    int32_t mKind;
    int32_t mFlags;
    bool mRestartsTheLap;
  } kCases[] = {
      {3, 0, false},
      {4, kLapFlagPitEntry, false},
      {5, kLapFlagNotCounted, true},
      {6, kLapFlagShortCut, false},
      {7, 0, false},
      {8, 0, false},
      {10, 0, false},
      {-1, 0, false},
  };
  for (const auto& c : kCases) {
    // Each row starts from a cleared clock, since the flags and the lap time of the previous row
    // would otherwise carry over.
    mClock->Reset();
    Start();
    Cross(kCar, 0);
    Tick(11);  // counting started, 451 ms into the lap
    std::unique_ptr<MessageRecorder> recorder(TimingRecorder());
    Cross(kCar, c.mKind);
    Tick(1);
    EXPECT_TRUE(recorder->All().empty()) << c.mKind;
    EXPECT_EQ(Car(kCar).mLapFlags, c.mFlags) << c.mKind;
    // One more tick takes the lap from 451 to 492 ms. Only kind 5 starts it again, so that just
    // this tick's 41 ms are left.
    EXPECT_EQ(Car(kCar).mRunningLapTime, c.mRestartsTheLap ? 41 : 492) << c.mKind;
  }
}

}  // namespace
