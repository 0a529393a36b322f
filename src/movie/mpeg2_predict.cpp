#include "movie/mpeg2_predict.h"

#include <array>

namespace mpeg2 {
namespace {

// How a block's rows lie in the vector lanes: sixteen samples; the eight of a Cb row beside the
// eight of the Cr row at the same place (a macroblock's two chroma blocks share their vector and
// their edges, so one lane does both); eight alone.
enum class Shape { kWide, kPair, kNarrow };

// Where a block's rows are read: the first sample (b: the Cr block's, of a pair) and the bytes
// from one row to the next.
struct Read {
  const u8* a;
  const u8* b;
  s32 step;
};

template <Shape kShape>
inline __m128i Load(const u8* a, const u8* b, s32 offset) {
  if constexpr (kShape == Shape::kWide) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + offset));
  } else if constexpr (kShape == Shape::kPair) {
    const __m128d low = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + offset)));
    return _mm_castpd_si128(_mm_loadh_pd(low, reinterpret_cast<const double*>(b + offset)));
  } else {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + offset));
  }
}

// The predicted rows of one half-pel case (hx + 2 hy), one after another. The vertical cases keep
// the row below for the next row. (a + b + c + d + 2) >> 2 is the byte average of the two rows'
// horizontal averages, less the one that rounds up too far: where either pair's sum is odd and
// the two averages' sum is odd as well.
template <s32 kCase, Shape kShape>
struct Rows {
  const u8* a;
  const u8* b;
  s32 step;
  __m128i above;     // the row above (hy), or its horizontal averages (hx and hy)
  __m128i aboveOdd;  // the low bits of the row above's pair sums (hx and hy)

  explicit Rows(const Read& r) : a(r.a), b(r.b), step(r.step), above(), aboveOdd() {
    if constexpr (kCase == 2) above = Load<kShape>(a, b, 0);
    if constexpr (kCase == 3) {
      const __m128i left = Load<kShape>(a, b, 0), right = Load<kShape>(a, b, 1);
      above = _mm_avg_epu8(left, right);
      aboveOdd = _mm_xor_si128(left, right);
    }
  }
  __m128i Next() {
    __m128i v;
    if constexpr (kCase == 0) {
      v = Load<kShape>(a, b, 0);
    } else if constexpr (kCase == 1) {
      v = _mm_avg_epu8(Load<kShape>(a, b, 0), Load<kShape>(a, b, 1));
    } else if constexpr (kCase == 2) {
      const __m128i below = Load<kShape>(a, b, step);
      v = _mm_avg_epu8(above, below);
      above = below;
    } else {
      const __m128i left = Load<kShape>(a, b, step), right = Load<kShape>(a, b, step + 1);
      const __m128i below = _mm_avg_epu8(left, right), belowOdd = _mm_xor_si128(left, right);
      const __m128i over =
          _mm_and_si128(_mm_and_si128(_mm_or_si128(aboveOdd, belowOdd), _mm_xor_si128(above, below)), _mm_set1_epi8(1));
      v = _mm_sub_epi8(_mm_avg_epu8(above, below), over);
      above = below;
      aboveOdd = belowOdd;
    }
    a += step;
    if constexpr (kShape == Shape::kPair) b += step;
    return v;
  }
};

// Where a block's rows go (b: the Cr block's, of a pair) and their residual rows, if any.
struct Write {
  u8* a;
  u8* b;
  s32 step;
  const s16* residualA;
  const s16* residualB;
  s32 residualStep;
};

// A predicted row stored, its residual added first: a saturating 16-bit add clamps as the exact
// sum would (the prediction is 0..255), and packing to bytes is the clamp to 0..255.
template <bool kResidual, Shape kShape>
inline void Put(Write& w, __m128i v) {
  if constexpr (kResidual) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low =
        _mm_adds_epi16(_mm_unpacklo_epi8(v, zero), _mm_loadu_si128(reinterpret_cast<const __m128i*>(w.residualA)));
    __m128i high = zero;
    if constexpr (kShape != Shape::kNarrow) {
      const s16* r = kShape == Shape::kWide ? w.residualA + 8 : w.residualB;
      high = _mm_adds_epi16(_mm_unpackhi_epi8(v, zero), _mm_loadu_si128(reinterpret_cast<const __m128i*>(r)));
    }
    v = _mm_packus_epi16(low, high);
    w.residualA += w.residualStep;
    if constexpr (kShape == Shape::kPair) w.residualB += w.residualStep;
  }
  if constexpr (kShape == Shape::kWide) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w.a), v);
  } else {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(w.a), v);
    if constexpr (kShape == Shape::kPair) _mm_storeh_pd(reinterpret_cast<double*>(w.b), _mm_castsi128_pd(v));
  }
  w.a += w.step;
  if constexpr (kShape == Shape::kPair) w.b += w.step;
}

// h rows of one read (kSecond < 0) or the average of two, each case and the residual's presence
// fixed for the whole loop.
template <s32 kFirst, s32 kSecond, bool kResidual, Shape kShape>
void Part(const Read* reads, s32 h, const Write& to) {
  Write w = to;
  Rows<kFirst, kShape> first(reads[0]);
  if constexpr (kSecond < 0) {
    for (s32 j = 0; j < h; ++j) Put<kResidual, kShape>(w, first.Next());
  } else {
    Rows<kSecond, kShape> second(reads[1]);
    for (s32 j = 0; j < h; ++j) Put<kResidual, kShape>(w, _mm_avg_epu8(first.Next(), second.Next()));
  }
}

using PartFn = void (*)(const Read*, s32, const Write&);

// By the first read's half-pel case, then the second's plus one (0: no second read).
template <Shape kShape, bool kResidual>
struct Parts {
  template <s32 kFirst>
  static constexpr std::array<PartFn, 5> kByFirst = {
      Part<kFirst, -1, kResidual, kShape>, Part<kFirst, 0, kResidual, kShape>, Part<kFirst, 1, kResidual, kShape>,
      Part<kFirst, 2, kResidual, kShape>, Part<kFirst, 3, kResidual, kShape>};
  static constexpr std::array<std::array<PartFn, 5>, 4> kFns = {kByFirst<0>, kByFirst<1>, kByFirst<2>, kByFirst<3>};
};

constexpr s32 kEdgeStride = 32;  // a pair's Cr samples from byte 16 of each row
constexpr s32 kEdgeBytes = 17 * kEdgeStride;

// 128 everywhere, read with a step of 0: the prediction of a macroblock without a reference.
constexpr std::array<u8, 32> kGrey = [] {
  std::array<u8, 32> grey{};
  grey.fill(128);
  return grey;
}();

const u8* Start(const PlaneView& view, s32 x0, s32 y0) {
  return view.data + (y0 * view.step + view.parity) * view.stride + x0;
}

// At the picture's edges, the samples outside repeat the nearest edge sample: the w x h samples a
// block reads, so gathered.
[[gnu::noinline]] void Gather(const PlaneView& view, s32 x0, s32 y0, s32 w, s32 h, u8* edge) {
  for (s32 j = 0; j < h; ++j)
    for (s32 i = 0; i < w; ++i) edge[j * kEdgeStride + i] = view.At(x0 + i, y0 + j);
}

// The reads of a w x h block at half-pel position (x2, y2) of `view` (and of `pair` beside it, at
// the same place of a plane of the same size) into `to`: in the view where they all lie inside
// it, else gathered into `edge`; its half-pel case into `halfPel`. (Written field by field where
// the parts read them: a read built whole and copied would be stored in pieces and loaded as one,
// which the processor cannot forward.)
[[gnu::always_inline]] inline void Locate(const PlaneView& view, const PlaneView* pair, s32 x2, s32 y2, s32 w, s32 h,
                                          u8* edge, Read& to, s32& halfPel) {
  const s32 x0 = x2 >> 1, y0 = y2 >> 1, hx = x2 & 1, hy = y2 & 1;
  halfPel = hx + 2 * hy;
  if (x0 >= 0 && y0 >= 0 && x0 + w + hx <= view.width && y0 + h + hy <= view.lines) {
    to.a = Start(view, x0, y0);
    to.b = pair ? Start(*pair, x0, y0) : nullptr;
    to.step = view.step * view.stride;
    return;
  }
  Gather(view, x0, y0, w + 1, h + 1, edge);
  if (pair) Gather(*pair, x0, y0, w + 1, h + 1, edge + 16);
  to.a = edge;
  to.b = edge + 16;
  to.step = kEdgeStride;
}

}  // namespace

void FetchBlock(const PlaneView& view, s32 x2, s32 y2, s32 w, s32 h, u8* out, s32 outStride, bool average) {
  alignas(16) u8 edge[kEdgeBytes] __attribute__((uninitialized));
  s32 halfPel = 0;
  // Averaged: the second read is what the output holds.
  Read reads[2] = {{}, {out, out, outStride}};
  Locate(view, nullptr, x2, y2, w, h, edge, reads[0], halfPel);
  const Write to{out, nullptr, outStride, nullptr, nullptr, 0};
  const s32 second = average ? 1 : 0;
  if (w == 16)
    Parts<Shape::kWide, false>::kFns[halfPel][second](reads, h, to);
  else
    Parts<Shape::kNarrow, false>::kFns[halfPel][second](reads, h, to);
}

namespace {

// Frame prediction is one pass of 16 lines; field prediction one of 8 lines for each field,
// every second line of the macroblock from every second line of the reference.
template <bool kField>
void PredictPasses(const MacroblockMotion& motion, s32 width, s32 height, s32 mbx, s32 mby, const MacroblockTarget& to,
                   const s16* residual) {
  constexpr s32 kFields = kField ? 2 : 1, kLines = 16 / kFields;
  const s32 cw = width / 2, ch = height / 2;
  alignas(16) u8 edge[2][2][kEdgeBytes] __attribute__((uninitialized));  // [read][luma, chroma]
  for (s32 r = 0; r < kFields; ++r) {
    Read luma[2] = {}, chroma[2] = {};
    s32 lumaCase[2] = {}, chromaCase[2] = {};
    s32 reads = 0;
    for (s32 s = 0; s < 2; ++s) {
      const u8* const* ref = motion.reference[s];
      if (!ref[0]) continue;
      const s32 vx = motion.vector[r][s][0], vy = motion.vector[r][s][1];
      const s32 parity = kField ? static_cast<s32>(motion.fieldSelect[r][s]) : 0;
      const PlaneView y{ref[0], width, width, height / kFields, kFields, parity};
      Locate(y, nullptr, mbx * 32 + vx, mby * 32 / kFields + vy, 16, kLines, edge[reads][0], luma[reads],
             lumaCase[reads]);
      const PlaneView cb{ref[1], cw, cw, ch / kFields, kFields, parity};
      const PlaneView cr{ref[2], cw, cw, ch / kFields, kFields, parity};
      Locate(cb, &cr, mbx * 16 + vx / 2, mby * 16 / kFields + vy / 2, 8, kLines / 2, edge[reads][1], chroma[reads],
             chromaCase[reads]);
      ++reads;
    }
    if (reads == 0) {
      for (Read* grey : {&luma[0], &chroma[0]}) {
        grey->a = grey->b = kGrey.data();
        grey->step = 0;
      }
      reads = 1;
    }
    const s32 lumaSecond = reads == 2 ? lumaCase[1] + 1 : 0, chromaSecond = reads == 2 ? chromaCase[1] + 1 : 0;
    const s32 cs = to.chromaStride;
    const Write lumaTo{to.plane[0] + r * to.lumaStride,        nullptr, to.lumaStride * kFields,
                       residual ? residual + r * 16 : nullptr, nullptr, 16 * kFields};
    const Write chromaTo{to.plane[1] + r * cs,
                         to.plane[2] + r * cs,
                         cs * kFields,
                         residual ? residual + 256 + r * 8 : nullptr,
                         residual ? residual + 320 + r * 8 : nullptr,
                         8 * kFields};
    if (residual) {
      Parts<Shape::kWide, true>::kFns[lumaCase[0]][lumaSecond](luma, kLines, lumaTo);
      Parts<Shape::kPair, true>::kFns[chromaCase[0]][chromaSecond](chroma, kLines / 2, chromaTo);
    } else {
      Parts<Shape::kWide, false>::kFns[lumaCase[0]][lumaSecond](luma, kLines, lumaTo);
      Parts<Shape::kPair, false>::kFns[chromaCase[0]][chromaSecond](chroma, kLines / 2, chromaTo);
    }
  }
}

}  // namespace

void PredictMacroblock(const MacroblockMotion& motion, s32 width, s32 height, s32 mbx, s32 mby,
                       const MacroblockTarget& to, const s16* residual) {
  if (motion.field)
    PredictPasses<true>(motion, width, height, mbx, mby, to, residual);
  else
    PredictPasses<false>(motion, width, height, mbx, mby, to, residual);
}

}  // namespace mpeg2
