/*
 * Keeps decals from challenge messages and projects them onto the circuit, and draws a body and
 * rotor at each helicopter position the bridge returns. The message handler just copies payloads
 * into a fixed array; Draw works out each decal's frame and box anew in every pass, gets a mask of
 * the scenery the box meets and passes it to the projected draw. Init has to come before Draw,
 * because until then the material slots hold -1 and decals are skipped. The helicopter half shares
 * no state with the decals.
 */
#include "render/scene/decal_render.h"

#include <cmath>
#include <cstring>

#include "bridge/bridge_main.h"
#include "core/debug_output.h"
#include "core/messages.h"
#include "render/engine/light_set.h"
#include "render/engine/material.h"
#include "render/engine/render_view.h"
#include "render/engine/screen_render.h"
#include "render/engine/texture.h"
#include "render/scene/car_render.h"
#include "render/scene/scenery_links.h"

const char kTooManyDecals[] = "+-=#=-+-=#=-+-=#=-+ TOO MANY DECALS REQESTED IN CHALLENGE MODE +-=#=-+-=#=-+-=#=-+\n";

namespace {

// The kind is the index into the material slots, so slots 2 to 6, which no row here fills, stay at
// -1.
constexpr struct {
  DecalKind kind;
  const char* texture;
} kDecalTextures[] = {{kDecalStartLine, "StartLine"}, {kDecalFinishLine, "FinishLine"}, {kDecalPitLine, "PitLine"}};
constexpr u32 kDecalBlendMode = 3, kDecalZTestMethod = 2;

f32 Length(const f32 v[4]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Row-vector order: the product applies a first, then b. The output must not be one of the inputs,
// as it is written while they are still being read.
void Multiply(const f32 a[4][4], const f32 b[4][4], f32 out[4][4]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
}

}  // namespace

void ChallengeDecalHandler::Handle(void* record) {
  DECALRENDER& r = *mpOwner;
  if (!record) return;
  // A full list refuses the newcomer and keeps what it holds; Reinit makes room again.
  if (r.mCount >= kMaxDecals) {
    DebugPrintf("%s", kTooManyDecals);
    return;
  }
  std::memcpy(&r.mDecals[r.mCount++], record, sizeof(ChallengeDecal));
}

void DECALRENDER::Init() {
  // The flag stops a second Init without a Clean between from chaining the same handler twice.
  if (!mChained) gpMessageChains->ChainHandler(CHALLENGE_DECAL_ISSUED, &mHandler);
  mChained = true;
  for (s16& m : mMaterials) m = -1;
  EngineTextureManager::SetFolder("gfx/decals/");
  for (const auto& t : kDecalTextures) {
    EngineTexture* texture = EngineTextureManager::Load(t.texture, kDecalTextureFlags);
    const s16 m = EngineMaterialManager::Create(texture, kDecalLayer, 0);
    EngineMaterialManager::SetBlendMode(m, kDecalBlendMode);
    EngineMaterialManager::SetZWrite(m, 0);
    EngineMaterialManager::SetZTestMethod(m, kDecalZTestMethod);
    mMaterials[t.kind] = m;
  }
  // The folder setting outlives this call, so it is put back for later loads.
  EngineTextureManager::SetFolder("gfx/");
  Reinit();
}

void DECALRENDER::Clean() {
  if (mChained) gpMessageChains->UnchainHandler(CHALLENGE_DECAL_ISSUED, &mHandler);
  mChained = false;
}

// Orthogonalises the two axes on the ground. For along (3, 0, 4) and across (5, 0, 0), along
// becomes (0.6, 0, 0.8), dot is 3, and across less its share is (3.2, 0, -2.4), which normalises
// to (0.8, 0, -0.6). The half lengths, here 5 and 5, are taken before flattening, so a sloping
// axis keeps its full length.
bool DECALRENDER::Frame(const ChallengeDecal& d, f32 frame[4][4], f32 min[4], f32 max[4]) {
  // Flattened onto the ground plane so the frame is orthonormal with the vertical.
  f32 along[3] = {d.mAlong[0], 0.0f, d.mAlong[2]}, across[3] = {d.mAcross[0], 0.0f, d.mAcross[2]};
  const f32 halfAlong = Length(d.mAlong), halfAcross = Length(d.mAcross);
  const f32 la = std::sqrt(along[0] * along[0] + along[2] * along[2]);
  // A vertical first axis has no ground length and is refused here, before the division; parallel
  // axes are refused by the later test.
  if (la <= 0.0f || halfAlong <= 0.0f || halfAcross <= 0.0f) return false;
  for (f32& v : along) v /= la;
  // Across: the second axis with its part along the first taken out.
  const f32 dot = across[0] * along[0] + across[2] * along[2];
  for (int k = 0; k < 3; ++k) across[k] -= dot * along[k];
  const f32 lc = std::sqrt(across[0] * across[0] + across[2] * across[2]);
  if (lc <= 0.0f) return false;
  for (f32& v : across) v /= lc;
  const f32 up[3] = {0.0f, 1.0f, 0.0f};
  for (int k = 0; k < 3; ++k) {
    frame[0][k] = along[k];
    frame[1][k] = up[k];
    frame[2][k] = across[k];
    frame[3][k] = d.mCentre[k] + up[k] * kDecalRaise;
  }
  frame[0][3] = frame[1][3] = frame[2][3] = 0.0f;
  frame[3][3] = 1.0f;
  // With the raise of 1 and half height of 2, a decal centred at y = 10 gets a box from y = 9 to y
  // = 13.
  const f32 half[4] = {halfAlong, kDecalHalfHeight, halfAcross, 0.0f};
  for (int k = 0; k < 4; ++k) {
    max[k] = half[k];
    min[k] = -half[k];
  }
  min[3] = max[3] = 1.0f;
  return true;
}

void DECALRENDER::Draw(ScreenPass* pass) {
  mDrawn = 0;
  if (!pass) return;
  for (s32 i = 0; i < mCount; ++i) {
    const ChallengeDecal& d = mDecals[i];
    // The kind comes straight from the message, so its range is checked before it is used as an
    // index.
    const s16 material = d.mKind >= 0 && d.mKind < kDecalKindSlots ? mMaterials[d.mKind] : -1;
    // A kind without a texture of its own shows nothing.
    if (material < 0) continue;
    f32 frame[4][4], min[4], max[4];
    if (!Frame(d, frame, min, max)) continue;
    const u64 mask = SceneryTransformedBoxMask(min, max, frame);
    if (!mask || !gSceneryLinks.MakeProjector || !gSceneryLinks.DrawProjected) continue;
    // The projector maps the box's horizontal extent to the texture, looking straight down.
    const f32 extent[4] = {max[0], max[1], max[2], 0.0f};
    const f32 down[4] = {0.0f, -1.0f, 0.0f, 0.0f};
    f32 projector[4][4];
    gSceneryLinks.MakeProjector(frame, extent, down, projector);
    gSceneryLinks.DrawProjected(pass, mask, material, projector);
    ++mDrawn;
  }
}

DECALRENDER& TheDecalRender() {
  static DECALRENDER render;
  return render;
}

// ---------------------------------------------------------------------------------------------

void HELIRENDER::Init() {
  EngineModel::Load(&mBody, "GEN_pelo_heli", "gfx/cars/", kHeliLayer, 0, 0, false, 1.0f);
  EngineModel::Load(&mRotor, "GEN_pelo_rotor", "gfx/cars/", kHeliLayer, 0, 0, false, 1.0f);
  Reinit();
}

void HELIRENDER::Reinit() {
  EngineModel::Reinit(&mBody);
  EngineModel::Reinit(&mRotor);
}

void HELIRENDER::Update() {
  EngineModel::Update(&mBody);
  EngineModel::Update(&mRotor);
}

void HELIRENDER::Clean() {
  EngineModel::Clean(&mBody);
  EngineModel::Clean(&mRotor);
}

void HELIRENDER::Draw(ScreenPass* pass) {
  mDrawn = 0;
  if (!mEnable || !pass || !gpBridgeMain || !gpBridgeMain->mpChopper) return;
  if (!EngineModel::IsValid(&mBody)) return;
  BridgeRaceTimeRecord* time = nullptr;
  const f32 now = gpBridgeMain->mpRaceTime && gpBridgeMain->mpRaceTime->GetRaceTime(&time) && time ? time->mTime : 0.0f;
  // The angle follows from the race time alone, so all the rotors share it. At 1.05 s the rotor
  // has made 5.25 turns; dropping the whole turns leaves 0.25, or about 1.571 radians.
  const f32 turn = now * kHeliRotorTurnsPerSecond;
  const f32 angle = (turn - std::floor(turn)) * 6.2831853f;
  const f32 c = std::cos(angle), s = std::sin(angle);
  // The rotor about its hub's vertical, in the body's space.
  const f32 rotor[4][4] = {{c, 0.0f, -s, 0.0f},
                           {0.0f, 1.0f, 0.0f, 0.0f},
                           {s, 0.0f, c, 0.0f},
                           {kHeliRotorHub[0], kHeliRotorHub[1], kHeliRotorHub[2], 1.0f}};
  const f32 noOffset[4] = {};
  for (s32 h = 0; h < kHeliCount; ++h) {
    BRIDGE_Chopper::Output* out = nullptr;
    if (!gpBridgeMain->mpChopper->GetChopper(h, &out) || !out) continue;
    f32 world[4][4], toScreen[4][4], toClip[4][4];
    CARRENDER::WorldMatrix(out->mPosition, out->mOrientation, noOffset, world);
    Multiply(world, pass->mWorldToScreen, toScreen);
    Multiply(world, pass->mWorldToClip, toClip);
    LightSet lights;
    SceneLightingModelLights(pass->mLights, world, &lights);
    // A body that is not drawn takes its rotor with it and is not counted; the other helicopters
    // still get their turn.
    if (!EngineModel::DrawLod(&mBody, toScreen, toClip, world, &pass->mView, &lights, 0)) continue;
    ++mDrawn;
    if (!EngineModel::IsValid(&mRotor)) continue;
    f32 rotorWorld[4][4];
    // The spin comes first, in body space, then the body's placement. Swapping the two would swing
    // the rotor about the world's origin instead of its hub.
    Multiply(rotor, world, rotorWorld);
    Multiply(rotorWorld, pass->mWorldToScreen, toScreen);
    Multiply(rotorWorld, pass->mWorldToClip, toClip);
    EngineModel::DrawLod(&mRotor, toScreen, toClip, rotorWorld, &pass->mView, &lights, 0);
  }
}

HELIRENDER& TheHeliRender() {
  static HELIRENDER render;
  return render;
}
