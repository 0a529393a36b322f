// The VU0 micro routines the model objects and the light sets call, as C++ routines entered by
// their micro-memory address. docs/formats/vu1.md (the VU0 section) is the contract.
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/vu/vu.h"

namespace vu {
namespace {

// Distances below this count as this (the depth terms take their logarithm).
constexpr f32 kMinDistance = 1.0f / 1024.0f;

void BoxTest(VectorUnit& vu) {
  f32 m[4][4];
  for (int r = 0; r < 4; ++r) std::memcpy(m[r], vu.Data(vu0::kMatrix + r).f, 16);
  const f32* lo = vu.Data(vu0::kBoxMin).f;
  const f32* hi = vu.Data(vu0::kBoxMax).f;
  // Each corner takes each axis's low or high end: the eight corners share six row products,
  // summed in the same order as one corner's transform.
#if !defined(__SSE2__)
  f32 term[3][2][4];
  for (int axis = 0; axis < 3; ++axis)
    for (int k = 0; k < 4; ++k) {
      term[axis][0][k] = lo[axis] * m[axis][k];
      term[axis][1][k] = hi[axis] * m[axis][k];
    }
#endif
  u32 all = 0x7F, any = 0;
  f32 nearest = 0.0f, farthest = 0.0f;
#if defined(__SSE2__)
  // The row products as vectors over the clip words; each corner's words summed in the same order
  // as the scalar form below, then turned to four corners to a register, one register per clip
  // word: the outcodes of all eight corners at once.
  __m128 t[3][2];
  for (int axis = 0; axis < 3; ++axis) {
    const __m128 row = _mm_loadu_ps(m[axis]);
    t[axis][0] = _mm_mul_ps(_mm_set1_ps(lo[axis]), row);
    t[axis][1] = _mm_mul_ps(_mm_set1_ps(hi[axis]), row);
  }
  const __m128 xy[4] = {_mm_add_ps(t[0][0], t[1][0]), _mm_add_ps(t[0][1], t[1][0]), _mm_add_ps(t[0][0], t[1][1]),
                        _mm_add_ps(t[0][1], t[1][1])};
  const __m128 last = _mm_loadu_ps(m[3]);
  __m128 c[2][4];
  for (int half = 0; half < 2; ++half) {
    for (int k = 0; k < 4; ++k) c[half][k] = _mm_add_ps(_mm_add_ps(xy[k], t[2][half]), last);
    _MM_TRANSPOSE4_PS(c[half][0], c[half][1], c[half][2], c[half][3]);
  }
  const __m128 sign = _mm_set1_ps(-0.0f), zero = _mm_setzero_ps();
  // Per condition, the corners that meet it (one bit each of the two halves).
  u32 meets[7] = {};
  for (int half = 0; half < 2; ++half) {
    const __m128 w = c[half][3], minusW = _mm_xor_ps(w, sign);
    const u32 shift = 4 * half;
    meets[0] |= u32(_mm_movemask_ps(_mm_cmplt_ps(c[half][0], minusW))) << shift;
    meets[1] |= u32(_mm_movemask_ps(_mm_cmpgt_ps(c[half][0], w))) << shift;
    meets[2] |= u32(_mm_movemask_ps(_mm_cmplt_ps(c[half][1], minusW))) << shift;
    meets[3] |= u32(_mm_movemask_ps(_mm_cmpgt_ps(c[half][1], w))) << shift;
    meets[4] |= u32(_mm_movemask_ps(_mm_cmpgt_ps(c[half][2], w))) << shift;
    meets[5] |= u32(_mm_movemask_ps(_mm_cmplt_ps(c[half][2], minusW))) << shift;
    meets[6] |= u32(_mm_movemask_ps(_mm_cmple_ps(w, zero))) << shift;
  }
  all = 0;
  for (u32 bit = 0; bit < 7; ++bit) {
    all |= u32(meets[bit] == 0xFF) << bit;
    any |= u32(meets[bit] != 0) << bit;
  }
  f32 w[8];
  _mm_storeu_ps(w, c[0][3]);
  _mm_storeu_ps(w + 4, c[1][3]);
  for (int corner = 0; corner < 8; ++corner) {
    const f32 d = w[corner] < kMinDistance ? kMinDistance : w[corner];
    if (corner == 0 || d < nearest) nearest = d;
    if (corner == 0 || d > farthest) farthest = d;
  }
#else
  for (int corner = 0; corner < 8; ++corner) {
    const f32* x = term[0][corner & 1];
    const f32* y = term[1][(corner >> 1) & 1];
    const f32* z = term[2][(corner >> 2) & 1];
    f32 c[4];
    for (int k = 0; k < 4; ++k) c[k] = x[k] + y[k] + z[k] + m[3][k];
    // Outcodes: left, right, below, above, nearer than the near plane, beyond the far plane, behind.
    u32 code = 0;
    if (c[0] < -c[3]) code |= 1;
    if (c[0] > c[3]) code |= 2;
    if (c[1] < -c[3]) code |= 4;
    if (c[1] > c[3]) code |= 8;
    if (c[2] > c[3]) code |= 16;
    if (c[2] < -c[3]) code |= 32;
    if (c[3] <= 0.0f) code |= 64;
    all &= code;
    any |= code;
    const f32 w = c[3] < kMinDistance ? kMinDistance : c[3];
    if (corner == 0 || w < nearest) nearest = w;
    if (corner == 0 || w > farthest) farthest = w;
  }
#endif
  Qword& out = vu.Data(vu0::kBoxResult);
  out.u[0] = all ? vu0::kOutside : (any ? vu0::kCrossing : vu0::kInside);
  const f32 offset = vu.Data(vu0::kLodOffset).f[0];
  out.f[1] = std::log2(nearest) + offset;
  out.f[2] = std::log2(farthest) + offset;
  out.u[3] = 0;
}

void LightSet(VectorUnit& vu) {
  u32 count = vu.Data(vu0::kLightCount).u[0];
  if (count > 3) count = 3;
  f32 m[3][4];
  for (int r = 0; r < 3; ++r) std::memcpy(m[r], vu.Data(vu0::kWorld + r).f, 16);
  for (u32 i = 0; i < count; ++i) {
    const f32* d = vu.Data(vu0::kLightsIn + i).f;
    // Times the transpose of the world matrix's 3 x 3 part: the direction in the model's axes.
    f32 o[3];
    for (int r = 0; r < 3; ++r) o[r] = d[0] * m[r][0] + d[1] * m[r][1] + d[2] * m[r][2];
    const f32 l = std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]);
    Qword& out = vu.Data(vu0::kLightsOut + i);
    for (int k = 0; k < 3; ++k) out.f[k] = l > 0.0f ? o[k] / l : 0.0f;
    out.f[3] = d[3];
  }
}

}  // namespace

void RunVu0Program(VectorUnit& vu, u32 byteAddress, bool& known) {
  known = true;
  switch (byteAddress) {
    case vu0::kBoxTest:
      BoxTest(vu);
      return;
    case vu0::kLightSet:
      LightSet(vu);
      return;
    default:
      known = false;
      return;
  }
}

}  // namespace vu
