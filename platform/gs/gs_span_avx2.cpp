// The triangle path's span kernels four pixels at a time, for processors with AVX2. Compiled for
// the baseline like the rest (each function carries its own target), and called only where the
// processor reports AVX2 (gs_span.cpp). The operations are those of the two-pixel kernels, lane for
// lane: IEEE double arithmetic gives the same bits at any width, and each comparison keeps its
// two-pixel twin's answer for NaN.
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

// The low 32 bits of each 64-bit lane, in four 32-bit lanes.
QZ_AVX2 __m128i PackMask(__m256d m) {
  const __m256i picked = _mm256_permutevar8x32_epi32(_mm256_castpd_si256(m), _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
  return _mm256_castsi256_si128(picked);
}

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

QZ_AVX2 __m128i FloorQuad(__m256d v) {
  v = _mm256_min_pd(_mm256_set1_pd(kLimit), _mm256_max_pd(_mm256_set1_pd(-kLimit), v));
  const __m128i t = _mm256_cvttpd_epi32(v);
  const __m256d above = _mm256_cmp_pd(_mm256_cvtepi32_pd(t), v, _CMP_GT_OS);
  return _mm_add_epi32(t, PackMask(above));
}

QZ_AVX2 __m256d InvQQuad(__m256d q) {
  const __m256d nonzero = _mm256_cmp_pd(q, _mm256_setzero_pd(), _CMP_NEQ_UQ);
  const __m256d qq = _mm256_blendv_pd(_mm256_set1_pd(1e-30), q, nonzero);
  return _mm256_div_pd(_mm256_set1_pd(1.0), qq);
}

QZ_AVX2 __m128i DepthQuad(__m256d z) {
  const __m256d zero = _mm256_setzero_pd(), top = _mm256_set1_pd(4294967295.0), half = _mm256_set1_pd(2147483648.0);
  const __m128i low = _mm256_cvttpd_epi32(z);
  const __m128i high = _mm_xor_si128(_mm256_cvttpd_epi32(_mm256_sub_pd(z, half)), _mm_set1_epi32(INT32_MIN));
  const __m128i big = PackMask(_mm256_cmp_pd(z, half, _CMP_GE_OS));
  __m128i v = _mm_or_si128(_mm_and_si128(big, high), _mm_andnot_si128(big, low));
  v = _mm_and_si128(v, PackMask(_mm256_cmp_pd(z, z, _CMP_ORD_Q)));
  v = _mm_andnot_si128(PackMask(_mm256_cmp_pd(z, zero, _CMP_LE_OS)), v);
  return _mm_or_si128(v, PackMask(_mm256_cmp_pd(z, top, _CMP_GE_OS)));
}

QZ_AVX2 __m128i ColourQuad(__m256d v) {
  return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(v, _mm256_setzero_pd()), _mm256_set1_pd(255.0)));
}

QZ_AVX2 void Store4(void* out, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(out), v); }

#undef QZ_AVX2

}  // namespace

#define QZ_AVX2_KERNEL __attribute__((target("avx2")))

QZ_AVX2_KERNEL void PlaneDepth(const Plane& p, s32 x0, s32 y, int n, u32* out) {
  const PlaneQuad pp = MakeQuad(p, y);
  const __m256d vx0 = _mm256_set1_pd(double(x0));
  for (int i = 0; i < n; i += 4) Store4(out + i, DepthQuad(At(pp, Fx(vx0, i))));
}

QZ_AVX2_KERNEL void PlaneColour(const Plane& p, s32 x0, s32 y, int n, s32* out) {
  const PlaneQuad pp = MakeQuad(p, y);
  const __m256d vx0 = _mm256_set1_pd(double(x0));
  for (int i = 0; i < n; i += 4) Store4(out + i, ColourQuad(At(pp, Fx(vx0, i))));
}

QZ_AVX2_KERNEL void PlaneRgba(const Plane& r, const Plane& g, const Plane& b, const Plane& a, s32 x0, s32 y, int n,
                              u32* out) {
  const PlaneQuad pr = MakeQuad(r, y), pg = MakeQuad(g, y), pb = MakeQuad(b, y), pa = MakeQuad(a, y);
  const __m256d vx0 = _mm256_set1_pd(double(x0));
  for (int i = 0; i < n; i += 4) {
    const __m256d fx = Fx(vx0, i);
    const __m128i v = _mm_or_si128(
        _mm_or_si128(ColourQuad(At(pr, fx)), _mm_slli_epi32(ColourQuad(At(pg, fx)), 8)),
        _mm_or_si128(_mm_slli_epi32(ColourQuad(At(pb, fx)), 16), _mm_slli_epi32(ColourQuad(At(pa, fx)), 24)));
    Store4(out + i, v);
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
