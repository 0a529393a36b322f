// The frontend's 3D model scene: the turning car and circuit models behind the driver and circuit
// selections. The frontend loads its fixed list of models once per visit; a model element asks the
// scene to draw one of them at a screen position with a scale word and three angles, under a
// camera of the scene's own.
//
// Set up by FERenderInit, shut down by FERenderClean. Main thread only.
#pragma once

#include <cstdint>

#include "core/maths.h"

class EngineModel;
struct EngineTexture;

// The list names 48 models (nine parts, seventeen circuits, twenty-two cars).
constexpr int kFEModelCount = 48;
constexpr int32_t kFEModelFirstCircuit = 9;
constexpr int32_t kFEModelFirstCar = 26;
constexpr int32_t kFEModelLayer = 56;
constexpr int32_t kFEModelSceneWidth = 512;

// The car models (list entries 26-47) two per team, in this team order (the frontend's team
// numbers: 0 Ferrari, 1 McLaren, 2 Williams, 3 Sauber, 4 Jordan, 5 BAR, 6 Jaguar, 7 Benetton,
// 8 Arrows, 9 Minardi, 10 Toyota); the first of each pair is the team's first seat.
constexpr int kFEModelCars = kFEModelCount - kFEModelFirstCar;
inline constexpr int32_t kFECarModelTeams[kFEModelCars / 2] = {0, 1, 2, 7, 5, 4, 8, 3, 6, 9, 10};
constexpr int kFECarNumberSlots = 256;

// The wheel textures the scene's cars are dressed in, by id: rims by wheel style, side walls by
// tyre brand, treads by kind (0 dry, 1 wet, 2 dry). The scene's wheel models name the id-0 ones.
constexpr int kFERimTextures = 7, kFESidewallTextures = 2, kFETyreTextures = 3;
inline constexpr NamePair kFERimTextureNames[kFERimTextures] = {
    {0, "Black_wheel"}, {1, "Silver_wheel"}, {2, "AR_wheel"}, {3, "JG_wheel"},
    {4, "JO_wheel"},    {5, "SA_wheel"},     {6, "WM_wheel"}};
inline constexpr NamePair kFESidewallTextureNames[kFESidewallTextures] = {{0, "Gen_bridgestone_sidewall_blur_a"},
                                                                          {1, "Gen_michelin_sidewall_blur_a"}};
inline constexpr NamePair kFETyreTextureNames[kFETyreTextures] = {
    {0, "GEN_tamsk_tyre_side_a"}, {1, "GEN_pelo_tyre_wet_a"}, {2, "GEN_tamsk_tyre_side_a"}};
// The folder of the scene's models and of their wheel textures.
inline constexpr const char* kFEModelFolder = "3D/";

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
  // Car number -> 2k + 1 for the car of the k-th car model (0: a car the scene has no model of).
  // The race renderer keeps one lookup for the rims and one for the tyres; the scene's cars take
  // both from the same list, so one table serves.
  uint8_t mCarKeys[kFECarNumberSlots] = {};
  // The wheel materials on the scene's layer, by texture id.
  int16_t mRims[kFERimTextures] = {-1, -1, -1, -1, -1, -1, -1};
  int16_t mSidewalls[kFESidewallTextures] = {-1, -1};
  int16_t mTyres[kFETyreTextures] = {-1, -1, -1};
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
// program, which runs the render system, installs it (false takes it out again).
void InstallFEModelScene(bool installed = true);
void SetUpFEModelScene(const char* const* list, int32_t width, int32_t layer);
void SelectFEModel(int32_t index);
void UpdateFEModels();
void ShutDownFEModelScene();
// The car a car model (list index 26-47) shows, from the scene's car-number table; -1 for any
// other model or while the scene is not set up.
int32_t FEModelCarNumber(int32_t model);
// A model element's draw: nothing while the scene is not enabled or the model has not loaded.
void DrawFEModel(int32_t model, int32_t x, int32_t y, int32_t scale, const float angles[3]);
// Where a model element's screen point and scale word put a model in the scene's view: the
// model's world matrix (rows: axes, then the position).
void FEModelPlacement(int32_t x, int32_t y, int32_t scale, const float angles[3], bool wide, float out[4][4]);
