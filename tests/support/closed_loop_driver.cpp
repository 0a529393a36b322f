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

float ClosedLoopDriver::NearestOnPitLane(float x, float z, float* squared) const {
  float best = 1e30f, at = 0.0f;
  for (const mkdisc::CircuitSample& s : mCircuit.mPitLane) {
    const float d2 = (s.mX - x) * (s.mX - x) + (s.mZ - z) * (s.mZ - z);
    if (d2 < best) {
      best = d2;
      at = s.mDistance;
    }
  }
  *squared = best;
  return at;
}

DriverPad ClosedLoopDriver::Step(const DriverView& view) {
  mDistance = mCircuit.Nearest(view.mX, view.mZ, &mLateral);
  const float speed = std::max(view.mSpeed, 0.0f);
  const float lookAhead = 8.0f + 0.45f * speed;
  // The pit lane: the car is in it when nearer its centre line than the track's (past the fork).
  float laneSquared = 1e30f;
  const bool lanes = mFollowPitLane && !mCircuit.mPitLane.empty();
  const float lane = lanes ? NearestOnPitLane(view.mX, view.mZ, &laneSquared) : 0.0f;
  const float laneLength = lanes ? mCircuit.mPitLane.back().mDistance : 0.0f;
  // Where the lane forks off, a car wide of the track on that side is already nearer the lane's
  // centre line: it counts as in the lane only when taking it, or once beyond the pit wall.
  const bool nearerLane = lanes && lane > 1.0f && lane < laneLength - 1.0f && laneSquared < mLateral * mLateral;
  const bool beyondWall = std::fabs(mLateral) > mkdisc::kPitWallOffset;
  mInPitLane = nearerLane && (mInPitLane || mTakePitLane || beyondWall);
  // Metres to the pit entry along the track (negative just past it, where the lane has not yet
  // left the track's side).
  float toEntry = mCircuit.mPitEntryDistance - mDistance;
  if (toEntry < -20.0f) toEntry += mCircuit.mLength;
  const bool approaching = lanes && mTakePitLane && !mInPitLane && toEntry < 300.0f;
  // Aim at the centre line a little ahead, further at speed (the pit lane's when in or into it).
  float tx = 0.0f, tz = 0.0f;
  float along = -1.0f;
  if (mInPitLane) along = lane + lookAhead;
  if (approaching) along = lookAhead - toEntry;
  if (along >= 0.0f && along <= laneLength) {
    const mkdisc::CircuitSample s = mCircuit.PitLaneAt(along);
    tx = s.mX;
    tz = s.mZ;
  } else if (along > laneLength) {
    mCircuit.ToWorld(mCircuit.mPitExitDistance + (along - laneLength), 0.0f, &tx, &tz);
  } else {
    mCircuit.ToWorld(mDistance + lookAhead, mAimLateral, &tx, &tz);
  }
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
  // The pit lane's speed limit, reached at the entry and held to the end of its zone.
  const float limit = 0.9f * mkdisc::kPitSpeedLimit;
  if (approaching)
    mTarget = std::min(mTarget, std::sqrt(limit * limit + 2.0f * mBrakeDeceleration * std::max(toEntry, 0.0f)));
  if (mInPitLane && lane < mCircuit.mPitLimitEnd) mTarget = std::min(mTarget, limit);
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
