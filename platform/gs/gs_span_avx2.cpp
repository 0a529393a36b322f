// The triangle path's span kernels four pixels at a time, for processors with AVX2. Compiled for
// the baseline like the rest (each function carries its own target), and called only where the
// processor reports AVX2 (gs_span.cpp). The arithmetic is that of the two-pixel kernels, lane for
// lane: IEEE double arithmetic gives the same bits at any width. The conversions round down with the
// instruction SSE2 lacks where the two-pixel kernels truncate and correct; both steps are exact, so
// the integers are the same, NaN and the limits included.
#include "platform/gs/gs_span.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include <cstdint>

namespace gs::span::avx2 {

namespace {

#define QZ_AVX2 __attribute__((target("avx2"), always_inline)) inline

constexpr double kLimit = 1073741824.0;

struct Offsets {
  alignas(32) double v[kSpanMax + 4];
};
constexpr Offsets MakeOffsets() {
  Offsets o{};
  for (int i = 0; i < kSpanMax + 4; ++i) o.v[i] = double(i);
  return o;
}
constexpr Offsets kOffsets = MakeOffsets();

QZ_AVX2 __m256d Fx(__m256d x0, int i) { return _mm256_add_pd(x0, _mm256_load_pd(kOffsets.v + i)); }

struct PlaneQuad {
  __m256d base, ddx, row;
};
QZ_AVX2 PlaneQuad MakeQuad(const Plane& p, s32 y) {
  return {_mm256_set1_pd(p.base), _mm256_set1_pd(p.ddx), _mm256_set1_pd(p.ddy * double(y))};
}
QZ_AVX2 __m256d At(const PlaneQuad& p, __m256d fx) {
  return _mm256_add_pd(_mm256_add_pd(p.base, _mm256_mul_pd(p.ddx, fx)), p.row);
}

// Rounding down is exact, and so is the conversion of the integer it gives; NaN stays NaN through
// the limits and converts to INT32_MIN.
QZ_AVX2 __m128i FloorQuad(__m256d v) {
  v = _mm256_min_pd(_mm256_set1_pd(kLimit), _mm256_max_pd(_mm256_set1_pd(-kLimit), v));
  return _mm256_cvttpd_epi32(_mm256_round_pd(v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
}

QZ_AVX2 __m256d InvQQuad(__m256d q) {
  const __m256d nonzero = _mm256_cmp_pd(q, _mm256_setzero_pd(), _CMP_NEQ_UQ);
  const __m256d qq = _mm256_blendv_pd(_mm256_set1_pd(1e-30), q, nonzero);
  return _mm256_div_pd(_mm256_set1_pd(1.0), qq);
}

// Limited to 0 .. 4294967295 (NaN gives 0: the maximum takes its second operand then), rounded
// down (exact), and converted as a signed value 2^31 lower (exact), its top bit flipped back.
QZ_AVX2 __m128i DepthQuad(__m256d z) {
  z = _mm256_min_pd(_mm256_max_pd(z, _mm256_setzero_pd()), _mm256_set1_pd(4294967295.0));
  z = _mm256_sub_pd(_mm256_round_pd(z, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC), _mm256_set1_pd(2147483648.0));
  return _mm_xor_si128(_mm256_cvttpd_epi32(z), _mm_set1_epi32(INT32_MIN));
}

QZ_AVX2 __m128i ColourQuad(__m256d v) {
  return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), _mm256_set1_pd(255.0)));
}

// v limited to 255 (NaN stays NaN) and truncated: ColourQuad once saturated to 0 .. 255.
QZ_AVX2 __m128i ChannelQuad(__m256d v) { return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_set1_pd(255.0), v)); }

QZ_AVX2 void Store4(void* out, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(out), v); }

#undef QZ_AVX2

}  // namespace

#define QZ_AVX2_KERNEL __attribute__((target("avx2")))

QZ_AVX2_KERNEL void PlaneDepth(const Plane& p, s32 x0, s32 y, int n, u32* out) {
  const PlaneQuad pp = MakeQuad(p, y);
  const __m256d vx0 = _mm256_set1_pd(double(x0));
  if (p.ddx == 0.0) {
    // The same depth along the row (the sign of a zero aside, and both zeros give 0).
    const __m128i z = DepthQuad(At(pp, vx0));
    for (int i = 0; i < n; i += 4) Store4(out + i, z);
    return;
  }
  for (int i = 0; i < n; i += 4) Store4(out + i, DepthQuad(At(pp, Fx(vx0, i))));
}

QZ_AVX2_KERNEL void PlaneColour(const Plane& p, s32 x0, s32 y, int n, s32* out) {
  const PlaneQuad pp = MakeQuad(p, y);
  const __m256d vx0 = _mm256_set1_pd(double(x0));
  for (int i = 0; i < n; i += 4) Store4(out + i, ColourQuad(At(pp, Fx(vx0, i))));
}

// The channels limited above in doubles (NaN stays NaN there) and converted, then packed with
// unsigned saturation, which takes what is negative (and NaN's INT32_MIN) to 0: ColourQuad's results.
QZ_AVX2_KERNEL void PlaneRgba(const Plane& r, const Plane& g, const Plane& b, const Plane& a, s32 x0, s32 y, int n,
                              u32* out) {
  const PlaneQuad pr = MakeQuad(r, y), pg = MakeQuad(g, y), pb = MakeQuad(b, y), pa = MakeQuad(a, y);
  const __m256d vx0 = _mm256_set1_pd(double(x0));
  const __m128i order = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  for (int i = 0; i < n; i += 4) {
    const __m256d fx = Fx(vx0, i);
    const __m128i rg = _mm_packus_epi32(ChannelQuad(At(pr, fx)), ChannelQuad(At(pg, fx)));
    const __m128i ba = _mm_packus_epi32(ChannelQuad(At(pb, fx)), ChannelQuad(At(pa, fx)));
    Store4(out + i, _mm_shuffle_epi8(_mm_packus_epi16(rg, ba), order));  // r0 r1 r2 r3 g0 .. to r0 g0 b0 a0 ..
  }
}

QZ_AVX2_KERNEL void PlaneFloor(const Plane& p, s32 x0, s32 y, int n, s32* out) {
  const PlaneQuad pp = MakeQuad(p, y);
  const __m256d vx0 = _mm256_set1_pd(double(x0));
  for (int i = 0; i < n; i += 4) Store4(out + i, FloorQuad(At(pp, Fx(vx0, i))));
}

QZ_AVX2_KERNEL void PlaneStq(const Plane& s, const Plane& t, const Plane& q, double scaleU, double scaleV, s32 x0,
                             s32 y, int n, s32* u16, s32* v16, double* qOut) {
  const PlaneQuad ps = MakeQuad(s, y), pt = MakeQuad(t, y), pq = MakeQuad(q, y);
  const __m256d su = _mm256_set1_pd(scaleU), sv = _mm256_set1_pd(scaleV);
  const __m256d vx0 = _mm256_set1_pd(double(x0));
  if (q.ddx == 0.0) {
    // q is the same along the row (up to the sign of a zero, which the reciprocal does not see):
    // one reciprocal serves every pixel, the same bits as one each.
    const __m256d inv = InvQQuad(At(pq, Fx(vx0, 0)));
    for (int i = 0; i < n; i += 4) {
      const __m256d fx = Fx(vx0, i);
      _mm256_storeu_pd(qOut + i, At(pq, fx));
      Store4(u16 + i, FloorQuad(_mm256_mul_pd(_mm256_mul_pd(At(ps, fx), inv), su)));
      Store4(v16 + i, FloorQuad(_mm256_mul_pd(_mm256_mul_pd(At(pt, fx), inv), sv)));
    }
    return;
  }
  for (int i = 0; i < n; i += 4) {
    const __m256d fx = Fx(vx0, i);
    const __m256d qq = At(pq, fx);
    _mm256_storeu_pd(qOut + i, qq);
    const __m256d inv = InvQQuad(qq);
    Store4(u16 + i, FloorQuad(_mm256_mul_pd(_mm256_mul_pd(At(ps, fx), inv), su)));
    Store4(v16 + i, FloorQuad(_mm256_mul_pd(_mm256_mul_pd(At(pt, fx), inv), sv)));
  }
}

#undef QZ_AVX2_KERNEL

}  // namespace gs::span::avx2

#endif
