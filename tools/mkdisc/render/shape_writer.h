// Writer of ".ssh" shape files, on the loader's own record structs (render/engine/shape.h).
//
// A shape is a list of entries; each entry here is one image block (with its mip levels stored
// after level 0) and an optional palette block. Level data is padded to 16 bytes as the loader
// expects. 256-entry palettes are given in index order and written in the GS storage order.
#pragma once

#include <string>
#include <vector>

#include "render/engine/shape.h"
#include "tools/mkdisc/pack_writer.h"

namespace mkdisc {

struct ShapeImage {
  u8 type = shape_type::k32Bit;
  u32 width = 0, height = 0;
  std::vector<Bytes> levels;  // level 0 first; each level's pixels, rows packed
  std::vector<u32> palette;   // entries in index order (32-bit, alpha in the top byte)
  u16 paletteAcross = 0, paletteRows = 0;
  u32 extraLevelsOverride = 0xFFFFFFFF;  // the header's level count when it should differ from the data
};

Bytes WriteShape(const std::vector<ShapeImage>& entries);

// A 256-entry palette from index order into the GS storage order (bits 3 and 4 of the index
// swapped); shorter palettes are unchanged.
std::vector<u32> PaletteToStorageOrder(const std::vector<u32>& indexOrder);

// An RGBA picture (bytes R, G, B, A per pixel, alpha 0-255) as one 32-bit image; with `levels`
// greater than 1, each further level is a 2 x 2 box filter of the one before.
ShapeImage MakeImage32(u32 width, u32 height, const Bytes& rgba, u32 levels = 1);

}  // namespace mkdisc
