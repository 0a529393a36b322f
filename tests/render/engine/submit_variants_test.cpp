/*
 * Checks the display-list words that the less common scene submits write, by reading them straight
 * out of a material's bucket. A submit appends DMA tags to the current context's chain for a
 * material; the tests find the chain's start through the stored head address and compare tags, VIF
 * codes and payload by position. Most cases share one open frame with one context, closed with the
 * use flags cleared so that made-up packet addresses are not followed. The rest look at VU0
 * memory, at a frame begun with GS drawing off, and at the guard word that ends the list.
 */
#include "core/debug_output.h"
#include "render/engine/material.h"
#include "render/engine/texture.h"
#include "scene_fixture.h"

namespace {

using SubmitVariants = SceneFixture;

// A DMA tag is two u64: the second holds two VIF codes, the first to run in the low word and the
// next in the high word. That is why the checks below split odd-numbered entries.
u32 HighWord(u64 v) { return static_cast<u32>(v >> 32); }
u32 LowWord(u64 v) { return static_cast<u32>(v); }

// Fake packet addresses: the frame is closed with the use flags cleared so that they never run.
constexpr u32 kPacket = 0x00100000;

// The flags must be cleared before EndFrame, since they mark which material buckets are in use.
// With them left set, the chains with calls to kPacket would be run.
void CloseWithoutRunning() {
  std::memset(Scene::State().mUseFlags, 0, sizeof(Scene::State().mUseFlags));
  Scene::EndFrame(1);
}

class SubmitVariantsFrame : public SubmitVariants {
 public:
  // BeginFrame has to come before AddContext. The fresh frame makes this context number 0, which
  // Head relies on. The block of 256 bytes is 16-byte aligned because DMA references it in
  // quadwords; the largest use here is 11 quadwords, 176 bytes.
  void SetUp() override {
    SubmitVariants::SetUp();
    Scene::BeginFrame();
    Scene::SetCurrentContext(Scene::AddContext(0, 0, 512, 512, 0x16, 0, 0, 0x30, 0, 0));
    block = static_cast<f32*>(ee::ArenaAlloc(16 * 16, 16));
  }
  // The frame is closed while the block still exists, because the list holds references to it;
  // only then is the memory returned and the scene taken down.
  void TearDown() override {
    CloseWithoutRunning();
    ee::ArenaFree(block);
    SubmitVariants::TearDown();
  }
  // mHeads stores a physical address, so At is needed to turn it into a pointer that can be read.
  // It is meaningful only after something has been submitted for the material.
  u64* Head(s16 m) { return At(Scene::State().mContexts[0].mHeads[m]); }
  f32* block = nullptr;
};

TEST_F(SubmitVariantsFrame, ExtendedStateAndColouredCallWithTheirOptionBits) {
  // The ITOP value in the call's tag is the caller's options plus bits that the variant adds
  // itself: 0x20 becomes 0x25 here, 0x30 becomes 0x39 for the coloured call, and 0x20 becomes 0x69
  // for the coloured one with a UV matrix.
  Scene::SubmitExtendedState(1, kPacket, block, 0x20);
  u64* p = Head(1);
  EXPECT_EQ(dma::TagQwc(p[0]), 11u);
  EXPECT_EQ(HighWord(p[1]), vif::MakeUnpack(vif::UnpackFormat::kV4_32, 11, 0, false));
  EXPECT_EQ(HighWord(p[3]), 0x04000000u | 0x25u);

  Scene::SubmitColoured(2, kPacket, block, 0x80402010, 0x30);
  p = Head(2);
  // The colour needs no data quadword of its own. The tag's low word unpacks one V4-8 vector to
  // address 15, and the four bytes it consumes are the tag's high word, so the call follows at
  // p[4].
  EXPECT_EQ(dma::TagId(p[2]), dma::tag::kCnt);
  EXPECT_EQ(LowWord(p[3]), vif::MakeUnpack(vif::UnpackFormat::kV4_8, 1, 15, false, true));
  EXPECT_EQ(HighWord(p[3]), 0x80402010u);
  EXPECT_EQ(HighWord(p[5]), 0x04000000u | 0x39u);

  Scene::SubmitColouredScaledUV(3, kPacket, block, block, 0x11223344, 0x20);
  p = Head(3);
  // With both extras the order is state, UV matrix, colour, call. The colour word therefore moves
  // from p[3] to p[5] and the ITOP from p[5] to p[7].
  EXPECT_EQ(HighWord(p[3]), vif::MakeUnpack(vif::UnpackFormat::kV4_32, 4, 11, false));
  EXPECT_EQ(HighWord(p[5]), 0x11223344u);
  EXPECT_EQ(HighWord(p[7]), 0x04000000u | 0x69u);
}

TEST_F(SubmitVariantsFrame, MatrixPaletteSendsOnlyTheMaskedMatrices) {
  auto* mats = reinterpret_cast<const f32(*)[4][4]>(block);
  // Mask 0b101 picks matrices 0 and 2 out of three. A matrix is four quadwords, so matrix 2 goes
  // to 96 + 2 * 4 = 104: the skipped matrix 1 keeps its place at 100 and the others do not close
  // up.
  Scene::SubmitMatrixPalette(4, 3, mats, 0b101);
  u64* p = Head(4);
  // The wait for the running VU program comes before the first unpack, so that its matrices are
  // not overwritten while it may still read them.
  EXPECT_EQ(LowWord(p[1]), 0x10000000u);  // FLUSHE
  EXPECT_EQ(HighWord(p[1]), vif::MakeUnpack(vif::UnpackFormat::kV4_32, 4, 96, false));
  EXPECT_EQ(HighWord(p[3]), vif::MakeUnpack(vif::UnpackFormat::kV4_32, 4, 104, false));
  EXPECT_EQ(dma::TagPhysical(p[2]), ee::ToPhysical(&mats[2]));
  // Two tags of two u64 each and nothing more: the tail sits right after them, so no third tag was
  // written for the masked-out matrix.
  EXPECT_EQ(Scene::Physical(Scene::State().mContexts[0].mTails[4]), Scene::Physical(p + 4));
}

// Two materials of the engine's own managers: one on a 32 x 32 texture, one on a 24 x 16 texture,
// whose width is not a power of two, so its material has a UV-scale matrix.
TEST_F(SubmitVariantsFrame, ScaledUvAddsTheMatrixOnlyWhenTheTextureHasOne) {
  constexpr u32 kHeapBytes = 256 * 1024;
  void* memory = ee::ArenaAlloc(kHeapBytes, 128);
  ASSERT_NE(memory, nullptr);
  CHeap heap;
  heap.OpenOnMemory(memory, kHeapBytes);
  EngineMaterialManager::Init(&heap);
  EngineTextureManager::Init(&heap);
  // One buffer of 32 x 32 pixels serves both textures, as 24 x 16 needs fewer.
  alignas(16) static u16 pixels[32 * 32] = {};
  EngineTexture* square =
      EngineTextureManager::CreateFromPixels("square", 32, 32, pixels, nullptr, tex_psm::k16, tex_flag::kInPlace);
  EngineTexture* wide =
      EngineTextureManager::CreateFromPixels("wide", 24, 16, pixels, nullptr, tex_psm::k16, tex_flag::kInPlace);
  ASSERT_NE(square, nullptr);
  ASSERT_NE(wide, nullptr);
  const s16 plain = EngineMaterialManager::Create(square, 0, 0);
  const s16 scaled = EngineMaterialManager::Create(wide, 0, 0);
  EXPECT_EQ(EngineMaterialManager::UvScaleMatrix(plain), nullptr);
  const auto* matrix = static_cast<const f32*>(EngineMaterialManager::UvScaleMatrix(scaled));
  ASSERT_NE(matrix, nullptr);
  // The width 24 is rounded up to the power of two 32, so U is scaled by 24 / 32 = 0.75 to stay on
  // the part that holds pixels.
  EXPECT_FLOAT_EQ(matrix[0], 24.0f / 32.0f);

  // The material id is also the bucket number. Without a matrix the call directly follows the
  // state block at p[2]; with one, the matrix reference takes p[2] and pushes the call to p[4].
  Scene::SubmitScaledUV(plain, kPacket, 0);
  EXPECT_EQ(dma::TagId(Head(plain)[2]), dma::tag::kCall);
  Scene::SubmitScaledUV(scaled, kPacket, 0);
  u64* p = Head(scaled);
  EXPECT_EQ(dma::TagPhysical(p[2]), ee::ToPhysical(matrix));
  EXPECT_EQ(HighWord(p[3]), vif::MakeUnpack(vif::UnpackFormat::kV4_32, 4, 11, false));
  EXPECT_EQ(dma::TagId(p[4]), dma::tag::kCall);

  // The managers are reset before the memory under their heap goes away. The open list still
  // refers to the matrix there, which does no harm because TearDown closes the frame without
  // running the buckets.
  EngineMaterialManager::ResetForTest();
  EngineTextureManager::ResetForTest();
  ee::ArenaFree(memory);
}

TEST_F(SubmitVariantsFrame, LayoutBlocksSwitchTheBuffersAndBack) {
  const f32 v[4] = {1, 2, 3, 4};
  Scene::SetAltVuLayout(7, v);
  Scene::RestoreVuLayout(8);
  // Both blocks share their shape: FLUSH, then a run of program 0x120, then BASE and OFFSET. MSCAL
  // counts in 8-byte instructions, hence 0x120 / 8. The second buffer lies at BASE + OFFSET, so
  // the pairs are 256 and 640 for the alternative layout, 96 and 560 for the normal one.
  for (s16 m : {7, 8}) {
    u64* p = Head(m);
    EXPECT_EQ(dma::TagId(p[0]), dma::tag::kCnt);
    EXPECT_EQ(LowWord(p[1]), 0x11000000u);
    EXPECT_EQ(HighWord(p[1]), vif::MakeCode(vif::cmd::kMscal, 0, 0x120 / 8));
    const u32* w = reinterpret_cast<const u32*>(p + 2);
    EXPECT_EQ(w[1], vif::MakeCode(vif::cmd::kBase, 0, m == 7 ? 256 : 96));
    EXPECT_EQ(w[2], vif::MakeCode(vif::cmd::kOffset, 0, m == 7 ? 384 : 464));
  }
  EXPECT_EQ(dma::TagQwc(Head(7)[0]), 7u);  // 26 words after the tag: the vector adds five
  // Without the vector 21 words remain, which round up to 6 quadwords.
  EXPECT_EQ(dma::TagQwc(Head(8)[0]), 6u);
}

TEST_F(SubmitVariantsFrame, CrowdBlockFillsItsSlotOrGivesItBack) {
  const u32 before = Scene::GetDisplayListUsed();
  u64* slot = Scene::ReserveCrowdBlock();
  // The room is counted in bytes: 112 bytes are 7 quadwords, or slot[0] to slot[13].
  EXPECT_EQ(Scene::GetDisplayListUsed(), before + 112);
  // A null slot cancels the reservation. The used size falls back to its old value, which works
  // here because nothing was written to the list after the reserve.
  Scene::SubmitCrowdBlock(9, nullptr, block, 0);
  EXPECT_EQ(Scene::GetDisplayListUsed(), before);
  slot = Scene::ReserveCrowdBlock();
  Scene::SubmitCrowdBlock(9, slot, block, 0x5125);
  EXPECT_EQ(Scene::State().mContexts[0].mHeads[9], Scene::Physical(slot));
  // Two tags take slot[0] to slot[3], and 5 quadwords from slot[4] end exactly at the block's 112
  // bytes.
  EXPECT_EQ(dma::TagQwc(slot[2]), 5u);
  EXPECT_EQ(slot[5], 0x5125u);
  f32 c[2];
  std::memcpy(c, slot + 10, 8);
  EXPECT_EQ(c[0], 1.04939f);
  EXPECT_EQ(LowWord(slot[12]), vif::MakeCode(vif::cmd::kMscal, 0, 0x1B0 / 8));
  EXPECT_EQ(HighWord(slot[12]), vif::MakeCode(vif::cmd::kMscal, 0, 0x1A0 / 8));
}

// A frame begun while the GS draws nothing takes the same room for every submit as a drawn frame
// and files none of the payloads: a material's bucket is one link that runs program 0x120, and a
// crowd block links past its batches to its tail the same way.
TEST_F(SubmitVariants, AFrameTheGsDoesNotDrawTakesTheSameRoomAndFilesNoPayload) {
  auto* data = static_cast<f32*>(ee::ArenaAlloc(16 * 16, 16));
  ASSERT_NE(data, nullptr);
  const f32(*matrices)[4][4] = reinterpret_cast<const f32(*)[4][4]>(data);
  const f32 m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  const u32 kLink = vif::MakeCode(vif::cmd::kMscal, 0, 0x120 / 8);
  u32 used[2] = {};
  for (const bool drawing : {true, false}) {
    gs::GsInstance().SetDrawingEnabled(drawing);
    Scene::BeginFrame();
    Scene::SetCurrentContext(Scene::AddContext(0, 0, 512, 512, 0x16, 0, 0, 0x30, 0, 0));
    const u32 before = Scene::GetDisplayListUsed();
    // Bucket 3 gets two submits and bucket 6 two layout blocks, so that the undrawn pass also
    // shows that a second submit adds no second link.
    Scene::SubmitWithBlock(3, kPacket, data, 11, 0);
    Scene::SubmitWithBlock(3, kPacket, data, 11, 0);
    Scene::SubmitColoured(4, kPacket, data, 0x80808080u, 0);
    Scene::SubmitMatrixPalette(5, 2, matrices, 3);
    Scene::SetAltVuLayout(6, data);
    Scene::RestoreVuLayout(6);
    Scene::SubmitSprite(7, 0, 0, 8, 8, 0, 0, 1, 1, 0, 0x80808080u);
    u64* slot = Scene::ReserveCrowdBlock();
    // The batch is written between reserving the slot and submitting it, so it lies in the list
    // behind the slot. The undrawn frame has to jump over it.
    Scene::WriteCrowdBatchHeader(0.25f, m, 8, 8, 0, 1, 0);
    Scene::SubmitCrowdBlock(8, slot, data, 0x5125);
    // Indexed by the bool: used[1] is the drawn frame and used[0] the undrawn one.
    used[drawing] = Scene::GetDisplayListUsed() - before;
    const SceneState& s = Scene::State();
    const SceneContext& c = s.mContexts[0];
    // Bit 0 stands for context 0. It is set in the undrawn frame too, so the bucket's link still
    // takes part in the frame.
    for (const s16 material : {3, 4, 5, 6, 7, 8}) EXPECT_EQ(s.mUseFlags[material], 1u) << material;
    if (!drawing) {
      for (const s16 material : {3, 4, 5, 6, 7}) {
        const u64* link = At(c.mHeads[material]);
        EXPECT_EQ(dma::TagId(link[0]), dma::tag::kCnt) << material;
        EXPECT_EQ(dma::TagQwc(link[0]), 0u) << material;
        EXPECT_EQ(HighWord(link[1]), kLink) << material;
        // The tail is 16 bytes past the head, the size of a single tag, however many submits the
        // bucket received.
        EXPECT_EQ(Scene::Physical(c.mTails[material]), c.mHeads[material] + 16) << material;
      }
      EXPECT_EQ(c.mHeads[8], Scene::Physical(slot));
      EXPECT_EQ(dma::TagId(slot[0]), dma::tag::kNext);
      EXPECT_EQ(dma::TagPhysical(slot[0]), Scene::Physical(c.mTails[8]));
      EXPECT_EQ(HighWord(slot[1]), kLink);
    } else {
      EXPECT_EQ(dma::TagId(At(c.mHeads[3])[0]), dma::tag::kRef);
      EXPECT_EQ(LowWord(slot[12]), vif::MakeCode(vif::cmd::kMscal, 0, 0x1B0 / 8));
    }
    // The list must be closed and idle before the next pass begins a frame with the other drawing
    // setting.
    CloseWithoutRunning();
    Scene::WaitIdle();
  }
  // The second pass leaves drawing off, and the GS instance is shared beyond this test, so it is
  // switched on again.
  gs::GsInstance().SetDrawingEnabled(true);
  EXPECT_EQ(used[0], used[1]);
  // Guards the comparison above against passing because both frames took no room.
  EXPECT_GT(used[0], 0u);
  ee::ArenaFree(data);
}

TEST_F(SubmitVariantsFrame, CrowdBatchHeaderPicksTheProgramByKind) {
  const f32 m[4][4] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {10, 11, 12, 0}};
  struct Case {
    u32 kind, program;
    // The values expected at the start of the header's second and fourth quadwords. Kind 2 mixes
    // the others: it runs the program of kind 1 with the values of kind 0.
    f32 second, fourth;
  } cases[] = {{0, 0x4D0, -1.0f, 0.5f}, {1, 0x1E0, 8.0f, 32.0f}, {2, 0x1E0, -1.0f, 0.5f}};
  for (const Case& c : cases) {
    // The header is written at the packet pointer, so the pointer is read before the call; it
    // moves on from one case to the next.
    u64* p = Scene::State().mpPacket;
    Scene::WriteCrowdBatchHeader(0.25f, m, 64, 32, 7, c.kind, 0xABCD);
    const f32* q = reinterpret_cast<const f32*>(p + 2);
    EXPECT_EQ(q[0], 0.25f);
    EXPECT_EQ(q[4], c.second);
    EXPECT_EQ(q[8], 1.0f);   // countB / 32
    EXPECT_EQ(q[9], 10.0f);  // row 3 of the matrix in the third quadword
    EXPECT_EQ(q[12], c.fourth);
    const u32* w = reinterpret_cast<const u32*>(p + 10);
    // The two counts and the next argument share one word: 64 + 32 * 256 + 7 * 65536 = 0x72040.
    EXPECT_EQ(w[2], 64u | 32u << 8 | 7u << 16);
    EXPECT_EQ(w[3], vif::MakeCode(vif::cmd::kMscal, 0, c.program / 8));
  }
}

TEST_F(SubmitVariants, ContextMatricesGoToVu0) {
  f32 a[4][4] = {}, b[4][4] = {}, c[4][4] = {};
  a[0][0] = 1;
  b[1][1] = 2;
  c[3][3] = 3;
  vu::VectorUnit& vu0 = vu::Vu0Instance();
  for (s32 context = 0; context < 5; ++context) {
    vu0.Reset();
    Scene::SetContextMatrices(context, a, b, c);
    // A context owns 256 bytes from 0xB00 on, so context 4 starts at 0xF00 / 16 = quadword 240.
    // The three matrices lie 4 quadwords apart, and one marked element in a different row of each
    // shows that neither matrix nor row is swapped.
    const u32 base = static_cast<u32>(0xB00 + context * 256) / 16;
    EXPECT_EQ(vu0.Data(base).f[0], 1.0f) << context;
    EXPECT_EQ(vu0.Data(base + 4 + 1).f[1], 2.0f) << context;
    EXPECT_EQ(vu0.Data(base + 8 + 3).f[3], 3.0f) << context;
  }
}

TEST_F(SubmitVariants, AContextPastVu0DataMemoryIsRefused) {
  // Context 5's block would start at byte 0x1000, the end of VU0's 4 KB: nothing may wrap round
  // onto the routines' inputs at the start of the memory.
  f32 a[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
  vu::VectorUnit& vu0 = vu::Vu0Instance();
  // Memory starts out zero and the matrix has no zero element, so even one stray write would show
  // in the scan below.
  vu0.Reset();
  ScopedDebugCapture capture;
  Scene::SetContextMatrices(5, a, a, a);
  // A negative index would compute byte 0xA00, inside the memory but below the first context's
  // block, and must write nothing either.
  Scene::SetContextMatrices(-1, a, a, a);
  for (u32 q = 0; q < vu0.DataQwords(); ++q)
    for (int k = 0; k < 4; ++k) ASSERT_EQ(vu0.Data(q).u[k], 0u) << q;
  EXPECT_NE(capture.Text().find("context 5 has no room in VU0 data memory, refused"), std::string::npos)
      << capture.Text();
}

// The statement runs in a child process because EndFrame is expected to end it with code 3. The
// frame is opened inside it, so this process has none left open.
TEST_F(SubmitVariants, OverwrittenEndGuardStopsTheFrame) {
  EXPECT_EXIT(
      {
        Scene::BeginFrame();
        *Scene::State().mpListEnd = 0;
        Scene::EndFrame(0);
      },
      ::testing::ExitedWithCode(3), "display list overflow");
}

}  // namespace
