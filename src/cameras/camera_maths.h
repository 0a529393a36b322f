// Small vector helpers of the cameras on top of the shared quadword maths (core/vector4.h): the
// records keep their vectors as four floats, the frames are four rows (x, y and z axes, then the
// origin), as the car physics builds them.
#pragma once

#include "core/vector4.h"
#include "platform/ee/types.h"

inline Vec4 Load4(const f32* v) { return {v[0], v[1], v[2], v[3]}; }
inline void Store4(const Vec4& v, f32* out) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
  out[3] = v.w;
}
inline f32 Clamp(f32 v, f32 lo, f32 hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The rotation rows of a unit quaternion (x, y, z, w): each row is a rotated unit axis, the
// physics' own convention, so row 2 is the car's forward axis.
Mat4 QuatRows(const f32* q);
// The quaternion of a rotation's rows (the largest-diagonal method); the inverse of QuatRows.
void RowsQuat(const Mat4& m, f32* q);
// The shorter-arc spherical blend of two unit quaternions, linear above a dot product of
// 0.999999; the result is normalised.
void SlerpQuat(const f32* a, const f32* b, f32 t, f32* out);
// v turned about the unit axis by the angle (radians, right-handed).
Vec4 TurnAbout(const Vec4& v, const Vec4& axis, f32 angle);
