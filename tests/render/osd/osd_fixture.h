// OSD tests: the texture fixture of the engine tests (texture and material managers, a host folder
// served as "host0:"), a box font whose every printable glyph but '!' (7) advances 8 pixels on a
// 12-pixel line,
// a current text object with a table built by the disc tool's writer, and a recorder of what the
// OSD draws.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/data_log.h"
#include "render/osd/osd_draw.h"
#include "render/osd/text/locale_text.h"
#include "tests/render/engine/texture_fixture.h"
#include "tools/mkdisc/osd/string_table_writer.h"
#include "tools/mkdisc/render/font_writer.h"

namespace osdtest {

constexpr int kGlyphAdvance = 8;
constexpr int kLineHeight = 12;

inline mkdisc::FontContent BoxFont() {
  mkdisc::FontContent f;
  f.lineHeight = kLineHeight;
  f.imageWidth = 64;
  f.imageHeight = 16;
  f.pixels.assign(f.imageWidth * f.imageHeight / 2, 0x00);
  for (u16 c = 32; c < 256; ++c) {
    if (c > 126 && c < 160) continue;
    FontGlyph g = {};
    g.mCode = c;
    g.mWidth = 6;
    g.mHeight = 10;
    g.mAdvance = c == '!' ? 7 : kGlyphAdvance;  // one odd width for the centring rule
    f.glyphs.push_back(g);
  }
  return f;
}

struct DrawnText {
  const FONT* font;
  float x, y;
  uint32_t colour;
  std::string text;
};
struct DrawnShape {
  int16_t material;
  std::vector<PrimVertex> vertices;
  uint32_t sortKey;
};

class Recorder : public OSDDrawRecorder {
 public:
  void OnText(const FONT* font, float x, float y, uint32_t colour, const char* text) override {
    mTexts.push_back({font, x, y, colour, text});
  }
  void OnShape(int16_t material, const PrimVertex* v, int count, uint32_t sortKey) override {
    mShapes.push_back({material, std::vector<PrimVertex>(v, v + count), sortKey});
  }
  // The first text drawn in `colour` (any colour when 0) that equals `text`, or null.
  const DrawnText* Find(const std::string& text, uint32_t colour = 0) const {
    for (const DrawnText& t : mTexts)
      if (t.text == text && (colour == 0 || t.colour == colour)) return &t;
    return nullptr;
  }
  std::string All() const {
    std::string s;
    for (const DrawnText& t : mTexts) s += "[" + t.text + "]";
    return s;
  }
  void Clear() {
    mTexts.clear();
    mShapes.clear();
  }
  std::vector<DrawnText> mTexts;
  std::vector<DrawnShape> mShapes;
};

// Settings the panel and map tests set. The keys are registered once for the whole test program
// and never reset here, because other suites register keys of their own at start-up; each call
// registers again (a no-op for the same storage) in case a suite reset the store since.
struct PanelSettings {
  int32_t session = 5;
  uint8_t players = 1, round = 0, map = 3, split = 0, panels = 1, language = 0;
};
inline PanelSettings& Settings() {
  static PanelSettings s;
  gpDataLog->Register("SessionType", &s.session, DataLogType::State);
  gpDataLog->Register("PlayerCount", &s.players, DataLogType::UInt8);
  gpDataLog->Register("RoundNumber", &s.round, DataLogType::UInt8);
  gpDataLog->Register("MapDisplay", &s.map, DataLogType::UInt8);
  gpDataLog->Register("SplitScreenConfig", &s.split, DataLogType::UInt8);
  gpDataLog->Register("FIAPanels", &s.panels, DataLogType::UInt8);
  gpDataLog->Register("Language", &s.language, DataLogType::UInt8);
  return s;
}

inline mkdisc::StringTableEntry Entry(const std::string& wording) {
  mkdisc::StringTableEntry e;
  std::string error;
  EXPECT_TRUE(mkdisc::ParseWording(wording, &e, &error)) << error;
  return e;
}

class OsdFixture : public TextureFixture {
 public:
  void SetUp() override {
    TextureFixture::SetUp();
    WriteFile("box.sfn", mkdisc::WriteFont(BoxFont()));
    ASSERT_EQ(FONT::Load(&mFont, "box.sfn", 0, kOSDLayer + 1), 1);
    gpCurrentLocaleText = &mText;
    gpOSDDrawRecorder = &mRecorder;
  }
  void TearDown() override {
    gpOSDDrawRecorder = nullptr;
    gpCurrentLocaleText = nullptr;
    mText.UnloadTable();
    FONT::Destroy(&mFont, 0);
    TextureFixture::TearDown();
  }
  // Writes a table for the text object's language folder and loads it.
  void UseTable(const std::vector<std::string>& wording, const char* table = "INGAME") {
    std::vector<mkdisc::StringTableEntry> entries;
    for (const std::string& w : wording) entries.push_back(Entry(w));
    WriteFile(std::string("locale/") + kLocaleFolders[mText.mLanguage] + "/" + table + ".str",
              mkdisc::WriteStringTable(entries));
    mText.LoadTable(table);
  }

  FONT mFont;
  LOCALETEXT mText;
  Recorder mRecorder;
};

}  // namespace osdtest
