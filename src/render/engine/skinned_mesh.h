// Skinned meshes: a mesh whose vertices each follow one bone of a skeleton, drawn through a palette
// of bone matrices on VU1 (docs/formats/ckn.md gives the block layout and the program).
//
// A sub-mesh block is read where it lies (a loaded skin file); nothing in it is relocated. Its
// arrays are sent by REF tags straight from the block, so the block must stay loaded, and in DMA-
// readable memory, until the frame that drew it has been displayed. The palette and the per-draw
// block are copied into the display list.
#pragma once

#include <cstddef>

#include "platform/ee/types.h"
#include "render/engine/scene.h"

// Bones a palette can hold: the skinned layout keeps them at VU1 96 .. 255, below its buffers.
constexpr u32 kSkinPaletteMax = kScenePaletteMax;
// Vertices of one batch (a batch is one VU1 program run); the arrays of a batch are whole
// quadwords, so counts are multiples of kSkinVertexGroup.
constexpr u32 kSkinBatchVertices = 72;
constexpr u32 kSkinVertexGroup = 4;
// The fourth word of a position: the bone, and the strip flags.
constexpr u16 kSkinVertexBoneMask = 0x3F, kSkinVertexOddWinding = 0x40, kSkinVertexNoDraw = 0x80;

struct SkinVertexPosition {
  s16 mX, mY, mZ;  // in the bone's frame, before the skin's scale-and-offset
  u16 mWord;       // bone index (bits 0-5), odd winding (bit 6), no-draw (bit 7)
};
static_assert(sizeof(SkinVertexPosition) == 8);

struct SkinVertexNormal {
  s8 mX, mY, mZ;  // the unit normal x 127, in the bone's frame
  s8 mPad;
};
static_assert(sizeof(SkinVertexNormal) == 4);

struct SkinVertexUv {
  s16 mU, mV;  // 4.12 fixed point
};
static_assert(sizeof(SkinVertexUv) == 4);

// The sub-mesh block's header; the three arrays follow at offsets from the block's first byte.
struct SkinSubMeshBlock {
  u64 mBoneMask;     // bit i: a vertex names bone i
  u32 mVertexCount;  // a multiple of kSkinVertexGroup
  u32 mPositions;    // vertex count SkinVertexPosition, 16-byte aligned
  u32 mNormals;      // vertex count SkinVertexNormal, 16-byte aligned
  u32 mUvs;          // vertex count SkinVertexUv, 16-byte aligned
  u32 mPad[2];
};
static_assert(sizeof(SkinSubMeshBlock) == 32);
static_assert(offsetof(SkinSubMeshBlock, mVertexCount) == 8);
static_assert(offsetof(SkinSubMeshBlock, mPositions) == 12);
static_assert(offsetof(SkinSubMeshBlock, mNormals) == 16);
static_assert(offsetof(SkinSubMeshBlock, mUvs) == 20);

// Checks a sub-mesh block that starts `offset` bytes into a file of `size` bytes: 16-byte aligned,
// its header and arrays wholly inside the file, a vertex count that is a multiple of the group,
// every vertex's bone below kSkinPaletteMax and named in the bone mask. False with `why` set.
bool SkinSubMeshCheck(const u8* file, u32 size, u32 offset, const char** why);

// How a sub-mesh is submitted: lit with the per-draw block's light, modulated by a colour, or
// unlit with its texture coordinates projected from the world (a track shadow's or the car
// shadow's second draw).
struct SkinSubmitState {
  const void* mpBlock = nullptr;  // 11 quadwords in the list: world-to-screen rows, light, ambient
  const void* mpState = nullptr;  // 4 quadwords in the list: world-to-screen (coloured draws)
  u32 mColour = 0x80808080u;
  bool mColoured = false;
  // kSkinProjectedQwords in the list: world-to-screen rows at 0..3, the world-to-texture
  // projection at 11..14 (rows; u from column 0, v from column 1). Takes precedence when set.
  const void* mpProjected = nullptr;
};
constexpr u32 kSkinProjectedQwords = 15;
// A projected block in the display list: the world-to-screen rows and the projection, the rest
// zero; null when the list is full.
const void* WriteSkinProjectedBlock(const f32 worldToScreen[4][4], const f32 projection[4][4]);

// Files one sub-mesh in `material`'s bucket of the current pass: the skinned layout, the palette
// entries of the bones the block names, one call of the batch chain, then the frame's layout
// again. `palette` (bone count matrices, rows; bone i maps the bone's raw vertex units to the
// world) must be DMA-readable for the frame (the display list). A block naming a bone at or past
// the bone count is not drawn. Returns false when nothing was filed.
bool SubmitSkinnedSubMesh(s16 material, const SkinSubMeshBlock* block, const f32 (*palette)[4][4], u32 boneCount,
                          const SkinSubmitState& state);
