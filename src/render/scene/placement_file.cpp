/*
 * Turns a placement container's file offsets into addresses inside its own memory, after checking
 * that they stay within the file. The two entry functions check the magic and describe their
 * header's tables, and PlacementRelocate does the rest in three stages: check while the image
 * still holds offsets, write the addresses, then check the names again. The stages can't be
 * reordered, since a field means an offset before the writes and an address after them. An image
 * goes through once; a second run would take addresses for offsets.
 */
#include "render/scene/placement_file.h"

#include <cstring>

#include "core/debug_output.h"
#include "render/scene/file_image.h"

namespace {

constexpr u32 kMaxTables = 3;

bool Refuse(const char* what, const char* why) {
  DebugPrintf("%s: %s, file not used\n", what, why);
  return false;
}

struct Span {
  u32 mStart, mEnd;
};
// The ends are exclusive, so neighbours may touch: a header {0, 40} and a table {40, 60} are
// disjoint.
bool Disjoint(const Span& a, const Span& b) { return a.mEnd <= b.mStart || b.mEnd <= a.mStart; }

}  // namespace

bool PlacementRelocate(void* data, u32 loaded, u32 headerBytes, PlacementTable* tables, u32 tableCount,
                       PlacementFileHeader* tree, const char* what) {
  if (!data || loaded < headerBytes) return Refuse(what, "file too short");
  if (!SceneFileSizeFits(data, loaded, headerBytes)) return Refuse(what, "size word outside the file");
  u32 size;
  std::memcpy(&size, static_cast<const u8*>(data) + 4, 4);
  const SceneFileImage image{static_cast<u8*>(data), size};
  // The regions relocation writes: the header, the offset tables and the tree nodes. None may
  // overlap another, or one relocation would change what the next reads.
  Span written[kMaxTables + 2] = {{0, headerBytes}};
  u32 spans = 1;
  for (u32 t = 0; t < tableCount && t < kMaxTables; ++t) {
    const u32 offset = *tables[t].mField;
    if (!offset || !tables[t].mCount) continue;
    // The product is taken in 64 bits because the count comes from the file: 0x40000000 entries of
    // 4 bytes would wrap to 0 in 32 bits and pass. Once this holds, the 32-bit end computed below
    // can't wrap.
    if (!image.Holds(offset, u64(tables[t].mCount) * 4)) return Refuse(what, "table outside the file");
    written[spans++] = {offset, offset + tables[t].mCount * 4};
  }
  bool withTree = false;
  // The tree counts only when both counts and both offsets are non-zero; otherwise its two fields
  // are cleared later, so no raw offset is left to be taken for an address.
  if (tree && tree->mTreeCount && tree->mTreeSecondCount && tree->mTree.mValue && tree->mTreeSecond.mValue) {
    withTree = true;
    if (!image.Holds(tree->mTree.mValue, u64(tree->mTreeCount) * sizeof(PlacementTreeNode)))
      return Refuse(what, "tree nodes outside the file");
    if (!image.Holds(tree->mTreeSecond.mValue, 1, 1)) return Refuse(what, "tree array outside the file");
    written[spans++] = {tree->mTree.mValue, tree->mTree.mValue + tree->mTreeCount * u32(sizeof(PlacementTreeNode))};
  }
  for (u32 i = 0; i < spans; ++i)
    for (u32 j = i + 1; j < spans; ++j)
      if (!Disjoint(written[i], written[j])) return Refuse(what, "tables overlap");
  // Every entry names a whole record, or a name; the tree's children lie inside.
  for (u32 t = 0; t < tableCount; ++t) {
    const u32 offset = *tables[t].mField;
    if (!offset || !tables[t].mCount) continue;
    const u32* entries = image.At<u32>(offset);
    for (u32 i = 0; i < tables[t].mCount; ++i) {
      const u32 e = entries[i];
      if (!e) continue;
      // A record size of 0 marks a name table, whose entries need a terminator inside the file
      // instead of a fixed length.
      if (tables[t].mRecordBytes ? !image.Holds(e, tables[t].mRecordBytes) : !image.HoldsName(e))
        return Refuse(what, tables[t].mRecordBytes ? "record outside the file" : "name outside the file");
    }
  }
  if (withTree) {
    const auto* nodes = image.At<PlacementTreeNode>(tree->mTree.mValue);
    for (u32 i = 0; i < tree->mTreeCount; ++i)
      for (const auto& child : nodes[i].mChildren)
        if (child.mValue && !image.Holds(child.mValue, sizeof(PlacementTreeNode)))
          return Refuse(what, "tree node outside the file");
  }
  // A name may lie where a table is: it must still end inside the file once the tables hold
  // addresses. Relocate, then look again.
  for (u32 t = 0; t < tableCount; ++t) {
    u32& field = *tables[t].mField;
    // An empty table was never checked: it is no table.
    if (!tables[t].mCount) field = 0;
    if (!field) continue;
    // The entries are found while the field still holds an offset; the field itself is replaced
    // last. Zero entries stay zero and so read as null.
    u32* entries = image.At<u32>(field);
    for (u32 i = 0; i < tables[t].mCount; ++i)
      if (entries[i]) entries[i] = ee::PointerToAddr32(image.mBase + entries[i]);
    field = ee::PointerToAddr32(entries);
  }
  if (!withTree && tree) {
    tree->mTree.mValue = 0;
    tree->mTreeSecond.mValue = 0;
  }
  if (withTree) {
    // The nodes are reached through mTree's offset, so the children are relocated before mTree
    // itself becomes an address.
    auto* nodes = image.At<PlacementTreeNode>(tree->mTree.mValue);
    for (u32 i = 0; i < tree->mTreeCount; ++i)
      for (auto& child : nodes[i].mChildren) image.Relocate(child);
    image.Relocate(tree->mTree);
    image.Relocate(tree->mTreeSecond);
  }
  for (u32 t = 0; t < tableCount; ++t) {
    if (tables[t].mRecordBytes || !*tables[t].mField) continue;
    const u32* entries = reinterpret_cast<const u32*>(static_cast<uintptr_t>(*tables[t].mField));
    // The entries are addresses by now, so the image base is subtracted to get back the offset
    // HoldsName takes. A name that ended on a zero byte of a table can have lost that terminator
    // when the address was written.
    for (u32 i = 0; i < tables[t].mCount; ++i)
      if (entries[i] && !image.HoldsName(entries[i] - ee::PointerToAddr32(image.mBase)))
        return Refuse(what, "a name lies in a table");
  }
  return true;
}

bool PlacementFileRelocate(void* data, u32 loaded, const char magic[4], u32 recordBytes, const char* what) {
  if (!data || loaded < sizeof(PlacementFileHeader)) return Refuse(what, "file too short");
  auto* h = static_cast<PlacementFileHeader*>(data);
  if (std::memcmp(h->mMagic, magic, 4) != 0) return Refuse(what, "wrong magic");
  PlacementTable tables[2] = {{&h->mNames.mValue, h->mNameCount, 0},
                              {&h->mRecords.mValue, h->mRecordCount, recordBytes}};
  return PlacementRelocate(data, loaded, sizeof(PlacementFileHeader), tables, 2, h, what);
}

bool BarrierFileRelocate(void* data, u32 loaded, const char* what) {
  if (!data || loaded < sizeof(BarrierFileHeader)) return Refuse(what, "file too short");
  auto* h = static_cast<BarrierFileHeader*>(data);
  if (std::memcmp(h->mMagic, kBarrierMagic, 4) != 0) return Refuse(what, "wrong magic");
  PlacementTable tables[3] = {{&h->mModels.mValue, h->mModelCount, 0},
                              {&h->mBarriers.mValue, h->mBarrierCount, sizeof(BarrierRecord)},
                              {&h->mTextures.mValue, h->mTextureCount, 0}};
  return PlacementRelocate(data, loaded, sizeof(BarrierFileHeader), tables, 3, nullptr, what);
}
