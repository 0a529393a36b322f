/*
 * Evaluates linear functions along one row of pixels and turns the results into depths, 0..255
 * colours, floored integers or perspective-divided texture coordinates. The Scalar routines work
 * one pixel at a time; with SSE2 the plain names do the same arithmetic in pairs, and without it
 * they go through the scalar code. On SSE2 builds the Plane routines evaluate and convert in one
 * pass, or hand the whole span to the avx2 versions when gWide is set. That flag is the only
 * mutable state shared between calls. The pair loops step by two, so their arrays need room for n
 * rounded up to even.
 */
#include "platform/gs/gs_span.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gs::span {

namespace {

constexpr double kLimit = 1073741824.0;  // 2^30: keeps the conversions defined for wild values

// A NaN fails both comparisons and comes back as NaN, which leaves Trunc to handle it.
inline double Limit(double v) { return v < -kLimit ? -kLimit : (v > kLimit ? kLimit : v); }
// Truncation as the x86 conversion does it: NaN gives INT32_MIN.
inline s32 Trunc(double v) { return v != v ? INT32_MIN : s32(v); }
// Truncation rounds towards zero, so a negative fraction lands one too high: -2.5 gives t = -2,
// which is above v, and the result is -3. For NaN the comparison is false and INT32_MIN is
// returned without the subtraction that would overflow.
inline s32 Floor(double v) {
  v = Limit(v);
  const s32 t = Trunc(v);
  return t > v ? t - 1 : t;
}
// Both zeros are replaced by 1e-30, giving a finite 1e30: a zero coordinate then stays 0 instead
// of becoming NaN, and others are cut off by Limit.
inline double InvQ(double q) { return 1.0 / (q != 0.0 ? q : 1e-30); }

#if defined(__x86_64__)
const bool kHasAvx2 = [] {
  __builtin_cpu_init();  // static initialisers may run before the library's own
  return __builtin_cpu_supports("avx2") != 0;
}();
#else
const bool kHasAvx2 = false;
#endif
// Read by every drawing thread; set at start-up and by the tests between draws.
std::atomic<bool> gWide{kHasAvx2};
// Relaxed order is enough because the flag publishes no other data; a thread needs just its value.
inline bool Wide() { return gWide.load(std::memory_order_relaxed); }

#if defined(__SSE2__)
// The low 32 bits of each 64-bit lane, packed into the low half.
inline __m128i PackMask(__m128d m) { return _mm_shuffle_epi32(_mm_castpd_si128(m), _MM_SHUFFLE(2, 0, 2, 0)); }

// Two-lane counterpart of Floor; the results are in the low two 32-bit lanes, and the upper two
// are not meant to be stored.
inline __m128i FloorPair(__m128d v) {
  // max(lo, v) and min(hi, v) return v when v is NaN, as the scalar limit does.
  v = _mm_min_pd(_mm_set1_pd(kLimit), _mm_max_pd(_mm_set1_pd(-kLimit), v));
  const __m128i t = _mm_cvttpd_epi32(v);
  // A true comparison is all ones, that is -1, so adding the mask does the scalar code's t - 1.
  // NaN compares false and keeps the INT32_MIN of the conversion.
  const __m128d above = _mm_cmpgt_pd(_mm_cvtepi32_pd(t), v);
  return _mm_add_epi32(t, PackMask(above));  // -1 where the truncation went up
}

inline __m128d InvQPair(__m128d q) {
  // Not-equal is also true for NaN, so a NaN q passes through as it does in InvQ, and only zeros
  // take the 1e-30.
  const __m128d nonzero = _mm_cmpneq_pd(q, _mm_setzero_pd());
  const __m128d qq = _mm_or_pd(_mm_and_pd(nonzero, q), _mm_andnot_pd(nonzero, _mm_set1_pd(1e-30)));
  return _mm_div_pd(_mm_set1_pd(1.0), qq);
}
#endif

}  // namespace

bool WideVectorsAvailable() { return kHasAvx2; }

bool WideVectorsOn() { return Wide(); }

// A request to switch on has no effect when the processor lacks AVX2, so the return value gives
// the state really in force.
bool UseWideVectors(bool on) {
  gWide.store(on && kHasAvx2, std::memory_order_relaxed);
  return Wide();
}

// The y term is constant along the row and computed once. With base 10, ddx 2, ddy 3, x0 4 and y 5
// the row term is 15 and the first two values are 33 and 35. The order of the additions matches
// PlanePair::At; changing one alone could change the rounding.
void EvalPlaneScalar(const Plane& p, s32 x0, s32 y, int n, double* out) {
  const double row = p.ddy * double(y);
  for (int i = 0; i < n; ++i) out[i] = p.base + p.ddx * double(x0 + i) + row;
}

// The value is a at origin and changes by d per pixel. Multiplying the distance afresh avoids the
// error a running sum would collect: a 10, d 2, origin 3.5, x0 4 gives 11, then 13.
void EvalRampScalar(double a, double d, double origin, s32 x0, int n, double* out) {
  for (int i = 0; i < n; ++i) out[i] = a + d * (double(x0 + i) - origin);
}

void ToDepthScalar(const double* in, int n, u32* out) {
  for (int i = 0; i < n; ++i) {
    const double z = in[i];
    // The range tests come before the cast because converting an out-of-range double to u32 is
    // undefined. NaN fails both of them and is caught by z == z, giving 0.
    out[i] = z <= 0.0 ? 0u : (z >= 4294967295.0 ? 0xFFFFFFFFu : (z == z ? u32(z) : 0u));
  }
}

void ToColourScalar(const double* in, int n, s32* out) {
  // Truncates before clamping: 254.9 gives 254, 300 gives 255, and NaN becomes INT32_MIN and then
  // 0.
  for (int i = 0; i < n; ++i) out[i] = std::clamp(Trunc(Limit(in[i])), 0, 255);
}

void ToFloorScalar(const double* in, int n, s32* out) {
  for (int i = 0; i < n; ++i) out[i] = Floor(in[i]);
}

void ToStqScalar(const double* s, const double* t, const double* q, double scaleU, double scaleV, int n, s32* u16,
                 s32* v16) {
  // Multiplies by one shared reciprocal instead of dividing twice; ToStq keeps the same order of
  // products so the rounding agrees. With s 0.5, q 2 and scaleU 1024, inv is 0.5 and u16 is 256.
  for (int i = 0; i < n; ++i) {
    const double inv = InvQ(q[i]);
    u16[i] = Floor(s[i] * inv * scaleU);
    v16[i] = Floor(t[i] * inv * scaleV);
  }
}

void ToStqRowScalar(const double* s, double t, const double* q, double scaleU, double scaleV, int n, s32* u16,
                    s32* v16) {
  // Although t is fixed for the row, v16 still has to be computed per pixel because q may vary.
  for (int i = 0; i < n; ++i) {
    const double inv = InvQ(q[i]);
    u16[i] = Floor(s[i] * inv * scaleU);
    v16[i] = Floor(t * inv * scaleV);
  }
}

#if defined(__SSE2__)

namespace {

// 0, 1, 2, ...: x0 + kOffsets[i] is exact, and unlike a running sum leaves no chain between pairs.
struct Offsets {
  // The alignment serves the aligned load in Fx. The spare entries cover the last pair when n is
  // odd: with n equal to an odd kSpanMax, that pair would read index kSpanMax.
  alignas(16) double v[kSpanMax + 2];
};
constexpr Offsets MakeOffsets() {
  Offsets o{};
  for (int i = 0; i < kSpanMax + 2; ++i) o.v[i] = double(i);
  return o;
}
constexpr Offsets kOffsets = MakeOffsets();

// The index must be even, since an odd one would break the 16-byte alignment _mm_load_pd requires.
inline __m128d Fx(__m128d x0, int i) { return _mm_add_pd(x0, _mm_load_pd(kOffsets.v + i)); }

// Holds one plane's terms copied to both lanes, with the y term already multiplied out, so each
// pair costs one multiply and two adds.
struct PlanePair {
  __m128d base, ddx, row;
  PlanePair(const Plane& p, s32 y)
      : base(_mm_set1_pd(p.base)), ddx(_mm_set1_pd(p.ddx)), row(_mm_set1_pd(p.ddy * double(y))) {}
  __m128d At(__m128d fx) const { return _mm_add_pd(_mm_add_pd(base, _mm_mul_pd(ddx, fx)), row); }
};

// Computes the conversion for both halves of the unsigned range, then picks per lane with masks. A
// conversion that does not fit yields INT32_MIN, which the masks discard or overwrite.
inline __m128i DepthPair(__m128d z) {
  const __m128d zero = _mm_setzero_pd(), top = _mm_set1_pd(4294967295.0), half = _mm_set1_pd(2147483648.0);
  // Below 2^31 the signed conversion is exact; above it, convert z - 2^31 (exact) and add 2^31 back.
  const __m128i low = _mm_cvttpd_epi32(z);
  // Flipping the top bit adds 2^31 back: 3000000000 becomes 852516352 after the subtraction, and
  // the flip restores 3000000000 as an unsigned value.
  const __m128i high = _mm_xor_si128(_mm_cvttpd_epi32(_mm_sub_pd(z, half)), _mm_set1_epi32(INT32_MIN));
  const __m128i big = PackMask(_mm_cmpge_pd(z, half));
  __m128i v = _mm_or_si128(_mm_and_si128(big, high), _mm_andnot_si128(big, low));
  v = _mm_and_si128(v, PackMask(_mm_cmpord_pd(z, z)));  // NaN: 0
  // Negative inputs are forced to 0 here, and the next step forces those at or above the top to
  // all ones, matching the limits in ToDepthScalar.
  v = _mm_andnot_si128(PackMask(_mm_cmple_pd(z, zero)), v);
  return _mm_or_si128(v, PackMask(_mm_cmpge_pd(z, top)));
}

// Clamping before the conversion gives the same result as the scalar order and keeps the
// conversion in range. The operand order of the max matters, because it returns its second operand
// when either is NaN.
inline __m128i ColourPair(__m128d v) {
  // max(v, 0) gives 0 for NaN, as the scalar truncation (INT32_MIN) clamped does.
  return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(v, _mm_setzero_pd()), _mm_set1_pd(255.0)));
}

// Writes the low two lanes, eight bytes, with no alignment requirement on out.
inline void Store2(s32* out, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(out), v); }
inline void Store2(u32* out, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(out), v); }

}  // namespace

// With n 5 the loop runs for i 0, 2 and 4 and writes out[0] to out[5].
void EvalPlane(const Plane& p, s32 x0, s32 y, int n, double* out) {
  const PlanePair pp(p, y);
  const __m128d vx0 = _mm_set1_pd(double(x0));
  for (int i = 0; i < n; i += 2) _mm_storeu_pd(out + i, pp.At(Fx(vx0, i)));
}

void EvalRamp(double a, double d, double origin, s32 x0, int n, double* out) {
  const __m128d va = _mm_set1_pd(a), vd = _mm_set1_pd(d), vo = _mm_set1_pd(origin);
  const __m128d vx0 = _mm_set1_pd(double(x0));
  for (int i = 0; i < n; i += 2) _mm_storeu_pd(out + i, _mm_add_pd(va, _mm_mul_pd(vd, _mm_sub_pd(Fx(vx0, i), vo))));
}

void PlaneDepth(const Plane& p, s32 x0, s32 y, int n, u32* out) {
  // The flag is read once per span, so a switch never takes effect halfway through a row.
  if (Wide()) return avx2::PlaneDepth(p, x0, y, n, out);
  const PlanePair pp(p, y);
  const __m128d vx0 = _mm_set1_pd(double(x0));
  for (int i = 0; i < n; i += 2) Store2(out + i, DepthPair(pp.At(Fx(vx0, i))));
}

void PlaneColour(const Plane& p, s32 x0, s32 y, int n, s32* out) {
  if (Wide()) return avx2::PlaneColour(p, x0, y, n, out);
  const PlanePair pp(p, y);
  const __m128d vx0 = _mm_set1_pd(double(x0));
  for (int i = 0; i < n; i += 2) Store2(out + i, ColourPair(pp.At(Fx(vx0, i))));
}

void PlaneRgba(const Plane& r, const Plane& g, const Plane& b, const Plane& a, s32 x0, s32 y, int n, u32* out) {
  if (Wide()) return avx2::PlaneRgba(r, g, b, a, x0, y, n, out);
  const PlanePair pr(r, y), pg(g, y), pb(b, y), pa(a, y);
  const __m128d vx0 = _mm_set1_pd(double(x0));
  for (int i = 0; i < n; i += 2) {
    const __m128d fx = Fx(vx0, i);
    // ColourPair leaves each channel in 0..255, so the shifted values cannot overlap and need no
    // masking: r 1, g 2, b 3, a 4 packs to 0x04030201.
    const __m128i v = _mm_or_si128(
        _mm_or_si128(ColourPair(pr.At(fx)), _mm_slli_epi32(ColourPair(pg.At(fx)), 8)),
        _mm_or_si128(_mm_slli_epi32(ColourPair(pb.At(fx)), 16), _mm_slli_epi32(ColourPair(pa.At(fx)), 24)));
    Store2(out + i, v);
  }
}

void PlaneFloor(const Plane& p, s32 x0, s32 y, int n, s32* out) {
  if (Wide()) return avx2::PlaneFloor(p, x0, y, n, out);
  const PlanePair pp(p, y);
  const __m128d vx0 = _mm_set1_pd(double(x0));
  for (int i = 0; i < n; i += 2) Store2(out + i, FloorPair(pp.At(Fx(vx0, i))));
}

void PlaneStq(const Plane& s, const Plane& t, const Plane& q, double scaleU, double scaleV, s32 x0, s32 y, int n,
              s32* u16, s32* v16, double* qOut) {
  if (Wide()) return avx2::PlaneStq(s, t, q, scaleU, scaleV, x0, y, n, u16, v16, qOut);
  const PlanePair ps(s, y), pt(t, y), pq(q, y);
  const __m128d su = _mm_set1_pd(scaleU), sv = _mm_set1_pd(scaleV);
  const __m128d vx0 = _mm_set1_pd(double(x0));
  if (q.ddx == 0.0) {
    // q is the same along the row (up to the sign of a zero, which the reciprocal does not see):
    // one reciprocal serves every pixel, the same bits as one each.
    const __m128d inv = InvQPair(pq.At(Fx(vx0, 0)));
    for (int i = 0; i < n; i += 2) {
      const __m128d fx = Fx(vx0, i);
      // Evaluated per pair rather than copied from one value, so a zero q keeps the sign the
      // general loop would store.
      _mm_storeu_pd(qOut + i, pq.At(fx));
      Store2(u16 + i, FloorPair(_mm_mul_pd(_mm_mul_pd(ps.At(fx), inv), su)));
      Store2(v16 + i, FloorPair(_mm_mul_pd(_mm_mul_pd(pt.At(fx), inv), sv)));
    }
    return;
  }
  for (int i = 0; i < n; i += 2) {
    const __m128d fx = Fx(vx0, i);
    const __m128d qq = pq.At(fx);
    // Stores q as evaluated, before InvQPair swaps a zero for 1e-30, so the caller sees the real
    // value.
    _mm_storeu_pd(qOut + i, qq);
    const __m128d inv = InvQPair(qq);
    Store2(u16 + i, FloorPair(_mm_mul_pd(_mm_mul_pd(ps.At(fx), inv), su)));
    Store2(v16 + i, FloorPair(_mm_mul_pd(_mm_mul_pd(pt.At(fx), inv), sv)));
  }
}

// Input is loaded in pairs too, so for an odd n the element at in[n] must be readable; its
// converted value lands in out[n].
void ToDepth(const double* in, int n, u32* out) {
  for (int i = 0; i < n; i += 2) Store2(out + i, DepthPair(_mm_loadu_pd(in + i)));
}

void ToColour(const double* in, int n, s32* out) {
  for (int i = 0; i < n; i += 2) Store2(out + i, ColourPair(_mm_loadu_pd(in + i)));
}

void ToFloor(const double* in, int n, s32* out) {
  for (int i = 0; i < n; i += 2) _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), FloorPair(_mm_loadu_pd(in + i)));
}

void ToStq(const double* s, const double* t, const double* q, double scaleU, double scaleV, int n, s32* u16, s32* v16) {
  const __m128d su = _mm_set1_pd(scaleU), sv = _mm_set1_pd(scaleV);
  for (int i = 0; i < n; i += 2) {
    const __m128d inv = InvQPair(_mm_loadu_pd(q + i));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(u16 + i),
                     FloorPair(_mm_mul_pd(_mm_mul_pd(_mm_loadu_pd(s + i), inv), su)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(v16 + i),
                     FloorPair(_mm_mul_pd(_mm_mul_pd(_mm_loadu_pd(t + i), inv), sv)));
  }
}

void ToStqRow(const double* s, double t, const double* q, double scaleU, double scaleV, int n, s32* u16, s32* v16) {
  // The constant t is spread over both lanes once, which replaces the per-pair load ToStq does.
  const __m128d su = _mm_set1_pd(scaleU), sv = _mm_set1_pd(scaleV), vt = _mm_set1_pd(t);
  for (int i = 0; i < n; i += 2) {
    const __m128d inv = InvQPair(_mm_loadu_pd(q + i));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(u16 + i),
                     FloorPair(_mm_mul_pd(_mm_mul_pd(_mm_loadu_pd(s + i), inv), su)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(v16 + i), FloorPair(_mm_mul_pd(_mm_mul_pd(vt, inv), sv)));
  }
}

#else

void PlaneDepth(const Plane& p, s32 x0, s32 y, int n, u32* out) {
  // The intermediate row lives on the stack, so n must not exceed kSpanMax; the other routines
  // here with local arrays share that limit.
  double v[kSpanMax];
  EvalPlaneScalar(p, x0, y, n, v);
  ToDepthScalar(v, n, out);
}
void PlaneColour(const Plane& p, s32 x0, s32 y, int n, s32* out) {
  double v[kSpanMax];
  EvalPlaneScalar(p, x0, y, n, v);
  ToColourScalar(v, n, out);
}
void PlaneRgba(const Plane& r, const Plane& g, const Plane& b, const Plane& a, s32 x0, s32 y, int n, u32* out) {
  s32 c[4][kSpanMax];
  const Plane* planes[4] = {&r, &g, &b, &a};
  // Converts one whole channel at a time, then the next loop packs the four rows, red in the
  // lowest byte.
  for (int k = 0; k < 4; ++k) PlaneColour(*planes[k], x0, y, n, c[k]);
  for (int i = 0; i < n; ++i) out[i] = u32(c[0][i]) | u32(c[1][i]) << 8 | u32(c[2][i]) << 16 | u32(c[3][i]) << 24;
}
void PlaneFloor(const Plane& p, s32 x0, s32 y, int n, s32* out) {
  double v[kSpanMax];
  EvalPlaneScalar(p, x0, y, n, v);
  ToFloorScalar(v, n, out);
}
void PlaneStq(const Plane& s, const Plane& t, const Plane& q, double scaleU, double scaleV, s32 x0, s32 y, int n,
              s32* u16, s32* v16, double* qOut) {
  double vs[kSpanMax], vt[kSpanMax];
  EvalPlaneScalar(s, x0, y, n, vs);
  EvalPlaneScalar(t, x0, y, n, vt);
  // Evaluates q straight into the caller's array, which must be filled before ToStqScalar reads it
  // for the divide.
  EvalPlaneScalar(q, x0, y, n, qOut);
  ToStqScalar(vs, vt, qOut, scaleU, scaleV, n, u16, v16);
}

// These forwarders write exactly n elements, without the rounding up to a pair that the SSE2
// versions do.
void EvalPlane(const Plane& p, s32 x0, s32 y, int n, double* out) { EvalPlaneScalar(p, x0, y, n, out); }
void EvalRamp(double a, double d, double origin, s32 x0, int n, double* out) {
  EvalRampScalar(a, d, origin, x0, n, out);
}
void ToDepth(const double* in, int n, u32* out) { ToDepthScalar(in, n, out); }
void ToColour(const double* in, int n, s32* out) { ToColourScalar(in, n, out); }
void ToFloor(const double* in, int n, s32* out) { ToFloorScalar(in, n, out); }
void ToStq(const double* s, const double* t, const double* q, double scaleU, double scaleV, int n, s32* u16, s32* v16) {
  ToStqScalar(s, t, q, scaleU, scaleV, n, u16, v16);
}
void ToStqRow(const double* s, double t, const double* q, double scaleU, double scaleV, int n, s32* u16, s32* v16) {
  ToStqRowScalar(s, t, q, scaleU, scaleV, n, u16, v16);
}

#endif

}  // namespace gs::span
