/*
 * Builds primitive packets, DMA chains and VIF code streams and compares their raw words with
 * hand-worked layouts. Packet tests stage vertices between PrimitivePacket::Begin and End inside
 * an open frame. Where End's address leads to several batches, Batches follows their tags and
 * returns count, flags and program word for each, while V supplies the float vertices. The
 * relocation and colour tests lay out tags in memory of their own and run the chain walkers on
 * them directly.
 */
#include <vector>

#include "scene_fixture.h"

namespace {

using PrimPackets = SceneFixture;

struct Batch {
  u32 count = 0;
  std::vector<u32> flags;  // w words' flag bits of the staged positions
  u32 tagId = 0;
  // Last word in the batch's final quadword whose top byte is 0x14, the VIF MSCAL command; stays 0
  // if there is none.
  u32 program = 0;
};

// Walks a packet's batches from its start: each batch's slot carries S-32 with the count.
std::vector<Batch> Batches(u32 start) {
  std::vector<Batch> out;
  u32 at = start;
  // An address of 0 ends the walk, so the 0 that End returns for an empty packet gives an empty
  // vector. The guard stops a chain that links back to itself after 100 batches.
  for (int guard = 0; guard < 100 && at; ++guard) {
    u64* slot = SceneFixture::At(at);
    Batch b;
    // The count is the low 15 bits of the tag's fourth word. Bit 15 is masked off, so 0x8003 reads
    // as 3 vertices.
    b.count = static_cast<u32>(slot[1] >> 32) & 0x7FFF;
    b.tagId = dma::TagId(slot[0]);
    const u32* w = reinterpret_cast<const u32*>(slot);
    // Float positions: the UNPACK V4-32 at word 7, data from word 8.
    for (u32 i = 0; i < b.count; ++i) b.flags.push_back(w[8 + i * 4 + 3] & (kPrimNoDraw | kPrimOddWinding));
    const u32 qwc = dma::TagQwc(slot[0]);
    // QWC leaves out the tag itself, hence the + 1: with a QWC of 5 the batch ends 24 words after
    // w.
    const u32* end = w + (qwc + 1) * 4;
    // Only the last quadword is searched, because vertex data earlier in the batch could hold a
    // word with the same top byte.
    for (const u32* p = end - 4; p < end; ++p)
      if ((*p >> 24) == 0x14) b.program = *p;
    out.push_back(b);
    // Only a NEXT tag leads to another batch. With RET, which closes a packet, the address becomes
    // 0 and the loop stops.
    at = b.tagId == dma::tag::kNext ? dma::TagPhysical(slot[0]) : 0;
  }
  return out;
}

// The value-initialisation leaves z and the texture coordinates at 0, so tests set only what they
// check.
PrimVertex V(f32 x, f32 y) {
  PrimVertex v{};
  v.pos.f[0] = x;
  v.pos.f[1] = y;
  v.pos.f[3] = 1.0f;
  v.colour = 0x80808080u;
  return v;
}

// A batch holds 72 positions. After 69 staged the triangle just fits (69 + 3 = 72); after 70 it
// would need 73, so all three vertices move to a second batch.
TEST_F(PrimPackets, TriangleAfterSeventyStagedStartsANewBatch) {
  struct Case {
    u32 staged;
    u32 batches;
  } cases[] = {{69, 1}, {70, 2}};
  for (const Case& c : cases) {
    Scene::BeginFrame();
    PrimitivePacket p;
    PrimitivePacket::Begin(&p, kPrimPosFloat | kPrimColour32, 0);
    std::vector<PrimVertex> strip(c.staged, V(1, 1));
    PrimitivePacket::AddStrip(&p, c.staged, strip.data());
    const PrimVertex t[3] = {V(0, 0), V(1, 0), V(0, 1)};
    PrimitivePacket::AddTriangle(&p, &t[0], &t[1], &t[2]);
    const u32 start = PrimitivePacket::End(&p);
    const auto b = Batches(start);
    ASSERT_EQ(b.size(), c.batches) << c.staged;
    EXPECT_EQ(b.back().tagId, dma::tag::kRet);
    // Indexing back from the count finds the triangle in both cases, as it is the last thing
    // staged. Its first vertex must not draw and its third completes the triangle.
    EXPECT_EQ(b.back().flags[b.back().count - 3], kPrimNoDraw);
    EXPECT_EQ(b.back().flags[b.back().count - 1], 0u);
    EXPECT_EQ(b.back().program, gVu1EntryTable[2]);
    Scene::EndFrame(1);
  }
}

// A quad takes four strip positions, and 69 + 4 = 73 is over the limit of 72. The first batch
// therefore closes at 69 and the quad is not split.
TEST_F(PrimPackets, QuadAtSixtyNineStagedGoesIntoANewBatchInStripOrder) {
  Scene::BeginFrame();
  PrimitivePacket p;
  PrimitivePacket::Begin(&p, kPrimPosFloat, 0);
  std::vector<PrimVertex> strip(69, V(1, 1));
  PrimitivePacket::AddStrip(&p, 69, strip.data());
  const PrimVertex q[4] = {V(0, 0), V(1, 0), V(1, 1), V(0, 1)};
  PrimitivePacket::AddQuad(&p, &q[0], &q[1], &q[2], &q[3]);
  const u32 start = PrimitivePacket::End(&p);
  const auto b = Batches(start);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].count, 69u);
  EXPECT_EQ(b[1].count, 4u);
  EXPECT_EQ(b[1].flags, (std::vector<u32>{kPrimNoDraw, kPrimNoDraw, 0, kPrimOddWinding}));
  // Strip order first, second, fourth, third: the third staged position is (0, 1).
  const u32* w = reinterpret_cast<const u32*>(At(Batches(start).size() > 1 ? dma::TagPhysical(At(start)[0]) : 0));
  f32 y;
  std::memcpy(&y, &w[8 + 2 * 4 + 1], 4);
  EXPECT_EQ(y, 1.0f);
  EXPECT_EQ(b[1].program, gVu1EntryTable[1]);
  Scene::EndFrame(1);
}

TEST_F(PrimPackets, LongStripOfTwoHundredBecomesSeventyTwoSeventyTwoSixty) {
  Scene::BeginFrame();
  PrimitivePacket p;
  PrimitivePacket::Begin(&p, kPrimPosFloat | kPrimColour32, 0);
  std::vector<PrimVertex> strip;
  for (int i = 0; i < 200; ++i) strip.push_back(V(static_cast<f32>(i), 0));
  PrimitivePacket::AddLongStrip(&p, 200, strip.data());
  const u32 start = PrimitivePacket::End(&p);
  const auto b = Batches(start);
  ASSERT_EQ(b.size(), 3u);
  // The continuations repeat two vertices each, so the new ones are 72 + 70 + 58 = 200. The last
  // batch holds vertices 140 to 199, which makes 60.
  const u32 counts[3] = {72, 72, 60};
  const f32 firstX[3] = {0, 70, 140};  // each continuation repeats the last two vertices
  u32 at = start;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(b[i].count, counts[i]);
    // The first two positions of a batch complete no triangle, so they carry the no-draw flag.
    // Winding restarts as even at the third position; that agrees with the whole strip because
    // each continuation begins at an even vertex, 70 or 140.
    EXPECT_EQ(b[i].flags[0], kPrimNoDraw);
    EXPECT_EQ(b[i].flags[1], kPrimNoDraw);
    EXPECT_EQ(b[i].flags[2], 0u);
    EXPECT_EQ(b[i].flags[3], kPrimOddWinding);
    const u32* w = reinterpret_cast<const u32*>(At(at));
    f32 x;
    std::memcpy(&x, &w[8], 4);
    EXPECT_EQ(x, firstX[i]);
    at = dma::TagPhysical(At(at)[0]);
  }
  Scene::EndFrame(1);
}

TEST_F(PrimPackets, EmptyPacketGivesZeroAndNestingUsesTheNextArea) {
  Scene::BeginFrame();
  PrimitivePacket outer, inner;
  PrimitivePacket::Begin(&outer, kPrimPosFloat, 0);
  const PrimVertex t[3] = {V(0, 0), V(1, 0), V(0, 1)};
  PrimitivePacket::AddTriangle(&outer, &t[0], &t[1], &t[2]);
  PrimitivePacket::Begin(&inner, kPrimPosFloat, 0);
  // Each nesting level stages into its own area, so beginning the inner packet leaves the outer's
  // vertices untouched.
  EXPECT_EQ(inner.mpStaging, outer.mpStaging + kPrimStagingBytes);
  EXPECT_EQ(PrimPacketDepth(), 2u);
  // Ending a packet with nothing staged returns 0 but still gives its level back. The inner packet
  // ends before the outer, and the depth is 0 after both.
  EXPECT_EQ(PrimitivePacket::End(&inner), 0u);
  EXPECT_EQ(outer.mStaged, 3u);
  const u32 start = PrimitivePacket::End(&outer);
  EXPECT_NE(start, 0u);
  EXPECT_EQ(Batches(start).at(0).count, 3u);
  EXPECT_EQ(PrimPacketDepth(), 0u);
  Scene::EndFrame(1);
}

TEST_F(PrimPackets, ProgramChoiceByFormat) {
  // Starting from 0x44 (index 1), adding bit 0x10 gives index 2, adding 0x100 gives 4, and adding
  // both gives 6.
  struct Case {
    u32 format, index;
  } cases[] = {{0x14, 2}, {0x44, 1}, {0x54, 2}, {0x52, 2}, {0x144, 4}, {0x154, 6}, {0x204, 4}, {0x0C, 2}};
  for (const Case& c : cases) EXPECT_EQ(PrimProgramIndex(c.format), c.index) << std::hex << c.format;
  // Table entries are complete MSCAL codes, with 0x14 in the top byte and the start address in the
  // low bits. This top byte is what Batches looks for.
  EXPECT_EQ(gVu1EntryTable[0], 0x14000000u);
  EXPECT_EQ(gVu1EntryTable[7], 0x1400000Eu);
}

TEST_F(PrimPackets, SixteenBitStreamsUseOffsetModeAndNarrowUnpacks) {
  Scene::BeginFrame();
  PrimitivePacket p;
  PrimitivePacket::Begin(&p, kPrimPos16 | kPrimColour16 | kPrimUv16, 0);
  PrimVertex t[3] = {};
  for (int i = 0; i < 3; ++i) {
    t[i].pos.s[0] = static_cast<s16>(i);
    t[i].uv.s[0] = 100;
    t[i].colour = 0xFFFF;
  }
  PrimitivePacket::AddTriangle(&p, &t[0], &t[1], &t[2]);
  const u32 start = PrimitivePacket::End(&p);
  const u32* w = reinterpret_cast<const u32*>(At(start));
  // STMOD 1 switches offset mode on for the positions alone; it goes back to 0 before the colours
  // and texture coordinates are unpacked.
  EXPECT_EQ(w[6], vif::MakeCode(vif::cmd::kStmod, 0, 1));
  EXPECT_EQ(w[7], vif::MakeUnpack(vif::UnpackFormat::kV4_16, 3, 1, true, true));
  // Three positions of four 16-bit values take 24 bytes, or 6 words, so the next code sits at word
  // 8 + 6.
  EXPECT_EQ(w[8 + 6], vif::MakeCode(vif::cmd::kStmod, 0, 0));
  EXPECT_EQ(w[8 + 7], vif::MakeUnpack(vif::UnpackFormat::kV4_5, 3, 73, true, true));
  // Three 16-bit colours take 6 bytes, padded to 2 words, which puts this code three words after
  // the colour UNPACK. The destinations 1, 73 and 145 are 72 apart, one full batch of positions or
  // colours.
  EXPECT_EQ(w[8 + 7 + 3], vif::MakeUnpack(vif::UnpackFormat::kV2_16, 3, 145, true));
  // The flags sit in the fourth 16-bit value of each position.
  EXPECT_EQ(w[8 + 1] >> 16, kPrimNoDraw);
  Scene::EndFrame(1);
}

TEST_F(PrimPackets, RelocateChainMovesReferencesOnly) {
  u64* chain = static_cast<u64*>(ee::ArenaAlloc(64 * 16, 16));
  std::memset(chain, 0, 64 * 16);
  // Takes a quadword index, and each quadword is two u64s: phys(10) is the address of chain[20].
  auto phys = [&](int q) { return ee::ToPhysical(chain + q * 2); };
  chain[0] = dma::MakeTag(1, dma::tag::kCnt);
  chain[4] = dma::MakeTag(2, dma::tag::kRef, 0x1000);
  chain[6] = dma::MakeTag(0, dma::tag::kNext, phys(10));
  chain[20] = dma::MakeTag(1, dma::tag::kRefs, 0x2000);
  chain[22] = dma::MakeTag(0, dma::tag::kCall, phys(19));
  // The called chain at quadword 19: the walk goes on 16 bytes into it, so its first quadword is
  // not relocated even when it looks like a REF.
  chain[38] = dma::MakeTag(1, dma::tag::kRef, 0x6000);
  chain[40] = dma::MakeTag(1, dma::tag::kRef, 0x3000);
  chain[42] = dma::MakeTag(0, dma::tag::kRet);
  // RET resumes at the quadword after the CALL, number 12, which is this tag. REFE is itself
  // relocated and then ends the walk.
  chain[24] = dma::MakeTag(3, dma::tag::kRefe, 0x4000);
  chain[26] = dma::MakeTag(1, dma::tag::kRef, 0x5000);  // after REFE: not reached
  Scene::RelocateChain(chain, 0x100);
  EXPECT_EQ(dma::TagPhysical(chain[4]), 0x1100u);
  // Relocation changes the address alone; the quadword count and tag id keep their values.
  EXPECT_EQ(dma::TagQwc(chain[4]), 2u);
  EXPECT_EQ(dma::TagPhysical(chain[20]), 0x2100u);
  EXPECT_EQ(dma::TagPhysical(chain[40]), 0x3100u);
  EXPECT_EQ(dma::TagPhysical(chain[38]), 0x6000u);
  EXPECT_EQ(dma::TagPhysical(chain[24]), 0x4100u);
  EXPECT_EQ(dma::TagId(chain[24]), dma::tag::kRefe);
  EXPECT_EQ(dma::TagPhysical(chain[26]), 0x5000u);
  EXPECT_EQ(dma::TagPhysical(chain[6]), phys(10));  // NEXT is followed, not moved
  ee::ArenaFree(chain);
}

TEST_F(PrimPackets, ColourWalkRewritesV4_8AndV3_8Data) {
  alignas(16) static u64 chain[16];
  // The array is static, so it is cleared first. Zero words also decode as VIF NOPs, which lets
  // the walk pass over the unused ones.
  std::memset(chain, 0, sizeof(chain));
  chain[0] = dma::MakeTag(2, dma::tag::kEnd);
  u32* w = reinterpret_cast<u32*>(chain + 2);
  w[0] = vif::MakeUnpack(vif::UnpackFormat::kV4_8, 2, 73, true, true);
  w[1] = 0x11111111;
  w[2] = 0x22222222;
  w[3] = vif::MakeUnpack(vif::UnpackFormat::kV3_8, 1, 80, false);
  w[4] = 0x00030201;
  gColourCallback = [](u32 c) { return c + 1; };
  DmaChainColourWalk(chain);
  // The callback is a global, so it is cleared before another test can run with it.
  gColourCallback = nullptr;
  EXPECT_EQ(w[1], 0x11111112u);
  EXPECT_EQ(w[2], 0x22222223u);
  // A V3-8 element has three bytes: 0x030201 + 1 = 0x030202. The fourth byte is padding and is
  // masked out of the comparison.
  EXPECT_EQ(w[4] & 0xFFFFFF, 0x030202u);
}

// The VIF code stream runs on from a tag's two words into its payload: an unpack whose code sits
// in the tag has its colours in the data that follows.
TEST_F(PrimPackets, ColourWalkFollowsTheCodeStreamFromTagIntoPayload) {
  alignas(16) static u64 chain[16];
  std::memset(chain, 0, sizeof(chain));
  chain[0] = dma::MakeTag(1, dma::tag::kCnt);
  // The shift puts the UNPACK in the tag's fourth word, so its colours begin at the first payload
  // word.
  chain[1] = u64(vif::MakeUnpack(vif::UnpackFormat::kV4_8, 2, 73, true, true)) << 32;  // NOP, UNPACK
  u32* w = reinterpret_cast<u32*>(chain + 2);
  w[0] = 0x01010101;
  w[1] = 0x02020202;
  w[2] = 0;  // NOP
  w[3] = 0;  // NOP
  chain[4] = dma::MakeTag(1, dma::tag::kEnd);
  chain[5] = u64(vif::MakeUnpack(vif::UnpackFormat::kV3_8, 2, 80, false)) << 32;  // NOP, UNPACK
  u8* b = reinterpret_cast<u8*>(chain + 6);
  for (int i = 0; i < 6; ++i) b[i] = static_cast<u8>(0x10 + i);
  // Flips the low 24 bits and keeps the top byte: 0x01010101 becomes 0x01FEFEFE.
  gColourCallback = [](u32 c) { return c ^ 0x00FFFFFFu; };
  DmaChainColourWalk(chain);
  gColourCallback = nullptr;
  EXPECT_EQ(w[0], 0x01FEFEFEu);
  EXPECT_EQ(w[1], 0x02FDFDFDu);
  EXPECT_EQ(b[0], 0xEF);
  EXPECT_EQ(b[2], 0xED);
  // V3-8 elements are packed without gaps, so the second colour starts at byte 3: 0x13 ^ 0xFF =
  // 0xEC.
  EXPECT_EQ(b[3], 0xEC);
  EXPECT_EQ(b[5], 0xEA);
  EXPECT_EQ(b[6], 0);  // padding is not an element
}

// The upload itself is done by the fixture's SetUp; this test only reads what it left behind.
TEST_F(PrimPackets, MicrocodeUploadFillsMicroMemory) {
  u32 qwords = 0;
  const u64* image = Vu1MicrocodeImage(&qwords);
  EXPECT_EQ(qwords, 1017u);
  EXPECT_EQ(dma::TagQwc(image[0]), 1015u);
  const u8* micro = vu::Vu1Instance().Micro();
  u32 last;
  // An instruction is 8 bytes, and the + 4 selects its second word.
  std::memcpy(&last, micro + 2016 * 8 + 4, 4);
  EXPECT_EQ(last, 0x000002FFu);  // instruction 2016 arrived
  std::memcpy(&last, micro + 2017 * 8 + 4, 4);
  EXPECT_EQ(last, 0u);
  EXPECT_EQ(vif::Vif0Instance().Regs().mask, 0x50505050u);
  EXPECT_EQ(vif::Vif0Instance().Regs().r[3], 0x8000u);
  EXPECT_EQ(dma::ErrorCount(), 0u);
}

}  // namespace
