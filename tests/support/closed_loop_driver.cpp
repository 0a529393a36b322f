#include "tests/support/closed_loop_driver.h"

#include <algorithm>
#include <cmath>

namespace testsupport {

namespace {

// A pressure pad reads CROSS and SQUARE as min(1, 8 p / 255): full pressure is reached at 32.
uint8_t PedalByte(float unit) { return static_cast<uint8_t>(std::clamp(unit, 0.0f, 1.0f) * 255.0f / 8.0f + 0.5f); }

}  // namespace

// The highest speed at which the car can still slow down for every bend of the next 300 m.
float ClosedLoopDriver::SafeSpeedAhead(float distance) const {
  float safe = mTopSpeed;
  for (float ahead = 0.0f; ahead <= 300.0f; ahead += 2.0f) {
    const float k = std::fabs(mCircuit.At(distance + ahead).mCurvature);
    const float corner = k > 1e-4f ? std::sqrt(mCornerAcceleration / k) : mTopSpeed;
    const float reach = std::sqrt(corner * corner + 2.0f * mBrakeDeceleration * ahead);
    safe = std::min(safe, reach);
  }
  return safe;
}

DriverPad ClosedLoopDriver::Step(const DriverView& view) {
  mDistance = mCircuit.Nearest(view.mX, view.mZ, &mLateral);
  // Aim at the centre line a little ahead, further at speed.
  const float speed = std::max(view.mSpeed, 0.0f);
  const float lookAhead = 8.0f + 0.45f * speed;
  float tx = 0.0f, tz = 0.0f;
  mCircuit.ToWorld(mDistance + lookAhead, 0.0f, &tx, &tz);
  const float dx = tx - view.mX, dz = tz - view.mZ;
  // The driver's right of the heading (x, z) is (forward z, -forward x).
  const float ahead = dx * view.mForwardX + dz * view.mForwardZ;
  const float right = dx * view.mForwardZ - dz * view.mForwardX;
  const float angle = std::atan2(right, ahead);
  DriverPad pad;
  const float steer = std::clamp(angle * 2.5f, -1.0f, 1.0f);
  // The stick's dead zone is 101..155: a steer starts just outside it.
  if (steer > 0.01f)
    pad.mStickX = static_cast<uint8_t>(std::min(255.0f, 156.0f + steer * 99.0f));
  else if (steer < -0.01f)
    pad.mStickX = static_cast<uint8_t>(std::max(0.0f, 100.0f + steer * 100.0f));
  mTarget = SafeSpeedAhead(mDistance);
  const float error = mTarget - speed;
  // Traction by hand: the throttle is eased while the driven wheels spin faster than the car
  // goes, and given back while they grip.
  const float slip = view.mRearWheelSpeed - speed;
  if (slip > mSlipLimit)
    mThrottleCap = std::max(0.15f, mThrottleCap - 0.08f);
  else
    mThrottleCap = std::min(1.0f, mThrottleCap + 0.03f);
  if (error > 0.0f) {
    pad.mThrottle = PedalByte(std::min(mThrottleCap, 0.3f + error * 0.35f));
  } else {
    pad.mBrake = PedalByte(std::min(1.0f, -error * 0.25f));
  }
  return pad;
}

}  // namespace testsupport
