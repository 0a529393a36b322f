/*
 * Answers questions about cells, players and game modes through the function table gSceneryLinks.
 * Each wrapper tests its entry before the call and gives a neutral default when it is empty, so
 * callers need no null checks.
 */
#include "render/scene/scenery_links.h"

SceneryLinks gSceneryLinks;

u64 SceneryBoxMask(const f32 min[4], const f32 max[4]) {
  return gSceneryLinks.GetBoxMask ? gSceneryLinks.GetBoxMask(min, max) : 0;
}

u64 SceneryTransformedBoxMask(const f32 min[4], const f32 max[4], const f32 matrix[4][4]) {
  return gSceneryLinks.GetTransformedBoxMask ? gSceneryLinks.GetTransformedBoxMask(min, max, matrix) : 0;
}

s32 SceneryPlayerIndexOfCar(s32 car) {
  return gSceneryLinks.PlayerIndexOfCar ? gSceneryLinks.PlayerIndexOfCar(car) : -1;
}

bool SceneryDemoMode() { return gSceneryLinks.DemoMode && gSceneryLinks.DemoMode(); }

s32 SceneryReplayMode() { return gSceneryLinks.ReplayMode ? gSceneryLinks.ReplayMode() : 0; }

s32 SceneryGameplayMode() { return gSceneryLinks.GameplayMode ? gSceneryLinks.GameplayMode() : 0; }

// An empty entry gives mode 0, which is not 3, so this is then false.
bool SceneryAdvantageMode() { return SceneryGameplayMode() == kSceneryAdvantageMode; }
