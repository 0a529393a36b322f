/*
 * Validates a loaded crowd file before its blocks are used and hands back a pointer into the
 * caller's buffer, valid only while that buffer lives.
 */
#include "render/scene/crowd_file.h"

#include <cmath>

#include "core/debug_output.h"

namespace {

bool Refuse(const char* why) {
  DebugPrintf("CROWDRENDER: crowd file refused: %s\n", why);
  return false;
}

}  // namespace

bool CrowdFileCheck(const void* data, u32 size, const CrowdBlock** blocks, u32* count) {
  *blocks = nullptr;
  *count = 0;
  if (!data || size < sizeof(CrowdFileHeader)) return Refuse("shorter than its header");
  const auto* header = static_cast<const CrowdFileHeader*>(data);
  const u32 n = header->mBlockCount;
  // An empty file passes with null blocks; its offset is not looked at.
  if (n == 0) return true;
  const u32 offset = header->mBlockOffset;
  // Summed in 64 bits, since a huge count times 80 would wrap in 32 bits and pass the size test.
  const u64 end = u64(offset) + u64(n) * sizeof(CrowdBlock);
  if (offset < sizeof(CrowdFileHeader) || end > size) return Refuse("blocks outside the file");
  if (offset % 4) return Refuse("blocks off a 4-byte boundary");
  const auto* first = reinterpret_cast<const CrowdBlock*>(static_cast<const u8*>(data) + offset);
  for (u32 i = 0; i < n; ++i)
    for (const auto& corner : first[i].mCorners)
      for (f32 v : corner)
        if (!std::isfinite(v)) return Refuse("a corner that is not a number");
  *blocks = first;
  *count = n;
  return true;
}
