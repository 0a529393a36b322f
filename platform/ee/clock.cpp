/*
 * Keeps a cycle count from either a virtual counter or the host's steady clock, and derives
 * seconds and field numbers from it. ClockWaitVBlank ties the parts together: it finds the next
 * field boundary, moves or sleeps the clock there, then runs the listeners on the waiting thread.
 * Time can also pass a boundary without a wait, and those fields are delivered by the next one.
 */
#include "platform/ee/clock.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

namespace ee {
namespace {

std::atomic<bool> gVirtual{true};
std::atomic<u64> gVirtualCycles{0};
u64 gSeedOffset = 0;
double gFieldHz = kPalFieldHz;
u64 gFieldsDelivered = 0;
// Waits the thread that chose the time base made: the game's own field count.
std::atomic<u64> gFieldsWaited{0};
std::thread::id gGameThread = std::this_thread::get_id();
std::chrono::steady_clock::time_point gStart = std::chrono::steady_clock::now();

struct Listener {
  FieldListener fn = nullptr;
  void* context = nullptr;
};
constexpr int kMaxListeners = 8;
Listener gListeners[kMaxListeners];
std::recursive_mutex gListenerLock;

// Reads the time without moving it or adding the seed offset, so field and second queries neither
// advance virtual time nor depend on the seed.
u64 RawCycles() {
  if (gVirtual.load(std::memory_order_relaxed)) return gVirtualCycles.load(std::memory_order_relaxed);
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - gStart).count();
  return static_cast<u64>(static_cast<double>(ns) * (static_cast<double>(kCpuClockHz) / 1e9));
}

// 5,898,240 cycles at 50 Hz; the NTSC rate gives 4,920,115.2, rounded to 4,920,115.
u64 CyclesPerField() { return static_cast<u64>(std::llround(static_cast<double>(kCpuClockHz) / gFieldHz)); }

void DeliverFields(u64 upTo) {
  std::lock_guard<std::recursive_mutex> lock(gListenerLock);
  while (gFieldsDelivered < upTo) {
    // Counted before the calls, so a listener that itself waits for a field doesn't get this one
    // again. The lock is recursive for the same reason: listeners run while it is held.
    ++gFieldsDelivered;
    for (auto& l : gListeners)
      if (l.fn) l.fn(l.context, gFieldsDelivered);
  }
}

}  // namespace

double RealTimeSleepSeconds(u64 now, u64 target) {
  if (now >= target) return 0.0;
  // With 2,949,120 cycles left, 10 ms, the wait sleeps 9 ms and then naps 0.2 ms at a time.
  const double left = static_cast<double>(target - now) / static_cast<double>(kCpuClockHz);
  // Sleep to a millisecond short of the boundary, then in short naps: the host wakes late.
  return left > 0.002 ? left - 0.001 : 0.0002;
}

void ClockSetVirtual(bool isVirtual) {
  gVirtual = isVirtual;
  gGameThread = std::this_thread::get_id();
}
bool ClockIsVirtual() { return gVirtual; }
void ClockSetSeed(u32 seed) { gSeedOffset = static_cast<u64>(seed) * 7919u; }

u64 ClockCycles() {
  if (gVirtual.load(std::memory_order_relaxed))
    return gVirtualCycles.fetch_add(kVirtualCyclesPerRead, std::memory_order_relaxed) + gSeedOffset;
  return RawCycles() + gSeedOffset;
}

double ClockSeconds() { return static_cast<double>(RawCycles()) / static_cast<double>(kCpuClockHz); }

void ClockSetFieldRate(double hz) {
  if (hz > 0) gFieldHz = hz;
}
double ClockFieldRate() { return gFieldHz; }
u64 ClockFieldCount() { return RawCycles() / CyclesPerField(); }

u64 ClockWaitVBlank() {
  const u64 perField = CyclesPerField();
  // A wait that begins exactly on a boundary still runs a whole field.
  const u64 next = RawCycles() / perField + 1;
  if (gVirtual) {
    u64 now = gVirtualCycles.load();
    const u64 target = next * perField;
    // Other threads may advance the counter meanwhile. A failed exchange reloads `now`, and the
    // loop ends once the target is passed, so time is never pulled back.
    while (now < target && !gVirtualCycles.compare_exchange_weak(now, target)) {
    }
  } else {
    const u64 target = next * perField;
    for (u64 now = RawCycles(); now < target; now = RawCycles())
      std::this_thread::sleep_for(std::chrono::duration<double>(RealTimeSleepSeconds(now, target)));
  }
  DeliverFields(next);
  if (std::this_thread::get_id() == gGameThread) gFieldsWaited.fetch_add(1, std::memory_order_relaxed);
  return next;
}

u64 ClockFieldsWaited() { return gFieldsWaited.load(std::memory_order_relaxed); }

int ClockAddFieldListener(FieldListener listener, void* context) {
  std::lock_guard<std::recursive_mutex> lock(gListenerLock);
  for (int i = 0; i < kMaxListeners; ++i) {
    if (!gListeners[i].fn) {
      gListeners[i] = {listener, context};
      // The id is the slot index, which is reused after removal; -1 means all slots are taken, and
      // removing -1 does nothing.
      return i;
    }
  }
  return -1;
}

void ClockRemoveFieldListener(int id) {
  std::lock_guard<std::recursive_mutex> lock(gListenerLock);
  if (id >= 0 && id < kMaxListeners) gListeners[id] = {};
}

void ClockAdvance(double seconds) {
  if (!gVirtual || seconds <= 0) return;
  // Calls no listeners. From time 0 at 50 Hz, advancing 0.05 s lands in field 2, and the next
  // ClockWaitVBlank delivers 1, 2 and 3.
  gVirtualCycles += static_cast<u64>(seconds * static_cast<double>(kCpuClockHz));
}

void ClockResetForTest() {
  std::lock_guard<std::recursive_mutex> lock(gListenerLock);
  gVirtualCycles = 0;
  gFieldsDelivered = 0;
  gSeedOffset = 0;
  gFieldHz = kPalFieldHz;
  for (auto& l : gListeners) l = {};
}

}  // namespace ee
