// Span attribute kernels of the rasterizer's fast path.
//
// A span is up to kSpanMax consecutive pixels of one row. The fast path evaluates a primitive's
// attributes for a whole span at once (two pixels per SSE2 instruction where the host has SSE2)
// and converts them to the integers the pixel pipeline takes. Every kernel gives bit for bit the
// result of the per-pixel formula beside it: the same double operations in the same order, so the
// fast path and the per-pixel path draw the same pixels. Each kernel has a scalar twin (the
// `Scalar` suffix) that the SIMD one is tested against; builds without SSE2 use the twin.
//
// Where the processor has AVX2, the plane kernels of the triangle path (Plane*) run four pixels
// per instruction instead (chosen at start-up; the same bits, tested against the twins both ways).
//
// The kernels may write up to three elements past `n` (pairs and quads are computed whole): arrays
// are kSpanMax long and `n` never exceeds kSpanMax.
#pragma once

#include "platform/ee/types.h"

namespace gs::span {

constexpr int kSpanMax = 64;

// An attribute plane: value at pixel (x, y) = (base + ddx * x) + ddy * y.
struct Plane {
  double base = 0, ddx = 0, ddy = 0;
};

// out[i] = plane at (x0 + i, y).
void EvalPlane(const Plane& p, s32 x0, s32 y, int n, double* out);
void EvalPlaneScalar(const Plane& p, s32 x0, s32 y, int n, double* out);

// Sprite rows: out[i] = a + d * (double(x0 + i) - origin).
void EvalRamp(double a, double d, double origin, s32 x0, int n, double* out);
void EvalRampScalar(double a, double d, double origin, s32 x0, int n, double* out);

// Depth: v <= 0 gives 0, v >= 4294967295 gives 0xFFFFFFFF, otherwise v truncated.
void ToDepth(const double* in, int n, u32* out);
void ToDepthScalar(const double* in, int n, u32* out);

// Gouraud colour channel: v truncated (after limiting to +-2^30) and clamped to 0..255.
void ToColour(const double* in, int n, s32* out);
void ToColourScalar(const double* in, int n, s32* out);

// Texel coordinate in 1/16 texel: floor(v) after limiting to +-2^30 (NaN gives INT32_MIN).
void ToFloor(const double* in, int n, s32* out);
void ToFloorScalar(const double* in, int n, s32* out);

// Perspective texel coordinates: with inv = 1 / (q != 0 ? q : 1e-30),
// u16 = floor(s * inv * scaleU), v16 = floor(t * inv * scaleV) (limited as ToFloor).
void ToStq(const double* s, const double* t, const double* q, double scaleU, double scaleV, int n, s32* u16, s32* v16);
void ToStqScalar(const double* s, const double* t, const double* q, double scaleU, double scaleV, int n, s32* u16,
                 s32* v16);
// The same with one t for the whole span (sprite rows).
void ToStqRow(const double* s, double t, const double* q, double scaleU, double scaleV, int n, s32* u16, s32* v16);
void ToStqRowScalar(const double* s, double t, const double* q, double scaleU, double scaleV, int n, s32* u16,
                    s32* v16);

// Plane evaluation and conversion in one pass (the triangle path): the same results as
// EvalPlane followed by ToDepth, ToColour or ToFloor, and for perspective coordinates EvalPlane of
// s, t and q followed by ToStq (q is kept for the LOD).
void PlaneDepth(const Plane& p, s32 x0, s32 y, int n, u32* out);
void PlaneColour(const Plane& p, s32 x0, s32 y, int n, s32* out);
void PlaneFloor(const Plane& p, s32 x0, s32 y, int n, s32* out);
// Four colour planes to packed R | G << 8 | B << 16 | A << 24, each channel as PlaneColour.
void PlaneRgba(const Plane& r, const Plane& g, const Plane& b, const Plane& a, s32 x0, s32 y, int n, u32* out);
void PlaneStq(const Plane& s, const Plane& t, const Plane& q, double scaleU, double scaleV, s32 x0, s32 y, int n,
              s32* u16, s32* v16, double* qOut);

// True when the processor has AVX2.
bool WideVectorsAvailable();
// Turns the four-pixel kernels on or off (they stay off without AVX2); returns the setting.
bool UseWideVectors(bool on);
// The setting.
bool WideVectorsOn();

#if defined(__x86_64__)
// The four-pixel kernels; call them only where WideVectorsAvailable().
namespace avx2 {
void PlaneDepth(const Plane& p, s32 x0, s32 y, int n, u32* out);
void PlaneColour(const Plane& p, s32 x0, s32 y, int n, s32* out);
void PlaneFloor(const Plane& p, s32 x0, s32 y, int n, s32* out);
void PlaneRgba(const Plane& r, const Plane& g, const Plane& b, const Plane& a, s32 x0, s32 y, int n, u32* out);
void PlaneStq(const Plane& s, const Plane& t, const Plane& q, double scaleU, double scaleV, s32 x0, s32 y, int n,
              s32* u16, s32* v16, double* qOut);
}  // namespace avx2
#endif

}  // namespace gs::span
