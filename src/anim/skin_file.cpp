/*
 * Checks a skin file in memory, turns its stored offsets into addresses, and builds the matrix
 * that takes its packed vertices to metres. SkinFileCheck must pass before SkinFileFixUp, which
 * tests nothing itself.
 */
#include "anim/skin_file.h"

#include <cmath>
#include <cstring>

#include "core/debug_output.h"

namespace {

bool Refuse(const char* path, const char* why) {
  DebugPrintf("BigBoy: skin \"%s\" refused: %s\n", path ? path : "", why);
  return false;
}

// Ranges are half open: 0 to 16 and 16 to 32 don't overlap, and an empty range overlaps nothing.
bool Overlap(u64 a, u64 aBytes, u64 b, u64 bBytes) { return aBytes && bBytes && a < b + bBytes && b < a + aBytes; }

// The fix-up rewrites the table in place, so a block or array lying over it would change after
// the check passed it.
bool OverTable(const u8* file, u32 offset, u64 table, u64 tableBytes) {
  SkinSubMeshBlock b;
  std::memcpy(&b, file + offset, sizeof b);
  const u64 n = b.mVertexCount;
  return Overlap(offset, sizeof b, table, tableBytes) ||
         Overlap(u64(offset) + b.mPositions, n * sizeof(SkinVertexPosition), table, tableBytes) ||
         Overlap(u64(offset) + b.mNormals, n * sizeof(SkinVertexNormal), table, tableBytes) ||
         Overlap(u64(offset) + b.mUvs, n * sizeof(SkinVertexUv), table, tableBytes);
}

}  // namespace

bool SkinFileCheck(const void* data, u32 size, const char* path) {
  if (!data || size < sizeof(SkinFileHeader)) return Refuse(path, "shorter than its header");
  const u8* file = static_cast<const u8*>(data);
  SkinFileHeader h;
  std::memcpy(&h, file, sizeof h);
  for (f32 v : h.mOffset)
    if (!std::isfinite(v)) return Refuse(path, "an offset that is not a number");
  const u64 count = h.mSubMeshCount;
  // Without sub-meshes the table offset is never looked at, here or in the fix-up.
  if (count == 0) return true;
  const u64 table = h.mSubMeshTable.mValue;
  if (table % 4 || table < sizeof(SkinFileHeader) || table + count * 4 > size)
    return Refuse(path, "a sub-mesh table outside the file");
  for (u64 i = 0; i < count; ++i) {
    u32 offset;
    std::memcpy(&offset, file + table + i * 4, 4);
    const char* why = nullptr;
    // This check has to precede OverTable, which reads the block at the offset.
    if (offset < sizeof(SkinFileHeader) || !SkinSubMeshCheck(file, size, offset, &why))
      return Refuse(path, why ? why : "a sub-mesh inside the header");
    if (OverTable(file, offset, table, count * 4)) return Refuse(path, "a sub-mesh over the sub-mesh table");
  }
  return true;
}

// Run once per loaded file: a second pass would add the file's base to values that are already
// addresses.
void SkinFileFixUp(void* data) {
  u8* file = static_cast<u8*>(data);
  auto* h = static_cast<SkinFileHeader*>(data);
  if (h->mSubMeshCount == 0) return;
  auto* table = reinterpret_cast<Addr32<SkinSubMeshBlock>*>(file + h->mSubMeshTable.mValue);
  h->mSubMeshTable = table;
  for (u32 i = 0; i < h->mSubMeshCount; ++i) table[i] = reinterpret_cast<SkinSubMeshBlock*>(file + table[i].mValue);
}

void SkinVertexMatrix(const SkinFileHeader& header, f32 out[4][4]) {
  std::memset(out, 0, 64);
  for (int i = 0; i < 4; ++i) out[i][i] = 1.0f;
  // Any other magic or version keeps the identity.
  if (std::memcmp(header.mMagic, kSkinMagic, 4) != 0 || header.mVersion != kSkinVersion) return;
  for (int i = 0; i < 3; ++i) {
    // The offset applies after the scaling, so it is in metres: a coordinate equal to
    // kSkinUnitsPerMetre lands at 1 plus the offset.
    out[i][i] = 1.0f / kSkinUnitsPerMetre;
    out[3][i] = header.mOffset[i];
  }
}
