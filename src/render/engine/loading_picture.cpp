/*
 * Puts a still picture into a fixed area of video memory and draws it, plain fills and clears
 * straight to the display. A picture goes through the IPU decoder or, as raw 32-bit pixels, in
 * bands by GIF DMA; both use the caller's work block. The loading screen reaches these functions
 * through the table at the end, and the area keeps its picture between draws until a load or a
 * capture replaces it.
 */
#include "render/engine/loading_picture.h"

#include <cstring>

#include "platform/display/display.h"
#include "platform/dma/dmac.h"
#include "platform/ee/arena.h"
#include "platform/gif/gif.h"
#include "platform/gs/gs_registers.h"
#include "render/engine/gs_setup.h"
#include "render/engine/shape.h"
#include "render/engine/still_image.h"

namespace {

constexpr u32 kPictureTbw = kLoadingPictureSize / 64;
constexpr u32 kHeaderQwords = 6;  // GIF A+D tag, four registers, IMAGE tag
constexpr u32 kMaxImageBytes = 0x7FFF * 16;

// Sends rows [first, first + rows) of a 32-bit image to the picture area by GIF DMA, staged in the
// work block.
bool SendRows(const u8* pixels, u32 width, u32 first, u32 rows, u8* work, u32 workBytes) {
  const u32 bytes = width * rows * 4;
  // The six header quadwords take 96 bytes of the work block, and the pixels follow directly
  // behind them.
  if (kHeaderQwords * 16 + bytes > workBytes) return false;
  u64* p = reinterpret_cast<u64*>(work);
  gif::EncodeTag(gif::MakeTag(4, false, gif::Format::kPacked, {gif::desc::kAd}), p[0], p[1]);
  p[2] = gs::MakeBitbltbuf(0, 0, 0, kLoadingPictureBase, kPictureTbw, kGsPsmct32);
  p[3] = gs::reg::kBitbltbuf;
  // The destination row is `first`, so each band lands below the one before it.
  p[4] = gs::MakeTrxpos(0, 0, 0, first);
  p[5] = gs::reg::kTrxpos;
  p[6] = gs::MakeTrxreg(width, rows);
  p[7] = gs::reg::kTrxreg;
  p[8] = 0;
  p[9] = gs::reg::kTrxdir;
  gif::EncodeTag(gif::MakeTag(bytes / 16, true, gif::Format::kImage, {}), p[10], p[11]);
  std::memcpy(work + kHeaderQwords * 16, pixels + static_cast<size_t>(first) * width * 4, bytes);
  dma::WaitChannel(dma::Channel::kGif);
  const u32 base = dma::addr::kChannelBase[static_cast<int>(dma::Channel::kGif)];
  dma::WriteRegister(base + dma::addr::kMadr, ee::ToPhysical(work));
  dma::WriteRegister(base + dma::addr::kQwc, kHeaderQwords + bytes / 16);
  dma::WriteRegister(base + dma::addr::kChcr, 0x100);
  // The channel reads from the work block, which the next band overwrites, so the transfer has to
  // end before returning.
  dma::WaitChannel(dma::Channel::kGif);
  return true;
}

bool LoadPicture(const char* path, void* work, u32 workBytes) {
  cSHAPE shape;
  if (!cSHAPE::Open(&shape, path)) return false;
  const bool ok = LoadingPictureFromShape(shape, work, workBytes);
  cSHAPE::Close(&shape);
  return ok;
}

// The display lists leave their own passes' environment behind: every immediate draw starts from
// the display buffer's.
void DrawPicture(s32 brightness) {
  const GsVideoState& v = GsVideo();
  GsSetDrawEnv(0);
  GsDrawTexturedSprite(GsRect{0, 0, v.width, v.height}, GsRect{0, 0, kLoadingPictureSize, kLoadingPictureSize},
                       kLoadingPictureBase, kLoadingPictureSize, kGsPsmct32, 0x80, static_cast<u32>(brightness));
}

void FillRect(u32 colour, s32 x, s32 y, s32 w, s32 h) {
  GsSetDrawEnv(0);
  GsFillRect(colour, x, y, w, h);
}

void Capture() {
  const GsVideoState& v = GsVideo();
  // Page numbers become block addresses here, 32 blocks of 256 bytes to an 8 KB page: page 3 is
  // block 96.
  GsCopyRect(static_cast<u32>(v.bufferPage[0]) * 32u, static_cast<u32>(v.widthUnits), static_cast<u32>(v.framePsm), 0,
             0, kLoadingPictureBase, kPictureTbw, kGsPsmct32, 0, 0, v.width, v.height, 0);
}

void Clear() {
  GsSetDrawEnv(0);
  GsClear(0, nullptr);
}
void Present() { display::DisplayPresent(); }
s32 FrameWidth() { return GsVideo().width; }

}  // namespace

bool LoadingPictureFromShape(const cSHAPE& shape, void* work, u32 workBytes) {
  if (shape.mImageCount == 0 || !work) return false;
  const cSHAPE::Slot& s = shape.mSlots[0];
  const u8* pixels = s.mpLevels[0];
  const u32 w = s.mImage.mWidth, h = s.mImage.mHeight;
  if (!pixels || w == 0 || h == 0 || w > kLoadingPictureSize || h > kLoadingPictureSize) return false;
  if (IpuIsImage(pixels))
    return IpuDecodeImage(pixels, work, kLoadingPictureBase, static_cast<int>(w), static_cast<int>(h),
                          static_cast<int>(kLoadingPictureSize), 0, 0, 0, 2) != 0;
  if (ShapeBitsPerPixel(s.mImage.mType) != 32) return false;
  // Uncompressed: in bands that fit the work block beside the transfer header and one IMAGE packet
  // (at most 0x7FFF quadwords).
  u32 rowsPerBand = (workBytes - kHeaderQwords * 16) / (w * 4);
  // At 512 pixels a row is 2048 bytes, so the cap of 524272 bytes allows 255 rows, and a picture
  // 512 rows high needs at least three bands: 255, 255 and 2.
  if (rowsPerBand * w * 4 > kMaxImageBytes) rowsPerBand = kMaxImageBytes / (w * 4);
  if (rowsPerBand == 0) return false;
  for (u32 row = 0; row < h; row += rowsPerBand) {
    const u32 rows = h - row < rowsPerBand ? h - row : rowsPerBand;
    if (!SendRows(pixels, w, row, rows, static_cast<u8*>(work), workBytes)) return false;
  }
  return true;
}

// The entries are matched by position, so they must keep the field order of LoadingScreenGraphics.
const LoadingScreenGraphics kRenderLoadingScreenGraphics = {LoadPicture, DrawPicture, FillRect,  Capture,
                                                            Clear,       Present,     FrameWidth};
