/*
 * Turns string ids into text on screen: a string table is loaded and checked for one language, a
 * string is expanded with its parameters, typographic units are folded to plainer ones, and the
 * result is measured or drawn line by line. The plain functions at the end pass their work to the
 * object in gpCurrentLocaleText; while that is null, drawing and measuring do nothing. Parameters
 * must be set before the draw or lookup that uses them, because the slots are read during the
 * expansion. The static buffers are shared between text objects, so a result must be used before
 * the next call that fills the same buffer.
 */
#include "render/osd/text/locale_text.h"

#include <cstdio>
#include <cstring>

#include "core/debug_output.h"
#include "render/engine/font.h"
#include "render/engine/gs_setup.h"
#include "render/osd/osd_draw.h"

// Indexed by language number. Indices 6, 7 and 9 have no language constant and read the English
// tables.
const char* const kLocaleFolders[kLocaleLanguageCount] = {"ENGLISH", "AMERICAN", "FRENCH",  "GERMAN",
                                                          "ITALIAN", "SPANISH",  "ENGLISH", "ENGLISH",
                                                          "SWEDISH", "ENGLISH",  "DUTCH",   "JAPANESE"};
const char* const kLocaleFolderNames[] = {"ENGLISH", "AMERICAN", "FRENCH", "GERMAN",  "ITALIAN",
                                          "SPANISH", "SWEDISH",  "DUTCH",  "JAPANESE"};
const int kLocaleFolderCount = static_cast<int>(sizeof kLocaleFolderNames / sizeof kLocaleFolderNames[0]);

const LocaleFontNames LocaleFont[kLocaleFontCount] = {
    {"FUTURA28B", "HGGOTHICM22"}, {"FUTURA18B", "HGGOTHICM16"}, {"FUTURA14B", "HGGOTHICM12"},
    {"IMPACT16", "HGGOTHICM16"},  {"IMPACT30", "HGGOTHICM22"},  {"IMPACT15", "IMPACT15"},
    {"COURIER10", "COURIER10"},
};

LOCALETEXT* gpCurrentLocaleText = nullptr;

namespace {

constexpr int kPathRoom = 128;
constexpr int kParamRoom = 64;
constexpr uint16_t kBadText[] = {'E', 'R', 'R', ':', ' ', 'B', 'a', 'd', ' ', 'T', 'e', 'x', 't', 0};

char gFontPath[kPathRoom];
// Kept apart from gExpansion, so a string from GetLocaleString can be a parameter of a later draw
// without being overwritten while that draw expands.
uint16_t gStringResult[kLocaleStringRoom];
uint16_t gNumberParam[kParamRoom];
uint16_t gStringParam[kParamRoom];
uint16_t gExpansion[kLocaleStringRoom];
uint16_t gLine[kLocaleStringRoom];

// Tables are read byte by byte, low byte first, so records need no alignment.
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t ReadU32(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24); }

// Copies n units, at most max(room, 0) of them.
void CopyClipped(uint16_t* out, const uint8_t* text, int32_t n, int32_t room) {
  // With n 5 and room 3 this copies 3 units. A negative room, which Expand reaches once its output
  // is full, copies none.
  const int32_t k = n < room ? n : (room > 0 ? room : 0);
  for (int32_t i = 0; i < k; ++i) out[i] = ReadU16(text + 2 * i);
}

// Extent as corners: the font reports position and size.
void Extent(FONT* font, const uint16_t* text, float* x0, float* y0, float* x1, float* y1) {
  float x = 0, y = 0, w = 0, h = 0;
  FONT::GetWideTextExtent(font, text, &x, &y, &w, &h);
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  *x0 = x;
  *y0 = y;
  *x1 = x + w;
  *y1 = y + h;
}

LocaleTextCommand Command(int32_t id, FONT* font, float x, float y, uint32_t flags, uint32_t colour, int32_t shadow,
                          uint32_t shadowColour) {
  // mpWide stays null here, so a draw by id without a table falls back to the bad-text message.
  LocaleTextCommand c{};
  c.mId = id;
  c.mX = x;
  c.mY = y;
  c.mFlags = flags;
  c.mColour = colour;
  c.mpFont = font;
  c.mShadowOffset = shadow;
  c.mShadowColour = shadowColour;
  return c;
}

// Takes the command by value because DrawText writes the expanded text's pointer into it.
void DrawCurrent(LocaleTextCommand c) {
  if (gpCurrentLocaleText) gpCurrentLocaleText->DrawText(&c);
}

float DisplayWidth() { return static_cast<float>(gScreenSpaceWidth); }
float DisplayHeight() { return static_cast<float>(gScreenSpaceHeight); }

}  // namespace

void CBFTextTable::Attach(const void* data, int32_t size) {
  // Cleared first, so refused data leaves an empty view instead of the previous table.
  mpData = nullptr;
  if (!data || size < 4 || std::memcmp(data, kStringTableMagic, 4) != 0) return;
  const char* why = nullptr;
  if (!ValidateStringTable(data, static_cast<size_t>(size), &why)) {
    DebugPrintf("String table refused: %s\n", why);
    return;
  }
  mpData = static_cast<const uint8_t*>(data);
}

uint32_t CBFTextTable::Count() const { return mpData ? ReadU32(mpData + 4) : 0u; }

// Alternates pieces of fixed text with parameters. For the text "LAP !" with a parameter at
// position 4 holding "12", it copies 4 units, inserts 2, copies the last 1 and returns 7.
int32_t CBFTextTable::Expand(int32_t id, uint16_t* output, int32_t room, CBFTextParameterTable* params) const {
  if (!mpData || id < 0 || static_cast<uint32_t>(id) >= Count() || room <= 0) return 0;
  // The offset table follows the table header, and its entries count from the start of the data. A
  // record holds the fixed text's length, the parameter count, one slot and position pair per
  // parameter, then the text.
  const uint8_t* record = mpData + ReadU32(mpData + sizeof(StringTableHeader) + 4u * static_cast<uint32_t>(id));
  const int32_t length = ReadU16(record), count = ReadU16(record + 2);
  const uint8_t* text = record + sizeof(StringRecordHeader) + 4 * count;
  uint16_t* out = output;
  // s counts the fixed text consumed and r the room left. r goes on falling below zero after the
  // output is full, which is how room - r still gives the unclipped length.
  int32_t s = 0, r = room;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t slot = ReadU16(record + 4 + 4 * i), position = ReadU16(record + 6 + 4 * i);
    const int32_t n = position - s;
    CopyClipped(out, text + 2 * s, n, r);
    out += n;
    s += n;
    r -= n;
    const int32_t got = params ? params->GetParameter(slot, out, r > 0 ? r : 0) : 0;
    out += got;
    r -= got;
  }
  CopyClipped(out, text + 2 * s, length - s, r);
  r -= length - s;
  // The terminator takes the last unit when the text fills the room or overflows it: 10 units into
  // a room of 8 keep 7 and return 10.
  if (r > 0)
    output[room - r] = 0;
  else
    output[room - 1] = 0;
  return room - r;
}

LOCALETEXT::~LOCALETEXT() {
  UnloadTable();
  mResource.Sync();
}

void LOCALETEXT::LoadTable(const char* name) {
  UnloadTable();
  // A language outside the table falls back to index 0, English.
  const int32_t language = mLanguage >= 0 && mLanguage < kLocaleLanguageCount ? mLanguage : 0;
  char path[kPathRoom];
  std::snprintf(path, sizeof path, "locale\\%s\\%s.str", kLocaleFolders[language], name ? name : "");
  const int32_t size = mResource.Open(path, "LOCALETEXT", name, 0);
  if (size <= 0 || !mResource.mpData) {
    mResource.Close();
    return;
  }
  // Set even if Attach refuses the data, because UnloadTable closes the resource only while this
  // is non-null. Ids then expand to nothing.
  mpTable = mResource.mpData;
  mTableView.Attach(mpTable, size);
}

void LOCALETEXT::UnloadTable() {
  if (mpTable) mResource.Close();
  mpTable = nullptr;
  mTableView.Detach();
}

void LOCALETEXT::GetString(uint16_t* output, int32_t id, int32_t room) {
  if (!mpTable || !output || room <= 0) return;
  mTableView.Expand(id, output, room, &mParams);
  // The folding works in place and unit for unit, so nothing has to be shifted.
  for (int32_t i = 0; i < room && output[i]; ++i) {
    uint16_t& u = output[i];
    const bool hasNext = i + 1 < room;
    switch (u) {
      case 0x2013:
      case 0x301C:
        u = 0x002D;
        break;
      case 0x2018:
      case 0x2019:
        u = 0x0027;
        break;
      case 0x2122:
        u = 0x0099;
        break;
      // These two units each stand for a pair of letters: 0x9998 becomes é and d, 0x99FB é and r.
      // The second letter goes into the following unit, so hasNext keeps the write inside the
      // room.
      case 0x9998:
      case 0x99FB:
        if (hasNext) output[i + 1] = u == 0x9998 ? 0x0064 : 0x0072;
        u = 0x00E9;
        break;
      default:
        break;
    }
  }
}

void LOCALETEXT::DrawText(LocaleTextCommand* command) {
  const uint16_t* text = command->mpWide;
  if (command->mId != -1 && mpTable) {
    // Expand writes nothing for an unknown id. Emptying the buffer first makes such an id draw as
    // empty text, not as the previous string.
    gExpansion[0] = 0;
    GetString(gExpansion, command->mId, kLocaleStringRoom);
    text = gExpansion;
    command->mpWide = gExpansion;
  }
  if (!text) text = kBadText;
  FONT* font = command->mpFont;
  if (font && font->mLoaded) {
    int32_t y = static_cast<int32_t>(command->mY);
    int32_t i = 0;
    float lastY1 = 0.0f;  // an empty line steps as far as the line before it
    for (;;) {
      int32_t n = 0;
      bool newline = false;
      for (; text[i]; ++i) {
        if (text[i] == '\n') {
          newline = true;
          ++i;
          break;
        }
        // Units past the line buffer are dropped, but the scan goes on to the newline so that the
        // next line starts in the right place.
        if (n < kLocaleStringRoom - 1) gLine[n++] = text[i];
      }
      gLine[n] = 0;
      float x0 = 0, y0 = 0, x1 = 0, y1 = lastY1;
      if (n > 0) Extent(font, gLine, &x0, &y0, &x1, &y1);
      lastY1 = y1;
      int32_t x = static_cast<int32_t>(command->mX);
      const int32_t width = static_cast<int32_t>(x1 - x0);
      if (command->mFlags & kTextCentred)
        x -= width >> 1;
      else if (command->mFlags & kTextRight)
        x -= width;
      if (n > 0) {
        // The shadow goes first so that the text covers it.
        if (command->mShadowOffset != 0)
          OSDDrawWideText(font, static_cast<float>(x + command->mShadowOffset),
                          static_cast<float>(y + command->mShadowOffset), command->mShadowColour, gLine);
        OSDDrawWideText(font, static_cast<float>(x), static_cast<float>(y), command->mColour, gLine);
      }
      // A newline at the very end of the text starts no further line.
      if (!newline || !text[i]) break;
      // The step is half the line's bottom extent times the spacing: a bottom of 40 gives 20 at
      // spacing 1.0 and 30 at 1.5. Empty lines before the first text step by 0.
      y += static_cast<int32_t>(static_cast<float>(static_cast<int32_t>(y1) >> 1) * mLineSpacing);
    }
  }
  // Also reached when the font is missing or not loaded, so a spacing set for a skipped draw does
  // not carry over to the next one.
  mLineSpacing = 1.0f;
}

// Leaves the four outputs untouched for id -1 or without a table, so callers should initialise
// them. The whole string is measured in one call, not split at newlines as in DrawText.
void LOCALETEXT::MeasureText(LocaleTextCommand* command, float* x0, float* y0, float* x1, float* y1) {
  if (command->mId == -1 || !mpTable) return;
  gExpansion[0] = 0;
  GetString(gExpansion, command->mId, kLocaleStringRoom);
  Extent(command->mpFont, gExpansion, x0, y0, x1, y1);
}

const char* GetLocaleFontPath(int32_t font) {
  // An index out of range uses the first font.
  if (font < 0 || font >= kLocaleFontCount) font = 0;
  const bool eastern = CurrentLocaleLanguage() == eLOCALETEXT_LANG_JAPANESE;
  std::snprintf(gFontPath, sizeof gFontPath, "locale\\font\\%s\\%s.sfn", eastern ? "eastern" : "western",
                eastern ? LocaleFont[font].mEastern : LocaleFont[font].mWestern);
  return gFontPath;
}

// If there is no text object, no table or no such id, the buffer keeps its earlier contents, which
// are empty before the first successful call.
const uint16_t* GetLocaleString(int32_t id) {
  if (gpCurrentLocaleText) gpCurrentLocaleText->GetString(gStringResult, id, kLocaleStringRoom);
  return gStringResult;
}

// Number parameters share one buffer and the slot keeps only a pointer to it, so a second number
// set before the draw changes the first one too.
void SetTextParamNumber(int32_t slot, int32_t value) {
  char digits[kParamRoom];
  std::snprintf(digits, sizeof digits, "%d", value);
  int32_t i = 0;
  for (; digits[i]; ++i) gNumberParam[i] = static_cast<uint8_t>(digits[i]);
  gNumberParam[i] = 0;
  SetTextParamWide(slot, gNumberParam);
}

// Keeps at most 63 characters; a null text gives an empty parameter. The buffer is shared between
// slots, as for numbers.
void SetTextParamString(int32_t slot, const char* text) {
  int32_t i = 0;
  // Each byte becomes one unit, read as a signed byte (as the original widening does).
  for (; text && text[i] && i < kParamRoom - 1; ++i)
    gStringParam[i] = static_cast<uint16_t>(static_cast<int16_t>(static_cast<signed char>(text[i])));
  gStringParam[i] = 0;
  SetTextParamWide(slot, gStringParam);
}

// Stores the pointer without copying, so the text must stay alive and unchanged until the
// expansion that reads it. A null pointer empties the slot.
void SetTextParamWide(int32_t slot, const uint16_t* text) {
  if (gpCurrentLocaleText && slot >= 0 && slot < kTextParamSlots) gpCurrentLocaleText->mParams.mpSlots[slot] = text;
}

// x and y are fractions of the display: x 0.5 on a display 640 wide is pixel 320. The Pixels
// variants take positions as they are.
void DrawLocaleTextLeft(int32_t id, FONT* font, uint32_t colour, int32_t shadow, uint32_t shadowColour, float x,
                        float y) {
  DrawCurrent(Command(id, font, x * DisplayWidth(), y * DisplayHeight(), kTextLeft, colour, shadow, shadowColour));
}
void DrawLocaleTextCentred(int32_t id, FONT* font, uint32_t colour, int32_t shadow, uint32_t shadowColour, float x,
                           float y) {
  DrawCurrent(Command(id, font, x * DisplayWidth(), y * DisplayHeight(), kTextCentred, colour, shadow, shadowColour));
}
void DrawLocaleTextRight(int32_t id, FONT* font, uint32_t colour, int32_t shadow, uint32_t shadowColour, float x,
                         float y) {
  DrawCurrent(Command(id, font, x * DisplayWidth(), y * DisplayHeight(), kTextRight, colour, shadow, shadowColour));
}
void DrawLocaleTextLeftPixels(int32_t id, FONT* font, int32_t x, int32_t y, uint32_t colour, int32_t shadow,
                              uint32_t shadowColour) {
  DrawCurrent(Command(id, font, static_cast<float>(x), static_cast<float>(y), kTextLeft, colour, shadow, shadowColour));
}
void DrawLocaleTextCentredPixels(int32_t id, FONT* font, int32_t x, int32_t y, uint32_t colour, int32_t shadow,
                                 uint32_t shadowColour) {
  DrawCurrent(
      Command(id, font, static_cast<float>(x), static_cast<float>(y), kTextCentred, colour, shadow, shadowColour));
}
void DrawLocaleTextRightPixels(int32_t id, FONT* font, int32_t x, int32_t y, uint32_t colour, int32_t shadow,
                               uint32_t shadowColour) {
  DrawCurrent(
      Command(id, font, static_cast<float>(x), static_cast<float>(y), kTextRight, colour, shadow, shadowColour));
}

void MeasureLocaleText(int32_t id, FONT* font, float* x0, float* y0, float* x1, float* y1) {
  LocaleTextCommand c = Command(id, font, 0, 0, 0, 0, 0, 0);
  if (gpCurrentLocaleText) gpCurrentLocaleText->MeasureText(&c, x0, y0, x1, y1);
}

int32_t CurrentLocaleLanguage() { return gpCurrentLocaleText ? gpCurrentLocaleText->mLanguage : 0; }
