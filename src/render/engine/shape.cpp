/*
 * Turns a shape file into a table of image slots that point into the file's own bytes. Open loads
 * the file and passes it to Load, which follows each directory entry's chain of blocks and checks
 * offsets and sizes against the data before it stores an address. The helpers above them classify
 * a block and give the size of a level. Only block headers are copied, so the slots hold good only
 * while the loaded data stays in place.
 */
#include "render/engine/shape.h"

#include <cstring>

#include "core/debug_output.h"

u32 ShapeBitsPerPixel(u8 type) {
  switch (type) {
    case shape_type::k4Bit:
      return 4;
    case shape_type::k8Bit:
      return 8;
    case shape_type::k16Bit:
      return 16;
    case shape_type::k24Bit:
      return 24;
    case shape_type::k32Bit:
    case shape_type::k32BitAlt:
    case shape_type::k32BitHigh:
      return 32;
    default:
      return 0;
  }
}

// Bit 7 alone makes a code an image, so 0x81 takes a slot here although it has no bits per pixel
// and ends with no levels.
bool ShapeIsImage(u8 type) {
  return (type >= shape_type::k4Bit && type <= shape_type::k32Bit) || type == shape_type::k32BitAlt || (type & 0x80);
}

bool ShapeIsPalette(u8 type) { return type == shape_type::kPalette || type == shape_type::kPaletteAlt; }

// A 4-bit 4 x 4 level has 64 bits, or 8 bytes, and takes 16. A side shifted down to 0 makes the
// level 0 bytes.
u32 ShapeLevelBytes(u8 type, u32 width, u32 height, u32 level) {
  const u64 bits = u64(ShapeBitsPerPixel(type)) * (width >> level) * (height >> level);
  return static_cast<u32>(((bits + 7) / 8 + 15) & ~u64(15));
}

s32 cSHAPE::Open(cSHAPE* shape, const char* path) {
  if (!shape) return 0;
  shape->mpData = nullptr;
  shape->mSize = 0;
  const s32 size = shape->mResource.Open(path, "cSHAPE", path);
  if (size <= 0 || !shape->mResource.mpData) {
    shape->mResource.Close();
    return 0;
  }
  while (!shape->mResource.IsLoaded()) shape->mResource.Sync();
  // A file of exactly 16 bytes is a header with no directory, so it is refused before parsing.
  if (size <= static_cast<s32>(sizeof(ShapeFileHeader)) ||
      !Load(shape, shape->mResource.mpData, static_cast<u32>(size))) {
    shape->mResource.Close();
    shape->mpData = nullptr;
    return 0;
  }
  return 1;
}

// The slots keep their old addresses; with the image count at 0 none counts as filled, and they
// must not be read again.
void cSHAPE::Close(cSHAPE* shape) {
  if (!shape) return;
  shape->mResource.Close();
  shape->mpData = nullptr;
  shape->mSize = 0;
  shape->mImageCount = 0;
}

s32 cSHAPE::Load(cSHAPE* shape, const void* data, u32 size) {
  if (!shape || !data) return 0;
  const u8* base = static_cast<const u8*>(data);
  if (size < sizeof(ShapeFileHeader)) {
    DebugPrintf("cSHAPE::Load : ERROR : file of %u bytes is too short\n", size);
    return 0;
  }
  ShapeFileHeader header;
  std::memcpy(&header, base, sizeof header);
  if (std::memcmp(header.mMagic, kShapeMagic, 4) != 0) {
    char text[5] = {};
    // Unprintable bytes become '?' so that a binary file cannot garble the message.
    for (int i = 0; i < 4; ++i)
      text[i] = (header.mMagic[i] >= 0x20 && header.mMagic[i] < 0x7F) ? header.mMagic[i] : '?';
    DebugPrintf("cSHAPE::Load : ERROR : Unsupported shape file type %s\n", text);
    return 0;
  }
  if (header.mCount == 0) {
    DebugPrintf("cSHAPE::Load : ERROR : ShapeCount is Zero\n");
    return 0;
  }
  // Dividing the space left, rather than multiplying the count, keeps a huge count from wrapping.
  // A 100-byte file has room for (100 - 16) / 8 = 10 entries.
  if (header.mCount > (size - sizeof header) / sizeof(ShapeDirEntry)) {
    DebugPrintf("cSHAPE::Load : ERROR : directory of %u entries runs past the file\n", header.mCount);
    return 0;
  }
  for (Slot& s : shape->mSlots) s = Slot{};
  shape->mCount = static_cast<s32>(header.mCount);
  shape->mImageCount = 0;
  // Kept outside the entry loop, so a palette that opens an entry goes to the last image of an
  // earlier one.
  Slot* current = nullptr;
  for (u32 e = 0; e < header.mCount; ++e) {
    ShapeDirEntry entry;
    std::memcpy(&entry, base + sizeof header + e * sizeof entry, sizeof entry);
    u32 at = entry.mOffset;
    // Every block moves on by at least one header, so the walk ends within size / 16 steps.
    while (true) {
      // The first test must come first: without it `size - at` would wrap for an offset past the
      // end.
      if (at > size || size - at < sizeof(ShapeBlockHeader)) {
        DebugPrintf("cSHAPE::Load : ERROR : block at %u of entry %u lies outside the file\n", at, e);
        return 0;
      }
      ShapeBlockHeader block;
      std::memcpy(&block, base + at, sizeof block);
      const u32 next = block.NextOffset();
      if (next != 0 && next < sizeof(ShapeBlockHeader)) {
        DebugPrintf("cSHAPE::Load : ERROR : block at %u of entry %u overlaps the next\n", at, e);
        return 0;
      }
      // The block's own bytes: up to the next block of the entry, or the end of the file.
      const u64 end = next ? u64(at) + next : u64(size);
      if (end > size) {
        DebugPrintf("cSHAPE::Load : ERROR : block at %u of entry %u runs past the file\n", at, e);
        return 0;
      }
      const u32 dataStart = at + static_cast<u32>(sizeof block);
      const u32 room = static_cast<u32>(end - dataStart);
      if (ShapeIsImage(block.mType)) {
        if (shape->mImageCount >= kShapeMaxImages) {
          // Images past the last slot are skipped. Clearing `current` drops their palettes too,
          // which would otherwise replace the palette of the last stored image.
          current = nullptr;
        } else {
          current = &shape->mSlots[shape->mImageCount++];
          current->mImage = block;
          u32 extra = block.ExtraLevels();
          if (extra > kShapeMaxExtraLevels) {
            DebugPrintf("cSHAPE:: Warning MipMaps > 6\n");
            extra = kShapeMaxExtraLevels;
          }
          u32 offset = 0;
          current->mLevelCount = 0;
          for (u32 l = 0; l <= extra; ++l) {
            const u32 bytes = ShapeLevelBytes(block.mType, block.mWidth, block.mHeight, l);
            if (ShapeBitsPerPixel(block.mType) == 0) break;  // such codes count their levels as empty
            // `offset` never passes `room`, as each level is checked before it is added. An 8-bit
            // 64 x 64 image with 2 extra levels has them at 0, 4096 and 5120 and needs 5376 bytes.
            if (bytes > room - offset) {
              DebugPrintf("cSHAPE::Load : ERROR : level %u of image %d runs past its block\n", l,
                          shape->mImageCount - 1);
              return 0;
            }
            current->mpLevels[l] = base + dataStart + offset;
            current->mLevelCount = l + 1;
            offset += bytes;
          }
        }
      } else if (ShapeIsPalette(block.mType)) {
        const u64 bytes = u64(block.mWidth) * block.mHeight * 4;
        if (bytes > room) {
          DebugPrintf("cSHAPE::Load : ERROR : palette of %ux%u entries runs past its block\n", block.mWidth,
                      block.mHeight);
          return 0;
        }
        // A palette with no image to own it is still checked for size, then ignored; a second
        // palette for one image replaces the first.
        if (current) {
          current->mPalette = block;
          current->mpPalette = base + dataStart;
        }
      }
      if (next == 0) break;
      at += next;
    }
  }
  shape->mpData = base;
  shape->mSize = size;
  return 1;
}
