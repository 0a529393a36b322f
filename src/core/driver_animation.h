// DriverAnimation: the record of DRIVER_ANIMATION_BEGIN and DRIVER_ANIMATION_UPDATE, one driver's
// gesture. The driver puppets read it; the sessions, the camera scripts and the puppet master send
// it, so it lives below all of them.
#pragma once

#include <cstddef>

#include "platform/ee/types.h"

struct DriverAnimation {
  u32 mDriver;     // car index 0-21
  u32 mAnimation;  // index into the driver animation table
  f32 mStart;      // race time the gesture began; 0 = not started yet
  f32 mRepeat;     // times the gesture clip plays; 0 = no gesture
};
static_assert(sizeof(DriverAnimation) == 16);
static_assert(offsetof(DriverAnimation, mAnimation) == 4 && offsetof(DriverAnimation, mStart) == 8 &&
              offsetof(DriverAnimation, mRepeat) == 12);
