/*
 * Checks which GS register writes SceneRegisterCache queues, and that its state block carries them
 * through VIF1 and VU1 into the GS. The chain test writes the block into an open frame's list and
 * starts the DMA channel itself. A separate test points the global scene state at a local upload
 * table, fills it to its limit and detaches it again.
 */
#include "scene_fixture.h"

namespace {

using RegisterCache = SceneFixture;

TEST(RegisterCacheQueue, OnlyChangedValuesAreQueued) {
  SceneRegisterCache c;
  EXPECT_TRUE(c.Queue(gs::reg::kTest1, 5));
  // Queueing an unchanged value succeeds without adding an entry; false is for a register the
  // cache does not hold.
  EXPECT_TRUE(c.Queue(gs::reg::kTest1, 5));
  EXPECT_EQ(c.PendingCount(), 1u);
  EXPECT_TRUE(c.Queue(gs::reg::kTest1, 6));  // listed twice, sent twice with the latest value
  EXPECT_EQ(c.PendingCount(), 2u);
  EXPECT_FALSE(c.Queue(0x60, 1));  // beyond the cached registers
  c.Forget();
  EXPECT_EQ(c.PendingCount(), 0u);
  EXPECT_FALSE(c.Known(gs::reg::kTest1));
  // Forget drops the known values as well as the pending list, so the same 6 counts as a change
  // again.
  EXPECT_TRUE(c.Queue(gs::reg::kTest1, 6));
  EXPECT_EQ(c.PendingCount(), 1u);
}

TEST_F(RegisterCache, StateBlockReachesTheGsThroughVu1) {
  for (bool checkpoint : {false, true}) {
    // Resetting the GS keeps the first pass's register values from satisfying the second pass's
    // checks.
    gs::GsInstance().Reset();
    Scene::BeginFrame();
    SceneRegisterCache cache;
    cache.Queue(gs::reg::kFba1, 1);
    cache.Queue(gs::reg::kTexa, 0x0000008000000000ull);
    cache.Queue(gs::reg::kFba1, 0);
    cache.Queue(gs::reg::kFba1, 1);
    u64* open = Scene::Reserve(16);
    // The "material chain": a batch program start with no vertices, then the end.
    u64* chain = Scene::Reserve(16);
    chain[0] = dma::MakeTag(0, dma::tag::kEnd);
    chain[1] = u64(vif::MakeCode(vif::cmd::kMscal, 0, 0x10 / 8));
    u64* block = cache.WriteStateBlock(open, Scene::Physical(chain), checkpoint);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(cache.PendingCount(), 0u);
    EXPECT_EQ(static_cast<u32>(open[1]), vif::MakeUnpack(vif::UnpackFormat::kV3_32, 5, 218, true));
    // Five V3-32 elements are one GIF tag and four register entries. This word starts that GIF
    // tag: a loop count of 4 with the EOP bit, 0x8000.
    EXPECT_EQ(static_cast<u32>(open[1] >> 32), 4u | 0x8000u);
    // Four entries of three words are 12 words, or 3 quadwords; a checkpoint adds one.
    EXPECT_EQ(dma::TagQwc(block[0]), 3u + (checkpoint ? 1u : 0u));
    // The GIF tag continues in the block's own tag words: one register per loop, and 0xE for
    // address-and-data writes.
    EXPECT_EQ(block[1], 0x10000000u | u64{0xE} << 32);
    // The tag address must be set before CHCR, because writing CHCR with its start bit begins the
    // transfer.
    dma::WriteRegister(dma::addr::kChannelBase[1] + dma::addr::kTadr, Scene::Physical(open));
    dma::WriteRegister(dma::addr::kChannelBase[1] + dma::addr::kChcr, 0x145);
    EXPECT_FALSE(dma::ChannelBusy(dma::Channel::kVif1)) << checkpoint;
    EXPECT_EQ(gs::GsInstance().Register(gs::reg::kFba1), 1u);
    EXPECT_EQ(gs::GsInstance().Register(gs::reg::kTexa), 0x0000008000000000ull);
    EXPECT_EQ(vu::Vu1Instance().Data(218).u[0], 0u) << "sent once";
    Scene::State().mFrameOpen = false;
  }
}

}  // namespace

namespace {

TEST(UploadRecords, RecordsBeyondTheTableAreRefused) {
  SceneState& s = Scene::State();
  SceneUploadRecord table[4];
  for (auto& r : table) r.mGifChain = 0xDEAD;
  s.mpBuildUploadTable = table;
  // A capacity of 3 leaves room for two records, since the last slot is kept for the zero
  // terminator. The fourth element lies outside the capacity and must keep its 0xDEAD.
  s.mUploadCapacity = 3;
  s.mUploadCount = 0;
  EXPECT_TRUE(Scene::AddUploadRecord({0x100, 0, 0}));
  EXPECT_TRUE(Scene::AddUploadRecord({0x200, 0, 0}));
  EXPECT_FALSE(Scene::AddUploadRecord({0x300, 0, 0}));
  EXPECT_EQ(table[1].mGifChain, 0x200u);
  EXPECT_EQ(table[2].mGifChain, 0u);  // the terminator stays
  EXPECT_EQ(table[3].mGifChain, 0xDEADu);
  // The table is on the stack, so the global state must not keep pointing at it.
  s.mpBuildUploadTable = nullptr;
  EXPECT_FALSE(Scene::AddUploadRecord({0x100, 0, 0}));
  s.mUploadCapacity = 0;
}

}  // namespace
