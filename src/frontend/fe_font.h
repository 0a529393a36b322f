// The frontend's six bitmap fonts and its text layout: measuring, plain runs, runs clipped to a
// rectangle or at a left and a bottom edge, and text wrapped in a box.
//
// Strings are 16-bit character codes ending with 0. Code 10 is a line feed; code 4 starts colon
// alignment for the rest of the text (each line's first ":" stands at the run's x). A character
// without a glyph draws with the font's fourth glyph. Every glyph is drawn twice, first one pixel
// right and down in the shadow colour, then in the text colour.
//
// Main thread only: the colours and the clip rectangle are one shared drawing state.
#pragma once

#include <cstdint>

#include "frontend/fe_draw.h"
#include "render/engine/font.h"

constexpr int kFEFontSlotCount = 6;
constexpr int kFEFontHintSlot = 2;   // button hint labels, the help ticker
constexpr int kFEFontTitleSlot = 3;  // the title bar
constexpr int kFEFontMissingGlyph = 3;
constexpr uint16_t kFECharLineFeed = 10;
constexpr uint16_t kFECharColonAlign = 4;
constexpr int32_t kFEScreenRight = 511;

struct FEFont {
  int32_t mLoaded = 0;
  FONT* mpEngineFont = nullptr;  // holds the file and its texture; null for a font built in memory
  FETexture mTexture;
  const FontGlyph* mpGlyphs = nullptr;  // sorted by code
  uint32_t mGlyphCount = 0;
  int16_t mLineHeight = 0;
  int32_t mGlyphShift = 0;  // eastern glyphs (codes from 256) sit 2 pixels lower
  uint32_t mPalette[16] = {};
};

// The font files of a slot: western and Japanese region.
struct FEFontFile {
  const char* mWestern;
  const char* mJapanese;
};
extern const FEFontFile kFEFontFiles[kFEFontSlotCount];
extern FEFont* gFEFonts[kFEFontSlotCount];

// The 16-entry grey ramp whose alpha follows the index.
void BuildFEFontPalette(uint32_t out[16]);
// Loads one font through the graphics engine's font loader; null when the file does not load.
FEFont* LoadFEFont(const char* path, int32_t glyphShift);
void ReleaseFEFont(FEFont* font);
// The loader LoadFEFonts uses (LoadFEFont unless replaced; null puts it back).
using FEFontLoader = FEFont* (*)(const char* path, int32_t glyphShift);
void SetFEFontLoader(FEFontLoader loader);
// Loads the six slots in order (japanese: the Japanese region's files); 0 as soon as one fails,
// leaving it and the later slots empty.
int32_t LoadFEFonts(bool japanese);
void ReleaseFEFonts();

// The glyph of a code, or the fourth glyph when the font has none for it (null for an empty font).
const FontGlyph* FEFontGlyph(const FEFont* font, uint16_t code);

// Drawing state.
void SetFETextColour(uint32_t colour);
void SetFEShadowColour(uint32_t colour);
void SetFEClipRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// The layer and depth the runs are drawn on.
void SetFETextLayer(int32_t layer);

// Width: the sum of the advances; height: the line height.
void MeasureFEText(const FEFont* font, const uint16_t* text, int32_t* width, int32_t* height);
int32_t FEFontLineHeight(const FEFont* font);

void DrawFERun(const FEFont* font, int32_t x, int32_t y, const uint16_t* text);
void DrawFERunClipped(const FEFont* font, int32_t x, int32_t y, const uint16_t* text);
void DrawFERunEdgeClipped(const FEFont* font, int32_t x, int32_t y, int32_t leftClip, int32_t bottomClip,
                          const uint16_t* text);

// Wrapped-text flags.
constexpr int32_t kFEWrapCentre = 0x200;
constexpr int32_t kFEWrapMeasureOnly = 0x800;
constexpr int32_t kFEWrapClip = 0x8000;
// Draws the text word-wrapped in w from (x, y); returns the y below the last line.
int32_t DrawFEWrapped(const FEFont* font, int32_t x, int32_t y, int32_t w, int32_t h, const uint16_t* text,
                      int32_t flags);
