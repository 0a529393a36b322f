#include "render/scene/scenery_links.h"

#include "core/data_log.h"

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

bool SceneryAdvantageMode() { return SceneryGameplayMode() == kSceneryAdvantageMode; }

bool ScenerySetting(const char* key, s32* value) {
  DataLogType type = DataLogType::Int32;
  const void* v = gpDataLog ? gpDataLog->Get(key, &type) : nullptr;
  if (!v) return false;
  switch (type) {
    case DataLogType::Int8:
      *value = *static_cast<const s8*>(v);
      break;
    case DataLogType::UInt8:
      *value = *static_cast<const u8*>(v);
      break;
    case DataLogType::Float:
      *value = static_cast<s32>(*static_cast<const f32*>(v));
      break;
    default:
      *value = *static_cast<const s32*>(v);
      break;
  }
  return true;
}
