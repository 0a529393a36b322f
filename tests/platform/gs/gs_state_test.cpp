// The GS decodes a kick's draw state again only after a register changed: a stream of register
// writes and kicks must draw what decoding the registers at every kick draws, on one thread and
// on several.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "platform/gs/gs_rasterizer.h"
#include "tests/platform/gs/gs_test_util.h"

using namespace gs_test;

namespace {

constexpr u32 kSize = 128;  // frame of 128 x 128 at block 0 (fbw 2), depth at block 2048
constexpr u32 kTexBp = 4096;

// Values each state register takes in the stream; the same value comes again often, as the game
// writes a context's registers before every batch.
struct Choice {
  u8 address;
  u64 values[4];
};
const Choice kChoices[] = {
    {reg::kFrame1,
     {MakeFrame(0, 2, psm::kCt32, 0), MakeFrame(0, 2, psm::kCt32, 0xFF000000u), MakeFrame(0, 2, psm::kCt32, 0),
      MakeFrame(0, 2, psm::kCt32, 0x00FF00FFu)}},
    {reg::kFrame2,
     {MakeFrame(0, 2, psm::kCt32, 0), MakeFrame(0, 2, psm::kCt32, 0x0000FF00u), MakeFrame(0, 2, psm::kCt32, 0),
      MakeFrame(0, 2, psm::kCt32, 0)}},
    {reg::kZbuf1,
     {MakeZbuf(64, psm::kZ32, false), MakeZbuf(64, psm::kZ32, true), MakeZbuf(64, psm::kZ32, false),
      MakeZbuf(64, psm::kZ32, false)}},
    {reg::kZbuf2,
     {MakeZbuf(64, psm::kZ32, true), MakeZbuf(64, psm::kZ32, false), MakeZbuf(64, psm::kZ32, true),
      MakeZbuf(64, psm::kZ32, true)}},
    {reg::kTest1,
     {MakeTest(false, AlphaTest::kAlways, 0, AlphaFail::kKeep, false, false, true, DepthTest::kAlways),
      MakeTest(false, AlphaTest::kAlways, 0, AlphaFail::kKeep, false, false, true, DepthTest::kGequal),
      MakeTest(true, AlphaTest::kGequal, 0x40, AlphaFail::kFrameOnly, false, false, true, DepthTest::kGreater),
      MakeTest(true, AlphaTest::kLess, 0x60, AlphaFail::kKeep, false, false, true, DepthTest::kAlways)}},
    {reg::kTest2,
     {MakeTest(false, AlphaTest::kAlways, 0, AlphaFail::kKeep, false, false, true, DepthTest::kGequal),
      MakeTest(false, AlphaTest::kAlways, 0, AlphaFail::kKeep, false, false, true, DepthTest::kAlways),
      MakeTest(false, AlphaTest::kAlways, 0, AlphaFail::kKeep, false, false, true, DepthTest::kGequal),
      MakeTest(true, AlphaTest::kNotequal, 0x80, AlphaFail::kZOnly, false, false, true, DepthTest::kGequal)}},
    {reg::kAlpha1,
     {MakeAlpha(BlendColour::kSource, BlendColour::kDest, BlendAlpha::kSource, BlendColour::kDest, 0),
      MakeAlpha(BlendColour::kSource, BlendColour::kDest, BlendAlpha::kFix, BlendColour::kDest, 0x40),
      MakeAlpha(BlendColour::kSource, BlendColour::kDest, BlendAlpha::kFix, BlendColour::kDest, 0x70),
      MakeAlpha(BlendColour::kSource, BlendColour::kZero, BlendAlpha::kSource, BlendColour::kDest, 0)}},
    {reg::kAlpha2,
     {MakeAlpha(BlendColour::kSource, BlendColour::kDest, BlendAlpha::kSource, BlendColour::kDest, 0),
      MakeAlpha(BlendColour::kSource, BlendColour::kDest, BlendAlpha::kFix, BlendColour::kDest, 0x20),
      MakeAlpha(BlendColour::kSource, BlendColour::kDest, BlendAlpha::kSource, BlendColour::kDest, 0),
      MakeAlpha(BlendColour::kSource, BlendColour::kDest, BlendAlpha::kSource, BlendColour::kDest, 0)}},
    {reg::kScissor1,
     {MakeScissor(0, kSize - 1, 0, kSize - 1), MakeScissor(8, 100, 4, 90), MakeScissor(0, kSize - 1, 0, kSize - 1),
      MakeScissor(30, 127, 50, 127)}},
    {reg::kScissor2,
     {MakeScissor(0, kSize - 1, 0, kSize - 1), MakeScissor(0, 63, 0, 127), MakeScissor(0, kSize - 1, 0, kSize - 1),
      MakeScissor(0, kSize - 1, 0, kSize - 1)}},
    {reg::kXyoffset1, {MakeXyoffset(0, 0), MakeXyoffset(16 * 3, 16 * 5), MakeXyoffset(0, 0), MakeXyoffset(8, 0)}},
    {reg::kXyoffset2, {MakeXyoffset(0, 0), MakeXyoffset(16 * 7, 0), MakeXyoffset(0, 0), MakeXyoffset(0, 0)}},
    {reg::kTex0_1,
     {MakeTex0(kTexBp, 1, psm::kCt32, 6, 6, true, TexFunction::kModulate),
      MakeTex0(kTexBp, 1, psm::kCt32, 6, 6, false, TexFunction::kDecal),
      MakeTex0(kTexBp, 1, psm::kCt32, 5, 6, true, TexFunction::kModulate),
      MakeTex0(kTexBp, 1, psm::kCt32, 6, 6, true, TexFunction::kModulate)}},
    {reg::kTex0_2,
     {MakeTex0(kTexBp, 1, psm::kCt32, 6, 6, true, TexFunction::kModulate),
      MakeTex0(kTexBp, 1, psm::kCt32, 6, 5, true, TexFunction::kHighlight),
      MakeTex0(kTexBp, 1, psm::kCt32, 6, 6, true, TexFunction::kModulate),
      MakeTex0(kTexBp, 1, psm::kCt32, 6, 6, true, TexFunction::kModulate)}},
    {reg::kTex1_1,
     {MakeTex1(false, 0, false, Filter::kNearest, false, 0, 0), MakeTex1(false, 0, true, Filter::kLinear, false, 0, 0),
      MakeTex1(false, 0, false, Filter::kNearest, false, 0, 0),
      MakeTex1(false, 0, true, Filter::kLinear, false, 0, 0)}},
    {reg::kClamp1,
     {MakeClamp(Wrap::kRepeat, Wrap::kRepeat), MakeClamp(Wrap::kClamp, Wrap::kClamp),
      MakeClamp(Wrap::kRepeat, Wrap::kRepeat), MakeClamp(Wrap::kClamp, Wrap::kRepeat)}},
    {reg::kClamp2,
     {MakeClamp(Wrap::kRepeat, Wrap::kRepeat), MakeClamp(Wrap::kClamp, Wrap::kClamp),
      MakeClamp(Wrap::kRepeat, Wrap::kRepeat), MakeClamp(Wrap::kRepeat, Wrap::kRepeat)}},
    {reg::kTexa,
     {MakeTexa(0, false, 0x80), MakeTexa(0x20, true, 0x60), MakeTexa(0, false, 0x80), MakeTexa(0, false, 0x80)}},
    {reg::kColclamp, {1, 0, 1, 1}},
    {reg::kPrmodecont, {1, 0, 1, 1}},
    {reg::kPrmode,
     {MakePrim(PrimType::kPoint, true, true, false, true, false, true, false),
      MakePrim(PrimType::kPoint, false, false, false, true, false, false, true),
      MakePrim(PrimType::kPoint, true, true, false, false, false, true, true), 0}},
    // Registers the drawing leaves alone: a write of them must change nothing drawn.
    {reg::kDthe, {0, 1, 0, 0}},
    {reg::kFba1, {0, 1, 0, 0}},
};

struct Reference {
  GsMemory memory;
  ClutBuffer clut;
  u64 regs[reg::kCount] = {};
};

// Draws the stream on `gs` and on a reference that decodes the registers at every kick.
void RunStream(u32 seed, int steps, Gs& gs, Reference& ref) {
  std::mt19937 rng(seed);
  auto below = [&](u32 n) { return u32(rng() % n); };
  auto write = [&](u32 address, u64 value) {
    gs.WriteRegister(address, value);
    ref.regs[address] = value;
  };
  // Power-on values of the registers the reference reads.
  ref.regs[reg::kPrmodecont] = 1;
  ref.regs[reg::kTexa] = MakeTexa(0, false, 0x80);
  for (const Choice& c : kChoices) write(c.address, c.values[0]);
  std::vector<u32> texels(64 * 64);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = u32(i * 0x9E3779B1u) ^ 0x40404040u;
  Upload32(gs, kTexBp, 1, 0, 0, 64, 64, texels);
  for (u32 i = 0; i < 64 * 64; ++i) ref.memory.WritePixel(psm::kCt32, kTexBp, 1, i % 64, i / 64, texels[i]);

  u64 prim = ~u64{0};
  for (int step = 0; step < steps; ++step) {
    if (below(100) < 25) {
      const Choice& c = kChoices[below(std::size(kChoices))];
      write(c.address, c.values[below(4)]);
      continue;
    }
    // Runs of one primitive kind, PRIM written again with the same value or not at all.
    const bool keep = prim != ~u64{0} && below(100) < 85;
    const u64 p = keep ? prim
                       : MakePrim(below(100) < 40 ? PrimType::kSprite : PrimType::kTriangle, below(2), below(100) < 60,
                                  false, below(100) < 70, false, below(100) < 70, below(100) < 40);
    if (p != prim || below(2)) write(reg::kPrim, p);
    prim = p;
    const bool sprite = PrimType(p & 7) == PrimType::kSprite;
    Vertex v[3];
    const u32 count = sprite ? 2 : 3;
    for (u32 i = 0; i < count; ++i) {
      Vertex& x = v[i];
      x.x = below(kSize * 16 + 64);
      x.y = below(kSize * 16 + 64);
      x.z = below(1u << 20);
      x.r = u8(below(256));
      x.g = u8(below(256));
      x.b = u8(below(256));
      x.a = u8(below(256));
      x.u = below(64 * 16);
      x.v = below(64 * 16);
      x.s = float(below(1000)) / 1000.0f;
      x.t = float(below(1000)) / 1000.0f;
      if (sprite && i == 1) {
        x.x = v[0].x + below(40 * 16);
        x.y = v[0].y + below(40 * 16);
      }
      write(reg::kRgbaq, MakeRgbaq(x.r, x.g, x.b, x.a, x.q));
      write(reg::kSt, MakeSt(x.s, x.t));
      write(reg::kUv, MakeUv(x.u, x.v));
      gs.WriteRegister(reg::kXyz2, MakeXyz(x.x, x.y, x.z));
    }
    const u64 source = (ref.regs[reg::kPrmodecont] & 1) ? p : ((ref.regs[reg::kPrmode] & ~u64{7}) | (p & 7));
    const DrawState state = DrawState::FromRegisters(ref.regs, DecodePrimAttr(source));
    Rasterizer r(ref.memory, ref.clut, state);
    r.Draw(v);
  }
}

TEST(GsDrawState, KicksDrawWithTheRegistersOfTheirMoment) {
  for (u32 threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    auto gs = std::make_unique<Gs>();
    auto ref = std::make_unique<Reference>();
    ASSERT_TRUE(gs->SetDrawThreads(threads));
    RunStream(17 + threads, 8000, *gs, *ref);
    EXPECT_EQ(gs->PrimitivesDrawn() > 4000, true) << gs->PrimitivesDrawn();
    const u8* a = gs->Memory().Data();
    const u8* b = ref->memory.Data();
    u32 first = 0;
    while (first < kMemoryBytes && a[first] == b[first]) ++first;
    EXPECT_EQ(first, kMemoryBytes) << "memory differs first at byte " << first;
  }
}

}  // namespace

// Palettes loaded between the primitives that draw with them: the batch keeps each primitive's
// CLUT, and a load whose palette a queued primitive writes waits for that primitive, so several
// threads leave the bytes of one.
TEST(GsDrawState, ClutLoadsBetweenQueuedPrimitivesKeepEachPrimitivesPalette) {
  constexpr u32 kT8Bp = 4096, kClutA = 6144, kClutB = 6176, kClutDrawn = 0;  // block numbers
  auto one = std::make_unique<Gs>(), many = std::make_unique<Gs>();
  ASSERT_TRUE(many->SetDrawThreads(4));
  std::mt19937 rng(5);
  std::vector<u8> indices(64 * 64);
  for (u8& i : indices) i = u8(rng());
  std::vector<u32> paletteA(256), paletteB(256);
  for (u32 i = 0; i < 256; ++i) {
    paletteA[i] = Rgba(i, 255 - i, 40, 0x80);
    paletteB[i] = Rgba(7, i, i ^ 0x5A, 0x60);
  }
  const u64 sprite = MakePrim(PrimType::kSprite, false, true, false, false, false, true, false);
  auto tex0 = [](u32 cbp) {
    return MakeTex0(kT8Bp, 1, psm::kT8, 6, 6, true, TexFunction::kDecal, cbp, psm::kCt32, 0, 0, ClutLoad::kLoad);
  };
  for (Gs* g : {one.get(), many.get()}) {
    SetupFrame(*g, 128, 128);
    Upload(*g, kT8Bp, 1, psm::kT8, 0, 0, 64, 64, indices);
    Upload32(*g, kClutA, 1, 0, 0, 16, 16, paletteA);
    Upload32(*g, kClutB, 1, 0, 0, 16, 16, paletteB);
    for (int round = 0; round < 30; ++round) {
      const u32 cbp = round % 3 == 0 ? kClutA : round % 3 == 1 ? kClutB : kClutDrawn;
      g->WriteRegister(reg::kTex0_1, tex0(cbp));
      for (int i = 0; i < 40; ++i) {
        const double x = (round * 13 + i * 7) % 100, y = (round * 5 + i * 11) % 100;
        Draw(*g, sprite,
             {{x, y, 0, 0, u32(i) * 16, u32(round) * 16}, {x + 20, y + 20, 0, 0, u32(i + 20) * 16, 64 * 16}});
      }
      // Drawn into the palette of the third round's loads: those must wait for it.
      Draw(*g, MakePrim(PrimType::kSprite, false, false, false, false, false, false, false),
           {{0, 0, 0, 0}, {16, 16, 0, Rgba(u32(round) * 8, 3, 200, 0x80)}});
    }
  }
  EXPECT_EQ(one->PrimitivesDrawn(), many->PrimitivesDrawn());
  EXPECT_EQ(std::memcmp(one->Memory().Data(), many->Memory().Data(), kMemoryBytes), 0);
}

// Uploads between queued primitives: data for pages the batch leaves alone waits for the next
// kick without drawing the batch; data over a texture being read or a frame being drawn waits for
// the primitives before it. Several threads leave the bytes of one.
TEST(GsDrawState, UploadsBetweenQueuedPrimitivesLandInKickOrder) {
  constexpr u32 kTexA = 4096, kTexB = 5120;  // 64 x 64 32-bit textures (blocks)
  auto one = std::make_unique<Gs>(), many = std::make_unique<Gs>();
  ASSERT_TRUE(many->SetDrawThreads(4));
  std::mt19937 rng(9);
  const u64 sprite = MakePrim(PrimType::kSprite, false, true, false, true, false, true, false);
  const u64 tri = MakePrim(PrimType::kTriangle, true, false, false, false, false, false, false);
  std::vector<std::vector<u32>> images(8, std::vector<u32>(64 * 64));
  for (auto& image : images)
    for (u32& p : image) p = u32(rng());
  for (Gs* g : {one.get(), many.get()}) {
    SetupFrame(*g, 128, 128);
    for (int round = 0; round < 24; ++round) {
      const bool a = round % 2 == 0;
      // The texture the last round drew from, the other one, or a strip of the frame.
      const std::vector<u32>& image = images[round % images.size()];
      switch (round % 3) {
        case 0:
          Upload32(*g, a ? kTexA : kTexB, 1, 0, 0, 64, 64, image);
          break;
        case 1:
          Upload32(*g, a ? kTexB : kTexA, 1, 0, u32(round), 64, 8, image);
          break;
        default:
          Upload32(*g, 0, 2, u32(round * 3), u32(round * 4), 16, 16, image);
          break;
      }
      g->WriteRegister(reg::kTex0_1, MakeTex0(a ? kTexA : kTexB, 1, psm::kCt32, 6, 6, true, TexFunction::kModulate));
      for (int i = 0; i < 30; ++i) {
        const double x = (round * 17 + i * 9) % 100, y = (round * 7 + i * 13) % 100;
        Draw(*g, sprite,
             {{x, y, 0, 0, u32(i) * 16, 0}, {x + 24, y + 12, 0, Rgba(0x80, 0x80, 0x80, 0x60), 64 * 16, 64 * 16}});
        Draw(*g, tri,
             {{x, y + 3, 0, Rgba(u32(i) * 8, 9, 90, 0x80)},
              {x + 30, y, 0, Rgba(1, u32(round) * 10, 3, 0x80)},
              {x + 9, y + 25, 0, Rgba(200, 100, 0, 0x80)}});
      }
    }
  }
  EXPECT_EQ(one->PrimitivesDrawn(), many->PrimitivesDrawn());
  EXPECT_EQ(std::memcmp(one->Memory().Data(), many->Memory().Data(), kMemoryBytes), 0);
}
