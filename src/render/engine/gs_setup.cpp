/*
 * Drives the GS directly, outside the frame builder's chains. GsSetVideoMode works out one shared
 * video state (buffer pages, Z page, display offsets), and the drawing environment, display
 * registers, fills and sprites are derived from it, so it has to run before them. The immediate
 * packets are built in one static buffer and sent over the GIF channel once VIF1 and GIF are idle.
 * Readback goes through VIF1 instead, with the bus turned round for its duration. Where the GS
 * must have finished, the FINISH flag is cleared before sending and polled afterwards.
 */
#include "render/engine/gs_setup.h"

#include <cstring>

#include "core/dma_channel.h"
#include "platform/dma/dmac.h"
#include "platform/ee/arena.h"
#include "platform/ee/clock.h"
#include "platform/gif/gif.h"
#include "platform/gs/gs.h"

s32 gScreenSpaceWidth = 640;
s32 gScreenSpaceHeight = 512;

namespace {

// Mode changes leave displayShift, circuitMerge and oddField alone; callers reach them through
// GsVideo().
GsVideoState gVideo;
// Immediate packets are DMA sources: static storage lies in the program image, which the DMA reads.
alignas(64) u64 gPacket[2 * 32];

void PutAd(u64*& p, u32 reg, u64 value) {
  p[0] = value;
  p[1] = reg;
  p += 2;
}

// `loops` must match the number of PutAd calls that follow, and the packet is then loops + 1
// quadwords long. The tag carries EOP, so one tag makes a whole packet.
void PutAdTag(u64*& p, u32 loops) {
  gif::EncodeTag(gif::MakeTag(loops, true, gif::Format::kPacked, {gif::desc::kAd}), p[0], p[1]);
  p += 2;
}

// Registers sent while a VIF1 list is still drawing would change the state in the middle of it.
void WaitForGraphics() {
  dma::WaitChannel(dma::Channel::kVif1);
  dma::WaitChannel(dma::Channel::kGif);
}

void SendPacket(const u64* packet, u32 qwords) {
  WaitForGraphics();
  // DMA reads main memory, so packet words still in the data cache have to be written back first.
  FlushDCache();
  SendGifNormal(packet, qwords, kDmaWaitAfter);
}

// Smallest power of two that holds v, as an exponent: 256 gives 8 and 257 gives 9. It stops at 10,
// the GS texture limit of 1024, and 0 gives 0.
u32 Log2Up(u32 v) {
  u32 l = 0;
  while ((1u << l) < v && l < 10) ++l;
  return l;
}

// Centres the picture on coordinate 2048, in sixteenths of a pixel: width 640 gives 0x8000 - 320 *
// 16 = 0x6C00.
u64 XyOffsetX() { return 0x8000u - static_cast<u32>(gVideo.width / 2) * 16u; }
u64 XyOffsetY() { return 0x8000u - static_cast<u32>(gVideo.height / 2) * 16u; }

// The flag must be cleared before the packet that raises it is sent. After 1000 polls this gives
// up and returns 0, and the callers here carry on regardless.
u32 WaitFinish() {
  for (int i = 0; i < 1000; ++i) {
    if (gs::GsReadPrivileged(gs::priv::kCsr) & gs::csr::kFinish) return 1;
    ee::ClockAdvance(1e-5);
  }
  return 0;
}

}  // namespace

GsVideoState& GsVideo() { return gVideo; }

s32 GsCheckPixelFormats(s32 zFormat, s32 framePixelFormat) {
  // Z formats are accepted with or without their 0x30 base, so 2 and 0x32 mean the same.
  if (zFormat < 0x30) zFormat += 0x30;
  if (framePixelFormat == kGsPsmct32 || framePixelFormat == kGsPsmct24)
    return (zFormat == kGsZ32 || zFormat == kGsZ24 || zFormat == kGsZ16S) ? 0 : -1;
  if (framePixelFormat == kGsPsmct16) return zFormat == kGsZ16 ? 0 : -1;
  return -1;
}

// The factor that stretches a picture line to about 2560 video clocks, rounded: 2560 / 640 = 4,
// and 2560 / 384 = 6.67 gives 7. Other widths return 0, which GsSetDisplay treats as no
// magnification.
s32 GsMagnificationForWidth(s32 width) {
  switch (width) {
    case 256:
      return 10;
    case 320:
      return 8;
    case 384:
      return 7;
    case 512:
      return 5;
    case 640:
      return 4;
    case 768:
      return 3;
    default:
      return 0;
  }
}

// A page covers 64x32 pixels in the 32-bit layout and 64x64 in the 16-bit one. 640x448 takes 10 *
// 14 = 140 pages or 10 * 7 = 70, with part pages rounded up.
s32 GsPagesFor(s32 width, s32 height, bool layout16) {
  const s32 units = (width + 63) / 64;
  return layout16 ? units * ((height + 63) / 64) : units * ((height + 31) / 32);
}

s32 GsSetVideoMode(s32 width, s32 height, s32 framePixelFormat, s32 zFormat, s32 interlace, s32 fieldFrame,
                   s32 videoMode, s32 frameMode, s32 bufferCount, s32 apply) {
  if (bufferCount < 1 || bufferCount > 3) return -1;
  // The check below normalises just its own copy, while the stored format and the page count need
  // the 0x30 base here.
  if (zFormat < 0x30) zFormat += 0x30;
  if (GsCheckPixelFormats(zFormat, framePixelFormat) != 0) return -1;
  // Reached after the arguments have passed, so a refused mode leaves the GS and the stored state
  // unchanged.
  gs::GsResetGraphics();
  GsVideoState& v = gVideo;
  v.width = width;
  v.height = height;
  v.framePsm = framePixelFormat;
  v.zPsm = zFormat;
  v.interlace = interlace;
  // Frame mode (every line in each field) only suits pictures of 256 lines or less.
  v.fieldFrame = height > 256 ? 0 : fieldFrame;
  v.videoMode = videoMode;
  v.frameMode = frameMode;
  v.bufferCount = bufferCount;
  v.widthUnits = (width + 63) / 64;
  v.layout16 = framePixelFormat == kGsPsmct16;
  v.framePages = GsPagesFor(width, height, v.layout16);
  if (zFormat == kGsZ16 || zFormat == kGsZ16S)
    v.zPages = GsPagesFor(width, height, true);
  else if (zFormat == kGsZ32 || zFormat == kGsZ24)
    v.zPages = GsPagesFor(width, height, false);
  else
    v.zPages = 0;
  v.bufferPage[0] = 0;
  // With a single buffer both entries are page 0, so drawing and display share it.
  v.bufferPage[1] = bufferCount >= 2 ? v.framePages : 0;
  // The Z buffer follows every frame buffer (with one buffer this is the frame pages).
  v.zPage = v.framePages * bufferCount;
  // In blocks, 32 to a page. For 640x448 at 32 bits with two buffers and 32-bit Z, the buffers
  // start at pages 0 and 140, Z at 280, and free memory at (280 + 140) * 32 = 13440.
  v.firstFreeBlock = static_cast<u32>(v.zPage + v.zPages) * 32u;
  v.magH = GsMagnificationForWidth(width);
  if (videoMode == kGsNtsc) {
    v.displayX = v.displayShift ? -24 : 10;
    v.displayY = -8;
  } else {
    v.displayX = 40;
    v.displayY = 22;
  }
  // Without `apply` the layout is computed but no environment or display registers are sent; the
  // reset above has still happened.
  if (apply) {
    GsSetDrawEnv(0);
    GsSetDisplay(0);
  }
  return 0;
}

void GsSetDisplay(s32 buffer) {
  const GsVideoState& v = gVideo;
  const s32 b = buffer == 1 ? 1 : 0;
  const u64 dispfb = gs::MakeDispfb(static_cast<u32>(v.bufferPage[b]), static_cast<u32>(v.widthUnits),
                                    static_cast<u32>(v.framePsm), 0, 0);
  // With interlace and field frames each picture line counts twice in the display height: 224
  // lines give 224 * 2 - 2 = 446, while 448 lines otherwise give 447.
  const u32 k = (v.interlace && v.fieldFrame) ? 2 : 1;
  const u64 dh = static_cast<u64>(v.height) * k - k;
  // The register holds the factor minus one, so 640 pixels (factor 4) store 3. The test keeps an
  // unknown width's 0 from going negative.
  const u64 magh = static_cast<u64>(v.magH > 0 ? v.magH - 1 : 0);
  // Base position plus the mode's offset, cut to the register's field: NTSC without the shift
  // gives 668 + 10 = 678, and 448 lines give 50 - 8 = 42 for y.
  const u64 dx = static_cast<u64>(668 + v.displayX) & 0xFFF;
  const u64 dy = static_cast<u64>((v.height > 256 ? 50 : 25) + v.displayY) & 0x7FF;
  const u64 display = gs::MakeDisplay(static_cast<u32>(dx), static_cast<u32>(dy), static_cast<u32>(magh), 0, 2559,
                                      static_cast<u32>(dh));
  // Circuit merge: both read circuits, blended with the fixed alpha 0x80; else circuit 1 alone.
  const bool merge = v.circuitMerge != 0;
  gs::GsWritePrivileged(gs::priv::kSmode1,
                        gs::MakeSmode1Standard(v.videoMode == kGsNtsc ? gs::kCmodNtsc : gs::kCmodPal));
  gs::GsWritePrivileged(gs::priv::kPmode, gs::MakePmode(true, merge, 0, true, false, false, merge ? 0x80 : 0xFF));
  gs::GsWritePrivileged(gs::priv::kSmode2, gs::MakeSmode2((v.interlace & 1) != 0, (v.fieldFrame & 1) != 0));
  gs::GsWritePrivileged(gs::priv::kDispfb1, dispfb);
  gs::GsWritePrivileged(gs::priv::kDisplay1, display);
  if (v.circuitMerge) {
    gs::GsWritePrivileged(gs::priv::kDispfb2, dispfb);
    // Circuit 2 shows the same buffer one line lower by replacing the DY field, bits 12 to 22.
    // Blended with circuit 1, each line mixes with its neighbour.
    gs::GsWritePrivileged(gs::priv::kDisplay2, (display & ~(u64{0x7FF} << 12)) | ((dy + 1) & 0x7FF) << 12);
  }
  gs::GsWritePrivileged(gs::priv::kBgcolor, 0);
}

// Writes one tag and 24 registers, so `packet` needs room for 25 quadwords. The tag's count, the
// return value and the size GsSetDrawEnv sends must change together.
s32 GsBuildDrawEnvPacket(u64* packet, s32 buffer) {
  const GsVideoState& v = gVideo;
  const s32 b = buffer == 1 ? 1 : 0;
  u64* p = packet;
  PutAdTag(p, 24);
  const u64 frame = gs::MakeFrame(v.bufferPage[b], v.widthUnits, v.framePsm, 0);
  const u64 zbuf = gs::MakeZbuf(v.zPage, v.zPsm, false);
  u64 offY = XyOffsetY();
  // One line is 16 units, so for the odd field the smaller offset moves context 1's picture down
  // by a line. Context 2 keeps the plain offset.
  if (v.interlace && !v.fieldFrame && v.oddField) offY -= 16;
  const u64 scissor = gs::MakeScissor(0, v.width - 1, 0, v.height - 1);
  PutAd(p, gs::reg::kTexflush, 0);
  PutAd(p, gs::reg::kFrame1, frame);
  PutAd(p, gs::reg::kFrame2, frame);
  PutAd(p, gs::reg::kZbuf1, zbuf);
  PutAd(p, gs::reg::kZbuf2, zbuf);
  PutAd(p, gs::reg::kXyoffset1, gs::MakeXyoffset(XyOffsetX(), offY));
  PutAd(p, gs::reg::kXyoffset2, gs::MakeXyoffset(XyOffsetX(), XyOffsetY()));
  PutAd(p, gs::reg::kScissor1, scissor);
  PutAd(p, gs::reg::kScissor2, scissor);
  PutAd(p, gs::reg::kPrmodecont, 1);
  PutAd(p, gs::reg::kColclamp, 1);
  PutAd(p, gs::reg::kDthe, v.framePsm == kGsPsmct16 ? 1 : 0);
  // Alpha test off with reference 0x20 (failing pixels would keep the frame only), Z greater or equal.
  const u64 test = gs::MakeTest(false, gs::AlphaTest::kGequal, 0x20, gs::AlphaFail::kFrameOnly, false, false, true,
                                gs::DepthTest::kGequal);
  PutAd(p, gs::reg::kTest1, test);
  PutAd(p, gs::reg::kTest2, test);
  PutAd(p, gs::reg::kDimx, 0x2637405137265140ull);
  PutAd(p, gs::reg::kFba1, 0);
  PutAd(p, gs::reg::kFba2, 0);
  PutAd(p, gs::reg::kPabe, 0);
  // (source - source) * alpha + source is the source colour itself, so blending has no visible
  // effect until another equation is set.
  const u64 alpha = gs::MakeAlpha(gs::BlendColour::kSource, gs::BlendColour::kSource, gs::BlendAlpha::kSource,
                                  gs::BlendColour::kSource, 0x80);
  PutAd(p, gs::reg::kAlpha1, alpha);
  PutAd(p, gs::reg::kAlpha2, alpha);
  PutAd(p, gs::reg::kTexa, gs::MakeTexa(0, false, 0x80));
  PutAd(p, gs::reg::kScanmsk, 0);
  PutAd(p, gs::reg::kClamp1, kGsClampBoth);
  PutAd(p, gs::reg::kClamp2, gs::MakeClamp(gs::Wrap::kRepeat, gs::Wrap::kRepeat));
  return 25;
}

void GsSetDrawEnv(s32 buffer) {
  GsBuildDrawEnvPacket(gPacket, buffer);
  SendPacket(gPacket, 25);
}

// Draws into `buffer` and shows the other one: GsFlip(1) displays buffer 0.
void GsFlip(s32 buffer) {
  GsSetDrawEnv(buffer);
  GsSetDisplay(buffer == 1 ? 0 : 1);
}

s32 GsWaitVSync() {
  // CSR flags are cleared by writing a 1 to them. The field is read after the wait, so it belongs
  // to the blank that has just begun.
  gs::GsWritePrivileged(gs::priv::kCsr, gs::csr::kVsint);
  ee::ClockWaitVBlank();
  return (gs::GsReadPrivileged(gs::priv::kCsr) & gs::csr::kField) != 0 ? 1 : 0;
}

// Positions are in pixels, and x and y shift the rectangle; a null rectangle means the whole
// picture. `packet` needs 8 quadwords, a tag and 7 registers.
s32 GsBuildFillPacket(u64* packet, u32 colour, const GsRect* rect, s32 x, s32 y) {
  const GsRect r = rect ? *rect : GsRect{0, 0, gVideo.width, gVideo.height};
  u64* p = packet;
  PutAdTag(p, 7);
  const u32 x0 = static_cast<u32>(XyOffsetX()) + static_cast<u32>((x + r.x) * 16);
  const u32 y0 = static_cast<u32>(XyOffsetY()) + static_cast<u32>((y + r.y) * 16);
  PutAd(p, gs::reg::kTest1, kGsTestDepthAlways);
  PutAd(p, gs::reg::kPrim, kGsPrimSprite);
  // Red is in the lowest byte and alpha in the highest: 0x80FF0000 is blue 0xFF with alpha 0x80.
  PutAd(p, gs::reg::kRgbaq, gs::MakeRgbaq(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, colour >> 24));
  PutAd(p, gs::reg::kXyz2, gs::MakeXyz(x0, y0, 0));
  PutAd(p, gs::reg::kXyz2, gs::MakeXyz(x0 + static_cast<u32>(r.w * 16), y0 + static_cast<u32>(r.h * 16), 0));
  // Placed behind the sprite, so the flag rises when the fill is complete and not merely when the
  // packet has been read.
  PutAd(p, gs::reg::kFinish, 0);
  PutAd(p, gs::reg::kTest1, kGsTestRestored);
  return 8;
}

void GsClear(u32 colour, const GsRect* rect) {
  GsBuildFillPacket(gPacket, colour, rect, 0, 0);
  // A flag left from earlier drawing would end the wait below at once.
  gs::GsWritePrivileged(gs::priv::kCsr, gs::csr::kFinish);
  SendPacket(gPacket, 8);
  WaitFinish();
}

void GsFillRect(u32 colour, s32 x, s32 y, s32 width, s32 height) {
  u64* p = gPacket;
  PutAdTag(p, 8);
  const u32 x0 = static_cast<u32>(XyOffsetX()) + static_cast<u32>(x * 16);
  const u32 y0 = static_cast<u32>(XyOffsetY()) + static_cast<u32>(y * 16);
  PutAd(p, gs::reg::kTest1, kGsTestDepthAlways);
  // Depth writes are masked during the fill and allowed again after it, so the rectangle changes
  // colour but leaves the Z buffer alone. The fill packet of GsClear has no such mask.
  PutAd(p, gs::reg::kZbuf1, gs::MakeZbuf(gVideo.zPage, gVideo.zPsm, true));
  PutAd(p, gs::reg::kPrim, kGsPrimSprite);
  PutAd(p, gs::reg::kRgbaq, gs::MakeRgbaq(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, colour >> 24));
  PutAd(p, gs::reg::kXyz2, gs::MakeXyz(x0, y0, 0));
  PutAd(p, gs::reg::kXyz2, gs::MakeXyz(x0 + static_cast<u32>(width * 16), y0 + static_cast<u32>(height * 16), 0));
  PutAd(p, gs::reg::kZbuf1, gs::MakeZbuf(gVideo.zPage, gVideo.zPsm, false));
  PutAd(p, gs::reg::kTest1, kGsTestRestored);
  SendPacket(gPacket, 9);
}

// Stretches texture area `t` over screen area `d`, both in pixels. TEST_1 is put back at the end,
// but the blend, clamp, dither and texture registers keep what is set here.
void GsDrawTexturedSprite(const GsRect& d, const GsRect& t, u32 textureBase, u32 textureWidth, u32 textureFormat,
                          u32 alpha, u32 brightness) {
  u64* p = gPacket;
  PutAdTag(p, 15);
  const u32 x0 = static_cast<u32>(XyOffsetX()) + static_cast<u32>(d.x * 16);
  const u32 y0 = static_cast<u32>(XyOffsetY()) + static_cast<u32>(d.y * 16);
  // The texture size must reach the area's far edge, not just its width: x 16 with width 256 ends
  // at 272, which needs 2^9 = 512.
  const u32 tw = Log2Up(static_cast<u32>(t.x + t.w)), th = Log2Up(static_cast<u32>(t.y + t.h));
  PutAd(p, gs::reg::kTexflush, 0);
  // (source - destination) * FIX + destination, where 0x80 stands for 1.0, comes out as the plain
  // source colour.
  PutAd(p, gs::reg::kAlpha1,
        gs::MakeAlpha(gs::BlendColour::kSource, gs::BlendColour::kDest, gs::BlendAlpha::kFix, gs::BlendColour::kDest,
                      0x80));
  PutAd(p, gs::reg::kPabe, 0);
  PutAd(p, gs::reg::kTest1, kGsTestDepthAlways);
  PutAd(p, gs::reg::kClamp1, kGsClampBoth);
  PutAd(p, gs::reg::kDthe, textureFormat == kGsPsmct16 ? 1 : 0);
  PutAd(p, gs::reg::kTex0_1,
        gs::MakeTex0(textureBase, (textureWidth + 63) / 64, textureFormat, tw, th, true, gs::TexFunction::kModulate));
  PutAd(p, gs::reg::kTex1_1, gs::MakeTex1(false, 0, true, gs::Filter::kLinear, false, 0, 0));
  PutAd(p, gs::reg::kPrim, kGsPrimTexturedSprite);
  // Modulation treats 0x80 as 1.0, so a brightness of 0x80 shows the texels unchanged.
  PutAd(p, gs::reg::kRgbaq, gs::MakeRgbaq(brightness & 0xFF, brightness & 0xFF, brightness & 0xFF, alpha & 0xFF));
  PutAd(p, gs::reg::kUv, gs::MakeUv(static_cast<u32>(t.x * 16), static_cast<u32>(t.y * 16)));
  PutAd(p, gs::reg::kXyz2, gs::MakeXyz(x0, y0, 0));
  PutAd(p, gs::reg::kUv, gs::MakeUv(static_cast<u32>((t.x + t.w) * 16), static_cast<u32>((t.y + t.h) * 16)));
  PutAd(p, gs::reg::kXyz2, gs::MakeXyz(x0 + static_cast<u32>(d.w * 16), y0 + static_cast<u32>(d.h * 16), 0));
  PutAd(p, gs::reg::kTest1, kGsTestRestored);
  SendPacket(gPacket, 16);
}

void GsTexFlush() {
  u64* p = gPacket;
  PutAdTag(p, 1);
  PutAd(p, gs::reg::kTexflush, 0);
  SendPacket(gPacket, 2);
}

void GsCopyRect(u32 sourceBase, u32 sourceWidth, u32 sourceFormat, s32 sx, s32 sy, u32 destinationBase,
                u32 destinationWidth, u32 destinationFormat, s32 dx, s32 dy, s32 width, s32 height, u32 waitFlags) {
  // Bit 0 of the flags adds the wait for VIF1; the GIF channel is waited for in any case.
  if (waitFlags & 1) dma::WaitChannel(dma::Channel::kVif1);
  dma::WaitChannel(dma::Channel::kGif);
  u64* p = gPacket;
  PutAdTag(p, 4);
  // The buffer widths go in as given, in units of 64 pixels, unlike GsReadback, which takes pixels
  // and converts.
  PutAd(p, gs::reg::kBitbltbuf,
        gs::MakeBitbltbuf(sourceBase, sourceWidth, sourceFormat, destinationBase, destinationWidth, destinationFormat));
  PutAd(p, gs::reg::kTrxpos, gs::MakeTrxpos(sx, sy, dx, dy));
  PutAd(p, gs::reg::kTrxreg, gs::MakeTrxreg(width, height));
  // Writing TRXDIR starts the transfer, so it has to follow the registers that describe it.
  PutAd(p, gs::reg::kTrxdir, gs::MakeTrxdir(gs::TransferDir::kLocalToLocal));
  FlushDCache();
  SendGifNormal(gPacket, 5, kDmaWaitAfter);
}

// Copies a VRAM rectangle to memory. A null destination or an empty size returns before anything
// is sent.
void GsReadback(void* destination, u32 base, u32 width, u32 format, s32 x, s32 y, s32 w, s32 h) {
  if (!destination || w <= 0 || h <= 0) return;
  WaitForGraphics();
  // The request goes through VIF1 (FLUSHA, DIRECT 6) from the scratchpad, as the console sends it.
  auto* words = static_cast<u32*>(ee::PhysicalToHost(ee::kScratchpadFlag | 0x3F00, 7 * 16));
  // The two leading NOPs put DIRECT in the last word, so its data begins on the next quadword. The
  // 6 counts the GIF tag and 5 registers; with this quadword 7 are sent.
  words[0] = 0;
  words[1] = 0;
  words[2] = 0x13000000;      // FLUSHA
  words[3] = 0x50000000 | 6;  // DIRECT 6
  u64* p = reinterpret_cast<u64*>(words + 4);
  PutAdTag(p, 5);
  const u32 unitWidth = (width + 63) / 64;
  PutAd(p, gs::reg::kBitbltbuf, gs::MakeBitbltbuf(base, unitWidth, format, 0, 0, 0));
  PutAd(p, gs::reg::kTrxpos, gs::MakeTrxpos(x, y, 0, 0));
  PutAd(p, gs::reg::kTrxreg, gs::MakeTrxreg(w, h));
  // Comes before TRXDIR, since the wait below is for the request's set-up and not for the
  // transfer, which cannot drain until the bus is turned.
  PutAd(p, gs::reg::kFinish, 0);
  PutAd(p, gs::reg::kTrxdir, gs::MakeTrxdir(gs::TransferDir::kLocalToHost));
  gs::GsWritePrivileged(gs::priv::kCsr, gs::csr::kFinish);
  SendVif1Normal(reinterpret_cast<void*>(static_cast<uintptr_t>(ee::kScratchpadBase + 0x3F00)), 7, kDmaWaitAfter);
  WaitFinish();
  // Turns the bus to run from the GS to memory. It must go back to 0 once the data is in, or later
  // packets cannot reach the GS.
  gs::GsWritePrivileged(gs::priv::kBusdir, 1);
  u32 bpp = 4;
  if (format == 1 || format == 0x31) bpp = 3;
  if (format == 2 || format == 0x0A || format == 0x32 || format == 0x3A) bpp = 2;
  const u32 rowBytes = static_cast<u32>(w) * bpp;
  // Whole rows per chunk, and a whole number of quadwords in every chunk but the last, so that each
  // chunk starts aligned where the one before ended and the stream is never read ahead.
  u32 rowsAligned = 1;
  while ((rowsAligned * rowBytes) & 15) ++rowsAligned;
  // QWC has 16 bits, so one DMA moves at most 0xFFFF quadwords, 0xFFFF0 bytes. At 100 pixels of 3
  // bytes, a row is 300 bytes and 4 rows make whole quadwords; 3495 rows would fit, and 3492 is
  // the multiple of 4 used.
  u32 rowsPerChunk = 0xFFFF0u / rowBytes;
  rowsPerChunk -= rowsPerChunk % rowsAligned;
  if (rowsPerChunk == 0) rowsPerChunk = rowsAligned;
  auto* out = static_cast<u8*>(destination);
  for (s32 row = 0; row < h;) {
    const u32 rows = static_cast<u32>(h - row) < rowsPerChunk ? static_cast<u32>(h - row) : rowsPerChunk;
    const u32 bytes = rows * rowBytes;
    // The last chunk is rounded up to a quadword, so the destination needs up to 15 bytes beyond
    // the picture: one row of 300 bytes is received as 304.
    const u32 qwc = (bytes + 15) / 16;
    dma::WriteRegister(dma::addr::kChannelBase[1] + dma::addr::kMadr, DmaAddress(out));
    dma::WriteRegister(dma::addr::kChannelBase[1] + dma::addr::kQwc, qwc);
    // Starts the channel in normal mode, toward memory.
    dma::WriteRegister(dma::addr::kChannelBase[1] + dma::addr::kChcr, 0x100);
    dma::WaitChannel(dma::Channel::kVif1);
    out += bytes;
    row += static_cast<s32>(rows);
  }
  gs::GsWritePrivileged(gs::priv::kBusdir, 0);
}
