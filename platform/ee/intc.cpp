#include "platform/ee/intc.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/ee/clock.h"

namespace ee {
namespace {

constexpr int kMaxHandlersPerCause = 8;

struct HandlerSlot {
  IntcHandlerFn fn = nullptr;
  int id = 0;
};

struct CauseTable {
  HandlerSlot slots[kMaxHandlersPerCause];
  // Written under gLock; read without it by Raise, so that a cause nobody enabled costs no lock.
  std::atomic<bool> enabled{false};
  u64 delivered = 0;
};

CauseTable gIntc[kIntcCount];
CauseTable gDmac[kDmacCount];
int gNextId = 1;
std::atomic<int> gFieldListener = -1;
std::recursive_mutex gLock;

// The interrupt level: while a handler runs, causes raised meanwhile wait here, in the order raised.
// One pending entry per raise, so two interrupts of one cause are never merged into one.
constexpr int kMaxPending = 256;
struct PendingCause {
  CauseTable* table = nullptr;
  int cause = 0;
};
PendingCause gPending[kMaxPending];
int gPendingHead = 0, gPendingCount = 0;
bool gInHandler = false;

// The field clock stands in for the display timing: each field begins with its vertical blank.
void OnField(void*, u64) {
  RaiseIntc(kIntcVblankStart);
  RaiseIntc(kIntcVblankEnd);
}

// Registered outside gLock: the clock calls its listeners under its own lock, and OnField takes gLock.
std::mutex gFieldListenerLock;

void EnsureFieldListener() {
  // Once registered, no lock: handlers are added from interrupt handlers too.
  if (gFieldListener.load() >= 0) return;
  std::lock_guard<std::mutex> lock(gFieldListenerLock);
  if (gFieldListener < 0) gFieldListener = ClockAddFieldListener(OnField, nullptr);
}

int Add(CauseTable* table, int count, int cause, IntcHandlerFn fn, int next) {
  std::lock_guard<std::recursive_mutex> lock(gLock);
  if (cause < 0 || cause >= count || !fn) return -1;
  CauseTable& t = table[cause];
  int free = -1;
  for (int i = 0; i < kMaxHandlersPerCause; ++i)
    if (!t.slots[i].fn) {
      free = i;
      break;
    }
  if (free < 0) return -1;
  const HandlerSlot slot{fn, gNextId++};
  if (next == -1) {
    for (int i = free; i > 0; --i) t.slots[i] = t.slots[i - 1];
    t.slots[0] = slot;
  } else {
    // Keep the order of addition: compact first so "last" really is after every live handler.
    int used = 0;
    for (int i = 0; i < kMaxHandlersPerCause; ++i)
      if (t.slots[i].fn) t.slots[used++] = t.slots[i];
    for (int i = used; i < kMaxHandlersPerCause; ++i) t.slots[i] = {};
    t.slots[used] = slot;
  }
  return slot.id;
}

int Remove(CauseTable* table, int count, int cause, int id) {
  std::lock_guard<std::recursive_mutex> lock(gLock);
  if (cause < 0 || cause >= count) return -1;
  for (auto& s : table[cause].slots)
    if (s.fn && s.id == id) {
      s = {};
      return 0;
    }
  return -1;
}

int SetEnabled(CauseTable* table, int count, int cause, bool on) {
  std::lock_guard<std::recursive_mutex> lock(gLock);
  if (cause < 0 || cause >= count) return -1;
  const bool was = table[cause].enabled.load();
  table[cause].enabled.store(on);
  return was != on ? 1 : 0;
}

void Deliver(CauseTable& t, int cause) {
  ++t.delivered;
  HandlerSlot copy[kMaxHandlersPerCause];
  for (int i = 0; i < kMaxHandlersPerCause; ++i) copy[i] = t.slots[i];
  for (auto& s : copy) {
    if (!s.fn) continue;
    if (s.fn(cause) < 0) break;
  }
}

void Raise(CauseTable* table, int count, int cause) {
  if (cause < 0 || cause >= count) return;
  // A disabled cause is dropped, as it would be under the lock; one enabled by another thread at
  // this moment counts as enabled after this raise.
  if (!table[cause].enabled.load(std::memory_order_relaxed)) return;
  std::unique_lock<std::recursive_mutex> lock(gLock);
  if (!table[cause].enabled.load()) return;
  if (gInHandler) {
    // The console runs handlers with interrupts off: this one is taken when the running one returns.
    if (gPendingCount == kMaxPending) {
      std::fprintf(stderr, "INTC: more than %d interrupts pending, cause %d dropped\n", kMaxPending, cause);
      return;
    }
    gPending[(gPendingHead + gPendingCount++) % kMaxPending] = {table, cause};
    return;
  }
  gInHandler = true;
  Deliver(table[cause], cause);
  while (gPendingCount > 0) {
    const PendingCause next = gPending[gPendingHead];
    gPendingHead = (gPendingHead + 1) % kMaxPending;
    --gPendingCount;
    Deliver(next.table[next.cause], next.cause);
  }
  gInHandler = false;
}

}  // namespace

int AddIntcHandler(int cause, IntcHandlerFn handler, int next) {
  const int id = Add(gIntc, kIntcCount, cause, handler, next);
  if (id >= 0) EnsureFieldListener();
  return id;
}
int RemoveIntcHandler(int cause, int handlerId) { return Remove(gIntc, kIntcCount, cause, handlerId); }
int EnableIntc(int cause) { return SetEnabled(gIntc, kIntcCount, cause, true); }
int DisableIntc(int cause) { return SetEnabled(gIntc, kIntcCount, cause, false); }
int AddDmacHandler(int channel, IntcHandlerFn handler, int next) {
  return Add(gDmac, kDmacCount, channel, handler, next);
}
int RemoveDmacHandler(int channel, int handlerId) { return Remove(gDmac, kDmacCount, channel, handlerId); }
int EnableDmac(int channel) { return SetEnabled(gDmac, kDmacCount, channel, true); }
int DisableDmac(int channel) { return SetEnabled(gDmac, kDmacCount, channel, false); }

void RaiseIntc(int cause) { Raise(gIntc, kIntcCount, cause); }
void RaiseDmac(int channel) { Raise(gDmac, kDmacCount, channel); }

std::recursive_mutex& IntcLock() { return gLock; }

bool IntcEnabled(int cause) {
  // The flag is written under gLock but read as Raise reads it: a lock here would order the read
  // with nothing a caller could not see change the moment after.
  return cause >= 0 && cause < kIntcCount && gIntc[cause].enabled.load();
}

u64 IntcDeliveredCount(int cause) {
  std::lock_guard<std::recursive_mutex> lock(gLock);
  return cause >= 0 && cause < kIntcCount ? gIntc[cause].delivered : 0;
}

void IntcResetForTest() {
  std::lock_guard<std::recursive_mutex> lock(gLock);
  for (CauseTable* table : {gIntc, gDmac})
    for (int i = 0; i < (table == gIntc ? kIntcCount : kDmacCount); ++i) {
      CauseTable& t = table[i];
      for (auto& slot : t.slots) slot = {};
      t.enabled.store(false);
      t.delivered = 0;
    }
  gPendingHead = gPendingCount = 0;
  gInHandler = false;
  // ClockResetForTest drops every listener, so re-register on the next Add.
  if (gFieldListener >= 0) ClockRemoveFieldListener(gFieldListener);
  gFieldListener = -1;
}

}  // namespace ee
