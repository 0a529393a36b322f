// The keyframers: when keys are written, what they hold, how MoveTo finds the keys around a time,
// the stored forms, and that a recorded channel plays back within its tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "replay/replay_keyframer.h"
#include "tests/replay/replay_test_support.h"

namespace {

using replaytest::kTick;
using replaytest::OwnedBuffer;

constexpr uint32_t kCapacity = 200000;

// Records the samples one tick apart (each tick's frame closed after its samples, as the manager
// does) and returns each tick's frame time, where a key holding that tick's value is read.
template <typename K, typename V>
std::vector<float> Record(K& k, ReplayBuffer& b, const std::vector<V>& values, const std::vector<bool>& forced = {}) {
  std::vector<float> times;
  for (size_t i = 0; i < values.size(); ++i) {
    const float t = static_cast<float>(i) * kTick;
    k.AddSample(values[i], b, i < forced.size() && forced[i], t);
    b.CloseFrame(t);
    times.push_back(b.FrameTime(b.OpenFrame()));
  }
  return times;
}

// Forced on the last tick, as a replay's start keys every channel: the values up to the tick
// before it are then all keyed.
std::vector<bool> ForcedLast(size_t n) {
  std::vector<bool> forced(n, false);
  forced.back() = true;
  return forced;
}

class KeyframerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ReplayResetChecks();
    mFloat.Init();
    mFloat.SetChannel(ReplayRecordType::kFloatA, 0);
    mFloat.mTolerance = 0.1f;
  }
  OwnedBuffer mBuffer{kCapacity};
  LinearFloatKeyframer mFloat;
};

TEST_F(KeyframerTest, TheFirstSampleIsAKeyAndTheSecondNeverIs) {
  mFloat.AddSample(3.0f, *mBuffer, false, 0.0f);
  EXPECT_EQ(mFloat.mKeyCount, 1);
  EXPECT_EQ(mFloat.mKeyStored, 3.0f);
  EXPECT_EQ(mFloat.mLastKeyTime, 0.0f);
  mBuffer->CloseFrame(0.0f);
  mFloat.AddSample(100.0f, *mBuffer, false, kTick);  // far out, but one sample is no history
  EXPECT_EQ(mFloat.mKeyCount, 1);
}

TEST_F(KeyframerTest, ASteadyRateWritesNoKeysUntilAForcedOne) {
  std::vector<float> ramp;
  for (int i = 0; i < 200; ++i) ramp.push_back(5.0f + 0.25f * static_cast<float>(i));
  std::vector<bool> forced(200, false);
  forced[150] = true;
  Record(mFloat, *mBuffer, ramp, forced);
  EXPECT_EQ(mFloat.mKeyCount, 2);
}

TEST_F(KeyframerTest, AFailedTestKeysThePreviousTicksValue) {
  // Flat, then a step: the tick of the step fails the test and keys the value before it.
  std::vector<float> values(10, 1.0f);
  values.push_back(9.0f);
  Record(mFloat, *mBuffer, values);
  ASSERT_EQ(mFloat.mKeyCount, 2);
  EXPECT_EQ(mFloat.mKeyStored, 1.0f);
  EXPECT_FLOAT_EQ(mFloat.mLastKeyTime, 9 * kTick);
  // Two ticks on, the history sees the step and keys the first 9.0's successor.
  for (int i = 11; i < 13; ++i) {
    mFloat.AddSample(9.0f, *mBuffer, false, static_cast<float>(i) * kTick);
    mBuffer->CloseFrame(static_cast<float>(i) * kTick);
  }
  EXPECT_EQ(mFloat.mKeyCount, 3);
  EXPECT_EQ(mFloat.mKeyStored, 9.0f);
  EXPECT_FLOAT_EQ(mFloat.mLastKeyTime, 11 * kTick);
}

TEST_F(KeyframerTest, AKeyForcedRightAfterTheFirstRepeatsIt) {
  mFloat.mPreviousStored = -77.0f;  // left from before a reset
  Record(mFloat, *mBuffer, std::vector<float>{4.0f, 5.0f, 6.0f}, {false, true, false});
  ASSERT_EQ(mFloat.mKeyCount, 2);
  EXPECT_EQ(mFloat.mKeyStored, 4.0f);
}

TEST_F(KeyframerTest, EightSamplesWithoutAKeyLeaveFiveAtTwiceTheStride) {
  std::vector<float> ramp;
  for (int i = 0; i < 9; ++i) ramp.push_back(static_cast<float>(i));
  Record(mFloat, *mBuffer, ramp);
  EXPECT_EQ(mFloat.mKeyCount, 1);
  EXPECT_EQ(mFloat.mSampleCount, 5);
  EXPECT_EQ(mFloat.mStride, 2);
  const float expected[5] = {0.0f, 2.0f, 4.0f, 6.0f, 8.0f};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(mFloat.mSamples[i], expected[i]) << i;
}

TEST_F(KeyframerTest, ADiscreteChannelKeysEveryChangeAndReplaysSteps) {
  DiscreteS8Keyframer k;
  k.Init();
  k.SetChannel(ReplayRecordType::kByte, 7);
  std::vector<signed char> gears;
  for (int i = 0; i < 60; ++i) gears.push_back(static_cast<signed char>(1 + i / 15));  // 1, 2, 3, 4
  const std::vector<float> times = Record(k, *mBuffer, gears);
  EXPECT_EQ(k.mKeyCount, 7);  // the first key, then two keys around each change
  for (size_t i = 0; i < gears.size(); ++i) {
    k.MoveTo(*mBuffer, times[i]);
    EXPECT_EQ(k.GetValue(), gears[i]) << i;
  }
  // Between the frames of two ticks the earlier key holds.
  k.MoveTo(*mBuffer, times[14] + 0.5f * kTick);
  EXPECT_EQ(k.GetValue(), 1);
}

TEST_F(KeyframerTest, MoveToHoldsTheEndKeysOutsideTheRecording) {
  std::vector<float> values;
  for (int i = 0; i < 40; ++i) values.push_back(i < 20 ? 0.0f : 10.0f + static_cast<float>(i));
  const std::vector<float> times = Record(mFloat, *mBuffer, values, ForcedLast(values.size()));
  mFloat.MoveTo(*mBuffer, times.back() + 5.0f);
  EXPECT_FLOAT_EQ(mFloat.GetValue(), values.back() - 1.0f);  // the last key: the tick before the end
  mFloat.MoveTo(*mBuffer, -3.0f);
  EXPECT_FLOAT_EQ(mFloat.GetValue(), 0.0f);
  mFloat.MoveTo(*mBuffer, times[10]);
  EXPECT_FLOAT_EQ(mFloat.GetValue(), 0.0f);
}

TEST_F(KeyframerTest, AChannelWithoutRecordsKeepsItsKeys) {
  LinearFloatKeyframer other;
  other.Init();
  other.SetChannel(ReplayRecordType::kFloatA, 9);
  Record(mFloat, *mBuffer, std::vector<float>(10, 2.0f));
  mBuffer->BuildIndex(0.2f);
  other.SeekFromIndex(*mBuffer);
  other.SeekToStart(*mBuffer);
  EXPECT_EQ(other.mRecordA, 0u);
  other.MoveTo(*mBuffer, 0.2f);
  EXPECT_STREQ(gReplayCheck.mText, "REP:No keyframe found");
  EXPECT_EQ(other.GetValue(), 0.0f);
}

TEST_F(KeyframerTest, TheWheelAngleIsKeptInHundredAndTwentySevenths) {
  CarWheelAngleKeyframer k;
  k.Init();
  struct Case {
    float mIn, mOut;
  };
  for (const Case c : {Case{1.0f, 1.0f}, Case{0.5f, 63.0f / 127.0f}, Case{-1.0f, -1.0f}, Case{-0.3f, -38.0f / 127.0f},
                       Case{1.6f, 1.0f}}) {
    EXPECT_FLOAT_EQ(k.Decompress(k.Compress(c.mIn)), c.mOut) << c.mIn;
  }
}

TEST_F(KeyframerTest, PositionKeysKeepHeightsFinerThanGroundPositions) {
  CarPosKeyframer k;
  k.Init();
  struct Case {
    Vec4 mPosition, mExpected;
  };
  const Case cases[] = {
      {V4(0.0f, 0.0f, 0.0f), V4(0.0f, 0.0f, 0.0f)},
      {V4(12.34f, 0.3127f, -5.01f), V4(197 / 16.0f, 50 / 160.0f, -80 / 16.0f)},
      // Beyond the range of the key a position stays at its edge rather than wrapping round.
      {V4(3000.0f, -500.0f, -2100.0f), V4(32767 / 16.0f, -32767 / 160.0f, -32767 / 16.0f)},
  };
  for (const Case& c : cases) {
    const Bezier3DKeyFrame out = k.Decompress(k.Compress(Bezier3DKeyFrame{c.mPosition, c.mPosition}));
    EXPECT_EQ(out.mPosition.x, c.mExpected.x);
    EXPECT_EQ(out.mPosition.y, c.mExpected.y);
    EXPECT_EQ(out.mPosition.z, c.mExpected.z);
    EXPECT_EQ(out.mVelocity.y, c.mExpected.y);
  }
}

TEST_F(KeyframerTest, ThePositionToleranceWeighsErrorsAlongTheWayAFifth) {
  CarPosKeyframer k;
  const Vec4 v = V4(0.0f, 0.0f, 30.0f);
  auto at = [&](float x, float y, float z) { return Bezier3DKeyFrame{V4(x, y, z), v}; };
  const Bezier3DKeyFrame a = at(0.0f, 0.0f, 0.0f);
  EXPECT_FALSE(k.ExceedsTolerance(a, at(0.0f, 0.0f, 0.45f)));  // along: 0.09
  EXPECT_TRUE(k.ExceedsTolerance(a, at(0.0f, 0.0f, 0.55f)));
  EXPECT_FALSE(k.ExceedsTolerance(a, at(0.09f, 0.0f, 0.0f)));  // across
  EXPECT_TRUE(k.ExceedsTolerance(a, at(0.11f, 0.0f, 0.0f)));
  EXPECT_TRUE(k.ExceedsTolerance(a, at(0.0f, 0.06f, 0.0f)));  // height
  EXPECT_FALSE(k.ExceedsTolerance(a, at(0.0f, 0.04f, 0.0f)));
}

// A car on a circle: the played-back positions lie within the position tolerance (and the key's
// fixed-point step) of the recorded ones at every tick, with far fewer keys than ticks.
TEST_F(KeyframerTest, ACurveIsReplayedWithinThePositionTolerance) {
  struct Case {
    float mRadius, mSpeed;
  };
  for (const Case c : {Case{60.0f, 20.0f}, Case{200.0f, 70.0f}, Case{40.0f, 45.0f}}) {
    OwnedBuffer buffer(kCapacity);
    CarPosKeyframer k;
    k.Init();
    std::vector<Bezier3DKeyFrame> samples;
    for (int i = 0; i < 480; ++i) {
      const float a = c.mSpeed * static_cast<float>(i) * kTick / c.mRadius;
      samples.push_back(Bezier3DKeyFrame{
          V4(c.mRadius * std::cos(a), 0.3f + 0.2f * std::sin(a), c.mRadius * std::sin(a)),
          V4(-c.mSpeed * std::sin(a), 0.2f * std::cos(a) * c.mSpeed / c.mRadius, c.mSpeed * std::cos(a))});
    }
    const std::vector<float> times = Record(k, *buffer, samples, ForcedLast(samples.size()));
    EXPECT_LT(k.mKeyCount, 240) << c.mRadius;
    float worst = 0.0f, worstHeight = 0.0f;
    for (size_t i = 0; i + 1 < samples.size(); ++i) {
      k.MoveTo(*buffer, times[i]);
      const Bezier3DKeyFrame p = k.GetValue();
      const Vec4 e = Xyz(p.mPosition - samples[i].mPosition);
      const Vec4 u = Normalised(samples[i].mVelocity);
      const Vec4 along = u * Dot(u, e);
      worst = std::max(worst, Length(along * 0.2f + (e - along)));
      worstHeight = std::max(worstHeight, std::fabs(e.y));
    }
    // The tolerance plus the key's sixteenth of a metre.
    EXPECT_LT(worst, 0.1f + 0.07f) << c.mRadius;
    EXPECT_LT(worstHeight, 0.05f + 0.01f) << c.mRadius;
    EXPECT_EQ(gReplayCheck.mFailures, 0) << gReplayCheck.mText;
  }
}

TEST_F(KeyframerTest, ATurningCarIsReplayedWithinTheOrientationTolerance) {
  CarDirKeyframer k;
  k.Init();
  std::vector<cQuat> samples;
  for (int i = 0; i < 300; ++i) {
    const float yaw = 0.9f * std::sin(static_cast<float>(i) * kTick);
    const float roll = 0.1f * std::sin(3.0f * static_cast<float>(i) * kTick);
    samples.push_back(cQuat{0.5f * roll * std::cos(0.5f * yaw), std::sin(0.5f * yaw), 0.0f, std::cos(0.5f * yaw)});
    cQuat& q = samples.back();
    const float n = std::sqrt(ReplayQuatDot(q, q));
    q = cQuat{q.x / n, q.y / n, q.z / n, q.w / n};
  }
  const std::vector<float> times = Record(k, *mBuffer, samples, ForcedLast(samples.size()));
  EXPECT_LT(k.mKeyCount, 150);
  for (size_t i = 0; i + 1 < samples.size(); ++i) {
    k.MoveTo(*mBuffer, times[i]);
    EXPECT_LT(1.0f - std::fabs(ReplayQuatDot(k.GetValue(), samples[i])), 0.0002f + 0.0001f) << i;
  }
}

TEST_F(KeyframerTest, PlayingBackwardsFindsTheSameValues) {
  std::vector<float> values;
  for (int i = 0; i < 300; ++i) values.push_back(10.0f * std::sin(static_cast<float>(i) * 0.05f));
  const std::vector<float> times = Record(mFloat, *mBuffer, values, ForcedLast(values.size()));
  // The history is tested at three points, so a tick between them may miss by a little more than
  // the tolerance. Backwards the keyframer finds the very values it finds forwards.
  std::vector<float> forwards(values.size());
  for (size_t i = 0; i + 1 < values.size(); ++i) {
    mFloat.MoveTo(*mBuffer, times[i]);
    forwards[i] = mFloat.GetValue();
    EXPECT_NEAR(forwards[i], values[i], 1.5f * 0.1f) << i;
  }
  for (int i = static_cast<int>(values.size()) - 2; i >= 0; --i) {
    mFloat.MoveTo(*mBuffer, times[i]);
    EXPECT_FLOAT_EQ(mFloat.GetValue(), forwards[i]) << i;
  }
  // A seek through the time index lands on the same keys.
  mBuffer->BuildIndex(times[120]);
  mFloat.SeekFromIndex(*mBuffer);
  mFloat.MoveTo(*mBuffer, times[120]);
  EXPECT_NEAR(mFloat.GetValue(), values[120], 0.1f + 1e-4f);
  mFloat.SeekToStart(*mBuffer);
  mFloat.MoveTo(*mBuffer, times[0]);
  EXPECT_FLOAT_EQ(mFloat.GetValue(), values[0]);
}

}  // namespace
