// Localised text: a text object holds a language, one loaded string table and 23 parameter
// slots; it expands a string into a buffer and draws it with a FONT, line by line, left-aligned,
// centred or right-aligned, with an optional drop shadow.
//
// The game module owns the race's text object (the "INGAME" table) and makes it the current one
// at race Init; the render modules draw through the current one with the plain functions below
// and pick their fonts by its language. The frontend keeps a text object of its own ("FE").
//
// The expansion, line, number and string buffers are single static buffers: every operation is
// non-reentrant and a result is good until the next call. Main thread only.
#pragma once

#include <cstdint>

#include "core/resource.h"
#include "render/osd/text/string_table.h"

class FONT;

enum eLOCALETEXT_LANG : int32_t {
  eLOCALETEXT_LANG_ENGLISH = 0,
  eLOCALETEXT_LANG_AMERICAN = 1,
  eLOCALETEXT_LANG_FRENCH = 2,
  eLOCALETEXT_LANG_GERMAN = 3,
  eLOCALETEXT_LANG_ITALIAN = 4,
  eLOCALETEXT_LANG_SPANISH = 5,
  eLOCALETEXT_LANG_SWEDISH = 8,
  eLOCALETEXT_LANG_DUTCH = 10,
  eLOCALETEXT_LANG_JAPANESE = 11,  // the one eastern language: eastern fonts
};
constexpr int kLocaleLanguageCount = 12;
// The folder each language index reads its tables from.
extern const char* const kLocaleFolders[kLocaleLanguageCount];
// The language folders that exist (each once), for the disc writer.
extern const char* const kLocaleFolderNames[];
extern const int kLocaleFolderCount;

// Font files by locale font index: {western, eastern}.
constexpr int kLocaleFontCount = 7;
struct LocaleFontNames {
  const char* mWestern;
  const char* mEastern;
};
extern const LocaleFontNames LocaleFont[kLocaleFontCount];

constexpr int kLocaleStringRoom = 512;
constexpr int kFrontendStringRoom = 552;

class CBFTextParameterTable {
 public:
  // Copies at most `room` units of the slot's string (no terminator); returns its full length.
  virtual int32_t GetParameter(int32_t slot, uint16_t* output, int32_t room) = 0;

 protected:
  ~CBFTextParameterTable() = default;
};

template <int N>
class CLTMSPARAMTABLE : public CBFTextParameterTable {
 public:
  int32_t GetParameter(int32_t slot, uint16_t* output, int32_t room) override {
    if (slot < 0 || slot >= N || !mpSlots[slot]) return 0;
    int32_t length = 0;
    while (mpSlots[slot][length]) ++length;
    const int32_t n = length < room ? length : room;
    for (int32_t i = 0; i < n; ++i) output[i] = mpSlots[slot][i];
    return length;
  }
  const uint16_t* mpSlots[N] = {};
};

// The table as the text object sees it: the data when its magic matched, else null.
class CBFTextTable {
 public:
  void Attach(const void* data, int32_t size);
  void Detach() { mpData = nullptr; }
  bool Valid() const { return mpData != nullptr; }
  uint32_t Count() const;
  // Expands string `id` into `output` (room units with the terminator); returns the full length.
  // Writes nothing for a missing table or an id at or beyond the count.
  int32_t Expand(int32_t id, uint16_t* output, int32_t room, CBFTextParameterTable* params) const;

  const uint8_t* mpData = nullptr;
};

// The record the draw and measure operations take.
struct LocaleTextCommand {
  int32_t mId;  // -1: use mpWide
  float mX, mY;
  uint32_t mFlags;  // kTextLeft, kTextCentred, kTextRight
  uint32_t mColour;
  const uint16_t* mpWide;
  FONT* mpFont;
  int32_t mShadowOffset;  // 0: no shadow
  uint32_t mShadowColour;
};
constexpr uint32_t kTextLeft = 1, kTextCentred = 2, kTextRight = 4;

class LOCALETEXT {
 public:
  LOCALETEXT() = default;
  ~LOCALETEXT();
  LOCALETEXT(const LOCALETEXT&) = delete;
  LOCALETEXT& operator=(const LOCALETEXT&) = delete;

  // Loads "locale\<folder of the language>\<name>.str"; a missing file or a table that fails its
  // checks leaves no table (with a message for the latter).
  void LoadTable(const char* name);
  void UnloadTable();
  // Expands string `id` into output (room units), then folds the typographic marks the fonts do not
  // hold. With no table writes nothing.
  void GetString(uint16_t* output, int32_t id, int32_t room);
  void DrawText(LocaleTextCommand* command);
  void MeasureText(LocaleTextCommand* command, float* x0, float* y0, float* x1, float* y1);

  int32_t mLanguage = 0;  // first word: the language index
  cRESOURCE mResource;
  const void* mpTable = nullptr;
  float mLineSpacing = 1.0f;  // one draw call's scale; every draw puts it back to 1.0
  CBFTextTable mTableView;
  CLTMSPARAMTABLE<kTextParamSlots> mParams;
};

// The current text object, or null.
extern LOCALETEXT* gpCurrentLocaleText;

// Plain functions on the current text object (each needs it set).
const char* GetLocaleFontPath(int32_t font);
const uint16_t* GetLocaleString(int32_t id);
void SetTextParamNumber(int32_t slot, int32_t value);
void SetTextParamString(int32_t slot, const char* text);
void SetTextParamWide(int32_t slot, const uint16_t* text);
void DrawLocaleTextLeft(int32_t id, FONT* font, uint32_t colour, int32_t shadow, uint32_t shadowColour, float x,
                        float y);
void DrawLocaleTextCentred(int32_t id, FONT* font, uint32_t colour, int32_t shadow, uint32_t shadowColour, float x,
                           float y);
void DrawLocaleTextRight(int32_t id, FONT* font, uint32_t colour, int32_t shadow, uint32_t shadowColour, float x,
                         float y);
void DrawLocaleTextLeftPixels(int32_t id, FONT* font, int32_t x, int32_t y, uint32_t colour, int32_t shadow,
                              uint32_t shadowColour);
void DrawLocaleTextCentredPixels(int32_t id, FONT* font, int32_t x, int32_t y, uint32_t colour, int32_t shadow,
                                 uint32_t shadowColour);
void DrawLocaleTextRightPixels(int32_t id, FONT* font, int32_t x, int32_t y, uint32_t colour, int32_t shadow,
                               uint32_t shadowColour);
void MeasureLocaleText(int32_t id, FONT* font, float* x0, float* y0, float* x1, float* y1);
// The language of the current text object, 0 when there is none.
int32_t CurrentLocaleLanguage();
