// Skin files ("gfx/anim/skins/<name>.ckn"): the meshes of one animated figure, as sub-mesh blocks
// that the skinned-mesh submission draws through a bone palette (docs/formats/ckn.md). The records
// serve the character renderer and the sample-disc writer alike.
//
// A loaded file is checked whole before anything in it is used (SkinFileCheck), then its table
// offset and table entries become addresses in place (SkinFileFixUp), once per loaded copy.
#pragma once

#include <cstddef>

#include "platform/ee/addr32.h"
#include "platform/ee/types.h"
#include "render/engine/skinned_mesh.h"

constexpr char kSkinMagic[4] = {'S', 'K', 'I', 'N'};
constexpr u32 kSkinVersion = 1;
// The version-1 vertex scale: a raw unit is 1/128 of a metre.
constexpr f32 kSkinUnitsPerMetre = 128.0f;

struct SkinFileHeader {
  u32 mSubMeshCount;
  Addr32<Addr32<SkinSubMeshBlock>> mSubMeshTable;  // in the file: an offset from its first byte
  char mMagic[4];
  u32 mVersion;
  f32 mOffset[3];  // version 1: added to every vertex after the scale
  u32 mPad;
};
static_assert(sizeof(SkinFileHeader) == 32);
static_assert(offsetof(SkinFileHeader, mSubMeshTable) == 4);
static_assert(offsetof(SkinFileHeader, mMagic) == 8);
static_assert(offsetof(SkinFileHeader, mVersion) == 12);
static_assert(offsetof(SkinFileHeader, mOffset) == 16);

// Checks a loaded skin file: its header, its table and every sub-mesh block wholly inside the
// file (SkinSubMeshCheck), the offsets still offsets. False, with a message naming `path`, for a
// file that fails a check; the file is only read.
bool SkinFileCheck(const void* data, u32 size, const char* path);
// Turns the table offset and every table entry into addresses (a checked file only).
void SkinFileFixUp(void* data);
// The matrix every vertex goes through before its bone: for magic "SKIN" and version 1 the scale
// 1 / 128 with the header's offset as translation, for any other file the identity.
void SkinVertexMatrix(const SkinFileHeader& header, f32 out[4][4]);
