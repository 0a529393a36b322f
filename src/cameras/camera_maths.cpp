/*
 * Turns a vector about an axis by Rodrigues' rotation formula, which holds only for a unit axis.
 */
#include "cameras/camera_maths.h"

#include <cmath>

Vec4 TurnAbout(const Vec4& v, const Vec4& axis, f32 angle) {
  const f32 c = std::cos(angle);
  const f32 s = std::sin(angle);
  return v * c + Cross(axis, v) * s + axis * (Dot(axis, v) * (1.0f - c));
}
