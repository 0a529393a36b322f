/*
 * Starts DMA transfers by writing a channel's address register, the quadword count for a plain
 * transfer, and CHCR last, since its STR bit sets the channel going. Each sender does its leading
 * wait before it writes any register, so a transfer still running keeps its own address and count,
 * and Start does the trailing wait.
 */
#include "core/dma_channel.h"

#include <atomic>

#include "platform/dma/dmac.h"
#include "platform/ee/addr32.h"
#include "platform/ee/arena.h"

namespace {

constexpr u32 kChcrStr = 0x100;

u32 ChannelAddress(dma::Channel channel, u32 reg) { return dma::addr::kChannelBase[static_cast<int>(channel)] + reg; }

void Wait(dma::Channel channel) {
  // The console polls CHCR.STR; here a running list may be waiting for a vertical blank, so the
  // wait lets the field clock run.
  while (dma::ReadRegister(ChannelAddress(channel, dma::addr::kChcr)) & kChcrStr) {
    // A false answer ends the wait even if STR is still set, so a list that cannot finish does not
    // hang the caller here.
    if (!dma::WaitChannel(channel)) break;
  }
}

void Start(dma::Channel channel, u32 chcr, u32 flags) {
  // The mask lets only TTE and TIE through: flags 0x10040 with chcr 0x105 write 0x145. The wait
  // flags would otherwise land in CHCR's tag field.
  dma::WriteRegister(ChannelAddress(channel, dma::addr::kChcr), chcr | (flags & 0xC0));
  if (flags & kDmaWaitAfter) Wait(channel);
}

}  // namespace

u32 DmaAddress(const void* address) {
  const u32 a = ee::PointerToAddr32(address);
  // For example 0x70000010 becomes 0xF0000010.
  if (a >= ee::kScratchpadBase) return a | 0x80000000u;
  return a;
}

void SendGifNormal(const void* address, u32 quadwords, u32 flags) {
  if (flags & kDmaWaitBefore) Wait(dma::Channel::kGif);
  u32 a = ee::PointerToAddr32(address);
  // Matches DmaAddress, because addresses from 0x80000000 up already have bit 31.
  if ((a >> 28) == 7) a |= 0x80000000u;
  dma::WriteRegister(ChannelAddress(dma::Channel::kGif, dma::addr::kMadr), a);
  dma::WriteRegister(ChannelAddress(dma::Channel::kGif, dma::addr::kQwc), quadwords);
  Start(dma::Channel::kGif, 0x101, flags);
}

void SendGifChain(const void* tagAddress, u32 flags) {
  if (flags & kDmaWaitBefore) Wait(dma::Channel::kGif);
  dma::WriteRegister(ChannelAddress(dma::Channel::kGif, dma::addr::kTadr), DmaAddress(tagAddress));
  Start(dma::Channel::kGif, 0x104, flags);
}

void SendVif1Normal(const void* address, u32 quadwords, u32 flags) {
  if (flags & kDmaWaitBefore) Wait(dma::Channel::kVif1);
  dma::WriteRegister(ChannelAddress(dma::Channel::kVif1, dma::addr::kMadr), DmaAddress(address));
  dma::WriteRegister(ChannelAddress(dma::Channel::kVif1, dma::addr::kQwc), quadwords);
  // D_STAT bits clear when written as 1, so this drops VIF1's old completion status before the new
  // transfer can set it.
  dma::WriteRegister(dma::addr::kDStat, 2);
  // Bit 1 includes VIF1 in the DMA condition the processor can test.
  dma::WriteRegister(dma::addr::kDPcr, dma::ReadRegister(dma::addr::kDPcr) | 2);
  Start(dma::Channel::kVif1, 0x101, flags);
}

void SendVif1Chain(const void* tagAddress, u32 flags) {
  if (flags & kDmaWaitBefore) Wait(dma::Channel::kVif1);
  dma::WriteRegister(ChannelAddress(dma::Channel::kVif1, dma::addr::kTadr), DmaAddress(tagAddress));
  // 0x105 is STR, chain mode and the from-memory direction; 0x101 in the plain transfers leaves
  // the chain bit out.
  Start(dma::Channel::kVif1, 0x105, flags);
}

void SendVif0Chain(const void* tagAddress, u32 flags) {
  if (flags & kDmaWaitBefore) Wait(dma::Channel::kVif0);
  dma::WriteRegister(ChannelAddress(dma::Channel::kVif0, dma::addr::kTadr), DmaAddress(tagAddress));
  Start(dma::Channel::kVif0, 0x105, flags);
}

void InitDmac(int enable) {
  if (enable == 1) {
    dma::WriteRegister(dma::addr::kDCtrl, dma::ReadRegister(dma::addr::kDCtrl) | 3);
    dma::WriteRegister(dma::addr::kDPcr, (dma::ReadRegister(dma::addr::kDPcr) & 0x7FFFFFFFu) | 0x03FF0000u);
    for (dma::Channel c : {dma::Channel::kVif0, dma::Channel::kVif1, dma::Channel::kGif, dma::Channel::kFromIpu,
                           dma::Channel::kToIpu, dma::Channel::kFromSpr, dma::Channel::kToSpr})
      dma::WriteRegister(ChannelAddress(c, dma::addr::kQwc), 0);
  } else if (enable == 0) {
    // Clears only the master enable; the release-cycle bit and the channel enables stay set.
    dma::WriteRegister(dma::addr::kDCtrl, dma::ReadRegister(dma::addr::kDCtrl) & ~1u);
  }
}

void FlushDCache() { std::atomic_thread_fence(std::memory_order_seq_cst); }
