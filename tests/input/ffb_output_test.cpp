// The per-frame force-feedback output: what reaches the wheel client for given samples and cars.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bridge/car_update_data.h"
#include "input/controller_assignment.h"
#include "input/ffb_output.h"

namespace {

struct WheelCall {
  int slot;
  f32 level, force, high, low;
};

// The test's side of the three query hooks: the inputs they answer with and the wheel calls they
// record. It is created zeroed, so no car is valid and no sample is offered until a test says so.
struct Scene {
  CarUpdateData cars[kCarCount];
  s32 valid[kCarCount];
  s32 has[4];
  s32 kick[4];
  u8 rumble[4];
  f32 force[4];
  std::vector<WheelCall> calls;
};
// The hook lambdas capture nothing, so they reach the current scene through this pointer.
Scene* gScene = nullptr;

class FfbOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mScene = new Scene{};
    gScene = mScene;
    FFBOUTPUT::mQueries.mGetCarRecord = [](s32 car, CarUpdateData** record) -> s32 {
      *record = &gScene->cars[car];
      return gScene->valid[car];
    };
    FFBOUTPUT::mQueries.mGetForceFeedback = [](s32 p, s32* kick, u8* rumble, f32* force) -> s32 {
      *kick = gScene->kick[p];
      *rumble = gScene->rumble[p];
      *force = gScene->force[p];
      return gScene->has[p];
    };
    FFBOUTPUT::mQueries.mSetForceFeedback = [](int slot, f32 a, f32 b, f32 c, f32 d) {
      gScene->calls.push_back({slot, a, b, c, d});
    };
    ControllerAssignment* a = GetControllerAssignment();
    // The assignment outlives the test, so its mask and wheel entries are saved here and put back
    // in TearDown.
    mSavedMask = a->mConnectedMask;
    std::memcpy(mSavedEntries, a->mWheelEntry, sizeof mSavedEntries);
    // The four high bits mark all four wheels as connected, and each player is then given the
    // wheel of the same index.
    a->mConnectedMask = 0xF0;
    for (int p = 0; p < 4; ++p) a->mWheelEntry[p] = p;
    FFBOUTPUT::Init();
  }
  void TearDown() override {
    ControllerAssignment* a = GetControllerAssignment();
    a->mConnectedMask = mSavedMask;
    std::memcpy(a->mWheelEntry, mSavedEntries, sizeof mSavedEntries);
    // The hooks are put back before the scene is deleted, as they would otherwise read through a
    // dead pointer.
    FFBOUTPUT::mQueries.Reset();
    FFBOUTPUT::Clean();
    gScene = nullptr;
    delete mScene;
  }

  // Player car of slot `number` at `speed`, front slips along x, front contacts as given.
  void PlaceCar(s32 car, s32 number, f32 speed, f32 slip0, f32 slip1, bool contact = true) {
    CarUpdateData& d = mScene->cars[car];
    d.mPlayerNumber = number;
    // The other velocity parts stay zero, so this value is the whole speed.
    d.mVelocity[1] = speed;
    d.mWheelsA[0].mVectorA[0] = slip0;
    d.mWheelsA[1].mVectorA[0] = slip1;
    // Contact is set on one front wheel only, which is enough for the high and low pair to be
    // worked out.
    d.mWheelsA[0].mWord2 = contact ? 2 : 0;
    d.mWheelsA[1].mWord2 = 0;
    mScene->valid[car] = 1;
  }
  void Sample(s32 p, f32 force, u8 rumble = 0) {
    mScene->has[p] = 1;
    mScene->force[p] = force;
    mScene->rumble[p] = rumble;
  }

  Scene* mScene = nullptr;
  u8 mSavedMask = 0;
  s32 mSavedEntries[4] = {};
};

// The magnitude kept is the larger of the new one and 0.8 times the last: 10, then 8, then 6.4,
// until the -10 takes over at once with its own sign. The saved value has no sign, so it ends at
// 10.
TEST_F(FfbOutputTest, SmoothingHoldsPeaksAndDecays) {
  const f32 forces[] = {10.0f, 0.0f, 0.0f, -10.0f};
  const f32 expected[] = {10.0f, 8.0f, 6.4f, -10.0f};
  for (int frame = 0; frame < 4; ++frame) {
    // Player 0's force comes out multiplied by the sine of the phase as it was before the update,
    // so the phase must be read first. In the first frame it is 0, and so is that force.
    const f64 phase = FFBOUTPUT::mPhase;
    for (int p = 0; p < 4; ++p) Sample(p, forces[frame]);
    FFBOUTPUT::Update(1);
    for (int p = 1; p < 4; ++p) EXPECT_FLOAT_EQ(FFBOUTPUT::mForce[p], expected[frame]) << frame;
    EXPECT_NEAR(FFBOUTPUT::mForce[0], expected[frame] * std::sin(phase), 1e-5) << frame;
  }
  EXPECT_FLOAT_EQ(FFBOUTPUT::mSavedForce[0], 10.0f);
}

struct CarCase {
  f32 speed, slip0, slip1;
  bool contact;
  f32 high, low;
};

TEST_F(FfbOutputTest, HighAndLowFromSpeedAndFrontSlip) {
  // At speed 20 the plain pair is 0.3333 and 0.6667. Slips of 25 and 20 add up to 45, which halves
  // the divisor and doubles both values. At a sum of 60, where no division is possible, both
  // become 1, while at 80 a high value that was 0 stays 0.
  const CarCase cases[] = {
      {20.0f, 0.0f, 0.0f, true, 20.0f / 60.0f, 1.0f - 20.0f / 60.0f},
      {40.0f, 10.0f, 5.0f, true, 10.0f / 60.0f + 0.5f, 0.5f},
      {20.0f, 25.0f, 20.0f, true, 0.6666667f, 1.3333333f},  // sum 45: divided by 0.5
      {20.0f, 40.0f, 20.0f, true, 1.0f, 1.0f},              // sum 60: the divisor is 0
      {0.0f, 50.0f, 30.0f, true, 0.0f, 1.0f},               // beyond: zero stays zero
      {20.0f, 5.0f, 5.0f, false, 0.0f, 0.0f},               // no front contact
  };
  for (const CarCase& c : cases) {
    SCOPED_TRACE(c.speed + c.slip0);
    // Slot numbers in car records count from 1, so number 2 ends up at index 1 of the output
    // arrays.
    PlaceCar(7, 2, c.speed, c.slip0, c.slip1, c.contact);
    Sample(1, 0.0f, 51);
    FFBOUTPUT::Update(1);
    EXPECT_NEAR(FFBOUTPUT::mHigh[1], c.high, 1e-5);
    EXPECT_NEAR(FFBOUTPUT::mLow[1], c.low, 1e-5);
    // The rumble byte is scaled by 255: 51 / 255 = 0.2.
    EXPECT_FLOAT_EQ(FFBOUTPUT::mLevel[1], 0.2f);
  }
}

TEST_F(FfbOutputTest, NoSampleOrNoCarGivesTheNeutralPair) {
  // Player 0 has a valid car here, so the neutral values below can come only from the missing
  // sample.
  PlaceCar(3, 1, 20.0f, 0.0f, 0.0f);
  mScene->rumble[0] = 200;
  mScene->force[0] = 5.0f;  // not offered: has[0] is 0
  FFBOUTPUT::Update(1);
  EXPECT_EQ(FFBOUTPUT::mLevel[0], 0.0f);
  EXPECT_EQ(FFBOUTPUT::mHigh[0], 0.5f);
  EXPECT_EQ(FFBOUTPUT::mLow[0], 0.0f);
  EXPECT_EQ(FFBOUTPUT::mForce[0], 0.0f);
  // A sample but no valid car this frame.
  Sample(2, 0.0f);
  FFBOUTPUT::Update(1);
  EXPECT_EQ(FFBOUTPUT::mHigh[2], 0.5f);
  EXPECT_EQ(FFBOUTPUT::mLow[2], 0.0f);
  // AI cars and invalid records are skipped.
  PlaceCar(4, -1, 20.0f, 0.0f, 0.0f);
  PlaceCar(5, 3, 20.0f, 0.0f, 0.0f);
  mScene->valid[5] = 0;
  FFBOUTPUT::Update(1);
  // Were the invalid record of slot 3 used, this would be 20 / 60 instead of the neutral 0.5.
  EXPECT_EQ(FFBOUTPUT::mHigh[2], 0.5f);
}

TEST_F(FfbOutputTest, DisabledSendsTheNeutralSetAndKeepsMagnitudes) {
  for (int p = 0; p < 4; ++p) Sample(p, 10.0f, 255);
  FFBOUTPUT::Update(1);
  // The first frame's calls are dropped so that only those of the disabled frame are counted.
  mScene->calls.clear();
  FFBOUTPUT::Update(0);
  ASSERT_EQ(mScene->calls.size(), 4u);
  for (const WheelCall& c : mScene->calls) {
    EXPECT_EQ(c.level, 0.0f);
    EXPECT_EQ(c.force, 0.0f);
    EXPECT_EQ(c.high, 0.5f);
    EXPECT_EQ(c.low, 0.0f);
  }
  // A disabled frame still sends to each connected wheel, but it leaves the saved magnitude alone,
  // and the phase moves on by 0.2 as usual: two frames make 0.4.
  EXPECT_FLOAT_EQ(FFBOUTPUT::mSavedForce[1], 10.0f);
  EXPECT_FLOAT_EQ(FFBOUTPUT::mPhase, 0.4f);
}

TEST_F(FfbOutputTest, OnlyConnectedWheelsThatAreOnGetValues) {
  ControllerAssignment* a = GetControllerAssignment();
  // Of the high four bits only 0x10 and 0x40 are set, for players 0 and 2.
  a->mConnectedMask = 0x5F;  // wheels of players 0 and 2; pad bits do not count
  a->mWheelEntry[0] = 3;
  // The complement of 1 is -2, and a negative entry stands for a wheel that is off. That leaves
  // one call, sent to slot 3, the entry of player 0, and not to slot 0.
  a->mWheelEntry[2] = ~1;  // switched off
  for (int p = 0; p < 4; ++p) Sample(p, 0.0f, 255);
  FFBOUTPUT::Update(1);
  ASSERT_EQ(mScene->calls.size(), 1u);
  EXPECT_EQ(mScene->calls[0].slot, 3);
  EXPECT_EQ(mScene->calls[0].level, 1.0f);
}

TEST_F(FfbOutputTest, PhaseWrapsAndLifecycleClears) {
  for (int i = 0; i < 32; ++i) FFBOUTPUT::Update(1);
  // 32 steps of 0.2 make 6.4, which is past a full turn, so 6.2832 is taken off and about 0.1168
  // is left.
  EXPECT_NEAR(FFBOUTPUT::mPhase, 32 * 0.2 - 6.2832, 1e-4);
  for (void (*clear)() : {FFBOUTPUT::Init, FFBOUTPUT::Reinit, FFBOUTPUT::Clean}) {
    Sample(1, 4.0f);
    FFBOUTPUT::Update(1);
    // PostInit must not clear anything, so the saved force is checked after it and before the call
    // that does clear. Each pass first builds the force up again, since the pass before left it at
    // zero.
    FFBOUTPUT::PostInit();
    EXPECT_NE(FFBOUTPUT::mSavedForce[1], 0.0f);
    clear();
    EXPECT_EQ(FFBOUTPUT::mSavedForce[1], 0.0f);
    EXPECT_EQ(FFBOUTPUT::mPhase, 0.0f);
  }
}

}  // namespace
