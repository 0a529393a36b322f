/*
 * Records the register writes made by the DMA send functions and compares their addresses, values
 * and order with what the channel expects. The fixture hands the tests a 16-byte-aligned, zeroed
 * arena block, and a send test switches the trace on right before the send, so that Trace()
 * returns only that send's writes. The controller setup test needs no trace: it puts values in the
 * registers, calls InitDmac and reads them back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/dma_channel.h"
#include "platform/dma/dmac.h"
#include "platform/ee/addr32.h"
#include "platform/ee/arena.h"

namespace {

struct Write {
  u32 address, value;
};

std::vector<Write> Trace() {
  std::vector<Write> out;
  for (size_t i = 0; i < dma::TraceCount(); ++i) out.push_back({dma::TraceAt(i).address, dma::TraceAt(i).value});
  return out;
}

constexpr u32 Reg(int channel, u32 reg) { return dma::addr::kChannelBase[channel] + reg; }

class DmaChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dma::ResetForTest();
    block = static_cast<u64*>(ee::ArenaAlloc(256, 16));
    for (int i = 0; i < 32; ++i) block[i] = 0;
    // An empty GIF packet (EOP, no loops) and an END tag: harmless to every channel.
    block[0] = 0x8000;
    block[1] = 0;
  }
  void TearDown() override {
    // The trace switch lives outside the fixture, so it must not stay on for the next test.
    dma::SetTrace(false);
    ee::ArenaFree(block);
  }
  u64* block = nullptr;
};

TEST_F(DmaChannelTest, GifNormalFromTheScratchpadSetsTheSelectBit) {
  u64* spr = reinterpret_cast<u64*>(ee::Scratchpad() + 0x200);
  spr[0] = 0x8000;
  spr[1] = 0;
  dma::SetTrace(true);
  SendGifNormal(spr, 1, kDmaWaitAfter);
  const auto t = Trace();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].address, Reg(2, dma::addr::kMadr));
  // Bit 31 marks a scratchpad source: 0x70000200 goes out as 0xF0000200, while the arena address
  // further down goes out unchanged.
  EXPECT_EQ(t[0].value, 0x70000200u | 0x80000000u);
  EXPECT_EQ(t[1].value, 1u);
  EXPECT_EQ(t[2].address, Reg(2, dma::addr::kChcr));
  EXPECT_EQ(t[2].value, 0x101u);
  // Switching the trace on again restarts it, so index 0 below is the second send's first write.
  dma::SetTrace(true);
  SendGifNormal(block, 1, kDmaWaitAfter | kDmaTagInterrupt);
  EXPECT_EQ(Trace()[0].value, ee::PointerToAddr32(block));
  EXPECT_EQ(Trace()[2].value, 0x181u);
}

TEST_F(DmaChannelTest, ChainStartsWriteTagAddressThenControl) {
  block[0] = dma::MakeTag(0, dma::tag::kEnd);
  struct Case {
    void (*send)(const void*, u32);
    int channel;
    u32 chcr;
  } cases[] = {{SendGifChain, 2, 0x104}, {SendVif1Chain, 1, 0x105}, {SendVif0Chain, 0, 0x105}};
  for (const Case& c : cases) {
    dma::SetTrace(true);
    c.send(block, kDmaWaitBefore | kDmaWaitAfter | kDmaTagTransfer);
    const auto t = Trace();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].address, Reg(c.channel, dma::addr::kTadr));
    EXPECT_EQ(t[1].address, Reg(c.channel, dma::addr::kChcr));
    // The tag transfer flag adds 0x40, so GIF gives 0x144 and both VIF channels 0x145.
    EXPECT_EQ(t[1].value, c.chcr | 0x40) << c.channel;
    EXPECT_FALSE(dma::ChannelBusy(static_cast<dma::Channel>(c.channel)));
  }
}

TEST_F(DmaChannelTest, Vif1NormalClearsItsInterruptStatusBeforeStarting) {
  dma::SetTrace(true);
  SendVif1Normal(block, 1, kDmaWaitAfter);
  const auto t = Trace();
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[0].address, Reg(1, dma::addr::kMadr));
  EXPECT_EQ(t[1].address, Reg(1, dma::addr::kQwc));
  EXPECT_EQ(t[2].address, dma::addr::kDStat);
  // A status bit is cleared by writing 1 to it; 2 is bit 1, for channel 1.
  EXPECT_EQ(t[2].value, 2u);
  EXPECT_EQ(t[3].address, dma::addr::kDPcr);
  EXPECT_TRUE(t[3].value & 2);
  EXPECT_EQ(t[4].address, Reg(1, dma::addr::kChcr));
  EXPECT_EQ(t[4].value, 0x101u);
}

TEST_F(DmaChannelTest, InitDmacEnablesTheControllerAndClearsCounts) {
  dma::WriteRegister(dma::addr::kDPcr, 0x80000001u);
  dma::WriteRegister(Reg(3, dma::addr::kQwc), 9);
  InitDmac(1);
  EXPECT_EQ(dma::ReadRegister(dma::addr::kDCtrl) & 3, 3u);
  // Bit 0 survives from 0x80000001, bit 31 goes, and bits 16 to 25 are set.
  EXPECT_EQ(dma::ReadRegister(dma::addr::kDPcr), 0x03FF0001u);
  EXPECT_EQ(dma::ReadRegister(Reg(3, dma::addr::kQwc)), 0u);
  InitDmac(0);
  EXPECT_EQ(dma::ReadRegister(dma::addr::kDCtrl) & 1, 0u);
}

}  // namespace
