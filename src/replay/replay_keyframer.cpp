/*
 * Turns a channel's samples into sparse keys in a ReplayBuffer and back into values at any played
 * time. While recording, AddSample compresses each value, asks HistoryNeedsKey whether the keys so
 * far still describe the history, and appends a key through WriteKey. During playback the seek
 * methods and MoveTo choose the records of key A and key B, ReadKeys loads their payloads, and
 * GetValue blends them by mFactor. A negative mLastKeyTime means that no key is written yet and a
 * record number of 0 that none is loaded, so Reset must come between recordings.
 */
#include "replay/replay_keyframer.h"

#include <cmath>

#include "core/debug_output.h"
#include "replay/replay_check.h"

namespace {

// Conversion toward zero, held at the ends of the 16-bit range (a value beyond it stays at the
// edge instead of wrapping to the other side); not-a-number gives 0.
int16_t Fixed16(float v) {
  if (!(v == v)) return 0;
  if (v >= 32767.0f) return 32767;
  if (v <= -32767.0f) return -32767;
  return static_cast<int16_t>(v);
}

}  // namespace

template <typename Value, typename Stored>
void ReplayKeyframer<Value, Stored>::Reset() {
  // AddSample takes a negative time as the sign to write a first key, and that branch sets the
  // history, stride and counter, which is why they are not cleared here.
  mLastKeyTime = -1.0f;
  mKeyCount = 0;
  mFactor = 0.0f;
  mRecordA = mRecordB = 0;
  mFrameA = mFrameB = 0;
}

template <typename Value, typename Stored>
void ReplayKeyframer<Value, Stored>::WriteKey(ReplayBuffer& buffer) {
  buffer.AppendRecord(static_cast<ReplayRecordType>(mRecordType), mChannel, &mKeyStored, sizeof mKeyStored);
  ++mKeyCount;
}

template <typename Value, typename Stored>
void ReplayKeyframer<Value, Stored>::ReadKeys(const ReplayBuffer& buffer) {
  buffer.ReadPayload(mRecordA, mRecordType, mChannel, &mKeyA, sizeof mKeyA);
  buffer.ReadPayload(mRecordB, mRecordType, mChannel, &mKeyB, sizeof mKeyB);
}

template <typename Value, typename Stored>
bool ReplayKeyframer<Value, Stored>::HistoryNeedsKey(const Value&, const Stored& cv, float time) const {
  // Picks points at a quarter, half and three quarters of the history: 8 samples give n = 7 and k
  // = 1, 3 and 5, while 2 samples give k = 0 three times, the key itself.
  const int32_t n = mSampleCount - 1;
  for (int32_t i = 1; i <= 3; ++i) {
    const int32_t k = n * i / 4;
    // Sample k lies k strides after the key and the current value n strides plus the counter plus
    // one tick. With stride 2, 5 samples and counter 0 the current tick is the 9th, so k = 1, 2, 3
    // give 2/9, 4/9 and 6/9.
    const float f = static_cast<float>(k * mStride) / static_cast<float>(n * mStride + mStrideCounter + 1);
    if (ExceedsTolerance(Interpolate(mKeyStored, cv, mLastKeyTime, time, f), mSamples[k])) return true;
  }
  return false;
}

template <typename Value, typename Stored>
void ReplayKeyframer<Value, Stored>::AddSample(const Value& value, ReplayBuffer& buffer, bool forceKey, float time) {
  const Stored cv = Compress(value);
  if (mLastKeyTime < 0.0f) {
    mKeyStored = cv;
    mLastKeyTime = time;
    WriteKey(buffer);
    mStride = 1;
    mSamples[0] = value;
    mSampleCount = 1;
    mStrideCounter = 0;
    // The first key is also the previous sample: a key forced on the next tick repeats it rather
    // than writing whatever the keyframer held before its reset.
    mPreviousStored = cv;
    mPreviousTime = time;
    return;
  }
  if (forceKey || (mSampleCount >= 2 && HistoryNeedsKey(value, cv, time))) {
    // The history starts again from the decompressed key, so later tests compare against what
    // playback will read and not against the exact sample.
    mSamples[0] = Decompress(mPreviousStored);
    mKeyStored = mPreviousStored;
    mLastKeyTime = mPreviousTime;
    mStride = 1;
    mSampleCount = 1;
    mStrideCounter = 0;
    WriteKey(buffer);
  }
  if (++mStrideCounter >= mStride) {
    mStrideCounter = 0;
    if (mSampleCount < kReplayHistorySize) {
      mSamples[mSampleCount++] = value;
    } else {
      // Keeping samples 0, 2, 4 and 6 and adding the new one as the eighth step leaves five evenly
      // spaced samples, which the fractions in HistoryNeedsKey depend on once the stride doubles.
      for (int i = 0; i < 4; ++i) mSamples[i] = mSamples[2 * i];
      mSamples[4] = value;
      mSampleCount = 5;
      mStride *= 2;
    }
  }
  mPreviousStored = cv;
  mPreviousTime = time;
}

template <typename Value, typename Stored>
void ReplayKeyframer<Value, Stored>::SeekToStart(ReplayBuffer& buffer) {
  uint32_t frame, record;
  if (!buffer.FindRecordForward(mRecordType, mChannel, buffer.Oldest(), &frame, &record)) return;
  // Both keys start on the same record. If no later key is found they stay equal, and GetValue
  // then holds key A.
  mFrameA = mFrameB = frame;
  mRecordA = mRecordB = record;
  uint32_t next, nextFrame, nextRecord;
  if (buffer.NextFrame(frame, &next) &&
      buffer.FindRecordForward(mRecordType, mChannel, next, &nextFrame, &nextRecord)) {
    mFrameB = nextFrame;
    mRecordB = nextRecord;
  }
  mTimeA = buffer.FrameTime(mFrameA);
  mTimeB = buffer.FrameTime(mFrameB);
  mFactor = 0.0f;
  ReadKeys(buffer);
}

template <typename Value, typename Stored>
void ReplayKeyframer<Value, Stored>::SeekFromIndex(ReplayBuffer& buffer) {
  const ReplayIndexEntry& a = buffer.IndexAtOrBefore(mRecordType, mChannel);
  const ReplayIndexEntry& b = buffer.IndexAfter(mRecordType, mChannel);
  // Record 0 marks a missing entry. The factor is not set here, so MoveTo has to follow before
  // GetValue is read.
  if (a.mRecord == 0 || b.mRecord == 0) return;
  if (!ReplayAssert(a.mFrame < buffer.Capacity() && b.mFrame < buffer.Capacity() && a.mRecord < buffer.Capacity() &&
                        b.mRecord < buffer.Capacity(),
                    "Replay time index overrun"))
    return;
  mFrameA = a.mFrame;
  mRecordA = a.mRecord;
  mFrameB = b.mFrame;
  mRecordB = b.mRecord;
  mTimeA = buffer.FrameTime(mFrameA);
  mTimeB = buffer.FrameTime(mFrameB);
  ReadKeys(buffer);
}

template <typename Value, typename Stored>
void ReplayKeyframer<Value, Stored>::MoveTo(ReplayBuffer& buffer, float time) {
  bool moved = false;
  if (mRecordA == 0) {
    // Nothing loaded: the first key of the channel, searched from the oldest frame held.
    uint32_t frame, record;
    if (!buffer.FindRecordForward(mRecordType, mChannel, buffer.Oldest(), &frame, &record)) {
      ReplayAssert(false, "No keyframe found");
      return;
    }
    mFrameA = mFrameB = frame;
    mRecordA = mRecordB = record;
    mTimeA = mTimeB = buffer.FrameTime(frame);
    moved = true;
  }
  auto tooLong = [](int32_t steps) {
    if (steps <= kReplayMoveLimit) return false;
    DebugPrintf("ReplayKeyframer::MoveTo has infinite loop\n");
    ReplayAssert(false, "Loop counter exceeded maximum");
    return true;
  };
  if (time > mTimeB) {
    for (int32_t steps = 1; !tooLong(steps); ++steps) {
      // Key B becomes key A before the search for its successor. At the last frame both stay equal
      // and the last key is held.
      mFrameA = mFrameB;
      mRecordA = mRecordB;
      mTimeA = mTimeB;
      moved = true;
      uint32_t next, frame, record;
      if (!buffer.NextFrame(mFrameA, &next)) break;
      if (!buffer.FindRecordForward(mRecordType, mChannel, next, &frame, &record)) {
        // Later frames exist but none has a key of this channel. Record B still equals record A,
        // so the value holds, and the far time keeps following calls from searching again.
        mTimeB = kReplaySingleKeyTime;
        ReplayAssert(false, "Single keyframe not at end of buffer");
        break;
      }
      mFrameB = frame;
      mRecordB = record;
      mTimeB = buffer.FrameTime(frame);
      if (!(mTimeB < time)) break;
    }
  } else if (time < mTimeA) {
    for (int32_t steps = 1; !tooLong(steps); ++steps) {
      mFrameB = mFrameA;
      mRecordB = mRecordA;
      mTimeB = mTimeA;
      moved = true;
      uint32_t previous, frame, record;
      if (!buffer.PreviousFrame(mFrameA, &previous)) break;
      if (!buffer.FindRecordBackward(mRecordType, mChannel, previous, &frame, &record)) {
        // With no earlier key both records are the same, so the first key is held for any time
        // back to 0.
        mTimeA = 0.0f;
        break;
      }
      mFrameA = frame;
      mRecordA = record;
      mTimeA = buffer.FrameTime(frame);
      if (!(time < mTimeA)) break;
    }
  }
  if (moved) ReadKeys(buffer);
  // Equal times would divide by zero. Otherwise keys at 10.0 and 10.5 with a time of 10.125 give
  // 0.25.
  mFactor = mTimeB == mTimeA ? 0.0f : (time - mTimeA) / (mTimeB - mTimeA);
  if (!ReplayAssert(mFactor >= 0.0f && mFactor <= 1.0f, "Interpolation value ouside range 0->1"))
    mFactor = mFactor > 1.0f ? 1.0f : 0.0f;
}

template <typename Value, typename Stored>
Value ReplayKeyframer<Value, Stored>::GetValue() const {
  if (mRecordA == mRecordB) return Decompress(mKeyA);
  return Interpolate(mKeyA, mKeyB, mTimeA, mTimeB, mFactor);
}

// The template's members are defined in this file, so each Value and Stored pair used elsewhere
// must be instantiated here; a keyframer with a new pair needs its own line to link.
template class ReplayKeyframer<float, float>;
template class ReplayKeyframer<signed char, signed char>;
template class ReplayKeyframer<float, signed char>;
template class ReplayKeyframer<Bezier3DKeyFrame, IBezier3DKeyFrame>;
template class ReplayKeyframer<cQuat, cIquat>;

void LinearFloatKeyframer::Init() {
  mTolerance = 5.0f;
  SetChannel(ReplayRecordType::kWheelSpin, 0);
  Reset();
}

float LinearFloatKeyframer::Interpolate(const float& a, const float& b, float, float, float t) const {
  return (1.0f - t) * a + t * b;
}

bool LinearFloatKeyframer::ExceedsTolerance(const float& a, const float& b) const {
  return std::fabs(a - b) > mTolerance;
}

bool DiscreteS8Keyframer::HistoryNeedsKey(const signed char& value, const signed char&, float) const {
  // A change takes two keys. The first tick with the new value writes the old value as the
  // previous sample; on the next tick history point 0 still holds the old value, so the new one is
  // written too.
  const int32_t n = mSampleCount - 1;
  for (int32_t i = 1; i <= 3; ++i)
    if (mSamples[n * i / 4] != value) return true;
  return false;
}

void CarWheelAngleKeyframer::Init() {
  SetChannel(ReplayRecordType::kSteering, 0);
  Reset();
}

float CarWheelAngleKeyframer::Interpolate(const signed char& a, const signed char& b, float, float, float t) const {
  return (1.0f - t) * Decompress(a) + t * Decompress(b);
}

signed char CarWheelAngleKeyframer::Compress(const float& v) const {
  // One step is 1/127, well inside the 0.05 tolerance: 0.5 becomes 63 and reads back as about
  // 0.496. Values beyond 1 are held at 127.
  const int16_t s = Fixed16(v * 127.0f);
  return static_cast<signed char>(s > 127 ? 127 : s < -127 ? -127 : s);
}

bool CarWheelAngleKeyframer::ExceedsTolerance(const float& a, const float& b) const { return std::fabs(a - b) > 0.05f; }

void CarPosKeyframer::Init() {
  SetChannel(ReplayRecordType::kPosition, 0);
  Reset();
}

Bezier3DKeyFrame CarPosKeyframer::Interpolate(const IBezier3DKeyFrame& a, const IBezier3DKeyFrame& b, float timeA,
                                              float timeB, float t) const {
  const Bezier3DKeyFrame ka = Decompress(a), kb = Decompress(b);
  float d = timeB - timeA;
  // Two keys with the same time would otherwise divide by zero in the velocity below.
  if (d == 0.0f) d = 1.0f;
  const Vec4& p0 = ka.mPosition;
  const Vec4& p1 = kb.mPosition;
  const Vec4 c1 = p0 + ka.mVelocity * (d / 3.0f);
  const Vec4 c2 = p1 - kb.mVelocity * (d / 3.0f);
  const float u = 1.0f - t;
  Bezier3DKeyFrame out;
  out.mPosition = p0 * (u * u * u) + c1 * (3.0f * t * u * u) + c2 * (3.0f * t * t * u) + p1 * (t * t * t);
  // This is the derivative of the curve by t, and 1/d turns it into a rate per second. At t = 0 it
  // reduces to key A's velocity and at t = 1 to key B's.
  out.mVelocity = (p0 * (-3.0f * u * u) + c1 * (3.0f * u * u - 6.0f * t * u) + c2 * (6.0f * t - 9.0f * t * t) +
                   p1 * (3.0f * t * t)) *
                  (1.0f / d);
  out.mPosition.w = out.mVelocity.w = 0.0f;
  return out;
}

// Heights keep ten times the precision of the ground plane (x 160 against x 16): the height
// tolerance of 0.05 m is finer than a sixteenth of a metre.
IBezier3DKeyFrame CarPosKeyframer::Compress(const Bezier3DKeyFrame& v) const {
  IBezier3DKeyFrame s;
  // The 16-bit range holds x and z within about 2047 m of the origin and y within about 204 m;
  // beyond that they stay at the edge. An x of 12.34 is stored as 197 and reads back as 12.3125.
  s.mPosition[0] = Fixed16(v.mPosition.x * 16.0f);
  s.mPosition[1] = Fixed16(v.mPosition.y * 16.0f * 10.0f);
  s.mPosition[2] = Fixed16(v.mPosition.z * 16.0f);
  s.mVelocity[0] = Fixed16(v.mVelocity.x * 16.0f);
  s.mVelocity[1] = Fixed16(v.mVelocity.y * 16.0f * 10.0f);
  s.mVelocity[2] = Fixed16(v.mVelocity.z * 16.0f);
  return s;
}

Bezier3DKeyFrame CarPosKeyframer::Decompress(const IBezier3DKeyFrame& s) const {
  Bezier3DKeyFrame v;
  v.mPosition = V4(s.mPosition[0] / 16.0f, s.mPosition[1] / 160.0f, s.mPosition[2] / 16.0f);
  v.mVelocity = V4(s.mVelocity[0] / 16.0f, s.mVelocity[1] / 160.0f, s.mVelocity[2] / 16.0f);
  return v;
}

bool CarPosKeyframer::ExceedsTolerance(const Bezier3DKeyFrame& a, const Bezier3DKeyFrame& b) const {
  if (std::fabs(a.mPosition.y - b.mPosition.y) > 0.05f) return true;
  const Vec4 u = Normalised(a.mVelocity);
  const Vec4 e = Xyz(a.mPosition - b.mPosition);
  // The error is split along the interpolated velocity: 0.4 m ahead counts as 0.08 and passes,
  // while 0.12 m sideways fails.
  const Vec4 along = u * Dot(u, e);
  const Vec4 rest = e - along;
  return Length(along * 0.2f + rest) > 0.1f;
}

void CarDirKeyframer::Init() {
  SetChannel(ReplayRecordType::kOrientation, 0);
  Reset();
}

cQuat CarDirKeyframer::Interpolate(const cIquat& a, const cIquat& b, float, float, float t) const {
  return Slerp(Decompress(a), Decompress(b), t);
}

cIquat CarDirKeyframer::Compress(const cQuat& v) const {
  // A component of exactly 1 would give 32768, which Fixed16 holds at 32767.
  return cIquat{{Fixed16(v.x * 32768.0f), Fixed16(v.y * 32768.0f), Fixed16(v.z * 32768.0f), Fixed16(v.w * 32768.0f)}};
}

cQuat CarDirKeyframer::Decompress(const cIquat& s) const {
  return cQuat{s.mValue[0] / 32768.0f, s.mValue[1] / 32768.0f, s.mValue[2] / 32768.0f, s.mValue[3] / 32768.0f};
}

bool CarDirKeyframer::ExceedsTolerance(const cQuat& a, const cQuat& b) const {
  // A quaternion and its negative are the same rotation, hence the absolute value. The limit
  // corresponds to a turn of about 0.04 radians, or 2.3 degrees.
  return 1.0f - std::fabs(ReplayQuatDot(a, b)) > 0.0002f;
}
