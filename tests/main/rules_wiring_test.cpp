// The race rules through the program's wiring: the game breakers read the physics' player car
// and the AI's car types and play their replay on the replay manager, the slipstream tows a player car behind the car
// race control names with the bridge's car records and the game time, the breakaway's levels follow the game time. The
// modules are the program's own; only the world they read is set by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/ai_world.h"
#include "ai/race_control.h"
#include "bridge/bridge_main.h"
#include "core/car_messages.h"
#include "core/data_log.h"
#include "core/debug_output.h"
#include "core/kernel.h"
#include "core/message_kernel.h"
#include "core/messages.h"
#include "core/session_messages.h"
#include "game/rules/interactive_pits.h"
#include "game/rules/penalties.h"
#include "game/rules/race_rules.h"
#include "main/app/osd_wiring.h"
#include "main/app/wiring.h"
#include "physics/physics_game.h"
#include "render/osd/info_panel.h"
#include "replay/replay_manager.h"
#include "tests/support/message_capture.h"

namespace {

using testsupport::Capture;

// The settings keys the three modules read; the game singleton is not built in this harness.
uint8_t gGameBreakers = 1, gSlipStream = 1, gDifficulty = 0, gEffectVolume = 100;
int32_t gSessionType = 5, gDrivers[kPlayerCount] = {0, -1, -1, -1};

class RulesWiringTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    InstallModuleWiring();
    if (!gpDataLog->Get("GameBreakers")) {
      gpDataLog->Register("GameBreakers", &gGameBreakers, DataLogType::UInt8);
      gpDataLog->Register("SlipStream", &gSlipStream, DataLogType::Int8);
      gpDataLog->Register("Difficulty", &gDifficulty, DataLogType::UInt8);
      gpDataLog->Register("EffectVolume", &gEffectVolume, DataLogType::UInt8);
      gpDataLog->Register("SessionType", &gSessionType, DataLogType::State);
      gpDataLog->Register("PlayerDriverNums", gDrivers, DataLogType::Int32);
    }
    PhysicsGameConstruct();
  }
  void SetUp() override {
    gKernelClock.mCurrentTask = kKernelTaskGame;
    gKernelClock.mTimes[kKernelTaskGame - 1] = 100.0f;
    gKernelClock.mRates[kKernelTaskGame - 1] = 24.0f;
  }
  void TearDown() override { gKernelClock.mCurrentTask = kKernelTaskNone; }
  // One game tick of the kernel clock.
  static void Tick() { gKernelClock.mTimes[kKernelTaskGame - 1] += 1.0f / 24.0f; }
  static float Now() { return gKernelClock.mTimes[kKernelTaskGame - 1]; }
};

// The game breaker starts from the physics' player car, and its replay runs on the program's
// replay manager: playback starts with a key frame of every car, the recorded car is sent as
// CAR_UPDATED in place of the physics, and at the end of the recording the replay hands back to
// recording with REPLAY_STATE_CHANGE 1.
TEST_F(RulesWiringTest, AGameBreakerStartsFromThePhysicsPlayerCarAndPlaysItsReplayOnTheReplayManager) {
  PlayerCarSlot& slot = gpPhysicsGame->mPlayers[0];
  slot.mCarIndex = 0;
  slot.mCar.mInWorld = 1;
  slot.mCar.mChassis.mMatrix = Identity4();
  for (PhysicsWheel& w : slot.mCar.mWheels) w.mGroundState = 0;  // all four in the air
  gAIWorld.mCars[0].mType = 1;
  auto replay = std::make_unique<ReplayManager>();
  replay->Init();
  GameBreakerManager gb;
  gb.Init();
  int32_t carType[2] = {0, 1};
  gpMessageChains->ExecuteChain(GAME_STATE_CAR_TYPE, carType);
  gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
  static CarUpdateData moving;
  moving = CarUpdateData{};
  moving.mOrientation[3] = 1.0f;
  moving.mVelocity[2] = 30.0f;  // the car flies on: only the landing ends the recording
  Capture<GameBreakerStageRecord> stages(GAMEBREAKER_STAGE_UPDATE);
  Capture<int32_t> states(REPLAY_STATE_CHANGE);
  Capture<CarUpdateData> cars(CAR_UPDATED);
  ScopedDebugCapture capture;
  int32_t ms = 0;
  // One game tick as the game module runs it: the race (the physics' car record) while the replay
  // state is not 2, the game breakers before the replay.
  auto run = [&](int ticks) {
    for (int i = 0; i < ticks; ++i) {
      ms += 42;
      ClockSinceResetRecord sent{ms};
      SendRecord(CLOCK_SINCE_REINIT, sent);
      if (states.mRecords.empty() || states.mRecords.back() != 2) {
        moving.mPosition[2] += 30.0f * 0.042f;
        gpMessageChains->ExecuteChain(CAR_UPDATED, &moving);
      }
      gb.Update();
      replay->Update();
    }
  };
  run(1);
  ASSERT_EQ(gb.mRecording, 1);
  EXPECT_EQ(stages.mRecords.at(0).mActive, 1);
  run(48);  // two seconds in the air
  for (PhysicsWheel& w : slot.mCar.mWheels) w.mGroundState = kContactResting;
  const float landed = moving.mPosition[2];
  run(24);
  EXPECT_EQ(gb.mRecording, 0);
  ASSERT_EQ(gb.mReplaying, 1);
  ASSERT_EQ(states.mRecords.size(), 1u);
  EXPECT_EQ(states.mRecords[0], 2);
  EXPECT_EQ(CurrentReplayMode(), ReplayMode::kPlay);
  EXPECT_EQ(replay->mBufferA.Validate(), 1);
  // The replay plays the flight again: the car is sent from where the replay starts onwards.
  cars.mRecords.clear();
  int ticks = 0;
  while (gb.mReplaying && ticks++ < 24 * 120) run(1);
  EXPECT_EQ(gb.mReplaying, 0);
  ASSERT_FALSE(cars.mRecords.empty());
  float first = cars.mRecords.front().mPosition[2], last = first;
  for (const CarUpdateData& r : cars.mRecords) {
    EXPECT_EQ(r.mCarIndex, 0);
    EXPECT_LE(r.mPosition[2], moving.mPosition[2] + 0.1f);
    last = r.mPosition[2];
  }
  EXPECT_LT(first, landed - 30.0f);  // from before the car took off
  EXPECT_GT(last, landed);
  EXPECT_EQ(states.mRecords.back(), 1);
  EXPECT_EQ(CurrentReplayMode(), ReplayMode::kRecording);
  EXPECT_EQ(replay->mPendingSelection, -1);
  EXPECT_EQ(stages.mRecords.back().mActive, 0);
  EXPECT_EQ(capture.Text().find("Replay Data Invalid"), std::string::npos);
  // The race records on after the replay.
  const float recorded = replay->mRecordingTime;
  run(24);
  EXPECT_GT(replay->mRecordingTime, recorded + 0.9f);
  EXPECT_EQ(CurrentReplayMode(), ReplayMode::kRecording);
  gb.Clean();
  replay->Clean();
  slot.mCar.mInWorld = 0;
  gAIWorld.mCars[0].mType = 0;
}

// The penalty referee's wrong-way call: the replay manager's pause step with the exit request
// returns it to recording at once (REPLAY_STATE_CHANGE 1).
TEST_F(RulesWiringTest, TheWrongWayCallOfThePenaltyRefereeLeavesTheReplayManagerRecording) {
  ASSERT_NE(gPenaltyQueries.mWrongWayReplay, nullptr);
  EXPECT_FALSE(gPenaltyQueries.mWrongWayReplay());  // no replay manager yet
  auto replay = std::make_unique<ReplayManager>();
  replay->Init();
  gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
  Capture<int32_t> states(REPLAY_STATE_CHANGE);
  EXPECT_TRUE(gPenaltyQueries.mWrongWayReplay());
  EXPECT_EQ(CurrentReplayMode(), ReplayMode::kRecording);
  ASSERT_FALSE(states.mRecords.empty());
  EXPECT_EQ(states.mRecords.back(), 1);
  EXPECT_EQ(gReplayShared.mExitRequested, 0);
  replay->Clean();
}

TEST_F(RulesWiringTest, APlayerCarTowsBehindTheCarAheadAndBoostsWhenItPullsOut) {
  BRIDGE_Car& bridge = *gpBridgeMain->GetCar();
  auto publish = [&](int32_t car, float z, float speed, int32_t player) {
    static CarUpdateData r;
    r = CarUpdateData{};
    r.mCarIndex = car;
    r.mPosition[2] = z;
    r.mPosition[3] = 1.0f;
    r.mVelocity[2] = speed;
    r.mPlayerControlled = player ? 1 : 0;
    r.mPlayerNumber = player ? 1 : -1;
    bridge.OnCarUpdated(&r);
  };
  // Two records of each car, then the bridge's frame between them.
  for (int k = 0; k < 2; ++k) {
    publish(0, 100.0f, 70.0f, 1);
    publish(1, 120.0f, 65.0f, 0);
    Tick();
  }
  gKernelClock.mTimes[kKernelTaskGame - 1] -= 1.5f / 24.0f;
  bridge.Update();
  gKernelClock.mTimes[kKernelTaskGame - 1] += 1.5f / 24.0f;
  CarUpdateData* record = nullptr;
  ASSERT_EQ(bridge.GetCarRecord(0, &record), 1);
  gRaceControlAheadCar[0] = 1;
  CSLIPSTREAM_MANAGER slip;
  slip.Init(nullptr);
  const int32_t tow[2] = {0, 1};
  gpMessageChains->ExecuteChain(CHANGE_SLIPSTREAM_STATE, const_cast<int32_t*>(tow));
  EXPECT_EQ(slip.GetCar(0).mState, kSlipTowing);
  for (int i = 0; i < 48; ++i) {
    Tick();
    slip.Update();
  }
  EXPECT_GT(slip.GetCar(0).mStrength, 0.1f);
  const int32_t out[2] = {0, 0};
  gpMessageChains->ExecuteChain(CHANGE_SLIPSTREAM_STATE, const_cast<int32_t*>(out));
  Tick();
  slip.Update();
  EXPECT_EQ(slip.GetCar(0).mState, kSlipBoosting);
  EXPECT_GT(slip.GetBoostFactor(0), 1.0f);
  // A computer car never tows.
  const int32_t computer[2] = {1, 1};
  gpMessageChains->ExecuteChain(CHANGE_SLIPSTREAM_STATE, const_cast<int32_t*>(computer));
  Tick();
  slip.Update();
  EXPECT_EQ(slip.GetCar(1).mStrength, 0.0f);
  EXPECT_EQ(slip.GetBoostFactor(1), 1.0f);
  slip.Clean();
  gRaceControlAheadCar[0] = -1;
}

TEST_F(RulesWiringTest, TheBreakawayLevelsFollowTheGameTime) {
  CBREAKAWAY_MANAGER breakaway;
  breakaway.Init();
  Capture<TopSixPositionAudioRecord> audio(TOPSIX_POSITION_AUDIO);
  const int32_t finalStraight[3] = {5, 0, 0};
  gpMessageChains->ExecuteChain(PLAYER_ON_FINAL_STRAIGHT, const_cast<int32_t*>(finalStraight));
  for (int i = 0; i < 12; ++i) {
    Tick();
    breakaway.Update();
  }
  EXPECT_NEAR(breakaway.mLevel2, 11.0f / 24.0f, 1e-3f);  // risen since the first update
  std::vector<float> ducking;
  for (const TopSixPositionAudioRecord& r : audio.mRecords)
    if (r.mKind == 2) ducking.push_back(r.mValue);
  ASSERT_GE(ducking.size(), 10u);
  for (size_t i = 1; i < ducking.size(); ++i) EXPECT_LT(ducking[i], ducking[i - 1]);
  breakaway.Clean();
  gBreakawayLastSent = 1.0f;
}

}  // namespace

// The pit-stop guidance pages read the interactive pit stop's results: the zone being driven, then
// the summary's five phases and their total.
TEST(PitStopGuidanceLink, TheGuidancePagesSeeTheInteractivePitStopsResults) {
  InteractivePitResults r{};
  InfoPanelPitStop out;
  EXPECT_FALSE(CopyPitStopGuidance(r, &out)) << "no stop followed";
  EXPECT_EQ(out.mActive, 0);

  // In the first braking zone, 40 % along it, at 30 units against a limit of 22.
  r.mActive = 1;
  r.mCurrentSpeed = 30.0f;
  r.mPanelValue = 22.0f;
  r.mSpeedLimitExcess = 0.4f;
  r.mBoxApproachExcess = -3.0f;  // not reached yet
  r.mSpeedLimitTrace[0] = 41.0f;
  r.mBoxApproachTrace[99] = 6.0f;
  ASSERT_TRUE(CopyPitStopGuidance(r, &out));
  EXPECT_EQ(out.mSpeedA, 30.0f);
  EXPECT_EQ(out.mSpeedB, 22.0f);
  EXPECT_FLOAT_EQ(out.mProgress[0], 0.4f);
  EXPECT_EQ(out.mProgress[1], 0.0f);
  EXPECT_EQ(out.mSamples[0][0], 41.0f);
  EXPECT_EQ(out.mSamples[1][99], 6.0f);

  // The summary: the speed-limit zone missed by 8 units (a charge), the rest done.
  r.mSpeedLimitExcess = 8.0f;
  r.mSpeedLimitWithin = 0;
  r.mSpeedLimitScore = 8 * 677.0f;
  r.mBoxApproachWithin = 1;
  r.mTurnCorrect = 1;
  r.mTurnReaction = 450.0f;
  r.mGearUpDone = 1;
  r.mGearUpReaction = 700.0f;
  r.mStallArm = 1;
  r.mAccelerateDelay = 300.0f;
  r.mElapsed = 20000;
  r.mPanelValue = 2.5f;  // the summary clock
  ASSERT_TRUE(CopyPitStopGuidance(r, &out));
  EXPECT_EQ(out.mProgress[0], 1.0f);
  EXPECT_EQ(out.mSpeedB, 2.5f);
  const int32_t results[5] = {0, 1, 1, 1, 1};
  const float times[5] = {5416.0f, 0.0f, 450.0f, 700.0f, 300.0f};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(out.mPhaseResult[i], results[i]) << i;
    EXPECT_EQ(out.mPhaseTime[i], times[i]) << i;
  }
  EXPECT_EQ(out.mTotal, 20000 + 5416 + 450 + 700 + 300);
}
