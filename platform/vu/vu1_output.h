// What the VU1 programs share: a vertex in clip space, the GIF output writer that turns it into
// the registers of the buffer's GIF tag (ST, RGBAQ, XYZ2 ...), the clip-plane tests and the
// pending state packet of a buffer. docs/formats/vu1.md gives the rules these follow.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/ee/types.h"
#include "platform/gif/gif.h"
#include "platform/vu/vu.h"

namespace vu::vu1 {

constexpr u32 kMaxBatch = 72;
constexpr u32 kStateBlockAddress = 0;  // absolute: the submit's 4 x 4 matrix
constexpr u32 kStateSlot = 218, kTagSlot = 242;
// Homogeneous w below this is treated as behind the eye.
constexpr f32 kMinW = 1.0f / 1048576.0f;
// Guard band in GS window units (the GS coordinate range is 0..4095.9375; this keeps a margin so
// that rounding never wraps a vertex to the other side).
constexpr f32 kGuardLo = 64.0f, kGuardHi = 4032.0f;
constexpr f32 kFixedBias = 524288.0f;  // 2^19: the part of the screen bias that places the 12.4 bits
constexpr int kPlaneCount = 6;

struct ClipVertex {
  f32 p[4];  // clip-space x, y, z, w
  f32 c[4];  // colour channels, 0..255 (0x80 full)
  f32 t[2];  // texture coordinates
};

// Quadwords of GIF output in a caller's buffer (writes past its capacity are dropped).
struct Emitter {
  Emitter(u64* buffer, size_t capacity) : q(buffer), capacity(capacity) {}
  u64* q;
  size_t capacity;
  size_t qwords = 0;
  u32 vertices = 0;
  u32 nreg = 3;
  u8 desc[16] = {gif::desc::kSt, gif::desc::kRgbaq, gif::desc::kXyz2};

  void Put(u64 lo, u64 hi) {
    if (qwords >= capacity) return;
    q[qwords * 2] = lo;
    q[qwords * 2 + 1] = hi;
    ++qwords;
  }
  // Takes the registers (count and descriptors) of a GIF tag.
  void UseTag(u64 tagLo, u64 tagHi);
};

u32 Bits(f32 f);
u32 Clamp255(f32 v);
// Screen position of a clip-space position (float, before the fixed-point step).
inline void Project(const VectorUnit::ScreenParams& s, const f32* p, f32& sx, f32& sy, f32& q) {
  const f32 w = p[3] < kMinW ? kMinW : p[3];
  q = 1.0f / w;
  sx = (s.biasX - kFixedBias) + s.scaleX * (p[0] * q);
  sy = (s.biasY - kFixedBias) + s.scaleY * (p[1] * q);
}
inline void Project(const VectorUnit::ScreenParams& s, const ClipVertex& v, f32& sx, f32& sy, f32& q) {
  Project(s, v.p, sx, sy, q);
}
// One output vertex: one quadword per register of the emitter's tag.
void EmitVertex(Emitter& e, const VectorUnit::ScreenParams& s, const ClipVertex& v, bool adc);
// Clip plane `plane` (0..5) as a distance, inside when >= 0. Inline: the clipper and the vertex
// test call it with constant planes in their hottest loops.
inline f32 PlaneDistance(const VectorUnit::ScreenParams& s, int plane, const f32* p) {
  const f32 bx = s.biasX - kFixedBias, by = s.biasY - kFixedBias;
  switch (plane) {
    case 0:
      return p[3] - kMinW;
    case 1:
      return p[3] - p[2];  // near plane: z / w <= 1
    case 2:
      return s.scaleX * p[0] + (bx - kGuardLo) * p[3];
    case 3:
      return (kGuardHi - bx) * p[3] - s.scaleX * p[0];
    case 4:
      return s.scaleY * p[1] + (by - kGuardLo) * p[3];
    default:
      return (kGuardHi - by) * p[3] - s.scaleY * p[1];
  }
}
// The planes a position lies outside of by the clipper's rule (a distance that is not >= 0, so
// NaN is outside), one bit each, in `outside`; returns whether it is inside by the vertex test's
// rule (no distance < 0). Both without a branch.
inline bool ClassifyPlanes(const VectorUnit::ScreenParams& s, const f32* p, u8& outside) {
  const f32 d0 = PlaneDistance(s, 0, p), d1 = PlaneDistance(s, 1, p), d2 = PlaneDistance(s, 2, p),
            d3 = PlaneDistance(s, 3, p), d4 = PlaneDistance(s, 4, p), d5 = PlaneDistance(s, 5, p);
  outside = static_cast<u8>(u32(!(d0 >= 0)) | u32(!(d1 >= 0)) << 1 | u32(!(d2 >= 0)) << 2 | u32(!(d3 >= 0)) << 3 |
                            u32(!(d4 >= 0)) << 4 | u32(!(d5 >= 0)) << 5);
  return !(d0 < 0) & !(d1 < 0) & !(d2 < 0) & !(d3 < 0) & !(d4 < 0) & !(d5 < 0);
}
// A batch's vertex step: a position (x, y, z, 1) through the 4 x 4 matrix, then ClassifyPlanes,
// with the matrix and the plane constants read once. The SSE form keeps every product and sum of
// the scalar one, in the same order (a - b as a + -b, which IEEE defines as the same), so the
// results are the same bits; only a NaN's sign may differ, and a NaN is outside either way.
class VertexStep {
 public:
  VertexStep(const VectorUnit::ScreenParams& s, const f32 m[4][4]) : mScreen(s) {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) mM[r][c] = m[r][c];
#if defined(__SSE2__)
    for (int r = 0; r < 4; ++r) mRow[r] = _mm_loadu_ps(mM[r]);
    const f32 bx = s.biasX - kFixedBias, by = s.biasY - kFixedBias;
    // Planes 2..5: u + v with u = (sx x, (hi - bx) w, sy y, (hi - by) w), v = ((bx - lo) w, -sx x, ...).
    mU = _mm_setr_ps(s.scaleX, kGuardHi - bx, s.scaleY, kGuardHi - by);
    mV = _mm_setr_ps(bx - kGuardLo, s.scaleX, by - kGuardLo, s.scaleY);
    mNegate = _mm_castsi128_ps(_mm_setr_epi32(0, s32(0x80000000u), 0, s32(0x80000000u)));
#endif
  }
  // Returns whether the result is inside (Inside's rule); `outside` gets the clipper's bits.
  bool Run(const f32* in, f32* out, u8& outside) const {
#if defined(__SSE2__)
    const __m128 c = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(in[0]), mRow[0]), _mm_mul_ps(_mm_set1_ps(in[1]), mRow[1])),
                   _mm_mul_ps(_mm_set1_ps(in[2]), mRow[2])),
        _mm_mul_ps(_mm_set1_ps(1.0f), mRow[3]));
    _mm_storeu_ps(out, c);
    const __m128 xwyw = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 1, 3, 0));
    const __m128 wxwy = _mm_shuffle_ps(c, c, _MM_SHUFFLE(1, 3, 0, 3));
    const __m128 d = _mm_add_ps(_mm_mul_ps(mU, xwyw), _mm_xor_ps(_mm_mul_ps(mV, wxwy), mNegate));
    const __m128 zero = _mm_setzero_ps();
    const u32 guardOut = ~u32(_mm_movemask_ps(_mm_cmpge_ps(d, zero))) & 0xF;
    const u32 guardNegative = u32(_mm_movemask_ps(_mm_cmplt_ps(d, zero)));
    const f32 d0 = PlaneDistance(mScreen, 0, out), d1 = PlaneDistance(mScreen, 1, out);
    outside = static_cast<u8>(u32(!(d0 >= 0)) | u32(!(d1 >= 0)) << 1 | guardOut << 2);
    return !(d0 < 0) & !(d1 < 0) & (guardNegative == 0);
#else
    const f32 p[4] = {in[0], in[1], in[2], 1.0f};
    for (int k = 0; k < 4; ++k) out[k] = p[0] * mM[0][k] + p[1] * mM[1][k] + p[2] * mM[2][k] + p[3] * mM[3][k];
    return ClassifyPlanes(mScreen, out, outside);
#endif
  }
  // The scalar form, which the SSE one is tested against.
  bool RunScalar(const f32* in, f32* out, u8& outside) const {
    const f32 p[4] = {in[0], in[1], in[2], 1.0f};
    for (int k = 0; k < 4; ++k) out[k] = p[0] * mM[0][k] + p[1] * mM[1][k] + p[2] * mM[2][k] + p[3] * mM[3][k];
    return ClassifyPlanes(mScreen, out, outside);
  }

 private:
  const VectorUnit::ScreenParams& mScreen;
  f32 mM[4][4];
#if defined(__SSE2__)
  __m128 mRow[4], mU, mV, mNegate;
#endif
};
// Whether every position (x, y, z, 1) in a box lo..hi goes inside every plane through a matrix, as
// the vertex step finds it, proven from the box alone: each plane's distance is linear in the
// position, so its least value over the box is at a corner. The planes' linear forms are taken
// in double precision, and a box passes only by a margin far above the rounding of the float
// step. A box that fails proves nothing (it touches a plane, or holds values too large or not
// numbers).
class BoxTest {
 public:
  BoxTest(const VectorUnit::ScreenParams& s, const f32 m[4][4]);
  bool Inside(const f32 lo[3], const f32 hi[3]) const {
    double size[3];
    if (!Sizes(lo, hi, size)) return false;
    for (int j = 0; j < kPlaneCount; ++j) {
      const double* g = mForm[j];
      const double* t = mTerms[j];
      double least = g[3], terms = t[3];
      for (int a = 0; a < 3; ++a) {
        least += g[a] >= 0 ? g[a] * lo[a] : g[a] * hi[a];
        terms += size[a] * t[a];
      }
      if (!(least > kMargin * terms + kTiny)) return false;
    }
    return true;
  }
  // The first plane that every position in the box lies outside of by the same margin (its
  // greatest distance, at a corner, below minus the margin), or -1. Such positions are outside
  // that plane as the step finds them, and so is every point the clipper makes between them on
  // its way to that plane (each is between two corners it had, rounded far less than the
  // margin): a triangle of them clips to nothing.
  int OutsidePlane(const f32 lo[3], const f32 hi[3]) const {
    double size[3];
    if (!Sizes(lo, hi, size)) return -1;
    for (int j = 0; j < kPlaneCount; ++j) {
      const double* g = mForm[j];
      const double* t = mTerms[j];
      double greatest = g[3], terms = t[3];
      for (int a = 0; a < 3; ++a) {
        greatest += g[a] >= 0 ? g[a] * hi[a] : g[a] * lo[a];
        terms += size[a] * t[a];
      }
      if (greatest < -(kMargin * terms + kTiny)) return j;
    }
    return -1;
  }

 private:
  // The box's size along each axis (the larger magnitude of its bounds); false for a box that
  // proves nothing.
  static bool Sizes(const f32 lo[3], const f32 hi[3], double size[3]) {
    for (int a = 0; a < 3; ++a) {
      if (!(lo[a] > -kLargest) || !(hi[a] < kLargest) || !(lo[a] <= hi[a])) return false;
      size[a] = -lo[a] > hi[a] ? -lo[a] : hi[a];
    }
    return true;
  }
  // Beyond this the float step may overflow where the double sums do not.
  static constexpr double kLargest = 1e18;
  // The float step rounds each of its sums and products once: a few units of 2^-24 of the sum of
  // the terms' sizes. The margin is some forty times that; kTiny covers denormal products.
  static constexpr double kMargin = 1e-5, kTiny = 1e-30;
  double mForm[kPlaneCount][4];   // plane j's distance: sum of mForm[j][a] * position[a], plus [3]
  double mTerms[kPlaneCount][4];  // the same with the terms' sizes: a bound on their sum
};
// Inside every plane; all six tested without a branch (vertices near the screen's edges make
// the outcome hard to predict).
inline bool Inside(const VectorUnit::ScreenParams& s, const ClipVertex& v) {
  const f32* p = v.p;
  const auto in = [&](int plane) { return static_cast<int>(!(PlaneDistance(s, plane, p) < 0)); };
  return (in(0) & in(1) & in(2) & in(3) & in(4) & in(5)) != 0;
}

constexpr u32 kMaxPolygon = 12;  // a triangle clipped by six planes has at most nine corners

inline ClipVertex Lerp(const ClipVertex& a, const ClipVertex& b, f32 t) {
  ClipVertex r;
  for (int i = 0; i < 4; ++i) r.p[i] = a.p[i] + (b.p[i] - a.p[i]) * t;
  for (int i = 0; i < 4; ++i) r.c[i] = a.c[i] + (b.c[i] - a.c[i]) * t;
  for (int i = 0; i < 2; ++i) r.t[i] = a.t[i] + (b.t[i] - a.t[i]) * t;
  return r;
}

// A vertex's position alone: what the corner count of a clipped triangle carries through the planes.
struct Corner {
  f32 p[4];
};
inline Corner Lerp(const Corner& a, const Corner& b, f32 t) {
  Corner r;
  for (int i = 0; i < 4; ++i) r.p[i] = a.p[i] + (b.p[i] - a.p[i]) * t;
  return r;
}

// One plane of the clipper: the corners inside it, and where each edge crosses it.
template <int plane, typename Vertex>
u32 ClipAgainst(const VectorUnit::ScreenParams& s, const Vertex* in, u32 count, Vertex* out) {
  f32 d[kMaxPolygon];
  for (u32 i = 0; i < count; ++i) d[i] = PlaneDistance(s, plane, in[i].p);
  u32 n = 0;
  for (u32 i = 0; i < count; ++i) {
    const u32 j = i + 1 == count ? 0 : i + 1;
    if (d[i] >= 0 && n < kMaxPolygon) out[n++] = in[i];
    if ((d[i] >= 0) != (d[j] >= 0) && n < kMaxPolygon) out[n++] = Lerp(in[i], in[j], d[i] / (d[i] - d[j]));
  }
  return n;
}

// Clips a convex polygon against the six planes in turn (back and forth between it and a scratch
// copy, ending in it); fewer than three corners left is none.
template <typename Vertex>
u32 ClipPolygon(const VectorUnit::ScreenParams& s, Vertex* poly, u32 count) {
  static_assert(kPlaneCount == 6);
  Vertex tmp[kMaxPolygon];
  count = ClipAgainst<0>(s, poly, count, tmp);
  if (count) count = ClipAgainst<1>(s, tmp, count, poly);
  if (count) count = ClipAgainst<2>(s, poly, count, tmp);
  if (count) count = ClipAgainst<3>(s, tmp, count, poly);
  if (count) count = ClipAgainst<4>(s, poly, count, tmp);
  if (count) count = ClipAgainst<5>(s, tmp, count, poly);
  return count < 3 ? 0 : count;
}

// Whether ClipPolygon leaves nothing of a triangle whose corners lie outside the planes `a`, `b`
// and `c` (ClassifyPlanes), without clipping it: the clipper keeps a triangle whole through every
// plane all three corners lie inside of, so if all three lie outside the first plane any of them
// does, that plane removes the lot.
inline bool ClipsAway(u32 a, u32 b, u32 c) {
  const u32 any = a | b | c;
  const u32 first = any & (0u - any);
  return (a & b & c & first) != 0;
}
// The buffer's GIF tag at TOP + 242 into the emitter, and its two halves.
void LoadTag(VectorUnit& vu, u32 top, Emitter& e, u64& tagLo, u64& tagHi);
// The GS state packet a state block left at 218 of this buffer, sent once ahead of the draw.
void SendStatePacket(VectorUnit& vu, u32 top);

// The crowd programs (vu1_crowd_programs.cpp): the block set-up at 0x1B0, the people grid at
// 0x1E0 and the row bands at 0x4D0.
void RunCrowdBlock(VectorUnit& vu, u32 top);
void RunCrowdGrid(VectorUnit& vu, u32 top);
void RunCrowdBands(VectorUnit& vu, u32 top);

}  // namespace vu::vu1
