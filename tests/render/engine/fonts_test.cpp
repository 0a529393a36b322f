/*
 * Checks bitmap fonts from file to screen: loading, measuring, drawing, refusal of damaged files,
 * colour ramps and the file writer. The fixture tests write a font built in memory to a file and
 * load it back through the engine, so writer and loader must agree on the format. Expected text
 * widths and positions follow from the advances in BoxFont: 7 for A, 9 for B, 10 for 0 and 3 for
 * the space.
 */
#include <string>
#include <vector>

#include "texture_fixture.h"
#include "tools/mkdisc/render/font_writer.h"

namespace {

// A small font: solid glyph boxes for '0', 'A', 'B' and a space whose advance differs from '0''s.
mkdisc::FontContent BoxFont(u16 imageWidth = 32, u16 imageHeight = 16) {
  mkdisc::FontContent f;
  f.lineHeight = 12;
  f.imageWidth = imageWidth;
  f.imageHeight = imageHeight;
  // Two pixels share a byte, so the default 32 x 16 image takes 256 bytes.
  f.pixels.assign(imageWidth * imageHeight / 2, 0x00);  // index 0: full ink everywhere
  auto glyph = [](u16 code, u16 x, s8 advance) {
    FontGlyph g = {};
    g.mCode = code;
    g.mWidth = code == ' ' ? 1 : 5;
    g.mHeight = 8;
    g.mImageX = x;
    g.mAdvance = advance;
    return g;
  };
  // Listed by ascending code (32, 48, 65, 66), the order the writer test below expects of a glyph
  // table. Image positions 8 apart keep the 5-wide boxes from touching.
  f.glyphs = {glyph(' ', 24, 3), glyph('0', 16, 10), glyph('A', 0, 7), glyph('B', 8, 9)};
  return f;
}

class Fonts : public TextureFixture {
 public:
  bool LoadFont(FONT& font, const mkdisc::FontContent& content, const char* path = "f.sfn") {
    WriteFile(path, mkdisc::WriteFont(content));
    // The last argument, 30, is the layer the font's material must end up with.
    return FONT::Load(&font, path, 0, 30) == 1;
  }
};

TEST_F(Fonts, LoadRoundsTheTextureUpToPowersOfTwo) {
  FONT font;
  ASSERT_TRUE(LoadFont(font, BoxFont(100, 50)));
  EXPECT_EQ(font.mTextureWidth, 128);
  EXPECT_EQ(font.mTextureHeight, 64);
  EXPECT_EQ(font.mLineHeight, 12);
  ASSERT_NE(font.mpTexture, nullptr);
  EXPECT_EQ(font.mpTexture->Psm(), tex_psm::k4);
  const EngineMaterial* m = EngineMaterialManager::GetRecord(font.mMaterial);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->mLayer, 30);
  EXPECT_EQ(m->BlendMode(), 2u);
  EXPECT_TRUE(m->mTest & mat_test::kAlphaTest);
  EXPECT_EQ((m->mTest >> mat_test::kZMethodShift) & 3, 1u);
}

TEST_F(Fonts, ExtentsFollowTheAdvancesAndTheSpaceRule) {
  FONT font;
  ASSERT_TRUE(LoadFont(font, BoxFont()));
  f32 x, y, w, h;
  FONT::GetTextExtent(&font, "A B", &x, &y, &w, &h);
  // A: (0,0)-(7,12); space: (17,12)-(27,24) with the advance of "0"; B: (17,0)-(26,12).
  EXPECT_FLOAT_EQ(x, 0.0f);
  EXPECT_FLOAT_EQ(y, 0.0f);
  EXPECT_FLOAT_EQ(w, 27.0f);
  EXPECT_FLOAT_EQ(h, 24.0f);
  // The width is then just the two advances, 7 + 9 = 16.
  FONT::GetTextExtent(&font, "AZB", &x, &y, &w, &h);  // Z is not in the font: ignored
  EXPECT_FLOAT_EQ(w, 16.0f);
  // With no glyph the starting bounds stay as they were, minimum 100000 and maximum -100000, so
  // the size comes out as -200000. A negative size therefore means nothing was measured.
  FONT::GetTextExtent(&font, "", &x, &y, &w, &h);
  EXPECT_FLOAT_EQ(x, 100000.0f);
  EXPECT_FLOAT_EQ(y, 100000.0f);
  EXPECT_FLOAT_EQ(w, -200000.0f);
  EXPECT_FLOAT_EQ(h, -200000.0f);
  const u16 block[] = {'A', '\n', 'B', 'B', 0};
  FONT::GetWideTextBlockExtent(&font, block, &x, &y, &w, &h);
  // The wider line sets the width, BB at 9 + 9 = 18 against 7 for A, and two lines of 12 give the
  // height.
  EXPECT_FLOAT_EQ(w, 18.0f);
  EXPECT_FLOAT_EQ(h, 24.0f);
  f32 e[4];
  FONT::GetGlyphExtents(&font, e);
  // These match the narrowest glyph, the space at 1 texel, and the widest at 5, as fractions of
  // the 32-texel texture.
  EXPECT_FLOAT_EQ(e[0], 1.0f / 32.0f);
  EXPECT_FLOAT_EQ(e[1], 5.0f / 32.0f);
}

TEST_F(Fonts, SpaceAdvancesByTheZeroGlyphWhenDrawn) {
  FONT font;
  ASSERT_TRUE(LoadFont(font, BoxFont()));
  Scene::BeginFrame();
  const s32 c = Scene::AddContext(0, 0, 512, 512, 0x16, 0, 0, 0x30, 0, 0);
  Scene::SetCurrentContext(c);
  EXPECT_EQ(FONT::DrawText(&font, 100, 100, 0x80808080u, nullptr, "A B", nullptr, 0), 0);
  EXPECT_EQ(Scene::State().mUseFlags[font.mMaterial], 0) << "count 0 draws nothing";
  // A count of -1 draws the whole string.
  FONT::DrawText(&font, 100, 100, 0x80808080u, nullptr, "A B", nullptr, -1);
  // Copied by value before the frame closes, so the readback uses the page and width this frame
  // was drawn with.
  const SceneContext pass = Scene::State().mContexts[c];
  Scene::EndFrame(1);
  Scene::WaitIdle();
  auto ink = [&](u32 x, u32 y) {
    return (gs::GsInstance().Memory().ReadPixel(gs::psm::kCt32, pass.mFramePage * 32u, pass.mFrameWidthUnits, x, y) &
            0xFF) > 0x40;
  };
  // With its own advance of 3 the space would put B at 110 instead of 117, and the next two probes
  // would both fail. Row 104 is inside the 8-high boxes.
  EXPECT_TRUE(ink(102, 104));   // A from 100
  EXPECT_FALSE(ink(110, 104));  // the gap
  EXPECT_TRUE(ink(119, 104));   // B from 100 + 7 + 10
  EXPECT_FALSE(ink(125, 104));
}

TEST_F(Fonts, MalformedFilesAreRefused) {
  const mkdisc::Bytes good = mkdisc::WriteFont(BoxFont());
  struct Case {
    const char* name;
    size_t offset;
    u8 value;
    size_t cut;
  };
  // A case with cut 0 overwrites one byte; otherwise the file is shortened and offset and value
  // are not used.
  const Case cases[] = {{"table", 0x15, 0xF0, 0}, {"count", 0x0B, 0x7F, 0}, {"image", 0x1D, 0x7F, 0},
                        {"short", 0, 0, 20},      {"pixels", 0, 0, 60},     {"glyph", 32 + 2, 200, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mkdisc::Bytes bytes = good;
    // The two cuts differ in meaning: 20 keeps only the first 20 bytes, while 60 drops the last
    // 60.
    if (c.cut) bytes.resize(bytes.size() > c.cut ? (c.cut == 60 ? bytes.size() - c.cut : c.cut) : 0);
    if (!c.cut) bytes[c.offset] = c.value;
    WriteFile(std::string(c.name) + ".sfn", bytes);
    mLog.clear();
    FONT font;
    EXPECT_EQ(FONT::Load(&font, (std::string(c.name) + ".sfn").c_str(), 0, 1), 0);
    EXPECT_NE(mLog.find("FONT::Load : ERROR"), std::string::npos) << mLog;
    // A font that failed to load can still be passed to the draw call, which returns 0.
    EXPECT_EQ(FONT::DrawTextColoured(&font, 0, 0, 0, "A", -1), 0);
  }
  FONT missing;
  mLog.clear();
  EXPECT_EQ(FONT::Load(&missing, "none.sfn", 0, 1), 0);
  EXPECT_NE(mLog.find("FONT::Warning failed to Open resource (none.sfn)"), std::string::npos);
}

TEST(FontRamps, PlainOutlineAndTwoPart) {
  u32 ramp[16];
  FontBuildRamp(0, ramp);
  EXPECT_EQ(ramp[0], 0xFFFFFFFFu);
  EXPECT_EQ(ramp[15], 0x00FFFFFFu);
  // The top byte is alpha, here 17 for each step short of index 15: (15 - 5) x 17 = 170.
  EXPECT_EQ(ramp[5] >> 24, 170u);
  // Index 0 changes meaning with the flags: full ink in the plain ramp, fully transparent in the
  // other two.
  FontBuildRamp(kFontFlagOutline, ramp);
  EXPECT_EQ(ramp[0], 0u);
  EXPECT_EQ(ramp[1], 0x00FFFFFFu);
  EXPECT_EQ(ramp[9], 0xFFFFFFFFu);
  EXPECT_EQ(ramp[14], 0u);
  FontBuildRamp(kFontFlagTwoPart, ramp);
  EXPECT_EQ(ramp[0], 0u);
  EXPECT_EQ(ramp[8], 0x00FFFFFFu);
  EXPECT_EQ(ramp[15], 0xFFFFFFFFu);
}

TEST(FontWriter, RasterisedFontsRoundTripThroughTheGlyphLookup) {
  mkdisc::FontContent content;
  std::string error;
  ASSERT_TRUE(mkdisc::RasteriseFont(mkdisc::kMonoFontPath, 10, content, error)) << error;
  const mkdisc::Bytes bytes = mkdisc::WriteFont(content);
  FontFileHeader h;
  std::memcpy(&h, bytes.data(), sizeof h);
  EXPECT_EQ(h.mGlyphCount, content.glyphs.size());
  EXPECT_GT(h.mGlyphCount, 150);
  const auto* table = reinterpret_cast<const FontGlyph*>(bytes.data() + h.mGlyphTableOffset);
  // Strictly ascending codes also rule out duplicates.
  for (u32 i = 1; i < h.mGlyphCount; ++i) EXPECT_LT(table[i - 1].mCode, table[i].mCode);
  // This holds only if the font has every code from 32 up to '0'. BoxFont does not: its '0' is at
  // index 1, not 16.
  EXPECT_EQ(table['0' - 32].mCode, '0');  // the direct index hits for ASCII
}

}  // namespace
