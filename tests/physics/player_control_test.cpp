// The player control: steering ramps, launch control, gear assist and the grip values.
#include "physics/player_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/data_log.h"
#include "core/messages.h"
#include "input/local_input_record.h"
#include "physics/ground_query.h"
#include "physics/physics_game.h"
#include "tests/support/message_capture.h"

namespace {

// A settings key for the test: written through the store's pointer, registered here when missing.
void SetKey(const char* name, s32 value, DataLogType type) {
  static s32 storage[16];
  static int used = 0;
  void* p = gpDataLog->Get(name);
  if (!p) {
    ASSERT_LT(used, 16);
    gpDataLog->Register(name, &storage[used], type);
    p = gpDataLog->Get(name);
    ++used;
  }
  ASSERT_NE(p, nullptr);
  if (type == DataLogType::UInt8)
    *static_cast<u8*>(p) = static_cast<u8>(value);
  else
    std::memcpy(p, &value, sizeof value);
}

using testsupport::Capture;

TEST(SteeringRamp, AnalogueFullLeftToFullRightAndBack) {
  f32 s = -1.0f;
  for (f32 expected : {0.34f, 0.51f, 0.68f, 0.85f, 1.0f}) {
    s = AnalogueSteeringStep(s, 1.0f);
    EXPECT_NEAR(s, expected, 1e-5f);
  }
  for (f32 expected : {0.66f, 0.32f, 0.0f, 0.0f}) {
    s = AnalogueSteeringStep(s, 0.0f);
    EXPECT_NEAR(s, expected, 1e-5f);
  }
  // The ramp never passes the stick.
  EXPECT_NEAR(AnalogueSteeringStep(0.0f, 0.1f), 0.1f, 1e-6f);
  EXPECT_NEAR(AnalogueSteeringStep(0.0f, -0.1f), -0.1f, 1e-6f);
}

TEST(SteeringRamp, DigitalHeldFromRest) {
  struct Case {
    bool mLeft;
    f32 mSign;
  };
  for (Case c : {Case{false, 1.0f}, Case{true, -1.0f}}) {
    f32 s = 0.0f;
    for (int i = 1; i <= 6; ++i) {
      s = DigitalSteeringStep(s, c.mLeft, !c.mLeft);
      EXPECT_NEAR(s, c.mSign * 0.15f * i, 1e-5f) << i;
    }
    s = DigitalSteeringStep(s, c.mLeft, !c.mLeft);
    EXPECT_EQ(s, c.mSign * 1.0f);
    // Released: back by 0.3 a tick without crossing 0.
    s = DigitalSteeringStep(0.2f * c.mSign, false, false);
    EXPECT_EQ(s, 0.0f);
  }
  // Reversing jumps through the centre.
  EXPECT_NEAR(DigitalSteeringStep(0.6f, true, false), -0.3f, 1e-6f);
}

class PlayerControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetKey("DrivingModel", 0, DataLogType::Int32);
    SetKey("AutoGears", 0, DataLogType::UInt8);
    SetKey("SessionType", 5, DataLogType::Int32);
    SetKey("Traction", 0, DataLogType::Int32);
    SetKey("ABS", 0, DataLogType::Int32);
    SetKey("Assists", 0, DataLogType::UInt8);
    mControl = std::make_unique<CarPosition>();
    mControl->Init();
    s32 type[2] = {0, 1}, active[2] = {0, 1};
    gpMessageChains->ExecuteChain(GAME_STATE_CAR_TYPE, type);
    gpMessageChains->ExecuteChain(GAME_STATE_CAR_ACTIVE, active);
  }
  void TearDown() override { mControl->Clean(); }

  // A CAR_UPDATED record of car 0 moving at speed (km/h per tick of displacement along z).
  void SendCar(f32 z, f32 rpm, s8 gear, int wheelsOnGround = 4) {
    CarUpdateData r{};
    r.mCarIndex = 0;
    r.mPosition[2] = z;
    r.mPosition[3] = 1.0f;
    r.mOrientation[3] = 1.0f;
    r.mEngineSpeed = rpm;
    r.mGear = gear;
    for (int i = 0; i < 4; ++i) r.mWheelsA[i].mWord2 = i < wheelsOnGround ? 2 : 0;
    gpMessageChains->ExecuteChain(CAR_UPDATED, &r);
  }
  void SendInput(f32 steer, f32 throttle, f32 brake) {
    LocalInputRecord r{};
    r.mPlayer = 0;
    r.mAxis1 = steer;
    r.mValue5 = throttle;
    r.mValue4 = brake;
    gpMessageChains->ExecuteChain(LOCAL_INPUT_DATA_UPDATED, &r);
  }

  std::unique_ptr<CarPosition> mControl;
};

TEST_F(PlayerControlTest, AnalogueSteeringOutsideASlipstreamIsScaledTwice) {
  SendInput(1.0f, 0.0f, 0.0f);
  EXPECT_NEAR(mControl->mInputs[0].mSteering, 0.17f * 0.81f, 1e-6f);
  mControl->mQueries.mSlipstreamState = [](s32) { return 1; };
  SendInput(1.0f, 0.0f, 0.0f);
  EXPECT_NEAR(mControl->mInputs[0].mSteering, 0.34f, 1e-6f);
}

TEST_F(PlayerControlTest, LaunchThrottleHoldsTheEngineNear2000BeforeTheStart) {
  Capture<ProcessedInputRecord> out(PLAYER_INPUT_PROCESSED);
  struct Step {
    f32 mRpm;
    f32 mExpected;
  };
  // +0.0001 per rpm below 2000, whatever the player presses; clamped to 0..1.
  const Step steps[] = {{1000.0f, 0.1f}, {1000.0f, 0.2f},   {2500.0f, 0.15f},
                        {0.0f, 0.35f},   {-20000.0f, 1.0f}, {30000.0f, 0.0f}};
  for (const Step& s : steps) {
    SendCar(0.0f, s.mRpm, 1);
    SendInput(0.0f, 1.0f, 0.0f);
    mControl->Update();
    ASSERT_FALSE(out.mRecords.empty());
    EXPECT_NEAR(out.mRecords.back().mThrottle, s.mExpected, 1e-5f) << s.mRpm;
  }
}

TEST_F(PlayerControlTest, StandingStartWithFullThrottle) {
  Capture<GripFudgeRecord> grip(PLAYER_GRIP_FUDGE);
  SendCar(0.0f, 2000.0f, 1);
  SendInput(0.0f, 1.0f, 0.0f);
  mControl->Update();
  gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
  SendInput(0.0f, 1.0f, 0.0f);
  mControl->Update();
  EXPECT_EQ(mControl->mLaunch[0], 0u);
  EXPECT_EQ(mControl->mGripFactor[0], 0.0f);
  EXPECT_EQ(grip.mRecords.back().mWheel[2], 0.0f);
  f32 slip = 1.0f - 0.005f / 1.005f;
  EXPECT_NEAR(mControl->mLaunchSlip[0], slip, 1e-6f);
  SendInput(0.0f, 1.0f, 0.0f);
  mControl->Update();
  EXPECT_NEAR(mControl->mGripFactor[0], 1.0f - slip, 1e-6f);
  EXPECT_NEAR(mControl->mLaunchSlip[0], slip - 0.005f / 1.005f, 1e-6f);
}

TEST_F(PlayerControlTest, NoLaunchOutsideTheRace) {
  SetKey("SessionType", 3, DataLogType::Int32);
  gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
  SendInput(0.0f, 1.0f, 0.0f);
  mControl->Update();
  EXPECT_EQ(mControl->mLaunch[0], 0u);
  EXPECT_EQ(mControl->mLaunchSlip[0], 0.0f);
  EXPECT_EQ(mControl->mGripFactor[0], 1.0f);
}

TEST_F(PlayerControlTest, ModelZeroWithTwoWheelsOffTheGroundBrakes) {
  gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
  SetKey("SessionType", 3, DataLogType::Int32);
  struct Case {
    int mWheels;
    f32 mThrottle;
    f32 mBrake;
  };
  for (Case c : {Case{2, 0.0f, 1.0f}, Case{3, 0.7f, 0.2f}}) {
    SendCar(0.0f, 5000.0f, 1, c.mWheels);
    SendInput(0.0f, 0.7f, 0.2f);
    mControl->Update();
    EXPECT_EQ(mControl->mInputs[0].mThrottle, c.mThrottle) << c.mWheels;
    EXPECT_EQ(mControl->mInputs[0].mBrake, c.mBrake) << c.mWheels;
  }
}

TEST_F(PlayerControlTest, ManualGearsEngageFirstFromNeutral) {
  Capture<ProcessedInputRecord> out(PLAYER_INPUT_PROCESSED);
  gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
  struct Case {
    s8 mGear;
    f32 mThrottle;
    s32 mRequest;
  };
  for (Case c : {Case{0, 0.5f, 1}, Case{0, 0.05f, 0}, Case{-1, 0.5f, 1}, Case{2, 0.5f, 0}}) {
    SendCar(0.0f, 3000.0f, c.mGear);
    SendCar(0.0f, 3000.0f, c.mGear);  // stopped
    SendInput(0.0f, c.mThrottle, 0.0f);
    mControl->Update();
    EXPECT_EQ(out.mRecords.back().mGearRequest, c.mRequest) << int(c.mGear) << " " << c.mThrottle;
  }
}

TEST_F(PlayerControlTest, TeamTierScalesTheGrip) {
  Capture<GripFudgeRecord> grip(PLAYER_GRIP_FUDGE);
  SetKey("DrivingModel", 1, DataLogType::Int32);
  struct Case {
    s32 mTier;
    f32 mFactor;
  };
  static s32 tier = 0;
  mControl->mQueries.mPlayerTeamTier = [](s32) { return tier; };
  for (Case c : {Case{0, 1.1f}, Case{1, 1.05f}, Case{2, 1.0f}, Case{3, 0.95f}}) {
    tier = c.mTier;
    SendCar(0.0f, 3000.0f, 1);
    mControl->Update();
    EXPECT_FLOAT_EQ(grip.mRecords.back().mWheel[0], 0.35f * c.mFactor) << c.mTier;
    EXPECT_FLOAT_EQ(grip.mRecords.back().mWheel[2], 0.35f * c.mFactor) << c.mTier;
    EXPECT_EQ(grip.mRecords.back().mLimit, 10000.0f);
    EXPECT_EQ(grip.mRecords.back().mFurther[3], 1.0f);
  }
  SetKey("DrivingModel", 0, DataLogType::Int32);
}

TEST_F(PlayerControlTest, ModelZeroGripFollowsTheWingMasks) {
  Capture<GripFudgeRecord> grip(PLAYER_GRIP_FUDGE);
  gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
  SetKey("SessionType", 3, DataLogType::Int32);
  CarUpdateData r{};
  r.mOrientation[3] = 1.0f;
  for (auto& w : r.mWheelsA) w.mWord2 = 2;
  r.mElements[kCarElementFrontWing].mState = kCarElementDetached;
  r.mElements[kCarElementRearWing].mState = kCarElementRemoved;
  gpMessageChains->ExecuteChain(CAR_UPDATED, &r);
  mControl->Update();
  const GripFudgeRecord& g = grip.mRecords.back();
  EXPECT_FLOAT_EQ(g.mLimit, 200.0f * 0.02f);
  EXPECT_FLOAT_EQ(g.mWheel[2], 0.8f * 0.75f);
  EXPECT_FLOAT_EQ(g.mWheel[0], 0.55f * 0.45f);  // no brake
}

TEST_F(PlayerControlTest, SteeringOutputIsClampedTo1Point6) {
  Capture<ProcessedInputRecord> out(PLAYER_INPUT_PROCESSED);
  gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
  SetKey("SessionType", 3, DataLogType::Int32);
  for (int i = 0; i < 10; ++i) {
    SendCar(0.0f, 3000.0f, 1);
    SendInput(1.0f, 0.0f, 0.0f);
    mControl->Update();
    EXPECT_LE(std::fabs(out.mRecords.back().mSteering), 1.6f);
  }
  EXPECT_GT(out.mRecords.back().mSteering, 0.0f);
}

// The whole loop: pad record -> player control -> PLAYER_INPUT_PROCESSED -> physics -> CAR_UPDATED.
TEST_F(PlayerControlTest, HeldThrottleDrivesThePhysicsCar) {
  SetKey("SessionType", 3, DataLogType::Int32);
  FlatGroundQuery ground{0.0f, 0};
  PhysicsWorld world;
  auto game = std::make_unique<PhysicsGame>();
  game->SetWorld(&world);
  game->SetGround(&ground);
  game->Init();
  s32 type[2] = {0, 1}, active[2] = {0, 1};
  gpMessageChains->ExecuteChain(GAME_STATE_CAR_TYPE, type);
  gpMessageChains->ExecuteChain(GAME_STATE_CAR_ACTIVE, active);
  auto tick = [&](f32 throttle) {
    game->Update();
    SendInput(0.0f, throttle, 0.0f);
    mControl->Update();
  };
  for (int i = 0; i < 12; ++i) tick(0.0f);
  gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
  for (int i = 0; i < 72; ++i) tick(1.0f);
  const PhysicsCar& car = game->mPlayers[0].mCar;
  EXPECT_EQ(car.mEngine.mGear, 1);  // the gear assist engaged first from neutral
  EXPECT_GT(Dot(car.mChassis.mVelocity, car.mChassis.mMatrix.r[2]), 5.0f);
  EXPECT_GT(mControl->mMotion[0].mSpeedKmh, 18.0f);
  game->Clean();
}

}  // namespace

namespace {

TEST_F(PlayerControlTest, SpeedIsMeasuredBetweenRecords) {
  SendCar(-160.0f, 3000.0f, 1);  // the first record: no previous position, no speed
  EXPECT_EQ(mControl->mMotion[0].mSpeedKmh, 0.0f);
  SendCar(-159.0f, 3000.0f, 1);  // 1 m in a tick
  EXPECT_NEAR(mControl->mMotion[0].mSpeedKmh, 24.0f * 3.6f, 1e-3f);
  mControl->Reinit();
  SendCar(0.0f, 3000.0f, 1);
  EXPECT_EQ(mControl->mMotion[0].mSpeedKmh, 0.0f);
}

}  // namespace
