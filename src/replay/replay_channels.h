// The replay channel set: the 14 keyframers that record and replay one car, the compact capture
// record a car's CAR_UPDATED record is reduced to before recording, and the rebuild of a
// CarUpdateData record from the replayed channels for the rest of the game during playback.
//
// The world the capture and the rebuild need (the ground under a point, the physics world's
// centre point, the player chassis offsets) is reached through gReplayWorldQueries, which the
// program's wiring fills; an empty entry reads as no ground (the point itself, normal straight
// up, surface 0), a centre at the origin and no offsets.
//
// Which fields of CarUpdateData the replay carries, and in which channel, is in
// docs/formats/replay.md. Main thread only.
#pragma once

#include <cstdint>

#include "bridge/car_update_data.h"
#include "core/game_limits.h"
#include "core/link_table.h"
#include "core/vector4.h"
#include "replay/replay_keyframer.h"

struct ReplayGround {
  Vec4 mPoint;
  Vec4 mNormal{0.0f, 1.0f, 0.0f, 0.0f};
  uint8_t mSurface = 0;
};

struct ReplayWorldQueries {
  // The ground under a world position; false when there is none.
  bool (*mGroundUnder)(const Vec4& position, ReplayGround* out) = nullptr;
  // The origin of recorded positions.
  Vec4 (*mCentrePoint)() = nullptr;
  // The two player chassis offsets A and B of the rebuilt record's second pose.
  void (*mChassisOffsets)(Vec4* a, Vec4* b) = nullptr;
  QZ_LINK_ENTRIES(mGroundUnder, mCentrePoint, mChassisOffsets)
};
extern ReplayWorldQueries gReplayWorldQueries;

// The ground under a position as the replay sees it (the rule above for no ground).
ReplayGround ReplayGroundUnder(const Vec4& position);

constexpr float kReplayWheelRadius = 0.325f;
// Wheel spin is recorded against free rolling of a wheel of that radius: spin + speed x 40/13.
constexpr float kReplayRollingRate = 40.0f / 13.0f;
constexpr float kReplayRideHeight = 0.25f;
constexpr float kReplayMaxRideHeight = 0.3f;
constexpr float kReplayLimitValue = 300.0f;
constexpr float kReplayWheelField = 0.2f;

// Bits of the car flags byte.
constexpr uint8_t kReplayFrontWingOff = 1u << 0;  // status entry 3's second word non-zero
constexpr uint8_t kReplayRearWingOff = 1u << 1;   // status entry 5's second word non-zero
constexpr uint8_t kReplayDirectionAhead = 1u << 6;
constexpr uint8_t kReplayDirectionBack = 1u << 7;

// One car's capture record.
struct ReplayCarState {
  uint32_t mCarWord1 = 0, mCarWord2 = 0;
  Mat4 mTransform = Identity4();  // rows 0-2 the car's axes; row 3 (x, height, z) from the centre
  Vec4 mVelocity;                 // in the frame of the ground normal under the car
  float mForwardSpeed = 0.0f;
  float mSteering = 0.0f;
  float mWheelSpin[kWheelsPerCar] = {};
  float mWheelRotation[kWheelsPerCar] = {};  // written by playback only
  float mFloatA = 0.0f;
  float mInputA = 0.0f, mInputB = 0.0f;
  int8_t mByte = 0;
  uint32_t mCarWord3 = 0;
  uint8_t mWheelFlagsA = 0;  // bit i: wheel i on the ground
  uint8_t mWheelFlagsB = 0;  // bit i: wheel i's tyre off its rim
  uint8_t mCarFlags = 0;
  uint32_t mUpdated = 0;
  uint32_t mWheelWords[kWheelsPerCar] = {};
};

// Fills a car's capture record from its CAR_UPDATED record (sets mUpdated).
void ReplayCapture(const CarUpdateData& record, ReplayCarState* state);

// The playback side's per-car values the rebuild carries from tick to tick.
struct ReplayRebuildInputs {
  float mPlayTime = 0.0f;
  int32_t mStateChanged = 0;  // the replay-state-changed flag
  int32_t mWeatherWord = 0;
};
// Rebuilds a car's record from its replayed capture record; the ride heights (one per wheel) are
// read and updated.
void ReplayRebuild(const ReplayCarState& state, int32_t car, float rideHeights[kWheelsPerCar],
                   const ReplayRebuildInputs& inputs, CarUpdateData* out);

// One car's keyframers, in construction order, then the wheel rotation accumulators.
struct ReplayCarChannels {
  CarPosKeyframer mPosition;
  CarDirKeyframer mOrientation;
  CarWheelAngleKeyframer mSteering;
  LinearFloatKeyframer mWheels[kWheelsPerCar];
  LinearFloatKeyframer mFloatA;
  LinearFloatKeyframer mInputA;
  LinearFloatKeyframer mInputB;
  DiscreteS8Keyframer mByte;
  DiscreteS8Keyframer mWheelFlagsA;
  DiscreteS8Keyframer mWheelFlagsB;
  DiscreteS8Keyframer mCarFlags;
  float mWheelRotation[kWheelsPerCar] = {};

  // Init every keyframer, then its type, channel and tolerance; clears the accumulators.
  void Init(int32_t car);
  // Reset every keyframer (the accumulators keep their values).
  void Reset();
  void Release();
  // AddSample on every channel with the state's values; forced keys when force is set.
  void Record(const ReplayCarState& state, ReplayBuffer& buffer, float time, bool force);
  void SeekToStart(ReplayBuffer& buffer);
  void MoveTo(ReplayBuffer& buffer, float time);
  void SeekFromIndex(ReplayBuffer& buffer);
  // Writes the replayed values into the state; step is the played time of this tick.
  void Apply(ReplayCarState* state, float step);

 private:
  template <typename Each>
  void ForEach(Each each);
};

// Quaternion of rows 0-2 of a frame (the standard conversion: trace or largest diagonal).
cQuat ReplayQuatOfRows(const Mat4& m);
