/*
 * Connects the scene's renderers to the render world. InstallSceneRenderModules puts each module
 * in its slot and fills the function tables through which models, scenery and tyre marks reach the
 * track index, the circuit and the lights. After that the world drives the modules: the Draw
 * overloads here pick out the render calls a module cares about and pass them on to its own
 * drawing, while small wrapper classes give the tint, the blur and the ground colours the module
 * interface they need.
 */
#include "render/scene/scene_modules.h"

#include <cstring>

#include "core/kernel.h"
#include "render/engine/model.h"
#include "render/engine/render_root.h"
#include "render/engine/render_view.h"
#include "render/engine/scene.h"
#include "render/engine/screen_render.h"
#include "render/scene/barrier_render.h"
#include "render/scene/car_render.h"
#include "render/scene/cloud_render.h"
#include "render/scene/crowd_render.h"
#include "render/scene/decal_render.h"
#include "render/scene/fade_render.h"
#include "render/scene/flare_render.h"
#include "render/scene/glow_tag_render.h"
#include "render/scene/lights.h"
#include "render/scene/object_render.h"
#include "render/scene/particle_render.h"
#include "render/scene/pass_state.h"
#include "render/scene/scenery_links.h"
#include "render/scene/screen_effects.h"
#include "render/scene/shadow_render.h"
#include "render/scene/small_modules.h"
#include "render/scene/start_light_render.h"
#include "render/scene/track_index.h"
#include "render/scene/track_render.h"
#include "render/scene/tree_render.h"
#include "render/scene/tyre_marks.h"
#include "render/scene/wet_track_render.h"
#include "render/scene/wheel_render.h"

// Each pass takes a copy of this frame's working lights.
void LIGHTS::Draw(RenderCall call, ScreenPass* pass, ScreenPassList*) {
  if (call == RenderCall::kPassSetUp && pass) pass->mLights = Working();
}

// The per-view update with the first pass, the draw with every pass.
void CLOUDRENDER::Draw(RenderCall call, ScreenPass* pass, ScreenPassList*) {
  if (call == RenderCall::kCloudFirst) UpdateView(pass);
  if (call == RenderCall::kCloudSecond) Draw(pass);
}

void GLOWTAGRENDER::Draw(RenderCall call, ScreenPass* pass, ScreenPassList* list) {
  if (call == RenderCall::kPassEffects) Draw(pass, ScenePassPlayer(pass, list));
}

void FLARERENDER::Draw(RenderCall call, ScreenPass* pass, ScreenPassList* list) {
  // Both flare calls share one body: the first passes 0 and the second 1, so the module can tell
  // the two stages of the same pass apart, with the render task's clock as the time.
  if (call != RenderCall::kFlareFirst && call != RenderCall::kFlareSecond) return;
  Draw(pass, ScenePassPlayer(pass, list), call == RenderCall::kFlareFirst ? 0 : 1, Kernel::GetTime(kKernelTaskRender));
}

namespace {

// The tint and the blur are packets the frame builder sends at the screen-effects layer: the
// tint's start-up hands both to the scene.
class ScreenTintModule final : public RenderModule {
 public:
  const char* ModuleName() const override { return "SCREENTINT"; }
  // The blur's packet is hooked up here too, so this Init gives both effects their draw entry. The
  // lambdas capture nothing and fetch the singletons at each call.
  void Init(const char*) override {
    TheScreenTint().Init();
    SceneState& s = Scene::State();
    s.mScreenEffectsLayer = kScreenEffectsLayer;
    s.mpScreenTint = [](u32* qwords) { return TheScreenTint().Draw(qwords); };
    s.mpBlurRender = [](u32* qwords) { return TheBlurRender().Draw(qwords); };
  }
  void Reinit() override { TheScreenTint().Reinit(); }
  void Clean() override { TheScreenTint().Clean(); }
};

// The blur's update takes the published view's field of view and focus first.
class BlurModule final : public RenderModule {
 public:
  const char* ModuleName() const override { return "BLURRENDER"; }
  void Init(const char*) override { TheBlurRender().Init(); }
  void Reinit() override { TheBlurRender().Reinit(); }
  void Clean() override { TheBlurRender().Clean(); }
  // The view's values go in before TheBlurRender().Update(), which computes its layer distances
  // from them; set afterwards they would lag a frame behind.
  void Update() override {
    TheBlurRender().mFieldOfView = gRenderViewsPublished.mFieldOfView;
    // A zero or negative focus distance counts as no focus: the default then keeps its last
    // positive value.
    if (gRenderViewsPublished.mFocusDistance > 0.0f)
      TheBlurRender().mDefaultFocus = gRenderViewsPublished.mFocusDistance;
    TheBlurRender().Update();
  }
};

class GroundColoursModule final : public RenderModule {
 public:
  const char* ModuleName() const override { return "SetGrassAndGravelColours"; }
  // The colours are set at start-up; the module overrides nothing else, so the frame and clean-up
  // calls fall to the base class.
  void Init(const char*) override { SetGrassAndGravelColours(); }
};

ScreenTintModule gScreenTintModule;
BlurModule gBlurModule;
GroundColoursModule gGroundColoursModule;
// Two slots take modules that are given nothing but a name here.
NamedRenderModule gInactiveRender{"INACTIVERENDER"};
NamedRenderModule gEmptyRender{"EMPTYRENDER"};

}  // namespace

// Only addresses are handed over, so the module objects have to stay alive as long as the world
// uses them. The tables filled after the registrations are globals: a second call writes the same
// entries again.
void InstallSceneRenderModules(RENDERWORLD* world) {
  using Id = RenderModuleId;
  world->Register(Id::kLights, &TheLights());
  world->Register(Id::kCloudRender, &TheCloudRender());
  world->Register(Id::kCarRender, &TheCarRender());
  world->Register(Id::kCrowdRender, &TheCrowdRender());
  world->Register(Id::kDecalRender, &TheDecalRender());
  world->Register(Id::kHeliRender, &TheHeliRender());
  // The two tyre-mark kinds are members of the car renderer, each in its own module slot.
  world->Register(Id::kGravelMarkRender, &TheCarRender().mGravelMarks);
  world->Register(Id::kSkidMarkRender, &TheCarRender().mSkidMarks);
  world->Register(Id::kWheelRender, &TheWheelRender());
  world->Register(Id::kSuspensionRender, &TheSuspensionRender());
  world->Register(Id::kParticleRender, &TheParticleRender());
  world->Register(Id::kInactiveRender, &gInactiveRender);
  world->Register(Id::kWetTrackRender, &TheWetTrackRender());
  world->Register(Id::kRainRender, &TheRainRender());
  world->Register(Id::kHeatHazeRender, &TheHeatHaze());
  world->Register(Id::kScreenTint, &gScreenTintModule);
  world->Register(Id::kBlurRender, &gBlurModule);
  world->Register(Id::kFadeRender, &TheFadeRender());
  world->Register(Id::kGlowTagRender, &gGlowTagRender);
  world->Register(Id::kFlareRender, &TheFlareRender());
  world->Register(Id::kGroundColours, &gGroundColoursModule);
  world->Register(Id::kAnimModuleLoader, &TheAnimModuleLoader());
  world->Register(Id::kPlainFxRender, &ThePlainFxRender());
  world->Register(Id::kEmptyRender, &gEmptyRender);
  world->Register(Id::kTrackIndex, &TheTrackIndex());
  world->Register(Id::kTrackRender, &TheTrackRender());
  world->Register(Id::kObjectRender, &TheObjectRender());
  world->Register(Id::kTreeRender, &TheTreeRender());
  world->Register(Id::kBarrierRender, &TheBarrierRender());
  world->Register(Id::kShadowRender, &TheShadowRender());
  world->Register(Id::kStartLightRender, &TheStartLightRender());

  gRenderWorldQueries.mVisibleCells = SceneVisibleCells;
  // The crowds, decals and tyre marks take their cells from the circuit's index; crowds and decals
  // draw onto the circuit.
  gSceneryLinks.GetBoxMask = [](const f32 min[4], const f32 max[4]) { return TheTrackIndex().GetBoxMask(min, max); };
  // Without a usable index a mark lies in every cell, so it is still drawn.
  TYREMARK::gTyreMarkQueries.mBoxMask = [](const f32 min[4], const f32 max[4]) {
    // ~0 sets all 64 bits, so the mark meets whatever cells a view shows. The crowd and decal
    // links have no such fallback: they hand on what the index answers.
    return TheTrackIndex().Usable() ? TheTrackIndex().GetBoxMask(min, max) : ~u64{0};
  };
  gSceneryLinks.GetTransformedBoxMask = [](const f32 min[4], const f32 max[4], const f32 matrix[4][4]) {
    return TheTrackIndex().GetTransformedBoxMask(min, max, matrix);
  };
  gSceneryLinks.MakeProjector = SHADOWRENDER::MakeProjector;
  // The mask limits the second drawing to the circuit parts in those cells, so a decal's cost
  // follows the ground it covers and not the whole circuit.
  gSceneryLinks.DrawProjected = [](ScreenPass* pass, u64 mask, s16 material, const f32 projector[4][4]) {
    TheTrackRender().DrawInMaterial(pass, mask, material, projector, -1);
  };

  // Asked at each call and not stored at install time: the published lights can still be null here
  // and appear later.
  gModelLightingHooks.mReady = [] { return gpPublishedLights != nullptr; };
}
