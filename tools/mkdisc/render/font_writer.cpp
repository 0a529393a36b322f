/*
 * Turns TrueType outlines into 4-bit bitmap fonts and also draws text straight into RGBA pictures.
 * RasteriseFont renders the glyphs through FreeType, packs them in rows into one image and fills a
 * FontContent, which WriteFont then serialises as header, glyph table, image header and pixels.
 * DrawTextRgba skips the font format and blends FreeType's coverage into the caller's buffer. Both
 * drawing paths open their own Face for the length of the call.
 */
#include "tools/mkdisc/render/font_writer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>

namespace mkdisc {

const char* const kSansBoldFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
const char* const kSansFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kSansCondensedBoldFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf";
const char* const kMonoFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

namespace {

constexpr u16 kImageWidth = 256;
// Transparent pixels kept to the right of each glyph and between rows.
constexpr u32 kGap = 1;

void Put(Bytes& out, const void* data, size_t n) {
  const auto* p = static_cast<const u8*>(data);
  out.insert(out.end(), p, p + n);
}

// Replaces one pixel and keeps its neighbour in the same byte. At width 256, x 3, y 1 the index is
// 259: byte 129, high half. The value must be 0-15, or at an even index it would spill into the
// neighbour.
void SetNibble(Bytes& pixels, u32 width, u32 x, u32 y, u8 value) {
  const size_t i = static_cast<size_t>(y) * width + x;
  u8& b = pixels[i / 2];
  b = (i & 1) ? static_cast<u8>((b & 0x0F) | value << 4) : static_cast<u8>((b & 0xF0) | value);
}

// One FreeType face at a pixel size; closed with the object.
struct Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // Call once per object. After a failure, whatever was already opened is released by the
  // destructor, so callers can simply return.
  bool Open(const char* path, u32 size, std::string& error) {
    if (FT_Init_FreeType(&library)) {
      error = "FreeType did not start";
      return false;
    }
    if (FT_New_Face(library, path, 0, &face)) {
      error = std::string("cannot open font ") + path;
      return false;
    }
    if (FT_Set_Pixel_Sizes(face, 0, size)) {
      error = "font has no such size";
      return false;
    }
    return true;
  }
  ~Face() {
    // The face goes first, because closing the library also frees the faces it still owns.
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

}  // namespace

Bytes WriteFont(const FontContent& font) {
  Bytes out;
  FontFileHeader header = {};
  header.mGlyphCount = static_cast<u16>(font.glyphs.size());
  header.mFlags = font.flags;
  header.mLineHeight = font.lineHeight;
  header.mGlyphTableOffset = sizeof(FontFileHeader);
  const size_t table = font.glyphs.size() * sizeof(FontGlyph);
  // Rounded up to 16; the resize after the glyph table fills the gap with zeros so that the image
  // header lands here.
  header.mImageOffset = static_cast<u32>((sizeof(FontFileHeader) + table + 15) & ~size_t(15));
  Put(out, &header, sizeof header);
  Put(out, font.glyphs.data(), table);
  out.resize(header.mImageOffset, 0);
  FontImageHeader image = {};
  image.mWidth = font.imageWidth;
  image.mHeight = font.imageHeight;
  Put(out, &image, sizeof image);
  Bytes pixels = font.pixels;
  // Rounds an odd pixel count up to a whole byte: 5 x 3 pixels take 8. Pixels the caller left out
  // become 0xFF, two transparent ones a byte; surplus bytes are cut.
  pixels.resize((static_cast<size_t>(font.imageWidth) * font.imageHeight + 1) / 2, 0xFF);
  Put(out, pixels.data(), pixels.size());
  while (out.size() % 16) out.push_back(0);
  return out;
}

// Works in two passes, since the image height is known only once every glyph has been placed.
// `out` is left alone if the font can't be opened, and replaced entirely otherwise.
bool RasteriseFont(const char* ttfPath, u32 pixelSize, FontContent& out, std::string& error) {
  Face f;
  if (!f.Open(ttfPath, pixelSize, error)) return false;
  // FreeType metrics are in 1/64 pixel: 1234 >> 6 gives 19.
  const s32 ascender = static_cast<s32>(f.face->size->metrics.ascender >> 6);
  const s32 lineHeight = static_cast<s32>(f.face->size->metrics.height >> 6);
  struct Placed {
    FontGlyph glyph;
    Bytes coverage;
    u32 pitch;
  };
  std::vector<Placed> placed;
  u32 x = 0, y = 0, rowHeight = 0;
  // Going up by code is what keeps the glyph table sorted.
  for (u32 code = 32; code <= 255; ++code) {
    if (code > 126 && code < 160) continue;
    const FT_UInt index = FT_Get_Char_Index(f.face, code);
    // Index 0 means the font lacks the character; it gets no entry, rather than the font's
    // missing-glyph box.
    if (index == 0 || FT_Load_Glyph(f.face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL)) continue;
    const FT_GlyphSlot slot = f.face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    Placed p = {};
    p.glyph.mCode = static_cast<u16>(code);
    p.glyph.mWidth = static_cast<u8>(bm.width);
    p.glyph.mHeight = static_cast<u8>(bm.rows);
    p.glyph.mAdvance = static_cast<s8>(slot->advance.x >> 6);
    p.glyph.mOffsetX = static_cast<s8>(slot->bitmap_left);
    // bitmap_top counts up from the baseline, the stored offset down from the top of the line:
    // ascender 19 and top 14 give 5.
    p.glyph.mOffsetY = static_cast<s8>(ascender - slot->bitmap_top);
    p.pitch = bm.width;
    p.coverage.resize(static_cast<size_t>(bm.width) * bm.rows);
    // FreeType reuses its glyph slot on the next load, so the coverage must be copied now. Rows go
    // one by one because the source pitch can exceed the width; a space has no buffer, but keeps
    // its entry for the advance.
    for (u32 r = 0; r < bm.rows; ++r)
      if (bm.buffer) std::memcpy(p.coverage.data() + r * bm.width, bm.buffer + r * bm.pitch, bm.width);
    // The gap counts towards the limit: at x 240 a glyph 15 wide just fits, and one 16 wide starts
    // a new row below the tallest glyph of this one.
    if (x + bm.width + kGap > kImageWidth) {
      x = 0;
      y += rowHeight + kGap;
      rowHeight = 0;
    }
    p.glyph.mImageX = static_cast<u16>(x);
    p.glyph.mImageY = static_cast<u16>(y);
    x += bm.width + kGap;
    if (bm.rows > rowHeight) rowHeight = bm.rows;
    placed.push_back(std::move(p));
  }
  out = FontContent{};
  out.lineHeight = static_cast<s8>(lineHeight);
  out.imageWidth = kImageWidth;
  // Rounded up to an even height: 41 becomes 42.
  out.imageHeight = static_cast<u16>((y + rowHeight + 1) & ~1u);
  out.pixels.assign((static_cast<size_t>(out.imageWidth) * out.imageHeight + 1) / 2, 0xFF);
  for (const Placed& p : placed) {
    for (u32 r = 0; r < p.glyph.mHeight; ++r)
      for (u32 c = 0; c < p.glyph.mWidth; ++c) {
        const u32 cover = p.coverage[r * p.pitch + c];
        // Inverts and rounds coverage to the ink ramp: 255 gives 0, 128 gives 7 and 0 gives 15.
        SetNibble(out.pixels, out.imageWidth, p.glyph.mImageX + c, p.glyph.mImageY + r,
                  static_cast<u8>(15 - (cover * 15 + 127) / 255));
      }
    out.glyphs.push_back(p.glyph);
  }
  return true;
}

bool DrawTextRgba(Bytes& rgba, u32 width, u32 height, s32 x, s32 y, const std::string& text, const char* ttfPath,
                  u32 pixelSize, u8 r, u8 g, u8 b, std::string& error) {
  Face f;
  if (!f.Open(ttfPath, pixelSize, error)) return false;
  const s32 ascender = static_cast<s32>(f.face->size->metrics.ascender >> 6);
  s32 pen = x;
  for (unsigned char ch : text) {
    // Each byte is looked up as a character code of its own, so text should be Latin-1, not
    // multi-byte UTF-8. A missing character draws the font's glyph 0.
    const FT_UInt index = FT_Get_Char_Index(f.face, ch);
    if (FT_Load_Glyph(f.face, index, FT_LOAD_RENDER)) continue;
    const FT_GlyphSlot slot = f.face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    for (u32 row = 0; row < bm.rows; ++row)
      for (u32 col = 0; col < bm.width; ++col) {
        const s32 px = pen + slot->bitmap_left + static_cast<s32>(col);
        const s32 py = y + ascender - slot->bitmap_top + static_cast<s32>(row);
        // Clips each pixel, so text may start or run outside the picture.
        if (px < 0 || py < 0 || px >= static_cast<s32>(width) || py >= static_cast<s32>(height)) continue;
        const u32 a = bm.buffer[row * bm.pitch + col];
        u8* d = &rgba[(static_cast<size_t>(py) * width + px) * 4];
        // Weighted by coverage: 100 under ink 200 at coverage 128 becomes 150. The picture's alpha
        // byte stays as it was.
        d[0] = static_cast<u8>((d[0] * (255 - a) + r * a) / 255);
        d[1] = static_cast<u8>((d[1] * (255 - a) + g * a) / 255);
        d[2] = static_cast<u8>((d[2] * (255 - a) + b * a) / 255);
      }
    pen += static_cast<s32>(slot->advance.x >> 6);
  }
  return true;
}

}  // namespace mkdisc
