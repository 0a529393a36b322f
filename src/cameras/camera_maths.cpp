#include "cameras/camera_maths.h"

#include <cmath>

Mat4 QuatRows(const f32* q) {
  const f32 x = q[0], y = q[1], z = q[2], w = q[3];
  const f32 xx = x * x, yy = y * y, zz = z * z, xy = x * y, xz = x * z, yz = y * z;
  const f32 wx = w * x, wy = w * y, wz = w * z;
  Mat4 m;
  m.r[0] = V4(1 - 2 * (yy + zz), 2 * (xy + wz), 2 * (xz - wy));
  m.r[1] = V4(2 * (xy - wz), 1 - 2 * (xx + zz), 2 * (yz + wx));
  m.r[2] = V4(2 * (xz + wy), 2 * (yz - wx), 1 - 2 * (xx + yy));
  m.r[3] = V4(0, 0, 0, 1);
  return m;
}

void RowsQuat(const Mat4& m, f32* q) {
  const f32 m00 = m.r[0].x, m01 = m.r[0].y, m02 = m.r[0].z;
  const f32 m10 = m.r[1].x, m11 = m.r[1].y, m12 = m.r[1].z;
  const f32 m20 = m.r[2].x, m21 = m.r[2].y, m22 = m.r[2].z;
  const f32 trace = m00 + m11 + m22;
  if (trace > m00 && trace > m11 && trace > m22) {
    const f32 s = 2.0f * std::sqrt(1.0f + trace);  // 4w
    q[3] = 0.25f * s;
    q[0] = (m12 - m21) / s;
    q[1] = (m20 - m02) / s;
    q[2] = (m01 - m10) / s;
  } else if (m00 >= m11 && m00 >= m22) {
    const f32 s = 2.0f * std::sqrt(1.0f + m00 - m11 - m22);  // 4x
    q[0] = 0.25f * s;
    q[3] = (m12 - m21) / s;
    q[1] = (m01 + m10) / s;
    q[2] = (m20 + m02) / s;
  } else if (m11 >= m22) {
    const f32 s = 2.0f * std::sqrt(1.0f + m11 - m00 - m22);  // 4y
    q[1] = 0.25f * s;
    q[3] = (m20 - m02) / s;
    q[0] = (m01 + m10) / s;
    q[2] = (m12 + m21) / s;
  } else {
    const f32 s = 2.0f * std::sqrt(1.0f + m22 - m00 - m11);  // 4z
    q[2] = 0.25f * s;
    q[3] = (m01 - m10) / s;
    q[0] = (m20 + m02) / s;
    q[1] = (m12 + m21) / s;
  }
}

void SlerpQuat(const f32* a, const f32* b, f32 t, f32* out) {
  f32 d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  f32 sign = 1.0f;
  if (d < 0.0f) {
    d = -d;
    sign = -1.0f;
  }
  f32 wa = 1.0f - t;
  f32 wb = t;
  if (d <= 0.999999f) {
    const f32 theta = std::acos(d);
    const f32 s = std::sin(theta);
    wa = std::sin((1.0f - t) * theta) / s;
    wb = std::sin(t * theta) / s;
  }
  f32 len = 0.0f;
  for (int i = 0; i < 4; ++i) {
    out[i] = wa * a[i] + sign * wb * b[i];
    len += out[i] * out[i];
  }
  const f32 k = len > 0.0f ? 1.0f / std::sqrt(len) : 0.0f;
  for (int i = 0; i < 4; ++i) out[i] *= k;
}

Vec4 TurnAbout(const Vec4& v, const Vec4& axis, f32 angle) {
  const f32 c = std::cos(angle);
  const f32 s = std::sin(angle);
  return v * c + Cross(axis, v) * s + axis * (Dot(axis, v) * (1.0f - c));
}
