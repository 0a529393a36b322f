// The check that the players' controllers are still the ones they began a flow with, and the
// history unwinding once the controller dialog about a lost one is dismissed. Built in
// race_setup_flow.cpp; the screens of a race set-up flow use them.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "frontend/fe_screen.h"

struct FEPadRecord;

// Whether controllers 0 .. last keep the controllers of the snapshot. While they do not, the
// controller dialog shows the problem, and the frame it is dismissed gives kDismissed: the
// screen then unwinds the history.
enum class FEControllerCheck { kKept, kMissing, kDismissed };
FEControllerCheck FECheckControllers(int32_t last);
// The screen's pad event while controllers 0 .. last are kept, else none; the frame the dialog
// is dismissed runs unwind.
FEPadRecord* FEKeptEvent(FEPadRecord* event, int32_t last, void (*unwind)());

// Pops history entries down to the one holding slot's screen (when it is there), then goes back.
void FEUnwindTo(FEScreenSlot slot);
