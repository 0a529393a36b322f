// What every bridge component shares (the shape named BRIDGE_Component): message handlers that
// hand the record to a member of their component, the clock reads, and the latch rule.
//
// Handlers only copy from the record (it lives only during the send) and stamp it; components do
// their work in Update or in their getters.
#pragma once

#include "core/kernel.h"
#include "core/message_kernel.h"
#include "platform/ee/types.h"

// Declares a handler class `Name` that forwards its record to `Owner::Method(void*)`.
#define BRIDGE_HANDLER(Name, Owner, Method)         \
  class Owner;                                      \
  class Name : public MESSAGE_HANDLER {             \
   public:                                          \
    explicit Name(Owner* owner) : mpOwner(owner) {} \
    void Handle(void* record) override;             \
    Owner* mpOwner;                                 \
  }
#define BRIDGE_HANDLER_BODY(Name, Method) \
  void Name::Handle(void* record) { mpOwner->Method(record); }

// The stamp of a sample: the running task's time (a game tick's scheduled end, or the render time).
inline f32 BridgeNow() { return Kernel::GetTime(kKernelTaskNone); }
inline s32 BridgeGameTick() { return Kernel::GetTickCount(kKernelTaskGame); }
inline s32 BridgeRenderFrame() { return Kernel::GetTickCount(kKernelTaskRender); }
// A latch stored at `tick` is fresh while tick + 1 is not less than the current game tick.
inline bool BridgeLatchFresh(s32 tick) { return tick + 1 >= BridgeGameTick(); }

inline void BridgeChain(int id, MESSAGE_HANDLER* h) { gpMessageChains->ChainHandler(id, h); }
inline void BridgeUnchain(int id, MESSAGE_HANDLER* h) { gpMessageChains->UnchainHandler(id, h); }
