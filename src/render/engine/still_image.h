// Still images: full-screen pictures and compressed textures that the image-processing unit
// decodes into video memory.
//
// A still image starts with the magic 0x4D47; the word at byte 4 holds the data length (bits
// 0-19), the alpha plane depth (bits 20-21: 1 = 4 bits, otherwise 8) and whether an alpha plane
// follows the picture (bit 27); the IPU bit stream starts at byte 8.
#pragma once

#include "platform/ee/types.h"

constexpr u16 kStillImageMagic = 0x4D47;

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
