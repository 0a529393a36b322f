// The overtaking onslaught: the run-time handlers, the countdown that a gained place restores and
// a lost place ends, and the countdown's stand-still during a replay.
#include <gtest/gtest.h>

#include <cstring>

#include "ai/ai_world.h"
#include "game/sessions/onslaught.h"
#include "tests/game/game_test_support.h"

namespace {

using gametest::Key;
using gametest::MessageRecorder;

// The size given to Open decides what the handler keeps. With 8 bytes it copies both payload
// words, and with 0 it has no buffer and mReceived is the only trace of the message.
TEST(OO_MessageHandler, CopiesThePayloadAndASizeZeroBindingOnlyRaisesTheFlag) {
  OO_MessageHandler copy, flag;
  copy.Open(EXAMPLE_DATA_UPDATED, 8);
  flag.Open(EXAMPLE_DATA_UPDATED, 0);
  EXPECT_EQ(flag.mpBuffer, nullptr);
  int32_t payload[2] = {7, 9};
  gpMessageChains->ExecuteChain(EXAMPLE_DATA_UPDATED, payload);
  EXPECT_EQ(copy.mReceived, 1);
  EXPECT_EQ(flag.mReceived, 1);
  int32_t got[2];
  std::memcpy(got, copy.mpBuffer, sizeof got);
  EXPECT_EQ(got[1], 9);
  // Clear zeroes the copied bytes and drops the flag but leaves the buffer in place, so mpBuffer
  // can still be read afterwards. Close is what ends the binding.
  copy.Clear();
  std::memcpy(got, copy.mpBuffer, sizeof got);
  EXPECT_EQ(got[0], 0);
  EXPECT_EQ(copy.mReceived, 0);
  copy.Close();
  flag.Close();
  gpMessageChains->ExecuteChain(EXAMPLE_DATA_UPDATED, payload);
  EXPECT_EQ(flag.mReceived, 1);  // closed: no longer chained (the flag stays as it was)
}

// Runs a real controller against global state. The player key, the car type and the driver's
// active flag are shared with other tests in the process, so SetUp saves them before changing them
// and TearDown puts them back.
class OnslaughtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mSavedPlayer = Key<int32_t>("PlayerDriverNums");
    Key<int32_t>("PlayerDriverNums") = kPlayer;
    mSavedType = gAIWorld.mCars[kPlayer].mType;
    gAIWorld.mCars[kPlayer].mType = 1;  // player-controlled
    mSavedActive = gAIWorld.mDrivers[kPlayer].mActive;
    gAIWorld.mDrivers[kPlayer].mActive = 1;
    mController.Init();
    mController.Reset();
    // Ticks calls Update twice per tick, so a step of 1/48 s makes 24 ticks one second. The tests
    // write their durations as 24 * seconds on that basis.
    mController.mStep = 1.0f / 48.0f;
  }
  void TearDown() override {
    mController.Clean();
    Key<int32_t>("PlayerDriverNums") = mSavedPlayer;
    gAIWorld.mCars[kPlayer].mType = mSavedType;
    gAIWorld.mDrivers[kPlayer].mActive = mSavedActive;
  }
  // The race order with the player's car at `place`.
  static void Distances(int32_t place) {
    CarTrackDistancesRecord r{};
    // For place 0 this gives car 4, then cars 1 to 3, then car 5 at index 4. The remainder keeps i
    // + 1 in range, so the last index wraps to car 0.
    for (int32_t i = 0; i < kCarCount; ++i)
      r.mRaceOrder[i] = i == place ? kPlayer : (i < kPlayer ? i : i + 1) % kCarCount;
    gpMessageChains->ExecuteChain(CAR_TRACK_DISTANCES, &r);
  }
  // n ticks of the race: update and late update each run the step.
  void Ticks(int n) {
    for (int i = 0; i < 2 * n; ++i) mController.Update();
  }

  static constexpr int32_t kPlayer = 4;
  OnslaughtController mController;
  int32_t mSavedPlayer = 0, mSavedType = 0;
  decltype(gAIWorld.mDrivers[0].mActive) mSavedActive{};
};

TEST_F(OnslaughtTest, AGainedPlaceRestoresTheCountdownAndALostPlaceEndsTheEvent) {
  Distances(5);
  Ticks(1);
  gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
  Ticks(24 * 5);  // five seconds
  // 120 ticks are 240 updates of 1/48 s, so 5 of the 15 seconds are gone. The tolerance covers the
  // rounding of that many float steps.
  EXPECT_NEAR(mController.mCountdown, 10.0f, 0.05f);
  EXPECT_EQ(mController.mDone, 0);
  Distances(4);
  Ticks(1);
  EXPECT_NEAR(OnslaughtCountdownMs, 15000 - 1000 / 48, 1);  // restored to 15, then one step
  MessageRecorder r({{END_OF_SESSION_FOR_PLAYER, 0}, {READY_TO_ADVANCE_TO_NEXT_SESSION, 0}});
  // Index 6 is worse than both 5 and 4, so this is a lost place whichever of the two the
  // controller now holds as its reference.
  Distances(6);
  Ticks(1);
  EXPECT_EQ(mController.mDone, 1);
  EXPECT_EQ(mController.mResult, OnslaughtController::kPlaceLost);
  EXPECT_EQ(r.Count(READY_TO_ADVANCE_TO_NEXT_SESSION), 1);
  Ticks(5);
  EXPECT_EQ(r.Count(READY_TO_ADVANCE_TO_NEXT_SESSION), 1);
}

TEST_F(OnslaughtTest, TheCountdownRunsOutInFifteenSecondsWithoutTheLead) {
  Distances(5);
  gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
  // 358 ticks are 716 updates, about 14.92 s, just short of the end. Three more ticks bring it to
  // about 15.04 s, so rounding in the float countdown cannot decide either check.
  Ticks(24 * 15 - 2);
  EXPECT_EQ(mController.mDone, 0);
  Ticks(3);
  EXPECT_EQ(mController.mResult, OnslaughtController::kCountdownExpired);
  EXPECT_EQ(OnslaughtCountdownMs, 0);  // never negative
}

TEST_F(OnslaughtTest, TheLeadHoldsAgainstTheCountdown) {
  Distances(0);
  gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
  Ticks(24 * 20);
  EXPECT_EQ(mController.mDone, 0);
  EXPECT_EQ(mController.mLeadReached, 1);
}

TEST_F(OnslaughtTest, DuringAReplayTheCountdownStandsAndThePlaceIsNotTaken) {
  Distances(5);
  gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
  Ticks(24);
  int32_t replaying = 2;
  gpMessageChains->ExecuteChain(REPLAY_STATE_CHANGE, &replaying);
  // Taken after a second of running, so the later comparison is with a countdown that had already
  // moved. Place 9 would otherwise be a loss.
  const float countdown = mController.mCountdown;
  Distances(9);
  Ticks(24);
  EXPECT_FLOAT_EQ(mController.mCountdown, countdown);
  EXPECT_EQ(mController.mReferencePosition, 5);
  EXPECT_EQ(mController.mDone, 0);
}

}  // namespace
