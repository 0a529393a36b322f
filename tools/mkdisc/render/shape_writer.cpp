/*
 * Builds shape files in memory from images and their optional palettes. WriteShape reserves the
 * directory first, then appends each entry's blocks and fills in its directory slot once the
 * offset is known. MakeImage32 prepares 32-bit input for it, with smaller levels on request.
 */
#include "tools/mkdisc/render/shape_writer.h"

#include <cstring>

namespace mkdisc {

namespace {

// Copies the bytes as they lie in memory, so records take the host's layout and byte order. The
// data must not lie inside out, which may reallocate.
void Put(Bytes& out, const void* data, size_t n) {
  const auto* p = static_cast<const u8*>(data);
  out.insert(out.end(), p, p + n);
}

void Pad16(Bytes& out) {
  while (out.size() % 16) out.push_back(0);
}

}  // namespace

std::vector<u32> PaletteToStorageOrder(const std::vector<u32>& indexOrder) {
  if (indexOrder.size() != 256) return indexOrder;
  std::vector<u32> out(256);
  // Index 8 goes to slot 16 and index 16 to slot 8, while 0 and 24 stay put; applying it twice
  // restores the order.
  for (u32 i = 0; i < 256; ++i) out[(i & ~0x18u) | (i & 0x08) << 1 | (i & 0x10) >> 1] = indexOrder[i];
  return out;
}

Bytes WriteShape(const std::vector<ShapeImage>& entries) {
  Bytes out;
  ShapeFileHeader header = {};
  std::memcpy(header.mMagic, kShapeMagic, 4);
  header.mCount = static_cast<u32>(entries.size());
  Put(out, &header, sizeof header);
  const size_t directory = out.size();
  out.resize(out.size() + entries.size() * sizeof(ShapeDirEntry));
  Pad16(out);
  for (size_t e = 0; e < entries.size(); ++e) {
    const ShapeImage& image = entries[e];
    ShapeDirEntry entry = {};
    std::memcpy(entry.mName, "img0", 4);
    entry.mName[3] = static_cast<char>('0' + e % 10);
    // Offsets count from the start of the file and are multiples of 16, since padding follows the
    // directory and every entry.
    entry.mOffset = static_cast<u32>(out.size());
    std::memcpy(out.data() + directory + e * sizeof entry, &entry, sizeof entry);

    const size_t at = out.size();
    ShapeBlockHeader block = {};
    block.mType = image.type;
    block.mWidth = static_cast<u16>(image.width);
    block.mHeight = static_cast<u16>(image.height);
    const u32 extra = image.extraLevelsOverride != 0xFFFFFFFF
                          ? image.extraLevelsOverride
                          : (image.levels.empty() ? 0 : static_cast<u32>(image.levels.size() - 1));
    // The count sits in the top four bits, so only 0 to 15 fits: four levels give 3, stored as
    // 0x30000000.
    block.mLevelWord = extra << 28;
    Put(out, &block, sizeof block);
    for (size_t l = 0; l < image.levels.size(); ++l) {
      Bytes level = image.levels[l];
      // A short level is filled with zeros and a long one cut, keeping later levels where the size
      // formula puts them.
      level.resize(ShapeLevelBytes(image.type, image.width, image.height, static_cast<u32>(l)), 0);
      Put(out, level.data(), level.size());
    }
    Pad16(out);
    if (!image.palette.empty()) {
      // The distance to the palette runs from this block's own start and is known only now, so the
      // header is written again.
      block.SetNextOffset(static_cast<u32>(out.size() - at));
      std::memcpy(out.data() + at, &block, sizeof block);
      ShapeBlockHeader palette = {};
      palette.mType = shape_type::kPalette;
      palette.mWidth = image.paletteAcross;
      palette.mHeight = image.paletteRows;
      Put(out, &palette, sizeof palette);
      const std::vector<u32> stored = PaletteToStorageOrder(image.palette);
      Put(out, stored.data(), stored.size() * 4);
      Pad16(out);
    }
  }
  return out;
}

ShapeImage MakeImage32(u32 width, u32 height, const Bytes& rgba, u32 levels) {
  ShapeImage image;
  image.type = shape_type::k32Bit;
  image.width = width;
  image.height = height;
  image.levels.push_back(rgba);
  u32 w = width, h = height;
  // Stops once either side reaches 1, so an 8 x 2 picture yields only 8 x 2 and 4 x 1, however
  // many levels are asked for.
  for (u32 l = 1; l < levels && w > 1 && h > 1; ++l) {
    const Bytes& src = image.levels.back();
    const u32 nw = w / 2, nh = h / 2;
    Bytes next(static_cast<size_t>(nw) * nh * 4);
    for (u32 y = 0; y < nh; ++y)
      for (u32 x = 0; x < nw; ++x)
        for (u32 c = 0; c < 4; ++c) {
          const u32 sum = src[((2 * y) * w + 2 * x) * 4 + c] + src[((2 * y) * w + 2 * x + 1) * 4 + c] +
                          src[((2 * y + 1) * w + 2 * x) * 4 + c] + src[((2 * y + 1) * w + 2 * x + 1) * 4 + c];
          // Adding 2 rounds to nearest; four values of 255 give 1022 / 4 = 255, so the byte can't
          // overflow.
          next[(y * nw + x) * 4 + c] = static_cast<u8>((sum + 2) / 4);
        }
    // This may move the vector's storage, so src must not be read afterwards.
    image.levels.push_back(std::move(next));
    w = nw;
    h = nh;
  }
  return image;
}

}  // namespace mkdisc
