// LIGHTS: the scene's directional lights (up to three, the first is the sun) and its ambient
// colour, read once from the lighting file of the time of day and adjusted every frame by the
// published weather and by the camera scripts' overrides. Every lit model asks it for a light set
// in its own space; each render pass carries a copy of its working set.
//
// The ".lit" record structs below serve the loader here and the sample-disc writer alike
// (docs/formats/lit.md). One static object; main thread only.
#pragma once

#include <cstddef>

#include "core/resource.h"
#include "platform/ee/types.h"
#include "render/engine/light_set.h"
#include "render/engine/render_root.h"

constexpr char kLitMagic[4] = {'L', 'I', 'T', '1'};
constexpr char kMitMagic[4] = {'M', 'I', 'T', '1'};

struct LitFileRecord {
  char mMagic[4];
  u32 mUnused;
  u32 mAmbientFlag;  // non-zero: the ambient below is used
  u32 mLightCount;   // at most 3
  f32 mAmbient[4];   // red, green, blue, intensity
  f32 mColours[kSceneLightMax][4];
  f32 mDirections[kSceneLightMax][4];
};
static_assert(sizeof(LitFileRecord) == 128);
static_assert(offsetof(LitFileRecord, mAmbient) == 16);
static_assert(offsetof(LitFileRecord, mColours) == 32);
static_assert(offsetof(LitFileRecord, mDirections) == 80);
// "MIT1" files carry a tint colour after the record.
struct LitTintRecord {
  f32 mTint[4];
};
static_assert(sizeof(LitTintRecord) == 16);

// The lighting file of a time of day: 0 morning, 1 day, any other value evening.
const char* LightingFileName(u32 timeOfDay);

struct LightingOverrides {
  bool mOn = false;
  f32 mLightLevel = 0.0f;  // 0: none
  f32 mSunScale[3] = {1, 1, 1};
  f32 mAmbientScale[3] = {1, 1, 1};
  f32 mSunDirection[4] = {0, 1, 0, 0};
  f32 mHaze = 0.0f;  // 0: none (no setter)
};

class LIGHTS : public RenderModule {
 public:
  const char* ModuleName() const override { return "LIGHTS"; }
  void Init(const char*) override { Init(); }
  void Draw(RenderCall call, ScreenPass* pass, ScreenPassList* list) override;
  static constexpr f32 kBrightnessFloor = 0.5f;
  static constexpr f32 kAmbientShare = 0.25f;
  static constexpr f32 kHazeMipScale = 2.0f * 16.0f;

  void Init();
  void Reinit() override {}
  void Clean() override;
  void Update() override;

  // The working sun direction (world space).
  const f32* GetSunDirection() const { return mWorking.mDirections[0]; }
  // The working sun colour x 128 per channel, clamped to 255: red | green << 8 | blue << 16.
  u32 GetSunColour() const;
  void GetModelLights(const f32 world[4][4], LightSet* out, f32 sunOut[4]) const;
  u32 ShadeColour(u32 rgba) const;
  const SceneLighting& Working() const { return mWorking; }
  bool Loaded() const { return mLoaded; }

  // Parses a lighting image (exposed for tests): the defaults stay for another magic.
  void Parse(const void* data, u32 size);
  void SetDefaults();

  SceneLighting mBase;
  SceneLighting mWorking;
  f32 mTint[4] = {1, 1, 1, 1};
  s32 mHazeBase = 90;
  bool mLoaded = false;
  bool mParsed = false;
  s32 mOpenResult = 0;
  u32 mTintEntry = 0;
  cRESOURCE mResource;
  LightingOverrides mOverrides;
};

// The render system's one lighting module.
LIGHTS& TheLights();
// Set while the lighting module has parsed its file (the model loader's lighting bake reads it).
extern LIGHTS* gpPublishedLights;
