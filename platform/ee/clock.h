// The processor's cycle counter and the display's field clock.
//
// Two time bases: real time, or a virtual clock used by headless runs without --realtime. In
// virtual time a wait for the vertical blank moves the clock to the next field boundary, and every
// read of the cycle counter moves it on by a small fixed step, so busy waits end and a run gives
// the same result every time, as fast as the PC allows.
#pragma once

#include "platform/ee/types.h"

namespace ee {

constexpr u64 kCpuClockHz = 294912000ull;
constexpr double kPalFieldHz = 50.0;
constexpr double kNtscFieldHz = 60000.0 / 1001.0;
// Virtual cycles that one read of the counter costs: enough that a spin on the counter ends.
constexpr u64 kVirtualCyclesPerRead = 64;

// Chooses the time base; called once by the host entry before the game starts. Tests default to
// the virtual clock.
void ClockSetVirtual(bool isVirtual);
bool ClockIsVirtual();
// Offsets the counter's start value, so --seed changes every seed taken from the counter.
void ClockSetSeed(u32 seed);

// The 64-bit count of processor cycles since start (the console's 32-bit COUNT register is the
// low word of it).
u64 ClockCycles();
inline u32 GetCpuCycleCount() { return static_cast<u32>(ClockCycles()); }
// Seconds since start on the same base.
double ClockSeconds();

void ClockSetFieldRate(double hz);
double ClockFieldRate();
// Fields (vertical blanks) started since start.
u64 ClockFieldCount();

// Waits for the start of the next field and returns its number. Field listeners run on the
// calling thread, once per field crossed, before it returns.
u64 ClockWaitVBlank();
// The waits for a field the game's thread (the one that chose the time base) has made: the time
// the game has run in fields. In virtual time it follows the clock; in real time a game that falls
// behind the wall clock counts the fields it ran, not the ones it missed.
u64 ClockFieldsWaited();

// Real time: how long a wait that is at cycle `now` sleeps before it looks at the clock again on
// its way to `target`; 0 once the target has passed. Both are read once per step, so a boundary
// crossed between two reads can never turn into an endless sleep.
double RealTimeSleepSeconds(u64 now, u64 target);

// Called for each field start the clock crosses (vertical-blank start, then end).
using FieldListener = void (*)(void* context, u64 field);
int ClockAddFieldListener(FieldListener listener, void* context);
void ClockRemoveFieldListener(int id);

// Moves virtual time on by the given seconds (no effect in real time); for waits that are not
// field-bound, such as a timed sleep.
void ClockAdvance(double seconds);

// Back to time 0 with no listeners (tests).
void ClockResetForTest();

}  // namespace ee
