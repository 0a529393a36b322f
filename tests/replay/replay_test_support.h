// Shared fixtures of the replay tests: a buffer over memory of the test's own, records of a car
// driving a known path, and a handler that keeps the records of one message.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bridge/car_update_data.h"
#include "replay/replay_buffer.h"
#include "replay/replay_check.h"

namespace replaytest {

constexpr float kTick = 1.0f / 24.0f;

// A ReplayBuffer over a vector the fixture owns.
class OwnedBuffer {
 public:
  explicit OwnedBuffer(uint32_t capacity) : mArea(capacity, 0xCD) { mBuffer.CreateOn(mArea.data(), capacity); }
  ReplayBuffer* operator->() { return &mBuffer; }
  ReplayBuffer& operator*() { return mBuffer; }
  std::vector<uint8_t> mArea;
  ReplayBuffer mBuffer;
};

// The frames of the chain from the oldest to the open one (markers left out), as positions.
inline std::vector<uint32_t> ChainFrames(const ReplayBuffer& b) {
  std::vector<uint32_t> frames{b.Oldest()};
  uint32_t f = b.Oldest(), next;
  while (b.NextFrame(f, &next) && frames.size() < 100000) frames.push_back(f = next);
  return frames;
}

// A car record at a pose: position, heading (radians about +y, 0 facing +z), speed forward.
inline CarUpdateData CarAt(int32_t car, float x, float y, float z, float heading, float speed) {
  CarUpdateData r;
  std::memset(&r, 0, sizeof r);
  r.mCarIndex = r.mModelIndex = car;
  r.mPosition[0] = x, r.mPosition[1] = y, r.mPosition[2] = z, r.mPosition[3] = 1.0f;
  r.mOrientation[1] = std::sin(0.5f * heading);
  r.mOrientation[3] = std::cos(0.5f * heading);
  r.mVelocity[0] = speed * std::sin(heading);
  r.mVelocity[2] = speed * std::cos(heading);
  r.mPlayerNumber = -1;
  r.mShadowState = 1;
  r.mGear = 3;
  r.mEngineSpeed = 9000.0f;
  for (CarWheelState& w : r.mWheelsA) w.mWord1 = 1;
  return r;
}

// A car going round a circle of radius R about (cx, cz) at speed v, at time t.
struct CirclePath {
  float mCentreX = 0.0f, mCentreZ = 0.0f, mRadius = 150.0f, mSpeed = 50.0f, mPhase = 0.0f;
  CarUpdateData At(int32_t car, float t) const {
    const float a = mPhase + mSpeed * t / mRadius;
    // Counter-clockwise seen from above: heading along the tangent.
    const float x = mCentreX + mRadius * std::cos(a), z = mCentreZ + mRadius * std::sin(a);
    const float heading = std::atan2(-std::sin(a), std::cos(a));
    return CarAt(car, x, 0.0f, z, heading, mSpeed);
  }
};

}  // namespace replaytest
