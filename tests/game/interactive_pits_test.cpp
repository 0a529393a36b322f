// The interactive pit stop: its steps along the pit lane, the zone scores and traces, the crew's
// script kind, the stall, the gear-up and accelerate timings, the race totals, and the ways a
// stop ends.
#include <gtest/gtest.h>

#include <vector>

#include "bridge/bridge_records.h"
#include "core/messages.h"
#include "game/rules/interactive_pits.h"
#include "game/settings_access.h"
#include "input/local_input_record.h"
#include "tests/game/rules_test_support.h"
#include "tests/support/message_capture.h"

namespace {

using rulestest::RulesFixture;
using testsupport::Capture;

// The pit lane of the tests: limit 80, zone 1 from 100 to 200 m, zone 2 from 300 to 350 m, the
// box at 400 m.
constexpr PitPlayerPositions kLane = {0.0f, 0.0f, 80.0f, 20.0f, 100.0f, 200.0f, 300.0f, 350.0f, 400.0f};

class InteractivePitsTest : public RulesFixture {
 public:
  void SetUp() override {
    RulesFixture::SetUp();
    Set<int32_t>("SessionType", 5);
    Set<int32_t>("IPS", 1);
    Set<int32_t>("RoundNumber", 1);  // pit boxes on the right
    Mode(GAMEPLAYMODE_SINGLEGP, {0});
    mManager.Init();
    mManager.Reset();
    InPitLane(0, true);
    mClock = 60000;
    Clock(mClock);
  }
  void TearDown() override {
    mManager.Clean();
    gInteractivePitsQueries = {};
    RulesFixture::TearDown();
  }
  void Position(float distance, float speed) {
    PitPlayerPositions p = kLane;
    p.mDistance = distance;
    p.mSpeed = speed;
    Send(PIT_PLAYER_POSITIONS, &p);
  }
  void Input(int accelerate, int gearUp, int steer) {
    LocalInputRecord in{};
    in.mPlayer = 0;
    in.mValue4 = accelerate ? 1.0f : 0.0f;
    in.mPress13 = gearUp;
    in.mMenuPress26 = steer < 0;
    in.mMenuPress27 = steer > 0;
    Send(LOCAL_INPUT_DATA_UPDATED, &in);
  }
  // One tick of `ms` session milliseconds.
  void Step(int32_t ms = 42) {
    mClock += ms;
    Clock(mClock);
    mManager.Update();
  }
  // Drives from the entry to the turn-in zone at the given speeds at the two lines.
  void DriveToTurnIn(float atSpeedLimitLine, float atBoxZoneEnd) {
    SendWords(PLAYER_CAR_ENTERED_PITLANE, 0);
    Step();
    ASSERT_EQ(mManager.mState, kIpsEnterPits);
    for (float d = 90.0f; d <= 210.0f; d += 10.0f) {
      Position(d, d > 200.0f ? atSpeedLimitLine : 120.0f);
      Step();
    }
    ASSERT_EQ(mManager.mState, kIpsCrossSpeedLimit);
    for (float d = 290.0f; d <= 360.0f; d += 10.0f) {
      Position(d, d > 350.0f ? atBoxZoneEnd : 60.0f);
      Step();
    }
    ASSERT_EQ(mManager.mState, kIpsCrossPitLimit);
    Position(390.0f, 15.0f);
    Step();
    ASSERT_EQ(mManager.mState, kIpsTurnToPit);
  }
  // Turns (steer: -1 left, +1 right, 0 none until past the box) and answers the script kind.
  int32_t Turn(int steer) {
    struct Script {
      int32_t mWords[4];
    };
    Capture<Script> script(PIT_SCRIPT_UPDATE);
    if (steer != 0) {
      Position(393.0f, 10.0f);
      Input(0, 0, steer);
    } else {
      Position(401.0f, 10.0f);
    }
    Step();
    EXPECT_EQ(script.mRecords.size(), 1u);
    return script.mRecords.empty() ? -1 : script.mRecords[0].mWords[1];
  }

  CINTERACTIVEPITS_MANAGER mManager;
  int32_t mClock = 0;
};

TEST_F(InteractivePitsTest, ZoneScoresAtTheLines) {
  struct Row {
    float mSpeed;  // at the speed-limit line (limit 80)
    int32_t mWithin;
    float mExcess, mScore, mCharge;
  } rows[] = {
      {82.0f, 1, 2.0f, 0.0f, 2 * 677.0f},      // exactly the tolerance: within, still charged
      {70.0f, 1, -10.0f, 0.0f, 10 * 677.0f},   // slower than the limit is charged as well
      {100.0f, 0, 20.0f, 1.25f, 20 * 677.0f},  // too fast
  };
  for (const Row& r : rows) {
    mManager.Reset();
    DriveToTurnIn(r.mSpeed, 20.0f);
    EXPECT_EQ(InteractivePitState.mSpeedLimitWithin, r.mWithin) << r.mSpeed;
    EXPECT_FLOAT_EQ(InteractivePitState.mSpeedLimitExcess, r.mExcess) << r.mSpeed;
    EXPECT_FLOAT_EQ(InteractivePitState.mSpeedLimitScore, r.mScore) << r.mSpeed;
    Turn(+1);
    EXPECT_FLOAT_EQ(InteractivePitState.mSpeedLimitScore, r.mCharge) << r.mSpeed;
  }
}

TEST_F(InteractivePitsTest, TheTraceHasNoGapsAndKeepsItsFirstSpeeds) {
  SendWords(PLAYER_CAR_ENTERED_PITLANE, 0);
  Step();
  Position(101.0f, 120.0f);
  Step();  // the line speed
  Position(110.0f, 110.0f);
  Step();  // cell 10 and every empty cell below it
  Position(135.0f, 95.0f);
  Step();
  const float* t = InteractivePitState.mSpeedLimitTrace;
  for (int i = 0; i <= 10; ++i) EXPECT_FLOAT_EQ(t[i], 110.0f) << i;
  for (int i = 11; i <= 35; ++i) EXPECT_FLOAT_EQ(t[i], 95.0f) << i;
  EXPECT_FLOAT_EQ(t[36], 0.0f);
  EXPECT_FLOAT_EQ(InteractivePitState.mLineSpeed, 120.0f);
  EXPECT_FLOAT_EQ(InteractivePitState.mPanelValue, 80.0f);
  EXPECT_FLOAT_EQ(InteractivePitState.mSpeedLimitExcess, 0.35f);  // the zone fraction while in it
}

TEST_F(InteractivePitsTest, ScriptKindFromScoresAndTurn) {
  struct Row {
    float mLine, mBox;
    int mSteer;
    bool mPitsLeft;
    int32_t mKind;
  } rows[] = {
      {80.0f, 20.0f, +1, false, kPitScriptClean},     {80.0f, 20.0f, -1, false, kPitScriptFair},
      {80.0f, 20.0f, 0, false, kPitScriptFair},       {100.0f, 20.0f, +1, false, kPitScriptFair},
      {100.0f, 20.0f, -1, false, kPitScriptSlow},     {100.0f, 100.0f, +1, false, kPitScriptSlow},
      {100.0f, 100.0f, -1, false, kPitScriptOverrun},
  };
  for (const Row& r : rows) {
    mManager.Reset();
    DriveToTurnIn(r.mLine, r.mBox);
    EXPECT_EQ(Turn(r.mSteer), r.mKind) << r.mLine << " " << r.mBox << " " << r.mSteer;
    EXPECT_EQ(mManager.mState, kIpsWaitInPit);
    EXPECT_EQ(InteractivePitState.mStallArm, 1);
  }
}

TEST_F(InteractivePitsTest, AnotherCarsStopInItsBoxIsNotThePlayersStop) {
  StoppedInPit(7);  // a computer car's stop before the player comes in
  DriveToTurnIn(82.0f, 21.0f);
  Turn(+1);
  ASSERT_EQ(mManager.mState, kIpsWaitInPit);
  Step();
  EXPECT_EQ(mManager.mState, kIpsWaitInPit) << "an earlier stop of another car is not kept";
  StoppedInPit(5);  // and one while the player waits for his own
  Step();
  EXPECT_EQ(mManager.mState, kIpsWaitInPit);
  StoppedInPit(0);
  Step();
  EXPECT_EQ(mManager.mState, kIpsBeforeGearUp);
  EXPECT_EQ(mManager.mPlayerCar, 0);
}

TEST_F(InteractivePitsTest, ALostNoseChoosesItsScriptAndCannotStall) {
  gInteractivePitsQueries.mBodyPartState = [](int32_t, int slot) { return slot == 3 ? 1 : 0; };
  DriveToTurnIn(80.0f, 20.0f);
  EXPECT_EQ(Turn(+1), kPitScriptNoseOff);
  mManager.Reset();
  gInteractivePitsQueries.mBodyPartState = [](int32_t, int slot) { return slot == 3 || slot == 4 ? 2 : 0; };
  DriveToTurnIn(80.0f, 20.0f);
  EXPECT_EQ(Turn(+1), kPitScriptNoseAndWingOff);
  EXPECT_EQ(mManager.mStallPossible, 0);
}

TEST_F(InteractivePitsTest, AWholeStopWithItsTimesAndTotal) {
  DriveToTurnIn(82.0f, 21.0f);  // within both zones: charged 2 x 677 and 1 x 473
  const int32_t entry = InteractivePitState.mElapsed;
  Turn(+1);
  const float turn = InteractivePitState.mTurnReaction;
  EXPECT_FLOAT_EQ(turn, 42.0f);
  StoppedInPit(0);
  Step();
  EXPECT_EQ(mManager.mState, kIpsBeforeGearUp);
  Step(5001);
  EXPECT_EQ(mManager.mState, kIpsGearUp);
  Step(300);
  Input(0, 1, 0);
  Step(200);  // the gear-up 500 ms after the prompt
  EXPECT_EQ(mManager.mState, kIpsWaitToAccelerate);
  EXPECT_EQ(InteractivePitState.mGearUpDone, 1);
  EXPECT_FLOAT_EQ(InteractivePitState.mGearUpReaction, 500.0f);
  Capture<int32_t> stall(PIT_STALL);
  Input(1, 0, 0);
  Step();
  Input(1, 0, 0);
  Step();  // accelerating twice before the release stalls the car once
  EXPECT_EQ(stall.mRecords.size(), 1u);
  SendWords(DRIVER_TO_LEAVE_PITS, 0);
  Step();
  EXPECT_EQ(mManager.mState, kIpsAccelerate);
  Capture<int32_t> accelerate(IPS_ACCELERATE);
  Step(250);
  Input(1, 0, 0);
  Step(50);
  EXPECT_EQ(accelerate.mRecords.size(), 1u);
  EXPECT_EQ(mManager.mState, kIpsPrintResults);
  EXPECT_FLOAT_EQ(InteractivePitState.mAccelerateDelay, 300.0f);
  const int32_t elapsed = mClock - entry;
  EXPECT_EQ(InteractivePitState.mElapsed, elapsed);
  EXPECT_EQ(InteractivePitState.mStopCount, 1);
  EXPECT_EQ(InteractivePitState.mBestTotal, elapsed + 2 * 677 + 473 + 42 + 500 + 300);
  // The results stay until the pit exit, then the stop is over.
  SendWords(PLAYER_CAR_LEFT_PITLANE, 0);
  Step();
  EXPECT_EQ(mManager.mState, kIpsIdle);
  EXPECT_EQ(InteractivePitState.mActive, 0);
  EXPECT_EQ(InteractivePitState.mStopCount, 1);
  // Re-initialisations keep the count and the best; Init clears them.
  mManager.Reset();
  EXPECT_EQ(InteractivePitState.mStopCount, 1);
  mManager.Init();
  EXPECT_EQ(InteractivePitState.mStopCount, 0);
  EXPECT_EQ(InteractivePitState.mBestTotal, 0);
}

TEST_F(InteractivePitsTest, AMissedGearUpCountsTwoSeconds) {
  DriveToTurnIn(80.0f, 20.0f);
  Turn(+1);
  StoppedInPit(0);
  Step();
  Step(5001);
  Step(2001);
  EXPECT_EQ(mManager.mState, kIpsWaitToAccelerate);
  EXPECT_EQ(InteractivePitState.mGearUpDone, 0);
  EXPECT_FLOAT_EQ(InteractivePitState.mGearUpReaction, 2000.0f);
}

TEST_F(InteractivePitsTest, UnderChallengePitControlGearUpAndAccelerateComeByThemselves) {
  Set<int32_t>("SessionType", 8);
  gInteractivePitsQueries.mChallengePitControl = [] { return true; };
  mManager.Reset();
  DriveToTurnIn(80.0f, 20.0f);
  Turn(+1);
  StoppedInPit(0);
  Step();
  Step(5001);
  Step();
  EXPECT_EQ(mManager.mState, kIpsWaitToAccelerate);
  Capture<int32_t> stall(PIT_STALL);
  Input(1, 0, 0);
  Step();
  EXPECT_TRUE(stall.mRecords.empty());
  SendWords(DRIVER_TO_LEAVE_PITS, 0);
  Step();
  Step();
  EXPECT_EQ(mManager.mState, kIpsPrintResults);
  EXPECT_EQ(InteractivePitState.mStopCount, 0);  // totals only in races
  SendWords(PLAYER_CAR_LEFT_PITLANE, 0);
  Step();
  EXPECT_EQ(mManager.mState, kIpsPrintResults);  // the challenge keeps the results open
}

TEST_F(InteractivePitsTest, StopsThatDoNotRun) {
  // After the race is decided.
  gGameplayModeState.mRaceFinished = 1;
  SendWords(PLAYER_CAR_ENTERED_PITLANE, 0);
  Step();
  EXPECT_EQ(mManager.mState, kIpsIdle);
  gGameplayModeState.mRaceFinished = 0;
  // With the switch off.
  SetInteractivePitStop(0);
  EXPECT_EQ(SettingS32("IPS", 9), 0);
  SendWords(PLAYER_CAR_ENTERED_PITLANE, 0);
  Step();
  EXPECT_EQ(mManager.mState, kIpsIdle);
  SetInteractivePitStop(1);
  // Leaving the pit lane abandons the stop without a word.
  Step();
  EXPECT_EQ(mManager.mState, kIpsEnterPits);
  Capture<InfoPanelData> panels(INFO_PANEL_GENERATED);
  InPitLane(0, false);
  Step();
  EXPECT_EQ(mManager.mState, kIpsIdle);
  EXPECT_EQ(mManager.mPlayerCar, -1);
  EXPECT_TRUE(panels.mRecords.empty());
}

TEST_F(InteractivePitsTest, ThePanelFollowsTheStateAndShowsPausedWhilePaused) {
  Capture<InfoPanelData> panels(INFO_PANEL_GENERATED);
  SendWords(PLAYER_CAR_ENTERED_PITLANE, 0);
  Step();
  EXPECT_TRUE(panels.mRecords.empty());  // the idle step asks for none
  Position(50.0f, 100.0f);
  Step();
  ASSERT_EQ(panels.mRecords.size(), 1u);
  EXPECT_EQ(panels.mRecords[0].mType, 29);
  EXPECT_EQ(panels.mRecords[0].mMode, kIpsEnterPits);
  SendWords(GAME_PAUSED, 0);
  Step();
  EXPECT_EQ(panels.mRecords.back().mMode, kIpsPausedPanel);
}

}  // namespace
