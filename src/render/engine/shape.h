// Shape files (".ssh", magic "SHPS"): the pictures that textures, loading screens and the legal
// pictures are made from.
//
// A shape file is a directory of entries, each a list of blocks: image blocks (4-, 8-, 16-, 24- or
// 32-bit pixels with their mip levels) and palette blocks (32-bit entries) that belong to the image
// before them. cSHAPE parses a loaded file in place: up to 32 image slots, each with a copy of its
// image and palette headers and the addresses of its levels and palette inside the file data.
//
// The same record structs serve the loader here and the sample-disc writer.
//
// Lifetime: Open loads the file through cRESOURCE and parses it; the slots point into that data
// until Close. Main thread only.
#pragma once

#include <cstddef>

#include "core/resource.h"
#include "platform/ee/types.h"

constexpr char kShapeMagic[4] = {'S', 'H', 'P', 'S'};
constexpr int kShapeMaxImages = 32;
constexpr int kShapeMaxLevels = 7;
constexpr int kShapeMaxExtraLevels = kShapeMaxLevels - 1;

struct ShapeFileHeader {
  char mMagic[4];
  u32 mUnused0;
  u32 mCount;  // entries; never 0
  u32 mUnused1;
};
static_assert(sizeof(ShapeFileHeader) == 16);
static_assert(offsetof(ShapeFileHeader, mCount) == 8);

struct ShapeDirEntry {
  char mName[4];  // not read
  u32 mOffset;    // from the start of the file to the entry's first block
};
static_assert(sizeof(ShapeDirEntry) == 8);

// Block header. Image blocks: width and height, and the number of extra mip levels in bits 28-31 of
// the word at 12. Palette blocks: entries across in `mWidth`, rows in `mHeight`.
struct ShapeBlockHeader {
  u8 mType;
  u8 mNext[3];  // 24-bit offset from this block to the next block of the entry; 0 ends it
  u16 mWidth;
  u16 mHeight;
  u32 mUnused;
  u32 mLevelWord;

  u32 NextOffset() const { return u32(mNext[0]) | u32(mNext[1]) << 8 | u32(mNext[2]) << 16; }
  void SetNextOffset(u32 offset) {
    mNext[0] = static_cast<u8>(offset);
    mNext[1] = static_cast<u8>(offset >> 8);
    mNext[2] = static_cast<u8>(offset >> 16);
  }
  u32 ExtraLevels() const { return mLevelWord >> 28; }
};
static_assert(sizeof(ShapeBlockHeader) == 16);
static_assert(offsetof(ShapeBlockHeader, mWidth) == 4);
static_assert(offsetof(ShapeBlockHeader, mHeight) == 6);
static_assert(offsetof(ShapeBlockHeader, mLevelWord) == 12);

// Block type codes.
namespace shape_type {
constexpr u8 k4Bit = 1, k8Bit = 2, k16Bit = 3, k24Bit = 4, k32Bit = 5, k32BitAlt = 0x7D, k32BitHigh = 0x80;
constexpr u8 kPalette = 0x20, kPaletteAlt = 0x21;
}  // namespace shape_type

// Bits per pixel of an image block type; 0 for a code with bit 7 set other than 0x80 (its levels
// are empty) and for codes that are not images.
u32 ShapeBitsPerPixel(u8 type);
bool ShapeIsImage(u8 type);
bool ShapeIsPalette(u8 type);
// Bytes of one level: bits x (width >> level) x (height >> level) / 8, rounded up to 16.
u32 ShapeLevelBytes(u8 type, u32 width, u32 height, u32 level);

struct cSHAPE {
  struct Slot {
    ShapeBlockHeader mImage = {};
    ShapeBlockHeader mPalette = {};
    const u8* mpLevels[kShapeMaxLevels] = {};
    const u8* mpPalette = nullptr;  // 32-bit entries (read with memcpy: file data keeps no alignment)
    u32 mLevelCount = 0;            // levels whose data lies in the file (1 + extra levels, at most 7)
  };

  s32 mCount = 0;       // directory entries
  s32 mImageCount = 0;  // slots filled
  Slot mSlots[kShapeMaxImages];
  const u8* mpData = nullptr;
  u32 mSize = 0;
  cRESOURCE mResource;

  // Opens the file through cRESOURCE and parses it when it is larger than 16 bytes; 1 on success.
  static s32 Open(cSHAPE* shape, const char* path);
  static void Close(cSHAPE* shape);
  // Parses `size` bytes in place. Refuses (with a message, 0) a bad magic, a zero count and any
  // directory entry, block header, level or palette that does not lie inside the data.
  static s32 Load(cSHAPE* shape, const void* data, u32 size);
};
