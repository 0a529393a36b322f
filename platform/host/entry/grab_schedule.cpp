/*
 * Replays an input script to find when L1 and L2 are held, and switches GS drawing on around those
 * ticks. GrabStretches finds the raw stretches, GrabDrawWindows widens and merges them, and
 * InstallGrabSchedule stores the result in one shared object. From then on the frame hook,
 * FollowSchedule, compares the current input tick with the stored windows.
 */
#include "platform/host/entry/grab_schedule.h"

#include "platform/gs/gs.h"
#include "platform/host/host.h"
#include "platform/pad/host_input.h"

namespace hostgrab {

namespace {

bool Held(const padhost::ControllerState& pad, u16 key, padhost::PressureIndex pressure) {
  return (pad.keys & key) != 0 || pad.pressure[pressure] != 0;
}

// Both keys must be down on the same pad; L1 on one and L2 on another do not count.
bool SomePadHoldsGrabKeys(const padhost::HostInputState& state) {
  for (const auto& port : state.slots)
    for (const padhost::ControllerState& pad : port)
      if (Held(pad, padhost::kKeyL1, padhost::kPressL1) && Held(pad, padhost::kKeyL2, padhost::kPressL2)) return true;
  return false;
}

struct Installed {
  ee::HostVector<TickWindow> windows;
  bool active = false;
};

Installed& TheSchedule() {
  static Installed installed;  // its vector is host memory
  return installed;
}

void FollowSchedule() {
  const Installed& s = TheSchedule();
  if (!s.active) return;
  gs::Gs& gs = gs::GsInstance();
  // A read-back nobody announced has turned drawing on for the rest of the run.
  if (gs.UndrawnReadBacks() != 0) return;
  gs.SetDrawingEnabled(TickInWindows(s.windows, padhost::HostInputTick()));
}

}  // namespace

ee::HostVector<TickWindow> GrabStretches(const padhost::InputScript& script) {
  ee::HostVector<TickWindow> stretches;
  // The state changes only at the ticks of events: sample it there, in order.
  padhost::ScriptBackend backend(script);
  padhost::HostInputState state;
  const auto& events = script.Events();
  bool held = false;
  for (size_t i = 0; i < events.size(); ++i) {
    const u64 tick = events[i].tick;
    // Only the last event of a tick is sampled, so a half-applied tick cannot open or close a
    // stretch.
    if (i + 1 < events.size() && events[i + 1].tick == tick) continue;
    backend.Sample(tick, state);
    const bool now = SomePadHoldsGrabKeys(state);
    // A stretch opens without an end and is closed on release, so back() exists whenever held is
    // true.
    if (now && !held) stretches.push_back({tick, kNoEnd});
    if (!now && held) stretches.back().off = tick;
    held = now;
  }
  return stretches;
}

ee::HostVector<TickWindow> GrabDrawWindows(const padhost::InputScript& script) {
  ee::HostVector<TickWindow> windows;
  for (const TickWindow& held : GrabStretches(script)) {
    // Both ends saturate instead of wrapping around: {100, 130} becomes {75, 132}, while a start
    // at tick 10 becomes 0.
    const TickWindow w{held.on > kGrabLeadTicks ? held.on - kGrabLeadTicks : 0,
                       held.off >= kNoEnd - kGrabTrailTicks ? kNoEnd : held.off + kGrabTrailTicks};
    // Touching windows merge too, which keeps the list disjoint for TickInWindows.
    if (!windows.empty() && w.on <= windows.back().off) {
      if (w.off > windows.back().off) windows.back().off = w.off;
    } else {
      windows.push_back(w);
    }
  }
  return windows;
}

bool TickInWindows(const ee::HostVector<TickWindow>& windows, u64 tick) {
  for (const TickWindow& w : windows) {
    // Relies on ascending order: once a window starts after the tick, no later one can hold it.
    if (tick < w.on) return false;
    if (tick < w.off) return true;
  }
  return false;
}

void InstallGrabSchedule(const padhost::InputScript* script, bool runShowsFrames) {
  Installed& s = TheSchedule();
  if (runShowsFrames || !script) return;
  s.windows = GrabDrawWindows(*script);
  s.active = true;
  HostSetFrameHook(FollowSchedule);
  // Applies the state at once, before the first hook call. A script without grabs leaves no
  // windows, so drawing goes off.
  FollowSchedule();
}

const ee::HostVector<TickWindow>& InstalledGrabWindows() { return TheSchedule().windows; }

}  // namespace hostgrab
