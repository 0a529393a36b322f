/*
 * Holds one backend, the tick count and the last sampled input in a single shared state.
 * CurrentInput samples the backend at most once per tick unless the backend is replaced, and
 * HostInputNoteTick makes the next read sample again. A script named in the options may be parsed
 * early and parked here until installation moves it into a backend.
 */
#include "platform/pad/host_input.h"

#include <cstdio>
#include <optional>

#include "platform/ee/fatal.h"
#include "platform/host/host.h"
#include "platform/pad/input_script.h"

namespace padhost {

// Must keep the order of PressureIndex: entry 4 is kKeyTriangle because kPressTriangle is 4.
const u16 kPressureKeys[kPressureCount] = {kKeyRight, kKeyLeft,   kKeyUp, kKeyDown, kKeyTriangle, kKeyCircle,
                                           kKeyCross, kKeySquare, kKeyL1, kKeyR1,   kKeyL2,       kKeyR2};

namespace {

struct State {
  std::unique_ptr<InputBackend> backend;
  HostInputState input;
  u64 tick = 0;
  u64 sampledTick = 0;
  // Needed beside sampledTick because both ticks start at 0, so comparing them alone would skip
  // the first sample.
  bool sampled = false;
  bool installedFromOptions = false;
  std::optional<InputScript> preloaded;
};

State& TheState() {
  static State* state = ee::HostNew<State>();
  return *state;
}

}  // namespace

void SetInputBackend(std::unique_ptr<InputBackend> backend) {
  State& s = TheState();
  s.backend = backend ? std::move(backend) : std::make_unique<NoControllerBackend>();
  // The tick may not have moved, so without this the old backend's input would stay until the next
  // one.
  s.sampled = false;
  CurrentInput();
}

bool LoadScriptFromHostOptions(ee::HostString& error) {
  State& s = TheState();
  const ee::HostString& path = HostOptions().input;
  if (path.empty()) return true;
  s.preloaded = InputScript::Load(path.c_str(), error);
  return s.preloaded.has_value();
}

const InputScript* LoadedScriptFromHostOptions() {
  const State& s = TheState();
  return s.preloaded ? &*s.preloaded : nullptr;
}

void InstallBackendFromHostOptions() {
  State& s = TheState();
  if (s.installedFromOptions) return;
  s.installedFromOptions = true;
  const ee::HostString& path = HostOptions().input;
  if (path.empty()) {
    if (!s.backend) SetInputBackend(nullptr);
    return;
  }
  if (!s.preloaded) {
    ee::HostString error;
    s.preloaded = InputScript::Load(path.c_str(), error);
    if (!s.preloaded) {
      const ee::HostString message = "input script " + path + ": " + error;
      ee::FatalStop(message.c_str());
    }
  }
  SetInputBackend(std::make_unique<ScriptBackend>(std::move(*s.preloaded)));
  // A moved-from optional still counts as holding a value, so LoadedScriptFromHostOptions would
  // otherwise return the emptied script.
  s.preloaded.reset();
}

InputBackend* CurrentBackend() { return TheState().backend.get(); }

const HostInputState& CurrentInput() {
  State& s = TheState();
  if (!s.backend) s.backend = std::make_unique<NoControllerBackend>();
  // Ticks nobody reads are skipped: reads at 5 and then 8 sample only those two.
  if (!s.sampled || s.sampledTick != s.tick) {
    s.backend->Sample(s.tick, s.input);
    s.sampledTick = s.tick;
    s.sampled = true;
  }
  return s.input;
}

void HostInputNoteTick() { ++TheState().tick; }

u64 HostInputTick() { return TheState().tick; }

void ResetHostInputForTest() {
  State& s = TheState();
  s.backend = std::make_unique<NoControllerBackend>();
  s.input = HostInputState{};
  s.tick = 0;
  s.sampled = false;
  s.installedFromOptions = false;
  s.preloaded.reset();
}

}  // namespace padhost
