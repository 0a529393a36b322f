// The set pieces' steps as functions of their state: the pit board's pass, the grid delays, the
// chequered-flag waver's and the marshals' state machines, the flag-out rule and the wraps.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "anim/anim_cheq_flag.h"
#include "anim/anim_marshal.h"
#include "anim/anim_requests.h"
#include "anim/animation_manager.h"
#include "core/race_event_messages.h"

namespace {

// The second argument is the signed distance to the board in metres, negative before it. Each
// returned state goes into the next call, so the steps depend on their order: -700 m arms the idle
// board, 1 m behind it starts the clip, and the clip's end leaves it shown.
TEST(PitBoard, ShowsOncePerPassOfACarThatCameFromBeforeTheBoard) {
  f32 clip = 0.0f;
  constexpr f32 kDt = 1.0f / 24.0f, kDuration = 0.5f;
  PitBoardState s = PitBoardState::kIdle;
  s = PitBoardStep(s, -1200.0f, 0, kDt, kDuration, &clip);
  EXPECT_EQ(s, PitBoardState::kIdle) << "more than 1000 m before the board";
  s = PitBoardStep(s, -700.0f, -1, kDt, kDuration, &clip);
  EXPECT_EQ(s, PitBoardState::kIdle) << "a negative per-car word";
  s = PitBoardStep(s, -700.0f, 0, kDt, kDuration, &clip);
  EXPECT_EQ(s, PitBoardState::kReady);
  s = PitBoardStep(s, -10.0f, 0, kDt, kDuration, &clip);
  EXPECT_EQ(s, PitBoardState::kReady);
  s = PitBoardStep(s, 1.0f, 0, kDt, kDuration, &clip);
  EXPECT_EQ(s, PitBoardState::kShowing);
  int ticks = 0;
  // The bound of 100 ends the loop if the state never leaves kShowing; the checks below then fail
  // instead of the test hanging.
  while (s == PitBoardState::kShowing && ticks < 100) {
    s = PitBoardStep(s, 20.0f, 0, kDt, kDuration, &clip);
    ++ticks;
  }
  EXPECT_EQ(s, PitBoardState::kShown);
  // Twelve steps of 1/24 s make the 0.5 s duration. A thirteenth is allowed, since a float sum of
  // 1/24 may fall just short of 0.5 after twelve.
  EXPECT_GE(ticks, 12) << "shown once the clip time passes the engineer clip duration";
  EXPECT_LE(ticks, 13);
  // Exact equality on purpose: the clip time has to rest on the duration itself, not on whatever
  // sum of steps went past it.
  EXPECT_EQ(clip, kDuration);
  // A shown board stays shown at 900 m and goes idle only at 1001 m, so one pass cannot show it
  // twice.
  s = PitBoardStep(s, 900.0f, 0, kDt, kDuration, &clip);
  EXPECT_EQ(s, PitBoardState::kShown);
  s = PitBoardStep(s, 1001.0f, 0, kDt, kDuration, &clip);
  EXPECT_EQ(s, PitBoardState::kIdle);
}

// The car is first seen 100 m before the board. The test above arms an idle board at -700 m, but
// this close it must stay idle, and crossing the board from idle shows nothing.
TEST(PitBoard, ACarRestartedRightBehindTheBoardSeesNothingThatLap) {
  f32 clip = 0.0f;
  PitBoardState s = PitBoardState::kIdle;
  for (f32 d = -100.0f; d < 200.0f; d += 10.0f) {
    s = PitBoardStep(s, d, 0, 1.0f / 24.0f, 0.5f, &clip);
    EXPECT_EQ(s, PitBoardState::kIdle) << d;
  }
}

TEST(PitBoard, DistanceWrapsIntoHalfALap) {
  constexpr f32 kLap = 2500.0f;
  // The board 100 m after the line, the car 50 m before it.
  EXPECT_FLOAT_EQ(WrapHalfLap((kLap - 50.0f) - 100.0f, kLap), -150.0f);
  // The raw difference is 100 - 2450 = -2350 m, beyond half a lap (1250 m), so one lap is added:
  // 150 m.
  EXPECT_FLOAT_EQ(WrapHalfLap(100.0f - (kLap - 50.0f), kLap), 150.0f);
  EXPECT_FLOAT_EQ(WrapHalfLap(300.0f, kLap), 300.0f);
}

// The first argument is the player's grid slot. Its delay is zero, and each other slot waits
// longer than the slot before it.
TEST(GridCrews, StartDelaysGrowInGridOrderAndThePlayersSlotIsZero) {
  f32 d[kCarCount];
  GridStartDelays(10, d);
  EXPECT_EQ(d[10], 0.0f);
  // The delays build on a base of 0.75 s: with steps of 0.35 to 0.85 s the first slot starts
  // between 1.1 and 1.6 s.
  f32 last = 0.75f;
  for (s32 k = 0; k < kCarCount; ++k) {
    // Skipping the player's slot without touching last means slot 11 is measured against slot 9.
    if (k == 10) continue;
    const f32 step = d[k] - last;
    EXPECT_GE(step, 0.35f) << k;
    EXPECT_LE(step, 0.85f) << k;
    last = d[k];
  }
  f32 again[kCarCount];
  GridStartDelays(10, again);
  // The bytes are compared, so the second call has to repeat the first one exactly rather than
  // carry on its random sequence.
  EXPECT_EQ(std::memcmp(d, again, sizeof d), 0) << "the same sequence on every Init";
  f32 other[kCarCount];
  GridStartDelays(0, other);
  EXPECT_EQ(other[0], 0.0f);
  // With the player in slot 0, slot 1 takes the first random step, the one slot 0 took when the
  // player stood in slot 10.
  EXPECT_EQ(other[1], d[0]) << "the generator only steps for the other slots";
}

TEST(ClipTime, WrapsByTheClipsDuration) {
  EXPECT_FLOAT_EQ(WrapClipTime(2.5f, 1.0f), 0.5f);
  EXPECT_FLOAT_EQ(WrapClipTime(0.25f, 1.0f), 0.25f);
  // A zero duration leaves the time as it is, as there is no length to wrap by.
  EXPECT_FLOAT_EQ(WrapClipTime(2.5f, 0.0f), 2.5f);
}

AnimPlacementRecord Record(u8 state, u8 animation, f32 start = 0.0f) {
  AnimPlacementRecord r{};
  r.mState = state;
  r.mAnimation = animation;
  r.mStartTime = start;
  return r;
}

// With trigger 6 the states run 0, 1, 2, 3, 6, 7 and back to 2, which repeats the wave. Without it
// the ready state 2 goes through 5 to 0. Most states hold until their clip is done, but 0 and 6
// move on under trigger 6 with done false.
TEST(CheqFlagWaver, StateMachine) {
  struct Case {
    u8 state, animation;
    s32 trigger;
    bool done;
    u8 wantState, wantAnimation;
    bool changed;
  } cases[] = {
      {0, 0, 0, true, 0, 0, false},  {0, 0, 6, false, 1, 2, true}, {1, 2, 6, false, 1, 2, false},
      {1, 2, 0, true, 2, 3, true},   {2, 3, 6, true, 3, 5, true},  {2, 3, 0, true, 5, 12, true},
      {2, 3, 6, false, 2, 3, false}, {3, 5, 6, true, 6, 6, true},  {6, 6, 6, false, 7, 8, true},
      {7, 8, 6, true, 2, 3, true},   {5, 12, 6, true, 0, 0, true}, {5, 12, 6, false, 5, 12, false},
  };
  for (const Case& c : cases) {
    AnimPlacementRecord r = Record(c.state, c.animation, 1.0f);
    EXPECT_EQ(CheqFlagStep(r, c.trigger, c.done, 9.0f), c.changed) << int(c.state);
    EXPECT_EQ(r.mState, c.wantState) << int(c.state);
    EXPECT_EQ(r.mAnimation, c.wantAnimation) << int(c.state);
    // The record starts at 1 s and the step runs at 9 s. Only a change of state may move the start
    // time; otherwise the running clip would begin again on each tick.
    EXPECT_EQ(r.mStartTime, c.changed ? 9.0f : 1.0f) << int(c.state);
  }
}

// The trigger goes away while the raise still plays. The raise is finished first (1 to 2), and
// only then does the ready state lower the flag through state 5 to standing.
TEST(CheqFlagWaver, FlagAlreadyInWhenReadyLowersAndStands) {
  AnimPlacementRecord r = Record(0, 0);
  CheqFlagStep(r, 6, false, 0.0f);
  CheqFlagStep(r, 0, true, 1.0f);  // raised
  ASSERT_EQ(r.mState, 2);
  CheqFlagStep(r, 0, true, 2.0f);
  EXPECT_EQ(r.mState, 5);
  EXPECT_EQ(r.mAnimation, 12);
  CheqFlagStep(r, 0, true, 3.0f);
  EXPECT_EQ(r.mState, 0);
  EXPECT_EQ(r.mAnimation, 0);
}

// The base case keeps the flag in: three type 1 cars on lap 4 of 5, at 300 m of a 1000 m lap. That
// is clear of the first tenth (100 m), so each test changes only the values it is about.
struct FlagOutWorld {
  cAnimCheqFlagManDistanceMsgHandler d;
  cAnimCheqFlagManCarTypeMsgHandler t;
  FlagOutWorld() {
    d.mTrack.mLapLength = 1000.0f;
    d.mRaceLength = 5;
    for (s32 n = 0; n < 3; ++n) {
      t.mType[n] = 1;
      d.mTrack.mLaps[n] = 4;
      d.mTrack.mDistance[n] = 300.0f;
    }
  }
};

// The first argument is whether the flag is out now and the result is whether it should be. Car 0
// at 600 m of lap 5 brings it out; car 2 at 50 m, inside the first 100 m, overrules that.
TEST(CheqFlagWaver, FlagComesOutAsTheLeaderNearsTheLastLineAndGoesInAtTheLine) {
  FlagOutWorld w;
  EXPECT_EQ(CheqFlagOut(0, w.d, w.t, true), 0) << "nobody on the last lap";
  w.d.mTrack.mLaps[0] = 5;
  w.d.mTrack.mDistance[0] = 600.0f;
  EXPECT_EQ(CheqFlagOut(0, w.d, w.t, true), 1);
  EXPECT_EQ(CheqFlagOut(0, w.d, w.t, false), 0) << "outside a race (qualifying) it never comes out";
  w.d.mTrack.mDistance[2] = 50.0f;
  EXPECT_EQ(CheqFlagOut(0, w.d, w.t, true), 0) << "a car in the first tenth of its lap keeps it in";
  EXPECT_EQ(CheqFlagOut(1, w.d, w.t, true), 0) << "and takes it in again";
  w.d.mTrack.mDistance[2] = 300.0f;
  EXPECT_EQ(CheqFlagOut(1, w.d, w.t, true), 1);
  w.t.mType[2] = -1;
  w.d.mTrack.mDistance[2] = 50.0f;
  EXPECT_EQ(CheqFlagOut(1, w.d, w.t, true), 1) << "beside player cars a computer car does not count";
}

TEST(CheqFlagWaver, InARaceOfComputerCarsOnlyTheLeaderStandsInForThePlayer) {
  FlagOutWorld w;
  for (s32 n = 0; n < 3; ++n) w.t.mType[n] = -1;
  w.d.mTrack.mLaps[1] = 5;
  w.d.mTrack.mDistance[1] = 600.0f;
  w.d.mTrack.mDistance[2] = 50.0f;
  EXPECT_EQ(CheqFlagOut(0, w.d, w.t, true), 1) << "the leader past half his last lap; the others do not count";
  // Lap 6 of a 5-lap race means finished, so the 20 m no longer count as the start of a last lap.
  w.d.mTrack.mLaps[1] = 6;
  w.d.mTrack.mDistance[1] = 20.0f;
  EXPECT_EQ(CheqFlagOut(1, w.d, w.t, true), 1) << "the leader has finished: the flag stays out for the field";
  // The same 20 m with the lap count back at 5 is the start of the last lap, and the flag goes in.
  w.d.mTrack.mLaps[1] = 5;
  EXPECT_EQ(CheqFlagOut(1, w.d, w.t, true), 0) << "a leader in the first tenth of his last lap takes it in";
  w.t.mType[1] = 0;
  // Lap 9 would make car 1 the leader if type 0 counted. Without it, cars 0 and 2 are still on lap
  // 4 and nobody brings the flag out.
  w.d.mTrack.mLaps[1] = 9;
  EXPECT_EQ(CheqFlagOut(0, w.d, w.t, true), 0) << "a car of type 0 takes no part, whatever its laps";
}

// Entries keep the order of the list, which matters: where two cover the same post, the later one
// decides.
void Cover(cAnimMarshallMessageHandler& h, const std::vector<MarshalCoverage>& entries) {
  h.Reset();
  for (const MarshalCoverage& e : entries) h.mEntries[h.mCount++] = e;
}

// Wanted is 6 for yellow, 8 for blue and 0 for nothing to wave, while seen gives the flag kind,
// with double yellow reported as 1. The chequered flag is seen (5) but asks nothing of a marshal.
// Both ends of a covered stretch belong to it.
TEST(Marshals, WantedStateFromTheCoverageOverThePost) {
  struct Case {
    const char* what;
    std::vector<MarshalCoverage> flags;
    s32 distance, wanted, seen;
  } cases[] = {
      {"nothing", {}, 100, 0, 0},
      {"first distance covers", {{1, 100, 200}}, 100, 6, 1},
      {"last distance covers", {{1, 100, 200}}, 200, 6, 1},
      {"outside", {{1, 100, 200}}, 201, 0, 0},
      {"double yellow is yellow", {{2, 0, 300}}, 10, 6, 1},
      {"yellow then blue", {{1, 0, 300}, {6, 0, 300}}, 10, 8, 6},
      {"blue then yellow", {{6, 0, 300}, {1, 0, 300}}, 10, 6, 1},
      {"chequered alone", {{5, 0, 300}}, 10, 0, 5},
  };
  for (const Case& c : cases) {
    cAnimMarshallMessageHandler flags;
    Cover(flags, c.flags);
    // Starting from -1 tells a written 0 from an output that was never written.
    s32 seen = -1;
    EXPECT_EQ(MarshalWanted(flags, c.distance, &seen), c.wanted) << c.what;
    EXPECT_EQ(seen, c.seen) << c.what;
  }
}

// Yellow runs through 3, 6 and 7, blue through 4, 8 and 9, and both end in the ready state 2. A
// marshal waving blue who is asked for yellow therefore goes 8, 9, 2 before he starts on 3. With
// nothing wanted, 2 lowers through 5 to 0.
TEST(Marshals, StateMachine) {
  struct Case {
    u8 state, animation;
    s32 wanted;
    bool done;
    u8 wantState, wantAnimation;
  } cases[] = {
      {0, 0, 0, true, 0, 0},   {0, 0, 6, false, 1, 2}, {1, 2, 6, false, 1, 2},  {1, 2, 6, true, 3, 5},
      {1, 2, 8, true, 4, 10},  {1, 2, 0, true, 2, 3},  {2, 3, 6, true, 3, 5},   {2, 3, 8, true, 4, 10},
      {2, 3, 0, true, 5, 12},  {3, 5, 0, true, 6, 6},  {4, 10, 0, true, 8, 11}, {5, 12, 6, true, 0, 0},
      {6, 6, 6, true, 6, 6},   {6, 6, 0, false, 7, 8}, {7, 8, 6, true, 2, 3},   {8, 11, 8, true, 8, 11},
      {8, 11, 6, false, 9, 9}, {9, 9, 0, true, 2, 3},
  };
  for (const Case& c : cases) {
    AnimPlacementRecord r = Record(c.state, c.animation);
    // The flag kind goes with the wanted state: 6 for blue (wanted 8), otherwise 1 for yellow.
    MarshalStep(r, c.wanted, c.wanted == 8 ? 6 : 1, c.done, 4.0f);
    EXPECT_EQ(r.mState, c.wantState) << int(c.state) << " wanted " << c.wanted;
    EXPECT_EQ(r.mAnimation, c.wantAnimation) << int(c.state) << " wanted " << c.wanted;
  }
  AnimPlacementRecord r = Record(2, 3);
  MarshalStep(r, 8, 6, true, 1.0f);
  EXPECT_EQ(r.mFlagKind, 6) << "a new flag while ready shows its kind";
}

TEST(Marshals, ACarOnTopOfARoamingMarshalHidesHim) {
  cAnimMarshallCarUpdateMsgHandler cars;
  const f32 marshal[4] = {10.0f, 0.0f, 20.0f, 1.0f};
  // The presence word decides first: a car whose word is not set cannot cover anyone, wherever its
  // position is.
  EXPECT_FALSE(MarshalCovered(cars, marshal)) << "no car present";
  cars.mPresent[3] = 1;
  cars.mForward[3] = V4(0.0f, 0.0f, 1.0f);
  cars.mPosition[3] = V4(10.0f, 0.0f, 22.0f, 1.0f);
  EXPECT_TRUE(MarshalCovered(cars, marshal)) << "2 m ahead along its own axis: the point 1.5 m behind is 0.5 m away";
  cars.mPosition[3] = V4(12.0f, 0.0f, 20.0f, 1.0f);
  EXPECT_FALSE(MarshalCovered(cars, marshal)) << "2 m to his side: squared distance 4";
  // The car is 5 m higher but at the same x and z as in the first covered case, so the result must
  // be the same.
  cars.mPosition[3] = V4(10.0f, 5.0f, 22.0f, 1.0f);
  EXPECT_TRUE(MarshalCovered(cars, marshal)) << "height does not count";
}

TEST(Marshals, NomadRecordsFillTheirSlotAndWaveWhateverTheyAsk) {
  cAnimMarshallNomadMsgHandler h;
  MarshalNomadRecord r{{1, 0, 2, 1}, {0, 0, 0, 1}, 12.5f, 3, 5, 1, 2};
  h.Handle(&r);
  EXPECT_EQ(h.mSlots[2].mActive, 1);
  EXPECT_EQ(h.mSlots[2].mPosition[2], 2.0f);
  EXPECT_EQ(h.mSlots[2].mQuat[3], 1.0f);
  EXPECT_EQ(h.mSlots[2].mStartTime, 12.5f);
  // None of the record's numbers is 6, so the handler itself puts in the waving clip.
  EXPECT_EQ(h.mSlots[2].mAnimation, 6);
  EXPECT_EQ(h.mSlots[2].mFlagKind, 5);
  EXPECT_EQ(h.mSlots[2].mMirrored, 0) << "no centre line: not mirrored";
  r.mSlot = 4;
  r.mFlagKind = 9;
  h.Handle(&r);
  // Kind 9 appears in no earlier record, so finding it in any slot would show that the record for
  // slot 4 had been stored somewhere.
  for (const RoamingMarshal& m : h.mSlots) EXPECT_NE(m.mFlagKind, 9) << "slot 4 is ignored";
  // A null record has to be accepted. The reset after it must still clear slot 2, which the first
  // record had made active.
  h.Handle(nullptr);
  h.Reset();
  for (const RoamingMarshal& m : h.mSlots) EXPECT_EQ(m.mActive, 0);
}

}  // namespace
