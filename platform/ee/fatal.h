// Where the console program stops in an endless loop that flashes the background colour (heap
// exhaustion, heap corruption, a disc hash collision, ...).
//
// FatalStop prints "FATAL: <message>" once on standard error and ends the process with
// kFatalExitCode in every mode instead of hanging. With a window open it first shows the colours
// there for kFatalShowSeconds of wall time, so the stop can be seen: the first colour held for
// kFatalHoldSeconds, then the two flashing. A stop raised while another is under way (the flash
// itself running out of memory, a second thread failing) prints nothing more: the first one ends
// the process.
#pragma once

#include "platform/ee/types.h"

namespace ee {

constexpr int kFatalExitCode = 3;
constexpr double kFatalShowSeconds = 2.0;
constexpr double kFatalHoldSeconds = 1.0;
// Time each colour of the flash stays on.
constexpr double kFatalFlashPeriodSeconds = 0.25;

// Shows a colour on the host display; set by the display unit when a window is open. Called on
// the thread that stopped, inside a PlatformMemoryScope; a hook that cannot draw from that thread
// does nothing.
using FatalFlashHook = void (*)(u32 colour, bool on);
void SetFatalFlashHook(FatalFlashHook hook);

// Colour is 0x00BBGGRR as the console's background colour register takes it.
[[noreturn]] void FatalStop(const char* message, u32 colour = 0x0000FF);
// The same, flashing between two colours.
[[noreturn]] void FatalStop(const char* message, u32 colour, u32 otherColour);
// The colour of the last stop (for tests that intercept the exit; with two colours the second).
u32 LastFatalColour();

}  // namespace ee
