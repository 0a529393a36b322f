#include "render/scene/car_render.h"

#include <cstdio>
#include <cstring>

#include "bridge/bridge_main.h"
#include "render/engine/render_view.h"
#include "render/engine/screen_render.h"
#include "render/scene/lights.h"
#include "replay/trails/trails.h"

namespace {

constexpr f32 kRowOffset[4] = {0.0f, -0.1f, 0.15f, 0.0f};
constexpr f32 kDepthWeightFloor = 50.0f;

void Multiply(const f32 a[4][4], const f32 b[4][4], f32 out[4][4]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
}

}  // namespace

// Table order: the eleven racing teams, two rows each, with the roster's car numbers.
const CarTeamRow kCarTeamRows[kCarCount] = {
    {2, 0, 0, 1.0f, {}},  {3, 0, 1, 1.0f, {}},  {0, 1, 0, 1.0f, {}},  {1, 1, 1, 1.0f, {}},  {10, 2, 0, 1.0f, {}},
    {11, 2, 1, 1.0f, {}}, {16, 3, 0, 1.0f, {}}, {17, 3, 1, 1.0f, {}}, {4, 4, 0, 1.0f, {}},  {5, 4, 1, 1.0f, {}},
    {6, 5, 0, 1.0f, {}},  {7, 5, 1, 1.0f, {}},  {20, 6, 0, 1.0f, {}}, {21, 6, 1, 1.0f, {}}, {14, 7, 0, 1.0f, {}},
    {15, 7, 1, 1.0f, {}}, {12, 8, 0, 1.0f, {}}, {13, 8, 1, 1.0f, {}}, {18, 9, 0, 1.0f, {}}, {19, 9, 1, 1.0f, {}},
    {9, 10, 0, 1.0f, {}}, {8, 10, 1, 1.0f, {}},
};

const char* const kCarTeamModelNames[kCarRenderTeams] = {"Rivale_car",  "Makara_car", "Wildon_car",  "Benetti_car",
                                                         "Jadeon_car",  "Saurib_car", "Arrowin_car", "Brakton_car",
                                                         "Prostel_car", "Minar_car",  "Jagara_car"};

void CarModelName(const CarTeamRow& row, char* out, u32 size) {
  std::snprintf(out, size, "%s%d", kCarTeamModelNames[row.mTeam], row.mSecond + 1);
}

void CARRENDER::WorldMatrix(const f32 position[4], const f32 q[4], const f32 offset[4], f32 out[4][4]) {
  // The physics' convention: each row is a body axis in world coordinates.
  const f32 x = q[0], y = q[1], z = q[2], w = q[3];
  const f32 rows[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
                          {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
                          {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out[r][c] = rows[r][c];
    out[r][3] = 0.0f;
  }
  for (int c = 0; c < 3; ++c)
    out[3][c] = position[c] + offset[0] * rows[0][c] + offset[1] * rows[1][c] + offset[2] * rows[2][c];
  out[3][3] = 1.0f;
}

void CARRENDER::Init(const char*) {
  for (const CarTeamRow& row : kCarTeamRows) {
    const s32 car = row.mCar;
    CarModelName(row, mModelNames[car], sizeof mModelNames[car]);
    EngineModel::Load(&mModels[car], mModelNames[car], "gfx/cars/", kCarBodyLayer, 0, 0, false, row.mScale);
    EngineModel::SetLodScale(&mModels[car], kCarRenderLodScale);
  }
  for (Trails& t : gTrails) Trails::Init(&t);
  Reinit();
}

void CARRENDER::Reinit() {
  for (f32& w : mWeights) w = 0.0f;
}

void CARRENDER::Clean() {
  for (EngineModel& m : mModels) EngineModel::Clean(&m);
  for (Trails& t : gTrails) Trails::Clean(&t);
}

void CARRENDER::Update() {
  for (EngineModel& m : mModels) EngineModel::Update(&m);
}

void CARRENDER::StartFrame() {
  for (f32& w : mWeights) w = 0.0f;
}

void CARRENDER::Draw(ScreenPass* pass) {
  if (!pass || pass->mKind == kPassPicture) return;
  BRIDGE_Car* cars = gpBridgeMain ? gpBridgeMain->GetCar() : nullptr;
  if (!cars) return;
  const bool player = pass->mKind & (kPassFullScreen | kPassHalfScreen | kPassQuarterScreen);
  const bool mirror = pass->mKind & (kPassSingleMirror | kPassTwinMirror);
  if (player) {
    const f32 scale = pass->mKind == kPassQuarterScreen ? kCarRenderQuarterLodScale : kCarRenderLodScale;
    for (EngineModel& m : mModels) EngineModel::SetLodScale(&m, scale);
  }
  const f32 offset[4] = {kRowOffset[0], mVerticalOffset, kRowOffset[2], 0.0f};
  mCarsDrawn = 0;
  for (s32 car = 0; car < kCarCount; ++car) {
    if (mirror && car == pass->mCar) continue;
    if (!((mVisibleCars >> car) & 1)) continue;
    CarUpdateData* record = nullptr;
    if (!cars->GetCarRecord(car, &record) || !record) continue;
    EngineModel& model = mModels[car];
    if (!EngineModel::IsValid(&model)) continue;
    f32 world[4][4], toScreen[4][4], toClip[4][4];
    WorldMatrix(record->mPosition, record->mOrientation, offset, world);
    std::memcpy(mWorld[car], world, sizeof(world));
    Multiply(world, pass->mWorldToScreen, toScreen);
    Multiply(world, pass->mWorldToClip, toClip);
    LightSet lights;
    SceneLightingModelLights(pass->mLights, world, &lights);
    if (!EngineModel::DrawCarBody(&model, toScreen, toClip, world, &pass->mView, &lights, 0, kCarBodyAllParts, false,
                                  -1))
      continue;
    ++mCarsDrawn;
    if (player) {
      f32 depth = 0.0f;
      for (int k = 0; k < 3; ++k) depth += (world[3][k] - pass->mView.mPosition[k]) * pass->mView.mForward[k];
      mWeights[car] += kDepthWeightFloor / (depth > kDepthWeightFloor ? depth : kDepthWeightFloor);
    }
  }
  if (pass->mCar >= 0 && pass->mCar < kCarCount) mWeights[pass->mCar] = 1.0f;
}

CARRENDER& TheCarRender() {
  static CARRENDER render;
  return render;
}
