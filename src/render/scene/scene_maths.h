// Small 4 x 4 helpers of the track-side modules. Matrices are row-vector matrices (rows x, y, z
// axes and translation): a point (x, y, z, 1) times the matrix.
#pragma once

#include <cstring>

#include "platform/ee/types.h"

constexpr f32 kSceneIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

inline void SceneMultiply(const f32 a[4][4], const f32 b[4][4], f32 out[4][4]) {
  f32 r[4][4];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
  std::memcpy(out, r, sizeof(r));
}

// A point through the matrix (w taken as 1).
inline void SceneTransformPoint(const f32 m[4][4], const f32 p[3], f32 out[3]) {
  f32 r[3];
  for (int k = 0; k < 3; ++k) r[k] = p[0] * m[0][k] + p[1] * m[1][k] + p[2] * m[2][k] + m[3][k];
  std::memcpy(out, r, sizeof(r));
}

// The world bounds of a local box under a matrix.
void SceneTransformBox(const f32 min[4], const f32 max[4], const f32 m[4][4], f32 outMin[4], f32 outMax[4]);

// A local box under a world matrix against a pass's world-to-clip (the vector unit's box test):
// false when it lies wholly outside the view.
bool SceneBoxVisible(const f32 min[4], const f32 max[4], const f32 world[4][4], const f32 worldToClip[4][4]);

// The inverse of the 3 x 3 part of a matrix (rows); false, leaving out as it was, when it is
// singular.
bool SceneInvert3(const f32 m[3][3], f32 out[3][3]);
