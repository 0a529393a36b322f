// The bridge's interpolation helpers: factors, lerp, the short-way slerp and the camera frame
// rebuild, on four-float vectors (x, y, z, w) given as float pointers so they serve every record
// that stores its vectors as four consecutive floats.
//
// A stamp of exactly 0.0 marks an empty sample everywhere in the bridge.
#pragma once

#include "platform/ee/types.h"

// Thresholds of the slerp and of the camera factor rule.
constexpr f32 kSlerpLinearDot = 0.99999899f;  // above this the weights are linear
constexpr f32 kAtanC3 = 0.43157974f;          // atan(x) ~ (x + c3 x^3) / (1 + d2 x^2 + d4 x^4)
constexpr f32 kAtanD2 = 0.76443946f;
constexpr f32 kAtanD4 = 0.05831938f;
constexpr f32 kCameraStampEpsilon = 0.0001f;

// The rational arctangent the slerp uses (x >= 0; |x| > 1 through pi/2 - atan(1/x)).
f32 BridgeAtan(f32 x);

// Plain factor (now - tP) / (tN - tP), no guard.
inline f32 BridgeFactor(f32 now, f32 tP, f32 tN) { return (now - tP) / (tN - tP); }
// Car rule: equal stamps give 0 when now equals tN, else -1.
f32 BridgeCarFactor(f32 now, f32 tP, f32 tN);
// Camera rule: stamps closer than 0.0001 give 1 when now is within 0.0001 of tN, else -1.
f32 BridgeCameraFactor(f32 now, f32 tP, f32 tN);

inline f32 BridgeLerp(f32 p, f32 n, f32 a) { return p + (n - p) * a; }
// x, y and z of out := lerp(p, n, a); out's w is left as it is.
void BridgeLerp3(const f32* p, const f32* n, f32 a, f32* out);
// All four components of out := wp p + wn n with the slerp weights (not renormalised).
void BridgeSlerp(const f32* p, const f32* n, f32 a, f32* out);
// v x 1/sqrt(x^2 + y^2 + z^2 + w^2), in place.
void BridgeNormaliseQuat(f32* q);
// v x 1/sqrt(x^2 + y^2 + z^2) on x, y and z, in place.
void BridgeNormalise3(f32* v);
// fwd = normalise(dir); right = normalise(up x fwd); up' = normalise(fwd x right).
void BridgeRebuildFrame(const f32* dir, const f32* up, f32* outDir, f32* outUp);
