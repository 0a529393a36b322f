// A closed-loop test driver for the sample circuit: each tick it reads the car's position, heading
// and speed against the circuit's centre line and answers with a pad's left stick and pedal
// pressures, steering towards a point ahead on the centre line and braking for the bends ahead.
// A test helper only: the program has no such driver.
#pragma once

#include <cstdint>

#include "tools/mkdisc/circuit.h"

namespace testsupport {

struct DriverView {
  float mX = 0.0f, mZ = 0.0f;                // the car's position, circuit frame
  float mForwardX = 0.0f, mForwardZ = 1.0f;  // its heading, unit vector in x-z
  float mSpeed = 0.0f;                       // m/s along the heading (negative reversing)
  float mRearWheelSpeed = 0.0f;              // the driven wheels' rolling speed, m/s
};

struct DriverPad {
  uint8_t mStickX = 128;  // left stick X byte: 0 full left, 255 full right
  uint8_t mThrottle = 0;  // the accelerator's pressure byte (CROSS in configuration 0), 0-32
  uint8_t mBrake = 0;     // the brake's pressure byte (SQUARE in configuration 0), 0-32
};

class ClosedLoopDriver {
 public:
  explicit ClosedLoopDriver(const mkdisc::CircuitGeometry& circuit) : mCircuit(circuit) {}
  DriverPad Step(const DriverView& view);

  // The last step's distance along the centre line and lateral offset (positive right), metres.
  float Distance() const { return mDistance; }
  float Lateral() const { return mLateral; }
  // Whether the last step found the car off the track surface (beyond the track edge).
  bool OffTrack() const {
    return mLateral > mkdisc::kCircuitTrackHalfWidth || mLateral < -mkdisc::kCircuitTrackHalfWidth;
  }
  // The speed the driver aims for at its place, m/s.
  float TargetSpeed() const { return mTarget; }

  // Tuning: the grip the bends are taken at and the braking it counts on, m/s^2.
  float mCornerAcceleration = 10.0f;
  float mBrakeDeceleration = 8.0f;
  float mTopSpeed = 100.0f;
  // Traction: the wheelspin (driven wheels' speed over the car's) the throttle is eased above.
  float mSlipLimit = 3.0f;
  // The pit lane: with mFollowPitLane a car in it follows its centre line to the exit (holding
  // the lane's speed limit in its zone); with mTakePitLane as well the driver turns into it at its
  // entry, slowing to the limit there, instead of staying on the track.
  bool mFollowPitLane = false;
  // On the track the driver aims this far right of the centre line (negative: left), metres.
  float mAimLateral = 0.0f;
  bool mTakePitLane = false;
  // Whether the last step found the car in the pit lane (nearer its centre line than the track's).
  bool InPitLane() const { return mInPitLane; }

 private:
  float SafeSpeedAhead(float distance) const;
  // The nearest pit-lane sample's distance along the lane, and the squared distance to it.
  float NearestOnPitLane(float x, float z, float* squared) const;

  const mkdisc::CircuitGeometry& mCircuit;
  float mDistance = 0.0f, mLateral = 0.0f, mTarget = 0.0f;
  float mThrottleCap = 0.3f;  // the traction limit on the throttle, learnt tick by tick
  bool mInPitLane = false;
};

}  // namespace testsupport
