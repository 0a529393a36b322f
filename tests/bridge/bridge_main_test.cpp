// The module: it works only in the race, Clean follows PreviousGameState.
#include <gtest/gtest.h>

#include "tests/bridge/bridge_test_support.h"

namespace {
using namespace bridgetest;

// Whether CAR_UPDATED reaches the bridge: its chain holds the car handler.
bool CarHandlerChained() {
  for (MESSAGE_HANDLER* h = gpMessageChains->mpChains[CAR_UPDATED]; h; h = h->mpNext)
    if (h == &gpBridgeMain->mpCar->mCarHandler) return true;
  return false;
}

// With the data log reset there is no GameState entry, and the default must keep the bridge idle:
// Init chains nothing and Update leaves its counter alone.
TEST(BridgeMain, MissingGameStateBehavesAsTheFrontend) {
  gpDataLog->Reset();
  EXPECT_EQ(BridgeReadState("GameState"), GameState::kFrontend);
  const s32 updates = gpBridgeMain->mUpdateCount;
  gpBridgeMain->Init();
  EXPECT_FALSE(CarHandlerChained());
  gpBridgeMain->Update();
  EXPECT_EQ(gpBridgeMain->mUpdateCount, updates);
  gpBridgeMain->Clean();  // PreviousGameState missing too: nothing to unchain
}

TEST_F(BridgeTest, InitChainsAndCleanAfterTheRaceUnchainsWhateverTheNextState) {
  EXPECT_TRUE(CarHandlerChained());
  // State 0 is the race. GameState has already moved on when Clean runs, so a Clean that looked at
  // it would leave the handlers chained; the previous state of 0 is what makes it unchain them.
  mGameState = 1;  // next state: the frontend
  mPreviousGameState = 0;
  gpBridgeMain->Clean();
  EXPECT_FALSE(CarHandlerChained());
  mGameState = 0;
  gpBridgeMain->Init();  // TearDown cleans again
  EXPECT_TRUE(CarHandlerChained());
}

TEST_F(BridgeTest, CleanWithAPreviousStateOtherThanTheRaceDoesNothing) {
  mPreviousGameState = 1;
  gpBridgeMain->Clean();
  EXPECT_TRUE(CarHandlerChained());
}

TEST_F(BridgeTest, UpdateOutsideTheRaceDoesNothing) {
  const s32 updates = gpBridgeMain->mUpdateCount;
  // The counter tells whether Update got past its state check: a frame in state 2 leaves it as it
  // was, and the next one in state 0 adds exactly one.
  mGameState = 2;
  Frame(1.0f);
  EXPECT_EQ(gpBridgeMain->mUpdateCount, updates);
  mGameState = 0;
  Frame(1.0f);
  EXPECT_EQ(gpBridgeMain->mUpdateCount, updates + 1);
}

TEST_F(BridgeTest, AfterReInitInterpolatingComponentsReportInvalidUntilTheirFirstSample) {
  f32 times[3] = {12.0f, 24.0f, kTick};
  AtGameTick(1, 1.0f);
  Send(RACE_TIME_UPDATED, times);
  Frame(1.0f);
  BridgeRaceTimeRecord* rt = nullptr;
  ASSERT_EQ(gpBridgeMain->mpRaceTime->GetRaceTime(&rt), 1);
  // The render time stays at 1.0, where the race time was valid a moment ago, so the refusal below
  // comes from the reset and not from a render time outside the samples. The camera, weather and
  // car getters are asked without having had a sample in this test.
  gpBridgeMain->ReInit();
  Frame(1.0f);
  EXPECT_EQ(gpBridgeMain->mpRaceTime->GetRaceTime(&rt), 0);
  PlayerCameraData* cam = nullptr;
  EXPECT_EQ(gpBridgeMain->mpPlayerCamera->GetCameraRecord(0, &cam), 0);
  WeatherRecord* w = nullptr;
  EXPECT_EQ(gpBridgeMain->mpWeather->GetWeather(&w), 0);
  CarUpdateData* car = nullptr;
  EXPECT_EQ(gpBridgeMain->mpCar->GetCarRecord(0, &car), 0);
}

}  // namespace

namespace {
using namespace bridgetest;

int ChainLength(int id) {
  int n = 0;
  for (MESSAGE_HANDLER* h = gpMessageChains->mpChains[id]; h; h = h->mpNext) ++n;
  return n;
}

TEST_F(BridgeTest, InitChainsEverySampledMessageAndCleanUnchainsThemAll) {
  // The fixture has already chained the bridge, so it is taken out first to get a baseline. Counts
  // are compared as differences from it, which keeps handlers that others have chained out of the
  // result.
  gpBridgeMain->Clean();
  int before[MESSAGE_CHAINS::kChainCount];
  for (int id = 0; id < MESSAGE_CHAINS::kChainCount; ++id) before[id] = ChainLength(id);
  gpBridgeMain->Init();
  struct {
    int mId;
    int mHandlers;
  } const expected[] = {
      {ANIMATION_UPDATE, 1},
      {PLAYER_CAMERA_UPDATED, 1},
      {PLAYER_MIRROR_UPDATED, 1},
      {PLAYER_PIPCAMERA_UPDATED, 1},
      {CAR_UPDATED, 1},
      {PHYSICS_COLLISION, 1},
      {CAMERA_UPDATED, 1},
      {FADE_GENERATED, 2},
      {WAVE_MARSHALL_FLAG, 1},
      {FORCE_FEEDBACK_UPDATED, 1},
      {GAME_PAUSED, 1},
      {GAME_UNPAUSED, 1},
      {INFO_PANEL_GENERATED, 1},
      {OSD_PANEL_UPDATE, 1},
      {PIT_LANE_INTERACTION, 2},
      {PANEL_UPDATED, 1},
      {PARTICLE_X, 1},
      {PAUSE_MENU_DETAILS, 1},
      {ANIMPROP_UPDATE, 1},
      {RACE_TIME_UPDATED, 1},
      {CHOPPER_UPDATED, 1},
      {INFORM_PLAYER_NO_CONTROL, 1},
      {INFORM_PLAYER_UNSUPPORTED_CONTROL, 1},
      {MARKER_BOARD_UPDATE, 1},
      {DYNAMIC_WEATHER_UPDATED, 1},
  };
  int total = 0;
  for (const auto& e : expected) {
    EXPECT_EQ(ChainLength(e.mId) - before[e.mId], e.mHandlers) << GetMessageName(e.mId);
    total += e.mHandlers;
  }
  // The loop above looks only at the listed messages. Summing the growth of every chain also
  // catches a handler added to a message that is not in the table, so a new handler in the bridge
  // needs a new row here.
  int added = 0;
  for (int id = 0; id < MESSAGE_CHAINS::kChainCount; ++id) added += ChainLength(id) - before[id];
  EXPECT_EQ(added, total);  // nothing else, and the split handler stays unchained
  gpBridgeMain->Clean();
  for (int id = 0; id < MESSAGE_CHAINS::kChainCount; ++id) EXPECT_EQ(ChainLength(id), before[id]) << id;
  // Puts the handlers back, so that TearDown finds the bridge chained as SetUp left it.
  gpBridgeMain->Init();
}

s32 gTrailCalls = 0;
s32 gTrailLastCar = -1;
// The hook is a plain function and cannot capture anything, hence the counters at file level. It
// also checks that each record carries the index of the car it is passed for.
void CountTrail(s32 car, const CarUpdateData& r) {
  ++gTrailCalls;
  gTrailLastCar = car;
  EXPECT_EQ(r.mCarIndex, car);
}

TEST_F(BridgeTest, EveryCarsRecordGoesToTheTrailEachFrame) {
  // The hook is a global that outlives the test. It is cleared after the two frames so that frames
  // in later tests do not call CountTrail.
  gpBridgeCarTrail = CountTrail;
  gTrailCalls = 0;
  Frame(1.0f);
  Frame(1.1f);
  gpBridgeCarTrail = nullptr;
  // No car record is sent in this test, so the trail is called for cars without a new sample too.
  // The last call being for kCarCount - 1 shows that the second frame ran through to the highest
  // index.
  EXPECT_EQ(gTrailCalls, 2 * kCarCount);
  EXPECT_EQ(gTrailLastCar, kCarCount - 1);
}

}  // namespace
