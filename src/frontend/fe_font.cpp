/*
 * Loads the frontend's fonts into slots and turns strings of 16-bit codes into glyph quads for the
 * installed render backend. The plain, clipped, edge-clipped and wrapped draws all go through one
 * walker, Run, which moves a pen along the text, looks each code up and sends a shadow quad and a
 * face quad. Colour, shadow, clip rectangle and layer are shared state that stays as last set, so
 * callers set it before they draw. Fonts must be loaded before use, and a null font draws nothing
 * and measures zero.
 */
#include "frontend/fe_font.h"

#include <algorithm>

#include "frontend/fe_alloc.h"

// Indexed by font slot. Slots that name the same file still load it separately; the eastern slots
// 2 and 3 differ only in the glyph shift.
const FEFontFile kFEFontFiles[kFEFontSlotCount] = {
    {"Fonts/English/Impact12.sfn", "Fonts/Japanese/HGGothicM12.sfn"},
    {"Fonts/English/Impact12.sfn", "Fonts/Japanese/HGGothicM14.sfn"},
    {"Fonts/English/Impact16.sfn", "Fonts/Japanese/HGGothicM16.sfn"},
    {"Fonts/English/Impact18.sfn", "Fonts/Japanese/HGGothicM16.sfn"},
    {"Fonts/English/Impact22.sfn", "Fonts/Japanese/HGGothicM18.sfn"},
    {"Fonts/English/Impact22.sfn", "Fonts/Japanese/HGGothicM22.sfn"},
};
FEFont* gFEFonts[kFEFontSlotCount] = {};

namespace {

constexpr int kJapaneseUnshiftedSlot = 3;  // the second load of the 16-pixel eastern font
constexpr uint16_t kFirstEasternCode = 256;

struct DrawState {
  uint32_t mColour = 0xFFFFFF;
  uint32_t mShadow = 0;
  int32_t mClip[4] = {0, 0, 512, 480};
  int32_t mLayer = 0;
};
DrawState gState;
FEFontLoader gLoader = nullptr;

// kRect cuts on four sides. kEdges cuts on the left and bottom only, and Run itself stops at the
// right screen edge.
enum class Clip { kNone, kRect, kEdges };
struct RunClip {
  Clip mKind = Clip::kNone;
  int32_t mLeft = 0, mTop = 0, mRight = 0, mBottom = 0;
};

int32_t Advance(const FEFont* font, uint16_t code) {
  const FontGlyph* g = FEFontGlyph(font, code);
  return g ? g->mAdvance : 0;
}

// In a font loaded with the shift, codes from 256 up sit 2 pixels lower, while the Latin
// characters of the same font keep their own offset.
int32_t GlyphY(const FEFont* font, const FontGlyph* g) {
  return g->mOffsetY + ((font->mGlyphShift && g->mCode >= kFirstEasternCode) ? 2 : 0);
}

// Width of the text from p up to the first ':' of the line; -1 when the line has none.
int32_t WidthToColon(const FEFont* font, const uint16_t* p) {
  // A line that begins with ':' gives 0, which is a valid width, so "no colon" needs the separate
  // -1.
  int32_t w = 0;
  for (; *p && *p != kFECharLineFeed; ++p) {
    if (*p == ':') return w;
    if (*p != kFECharColonAlign) w += Advance(font, *p);
  }
  return -1;
}

// Places a line so that its first ':' lands on x. With x = 200 and 30 pixels of text before the
// colon, the pen starts at 170. A line without a colon starts past the width of ": ", under the
// values of the lines above: with advances 4 and 5, at 209.
int32_t AlignedPen(const FEFont* font, int32_t x, const uint16_t* p) {
  const int32_t w = WidthToColon(font, p);
  return w >= 0 ? x - w : x + Advance(font, ':') + Advance(font, ' ');
}

// Emits one glyph quad cut to the clip; false when nothing of it is left.
void EmitGlyph(const FEFont* font, const FontGlyph* g, float gx, float gy, uint32_t colour, bool shadow,
               const RunClip& clip) {
  FERenderBackend* backend = GetFERenderBackend();
  if (!backend) return;
  // Glyphs are drawn one texel to the pixel, so each cut moves the texture edge by the same amount
  // as the screen edge. A glyph 8 wide at x = 10 with a left limit of 13 loses 3 columns: x0
  // becomes 13, u0 grows by 3 and 5 columns remain.
  float x0 = gx, y0 = gy, x1 = gx + g->mWidth, y1 = gy + g->mHeight;
  float u0 = g->mImageX, v0 = g->mImageY, u1 = u0 + g->mWidth, v1 = v0 + g->mHeight;
  auto cutLeft = [&](float lim) {
    if (x0 < lim) {
      u0 += lim - x0;
      x0 = lim;
    }
  };
  auto cutBottom = [&](float lim) {
    if (y1 > lim) {
      v1 -= y1 - lim;
      y1 = lim;
    }
  };
  if (clip.mKind == Clip::kRect) {
    cutLeft(static_cast<float>(clip.mLeft));
    cutBottom(static_cast<float>(clip.mBottom));
    if (y0 < clip.mTop) {
      v0 += clip.mTop - y0;
      y0 = static_cast<float>(clip.mTop);
    }
    if (x1 > clip.mRight) {
      u1 -= x1 - clip.mRight;
      x1 = static_cast<float>(clip.mRight);
    }
  } else if (clip.mKind == Clip::kEdges) {
    cutLeft(static_cast<float>(clip.mLeft));
    cutBottom(static_cast<float>(clip.mBottom));
  }
  // A glyph wholly outside the clip ends up with its edges crossed or touching, and is dropped
  // here.
  if (x1 <= x0 || y1 <= y0) return;
  FEQuad q;
  q.mpTexture = &font->mTexture;
  SetQuadCorners(&q, x0, y0, x1, y1, u0, v0, u1, v1);
  q.mColour = colour;
  q.mLayer = gState.mLayer;
  // The engine renderer reads a nonzero code as "this is text" and then picks the material from
  // mLayer rather than the texture's own.
  q.mGlyph = g->mCode;
  q.mShadow = shadow;
  backend->DrawQuad(q);
}

// The one run walker behind the three run kinds (count: at most that many characters, -1 all).
void Run(const FEFont* font, int32_t x, int32_t y, const uint16_t* text, const RunClip& clip, int32_t count = -1) {
  if (!font || !text) return;
  if (FERenderBackend* b = GetFERenderBackend()) b->BeginTextRun();
  int32_t penX = x, penY = y;
  bool align = false;
  // A count of -1 only moves further from 0, so the terminator alone ends the text.
  for (const uint16_t* p = text; *p && count != 0; ++p, --count) {
    // Ends the whole run, not just the current line.
    if (clip.mKind == Clip::kEdges && penX > kFEScreenRight) return;
    const uint16_t c = *p;
    if (c == kFECharLineFeed) {
      const FontGlyph* lf = FEFontGlyph(font, c);
      // The line step comes from the glyph found for the line feed code, which may be the
      // missing-glyph fallback, plus one pixel; without either it is 1.
      penY += (lf ? lf->mHeight : 0) + 1;
      penX = align ? AlignedPen(font, x, p + 1) : x;
      continue;
    }
    if (c == kFECharColonAlign) {
      // Stays on for the rest of the run, so one code aligns the lines that follow it too.
      align = true;
      penX = AlignedPen(font, x, p + 1);
      continue;
    }
    const FontGlyph* g = FEFontGlyph(font, c);
    if (!g) continue;
    const float gx = static_cast<float>(penX + g->mOffsetX), gy = static_cast<float>(penY + GlyphY(font, g));
    bool skip = false;
    if (clip.mKind == Clip::kEdges) skip = gx + g->mWidth <= clip.mLeft || gy >= clip.mBottom;  // wholly beyond an edge
    if (!skip) {
      // The shadow goes first, one pixel right and down, so that the face covers it.
      EmitGlyph(font, g, gx + 1, gy + 1, gState.mShadow, true, clip);
      EmitGlyph(font, g, gx, gy, gState.mColour, false, clip);
    }
    penX += g->mAdvance;
  }
}

RunClip RectClip() {
  RunClip c;
  c.mKind = Clip::kRect;
  c.mLeft = gState.mClip[0];
  c.mTop = gState.mClip[1];
  c.mRight = gState.mClip[2];
  c.mBottom = gState.mClip[3];
  return c;
}

}  // namespace

void BuildFEFontPalette(uint32_t out[16]) {
  // Each of the four bytes of entry i is i * 16: entry 1 is 0x10101010 and entry 15 is 0xF0F0F0F0.
  for (uint32_t i = 0; i < 16; ++i) out[i] = i << 28 | i << 20 | i << 12 | i << 4;
}

FEFont* LoadFEFont(const char* path, int32_t glyphShift) {
  FEFont* font = FENew<FEFont>();
  if (!font) return nullptr;
  FONT* engine = FENew<FONT>();
  if (!engine || !FONT::Load(engine, path, 0, 0)) {
    FEFree(engine);  // a failed load has closed its file and holds nothing
    FEFree(font);
    return nullptr;
  }
  font->mpEngineFont = engine;
  // The glyph table and texture are borrowed from the engine font, which therefore has to live as
  // long as this record.
  font->mpGlyphs = engine->mpGlyphs;
  font->mGlyphCount = engine->mGlyphCount;
  font->mLineHeight = static_cast<int16_t>(engine->mLineHeight);
  font->mTexture.mpTexture = engine->mpTexture;
  font->mTexture.mMaterial = engine->mMaterial;
  font->mTexture.mWidth = engine->mTextureWidth;
  font->mTexture.mHeight = engine->mTextureHeight;
  font->mGlyphShift = glyphShift;
  BuildFEFontPalette(font->mPalette);
  font->mLoaded = 1;
  return font;
}

void ReleaseFEFont(FEFont* font) {
  if (!font) return;
  if (font->mpEngineFont) {
    // FENew storage goes back through FEFree, so the destructor is run by hand first.
    font->mpEngineFont->~FONT();
    FEFree(font->mpEngineFont);
  }
  FEFree(font);
}

// Null brings back LoadFEFont. Fonts from a custom loader are released through ReleaseFEFont too,
// so their storage must be such that FEFree can take it.
void SetFEFontLoader(FEFontLoader loader) { gLoader = loader; }

// Stops at the first slot that fails and returns 0, leaving the earlier slots loaded for
// ReleaseFEFonts to clear. Filled slots are overwritten, so a reload has to release them first.
int32_t LoadFEFonts(bool japanese) {
  for (int i = 0; i < kFEFontSlotCount; ++i) {
    const char* file = japanese ? kFEFontFiles[i].mJapanese : kFEFontFiles[i].mWestern;
    gFEFonts[i] = (gLoader ? gLoader : LoadFEFont)(file, japanese && i != kJapaneseUnshiftedSlot ? 1 : 0);
    if (!gFEFonts[i]) return 0;
  }
  return 1;
}

void ReleaseFEFonts() {
  for (FEFont*& f : gFEFonts) {
    ReleaseFEFont(f);
    f = nullptr;
  }
}

// Binary search, so the glyph table must be in ascending code order. An unknown code gives the
// font's missing glyph, or null when the table is too short to hold one.
const FontGlyph* FEFontGlyph(const FEFont* font, uint16_t code) {
  if (!font || !font->mpGlyphs || font->mGlyphCount == 0) return nullptr;
  const FontGlyph* end = font->mpGlyphs + font->mGlyphCount;
  const FontGlyph* g =
      std::lower_bound(font->mpGlyphs, end, code, [](const FontGlyph& a, uint16_t c) { return a.mCode < c; });
  if (g != end && g->mCode == code) return g;
  return font->mGlyphCount > kFEFontMissingGlyph ? &font->mpGlyphs[kFEFontMissingGlyph] : nullptr;
}

void SetFETextColour(uint32_t colour) { gState.mColour = colour; }
void SetFEShadowColour(uint32_t colour) { gState.mShadow = colour; }
void SetFEClipRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  gState.mClip[0] = x0;
  gState.mClip[1] = y0;
  gState.mClip[2] = x1;
  gState.mClip[3] = y1;
}
void SetFETextLayer(int32_t layer) { gState.mLayer = layer; }

// Control codes advance nothing.
void MeasureFEText(const FEFont* font, const uint16_t* text, int32_t* width, int32_t* height) {
  // Widths add up across line feeds and the height is that of a single line, so this measures
  // one-line text.
  int32_t w = 0;
  if (font && text)
    for (const uint16_t* p = text; *p; ++p)
      if (*p != kFECharLineFeed && *p != kFECharColonAlign) w += Advance(font, *p);
  if (width) *width = w;
  if (height) *height = FEFontLineHeight(font);
}

int32_t FEFontLineHeight(const FEFont* font) { return font ? font->mLineHeight : 0; }

void DrawFERun(const FEFont* font, int32_t x, int32_t y, const uint16_t* text) { Run(font, x, y, text, RunClip{}); }

void DrawFERunClipped(const FEFont* font, int32_t x, int32_t y, const uint16_t* text) {
  Run(font, x, y, text, RectClip());
}

void DrawFERunEdgeClipped(const FEFont* font, int32_t x, int32_t y, int32_t leftClip, int32_t bottomClip,
                          const uint16_t* text) {
  RunClip c;
  c.mKind = Clip::kEdges;
  c.mLeft = leftClip;
  c.mBottom = bottomClip;
  Run(font, x, y, text, c);
}

// Breaks greedily at the last space that fits and returns the y below the last line, the same
// whether it draws or only measures. With w = 100 and every advance 10, "aaaa bbbbb" reaches 100
// at the fifth b, so "aaaa" is drawn alone with width 40, 30 pixels in when centred.
int32_t DrawFEWrapped(const FEFont* font, int32_t x, int32_t y, int32_t w, int32_t /*h*/, const uint16_t* text,
                      int32_t flags) {
  if (!font || !text) return y;
  const int32_t step = FEFontLineHeight(font) + 1;
  const RunClip clip = (flags & kFEWrapClip) ? RectClip() : RunClip{};
  const uint16_t* line = text;
  while (*line) {
    // Fill the line: [line, end) is drawn, next is where the following line starts.
    int32_t width = 0, widthAtSpace = 0;
    const uint16_t* p = line;
    const uint16_t* lastSpace = nullptr;
    const uint16_t* end = nullptr;
    const uint16_t* next = nullptr;
    for (;; ++p) {
      if (!*p) {
        end = next = p;
        break;
      }
      if (*p == kFECharLineFeed) {
        end = p;
        next = p + 1;
        break;
      }
      const int32_t adv = Advance(font, *p);
      // Reaching w exactly already breaks. The first character is accepted whatever its width, so
      // a box narrower than a glyph still moves forward.
      if (p != line && x + width + adv >= x + w) {
        if (*p == ' ') {  // the space that overflows is the break
          lastSpace = p;
          widthAtSpace = width;
        }
        if (lastSpace) {
          end = lastSpace;
          // The space at the break is swallowed: neither line draws it.
          next = lastSpace + 1;
          width = widthAtSpace;
        } else {
          // With no space to break at, the line is cut before this character, which opens the next
          // one.
          end = next = p;
        }
        break;
      }
      if (*p == ' ') {
        lastSpace = p;
        widthAtSpace = width;
      }
      width += adv;
    }
    if (!(flags & kFEWrapMeasureOnly)) {
      const int32_t lx = (flags & kFEWrapCentre) ? x + (w - width) / 2 : x;
      // The count keeps Run from going past the break. An empty line passes 0 and draws nothing,
      // yet still takes its step in y.
      Run(font, lx, y, line, clip, static_cast<int32_t>(end - line));
    }
    y += step;
    line = next;
  }
  return y;
}
