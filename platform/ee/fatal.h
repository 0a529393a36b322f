// Where the console program stops in an endless loop that flashes the background colour (heap
// exhaustion, heap corruption, a disc hash collision, ...).
//
// FatalStop prints the message on standard error and records the colour. Without a window it
// ends the process with kFatalExitCode instead of hanging; with a window it flashes the colour
// there until the window is closed.
#pragma once

#include "platform/ee/types.h"

namespace ee {

constexpr int kFatalExitCode = 3;

// Shows the flashing colour on the host display; set by the display unit when a window is open.
using FatalFlashHook = void (*)(u32 colour, bool on);
void SetFatalFlashHook(FatalFlashHook hook);

// Colour is 0x00BBGGRR as the console's background colour register takes it.
[[noreturn]] void FatalStop(const char* message, u32 colour = 0x0000FF);
// The same, flashing between two colours.
[[noreturn]] void FatalStop(const char* message, u32 colour, u32 otherColour);
// The colour of the last stop (for tests that intercept the exit; with two colours the second).
u32 LastFatalColour();

}  // namespace ee
