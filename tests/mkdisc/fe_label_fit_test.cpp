// The option screens show labels in one column and their values in a second one a fixed distance
// to the right, both in the menus' list font. Every label of those screens, in every language of
// the sample texts, ends before its value column starts.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tools/mkdisc/frontend/fe_strings.h"
#include "tools/mkdisc/render/font_writer.h"
#include "tools/mkdisc/render/sample_graphics.h"

namespace {

// The sum of the glyph advances of a UTF-8 text whose characters are all Latin-1, as the
// frontend measures a text.
int Width(const std::vector<FontGlyph>& glyphs, const std::string& utf8) {
  std::map<u16, int> advance;
  for (const FontGlyph& g : glyphs) advance[g.mCode] = g.mAdvance;
  int width = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    u16 code = static_cast<unsigned char>(utf8[i]);
    if (code >= 0xC0 && i + 1 < utf8.size()) code = static_cast<u16>((code & 0x1F) << 6 | (utf8[++i] & 0x3F));
    width += advance.count(code) ? advance[code] : 0;
  }
  return width;
}

const mkdisc::SampleWording* Find(int id) {
  for (const std::vector<mkdisc::SampleWording>* block :
       {&mkdisc::SampleFEOptionsWording(), &mkdisc::SampleFERaceSetupWording()})
    for (const mkdisc::SampleWording& w : *block)
      if (w.mId == id) return &w;
  for (int i = 0; i < mkdisc::kSampleFEWordingCount; ++i)
    if (mkdisc::kSampleFEWording[i].mId == id) return &mkdisc::kSampleFEWording[i];
  return nullptr;
}

struct Screen {
  const char* name;
  int labelX, valueX;
  std::vector<int> labels;
};

TEST(SampleMenuLabels, EveryOptionLabelEndsBeforeItsValueColumn) {
  const mkdisc::SampleFont* list = nullptr;
  for (int i = 0; i < mkdisc::kSampleFontCount; ++i)
    if (std::string(mkdisc::kSampleFonts[i].path) == "Fonts/English/Impact22.sfn") list = &mkdisc::kSampleFonts[i];
  ASSERT_NE(list, nullptr);
  mkdisc::FontContent font;
  std::string error;
  ASSERT_TRUE(mkdisc::RasteriseFont(list->ttf, list->pixelSize, font, error)) << error;
  constexpr int kGap = 8;  // room between a label's end and its value
  const Screen screens[] = {
      {"audio options", 120, 296, {336, 337, 338, 339}},
      {"display options", 120, 300, {633, 343, 344, 345, 346}},
      {"controller buttons", 120, 330, {360, 357, 366}},
  };
  for (const Screen& s : screens)
    for (int id : s.labels) {
      const mkdisc::SampleWording* w = Find(id);
      ASSERT_NE(w, nullptr) << s.name << " text " << id;
      for (int l = 0; l < mkdisc::kWordingLanguages; ++l) {
        const std::string text = mkdisc::WordingInLanguage(*w, l);
        EXPECT_LE(s.labelX + Width(font.glyphs, text) + kGap, s.valueX)
            << s.name << ": \"" << text << "\" (" << id << ", language " << l << ", " << Width(font.glyphs, text)
            << " px)";
      }
    }
}

}  // namespace
