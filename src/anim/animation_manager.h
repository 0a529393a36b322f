// The animation modules (least form): the animation manager with its pit-stop module, and the
// driver puppets, members of the Game singleton.
#pragma once

#include <cstdint>

#include "anim/driver_puppet.h"
#include "core/game_limits.h"
#include "core/message_kernel.h"
#include "core/resource.h"

class AnimFlagHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void*) override { mFlag = 1; }
  int32_t mFlag = 0;
};

// The pit-stop animation module: the slot of its module file (not loaded) and its ten handlers,
// of which the car-stopped handler starts with its per-car flags and any-car flag at 0.
class AnimPitStop {
 public:
  cRESOURCE mModule;
  AnimFlagHandler mHandlers[9];
  class CarStoppedHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    int32_t mCars[kCarCount] = {};
    int32_t mAnyCar = 0;
  } mCarStopped;
  int32_t mStopGoOrder[kCarCount] = {};   // set by ADMINISTER_STOP_GO_PENALTY
  int32_t mStopGoServed[kCarCount] = {};  // set by ADMINISTERED_STOP_GO_PENALTY
};

class AnimationManager {
 public:
  void Init() {}
  void Reset() {}
  void Update() {}
  void Clean() {}
  AnimPitStop mPitStop;
};
