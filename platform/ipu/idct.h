// The inverse discrete cosine transform of the IPU's block decoding.
//
// Separable fixed-point arithmetic (cosines scaled by 2^15, 8 fraction bits kept between the two
// passes), accurate to the IEEE 1180 limits for the MPEG input range; integer only, so every build
// gives the same pixels. Both passes run in 16-bit vector lanes with exact 32-bit sums.
#pragma once

#include "platform/ee/types.h"

namespace ipu {

// `coefficients` in raster order (v * 8 + u); `out` rounded to integers and clipped to -256..255.
void InverseDct(const s16 coefficients[64], s16 out[64]);
// The same with row y of the result at `out + y * stride` (a multiple of 8), clipped to
// `lowest`..255 (0 for the samples of intra blocks, -256 for residuals).
void InverseDct(const s16 coefficients[64], s16* out, u32 stride, s16 lowest);
// The same, leaving every coefficient 0 for the next block.
void InverseDctAndClear(s16 coefficients[64], s16* out, u32 stride, s16 lowest);
// The same for a block whose coefficients are all 0 but the DC and the last one, from those two.
void InverseDctOfDc(s16 dc, s16 last, s16* out, u32 stride, s16 lowest);

// Blocks whose middle values (but the first row's) are small take both passes eight columns a step
// with AVX2 where the processor has it, four otherwise (the same integers); off, four on every
// processor (tests). Returns the setting before.
bool SetWideInverseDct(bool on);

}  // namespace ipu
