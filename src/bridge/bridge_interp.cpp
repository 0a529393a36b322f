/*
 * Supplies the blending arithmetic for the bridge: a factor comes from two stamps and the render
 * time, then weights a lerp or a slerp. The functions keep no state and write only through their
 * output pointers.
 */
#include "bridge/bridge_interp.h"

#include <cmath>

namespace {
constexpr f32 kHalfPi = 1.57079632679f;

f32 AtanPoly(f32 x) {
  const f32 x2 = x * x;
  return (x + kAtanC3 * x2 * x) / (1.0f + kAtanD2 * x2 + kAtanD4 * x2 * x2);
}

// The temporaries let out be the same vector as a or b.
void Cross3(const f32* a, const f32* b, f32* out) {
  const f32 x = a[1] * b[2] - a[2] * b[1];
  const f32 y = a[2] * b[0] - a[0] * b[2];
  const f32 z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}
}  // namespace

f32 BridgeAtan(f32 x) {
  if (x <= 1.0f) return AtanPoly(x);
  return kHalfPi - AtanPoly(1.0f / x);
}

f32 BridgeCarFactor(f32 now, f32 tP, f32 tN) {
  const f32 d = tN - tP;
  if (d == 0.0f) return now == tN ? 0.0f : -1.0f;
  return (now - tP) / d;
}

f32 BridgeCameraFactor(f32 now, f32 tP, f32 tN) {
  const f32 d = tN - tP;
  // A negative d, from stamps out of order, also lands here.
  if (d < kCameraStampEpsilon) return std::fabs(now - tN) < kCameraStampEpsilon ? 1.0f : -1.0f;
  return (now - tP) / d;
}

void BridgeLerp3(const f32* p, const f32* n, f32 a, f32* out) {
  for (int i = 0; i < 3; ++i) out[i] = p[i] + (n[i] - p[i]) * a;
}

void BridgeSlerp(const f32* p, const f32* n, f32 a, f32* out) {
  f32 d = p[0] * n[0] + p[1] * n[1] + p[2] * n[2] + p[3] * n[3];
  bool flip = false;
  if (d < 0.0f) {
    d = -d;
    flip = true;
  }
  f32 wp;
  f32 wn;
  // Nearly equal rotations have a sine close to zero, so dividing by st would lose all precision.
  if (d > kSlerpLinearDot) {
    wp = 1.0f - a;
    wn = a;
  } else {
    const f32 s = std::sqrt(1.0f - d * d);
    // The angle comes from its tangent: d = 0.5 gives s = 0.866, a ratio of 1.732 and theta of
    // about 1.047.
    const f32 theta = BridgeAtan(s / d);
    const f32 st = std::sin(theta);
    wp = std::sin((1.0f - a) * theta) / st;
    wn = std::sin(a * theta) / st;
  }
  // q and -q are the same rotation; negating one weight takes the shorter arc.
  if (flip) wn = -wn;
  for (int i = 0; i < 4; ++i) out[i] = wp * p[i] + wn * n[i];
}

void BridgeNormaliseQuat(f32* q) {
  const f32 k = 1.0f / std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (int i = 0; i < 4; ++i) q[i] *= k;
}

void BridgeNormalise3(f32* v) {
  const f32 k = 1.0f / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (int i = 0; i < 3; ++i) v[i] *= k;
}

// dir and up must be non-zero and not parallel, or right has no length to normalise. With dir
// (0,0,1) and up (0,1,0), right is (1,0,0).
void BridgeRebuildFrame(const f32* dir, const f32* up, f32* outDir, f32* outUp) {
  f32 fwd[3] = {dir[0], dir[1], dir[2]};
  BridgeNormalise3(fwd);
  f32 right[3];
  Cross3(up, fwd, right);
  BridgeNormalise3(right);
  f32 up2[3];
  Cross3(fwd, right, up2);
  BridgeNormalise3(up2);
  for (int i = 0; i < 3; ++i) {
    outDir[i] = fwd[i];
    outUp[i] = up2[i];
  }
}
