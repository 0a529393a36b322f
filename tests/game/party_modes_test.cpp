// The party modes: the advantage round's all-ready sequence and hold, the last-man-standing
// elimination and the tag team's hand-over.
#include <gtest/gtest.h>

#include <cstring>

#include "ai/ai_world.h"
#include "core/car_messages.h"
#include "core/session_messages.h"
#include "game/gameplay_modes.h"
#include "input/local_input_record.h"
#include "tests/game/game_test_support.h"

namespace {

using gametest::Key;
using gametest::MessageRecorder;

// Puts two players in cars 4 and 9 and drives the modes only through messages and
// GameplayModesUpdate. The settings and the race order are global, so they are saved here and
// restored after each test.
class PartyModesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mSavedCount = Key<uint8_t>("PlayerCount");
    // The key's reference is used as the start of an int32_t array. Only the first two entries are
    // saved, changed and restored.
    auto* nums = &Key<int32_t>("PlayerDriverNums");
    std::memcpy(mSavedNums, nums, sizeof mSavedNums);
    nums[0] = kCars[0];
    nums[1] = kCars[1];
    Key<uint8_t>("PlayerCount") = 2;
    for (int32_t c = 0; c < kCarCount; ++c) mSavedOrder[c] = gAIWorld.mRaceOrder[c];
  }
  void TearDown() override {
    // The mode ends first, while the player settings it ran with are still in place.
    GameplayModesEnd();
    Key<uint8_t>("PlayerCount") = mSavedCount;
    std::memcpy(&Key<int32_t>("PlayerDriverNums"), mSavedNums, sizeof mSavedNums);
    for (int32_t c = 0; c < kCarCount; ++c) gAIWorld.mRaceOrder[c] = mSavedOrder[c];
  }
  void Begin(int32_t mode) {
    // GameplayModesInit and GameplayModesStart take no mode argument, so the mode has to be chosen
    // before them.
    SetGameplayMode(mode);
    GameplayModesInit();
    GameplayModesStart();
  }
  static void Select(int32_t player) {
    LocalInputRecord r{};
    r.mPlayer = player;
    r.mMenuPress28 = 1;
    gpMessageChains->ExecuteChain(LOCAL_INPUT_DATA_UPDATED, &r);
  }
  // Sends the clock first so that the update runs with the new time. The result is -1 when no car
  // goes out, otherwise the number of the retired car.
  static int32_t Tick(int32_t clock) {
    ClockSinceResetRecord sent{clock};
    SendRecord(CLOCK_SINCE_REINIT, sent);
    return GameplayModesUpdate(0);
  }
  static void Lap(int32_t car, int32_t lap, int32_t elapsed) {
    int32_t r[4] = {car, lap, 60000, elapsed};
    gpMessageChains->ExecuteChain(LAP_COMPLETED, r);
  }

  // Neither car number equals its player number (0 and 1), so code that confuses the two fails
  // these tests.
  static constexpr int32_t kCars[2] = {4, 9};
  uint8_t mSavedCount = 0;
  int32_t mSavedNums[2] = {};
  int32_t mSavedOrder[kCarCount] = {};
};

TEST_F(PartyModesTest, AdvantageWaitsForEveryPlayerThenHoldsTwoSeconds) {
  Begin(GAMEPLAYMODE_ADVANTAGE);
  gAdvantageState.mActive = 1;
  // The number beside each message is how many payload words the recorder keeps, here the four
  // compared below.
  MessageRecorder r({{CAR_TYPE_TRANSITION, 4}});
  Select(0);
  Tick(100);
  Tick(141);
  EXPECT_EQ(gAdvantageState.mState[0], kAdvantageReady);
  EXPECT_EQ(gAdvantageState.mState[1], kAdvantageWaiting);
  EXPECT_EQ(r.Count(CAR_TYPE_TRANSITION), 0);  // nobody moves before everyone is ready
  Select(1);
  Tick(182);
  Tick(223);
  EXPECT_EQ(gAdvantageState.mState[0], kAdvantageHold);
  EXPECT_EQ(gAdvantageState.mState[1], kAdvantageHold);
  ASSERT_EQ(r.Count(CAR_TYPE_TRANSITION), 2);  // one per player, for the car whose press completed the set
  EXPECT_EQ(r.Of(CAR_TYPE_TRANSITION)[0].mWords, (std::vector<int32_t>{kCars[1], 1, -1, 2}));
  Tick(264);  // the hold stamps are taken: clock + 2000
  EXPECT_EQ(gAdvantageState.mHoldStamp[0], 264 + 2000);
  // 2200 is more than two seconds after the tick at 182 that followed the last press, but still
  // below the stamp of 2264. The hold is therefore counted from the tick that took the stamp, and
  // 2300 is the first clock here beyond it.
  Tick(2200);
  EXPECT_EQ(gAdvantageState.mState[0], kAdvantageHold);
  // Drops the two earlier transitions, so the count below covers the release alone.
  r.Clear();
  Tick(2300);
  EXPECT_EQ(gAdvantageState.mState[0], kAdvantageReleased);
  EXPECT_EQ(gAdvantageState.mState[1], kAdvantageReleased);
  EXPECT_EQ(r.Count(CAR_TYPE_TRANSITION), 2);
}

TEST_F(PartyModesTest, AdvantageDoesNothingWhileThePanelIsNotShown) {
  Begin(GAMEPLAYMODE_ADVANTAGE);
  // Both players press select, so only mActive being 0 can keep the states at waiting.
  gAdvantageState.mActive = 0;
  Select(0);
  Select(1);
  EXPECT_EQ(Tick(100), -1);
  EXPECT_EQ(gAdvantageState.mState[0], kAdvantageWaiting);
}

TEST_F(PartyModesTest, TheLastCarIsRetiredWhenTheCarAheadCompletesALap) {
  Begin(GAMEPLAYMODE_LASTMANSTANDING);
  ASSERT_EQ(gEliminationState.mRemaining, 2);
  // Car 9 leads and car 4 is last. Only a lap by car 9, the car directly ahead, may retire car 4.
  gAIWorld.mRaceOrder[0] = kCars[1];
  gAIWorld.mRaceOrder[1] = kCars[0];
  MessageRecorder r({{CAR_OUT_OF_RACE, 1}, {EVENT_OCCURED, 2}});
  Lap(kCars[0], 1, 50000);  // the last car's own lap is only consumed
  EXPECT_EQ(Tick(100), -1);
  EXPECT_EQ(r.Of(EVENT_OCCURED).back().mWords, (std::vector<int32_t>{0x2000, kCars[0]}));
  Lap(kCars[1], 1, 51000);
  EXPECT_EQ(Tick(141), kCars[0]);
  ASSERT_EQ(r.Count(CAR_OUT_OF_RACE), 1);
  EXPECT_EQ(r.Of(CAR_OUT_OF_RACE)[0].mWords[0], kCars[0]);
  EXPECT_TRUE(IsLastPlayerStanding());
  EXPECT_EQ(gEliminationState.mEliminated, 1);
  EXPECT_EQ(gEliminationState.mFinalLaps[0], 1);
}

TEST_F(PartyModesTest, ATagTeamWithoutMembersKeepsItsDriverAtTheLine) {
  Begin(GAMEPLAYMODE_TAGTEAM);
  // Team 0 has no members and team 1 has three. One completed lap each should leave team 0 on
  // member 0 and move team 1 from member 0 to 1.
  SetTagTeamPlayerCount(0, 0);
  SetTagTeamPlayerCount(1, 3);
  int32_t lights = 31;
  gpMessageChains->ExecuteChain(START_LIGHT_UPDATE, &lights);
  Tick(100);
  EXPECT_EQ(GetTagTeamState(0), 0);
  Lap(kCars[0], 1, 60000);
  Tick(141);
  Lap(kCars[1], 1, 61000);
  Tick(182);
  EXPECT_EQ(gTagTeamState[0].mDrivingMember, 0);  // no division by a member count of 0
  EXPECT_EQ(gTagTeamState[1].mDrivingMember, 1);
  // The total comes from the last word of the lap record (61000), not from the fixed 60000 before
  // it.
  EXPECT_EQ(gTagTeamState[1].mTotalTime, 61000);
}

}  // namespace
