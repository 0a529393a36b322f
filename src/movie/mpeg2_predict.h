// The block fetch of motion-compensated prediction: a block of a reference plane (a frame or one
// of its fields) at a half-pel position, as the MPEG-2 prediction rules form it, alone or averaged
// with a prediction already made. Samples outside the plane repeat its nearest edge sample.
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

}  // namespace mpeg2
