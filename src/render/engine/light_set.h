// The scene lighting as the render passes carry it, and the light set a lit model draws with.
//
// The scene lighting module (render/scene) owns the lights and recomputes them every frame; each
// render pass takes a copy (ScreenPass::mLights), and a model draw asks for the light set of its
// world matrix: the light directions turned into the model's own space. Plain records.
#pragma once

#include "platform/ee/types.h"

constexpr int kSceneLightMax = 3;

struct SceneLighting {
  f32 mDirections[kSceneLightMax][4];  // the first is the sun; unit x, y, z
  f32 mColours[kSceneLightMax][4];     // colour x intensity
  f32 mAmbient[4];
  s32 mCount = 0;
  f32 mBrightness = 1.0f;
  f32 mClarity = 1.0f;
  u32 mHazeLevel1 = 0;  // in the top byte
  u32 mHazeLevel2 = 0;  // in the top byte
  u32 mHazeGrey = 0;    // the same value in the red, green and blue bytes
  f32 mHazeMipBias = 0.0f;
};

// Output of the light-set query: the colours and the ambient are always copied; `mCount`
// directions (lights N-1 down to 0) in the model's space.
struct LightSet {
  f32 mColours[kSceneLightMax][4];
  f32 mAmbient[4];
  f32 mDirections[kSceneLightMax][4];
  s32 mCount = 0;
};

// The light set for a model whose world matrix has rows x, y, z and translation: each direction
// times the transpose of the 3 x 3 part, normalised, on vector unit 0.
void SceneLightingModelLights(const SceneLighting& lighting, const f32 world[4][4], LightSet* out);
