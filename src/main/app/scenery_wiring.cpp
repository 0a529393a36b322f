#include "main/app/scenery_wiring.h"

#include <cmath>
#include <cstring>

#include "ai/ai_queries.h"
#include "anim/driver_puppet.h"
#include "cameras/script_player.h"
#include "physics/physics_game.h"
#include "render/scene/car_render.h"
#include "render/scene/cloud_render.h"
#include "render/scene/lights.h"
#include "render/scene/object_render.h"
#include "render/scene/screen_effects.h"
#include "render/scene/start_light_render.h"

namespace {

PLACEDOBJECT* Marker(s32 board) {
  PlacedObjectTable* t = TheObjectRender().ObjectList();
  if (!t || !t->mpObjects || board < 0 || static_cast<u32>(board) >= t->mCount) return nullptr;
  return &t->mpObjects[board];
}

s32 MarkerCount() {
  const PlacedObjectTable* t = TheObjectRender().GetObjectList();
  return t ? static_cast<s32>(t->mCount) : 0;
}

// The board's base point is its placement's origin; its heading turns +z onto its face.
bool MarkerStanding(s32 board, Vec4* base, f32* heading) {
  const PLACEDOBJECT* o = Marker(board);
  if (!o || !o->mPresent || o->mMoving) return false;
  *base = Vec4{o->mMatrix[3][0], o->mMatrix[3][1], o->mMatrix[3][2], 1.0f};
  *heading = std::atan2(o->mMatrix[2][0], o->mMatrix[2][2]);
  return true;
}

void MarkerSetMoving(s32 board) {
  if (PLACEDOBJECT* o = Marker(board)) o->mMoving = 1;
}

}  // namespace

// Where a board flies from (and is heard from): the centre of its box in the world.
bool PlacedObjectCentre(s32 board, Vec4* position) {
  const PLACEDOBJECT* o = Marker(board);
  if (!o) return false;
  const f32* c = o->mCentre;
  const auto& m = o->mMatrix;
  *position = Vec4{c[0] * m[0][0] + c[1] * m[1][0] + c[2] * m[2][0] + m[3][0],
                   c[0] * m[0][1] + c[1] * m[1][1] + c[2] * m[2][1] + m[3][1],
                   c[0] * m[0][2] + c[1] * m[1][2] + c[2] * m[2][2] + m[3][2], 1.0f};
  return true;
}

namespace {

// State 0 withdraws the board (its present flag), 1 puts it back.
void MarkerSetState(s32 board, s32 state) {
  if (PLACEDOBJECT* o = Marker(board)) o->mPresent = state ? 1u : 0u;
}

}  // namespace

void InstallSceneryPhysicsQueries(PhysicsGameQueries& q) {
  q.mMarkerBoards.mCount = MarkerCount;
  q.mMarkerBoards.mStanding = MarkerStanding;
  q.mMarkerBoards.mSetMoving = MarkerSetMoving;
  q.mPlacedObjectPosition = PlacedObjectCentre;
  q.mSetPlacedObjectState = MarkerSetState;
  q.mResetPlacedObjects = [] { TheObjectRender().Reinit(); };
}

void InstallSceneryRenderQueries() {
  gStartLightLineQueries.mProject = [](const f32 position[4], f32* distance) {
    cAI_TrackPosEntry entry;
    if (!AIProjectToCentreLine(Vec4{position[0], position[1], position[2], 1.0f}, nullptr, entry, 1, 0, 0))
      return false;
    *distance = entry.mDistance;
    return true;
  };
  gStartLightLineQueries.mToWorld = [](f32 distance, f32 out[4]) {
    Vec4 p;
    AITrackToWorld(p, 0, distance, 0.0f);
    out[0] = p.x, out[1] = p.y, out[2] = p.z, out[3] = 1.0f;
  };
  gStartLightLineQueries.mLength = AIGetTrackLength;
}

namespace {

// The lighting override, switched on from the circuit's own sun when a script first sets it.
LightingOverrides& ScriptLighting() {
  LightingOverrides& o = TheLights().mOverrides;
  if (!o.mOn) {
    const f32* sun = TheLights().GetSunDirection();
    for (int i = 0; i < 4; ++i) o.mSunDirection[i] = sun[i];
    o.mOn = true;
  }
  return o;
}

}  // namespace

void InstallScriptEffectLinks() {
  ScriptEffectLinks& l = gScriptEffectLinks;
  l.mScreenTint = [](f32 r, f32 g, f32 b, f32 level) { TheScreenTint().SetColour(r, g, b, level); };
  l.mVisibleCars = [](u32 mask) { TheCarRender().SetVisibleCars(mask); };
  l.mAmbientScale = [](const f32 rgb[3]) {
    LightingOverrides& o = ScriptLighting();
    for (int i = 0; i < 3; ++i) o.mAmbientScale[i] = rgb[i];
  };
  l.mSunScale = [](const f32 rgb[3]) {
    LightingOverrides& o = ScriptLighting();
    for (int i = 0; i < 3; ++i) o.mSunScale[i] = rgb[i];
  };
  l.mSunDirection = [](const f32 d[4]) {
    LightingOverrides& o = ScriptLighting();
    for (int i = 0; i < 4; ++i) o.mSunDirection[i] = d[i];
  };
  l.mSkyTint = [](const f32 rgba[4]) {
    // The tint needs the cloud override, which keeps the sky's present cover and drift.
    CloudOverrides& o = TheCloudRender().mOverrides;
    if (!o.mOn) {
      o.mCloudCover = TheCloudRender().mCloudCover;
      o.mClockFactor = 1.0f;
      o.mOn = true;
    }
    for (int i = 0; i < 4; ++i) o.mColour[i] = rgba[i];
  };
  l.mOverridesOff = [] {
    TheLights().mOverrides = LightingOverrides{};
    TheCloudRender().mOverrides = CloudOverrides{};
  };
  // The time lapse: the sky's cloud cover and scroll clock, the light level, and the circuit's
  // own lighting put back at its end (the lighting override keeps the circuit's sun).
  l.mCloudOverride = [](f32 cover, f32 rate) {
    CloudOverrides& o = TheCloudRender().mOverrides;
    o.mOn = true;
    o.mCloudCover = cover;
    o.mClockFactor = rate;
  };
  l.mLightLevel = [](f32 level) { TheLights().mOverrides.mLightLevel = level; };
  l.mCircuitSun = [](f32 direction[4]) {
    if (!TheLights().Loaded()) return false;
    for (int i = 0; i < 4; ++i) direction[i] = TheLights().mBase.mDirections[0][i];
    return true;
  };
  l.mRestoreLighting = [] {
    LightingOverrides& o = TheLights().mOverrides;
    const bool on = o.mOn;
    o = LightingOverrides{};
    o.mOn = on;
    for (int i = 0; i < 4; ++i) o.mSunDirection[i] = TheLights().mBase.mDirections[0][i];
    TheCloudRender().mOverrides = CloudOverrides{};
  };
  l.mHelmetPlacement = [](const Mat4* m) {
    f32 rows[4][4];
    for (int r = 0; m && r < 4; ++r) {
      const f32 row[4] = {m->r[r].x, m->r[r].y, m->r[r].z, m->r[r].w};
      std::memcpy(rows[r], row, sizeof row);
    }
    TheDriverPuppet().SetHelmetPlacement(gScriptShared.mCurrentCar, m ? rows : nullptr);
  };
  // The grid frame of the camera scripts: the start-light camera's matrix once it is built.
  gScriptPlayerQueries.mGridFrame = [](Mat4* out) {
    const STARTLIGHTRENDER& s = TheStartLightRender();
    if (!s.mCameraBuilt) return false;
    for (int r = 0; r < 4; ++r)
      out->r[r] = V4(s.mCameraMatrix[r][0], s.mCameraMatrix[r][1], s.mCameraMatrix[r][2], s.mCameraMatrix[r][3]);
    return true;
  };
}
