// Interrupt and DMA-channel handlers as the console kernel offers them.
//
// The game installs handlers for interrupt causes (INTC: vertical-blank start and end, VIF1, ...)
// and for DMA channel completions (DMAC). Here every handler runs synchronously on the thread that
// raised the cause: the vertical-blank causes come from the field clock (ee::ClockWaitVBlank, once
// per field crossed, start then end), VIF and DMA causes from the DMA controller model when a
// transfer reaches the point where the console would interrupt. A cause is delivered only while it
// is enabled; handlers of one cause run in the order they were added (or ahead of the others when
// added with next = -1), and a handler that returns a negative value ends the chain for that event.
//
// Handlers run one at a time, as at the console's interrupt level: a cause raised while any
// handler runs (a handler that starts a transfer whose end interrupts again, or a VIF1 interrupt
// raised while the vertical-blank handler releases a stalled list) is queued and delivered, in the
// order raised, when the running handler returns, as the console holds an interrupt until the
// handler re-enables interrupts. A disabled cause is dropped when it is raised.
#pragma once

#include <mutex>

#include "platform/ee/types.h"

namespace ee {

// INTC causes.
constexpr int kIntcGs = 0, kIntcSbus = 1, kIntcVblankStart = 2, kIntcVblankEnd = 3, kIntcVif0 = 4, kIntcVif1 = 5,
              kIntcVu0 = 6, kIntcVu1 = 7, kIntcIpu = 8, kIntcTimer0 = 9, kIntcTimer1 = 10, kIntcCount = 16;
// DMAC channels (the causes of AddDmacHandler).
constexpr int kDmacVif0 = 0, kDmacVif1 = 1, kDmacGif = 2, kDmacFromIpu = 3, kDmacToIpu = 4, kDmacFromSpr = 8,
              kDmacToSpr = 9, kDmacCount = 16;

using IntcHandlerFn = int (*)(int cause);

// Returns a handler id (> 0), or -1 for a bad cause or a full table. `next` -1 puts the handler
// first, anything else last.
int AddIntcHandler(int cause, IntcHandlerFn handler, int next);
int RemoveIntcHandler(int cause, int handlerId);
// 1 when the cause was disabled and is now enabled (0 when it already was), -1 for a bad cause.
int EnableIntc(int cause);
int DisableIntc(int cause);
int AddDmacHandler(int channel, IntcHandlerFn handler, int next);
int RemoveDmacHandler(int channel, int handlerId);
int EnableDmac(int channel);
int DisableDmac(int channel);
// The console's return from a handler: nothing to do here.
inline void ExitHandler() {}

// Platform side: deliver a cause now (or queue it while its handlers run).
void RaiseIntc(int cause);
void RaiseDmac(int channel);
bool IntcEnabled(int cause);
// Host extension: the lock held while handlers run. A unit whose own lock is taken inside a
// handler (the DMA controller's) takes this one first, so two threads always take the two in
// the same order.
std::recursive_mutex& IntcLock();

// The controller's lock, then `unit`'s, held for the object's life.
class IntcOrderedLock {
 public:
  explicit IntcOrderedLock(std::recursive_mutex& unit) : mIntc(IntcLock()), mUnit(unit) {}

 private:
  std::lock_guard<std::recursive_mutex> mIntc;
  std::lock_guard<std::recursive_mutex> mUnit;
};

// The same two locks, taken only while `held` (the calling thread's count of holds that already
// have both) is zero: a thread inside such a hold takes nothing again.
class IntcOrderedLockUnlessHeld {
 public:
  IntcOrderedLockUnlessHeld(std::recursive_mutex& unit, int held) : mpUnit(held == 0 ? &unit : nullptr) {
    if (!mpUnit) return;
    IntcLock().lock();
    mpUnit->lock();
  }
  ~IntcOrderedLockUnlessHeld() {
    if (!mpUnit) return;
    mpUnit->unlock();
    IntcLock().unlock();
  }
  IntcOrderedLockUnlessHeld(const IntcOrderedLockUnlessHeld&) = delete;
  IntcOrderedLockUnlessHeld& operator=(const IntcOrderedLockUnlessHeld&) = delete;

 private:
  std::recursive_mutex* mpUnit;
};
// Interrupts delivered per cause since start or the last reset (tests, statistics).
u64 IntcDeliveredCount(int cause);

// Removes every handler and disables every cause (tests).
void IntcResetForTest();

}  // namespace ee
