#include "render/scene/scene_modules.h"

#include <cstring>
#include <initializer_list>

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

void InstallSceneRenderModules(RENDERWORLD* world) {
  RenderModule& lights = world->Module(RenderModuleId::kLights);
  lights.mpName = "LIGHTS";
  lights.mInit = [](const char*) { TheLights().Init(); };
  lights.mReinit = [] { TheLights().Reinit(); };
  lights.mClean = [] { TheLights().Clean(); };
  lights.mUpdate = [] { TheLights().Update(); };
  // Each pass takes a copy of this frame's working lights.
  lights.mDraw = [](RenderCall call, ScreenPass* pass, ScreenPassList*) {
    if (call == RenderCall::kPassSetUp && pass) pass->mLights = TheLights().Working();
  };

  RenderModule& clouds = world->Module(RenderModuleId::kCloudRender);
  clouds.mpName = "CLOUDRENDER";
  clouds.mInit = [](const char*) { TheCloudRender().Init(); };
  clouds.mReinit = [] { TheCloudRender().Reinit(); };
  clouds.mClean = [] { TheCloudRender().Clean(); };
  // The per-view update with the first pass, the draw with every pass.
  clouds.mDraw = [](RenderCall call, ScreenPass* pass, ScreenPassList*) {
    if (call == RenderCall::kCloudFirst) TheCloudRender().UpdateView(pass);
    if (call == RenderCall::kCloudSecond) TheCloudRender().Draw(pass);
  };

  RenderModule& cars = world->Module(RenderModuleId::kCarRender);
  cars.mpName = "CARRENDER";
  cars.mInit = [](const char* folder) { TheCarRender().Init(folder); };
  cars.mReinit = [] { TheCarRender().Reinit(); };
  cars.mClean = [] { TheCarRender().Clean(); };
  cars.mUpdate = [] { TheCarRender().Update(); };
  cars.mDraw = [](RenderCall call, ScreenPass* pass, ScreenPassList*) {
    if (call == RenderCall::kFrameStart) TheCarRender().StartFrame();
    if (call == RenderCall::kCars) TheCarRender().Draw(pass);
  };

  RenderModule& crowds = world->Module(RenderModuleId::kCrowdRender);
  crowds.mpName = "CROWDRENDER";
  crowds.mInit = [](const char*) { TheCrowdRender().Init(); };
  crowds.mReinit = [] { TheCrowdRender().Reinit(); };
  crowds.mClean = [] { TheCrowdRender().Clean(); };
  crowds.mDraw = [](RenderCall call, ScreenPass* pass, ScreenPassList*) {
    if (call == RenderCall::kCars) TheCrowdRender().Draw(pass);
  };

  RenderModule& decals = world->Module(RenderModuleId::kDecalRender);
  decals.mpName = "DECALRENDER";
  decals.mInit = [](const char*) { TheDecalRender().Init(); };
  decals.mReinit = [] { TheDecalRender().Reinit(); };
  decals.mClean = [] { TheDecalRender().Clean(); };
  decals.mDraw = [](RenderCall call, ScreenPass* pass, ScreenPassList*) {
    if (call == RenderCall::kPassEffects) TheDecalRender().Draw(pass);
  };

  RenderModule& heli = world->Module(RenderModuleId::kHeliRender);
  heli.mpName = "HELIRENDER";
  heli.mInit = [](const char*) { TheHeliRender().Init(); };
  heli.mReinit = [] { TheHeliRender().Reinit(); };
  heli.mClean = [] { TheHeliRender().Clean(); };
  heli.mUpdate = [] { TheHeliRender().Update(); };
  heli.mDraw = [](RenderCall call, ScreenPass* pass, ScreenPassList*) {
    if (call == RenderCall::kPassEffects) TheHeliRender().Draw(pass);
  };

  // The two tyre-mark kinds are members of the car renderer, each in its own module slot.
  RenderModule& gravel = world->Module(RenderModuleId::kGravelMarkRender);
  gravel.mpName = "TYREMARK::cGRAVELMARKRENDER";
  gravel.mInit = [](const char*) { TheCarRender().mGravelMarks.Init(); };
  gravel.mReinit = [] { TheCarRender().mGravelMarks.Reinit(); };
  gravel.mClean = [] { TheCarRender().mGravelMarks.Clean(); };
  gravel.mDraw = [](RenderCall call, ScreenPass* pass, ScreenPassList*) {
    if (call == RenderCall::kCars) TheCarRender().mGravelMarks.Draw(pass);
  };
  RenderModule& skid = world->Module(RenderModuleId::kSkidMarkRender);
  skid.mpName = "TYREMARK::cSKIDMARKRENDER";
  skid.mInit = [](const char*) { TheCarRender().mSkidMarks.Init(); };
  skid.mReinit = [] { TheCarRender().mSkidMarks.Reinit(); };
  skid.mClean = [] { TheCarRender().mSkidMarks.Clean(); };
  skid.mDraw = [](RenderCall call, ScreenPass* pass, ScreenPassList*) {
    if (call == RenderCall::kCars) TheCarRender().mSkidMarks.Draw(pass);
  };

  RenderModule& wheels = world->Module(RenderModuleId::kWheelRender);
  wheels.mpName = "WHEELRENDER";
  wheels.mInit = [](const char*) { TheWheelRender().Init(); };
  wheels.mReinit = [] { TheWheelRender().Reinit(); };
  wheels.mClean = [] { TheWheelRender().Clean(); };
  wheels.mUpdate = [] { TheWheelRender().Update(); };
  wheels.mDraw = [](RenderCall call, ScreenPass*, ScreenPassList*) {
    if (call == RenderCall::kFrameStart) TheWheelRender().BeginFrame();
  };
  RenderModule& suspension = world->Module(RenderModuleId::kSuspensionRender);
  suspension.mpName = "SUSPENSIONRENDER";
  suspension.mInit = [](const char*) { TheSuspensionRender().Init(); };
  suspension.mClean = [] { TheSuspensionRender().Clean(); };
  suspension.mUpdate = [] { TheSuspensionRender().Update(); };

  RenderModule& particles = world->Module(RenderModuleId::kParticleRender);
  particles.mpName = "PARTICLERENDER";
  particles.mInit = [](const char*) { TheParticleRender().Init(); };
  particles.mReinit = [] { TheParticleRender().Reinit(); };
  particles.mClean = [] { TheParticleRender().Clean(); };
  particles.mDraw = [](RenderCall call, ScreenPass* pass, ScreenPassList*) {
    if (call == RenderCall::kPassEffects) TheParticleRender().Draw(pass);
  };
  world->Module(RenderModuleId::kInactiveRender).mpName = "INACTIVERENDER";

  RenderModule& wet = world->Module(RenderModuleId::kWetTrackRender);
  wet.mpName = "WETTRACKRENDER";
  wet.mInit = [](const char*) { TheWetTrackRender().Init(); };
  wet.mReinit = [] { TheWetTrackRender().Reinit(); };
  wet.mClean = [] { TheWetTrackRender().Clean(); };
  wet.mDraw = [](RenderCall call, ScreenPass* pass, ScreenPassList* list) {
    if (call == RenderCall::kPassSetUp) TheWetTrackRender().CaptureReflection(pass);
    if (call == RenderCall::kCars) TheWetTrackRender().Draw(pass, list);
  };

  RenderModule& rain = world->Module(RenderModuleId::kRainRender);
  rain.mpName = "RAINRENDER";
  rain.mInit = [](const char*) { TheRainRender().Init(); };
  rain.mReinit = [] { TheRainRender().Reinit(); };
  rain.mClean = [] { TheRainRender().Clean(); };
  rain.mDraw = [](RenderCall call, ScreenPass* pass, ScreenPassList*) {
    if (call == RenderCall::kPassEffects) TheRainRender().Draw(pass);
  };

  RenderModule& haze = world->Module(RenderModuleId::kHeatHazeRender);
  haze.mpName = "HEATHAZERENDER";
  haze.mInit = [](const char*) { TheHeatHaze().Init(); };
  haze.mReinit = [] { TheHeatHaze().Reinit(); };
  haze.mDraw = [](RenderCall call, ScreenPass* pass, ScreenPassList* list) {
    if (call == RenderCall::kFrameStart) TheHeatHaze().BeginFrame(list);
    if (call == RenderCall::kPassEffects) TheHeatHaze().Draw(pass);
  };

  // The tint and the blur are packets the frame builder sends at the screen-effects layer.
  RenderModule& tint = world->Module(RenderModuleId::kScreenTint);
  tint.mpName = "SCREENTINT";
  tint.mInit = [](const char*) {
    TheScreenTint().Init();
    SceneState& s = Scene::State();
    s.mScreenEffectsLayer = kScreenEffectsLayer;
    s.mpScreenTint = [](u32* qwords) { return TheScreenTint().Draw(qwords); };
    s.mpBlurRender = [](u32* qwords) { return TheBlurRender().Draw(qwords); };
  };
  tint.mReinit = [] { TheScreenTint().Reinit(); };
  tint.mClean = [] { TheScreenTint().Clean(); };

  RenderModule& blur = world->Module(RenderModuleId::kBlurRender);
  blur.mpName = "BLURRENDER";
  blur.mInit = [](const char*) { TheBlurRender().Init(); };
  blur.mReinit = [] { TheBlurRender().Reinit(); };
  blur.mClean = [] { TheBlurRender().Clean(); };
  blur.mUpdate = [] {
    TheBlurRender().mFieldOfView = gRenderViewsPublished.mFieldOfView;
    if (gRenderViewsPublished.mFocusDistance > 0.0f)
      TheBlurRender().mDefaultFocus = gRenderViewsPublished.mFocusDistance;
    TheBlurRender().Update();
  };

  RenderModule& fade = world->Module(RenderModuleId::kFadeRender);
  fade.mpName = "FADERENDER";
  fade.mInit = [](const char*) { TheFadeRender().Init(); };
  fade.mReinit = [] { TheFadeRender().Reinit(); };
  fade.mClean = [] { TheFadeRender().Clean(); };
  fade.mDraw = [](RenderCall call, ScreenPass*, ScreenPassList*) {
    if (call == RenderCall::kFrame) TheFadeRender().Draw();
  };

  RenderModule& tags = world->Module(RenderModuleId::kGlowTagRender);
  tags.mpName = "GLOWTAGRENDER";
  tags.mInit = [](const char*) { gGlowTagRender.Init(); };
  tags.mReinit = [] { gGlowTagRender.Reinit(); };
  tags.mDraw = [](RenderCall call, ScreenPass* pass, ScreenPassList* list) {
    if (call == RenderCall::kPassEffects) gGlowTagRender.Draw(pass, ScenePassPlayer(pass, list));
  };

  RenderModule& flare = world->Module(RenderModuleId::kFlareRender);
  flare.mpName = "FLARERENDER";
  flare.mInit = [](const char*) { TheFlareRender().Init(); };
  flare.mReinit = [] { TheFlareRender().Reinit(); };
  flare.mClean = [] { TheFlareRender().Clean(); };
  flare.mDraw = [](RenderCall call, ScreenPass* pass, ScreenPassList* list) {
    if (call != RenderCall::kFlareFirst && call != RenderCall::kFlareSecond) return;
    TheFlareRender().Draw(pass, ScenePassPlayer(pass, list), call == RenderCall::kFlareFirst ? 0 : 1,
                          Kernel::GetTime(kKernelTaskRender));
  };

  RenderModule& ground = world->Module(RenderModuleId::kGroundColours);
  ground.mpName = "SetGrassAndGravelColours";
  ground.mInit = [](const char*) { SetGrassAndGravelColours(); };

  RenderModule& anim = world->Module(RenderModuleId::kAnimModuleLoader);
  anim.mpName = "ANIMMODULELOADER";
  anim.mInit = [](const char*) { TheAnimModuleLoader().Init(); };
  anim.mDraw = [](RenderCall call, ScreenPass*, ScreenPassList*) {
    if (call == RenderCall::kCars) TheAnimModuleLoader().Draw();
  };

  RenderModule& plain = world->Module(RenderModuleId::kPlainFxRender);
  plain.mpName = "PLAINFXRENDER";
  plain.mInit = [](const char*) { ThePlainFxRender().Init(); };
  world->Module(RenderModuleId::kEmptyRender).mpName = "EMPTYRENDER";

  RenderModule& index = world->Module(RenderModuleId::kTrackIndex);
  index.mpName = "TRACKINDEX";
  index.mInit = [](const char*) { TheTrackIndex().Init(); };
  index.mReinit = [] { TheTrackIndex().Reinit(); };
  index.mClean = [] { TheTrackIndex().Clean(); };
  index.mUpdate = [] { TheTrackIndex().Update(); };
  gRenderWorldQueries.mVisibleCells = SceneVisibleCells;
  // The crowds, decals and tyre marks take their cells from the circuit's index; crowds and decals
  // draw onto the circuit.
  gSceneryLinks.GetBoxMask = [](const f32 min[4], const f32 max[4]) { return TheTrackIndex().GetBoxMask(min, max); };
  // Without a usable index a mark lies in every cell, so it is still drawn.
  TYREMARK::gTyreMarkQueries.mBoxMask = [](const f32 min[4], const f32 max[4]) {
    return TheTrackIndex().Usable() ? TheTrackIndex().GetBoxMask(min, max) : ~u64{0};
  };
  gSceneryLinks.GetTransformedBoxMask = [](const f32 min[4], const f32 max[4], const f32 matrix[4][4]) {
    return TheTrackIndex().GetTransformedBoxMask(min, max, matrix);
  };
  gSceneryLinks.MakeProjector = SHADOWRENDER::MakeProjector;
  gSceneryLinks.DrawProjected = [](ScreenPass* pass, u64 mask, s16 material, const f32 projector[4][4]) {
    TheTrackRender().DrawInMaterial(pass, mask, material, projector, -1);
  };

  RenderModule& track = world->Module(RenderModuleId::kTrackRender);
  track.mpName = "TRACKRENDER";
  track.mInit = [](const char*) { TheTrackRender().Init(); };
  track.mReinit = [] { TheTrackRender().Reinit(); };
  track.mClean = [] { TheTrackRender().Clean(); };
  track.mUpdate = [] { TheTrackRender().Update(); };
  track.mDraw = [](RenderCall call, ScreenPass* pass, ScreenPassList* list) {
    if (call == RenderCall::kScenery) TheTrackRender().Draw(pass, list);
  };

  RenderModule& objects = world->Module(RenderModuleId::kObjectRender);
  objects.mpName = "OBJECTRENDER";
  objects.mInit = [](const char*) { TheObjectRender().Init(); };
  objects.mReinit = [] { TheObjectRender().Reinit(); };
  objects.mClean = [] { TheObjectRender().Clean(); };
  objects.mUpdate = [] { TheObjectRender().Update(); };
  objects.mDraw = [](RenderCall call, ScreenPass* pass, ScreenPassList*) {
    if (call == RenderCall::kScenery && pass) TheObjectRender().Draw(*pass);
  };

  RenderModule& trees = world->Module(RenderModuleId::kTreeRender);
  trees.mpName = "TREERENDER";
  trees.mInit = [](const char*) { TheTreeRender().Init(); };
  trees.mReinit = [] { TheTreeRender().Reinit(); };
  trees.mClean = [] { TheTreeRender().Clean(); };
  trees.mUpdate = [] { TheTreeRender().Update(); };
  trees.mDraw = [](RenderCall call, ScreenPass* pass, ScreenPassList*) {
    if (call == RenderCall::kScenery && pass) TheTreeRender().Draw(*pass);
  };

  RenderModule& barriers = world->Module(RenderModuleId::kBarrierRender);
  barriers.mpName = "BARRIERRENDER";
  barriers.mInit = [](const char*) { TheBarrierRender().Init(); };
  barriers.mReinit = [] { TheBarrierRender().Reinit(); };
  barriers.mClean = [] { TheBarrierRender().Clean(); };
  barriers.mUpdate = [] { TheBarrierRender().Update(); };
  barriers.mDraw = [](RenderCall call, ScreenPass* pass, ScreenPassList*) {
    if (call == RenderCall::kScenery && pass) TheBarrierRender().Draw(*pass);
  };

  RenderModule& shadows = world->Module(RenderModuleId::kShadowRender);
  shadows.mpName = "SHADOWRENDER";
  shadows.mInit = [](const char*) { TheShadowRender().Init(); };
  shadows.mReinit = [] { TheShadowRender().Reinit(); };
  shadows.mClean = [] { TheShadowRender().Clean(); };
  shadows.mUpdate = [] { TheShadowRender().Update(); };

  RenderModule& lamps = world->Module(RenderModuleId::kStartLightRender);
  lamps.mpName = "STARTLIGHTRENDER";
  lamps.mInit = [](const char*) { TheStartLightRender().Init(); };
  lamps.mReinit = [] { TheStartLightRender().Reinit(); };
  lamps.mClean = [] { TheStartLightRender().Clean(); };
  lamps.mUpdate = [] { TheStartLightRender().Update(); };
  lamps.mDraw = [](RenderCall call, ScreenPass* pass, ScreenPassList*) {
    if (call == RenderCall::kPassEffects && pass) TheStartLightRender().Draw(*pass);
  };

  gModelLightingHooks.mReady = [] { return gpPublishedLights != nullptr; };
}
