// The fixed address layout the arena needs.
//
// The kernel places the process's brk heap at a random distance (up to 1 GB) above the program
// image, so now and then it lands on the arena's fixed addresses. Every executable therefore
// starts itself once more with address randomisation off, before anything else: the brk heap then
// begins right after the image and has hundreds of megabytes below the arena. An executable that
// links this file does so before its static initialisers run (from .preinit_array); the call at
// the top of main then finds the layout fixed and returns.
#pragma once

namespace ee {

// Re-executes the program with randomisation off when it is on; returns (doing nothing) when it
// is already off or the re-exec is refused, in which case the arena may still be mapped if the
// addresses happen to be free.
void EnsureFixedAddressLayout(int argc, char** argv);

}  // namespace ee
