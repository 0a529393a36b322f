#include "render/osd/osd_modules.h"

#include "bridge/bridge_main.h"
#include "render/engine/render_root.h"
#include "render/engine/screen_render.h"
#include "render/osd/info_panel.h"
#include "render/osd/menu_renderer.h"
#include "render/osd/osd_panel_render_2002.h"
#include "render/osd/osd_queries.h"

namespace {

void (*gFadeDraw)(RenderCall, ScreenPass*, ScreenPassList*) = nullptr;

void FadeThenCover(RenderCall call, ScreenPass* pass, ScreenPassList* list) {
  if (gFadeDraw) gFadeDraw(call, pass, list);
  if (call != RenderCall::kFrame) return;
  f32 level = 0.0f;
  if (gpBridgeMain && gpBridgeMain->mpFade) gpBridgeMain->mpFade->GetFade(&level);
  ScreenCovered = level != 0.0f ? 1 : 0;
}

}  // namespace

int OSDPlayerViewOfPass(const ScreenPass* pass, const ScreenPassList* list) {
  if (!pass || !list) return -1;
  if (pass->mKind != kPassFullScreen && pass->mKind != kPassHalfScreen && pass->mKind != kPassQuarterScreen) return -1;
  int view = 0;
  for (int i = 0; i < list->mPassCount && &list->mPasses[i] != pass; ++i) {
    const s32 k = list->mPasses[i].mKind;
    if (k == kPassFullScreen || k == kPassHalfScreen || k == kPassQuarterScreen) ++view;
  }
  return view;
}

void InstallOSDRenderModules(RENDERWORLD* world) {
  RenderModule& panel = world->Module(RenderModuleId::kOsdPanelRender2002);
  panel.mpName = "OSDPANELRENDER2002";
  panel.mInit = [](const char*) { TheOSDPanelRender().Init(); };
  panel.mReinit = [] { TheOSDPanelRender().Reinit(); };
  panel.mClean = [] { TheOSDPanelRender().Clean(); };
  panel.mDraw = [](RenderCall call, ScreenPass* pass, ScreenPassList* list) {
    if (call != RenderCall::kPanels) return;
    const int view = OSDPlayerViewOfPass(pass, list);
    if (view >= 0) TheOSDPanelRender().Render(view, pass);
  };

  RenderModule& info = world->Module(RenderModuleId::kInfoPanelRender);
  info.mpName = "INFOPANELRENDER";
  info.mInit = [](const char*) { TheInfoPanelRender().Init(); };
  info.mReinit = [] { TheInfoPanelRender().Reinit(); };
  info.mClean = [] { TheInfoPanelRender().Clean(); };
  info.mDraw = [](RenderCall call, ScreenPass* pass, ScreenPassList* list) {
    if (call == RenderCall::kPanels && OSDPlayerViewOfPass(pass, list) >= 0) TheInfoPanelRender().Draw();
  };

  RenderModule& menu = world->Module(RenderModuleId::kInGameMenuRender);
  menu.mpName = "INGAMEMENURENDER";
  menu.mInit = [](const char*) { TheInGameMenuRender().Init(); };
  menu.mReinit = [] { TheInGameMenuRender().Reinit(); };
  menu.mClean = [] { TheInGameMenuRender().Clean(); };
  menu.mDraw = [](RenderCall call, ScreenPass*, ScreenPassList*) {
    if (call == RenderCall::kFrame) TheInGameMenuRender().Draw();
  };

  RenderModule& fade = world->Module(RenderModuleId::kFadeRender);
  if (fade.mDraw != FadeThenCover) {
    gFadeDraw = fade.mDraw;
    fade.mDraw = FadeThenCover;
  }
}
