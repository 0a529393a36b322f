// CARRENDER: the cars of the roster drawn in every scene pass, each car's body model at the
// bridge's interpolated pose.
//
// This form draws the body models only: liveries come with the models, and damage, reflections,
// lights, shadows, drivers, wheels and trails are not drawn. One static object; main thread only.
#pragma once

#include "core/game_limits.h"
#include "platform/ee/types.h"
#include "render/engine/model.h"

struct ScreenPass;

constexpr int kCarRenderTeams = kTeamCount;
constexpr f32 kCarRenderLodScale = 0.275f, kCarRenderQuarterLodScale = 0.2f;
constexpr u32 kCarRenderAllCars = (1u << kCarCount) - 1u;
constexpr u32 kCarBodyAllParts = 0x7F;
constexpr s32 kCarBodyLayer = 26;

// One row of the team model table.
struct CarTeamRow {
  s32 mCar;     // the roster's car number
  s32 mTeam;    // racing team 0-10, in table order
  s32 mSecond;  // 0: the team's first car (model suffix "1"), 1: its second ("2")
  f32 mScale;
  f32 mOffset[4];  // car space: x and z taken from here, y from the model vertical offset
};
extern const CarTeamRow kCarTeamRows[kCarCount];
// The racing teams' model names; a car's model is the name followed by "1" or "2".
extern const char* const kCarTeamModelNames[kCarRenderTeams];
// The model file name of a row ("gfx/cars/" + this + ".cpm").
void CarModelName(const CarTeamRow& row, char* out, u32 size);

class CARRENDER {
 public:
  void Init(const char* folder);
  void Reinit();
  void Clean();
  void Update();
  // Clears the per-car view weights (once per frame).
  void StartFrame();
  // The car draw for one scene pass.
  void Draw(ScreenPass* pass);

  // The car's world matrix from its bridge record (rows x, y, z and translation).
  static void WorldMatrix(const f32 position[4], const f32 orientation[4], const f32 offset[4], f32 out[4][4]);

  EngineModel mModels[kCarCount];
  char mModelNames[kCarCount][32] = {};
  f32 mWeights[kCarCount] = {};
  // Each car's world matrix as the last pass drew it.
  f32 mWorld[kCarCount][4][4] = {};
  u32 mVisibleCars = kCarRenderAllCars;
  f32 mVerticalOffset = 0.0f;
  s32 mCarsDrawn = 0;
};

CARRENDER& TheCarRender();
