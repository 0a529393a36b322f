// DMA channel helpers: start a transfer on the GIF, VIF1 or VIF0 channel, set the controller up at
// start-up, and write the data cache back before a transfer reads memory.
//
// Each transfer call takes a flags word: kDmaWaitBefore waits until the channel is idle before
// starting it, kDmaWaitAfter until it has finished; kDmaTagTransfer (TTE) and kDmaTagInterrupt
// (TIE) are copied into CHCR. An address in the scratchpad (0x70000000 and above) is given to the
// controller with bit 31 set (the scratchpad select bit); other addresses go as they are. A caller
// that starts a transfer without kDmaWaitAfter must not touch the source until the channel is idle.
// Main thread only; nothing is locked.
#pragma once

#include "platform/ee/types.h"

constexpr u32 kDmaWaitBefore = 0x20000;
constexpr u32 kDmaWaitAfter = 0x10000;
constexpr u32 kDmaTagTransfer = 0x40;
constexpr u32 kDmaTagInterrupt = 0x80;

// The controller's address for a processor address (scratchpad gets bit 31).
u32 DmaAddress(const void* address);

void SendGifNormal(const void* address, u32 quadwords, u32 flags);
void SendGifChain(const void* tagAddress, u32 flags);
void SendVif1Normal(const void* address, u32 quadwords, u32 flags);
void SendVif1Chain(const void* tagAddress, u32 flags);
void SendVif0Chain(const void* tagAddress, u32 flags);

// enable 1: DMA on with release cycle, all ten channels enabled, QWC cleared on the channels the
// system uses; enable 0: DMA off.
void InitDmac(int enable);
// Writes back the data cache: memory is coherent on the PC, so only the ordering remains.
void FlushDCache();
