#include "render/engine/still_image.h"

#include <cstdio>
#include <cstring>

#include "core/dma_channel.h"
#include "platform/dma/dmac.h"
#include "platform/ee/arena.h"
#include "platform/ee/intc.h"
#include "platform/gif/gif.h"
#include "platform/gs/gs_psm.h"
#include "platform/gs/gs_registers.h"
#include "platform/ipu/ipu.h"
#include "render/engine/gs_packet_writer.h"

namespace {

// One strip: a DMA tag, three quadwords of GIF data and the stall-controlled reference.
constexpr u32 kStripQwords = 6;
constexpr u32 kMaxStrips = 64;  // pictures up to 1024 pixels wide
constexpr u32 kMaxImageTagQwords = 0x7FFF;
constexpr u32 kPacketQwords = 8 + kMaxStrips * kStripQwords + 8 + 4 * 4 + 2;

// The GS transfer packet, a DMA source for the GIF channel (static storage lies in the program
// image, which the DMA reads; it is written as the console writes it through the uncached alias).
alignas(16) u64 gPacket[kPacketQwords * 2];

// What the interrupt handler needs for the output transfers after the first.
u32 gRemainingQwords = 0;
u32 gNextOutput = 0;  // physical address
int gHandlerId = 0;

constexpr u32 kIpuCtrlRead = ipu::addr::kCtrl;
constexpr u32 kDCtrlStallMask = 0xF0;
constexpr u32 kDCtrlStallFromIpuToGif = 3u << 4 | 2u << 6;
constexpr u32 kChcrNormalToMemory = dma::chcr::kStr;
constexpr u32 kChcrNormalFromMemory = dma::chcr::kStr | dma::chcr::kDirFromMemory;
constexpr u32 kChcrChain = dma::chcr::kStr | dma::chcr::kModeChain;
constexpr int kIdleTries = 64;

u32 ChannelRegister(dma::Channel channel, u32 offset) {
  return dma::addr::kChannelBase[static_cast<int>(channel)] + offset;
}

void StartNormal(dma::Channel channel, u32 physical, u32 qwords, u32 chcr) {
  dma::WriteRegister(ChannelRegister(channel, dma::addr::kMadr), physical);
  dma::WriteRegister(ChannelRegister(channel, dma::addr::kQwc), qwords);
  dma::WriteRegister(ChannelRegister(channel, dma::addr::kChcr), chcr);
}

void StopChannel(dma::Channel channel) { dma::WriteRegister(ChannelRegister(channel, dma::addr::kChcr), 0); }

bool IpuBusy() { return ipu::ReadRegister(kIpuCtrlRead) & ipu::ctrl::kBusy; }

// The IPU only waits for data here; a command still busy after the channels had their turn has
// none coming, and the reset that follows ends it.
void WaitIpuIdle() {
  for (int i = 0; i < kIdleTries && IpuBusy(); ++i) dma::Pump();
}

// A transfer of `qwords` quadwords of image data from `physical`, in IMAGE tags the GIF accepts.
void PutImageData(GsPacketWriter& w, u32 physical, u32 qwords, u32 dmaId) {
  while (qwords) {
    const u32 n = qwords < kMaxImageTagQwords ? qwords : kMaxImageTagQwords;
    w.DmaTag(1, dma::tag::kCnt);
    w.GifTag(n, false, gif::Format::kImage);
    w.DmaTag(n, dmaId, physical);
    physical += n * 16;
    qwords -= n;
  }
}

// Transfers that a picture which never finished left running (its data did not decode) are
// stopped, so that this picture starts from idle channels.
void StopLeftovers() {
  const bool to = dma::ChannelBusy(dma::Channel::kToIpu), from = dma::ChannelBusy(dma::Channel::kFromIpu);
  const u32 tadr = dma::Regs(dma::Channel::kGif).tadr;
  const u32 packetStart = ee::ToPhysical(gPacket), packetEnd = packetStart + sizeof gPacket;
  const bool gif = dma::ChannelBusy(dma::Channel::kGif) && tadr >= packetStart && tadr <= packetEnd;
  if (!to && !from && !gif) return;
  std::fprintf(stderr, "IpuDecodeImage: the previous picture never finished; its transfers are stopped\n");
  if (to) StopChannel(dma::Channel::kToIpu);
  if (from) StopChannel(dma::Channel::kFromIpu);
  if (gif) {
    StopChannel(dma::Channel::kGif);
    dma::WriteRegister(dma::addr::kGifCtrl, 1);  // the GIF forgets the half-sent image
  }
  gRemainingQwords = 0;
  dma::WriteRegister(dma::addr::kDCtrl, dma::ReadRegister(dma::addr::kDCtrl) & ~kDCtrlStallMask);
}

}  // namespace

bool IpuIsImage(const void* data) {
  u16 magic = 0;
  if (data) std::memcpy(&magic, data, sizeof magic);
  return magic == kStillImageMagic;
}

void IpuInit(bool installHandler) {
  if (installHandler) {
    // One handler however often this runs: an earlier one is replaced, not doubled.
    if (gHandlerId > 0) ee::RemoveDmacHandler(ee::kDmacFromIpu, gHandlerId);
    gHandlerId = ee::AddDmacHandler(ee::kDmacFromIpu, IpuOnDmaDone, 0);
    ee::EnableDmac(ee::kDmacFromIpu);
  }
  ipu::WriteRegister(ipu::addr::kCtrl, ipu::ctrl::kRst);
  WaitIpuIdle();
}

int IpuDecodeImage(const void* data, void* outputBuffer, u32 vramAddress, int width, int height, int bufferWidth,
                   int format, int x, int y, u32 flags) {
  if (!IpuIsImage(data) || !outputBuffer) return 0;
  if (format != kStillImageFormat32 && format != kStillImageFormat16) return 0;
  if (width <= 0 || height <= 0 || width % 16 || height % 16 || bufferWidth <= 0 ||
      static_cast<u32>(width / 16) > kMaxStrips) {
    std::fprintf(stderr, "IpuDecodeImage: a %dx%d picture cannot be decoded (sides in 16s, up to %u wide)\n", width,
                 height, kMaxStrips * 16);
    return 0;
  }
  StillImageHeader header;
  std::memcpy(&header, data, sizeof header);
  const u32 length = header.mInfo & kStillImageLengthMask;
  const bool hasAlpha = header.mInfo & kStillImageHasAlpha;
  const bool alpha4 =
      ((header.mInfo >> kStillImageAlphaDepthShift) & kStillImageAlphaDepthMask) == kStillImageAlphaDepth4;
  const u32 pixels = static_cast<u32>(width) * static_cast<u32>(height);
  const u32 alphaBytes = hasAlpha ? (alpha4 ? pixels / 2 : pixels) : 0;
  if (length < kStillImageHeaderSize + alphaBytes) {
    std::fprintf(stderr, "IpuDecodeImage: %u bytes of data cannot hold the picture\n", length);
    return 0;
  }

  // 1. Start from idle units, in MPEG-1 intra decoding, with the bit pointer past the header.
  if (flags & kStillImageWaitGif) dma::WaitChannel(dma::Channel::kGif);
  WaitIpuIdle();
  StopLeftovers();
  ipu::WriteRegister(ipu::addr::kCtrl, ipu::ctrl::kRst);
  ipu::WriteRegister(ipu::addr::kCtrl, ipu::ctrl::kMp1 | static_cast<u32>(ipu::PictureType::kI)
                                                             << ipu::ctrl::kPctShift);
  // The bit stream starts after the header. Its quadword and bit pointer come from where it lies,
  // so that data at any address keeps the pointer inside the first quadword.
  const u32 dataPhysical = ee::ToPhysical(data);
  const u32 streamStart = dataPhysical + kStillImageHeaderSize;
  const u32 fetchStart = streamStart & ~15u;
  ipu::WriteRegister(ipu::addr::kCmd, ipu::MakeCommand(ipu::Command::kBclr, (streamStart & 15) * 8));
  // The IPU gets the header and the bit stream; the alpha plane goes to the GS only.
  const u32 streamEnd = dataPhysical + length - alphaBytes;
  const u32 streamQwords = (streamEnd - fetchStart + 15) / 16;

  // 2-4. The GS packet: the transfer set-up, one strip per 16 columns, the alpha plane, the end.
  const bool out32 = format == kStillImageFormat32;
  const u32 outPhysical = ee::ToPhysical(outputBuffer);
  const u32 stripQwords = static_cast<u32>(height) * (out32 ? 64 : 32) / 16;
  const u32 dbw = static_cast<u32>(bufferWidth) / 64;
  GsPacketWriter w(gPacket);
  w.DmaTag(3, dma::tag::kCnt);
  w.GifTag(2, false, gif::Format::kPacked);
  w.Ad(gs::reg::kBitbltbuf, gs::MakeBitbltbuf(0, 0, 0, vramAddress, dbw, static_cast<u32>(format)));
  w.Ad(gs::reg::kTrxreg, gs::MakeTrxreg(16, static_cast<u32>(height)));
  for (int column = 0; column < width / 16; ++column) {
    w.DmaTag(4, dma::tag::kCnt);
    w.GifTag(2, false, gif::Format::kPacked);
    w.Ad(gs::reg::kTrxpos, gs::MakeTrxpos(0, 0, static_cast<u32>(x + column * 16), static_cast<u32>(y)));
    w.Ad(gs::reg::kTrxdir, 0);
    w.GifTag(stripQwords, false, gif::Format::kImage);
    w.DmaTag(stripQwords, dma::tag::kRefs, outPhysical + static_cast<u32>(column) * stripQwords * 16);
  }
  if (hasAlpha && out32) {
    // 8-bit alpha into the top byte of each pixel (PSMT8H), 4-bit into its top 4 bits (PSMT4HH).
    const u32 psm = alpha4 ? gs::psm::kT4HH : gs::psm::kT8H;
    w.DmaTag(5, dma::tag::kCnt);
    w.GifTag(4, false, gif::Format::kPacked);
    w.Ad(gs::reg::kBitbltbuf, gs::MakeBitbltbuf(0, 0, 0, vramAddress, dbw, psm));
    w.Ad(gs::reg::kTrxpos, gs::MakeTrxpos(0, 0, static_cast<u32>(x), static_cast<u32>(y)));
    w.Ad(gs::reg::kTrxreg, gs::MakeTrxreg(static_cast<u32>(width), static_cast<u32>(height)));
    w.Ad(gs::reg::kTrxdir, 0);
    PutImageData(w, streamEnd, (alphaBytes + 15) / 16, dma::tag::kRef);
  }
  w.DmaTag(1, dma::tag::kEnd);
  w.GifTag(0, true, gif::Format::kPacked);
  FlushDCache();

  // 5. Thresholds that leave every pixel opaque, then the decode at quantiser scale 2.
  constexpr u32 kThresholdNone = 0, kThreshold16Opaque = 256u << 16;
  ipu::WriteRegister(ipu::addr::kCmd,
                     ipu::MakeCommand(ipu::Command::kSetth, out32 ? kThresholdNone : kThreshold16Opaque));
  u32 idec = 2u << 16;
  if (!out32) idec |= ipu::cmd::kOfm | ((flags & kStillImageDither) ? ipu::cmd::kDte : 0);
  ipu::WriteRegister(ipu::addr::kCmd, ipu::MakeCommand(ipu::Command::kIdec, idec));

  // 6. Bit stream in; the GIF stalls on the decoded data; output in chunks; the packet.
  StartNormal(dma::Channel::kToIpu, fetchStart, streamQwords, kChcrNormalFromMemory);
  dma::WriteRegister(dma::addr::kDStadr, outPhysical);
  dma::WriteRegister(dma::addr::kDCtrl,
                     (dma::ReadRegister(dma::addr::kDCtrl) & ~kDCtrlStallMask) | kDCtrlStallFromIpuToGif);
  const u32 total = static_cast<u32>(width / 16) * stripQwords;
  const u32 first = total < kStillImageChunkQwords ? total : kStillImageChunkQwords;
  gRemainingQwords = total - first;
  gNextOutput = outPhysical + first * 16;
  StartNormal(dma::Channel::kFromIpu, outPhysical, first, kChcrNormalToMemory);
  dma::WriteRegister(ChannelRegister(dma::Channel::kGif, dma::addr::kQwc), 0);
  dma::WriteRegister(ChannelRegister(dma::Channel::kGif, dma::addr::kTadr), ee::ToPhysical(gPacket));
  dma::WriteRegister(ChannelRegister(dma::Channel::kGif, dma::addr::kChcr), kChcrChain);

  // 7.
  if (flags & kStillImageWaitDone) dma::WaitChannel(dma::Channel::kGif);
  return 1;
}

int IpuOnDmaDone(int) {
  if (gRemainingQwords) {
    const u32 n = gRemainingQwords < kStillImageChunkQwords ? gRemainingQwords : kStillImageChunkQwords;
    gRemainingQwords -= n;
    const u32 at = gNextOutput;
    gNextOutput += n * 16;
    StartNormal(dma::Channel::kFromIpu, at, n, kChcrNormalToMemory);
  } else {
    dma::WriteRegister(dma::addr::kDCtrl, dma::ReadRegister(dma::addr::kDCtrl) & ~kDCtrlStallMask);
  }
  ee::ExitHandler();
  return 0;
}
