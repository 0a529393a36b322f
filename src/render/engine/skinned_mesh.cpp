/*
 * Validates skinned sub-mesh blocks and files them for drawing on VU1. SkinSubMeshCheck tests a
 * block against its file; SubmitSkinnedSubMesh does not repeat the alignment, bounds or per-vertex
 * tests, so its caller must supply a block that meets them. Submitting builds a DMA chain that
 * refers to the vertex arrays in place, then files the layout, the palette, the draw and the
 * layout's return in that order. WriteSkinProjectedBlock prepares the per-draw block that selects
 * the projected draw.
 */
#include "render/engine/skinned_mesh.h"

#include <cstring>

#include "platform/dma/dmac.h"
#include "platform/ee/arena.h"
#include "platform/vif/vif.h"
#include "platform/vu/vu.h"

namespace {

// The skinned program's buffer addresses (docs/formats/ckn.md).
constexpr u32 kCountSlot = 0, kPositions = 1, kNormals = 73, kUvs = 145;
// The skinned program's ITOP bits: double-sided (the characters' boxes are seen from inside where
// a limb passes through another), and every mip level sampled.
constexpr u32 kSkinItopDoubleSided = 0x20, kSkinItopAllMips = 0x1FC00;
// These three are added only for a projected draw.
constexpr u32 kSkinItopClip = 0x01, kSkinItopUvMatrix = 0x40, kSkinItopUvFromPosition = 0x80;
// One quadword each for the count, positions, normals, texture coordinates and program start.
constexpr u32 kTagsPerBatch = 5;

// Fills the upper half of a tag's quadword; `first` takes the low 32 bits and so is read first.
u64 VifWords(u32 first, u32 second) { return u64(first) | u64(second) << 32; }

// Subtracting only after `offset <= size` holds keeps the test free of wrap-around.
bool Inside(u32 size, u64 offset, u64 bytes) { return offset <= size && bytes <= size - offset; }

}  // namespace

bool SkinSubMeshCheck(const u8* file, u32 size, u32 offset, const char** why) {
  *why = nullptr;
  if (offset % 16) {
    *why = "a sub-mesh off a 16-byte boundary";
    return false;
  }
  if (!Inside(size, offset, sizeof(SkinSubMeshBlock))) {
    *why = "a sub-mesh outside the file";
    return false;
  }
  SkinSubMeshBlock b;
  std::memcpy(&b, file + offset, sizeof b);
  const u64 n = b.mVertexCount;
  if (n % kSkinVertexGroup) {
    *why = "a sub-mesh whose vertex count is not a multiple of four";
    return false;
  }
  // The array offsets count from the block, not the file, so the block's offset is added before
  // the bounds test.
  const u32 arrays[3] = {b.mPositions, b.mNormals, b.mUvs};
  const u64 sizes[3] = {n * sizeof(SkinVertexPosition), n * sizeof(SkinVertexNormal), n * sizeof(SkinVertexUv)};
  for (int k = 0; k < 3; ++k)
    if (arrays[k] % 16 || !Inside(size, u64(offset) + arrays[k], sizes[k])) {
      *why = "a sub-mesh array outside the file or off a 16-byte boundary";
      return false;
    }
  const u8* positions = file + offset + b.mPositions;
  for (u64 i = 0; i < n; ++i) {
    SkinVertexPosition p;
    std::memcpy(&p, positions + i * sizeof p, sizeof p);
    const u32 bone = p.mWord & kSkinVertexBoneMask;
    // The bone is at most 63 after masking, so the shift stays within the 64-bit mask.
    if (bone >= kSkinPaletteMax || !((b.mBoneMask >> bone) & 1)) {
      *why = "a vertex whose bone is past the palette or not in the bone mask";
      return false;
    }
  }
  return true;
}

const void* WriteSkinProjectedBlock(const f32 worldToScreen[4][4], const f32 projection[4][4]) {
  u64* p = Scene::Reserve(kSkinProjectedQwords * 16);
  if (!p) return nullptr;
  f32* f = reinterpret_cast<f32*>(p);
  // Clears all 15 quadwords, of which the copies below fill 0 to 3 and 11 to 14; 4 to 10 stay
  // zero.
  std::memset(f, 0, kSkinProjectedQwords * 16);
  std::memcpy(f, worldToScreen, 64);
  std::memcpy(f + 11 * 4, projection, 64);
  return p;
}

bool SubmitSkinnedSubMesh(s16 material, const SkinSubMeshBlock* block, const f32 (*palette)[4][4], u32 boneCount,
                          const SkinSubmitState& state) {
  if (!block || !palette || material < 0 || block->mVertexCount == 0) return false;
  if (boneCount > kSkinPaletteMax) boneCount = kSkinPaletteMax;
  // A shift by 64 is undefined, hence the separate case. With 3 bones the mask is binary 111, and
  // a block that names bone 3 is refused.
  const u64 usable = boneCount >= 64 ? ~u64{0} : (u64{1} << boneCount) - 1;
  if (block->mBoneMask & ~usable) return false;
  if (!state.mpProjected && (state.mColoured ? !state.mpState : !state.mpBlock)) return false;

  const u32 n = block->mVertexCount;
  // Rounds up: 100 vertices make 2 batches, of 72 and 28, and the chain takes 2 x 5 + 1 = 11
  // quadwords.
  const u32 batches = (n + kSkinBatchVertices - 1) / kSkinBatchVertices;
  u64* chain = Scene::Reserve((batches * kTagsPerBatch + 1) * 16);
  if (!chain) return false;
  const u8* base = reinterpret_cast<const u8*>(block);
  u64* t = chain;
  for (u32 first = 0; first < n; first += kSkinBatchVertices) {
    const u32 count = n - first < kSkinBatchVertices ? n - first : kSkinBatchVertices;
    t[0] = dma::MakeTag(0, dma::tag::kCnt);
    t[1] = VifWords(vif::MakeUnpack(vif::UnpackFormat::kS32, 1, kCountSlot, true), count | 0x8000u);
    // Counts in multiples of four keep this division exact: 72 vertices are 36 quadwords of
    // positions and 18 each of normals and texture coordinates. The second batch starts 576 bytes
    // into the positions, again on a quadword.
    t[2] = dma::MakeTag(count * sizeof(SkinVertexPosition) / 16, dma::tag::kRef,
                        ee::ToPhysical(base + block->mPositions + first * sizeof(SkinVertexPosition)));
    // The zero word is a VIF no-op; the unpack code must come last, directly before the data it
    // applies to.
    t[3] = VifWords(0, vif::MakeUnpack(vif::UnpackFormat::kV4_16, count, kPositions, true));
    t[4] = dma::MakeTag(count * sizeof(SkinVertexNormal) / 16, dma::tag::kRef,
                        ee::ToPhysical(base + block->mNormals + first * sizeof(SkinVertexNormal)));
    t[5] = VifWords(0, vif::MakeUnpack(vif::UnpackFormat::kV4_8, count, kNormals, true));
    t[6] = dma::MakeTag(count * sizeof(SkinVertexUv) / 16, dma::tag::kRef,
                        ee::ToPhysical(base + block->mUvs + first * sizeof(SkinVertexUv)));
    t[7] = VifWords(0, vif::MakeUnpack(vif::UnpackFormat::kV2_16, count, kUvs, true));
    t[8] = dma::MakeTag(0, dma::tag::kCnt);
    // The program starts only after the batch's count and arrays have been sent.
    t[9] = VifWords(0, vif::MakeCode(vif::cmd::kMscal, 0, vu::entry::kSkinnedMesh / 8));
    t += kTagsPerBatch * 2;
  }
  // Ends the chain with a return, since it is run as a call from the display list.
  t[0] = dma::MakeTag(0, dma::tag::kRet);
  t[1] = 0;

  const f32 none[4] = {0, 0, 0, 0};
  // The layout goes in before the palette and draw that rely on it, and is restored last so that
  // later draws in this material's bucket find the frame's own.
  Scene::SetAltVuLayout(material, none);
  Scene::SubmitMatrixPalette(material, boneCount, palette, block->mBoneMask);
  const u32 packet = Scene::Physical(chain);
  const u32 itop = kSkinItopDoubleSided | kSkinItopAllMips;
  if (state.mpProjected)
    Scene::SubmitWithBlock(material, packet, state.mpProjected, kSkinProjectedQwords,
                           itop | kSkinItopClip | kSkinItopUvMatrix | kSkinItopUvFromPosition);
  else if (state.mColoured)
    Scene::SubmitColoured(material, packet, state.mpState, state.mColour, itop);
  else
    Scene::SubmitExtendedState(material, packet, state.mpBlock, itop);
  Scene::RestoreVuLayout(material);
  return true;
}
