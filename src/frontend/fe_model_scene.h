// The frontend's 3D model scene: the turning car and circuit models behind the driver and circuit
// selections. The frontend loads its fixed list of models once per visit; a model element asks the
// scene to draw one of them at a screen position with a scale word and three angles, under a
// camera of the scene's own.
//
// Set up by FERenderInit, shut down by FERenderClean. Main thread only.
#pragma once

#include <cstdint>

class EngineModel;
struct EngineTexture;

// The list names 48 models (nine parts, seventeen circuits, twenty-two cars).
constexpr int kFEModelCount = 48;
constexpr int32_t kFEModelFirstCircuit = 9;
constexpr int32_t kFEModelFirstCar = 26;
constexpr int32_t kFEModelLayer = 56;
constexpr int32_t kFEModelSceneWidth = 512;

struct FEModelScene {
  const char* const* mpList = nullptr;
  int32_t mCount = 0;
  int32_t mEnabled = 0;
  int32_t mWidth = 0;
  EngineModel* mpFirst = nullptr;
  EngineModel* mpCurrent = nullptr;
  EngineTexture* mpEnvTexture = nullptr;
  int16_t mEnvMaterial = -1;
  EngineModel* mpModels = nullptr;  // mCount objects from FEAlloc
  int32_t mLayer = kFEModelLayer;
};
extern FEModelScene gFEModelScene;

// The frontend's model list (ends with an empty entry): wheel, disc and suspension parts, the
// seventeen circuits, two cars per team.
inline constexpr const char* kFEModelList[kFEModelCount + 1] = {
    "3D/FrontWheel",
    "3D/RearWheel",
    "3D/ft_disc_assy_3",
    "3D/rr_disc_assy_3",
    "3D/ft_susp_2001_LH_3",
    "3D/ft_susp_2001_RH_3",
    "3D/ft_susp_2001michelin_LH_3",
    "3D/ft_susp_2001michelin_RH_3",
    "3D/rr_susp_2001_3",
    "3D/FEMelbourne",
    "3D/FEMalaysia",
    "3D/FEBrazil",
    "3D/FESanMarino",
    "3D/FESpain",
    "3D/FEAustria",
    "3D/FEMonaco",
    "3D/FECanada",
    "3D/FEEurope",
    "3D/FEFrance",
    "3D/FESilverstone",
    "3D/FEGermany",
    "3D/FEHungary",
    "3D/FEBelgium",
    "3D/FEMonza",
    "3D/FEUsa",
    "3D/FESuzuka",
    "3D/Ferrari1",
    "3D/Ferrari2",
    "3D/Mclaren1",
    "3D/Mclaren2",
    "3D/Williams1",
    "3D/Williams2",
    "3D/Benetton1",
    "3D/Benetton2",
    "3D/Bar1",
    "3D/Bar2",
    "3D/Jordan1",
    "3D/Jordan2",
    "3D/Arrows1",
    "3D/Arrows2",
    "3D/Sauber1",
    "3D/Sauber2",
    "3D/Jaguar1",
    "3D/Jaguar2",
    "3D/Minardi1",
    "3D/Minardi2",
    "3D/Toyota1",
    "3D/Toyota2",
    "",
};

// The scene loads and draws through the graphics engine's model objects: it stays empty until the
// program, which runs the render system, installs it.
void InstallFEModelScene();
void SetUpFEModelScene(const char* const* list, int32_t width, int32_t layer);
void SelectFEModel(int32_t index);
void UpdateFEModels();
void ShutDownFEModelScene();
// A model element's draw: nothing while the scene is not enabled or the model has not loaded.
void DrawFEModel(int32_t model, int32_t x, int32_t y, int32_t scale, const float angles[3]);
// Where a model element's screen point and scale word put a model in the scene's view: the
// model's world matrix (rows: axes, then the position).
void FEModelPlacement(int32_t x, int32_t y, int32_t scale, const float angles[3], bool wide, float out[4][4]);
