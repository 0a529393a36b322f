// Fuzz target: a replay snapshot (a challenge's demonstration replay) as the replay manager loads
// it, then played: the session buffer's frames walked, indexed and read by every car's keyframers
// for a few seconds of play, forwards and backwards. Nothing may be read outside the buffer.
#include <cstddef>
#include <cstdint>

#include "core/debug_output.h"
#include "replay/replay_manager.h"

namespace {
void Quiet(int, const char*, size_t, void*) {}

ReplayManager& Manager() {
  static ReplayManager* m = [] {
    auto* made = new ReplayManager;
    made->Init();
    return made;
  }();
  return *m;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetDebugTextSink(Quiet, nullptr);
  if (size > (1u << 20)) return 0;
  ReplayManager& m = Manager();
  if (!m.LoadFromMemory(data, static_cast<uint32_t>(size))) return 0;
  m.StartPlayback();
  for (int tick = 0; tick < 72; ++tick) {
    if (tick == 48) {
      int32_t reverse = 1;
      gpMessageChains->ExecuteChain(REPLAY_CONTROL_SELECT_UPDATED, &reverse);
    }
    m.Update();
  }
  return 0;
}
