/*
 * Connects the OSD renderers to the render world: the Draw overrides pick out the render calls
 * each renderer acts on, and InstallOSDRenderModules puts the renderers in their slots. The panel
 * renderers draw during kPanels, and only in passes that OSDPlayerViewOfPass accepts, while the
 * map, the notices and the screen-covered word are handled at kFrame. The fade is wrapped, not
 * replaced, so its own module has to be registered before installation.
 */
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

// Carries the unsupported notice's draw result to NOCONTROLLERRENDER; it holds 1 until that notice
// has first drawn.
int32_t gUnsupportedDrawResult = 1;

// The fade's module with the screen-covered word after its draw.
class CoveredFade final : public RenderModule {
 public:
  const char* ModuleName() const override { return mpFade ? mpFade->ModuleName() : "FADERENDER"; }
  void Init(const char* folder) override {
    if (mpFade) mpFade->Init(folder);
  }
  void Reinit() override {
    if (mpFade) mpFade->Reinit();
  }
  void Clean() override {
    if (mpFade) mpFade->Clean();
  }
  void Update() override {
    if (mpFade) mpFade->Update();
  }
  void Draw(RenderCall call, ScreenPass* pass, ScreenPassList* list) override {
    if (mpFade) mpFade->Draw(call, pass, list);
    if (call != RenderCall::kFrame) return;
    // Stays 0 without a bridge or its fade, which clears ScreenCovered; any other level, even
    // 0.01, counts as covered.
    f32 level = 0.0f;
    if (gpBridgeMain && gpBridgeMain->mpFade) gpBridgeMain->mpFade->GetFade(&level);
    ScreenCovered = level != 0.0f ? 1 : 0;
  }

  // The module found in the fade slot at installation, not owned. While it is null the forwarding
  // is skipped, but Draw still updates ScreenCovered.
  RenderModule* mpFade = nullptr;
};
CoveredFade gCoveredFade;

}  // namespace

// Counts the player passes ahead of this one: for half-screen, mirror, half-screen, the last gets
// view 1 because the mirror is not counted. The pass is matched by address, so it must point into
// list->mPasses; a copy would get the total number of player passes instead.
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

void OSDPANELRENDER2002::Draw(RenderCall call, ScreenPass* pass, ScreenPassList* list) {
  if (call != RenderCall::kPanels) return;
  const int view = OSDPlayerViewOfPass(pass, list);
  if (view >= 0) Render(view, pass);
}

// The view only decides whether to draw; unlike the other panel renderers, this one is not told
// which view it is.
void INFOPANELRENDER::Draw(RenderCall call, ScreenPass* pass, ScreenPassList* list) {
  if (call == RenderCall::kPanels && OSDPlayerViewOfPass(pass, list) >= 0) Draw();
}

void FIAPANELRENDER::Draw(RenderCall call, ScreenPass* pass, ScreenPassList* list) {
  if (call != RenderCall::kPanels) return;
  const int view = OSDPlayerViewOfPass(pass, list);
  if (view >= 0) Draw(view);
}

void CARMAPRENDER::Draw(RenderCall call, ScreenPass*, ScreenPassList* list) {
  if (call == RenderCall::kFrame) Draw(list ? list->mScreenAspect : 4.0f / 3.0f);
}

// The picture is captured at kPassEffects and drawn at kFrame. The flags are read again on each
// call, so clearing the flag in between skips the draw.
void PIPRENDER::Draw(RenderCall call, ScreenPass* pass, ScreenPassList*) {
  const int32_t flags = OSDRenderFlags();
  if (!(flags & kRenderFlagPip)) return;
  if (call == RenderCall::kPassEffects) CaptureFrame(pass);
  if (call == RenderCall::kFrame) Draw(flags);
}

// The no-controller panel draws only in a frame where the unsupported notice did not.
void UNSUPPORTEDCONTROLLERRENDER::Draw(RenderCall call, ScreenPass*, ScreenPassList*) {
  // This module must get kFrame before NOCONTROLLERRENDER, which would otherwise act on the
  // previous frame's result.
  if (call == RenderCall::kFrame) gUnsupportedDrawResult = Draw();
}
void NOCONTROLLERRENDER::Draw(RenderCall call, ScreenPass*, ScreenPassList*) {
  if (call == RenderCall::kFrame) Draw(gUnsupportedDrawResult);
}
void WIPRENDER::Draw(RenderCall call, ScreenPass*, ScreenPassList*) {
  if (call == RenderCall::kFrame) Draw();
}

void InstallOSDRenderModules(RENDERWORLD* world) {
  using Id = RenderModuleId;
  world->Register(Id::kOsdPanelRender2002, &TheOSDPanelRender());
  world->Register(Id::kInfoPanelRender, &TheInfoPanelRender());
  world->Register(Id::kInGameMenuRender, &TheInGameMenuRender());
  world->Register(Id::kFiaPanelRender, &TheFIAPanelRender());
  world->Register(Id::kCarMapRender, &TheCarMapRender());
  world->Register(Id::kPipRender, &ThePipRender());
  world->Register(Id::kPitBoardRender, &ThePitBoardRender());
  world->Register(Id::kUnsupportedControllerRender, &TheUnsupportedControllerRender());
  world->Register(Id::kNoControllerRender, &TheNoControllerRender());
  world->Register(Id::kWipRender, &TheWipRender());

  RenderModule* fade = world->Module(Id::kFadeRender);
  // On a second installation the slot already holds the wrapper; wrapping it again would point
  // mpFade at itself and make every forwarded call recurse without end.
  if (fade != &gCoveredFade) {
    gCoveredFade.mpFade = fade;
    world->Register(Id::kFadeRender, &gCoveredFade);
  }
}
