#include "render/osd/osd_modules.h"

#include "bridge/bridge_main.h"
#include "render/engine/render_root.h"
#include "render/engine/screen_render.h"
#include "render/osd/car_map_render.h"
#include "render/osd/controller_notices.h"
#include "render/osd/fia_panel_render.h"
#include "render/osd/info_panel.h"
#include "render/osd/menu_renderer.h"
#include "render/osd/osd_panel_render_2002.h"
#include "render/osd/osd_queries.h"
#include "render/osd/pip_render.h"

namespace {

int32_t gUnsupportedDrawResult = 1;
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

  RenderModule& fia = world->Module(RenderModuleId::kFiaPanelRender);
  fia.mpName = "FIAPANELRENDER";
  fia.mInit = [](const char*) { TheFIAPanelRender().Init(); };
  fia.mReinit = [] { TheFIAPanelRender().Reinit(); };
  fia.mClean = [] { TheFIAPanelRender().Clean(); };
  fia.mDraw = [](RenderCall call, ScreenPass* pass, ScreenPassList* list) {
    if (call != RenderCall::kPanels) return;
    const int view = OSDPlayerViewOfPass(pass, list);
    if (view >= 0) TheFIAPanelRender().Draw(view);
  };

  RenderModule& map = world->Module(RenderModuleId::kCarMapRender);
  map.mpName = "CARMAPRENDER";
  map.mInit = [](const char*) { TheCarMapRender().Init(); };
  map.mReinit = [] { TheCarMapRender().Reinit(); };
  map.mClean = [] { TheCarMapRender().Clean(); };
  map.mUpdate = [] { TheCarMapRender().Update(); };
  map.mDraw = [](RenderCall call, ScreenPass*, ScreenPassList* list) {
    if (call == RenderCall::kFrame) TheCarMapRender().Draw(list ? list->mScreenAspect : 4.0f / 3.0f);
  };

  RenderModule& pip = world->Module(RenderModuleId::kPipRender);
  pip.mpName = "PIPRENDER";
  pip.mInit = [](const char*) { ThePipRender().Init(); };
  pip.mReinit = [] { ThePipRender().Reinit(); };
  pip.mClean = [] { ThePipRender().Clean(); };
  pip.mDraw = [](RenderCall call, ScreenPass* pass, ScreenPassList*) {
    const int32_t flags = OSDRenderFlags();
    if (!(flags & kRenderFlagPip)) return;
    if (call == RenderCall::kPassEffects) ThePipRender().CaptureFrame(pass);
    if (call == RenderCall::kFrame) ThePipRender().Draw(flags);
  };
  RenderModule& board = world->Module(RenderModuleId::kPitBoardRender);
  board.mpName = "PITBOARDRENDER";
  board.mInit = [](const char*) { ThePitBoardRender().Init(); };
  board.mClean = [] { ThePitBoardRender().Clean(); };

  // The no-controller panel draws only in a frame where the unsupported notice did not.
  RenderModule& unsupported = world->Module(RenderModuleId::kUnsupportedControllerRender);
  unsupported.mpName = "UNSUPPORTEDCONTROLLERRENDER";
  unsupported.mInit = [](const char*) { TheUnsupportedControllerRender().Init(); };
  unsupported.mDraw = [](RenderCall call, ScreenPass*, ScreenPassList*) {
    if (call == RenderCall::kFrame) gUnsupportedDrawResult = TheUnsupportedControllerRender().Draw();
  };
  RenderModule& none = world->Module(RenderModuleId::kNoControllerRender);
  none.mpName = "NOCONTROLLERRENDER";
  none.mInit = [](const char*) { TheNoControllerRender().Init(); };
  none.mDraw = [](RenderCall call, ScreenPass*, ScreenPassList*) {
    if (call == RenderCall::kFrame) TheNoControllerRender().Draw(gUnsupportedDrawResult);
  };
  RenderModule& wip = world->Module(RenderModuleId::kWipRender);
  wip.mpName = "WIPRENDER";
  wip.mInit = [](const char*) { TheWipRender().Init(); };
  wip.mDraw = [](RenderCall call, ScreenPass*, ScreenPassList*) {
    if (call == RenderCall::kFrame) TheWipRender().Draw();
  };

  RenderModule& fade = world->Module(RenderModuleId::kFadeRender);
  if (fade.mDraw != FadeThenCover) {
    gFadeDraw = fade.mDraw;
    fade.mDraw = FadeThenCover;
  }
}
