// The IPU's colour stages: YCbCr 4:2:0 macroblocks to RGB (the CSC stage of IDEC and CSC) and
// 32-bit RGB to 16-bit or 4-bit indexed pixels (PACK).
//
// Conversion is ITU-R BT.601 on video-range samples (Y 16..235, Cb and Cr 16..240), the range
// MPEG streams carry; each chroma sample covers the 2 x 2 pixels above it. Fixed point, scaled by
// 2^16, rounded to nearest. The alpha of a pixel follows the two thresholds: all of R, G and B
// below TH0 makes the pixel transparent (every bit 0); else all below TH1 makes it translucent
// (alpha 0x40, or the alpha bit set in 16-bit output); else it is opaque (alpha 0x80, the alpha
// bit clear in 16-bit output). 16-bit output adds the 4 x 4 ordered dither before it drops the
// low three bits of each component, when asked.
#pragma once

#include "platform/ee/types.h"

namespace ipu {

constexpr u32 kMacroblockPixels = 256;

struct Thresholds {
  u32 th0 = 0;  // 0..511
  u32 th1 = 0;
};

// Y 16 x 16 in raster order, then Cb and Cr 8 x 8.
struct YcbcrMacroblock {
  u8 y[256];
  u8 cb[64];
  u8 cr[64];
};

// One pixel's colour from its samples (0x00BBGGRR, no alpha).
u32 YcbcrToRgb(int y, int cb, int cr);

// `sign` subtracts 128 from each 8-bit component after the thresholds (the SGN option).
void ConvertToRgb32(const YcbcrMacroblock& in, const Thresholds& th, bool sign, u32 out[256]);
void ConvertToRgb16(const YcbcrMacroblock& in, const Thresholds& th, bool sign, bool dither, u16 out[256]);

// The same samples as 16-bit values (each 0..255), as the inverse DCT leaves them: the same pixels
// without narrowing them to bytes first (where the conversion takes sixteen pixels a step).
struct YcbcrSamples {
  const s16* y;   // 16 x 16
  const s16* cb;  // 8 x 8
  const s16* cr;
};
void ConvertToRgb32(const YcbcrSamples& in, const Thresholds& th, bool sign, u32 out[256]);
void ConvertToRgb16(const YcbcrSamples& in, const Thresholds& th, bool sign, bool dither, u16 out[256]);

// PACK: 32-bit pixels (0xAABBGGRR) to 16-bit ones; the alpha bit is set for a translucent alpha
// (above 0 and below 0x80), as the 16-bit output of the conversion marks it.
void PackRgb16(const u32 in[256], bool dither, u16 out[256]);
// PACK to 4-bit indices into the vector-quantisation colour table (16 entries, 5 bits per component
// as in 16-bit pixels): the entry nearest in the sum of squared component differences, the lowest
// index on a tie; two pixels a byte, the first in the low half.
void PackIndex4(const u32 in[256], const u16 clut[16], bool dither, u8 out[128]);

// The conversions take sixteen pixels a step where the processor has AVX2, eight otherwise (the
// same pixels); off, eight on every processor (tests). Returns the setting before.
bool SetWideColourConversion(bool on);

// The dither offset for a pixel of a macroblock (-4..3).
int DitherOffset(u32 x, u32 y);

}  // namespace ipu
