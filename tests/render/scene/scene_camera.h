// The camera maths the scene tests check frames against: a game camera record from an eye and a
// target, and where a world point lands on the 512 x 512 screen (or which ray a pixel sees) for a
// camera with up +y and a horizontal field of view across a 4:3 picture: the view basis (right =
// up x forward), the perspective divide and the screen centre at (256, 256), y down.
#pragma once

#include <cmath>

#include "bridge/bridge_records.h"
#include "render/engine/render_view.h"

namespace scenetest {

inline PlayerCameraData Camera(const f32 position[3], const f32 target[3], s32 shot) {
  PlayerCameraData c{};
  for (int k = 0; k < 3; ++k) {
    c.Position[k] = position[k];
    c.Direction[k] = target[k] - position[k];
  }
  c.Position[3] = 1.0f;
  c.Up[1] = 1.0f;
  c.FieldOfView = 70.0f;
  c.ShotId = shot;
  c.ViewFlags = static_cast<u32>(ViewClass::kGameCamera) << kViewClassShift;
  return c;
}

struct ScreenPoint {
  f32 x, y, depth;
};
struct Basis {
  f32 f[3], r[3], u[3];
};
inline Basis CameraBasis(const f32 eye[3], const f32 target[3]) {
  Basis b;
  f32(&f)[3] = b.f;
  f32(&r)[3] = b.r;
  f32(&u)[3] = b.u;
  const f32 up[3] = {0, 1, 0};
  f32 l = 0;
  for (int k = 0; k < 3; ++k) l += (target[k] - eye[k]) * (target[k] - eye[k]);
  for (int k = 0; k < 3; ++k) f[k] = (target[k] - eye[k]) / std::sqrt(l);
  r[0] = up[1] * f[2] - up[2] * f[1];
  r[1] = up[2] * f[0] - up[0] * f[2];
  r[2] = up[0] * f[1] - up[1] * f[0];
  const f32 rl = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  for (f32& v : r) v /= rl;
  u[0] = f[1] * r[2] - f[2] * r[1];
  u[1] = f[2] * r[0] - f[0] * r[2];
  u[2] = f[0] * r[1] - f[1] * r[0];
  return b;
}
inline ScreenPoint Project(const f32 eye[3], const f32 target[3], f32 fov, const f32 p[3]) {
  const Basis b = CameraBasis(eye, target);
  const f32 *f = b.f, *r = b.r, *u = b.u;
  f32 d[3], c[3] = {0, 0, 0};
  for (int k = 0; k < 3; ++k) d[k] = p[k] - eye[k];
  for (int k = 0; k < 3; ++k) {
    c[0] += d[k] * r[k];
    c[1] += d[k] * u[k];
    c[2] += d[k] * f[k];
  }
  const f32 tanH = std::tan(fov * 3.14159265f / 360.0f), tanV = tanH * 0.75f;
  return {256.0f + 256.0f * c[0] / (c[2] * tanH), 256.0f - 256.0f * c[1] / (c[2] * tanV), c[2]};
}
// The direction (not normalised) a screen point (px, py) looks along.
inline void PixelRay(const f32 eye[3], const f32 target[3], f32 fov, f32 px, f32 py, f32 dir[3]) {
  const Basis b = CameraBasis(eye, target);
  const f32 tanH = std::tan(fov * 3.14159265f / 360.0f), tanV = tanH * 0.75f;
  const f32 cx = (px - 256.0f) / 256.0f * tanH, cy = -(py - 256.0f) / 256.0f * tanV;
  for (int k = 0; k < 3; ++k) dir[k] = b.f[k] + cx * b.r[k] + cy * b.u[k];
}

}  // namespace scenetest
