// Motion-compensated prediction: blocks of a reference plane (a frame or one of its fields) at a
// half-pel position, as the MPEG-2 prediction rules form them, alone or averaged with a second
// prediction, and whole macroblocks of one or two references with their residual added. Samples
// outside the plane repeat its nearest edge sample.
#pragma once

#include <emmintrin.h>

#include <algorithm>

#include "platform/ee/types.h"

namespace mpeg2 {

// A reference plane seen as one field (or the whole frame): `step` frame lines a line, from line
// `parity`.
struct PlaneView {
  const u8* data;
  s32 stride;  // bytes a frame line
  s32 width;
  s32 lines;  // lines of this view
  s32 step;   // frame lines a view line
  s32 parity;
  u8 At(s32 x, s32 y) const {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, lines - 1);
    return data[(y * step + parity) * stride + x];
  }
};

// Eight or sixteen bytes of a row (w is 8 or 16).
inline __m128i LoadRow(const u8* p, s32 w) {
  return w == 16 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p))
                 : _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
inline void StoreRow(u8* p, s32 w, __m128i v) {
  if (w == 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  else
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
}

// A w x h block (w 8 or 16, h at most 16) of `view` at half-pel position (x2, y2) (twice the
// sample position), into `out` (stride `outStride`); averaged with what is there when `average`.
void FetchBlock(const PlaneView& view, s32 x2, s32 y2, s32 w, s32 h, u8* out, s32 outStride, bool average);

// One macroblock's motion: the references it reads and their vectors.
struct MacroblockMotion {
  const u8* reference[2][3];  // Y, Cb, Cr of the forward and backward reference; null: not read
  s32 vector[2][2][2];        // [field r][direction s][x, y] in half samples; r 0 alone unless field
  u32 fieldSelect[2][2];      // [r][s]: the reference field of field prediction
  bool field;                 // each field of the macroblock (8 of its lines) from a reference field
};

// Where the macroblock goes: each plane's first sample; bytes a row of luma and of both chroma
// planes.
struct MacroblockTarget {
  u8* plane[3];
  s32 lumaStride;
  s32 chromaStride;
};

// The macroblock at (mbx, mby) in macroblocks of frames `width` x `height` (4:2:0): the prediction
// of the one reference, or the average of both, plus `residual` where given (16 x 16 luma, then
// 8 x 8 Cb and Cr, in rows), clamped to 0..255. No reference at all predicts 128. The target must
// not be a plane the prediction reads.
void PredictMacroblock(const MacroblockMotion& motion, s32 width, s32 height, s32 mbx, s32 mby,
                       const MacroblockTarget& to, const s16* residual);

}  // namespace mpeg2
