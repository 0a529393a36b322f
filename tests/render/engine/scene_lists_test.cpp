#include "scene_fixture.h"

namespace {

using SceneLists = SceneFixture;

constexpr u32 kUnpackState = 0x6C040000;  // UNPACK V4-32, 4 quadwords, to VU1 address 0

s32 OpenFrameWithContext(u16 flags = 0x16) {
  Scene::BeginFrame();
  const s32 c = Scene::AddContext(0, 0, 512, 512, flags, 0, 0, 0x30, 0, 0);
  Scene::SetCurrentContext(c);
  return c;
}

TEST_F(SceneLists, LodOffsetsBySize) {
  struct Case {
    s32 w, h;
    f32 scale, offset;
  } cases[] = {{64, 64, 1.0f, 14.0f},    {128, 64, 1.0f, -26.0f},  {399, 399, 1.0f, -76.0f},
               {512, 448, 1.0f, -78.0f}, {512, 448, 2.0f, -94.0f}, {512, 448, 100.0f, -800.0f},
               {400, 100, 1.0f, -78.0f}, {64, 64, 50.0f, 14.0f}};
  for (const Case& c : cases) EXPECT_EQ(Scene::LodOffsetFor(c.w, c.h, c.scale), c.offset) << c.w << "x" << c.h;
  OpenFrameWithContext();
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
  EXPECT_EQ(Scene::Physical(c.mTails[7]), Scene::Physical(second + 4));
  EXPECT_EQ(s.mUseFlags[7], 1u);
  // The same material in a second pass has its own chain and use bit.
  const s32 c1 = Scene::AddContext(0, 0, 128, 64, 6, 0, 0, 0x30, 0, 0);
  Scene::SetCurrentContext(c1);
  Scene::Submit(7, fakeA, 0);
  EXPECT_EQ(s.mUseFlags[7], 3u);
  EXPECT_NE(s.mContexts[1].mHeads[7], c.mHeads[7]);
  s.mUseFlags[7] = 0;  // the fake packets must not run
  Scene::EndFrame(1);
}

// The sprite goes into a slot the material manager never made: the default attributes (textured,
// blended, texel coordinates); the quad's material is flat and untextured, and keeps its blend.
TEST_F(SceneLists, SpriteAndQuadAreInlineGifPacketsSentByProgram0x80) {
  OpenManagers(64 * 1024);
  const s16 plain = PlainMaterial(0);
  OpenFrameWithContext();
  SceneContext& c = Scene::State().mContexts[0];
  Scene::SubmitSprite(3, 10, 20, 30, 40, 0, 0, 16, 16, 5, 0x80204060);
  u64* p = At(c.mHeads[3]);
  EXPECT_EQ(dma::TagId(p[0]), dma::tag::kCnt);
  EXPECT_EQ(dma::TagQwc(p[0]), 8u);
  EXPECT_EQ(p[1] >> 32, u64{vif::MakeUnpack(vif::UnpackFormat::kV4_32, 7, 0, true)});
  const gif::Tag tag = gif::DecodeTag(p[2], p[3]);
  EXPECT_EQ(tag.nloop, 6u);
  EXPECT_EQ(p[5], gs::reg::kPrim);
  EXPECT_EQ(p[4], 6u | mat_prim::kTextured | mat_prim::kBlended | mat_prim::kUvCoords);
  EXPECT_EQ(p[6], gs::MakeRgbaq(0x60, 0x40, 0x20, 0x80, 1.0f));
  EXPECT_EQ(p[10], gs::MakeXyz((10 + 1792) * 16, (20 + 1792) * 16, 5));
  EXPECT_EQ(p[12], gs::MakeUv(256, 256));
  EXPECT_EQ(p[16] & 0xFFFFFFFF, 0x14000010u);  // MSCAL 0x80
  EXPECT_EQ(Scene::Physical(c.mTails[3]), Scene::Physical(p + 18));

  Scene::QuadVertex q[4];
  for (int i = 0; i < 4; ++i) {
    q[i].x = static_cast<f32>(i * 10);
    q[i].colour = 0x80000000u | static_cast<u32>(i);
  }
  Scene::SubmitQuad(plain, q);
  u64* r = At(c.mHeads[plain]);
  EXPECT_EQ(dma::TagQwc(r[0]), 15u);
  EXPECT_EQ(gif::DecodeTag(r[2], r[3]).nloop, 13u);
  EXPECT_EQ(r[4], 4u | 8u | mat_prim::kBlended);  // triangle strip, Gouraud
  // Strip order 0, 1, 3, 2: the third vertex written is the quad's fourth.
  EXPECT_EQ(r[2 + 2 * 9], gs::MakeRgbaq(3, 0, 0, 0x80, 1.0f));
  EXPECT_EQ(r[2 + 2 * 14] & 0xFFFFFFFF, 0x14000010u);
  Scene::EndFrame(1);
}

// Corners far off the screen clamp to the ends of the 12.4 register fields instead of converting
// a negative or oversized value.
TEST_F(SceneLists, OffScreenSpriteCornersClampToTheRegisterFields) {
  OpenFrameWithContext();
  SceneContext& c = Scene::State().mContexts[0];
  Scene::SubmitSprite(3, -5000, -2000, 9000, 100, -4, -1, 2000, 8, 0, 0x80808080);
  const u64* p = At(c.mHeads[3]);
  EXPECT_EQ(p[8], gs::MakeUv(0, 0));
  EXPECT_EQ(p[10], gs::MakeXyz(0, 0, 0));
  EXPECT_EQ(p[12], gs::MakeUv(0x3FFF, 8 * 16));
  EXPECT_EQ(p[14], gs::MakeXyz(0xFFFF, (100 + 1792) * 16, 0));
  Scene::EndFrame(1);
}

TEST_F(SceneLists, SeventhContextIsRefused) {
  Scene::BeginFrame();
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Scene::AddContext(0, 0, 64, 64, 0, 0, 0, 0x30, 0, 0), i);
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
  EXPECT_EQ(s.mContexts[a].mFramePage, first / 32);
  EXPECT_EQ(s.mContexts[a].mFramePages, 4u);
  EXPECT_EQ(s.mContexts[a].mZPage, first / 32 + 4);
  EXPECT_EQ(s.mContexts[b].mFramePage, first / 32 + 8);
  EXPECT_EQ(s.mContexts[b].mFramePages, 4u);  // 16-bit layout: 2 units x 2 rows of 64 lines
  EXPECT_EQ(s.mContexts[shared].mFramePage, s.mContexts[a].mFramePage);
  EXPECT_EQ(s.mContexts[a].mLodOffset, -26.0f);
  Scene::EndFrame(1);
}

TEST_F(SceneLists, ScaledContextStateBlockMapsPixelsToScreenSpace) {
  Scene::BeginFrame();
  const s32 c = Scene::AddContext(0, 0, 256, 128, 0x20, 0, 0, 0x30, 512, 512);
  const SceneContext& ctx = Scene::State().mContexts[c];
  EXPECT_EQ(ctx.mScaleX, 0.5f);
  EXPECT_EQ(ctx.mScaleY, 0.25f);
  EXPECT_EQ(ctx.mStateBlock[0][0], 0.5f / 512.0f);
  EXPECT_EQ(ctx.mStateBlock[1][1], -0.25f / 512.0f);
  EXPECT_EQ(ctx.mStateBlock[3][0], -(0.5f / 512.0f) * 128.0f);
  EXPECT_EQ(0, std::memcmp(ctx.mpStateBlockInList, ctx.mStateBlock, 64));
  Scene::EndFrame(1);
}

// The frame's mip-request table has a byte for every texture the texture manager has loaded (and
// 128 more); a draw of a textured material marks the levels it needs in its texture's byte, a draw
// of a material without a texture marks none.
TEST_F(SceneLists, DrawsMarkTheLevelsTheirMaterialsTexturesNeed) {
  OpenManagers(256 * 1024);
  alignas(16) static u16 pixels[32 * 32] = {};
  EngineTexture* texture =
      EngineTextureManager::CreateFromPixels("marked", 32, 32, pixels, nullptr, tex_psm::k16, tex_flag::kInPlace);
  ASSERT_NE(texture, nullptr);
  const s16 textured = EngineMaterialManager::Create(texture, 0, 0);
  const s16 plain = PlainMaterial(1);
  ASSERT_EQ(EngineMaterialManager::TextureIdOf(textured), texture->mId);
  EXPECT_EQ(EngineMaterialManager::TextureIdOf(plain), -1);
  OpenFrameWithContext();
  const SceneState& s = Scene::State();
  EXPECT_EQ(s.mTextureCount, EngineTextureManager::LoadCount());
  EXPECT_EQ(s.mMipRequestBytes, EngineTextureManager::LoadCount() + 128u);
  for (u32 i = 0; i < s.mMipRequestBytes; ++i) ASSERT_EQ(s.mpMipRequests[i], 0u) << i;
  Scene::SubmitScaledUV(textured, 0x00100000, 3u << 10);  // a fake packet: the frame is closed unrun
  EXPECT_EQ(s.mpMipRequests[texture->mId], 3u);
  Scene::SubmitSprite(textured, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0x80808080);
  EXPECT_EQ(s.mpMipRequests[texture->mId], 0x7Fu);
  Scene::SubmitSprite(plain, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0x80808080);
  u32 marked = 0;
  for (u32 i = 0; i < s.mMipRequestBytes; ++i) marked += s.mpMipRequests[i] != 0;
  EXPECT_EQ(marked, 1u);
  std::memset(Scene::State().mUseFlags, 0, sizeof(Scene::State().mUseFlags));
  Scene::EndFrame(1);
}

TEST_F(SceneLists, FullListRefusesDrawsAndStillCloses) {
  Stop();
  Start(false, 40 * 1024);
  OpenFrameWithContext();
  SceneState& s = Scene::State();
  for (int i = 0; i < 5000; ++i) Scene::SubmitSprite(static_cast<s16>(i % 100), 0, 0, 1, 1, 0, 0, 1, 1, 0, 0);
  EXPECT_GT(s.mRefusedWrites, 0u);
  EXPECT_EQ(*s.mpListEnd, kSceneEndGuard);
  EXPECT_LE(Scene::GetDisplayListUsed(), 40u * 1024u - kSceneClosingMargin);
  Scene::EndFrame(1);
  Scene::WaitIdle();
  EXPECT_EQ(s.mListsFinished, 1u);
  EXPECT_EQ(dma::ErrorCount(), 0u);
}

TEST_F(SceneLists, ListWithoutMemoryDrawsNothing) {
  Scene::FreeDisplayLists();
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
    EXPECT_EQ(t.regs & 0xFFF, 0x512u);
  }
  EXPECT_EQ(vif::Vif1Instance().Regs().mark, kMarkEnd);
}

// A context's bucket tails point into the list of the frame it was added in: the next frame must
// never link through them (that list may be running), whether or not the caller makes a context
// current again.
TEST_F(SceneLists, ContextOfAnEarlierFrameIsNeverWritten) {
  SceneState& s = Scene::State();
  Scene::BeginFrame();
  Scene::AddContext(0, 0, 512, 512, 0x16, 0, 0, 0x30, 0, 0);
  const s32 second = Scene::AddContext(0, 0, 64, 64, 0x06, 0, 0, 0x30, 0, 0);
  Scene::SetCurrentContext(second);
  Scene::SubmitSprite(5, 0, 0, 8, 8, 0, 0, 1, 1, 0, 0x80808080);
  u64* oldTail = s.mContexts[second].mTails[5];
  const u64 oldPresentRgbaq = *s.mContexts[second].mpPresentRgbaq;
  ASSERT_NE(oldTail, nullptr);
  Scene::EndFrame(1);
  Scene::WaitIdle();
  const u64 oldTailWords[2] = {oldTail[0], oldTail[1]};  // the frame's own closing tag now

  Scene::BeginFrame();
  const s32 only = Scene::AddContext(0, 0, 512, 512, 0x16, 0, 0, 0x30, 0, 0);
  const u32 used = Scene::GetDisplayListUsed();
  Scene::SubmitSprite(5, 0, 0, 8, 8, 0, 0, 1, 1, 0, 0x80808080);  // no context current yet
  Scene::Submit(5, 0x00100000, 0);
  Scene::SetCurrentContext(second);  // not added in this frame: refused
  Scene::SubmitSprite(5, 0, 0, 8, 8, 0, 0, 1, 1, 0, 0x80808080);
  Scene::SetContextColour(second, 0x40404040);
  EXPECT_EQ(oldTail[0], oldTailWords[0]);
  EXPECT_EQ(oldTail[1], oldTailWords[1]);
  EXPECT_EQ(*s.mContexts[second].mpPresentRgbaq, oldPresentRgbaq);
  EXPECT_EQ(Scene::GetDisplayListUsed(), used);
  EXPECT_EQ(s.mUseFlags[5], 0u);
  Scene::SetCurrentContext(only);
  Scene::SubmitSprite(5, 0, 0, 8, 8, 0, 0, 1, 1, 0, 0x80808080);
  EXPECT_EQ(s.mUseFlags[5], 1u);
  Scene::EndFrame(1);
  Scene::WaitIdle();
  EXPECT_EQ(dma::ErrorCount(), 0u);
}

// Nothing is written into a list once its frame is closed.
TEST_F(SceneLists, ClosedFrameTakesNoWrites) {
  OpenFrameWithContext();
  Scene::EndFrame(1);
  const u32 used = Scene::GetDisplayListUsed();
  EXPECT_EQ(Scene::Reserve(16), nullptr);
  static const f32 m[4][4] = {};
  Scene::WriteCrowdBatchHeader(1.0f, m, 8, 8, 0, 1, 0);
  PrimitivePacket p;
  PrimitivePacket::Begin(&p, kPrimPosFloat, 0);
  PrimVertex v[3] = {};
  PrimitivePacket::AddTriangle(&p, &v[0], &v[1], &v[2]);
  EXPECT_EQ(PrimitivePacket::End(&p), 0u);
  EXPECT_EQ(Scene::GetDisplayListUsed(), used);
}

// The closed list, tag by tag: the VU1 header, the prologue (set-up and clear of the pass), the
// material chains, the flip point, the after-flip chain (environment and present) and the end.
TEST_F(SceneLists, ClosedListRunsHeaderPrologueChainsFlipAndEnd) {
  const s32 c = OpenFrameWithContext(0x16);
  SceneState& s = Scene::State();
  Scene::SubmitSprite(9, 0, 0, 8, 8, 0, 0, 1, 1, 0, 0x80808080);
  const SceneContext& ctx = s.mContexts[c];
  const u32 materialHead = ctx.mHeads[9];
  u64* const materialTail = ctx.mTails[9];
  Scene::SetFramesPerFlip(1, 1000);  // keep the list at its flip point while it is read
  Scene::EndFrame(0);
  ASSERT_NE(s.mRunningList, 0u);
  EXPECT_EQ(dma::ReadRegister(dma::addr::kVif1Mark), kMarkFlip);
  const u64* h = At(s.mRunningList);
  EXPECT_EQ(dma::TagId(h[0]), dma::tag::kCnt);
  EXPECT_EQ(dma::TagQwc(h[0]), 9u);
  EXPECT_EQ(static_cast<u32>(h[1]), vif::MakeCode(vif::cmd::kMark, 0, kMarkHeader));
  const u64* next = h + 20;  // the tag after the header's nine quadwords
  EXPECT_EQ(dma::TagId(next[0]), dma::tag::kNext);
  const u64* pro = At(dma::TagPhysical(next[0]));
  const u32 kFlushaWord = vif::MakeCode(vif::cmd::kFlusha);
  // Set-up: REF of 6 quadwords sent by FLUSHA, DIRECT 6.
  EXPECT_EQ(dma::TagId(pro[0]), dma::tag::kRef);
  EXPECT_EQ(dma::TagPhysical(pro[0]), Scene::Physical(ctx.mpSetupPacket));
  EXPECT_EQ(pro[1], u64(kFlushaWord) | u64(vif::MakeCode(vif::cmd::kDirect, 0, 6)) << 32);
  // Clear: REF of count + 1 quadwords.
  EXPECT_EQ(dma::TagId(pro[2]), dma::tag::kRef);
  EXPECT_EQ(dma::TagQwc(pro[2]), ctx.mClearQwords + 1);
  EXPECT_EQ(dma::TagPhysical(pro[2]), Scene::Physical(ctx.mpClearPacket));
  EXPECT_EQ(pro[3] >> 32, u64(vif::MakeCode(vif::cmd::kDirect, 0, ctx.mClearQwords + 1)));
  // The prologue's open tag leads to the material's chain.
  EXPECT_EQ(dma::TagId(pro[4]), dma::tag::kNext);
  EXPECT_EQ(dma::TagPhysical(pro[4]), materialHead);
  // The chain's tail is the flip point: MARK 0xFFFD, then FLUSHA with the interrupt bit.
  EXPECT_EQ(dma::TagId(materialTail[0]), dma::tag::kNext);
  EXPECT_EQ(static_cast<u32>(materialTail[1]), vif::MakeCode(vif::cmd::kMark, 0, kMarkFlip));
  const u64* stall = At(dma::TagPhysical(materialTail[0]));
  EXPECT_EQ(dma::TagId(stall[0]), dma::tag::kNext);
  EXPECT_EQ(static_cast<u32>(stall[1]), 0x93000000u);
  // After the flip: the drawing environment (25 quadwords) and the present packet.
  const u64* after = At(dma::TagPhysical(stall[0]));
  EXPECT_EQ(dma::TagId(after[0]), dma::tag::kRef);
  EXPECT_EQ(dma::TagQwc(after[0]), 25u);
  EXPECT_EQ(after[1] >> 32, u64(vif::MakeCode(vif::cmd::kDirect, 0, 25)));
  EXPECT_EQ(dma::TagPhysical(after[2]), Scene::Physical(ctx.mpPresentPacket));
  EXPECT_EQ(dma::TagQwc(after[2]), ctx.mPresentQwords + 1);
  // End: MARK 0xFFFF, then END with FLUSHA and the interrupt bit.
  EXPECT_EQ(dma::TagId(after[4]), dma::tag::kNext);
  EXPECT_EQ(static_cast<u32>(after[5]), vif::MakeCode(vif::cmd::kMark, 0, kMarkEnd));
  const u64* end = At(dma::TagPhysical(after[4]));
  EXPECT_EQ(dma::TagId(end[0]), dma::tag::kEnd);
  EXPECT_EQ(static_cast<u32>(end[1]), 0x93000000u);
  Scene::SetFramesPerFlip(1, 1);
  Scene::WaitIdle();
  EXPECT_EQ(s.mListsFinished, 1u);
}

// The value of a register's first write in an A+D packet (a GIF tag, then value and register
// pairs); ~0 when the packet does not write it.
u64 FirstWrite(const u64* packet, u32 pairs, u8 reg) {
  for (u32 i = 0; i < pairs; ++i)
    if (packet[3 + 2 * i] == reg) return packet[2 + 2 * i];
  return ~u64{0};
}

// The clear and present packets' state, as raw register values: Z test always for the clear; for
// the present a blend by the source alpha, Z test always, clamped UV, a textured blended UV
// sprite, and the bilinear or nearest filter of the present switch.
TEST_F(SceneLists, ClearAndPresentPacketsSetTheirDrawingState) {
  SceneState& s = Scene::State();
  for (const bool filter : {true, false}) {
    s.mPresentFilter = filter;
    const s32 c = OpenFrameWithContext(0x16);
    const SceneContext& ctx = s.mContexts[c];
    EXPECT_EQ(FirstWrite(ctx.mpClearPacket, ctx.mClearQwords, gs::reg::kTest1), 0x30000u);
    EXPECT_EQ(FirstWrite(ctx.mpClearPacket, ctx.mClearQwords, gs::reg::kPrim), 6u);
    const u64* present = ctx.mpPresentPacket;
    const u32 pairs = ctx.mPresentQwords;
    EXPECT_EQ(FirstWrite(present, pairs, gs::reg::kAlpha1), 0x44u);
    EXPECT_EQ(FirstWrite(present, pairs, gs::reg::kTest1), 0x30002u);
    EXPECT_EQ(FirstWrite(present, pairs, gs::reg::kClamp1), 5u);
    EXPECT_EQ(FirstWrite(present, pairs, gs::reg::kPrim), 0x156u);
    EXPECT_EQ(FirstWrite(present, pairs, gs::reg::kTex1_1), filter ? 0x61u : 1u);
    EXPECT_EQ(gs::Bits(FirstWrite(present, pairs, gs::reg::kTex0_1), 35, 2), 0u) << "modulated";
    Scene::EndFrame(1);
  }
  s.mPresentFilter = true;
}

}  // namespace
