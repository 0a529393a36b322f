// Fuzz target: a model file (".cpm") as the loader checks and relocates it, then every part,
// level, strip and material name of an accepted file walked, and every strip's chain read to its
// end. Nothing may be read outside the file's block.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/debug_output.h"
#include "platform/dma/dmac.h"
#include "platform/ee/arena.h"
#include "render/engine/model.h"

namespace {
void Quiet(int, const char*, size_t, void*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetDebugTextSink(Quiet, nullptr);
  if (size > (1u << 22)) return 0;
  u8* block = static_cast<u8*>(ee::ArenaAlloc(size ? static_cast<u32>(size) : 1, 16));
  if (!block) return 0;
  std::memcpy(block, data, size);
  if (CpmRelocate(block, static_cast<u32>(size))) {
    volatile u32 sink = 0;
    const auto* file = reinterpret_cast<const CpmFileHeader*>(block);
    const CpmModelHeader* h = file->mHeader.Get();
    for (u32 i = 0; i < h->mMaterialCount; ++i)
      sink = sink + static_cast<u32>(std::strlen(h->mMaterials.Get()[i].mTextureName.Get()));
    for (u32 p = 0; p < h->mPartCount; ++p) {
      const CpmPart& part = h->mParts.Get()[p];
      for (u32 l = 0; l < part.mLevelCount; ++l) {
        const CpmLevel& level = part.mLevels.Get()[l];
        for (u32 s = 0; s < level.mStripCount; ++s) {
          const CpmStrip& strip = level.mStrips.Get()[s];
          sink = sink + strip.mMaterial->mWrap;
          for (const u64* t = strip.mPacket.Get(); dma::TagId(*t) != dma::tag::kRet;) {
            if (dma::TagId(*t) == dma::tag::kRef) {
              const u8* d = static_cast<const u8*>(ee::PhysicalToHost(dma::TagPhysical(*t), dma::TagQwc(*t) * 16 + 1));
              for (u32 k = 0; d && k < dma::TagQwc(*t) * 16; ++k) sink = sink + d[k];
              t += 2;
            } else {
              t += 2 + dma::TagQwc(*t) * 2;
            }
          }
        }
      }
    }
  }
  ee::ArenaFree(block);
  return 0;
}
