// Textures whose pixels are compressed still images: the IPU decodes them while the frame's other
// uploads run, and the GIF sends the decoded strips into the texture's VRAM as they arrive.
//
// Each upload record with such textures carries an IPU feed chain (the compressed data as DMA
// references that raise the channel interrupt) and the quadword count of the decoded output. The
// output goes into one decode buffer, each texture of a record at its own offset; the strips in
// the record's GIF chain read it through stall-controlled references, so the GIF waits for the IPU.
//
// Textures decode to 32-bit RGBA: the texture keeps the 32-bit upload format, and the alpha plane
// goes into the top byte of those pixels.
#include <cstring>

#include "core/debug_output.h"
#include "core/heap.h"
#include "platform/dma/dmac.h"
#include "platform/ee/arena.h"
#include "platform/gif/gif.h"
#include "platform/gs/gs_registers.h"
#include "render/engine/scene.h"
#include "render/engine/still_image.h"
#include "render/engine/texture.h"

namespace {

constexpr u32 kStripColumns = 16;
constexpr u32 kMaxRefQwords = 0xFFFF;
constexpr u32 kStillAlphaFlag = 1u << 27;
constexpr u32 kStillLengthMask = 0xFFFFF;

u8* gDecodeBuffer = nullptr;
CHeap* gDecodeHeap = nullptr;

struct StillInfo {
  u32 length = 0;       // bytes of data
  bool alpha = false;   // an alpha plane follows the picture
  bool alpha4 = false;  // 4 bits per pixel
  u32 alphaBytes = 0;
};

bool ReadInfo(const EngineTexture* t, StillInfo& info) {
  if (!t || !t->mpPixels || t->mPixelBytes < 8 || !IpuIsImage(t->mpPixels)) return false;
  u32 word = 0;
  std::memcpy(&word, t->mpPixels + 4, 4);
  info.length = word & kStillLengthMask;
  if (info.length > t->mPixelBytes) info.length = t->mPixelBytes;
  info.alpha = (word & kStillAlphaFlag) != 0;
  info.alpha4 = ((word >> 20) & 3) == 1;
  info.alphaBytes = info.alpha ? (info.alpha4 ? u32(t->mWidth) * t->mHeight / 2 : u32(t->mWidth) * t->mHeight) : 0;
  // The plane is read by DMA, which moves whole quadwords from 16-byte boundaries.
  if (info.alphaBytes > info.length || ((info.length - info.alphaBytes) & 15)) info.alpha = false;
  return true;
}

u32 FeedQwords(const StillInfo& info) { return (info.length + 15) / 16; }

}  // namespace

u8* SceneStillDecodeBuffer() {
  CHeap* heap = EngineTextureManager::Heap();
  if (gDecodeHeap != heap) {
    gDecodeHeap = heap;
    gDecodeBuffer = nullptr;
  }
  if (!gDecodeBuffer && heap && heap->LargestFreeBlock() > kSceneStillDecodeBytes + 64)
    gDecodeBuffer = static_cast<u8*>(heap->Alloc(kSceneStillDecodeBytes));
  return gDecodeBuffer;
}

bool SceneStillUploadSize(const EngineTexture* t, u32* gifQwords, u32* ipuQwords, u32* outQwords) {
  StillInfo info;
  if (!ReadInfo(t, info) || t->mWidth == 0 || t->mHeight == 0) return false;
  const u32 strips = (t->mWidth + kStripColumns - 1) / kStripColumns;
  const u32 feed = FeedQwords(info);
  *ipuQwords = (feed + kMaxRefQwords - 1) / kMaxRefQwords;
  *outQwords = strips * t->mHeight * kStripColumns * 4 / 16;
  // Header block (tag, GIF tag, BITBLTBUF, TRXREG), per strip a CNT (TRXPOS, TRXDIR, IMAGE tag) and
  // a stall-controlled reference, then the alpha plane's CNT and reference.
  *gifQwords = 4 + strips * 6 + (info.alpha ? 8 : 0);
  if (!SceneStillDecodeBuffer()) {
    DebugPrintf("Scene: no decode buffer for still texture %s\n", t->mpName ? t->mpName : "(level)");
    return false;
  }
  return true;
}

void SceneWriteStillFeed(u64* p, const EngineTexture* t) {
  StillInfo info;
  if (!ReadInfo(t, info)) return;
  u32 left = FeedQwords(info);
  const u8* data = t->mpPixels;
  while (left) {
    const u32 q = left < kMaxRefQwords ? left : kMaxRefQwords;
    p[0] = dma::MakeTag(q, dma::tag::kRef, ee::ToPhysical(data), true);
    p[1] = 0;
    p += 2;
    data += q * 16;
    left -= q;
  }
}

void SceneWriteStillStrips(u64* p, const EngineTexture* t, u32 outputOffsetQwords) {
  StillInfo info;
  u8* buffer = SceneStillDecodeBuffer();
  if (!ReadInfo(t, info) || !buffer) return;
  const u32 strips = (t->mWidth + kStripColumns - 1) / kStripColumns;
  const u32 stripQwords = t->mHeight * kStripColumns * 4 / 16;
  const u32 tbw = t->Tbw() ? t->Tbw() : 1;
  p[0] = dma::MakeTag(3, dma::tag::kCnt);
  p[1] = 0;
  gif::EncodeTag(gif::MakeTag(2, false, gif::Format::kPacked, {gif::desc::kAd}), p[2], p[3]);
  p[4] = gs::MakeBitbltbuf(0, 0, 0, t->mVramAddress, tbw, tex_psm::k32);
  p[5] = gs::reg::kBitbltbuf;
  p[6] = gs::MakeTrxreg(kStripColumns, t->mHeight);
  p[7] = gs::reg::kTrxreg;
  p += 8;
  for (u32 s = 0; s < strips; ++s) {
    p[0] = dma::MakeTag(4, dma::tag::kCnt);
    p[1] = 0;
    gif::EncodeTag(gif::MakeTag(2, false, gif::Format::kPacked, {gif::desc::kAd}), p[2], p[3]);
    p[4] = gs::MakeTrxpos(0, 0, s * kStripColumns, 0);
    p[5] = gs::reg::kTrxpos;
    p[6] = 0;
    p[7] = gs::reg::kTrxdir;
    gif::EncodeTag(gif::MakeTag(stripQwords, false, gif::Format::kImage, {}), p[8], p[9]);
    const u8* strip = buffer + (static_cast<size_t>(outputOffsetQwords) + s * stripQwords) * 16;
    p[10] = dma::MakeTag(stripQwords, dma::tag::kRefs, ee::ToPhysical(strip));
    p[11] = 0;
    p += 12;
  }
  if (info.alpha) {
    const u32 alphaQwords = (info.alphaBytes + 15) / 16;
    p[0] = dma::MakeTag(6, dma::tag::kCnt);
    p[1] = 0;
    gif::EncodeTag(gif::MakeTag(4, false, gif::Format::kPacked, {gif::desc::kAd}), p[2], p[3]);
    p[4] = gs::MakeBitbltbuf(0, 0, 0, t->mVramAddress, tbw, info.alpha4 ? tex_psm::k4HH : tex_psm::k8H);
    p[5] = gs::reg::kBitbltbuf;
    p[6] = gs::MakeTrxpos(0, 0, 0, 0);
    p[7] = gs::reg::kTrxpos;
    p[8] = gs::MakeTrxreg(t->mWidth, t->mHeight);
    p[9] = gs::reg::kTrxreg;
    p[10] = 0;
    p[11] = gs::reg::kTrxdir;
    gif::EncodeTag(gif::MakeTag(alphaQwords, false, gif::Format::kImage, {}), p[12], p[13]);
    const u8* alpha = t->mpPixels + info.length - info.alphaBytes;
    p[14] = dma::MakeTag(alphaQwords, dma::tag::kRef, ee::ToPhysical(alpha));
    p[15] = 0;
  }
}
