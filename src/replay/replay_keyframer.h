// Replay keyframers: one channel of one car (a position, an orientation, one number) recorded into
// a ReplayBuffer as sparse keys and played back by interpolating between the two keys around a
// time.
//
// Keys are adaptive. While recording, a keyframer keeps a short history of the samples since its
// last key (at most 8, one every stride ticks; the stride doubles when the history is full) and
// writes a new key only when straight interpolation from the last key to the current sample would
// miss one of three points of that history by more than the channel's tolerance. The key it then
// writes is the previous sample, the last one that was still within tolerance, so a frame's keys
// are the values of the tick the frame is stamped with. Steady motion costs almost nothing.
//
// All channels share the class template ReplayKeyframer<Value, Stored>: Value is the type the car
// state uses, Stored the compact form written to the buffer (its size is the record type's payload
// size). Five classes supply the value-specific operations. A keyframer is Init once (type,
// channel and tolerance), Reset at every replay reset, fed by AddSample once per recorded tick and,
// during playback, positioned by SeekToStart, SeekFromIndex or MoveTo and read by GetValue.
// Recording and playing use the same object; a reset separates them. Failures are replay checks
// (replay_check.h); play goes on.
#pragma once

#include <cstdint>

#include "core/vector4.h"
#include "physics/rigid_body.h"
#include "replay/replay_buffer.h"

constexpr int kReplayHistorySize = 8;
constexpr int kReplayMoveLimit = 10000;
constexpr float kReplaySingleKeyTime = 100000.0f;  // time B of a key held past the end

template <typename Value, typename Stored>
class ReplayKeyframer {
 public:
  virtual ~ReplayKeyframer() = default;

  // Type-specific defaults, then Reset.
  virtual void Init() { Reset(); }
  // No key yet; nothing loaded for playback.
  virtual void Reset();
  virtual void Release() {}
  // Key A: the first key of the channel from the buffer's oldest frame; key B the next one.
  virtual void SeekToStart(ReplayBuffer& buffer);
  // Moves key A and key B so that they enclose the time, and sets the factor.
  virtual void MoveTo(ReplayBuffer& buffer, float time);
  // The value at the factor between key A and key B (key A when both are the same record).
  virtual Value GetValue() const;
  // Records one tick: a key when none is held yet, when forced, or when the history says so.
  virtual void AddSample(const Value& value, ReplayBuffer& buffer, bool forceKey, float time);
  // Key A and key B from the buffer's time index (built for the target time); a channel the index
  // does not hold keeps its keys.
  virtual void SeekFromIndex(ReplayBuffer& buffer);

  virtual Value Interpolate(const Stored& a, const Stored& b, float timeA, float timeB, float t) const = 0;
  virtual Stored Compress(const Value& v) const = 0;
  virtual Value Decompress(const Stored& s) const = 0;
  virtual bool ExceedsTolerance(const Value& a, const Value& b) const = 0;

  void SetChannel(ReplayRecordType type, uint8_t channel) {
    mRecordType = static_cast<uint8_t>(type);
    mChannel = channel;
  }

  Stored mKeyStored{};
  Stored mPreviousStored{};
  Stored mKeyA{}, mKeyB{};
  uint32_t mRecordA = 0, mRecordB = 0;
  uint32_t mFrameA = 0, mFrameB = 0;
  Value mSamples[kReplayHistorySize]{};
  float mLastKeyTime = -1.0f;
  float mPreviousTime = 0.0f;
  float mTimeA = 0.0f, mTimeB = 0.0f;
  float mFactor = 0.0f;
  int32_t mSampleCount = 0;
  int32_t mStrideCounter = 0;
  int32_t mStride = 1;
  int32_t mKeyCount = 0;
  uint8_t mRecordType = 0;
  uint8_t mChannel = 0;

 protected:
  void WriteKey(ReplayBuffer& buffer);
  void ReadKeys(const ReplayBuffer& buffer);
  // Whether the history since the last key says a key is needed for the compressed sample cv.
  virtual bool HistoryNeedsKey(const Value& value, const Stored& cv, float time) const;
};

class LinearFloatKeyframer : public ReplayKeyframer<float, float> {
 public:
  void Init() override;
  float Interpolate(const float& a, const float& b, float, float, float t) const override;
  float Compress(const float& v) const override { return v; }
  float Decompress(const float& s) const override { return s; }
  bool ExceedsTolerance(const float& a, const float& b) const override;
  float mTolerance = 5.0f;
};

class DiscreteS8Keyframer : public ReplayKeyframer<signed char, signed char> {
 public:
  // The earlier key holds until the later key's time.
  signed char Interpolate(const signed char& a, const signed char& b, float, float, float t) const override {
    return t >= 1.0f ? b : a;
  }
  signed char Compress(const signed char& v) const override { return v; }
  signed char Decompress(const signed char& s) const override { return s; }
  bool ExceedsTolerance(const signed char& a, const signed char& b) const override { return a != b; }

 protected:
  // Any history point that differs from the current value asks for a key.
  bool HistoryNeedsKey(const signed char& value, const signed char& cv, float time) const override;
};

class CarWheelAngleKeyframer : public ReplayKeyframer<float, signed char> {
 public:
  void Init() override;
  float Interpolate(const signed char& a, const signed char& b, float, float, float t) const override;
  signed char Compress(const float& v) const override;
  float Decompress(const signed char& s) const override { return static_cast<float>(s) / 127.0f; }
  bool ExceedsTolerance(const float& a, const float& b) const override;
};

// A position and a velocity (metres, metres per second; w unused).
struct Bezier3DKeyFrame {
  Vec4 mPosition;
  Vec4 mVelocity;
};
// Its stored form: position and velocity in fixed point, x and z x 16, y x 160.
struct IBezier3DKeyFrame {
  int16_t mPosition[3];
  int16_t mVelocity[3];
};
static_assert(sizeof(IBezier3DKeyFrame) == kReplayRecordSizes[static_cast<int>(ReplayRecordType::kPosition)]);

class CarPosKeyframer : public ReplayKeyframer<Bezier3DKeyFrame, IBezier3DKeyFrame> {
 public:
  void Init() override;
  // The cubic Bezier between the keys with control points a third of the way along each velocity.
  Bezier3DKeyFrame Interpolate(const IBezier3DKeyFrame& a, const IBezier3DKeyFrame& b, float timeA, float timeB,
                               float t) const override;
  IBezier3DKeyFrame Compress(const Bezier3DKeyFrame& v) const override;
  Bezier3DKeyFrame Decompress(const IBezier3DKeyFrame& s) const override;
  // Height beyond 0.05 m, or the ground distance beyond 0.1 m with errors along the direction of
  // travel counting a fifth.
  bool ExceedsTolerance(const Bezier3DKeyFrame& a, const Bezier3DKeyFrame& b) const override;
};

struct cIquat {
  int16_t mValue[4];  // x, y, z, w x 32768
};
static_assert(sizeof(cIquat) == kReplayRecordSizes[static_cast<int>(ReplayRecordType::kOrientation)]);

// Interpolates with the physics' Slerp: weights 1 - t and t above a dot product of 0.99999899,
// else the sines of the arc (its rational arc tangent), the second quaternion negated when the
// dot product is below 0.
class CarDirKeyframer : public ReplayKeyframer<cQuat, cIquat> {
 public:
  void Init() override;
  cQuat Interpolate(const cIquat& a, const cIquat& b, float, float, float t) const override;
  cIquat Compress(const cQuat& v) const override;
  cQuat Decompress(const cIquat& s) const override;
  bool ExceedsTolerance(const cQuat& a, const cQuat& b) const override;
};

// The four-component dot product of two quaternions.
inline float ReplayQuatDot(const cQuat& a, const cQuat& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
