// Still images: full-screen pictures and compressed textures that the image-processing unit
// decodes into video memory.
//
// A still image starts with the magic 0x4D47; the word at byte 4 holds the data length (bits
// 0-19), the alpha plane depth (bits 20-21: 1 = 4 bits, otherwise 8) and whether an alpha plane
// follows the picture (bit 27); the IPU bit stream starts at byte 8.
//
// The picture is coded so that macroblocks come out one column of 16 pixels at a time, top to
// bottom: each column is then one contiguous strip of the decoded output, which the GS takes as
// one image transfer. docs/formats/still_image.md has the whole layout.
#pragma once

#include <cstddef>

#include "platform/ee/types.h"

constexpr u16 kStillImageMagic = 0x4D47;

// The 8-byte header (little-endian). Bytes 2-3 are not used (written as 0).
struct StillImageHeader {
  u16 mMagic;
  u16 mUnused;
  u32 mInfo;  // bits 0-19 data length in bytes (header and alpha plane included), 20-21 alpha depth, 27 alpha
};
static_assert(sizeof(StillImageHeader) == 8);
static_assert(offsetof(StillImageHeader, mInfo) == 4);

constexpr u32 kStillImageLengthMask = 0xFFFFF;
constexpr u32 kStillImageAlphaDepthShift = 20;
constexpr u32 kStillImageAlphaDepthMask = 3;
constexpr u32 kStillImageAlphaDepth4 = 1;  // any other depth value means 8 bits
constexpr u32 kStillImageHasAlpha = 1u << 27;
constexpr u32 kStillImageHeaderSize = sizeof(StillImageHeader);

// Decoder output formats (`format` of IpuDecodeImage).
constexpr int kStillImageFormat32 = 0, kStillImageFormat16 = 2;
// IpuDecodeImage flags.
constexpr u32 kStillImageWaitGif = 1, kStillImageWaitDone = 2, kStillImageDither = 4;
// The most the from-IPU channel moves in one transfer; the rest follows from the interrupt.
constexpr u32 kStillImageChunkQwords = 0x8000;

// True when `data` starts with the still-image magic.
bool IpuIsImage(const void* data);

// Resets the IPU and waits until it is idle; with `installHandler`, first installs IpuOnDmaDone
// as the handler of DMA channel 3 (from IPU) and enables it.
void IpuInit(bool installHandler);

// Decodes `data` through the IPU into `outputBuffer` and sends the strips to VRAM at
// `vramAddress` (GS block address), destination rectangle at (x, y). `format` 0 gives 32-bit
// output, 2 gives 16-bit; flags bit 0 waits for the GIF channel before starting, bit 1 waits for
// the whole transfer, bit 2 dithers 16-bit output. Gives 1 once started, 0 for anything else.
int IpuDecodeImage(const void* data, void* outputBuffer, u32 vramAddress, int width, int height, int bufferWidth,
                   int format, int x, int y, u32 flags);

// DMA channel 3 completion handler.
int IpuOnDmaDone(int cause);
