// The records of the session's clock messages, shared by their senders (the game module and its
// session clock, or the replay while it plays) and every reader. Handlers read them with ReadRecord
// (core/car_messages.h) and keep copies, never the pointer.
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

// The session clock's three times, sent once a game tick in this order, each one word of
// milliseconds.
//
// SESSION_TIME_ELAPSED: the time run since the session started.
struct SessionTimeElapsedRecord {
  int32_t mElapsed;
};
static_assert(sizeof(SessionTimeElapsedRecord) == 4);

// CLOCK_SINCE_REINIT: the time since the clock's last reset; it runs before the session starts.
struct ClockSinceResetRecord {
  int32_t mClock;
};
static_assert(sizeof(ClockSinceResetRecord) == 4);

// SESSION_TIME_REMAINING: the session's length less its time elapsed; below 0 once it is over.
struct SessionTimeRemainingRecord {
  int32_t mRemaining;
};
static_assert(sizeof(SessionTimeRemainingRecord) == 4);
