// Fuzz target: a crowd file ("gfx/objects/crowds.crd") checked and relocated, then every block
// it hands out read whole.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/debug_output.h"
#include "platform/ee/arena.h"
#include "render/scene/crowd_file.h"

namespace {
void Quiet(int, const char*, size_t, void*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetDebugTextSink(Quiet, nullptr);
  if (size > 65536) return 0;
  // In the console's address space, where the block offset becomes an address.
  u8* block = static_cast<u8*>(ee::ArenaAlloc(size ? static_cast<u32>(size) : 1, 16));
  if (!block) return 0;
  std::memcpy(block, data, size);
  CrowdBlock* blocks = nullptr;
  u32 count = 0;
  if (!CrowdFileRelocate(block, static_cast<u32>(size), &blocks, &count)) {
    ee::ArenaFree(block);
    return 0;
  }
  volatile f32 sum = 0.0f;
  for (u32 i = 0; i < count; ++i) {
    for (const auto& corner : blocks[i].mCorners) sum = sum + corner[0] + corner[1] + corner[2];
    sum = sum + static_cast<f32>(blocks[i].mColumns) + static_cast<f32>(blocks[i].mRows);
  }
  ee::ArenaFree(block);
  return 0;
}
