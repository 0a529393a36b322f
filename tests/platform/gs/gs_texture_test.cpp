// Texturing: CLUTs, filtering, mip levels by the LOD formula, texture functions, TEXA and wrap.
#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/gs/gs_test_util.h"

using namespace gs_test;

namespace {

// Most tests here build a fresh Gs, upload texels and palettes to its memory, set registers, draw
// one small primitive at the origin and compare the pixels read back with values worked out in the
// test itself. Uploads come before the TEX0 write that loads a palette, because that write copies
// the entries out of memory at once. Three tests skip drawing and check the palette buffer's
// version or the registers directly. Addresses are in blocks, 32 to a page, and the frame starts
// at block 0, far below the textures.
constexpr u32 kTbp = 4096;  // texture at page 128
// Block 8000 is page 250, past the largest texture. A 256-entry 32-bit palette fills four blocks,
// a 16-entry one a single block.
constexpr u32 kCbp = 8000;  // palettes
// The two sprites differ only in the next-to-last flag. Set, texture coordinates come from u and v
// in sixteenths of a texel; clear, they come from s, t and q, which the LOD tests need because the
// level depends on Q.
const u64 kTexSprite = MakePrim(PrimType::kSprite, false, true, false, false, false, true, false);
const u64 kStqSprite = MakePrim(PrimType::kSprite, false, true, false, false, false, false, false);

// Where CSM1 stores palette entry e in its 16x16 rectangle: entries 8-15 and 16-23 of every 32 trade places.
u32 Csm1Slot(u32 e) {
  // Entry 8 goes to slot 16 and entry 16 to slot 8; entry 40 is 8 in its group of 32 and goes to
  // 48. The swap is its own inverse, so the same function also turns a slot back into an entry.
  u32 group = e % 32;
  if (group >= 8 && group < 16) return e + 8;
  if (group >= 16 && group < 24) return e - 8;
  return e;
}

// The sprite covers pixels 0 to w-1 and 0 to h-1, with u and v running from 0 to the texture size
// times 16. Equal sizes therefore give exactly one texel per pixel. The default colour is 0x80 in
// each channel, which counts as 1.0 when a texture function multiplies by it.
void DrawTextured(Gs& g, u32 w, u32 h, u32 texW, u32 texH, u32 colour = Rgba(0x80, 0x80, 0x80, 0x80)) {
  V a{0, 0, 0, colour, 0, 0};
  V b{double(w), double(h), 0, colour, texW * 16, texH * 16};
  Draw(g, kTexSprite, {a, b});
}

}  // namespace

TEST(GsClut, EightBitTextureLooksUpAllEntriesThroughCsm1) {
  Gs g;
  SetupFrame(g);
  std::vector<u32> palette(256), rect(256);
  // Red alone tells the entries apart, so a lookup in the wrong slot cannot pass.
  for (u32 e = 0; e < 256; ++e) palette[e] = Rgba(e, 255 - e, e ^ 0x55, 0x80);
  for (u32 e = 0; e < 256; ++e) rect[Csm1Slot(e)] = palette[e];
  Upload32(g, kCbp, 1, 0, 0, 16, 16, rect);
  std::vector<u8> idx(256);
  // Texel (x, y) holds index x + 16 * y, so the sprite shows each of the 256 entries once.
  for (u32 i = 0; i < 256; ++i) idx[i] = u8(i);
  Upload(g, kTbp, 2, psm::kT8, 0, 0, 16, 16, idx);
  // The two 4s are log2 sizes, 16 by 16. The width is 2 because it counts 64 texels and an 8-bit
  // page is 128 texels wide.
  g.WriteRegister(reg::kTex0_1, MakeTex0(kTbp, 2, psm::kT8, 4, 4, true, TexFunction::kDecal, kCbp, psm::kCt32, 0, 0,
                                         ClutLoad::kLoad));
  DrawTextured(g, 16, 16, 16, 16);
  for (u32 y = 0; y < 16; ++y)
    for (u32 x = 0; x < 16; ++x) ASSERT_EQ(Frame32(g, x, y), palette[x + 16 * y]) << x << "," << y;
}

// CSA picks which group of 16 entries in the palette buffer the load fills and the lookup reads.
// CSA 17 is used only with a 16-bit palette, since 32-bit entries take twice the room and stop at
// 15.
TEST(GsClut, FourBitTextureUsesTheCsaOffset) {
  struct Case {
    u32 cpsm, csa;
  } cases[] = {{psm::kCt32, 3}, {psm::kCt16, 17}, {psm::kCt16S, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cpsm " << c.cpsm << " csa " << c.csa);
    Gs g;
    SetupFrame(g);
    // 16-bit entries have one alpha bit, and TEXA supplies the full value: 0x10 for a clear bit,
    // 0x70 for a set one.
    g.WriteRegister(reg::kTexa, MakeTexa(0x10, false, 0x70));
    std::vector<u32> expected(16);
    if (c.cpsm == psm::kCt32) {
      std::vector<u32> pal(16);
      for (u32 e = 0; e < 16; ++e) expected[e] = pal[e] = Rgba(e * 16, 3, 200 - e, 0x40 + e);
      // A 16-entry palette is 8 by 2, entries 0-7 above 8-15, so it needs no Csm1Slot.
      Upload32(g, kCbp, 1, 0, 0, 8, 2, pal);
    } else {
      std::vector<u8> bytes(32);
      for (u32 e = 0; e < 16; ++e) {
        // Five bits each of red, green and blue, then the alpha bit. Entry 3 has red 3, green 28,
        // blue 7 and alpha 1, giving 0x9F83, stored low byte first as 0x83, 0x9F.
        u32 v = (e & 0x1F) | (((31 - e) & 0x1F) << 5) | (7u << 10) | ((e & 1) << 15);
        bytes[2 * e] = u8(v);
        bytes[2 * e + 1] = u8(v >> 8);
        // Each 5-bit channel moves up by 3 with the low bits left zero, so entry 3 becomes red 24,
        // green 224, blue 56 and alpha 0x70.
        expected[e] = Rgba((e & 0x1F) << 3, ((31 - e) & 0x1F) << 3, 7u << 3, (e & 1) ? 0x70 : 0x10);
      }
      Upload(g, kCbp, 1, c.cpsm, 0, 0, 8, 2, bytes);
    }
    std::vector<u8> nibbles(16 * 16 / 2);
    // The left texel of each pair is the low nibble: at x 0, y 1 the byte is 0x21. The diagonal
    // pattern makes swapped nibbles or rows show up.
    for (u32 y = 0; y < 16; ++y)
      for (u32 x = 0; x < 16; x += 2) nibbles[(y * 16 + x) / 2] = u8(((x + y) & 15) | (((x + 1 + y) & 15) << 4));
    Upload(g, kTbp, 2, psm::kT4, 0, 0, 16, 16, nibbles);
    g.WriteRegister(reg::kTex0_1, MakeTex0(kTbp, 2, psm::kT4, 4, 4, true, TexFunction::kDecal, kCbp, c.cpsm, 0, c.csa,
                                           ClutLoad::kLoad));
    DrawTextured(g, 16, 16, 16, 16);
    for (u32 y = 0; y < 16; ++y)
      for (u32 x = 0; x < 16; ++x) ASSERT_EQ(Frame32(g, x, y), expected[(x + y) & 15]) << x << "," << y;
  }
}

TEST(GsClut, LoadControlReloadsOnlyWhenAsked) {
  Gs g;
  SetupFrame(g);
  std::vector<u32> palA(16, Rgba(10, 0, 0, 0x80)), palB(16, Rgba(20, 0, 0, 0x80));
  std::vector<u8> nibbles(8, 0);  // 4x4 of index 0
  Upload(g, kTbp, 2, psm::kT4, 0, 0, 4, 4, nibbles);
  Upload32(g, kCbp, 1, 0, 0, 8, 2, palA);
  // Writes TEX0 with the given load control, then draws one pixel of index 0, so the result is
  // entry 0 of whatever the palette buffer holds at that moment.
  auto draw = [&](u32 cbp, u32 cld) {
    g.WriteRegister(reg::kTex0_1,
                    MakeTex0(kTbp, 2, psm::kT4, 2, 2, true, TexFunction::kDecal, cbp, psm::kCt32, 0, 0, ClutLoad(cld)));
    DrawTextured(g, 1, 1, 1, 1);
    return Frame32(g, 0, 0);
  };
  EXPECT_EQ(draw(kCbp, 2), palA[0]);  // load, CBP0 = kCbp
  // Memory at kCbp now has red 20. The next two draws can give red 10 only if the buffer was not
  // reloaded.
  Upload32(g, kCbp, 1, 0, 0, 8, 2, palB);
  EXPECT_EQ(draw(kCbp, 0), palA[0]);  // no load
  EXPECT_EQ(draw(kCbp, 4), palA[0]);  // same CBP0: no load
  // The first palette fills one block, so four blocks further on nothing overlaps it.
  Upload32(g, kCbp + 4, 1, 0, 0, 8, 2, palB);
  EXPECT_EQ(draw(kCbp + 4, 4), palB[0]);  // CBP changed: load
  EXPECT_EQ(draw(kCbp, 1), palB[0]);      // kCbp now holds palB too
}

// The buffer's version names its entries: loading the entries it holds keeps it, loading any other
// entry (in either half of a 32-bit entry, or in another part of a 16-entry palette) changes it.
TEST(GsClut, VersionChangesOnlyWithTheEntries) {
  GsMemory memory;
  ClutBuffer clut;
  std::vector<u32> pal(256);
  for (u32 i = 0; i < 256; ++i) pal[i] = Rgba(i, 255 - i, i ^ 0x33, 0x80);
  // Pixels are written in raster order, without Csm1Slot, because this test compares versions and
  // not colours.
  for (u32 i = 0; i < 256; ++i) memory.WritePixel(psm::kCt32, kCbp, 1, i % 16, i / 16, pal[i]);
  clut.Load(memory, kCbp, psm::kCt32, psm::kT8, 0);
  const u64 loaded = clut.Version();
  clut.Load(memory, kCbp, psm::kCt32, psm::kT8, 0);
  EXPECT_EQ(clut.Version(), loaded);
  // Pixel (5, 9) is slot 149, which is 21 in its group of 32 and so holds entry 141. Being outside
  // entries 0..15, the change cannot disturb the 16-entry load at CSA 0 below.
  memory.WritePixel(psm::kCt32, kCbp, 1, 5, 9, pal[9 * 16 + 5] ^ 0x00010000u);  // the high half only
  clut.Load(memory, kCbp, psm::kCt32, psm::kT8, 0);
  EXPECT_NE(clut.Version(), loaded);
  const u64 changed = clut.Version();
  // 16 entries at CSA 3 from the same place: the first 16 of the palette were already at 0..15.
  clut.Load(memory, kCbp, psm::kCt32, psm::kT4, 0);
  EXPECT_EQ(clut.Version(), changed);
  // CSA 3 puts the same 16 colours at entries 48..63, which held other colours, so the contents
  // change although the source does not.
  clut.Load(memory, kCbp, psm::kCt32, psm::kT4, 3);
  EXPECT_NE(clut.Version(), changed);
  const u64 moved = clut.Version();
  // Clearing counts as a change of contents, so the earlier version must not survive it.
  clut.Clear();
  EXPECT_NE(clut.Version(), moved);
}

TEST(GsFilter, BilinearTwoByTwoTexture) {
  const u32 tex[4] = {Rgba(0, 0, 0, 0x80), Rgba(128, 0, 0, 0x80), Rgba(0, 128, 0, 0x80), Rgba(128, 128, 255, 0x80)};
  // MMIN the same as MMAG takes the inline level-0 path; a different MMIN the general one (LOD 0
  // still magnifies).
  for (u32 variant = 0; variant < 4; ++variant) {
    // Bit 0 of the variant picks linear magnification and bit 1 linear minification, so the four
    // rounds cover each pairing.
    const u32 mmag = variant & 1, mmin = variant >> 1;
    Gs g;
    SetupFrame(g);
    Upload32(g, kTbp, 1, 0, 0, 2, 2, std::vector<u32>(tex, tex + 4));
    g.WriteRegister(reg::kTex0_1, MakeTex0(kTbp, 1, psm::kCt32, 1, 1, true, TexFunction::kDecal));
    g.WriteRegister(reg::kTex1_1, MakeTex1(false, 0, mmag != 0, Filter(mmin), false, 0, 0));
    // Clamping matters at the edges: the filter reaches texel -1 there, and repeat would blend in
    // the opposite side.
    g.WriteRegister(reg::kClamp1, MakeClamp(Wrap::kClamp, Wrap::kClamp));
    // 8x8 pixels over the 2x2 texels: 4 sixteenths of a texel per pixel, sampled at integer points.
    DrawTextured(g, 8, 8, 2, 2);
    for (u32 y = 0; y < 8; ++y)
      for (u32 x = 0; x < 8; ++x) {
        u32 expected;
        if (!mmag) {
          // Nearest takes the whole part of the coordinate: pixel 3 is at 12 sixteenths, texel 0,
          // and pixel 4 at 16 sixteenths, texel 1.
          expected = tex[(4 * y >> 4) * 2 + (4 * x >> 4)];
        } else {
          // Texel centres lie at half texels, so 8 sixteenths come off before the split into texel
          // and fraction. Pixel 0 gives -8.
          s32 uu = s32(4 * x) - 8, vv = s32(4 * y) - 8;
          // The shift must round down, not toward zero: -8 becomes texel -1 with fraction 8, which
          // is -0.5. A division would give texel 0.
          s32 iu = uu >> 4, iv = vv >> 4;
          u32 fu = u32(uu & 15), fv = u32(vv & 15);
          auto texel = [&](s32 i, s32 j) { return tex[std::clamp(j, 0, 1) * 2 + std::clamp(i, 0, 1)]; };
          expected = 0;
          for (u32 sh = 0; sh < 32; sh += 8) {
            auto ch = [&](u32 c) { return (c >> sh) & 0xFF; };
            // The four weights add up to 256 and the division drops the remainder, so each channel
            // is rounded down once, after the whole sum.
            u32 v = (ch(texel(iu, iv)) * (16 - fu) * (16 - fv) + ch(texel(iu + 1, iv)) * fu * (16 - fv) +
                     ch(texel(iu, iv + 1)) * (16 - fu) * fv + ch(texel(iu + 1, iv + 1)) * fu * fv) /
                    256;
            expected |= v << sh;
          }
        }
        ASSERT_EQ(Frame32(g, x, y), expected) << "mmag " << mmag << " mmin " << mmin << " at " << x << "," << y;
      }
    // The middle of the texture is the average of the four texels.
    if (mmag) {
      // Pixel 4 has fraction 8 both ways, so each weight is 64. Blue is 255 * 64 / 256 = 63.75,
      // cut to 63.
      EXPECT_EQ(Frame32(g, 4, 4), Rgba(64, 64, 63, 0x80));
    }
  }
}

// The level of detail is log2(1/Q) times 2 to the power L, plus K. With lcm set it is K alone and
// Q plays no part. The result is then limited to the highest level, 3 here.
struct LodCase {
  float q;
  bool lcm;
  u32 l;
  s32 k;  // 1/16 level
  u32 mmin;
  u32 expectedLevel;  // 9: the blend of levels 1 and 2 at one half
};

class GsMipLevel : public testing::TestWithParam<LodCase> {};

TEST_P(GsMipLevel, ChosenByTheLodFormula) {
  const LodCase c = GetParam();
  Gs g;
  SetupFrame(g);
  // In blocks the levels take 64, 16, 4 and 1, so these gaps of 64, 32 and 16 keep them apart.
  const u32 bases[4] = {kTbp, kTbp + 64, kTbp + 96, kTbp + 112};
  // Each level is one flat colour, so a single pixel tells which level was read.
  const u32 colours[4] = {Rgba(10, 0, 0, 0x80), Rgba(60, 0, 0, 0x80), Rgba(110, 0, 0, 0x80), Rgba(160, 0, 0, 0x80)};
  for (u32 level = 0; level < 4; ++level) {
    u32 size = 64u >> level;
    Upload32(g, bases[level], 1, 0, 0, size, size, std::vector<u32>(size * size, colours[level]));
  }
  g.WriteRegister(reg::kTex0_1, MakeTex0(bases[0], 1, psm::kCt32, 6, 6, true, TexFunction::kDecal));
  g.WriteRegister(reg::kMiptbp1_1, MakeMiptbp(bases[1], 1, bases[2], 1, bases[3], 1));
  g.WriteRegister(reg::kTex1_1, MakeTex1(c.lcm, 3, false, Filter(c.mmin), false, c.l, c.k));
  V a{0, 0, 0, Rgba(0x80, 0x80, 0x80, 0x80)};
  // S and T are scaled by Q so that S/Q stays 0.25. Q can then change the level without moving the
  // sample point.
  a.s = 0.25f * c.q;
  a.t = 0.25f * c.q;
  a.q = c.q;
  // Both corners share one Q, so the level is the same over the whole sprite.
  V b = a;
  b.x = 4;
  b.y = 4;
  Draw(g, kStqSprite, {a, b});
  // Level 1.5 weighs both neighbours by 8 sixteenths: (480 + 880) / 16 = 85.
  u32 expected = c.expectedLevel == 9 ? Rgba((60 * 8 + 110 * 8) / 16, 0, 0, 0x80) : colours[c.expectedLevel];
  EXPECT_EQ(Frame32(g, 1, 1), expected);
}

// Worked through: Q 0.0625 gives 4, limited to 3; Q 0.25 gives 2, and K of -16 lowers it to 1; K
// of 24 is level 1.5, which only the blending filter shows as a mix.
INSTANTIATE_TEST_SUITE_P(Formula, GsMipLevel,
                         testing::Values(LodCase{1.0f, false, 0, 0, 2, 0}, LodCase{0.5f, false, 0, 0, 2, 1},
                                         LodCase{0.25f, false, 0, 0, 2, 2}, LodCase{0.125f, false, 0, 0, 2, 3},
                                         LodCase{0.0625f, false, 0, 0, 2, 3},  // MXL limits
                                         LodCase{0.25f, false, 0, -16, 2, 1},  // K shifts down a level
                                         LodCase{0.5f, false, 1, 0, 2, 2},     // L doubles log2(1/Q)
                                         LodCase{0.7f, false, 0, 0, 2, 1},     // 0.51 rounds up
                                         LodCase{0.75f, false, 0, 0, 2, 0},    // 0.42 rounds down
                                         LodCase{1.0f, true, 0, 48, 2, 3},     // LCM: K alone
                                         LodCase{1.0f, true, 0, 24, 3, 9},     // between levels 1 and 2
                                         LodCase{0.25f, false, 0, 0, 1, 0}));  // no mip filter: level 0

TEST(GsTextureFunction, EveryFunctionWithAndWithoutTextureAlpha) {
  const s32 tr = 200, tg = 100, tb = 40, ta = 0x60;
  const s32 fr = 0x40, fg = 0x80, fb = 0xFF, fa = 0x50;
  for (u32 tfx = 0; tfx < 4; ++tfx)
    for (u32 tcc = 0; tcc < 2; ++tcc) {
      Gs g;
      SetupFrame(g);
      Upload32(g, kTbp, 1, 0, 0, 1, 1, {Rgba(tr, tg, tb, ta)});
      g.WriteRegister(reg::kTex0_1, MakeTex0(kTbp, 1, psm::kCt32, 0, 0, tcc != 0, TexFunction(tfx)));
      DrawTextured(g, 1, 1, 1, 1, Rgba(fr, fg, fb, fa));
      // 128 stands for 1.0: red is 64 * 200 / 128 = 100. Products are capped at 255.
      auto mod = [](s32 f, s32 t) { return std::min(f * t / 128, 255); };
      s32 r, gg, b, a = fa;
      // Decal ignores the vertex colour, and takes the vertex alpha only when the texture's own is
      // switched off.
      if (tfx == 1) {
        r = tr, gg = tg, b = tb;
        if (tcc) a = ta;
      } else {
        // Both highlight functions add the vertex alpha to each colour after multiplying, so red
        // becomes 100 + 80 = 180.
        s32 add = tfx == 0 ? 0 : fa;
        r = std::min(mod(fr, tr) + add, 255);
        gg = std::min(mod(fg, tg) + add, 255);
        b = std::min(mod(fb, tb) + add, 255);
        // With texture alpha on, modulate gives 80 * 96 / 128 = 60, function 2 the sum 176 and
        // function 3 the texture's 96. With it off, the vertex's 80 stays.
        if (tcc) a = tfx == 0 ? mod(fa, ta) : tfx == 2 ? std::min(ta + fa, 255) : ta;
      }
      EXPECT_EQ(Frame32(g, 0, 0), Rgba(u32(r), u32(gg), u32(b), u32(a))) << "tfx " << tfx << " tcc " << tcc;
    }
}

TEST(GsTexa, SixteenAndTwentyFourBitAlphaExpansion) {
  struct Case {
    u32 psm;
    u32 texel;
    bool aem;
    u32 expected;
  } cases[] = {
      {psm::kCt16, 0x801F, false, Rgba(0xF8, 0, 0, 0x70)},
      {psm::kCt16, 0x001F, false, Rgba(0xF8, 0, 0, 0x10)},
      {psm::kCt16, 0x0000, true, Rgba(0, 0, 0, 0)},
      {psm::kCt16, 0x0000, false, Rgba(0, 0, 0, 0x10)},
      {psm::kCt16, 0x8000, true, Rgba(0, 0, 0, 0x70)},
      {psm::kCt24, 0x123456, false, 0x10123456u},
      {psm::kCt24, 0x000000, true, 0u},
  };
  for (const Case& c : cases) {
    Gs g;
    SetupFrame(g);
    // With aem set, an all-zero texel becomes fully transparent. 0x8000 is black too, but its
    // alpha bit is set, so it still gets 0x70. A 24-bit texel has no alpha bit and takes the first
    // value, 0x10.
    g.WriteRegister(reg::kTexa, MakeTexa(0x10, c.aem, 0x70));
    std::vector<u8> bytes = {u8(c.texel), u8(c.texel >> 8), u8(c.texel >> 16), 0};
    bytes.resize(c.psm == psm::kCt16 ? 2 : 3);
    Upload(g, kTbp, 1, c.psm, 0, 0, 1, 1, bytes);
    g.WriteRegister(reg::kTex0_1, MakeTex0(kTbp, 1, c.psm, 0, 0, true, TexFunction::kDecal));
    DrawTextured(g, 1, 1, 1, 1);
    EXPECT_EQ(Frame32(g, 0, 0), c.expected) << "psm " << c.psm << " texel " << std::hex << c.texel;
  }
}

TEST(GsWrap, RepeatAndClamp) {
  for (u32 mode = 0; mode < 2; ++mode) {
    Gs g;
    SetupFrame(g);
    std::vector<u32> tex(16);
    for (u32 y = 0; y < 4; ++y)
      for (u32 x = 0; x < 4; ++x) tex[y * 4 + x] = Rgba(x, y, 0, 0x80);
    Upload32(g, kTbp, 1, 0, 0, 4, 4, tex);
    g.WriteRegister(reg::kTex0_1, MakeTex0(kTbp, 1, psm::kCt32, 2, 2, true, TexFunction::kDecal));
    g.WriteRegister(reg::kClamp1, MakeClamp(Wrap(mode), Wrap(mode)));
    DrawTextured(g, 10, 6, 10, 6);
    for (u32 y = 0; y < 6; ++y)
      for (u32 x = 0; x < 10; ++x) {
        // Column 9 reads texel 1 under repeat and texel 3 under clamp.
        u32 ex = mode == 0 ? x % 4 : std::min(x, 3u), ey = mode == 0 ? y % 4 : std::min(y, 3u);
        ASSERT_EQ(Frame32(g, x, y), Rgba(ex, ey, 0, 0x80)) << "mode " << mode << " at " << x << "," << y;
      }
  }
}

TEST(GsTexture, FrameBufferSampledAsTexture) {
  Gs g;
  SetupFrame(g);
  Draw(g, MakePrim(PrimType::kSprite, false, false, false, false, false, false, false),
       {{0, 0, 0, 0}, {4, 4, 0, Rgba(250, 5, 6, 0x80)}});
  // Draw into a second frame at page 8 with the first frame as the texture.
  g.WriteRegister(reg::kFrame1, MakeFrame(8, 1, psm::kCt32, 0));
  // Texture base 0 is the first frame itself, read with the same width and format it was drawn in.
  g.WriteRegister(reg::kTex0_1, MakeTex0(0, 1, psm::kCt32, 6, 6, true, TexFunction::kDecal));
  DrawTextured(g, 8, 8, 8, 8);
  // The frame register counts pages but ReadPixel counts blocks, hence 8 * 32. Pixels outside the
  // 4 by 4 square copy the untouched zeros of the first frame.
  for (u32 y = 0; y < 8; ++y)
    for (u32 x = 0; x < 8; ++x)
      ASSERT_EQ(g.Memory().ReadPixel(psm::kCt32, 8 * 32, 1, x, y), (x < 4 && y < 4) ? Rgba(250, 5, 6, 0x80) : 0u);
}

TEST(GsTexture, EightBitTextureSentAsThirtyTwoBitData) {
  // A 16x16 block of 8-bit texels occupies the same 256 bytes as an 8x8 block of 32-bit pixels: send
  // the bytes in the order the 8-bit layout keeps them, as 32-bit data, and sample them as PSMT8.
  Gs g;
  SetupFrame(g);
  std::vector<u32> rect(256);
  for (u32 e = 0; e < 256; ++e) rect[Csm1Slot(e)] = Rgba(e, e, e, 0x80);
  Upload32(g, kCbp, 1, 0, 0, 16, 16, rect);
  std::vector<u8> block(256);
  for (u32 y = 0; y < 16; ++y)
    for (u32 x = 0; x < 16; ++x) block[PixelAddress(psm::kT8, 0, 2, x, y).byte] = u8((x * 7 + y * 3) & 255);
  // The 32-bit pixel (x, y) of the block is the word at its own block address.
  std::vector<u32> words(64);
  for (u32 y = 0; y < 8; ++y)
    for (u32 x = 0; x < 8; ++x) {
      u32 at = PixelAddress(psm::kCt32, 0, 1, x, y).byte;
      // The bytes join lowest address first, so uploading the word puts each byte back where the
      // 8-bit layout expects it.
      words[y * 8 + x] = u32(block[at]) | u32(block[at + 1]) << 8 | u32(block[at + 2]) << 16 | u32(block[at + 3]) << 24;
    }
  Upload32(g, kTbp, 1, 0, 0, 8, 8, words);
  g.WriteRegister(reg::kTex0_1, MakeTex0(kTbp, 2, psm::kT8, 4, 4, true, TexFunction::kDecal, kCbp, psm::kCt32, 0, 0,
                                         ClutLoad::kLoad));
  DrawTextured(g, 16, 16, 16, 16);
  for (u32 y = 0; y < 16; ++y)
    for (u32 x = 0; x < 16; ++x) {
      u32 e = (x * 7 + y * 3) & 255;
      ASSERT_EQ(Frame32(g, x, y), Rgba(e, e, e, 0x80)) << x << "," << y;
    }
}

TEST(GsTexture, StqIsPerspectiveCorrect) {
  Gs g;
  SetupFrame(g);
  std::vector<u32> tex(8);
  for (u32 i = 0; i < 8; ++i) tex[i] = Rgba(i * 30, 0, 0, 0x80);
  Upload32(g, kTbp, 1, 0, 0, 8, 1, tex);
  g.WriteRegister(reg::kTex0_1, MakeTex0(kTbp, 1, psm::kCt32, 3, 0, true, TexFunction::kDecal));
  g.WriteRegister(reg::kClamp1, MakeClamp(Wrap::kClamp, Wrap::kClamp));
  // s runs from 0 to 1 across the top edge while w goes from 1 to 4 (Q = 1/w).
  V a{0, 0, 0, 0};
  a.s = 0.0f;
  a.q = 1.0f;
  V b{8, 0, 0, 0};
  // The vertex carries s already multiplied by Q: 1 * 0.25.
  b.s = 1.0f * 0.25f;
  b.q = 0.25f;
  V c{0, 8, 0, 0};
  c.s = 0.0f;
  c.q = 1.0f;
  Draw(g, MakePrim(PrimType::kTriangle, false, true, false, false, false, false, false), {a, b, c});
  for (u32 x = 0; x < 8; ++x) {
    // S and Q are linear on screen; the texel coordinate is their quotient.
    double s = 0.25 * x / 8.0, q = 1.0 - 0.75 * x / 8.0;
    // At x 4, s is 0.125 and q 0.625, giving 1.6 and so texel 1. Interpolating s/q straight across
    // would give texel 4.
    u32 texel = std::min<u32>(u32(s / q * 8.0), 7);
    EXPECT_EQ(Frame32(g, x, 0), tex[texel]) << x;
  }
}

TEST(GsTexture, Tex2ReplacesThePaletteFieldsOnly) {
  Gs g;
  g.WriteRegister(reg::kTex0_1, MakeTex0(100, 2, psm::kCt32, 5, 6, true, TexFunction::kHighlight));
  // The base, width, sizes and function passed here differ from the first write on purpose: the
  // result must keep the old ones and take only the texel format and palette fields.
  g.WriteRegister(reg::kTex2_1, MakeTex0(0, 0, psm::kT8, 0, 0, false, TexFunction::kModulate, 300, psm::kCt16, 0, 0,
                                         ClutLoad::kNone));
  EXPECT_EQ(g.Register(reg::kTex0_1),
            MakeTex0(100, 2, psm::kT8, 5, 6, true, TexFunction::kHighlight, 300, psm::kCt16, 0, 0, ClutLoad::kNone));
}

TEST(GsPrivileged, CsrResetClearsRegistersButKeepsMemory) {
  Gs g;
  g.Memory().WritePixel(psm::kCt32, 0, 1, 0, 0, 0x12345678u);
  g.WriteRegister(reg::kFrame1, MakeFrame(3, 1, 0, 0));
  // Raises the finish flag so that the reset has something to clear.
  g.WriteRegister(reg::kFinish, 0);
  g.WritePrivileged(priv::kCsr, csr::kReset);
  EXPECT_EQ(g.Register(reg::kFrame1), 0u);
  // This register comes out of a reset as 1, so zeroing all of them would be wrong.
  EXPECT_EQ(g.Register(reg::kPrmodecont), 1u);
  EXPECT_FALSE(g.ReadPrivileged(priv::kCsr) & csr::kFinish);
  EXPECT_EQ(g.Memory().ReadPixel(psm::kCt32, 0, 1, 0, 0), 0x12345678u);
}
