// Fuzz target: a crowd file ("gfx/objects/crowds.crd") checked, then every block it hands out
// read whole.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/debug_output.h"
#include "render/scene/crowd_file.h"

namespace {
void Quiet(int, const char*, size_t, void*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetDebugTextSink(Quiet, nullptr);
  if (size > 65536) return 0;
  // An exact-size copy, so any read past the end is caught.
  const std::vector<u8> copy(data, data + size);
  const CrowdBlock* blocks = nullptr;
  u32 count = 0;
  if (!CrowdFileCheck(copy.data(), static_cast<u32>(copy.size()), &blocks, &count)) return 0;
  volatile f32 sum = 0.0f;
  for (u32 i = 0; i < count; ++i) {
    for (const auto& corner : blocks[i].mCorners) sum = sum + corner[0] + corner[1] + corner[2];
    sum = sum + static_cast<f32>(blocks[i].mColumns) + static_cast<f32>(blocks[i].mRows);
  }
  return 0;
}
