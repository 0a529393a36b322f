// The player control: steering ramps, launch control, gear assist and the grip values.
#include "physics/player_control.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/car_messages.h"
#include "core/data_log.h"
#include "core/messages.h"
#include "input/local_input_record.h"
#include "physics/ground_query.h"
#include "physics/physics_game.h"
#include "tests/support/message_capture.h"

namespace {

// A settings key for the test: written through the store's pointer, registered here when missing.
void SetKey(const char* name, s32 value, DataLogType type) {
  // Each missing key takes one slot for good, because the store keeps the pointer. Keys therefore
  // outlive a test, and SetUp has to write its six again before each one.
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

// The first tick crosses the centre at once, from -1 to 0.34, and each later one adds 0.17; 0.85 +
// 0.17 = 1.02 stops at the stick's 1.
TEST(SteeringRamp, AnalogueFullLeftToFullRightAndBack) {
  f32 s = -1.0f;
  for (f32 expected : {0.34f, 0.51f, 0.68f, 0.85f, 1.0f}) {
    s = AnalogueSteeringStep(s, 1.0f);
    EXPECT_NEAR(s, expected, 1e-5f);
  }
  // With the stick let go the way back is twice as fast, 0.34 a tick, and 0.32 - 0.34 stops at 0
  // instead of turning the other way.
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
    // Six ticks of 0.15 gave 0.9; the seventh would give 1.05 and is cut to exactly 1, which is
    // why the comparison is exact.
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
    // The control learns of car 0 through these records, so they follow Init, and the gearbox
    // table sends them again after each Reinit.
    CarValueRecord type{0, 1}, active{0, 1};
    SendRecord(GAME_STATE_CAR_TYPE, type);
    SendRecord(GAME_STATE_CAR_ACTIVE, active);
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
    // A 2 in mWord2 marks a wheel as touching the ground and 0 as off it; the first wheelsOnGround
    // wheels get the 2.
    for (int i = 0; i < 4; ++i) r.mWheelsA[i].mWord2 = i < wheelsOnGround ? 2 : 0;
    gpMessageChains->ExecuteChain(CAR_UPDATED, &r);
  }
  void SendInput(f32 steer, f32 throttle, f32 brake) {
    LocalInputRecord r{};
    r.mPlayer = 0;
    r.mAxis1 = steer;
    r.mValue4 = throttle;
    r.mValue5 = brake;
    gpMessageChains->ExecuteChain(LOCAL_INPUT_DATA_UPDATED, &r);
  }

  std::unique_ptr<CarPosition> mControl;
};

// Each input record steps the ramp by itself, without an Update. The first step of 0.17 comes out
// as 0.17 * 0.81 = 0.1377. The second gives 0.34 and not 0.3077, so the ramp carries on from its
// unscaled value and the scaling touches only the output.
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
  // The throttle builds on its last value: 0 + 0.1, + 0.1, - 0.05, + 0.2, then 0.35 + 2.2 is cut
  // to 1 and 1 - 2.8 to 0. The order of the steps therefore matters.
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
  // Grip is 1 minus the slip from before the tick's decrease: 1 - 1 = 0 on this tick, then 1 -
  // 0.995025 = 0.004975 on the next, while the slip falls by 0.005 / 1.005 each time.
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
  // The session type is set before the start message, so the launch never begins: slip stays 0 and
  // grip is full, 1 - 0 = 1.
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
  // Two wheels down cut the throttle and put the brake at 1; with three the player's 0.7 and 0.2
  // pass through unchanged, hence the exact comparison.
  for (Case c : {Case{2, 0.0f, 1.0f}, Case{3, 0.7f, 0.2f}}) {
    SendCar(0.0f, 5000.0f, 1, c.mWheels);
    SendInput(0.0f, 0.7f, 0.2f);
    mControl->Update();
    EXPECT_EQ(mControl->mInputs[0].mThrottle, c.mThrottle) << c.mWheels;
    EXPECT_EQ(mControl->mInputs[0].mBrake, c.mBrake) << c.mWheels;
  }
}

// AutoGears is 0 from SetUp, so the automatic gearbox runs here as well. From neutral, first gear
// needs some throttle: 0.5 asks for it, 0.05 does not. Reverse with 0.5 asks for a shift up too.
TEST_F(PlayerControlTest, ManualGearsEngageFirstFromNeutral) {
  Capture<ProcessedInputRecord> out(PLAYER_INPUT_PROCESSED);
  gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
  struct Case {
    s8 mGear;
    f32 mThrottle;
    s32 mRequest;
  };
  // Second gear at 3000 rpm is below the automatic gearbox's down-shift point.
  for (Case c : {Case{0, 0.5f, 1}, Case{0, 0.05f, 0}, Case{-1, 0.5f, 1}, Case{1, 0.5f, 0}, Case{2, 0.5f, -1}}) {
    SendCar(0.0f, 3000.0f, c.mGear);
    SendCar(0.0f, 3000.0f, c.mGear);  // stopped
    SendInput(0.0f, c.mThrottle, 0.0f);
    mControl->Update();
    EXPECT_EQ(out.mRecords.back().mGearRequest, c.mRequest) << int(c.mGear) << " " << c.mThrottle;
  }
}

// AutoGears 0 is the automatic gearbox: the computer cars' shift points on the reported engine
// speed, with the throttle after the contact rule; never from neutral or reverse, never past
// seventh, and not while the launch flag is set.
TEST_F(PlayerControlTest, AutomaticGearboxShiftsOnTheReportedEngineSpeed) {
  Capture<ProcessedInputRecord> out(PLAYER_INPUT_PROCESSED);
  gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
  SetKey("SessionType", 3, DataLogType::Int32);
  struct Case {
    s8 mGear;
    f32 mRpm;
    f32 mThrottle;
    int mWheels;
    s32 mRequest;
  };
  // The rows bracket the shift points. At full throttle third holds at 15100 rpm and goes up at
  // 15300; second goes down at 11900 while fourth holds at 12100. A light throttle raises the up
  // point, since 0.2 at 15300 holds the gear, but 20100 shifts even at 0.
  const Case cases[] = {
      {3, 15300.0f, 1.0f, 4, 1}, {3, 15300.0f, 0.2f, 4, 0},  {3, 15100.0f, 1.0f, 4, 0},  {3, 20100.0f, 0.0f, 4, 1},
      {7, 16000.0f, 1.0f, 4, 0}, {6, 16000.0f, 1.0f, 4, 1},  {2, 11900.0f, 0.0f, 4, -1}, {1, 11900.0f, 0.0f, 4, 0},
      {4, 12100.0f, 0.0f, 4, 0}, {-1, 16000.0f, 0.0f, 4, 0}, {3, 15300.0f, 1.0f, 2, 0},  // two wheels off: no throttle
  };
  for (const Case& c : cases) {
    // Without this the next case's first record at z = 0 would be measured against the last one at
    // 1.4 and count as movement.
    mControl->Reinit();
    CarValueRecord type{0, 1}, active{0, 1};
    SendRecord(GAME_STATE_CAR_TYPE, type);
    SendRecord(GAME_STATE_CAR_ACTIVE, active);
    gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
    // Moving at about 120 km/h, so that the low-speed rules stay out of it.
    SendCar(0.0f, c.mRpm, c.mGear, c.mWheels);
    SendCar(1.4f, c.mRpm, c.mGear, c.mWheels);
    SendInput(0.0f, c.mThrottle, 0.0f);
    mControl->Update();
    EXPECT_EQ(out.mRecords.back().mGearRequest, c.mRequest)
        << "gear " << int(c.mGear) << " rpm " << c.mRpm << " throttle " << c.mThrottle << " wheels " << c.mWheels;
  }
}

TEST_F(PlayerControlTest, AutomaticGearboxWaitsForTheReportedGearToChange) {
  Capture<ProcessedInputRecord> out(PLAYER_INPUT_PROCESSED);
  gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
  SetKey("SessionType", 3, DataLogType::Int32);
  f32 z = 0.0f;
  // Each call moves the car on by 1.4 m, so the speed holds whatever gear is reported, and returns
  // the request the control sent in that tick.
  auto tick = [&](s8 gear, f32 rpm) {
    SendCar(z += 1.4f, rpm, gear);
    SendInput(0.0f, 1.0f, 0.0f);
    mControl->Update();
    return out.mRecords.back().mGearRequest;
  };
  EXPECT_EQ(tick(3, 15500.0f), 1);
  // Still reported in third while the request travels: no second request.
  EXPECT_EQ(tick(3, 15500.0f), 0);
  EXPECT_EQ(tick(3, 15500.0f), 0);
  // Fourth reported: the next request may follow at once.
  EXPECT_EQ(tick(4, 15500.0f), 1);
  // A request the physics never carries out frees the gearbox after a few ticks.
  int waited = 0;
  while (tick(4, 15500.0f) == 0 && waited < 20) ++waited;
  // The loop stops at a repeated request or after 20 quiet ticks, so a value under 20 proves the
  // request was made again and over 1 that it was held back for at least two ticks.
  EXPECT_GT(waited, 1);
  EXPECT_LT(waited, 20);
}

TEST_F(PlayerControlTest, AutomaticGearboxWaitsForTheLaunch) {
  Capture<ProcessedInputRecord> out(PLAYER_INPUT_PROCESSED);
  // No start message is sent, so the launch flag is still set, and even 16000 rpm at full throttle
  // must not bring a request.
  SendCar(0.0f, 16000.0f, 2);
  SendCar(1.4f, 16000.0f, 2);
  SendInput(0.0f, 1.0f, 0.0f);
  mControl->Update();
  ASSERT_EQ(mControl->mLaunch[0], 1u);
  EXPECT_EQ(out.mRecords.back().mGearRequest, 0);
}

// With AutoGears set the player's gear-up and gear-down presses stand, at any engine speed.
TEST_F(PlayerControlTest, ManualGearboxTakesThePlayersPresses) {
  Capture<ProcessedInputRecord> out(PLAYER_INPUT_PROCESSED);
  SetKey("AutoGears", 1, DataLogType::UInt8);
  gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
  SetKey("SessionType", 3, DataLogType::Int32);
  struct Case {
    s32 mUp, mDown;
    f32 mRpm;
    s32 mRequest;
  };
  f32 z = 0.0f;
  // Up at 8000 rpm gives 1, down at 16000 gives -1 and no press gives 0, so the engine speed plays
  // no part.
  for (Case c : {Case{1, 0, 8000.0f, 1}, Case{0, 1, 16000.0f, -1}, Case{0, 0, 16000.0f, 0}}) {
    SendCar(z += 1.4f, c.mRpm, 3);
    LocalInputRecord r{};
    r.mPlayer = 0;
    r.mPress13 = c.mUp;
    r.mPress14 = c.mDown;
    gpMessageChains->ExecuteChain(LOCAL_INPUT_DATA_UPDATED, &r);
    mControl->Update();
    EXPECT_EQ(out.mRecords.back().mGearRequest, c.mRequest) << c.mUp << c.mDown;
  }
  SetKey("AutoGears", 0, DataLogType::UInt8);
}

TEST_F(PlayerControlTest, TeamTierScalesTheGrip) {
  Capture<GripFudgeRecord> grip(PLAYER_GRIP_FUDGE);
  SetKey("DrivingModel", 1, DataLogType::Int32);
  struct Case {
    s32 mTier;
    f32 mFactor;
  };
  // Static, because a lambda that captures nothing can read it only then; the loop changes it
  // between updates.
  static s32 tier = 0;
  mControl->mQueries.mPlayerTeamTier = [](s32) { return tier; };
  // The base of 0.35 gives 0.385, 0.3675, 0.35 and 0.3325 for the four tiers, the same at wheels 0
  // and 2.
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
  // Built by hand because SendCar leaves the elements at zero; one wing is detached and the other
  // removed, so both states are covered.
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
  // The ramp adds 0.17 a record and reaches 1 at the sixth, so the last ticks test the limit at
  // full steering.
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
  // SetUp's records went out before this game existed, so they are sent again for it.
  CarValueRecord type{0, 1}, active{0, 1};
  SendRecord(GAME_STATE_CAR_TYPE, type);
  SendRecord(GAME_STATE_CAR_ACTIVE, active);
  // The physics runs first and reports the car, then the control answers, so a throttle reaches
  // the car one tick later.
  auto tick = [&](f32 throttle) {
    game->Update();
    SendInput(0.0f, throttle, 0.0f);
    mControl->Update();
  };
  // Half a second without throttle lets the car settle on the ground before the start; the 72
  // ticks after it are 3 s of full throttle.
  for (int i = 0; i < 12; ++i) tick(0.0f);
  gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
  for (int i = 0; i < 72; ++i) tick(1.0f);
  const PhysicsCar& car = game->mPlayers[0].mCar;
  // The gear assist engaged first from neutral and the automatic gearbox shifted up from there.
  EXPECT_GE(car.mEngine.mGear, 2);
  // Only the velocity along the car's own z axis counts, so sliding sideways or falling does not
  // pass. 5 m/s equals the 18 km/h asked of the control's own measurement below.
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
  // At 24 ticks a second this is 24 m/s, or 86.4 km/h.
  EXPECT_NEAR(mControl->mMotion[0].mSpeedKmh, 24.0f * 3.6f, 1e-3f);
  // Reinit forgets the last position; otherwise the jump from -159 to 0 would read as 159 m in one
  // tick.
  mControl->Reinit();
  SendCar(0.0f, 3000.0f, 1);
  EXPECT_EQ(mControl->mMotion[0].mSpeedKmh, 0.0f);
}

}  // namespace
