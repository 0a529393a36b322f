/*
 * Carries boxes through matrices, tests them against a view and inverts 3 x 3 matrices. The
 * visibility test joins the world and clip matrices first, so the box is tested with its local
 * corners, and it loads the result as TRACKINDEX's frustum before asking about the box.
 */
#include "render/scene/scene_maths.h"

#include <cfloat>

#include "render/scene/track_index.h"

void SceneTransformBox(const f32 min[4], const f32 max[4], const f32 m[4][4], f32 outMin[4], f32 outMax[4]) {
  for (int k = 0; k < 3; ++k) {
    outMin[k] = FLT_MAX;
    outMax[k] = -FLT_MAX;
  }
  outMin[3] = outMax[3] = 0.0f;
  for (int corner = 0; corner < 8; ++corner) {
    // Bits 0, 1 and 2 of the corner number pick maximum or minimum on x, y and z: corner 5 is (max
    // x, min y, max z).
    const f32 p[3] = {(corner & 1) ? max[0] : min[0], (corner & 2) ? max[1] : min[1], (corner & 4) ? max[2] : min[2]};
    f32 w[3];
    SceneTransformPoint(m, p, w);
    for (int k = 0; k < 3; ++k) {
      if (w[k] < outMin[k]) outMin[k] = w[k];
      if (w[k] > outMax[k]) outMax[k] = w[k];
    }
  }
}

bool SceneBoxVisible(const f32 min[4], const f32 max[4], const f32 world[4][4], const f32 worldToClip[4][4]) {
  f32 toClip[4][4];
  SceneMultiply(world, worldToClip, toClip);
  TRACKINDEX::LoadFrustum(toClip);
  return TRACKINDEX::TestBox(min, max) != TrackBoxSide::kOutside;
}

bool SceneInvert3(const f32 m[3][3], f32 out[3][3]) {
  const f32 c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  const f32 c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
  const f32 c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  const f32 det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
  // det == det fails only for NaN, so bad input is refused along with a zero determinant before
  // anything is written to out.
  if (det == 0.0f || !(det == det)) return false;
  const f32 k = 1.0f / det;
  out[0][0] = c00 * k;
  out[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * k;
  out[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * k;
  out[1][0] = c01 * k;
  out[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * k;
  out[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * k;
  out[2][0] = c02 * k;
  out[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * k;
  out[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * k;
  return true;
}
