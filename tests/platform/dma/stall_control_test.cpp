/*
 * Checks that DMA channels stop and go on at the right quadword, either because a FIFO is full or
 * empty or because stall control holds the GIF channel behind the from-IPU channel. The fixture's
 * register writes start a transfer at once, and it runs as far as it can before the write returns.
 * A held transfer goes on when the FIFO or the stall address has changed and Pump, or the start of
 * the other channel, runs the controller again. The DMA, clock, interrupt, GS and GIF state is
 * global, so it is reset before each test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/dma/dmac.h"
#include "platform/ee/arena.h"
#include "platform/ee/clock.h"
#include "platform/ee/intc.h"
#include "platform/gif/gif.h"
#include "platform/gs/gs.h"

namespace {

using dma::Channel;
using dma::MakeTag;
namespace tag = dma::tag;

// A stand-in for the IPU's FIFOs: the sink takes up to `room` quadwords, the source gives up to
// `ready`, each call using them up.
struct FakeFifos {
  size_t room = 0, ready = 0, taken = 0, given = 0;
  static size_t Sink(const u64*, size_t count, void* user) {
    auto* f = static_cast<FakeFifos*>(user);
    const size_t n = std::min(count, f->room);
    f->room -= n;
    f->taken += n;
    return n;
  }
  static size_t Source(u64* out, size_t count, void* user) {
    auto* f = static_cast<FakeFifos*>(user);
    const size_t n = std::min(count, f->ready);
    // A quadword is two u64s, and the pattern carries on across calls: after 2 quadwords given,
    // the next call starts at the value ending in 4. A lost or repeated quadword therefore shows
    // up in memory.
    for (size_t i = 0; i < n * 2; ++i) out[i] = 0x1111111100000000ull + f->given * 2 + i;
    f->ready -= n;
    f->given += n;
    return n;
  }
};

class StallControlTest : public ::testing::Test {
 public:
  void SetUp() override {
    ee::ClockResetForTest();
    ee::IntcResetForTest();
    dma::ResetForTest();
    gs::GsInstance().Reset();
    gif::GifReset();
    mem = static_cast<u64*>(ee::ArenaAlloc(64 * 1024, 128));
    // Zeroed so that a quadword the DMA has not reached yet reads as 0, which the from-IPU test
    // relies on.
    std::memset(mem, 0, 64 * 1024);
    dma::SetToIpuSink(FakeFifos::Sink, &fifos);
    dma::SetFromIpuSource(FakeFifos::Source, &fifos);
  }
  void TearDown() override {
    // The reset comes before the free, since a channel left busy would still hold an address in
    // this block.
    dma::ResetForTest();
    ee::ArenaFree(mem);
  }
  u32 Phys(const void* p) const { return ee::ToPhysical(p); }
  u64* Q(u32 index) { return mem + index * 2; }
  static u32 Reg(Channel c, u32 offset) { return dma::addr::kChannelBase[static_cast<int>(c)] + offset; }
  void StartNormal(Channel c, const void* at, u32 qwc, u32 chcr) {
    dma::WriteRegister(Reg(c, dma::addr::kMadr), Phys(at));
    dma::WriteRegister(Reg(c, dma::addr::kQwc), qwc);
    // CHCR goes last because this write starts the channel, which then uses the address and count
    // set above.
    dma::WriteRegister(Reg(c, dma::addr::kChcr), chcr);
  }

  // A GIF chain: an IMAGE tag for `qwords`, then `refId` (REFS or REF) to the output at Q(100).
  void StartGifImageChain(u32 qwords, u32 refId) {
    // The CNT tag sends the quadword behind it, the GIF tag in Q(1), and the next DMA tag is read
    // from Q(2). That one sends its data from Q(100), and the chain goes on at Q(3), where END
    // with a count of 0 closes it.
    Q(0)[0] = MakeTag(1, tag::kCnt);
    Q(0)[1] = 0;
    gif::EncodeTag(gif::MakeTag(qwords, true, gif::Format::kImage, {gif::desc::kAd}), Q(1)[0], Q(1)[1]);
    Q(2)[0] = MakeTag(qwords, refId, Phys(Q(100)));
    Q(2)[1] = 0;
    Q(3)[0] = MakeTag(0, tag::kEnd);
    Q(3)[1] = 0;
    dma::WriteRegister(Reg(Channel::kGif, dma::addr::kTadr), Phys(Q(0)));
    dma::WriteRegister(Reg(Channel::kGif, dma::addr::kChcr), 0x104);
  }
  // Image data for the GS needs a transfer set up; without one the GIF still takes the words.
  u64 GifMoved() const { return dma::QwordsMoved(Channel::kGif); }

  FakeFifos fifos;
  u64* mem = nullptr;
};

TEST_F(StallControlTest, ToIpuChannelWaitsWhileTheFifoIsFull) {
  fifos.room = 3;
  StartNormal(Channel::kToIpu, Q(10), 8, 0x101);
  EXPECT_TRUE(dma::ChannelBusy(Channel::kToIpu));
  EXPECT_EQ(fifos.taken, 3u);
  // 3 of the 8 quadwords went, so 5 are left and the address has moved from Q(10) to Q(13).
  EXPECT_EQ(dma::Regs(Channel::kToIpu).qwc, 5u);
  EXPECT_EQ(dma::Regs(Channel::kToIpu).madr, Phys(Q(13)));
  // Room for 10 with 5 left: the transfer has to end on its own count, not on the FIFO's limit.
  fifos.room = 10;
  dma::Pump();
  EXPECT_FALSE(dma::ChannelBusy(Channel::kToIpu));
  EXPECT_EQ(fifos.taken, 8u);
  EXPECT_EQ(dma::QwordsMoved(Channel::kToIpu), 8u);
}

TEST_F(StallControlTest, FromIpuChannelTakesWhatIsReadyAndRaisesItsInterruptAtTheEnd) {
  // Static because the handler is a lambda without captures; it is set to 0 again so that a
  // repeated run in one process starts afresh.
  static int interrupts = 0;
  interrupts = 0;
  ee::AddDmacHandler(
      ee::kDmacFromIpu, [](int) { return ++interrupts, 0; }, 0);
  ee::EnableDmac(ee::kDmacFromIpu);
  fifos.ready = 2;
  StartNormal(Channel::kFromIpu, Q(100), 6, 0x100);
  EXPECT_TRUE(dma::ChannelBusy(Channel::kFromIpu));
  EXPECT_EQ(Q(100)[0], 0x1111111100000000ull);
  EXPECT_EQ(Q(102)[0], 0u);  // not written yet
  EXPECT_EQ(interrupts, 0);
  fifos.ready = 4;
  dma::Pump();
  EXPECT_FALSE(dma::ChannelBusy(Channel::kFromIpu));
  // The last of the 6 quadwords is number 5 of the stream, so its first word is the base plus 5 *
  // 2 = 10.
  EXPECT_EQ(Q(105)[0], 0x1111111100000000ull + 10);
  EXPECT_EQ(interrupts, 1);
}

TEST_F(StallControlTest, GifDrainWaitsAtTheStallAddressOnRefsTags) {
  // STS from-IPU (3), STD GIF (2); the GIF's REFS data may not pass what the IPU has written.
  dma::WriteRegister(dma::addr::kDCtrl, 1 | 3u << 4 | 2u << 6);
  // The stall address is the start of the REFS data, so none of that data may go until the
  // from-IPU channel moves the address on.
  dma::WriteRegister(dma::addr::kDStadr, Phys(Q(100)));
  StartGifImageChain(8, tag::kRefs);
  EXPECT_TRUE(dma::ChannelBusy(Channel::kGif));
  const u64 beforeData = GifMoved();  // the tags' own quadword went through
  fifos.ready = 3;
  StartNormal(Channel::kFromIpu, Q(100), 8, 0x100);
  // Writing 3 quadwords moves the stall address from Q(100) to Q(103), and the GIF channel follows
  // without a Pump.
  EXPECT_EQ(dma::ReadRegister(dma::addr::kDStadr), Phys(Q(103)));
  EXPECT_EQ(GifMoved() - beforeData, 3u);
  EXPECT_TRUE(dma::ChannelBusy(Channel::kGif));
  fifos.ready = 5;
  dma::Pump();
  EXPECT_EQ(dma::ReadRegister(dma::addr::kDStadr), Phys(Q(108)));
  EXPECT_FALSE(dma::ChannelBusy(Channel::kGif));
  EXPECT_EQ(GifMoved() - beforeData, 8u);
  EXPECT_TRUE(gif::GifIdle());
}

TEST_F(StallControlTest, OnlyStallControlledTransfersWait) {
  // A plain REF is not held back, nor is REFS when the GIF is not the stall drain.
  struct Case {
    u32 dctrl;
    u32 refId;
  };
  for (const Case c :
       {Case{1 | 3u << 4 | 2u << 6, tag::kRef}, Case{1 | 3u << 4 | 1u << 6, tag::kRefs}, Case{1, tag::kRefs}}) {
    SetUp();
    dma::WriteRegister(dma::addr::kDCtrl, c.dctrl);
    // No from-IPU transfer runs here, so a GIF channel that heeded this address would stay busy.
    dma::WriteRegister(dma::addr::kDStadr, Phys(Q(100)));
    StartGifImageChain(8, c.refId);
    EXPECT_FALSE(dma::ChannelBusy(Channel::kGif)) << c.dctrl << " " << c.refId;
    TearDown();
  }
}

TEST_F(StallControlTest, NormalModeGifTransferIsStallControlledToo) {
  gif::EncodeTag(gif::MakeTag(4, true, gif::Format::kImage, {gif::desc::kAd}), Q(100)[0], Q(100)[1]);
  dma::WriteRegister(dma::addr::kDCtrl, 1 | 3u << 4 | 2u << 6);
  // The transfer covers Q(100) to Q(104), the GIF tag and 4 quadwords of image data. This address
  // lets the first two through; Q(110), set later, lies past the end and frees the rest.
  dma::WriteRegister(dma::addr::kDStadr, Phys(Q(102)));
  StartNormal(Channel::kGif, Q(100), 5, 0x101);
  EXPECT_EQ(GifMoved(), 2u);
  dma::WriteRegister(dma::addr::kDStadr, Phys(Q(110)));
  dma::Pump();
  EXPECT_FALSE(dma::ChannelBusy(Channel::kGif));
  EXPECT_EQ(GifMoved(), 5u);
}

}  // namespace
