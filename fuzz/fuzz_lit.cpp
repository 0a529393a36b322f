// Fuzz target: a lighting file (".lit") parsed by the scene lighting, then a frame's lights.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/debug_output.h"
#include "render/scene/lights.h"

namespace {
void Quiet(int, const char*, size_t, void*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetDebugTextSink(Quiet, nullptr);
  if (size > 4096) return 0;
  // An exact-size copy, so any read past the end is caught.
  std::vector<u8> copy(data, data + size);
  LIGHTS lights;
  lights.SetDefaults();
  lights.Parse(copy.data(), static_cast<u32>(copy.size()));
  lights.Update();
  LightSet set;
  const f32 world[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  lights.GetModelLights(world, &set, nullptr);
  lights.Clean();
  return 0;
}
