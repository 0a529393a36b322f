// Bitmap fonts (".sfn"): a 4-bit glyph image drawn as a texture whose 16-entry palette is a
// colour ramp; each character is a textured quad batched into one primitive packet, and text can
// be clipped to a rectangle. Both 8-bit and 16-bit (wide) strings are drawn.
//
// The file's record structs serve the loader here and the sample-disc writer alike.
//
// Lifetime: Load keeps the file open (its resource) until the FONT is destroyed; the padded glyph
// image and the palette live in the texture heap. Main thread only.
#pragma once

#include <cstddef>

#include "core/resource.h"
#include "platform/ee/types.h"

struct EngineTexture;

// Header of an ".sfn" file; bytes not named are not read.
struct FontFileHeader {
  u8 mUnused0[10];
  u16 mGlyphCount;
  u32 mFlags;  // bit 1 outline ramp, bit 2 two-part ramp
  u8 mUnused1[3];
  s8 mLineHeight;
  u32 mGlyphTableOffset;
  u32 mUnused2;
  u32 mImageOffset;
};
static_assert(sizeof(FontFileHeader) == 32);
static_assert(offsetof(FontFileHeader, mGlyphCount) == 0x0A);
static_assert(offsetof(FontFileHeader, mFlags) == 0x0C);
static_assert(offsetof(FontFileHeader, mLineHeight) == 0x13);
static_assert(offsetof(FontFileHeader, mGlyphTableOffset) == 0x14);
static_assert(offsetof(FontFileHeader, mImageOffset) == 0x1C);

// The glyph image block: 4-bit pixels (two a byte, low nibble first) follow the 16-byte header.
struct FontImageHeader {
  u32 mUnused0;
  u16 mWidth;
  u16 mHeight;
  u32 mUnused1[2];
};
static_assert(sizeof(FontImageHeader) == 16);
static_assert(offsetof(FontImageHeader, mWidth) == 4);

// One glyph; the table is sorted by code.
struct FontGlyph {
  u16 mCode;
  u8 mWidth;
  u8 mHeight;
  u16 mImageX;
  u16 mImageY;
  s8 mAdvance;
  s8 mOffsetX;
  s8 mOffsetY;
  u8 mUnused;
};
static_assert(sizeof(FontGlyph) == 12);

constexpr u32 kFontFlagOutline = 1u << 1;
constexpr u32 kFontFlagTwoPart = 1u << 2;
constexpr u32 kFontTextureFlags = 0x1C0000;  // in place, rearranged, palette alpha halved
constexpr int kFontPaletteEntries = 16;

// Clip codes of a glyph corner.
constexpr s32 kClipLeft = 1, kClipRight = 2, kClipAbove = 4, kClipBelow = 8;

struct FontRect {
  f32 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class FONT {
 public:
  FONT() = default;
  ~FONT();
  FONT(const FONT&) = delete;
  FONT& operator=(const FONT&) = delete;

  static s32 Load(FONT* font, const char* path, s32 value, s32 layer);
  // The console's deleting destructor: closes the file; frees the object when bit 0 is set (heap-
  // allocated fonts only).
  static void Destroy(FONT* font, u32 deleteFlag);

  static s32 DrawText(FONT* font, f32 x, f32 y, u32 colour, const FontRect* clip, const char* text, const void* state,
                      s32 count);
  static s32 DrawWideText(FONT* font, f32 x, f32 y, u32 colour, const FontRect* clip, const u16* text,
                          const void* state, s32 count);
  static s32 DrawTextColoured(FONT* font, f32 x, f32 y, u32 colour, const char* text, s32 count);
  static s32 DrawWideTextColoured(FONT* font, f32 x, f32 y, u32 colour, const u16* text, s32 count);
  // `textRecord` holds a pointer to the 16-bit string at its start.
  static s32 DrawWideTextInRect(FONT* font, f32 x, f32 y, u32 colour, const FontRect* clip, const void* textRecord);

  static void GetTextExtent(FONT* font, const char* text, f32* x, f32* y, f32* width, f32* height);
  static void GetWideTextExtent(FONT* font, const u16* text, f32* x, f32* y, f32* width, f32* height);
  static void GetWideLineExtent(FONT* font, const u16* text, f32* x, f32* y, f32* width, f32* height);
  static void GetWideTextBlockExtent(FONT* font, const u16* text, f32* x, f32* y, f32* width, f32* height);
  // Smallest and largest glyph width and height over codes 0-255, as fractions of the texture size.
  static void GetGlyphExtents(FONT* font, f32 out[4]);

  // The glyph of a code, or null.
  const FontGlyph* Glyph(u32 code) const;

  EngineTexture* mpTexture = nullptr;
  s16 mMaterial = -1;
  s32 mLineHeight = 0;
  const u8* mpData = nullptr;
  u16 mTextureWidth = 0, mTextureHeight = 0;
  u32* mpPalette = nullptr;  // 16 entries in the texture heap
  cRESOURCE mResource;
  s32 mLoaded = 0;
  s32 mValue = 0;
  // Parsed file (checked to lie inside the file at Load).
  const FontGlyph* mpGlyphs = nullptr;
  u32 mGlyphCount = 0;
};

// The 16-entry ramp a font's flags choose (opaque white to transparent white, before halving).
void FontBuildRamp(u32 flags, u32 out[kFontPaletteEntries]);
