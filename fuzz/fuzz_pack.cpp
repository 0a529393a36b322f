// Fuzz target: a pack stream as it reaches the unpacker, then the relocation of the image it
// unpacks to and lookups in the tree. Nothing may be read or written outside its block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/debug_output.h"
#include "core/file_system.h"
#include "core/pack.h"
#include "platform/ee/arena.h"

namespace {

void Quiet(int, const char*, size_t, void*) {}

// Keeps fuzzing fast: larger images are refused by the same size check as oversized ones.
constexpr u32 kLimit = 4u * 1024u * 1024u;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetDebugTextSink(Quiet, nullptr);
  const PackStreamResult header = CCDReadStreamHeader(data, static_cast<u32>(size));
  if (header.error != PackStreamError::kNone || header.unpackedSize > kLimit) return 0;
  const u32 imageSize = header.unpackedSize;
  u8* block = static_cast<u8*>(ee::ArenaAlloc(imageSize == 0 ? 1 : imageSize, 128));
  if (block == nullptr) return 0;
  const PackStreamResult r = CCDDecompressMemory(data, static_cast<u32>(size), block, imageSize);
  if (r.error == PackStreamError::kNone && imageSize >= kPackRootEntryOffset + sizeof(PackDirEntry)) {
    auto* root = reinterpret_cast<PackDirEntry*>(block + kPackRootEntryOffset);
    if (CCDRelocateEntry(root, block, imageSize)) {
      cFileSystem slot;
      slot.mMode = cFileSystem::kPack;
      slot.mpPackBlock = block;
      slot.mpRoot = root;
      slot.mPackSize = imageSize;
      for (const char* path : {"a", "pack.txt", "A/B", "data\\one.bin", "x/y/z/w"}) {
        if (PackFileEntry* e = slot.FindFile(path)) {
          volatile u8 sink = 0;
          for (u32 i = 0; i < e->size; ++i) sink = sink + e->data.Get()[i];
        }
      }
    }
  }
  ee::ArenaFree(block);
  return 0;
}
