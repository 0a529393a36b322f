// PARTICLERENDER: the particles of the bridge's per-type tables, each placed in closed form from
// its birth record at the render-time race clock and drawn as camera-facing sprites (tumbling
// chunks for debris), one primitive packet per type and pass. A record past its death time is
// freed from its table by the first pass that meets it.
//
// INACTIVERENDER keeps its place in the module orders and does nothing.
//
// One static object; main thread only.
#pragma once

#include "platform/ee/types.h"
#include "render/engine/render_root.h"
#include "render/scene/particle_manager.h"

struct ScreenPass;
struct BridgeParticleTable;
class CHeap;

constexpr s32 kParticleRotationEntries = 512;
constexpr s32 kParticleLayer = 47;
constexpr u32 kParticleVuOptions = 0x1FC20;
constexpr s32 kParticleFireRamp = 256;
constexpr s32 kParticleDebrisShapes = 8;
constexpr s32 kParticleDebrisColumns = 23;

// The rotation table entry of `turns` turns: int(turns x 512) taken modulo 512 into 0..511, so a
// negative spin turns the other way instead of indexing before the table.
s32 ParticleRotationIndex(f32 turns);

// A particle's position at age t from its record (types other than kParticleFollowSmoke).
void ParticlePosition(const ParticleXRecord& p, f32 t, f32 out[3]);
// Its sprite half-size at age t (0 for the fixed-size types).
f32 ParticleHalfSize(const ParticleXRecord& p, f32 t);
// Its alpha at render time `now` (the fade from `maximum` to 0 between fade and death).
u32 ParticleFadeAlpha(const ParticleXRecord& p, f32 now, u32 maximum);

class PARTICLERENDER : public RenderModule {
 public:
  const char* ModuleName() const override { return "PARTICLERENDER"; }
  void Init(const char*) override { Init(); }
  void Draw(RenderCall call, ScreenPass* pass, ScreenPassList*) override {
    if (call == RenderCall::kPassEffects) Draw(pass);
  }
  void Init();
  void Reinit() override {}
  void Clean() override;
  void Draw(ScreenPass* pass);

  s16 mMaterials[kParticleTypeCount];
  f32 (*mpRotation)[2] = nullptr;  // kParticleRotationEntries (cos, sin), from RenderHeap
  CHeap* mpHeap = nullptr;
  f32 mCorners[kParticleTypeCount][4][4] = {};
  u32 mFireRamp[kParticleFireRamp] = {};
  f32 mDebrisColumns[kParticleDebrisColumns][2] = {};
  s32 mDrawn = 0;  // particles drawn by the last pass (statistics)
  s32 mFreed = 0;  // records freed since Init

 private:
  void DrawType(ScreenPass* pass, s32 type, BridgeParticleTable& table, f32 now);
};

PARTICLERENDER& TheParticleRender();
