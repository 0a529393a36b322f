// The GIF packet parser: every data format, PRE, ADC, EOP and packets split across writes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gif/gif.h"
#include "platform/gs/gs.h"
#include "tests/platform/gs/gs_test_util.h"

using namespace gs_test;
using gif::Format;
using gif::Path;
namespace desc = gif::desc;

namespace {

// Builds the quadword stream that the tests hand to gif::Gif::Write, as pairs of 64-bit words with
// the low half first. A test appends a tag and then exactly the data its loop count promises,
// writes the stream whole or in pieces, and checks the registers, pixels and idle state that
// result. The parser keeps its place between writes, so a wrong count would make it take data for
// a tag or a tag for data. Most streams end with an EOP tag, because a path stays busy until its
// packet is closed.
struct Packet {
  std::vector<u64> words;
  void Tag(const gif::Tag& t) {
    u64 lo, hi;
    gif::EncodeTag(t, lo, hi);
    Q(lo, hi);
  }
  void Q(u64 lo, u64 hi) {
    words.push_back(lo);
    words.push_back(hi);
  }
  // A+D form has the value in the low half and the register address in the high half, so the
  // arguments swap places here.
  void Ad(u32 address, u64 value) { Q(value, address); }
  size_t Qwords() const { return words.size() / 2; }
};

// Copies the bits with memcpy, since reading a float through an integer pointer would break the
// aliasing rules.
u32 FloatBits(float f) {
  u32 v;
  std::memcpy(&v, &f, 4);
  return v;
}

// The frame of SetupFrame, sent as an A+D packet.
void SetupByAd(Packet& p, u32 extra = 0) {
  // The loop count covers the eight writes below plus the extra ones a caller promises to append.
  // EOP is false, so the path stays inside the packet until a later tag closes it.
  p.Tag(gif::MakeTag(8 + extra, false, Format::kPacked, {desc::kAd}));
  p.Ad(reg::kFrame1, MakeFrame(0, 1, psm::kCt32, 0));
  p.Ad(reg::kZbuf1, MakeZbuf(64, psm::kZ32, false));
  p.Ad(reg::kXyoffset1, MakeXyoffset(0, 0));
  p.Ad(reg::kScissor1, MakeScissor(0, 63, 0, 63));
  // The depth test is on but set to pass everything, so depth values are still stored, which the
  // sprite test reads back.
  p.Ad(reg::kTest1, MakeTest(false, AlphaTest::kAlways, 0, AlphaFail::kKeep, false, false, true, DepthTest::kAlways));
  p.Ad(reg::kAlpha1, MakeAlpha(BlendColour::kSource, BlendColour::kDest, BlendAlpha::kSource, BlendColour::kDest, 0));
  p.Ad(reg::kColclamp, 1);
  p.Ad(reg::kPrmodecont, 1);
}

}  // namespace

TEST(GifTag, EncodeDecodeRoundTrip) {
  gif::Tag t = gif::MakeTag(1234, true, Format::kReglist, {desc::kRgbaq, desc::kXyz2, desc::kNop}, true, 0x156);
  u64 lo, hi;
  gif::EncodeTag(t, lo, hi);
  gif::Tag d = gif::DecodeTag(lo, hi);
  EXPECT_EQ(d.nloop, 1234u);
  EXPECT_TRUE(d.eop);
  EXPECT_TRUE(d.pre);
  EXPECT_EQ(d.prim, 0x156u);
  EXPECT_EQ(d.flg, Format::kReglist);
  EXPECT_EQ(d.nreg, 3u);
  // The first descriptor takes the lowest four bits: RGBAQ is 1, XYZ2 is 5 and NOP is F, which
  // gives 0xF51.
  EXPECT_EQ(d.regs, 0xF51ull);
  // NREG 0 means 16 registers.
  EXPECT_EQ(gif::DecodeTag(0, 0).nreg, 16u);
}

TEST(GifPacked, AdAndRegisterDescriptorsDrawASprite) {
  Gs g;
  gif::Gif gifUnit(g);
  Packet p;
  SetupByAd(p);
  // PRE sets PRIM; RGBAQ, XYZ2 twice as packed descriptors.
  p.Tag(gif::MakeTag(1, true, Format::kPacked, {desc::kRgbaq, desc::kXyz2, desc::kRgbaq, desc::kXyz2}, true,
                     u32(MakePrim(PrimType::kSprite, false, false, false, false, false, false, false))));
  // Packed RGBAQ spreads the components over the quadword, one at the bottom of each 32-bit lane.
  // This first colour must not show, as a flat sprite takes the colour of its second vertex.
  p.Q(u64(1) | u64(2) << 32, u64(3) | u64(4) << 32);
  p.Q(u64(Fx(1)) | u64(Fx(1)) << 32, 0);
  p.Q(u64(10) | u64(20) << 32, u64(30) | u64(0x80) << 32);
  p.Q(u64(Fx(3)) | u64(Fx(2)) << 32, 555);
  gifUnit.Write(Path::kPath2, p.words.data(), p.Qwords());
  EXPECT_TRUE(gifUnit.Idle());
  EXPECT_EQ(g.PrimitivesDrawn(), 1u);
  // The corners (1,1) and (3,2) cover pixels 1 and 2 of row 1; the right edge is excluded, so
  // pixel 3 stays 0.
  EXPECT_EQ(Frame32(g, 1, 1), Rgba(10, 20, 30, 0x80));
  EXPECT_EQ(Frame32(g, 2, 1), Rgba(10, 20, 30, 0x80));
  EXPECT_EQ(Frame32(g, 3, 1), 0u);
  EXPECT_EQ(Z32(g, 1, 1), 555u);
}

TEST(GifPacked, StQGoesToTheNextRgbaqAndUvFogTexAreDecoded) {
  Gs g;
  gif::Gif gifUnit(g);
  Packet p;
  p.Tag(gif::MakeTag(1, true, Format::kPacked,
                     {desc::kSt, desc::kRgbaq, desc::kUv, desc::kFog, desc::kTex0_1, desc::kClamp2}));
  // S, T and Q fill the three lower lanes. ST has no room for Q in its register, so the parser
  // must hold 2.0 back until the RGBAQ descriptor that follows.
  p.Q(u64(FloatBits(0.5f)) | u64(FloatBits(0.25f)) << 32, FloatBits(2.0f));
  p.Q(u64(1) | u64(2) << 32, u64(3) | u64(4) << 32);
  p.Q(u64(0x1234) | u64(0x0567) << 32, 0);
  // Fog lies at bit 100 of the quadword, which is bit 36 of the high half, and has to move to bit
  // 56 of the FOG register.
  p.Q(0, u64(0xAB) << 36);
  p.Q(0x1122334455667788ull, 0);
  p.Q(0x0000000000000155ull, 0);
  gifUnit.Write(Path::kPath3, p.words.data(), p.Qwords());
  EXPECT_EQ(g.Register(reg::kSt), MakeSt(0.5f, 0.25f));
  EXPECT_EQ(g.Register(reg::kRgbaq), MakeRgbaq(1, 2, 3, 4, 2.0f));
  EXPECT_EQ(g.Register(reg::kUv), MakeUv(0x1234, 0x0567));
  EXPECT_EQ(g.Register(reg::kFog), u64(0xAB) << 56);
  EXPECT_EQ(g.Register(reg::kTex0_1), 0x1122334455667788ull);
  EXPECT_EQ(g.Register(reg::kClamp2), 0x155ull);
}

TEST(GifPacked, AdcQueuesTheVertexWithoutDrawing) {
  Gs g;
  gif::Gif gifUnit(g);
  Packet p;
  SetupByAd(p);
  p.Tag(gif::MakeTag(4, true, Format::kPacked, {desc::kRgbaq, desc::kXyz2}, true,
                     u32(MakePrim(PrimType::kTriangleStrip, false, false, false, false, false, false, false))));
  // The strip's first triangle is the upper left half of an 8x8 square and its second the lower
  // right half. Dropping the kick of the third vertex loses the first half, so (1,1) stays 0,
  // while (6,6) is drawn from the queued vertex.
  const double xs[4] = {0, 0, 8, 8}, ys[4] = {0, 8, 0, 8};
  for (int i = 0; i < 4; ++i) {
    p.Q(u64(50) | u64(60) << 32, u64(70) | u64(0x80) << 32);
    u64 adc = (i == 2) ? (u64{1} << 47) : 0;  // third vertex: ADC
    p.Q(u64(Fx(xs[i])) | u64(Fx(ys[i])) << 32, adc);
  }
  gifUnit.Write(Path::kPath1, p.words.data(), p.Qwords());
  EXPECT_EQ(g.PrimitivesDrawn(), 1u);  // only the fourth vertex kicked
  EXPECT_EQ(Frame32(g, 6, 6), Rgba(50, 60, 70, 0x80));
  EXPECT_EQ(Frame32(g, 1, 1), 0u);
}

TEST(GifPacked, XyzfCarriesTwentyFourBitDepthAndFog) {
  Gs g;
  gif::Gif gifUnit(g);
  Packet p;
  p.Tag(gif::MakeTag(1, true, Format::kPacked, {desc::kXyzf3}));
  // The 24-bit depth starts at bit 4 of the high half and the fog at bit 36. Bit 47 stays clear,
  // so it is the XYZF3 descriptor and not ADC that asks for no drawing.
  p.Q(u64(0x100) | u64(0x200) << 32, (u64(0xABCDEF) << 4) | (u64(0x5A) << 36));
  gifUnit.Write(Path::kPath2, p.words.data(), p.Qwords());
  EXPECT_EQ(g.PrimitivesDrawn(), 0u);
  EXPECT_TRUE(gifUnit.Idle());
}

TEST(GifReglist, PairsOfRegistersAndAnOddTail) {
  Gs g;
  gif::Gif gifUnit(g);
  Packet p;
  SetupByAd(p);
  // Three loops of (RGBAQ, XYZ2, ...) would be even; use PRIM + 2 vertices of a sprite: 5 registers.
  p.Tag(gif::MakeTag(1, true, Format::kReglist, {desc::kPrim, desc::kRgbaq, desc::kXyz2, desc::kRgbaq, desc::kXyz2}));
  // REGLIST data is already in register layout, two registers to a quadword with the low half
  // first. Five registers therefore take three quadwords.
  p.Q(MakePrim(PrimType::kSprite, false, false, false, false, false, false, false), MakeRgbaq(0, 0, 0, 0));
  p.Q(MakeXyz(Fx(0), Fx(0), 0), MakeRgbaq(7, 8, 9, 10));
  p.Q(MakeXyz(Fx(2), Fx(2), 0), 0xDEADBEEFull);  // the high half is padding
  gifUnit.Write(Path::kPath2, p.words.data(), p.Qwords());
  EXPECT_TRUE(gifUnit.Idle());
  EXPECT_EQ(Frame32(g, 1, 1), Rgba(7, 8, 9, 10));
  // The mask leaves out Q, which fills the upper half of RGBAQ.
  EXPECT_EQ(g.Register(reg::kRgbaq) & 0xFFFFFFFFu, Rgba(7, 8, 9, 10));
}

TEST(GifImage, UploadSplitAcrossWritesAndInterleavedWithAnotherPath) {
  Gs g;
  gif::Gif gifUnit(g);
  Packet head;
  head.Tag(gif::MakeTag(4, false, Format::kPacked, {desc::kAd}));
  head.Ad(reg::kBitbltbuf, MakeBitbltbuf(0, 0, 0, 100, 1, psm::kCt32));
  head.Ad(reg::kTrxpos, MakeTrxpos(0, 0, 0, 0));
  // 4x2 pixels of 32 bits are 32 bytes, which matches the two quadwords of the IMAGE tag below.
  head.Ad(reg::kTrxreg, MakeTrxreg(4, 2));
  // Writing TRXDIR starts the transfer, so it has to follow the three registers that describe it.
  head.Ad(reg::kTrxdir, 0);
  head.Tag(gif::MakeTag(2, true, Format::kImage, {}));
  head.Q(0x0000000200000001ull, 0x0000000400000003ull);
  head.Q(0x0000000600000005ull, 0x0000000800000007ull);
  // Path 3 sends the tags and the first data quadword; path 1 draws meanwhile; path 3 finishes.
  gifUnit.Write(Path::kPath3, head.words.data(), 7);
  EXPECT_FALSE(gifUnit.PathIdle(Path::kPath3));
  Packet other;
  other.Tag(gif::MakeTag(1, true, Format::kPacked, {desc::kAd}));
  other.Ad(reg::kRgbaq, MakeRgbaq(1, 1, 1, 1));
  gifUnit.Write(Path::kPath1, other.words.data(), other.Qwords());
  EXPECT_TRUE(gifUnit.PathIdle(Path::kPath1));
  // Seven quadwords are 14 words, so this resumes at the last data quadword. The parser must still
  // know that path 3 is inside an image, although path 1 has run a whole packet in between.
  gifUnit.Write(Path::kPath3, head.words.data() + 14, 1);
  EXPECT_TRUE(gifUnit.Idle());
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(g.Memory().ReadPixel(psm::kCt32, 100, 1, i % 4, i / 4), i + 1) << i;
}

TEST(GifImage, ReadBackThroughTheGif) {
  Gs g;
  gif::Gif gifUnit(g);
  g.Memory().WritePixel(psm::kCt32, 0, 1, 0, 0, 0xCAFEF00Du);
  Packet p;
  p.Tag(gif::MakeTag(4, true, Format::kPacked, {desc::kAd}));
  p.Ad(reg::kBitbltbuf, MakeBitbltbuf(0, 1, psm::kCt32, 0, 0, 0));
  p.Ad(reg::kTrxpos, 0);
  p.Ad(reg::kTrxreg, MakeTrxreg(4, 1));
  p.Ad(reg::kTrxdir, 1);
  gifUnit.Write(Path::kPath2, p.words.data(), p.Qwords());
  u64 q[4] = {};
  // The transfer is 4x1 pixels, or 16 bytes, so a request for two quadwords yields one.
  EXPECT_EQ(gifUnit.ReadImage(q, 2), 1u);
  EXPECT_EQ(q[0] & 0xFFFFFFFFu, 0xCAFEF00Du);
}

TEST(GifPath, ZeroLoopTagsAndResets) {
  Gs g;
  gif::Gif gifUnit(g);
  Packet p;
  p.Tag(gif::MakeTag(0, false, Format::kPacked, {desc::kAd}));  // empty, packet goes on
  gifUnit.Write(Path::kPath3, p.words.data(), p.Qwords());
  EXPECT_FALSE(gifUnit.PathIdle(Path::kPath3));
  Packet end;
  end.Tag(gif::MakeTag(0, true, Format::kPacked, {desc::kAd}));  // the empty EOP packet that closes chains
  gifUnit.Write(Path::kPath3, end.words.data(), end.Qwords());
  EXPECT_TRUE(gifUnit.PathIdle(Path::kPath3));
  Packet half;
  // Three loops are promised and no data follows, which leaves the path waiting until Reset drops
  // the packet.
  half.Tag(gif::MakeTag(3, true, Format::kPacked, {desc::kAd}));
  gifUnit.Write(Path::kPath2, half.words.data(), half.Qwords());
  EXPECT_FALSE(gifUnit.Idle());
  gifUnit.Reset();
  EXPECT_TRUE(gifUnit.Idle());
}

TEST(GifInstance, GlobalEntryFeedsTheGlobalGs) {
  Packet p;
  // This test works on the process-wide instances, so the packet closes with EOP and leaves the
  // parser idle.
  p.Tag(gif::MakeTag(1, true, Format::kPacked, {desc::kAd}));
  p.Ad(reg::kDimx, 0x1234);
  gif::GifProcessPacket(p.words.data(), p.Qwords());
  EXPECT_EQ(gs::GsInstance().Register(reg::kDimx), 0x1234u);
  EXPECT_TRUE(gif::GifIdle());
}

// A chain of PACKED packets (PRE, several descriptors, many loops), REGLIST packets (one with a
// padded last quadword) and an image packet draws the same and leaves the same registers whether
// it comes whole, a quadword at a time or in cuts that end inside a loop.
TEST(GifPacked, LoopsFedWholeOrCutWriteTheSame) {
  Packet p;
  SetupByAd(p);
  u32 seed = 5;
  // The stream is built once and shared by the runs, so the unspecified order of several next()
  // calls in one expression cannot make the runs differ.
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  u64 fog = 0, tex0 = 0;  // the last values the REGLIST packets give these registers
  for (u32 packet = 0; packet < 4; ++packet) {
    // The packets have 3, 8, 13 and 18 loops of four quadwords, and the last one alone carries
    // EOP.
    const u32 loops = 3 + packet * 5;
    p.Tag(gif::MakeTag(loops, packet == 3, Format::kPacked, {desc::kSt, desc::kRgbaq, desc::kXyzf2, desc::kXyz2}, true,
                       u32(MakePrim(PrimType::kTriangle, true, false, false, false, false, false, false))));
    for (u32 l = 0; l < loops; ++l) {
      p.Q(u64(FloatBits(0.25f * l)) | u64(FloatBits(0.5f)) << 32, FloatBits(1.0f + packet));
      p.Q(u64(next() & 0xFF) | u64(next() & 0xFF) << 32, u64(next() & 0xFF) | u64(0x80) << 32);
      p.Q(u64(Fx(next() % 60)) | u64(Fx(next() % 60)) << 32, u64(next() & 0xFFFFFF) << 4 | u64(next() & 0xFF) << 36);
      // The depth is cut to 28 bits to stay clear of bit 47, which sets ADC on odd loops.
      p.Q(u64(Fx(next() % 60)) | u64(Fx(next() % 60)) << 32, u64(next() & 0xFFFFFFF) | u64(l & 1) << 47);
    }
    if (packet == 1) {
      p.Tag(gif::MakeTag(3, false, Format::kReglist, {desc::kRgbaq, desc::kFog}));
      p.Q(next(), next());
      p.Q(next(), next());
      // Drawn in a statement of its own so that the value ending in FOG is known for the check at
      // the end.
      fog = next();
      p.Q(next(), fog);
      // Nine registers: the high half of the fifth quadword is padding.
      p.Tag(gif::MakeTag(3, false, Format::kReglist, {desc::kRgbaq, desc::kNop, desc::kTex0_1}));
      for (u32 q = 0; q < 4; ++q) p.Q(next(), next());
      tex0 = next();
      p.Q(tex0, 0xBADull);
      // The stream sets up no transfer, so these four quadwords just have to be consumed without
      // upsetting the tags after them.
      p.Tag(gif::MakeTag(4, false, Format::kImage, {}));
      for (u32 q = 0; q < 4; ++q) p.Q(next(), next());
    }
  }
  std::vector<std::vector<u64>> registers;
  std::vector<u64> drawn;
  // A loop is four quadwords, so cuts of 3 and 7 drift through its positions. The stream has 196
  // quadwords; in cuts of 3 the last piece holds one, hence the std::min.
  for (size_t piece : {p.Qwords(), size_t(1), size_t(3), size_t(7)}) {
    Gs g;
    gif::Gif gifUnit(g);
    for (size_t at = 0; at < p.Qwords(); at += piece)
      gifUnit.Write(Path::kPath1, p.words.data() + 2 * at, std::min(piece, p.Qwords() - at));
    EXPECT_TRUE(gifUnit.Idle()) << "cuts of " << piece;
    std::vector<u64> r;
    for (u32 a = 0; a < reg::kCount; ++a) r.push_back(g.Register(a));
    registers.push_back(r);
    drawn.push_back(g.PrimitivesDrawn());
  }
  for (size_t i = 1; i < registers.size(); ++i) {
    EXPECT_EQ(registers[i], registers[0]) << "run " << i;
    EXPECT_EQ(drawn[i], drawn[0]) << "run " << i;
  }
  // Guards against four runs that agree because they drew next to nothing.
  EXPECT_GT(drawn[0], 10u);
  // Later packets carry fog in their XYZF2 vertices, and that must not reach the FOG register.
  EXPECT_EQ(registers[0][reg::kFog], fog);
  EXPECT_EQ(registers[0][reg::kTex0_1], tex0);
}
