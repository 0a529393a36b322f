// Fuzz target: a skin file (".ckn") as the character renderer checks and fixes it up, then every
// sub-mesh block of an accepted file read whole: its header and its three arrays, as the
// skinned-mesh submission sends them.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "anim/skin_file.h"
#include "core/debug_output.h"
#include "platform/ee/arena.h"

namespace {
void Quiet(int, const char*, size_t, void*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetDebugTextSink(Quiet, nullptr);
  if (size > (1u << 20)) return 0;
  u8* file = static_cast<u8*>(ee::ArenaAlloc(size ? static_cast<u32>(size) : 1, 16));
  if (!file) return 0;
  std::memcpy(file, data, size);
  if (SkinFileCheck(file, static_cast<u32>(size), "fuzz")) {
    SkinFileFixUp(file);
    volatile u32 sink = 0;
    const auto* h = reinterpret_cast<const SkinFileHeader*>(file);
    for (u32 i = 0; i < h->mSubMeshCount; ++i) {
      const SkinSubMeshBlock* b = h->mSubMeshTable.Get()[i].Get();
      const u8* base = reinterpret_cast<const u8*>(b);
      const u32 n = b->mVertexCount;
      for (u32 k = 0; k < n * sizeof(SkinVertexPosition); ++k) sink = sink + base[b->mPositions + k];
      for (u32 k = 0; k < n * sizeof(SkinVertexNormal); ++k) sink = sink + base[b->mNormals + k];
      for (u32 k = 0; k < n * sizeof(SkinVertexUv); ++k) sink = sink + base[b->mUvs + k];
    }
  }
  ee::ArenaFree(file);
  return 0;
}
