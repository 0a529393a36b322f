// The driver puppets: every car's driver figure, whose arms follow the steering and who now and
// then plays a short gesture over it. Two halves meet only through messages:
// - cDriverPuppetMaster (game side, a member of the Game) takes DRIVER_ANIMATION_BEGIN requests
//   and republishes each of the 22 drivers' gesture every game tick as DRIVER_ANIMATION_UPDATE;
// - cDriverPuppet (render side) keeps the last gesture per driver, owns "gfx/anim/modules/
//   Driver.iam", and when the car renderer draws a car poses the driver's skeleton from the
//   steering clip with the gesture over chosen bones and draws it through BigBoy.
//
// One of each; the master on the game task, the puppet on the render side. Main thread only.
#pragma once

#include <cstddef>

#include "core/driver_animation.h"
#include "core/game_limits.h"
#include "core/message_kernel.h"
#include "core/resource.h"
#include "platform/ee/types.h"
#include "render/engine/render_root.h"

class EngineModel;
struct AnimModuleHeader;
struct RenderView;
struct ScreenPass;

constexpr u32 kDriverAnimationCount = 12;

class cDriverPuppetMasterMessageHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  struct Slot {
    u32 mPending = 0;
    DriverAnimation mRecord{};
  } mSlots[kCarCount];
};

class cDriverPuppetMaster {
 public:
  void Init();
  void Reinit() { Reset(); }
  void Reset();
  void Update();
  void Clean();
  // The pit manager's teleport back to the garage: the driver's pending request is dropped.
  void ClearPending(s32 driver);

  cDriverPuppetMasterMessageHandler mHandler;
  DriverAnimation mDrivers[kCarCount] = {};
};

class cDriverPuppetMsgHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  DriverAnimation mRecords[kCarCount] = {};
};

// The driver animation table's clip names and the bones each gesture takes over.
extern const char* const kDriverAnimationClips[kDriverAnimationCount];
u64 DriverAnimationMask(u32 animation);
// The steering clip's time: f x its duration - 0.1 s, with f from the steering input s and the
// steering scale k.
f32 DriverSteeringTime(f32 steering, f32 scale, f32 duration);
// The gesture of a driver's record at race time `now`: its clip time and true while it shows.
bool DriverGestureTime(const DriverAnimation& record, f32 duration, f32 now, f32* clipTime);
// Whether a view sees the driver's body in a car placed by `placement` (rows right, up, forward,
// translation): the projected size of a unit length there, times the cosine between the car's up
// axis and the direction to the eye, above 0.01.
bool DriverBodyVisible(const RenderView& view, const f32 placement[4][4]);

class cDriverPuppet : public RenderModule {
 public:
  const char* ModuleName() const override { return "cDriverPuppet"; }
  void Init(const char*) override { Init(); }
  using RenderModule::Draw;
  void Init();
  void Reinit() override;
  void Clean() override;
  // One car's driver in a pass: `placement` is the car's placement M, `steering` the input s,
  // `scale` the steering scale k.
  void Draw(ScreenPass* pass, s32 car, const f32 placement[4][4], f32 steering, f32 scale);
  // The driver's rigid models at the car's placement, lit by the pass's light, when they are large
  // enough on the screen: `rigid` points at kDriverRigidModels of them, the helmet and then the
  // arms (the car renderer keeps them so). On the car that wears the live reflection the helmet is
  // drawn once more in the helmet reflection material; the arms wear none.
  void DrawRigid(ScreenPass* pass, EngineModel* rigid, const f32 placement[4][4], bool reflection);
  // The cockpit steering wheel's clip, or null while there is no checked module.
  const void* GetSteeringWheelClip() const;
  // The module set-up a draw makes while there is no checked module (exposed for tests).
  bool SetUpModule();
  // A camera script's helmet path: the car whose driver, helmet on, leaves the cockpit for the
  // placement given (rows right, up, forward, position), or -1 for none.
  void SetHelmetPlacement(s32 car, const f32 placement[4][4]);
  // The placement a car's driver is drawn at: the helmet path's, or the car's own.
  const f32 (*DriverPlacement(s32 car, const f32 carPlacement[4][4]) const)[4];

  cDriverPuppetMsgHandler mHandler;
  cRESOURCE mResource;
  AnimModuleHeader* mpModule = nullptr;
  s32 mClips[kDriverAnimationCount] = {};
  u64 mMasks[kDriverAnimationCount] = {};
  s32 mSteeringWheelClip = -1;
  s16 mHelmetMaterial = -1;
  f32 mReferenceBone[3] = {};
  s32 mDrawn = 0;
  s32 mRigidDrawn = 0, mHelmetReflections = 0, mArmsDrawn = 0;
  s32 mHelmetCar = -1;
  f32 mHelmetPlacement[4][4] = {};
};

cDriverPuppet& TheDriverPuppet();
