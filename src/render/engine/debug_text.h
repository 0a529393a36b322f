// DEBUGTEXTRENDER: a grid of 58 x 25 characters that any code prints into (the render system's
// RenderDebugPrintf forwards here), drawn every frame in the monospaced debug font, and
// printf-style labels at 3D positions.
//
// Both print buffers are fixed: a grid's worth for grid printing and 256 bytes for labels; text
// longer than a buffer is cut (grid) or refused with a message (labels), never written past it.
// One static object; main thread only.
#pragma once

#include "platform/ee/types.h"
#include "render/engine/font.h"
#include "render/engine/render_root.h"

constexpr int kDebugTextColumns = 58, kDebugTextRows = 25;
constexpr int kDebugPrintBytes = kDebugTextColumns * kDebugTextRows;
constexpr int kDebugLabelBytes = 256;
constexpr u32 kDebugTextColour = 0x80808080u;

class DEBUGTEXTRENDER : public RenderModule {
 public:
  const char* ModuleName() const override { return "DEBUGTEXTRENDER"; }
  void Draw(RenderCall call, ScreenPass*, ScreenPassList*) override {
    if (call == RenderCall::kFrame) Draw();
  }
  DEBUGTEXTRENDER();
  ~DEBUGTEXTRENDER() = default;

  void Init(const char* fontPath) override;
  void Reinit() override { Clear(); }
  void Clean() override {}
  void Draw();
  void Clear();

  // Prints into the grid from (column, row), both taken modulo the grid (negative from the end);
  // 1 when the whole text was placed, 0 when it was cut.
  s32 Print(s32 column, s32 row, const char* format, ...) __attribute__((format(printf, 4, 5)));
  // A label centred on `position` projected by `matrix`; a text of more than 255 characters is
  // refused with a message. Gives the excess in bytes (0 when the text fitted).
  s32 DrawText(const f32 position[4], const f32 matrix[4][4], const char* format, ...)
      __attribute__((format(printf, 4, 5)));

  const char* Row(s32 row) const { return mGrid[row]; }

  FONT mFont;
  s32 mLoaded = 0;
  s32 mOriginX = 0, mOriginY = 0;
  s32 mCharWidth = 0, mLineHeight = 0;
  char mGrid[kDebugTextRows][kDebugTextColumns];
};

// The module-wide print buffers, each followed by a guard word that nothing writes.
struct DebugTextBuffers {
  char mPrint[kDebugPrintBytes];
  u32 mPrintGuard = kGuard;
  char mLabel[kDebugLabelBytes];
  u32 mLabelGuard = kGuard;
  static constexpr u32 kGuard = 0x5A5A5A5Au;
};
extern DebugTextBuffers gDebugTextBuffers;

DEBUGTEXTRENDER& TheDebugText();
