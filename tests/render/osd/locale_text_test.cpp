// The localised text tables: expansion with parameters, the mark folding, the draw rules (lines,
// alignment, shadow, scale), the font paths by language, and refusal of bad tables.
#include <string>

#include "osd_fixture.h"
#include "tools/mkdisc/osd/sample_strings.h"

namespace osdtest {
namespace {

using mkdisc::Bytes;

// Copies up to the zero unit, so the buffer must be terminated. The result compares by content
// with a u"" literal, where raw pointers would compare by address.
std::u16string Wide(const uint16_t* s) {
  std::u16string r;
  for (; *s; ++s) r.push_back(static_cast<char16_t>(*s));
  return r;
}
// Both types are 16 bits wide. Literals live as long as the program, so the pointer stays valid
// however long a parameter slot keeps it.
const uint16_t* W(const char16_t* s) { return reinterpret_cast<const uint16_t*>(s); }

class LocaleText : public OsdFixture {};

TEST_F(LocaleText, ExpansionPlacesParametersAndClosesUpUnsetSlots) {
  // A string's place in this list is its id. A number in braces names the parameter slot, not the
  // order in the text.
  UseTable({"PLAIN", "{1}AB{2}", "A{5}B", "LAP {0} OF {1}"});
  uint16_t out[64];
  mText.GetString(out, 0, 64);
  EXPECT_EQ(Wide(out), u"PLAIN");
  SetTextParamWide(1, W(u"<"));
  SetTextParamWide(2, W(u">"));
  mText.GetString(out, 1, 64);
  EXPECT_EQ(Wide(out), u"<AB>");  // position 0 before the first unit, position L after the last
  mText.GetString(out, 2, 64);
  EXPECT_EQ(Wide(out), u"AB");  // slot 5 never set
  SetTextParamNumber(0, 3);
  // Replaces the "<" set earlier: a slot holds its last value across expansions until it is set
  // again.
  SetTextParamWide(1, W(u"5"));
  mText.GetString(out, 3, 64);
  EXPECT_EQ(Wide(out), u"LAP 3 OF 5");
}

TEST_F(LocaleText, ExpansionCutsToTheRoomAndStillReportsTheFullLength) {
  UseTable({"ABCDEFGH", "AB{0}CD"});
  uint16_t out[8] = {};
  // The room counts the terminator: 4 units hold "ABC" and the zero. The return value 8 is the
  // uncut length, so a caller can detect a cut by comparing it with the room.
  EXPECT_EQ(mText.mTableView.Expand(0, out, 4, &mText.mParams), 8);
  EXPECT_EQ(Wide(out), u"ABC");
  SetTextParamWide(0, W(u"xyz"));
  // The full text is "ABxyzCD", 7 units. Room 5 leaves 4 for text, so the cut falls inside the
  // parameter.
  EXPECT_EQ(mText.mTableView.Expand(1, out, 5, &mText.mParams), 7);
  EXPECT_EQ(Wide(out), u"ABxy");
  // An id at or beyond the count writes nothing.
  out[0] = 'Q';
  // "Q" is a marker: with two entries, id 2 is the first one out of range, and even the terminator
  // must not be written over it.
  out[1] = 0;
  mText.GetString(out, 2, 8);
  EXPECT_EQ(Wide(out), u"Q");
}

TEST_F(LocaleText, TypographicMarksFoldToWhatTheFontsHold) {
  UseTable({"A\u2013B\u301CC", "\u2018Q\u2019", "TM\u2122", "x\u9998zz\u99FBz"});
  uint16_t out[16];
  mText.GetString(out, 0, 16);
  EXPECT_EQ(Wide(out), u"A-B-C");
  mText.GetString(out, 1, 16);
  EXPECT_EQ(Wide(out), u"'Q'");
  mText.GetString(out, 2, 16);
  EXPECT_EQ(Wide(out), std::u16string(u"TM") + char16_t(0x99));
  // U+9998 and U+99FB each take the following unit with them: the first with its z becomes 0xE9 d,
  // the second with its z becomes 0xE9 r. The z between the pairs stays, so the length remains
  // six.
  mText.GetString(out, 3, 16);
  EXPECT_EQ(Wide(out), std::u16string(u"x") + char16_t(0xE9) + u"dz" + char16_t(0xE9) + u"r");
}

TEST_F(LocaleText, TwoNumbersShareOneBuffer) {
  UseTable({"{0}/{1}"});
  SetTextParamNumber(0, 3);
  // The slots refer to the buffer and hold no text of their own, so writing 22 also changes slot
  // 0. A string with two different numbers needs one of them passed as text, as "LAP 3 OF 5" does
  // above.
  SetTextParamNumber(1, 22);
  EXPECT_EQ(Wide(GetLocaleString(0)), u"22/22");
}

TEST_F(LocaleText, DrawAlignsCentresWithAnArithmeticHalfAndDrawsTheShadowFirst) {
  UseTable({"!", "AB"});
  DrawLocaleTextCentredPixels(0, &mFont, 100, 50, 0x80808080u, 0, 0);
  ASSERT_EQ(mRecorder.mTexts.size(), 1u);
  // The half is 7 >> 1 = 3, so an odd width leaves the spare pixel on the right.
  EXPECT_EQ(mRecorder.mTexts[0].x, 97.0f);  // width 7: 100 - 3
  mRecorder.Clear();
  DrawLocaleTextRightPixels(1, &mFont, 100, 50, 0x80808080u, 2, 0x50000000u);
  ASSERT_EQ(mRecorder.mTexts.size(), 2u);
  // The recorder keeps drawing order, so index 0 is the shadow and the text drawn after it covers
  // it where they overlap.
  EXPECT_EQ(mRecorder.mTexts[0].colour, 0x50000000u);
  EXPECT_EQ(mRecorder.mTexts[0].x, 86.0f);  // 100 - 16 + 2
  EXPECT_EQ(mRecorder.mTexts[0].y, 52.0f);
  EXPECT_EQ(mRecorder.mTexts[1].x, 84.0f);
  EXPECT_EQ(mRecorder.mTexts[1].text, "AB");
}

TEST_F(LocaleText, LinesStepByHalfTheirHeightTimesAScaleThatResets) {
  UseTable({"A\nB", "A\n\nB"});
  mText.mLineSpacing = 1.75f;
  DrawLocaleTextLeftPixels(0, &mFont, 10, 20, 0x80808080u, 0, 0);
  ASSERT_EQ(mRecorder.mTexts.size(), 2u);
  EXPECT_EQ(mRecorder.mTexts[1].text, "B");
  EXPECT_EQ(mRecorder.mTexts[1].y, 20.0f + 10.0f);  // (12 >> 1) x 1.75 = 10.5, truncated
  // The spacing serves one draw only; a caller that wants it for several strings must set it
  // before each.
  EXPECT_EQ(mText.mLineSpacing, 1.0f);
  mRecorder.Clear();
  DrawLocaleTextLeftPixels(1, &mFont, 10, 20, 0x80808080u, 0, 0);
  // The empty line is stepped over but not drawn: two steps of 12 >> 1 = 6 move B from 20 to 32,
  // and only two texts are recorded.
  ASSERT_EQ(mRecorder.mTexts.size(), 2u);
  EXPECT_EQ(mRecorder.mTexts[1].y, 32.0f);  // an empty line steps too
}

TEST_F(LocaleText, MissingTablesDrawTheBadTextMarkAndMeasureNothing) {
  mText.LoadTable("NOSUCH");
  EXPECT_EQ(mText.mpTable, nullptr);
  DrawLocaleTextLeftPixels(4, &mFont, 0, 0, 0x80808080u, 0, 0);
  ASSERT_EQ(mRecorder.mTexts.size(), 1u);
  EXPECT_EQ(mRecorder.mTexts[0].text, "ERR: Bad Text");
  // -7 is a marker: without a table the outputs are left as they were, so callers must initialise
  // them.
  float x0 = -7, y0 = -7, x1 = -7, y1 = -7;
  MeasureLocaleText(4, &mFont, &x0, &y0, &x1, &y1);
  EXPECT_EQ(x0, -7.0f);
  EXPECT_EQ(x1, -7.0f);
}

TEST_F(LocaleText, TablesThatFailTheirChecksAreRefusedWithAMessage) {
  // One entry whose text is "ABC" with slot 0 at position 2. The cases spoil single bytes of it:
  // the magic at 0, the count at 4, the record offset at 8, and the record from 12 with its slot
  // at +4 and position at +6.
  Bytes good = mkdisc::WriteStringTable({Entry("AB{0}C")});
  struct Case {
    const char* name;
    void (*spoil)(Bytes&);
    bool expectMessage;
  } cases[] = {
      {"wrong magic", [](Bytes& b) { b[0] = 'X'; }, false},
      {"count past the end", [](Bytes& b) { b[4] = 200; }, true},
      {"record offset outside", [](Bytes& b) { b[8] = 0xF0; }, true},
      {"slot 23", [](Bytes& b) { b[12 + 4] = 23; }, true},
      {"position past the text", [](Bytes& b) { b[12 + 6] = 9; }, true},
      {"cut short", [](Bytes& b) { b.resize(b.size() - 2); }, true},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    c.spoil(bad);
    WriteFile("locale/ENGLISH/BAD.str", bad);
    // Without this a message from an earlier case would satisfy the search. The wrong magic case,
    // refused silently, would then fail.
    mLog.clear();
    mText.LoadTable("BAD");
    EXPECT_FALSE(mText.mTableView.Valid()) << c.name;
    EXPECT_EQ(mLog.find("String table refused") != std::string::npos, c.expectMessage) << c.name << ": " << mLog;
    uint16_t out[8] = {'Q', 0};
    mText.GetString(out, 0, 8);
    EXPECT_EQ(Wide(out), u"Q") << c.name;
  }
}

TEST_F(LocaleText, FontPathsAndTableFoldersFollowTheLanguage) {
  EXPECT_STREQ(GetLocaleFontPath(0), "locale\\font\\western\\FUTURA28B.sfn");
  mText.mLanguage = eLOCALETEXT_LANG_JAPANESE;
  EXPECT_STREQ(GetLocaleFontPath(0), "locale\\font\\eastern\\HGGOTHICM22.sfn");
  EXPECT_STREQ(GetLocaleFontPath(5), "locale\\font\\eastern\\IMPACT15.sfn");
  // For language 6 the table is read from the ENGLISH folder, which the marker text "SIX" written
  // there proves.
  mText.mLanguage = 6;
  WriteFile("locale/ENGLISH/INGAME.str", mkdisc::WriteStringTable({Entry("SIX")}));
  mText.LoadTable("INGAME");
  EXPECT_EQ(Wide(GetLocaleString(0)), u"SIX");
}

// The disc's own tables read back through the program's reader, in a language with accents and
// one with parameters.
TEST_F(LocaleText, SampleTablesRoundTripThroughTheReader) {
  // Writes all four folders first, so the texts found below show that each load picked the folder
  // of its language.
  for (const char* folder : {"ENGLISH", "FRENCH", "GERMAN", "SWEDISH"}) {
    WriteFile(std::string("locale/") + folder + "/INGAME.str",
              mkdisc::WriteStringTable(mkdisc::SampleIngameTable(folder)));
  }
  // The folder is chosen when the table loads, so each change of language here is followed by
  // LoadTable.
  mText.mLanguage = eLOCALETEXT_LANG_FRENCH;
  mText.LoadTable("INGAME");
  ASSERT_TRUE(mText.mTableView.Valid());
  EXPECT_EQ(Wide(GetLocaleString(87)), u"TOUR");
  EXPECT_EQ(Wide(GetLocaleString(0)), u"CARTE GAGN\u00C9E");
  SetTextParamNumber(0, 12);
  EXPECT_EQ(Wide(GetLocaleString(126)), u"12 TOURS EFFECTU\u00C9S");
  mText.mLanguage = eLOCALETEXT_LANG_SWEDISH;
  mText.LoadTable("INGAME");
  EXPECT_EQ(Wide(GetLocaleString(106)), u"BR\u00C4NSLE");
  // The challenge pages' titles are the challenge menu's names: challenge 9 (the menu's race start)
  // and 12 (endurance).
  EXPECT_EQ(Wide(GetLocaleString(49)), u"START");
  mText.mLanguage = eLOCALETEXT_LANG_GERMAN;
  mText.LoadTable("INGAME");
  EXPECT_EQ(Wide(GetLocaleString(49)), u"RENNSTART");
  EXPECT_EQ(Wide(GetLocaleString(419)), u"LANGSTRECKE");
  // Every reason the challenge's result page can give is worded in every folder.
  for (int i = 0; i < kLocaleFolderCount; ++i)
    for (const int id : {308, 309, 47, 311, 312, 313, 382, 384, 46, 45, 44, 420})
      EXPECT_NE(mkdisc::SampleWordingFor(kLocaleFolderNames[i], id), "") << kLocaleFolderNames[i] << " " << id;
  // Every worded id of every folder parses.
  for (int i = 0; i < kLocaleFolderCount; ++i)
    for (int k = 0; k < mkdisc::kSampleIngameWordingCount; ++k) {
      // A fresh entry and error for each wording, so a failure prints its own message and not one
      // left by an earlier id.
      mkdisc::StringTableEntry e;
      std::string error;
      EXPECT_TRUE(mkdisc::ParseWording(
          mkdisc::SampleWordingFor(kLocaleFolderNames[i], mkdisc::kSampleIngameWording[k].mId), &e, &error))
          << error;
    }
}

}  // namespace
}  // namespace osdtest
