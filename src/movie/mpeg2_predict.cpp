#include "movie/mpeg2_predict.h"

namespace mpeg2 {
namespace {

// (a + b + c + d + 2) >> 2 in each byte lane.
inline __m128i Average4(__m128i a, __m128i b, __m128i c, __m128i d) {
  const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
  const auto sum = [&](auto unpack) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(unpack(a, zero), unpack(b, zero)),
                                        _mm_add_epi16(_mm_add_epi16(unpack(c, zero), unpack(d, zero)), two)),
                          2);
  };
  return _mm_packus_epi16(sum([](__m128i x, __m128i z) { return _mm_unpacklo_epi8(x, z); }),
                          sum([](__m128i x, __m128i z) { return _mm_unpackhi_epi8(x, z); }));
}

// A block whose samples, and the one to the right and below that the half-pel cases read, all lie
// inside the view: rows of 8 or 16 in vector lanes, one loop for each half-pel case and for each
// of a first prediction and one averaged with what is there.
template <bool hx, bool hy, bool average, s32 w>
void FetchInside(const u8* row, s32 lineStep, s32 h, u8* out, s32 outStride) {
  for (s32 j = 0; j < h; ++j, row += lineStep) {
    const __m128i a = LoadRow(row, w);
    __m128i v;
    if constexpr (!hx && !hy)
      v = a;
    else if constexpr (hx && !hy)
      v = _mm_avg_epu8(a, LoadRow(row + 1, w));
    else if constexpr (!hx && hy)
      v = _mm_avg_epu8(a, LoadRow(row + lineStep, w));
    else
      v = Average4(a, LoadRow(row + 1, w), LoadRow(row + lineStep, w), LoadRow(row + lineStep + 1, w));
    u8* o = out + j * outStride;
    if constexpr (average) v = _mm_avg_epu8(LoadRow(o, w), v);
    StoreRow(o, w, v);
  }
}

using FetchFn = void (*)(const u8*, s32, s32, u8*, s32);
// By width (8 or 16), half-pel case (hx + 2 hy) and averaging.
template <s32 w>
constexpr FetchFn kFetch[2][4] = {
    {FetchInside<false, false, false, w>, FetchInside<true, false, false, w>, FetchInside<false, true, false, w>,
     FetchInside<true, true, false, w>},
    {FetchInside<false, false, true, w>, FetchInside<true, false, true, w>, FetchInside<false, true, true, w>,
     FetchInside<true, true, true, w>},
};

}  // namespace

void FetchBlock(const PlaneView& view, s32 x2, s32 y2, s32 w, s32 h, u8* out, s32 outStride, bool average) {
  const s32 x0 = x2 >> 1, y0 = y2 >> 1;
  const bool hx = x2 & 1, hy = y2 & 1;
  const FetchFn fetch = w == 16 ? kFetch<16>[average][hx + 2 * hy] : kFetch<8>[average][hx + 2 * hy];
  if (x0 >= 0 && y0 >= 0 && x0 + w + hx <= view.width && y0 + h + hy <= view.lines) {
    fetch(view.data + (y0 * view.step + view.parity) * view.stride + x0, view.step * view.stride, h, out, outStride);
    return;
  }
  // At the picture's edges, the samples outside repeat the nearest edge sample: the samples the
  // block reads are gathered so first, then averaged as inside.
  constexpr s32 kEdgeStride = 32;
  alignas(16) u8 edge[17 * kEdgeStride];
  for (s32 j = 0; j <= h; ++j)
    for (s32 i = 0; i <= w; ++i) edge[j * kEdgeStride + i] = view.At(x0 + i, y0 + j);
  fetch(edge, kEdgeStride, h, out, outStride);
}

}  // namespace mpeg2
