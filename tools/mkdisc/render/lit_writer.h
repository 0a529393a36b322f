// Writer of ".lit" lighting files, on the loader's own record structs (render/scene/lights.h).
#pragma once

#include "render/scene/lights.h"
#include "tools/mkdisc/bytes.h"

namespace mkdisc {

struct LitContent {
  bool tinted = false;  // "MIT1" with the tint after the record, else "LIT1"
  bool ambientUsed = true;
  f32 ambient[4] = {1, 1, 1, 1};  // red, green, blue, intensity
  u32 count = 1;
  f32 colours[kSceneLightMax][4] = {};
  f32 directions[kSceneLightMax][4] = {};  // towards the light; the loader normalises them
  f32 tint[4] = {1, 1, 1, 1};
};

Bytes WriteLit(const LitContent& content);

// The sample disc's three times of day (0 morning, 1 day, 2 evening).
LitContent SampleLighting(u32 timeOfDay);

}  // namespace mkdisc
