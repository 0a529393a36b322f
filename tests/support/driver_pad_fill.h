// The closed-loop driver's answer put on a host pad: the left stick and the pedal pressures of
// configuration 0 (CROSS the accelerator, SQUARE the brake). A test helper only.
#pragma once

#include "platform/pad/host_input.h"
#include "tests/support/closed_loop_driver.h"

namespace testsupport {

// Sets the pad's left stick X and adds CROSS and SQUARE, each with its pressure, to the keys it
// already holds when the driver presses it.
inline void FillDriverPad(const DriverPad& drive, padhost::ControllerState& pad) {
  pad.sticks[2] = drive.mStickX;
  if (drive.mThrottle) {
    pad.keys |= padhost::kKeyCross;
    pad.pressure[padhost::kPressCross] = drive.mThrottle;
  }
  if (drive.mBrake) {
    pad.keys |= padhost::kKeySquare;
    pad.pressure[padhost::kPressSquare] = drive.mBrake;
  }
}

}  // namespace testsupport
