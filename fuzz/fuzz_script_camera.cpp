// Fuzz target: a camera data file (".pc") as the script player's loader checks and relocates it,
// then every camera of an accepted file placed and every group followed as a spline. Nothing may
// be read outside the file's block.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cameras/script_player.h"
#include "core/debug_output.h"
#include "platform/ee/arena.h"

namespace {
void Quiet(int, const char*, size_t, void*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetDebugTextSink(Quiet, nullptr);
  if (size > 262144) return 0;
  u8* block = static_cast<u8*>(ee::ArenaAlloc(size ? static_cast<u32>(size) : 1, 16));
  if (!block) return 0;
  std::memcpy(block, data, size);
  static ScriptPlayer player;
  if (player.LoadDataFromMem(block, static_cast<u32>(size))) {
    const auto* h = reinterpret_cast<const ScriptCameraFileHeader*>(block);
    for (u32 i = 0; i < h->mCameraCount; ++i) player.TransformCamera(h->mCameras.Get()[i]);
    for (u32 g = 0; g < h->mGroupCount; ++g)
      for (f32 f : {-0.5f, 0.0f, 0.3f, 0.5f, 0.99f, 1.0f}) player.SplineAt(h->mGroups.Get()[g], f);
  }
  ee::ArenaFree(block);
  return 0;
}
