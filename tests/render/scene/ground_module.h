// A flat textured ground for the scene tests: a checker of 5 m tiles on y = 0 around the origin,
// drawn by the track's member of the render world with each pass's world-to-screen matrix.
#pragma once

#include <cstring>

#include "platform/ee/arena.h"
#include "render/engine/material.h"
#include "render/engine/primitive_packet.h"
#include "render/engine/render_root.h"
#include "render/engine/scene.h"
#include "render/engine/screen_render.h"
#include "render/engine/texture.h"
#include "render/scene/track_render.h"

namespace scenetest {

constexpr u32 kGroundSize = 32;
constexpr f32 kGroundHalf = 60.0f, kGroundTile = 5.0f;
constexpr u32 kGroundLight = 0x70A070, kGroundDark = 0x305030;

inline s16 gGroundMaterial = -1;
inline u32* gGroundPixels = nullptr;

// The ground: a checker of 5 m tiles on y = 0, drawn with the pass's world-to-screen matrix.
inline void DrawGround(RenderCall call, ScreenPass* pass, ScreenPassList*) {
  if (call != RenderCall::kScenery || !pass) return;
  u64* state = Scene::Reserve(64);
  if (!state) return;
  std::memcpy(state, pass->mWorldToScreen, 64);
  PrimitivePacket p;
  PrimitivePacket::Begin(&p, kPrimPosFloat | kPrimTextured | kPrimUvFloat, 0);
  for (f32 z = -kGroundHalf; z < kGroundHalf; z += kGroundTile)
    for (f32 x = -kGroundHalf; x < kGroundHalf; x += kGroundTile) {
      PrimVertex v[4] = {};
      const f32 xs[4] = {x, x + kGroundTile, x + kGroundTile, x}, zs[4] = {z, z, z + kGroundTile, z + kGroundTile};
      for (int i = 0; i < 4; ++i) {
        v[i].pos.f[0] = xs[i];
        v[i].pos.f[2] = zs[i];
        v[i].uv.f[0] = (xs[i] - x) / kGroundTile;
        v[i].uv.f[1] = (zs[i] - z) / kGroundTile;
      }
      PrimitivePacket::AddQuad(&p, &v[0], &v[1], &v[2], &v[3]);
    }
  Scene::SubmitWithState(gGroundMaterial, PrimitivePacket::End(&p), state, 0x1FC20);
}

inline void InitGround(const char*) {
  gGroundPixels = static_cast<u32*>(ee::ArenaAlloc(kGroundSize * kGroundSize * 4, 16));
  for (u32 y = 0; y < kGroundSize; ++y)
    for (u32 x = 0; x < kGroundSize; ++x)
      gGroundPixels[y * kGroundSize + x] = 0xFF000000u | (((x < 16) == (y < 16)) ? kGroundLight : kGroundDark);
  EngineTexture* t = EngineTextureManager::CreateFromPixels("ground", kGroundSize, kGroundSize, gGroundPixels, nullptr,
                                                            tex_psm::k32, 0);
  gGroundMaterial = EngineMaterialManager::Create(t, 5, 0);
  EngineMaterialManager::SetWrap(gGroundMaterial, 3);
  EngineMaterialManager::SetFilter(gGroundMaterial, 0);
}

// The track's slot with the ground's start-up and draw; the rest is the track renderer's.
class GroundModule final : public RenderModule {
 public:
  const char* ModuleName() const override { return "TRACKRENDER"; }
  void Init(const char* folder) override { InitGround(folder); }
  void Reinit() override { TheTrackRender().Reinit(); }
  void Clean() override { TheTrackRender().Clean(); }
  void Update() override { TheTrackRender().Update(); }
  void Draw(RenderCall call, ScreenPass* pass, ScreenPassList* list) override { DrawGround(call, pass, list); }
};

// Puts the ground in the track's place of a render world (before RenderInit).
inline void InstallGround(RENDERWORLD& world) {
  static GroundModule ground;
  world.Register(RenderModuleId::kTrackRender, &ground);
}
inline void FreeGround() {
  if (gGroundPixels) ee::ArenaFree(gGroundPixels);
  gGroundPixels = nullptr;
}

}  // namespace scenetest
