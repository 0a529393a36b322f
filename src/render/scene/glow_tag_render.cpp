/*
 * Makes one material per tag texture and, for each pass, submits a textured square turned to the
 * camera at the bridge position of each tagged car. Init builds the materials and ends in Reinit,
 * which empties the slots. The draw takes the tag number from a slot and writes the car's position
 * back into it, and the squares of one pass share a single scene state block.
 */
#include "render/scene/glow_tag_render.h"

#include "bridge/bridge_main.h"
#include "render/engine/material.h"
#include "render/engine/primitive_packet.h"
#include "render/engine/scene.h"
#include "render/engine/screen_render.h"
#include "render/engine/texture.h"
#include "render/scene/pass_state.h"
#include "render/scene/scenery_links.h"

GLOWTAGRENDER gGlowTagRender;

const char* const kGlowTagTextures[kGlowTagCount] = {"glowtagP1", "glowtagP2", "glowtagP3", "glowtagP4", "glowtagTM"};

namespace {
// ITOP: the square may pass the screen's edge; every mip level.
constexpr u32 kGlowTagVuOptions = 0x1FC20;
}  // namespace

void GLOWTAGRENDER::Init() {
  EngineTextureManager::SetFolder("gfx/glowtag/");
  for (int i = 0; i < kGlowTagCount; ++i) {
    EngineTexture* t = EngineTextureManager::Load(kGlowTagTextures[i], kGlowTagTextureFlags);
    // A failed load yields the null texture; the -1 makes the draw pass over this tag while the
    // others still work.
    if (t == EngineTextureManager::NullTexture()) {
      mMaterials[i] = -1;
      continue;
    }
    const s16 m = EngineMaterialManager::Create(t, kGlowTagLayer, 0);
    EngineMaterialManager::SetBlendMode(m, 3);
    EngineMaterialManager::SetAlphaTest(m, 1);
    EngineMaterialManager::SetZTestMethod(m, 2);
    mMaterials[i] = m;
  }
  // The folder is a setting of the texture manager that outlasts this call, so it goes back to the
  // general one for later loads.
  EngineTextureManager::SetFolder("gfx/");
  Reinit();
}

void GLOWTAGRENDER::Reinit() {
  for (GlowTag& t : mTags) t = GlowTag{};
}

void GLOWTAGRENDER::Draw(const ScreenPass* pass, s32 player) {
  mDrawn = 0;
  if (!mOn || !pass) return;
  BRIDGE_Car* cars = gpBridgeMain ? gpBridgeMain->GetCar() : nullptr;
  if (!cars) return;
  const void* state = nullptr;
  for (s32 car = 0; car < kCarCount; ++car) {
    GlowTag& tag = mTags[car];
    if (tag.mColour < 0 || tag.mColour >= kGlowTagCount) continue;
    // With player -1 no car is left out.
    if (player >= 0 && SceneryPlayerIndexOfCar(car) == player) continue;
    const s16 material = mMaterials[tag.mColour];
    CarUpdateData* record = nullptr;
    if (!cars->GetCarRecord(car, &record) || !record) continue;
    // Stored before the material test, so a slot whose texture is missing still follows its car.
    for (int k = 0; k < 3; ++k) tag.mPosition[k] = record->mPosition[k];
    if (material < 0) continue;
    // Fetched at the first square, so a pass without tags asks for no state block.
    if (!state) state = SceneStateBlock(pass->mWorldToScreen);
    if (!state) return;
    // A square facing the camera: the view's right and up axes.
    const f32* r = pass->mView.mRight;
    const f32* u = pass->mView.mUp;
    const f32 corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    PrimVertex v[4] = {};
    for (int i = 0; i < 4; ++i) {
      // Corner 0 is (-1, -1): 3 units left of and 3 below the car's position, which makes the
      // square 6 units wide.
      for (int k = 0; k < 3; ++k)
        v[i].pos.f[k] = tag.mPosition[k] + kGlowTagHalfSize * (corners[i][0] * r[k] + corners[i][1] * u[k]);
      v[i].pos.f[3] = 1.0f;
      v[i].uv.f[0] = corners[i][0] > 0 ? 1.0f : 0.0f;
      // The texture's v runs downwards, so the upper corners get 0 and the lower ones 1.
      v[i].uv.f[1] = corners[i][1] > 0 ? 0.0f : 1.0f;
      v[i].colour = 0x80808080u;
    }
    PrimitivePacket p;
    PrimitivePacket::Begin(&p, kPrimPosFloat | kPrimColour32 | kPrimTextured | kPrimUvFloat, 0);
    PrimitivePacket::AddQuad(&p, &v[0], &v[1], &v[2], &v[3]);
    Scene::SubmitWithState(material, PrimitivePacket::End(&p), state, kGlowTagVuOptions);
    ++mDrawn;
  }
}
