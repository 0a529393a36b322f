/*
 * Loads a glyph file into a padded 4-bit texture with a 16-colour ramp, then draws strings as
 * textured quads or measures them without drawing. Load must succeed first: it validates the file,
 * keeps it open because the glyph records are read in place, and sets mLoaded last, which drawing
 * and measuring both test. The 8-bit and wide entry points wrap their string in Chars and meet in
 * one Draw and one Measure, which find characters through FONT::Glyph. Destroy closes the file and
 * drops the glyph pointers, after which the font draws nothing.
 */
#include "render/engine/font.h"

#include <cstring>

#include "core/debug_output.h"
#include "core/heap.h"
#include "render/engine/material.h"
#include "render/engine/primitive_packet.h"
#include "render/engine/scene.h"
#include "render/engine/texture.h"

namespace {

constexpr u32 kRampA = 0xFFFFFFFFu;  // opaque white
constexpr u32 kRampB = 0x00FFFFFFu;  // transparent white
constexpr f32 kEmptyExtent = 100000.0f;
constexpr u32 kFirstTableCode = 32;
constexpr u32 kFontMipMask = 1u << 10;

// Blends each of the four bytes on its own, clamped and rounded to nearest. Lerp(0x00FFFFFF, 0,
// 0.25) takes 255 to 191.25, giving 0x00BFBFBF.
u32 Lerp(u32 p, u32 q, f32 t) {
  u32 out = 0;
  for (int c = 0; c < 4; ++c) {
    const f32 a = static_cast<f32>((p >> (8 * c)) & 0xFF), b = static_cast<f32>((q >> (8 * c)) & 0xFF);
    f32 v = a * (1.0f - t) + b * t;
    if (v < 0.0f) v = 0.0f;
    if (v > 255.0f) v = 255.0f;
    out |= static_cast<u32>(v + 0.5f) << (8 * c);
  }
  return out;
}

// Smallest power of two not below v, for sizes up to 0x8000: 100 becomes 128, and 128 stays.
u32 RoundUpPow2(u32 v) {
  u32 p = 1;
  while (p < v && p < 0x8000) p <<= 1;
  return p;
}

// One string's characters, 8-bit or wide.
struct Chars {
  const char* narrow = nullptr;
  const u16* wide = nullptr;
  // The cast to u8 keeps 8-bit codes 128-255 positive; a signed char would turn them into huge
  // codes that match no glyph.
  u32 At(s32 i) const { return narrow ? static_cast<u8>(narrow[i]) : wide[i]; }
  bool End(s32 i) const { return narrow ? narrow[i] == 0 : wide[i] == 0; }
};

// Lays the text out from (x, y), batches its quads in one packet and submits that once. Returns
// the OR of the clip codes met, so 0 means nothing crossed the rectangle, or that there was none.
// A negative count runs to the terminator; otherwise newlines and spaces use up the count as well.
s32 Draw(FONT* font, f32 x, f32 y, u32 colour, const FontRect* clip, Chars text, const void* state, s32 count) {
  if (!font || !font->mLoaded || !font->mpGlyphs || count == 0 || (!text.narrow && !text.wide)) return 0;
  FontRect r;
  if (clip) {
    // The corners are sorted, so a caller may give them in either order.
    r.x0 = clip->x0 < clip->x1 ? clip->x0 : clip->x1;
    r.x1 = clip->x0 < clip->x1 ? clip->x1 : clip->x0;
    r.y0 = clip->y0 < clip->y1 ? clip->y0 : clip->y1;
    r.y1 = clip->y0 < clip->y1 ? clip->y1 : clip->y0;
  }
  const f32 tw = font->mTextureWidth, th = font->mTextureHeight;
  const FontGlyph* zero = font->Glyph('0');
  // A space moves the pen by the advance of '0', or not at all in a font without that glyph.
  const f32 space = zero ? zero->mAdvance : 0.0f;
  PrimitivePacket packet;
  PrimitivePacket::Begin(&packet, kPrimPosFloat | kPrimColour32 | kPrimTextured | kPrimUv16, 0);
  const f32 startX = x;
  s32 codes = 0;
  u32 quads = 0;
  for (s32 i = 0; (count < 0 || i < count) && !text.End(i); ++i) {
    const u32 c = text.At(i);
    if (c == '\n') {
      x = startX;
      y += static_cast<f32>(font->mLineHeight);
      continue;
    }
    if (c == ' ') {
      x += space;
      continue;
    }
    const FontGlyph* g = font->Glyph(c);
    // A code without a glyph is dropped and leaves the pen where it is.
    if (!g) continue;
    f32 x0 = x + g->mOffsetX, y0 = y + g->mOffsetY;
    f32 x1 = x0 + g->mWidth + 0.5f, y1 = y0 + g->mHeight + 0.5f;
    // Texture coordinates count 4096 across the whole texture, and 2048 is half a texel before the
    // division. In a 128-wide texture, a glyph at column 10 that is 8 wide gets u0 = 304 and u1 =
    // 592, which are texels 9.5 and 18.5.
    f32 u0 = (g->mImageX * 4096.0f - 2048.0f) / tw, u1 = ((g->mImageX + g->mWidth + 1) * 4096.0f - 2048.0f) / tw;
    f32 v0 = (g->mImageY * 4096.0f - 2048.0f) / th, v1 = ((g->mImageY + g->mHeight + 1) * 4096.0f - 2048.0f) / th;
    // The pen moves before the clip test, so a glyph skipped as outside still takes up its room in
    // the line.
    x += g->mAdvance;
    if (clip) {
      auto code = [&](f32 px, f32 py) {
        return (px < r.x0 ? kClipLeft : 0) | (px > r.x1 ? kClipRight : 0) | (py < r.y0 ? kClipAbove : 0) |
               (py > r.y1 ? kClipBelow : 0);
      };
      const s32 c0 = code(x0, y0), c1 = code(x1, y1);
      codes |= c0 | c1;
      // A shared bit means that both corners lie beyond the same side. A glyph larger than the
      // rectangle has left and above on one corner, right and below on the other, so it is kept
      // and cut.
      if (c0 & c1) continue;  // wholly outside
      // Cut to the rectangle; the texture coordinates move by the same number of texels.
      if (x0 < r.x0) u0 += (r.x0 - x0) * 4096.0f / tw, x0 = r.x0;
      if (x1 > r.x1) u1 -= (x1 - r.x1) * 4096.0f / tw, x1 = r.x1;
      if (y0 < r.y0) v0 += (r.y0 - y0) * 4096.0f / th, y0 = r.y0;
      if (y1 > r.y1) v1 -= (y1 - r.y1) * 4096.0f / th, y1 = r.y1;
    }
    PrimVertex v[4] = {};
    // The corners run round the quad: top left, top right, bottom right, bottom left. The u and v
    // arrays must keep the same order.
    const f32 xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    const f32 us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    for (int k = 0; k < 4; ++k) {
      v[k].pos.f[0] = xs[k];
      v[k].pos.f[1] = ys[k];
      v[k].pos.f[2] = -1.0f;
      v[k].pos.f[3] = 1.0f;
      v[k].uv.s[0] = static_cast<s16>(us[k]);
      v[k].uv.s[1] = static_cast<s16>(vs[k]);
      v[k].colour = colour;
    }
    PrimitivePacket::AddQuadArray(&packet, v);
    ++quads;
  }
  const u32 address = PrimitivePacket::End(&packet);
  // Text that yields no quads, such as spaces alone or glyphs all clipped away, submits nothing.
  if (quads && address) {
    // The option word's mip mask asks for the glyph texture's one level.
    if (state)
      Scene::SubmitWithState(font->mMaterial, address, state, kFontMipMask);
    else
      Scene::Submit(font->mMaterial, address, kFontMipMask);
  }
  return codes;
}

// Starts inside out so that the first Grow replaces all four sides. If nothing is measured it
// stays that way, and Out then reports a width and height of -200000.
struct Box {
  f32 x0 = kEmptyExtent, y0 = kEmptyExtent, x1 = -kEmptyExtent, y1 = -kEmptyExtent;
  void Grow(f32 ax, f32 ay, f32 bx, f32 by) {
    if (ax < x0) x0 = ax;
    if (ay < y0) y0 = ay;
    if (bx > x1) x1 = bx;
    if (by > y1) y1 = by;
  }
};

// One line's box from the origin; stops at a newline when `stopAtNewline`.
Box Measure(FONT* font, Chars text, bool stopAtNewline, s32* consumed) {
  Box b;
  s32 i = 0;
  if (!font || !font->mLoaded || !font->mpGlyphs) {
    if (consumed) *consumed = 0;
    return b;
  }
  const FontGlyph* zero = font->Glyph('0');
  const f32 a = zero ? zero->mAdvance : 0.0f;
  const f32 lh = static_cast<f32>(font->mLineHeight);
  f32 x = 0.0f;
  for (; !text.End(i); ++i) {
    const u32 c = text.At(i);
    if (c == '\n' && stopAtNewline) break;
    if (c == ' ') {
      b.Grow(x + a, lh, x + 2 * a, 2 * lh);
      x += a;
      continue;
    }
    // A newline that does not end the walk is skipped here with the other control codes, so
    // GetTextExtent measures text of several lines as one long row.
    if (c <= 0x20) continue;
    const FontGlyph* g = font->Glyph(c);
    if (!g) continue;
    // The box is built from the advance and the line height, not from the glyph's drawn size or
    // offsets.
    b.Grow(x, 0.0f, x + g->mAdvance, lh);
    x += g->mAdvance;
  }
  // This is the index of the newline or terminator that ended the walk; GetWideTextBlockExtent
  // uses it to find the next line.
  if (consumed) *consumed = i;
  return b;
}

void Out(const Box& b, f32* x, f32* y, f32* w, f32* h) {
  if (x) *x = b.x0;
  if (y) *y = b.y0;
  if (w) *w = b.x1 - b.x0;
  if (h) *h = b.y1 - b.y0;
}

}  // namespace

void FontBuildRamp(u32 flags, u32 out[kFontPaletteEntries]) {
  // The outline bit wins when both are set. Its entries must add up to the palette's 16: 2 + 3 + 4
  // + 1 + 4 + 2.
  if (flags & kFontFlagOutline) {
    u32 n = 0;
    out[n++] = 0;
    out[n++] = kRampB;
    for (f32 t : {0.25f, 0.5f, 0.75f}) out[n++] = Lerp(kRampB, 0, t);
    for (f32 t : {0.2f, 0.4f, 0.6f, 0.8f}) out[n++] = Lerp(0, kRampA, t);
    out[n++] = kRampA;
    for (f32 t : {0.2f, 0.4f, 0.6f, 0.8f}) out[n++] = Lerp(kRampA, kRampB, t);
    out[n++] = 0;
    out[n++] = 0;
  } else if (flags & kFontFlagTwoPart) {
    // Dividing by 8 stops the first half one step short, at 223 in entry 7, because entry 8
    // already holds the full kRampB. The second half then raises only alpha, reaching opaque white
    // at entry 15.
    for (int i = 0; i < 8; ++i) out[i] = Lerp(0, kRampB, static_cast<f32>(i) / 8.0f);
    for (int i = 0; i < 8; ++i) out[8 + i] = Lerp(kRampB, kRampA, static_cast<f32>(i) / 7.0f);
  } else {
    for (int i = 0; i < kFontPaletteEntries; ++i) out[i] = Lerp(kRampA, kRampB, static_cast<f32>(i) / 15.0f);
  }
}

FONT::~FONT() { Destroy(this, 0); }

void FONT::Destroy(FONT* font, u32 deleteFlag) {
  if (!font) return;
  // Clearing mpData below makes a repeated call harmless. The delete runs the destructor, which
  // calls Destroy again with flag 0 and finds nothing left to close.
  if (font->mpData) font->mResource.Close();
  font->mpData = nullptr;
  font->mpGlyphs = nullptr;
  font->mLoaded = 0;
  if (deleteFlag & 1) delete font;
}

const FontGlyph* FONT::Glyph(u32 code) const {
  if (!mpGlyphs || mGlyphCount == 0) return nullptr;
  // A table that starts at code 32 without gaps is indexed directly: 'A' (65) sits at entry 33.
  // The code comparison catches gaps, and the binary search then takes over, which relies on the
  // table being sorted.
  if (code >= kFirstTableCode && code - kFirstTableCode < mGlyphCount && mpGlyphs[code - kFirstTableCode].mCode == code)
    return &mpGlyphs[code - kFirstTableCode];
  u32 lo = 0, hi = mGlyphCount;
  while (lo < hi) {
    const u32 mid = (lo + hi) / 2;
    if (mpGlyphs[mid].mCode < code)
      lo = mid + 1;
    else
      hi = mid;
  }
  return (lo < mGlyphCount && mpGlyphs[lo].mCode == code) ? &mpGlyphs[lo] : nullptr;
}

s32 FONT::Load(FONT* font, const char* path, s32 value, s32 layer) {
  if (!font) return 0;
  const s32 size = font->mResource.Open(path, "FONT", path);
  if (size <= 0 || !font->mResource.mpData) {
    font->mResource.Close();
    DebugPrintf("FONT::Warning failed to Open resource (%s)\n", path ? path : "");
    return 0;
  }
  while (!font->mResource.IsLoaded()) font->mResource.Sync();
  const u8* data = static_cast<const u8*>(font->mResource.mpData);
  const u32 bytes = static_cast<u32>(size);
  auto refuse = [&](const char* why) {
    DebugPrintf("FONT::Load : ERROR : %s (%s)\n", why, path ? path : "");
    font->mResource.Close();
    return 0;
  };
  if (bytes < sizeof(FontFileHeader)) return refuse("file too short");
  FontFileHeader h;
  std::memcpy(&h, data, sizeof h);
  // The offset is compared with the file size before it is subtracted, since the unsigned
  // difference would otherwise wrap and let a bad table through. Odd offsets are refused because
  // the records hold 16-bit fields and are read in place.
  if ((h.mGlyphTableOffset & 1) || h.mGlyphTableOffset > bytes ||
      u64(h.mGlyphCount) * sizeof(FontGlyph) > bytes - h.mGlyphTableOffset)
    return refuse("glyph table outside the file");
  if (h.mImageOffset > bytes || bytes - h.mImageOffset < sizeof(FontImageHeader))
    return refuse("glyph image outside the file");
  FontImageHeader image;
  std::memcpy(&image, data + h.mImageOffset, sizeof image);
  const u64 imageBytes = (u64(image.mWidth) * image.mHeight + 1) / 2;
  // Rows are copied as whole bytes of two pixels, so an odd width cannot be handled.
  if (image.mWidth == 0 || image.mHeight == 0 || (image.mWidth & 1) ||
      imageBytes > bytes - h.mImageOffset - sizeof image)
    return refuse("glyph image runs past the file");
  const auto* glyphs = reinterpret_cast<const FontGlyph*>(data + h.mGlyphTableOffset);
  for (u32 i = 0; i < h.mGlyphCount; ++i) {
    const FontGlyph& g = glyphs[i];
    if (g.mImageX + g.mWidth > image.mWidth || g.mImageY + g.mHeight > image.mHeight)
      return refuse("glyph outside the glyph image");
  }
  // From here Destroy can do the clean-up, as it closes the file only when mpData is set. The
  // refusals above come earlier and must close it themselves.
  font->mpData = data;
  font->mpGlyphs = glyphs;
  font->mGlyphCount = h.mGlyphCount;
  font->mLineHeight = h.mLineHeight;
  font->mValue = value;
  font->mTextureWidth = static_cast<u16>(RoundUpPow2(image.mWidth));
  font->mTextureHeight = static_cast<u16>(RoundUpPow2(image.mHeight));
  // The texture is the rounded size: the glyph image is copied into a padded block of that size
  // (reading the file's image at the rounded size would run past it), with the palette after it.
  CHeap* heap = EngineTextureManager::Heap();
  // A 100 x 50 image becomes a 128 x 64 texture: 64-byte rows, of which 50 come from the file,
  // 4096 pixel bytes, and 4160 with the palette.
  const u32 rowBytes = font->mTextureWidth / 2u, srcRow = image.mWidth / 2u;
  const u32 pixelBytes = (rowBytes * font->mTextureHeight + 15) & ~15u;
  const u32 total = pixelBytes + kFontPaletteEntries * 4;
  u8* block = (heap && heap->LargestFreeBlock() > total + 64) ? static_cast<u8*>(heap->Alloc(total)) : nullptr;
  if (!block) {
    DebugPrintf("EngineTextureManagementHeap(): out of memory!\n");
    Destroy(font, 0);
    return 0;
  }
  // Padding is palette entry 15 (transparent in the plain ramp).
  std::memset(block, 0xFF, pixelBytes);
  for (u32 y = 0; y < image.mHeight; ++y)
    std::memcpy(block + y * rowBytes, data + h.mImageOffset + sizeof image + y * srcRow, srcRow);
  font->mpPalette = reinterpret_cast<u32*>(block + pixelBytes);
  // The ramp is written before the texture is created, because the texture flags ask for the
  // palette's alpha to be halved.
  FontBuildRamp(h.mFlags, font->mpPalette);
  font->mpTexture = EngineTextureManager::CreateFromPixels(path, font->mTextureWidth, font->mTextureHeight, block,
                                                           font->mpPalette, tex_psm::k4, kFontTextureFlags);
  font->mMaterial = EngineMaterialManager::Create(font->mpTexture, layer, 0);
  EngineMaterialManager::SetBlendMode(font->mMaterial, 2);
  EngineMaterialManager::SetAlphaTest(font->mMaterial, 1);
  EngineMaterialManager::SetZTestMethod(font->mMaterial, 1);
  font->mLoaded = 1;
  return 1;
}

s32 FONT::DrawText(FONT* font, f32 x, f32 y, u32 colour, const FontRect* clip, const char* text, const void* state,
                   s32 count) {
  return Draw(font, x, y, colour, clip, Chars{text, nullptr}, state, count);
}
s32 FONT::DrawWideText(FONT* font, f32 x, f32 y, u32 colour, const FontRect* clip, const u16* text, const void* state,
                       s32 count) {
  return Draw(font, x, y, colour, clip, Chars{nullptr, text}, state, count);
}
s32 FONT::DrawTextColoured(FONT* font, f32 x, f32 y, u32 colour, const char* text, s32 count) {
  return Draw(font, x, y, colour, nullptr, Chars{text, nullptr}, nullptr, count);
}
s32 FONT::DrawWideTextColoured(FONT* font, f32 x, f32 y, u32 colour, const u16* text, s32 count) {
  return Draw(font, x, y, colour, nullptr, Chars{nullptr, text}, nullptr, count);
}
s32 FONT::DrawWideTextInRect(FONT* font, f32 x, f32 y, u32 colour, const FontRect* clip, const void* textRecord) {
  if (!textRecord) return 0;
  const u16* text = nullptr;
  // The pointer is copied out, so the record needs no particular alignment. Draw turns away a null
  // string.
  std::memcpy(&text, textRecord, sizeof text);
  return Draw(font, x, y, colour, clip, Chars{nullptr, text}, nullptr, -1);
}

void FONT::GetTextExtent(FONT* font, const char* text, f32* x, f32* y, f32* w, f32* h) {
  Out(text ? Measure(font, Chars{text, nullptr}, false, nullptr) : Box{}, x, y, w, h);
}
void FONT::GetWideTextExtent(FONT* font, const u16* text, f32* x, f32* y, f32* w, f32* h) {
  Out(text ? Measure(font, Chars{nullptr, text}, false, nullptr) : Box{}, x, y, w, h);
}
void FONT::GetWideLineExtent(FONT* font, const u16* text, f32* x, f32* y, f32* w, f32* h) {
  Out(text ? Measure(font, Chars{nullptr, text}, true, nullptr) : Box{}, x, y, w, h);
}

void FONT::GetWideTextBlockExtent(FONT* font, const u16* text, f32* x, f32* y, f32* w, f32* h) {
  if (!text) return Out(Box{}, x, y, w, h);
  s32 used = 0;
  const Box first = Measure(font, Chars{nullptr, text}, true, &used);
  f32 bx = first.x0, by = first.y0, bw = first.x1 - first.x0, bh = first.y1 - first.y0;
  while (text[used] == '\n') {
    // Steps past the newline; the next Measure counts its index afresh from this new start.
    text += used + 1;
    const Box line = Measure(font, Chars{nullptr, text}, true, &used);
    if (line.x0 < bx) bx = line.x0;
    if (line.x1 - line.x0 > bw) bw = line.x1 - line.x0;
    bh += line.y1 - line.y0;
  }
  if (x) *x = bx;
  if (y) *y = by;
  if (w) *w = bw;
  if (h) *h = bh;
}

// Codes without a glyph are left out. A widest glyph of 16 in a 128-wide texture gives 0.125. For
// a font that is not loaded, the starting values 32000 and 0 come back undivided.
void FONT::GetGlyphExtents(FONT* font, f32 out[4]) {
  f32 minW = 32000.0f, maxW = 0.0f, minH = 32000.0f, maxH = 0.0f;
  if (font && font->mLoaded && font->mTextureWidth && font->mTextureHeight) {
    for (u32 c = 0; c < 256; ++c) {
      const FontGlyph* g = font->Glyph(c);
      if (!g) continue;
      const f32 w = g->mWidth, h = g->mHeight;
      if (w < minW) minW = w;
      if (w > maxW) maxW = w;
      if (h < minH) minH = h;
      if (h > maxH) maxH = h;
    }
    minW /= font->mTextureWidth;
    maxW /= font->mTextureWidth;
    minH /= font->mTextureHeight;
    maxH /= font->mTextureHeight;
  }
  out[0] = minW;
  out[1] = maxW;
  out[2] = minH;
  out[3] = maxH;
}
