// Exact pixels of the rasterizer and the pixel pipeline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "tests/platform/gs/gs_test_util.h"

using namespace gs_test;

namespace {

// Draws small scenes through register writes and compares pixels, depths and counters with values
// worked out by hand or by a simpler second calculation. A test usually calls SetupFrame first,
// changes the registers it is about, and then sends vertices, because the state has to be in place
// when a vertex completes a primitive. Later tests feed one stream to two instances, with drawing
// on and off or with one and several threads, and compare what is left. The constants here are the
// primitive types shared by many of the tests.
const u64 kSprite = MakePrim(PrimType::kSprite, false, false, false, false, false, false, false);
// The fifth argument turns on blending; without it the ALPHA register has no effect on the colour.
const u64 kSpriteBlend = MakePrim(PrimType::kSprite, false, false, false, true, false, false, false);
// The second argument selects Gouraud shading, so colours are interpolated instead of taken from
// the last vertex.
const u64 kGouraudStrip = MakePrim(PrimType::kTriangleStrip, true, false, false, false, false, false, false);

}  // namespace

TEST(GsDraw, FlatSpriteCoversItsHalfOpenRectangle) {
  Gs g;
  SetupFrame(g);
  // The fill gives the pixels outside the sprite a known value, and the count of one primitive
  // below shows that it is not counted as a draw.
  FillFrame(g, 0x11111111u);
  // Two vertices: the colour of the second is the sprite's.
  Draw(g, kSprite, {{2, 3, 0, Rgba(1, 2, 3, 4)}, {10, 7, 0, Rgba(200, 100, 50, 0x80)}});
  for (u32 y = 0; y < 64; ++y)
    for (u32 x = 0; x < 64; ++x) {
      bool inside = x >= 2 && x < 10 && y >= 3 && y < 7;
      ASSERT_EQ(Frame32(g, x, y), inside ? Rgba(200, 100, 50, 0x80) : 0x11111111u) << x << "," << y;
    }
  EXPECT_EQ(g.PrimitivesDrawn(), 1u);
  // Eight columns by four rows, 2 to 9 and 3 to 6.
  EXPECT_EQ(g.PixelsWritten(), 32u);
}

TEST(GsDraw, SpriteWithCornersSwappedCoversTheSamePixels) {
  Gs g;
  SetupFrame(g);
  // The lower right corner comes first. The colour still follows the order of the vertices and not
  // their position, so the second one decides it.
  Draw(g, kSprite, {{10.5, 7.25, 0, 0}, {2.5, 3.25, 0, Rgba(9, 9, 9, 9)}});
  // x in [2.5, 10.5) covers 3..10; y in [3.25, 7.25) covers 4..7.
  for (u32 y = 0; y < 12; ++y)
    for (u32 x = 0; x < 12; ++x)
      ASSERT_EQ(Frame32(g, x, y), (x >= 3 && x <= 10 && y >= 4 && y <= 7) ? Rgba(9, 9, 9, 9) : 0u) << x << "," << y;
}

TEST(GsDraw, GouraudStripInterpolatesAtPixelCentres) {
  Gs g;
  SetupFrame(g);
  // Left edge red 0, right edge red 128; top blue 0, bottom blue 64; an 8x4 pixel quad as a strip
  // from -0.5 to 7.5 (coordinates are unsigned, so the offset moves the origin).
  g.WriteRegister(reg::kXyoffset1, MakeXyoffset(1000 * 16, 1000 * 16));
  Draw(g, kGouraudStrip,
       {{999.5, 999.5, 0, Rgba(0, 64, 0, 0x80)},
        {999.5, 1003.5, 0, Rgba(0, 64, 64, 0x80)},
        {1007.5, 999.5, 0, Rgba(128, 64, 0, 0x80)},
        {1007.5, 1003.5, 0, Rgba(128, 64, 64, 0x80)}});
  for (u32 y = 0; y < 6; ++y)
    for (u32 x = 0; x < 10; ++x) {
      // A pixel centre lies half a pixel in from the edge at -0.5, so red is 128 * (x + 0.5) / 8 =
      // 16x + 8 and blue is 64 * (y + 0.5) / 4 = 16y + 8. Pixel (3,2) thus has red 56 and blue 40.
      u32 expected = (x < 8 && y < 4) ? Rgba(16 * x + 8, 64, 16 * y + 8, 0x80) : 0u;
      ASSERT_EQ(Frame32(g, x, y), expected) << x << "," << y;
    }
  EXPECT_EQ(g.PrimitivesDrawn(), 2u);
}

TEST(GsDraw, FlatTriangleTakesTheLastVertexColourAndTheTopLeftRule) {
  Gs g;
  SetupFrame(g);
  const u64 tri = MakePrim(PrimType::kTriangle, false, false, false, false, false, false, false);
  // Two triangles sharing the diagonal of a 4x4 square: every pixel drawn exactly once.
  Draw(g, tri, {{0, 0, 0, Rgba(1, 0, 0, 0)}, {4, 0, 0, Rgba(2, 0, 0, 0)}, {0, 4, 0, Rgba(10, 0, 0, 0)}});
  Draw(g, tri, {{4, 0, 0, 0}, {4, 4, 0, 0}, {0, 4, 0, Rgba(20, 0, 0, 0)}});
  // The first triangle takes the 10 pixels with x + y < 4 and the second the other 6. A pixel
  // drawn twice or missed along the diagonal would change the sum.
  EXPECT_EQ(g.PixelsWritten(), 16u);
  for (u32 y = 0; y < 5; ++y)
    for (u32 x = 0; x < 5; ++x) {
      u32 expected = 0;
      // Pixels exactly on the diagonal, such as (2,2), lie on the right edge of the first triangle
      // and the left edge of the second, so the top-left rule gives them to the second.
      if (x < 4 && y < 4) expected = (x + y < 4) ? Rgba(10, 0, 0, 0) : Rgba(20, 0, 0, 0);
      ASSERT_EQ(Frame32(g, x, y), expected) << x << "," << y;
    }
}

TEST(GsDraw, TriangleFanSharesItsFirstVertex) {
  Gs g;
  SetupFrame(g);
  const u64 fan = MakePrim(PrimType::kTriangleFan, false, false, false, false, false, false, false);
  // The second triangle is made of vertices 0, 2 and 3. Taken as a strip it would use 1, 2 and 3
  // and miss pixel (1,6), which is checked below.
  Draw(g, fan, {{0, 0, 0, 0}, {8, 0, 0, 0}, {8, 8, 0, Rgba(5, 0, 0, 0)}, {0, 8, 0, Rgba(6, 0, 0, 0)}});
  EXPECT_EQ(g.PrimitivesDrawn(), 2u);
  EXPECT_EQ(g.PixelsWritten(), 64u);
  EXPECT_EQ(Frame32(g, 6, 1), Rgba(5, 0, 0, 0));
  EXPECT_EQ(Frame32(g, 1, 6), Rgba(6, 0, 0, 0));
}

TEST(GsDraw, XyzThreeQueuesWithoutDrawing) {
  Gs g;
  SetupFrame(g);
  g.WriteRegister(reg::kPrim, MakePrim(PrimType::kTriangleStrip, false, false, false, false, false, false, false));
  g.WriteRegister(reg::kRgbaq, MakeRgbaq(7, 7, 7, 7));
  g.WriteRegister(reg::kXyz2, MakeXyz(Fx(0), Fx(0), 0));
  g.WriteRegister(reg::kXyz2, MakeXyz(Fx(0), Fx(8), 0));
  g.WriteRegister(reg::kXyz3, MakeXyz(Fx(8), Fx(0), 0));  // completes a triangle, but no kick
  EXPECT_EQ(g.PrimitivesDrawn(), 0u);
  g.WriteRegister(reg::kXyz2, MakeXyz(Fx(8), Fx(8), 0));  // the strip goes on from the queued vertex
  EXPECT_EQ(g.PrimitivesDrawn(), 1u);
  // Pixel (6,6) belongs to the second triangle and (1,1) to the first, whose kick was left out.
  EXPECT_EQ(Frame32(g, 6, 6), Rgba(7, 7, 7, 7));
  EXPECT_EQ(Frame32(g, 1, 1), 0u);
}

TEST(GsDraw, LinesAndPoints) {
  Gs g;
  SetupFrame(g);
  Draw(g, MakePrim(PrimType::kLine, false, false, false, false, false, false, false),
       {{0, 2, 0, 0}, {8, 2, 0, Rgba(3, 3, 3, 3)}});
  // The end point at x = 8 is not drawn, so the line covers 0 to 7.
  for (u32 x = 0; x < 10; ++x) EXPECT_EQ(Frame32(g, x, 2), x < 8 ? Rgba(3, 3, 3, 3) : 0u) << x;
  // A point goes to the nearest pixel: 5.4 becomes 5 and 9.6 becomes 10.
  Draw(g, MakePrim(PrimType::kPoint, false, false, false, false, false, false, false),
       {{5.4, 9.6, 0, Rgba(4, 4, 4, 4)}});
  EXPECT_EQ(Frame32(g, 5, 10), Rgba(4, 4, 4, 4));
}

// One depth comparison against a stored depth of 1000. The flag says whether the second sprite
// replaces both the colour and the depth.
struct ZCase {
  DepthTest ztst;
  u32 zNew;
  bool drawn;
};

class GsZTest : public testing::TestWithParam<ZCase> {};

TEST_P(GsZTest, SecondSpriteAgainstDepthThousand) {
  const ZCase c = GetParam();
  Gs g;
  SetupFrame(g);
  // Drawn before the tested method is set, so the stored depth is 1000 in each case.
  Draw(g, kSprite, {{0, 0, 0, 0}, {4, 4, 1000, Rgba(255, 0, 0, 0x80)}});
  g.WriteRegister(reg::kTest1, MakeTest(false, AlphaTest::kAlways, 0, AlphaFail::kKeep, false, false, true, c.ztst));
  Draw(g, kSprite, {{0, 0, 0, 0}, {4, 4, c.zNew, Rgba(0, 255, 0, 0x80)}});
  EXPECT_EQ(Frame32(g, 1, 1), c.drawn ? Rgba(0, 255, 0, 0x80) : Rgba(255, 0, 0, 0x80));
  // A pixel that fails the depth test must leave the depth as it was, and one that passes stores
  // its own, even a smaller one as in the ALWAYS case with 10.
  EXPECT_EQ(Z32(g, 1, 1), c.drawn ? c.zNew : 1000u);
}

// The values sit just below, at and just above 1000, which tells GEQUAL from GREATER. NEVER gets a
// larger depth that the other methods would pass.
INSTANTIATE_TEST_SUITE_P(Methods, GsZTest,
                         testing::Values(ZCase{DepthTest::kNever, 2000, false}, ZCase{DepthTest::kAlways, 10, true},
                                         ZCase{DepthTest::kGequal, 999, false}, ZCase{DepthTest::kGequal, 1000, true},
                                         ZCase{DepthTest::kGequal, 1001, true}, ZCase{DepthTest::kGreater, 1000, false},
                                         ZCase{DepthTest::kGreater, 1001, true}));

TEST(GsDraw, ZGequalOcclusionOfAFarSpriteBehindANearOne) {
  Gs g;
  SetupFrame(g);
  g.WriteRegister(reg::kTest1,
                  MakeTest(false, AlphaTest::kAlways, 0, AlphaFail::kKeep, false, false, true, DepthTest::kGequal));
  // Larger depth values are nearer here, so GEQUAL keeps the first sprite in the overlap of pixels
  // 4 to 7. Elsewhere the stored depth is 0 and the far sprite passes with 100.
  Draw(g, kSprite, {{0, 0, 0, 0}, {8, 8, 500, Rgba(255, 0, 0, 0x80)}});    // near
  Draw(g, kSprite, {{4, 4, 0, 0}, {12, 12, 100, Rgba(0, 0, 255, 0x80)}});  // far, overlapping
  for (u32 y = 0; y < 14; ++y)
    for (u32 x = 0; x < 14; ++x) {
      u32 expected = 0;
      if (x < 8 && y < 8)
        expected = Rgba(255, 0, 0, 0x80);
      else if (x >= 4 && x < 12 && y >= 4 && y < 12)
        expected = Rgba(0, 0, 255, 0x80);
      ASSERT_EQ(Frame32(g, x, y), expected) << x << "," << y;
    }
}

TEST(GsDraw, ZWriteMaskKeepsTheDepthBuffer) {
  Gs g;
  SetupFrame(g);
  // The last argument masks depth writes. The colour must still be written, so the mask has to act
  // on the store alone and not reject the pixel.
  g.WriteRegister(reg::kZbuf1, MakeZbuf(64, psm::kZ32, true));
  Draw(g, kSprite, {{0, 0, 0, 0}, {2, 2, 1234, Rgba(1, 1, 1, 1)}});
  EXPECT_EQ(Frame32(g, 0, 0), Rgba(1, 1, 1, 1));
  EXPECT_EQ(Z32(g, 0, 0), 0u);
}

TEST(GsDraw, SixteenBitDepthClampsLargeValues) {
  Gs g;
  SetupFrame(g);
  g.WriteRegister(reg::kZbuf1, MakeZbuf(64, psm::kZ16, false));
  Draw(g, kSprite, {{0, 0, 0, 0}, {2, 2, 0x123456, Rgba(1, 1, 1, 1)}});
  // Cutting off the high bits would leave 0x3456; clamping gives 0xFFFF. The buffer address is
  // given in pages to ZBUF and in blocks to ReadPixel, with 32 blocks to a page.
  EXPECT_EQ(g.Memory().ReadPixel(psm::kZ16, 64 * 32, 1, 0, 0), 0xFFFFu);
}

// Every selector combination of (A - B) * C >> 7 + D over a known background.
TEST(GsBlend, EveryEquationOverAKnownBackground) {
  const s32 cs[3] = {100, 150, 250}, cd[3] = {200, 100, 50};
  // A factor of 128 stands for 1.0, so these are 0.75, 0.5 and 0.375. They differ from one another
  // so that a wrong choice of C shows in the result.
  const s32 as = 0x60, ad = 0x40, fix = 0x30;
  for (u32 clamp = 0; clamp < 2; ++clamp)
    for (u32 a = 0; a < 3; ++a)
      for (u32 b = 0; b < 3; ++b)
        for (u32 c = 0; c < 3; ++c)
          for (u32 d = 0; d < 3; ++d) {
            SCOPED_TRACE(testing::Message() << "A" << a << " B" << b << " C" << c << " D" << d << " clamp " << clamp);
            // A fresh instance for each combination keeps an earlier blend from changing the known
            // background.
            Gs g;
            SetupFrame(g);
            g.WriteRegister(reg::kColclamp, clamp);
            FillFrame(g, Rgba(cd[0], cd[1], cd[2], ad));
            g.WriteRegister(reg::kAlpha1,
                            MakeAlpha(BlendColour(a), BlendColour(b), BlendAlpha(c), BlendColour(d), fix));
            Draw(g, kSpriteBlend, {{0, 0, 0, 0}, {2, 2, 0, Rgba(cs[0], cs[1], cs[2], as)}});
            // The equation applies to the three colours; the alpha written is the source alpha,
            // whatever the selectors are.
            u32 expected = u32(as) << 24;
            for (int ch = 0; ch < 3; ++ch) {
              // Selector 0 is the source colour, 1 the frame colour and 2 zero.
              auto pick = [&](u32 sel) { return sel == 0 ? cs[ch] : sel == 1 ? cd[ch] : 0; };
              s32 factor = c == 0 ? as : c == 1 ? ad : fix;
              // The shift rounds towards minus infinity, so the model needs floor and not integer
              // division. In the first channel, source minus frame with the fixed factor is (100 -
              // 200) * 48 / 128 = -37.5, which becomes -38; adding the frame's 200 gives 162.
              s32 v = s32(std::floor(double((pick(a) - pick(b)) * factor) / 128.0)) + pick(d);
              // Without clamping the result wraps to eight bits. In the third channel, source
              // times source alpha plus source is 187 + 250 = 437, which clamps to 255 or wraps to
              // 181.
              v = clamp ? std::clamp(v, 0, 255) : (v & 0xFF);
              expected |= u32(v) << (8 * ch);
            }
            ASSERT_EQ(Frame32(g, 1, 1), expected);
            // Pixel (2,2) is just outside the 2x2 sprite and shows that the background was not
            // touched there.
            ASSERT_EQ(Frame32(g, 2, 2), Rgba(cd[0], cd[1], cd[2], ad));
          }
}

TEST(GsBlend, FrameMaskKeepsMaskedBits) {
  Gs g;
  SetupFrame(g);
  FillFrame(g, 0xAABBCCDDu);
  // Set bits in the mask keep the old frame bits, so AA and CC stay while 22 and 44 are written.
  g.WriteRegister(reg::kFrame1, MakeFrame(0, 1, psm::kCt32, 0xFF00FF00u));
  Draw(g, kSprite, {{0, 0, 0, 0}, {1, 1, 0, 0x11223344u}});
  EXPECT_EQ(Frame32(g, 0, 0), 0xAA22CC44u);
}

TEST(GsBlend, SixteenBitFrameStoresFiveBitsAndTheAlphaBit) {
  Gs g;
  SetupFrame(g, 64, 64, psm::kCt16);
  Draw(g, kSprite, {{0, 0, 0, 0}, {1, 1, 0, Rgba(0xFF, 0x80, 0x08, 0x80)}});
  // Each colour loses its three low bits: 0xFF becomes 0x1F, 0x80 becomes 0x10 and 0x08 becomes 1.
  // The top bit of the alpha goes to bit 15, for 0x861F in total.
  EXPECT_EQ(g.Memory().ReadPixel(psm::kCt16, 0, 1, 0, 0), 0x1Fu | (0x10u << 5) | (0x01u << 10) | 0x8000u);
}

// What a pixel that fails the alpha test may still update, with the frame and depth expected for
// that mode.
struct AlphaFailCase {
  AlphaFail afail;
  u32 frame;  // expected frame after a failing pixel over 0x10203040 (alpha 0x10)
  u32 z;      // expected depth (new 700 over 0)
};

class GsAlphaFail : public testing::TestWithParam<AlphaFailCase> {};

TEST_P(GsAlphaFail, FailingPixelUpdatesOnlyTheChosenBuffers) {
  const AlphaFailCase c = GetParam();
  Gs g;
  SetupFrame(g);
  FillFrame(g, 0x10203040u);
  // GEQUAL 0x40: alpha 0x20 fails.
  g.WriteRegister(reg::kTest1,
                  MakeTest(true, AlphaTest::kGequal, 0x40, c.afail, false, false, true, DepthTest::kAlways));
  // The depth test passes everything here, so whatever is not updated was held back by the alpha
  // test.
  Draw(g, kSprite, {{0, 0, 0, 0}, {2, 2, 700, Rgba(0xAA, 0xBB, 0xCC, 0x20)}});
  EXPECT_EQ(Frame32(g, 0, 0), c.frame);
  EXPECT_EQ(Z32(g, 0, 0), c.z);
}

// The modes differ in which buffer is left alone. RGB_ONLY writes the three colours but keeps the
// frame's alpha of 0x10 and the old depth.
INSTANTIATE_TEST_SUITE_P(Modes, GsAlphaFail,
                         testing::Values(AlphaFailCase{AlphaFail::kKeep, 0x10203040u, 0},
                                         AlphaFailCase{AlphaFail::kFrameOnly, Rgba(0xAA, 0xBB, 0xCC, 0x20), 0},
                                         AlphaFailCase{AlphaFail::kZOnly, 0x10203040u, 700},
                                         AlphaFailCase{AlphaFail::kRgbOnly, Rgba(0xAA, 0xBB, 0xCC, 0x10), 0}));

TEST(GsAlphaTest, EveryMethod) {
  // Three outcomes describe a method completely, since it depends on how the alpha compares with
  // the reference and on nothing else.
  struct Case {
    AlphaTest atst;
    bool less, equal, greater;  // passes for alpha below, at and above the reference
  } cases[] = {{AlphaTest::kNever, false, false, false},  {AlphaTest::kAlways, true, true, true},
               {AlphaTest::kLess, true, false, false},    {AlphaTest::kLequal, true, true, false},
               {AlphaTest::kEqual, false, true, false},   {AlphaTest::kGequal, false, true, true},
               {AlphaTest::kGreater, false, false, true}, {AlphaTest::kNotequal, true, false, true}};
  for (const Case& c : cases) {
    // The reference is 0x40, so these are one below, equal and one above.
    const u32 alphas[3] = {0x3F, 0x40, 0x41};
    const bool expect[3] = {c.less, c.equal, c.greater};
    for (int i = 0; i < 3; ++i) {
      // A new frame holds 0 and the colour drawn is not 0, so a nonzero pixel means that the test
      // passed.
      Gs g;
      SetupFrame(g);
      g.WriteRegister(reg::kTest1,
                      MakeTest(true, c.atst, 0x40, AlphaFail::kKeep, false, false, true, DepthTest::kAlways));
      Draw(g, kSprite, {{0, 0, 0, 0}, {1, 1, 0, Rgba(1, 2, 3, alphas[i])}});
      EXPECT_EQ(Frame32(g, 0, 0) != 0, expect[i]) << "method " << int(c.atst) << " alpha " << alphas[i];
    }
  }
}

TEST(GsDestinationAlpha, DrawsOnlyWhereTheFrameAlphaBitMatches) {
  for (u32 datm = 0; datm < 2; ++datm) {
    Gs g;
    SetupFrame(g);
    // Left half alpha bit set, right half clear.
    for (u32 y = 0; y < 4; ++y)
      for (u32 x = 0; x < 8; ++x) g.Memory().WritePixel(psm::kCt32, 0, 1, x, y, x < 4 ? 0x80000000u : 0x7F000000u);
    // The fifth argument turns the destination alpha test on and the sixth is the bit value it
    // wants. The 0x7F in the right half has every alpha bit set but the top one, so a test for
    // nonzero alpha would fail here.
    g.WriteRegister(reg::kTest1, MakeTest(false, AlphaTest::kAlways, 0, AlphaFail::kKeep, true, datm != 0, true,
                                          DepthTest::kAlways));
    Draw(g, kSprite, {{0, 0, 0, 0}, {8, 4, 0, Rgba(9, 9, 9, 0x80)}});
    for (u32 y = 0; y < 4; ++y)
      for (u32 x = 0; x < 8; ++x) {
        bool setBit = x < 4;
        // With datm 1 the left half is drawn, with datm 0 the right half; the other half must keep
        // its old value.
        bool drawn = setBit == (datm != 0);
        ASSERT_EQ(Frame32(g, x, y), drawn ? Rgba(9, 9, 9, 0x80) : (setBit ? 0x80000000u : 0x7F000000u))
            << "datm " << datm << " at " << x << "," << y;
      }
  }
}

TEST(GsDraw, ScissorAndXyoffset) {
  Gs g;
  SetupFrame(g);
  // The usual 2048 origin: window pixel 0 is coordinate 2048 - 32 with a 64-pixel frame.
  g.WriteRegister(reg::kXyoffset1, MakeXyoffset((2048 - 32) * 16, (2048 - 32) * 16));
  // Scissor bounds are inclusive, unlike sprite edges: columns 10 to 19 and rows 5 to 8 are drawn,
  // although the sprite covers the whole frame.
  g.WriteRegister(reg::kScissor1, MakeScissor(10, 19, 5, 8));
  Draw(g, kSprite, {{2048 - 32, 2048 - 32, 0, 0}, {2048 + 32, 2048 + 32, 0, Rgba(1, 1, 1, 1)}});
  for (u32 y = 0; y < 64; ++y)
    for (u32 x = 0; x < 64; ++x)
      ASSERT_EQ(Frame32(g, x, y), (x >= 10 && x <= 19 && y >= 5 && y <= 8) ? Rgba(1, 1, 1, 1) : 0u) << x << "," << y;
  // A sprite placed by the offset alone.
  Gs h;
  SetupFrame(h);
  h.WriteRegister(reg::kXyoffset1, MakeXyoffset(100 * 16, 200 * 16));
  // Less the offset of 100 and 200, the corners are (3,4) and (5,5), which leaves two pixels in
  // row 4.
  Draw(h, kSprite, {{103, 204, 0, 0}, {105, 205, 0, Rgba(2, 2, 2, 2)}});
  for (u32 y = 0; y < 8; ++y)
    for (u32 x = 0; x < 8; ++x)
      ASSERT_EQ(Frame32(h, x, y), (x >= 3 && x < 5 && y == 4) ? Rgba(2, 2, 2, 2) : 0u) << x << "," << y;
}

TEST(GsDraw, SecondContextAndPrmode) {
  Gs g;
  SetupFrame(g);
  // Context 2 draws into a frame at page 8.
  g.WriteRegister(reg::kFrame2, MakeFrame(8, 1, psm::kCt32, 0));
  // The second context has its own depth, scissor and test registers, so they are set here as
  // well. Depth writes are masked because both contexts name the same depth buffer.
  g.WriteRegister(reg::kZbuf2, MakeZbuf(64, psm::kZ32, true));
  g.WriteRegister(reg::kScissor2, MakeScissor(0, 63, 0, 63));
  g.WriteRegister(reg::kTest2,
                  MakeTest(false, AlphaTest::kAlways, 0, AlphaFail::kKeep, false, false, true, DepthTest::kAlways));
  // The last argument selects context 2.
  Draw(g, MakePrim(PrimType::kSprite, false, false, false, false, false, false, true),
       {{0, 0, 0, 0}, {1, 1, 0, 0x01020304u}});
  // Page 8 is block 8 * 32 = 256, and the first context's frame at page 0 has to stay empty.
  EXPECT_EQ(g.Memory().ReadPixel(psm::kCt32, 8 * 32, 1, 0, 0), 0x01020304u);
  EXPECT_EQ(Frame32(g, 0, 0), 0u);
  // With PRMODECONT 0 the context bit comes from PRMODE.
  g.WriteRegister(reg::kPrmodecont, 0);
  g.WriteRegister(reg::kPrmode, MakePrim(PrimType::kPoint, false, false, false, false, false, false, false));
  // PRIM asks for context 2, but the pixel must land in the frame of context 1, as PRMODE says.
  // The type still comes from PRIM: a sprite is drawn although PRMODE was built with the point
  // type.
  Draw(g, MakePrim(PrimType::kSprite, false, false, false, false, false, false, true),
       {{0, 0, 0, 0}, {1, 1, 0, 0x0A0B0C0Du}});
  EXPECT_EQ(Frame32(g, 0, 0), 0x0A0B0C0Du);
}

TEST(GsEvents, FinishSignalAndVsyncAreLatchedUntilCleared) {
  Gs g;
  struct Seen {
    u64 events = 0;
  } seen;
  // The handler has no captures so that it can be passed as a plain function pointer, and it
  // reaches the test's state through the user pointer. It gathers the events with OR, so bits once
  // seen stay.
  g.SetEventHandler([](u64 e, void* user) { static_cast<Seen*>(user)->events |= e; }, &seen);
  // A set bit masks an event. Clearing bit 9 leaves 0x7D00, which lets FINISH through and holds
  // the others back.
  g.WritePrivileged(priv::kImr, 0x7F00 & ~(1u << 9));  // FINISH unmasked
  g.WriteRegister(reg::kFinish, 0);
  EXPECT_TRUE(g.ReadPrivileged(priv::kCsr) & csr::kFinish);
  EXPECT_EQ(seen.events, csr::kFinish);
  // The low half is the id and the high half the mask of the bits to change, so the 16 low bits
  // become 0x1234. The event is latched in CSR even though it is masked and does not reach the
  // handler.
  g.WriteRegister(reg::kSignal, 0x0000FFFF00001234ull);
  EXPECT_TRUE(g.ReadPrivileged(priv::kCsr) & csr::kSignal);
  EXPECT_EQ(g.ReadPrivileged(priv::kSiglblid) & 0xFFFFFFFFu, 0x1234u);
  EXPECT_EQ(seen.events, csr::kFinish);  // SIGNAL stays masked
  // Read before VSync because the field bit flips there; the test checks the change and assumes no
  // starting value.
  u64 field = g.ReadPrivileged(priv::kCsr) & csr::kField;
  g.VSync();
  EXPECT_TRUE(g.ReadPrivileged(priv::kCsr) & csr::kVsint);
  EXPECT_NE(g.ReadPrivileged(priv::kCsr) & csr::kField, field);
  // Writing a one to CSR clears that latched event. SIGNAL is left out of the value and must
  // survive.
  g.WritePrivileged(priv::kCsr, csr::kFinish | csr::kVsint);
  EXPECT_FALSE(g.ReadPrivileged(priv::kCsr) & (csr::kFinish | csr::kVsint));
  EXPECT_TRUE(g.ReadPrivileged(priv::kCsr) & csr::kSignal);
}

TEST(GsPrivileged, DisplayRegistersKeepTheirValues) {
  Gs g;
  g.WritePrivileged(priv::kPmode, 0x8023);
  // The registers are checked through ReadPrivileged and through the Privileged() structure, so
  // both views must show what was written.
  g.WritePrivileged(priv::kDispfb1, MakeDispfb(0, 8, 0, 0, 0));
  g.WritePrivileged(priv::kDisplay1, MakeDisplay(668, 50, 4, 0, 2559, 511));
  g.WritePrivileged(priv::kBgcolor, 0x00FF00);
  EXPECT_EQ(g.ReadPrivileged(priv::kPmode), 0x8023u);
  EXPECT_EQ(g.Privileged().dispfb1, MakeDispfb(0, 8, 0, 0, 0));
  EXPECT_EQ(g.Privileged().display1, MakeDisplay(668, 50, 4, 0, 2559, 511));
  EXPECT_EQ(g.ReadPrivileged(priv::kBgcolor), 0x00FF00u);
}

// Coverage of random triangles against a direct point-in-triangle test with the top-left rule,
// and shared edges covered exactly once (counted with additive blending).
TEST(GsDraw, TriangleCoverageMatchesTheTopLeftRule) {
  u32 seed = 99;
  auto next = [&]() {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short periods, so they are shifted out.
    return (seed >> 8) & 0xFFFF;
  };
  const u64 tri = MakePrim(PrimType::kTriangle, false, false, false, false, false, false, false);
  for (int n = 0; n < 300; ++n) {
    Gs g;
    SetupFrame(g);
    s64 X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
      // Coordinates are kept in sixteenths of a pixel, from 8 to just under 48 pixels, so the test
      // can work in exact integers.
      X[i] = s64(next() % (40 * 16)) + 8 * 16;  // 12.4, inside the frame
      Y[i] = s64(next() % (40 * 16)) + 8 * 16;
    }
    // Edges that are horizontal or vertical are where the top-left rule decides most, and random
    // points would seldom give them.
    if (n % 3 == 0) Y[1] = Y[0];  // horizontal edges
    if (n % 5 == 0) X[2] = X[0];  // vertical edges
    // Dividing by 16.0 is exact in binary, so the drawn vertices are the same points the integer
    // test uses. The last vertex has the one nonzero colour, which marks the covered pixels.
    Draw(g, tri,
         {{X[0] / 16.0, Y[0] / 16.0, 0, 0}, {X[1] / 16.0, Y[1] / 16.0, 0, 0}, {X[2] / 16.0, Y[2] / 16.0, 0, 0xFF}});
    // Twice the signed area. Its sign is the winding, and zero means that the triangle is flat and
    // must cover nothing.
    s64 area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    int o[3] = {0, 1, 2};
    // Swapping two vertices gives one winding to all triangles, so a point inside has positive
    // edge values whichever way the triangle was drawn.
    if (area < 0) std::swap(o[1], o[2]);
    for (u32 py = 0; py < 64; ++py)
      for (u32 px = 0; px < 64; ++px) {
        bool inside = area != 0;
        for (int e = 0; e < 3 && inside; ++e) {
          s64 ax = X[o[(e + 1) % 3]], ay = Y[o[(e + 1) % 3]], bx = X[o[(e + 2) % 3]], by = Y[o[(e + 2) % 3]];
          // The cross product of the edge with the vector to the pixel: positive inside, zero
          // exactly on the edge. The pixel is scaled by 16 to match the vertices.
          s64 v = (bx - ax) * (s64(py) * 16 - ay) - (by - ay) * (s64(px) * 16 - ax);
          // With y pointing down and this winding, an edge that goes up is a left edge, and a
          // horizontal one that goes right is a top edge. Pixels lying exactly on those two kinds
          // belong to the triangle.
          bool topLeft = (by - ay) < 0 || ((by - ay) == 0 && (bx - ax) > 0);
          inside = v > 0 || (v == 0 && topLeft);
        }
        ASSERT_EQ(Frame32(g, px, py) != 0, inside) << "triangle " << n << " pixel " << px << "," << py;
      }
  }
  // A quad split along its diagonal in both orders: every pixel exactly once.
  Gs g;
  SetupFrame(g);
  g.WriteRegister(reg::kAlpha1, MakeAlpha(BlendColour::kSource, BlendColour::kZero, BlendAlpha::kFix,
                                          BlendColour::kDest, 0x80));  // Cs * 1 + Cd
  const u64 blendTri = MakePrim(PrimType::kTriangle, false, false, false, true, false, false, false);
  // Both triangles have the edge from (30.75, 5) to (10.5, 27.25) and add 1 to red. A pixel that
  // both of them covered would hold 2.
  Draw(g, blendTri, {{3.25, 2.5, 0, 0}, {30.75, 5.0, 0, 0}, {10.5, 27.25, 0, Rgba(1, 0, 0, 0)}});
  Draw(g, blendTri, {{30.75, 5.0, 0, 0}, {33.0, 31.5, 0, 0}, {10.5, 27.25, 0, Rgba(1, 0, 0, 0)}});
  for (u32 py = 0; py < 64; ++py)
    for (u32 px = 0; px < 64; ++px) ASSERT_LE(Frame32(g, px, py) & 0xFF, 1u) << px << "," << py;
}

// With drawing off the GS drops kicked primitives and nothing else: a GS fed the same stream with
// drawing on ends with the same registers, events, SIGNAL/LABEL ids and transferred pixels. The
// first read-back of local memory says it reads undrawn memory and turns drawing on.
TEST(GsDrawingOff, KeepsRegistersEventsAndTransfersAndDrawsAgainAfterAReadBack) {
  Gs on, off;
  off.SetDrawingEnabled(false);
  // Counting the calls as well as the bits shows an event that was reported twice or left out,
  // which the OR alone would hide.
  struct Seen {
    u64 events = 0;
    int calls = 0;
  } seenOn, seenOff;
  auto note = [](u64 e, void* user) {
    static_cast<Seen*>(user)->events |= e;
    ++static_cast<Seen*>(user)->calls;
  };
  on.SetEventHandler(note, &seenOn);
  off.SetEventHandler(note, &seenOff);
  std::vector<u32> texels(16 * 8);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = u32(i * 0x01020305u);
  for (Gs* g : {&on, &off}) {
    // Nothing is masked, so the events raised below can reach the handlers and be compared.
    g->WritePrivileged(priv::kImr, 0);
    SetupFrame(*g);
    Draw(*g, kSprite, {{0, 0, 0, 0}, {64, 64, 0, Rgba(10, 20, 30, 0x80)}});
    Draw(*g, kGouraudStrip, {{1, 1, 5, Rgba(1, 2, 3, 4)}, {30, 2, 5, Rgba(5, 6, 7, 8)}, {3, 40, 5, 0xFFFFFFFFu}});
    // The upload goes to block 128, beyond the 64x64 frame at block 0, so the area compared later
    // holds transferred pixels and no drawn ones.
    Upload32(*g, 128, 1, 4, 4, 16, 8, texels);
    // Local to local: the uploaded rectangle copied beside itself.
    g->WriteRegister(reg::kBitbltbuf, MakeBitbltbuf(128, 1, psm::kCt32, 128, 1, psm::kCt32));
    g->WriteRegister(reg::kTrxpos, MakeTrxpos(4, 4, 30, 20));
    g->WriteRegister(reg::kTrxreg, MakeTrxreg(16, 8));
    // Direction 2 copies within local memory, from (4,4) to (30,20), and starts at this write.
    g->WriteRegister(reg::kTrxdir, 2);
    g->WriteRegister(reg::kSignal, 0x0000FFFF0000BEEFull);
    // The mask 0xFF00 lets the label change in its second byte only, so the masked update is
    // compared as well as the id.
    g->WriteRegister(reg::kLabel, 0x0000FF0000001200ull);
    g->WriteRegister(reg::kFinish, 0);
    g->VSync();
  }
  for (u32 a = 0; a < reg::kCount; ++a) ASSERT_EQ(on.Register(a), off.Register(a)) << a;
  EXPECT_EQ(on.ReadPrivileged(priv::kCsr), off.ReadPrivileged(priv::kCsr));
  EXPECT_EQ(on.ReadPrivileged(priv::kSiglblid), off.ReadPrivileged(priv::kSiglblid));
  EXPECT_EQ(seenOn.events, seenOff.events);
  EXPECT_EQ(seenOn.calls, seenOff.calls);
  for (u32 y = 0; y < 64; ++y)
    for (u32 x = 0; x < 64; ++x)
      ASSERT_EQ(on.Memory().ReadPixel(psm::kCt32, 128, 1, x, y), off.Memory().ReadPixel(psm::kCt32, 128, 1, x, y));
  // The contrast proves that the switch works: the sprite is in one frame and missing from the
  // other, while the registers above agree.
  EXPECT_EQ(Frame32(on, 50, 50), Rgba(10, 20, 30, 0x80));
  EXPECT_EQ(Frame32(off, 50, 50), 0u);
  EXPECT_EQ(off.PrimitivesDrawn(), 0u);
  // With drawing on, a read-back is allowed and not counted as one of undrawn memory.
  EXPECT_TRUE(on.PrepareReadBack("a test"));
  EXPECT_EQ(on.UndrawnReadBacks(), 0u);

  // The read-back itself is of undrawn memory; drawing is on from then on.
  EXPECT_EQ(off.UndrawnReadBacks(), 0u);
  // Four pixels of 32 bits give 16 bytes. They are zero because the sprite over (50,50) was
  // dropped, and turning drawing on does not bring it back.
  const std::vector<u8> back = Download(off, 0, 1, psm::kCt32, 50, 50, 4, 1);
  EXPECT_EQ(back, std::vector<u8>(16, 0));
  EXPECT_EQ(off.UndrawnReadBacks(), 1u);
  EXPECT_TRUE(off.DrawingEnabled());
  Draw(off, kSprite, {{0, 0, 0, 0}, {64, 64, 0, Rgba(10, 20, 30, 0x80)}});
  EXPECT_EQ(Frame32(off, 50, 50), Rgba(10, 20, 30, 0x80));
  EXPECT_TRUE(off.PrepareReadBack("a test"));
  // The count stays at one, since drawing is on by the time of this second read-back.
  EXPECT_EQ(off.UndrawnReadBacks(), 1u);
}

// Primitives that alternate between a queue drawn alone (sampling its own frame) and a banded
// one: every primitive is a queue of its own, thousands of queues started one after the other by
// whichever thread ends the one before. None may be lost or drawn twice.
TEST(GsDrawThreads, ThousandsOfQueuesInTurnLeaveTheBytesOfOne) {
  auto one = std::make_unique<Gs>(), many = std::make_unique<Gs>();
  ASSERT_TRUE(many->SetDrawThreads(4));
  const u64 flat = MakePrim(PrimType::kSprite, false, false, false, true, false, false, false);
  // Texturing and texel coordinates are on as well as blending, so a sprite depends on what the
  // earlier ones left in the frame.
  const u64 selfTextured = MakePrim(PrimType::kSprite, false, true, false, true, false, true, false);
  for (Gs* g : {one.get(), many.get()}) {
    SetupFrame(*g, 128, 128);
    // The texture is the frame itself: address 0, a width of 2 and 128 texels a side.
    g->WriteRegister(reg::kTex0_1, MakeTex0(0, 2, psm::kCt32, 7, 7, true, TexFunction::kModulate));
    for (u32 i = 0; i < 6000; ++i) {
      // 37 and 53 share no factor with 112, so the positions wander over the frame. The largest is
      // 111, and 111 + 16 still fits into 128.
      const double x = (i * 37) % 112, y = (i * 53) % 112;
      // Odd and even primitives alternate so that no two neighbours can share a queue. The texture
      // coordinates have x and y exchanged, so a sprite reads another part of the frame than it
      // writes, and a wrong order would change the bytes.
      if (i % 2)
        Draw(*g, selfTextured,
             {{x, y, 0, 0, u32(y) * 16, u32(x) * 16},
              {x + 16, y + 16, 0, Rgba(0x80, 0x70, 0x90, 0x80), u32(y + 16) * 16, u32(x + 16) * 16}});
      else
        Draw(*g, flat, {{x, y, 0, 0}, {x + 9, y + 5, 0, Rgba(i & 0xFF, 90, 200, 0x40)}});
    }
  }
  EXPECT_EQ(one->PixelsWritten(), many->PixelsWritten());
  // The whole memory is compared, so a stray write outside the frame shows too.
  EXPECT_EQ(std::memcmp(one->Memory().Data(), many->Memory().Data(), kMemoryBytes), 0);
}

// One GS drawing at each kick and one drawing in bands on several threads, fed one stream with
// everything that must see the batch drawn: a transfer into a texture, a read-back, a CLUT load
// from memory just drawn, drawing into a texture and then from it, and the memory read directly.
// The stream's results and the whole memory must be the same.
TEST(GsDrawThreads, ManyThreadsLeaveTheBytesOfOne) {
  auto one = std::make_unique<Gs>(), many = std::make_unique<Gs>();
  // The first 64 KB of memory, copied by parts on the drawing threads.
  struct Snapshot {
    const Gs* gs = nullptr;
    std::vector<u8> bytes = std::vector<u8>(65536);
    bool done = false;
    static void Copy(void* user, u32 part, u32 parts) {
      Snapshot& s = *static_cast<Snapshot*>(user);
      // The end of a part is the start of the next, so the parts neither overlap nor leave a gap.
      // With three parts the bounds are 0, 21845, 43690 and 65536.
      const size_t begin = s.bytes.size() * part / parts, end = s.bytes.size() * (part + 1) / parts;
      // A part writes just its own range of the buffer, so the threads need no lock between them.
      std::memcpy(s.bytes.data() + begin, s.gs->MemoryAsDrawn().Data() + begin, end - begin);
    }
    static void Done(void* user) { static_cast<Snapshot*>(user)->done = true; }
  } shotOne, shotMany;
  shotOne.gs = one.get();
  shotMany.gs = many.get();
  ASSERT_TRUE(many->SetDrawThreads(4));
  EXPECT_EQ(many->DrawThreads(), 4u);
  EXPECT_EQ(one->DrawThreads(), 1u);
  const u64 gouraudStrip = MakePrim(PrimType::kTriangleStrip, true, false, false, true, false, false, false);
  const u64 texturedSprite = MakePrim(PrimType::kSprite, false, true, false, false, false, true, false);
  const u64 texturedTri = MakePrim(PrimType::kTriangle, true, true, false, true, false, true, false);
  std::vector<u32> texels(64 * 64);
  // The multiplication wraps at 32 bits and spreads the index over all four bytes, so neighbouring
  // texels differ in colour and alpha.
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = u32(i * 0x9E3779B1u);
  std::vector<u8> downloadOne, downloadMany;
  for (Gs* g : {one.get(), many.get()}) {
    SetupFrame(*g, 128, 128);
    // With GEQUAL the result depends on the order of overlapping primitives, which drawing in
    // bands could upset.
    g->WriteRegister(reg::kTest1,
                     MakeTest(false, AlphaTest::kAlways, 0, AlphaFail::kKeep, false, false, true, DepthTest::kGequal));
    Draw(*g, kSprite, {{0, 0, 0, 0}, {128, 128, 0, Rgba(10, 20, 30, 0x80)}});
    for (int i = 0; i < 40; ++i) {
      // Strips reach up to 70 pixels past their start and so cross many rows, and some run over
      // the edge of the frame where the scissor cuts them.
      const double x = (i * 37) % 120, y = (i * 53) % 120;
      Draw(*g, gouraudStrip,
           {{x, y, u32(i * 100), Rgba(u32(i * 6), 200, 7, u32(i * 3))},
            {x + 40.5, y + 3.25, u32(i * 90), Rgba(255, u32(i), 90, 0x80)},
            {x + 5.75, y + 50.5, u32(i * 110), Rgba(1, 2, u32(i * 5), 0x40)},
            {x + 60, y + 70, u32(i * 70), Rgba(3, 4, 5, 0xFF)}});
    }
    // A texture uploaded at block 4096 and drawn with.
    Upload32(*g, 4096, 1, 0, 0, 64, 64, texels);
    // The texture is 64 texels a side. Under MODULATE a vertex colour of 0x80 stands for 1.0, so
    // such sprites show the texels unchanged.
    g->WriteRegister(reg::kTex0_1, MakeTex0(4096, 1, psm::kCt32, 6, 6, true, TexFunction::kModulate, 0, 0, 0, 0));
    Draw(*g, texturedSprite, {{8, 8, 0, 0, 0, 0}, {72, 72, 5000, Rgba(0x80, 0x80, 0x80, 0x80), 64 * 16, 64 * 16}});
    Draw(*g, texturedTri,
         {{0, 100, 3000, Rgba(200, 100, 50, 0x80), 0, 0},
          {120, 90, 3000, Rgba(50, 100, 200, 0x60), 63 * 16, 8 * 16},
          {60, 10, 3000, Rgba(90, 90, 90, 0x80), 30 * 16, 63 * 16}});
    // Many primitives on rows 24..31 only, reading the texture's top rows, then one writing those
    // rows: the thread of rows 0..7 would reach the write long before the readers are done.
    for (u32 i = 0; i < 300; ++i)
      Draw(*g, texturedSprite,
           {{0, 24, 0, 0, 0, 0}, {128, 32, 6000 + i, Rgba(0x80, 0x80, 0x80, 0x80), 64 * 16, 8 * 16}});
    // Page 128 is block 128 * 32 = 4096, so this makes the texture the frame to draw into.
    g->WriteRegister(reg::kFrame1, MakeFrame(128, 1, psm::kCt32, 0));
    g->WriteRegister(reg::kScissor1, MakeScissor(0, 63, 0, 63));
    // Depth writes are masked and the test passes everything, so this write to the texture neither
    // depends on the scene's depths nor changes them.
    g->WriteRegister(reg::kZbuf1, MakeZbuf(64, psm::kZ32, true));
    g->WriteRegister(reg::kTest1,
                     MakeTest(false, AlphaTest::kAlways, 0, AlphaFail::kKeep, false, false, true, DepthTest::kAlways));
    Draw(*g, kSprite, {{0, 0, 0, 0}, {64, 8, 0, Rgba(1, 2, 3, 4)}});
    // The frame, scissor, depth and test registers go back to the scene's values before the
    // read-back and the drawing after it.
    g->WriteRegister(reg::kFrame1, MakeFrame(0, 2, psm::kCt32, 0));
    g->WriteRegister(reg::kScissor1, MakeScissor(0, 127, 0, 127));
    g->WriteRegister(reg::kZbuf1, MakeZbuf(64, psm::kZ32, false));
    g->WriteRegister(reg::kTest1,
                     MakeTest(false, AlphaTest::kAlways, 0, AlphaFail::kKeep, false, false, true, DepthTest::kGequal));
    // The first pass leaves its download in downloadMany; the second moves it to downloadOne
    // before storing its own. After the loop each name holds the bytes of its instance.
    downloadOne.swap(downloadMany);
    downloadMany = Download(*g, 0, 2, psm::kCt32, 0, 0, 128, 128);
    // Drawing into the texture, then from it onto the frame.
    g->WriteRegister(reg::kFrame1, MakeFrame(128, 1, psm::kCt32, 0));
    // There is no wait between this draw and the one that samples it, so the sampling has to see
    // these pixels on its own.
    Draw(*g, gouraudStrip, {{0, 0, 1, 0xFF00FF00u}, {64, 0, 1, 0x80FF0000u}, {0, 64, 1, 0x800000FFu}});
    g->WriteRegister(reg::kFrame1, MakeFrame(0, 2, psm::kCt32, 0));
    Draw(*g, texturedSprite, {{70, 0, 0, 0, 0, 0}, {128, 58, 9000, Rgba(0x80, 0x80, 0x80, 0x80), 58 * 16, 58 * 16}});
    // A palette loaded from what was just drawn, then an 8-bit texture through it.
    g->WriteRegister(reg::kTex0_1, MakeTex0(4096, 1, psm::kT8, 6, 6, true, TexFunction::kDecal, 0, psm::kCt32, 0, 0,
                                            ClutLoad::kLoad));
    // The depth of 9500 is above what came before, and later primitives go higher still, so GEQUAL
    // does not hide them.
    Draw(*g, texturedSprite, {{0, 60, 0, 0, 0, 0}, {64, 124, 9500, Rgba(0x80, 0x80, 0x80, 0x80), 64 * 16, 64 * 16}});
    // Triangles sampling their own frame: drawn whole by one thread, between the primitives
    // around them.
    g->WriteRegister(reg::kTex0_1, MakeTex0(0, 2, psm::kCt32, 7, 7, true, TexFunction::kModulate));
    for (int i = 0; i < 6; ++i)
      Draw(*g, texturedTri,
           {{0, double(i * 9), 9600, Rgba(0x80, 0x80, 0x80, 0x80), 4 * 16, 0},
            {127, double(i * 11), 9600, Rgba(0x70, 0x80, 0x90, 0x80), 127 * 16, 30 * 16},
            {40, 127, 9600, Rgba(0x80, 0x60, 0x80, 0x80), 20 * 16, 127 * 16}});
    Draw(*g, gouraudStrip, {{10, 10, 9700, 0x80102030u}, {90, 20, 9700, 0x80405060u}, {30, 80, 9700, 0x80708090u}});
    // A job queued between primitives reads the frame as they leave it, whatever comes after.
    Snapshot& shot = g == one.get() ? shotOne : shotMany;
    // The range is the whole frame: 128 * 128 pixels of four bytes are 65536 bytes, the size of
    // the snapshot.
    const u64 frameBytes[1][2] = {{0, 65536}};
    g->QueueOnDrawThreads(&Snapshot::Copy, &Snapshot::Done, &shot, frameBytes, 1);
    // Covers the whole frame at a greater depth, so a copy made too late would hold this colour
    // instead of the scene.
    Draw(*g, kSprite, {{0, 0, 0, 0}, {128, 128, 0xFFFFFF, Rgba(1, 2, 3, 4)}});
    // The job may still be running until Finish returns, so the flag and the bytes are read after
    // it.
    g->Finish();
    EXPECT_TRUE(shot.done);
  }
  EXPECT_EQ(shotOne.bytes, shotMany.bytes);
  EXPECT_EQ(downloadOne, downloadMany);
  // The counters are compared as well, since a primitive drawn twice can leave the same bytes when
  // it does not blend.
  EXPECT_EQ(one->PixelsWritten(), many->PixelsWritten());
  EXPECT_EQ(one->PrimitivesDrawn(), many->PrimitivesDrawn());
  EXPECT_EQ(std::memcmp(one->Memory().Data(), many->Memory().Data(), kMemoryBytes), 0);
  // Back to one thread draws at the kick again, with what was waiting drawn first.
  ASSERT_TRUE(many->SetDrawThreads(1));
  EXPECT_EQ(many->DrawThreads(), 1u);
}
