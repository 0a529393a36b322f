// Indexed textures drawn from a thread's copy of their texels through the palette: the copy must
// follow every way the texture's bytes or its palette change (uploads with no register changing,
// palette loads, drawing into the texture's pages, copies inside memory), so that drawing with
// copies leaves the bytes drawing without them leaves, on one thread and on several.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "platform/gs/gs_rasterizer.h"
#include "tests/platform/gs/gs_test_util.h"

using namespace gs_test;

namespace {

constexpr u32 kT8Bp = 4096, kT4Bp = 5120, kClutA = 6144, kClutB = 6176;  // blocks

class CopiesOff {
 public:
  CopiesOff() : mWas(Rasterizer::KeepTextureCopies(false)) {}
  ~CopiesOff() { Rasterizer::KeepTextureCopies(mWas); }

 private:
  bool mWas;
};

// Textured sprites and Gouraud triangles over most of the 128 x 128 frame, bilinear or nearest.
void DrawGroup(Gs& g, int round, bool bilinear) {
  g.WriteRegister(reg::kTex1_1,
                  MakeTex1(false, 0, bilinear, bilinear ? Filter::kLinear : Filter::kNearest, false, 0, 0));
  const u64 sprite = MakePrim(PrimType::kSprite, false, true, false, true, false, true, false);
  const u64 tri = MakePrim(PrimType::kTriangle, true, true, false, true, false, true, false);
  for (int i = 0; i < 24; ++i) {
    const double x = (round * 17 + i * 9) % 60, y = (round * 7 + i * 13) % 60;
    Draw(g, sprite,
         {{x, y, 0, 0, u32(i) * 16, u32(round) * 8},
          {x + 64, y + 60, 0, Rgba(0x80, 0x70, 0x80, 0x60), u32(i + 90) * 16, u32(round + 70) * 16}});
    Draw(g, tri,
         {{x, y + 3, 0, Rgba(u32(i) * 8, 9, 90, 0x80), 5 * 16, 3 * 16},
          {x + 60, y, 0, Rgba(1, u32(round) * 10, 3, 0x80), 120 * 16, 9 * 16},
          {x + 9, y + 62, 0, Rgba(200, 100, 0, 0x80), 33 * 16, 99 * 16}});
  }
}

// Only sprites with the filter as it is: no register changes between them.
void DrawSprites(Gs& g, int round) {
  const u64 sprite = MakePrim(PrimType::kSprite, false, true, false, true, false, true, false);
  for (int i = 0; i < 24; ++i) {
    const double x = (round * 5 + i * 3) % 60, y = (round * 3 + i * 7) % 60;
    Draw(g, sprite,
         {{x, y, 0, 0, u32(i) * 16, u32(round) * 8},
          {x + 64, y + 60, 0, Rgba(0x80, 0x70, 0x80, 0x60), u32(i + 64) * 16, u32(round + 64) * 16}});
  }
}

void Sequence(Gs& g) {
  std::mt19937 rng(23);
  auto bytes = [&](size_t n, u8 mask) {
    std::vector<u8> v(n);
    for (u8& b : v) b = u8(rng()) & mask;
    return v;
  };
  std::vector<u32> paletteA(256), paletteB(256);
  for (u32 i = 0; i < 256; ++i) {
    paletteA[i] = Rgba(i, 255 - i, 40, 0x80);
    paletteB[i] = Rgba(7, i, i ^ 0x5A, 0x60);
  }
  SetupFrame(g, 128, 128);
  Upload(g, kT8Bp, 1, psm::kT8, 0, 0, 64, 64, bytes(64 * 64, 0xFF));
  Upload(g, kT4Bp, 1, psm::kT4, 0, 0, 64, 64, bytes(64 * 32, 0xFF));
  Upload32(g, kClutA, 1, 0, 0, 16, 16, paletteA);
  Upload32(g, kClutB, 1, 0, 0, 16, 16, paletteB);
  auto t8 = [](u32 cbp, ClutLoad load) {
    return MakeTex0(kT8Bp, 1, psm::kT8, 6, 6, true, TexFunction::kModulate, cbp, psm::kCt32, 0, 0, load);
  };
  auto t4 = [](u32 cbp, u32 csa, ClutLoad load) {
    return MakeTex0(kT4Bp, 1, psm::kT4, 6, 6, true, TexFunction::kModulate, cbp, psm::kCt32, 0, csa, load);
  };
  int round = 0;
  auto draw = [&] {
    for (bool bilinear : {false, true}) DrawGroup(g, round++, bilinear);
  };
  g.WriteRegister(reg::kTex0_1, t8(kClutA, ClutLoad::kLoad));
  draw();
  draw();
  // New indices over part of the texture, then again with every register as it was.
  Upload(g, kT8Bp, 1, psm::kT8, 8, 16, 32, 24, bytes(32 * 24, 0xFF));
  DrawSprites(g, round++);
  DrawSprites(g, round++);
  Upload(g, kT8Bp, 1, psm::kT8, 8, 16, 32, 24, bytes(32 * 24, 0xFF));
  DrawSprites(g, round++);
  draw();
  // Another palette.
  g.WriteRegister(reg::kTex0_1, t8(kClutB, ClutLoad::kLoad));
  draw();
  // A flat sprite drawn into the texture's page as 32-bit pixels, then drawing from it again.
  g.WriteRegister(reg::kFrame1, MakeFrame(kT8Bp / 32, 1, psm::kCt32, 0));
  g.WriteRegister(reg::kScissor1, MakeScissor(0, 63, 0, 31));
  Draw(g, MakePrim(PrimType::kSprite, false, false, false, false, false, false, false),
       {{4, 2, 0, 0}, {40, 20, 0, Rgba(0x13, 0x57, 0x9B, 0x7F)}});
  g.WriteRegister(reg::kFrame1, MakeFrame(0, 2, psm::kCt32, 0));
  g.WriteRegister(reg::kScissor1, MakeScissor(0, 127, 0, 127));
  draw();
  // A copy from the frame into the texture's page.
  g.WriteRegister(reg::kBitbltbuf, MakeBitbltbuf(0, 2, psm::kCt32, kT8Bp, 1, psm::kCt32));
  g.WriteRegister(reg::kTrxpos, MakeTrxpos(16, 8, 20, 12));
  g.WriteRegister(reg::kTrxreg, MakeTrxreg(24, 16));
  g.WriteRegister(reg::kTrxdir, 2);
  draw();
  // The 4-bit texture through two parts of a palette, then new indices.
  g.WriteRegister(reg::kTex0_1, t4(kClutA, 0, ClutLoad::kLoad));
  draw();
  draw();
  g.WriteRegister(reg::kTex0_1, t4(kClutA, 1, ClutLoad::kLoad));
  draw();
  Upload(g, kT4Bp, 1, psm::kT4, 0, 40, 64, 8, bytes(64 * 4, 0xFF));
  draw();
  // Back to the 8-bit texture, whose copy is gone from the threads by now.
  g.WriteRegister(reg::kTex0_1, t8(kClutB, ClutLoad::kLoad));
  draw();
}

TEST(GsTextureCopies, FollowUploadsPalettesDrawingAndCopiesIntoTheTexture) {
  auto plain = std::make_unique<Gs>();
  const u64 before = Rasterizer::TextureCopiesMade();
  {
    CopiesOff off;
    Sequence(*plain);
    static_cast<const Gs&>(*plain).Memory();
  }
  EXPECT_EQ(Rasterizer::TextureCopiesMade(), before);
  for (u32 threads : {1u, 4u, 15u}) {
    SCOPED_TRACE(threads);
    auto copies = std::make_unique<Gs>();
    ASSERT_TRUE(copies->SetDrawThreads(threads));
    const u64 made = Rasterizer::TextureCopiesMade();
    Sequence(*copies);
    const u8* a = static_cast<const Gs&>(*copies).Memory().Data();
    const u8* b = static_cast<const Gs&>(*plain).Memory().Data();
    // Every change above is drawn from a copy made after it (at least one per thread drawing).
    EXPECT_GE(Rasterizer::TextureCopiesMade() - made, 8u);
    u32 first = 0;
    while (first < kMemoryBytes && a[first] == b[first]) ++first;
    EXPECT_EQ(first, kMemoryBytes) << "memory differs first at byte " << first;
  }
}

}  // namespace
