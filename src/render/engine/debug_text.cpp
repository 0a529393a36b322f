/*
 * Holds a character grid that callers print into and redraws its non-blank rows in the debug font,
 * and draws single labels at projected 3D points. Init loads the font and centres the grid on the
 * screen. Print only changes the grid, whose text stays until it is overwritten or cleared, and
 * Draw reads it back. DrawText bypasses the grid and submits its label at once.
 */
#include "render/engine/debug_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/debug_output.h"
#include "render/engine/gs_setup.h"
#include "render/engine/scene.h"

DebugTextBuffers gDebugTextBuffers;

namespace {

constexpr s32 kDebugFontValue = -1, kDebugFontLayer = 63;

// printf into a fixed buffer; gives the length the whole text wanted (negative on a format error).
int FormatInto(char* buffer, int size, const char* format, va_list args) {
  return std::vsnprintf(buffer, static_cast<size_t>(size), format, args);
}

// The remainder takes the sign of the dividend, so negatives are shifted up: row -1 of 25 becomes
// 24, the last row.
s32 Wrap(s32 value, s32 size) {
  const s32 r = value % size;
  return r < 0 ? r + size : r;
}

}  // namespace

DEBUGTEXTRENDER::DEBUGTEXTRENDER() { Clear(); }

void DEBUGTEXTRENDER::Clear() { std::memset(mGrid, ' ', sizeof(mGrid)); }

void DEBUGTEXTRENDER::Init(const char* fontPath) {
  mLoaded = FONT::Load(&mFont, fontPath, kDebugFontValue, kDebugFontLayer);
  if (mLoaded) {
    f32 x, y, w, h;
    FONT::GetTextExtent(&mFont, "M", &x, &y, &w, &h);
    mCharWidth = static_cast<s32>(w);
    mLineHeight = static_cast<s32>(h);
    mOriginX = (gScreenSpaceWidth - kDebugTextColumns * mCharWidth) / 2;
    mOriginY = (gScreenSpaceHeight - kDebugTextRows * mLineHeight) / 2;
  }
  Clear();
}

s32 DEBUGTEXTRENDER::Print(s32 column, s32 row, const char* format, ...) {
  char* buffer = gDebugTextBuffers.mPrint;
  va_list args;
  va_start(args, format);
  const int wanted = FormatInto(buffer, kDebugPrintBytes, format, args);
  va_end(args);
  if (wanted < 0) return 0;
  // vsnprintf reports the uncut length, while the buffer holds at most 1449 characters and a
  // terminator.
  const s32 length = wanted < kDebugPrintBytes ? wanted : kDebugPrintBytes - 1;
  s32 c = Wrap(column, kDebugTextColumns), r = Wrap(row, kDebugTextRows);
  const s32 room = (kDebugTextRows - r) * kDebugTextColumns - c;
  s32 placed = 0, cells = 0;
  for (s32 i = 0; i < length && r < kDebugTextRows && cells < room; ++i) {
    const char ch = buffer[i];
    if (ch == '\n') {
      // A newline blanks the rest of its row, erasing older text there; at column 0 it clears the
      // whole row.
      while (c < kDebugTextColumns) {
        mGrid[r][c++] = ' ';
        ++cells;
      }
    } else {
      mGrid[r][c++] = ch;
      ++cells;
    }
    ++placed;
    if (c >= kDebugTextColumns) {
      c = 0;
      ++r;
    }
  }
  // Comparing with the uncut length makes a cut by the buffer report 0, just like a cut by the
  // grid's end.
  return placed == wanted ? 1 : 0;
}

s32 DEBUGTEXTRENDER::DrawText(const f32 position[4], const f32 matrix[4][4], const char* format, ...) {
  char* buffer = gDebugTextBuffers.mLabel;
  va_list args;
  va_start(args, format);
  const int wanted = FormatInto(buffer, kDebugLabelBytes, format, args);
  va_end(args);
  if (wanted < 0) return 0;
  if (wanted > kDebugLabelBytes - 1) {
    const s32 excess = wanted - (kDebugLabelBytes - 1);
    DebugPrintf("DEBUGTEXTRENDER::DrawText(): print buffer overflow (%d bytes), crash imminent!\n", excess);
    buffer[0] = '\0';
    return excess;
  }
  if (!mLoaded || !matrix || !position) return 0;
  f32 p[4] = {position[0], position[1], position[2], 1.0f};
  Scene::ProjectToScreen(matrix, p);
  // Written as a negated range test so that a NaN depth is rejected too.
  if (!(p[2] > -1.0f && p[2] < 1.0f)) return 0;
  f32 x, y, w, h;
  FONT::GetTextExtent(&mFont, buffer, &x, &y, &w, &h);
  FONT::DrawTextColoured(&mFont, p[0] - w / 2.0f, p[1] - h / 2.0f, kDebugTextColour, buffer, -1);
  return 0;
}

void DEBUGTEXTRENDER::Draw() {
  if (!mLoaded) return;
  for (s32 r = 0; r < kDebugTextRows; ++r) {
    bool any = false;
    for (s32 c = 0; c < kDebugTextColumns && !any; ++c) any = mGrid[r][c] != ' ';
    if (!any) continue;
    // Rows have no terminator, so the column count is what stops the text at the row's end.
    FONT::DrawTextColoured(&mFont, static_cast<f32>(mOriginX), static_cast<f32>(mOriginY + r * mLineHeight),
                           kDebugTextColour, mGrid[r], kDebugTextColumns);
  }
}

DEBUGTEXTRENDER& TheDebugText() {
  static DEBUGTEXTRENDER text;
  return text;
}
