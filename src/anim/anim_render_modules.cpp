/*
 * Connects the animated people to the renderer. One install call registers three modules with the
 * render world and sets the hook that draws a car's driver. The skin-slot module keeps no state
 * and forwards its calls to the object that also draws in the car pass.
 */
#include "anim/anim_render_modules.h"

#include "anim/big_boy.h"
#include "anim/driver_puppet.h"
#include "bridge/bridge_main.h"
#include "render/engine/render_root.h"
#include "render/scene/car_render.h"

void BigBoy::Draw(RenderCall call, ScreenPass* pass, ScreenPassList*) {
  if (call != RenderCall::kCars) return;
  // Fetched again at each car pass, and null while there is no bridge.
  mpBridge = gpBridgeMain ? gpBridgeMain->mpAnim : nullptr;
  DrawAll(pass);
}

namespace {

// The render update names the skin slots last: the skins whose files have come in, then the
// modules announced since the last frame.
class SkinSlotsModule final : public RenderModule {
 public:
  const char* ModuleName() const override { return "SkinSlots"; }
  void Init(const char*) override { TheBigBoy().InitSkinSlots(); }
  void Reinit() override { TheBigBoy().ReinitSkinSlots(); }
  void Clean() override { TheBigBoy().FreeSkinSlots(); }
  void Update() override {
    TheBigBoy().UpdateSkinLoads();
    TheBigBoy().Update();
  }
};
SkinSlotsModule gSkinSlotsModule;

}  // namespace

void InstallAnimRenderModules(RENDERWORLD* world) {
  world->Register(RenderModuleId::kBigBoy, &TheBigBoy());
  world->Register(RenderModuleId::kSkinSlots, &gSkinSlotsModule);
  world->Register(RenderModuleId::kDriverPuppets, &TheDriverPuppet());
  gCarDriverDraw = [](ScreenPass* pass, s32 car, const f32 placement[4][4], f32 steering, f32 scale, EngineModel* rigid,
                      bool reflection) {
    cDriverPuppet& puppet = TheDriverPuppet();
    // The rigid model and the puppet share this one derived placement, so they stay together.
    const f32(*at)[4] = puppet.DriverPlacement(car, placement);
    puppet.DrawRigid(pass, rigid, at, reflection);
    puppet.Draw(pass, car, at, steering, scale);
  };
}
