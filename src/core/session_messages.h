// The records of the session's clock messages, shared by their sender (the game module, or the
// replay while it plays) and every reader. Handlers read them with ReadRecord (core/car_messages.h)
// and keep copies, never the pointer.
#pragma once

#include <cstddef>
#include <cstdint>

// RACE_TIME_UPDATED, once a game tick: the session clock in seconds, the tick rate (ticks a
// second; the largest float for a replay step of 0) and the tick length in seconds.
struct RaceTimeRecord {
  float mTime;
  float mRate;
  float mStep;
};
static_assert(sizeof(RaceTimeRecord) == 12);
static_assert(offsetof(RaceTimeRecord, mRate) == 4 && offsetof(RaceTimeRecord, mStep) == 8);
