/*
 * Drives a slipstream manager through towing, boosting, fading and cancelling, and checks the
 * numbers it leaves in its cars, sounds and physics inputs. The fixture points the manager's
 * queries about the world at a few globals. A test sets clock, gap and speeds there, then starts
 * or ends a tow with ChangeState or a message, or writes a car's fields directly. Update works
 * from the values the globals hold at that moment, so they must be set before the call. The later
 * tests check what physics and race control are handed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/messages.h"
#include "game/gameplay_modes.h"
#include "game/rules/slipstream.h"
#include "game_test_support.h"

namespace {

// These live at namespace scope because the query lambdas capture nothing and so can reach only
// static data. SetUp puts them back before each test.
float gNow = 0.0f;
SlipstreamCarInfo gCars[kCarCount];
bool gHas[kCarCount];
float gGap = 10.0f;
int gAhead = 1;

struct SlipFixture : ::testing::Test {
  void SetUp() override {
    gNow = 0.0f;
    gGap = 10.0f;
    gAhead = 1;
    for (int i = 0; i < kCarCount; ++i) {
      gCars[i] = {};
      gHas[i] = true;
    }
    gCars[0] = {1, 1, 70.0f};  // player 1's car
    gCars[1] = {0, 0, 68.0f};  // a computer car ahead
    gSlipstreamQueries = {};
    gSlipstreamQueries.mNow = [] { return gNow; };
    gSlipstreamQueries.mCar = [](int car, SlipstreamCarInfo* out) {
      *out = gCars[car];
      return gHas[car];
    };
    // The car asked about is ignored: the answer is the same car ahead and the same gap for
    // whichever car is updated.
    gSlipstreamQueries.mAheadCar = [](int) { return gAhead; };
    gSlipstreamQueries.mGap = [](int, int) { return gGap; };
    gSlipstreamQueries.mGameplayMode = [] { return 0; };
    m.mEnabled = 1;
    m.mPlayerCars[0] = 0;
  }
  // Clears the hooks, so that no later test reads this fixture's globals through them.
  void TearDown() override { gSlipstreamQueries = {}; }
  CSLIPSTREAM_MANAGER m;
};

TEST(SlipstreamTuning, DifficultyRows) {
  struct Row {
    int mDifficulty;
    // Level 3 expects the same row as level 2, so the values stop changing after level 2.
    SlipstreamDifficultyTuning mWant;
  } rows[] = {
      {0, {50, 40, 3.5f, 40}}, {1, {43, 30, 3.25f, 42.25f}}, {2, {35, 20, 3.0f, 44.5f}}, {3, {35, 20, 3.0f, 44.5f}}};
  for (const Row& r : rows) {
    SlipstreamDifficultyTuning t = SlipstreamTuningFor(r.mDifficulty);
    EXPECT_FLOAT_EQ(t.mGapLimit, r.mWant.mGapLimit) << r.mDifficulty;
    EXPECT_FLOAT_EQ(t.mMinTowSpeed, r.mWant.mMinTowSpeed) << r.mDifficulty;
    EXPECT_FLOAT_EQ(t.mBuildTime, r.mWant.mBuildTime) << r.mDifficulty;
    EXPECT_FLOAT_EQ(t.mSpeedHeadroom, r.mWant.mSpeedHeadroom) << r.mDifficulty;
  }
}

TEST_F(SlipFixture, DisabledDoesNothing) {
  m.mEnabled = 0;
  m.ChangeState(0, 1);
  gNow = 2.0f;
  m.Update();
  EXPECT_FLOAT_EQ(m.GetCar(0).mStrength, 0.0f);
  // A factor of 1 is neutral, so a disabled manager leaves the car's speed unscaled.
  EXPECT_FLOAT_EQ(m.GetBoostFactor(0), 1.0f);
}

TEST_F(SlipFixture, TowBuildsStrengthThenBoosts) {
  m.ChangeState(0, 1);
  EXPECT_EQ(m.GetCar(0).mState, kSlipTowing);
  gNow = 4.0f;
  m.Update();
  // k = (10 - 4) / 50 = 0.12; t = 4 >= 4 (1 - k): full build.
  const float k = 6.0f / 50.0f;
  // With k = 0.12 the build is complete after 4 x 0.88 = 3.52 s, so at 4 s the strength is 0.88 x
  // 0.88 = 0.7744.
  EXPECT_NEAR(m.GetCar(0).mStrength, (1 - k) * (1 - k), 1e-5f);
  EXPECT_LT(m.GetCar(0).mBlur, 128);
  // Ending the tow only frees the car and keeps its strength; the next Update turns that strength
  // into a boost.
  m.ChangeState(0, 0);
  EXPECT_EQ(m.GetCar(0).mState, kSlipFree);
  // Taken before the Update, because the gain is half the strength held when the boost starts:
  // 0.3872 for 0.7744.
  const float s = m.GetCar(0).mStrength;
  m.Update();
  EXPECT_EQ(m.GetCar(0).mState, kSlipBoosting);
  EXPECT_GT(m.GetBoostFactor(0), 1.0f);
  EXPECT_NEAR(m.GetCar(0).mBoostGain, 0.5f * s, 1e-6f);
}

TEST_F(SlipFixture, BoostFromHalfStrength) {
  // A reference to the manager's own car, so the checks after each Update see the new values.
  CSLIPSTREAM_MANAGER::Car& c = m.MutableCar(0);
  c.mStrength = 0.5f;
  c.mState = kSlipFree;
  gNow = 10.0f;
  gCars[0].mSpeed = 70.0f;
  m.Update();
  ASSERT_EQ(c.mState, kSlipBoosting);
  EXPECT_FLOAT_EQ(c.mBoostGain, 0.25f);
  EXPECT_FLOAT_EQ(c.mDecay, 0.5f / 48.0f);
  EXPECT_FLOAT_EQ(c.mBoostLength, 0.35f);
  // The end is 1.65 s after the start, and the 0.35 s of mBoostLength follow it, 2 s in all.
  EXPECT_FLOAT_EQ(c.mBoostEnd, 10.0f + 1.65f);
  // The starting tick applies the whole gain, 1 + 0.25, without scaling it by speed.
  EXPECT_FLOAT_EQ(c.mBoostFactor, 1.25f);
  m.Update();  // boosting below 85: 1 + gain x speed / 85
  EXPECT_FLOAT_EQ(c.mBoostFactor, 1.0f + 0.25f * 70.0f / 85.0f);
  // Above 85 the scaled formula no longer applies: it would give about 1.26 at 90, but the factor
  // has to fall below 1.
  gCars[0].mSpeed = 90.0f;
  m.Update();
  EXPECT_FLOAT_EQ(c.mBoostFactor, 0.9f);
}

TEST_F(SlipFixture, SmallStrengthFadesWithoutBoost) {
  CSLIPSTREAM_MANAGER::Car& c = m.MutableCar(0);
  c.mStrength = 0.05f;
  m.Update();
  EXPECT_EQ(c.mState, kSlipFree);
  // One update takes off 0.014. At that rate the third would pass zero, so the strength has to
  // stop at exactly 0.
  EXPECT_NEAR(c.mStrength, 0.036f, 1e-6f);
  for (int i = 0; i < 10; ++i) m.Update();
  EXPECT_FLOAT_EQ(c.mStrength, 0.0f);
  EXPECT_FLOAT_EQ(c.mBoostFactor, 1.0f);
}

TEST_F(SlipFixture, BrakingOrGearDownCancelsBoost) {
  struct Case {
    float mBrake, mPressure;
    int mGearDown;
    bool mCancels;
  } cases[] = {{0.5f, 0, 0, true}, {0, 0.3f, 0, true}, {0, 0, 1, true}, {0.2f, 0.2f, 0, false}};
  for (const Case& k : cases) {
    CSLIPSTREAM_MANAGER::Car& c = m.MutableCar(0);
    // Set afresh for each row, since a cancelling row leaves the car free with no strength.
    c.mState = kSlipBoosting;
    c.mStrength = 0.6f;
    c.mBoostFactor = 1.3f;
    m.InputCancel(0, k.mBrake, k.mPressure, k.mGearDown);
    // The left side is true only when state, strength and factor are all reset together.
    EXPECT_EQ(c.mState == kSlipFree && c.mStrength == 0.0f && c.mBoostFactor == 1.0f, k.mCancels);
  }
}

TEST_F(SlipFixture, ComputerCarBuildsNothing) {
  gCars[2] = {0, 0, 80.0f};
  m.ChangeState(2, 1);
  // Runs for 5 s, longer than the 4 s a player's car needs at most for a full build, so time is
  // not what holds the strength at 0.
  for (int i = 0; i < 50; ++i) {
    gNow += 0.1f;
    m.Update();
  }
  EXPECT_FLOAT_EQ(m.GetCar(2).mStrength, 0.0f);
  EXPECT_FLOAT_EQ(m.GetBoostFactor(2), 1.0f);
}

TEST_F(SlipFixture, SlowCarDoesNotStartTow) {
  // The other tests start a tow at 70; at 60 the same request must leave the car free.
  gCars[0].mSpeed = 60.0f;
  m.ChangeState(0, 1);
  EXPECT_EQ(m.GetCar(0).mState, kSlipFree);
}

TEST_F(SlipFixture, FullStrengthOnlyNearSound) {
  m.mSounds.mBankOpen = 1;
  m.mEffectVolume = 100.0f;
  gGap = 4.0f;  // k = 0: full strength after 4 s
  gCars[0].mSpeed = 70.0f;
  gCars[1].mSpeed = 70.0f;
  m.ChangeState(0, 1);
  gNow = 5.0f;
  m.Update();
  ASSERT_GE(m.GetCar(0).mStrength, 0.9f);
  // At full strength the near sound alone carries the effect: its volume is 127 while the master
  // volume is 0 and neither tow nor whoosh plays.
  EXPECT_EQ(m.mSounds.mMasterVolume, 0);
  EXPECT_FLOAT_EQ(m.mSounds.mNearVolume, 127.0f);
  EXPECT_EQ(m.mSounds.mTowPlaying, 0);
  for (int w : m.mSounds.mWhooshPlaying) EXPECT_EQ(w, 0);
}

TEST_F(SlipFixture, CollisionCancelsCarParties) {
  m.Init(nullptr);
  // Set again after Init, so the test does not depend on what Init leaves in the player table.
  m.mPlayerCars[0] = 0;
  m.MutableCar(0).mStrength = 0.5f;
  m.MutableCar(0).mState = kSlipBoosting;
  PhysicsCollisionRecord r{};
  // Kind 0 marks a car, and the index beside it is the car number. The other party has a different
  // kind.
  r.mKind[0] = 0;
  r.mIndex[0] = 0;
  r.mKind[1] = 7;
  r.mIndex[1] = 30;
  gpMessageChains->ExecuteChain(PHYSICS_COLLISION, &r);
  EXPECT_EQ(m.GetCar(0).mState, kSlipFree);
  EXPECT_FLOAT_EQ(m.GetCar(0).mStrength, 0.0f);
  // Race control's report is heard through the chain.
  int32_t rec[2] = {0, 1};
  gpMessageChains->ExecuteChain(CHANGE_SLIPSTREAM_STATE, rec);
  EXPECT_EQ(m.GetCar(0).mState, kSlipTowing);
  // Pairs with Init above, before the fixture's manager is destroyed.
  m.Clean();
}

TEST_F(SlipFixture, DisplayValueStepsWithoutOvershoot) {
  m.MutableCar(0).mStrength = 0.02f;
  // Reading the value also moves it: each call steps towards strength x 100, here 2.0. A second
  // step of 1.4 would reach 2.8, so it is cut off at 2.0.
  EXPECT_NEAR(m.GetDisplayValue(0), 1.4f, 1e-4f);
  EXPECT_NEAR(m.GetDisplayValue(0), 2.0f, 1e-4f);
  EXPECT_NEAR(m.GetDisplayValue(0), 2.0f, 1e-4f);
}

TEST_F(SlipFixture, PlayerFromCar) {
  // The table is indexed by player and holds car numbers; a car that is not in it gives -1.
  m.mPlayerCars[2] = 7;
  EXPECT_EQ(m.GetPlayerFromCar(0), 0);
  EXPECT_EQ(m.GetPlayerFromCar(7), 2);
  EXPECT_EQ(m.GetPlayerFromCar(5), -1);
}

TEST_F(SlipFixture, BlurEasesBackAfterBoostAndStaysAtNone) {
  CSLIPSTREAM_MANAGER::Car& c = m.MutableCar(0);
  c.mStrength = 0.5f;
  c.mBlurTarget = 80;
  m.Update();  // starts the boost at now = 0, boost end 1.65, length 0.35
  EXPECT_EQ(c.mBlur, 80);
  gNow = 2.0f;  // (2 - 1.65) / 0.35 = 1: eased back fully
  m.MutableCar(0).mStrength = 0.4f;
  m.Update();
  EXPECT_EQ(c.mBlur, 128);
  gNow = 3.0f;
  // At 3 s the ease formula would give about 80 + 48 x 3.86 = 265, so it has to be held at 128,
  // which means no blur.
  m.MutableCar(0).mStrength = 0.4f;
  m.Update();
  EXPECT_EQ(c.mBlur, 128);
}

}  // namespace

#include "ai/race_control.h"
#include "physics/car_body.h"

namespace {
TEST_F(SlipFixture, PhysicsViewMapsStates) {
  struct Row {
    int32_t mState, mWant;
  } rows[] = {{kSlipFree, 0}, {kSlipTowing, 1}, {kSlipBoosting, 2}};
  for (const Row& r : rows) {
    CSLIPSTREAM_MANAGER::Car& c = m.MutableCar(3);
    c.mState = r.mState;
    c.mBoostFactor = 1.2f;
    c.mTowPush = 1.1f;
    c.mTowDrag = 50.0f;
    c.mBlur = 100;
    CarSlipstreamInputs in = SlipstreamPhysicsInputs(m, 3);
    EXPECT_EQ(in.mState, r.mWant);
    EXPECT_FLOAT_EQ(in.mFactor, 1.2f);
    EXPECT_FLOAT_EQ(in.mPowerFactor, 1.1f);
    EXPECT_FLOAT_EQ(in.mBrakeValue, 50.0f);
    EXPECT_EQ(in.mDisplayByte, 100);
  }
  // The car still holds a boost and a factor of 1.2, but a disabled manager must hand physics the
  // neutral values.
  m.mEnabled = 0;
  EXPECT_EQ(SlipstreamPhysicsInputs(m, 3).mState, 0);
  EXPECT_FLOAT_EQ(SlipstreamPhysicsInputs(m, 3).mFactor, 1.0f);
  EXPECT_EQ(SlipstreamPhysicsState(m, 99), 0);
  SlipstreamTuning t = SlipstreamRaceControlTuning(1);
  EXPECT_FLOAT_EQ(t.mRange, 43.0f);
  EXPECT_FLOAT_EQ(t.mMinSpeed, 30.0f);
}

// Race control's tow test takes the manager's gap and speed, whose difficulty follows the mode:
// 0 in the quick races and 3 in a challenge, whatever the Difficulty setting says.
TEST_F(SlipFixture, RaceControlReadsTheTowValuesTheManagerUses) {
  static int sMode = 0;
  gSlipstreamQueries.mGameplayMode = [] { return sMode; };
  auto* difficulty = static_cast<uint8_t*>(gpDataLog->Get("Difficulty"));
  ASSERT_NE(difficulty, nullptr);
  const uint8_t saved = *difficulty;
  // The quick race and challenge rows use a setting whose own numbers differ from the expected
  // ones. Setting 2 would give 35 and 20, yet a quick race must give 50 and 40. Only the single
  // race follows its setting.
  const struct {
    int mMode;
    uint8_t mSetting;
    float mRange, mMinSpeed;
  } rows[] = {{GAMEPLAYMODE_QUICKRACE, 2, 50.0f, 40.0f},
              {GAMEPLAYMODE_QUICKRACESEASON, 1, 50.0f, 40.0f},
              {GAMEPLAYMODE_CHALLENGE, 0, 35.0f, 20.0f},
              {GAMEPLAYMODE_SINGLEGP, 1, 43.0f, 30.0f}};
  for (const auto& r : rows) {
    sMode = r.mMode;
    *difficulty = r.mSetting;
    // Mode and setting are both in place before Init, so the tuning read afterwards belongs to
    // this row.
    m.Init(nullptr);
    const SlipstreamTuning t = SlipstreamRaceControlTuning(m);
    EXPECT_FLOAT_EQ(t.mRange, r.mRange) << "mode " << r.mMode;
    EXPECT_FLOAT_EQ(t.mMinSpeed, r.mMinSpeed) << "mode " << r.mMode;
    EXPECT_FLOAT_EQ(t.mDirectionLimit, kSlipstreamHeadingLimit);
    m.Clean();
  }
  *difficulty = saved;
}

TEST_F(SlipFixture, TowPushAndDrag) {
  // Far enough ahead and not closing fast: a push; close and closing: a drag after 0.5 s.
  gCars[0].mSpeed = 70.0f;
  gCars[1].mSpeed = 70.0f;
  gGap = 30.0f;
  m.ChangeState(0, 1);
  gNow = 1.5f;
  m.Update();
  // Both cars run at 70, so only the headroom of 40 from difficulty 0 is left. The push is 40 x
  // 0.03 x 1.5 / 3.5 + 1, about 1.514, where 3.5 s is that difficulty's build time.
  const float h = 70.0f + 40.0f - 70.0f;
  EXPECT_NEAR(m.GetCar(0).mTowPush, h * 0.03f * (1.5f / 3.5f) + 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(m.GetCar(0).mTowDrag, 0.0f);
  gCars[0].mSpeed = 79.0f;  // d = 9: g = 1
  gGap = 8.0f;
  // The clock still stands at 1.5 s, already past the 0.5 s delay, so this one update swaps the
  // push for the drag.
  m.Update();
  EXPECT_FLOAT_EQ(m.GetCar(0).mTowDrag, 400.0f);
  EXPECT_FLOAT_EQ(m.GetCar(0).mTowPush, 0.0f);
}
}  // namespace
