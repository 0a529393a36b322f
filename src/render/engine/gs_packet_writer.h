// Writes a DMA chain of GIF packets: DMA tags, A+D GIF tags and register writes, a quadword at a
// time, for the direct uploads that run outside the render system (stills, movie pictures).
#pragma once

#include "platform/dma/dmac.h"
#include "platform/ee/types.h"
#include "platform/gif/gif.h"

class GsPacketWriter {
 public:
  explicit GsPacketWriter(u64* at) : mStart(at), mP(at) {}
  explicit GsPacketWriter(u8* at) : GsPacketWriter(reinterpret_cast<u64*>(at)) {}
  void DmaTag(u32 qwc, u32 id, u32 address = 0) {
    mP[0] = dma::MakeTag(qwc, id, address);
    mP[1] = 0;
    mP += 2;
  }
  void GifTag(u32 nloop, bool eop, gif::Format format) {
    gif::EncodeTag(gif::MakeTag(nloop, eop, format, {gif::desc::kAd}), mP[0], mP[1]);
    mP += 2;
  }
  void Ad(u32 reg, u64 value) {
    mP[0] = value;
    mP[1] = reg;
    mP += 2;
  }
  u32 Qwords() const { return static_cast<u32>((mP - mStart) / 2); }

 private:
  u64* mStart;
  u64* mP;
};
