// The records of the small race messages that several subsystems send and read: the one-car
// messages. Handlers read them with ReadRecord (core/car_messages.h).
#pragma once

#include <cstdint>

// NOSE_ON, NOSE_OFF, NOSE_FIXED, CAR_OUT_OF_RACE, AI_CAR_LOST_CONTROL, and the first word of
// PLAYER_CAR_ENTERED_PITLANE: the car the message is about. A reader that wants only the car
// reads this much of any of them.
struct CarIndexRecord {
  int32_t mCar;
};
static_assert(sizeof(CarIndexRecord) == 4);
