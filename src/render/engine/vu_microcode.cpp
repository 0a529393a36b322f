// The vector-unit microcode images and their upload at start-up.
//
// The programs themselves are C++ routines of platform/vu, entered by their addresses; the images
// keep the shape the upload expects (MPG blocks filling micro memory from address 0) and carry NOP
// pairs, so micro memory holds a well-formed image whatever reads it.
#include "core/dma_channel.h"
#include "platform/dma/dmac.h"
#include "platform/vif/vif.h"
#include "render/engine/primitive_packet.h"

namespace {

constexpr u32 kLowerNop = 0x8000033C, kUpperNop = 0x000002FF;
constexpr u32 kVu1Qwords = 1015;

alignas(16) u64 gVu1Image[(1 + kVu1Qwords + 1) * 2];
alignas(16) u64 gVu0Image[(1 + 3 + 1 + 224 + 1) * 2];

u32 PutMpgBlocks(u32* w, u32 k, u32 total) {
  u32 address = 0;
  while (total) {
    const u32 n = total > 256 ? 256 : total;
    while ((k & 1) == 0) w[k++] = 0;  // the MPG code on an odd word: its data 64-bit aligned
    w[k++] = vif::MakeCode(vif::cmd::kMpg, n == 256 ? 0 : n, address);
    for (u32 i = 0; i < n; ++i) {
      w[k++] = kLowerNop;
      w[k++] = kUpperNop;
    }
    address += n;
    total -= n;
  }
  return k;
}

struct ImageBuilder {
  ImageBuilder() {
    // VU1: one CNT of 1015 quadwords holding 2017 instructions (7 x 256 + 225), then END.
    u32* w = reinterpret_cast<u32*>(gVu1Image);
    gVu1Image[0] = dma::MakeTag(kVu1Qwords, dma::tag::kCnt);
    u32 k = PutMpgBlocks(w, 2, 2017);
    while (k < (1 + kVu1Qwords) * 4) w[k++] = 0;
    gVu1Image[(1 + kVu1Qwords) * 2] = dma::MakeTag(0, dma::tag::kEnd);
    gVu1Image[(1 + kVu1Qwords) * 2 + 1] = 0;
    // VU0: the VIF0 set-up (columns 0x8000, rows 0,0,0,0x8000, mask 0x50505050), then 447
    // instructions in blocks of 256 and 191, then END.
    u32* v = reinterpret_cast<u32*>(gVu0Image);
    gVu0Image[0] = dma::MakeTag(3, dma::tag::kCnt);
    gVu0Image[1] = 0;
    u32 j = 4;
    v[j++] = vif::MakeCode(vif::cmd::kStcol);
    for (int i = 0; i < 4; ++i) v[j++] = 0x8000;
    v[j++] = vif::MakeCode(vif::cmd::kStrow);
    v[j++] = 0;
    v[j++] = 0;
    v[j++] = 0;
    v[j++] = 0x8000;
    v[j++] = vif::MakeCode(vif::cmd::kStmask);
    v[j++] = 0x50505050;
    gVu0Image[8] = dma::MakeTag(224, dma::tag::kCnt);
    gVu0Image[9] = u64(vif::MakeCode(vif::cmd::kMpg, 0, 0)) << 32;
    j = 20;
    for (u32 i = 0; i < 256; ++i) {
      v[j++] = kLowerNop;
      v[j++] = kUpperNop;
    }
    v[j++] = 0;
    v[j++] = vif::MakeCode(vif::cmd::kMpg, 191, 256);
    for (u32 i = 0; i < 191; ++i) {
      v[j++] = kLowerNop;
      v[j++] = kUpperNop;
    }
    gVu0Image[(5 + 224) * 2] = dma::MakeTag(0, dma::tag::kEnd);
  }
} gImageBuilder;

}  // namespace

const u64* Vu1MicrocodeImage(u32* qwords) {
  if (qwords) *qwords = 1 + kVu1Qwords + 1;
  return gVu1Image;
}

const u64* Vu0MicrocodeImage(u32* qwords) {
  if (qwords) *qwords = 1 + 3 + 1 + 224 + 1;
  return gVu0Image;
}

void UploadVuMicrocode() {
  FlushDCache();
  SendVif1Chain(gVu1Image, kDmaWaitBefore | kDmaWaitAfter | kDmaTagTransfer);
  SendVif0Chain(gVu0Image, kDmaWaitBefore | kDmaWaitAfter | kDmaTagTransfer);
}
