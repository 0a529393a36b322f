// Text layout: measuring, colon alignment, wrapping, clipping and the drop shadow.
#include <gtest/gtest.h>

#include <algorithm>

#include "frontend/fe_font.h"
#include "tests/frontend/fe_test_support.h"

namespace {

using fetest::MemoryFont;
using fetest::RecordingRenderer;
using fetest::Wide;

// The tests draw with a font held in memory into a renderer that records the quads, so the
// expected positions follow from its advances: 7 for A, 9 for W and 3 for the colon.
class FontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFETextColour(0x80112233);
    SetFEShadowColour(0x80000000);
  }
  // x of the text-colour glyphs of a code, in drawing order.
  std::vector<float> XsOf(char code) const {
    // A glyph is recorded twice, as its shadow and as itself, so the shadows are skipped;
    // otherwise a letter drawn once would be listed twice.
    std::vector<float> xs;
    for (const FEQuad& q : mRenderer.mQuads)
      if (q.mGlyph == static_cast<uint16_t>(code) && !q.mShadow) xs.push_back(q.mX[0]);
    return xs;
  }
  RecordingRenderer mRenderer;
  MemoryFont mFont;
};

TEST_F(FontTest, MeasureSumsTheAdvancesAndAMissingCharacterUsesTheFourthGlyph) {
  int32_t w = 0, h = 0;
  MeasureFEText(&mFont.mFont, Wide("AW:").data(), &w, &h);
  EXPECT_EQ(w, 7 + 9 + 3);
  EXPECT_EQ(h, 10);
  EXPECT_EQ(FEFontGlyph(&mFont.mFont, 0x2603), &mFont.mGlyphs[3]);
}

TEST_F(FontTest, EveryGlyphCastsAShadowOnePixelRightAndDown) {
  DrawFERun(&mFont.mFont, 10, 20, Wide("AB").data());
  ASSERT_EQ(mRenderer.mQuads.size(), 4u);
  const FEQuad& shadow = mRenderer.mQuads[0];
  const FEQuad& glyph = mRenderer.mQuads[1];
  EXPECT_TRUE(shadow.mShadow);
  EXPECT_FLOAT_EQ(shadow.mX[0], glyph.mX[0] + 1);
  EXPECT_FLOAT_EQ(shadow.mY[0], glyph.mY[0] + 1);
  EXPECT_EQ(shadow.mColour, 0x80000000u);
  EXPECT_EQ(glyph.mColour, 0x80112233u);
  EXPECT_FLOAT_EQ(mRenderer.mQuads[3].mX[0], 17.0f);
  EXPECT_EQ(mRenderer.Texts(), std::vector<std::string>{"AB"});
}

TEST_F(FontTest, ColonAlignmentPutsTheColonsOfEveryLineAtOneX) {
  // The literal is split after \x04 because a hex escape takes in every hex digit that follows it,
  // and A and B are hex digits. The "\x04Q" below needs no split.
  DrawFERun(&mFont.mFont, 200, 0,
            Wide("\x04"
                 "AB:1\nWWWW:2")
                .data());
  const std::vector<float> colons = XsOf(':');
  ASSERT_EQ(colons.size(), 2u);
  // The x passed in is where the colon goes, not where the line starts: "AB" is 14 wide and begins
  // at 186, "WWWW" is 36 wide and begins at 164.
  EXPECT_FLOAT_EQ(colons[0], 200.0f);
  EXPECT_FLOAT_EQ(colons[1], 200.0f);
  // A line without a colon starts after the width of ": ".
  mRenderer.Clear();
  DrawFERun(&mFont.mFont, 100, 0, Wide("\x04Q").data());
  EXPECT_FLOAT_EQ(XsOf('Q').at(0), 100.0f + 3 + 7);
}

TEST_F(FontTest, WrappingBreaksAtTheLastSpaceOrMidWordWithoutOne) {
  // Box 50 wide: "AAA BBB" is 49 wide, so "AAA BBB CC" breaks before "CC".
  const int32_t below = DrawFEWrapped(&mFont.mFont, 0, 0, 50, 0, Wide("AAA BBB CC").data(), 0);
  EXPECT_EQ(mRenderer.Texts(), (std::vector<std::string>{"AAA BBB", "CC"}));
  EXPECT_EQ(below, 22);
  mRenderer.Clear();
  DrawFEWrapped(&mFont.mFont, 0, 0, 30, 0, Wide("ABCDEFGH").data(), 0);
  // Four letters take 28 of the 30, a fifth would need 35, and there is no space to break at.
  EXPECT_EQ(mRenderer.Texts(), (std::vector<std::string>{"ABCD", "EFGH"}));
  mRenderer.Clear();
  DrawFEWrapped(&mFont.mFont, 10, 0, 100, 0, Wide("AB").data(), kFEWrapCentre);
  EXPECT_FLOAT_EQ(XsOf('A').at(0), 10.0f + (100 - 14) / 2);
  mRenderer.Clear();
  EXPECT_EQ(DrawFEWrapped(&mFont.mFont, 0, 5, 100, 0, Wide("A\nB\nC").data(), kFEWrapMeasureOnly), 5 + 33);
  EXPECT_TRUE(mRenderer.mQuads.empty());
}

TEST_F(FontTest, EdgeClippingCutsAndSkipsGlyphsAndStopsPastTheRightEdge) {
  DrawFERunEdgeClipped(&mFont.mFont, 512, 0, 0, 480, Wide("ABC").data());
  EXPECT_TRUE(mRenderer.mQuads.empty());
  DrawFERunEdgeClipped(&mFont.mFont, 0, 0, 100, 480, Wide("ABC").data());
  EXPECT_TRUE(mRenderer.mQuads.empty());
  // Here 10 is the left edge and 5 the bottom one. A covers 0 to 7 and falls wholly outside, while
  // B covers 7 to 14 and is cut to start at 10.
  DrawFERunEdgeClipped(&mFont.mFont, 0, 0, 10, 5, Wide("AB").data());
  const std::vector<float> bs = XsOf('B');
  ASSERT_EQ(bs.size(), 1u);
  EXPECT_FLOAT_EQ(bs[0], 10.0f);  // "B" at 7 cut at 10
  for (const FEQuad& q : mRenderer.mQuads) EXPECT_LE(q.mY[2], 5.0f);
}

TEST_F(FontTest, ARectangleClipMovesTheTexelsWithTheCut) {
  SetFEClipRect(3, 0, 100, 100);
  DrawFERunClipped(&mFont.mFont, 0, 0, Wide("A").data());
  ASSERT_EQ(mRenderer.mQuads.size(), 2u);
  const FEQuad& g = mRenderer.mQuads[1];
  EXPECT_FLOAT_EQ(g.mX[0], 3.0f);
  // Cutting 3 pixels off the left also moves the first texel by 3; without that the whole letter
  // would be squeezed into the narrower quad.
  EXPECT_FLOAT_EQ(g.mU[0], mFont.mGlyphs['A' - 32].mImageX + 3.0f);
  SetFEClipRect(0, 0, 512, 480);
}

TEST(FontSlots, LoadingStopsAtTheFirstFontThatFails) {
  fetest::AttachFETable("ENGLISH", 0);
  EXPECT_EQ(LoadFEFonts(false), 0);  // no font pack here
  // A failed load must leave no slot half filled, so every font pointer is checked and not just
  // the first.
  EXPECT_TRUE(std::all_of(std::begin(gFEFonts), std::end(gFEFonts), [](FEFont* f) { return f == nullptr; }));
  uint32_t palette[16];
  BuildFEFontPalette(palette);
  EXPECT_EQ(palette[0], 0u);
  EXPECT_EQ(palette[15], 0xF0F0F0F0u);
  fetest::DetachFETable();
}

}  // namespace
