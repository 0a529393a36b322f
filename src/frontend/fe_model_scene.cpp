/*
 * Loads a list of models once and draws any of them at a screen point, under a fixed camera and
 * light. SetUpFEModelScene needs InstallFEModelScene(true) first; it fills gFEModelScene with the
 * models, the wheel materials and the table that ties car models to car numbers. DrawFEModel turns
 * screen position, scale and angles into a world matrix through FEModelPlacement and draws the
 * model. For a car it then draws two shared wheel models at four places, dressed for that car and
 * restored after each draw. ShutDownFEModelScene releases the models and resets the scene, and
 * set-up calls it first.
 */
#include "frontend/fe_model_scene.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/debug_output.h"
#include "frontend/fe_alloc.h"
#include "frontend/fe_progress.h"
#include "frontend/fe_variables.h"
#include "game/circuit_info.h"
#include "render/engine/light_set.h"
#include "render/engine/material.h"
#include "render/engine/model.h"
#include "render/engine/render_view.h"
#include "render/engine/screen_render.h"
#include "render/engine/texture.h"
#include "render/scene/wheel_render.h"

FEModelScene gFEModelScene;

namespace {

constexpr float kCameraZ = 92.0f;
constexpr float kVerticalFov = 0.83775812f;  // 48 degrees
constexpr float kAspect43 = 1.3333334f, kAspect169 = 1.7777778f;
constexpr float kNearClip = 0.5f, kFarClip = 400.0f;
constexpr int32_t kWideScreenVariable = 1289;
constexpr uint32_t kEnvLoadFlags = 0x1C0000;
constexpr uint32_t kEnvBlendMode = 6, kEnvTextureFunction = 3, kEnvZTestMethod = 2;
constexpr int32_t kScaleWordOne = 4096;
constexpr uint32_t kWheelLoadFlags = 0x1C0000;
// The wheel materials' own user value keeps them apart from the ones the wheel models make for the
// same textures (the race's wheel materials use it too).
constexpr int32_t kWheelMaterialValue = 0x3EE1;
constexpr uint32_t kRimBlendMode = 3, kTyreBlendMode = 1, kTyreTextureFunction = 1, kWheelZTestMethod = 2;
constexpr int kWheelCount = 4;
// Offsets in the car's own space. The order matters: the first two entries use the front wheel
// model, the last two the rear one, and a negative x marks a wheel to be turned round.
constexpr float kWheelPositions[kWheelCount][3] = {
    {-3.85f, 0.0f, 7.3f}, {3.85f, 0.0f, 7.3f}, {-3.85f, 0.0f, -7.65f}, {3.85f, 0.0f, -7.65f}};
constexpr int32_t kFrontWheelModel = 0, kRearWheelModel = 1;
constexpr int32_t kScreenCentre = 256;
// Room includes the ending zero, so a folder with its separator can have at most 63 characters.
constexpr size_t kFolderRoom = 64;
// The models keep their folder's address: each gets a copy that lives as long as the scene.
char gFolders[kFEModelCount][kFolderRoom];
bool gInstalled = false;

// Vectors are rows here, so the result applies a first and then b. The output must not be one of
// the inputs, which are still being read while it is written.
void Multiply(const float a[4][4], const float b[4][4], float out[4][4]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
}

// The scene's camera for this frame: at (0, 0, 92) looking down -Z with +Y up.
ScreenPass& ScenePass(bool wide) {
  // One pass is reused, so the returned reference holds until the next call rebuilds it.
  static ScreenPass pass;
  RenderView& v = pass.mView;
  const float eye[4] = {0.0f, 0.0f, kCameraZ, 1.0f};
  const float forward[4] = {0.0f, 0.0f, -1.0f, 0.0f};
  const float up[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  RenderView::SetPosition(&v, eye);
  RenderView::SetTargetAndUp(&v, forward, up);
  RenderView::SetVerticalFov(&v, kVerticalFov);
  RenderView::SetAspect(&v, wide ? kAspect169 : kAspect43);
  RenderView::SetNearClip(&v, kNearClip);
  RenderView::SetFarClip(&v, kFarClip);
  RenderView::Build(&v);
  // The width goes in for both dimensions, making the pass square; the wide picture comes from the
  // view's aspect alone.
  ScreenPassBuildMatrices(&pass, kFEModelSceneWidth, kFEModelSceneWidth);
  return pass;
}

// A model that isn't valid yet gets one update here; if that isn't enough, the caller skips it for
// this draw.
bool Ready(EngineModel* m) {
  if (!m) return false;
  if (!EngineModel::IsValid(m)) EngineModel::Update(m);
  return EngineModel::IsValid(m);
}

// The scene's own light: a key light from above the camera's left shoulder and a soft ambient.
const SceneLighting& SceneLight() {
  static const SceneLighting light = [] {
    SceneLighting l;
    const float key[4] = {-0.4f, 0.7f, 0.6f, 0.0f};
    // The key vector points towards the light and has length sqrt(1.01), about 1.005, so it is
    // divided down to a unit direction.
    const float n = std::sqrt(key[0] * key[0] + key[1] * key[1] + key[2] * key[2]);
    for (int k = 0; k < 3; ++k) {
      l.mDirections[0][k] = key[k] / n;
      l.mColours[0][k] = 0.8f;
      l.mAmbient[k] = 0.45f;
    }
    l.mDirections[0][3] = l.mColours[0][3] = l.mAmbient[3] = 0.0f;
    l.mCount = 1;
    return l;
  }();
  return light;
}

// The k-th car model gets the odd key 2k + 1 at its car's number.
void FillCarKeys(FEModelScene& s) {
  // Each team has two neighbouring models, k / 2 choosing the team and k % 2 its car: k = 5 is the
  // second car of team entry 2 and gets key 11. A car number outside the table is skipped.
  for (int32_t k = 0; k < kFEModelCars; ++k) {
    const int32_t car = FindCarNumber(FETeamToRosterTeam(kFECarModelTeams[k / 2]), k % 2);
    if (car >= 0 && car < kFECarNumberSlots) s.mCarKeys[car] = static_cast<uint8_t>(2 * k + 1);
  }
}

// Returns -1 when the id has no name, the texture doesn't load or no material can be made;
// DressWheel then keeps the model's own material.
int16_t WheelMaterial(const NamePair* names, int32_t count, int32_t id, int32_t layer, bool tyre) {
  const char* name = FindNameById(id, names, count);
  EngineTexture* t = name ? EngineTextureManager::Load(name, kWheelLoadFlags) : nullptr;
  // The manager's null texture counts as a failure too, or it would replace the material the wheel
  // model already has.
  if (!t || t == EngineTextureManager::NullTexture()) return -1;
  const int16_t m = EngineMaterialManager::Create(t, layer, kWheelMaterialValue);
  if (m < 0) return -1;
  EngineMaterialManager::SetZTestMethod(m, kWheelZTestMethod);
  if (tyre) {
    EngineMaterialManager::SetBlendMode(m, kTyreBlendMode);
    EngineMaterialManager::SetTextureFunction(m, kTyreTextureFunction);
  } else {
    EngineMaterialManager::SetBlendMode(m, kRimBlendMode);
    EngineMaterialManager::SetAlphaTest(m, 1);
  }
  return m;
}

// The rims, side walls and treads of the scene's cars, from the models' folder.
void LoadWheelMaterials(FEModelScene& s) {
  // The folder is state of the texture manager, so it has to be set before the names below are
  // loaded.
  EngineTextureManager::SetFolder(kFEModelFolder);
  for (int32_t id = 0; id < kFERimTextures; ++id)
    s.mRims[id] = WheelMaterial(kFERimTextureNames, kFERimTextures, id, s.mLayer, false);
  for (int32_t id = 0; id < kFESidewallTextures; ++id)
    s.mSidewalls[id] = WheelMaterial(kFESidewallTextureNames, kFESidewallTextures, id, s.mLayer, false);
  for (int32_t id = 0; id < kFETyreTextures; ++id)
    s.mTyres[id] = WheelMaterial(kFETyreTextureNames, kFETyreTextures, id, s.mLayer, true);
  // Back to the root, so that later loads by bare name don't look in the models' folder.
  EngineTextureManager::SetFolder("");
}

// A wheel model in the car's own rim, side wall and dry tread (the models name the id-0 ones).
void DressWheel(const FEModelScene& s, EngineModel* wheel, int32_t car) {
  // Both values index the material arrays without a check, so they must be valid rim and side wall
  // ids.
  const int32_t style = WheelStyleOf(car), brand = TyreBrandOf(car);
  if (s.mRims[style] >= 0) EngineModel::ReplaceMaterial(wheel, kFERimTextureNames[0].mpName, s.mRims[style]);
  if (s.mSidewalls[brand] >= 0)
    EngineModel::ReplaceMaterial(wheel, kFESidewallTextureNames[0].mpName, s.mSidewalls[brand]);
  if (s.mTyres[0] >= 0) EngineModel::ReplaceMaterial(wheel, kFETyreTextureNames[0].mpName, s.mTyres[0]);
}

void DrawAt(EngineModel* m, const float world[4][4], ScreenPass& pass) {
  float toScreen[4][4], toClip[4][4];
  Multiply(world, pass.mWorldToScreen, toScreen);
  Multiply(world, pass.mWorldToClip, toClip);
  LightSet lights;
  // The lights are worked out per world matrix, so a car's body and each of its wheels get their
  // own set.
  SceneLightingModelLights(SceneLight(), world, &lights);
  EngineModel::DrawLod(m, toScreen, toClip, world, &pass.mView, &lights, 0);
}

}  // namespace

// Builds a row-vector matrix: scaled rotation in the first three rows, position in the last. The
// wide flag must match the one given to the camera, or the model lands beside its screen point.
void FEModelPlacement(int32_t x, int32_t y, int32_t scale, const float angles[3], bool wide, float out[4][4]) {
  // Half angles into a rotation about x, then y, then z (radians: the screens give them so).
  const float hx = angles[0] * 0.5f, hy = angles[1] * 0.5f, hz = angles[2] * 0.5f;
  const float qx[4] = {std::sin(hx), 0, 0, std::cos(hx)}, qy[4] = {0, std::sin(hy), 0, std::cos(hy)},
              qz[4] = {0, 0, std::sin(hz), std::cos(hz)};
  // Quaternion product with w in the last place. The right-hand factor acts first, which is why x
  // is the right factor below and z the left one.
  auto mul = [](const float a[4], const float b[4], float r[4]) {
    r[0] = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
    r[1] = a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0];
    r[2] = a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3];
    r[3] = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
  };
  float t[4], q[4];
  mul(qy, qx, t);
  mul(qz, t, q);
  const float X = q[0], Y = q[1], Z = q[2], W = q[3];
  const float rows[3][3] = {{1 - 2 * (Y * Y + Z * Z), 2 * (X * Y + Z * W), 2 * (X * Z - Y * W)},
                            {2 * (X * Y - Z * W), 1 - 2 * (X * X + Z * Z), 2 * (Y * Z + X * W)},
                            {2 * (X * Z + Y * W), 2 * (Y * Z - X * W), 1 - 2 * (X * X + Y * Y)}};
  // The scale word: 4096 is the model's own size, 0 half of it.
  const float s = 0.5f + 0.5f * static_cast<float>(scale) / static_cast<float>(kScaleWordOne);
  // The screen point on the plane through the origin facing the camera.
  const float halfHeight = kCameraZ * std::tan(kVerticalFov * 0.5f);
  // Half the visible height at the origin is 92 * tan(24 degrees), about 40.96. At x = 512 that
  // gives wx of about 54.6 in 4:3 and 72.8 in 16:9; x = 256 gives 0 in both.
  const float aspect = wide ? kAspect169 : kAspect43;
  const float wx = static_cast<float>(x - kScreenCentre) / kScreenCentre * halfHeight * aspect;
  // Screen y grows downwards and world y upwards, hence the reversed difference: y = 0 gives about
  // +40.96.
  const float wy = static_cast<float>(kScreenCentre - y) / kScreenCentre * halfHeight;
  for (int r = 0; r < 3; ++r) {
    // Scale touches the rotation rows alone, so a model changes size without leaving its screen
    // point.
    for (int c = 0; c < 3; ++c) out[r][c] = rows[r][c] * s;
    out[r][3] = 0.0f;
  }
  out[3][0] = wx;
  out[3][1] = wy;
  out[3][2] = 0.0f;
  out[3][3] = 1.0f;
}

// Takes effect at the next set-up; a scene that is already loaded stays.
void InstallFEModelScene(bool installed) { gInstalled = installed; }

void SetUpFEModelScene(const char* const* list, int32_t width, int32_t layer) {
  FEModelScene& s = gFEModelScene;
  // Releases the models of an earlier set-up before their pointer is overwritten. This happens
  // even when the scene isn't installed, which leaves it empty.
  ShutDownFEModelScene();
  if (!gInstalled) return;
  // Only the list's address is stored, not a copy of its strings.
  s.mpList = list;
  s.mWidth = width;
  s.mLayer = layer;
  // Counting stops at a null or empty entry, or at kFEModelCount, so a shorter list needs such an
  // end mark.
  s.mCount = 0;
  while (list && s.mCount < kFEModelCount && list[s.mCount] && list[s.mCount][0]) ++s.mCount;
  void* block = s.mCount ? FEAlloc(sizeof(EngineModel) * static_cast<size_t>(s.mCount)) : nullptr;
  if (!block) {
    if (s.mCount) DebugPrintf("FEModelScene: no room for %d models\n", s.mCount);
    // A zero count keeps the draw, update and shutdown loops away from models that were never
    // constructed.
    s.mCount = 0;
    return;
  }
  s.mpModels = static_cast<EngineModel*>(block);
  for (int32_t i = 0; i < s.mCount; ++i) {
    // The block is raw memory, so each model is constructed in place; ShutDownFEModelScene calls
    // the destructors by hand to match.
    EngineModel* m = new (&s.mpModels[i]) EngineModel();
    // Folder and name split at the last separator.
    const char* path = list[i];
    const char* cut = std::strrchr(path, '/');
    // Either slash may separate folders and the later one wins: "a/b\c" splits into "a/b\" and
    // "c".
    if (const char* back = std::strrchr(path, '\\'); back && (!cut || back > cut)) cut = back;
    char* folder = gFolders[i < kFEModelCount ? i : kFEModelCount - 1];
    std::memset(folder, 0, kFolderRoom);
    const char* name = path;
    // With no separator, or a folder too long for its buffer, the folder stays empty and the whole
    // path goes in as the name.
    if (cut && static_cast<size_t>(cut - path + 1) < kFolderRoom) {
      std::memcpy(folder, path, static_cast<size_t>(cut - path + 1));
      name = cut + 1;
    }
    EngineModel::Load(m, name, folder, layer, 0, 0, false, 0.0f);
  }
  s.mpFirst = &s.mpModels[0];
  // The models' loads leave the texture manager in their own folder; the frontend's are the root.
  EngineTextureManager::SetFolder("");
  s.mpEnvTexture = EngineTextureManager::Load("TrophyEnvMap", kEnvLoadFlags);
  // The environment material sits one layer above the models' own.
  s.mEnvMaterial = EngineMaterialManager::Create(s.mpEnvTexture, layer + 1, 0);
  if (s.mEnvMaterial >= 0) {
    EngineMaterialManager::SetBlendMode(s.mEnvMaterial, kEnvBlendMode);
    EngineMaterialManager::SetTextureFunction(s.mEnvMaterial, kEnvTextureFunction);
    EngineMaterialManager::SetZWrite(s.mEnvMaterial, 0);
    EngineMaterialManager::SetZTestMethod(s.mEnvMaterial, kEnvZTestMethod);
  }
  FillCarKeys(s);
  LoadWheelMaterials(s);
  SelectFEModel(0);
  UpdateFEModels();
}

// Reverses FillCarKeys: the fourth car model has k = 3 and looks for key 7. Gives -1 for a model
// that isn't a car, isn't loaded or has no key in the table.
int32_t FEModelCarNumber(int32_t model) {
  const FEModelScene& s = gFEModelScene;
  const int32_t k = model - kFEModelFirstCar;
  if (k < 0 || k >= kFEModelCars || model >= s.mCount) return -1;
  for (int32_t car = 0; car < kFECarNumberSlots; ++car)
    if (s.mCarKeys[car] == 2 * k + 1) return car;
  return -1;
}

// An index out of range keeps the current selection.
void SelectFEModel(int32_t index) {
  FEModelScene& s = gFEModelScene;
  if (index >= 0 && index < s.mCount) s.mpCurrent = &s.mpModels[index];
}

void UpdateFEModels() {
  FEModelScene& s = gFEModelScene;
  for (int32_t i = 0; i < s.mCount; ++i) EngineModel::Update(&s.mpModels[i]);
}

void ShutDownFEModelScene() {
  FEModelScene& s = gFEModelScene;
  for (int32_t i = 0; i < s.mCount; ++i) {
    // Each model is cleaned and destroyed before the block that holds them all is freed.
    EngineModel::Clean(&s.mpModels[i]);
    s.mpModels[i].~EngineModel();
  }
  FEFree(s.mpModels);
  // The reset also zeroes the count, so a second shutdown has no models to walk, and settings such
  // as mEnabled return to their defaults.
  s = FEModelScene{};
}

void DrawFEModel(int32_t model, int32_t x, int32_t y, int32_t scale, const float angles[3]) {
  FEModelScene& s = gFEModelScene;
  if (!s.mEnabled || model < 0 || model >= s.mCount) return;
  EngineModel* m = &s.mpModels[model];
  if (!Ready(m)) return;
  // Read at every draw and handed to both camera and placement, so the two agree even when the
  // setting changes between draws.
  const bool wide = GetFEVariable(kWideScreenVariable) != 0;
  ScreenPass& pass = ScenePass(wide);
  float world[4][4];
  FEModelPlacement(x, y, scale, angles, wide, world);
  DrawAt(m, world, pass);
  // Models before the first car, the wheels among them, are complete at this point.
  if (model < kFEModelFirstCar) return;
  const int32_t car = FEModelCarNumber(model);
  for (int w = 0; w < kWheelCount; ++w) {
    EngineModel* wheel = &s.mpModels[w < 2 ? kFrontWheelModel : kRearWheelModel];
    if (!Ready(wheel)) continue;
    // The wheel models face their rim along +x: the left wheels are turned round to show theirs.
    const float side = kWheelPositions[w][0] < 0.0f ? -1.0f : 1.0f;
    // Negating x and z together is a half turn about y, not a mirror image, so the triangles keep
    // their facing.
    float local[4][4] = {{side, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, side, 0}, {0, 0, 0, 1}};
    for (int k = 0; k < 3; ++k) local[3][k] = kWheelPositions[w][k];
    float at[4][4];
    // Wheel first, then car, so wheels follow the car's turn and size: at scale word 0 the factor
    // is 0.5 and the front left wheel sits at x = -1.925, z = 3.65 before the rotation.
    Multiply(local, world, at);
    // Without a car number the wheels are drawn in their models' own materials.
    if (car >= 0) DressWheel(s, wheel, car);
    DrawAt(wheel, at, pass);
    // The same wheel model serves the next wheel and the next car, so the replaced materials must
    // come off here; otherwise a car without a number would show the previous car's.
    EngineModel::RestoreMaterial(wheel, nullptr);
  }
}
