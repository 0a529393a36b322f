// The crowd file "gfx/objects/crowds.crd": the circuit's stands, each a quad of people in rows and
// columns (docs/formats/crowds.md). The records below serve the crowd renderer and the sample-disc
// writer alike.
#pragma once

#include <cstddef>

#include "platform/ee/types.h"

struct CrowdFileHeader {
  u8 mUnread[8];
  u32 mBlockCount;
  u32 mBlockOffset;  // from the file's first byte
};
static_assert(sizeof(CrowdFileHeader) == 16);
static_assert(offsetof(CrowdFileHeader, mBlockCount) == 8);
static_assert(offsetof(CrowdFileHeader, mBlockOffset) == 12);

struct CrowdBlock {
  f32 mCorners[4][4];  // x, y, z, w; the file's order is back left, back right, front right, front left
  u32 mColumns;
  u32 mRows;
  f32 mPhase;       // written at load
  u16 mStartFrame;  // written at load
  s16 mFlagLevel;   // written at load, 0 to 7
};
static_assert(sizeof(CrowdBlock) == 80);
static_assert(offsetof(CrowdBlock, mColumns) == 64);
static_assert(offsetof(CrowdBlock, mRows) == 68);
static_assert(offsetof(CrowdBlock, mPhase) == 72);
static_assert(offsetof(CrowdBlock, mStartFrame) == 76);
static_assert(offsetof(CrowdBlock, mFlagLevel) == 78);

// Checks a loaded crowd file (it must hold its header and every block inside its size, the
// blocks at a 4-byte boundary, every corner a finite number) and finds its blocks. True with the
// blocks and their count; false with a message (and no blocks) for a file that fails a check. The
// file is only read, so the same loaded file may be checked again at the next race.
bool CrowdFileCheck(const void* data, u32 size, const CrowdBlock** blocks, u32* count);
