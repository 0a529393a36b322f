// The race rules through the program's wiring: the game breakers read the physics' player car
// and the AI's car types, the slipstream tows a player car behind the car race control names
// with the bridge's car records and the game time, the breakaway's levels follow the game time.
// The modules are the program's own; only the world they read is set by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/ai_world.h"
#include "ai/race_control.h"
#include "bridge/bridge_main.h"
#include "core/data_log.h"
#include "core/debug_output.h"
#include "core/kernel.h"
#include "core/message_kernel.h"
#include "core/messages.h"
#include "game/rules/race_rules.h"
#include "main/app/wiring.h"
#include "physics/physics_game.h"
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

TEST_F(RulesWiringTest, AGameBreakerStartsFromThePhysicsPlayerCarAndSkipsTheMissingReplay) {
  PlayerCarSlot& slot = gpPhysicsGame->mPlayers[0];
  slot.mCarIndex = 0;
  slot.mCar.mInWorld = 1;
  slot.mCar.mChassis.mMatrix = Identity4();
  for (PhysicsWheel& w : slot.mCar.mWheels) w.mGroundState = 0;  // all four in the air
  gAIWorld.mCars[0].mType = 1;
  GameBreakerManager gb;
  gb.Init();
  static CarUpdateData moving;
  moving = CarUpdateData{};
  moving.mVelocity[2] = 30.0f;  // the car flies on: only the landing ends the recording
  gpMessageChains->ExecuteChain(CAR_UPDATED, &moving);
  Capture<GameBreakerStageRecord> stages(GAMEBREAKER_STAGE_UPDATE);
  ScopedDebugCapture capture;
  int32_t ms = 0;
  auto run = [&](int ticks) {
    for (int i = 0; i < ticks; ++i) {
      ms += 42;
      gpMessageChains->ExecuteChain(CLOCK_SINCE_REINIT, &ms);
      gb.Update();
    }
  };
  run(1);
  ASSERT_EQ(gb.mRecording, 1);
  EXPECT_EQ(stages.mRecords.at(0).mActive, 1);
  run(48);  // two seconds in the air
  for (PhysicsWheel& w : slot.mCar.mWheels) w.mGroundState = kContactResting;
  run(24);
  EXPECT_EQ(gb.mRecording, 0);
  EXPECT_EQ(gb.mReplaying, 0);
  EXPECT_EQ(stages.mRecords.back().mActive, 0);
  EXPECT_EQ(stages.mRecords.back().mStage, -1);
  EXPECT_NE(capture.Text().find("Game breaker replay skipped"), std::string::npos);
  gb.Clean();
  slot.mCar.mInWorld = 0;
  gAIWorld.mCars[0].mType = 0;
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
