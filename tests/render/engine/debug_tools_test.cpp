/*
 * Exercises the rendering debug aids and the still-image path through what they leave behind: text
 * in mLog, the counters of a graph, and the DMA chains of a closed frame. Tests that draw keep one
 * order: BeginFrame, a current context, submissions, EndFrame, then WaitIdle. Chains are walked
 * only after WaitIdle, when the frame's list is complete. The verifier tests clear mLog just
 * before the call they check, so messages from the setup cannot satisfy a search.
 */
#include <string>
#include <vector>

#include "core/messages.h"
#include "render/engine/debug_graph.h"
#include "render/engine/still_image.h"
#include "texture_fixture.h"
#include "tools/mkdisc/render/font_writer.h"

namespace {

using DebugTools = TextureFixture;

TEST_F(DebugTools, VerifierWalksAFinishedListToItsEnd) {
  EngineTexture* t = EngineTextureManager::NoTexture();
  const s16 m = EngineMaterialManager::Create(t, 3, 0);
  Scene::BeginFrame();
  Scene::SetCurrentContext(Scene::AddContext(0, 0, 512, 512, 0x16, 0, 0, 0x30, 0, 0));
  Scene::SubmitSprite(m, 0, 0, 8, 8, 0, 0, 8, 8, 0, 0x80808080u);
  Scene::EndFrame(1);
  Scene::WaitIdle();
  mLog.clear();
  // mRunningList holds a physical address, so it is turned into a host pointer before the walk.
  const void* header = ee::PhysicalToHost(Scene::State().mRunningList, 16);
  EXPECT_GT(SceneVerify(header), 0);
  EXPECT_NE(mLog.find("DMATAG TAGID_CNT\n"), std::string::npos);
  EXPECT_NE(mLog.find("DMATAG TAGID_NEXT\n"), std::string::npos);
  EXPECT_NE(mLog.find("MARK\n"), std::string::npos);
  EXPECT_NE(mLog.find("UNPACK(V4_32,2)\n"), std::string::npos);  // the frame header's screen quadwords
  EXPECT_NE(mLog.find("SceneVerify - SCENE Terminates correctly - "), std::string::npos);
  // Cleared again so the register names below can come only from the state dump, not from the
  // walk.
  mLog.clear();
  SceneDumpVif1State();
  EXPECT_NE(mLog.find("VIF1_CYCLE:  0x"), std::string::npos);
  EXPECT_NE(mLog.find("GIF_STAT:    0x"), std::string::npos);
  EXPECT_NE(mLog.find("<Done>\n"), std::string::npos);
}

TEST_F(DebugTools, VifCodesArePrintedAndTheirDataSkipped) {
  // A wrong skip would make the printer read data as codes and change the log: the unpack's 18
  // bytes round up to 5 words, and STROW takes 4.
  const u32 words[] = {vif::MakeCode(vif::cmd::kStcycl, 0, 0x0404),
                       vif::MakeUnpack(vif::UnpackFormat::kV3_16, 3, 0, false),
                       0x11111111,  // 3 x 3 halfwords: 5 words of data
                       0x22222222,
                       0x33333333,
                       0x44444444,
                       0x55555555,
                       vif::MakeCode(vif::cmd::kStrow),
                       1,
                       2,
                       3,
                       4,
                       0x12000000,
                       vif::MakeCode(vif::cmd::kMscal, 0, 0x10),
                       0x08000000};
  mLog.clear();
  SceneVerifyPrintVifCodes(words, sizeof words / 4);
  // 0x12000000 prints a bare UNKNOWN and the walk goes on to MSCAL, while 0x08000000 gives the
  // full error. Its address is a byte offset in hex: word 14 x 4 = 56 = 0x38.
  EXPECT_EQ(mLog,
            "STCYCL\nUNPACK(V3_16,3)\nSTROW\nUNKNOWN\nMSCAL\n"
            "SceneVerify - UNKNOWN VIFCODE ENCOUNTERED - cmd = 8 address = 38\n");
}

TEST_F(DebugTools, VerifierStopsOutsideMainMemory) {
  auto* chain = static_cast<u64*>(ee::ArenaAlloc(16, 16));
  // An empty NEXT tag whose target, 0x03000000, is at 48 MB, past the 32 MB limit at 0x02000000.
  chain[0] = dma::MakeTag(0, dma::tag::kNext, 0x03000000);
  chain[1] = 0;
  mLog.clear();
  SceneVerify(chain);
  ee::ArenaFree(chain);
  EXPECT_NE(mLog.find("SceneVerify - DMATAG address is outside 32meg range - id = 1"), std::string::npos) << mLog;
}

TEST_F(DebugTools, DebugGraphDrawsAndFreezesWhilePaused) {
  mkdisc::FontContent content;
  std::string error;
  ASSERT_TRUE(mkdisc::RasteriseFont(mkdisc::kMonoFontPath, 10, content, error));
  // The font file has to exist before Init, because the checks after it expect a loaded font and a
  // measured caption.
  WriteFile("locale/font/western/COURIER10.sfn", mkdisc::WriteFont(content));
  RenderDebugGraph graph;
  graph.Init("");
  ASSERT_GE(graph.mMaterial, 0);
  ASSERT_NE(graph.mpFont, nullptr);
  EXPECT_EQ(graph.mpFont->mLoaded, 1);
  EXPECT_GT(graph.mCaptionWidth, 0.0f);
  // The use flag is read while the frame is still open; a nonzero value shows that Draw submitted
  // something with the graph's material.
  auto frame = [&] {
    Scene::BeginFrame();
    Scene::SetCurrentContext(Scene::AddContext(0, 0, 512, 512, 0x16, 0, 0, 0x30, 0, 0));
    graph.Update();
    graph.Draw();
    const u8 used = Scene::State().mUseFlags[graph.mMaterial];
    Scene::EndFrame(1);
    Scene::WaitIdle();
    return used;
  };
  EXPECT_NE(frame(), 0);
  EXPECT_EQ(graph.mSample, 1);
  // Update and Draw are still called while paused, but mSample stands still: it reads 1, 1, 2 over
  // the three frames.
  gpMessageChains->ExecuteChain(GAME_PAUSED, nullptr);
  frame();
  EXPECT_EQ(graph.mSample, 1) << "frozen while paused";
  EXPECT_EQ(graph.mPaused, 1);
  gpMessageChains->ExecuteChain(GAME_UNPAUSED, nullptr);
  frame();
  EXPECT_EQ(graph.mSample, 2);
  // mPauseHandler is a member of this local graph, so it must leave the chain before the graph
  // goes out of scope.
  graph.Clean();
  gpMessageChains->ExecuteChain(GAME_PAUSED, nullptr);  // unchained: nothing happens
  EXPECT_EQ(graph.mPauseHandler.mFlag, 0);
}

TEST_F(DebugTools, StillTexturesFeedTheIpuAndSendTheirStrips) {
  constexpr u32 kW = 32, kH = 16;
  auto* pixels = static_cast<u8*>(ee::ArenaAlloc(kW * kH * 4, 16));
  std::memset(pixels, 0, kW * kH * 4);
  // A 32 x 16 picture at 4 bytes a pixel takes 2048 bytes, but the packed data is only 1024. Its
  // last 512 are the alpha plane, which so starts at offset 512.
  const u32 length = 1024, alpha = kW * kH;
  const u16 magic = kStillImageMagic;
  const u32 word = length | 1u << 27;  // 8-bit alpha plane: the last w x h bytes
  // These two fields mark the pixels as a still: although k32 is passed, kIpuStill must be set and
  // mPixelBytes must come from the word at byte 4.
  std::memcpy(pixels, &magic, 2);
  std::memcpy(pixels + 4, &word, 4);
  EngineTexture* t = EngineTextureManager::CreateFromPixels("still", kW, kH, pixels, nullptr, tex_psm::k32, 0);
  EXPECT_TRUE(t->mFormat & tex_format::kIpuStill);
  EXPECT_EQ(t->UploadPsm(), tex_psm::k32);
  EXPECT_EQ(t->mPixelBytes, length);
  const s16 m = EngineMaterialManager::Create(t, 4, 0);
  Scene::BeginFrame();
  Scene::SetCurrentContext(Scene::AddContext(0, 0, 512, 512, 0x16, 0, 0, 0x30, 0, 0));
  Scene::SubmitSprite(m, 0, 0, kW, kH, 0, 0, kW, kH, 0, 0x80808080u);
  Scene::EndFrame(1);
  Scene::WaitIdle();
  const SceneUploadRecord& r = Scene::State().mpUploadTable[0];
  ASSERT_NE(r.mIpuChain, 0u);
  // This counts the decoded picture, 2048 / 16 = 128 quadwords, not the 64 packed ones that the
  // feed reads.
  EXPECT_EQ(r.mIpuQwords, kW * kH * 4 / 16);
  // The feed: REF tags raising the interrupt over the whole data, then the end.
  const u64* feed = static_cast<const u64*>(ee::PhysicalToHost(r.mIpuChain, 32));
  EXPECT_EQ((feed[0] >> 28) & 7, dma::tag::kRef);
  EXPECT_TRUE(feed[0] >> 31 & 1);
  EXPECT_EQ(feed[0] & 0xFFFF, length / 16);
  EXPECT_EQ(static_cast<u32>(feed[0] >> 32), ee::ToPhysical(t->mpPixels));
  EXPECT_EQ((feed[2] >> 28) & 7, dma::tag::kEnd);
  // The strips: one stall-controlled reference per 16 columns into the decode buffer, then the
  // alpha plane from the end of the data.
  u32 strips = 0, alphaRefs = 0;
  u32 address = r.mGifChain;
  // NEXT jumps to its address, CNT carries its data right after the tag, and a reference has the
  // next tag 16 bytes on. The bound keeps a chain without an END from hanging the test.
  for (int n = 0; n < 200; ++n) {
    const u64* tag = static_cast<const u64*>(ee::PhysicalToHost(address, 16));
    const u32 id = (tag[0] >> 28) & 7, qwc = tag[0] & 0xFFFF, addr = static_cast<u32>(tag[0] >> 32);
    if (id == dma::tag::kRefs) {
      // A strip is 16 x 16 pixels of 4 bytes, 1024 bytes or 64 quadwords, so the two strips must
      // point at offsets 0 and 1024, in that order.
      EXPECT_EQ(qwc, kH * 16 * 4 / 16);
      EXPECT_EQ(addr, ee::ToPhysical(SceneStillDecodeBuffer()) + strips * qwc * 16);
      ++strips;
    }
    if (id == dma::tag::kRef && addr == ee::ToPhysical(t->mpPixels + length - alpha)) ++alphaRefs;
    if (id == dma::tag::kEnd) break;
    if (id == dma::tag::kNext)
      address = addr;
    else if (id == dma::tag::kCnt)
      address += 16 + qwc * 16;
    else
      address += 16;
  }
  EXPECT_EQ(strips, kW / 16);
  EXPECT_EQ(alphaRefs, 1u);
  ee::ArenaFree(pixels);
}

}  // namespace
