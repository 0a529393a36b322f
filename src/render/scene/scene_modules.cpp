#include "render/scene/scene_modules.h"

#include <cstring>
#include <initializer_list>

#include "render/engine/model.h"
#include "render/engine/render_root.h"
#include "render/engine/render_view.h"
#include "render/engine/scene.h"
#include "render/engine/screen_render.h"
#include "render/scene/car_render.h"
#include "render/scene/fade_render.h"
#include "render/scene/glow_tag_render.h"
#include "render/scene/lights.h"
#include "render/scene/particle_render.h"
#include "render/scene/screen_effects.h"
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
  tags.mInit = [](const char*) { gGlowTagRender.Reinit(); };
  tags.mReinit = [] { gGlowTagRender.Reinit(); };

  gModelLightingHooks.mReady = [] { return gpPublishedLights != nullptr; };
}
