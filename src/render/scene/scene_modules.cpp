#include "render/scene/scene_modules.h"

#include <cstring>

#include "render/engine/model.h"
#include "render/engine/render_root.h"
#include "render/engine/screen_render.h"
#include "render/scene/car_render.h"
#include "render/scene/fade_render.h"
#include "render/scene/glow_tag_render.h"
#include "render/scene/lights.h"
#include "render/scene/particle_render.h"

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

  RenderModule& particles = world->Module(RenderModuleId::kParticleRender);
  particles.mpName = "PARTICLERENDER";
  particles.mInit = [](const char*) { TheParticleRender().Init(); };
  particles.mReinit = [] { TheParticleRender().Reinit(); };
  particles.mClean = [] { TheParticleRender().Clean(); };
  particles.mDraw = [](RenderCall call, ScreenPass* pass, ScreenPassList*) {
    if (call == RenderCall::kPassEffects) TheParticleRender().Draw(pass);
  };
  world->Module(RenderModuleId::kInactiveRender).mpName = "INACTIVERENDER";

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
