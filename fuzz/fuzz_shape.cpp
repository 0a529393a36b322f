// Fuzz target: a shape file (".ssh") as the loader parses it, then every level and palette it
// found read whole. Nothing may be read outside the file's block.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/debug_output.h"
#include "platform/ee/arena.h"
#include "render/engine/shape.h"

namespace {
void Quiet(int, const char*, size_t, void*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetDebugTextSink(Quiet, nullptr);
  if (size > (1u << 22)) return 0;
  // An exact-size copy, so any read past the end is caught.
  u8* block = static_cast<u8*>(ee::ArenaAlloc(size ? static_cast<u32>(size) : 1, 16));
  if (!block) return 0;
  std::memcpy(block, data, size);
  cSHAPE shape;
  if (cSHAPE::Load(&shape, block, static_cast<u32>(size))) {
    volatile u32 sink = 0;
    for (int i = 0; i < shape.mImageCount; ++i) {
      const cSHAPE::Slot& s = shape.mSlots[i];
      for (u32 l = 0; l < s.mLevelCount; ++l) {
        const u32 n = ShapeLevelBytes(s.mImage.mType, s.mImage.mWidth, s.mImage.mHeight, l);
        for (u32 k = 0; k < n; ++k) sink = sink + s.mpLevels[l][k];
      }
      if (s.mpPalette)
        for (u32 k = 0; k < u32(s.mPalette.mWidth) * s.mPalette.mHeight * 4; ++k) sink = sink + s.mpPalette[k];
    }
  }
  ee::ArenaFree(block);
  return 0;
}
