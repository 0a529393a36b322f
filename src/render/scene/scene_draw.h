// Small drawing helpers the scene modules share: row-vector matrix products, world-space vertices
// and the pass's world-to-screen state block.
#pragma once

#include <cstring>

#include "platform/ee/types.h"
#include "render/engine/primitive_packet.h"
#include "render/engine/scene.h"
#include "render/engine/screen_render.h"

// out = a x b (row vectors: a point goes through a first).
inline void SceneMultiply(const f32 a[4][4], const f32 b[4][4], f32 out[4][4]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
}

// An object's world matrix through the pass onto the screen and the clip volume.
inline void ScenePassMatrices(const f32 world[4][4], const ScreenPass* pass, f32 toScreen[4][4], f32 toClip[4][4]) {
  SceneMultiply(world, pass->mWorldToScreen, toScreen);
  SceneMultiply(world, pass->mWorldToClip, toClip);
}

inline PrimVertex SceneWorldVertex(const f32 at[3], f32 u, f32 v, u32 colour) {
  PrimVertex p = {};
  for (int k = 0; k < 3; ++k) p.pos.f[k] = at[k];
  p.pos.f[3] = 1.0f;
  p.uv.f[0] = u;
  p.uv.f[1] = v;
  p.colour = colour;
  return p;
}

// The pass's world-to-screen matrix as a state block in the list (null when the list is full).
inline const void* ScenePassState(const ScreenPass* pass) {
  u64* state = Scene::Reserve(64);
  if (state) std::memcpy(state, pass->mWorldToScreen, 64);
  return state;
}
