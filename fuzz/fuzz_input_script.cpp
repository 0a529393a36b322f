// Fuzz target: the scripted input file (--input FILE), parsed and played over its ticks.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/pad/input_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ee::HostString error;
  auto script = padhost::InputScript::Parse(std::string_view(reinterpret_cast<const char*>(data), size), error);
  if (!script) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  padhost::ScriptBackend backend(*script);
  padhost::HostInputState state;
  u64 last = 0;
  for (const auto& e : script->Events()) {
    if (e.tick < last) __builtin_trap();  // sorted by tick
    last = e.tick;
  }
  for (u64 tick = 0; tick <= last && tick < 4096; tick += 1 + last / 64) backend.Sample(tick, state);
  return 0;
}
