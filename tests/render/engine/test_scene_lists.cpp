/*
 * Checks how a frame's display list is built and closed: contexts get their buffers and state
 * block, submits link packets into a chain for a material and pass, and EndFrame closes the list
 * for the DMA to run. Most tests read the list words or the shared scene state while the frame is
 * open. Others let the list run and look at what arrived in VIF1 and VU1. Full lists, missing list
 * memory and one context too many are covered as well.
 */
#include "scene_fixture.h"

namespace {

using SceneLists = SceneFixture;

constexpr u32 kUnpackState = 0x6C040000;  // UNPACK V4-32, 4 quadwords, to VU1 address 0

// Leaves the frame open, so the caller has to end it. The context must be made current, since the
// submits file into the current one.
s32 OpenFrameWithContext(u16 flags = 0x16) {
  Scene::BeginFrame();
  const s32 c = Scene::AddContext(0, 0, 512, 512, flags, 0, 0, 0x30, 0, 0);
  Scene::SetCurrentContext(c);
  return c;
}

TEST_F(SceneLists, LodOffsetsBySize) {
  // From a width of 400 the offset is -78 at scale 1 even when the height is only 100, while 399 x
  // 399 still gets -76. Scale 2 lowers the large size by 16 to -94, but 64 x 64 stays at 14 even
  // with scale 50.
  struct Case {
    s32 w, h;
    f32 scale, offset;
  } cases[] = {{64, 64, 1.0f, 14.0f},    {128, 64, 1.0f, -26.0f},  {399, 399, 1.0f, -76.0f},
               {512, 448, 1.0f, -78.0f}, {512, 448, 2.0f, -94.0f}, {512, 448, 100.0f, -800.0f},
               {400, 100, 1.0f, -78.0f}, {64, 64, 50.0f, 14.0f}};
  for (const Case& c : cases) EXPECT_EQ(Scene::LodOffsetFor(c.w, c.h, c.scale), c.offset) << c.w << "x" << c.h;
  OpenFrameWithContext();
  // The context is 512 x 512 and a changed scale recomputes its stored offset at once, giving the
  // -94 of the table's large size.
  Scene::SetContextLodScale(0, 2.0f);
  EXPECT_EQ(Scene::State().mContexts[0].mLodOffset, -94.0f);
  Scene::EndFrame(1);
}

TEST_F(SceneLists, SubmitLinksPacketsOfAMaterialInOrderPerPass) {
  OpenFrameWithContext();
  SceneState& s = Scene::State();
  const u32 fakeA = 0x00100000, fakeB = 0x00100100;
  Scene::Submit(7, fakeA, 0x1FC30);
  Scene::Submit(7, fakeB, 0x20);
  Scene::Submit(7, 0, 0x20);  // packet 0 is ignored
  SceneContext& c = s.mContexts[0];
  u64* first = At(c.mHeads[7]);
  // REF of the state block with NOP, UNPACK; CALL of the packet with NOP, ITOP.
  EXPECT_EQ(dma::TagId(first[0]), dma::tag::kRef);
  EXPECT_EQ(dma::TagQwc(first[0]), 4u);
  EXPECT_EQ(dma::TagPhysical(first[0]), Scene::Physical(c.mpStateBlockInList));
  EXPECT_EQ(first[1], u64{kUnpackState} << 32);
  EXPECT_EQ(dma::TagId(first[2]), dma::tag::kCall);
  EXPECT_EQ(dma::TagPhysical(first[2]), fakeA);
  EXPECT_EQ(first[3] >> 32, 0x04000000u | 0x1FC30u);
  // The reserved tail after the first submit became a NEXT to the second.
  u64* tail = first + 4;
  EXPECT_EQ(dma::TagId(tail[0]), dma::tag::kNext);
  u64* second = At(dma::TagPhysical(tail[0]));
  EXPECT_EQ(dma::TagPhysical(second[2]), fakeB);
  // The tail follows the second packet directly, which also shows that the submit of packet 0 left
  // nothing behind.
  EXPECT_EQ(Scene::Physical(c.mTails[7]), Scene::Physical(second + 4));
  EXPECT_EQ(s.mUseFlags[7], 1u);
  // The same material in a second pass has its own chain and use bit.
  const s32 c1 = Scene::AddContext(0, 0, 128, 64, 6, 0, 0, 0x30, 0, 0);
  Scene::SetCurrentContext(c1);
  Scene::Submit(7, fakeA, 0);
  // One bit for a context: bit 0 from the first pass and bit 1 from the second make 3.
  EXPECT_EQ(s.mUseFlags[7], 3u);
  EXPECT_NE(s.mContexts[1].mHeads[7], c.mHeads[7]);
  s.mUseFlags[7] = 0;  // the fake packets must not run
  Scene::EndFrame(1);
}

TEST_F(SceneLists, SpriteAndQuadAreInlineGifPacketsSentByProgram0x80) {
  OpenFrameWithContext();
  SceneContext& c = Scene::State().mContexts[0];
  Scene::SubmitSprite(3, 10, 20, 30, 40, 0, 0, 16, 16, 5, 0x80204060);
  u64* p = At(c.mHeads[3]);
  EXPECT_EQ(dma::TagId(p[0]), dma::tag::kCnt);
  // One GIF tag, six register writes and one quadword with the MSCAL make 8. The unpack covers
  // only the first 7, as the MSCAL is a VIF code and not data for VU1.
  EXPECT_EQ(dma::TagQwc(p[0]), 8u);
  EXPECT_EQ(p[1] >> 32, u64{vif::MakeUnpack(vif::UnpackFormat::kV4_32, 7, 0, true)});
  const gif::Tag tag = gif::DecodeTag(p[2], p[3]);
  EXPECT_EQ(tag.nloop, 6u);
  EXPECT_EQ(p[5], gs::reg::kPrim);
  // A register write is one quadword with the value first and the register number second, so
  // values sit at even places and registers at odd ones.
  EXPECT_EQ(p[4], 6u);
  // The colour word has alpha in its top byte and red in its lowest: 0x80204060 is red 0x60, green
  // 0x40, blue 0x20, alpha 0x80.
  EXPECT_EQ(p[6], gs::MakeRgbaq(0x60, 0x40, 0x20, 0x80, 1.0f));
  // GS coordinates have four fraction bits and an origin offset of 1792, so x = 10 becomes (10 +
  // 1792) * 16 = 28832. UVs have four fraction bits too: 16 texels are 256.
  EXPECT_EQ(p[10], gs::MakeXyz((10 + 1792) * 16, (20 + 1792) * 16, 5));
  EXPECT_EQ(p[12], gs::MakeUv(256, 256));
  EXPECT_EQ(p[16] & 0xFFFFFFFF, 0x14000010u);  // MSCAL 0x80
  EXPECT_EQ(Scene::Physical(c.mTails[3]), Scene::Physical(p + 18));

  Scene::QuadVertex q[4];
  for (int i = 0; i < 4; ++i) {
    q[i].x = static_cast<f32>(i * 10);
    // The vertex number goes into the red byte, so a colour read back tells which vertex was
    // written there.
    q[i].colour = 0x80000000u | static_cast<u32>(i);
  }
  Scene::SubmitQuad(4, q);
  u64* r = At(c.mHeads[4]);
  // PRIM plus three writes for each of four vertices make 13; the GIF tag and the MSCAL quadword
  // bring it to 15.
  EXPECT_EQ(dma::TagQwc(r[0]), 15u);
  EXPECT_EQ(gif::DecodeTag(r[2], r[3]).nloop, 13u);
  EXPECT_EQ(r[4], 4u | 8u);  // triangle strip, Gouraud
  // Strip order 0, 1, 3, 2: the third vertex written is the quad's fourth.
  EXPECT_EQ(r[2 + 2 * 9], gs::MakeRgbaq(3, 0, 0, 0x80, 1.0f));
  EXPECT_EQ(r[2 + 2 * 14] & 0xFFFFFFFF, 0x14000010u);
  Scene::EndFrame(1);
}

TEST_F(SceneLists, SeventhContextIsRefused) {
  Scene::BeginFrame();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Scene::AddContext(0, 0, 64, 64, 0, 0, 0, 0x30, 0, 0), i);
  // Six contexts fit. The seventh returns -1 and leaves the count at 6.
  EXPECT_EQ(Scene::AddContext(0, 0, 64, 64, 0, 0, 0, 0x30, 0, 0), -1);
  EXPECT_EQ(Scene::State().mContextCount, 6u);
  Scene::EndFrame(1);
}

TEST_F(SceneLists, ContextBuffersComeFromTheVramArea) {
  Scene::BeginFrame();
  const u32 first = SceneFirstFreeBlock();
  const s32 a = Scene::AddContext(0, 0, 128, 64, 6, 0, 0, 0x30, 0, 0);
  const s32 b = Scene::AddContext(0, 0, 100, 100, 6, 0, 2, 0x32, 0, 0);
  const s32 shared = Scene::AddContext(0, 10, 64, 32, 1, a, 0, 0x30, 0, 0);
  const SceneState& s = Scene::State();
  // A GS page is 32 blocks. At 32 bits a page covers 64 x 32 pixels, so 128 x 64 takes 2 x 2 = 4
  // pages; the Z buffer takes the next 4, and context b starts at page 8.
  EXPECT_EQ(s.mContexts[a].mFramePage, first / 32);
  EXPECT_EQ(s.mContexts[a].mFramePages, 4u);
  EXPECT_EQ(s.mContexts[a].mZPage, first / 32 + 4);
  EXPECT_EQ(s.mContexts[b].mFramePage, first / 32 + 8);
  EXPECT_EQ(s.mContexts[b].mFramePages, 4u);  // 16-bit layout: 2 units x 2 rows of 64 lines
  // This context was given the index of a and takes over its frame page instead of new memory.
  EXPECT_EQ(s.mContexts[shared].mFramePage, s.mContexts[a].mFramePage);
  EXPECT_EQ(s.mContexts[a].mLodOffset, -26.0f);
  Scene::EndFrame(1);
}

TEST_F(SceneLists, ScaledContextStateBlockMapsPixelsToScreenSpace) {
  Scene::BeginFrame();
  const s32 c = Scene::AddContext(0, 0, 256, 128, 0x20, 0, 0, 0x30, 512, 512);
  const SceneContext& ctx = Scene::State().mContexts[c];
  // The scale is the context's size over the virtual size in the last two arguments: 256 / 512 =
  // 0.5 and 128 / 512 = 0.25.
  EXPECT_EQ(ctx.mScaleX, 0.5f);
  EXPECT_EQ(ctx.mScaleY, 0.25f);
  EXPECT_EQ(ctx.mStateBlock[0][0], 0.5f / 512.0f);
  // The minus sign flips Y between pixel and screen space.
  EXPECT_EQ(ctx.mStateBlock[1][1], -0.25f / 512.0f);
  EXPECT_EQ(ctx.mStateBlock[3][0], -(0.5f / 512.0f) * 128.0f);
  // Submits reference the copy in the list, so it must match the context's own 64 bytes.
  EXPECT_EQ(0, std::memcmp(ctx.mpStateBlockInList, ctx.mStateBlock, 64));
  Scene::EndFrame(1);
}

TEST_F(SceneLists, FullListRefusesDrawsAndStillCloses) {
  Stop();
  // The scene is restarted with a list of only 40 KB. A sprite takes at least 144 bytes, so 5000
  // of them ask for some 720,000.
  Start(false, 40 * 1024);
  OpenFrameWithContext();
  SceneState& s = Scene::State();
  for (int i = 0; i < 5000; ++i) Scene::SubmitSprite(static_cast<s16>(i % 100), 0, 0, 1, 1, 0, 0, 1, 1, 0, 0);
  EXPECT_GT(s.mRefusedWrites, 0u);
  EXPECT_EQ(*s.mpListEnd, kSceneEndGuard);
  // Draws stop short of the closing margin. That reserve lets EndFrame still write the end of the
  // list, so the DMA finishes it without an error.
  EXPECT_LE(Scene::GetDisplayListUsed(), 40u * 1024u - kSceneClosingMargin);
  Scene::EndFrame(1);
  Scene::WaitIdle();
  EXPECT_EQ(s.mListsFinished, 1u);
  EXPECT_EQ(dma::ErrorCount(), 0u);
}

TEST_F(SceneLists, ListWithoutMemoryDrawsNothing) {
  Scene::FreeDisplayLists();
  // The count says two lists although their memory is gone. BeginFrame must notice this and open
  // nothing, and the submit and EndFrame that follow must cope with no open frame.
  Scene::State().mListCount = 2;
  Scene::BeginFrame();
  EXPECT_FALSE(Scene::State().mFrameOpen);
  Scene::SubmitSprite(1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0);
  Scene::EndFrame(0);
  EXPECT_EQ(Scene::State().mPendingList, 0u);
}

TEST_F(SceneLists, FrameHeaderSetsUpBothVu1Buffers) {
  OpenFrameWithContext();
  Scene::EndFrame(1);
  vu::VectorUnit& vu = vu::Vu1Instance();
  EXPECT_EQ(vu.Data(18).f[0], 512.0f);
  EXPECT_EQ(vu.Data(19).f[2], 3.0f);
  EXPECT_EQ(vu.Screen().biasX, 526335.5f);
  EXPECT_EQ(vif::Vif1Instance().Regs().base, 96u);
  EXPECT_EQ(vif::Vif1Instance().Regs().ofst, 464u);
  // The default GIF tag in both buffers: EOP, PRE, triangle strip, three registers.
  for (u32 top : {96u, 560u}) {
    const u64 lo = u64(vu.Data(top + 242).u[0]) | u64(vu.Data(top + 242).u[1]) << 32;
    const gif::Tag t = gif::DecodeTag(lo, vu.Data(top + 242).u[2]);
    EXPECT_TRUE(t.eop && t.pre);
    EXPECT_EQ(t.prim, 4u);
    EXPECT_EQ(t.nreg, 3u);
    // Registers are read from the lowest nibble up: 2, 1, 5 is ST, RGBAQ, XYZ2.
    EXPECT_EQ(t.regs & 0xFFF, 0x512u);
  }
  EXPECT_EQ(vif::Vif1Instance().Regs().mark, kMarkEnd);
}

}  // namespace
