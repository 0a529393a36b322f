#include "anim/anim_render_modules.h"

#include "anim/big_boy.h"
#include "anim/driver_puppet.h"
#include "bridge/bridge_main.h"
#include "render/engine/render_root.h"
#include "render/scene/car_render.h"

void InstallAnimRenderModules(RENDERWORLD* world) {
  RenderModule& bigBoy = world->Module(RenderModuleId::kBigBoy);
  bigBoy.mpName = "BigBoy";
  bigBoy.mInit = [](const char*) { TheBigBoy().Init(); };
  bigBoy.mReinit = [] { TheBigBoy().Reinit(); };
  bigBoy.mClean = [] { TheBigBoy().Clean(); };
  bigBoy.mUpdate = [] { TheBigBoy().Update(); };
  bigBoy.mDraw = [](RenderCall call, ScreenPass* pass, ScreenPassList*) {
    if (call != RenderCall::kCars) return;
    TheBigBoy().mpBridge = gpBridgeMain ? gpBridgeMain->mpAnim : nullptr;
    TheBigBoy().DrawAll(pass);
  };

  // The render update names the skin slots last: the skins whose files have come in, then the
  // modules announced since the last frame.
  RenderModule& skins = world->Module(RenderModuleId::kSkinSlots);
  skins.mpName = "SkinSlots";
  skins.mInit = [](const char*) { TheBigBoy().InitSkinSlots(); };
  skins.mReinit = [] { TheBigBoy().ReinitSkinSlots(); };
  skins.mClean = [] { TheBigBoy().FreeSkinSlots(); };
  skins.mUpdate = [] {
    TheBigBoy().UpdateSkinLoads();
    TheBigBoy().Update();
  };

  RenderModule& puppets = world->Module(RenderModuleId::kDriverPuppets);
  puppets.mpName = "cDriverPuppet";
  puppets.mInit = [](const char*) { TheDriverPuppet().Init(); };
  puppets.mReinit = [] { TheDriverPuppet().Reinit(); };
  puppets.mClean = [] { TheDriverPuppet().Clean(); };
  gCarDriverDraw = [](ScreenPass* pass, s32 car, const f32 placement[4][4], f32 steering, f32 scale, EngineModel* rigid,
                      bool reflection) {
    cDriverPuppet& puppet = TheDriverPuppet();
    const f32(*at)[4] = puppet.DriverPlacement(car, placement);
    puppet.DrawRigid(pass, rigid, at, reflection);
    puppet.Draw(pass, car, at, steering, scale);
  };
}
