#include "platform/ee/thread.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "platform/ee/clock.h"
#include "platform/ee/host_memory.h"

namespace ee {
namespace {

// One sleeping host thread woken by one other: a futex word, so a wake is a single system call on
// the sleeper's own word and nobody else is disturbed. States: empty, notified (a wake is pending),
// parked (the owner sleeps or is about to).
class Parker {
 public:
  // Returns once unparked (a wake that came earlier counts) or at the deadline. The caller checks
  // its own condition again: a return may be early.
  void Park(std::chrono::steady_clock::time_point deadline) {
    if (mState.fetch_sub(1, std::memory_order_acquire) == kNotified) return;
    for (;;) {
      timespec left{};
      const auto remaining = deadline - std::chrono::steady_clock::now();
      if (remaining <= std::chrono::steady_clock::duration::zero()) break;
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(remaining).count();
      left.tv_sec = static_cast<time_t>(ns / 1000000000);
      left.tv_nsec = static_cast<long>(ns % 1000000000);
      syscall(SYS_futex, reinterpret_cast<s32*>(&mState), FUTEX_WAIT_PRIVATE, kParked, &left, nullptr, 0);
      s32 expected = kNotified;
      if (mState.compare_exchange_strong(expected, kEmpty, std::memory_order_acquire)) return;
    }
    mState.exchange(kEmpty, std::memory_order_acquire);
  }

  void Unpark() {
    if (mState.exchange(kNotified, std::memory_order_release) == kParked)
      syscall(SYS_futex, reinterpret_cast<s32*>(&mState), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
  }

 private:
  static constexpr s32 kParked = -1, kEmpty = 0, kNotified = 1;
  static_assert(sizeof(std::atomic<s32>) == sizeof(s32) && std::atomic<s32>::is_always_lock_free);
  std::atomic<s32> mState{kEmpty};
};

constexpr s32 kWaitPending = 1;  // no WaitSema returns a positive value

// Each host thread's sleeping state. Never freed: a waker may still touch it once its owner has
// moved on (or ended).
struct HostThreadState {
  Parker parker;
  std::atomic<s32> waitResult{kWaitPending};  // WaitSema's outcome, set by whoever ends the wait
  std::atomic<bool> watchDone{false};         // the thread it watches has reached a wait
  HostThreadState* nextWaiter = nullptr;      // a semaphore's queue (registry lock)
  s32 waitingAs = 0;                          // the console thread id it waits as
  HostThreadState* nextState = nullptr;       // every state made, so none is ever unreachable
};

std::atomic<HostThreadState*> gStates{nullptr};
thread_local HostThreadState* tSelf = nullptr;

HostThreadState& Self() {
  if (tSelf == nullptr) {
    auto* state = HostNew<HostThreadState>();
    state->nextState = gStates.load(std::memory_order_relaxed);
    while (!gStates.compare_exchange_weak(state->nextState, state, std::memory_order_release)) {
    }
    tSelf = state;
  }
  return *tSelf;
}

struct ThreadRecord {
  ThreadParam param;
  HostString name;
  s32 priority = 0;
  bool started = false;
  bool ended = false;
  bool blocked = false;  // in WaitSema with nothing granted yet
  s32 waitingOn = 0;     // the semaphore it waits on in WaitSema, 0 while it runs
};

// Waiters are granted in the order they came.
struct SemaRecord {
  s32 count = 0;
  s32 maxCount = 1;
  HostThreadState* firstWaiter = nullptr;
  HostThreadState* lastWaiter = nullptr;
  SemaTurn turn = nullptr;  // SetSemaTurn
  void* turnArg = nullptr;
  s32 turnThread = 0;
};

// A thread waiting until another has run to its next wait (or ended, or sits at a priority no
// higher than `yieldsAt` or lower). Lives on the watcher's stack, linked while it waits.
struct Watch {
  s32 target = 0;
  s32 yieldsAt = INT_MAX;
  HostThreadState* watcher = nullptr;
  Watch* next = nullptr;
};

// Records live as long as the process (ids are never reused), in host memory.
template <typename Record>
using RecordMap = std::map<s32, Record*, std::less<s32>, HostAllocator<std::pair<const s32, Record*>>>;

// Never destroyed: detached threads may still touch it while static destructors run.
struct Registry {
  std::mutex lock;
  std::condition_variable threadEnded;
  RecordMap<ThreadRecord> threads;
  RecordMap<SemaRecord> semas;
  Watch* watches = nullptr;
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

ThreadRecord* FindThread(Registry& r, s32 id) {
  auto it = r.threads.find(id);
  return it == r.threads.end() ? nullptr : it->second;
}

s32 PriorityOf(Registry& r, s32 threadId) {
  const ThreadRecord* t = FindThread(r, threadId);
  return t == nullptr ? 0 : t->priority;
}

// Registry lock held.
bool WatchSatisfied(Registry& r, const Watch& w) {
  const ThreadRecord* t = FindThread(r, w.target);
  return t == nullptr || t->ended || t->blocked || t->priority >= w.yieldsAt;
}

// Something changed for `threadId` (it blocked, ended or changed priority): wakes exactly the
// watchers it satisfies. Registry lock held.
void ThreadChanged(Registry& r, s32 threadId) {
  for (Watch** link = &r.watches; *link != nullptr;) {
    Watch* w = *link;
    if (w->target == threadId && WatchSatisfied(r, *w)) {
      *link = w->next;
      w->watcher->watchDone.store(true, std::memory_order_release);
      w->watcher->parker.Unpark();
    } else {
      link = &w->next;
    }
  }
}

constexpr auto kRunToBlockLimit = std::chrono::seconds(5);

// Waits (registry lock held through `guard`) until `target` has blocked or ended, or its priority
// is `yieldsAt` or lower; gives up after the limit.
void WaitRunToBlock(Registry& r, std::unique_lock<std::mutex>& guard, const char* what, s32 target,
                    s32 yieldsAt = INT_MAX) {
  HostThreadState& self = Self();
  Watch watch{target, yieldsAt, &self, r.watches};
  if (WatchSatisfied(r, watch)) return;
  self.watchDone.store(false, std::memory_order_relaxed);
  r.watches = &watch;
  guard.unlock();
  const auto deadline = std::chrono::steady_clock::now() + kRunToBlockLimit;
  while (!self.watchDone.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < deadline)
    self.parker.Park(deadline);
  guard.lock();
  if (self.watchDone.load(std::memory_order_acquire)) return;
  for (Watch** link = &r.watches; *link != nullptr; link = &(*link)->next)
    if (*link == &watch) {
      *link = watch.next;
      break;
    }
  std::fprintf(stderr, "ee: %s did not reach a wait in time; going on\n", what);
}

// Takes the first waiter off the semaphore's queue. Registry lock held.
HostThreadState* TakeWaiter(SemaRecord* s) {
  HostThreadState* w = s->firstWaiter;
  s->firstWaiter = w->nextWaiter;
  if (s->firstWaiter == nullptr) s->lastWaiter = nullptr;
  w->nextWaiter = nullptr;
  return w;
}

// Ends a taken waiter's WaitSema with `result`. Registry lock held.
void EndWait(Registry& r, HostThreadState* w, s32 result) {
  if (ThreadRecord* t = FindThread(r, w->waitingAs)) {
    t->blocked = false;
    t->waitingOn = 0;
  }
  w->waitResult.store(result, std::memory_order_release);
  w->parker.Unpark();
}

// Ends one waiter's WaitSema with `result`. Registry lock held.
void ReleaseWaiter(Registry& r, SemaRecord* s, s32 result) { EndWait(r, TakeWaiter(s), result); }

constexpr int kMaxInterruptSignals = 8;
// What each signal of the interrupt scope woke: the thread (0 for none) and, when its wait was
// granted for its turn to run at the scope's end, its semaphore and sleeping state.
struct InterruptSignal {
  s32 woken = 0;
  s32 turnSema = 0;
  HostThreadState* turnWaiter = nullptr;
};
thread_local InterruptSignal tInterruptSignals[kMaxInterruptSignals];
thread_local int tInterruptSignalCount = -1;  // -1: not in an interrupt scope

// A signal from an interrupt scope that wakes the thread of the semaphore's turn, of a higher
// priority than the caller's, in virtual time: the scope's end would wait for that thread to run
// to its next wait, so the turn can run there instead. Registry lock held.
bool TurnDeferrable(Registry& r, const SemaRecord* s) {
  if (s->turn == nullptr || s->firstWaiter == nullptr || s->firstWaiter->waitingAs != s->turnThread) return false;
  if (tInterruptSignalCount < 0 || tInterruptSignalCount >= kMaxInterruptSignals || !ClockIsVirtual()) return false;
  return PriorityOf(r, s->turnThread) < PriorityOf(r, CurrentId());
}

// The end of an interrupt scope for a signal whose waiter was granted for its turn: the turn runs
// here, as that thread; the waiter, still asleep in its WaitSema, then stands where the thread's
// next wait would put it. When the turn cannot run (or the semaphore went away meanwhile) the
// waiter is woken as usual and run to its next wait. Registry lock held.
void RunTurn(Registry& r, std::unique_lock<std::mutex>& guard, const InterruptSignal& signal, s32 ownPriority) {
  SemaRecord* s = FindSema(r, signal.turnSema);
  HostThreadState* w = signal.turnWaiter;
  bool ran = false;
  if (s != nullptr && s->maxCount >= 0 && s->turn != nullptr) {
    const SemaTurn turn = s->turn;
    void* arg = s->turnArg;
    guard.unlock();
    const s32 ownId = tCurrentId;
    tCurrentId = w->waitingAs;
    ran = turn(arg);
    tCurrentId = ownId;
    guard.lock();
  }
  if (ran && s->maxCount >= 0) {
    // The thread's next WaitSema: a signal that came while the turn ran is its to take (it then
    // runs, to its next wait, on its own thread); else it waits behind whoever came meanwhile.
    if (s->count > 0) {
      --s->count;
      EndWait(r, w, 0);
      WaitRunToBlock(r, guard, "a woken thread", signal.woken, ownPriority);
      return;
    }
    if (s->lastWaiter != nullptr)
      s->lastWaiter->nextWaiter = w;
    else
      s->firstWaiter = w;
    s->lastWaiter = w;
    return;
  }
  EndWait(r, w, s != nullptr && s->maxCount >= 0 ? 0 : -1);
  WaitRunToBlock(r, guard, "a woken thread", signal.woken, ownPriority);
}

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
  ThreadRecord* record = FindThread(r, threadId);
  if (record == nullptr || record->started) return -1;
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
    ThreadChanged(reg, threadId);
  }).detach();
  if (ClockIsVirtual() && record->priority < PriorityOf(r, CurrentId()))
    WaitRunToBlock(r, guard, "a started thread", threadId);
  return 0;
}

s32 GetThreadId() { return CurrentId(); }

s32 ChangeThreadPriority(s32 threadId, s32 priority) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> guard(r.lock);
  const s32 id = threadId == 0 ? CurrentId() : threadId;
  ThreadRecord* t = FindThread(r, id);
  if (t == nullptr) return -1;
  const s32 previous = t->priority;
  t->priority = priority;
  ThreadChanged(r, id);
  return previous;
}

s32 ReferThreadPriority(s32 threadId) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> guard(r.lock);
  const ThreadRecord* t = FindThread(r, threadId == 0 ? CurrentId() : threadId);
  return t == nullptr ? -1 : t->priority;
}

bool WaitThreadEnd(s32 threadId) {
  Registry& r = Reg();
  std::unique_lock<std::mutex> guard(r.lock);
  ThreadRecord* record = FindThread(r, threadId);
  if (record == nullptr || !record->started || threadId == CurrentId()) return false;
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
  // The record is kept; the id just stops working, and its waiters return with an error.
  Registry& r = Reg();
  std::lock_guard<std::mutex> guard(r.lock);
  SemaRecord* s = FindSema(r, semaId);
  if (s == nullptr) return -1;
  s->maxCount = -1;
  while (s->firstWaiter != nullptr) ReleaseWaiter(r, s, -1);
  return 0;
}

s32 SignalSema(s32 semaId) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> guard(r.lock);
  SemaRecord* s = FindSema(r, semaId);
  if (s == nullptr || s->maxCount < 0) return -1;
  InterruptSignal signal;
  if (s->firstWaiter != nullptr) {
    // As the console's kernel does: the count goes straight to the first waiter.
    signal.woken = s->firstWaiter->waitingAs;
    if (TurnDeferrable(r, s)) {
      // Granted, but left asleep: the scope's end runs its turn.
      signal.turnSema = semaId;
      signal.turnWaiter = TakeWaiter(s);
    } else {
      ReleaseWaiter(r, s, 0);
    }
  } else {
    if (s->count >= s->maxCount) return -2;  // the console refuses an overflow
    ++s->count;
  }
  if (tInterruptSignalCount >= 0 && tInterruptSignalCount < kMaxInterruptSignals)
    tInterruptSignals[tInterruptSignalCount++] = signal;
  return 0;
}

s32 iSignalSema(s32 semaId) { return SignalSema(semaId); }

s32 WaitSema(s32 semaId) {
  Registry& r = Reg();
  HostThreadState& self = Self();
  {
    std::lock_guard<std::mutex> guard(r.lock);
    SemaRecord* s = FindSema(r, semaId);
    if (s == nullptr || s->maxCount < 0) return -1;
    if (s->count > 0) {
      --s->count;
      return 0;
    }
    const s32 id = CurrentId();
    self.waitingAs = id;
    self.waitResult.store(kWaitPending, std::memory_order_relaxed);
    if (s->lastWaiter != nullptr)
      s->lastWaiter->nextWaiter = &self;
    else
      s->firstWaiter = &self;
    s->lastWaiter = &self;
    if (ThreadRecord* t = FindThread(r, id)) {
      t->blocked = true;
      t->waitingOn = semaId;
    }
    ThreadChanged(r, id);
  }
  s32 result;
  while ((result = self.waitResult.load(std::memory_order_acquire)) == kWaitPending)
    self.parker.Park(std::chrono::steady_clock::time_point::max());
  return result;
}

s32 PollSema(s32 semaId) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> guard(r.lock);
  SemaRecord* s = FindSema(r, semaId);
  if (s == nullptr || s->maxCount < 0) return -1;
  if (s->count == 0) return -2;
  --s->count;
  return 0;
}

s32 iPollSema(s32 semaId) { return PollSema(semaId); }

InterruptScope::InterruptScope() {
  if (tInterruptSignalCount < 0) tInterruptSignalCount = 0;
}

InterruptScope::~InterruptScope() {
  const int count = tInterruptSignalCount;
  tInterruptSignalCount = -1;
  // A turn may open scopes of its own: the signals are read from a copy.
  InterruptSignal signals[kMaxInterruptSignals];
  for (int i = 0; i < count; ++i) signals[i] = tInterruptSignals[i];
  bool turns = false;
  for (int i = 0; i < count; ++i) turns = turns || signals[i].turnWaiter != nullptr;
  if (!ClockIsVirtual() && !turns) return;
  Registry& r = Reg();
  std::unique_lock<std::mutex> guard(r.lock);
  const s32 ownPriority = PriorityOf(r, CurrentId());
  // Each woken thread of a higher priority runs until it blocks again.
  for (int i = 0; i < count; ++i)
    if (signals[i].turnWaiter != nullptr)
      RunTurn(r, guard, signals[i], ownPriority);
    else if (signals[i].woken != 0 && ClockIsVirtual())
      WaitRunToBlock(r, guard, "a woken thread", signals[i].woken, ownPriority);
}

s32 SetSemaTurn(s32 semaId, s32 threadId, SemaTurn turn, void* arg) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> guard(r.lock);
  SemaRecord* s = FindSema(r, semaId);
  if (s == nullptr || s->maxCount < 0 || (turn != nullptr && FindThread(r, threadId) == nullptr)) return -1;
  s->turn = turn;
  s->turnArg = arg;
  s->turnThread = turn != nullptr ? threadId : 0;
  return 0;
}

s32 SemaCount(s32 semaId) {
  Registry& r = Reg();
  std::lock_guard<std::mutex> guard(r.lock);
  SemaRecord* s = FindSema(r, semaId);
  return s == nullptr || s->maxCount < 0 ? -1 : s->count;
}

}  // namespace ee
