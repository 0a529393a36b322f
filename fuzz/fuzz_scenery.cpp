// Fuzz target: the circuit's scenery files as their loaders check them (the magic picks the
// loader: the track index, the placed objects and trees, the track shadows, the barriers, the
// start lights), then every table of an accepted file walked and the index's queries asked.
// Nothing may be read outside the file's block.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/debug_output.h"
#include "platform/ee/arena.h"
#include "render/scene/placement_file.h"
#include "render/scene/start_light_render.h"
#include "render/scene/track_index.h"

namespace {

void Quiet(int, const char*, size_t, void*) {}

// Volatile, so the sums must really be made; otherwise the reads that feed them could be optimised
// away.
volatile u32 gSink = 0;

void Touch(const void* p, u32 bytes) {
  const u8* b = static_cast<const u8*>(p);
  for (u32 i = 0; i < bytes; ++i) gSink = gSink + b[i];
}

// The table holds references to strings. A null table or entry is skipped, and strlen reads each
// name up to its terminator, so a name left unterminated in the block would be read past the
// block's end.
void WalkNames(const Addr32<Addr32<char>>& table, u32 count) {
  if (!table) return;
  for (u32 i = 0; i < count; ++i)
    if (const char* name = table.Get()[i].Get()) gSink = gSink + static_cast<u32>(std::strlen(name));
}

// The records are reached through references and need not be adjacent. The caller passes the
// record size that belongs to the file's kind.
void WalkRecords(const Addr32<Addr32<u8>>& table, u32 count, u32 recordBytes) {
  if (!table) return;
  for (u32 i = 0; i < count; ++i)
    if (const u8* r = table.Get()[i].Get()) Touch(r, recordBytes);
}

void QueryIndex(u8* block, u32 size) {
  TRACKINDEX index;
  // The queries need a parsed index, so a refused block ends here. The index is a local and is
  // gone before the caller frees the block.
  if (!index.Parse(block, size)) return;
  const f32 lo[4] = {-500, 0, -500, 1}, hi[4] = {500, 10, 500, 1}, at[4] = {0, 1, 0, 1};
  const f32 identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  gSink = gSink + static_cast<u32>(index.GetBoxMask(lo, hi));
  gSink = gSink + static_cast<u32>(index.GetTransformedBoxMask(lo, hi, identity));
  // Called on the class, not on this index, and done before the visible cells are asked for.
  TRACKINDEX::LoadFrustum(identity);
  gSink = gSink + static_cast<u32>(index.GetVisibleCells(at));
  char line[128];
  index.DebugLine(at, line, sizeof line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetDebugTextSink(Quiet, nullptr);
  // The magic comparisons below read four bytes, so shorter inputs are refused.
  if (size < 4 || size > (1u << 20)) return 0;
  u8* block = static_cast<u8*>(ee::ArenaAlloc(static_cast<u32>(size), 16));
  if (!block) return 0;
  // The loaders get a writable block of their own, because the fuzzer's input must not be changed.
  std::memcpy(block, data, size);
  const u32 n = static_cast<u32>(size);
  if (!std::memcmp(block, kTrackIndexMagic, 4)) {
    QueryIndex(block, n);
  } else if (!std::memcmp(block, kPlacementMagic, 4)) {
    // The header's tables may be followed only once relocation has succeeded. The same record size
    // goes to the check and to the walk.
    if (PlacementFileRelocate(block, n, kPlacementMagic, sizeof(PlacementRecord), "FUZZ")) {
      const auto* h = reinterpret_cast<const PlacementFileHeader*>(block);
      WalkNames(h->mNames, h->mNameCount);
      WalkRecords(h->mRecords, h->mRecordCount, sizeof(PlacementRecord));
    }
  } else if (!std::memcmp(block, kShadowMagic, 4)) {
    if (PlacementFileRelocate(block, n, kShadowMagic, sizeof(ShadowRecord), "FUZZ")) {
      const auto* h = reinterpret_cast<const PlacementFileHeader*>(block);
      WalkNames(h->mNames, h->mNameCount);
      WalkRecords(h->mRecords, h->mRecordCount, sizeof(ShadowRecord));
    }
  } else if (!std::memcmp(block, kBarrierMagic, 4)) {
    if (BarrierFileRelocate(block, n, "FUZZ")) {
      const auto* h = reinterpret_cast<const BarrierFileHeader*>(block);
      WalkNames(h->mModels, h->mModelCount);
      WalkNames(h->mTextures, h->mTextureCount);
      WalkRecords(h->mBarriers, h->mBarrierCount, sizeof(BarrierRecord));
    }
  } else if (STARTLIGHTRENDER::Check(block, n)) {
    // A block with none of the four magics ends up at the start light check, and only the
    // fixed-size structure is read.
    Touch(block, sizeof(StartLightFile));
  }
  ee::ArenaFree(block);
  return 0;
}
