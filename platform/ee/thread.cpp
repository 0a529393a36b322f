#include "platform/ee/thread.h"

#include "platform/ee/clock.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "platform/ee/host_memory.h"

namespace ee {
namespace {

struct ThreadRecord {
  ThreadParam param;
  HostString name;
  s32 priority = 0;
  bool started = false;
  bool ended = false;
  s32 waitingOn = 0;  // the semaphore it waits on in WaitSema, 0 while it runs
};

struct SemaRecord {
  s32 count = 0;
  s32 maxCount = 1;
  s32 waiters = 0;
  u64 takes = 0;      // counts taken by WaitSema or PollSema
  s32 lastTaker = 0;  // thread that took the last count
  std::condition_variable changed;
};

// Records live as long as the process (ids are never reused), in host memory.
template <typename Record>
using RecordMap = std::map<s32, Record*, std::less<s32>, HostAllocator<std::pair<const s32, Record*>>>;

// Never destroyed: detached threads may still touch it while static destructors run.
struct Registry {
  std::mutex lock;
  std::condition_variable threadEnded;
  std::condition_variable blockedChanged;  // a thread started or stopped waiting, or ended
  RecordMap<ThreadRecord> threads;
  RecordMap<SemaRecord> semas;
  s32 nextThreadId = 2;  // 1 is the main thread
  s32 nextSemaId = 1;
};

Registry& Reg() {
  static Registry* registry = [] {
    auto* r = HostNew<Registry>();
    auto* main = HostNew<ThreadRecord>();
    main->name = "main";
    main->priority = 1;
    main->started = true;
    r->threads[1] = main;
    return r;
  }();
  return *registry;
}

// The console's thread id of the calling host thread; 0 for host threads this unit did not make,
// which are treated as the main thread.
thread_local s32 tCurrentId = 0;

s32 CurrentId() { return tCurrentId == 0 ? 1 : tCurrentId; }

SemaRecord* FindSema(Registry& r, s32 id) {
  auto it = r.semas.find(id);
  return it == r.semas.end() ? nullptr : it->second;
}

// Blocked: waiting in WaitSema on a semaphore with no count to take, or ended. Registry lock held.
bool IsBlocked(Registry& r, s32 threadId) {
  auto it = r.threads.find(threadId);
  if (it == r.threads.end() || it->second->ended) return true;
  const s32 sema = it->second->waitingOn;
  if (sema == 0) return false;
  SemaRecord* s = FindSema(r, sema);
  return s == nullptr || s->count == 0;
}

s32 PriorityOf(Registry& r, s32 threadId) {
  auto it = r.threads.find(threadId);
  return it == r.threads.end() ? 0 : it->second->priority;
}

constexpr auto kRunToBlockLimit = std::chrono::seconds(5);

// Waits (registry lock held through `guard`) until `until` holds, or gives up after the limit.
template <typename Predicate>
void WaitRunToBlock(Registry& r, std::unique_lock<std::mutex>& guard, const char* what, Predicate until) {
  if (!r.blockedChanged.wait_for(guard, kRunToBlockLimit, until))
    std::fprintf(stderr, "ee: %s did not reach a wait in time; going on\n", what);
}

struct InterruptRecord {
  s32 sema = 0;
  u64 takesBefore = 0;
  bool hadWaiter = false;
};
constexpr int kMaxInterruptSignals = 8;
thread_local InterruptRecord tInterruptSignals[kMaxInterruptSignals];
thread_local int tInterruptSignalCount = -1;  // -1: not in an interrupt scope

}  // namespace

s32 CreateThread(const ThreadParam* param) {
  if (param == nullptr || param->func == nullptr) return -1;
  Registry& r = Reg();
  std::lock_guard<std::mutex> guard(r.lock);
  auto* record = HostNew<ThreadRecord>();
  record->param = *param;
  record->name = param->name ? param->name : "";
  record->priority = param->initPriority;
  const s32 id = r.nextThreadId++;
  r.threads[id] = record;
  return id;
}

s32 StartThread(s32 threadId, void* arg) {
  Registry& r = Reg();
  std::unique_lock<std::mutex> guard(r.lock);
  auto it = r.threads.find(threadId);
  if (it == r.threads.end() || it->second->started) return -1;
  ThreadRecord* record = it->second;
  record->started = true;
  auto func = record->param.func;
  // The host thread's own state is the runtime's, made through operator new: host memory.
  PlatformMemoryScope platformMemory;
  std::thread([threadId, func, arg, record] {
    tCurrentId = threadId;
    // The entry is game code: what it allocates comes from the game's heap, as on the console.
    MarkGameThread();
    func(arg);
    Registry& reg = Reg();
    std::lock_guard<std::mutex> endGuard(reg.lock);
    record->ended = true;
    reg.threadEnded.notify_all();
    reg.blockedChanged.notify_all();
  }).detach();
  if (ClockIsVirtual() && record->priority < PriorityOf(r, CurrentId()))
    WaitRunToBlock(r, guard, "a started thread", [&] { return IsBlocked(r, threadId); });
  return 0;
}

s32 GetThreadId() { return CurrentId(); }

s32 ChangeThreadPriority(s32 threadId, s32 priority) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.threads.find(threadId == 0 ? CurrentId() : threadId);
  if (it == r.threads.end()) return -1;
  const s32 previous = it->second->priority;
  it->second->priority = priority;
  return previous;
}

s32 ReferThreadPriority(s32 threadId) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.threads.find(threadId == 0 ? CurrentId() : threadId);
  return it == r.threads.end() ? -1 : it->second->priority;
}

bool WaitThreadEnd(s32 threadId) {
  Registry& r = Reg();
  std::unique_lock<std::mutex> guard(r.lock);
  auto it = r.threads.find(threadId);
  if (it == r.threads.end() || !it->second->started || threadId == CurrentId()) return false;
  ThreadRecord* record = it->second;
  r.threadEnded.wait(guard, [record] { return record->ended; });
  return true;
}

s32 CreateSema(const SemaParam* param) {
  if (param == nullptr || param->maxCount < 1 || param->initCount < 0 || param->initCount > param->maxCount) return -1;
  Registry& r = Reg();
  std::lock_guard<std::mutex> guard(r.lock);
  auto* record = HostNew<SemaRecord>();
  record->count = param->initCount;
  record->maxCount = param->maxCount;
  const s32 id = r.nextSemaId++;
  r.semas[id] = record;
  return id;
}

s32 DeleteSema(s32 semaId) {
  // The record is kept (a waiter may still hold it); the id just stops working.
  Registry& r = Reg();
  std::lock_guard<std::mutex> guard(r.lock);
  SemaRecord* s = FindSema(r, semaId);
  if (s == nullptr) return -1;
  s->maxCount = -1;
  s->changed.notify_all();
  return 0;
}

s32 SignalSema(s32 semaId) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> guard(r.lock);
  SemaRecord* s = FindSema(r, semaId);
  if (s == nullptr || s->maxCount < 0) return -1;
  if (s->count >= s->maxCount) return -2;  // the console refuses an overflow
  if (tInterruptSignalCount >= 0 && tInterruptSignalCount < kMaxInterruptSignals)
    tInterruptSignals[tInterruptSignalCount++] = {semaId, s->takes, s->waiters > 0};
  ++s->count;
  s->changed.notify_one();
  r.blockedChanged.notify_all();
  return 0;
}

s32 iSignalSema(s32 semaId) { return SignalSema(semaId); }

s32 WaitSema(s32 semaId) {
  Registry& r = Reg();
  std::unique_lock<std::mutex> guard(r.lock);
  SemaRecord* s = FindSema(r, semaId);
  if (s == nullptr || s->maxCount < 0) return -1;
  ThreadRecord* self = nullptr;
  if (auto it = r.threads.find(CurrentId()); it != r.threads.end()) self = it->second;
  if (s->count == 0) {
    ++s->waiters;
    if (self) self->waitingOn = semaId;
    r.blockedChanged.notify_all();
    s->changed.wait(guard, [s] { return s->count > 0 || s->maxCount < 0; });
    --s->waiters;
    if (self) self->waitingOn = 0;
  }
  if (s->maxCount < 0) return -1;
  --s->count;
  ++s->takes;
  s->lastTaker = CurrentId();
  r.blockedChanged.notify_all();
  return 0;
}

s32 PollSema(s32 semaId) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> guard(r.lock);
  SemaRecord* s = FindSema(r, semaId);
  if (s == nullptr || s->maxCount < 0) return -1;
  if (s->count == 0) return -2;
  --s->count;
  ++s->takes;
  s->lastTaker = CurrentId();
  return 0;
}

s32 iPollSema(s32 semaId) { return PollSema(semaId); }

InterruptScope::InterruptScope() {
  if (tInterruptSignalCount < 0) tInterruptSignalCount = 0;
}

InterruptScope::~InterruptScope() {
  const int count = tInterruptSignalCount;
  tInterruptSignalCount = -1;
  if (!ClockIsVirtual()) return;
  Registry& r = Reg();
  std::unique_lock<std::mutex> guard(r.lock);
  const s32 ownPriority = PriorityOf(r, CurrentId());
  for (int i = 0; i < count; ++i) {
    const InterruptRecord signal = tInterruptSignals[i];
    SemaRecord* s = FindSema(r, signal.sema);
    if (!s || !signal.hadWaiter) continue;
    // The woken thread takes the count first; then it runs until it blocks again.
    WaitRunToBlock(r, guard, "a woken thread", [&] {
      if (s->takes <= signal.takesBefore) return s->maxCount < 0;
      const s32 taker = s->lastTaker;
      return PriorityOf(r, taker) >= ownPriority || IsBlocked(r, taker);
    });
  }
}

s32 SemaCount(s32 semaId) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> guard(r.lock);
  SemaRecord* s = FindSema(r, semaId);
  return s == nullptr || s->maxCount < 0 ? -1 : s->count;
}

}  // namespace ee
