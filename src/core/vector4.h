// Quadword vector and 4 x 4 matrix arithmetic of the car physics.
//
// The console runs this maths on its vector unit in 4-lane single precision; here it is plain
// float code that keeps the same operation order, so results agree bit for bit on every build
// (the build forbids contraction into fused multiply-adds). Matrices are four rows; a row vector
// v maps through a matrix M as v x M, which is how the body frames are used: rows 0-2 are a
// body's axes in world coordinates and row 3 its origin.
#pragma once

#include <cmath>

struct Vec4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;
};

inline Vec4 V4(float x, float y, float z, float w = 0.0f) { return Vec4{x, y, z, w}; }

// Lane-wise operations on x, y and z; w is carried as 0 unless stated.
inline Vec4 operator+(const Vec4& a, const Vec4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline Vec4 operator-(const Vec4& a, const Vec4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline Vec4 operator-(const Vec4& a) { return {-a.x, -a.y, -a.z, -a.w}; }
inline Vec4 operator*(const Vec4& a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
inline Vec4 operator*(float s, const Vec4& a) { return a * s; }
inline Vec4& operator+=(Vec4& a, const Vec4& b) { return a = a + b; }
inline Vec4& operator-=(Vec4& a, const Vec4& b) { return a = a - b; }
inline Vec4& operator*=(Vec4& a, float s) { return a = a * s; }

inline float Dot(const Vec4& a, const Vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The outer-product pair of the vector unit: a.yzx * b.zxy - a.zxy * b.yzx.
inline Vec4 Cross(const Vec4& a, const Vec4& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
inline float LengthSq(const Vec4& a) { return Dot(a, a); }
inline float Length(const Vec4& a) { return std::sqrt(Dot(a, a)); }
// Unit vector of a; the zero vector stays zero instead of becoming not-a-number.
inline Vec4 Normalised(const Vec4& a) {
  float l = Length(a);
  if (!(l > 0.0f)) return Vec4{};
  float inv = 1.0f / l;
  return {a.x * inv, a.y * inv, a.z * inv, 0.0f};
}
inline Vec4 Xyz(const Vec4& a) { return {a.x, a.y, a.z, 0.0f}; }
inline bool IsNan(float f) { return f != f; }

struct Mat4 {
  Vec4 r[4];  // rows
};

inline Mat4 Identity4() {
  Mat4 m;
  m.r[0] = {1, 0, 0, 0};
  m.r[1] = {0, 1, 0, 0};
  m.r[2] = {0, 0, 1, 0};
  m.r[3] = {0, 0, 0, 1};
  return m;
}

// v x M on the first three rows (a direction: the origin row is not added).
inline Vec4 RowTimes3(const Vec4& v, const Mat4& m) {
  return {v.x * m.r[0].x + v.y * m.r[1].x + v.z * m.r[2].x, v.x * m.r[0].y + v.y * m.r[1].y + v.z * m.r[2].y,
          v.x * m.r[0].z + v.y * m.r[1].z + v.z * m.r[2].z, 0.0f};
}
// A body-frame point to world: v x rows + origin.
inline Vec4 TransformPoint(const Vec4& v, const Mat4& m) {
  Vec4 p = RowTimes3(v, m) + m.r[3];
  p.w = 1.0f;
  return p;
}
// A world direction into the frame's axes (the dot product with each row).
inline Vec4 ToFrame3(const Vec4& v, const Mat4& m) { return {Dot(v, m.r[0]), Dot(v, m.r[1]), Dot(v, m.r[2]), 0.0f}; }
// A world point into the frame.
inline Vec4 ToFramePoint(const Vec4& p, const Mat4& m) { return ToFrame3(p - m.r[3], m); }

// Product of the 3 x 3 parts, A x B; row 3 becomes (0, 0, 0, 1).
inline Mat4 Mul3(const Mat4& a, const Mat4& b) {
  Mat4 c;
  for (int i = 0; i < 3; ++i) c.r[i] = RowTimes3(a.r[i], b);
  c.r[3] = {0, 0, 0, 1};
  return c;
}
inline Mat4 Transpose3(const Mat4& a) {
  Mat4 t;
  t.r[0] = {a.r[0].x, a.r[1].x, a.r[2].x, 0.0f};
  t.r[1] = {a.r[0].y, a.r[1].y, a.r[2].y, 0.0f};
  t.r[2] = {a.r[0].z, a.r[1].z, a.r[2].z, 0.0f};
  t.r[3] = {0, 0, 0, 1};
  return t;
}
// A symmetric tensor applied to a vector: the row vector times the matrix (the same as M v for
// the symmetric inertia tensors this is used with).
inline Vec4 Apply3(const Mat4& m, const Vec4& v) { return RowTimes3(v, m); }
