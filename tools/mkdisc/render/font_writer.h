// Writer of ".sfn" bitmap fonts, on the loader's own record structs (render/engine/font.h), and
// the FreeType rasteriser that makes them from the free fonts Debian installs.
//
// Glyph pixels are 4-bit palette indices for the plain ramp: 0 is full ink, 15 is transparent.
#pragma once

#include <string>
#include <vector>

#include "render/engine/font.h"
#include "tools/mkdisc/pack_writer.h"

namespace mkdisc {

struct FontContent {
  s8 lineHeight = 0;
  u32 flags = 0;
  u16 imageWidth = 0, imageHeight = 0;
  Bytes pixels;                   // imageWidth x imageHeight 4-bit indices, two a byte (low nibble first)
  std::vector<FontGlyph> glyphs;  // sorted by code
};

Bytes WriteFont(const FontContent& font);

// The free fonts the sample disc uses (fonts-dejavu-core).
extern const char* const kSansBoldFontPath;
extern const char* const kSansFontPath;
// The menus' narrow face, so labels fit before the value columns.
extern const char* const kSansCondensedBoldFontPath;
extern const char* const kMonoFontPath;

// Rasterises codes 32-126 and 160-255 of a TrueType font at `pixelSize`. False with a reason.
bool RasteriseFont(const char* ttfPath, u32 pixelSize, FontContent& out, std::string& error);

// Draws `text` into an RGBA picture (bytes R, G, B, A) with its top-left corner at (x, y),
// blending `r`, `g`, `b` by the glyph coverage. False with a reason.
bool DrawTextRgba(Bytes& rgba, u32 width, u32 height, s32 x, s32 y, const std::string& text, const char* ttfPath,
                  u32 pixelSize, u8 r, u8 g, u8 b, std::string& error);

}  // namespace mkdisc
