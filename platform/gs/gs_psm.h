// Pixel-storage formats of the GS local memory.
//
// A format fixes the page size in pixels, the arrangement of the 32 blocks in a page, the
// arrangement of pixels inside a block's four columns, and which bits of a stored word a pixel
// occupies. Several formats share storage: PSMCT24, PSMT8H, PSMT4HL and PSMT4HH live inside the
// words of PSMCT32, so an alpha plane written as PSMT8H lands in the top byte of 32-bit pixels.
#pragma once

#include "platform/ee/types.h"

namespace gs {

namespace psm {
constexpr u32 kCt32 = 0x00, kCt24 = 0x01, kCt16 = 0x02, kCt16S = 0x0A, kT8 = 0x13, kT4 = 0x14, kT8H = 0x1B,
              kT4HL = 0x24, kT4HH = 0x2C, kZ32 = 0x30, kZ24 = 0x31, kZ16 = 0x32, kZ16S = 0x3A;
}

// True for every format the memory model knows.
bool PsmIsValid(u32 psm);
// Bits a pixel occupies in a transfer stream (32, 24, 16, 8 or 4); 0 for an unknown format.
u32 PsmTransferBits(u32 psm);
// Page size in pixels: 64x32 for the 32-bit family, 64x64 for 16-bit, 128x64 for 8-bit, 128x128 for 4-bit.
u32 PsmPageWidth(u32 psm);
u32 PsmPageHeight(u32 psm);
bool PsmIsIndexed(u32 psm);  // T8, T4, T8H, T4HL, T4HH
bool PsmIsDepth(u32 psm);    // Z32, Z24, Z16, Z16S
bool PsmIs16Bit(u32 psm);    // CT16, CT16S, Z16, Z16S

}  // namespace gs
