/*
 * Holds the handlers that need more than a plain copy of the record, and the loops that chain and
 * unchain a topic's list. Car numbers used as an index are checked first, and a bad one drops the
 * whole record. The owners clear the flags and counts raised here.
 */
#include "commentary/commentary_handlers.h"

#include "bridge/car_update_data.h"
#include "commentary/commentary_world.h"
#include "core/debug_output.h"

namespace GameUpdateCommentary {

CommMainReInitHandler gCommReInitHandler;

void CPerCarFlagHandler::Handle(void* record) {
  if (!record) return;
  const int32_t car = ReadRecord<CarNumberRecord>(record).mCar;  // the record's leading car
  if (!IsCar(car)) return;
  mCarFlags[car] = 1;
  mAnyCar = 1;
}

void CPerCarFlagHandler::ClearAll() {
  for (auto& f : mCarFlags) f = 0;
  mAnyCar = 0;
}

void CHandler_GAME_STATE_CAR_TYPE::Handle(void* record) {
  if (!record) return;
  // A full list drops further pairs until the owner resets mCount, so the earliest ones are kept.
  if (mCount >= kCarCount) {
    DebugPrintf("*** CAR_TYPE handler tried to excees list size (%d)\n", kCarCount);
    return;
  }
  const CarValueRecord r = ReadRecord<CarValueRecord>(record);
  mEntries[mCount++] = {r.mCar, r.mValue};
}

void CHandler_CAR_ABOUT_TO_REACH_PIT::Handle(void* record) {
  if (!record) return;
  const CarAboutToReachPitRecord r = ReadRecord<CarAboutToReachPitRecord>(record);
  if (!IsCar(r.mCar)) return;
  mSeconds[r.mCar] = r.mSeconds;
  mLastCar = r.mCar;
  mReceived = 1;
}

void CHandler_CAR_UPDATED::Handle(void* record) {
  if (!record) return;
  const auto& data = *static_cast<const CarUpdateData*>(record);
  if (!IsCar(data.mCarIndex)) return;
  Car& car = mCars[data.mCarIndex];
  car.mFuel = data.mScalar7;
  for (int w = 0; w < kWheelsPerCar; ++w) {
    const CarWheelState& in = data.mWheelsA[w];
    car.mWheels[w].mSurface = in.mWord0;
    car.mWheels[w].mWear = in.mScalar4;
    car.mWheels[w].mDamage = in.mScalar7;
    car.mWheels[w].mOnCar = in.mActive;
  }
  car.mUpdated = 1;
  mAnyCar = 1;
}

void CHandler_CAR_UPDATED::ClearAll() {
  // Only the marks are cleared; the last fuel and wheel values stay readable.
  for (Car& c : mCars) c.mUpdated = 0;
  mAnyCar = 0;
}

void CHandler_CAR_DAMAGE_UPDATED::Handle(void* record) {
  if (!record) return;
  if (mSlotIndex < 0) mSlotIndex = 0;
  // The index stops at kSlots, so with 22 slots the 23rd record overwrites slot 21, and the
  // earlier ones survive.
  const int slot = mSlotIndex < kSlots ? mSlotIndex : kSlots - 1;
  std::memcpy(&mSlots[slot], record, kCopied);
  if (mSlotIndex < kSlots) ++mSlotIndex;
  mReceived = 1;
}

void CHandler_CAR_FAILURE::Handle(void* record) {
  if (!record) return;
  const CarFailureRecord r = ReadCarFailure(record);
  // Leaving here also keeps an earlier failure that the owner has not read yet.
  if (r.mRepaired != 0) return;  // a repair is not news
  mData = r;
  mReceived = 1;
}

void CHandler_INFO_PANEL_GENERATED::Handle(void* record) {
  if (!record) return;
  std::memcpy(&mData, record, sizeof mData);
  // The tick stands in for a received flag: a panel that arrived at tick 100 counts as fresh up to
  // tick 102.
  mArrivalTick = World::Tick();
}

void ChainAll(const HandlerBinding* bindings, int count) {
  for (int i = 0; i < count; ++i) gpMessageChains->ChainHandler(bindings[i].mMessage, bindings[i].mpHandler);
}

void UnchainAll(const HandlerBinding* bindings, int count) {
  // Needs the same pairs that were given to ChainAll.
  for (int i = 0; i < count; ++i) gpMessageChains->UnchainHandler(bindings[i].mMessage, bindings[i].mpHandler);
}

}  // namespace GameUpdateCommentary
