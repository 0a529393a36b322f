/*
 * Turns single gesture requests into a steady state for each driver. The handler holds the latest
 * request, and Update moves it into the driver's record and sends every record on each call, new
 * or not. The receiver writes the start time into that same record, so mDrivers must persist
 * between ticks.
 */
#include "anim/driver_puppet.h"

#include "core/messages.h"

void cDriverPuppetMasterMessageHandler::Handle(void* record) {
  if (!record) return;
  const auto* r = static_cast<const DriverAnimation*>(record);
  if (r->mDriver >= static_cast<u32>(kCarCount)) return;
  // A second request before the next Update replaces the first; there is no queue.
  mSlots[r->mDriver].mPending = 1;
  mSlots[r->mDriver].mRecord = *r;
}

void cDriverPuppetMaster::Init() {
  if (gpMessageChains) gpMessageChains->ChainHandler(DRIVER_ANIMATION_BEGIN, &mHandler);
  Reset();
}

void cDriverPuppetMaster::Reset() {
  for (u32 i = 0; i < static_cast<u32>(kCarCount); ++i) {
    mDrivers[i] = DriverAnimation{i, 0, 0.0f, 0.0f};
    auto& slot = mHandler.mSlots[i];
    slot.mPending = 0;
    slot.mRecord = DriverAnimation{i, slot.mRecord.mAnimation, 0.0f, 0.0f};
  }
}

void cDriverPuppetMaster::Update() {
  for (s32 i = 0; i < kCarCount; ++i) {
    auto& slot = mHandler.mSlots[i];
    if (slot.mPending) {
      // Stamped with the race time of its first render-side receipt, whatever it carried.
      mDrivers[i] = slot.mRecord;
      mDrivers[i].mStart = 0.0f;
      slot.mPending = 0;
    }
    if (gpMessageChains) gpMessageChains->ExecuteChain(DRIVER_ANIMATION_UPDATE, &mDrivers[i]);
  }
}

void cDriverPuppetMaster::Clean() {
  if (gpMessageChains) gpMessageChains->UnchainHandler(DRIVER_ANIMATION_BEGIN, &mHandler);
}

void cDriverPuppetMaster::ClearPending(s32 driver) {
  // Drops only a request not yet taken by Update; a gesture already in mDrivers carries on.
  if (driver >= 0 && driver < kCarCount) mHandler.mSlots[driver].mPending = 0;
}
