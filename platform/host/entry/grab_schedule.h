// Screen grabs in a run that draws nothing.
//
// A headless run without frames has the GS drop every primitive (gs::Gs::SetDrawingEnabled). The
// only read-back the game makes is its screen grab, taken while the first pad holds L1 and L2, and
// in such a run the pads come from the input script alone, so every grab is known before the
// run starts. The schedule turns drawing on a lead before each stretch of held L1 + L2 and off
// again a trail after it, so the grabbed picture is the one a run that draws every frame grabs.
//
// Lead: the picture a grab reads is the display buffer the frames before it drew. The present
// sprite covers it every frame, and the passes' shadow, blur, haze and render-target copies are
// made again each frame they are used, so one drawn frame nearly does; but the present blends over
// the picture already there when the camera blurs, so older frames leave a trace that fades
// geometrically (by half or more a frame at the chase camera's strongest blur). A normal kernel
// frame runs at most kMaxInputTicksPerStep input ticks (its 0.25 s step), about one a frame in a
// race and one every other frame in a menu; the accelerated step (1 s, ACCELERATE_TIME) runs kMaxInputTicksPerFrame. A
// lead of kMaxInputTicksPerFrame ticks draws about 25 race frames before a grab, never fewer than three at the normal
// largest step, and still the frame the grab reads at the accelerated one. The blend rounds towards the old picture, so
// a still blurred pixel can keep one step of a frame older than any lead. Trail: the grab reads back inside the poll,
// before this schedule looks at the frame, so drawing can stop at the first frame whose tick no longer holds the keys;
// two ticks more cover a pad seen a frame late. Which pad is "first" is the game's choice (its pad list); the schedule
// counts L1 + L2 held together on any pad slot, by key bit or pressure, which includes every grab and costs at most
// some drawn frames more. A read-back nobody announced still gets the GS's warning and turns
// drawing on for good; the schedule never turns it off after that.
#pragma once

#include "platform/ee/host_memory.h"
#include "platform/ee/types.h"
#include "platform/pad/input_script.h"

namespace hostgrab {

constexpr u64 kMaxInputTicksPerStep = 7;    // 0.25 s at 24 ticks a second, rounded up
constexpr u64 kMaxInputTicksPerFrame = 25;  // the accelerated 1 s step, rounded up
// With drawing on from tick S - lead, the frames drawn before a grab at tick S number at least
// lead / (the largest ticks a frame).
constexpr u64 kGrabLeadTicks = kMaxInputTicksPerFrame;
constexpr u64 kGrabTrailTicks = 2;

// Input ticks on <= tick < off with drawing on.
struct TickWindow {
  u64 on = 0;
  u64 off = 0;
  bool operator==(const TickWindow&) const = default;
};

// The ticks from which some pad holds L1 and L2 together, each stretch as [first, first not held);
// the last ends at kNoEnd when the script never lets go.
constexpr u64 kNoEnd = ~u64{0};
ee::HostVector<TickWindow> GrabStretches(const padhost::InputScript& script);
// The stretches widened by the lead and the trail, overlapping ones merged, in tick order.
ee::HostVector<TickWindow> GrabDrawWindows(const padhost::InputScript& script);
// True when a tick falls in one of the windows (sorted, disjoint).
bool TickInWindows(const ee::HostVector<TickWindow>& windows, u64 tick);

// Installs the schedule for this run: with the script of --input in a headless run that shows no
// frames, drawing follows the windows, set now for tick 0 and at every displayed frame after.
// Does nothing in a run that shows its frames or has no script (drawing stays as it is).
void InstallGrabSchedule(const padhost::InputScript* script, bool runShowsFrames);
// The windows installed (empty when none).
const ee::HostVector<TickWindow>& InstalledGrabWindows();

}  // namespace hostgrab
