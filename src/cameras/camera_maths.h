// Small vector helpers of the cameras on top of the shared quadword maths (core/vector4.h): the
// records keep their vectors as four floats, the frames are four rows (x, y and z axes, then the
// origin), as the car physics builds them.
#pragma once

#include "core/vector4.h"
#include "physics/rigid_body.h"
#include "platform/ee/types.h"

inline Vec4 Load4(const f32* v) { return {v[0], v[1], v[2], v[3]}; }
inline void Store4(const Vec4& v, f32* out) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
  out[3] = v.w;
}
inline f32 Clamp(f32 v, f32 lo, f32 hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The rotation rows of a record's quaternion (x, y, z, w) in the physics' own convention: each row
// a rotated unit axis, so row 2 is the car's forward axis.
inline Mat4 QuatRows(const f32* q) { return cQuat{q[0], q[1], q[2], q[3]}.ToMatrix(); }
// v turned about the unit axis by the angle (radians, right-handed).
Vec4 TurnAbout(const Vec4& v, const Vec4& axis, f32 angle);
