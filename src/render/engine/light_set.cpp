/*
 * Copies the light colours and ambient across on the CPU, then has a vector unit 0 microprogram
 * turn the light directions into the model's space.
 */
#include "render/engine/light_set.h"

#include <cstring>

#include "platform/vu/vu.h"

void SceneLightingModelLights(const SceneLighting& lighting, const f32 world[4][4], LightSet* out) {
  if (!out) return;
  std::memcpy(out->mColours, lighting.mColours, sizeof(out->mColours));
  std::memcpy(out->mAmbient, lighting.mAmbient, sizeof(out->mAmbient));
  const s32 n = lighting.mCount;
  // A count outside 1 to 3 becomes 0 and the directions stay unwritten, so readers must go by
  // mCount.
  out->mCount = n >= 1 && n <= kSceneLightMax ? n : 0;
  if (!out->mCount) return;
  vu::VectorUnit& vu0 = vu::Vu0Instance();
  for (int r = 0; r < 4; ++r) std::memcpy(vu0.Data(vu::vu0::kWorld + r).f, world[r], 16);
  for (s32 i = 0; i < out->mCount; ++i) std::memcpy(vu0.Data(vu::vu0::kLightsIn + i).f, lighting.mDirections[i], 16);
  vu0.Data(vu::vu0::kLightCount).u[0] = static_cast<u32>(out->mCount);
  vu0.Start(vu::vu0::kLightSet, 0, 0);
  for (s32 i = out->mCount - 1; i >= 0; --i) std::memcpy(out->mDirections[i], vu0.Data(vu::vu0::kLightsOut + i).f, 16);
}
