// Console threads and semaphores on host threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/ee/clock.h"
#include "platform/ee/thread.h"

namespace {

struct Shared {
  s32 sema;
  s32 done;
  std::atomic<int> steps{0};
  std::atomic<s32> id{0};
};

void Worker(void* arg) {
  auto* s = static_cast<Shared*>(arg);
  s->id = ee::GetThreadId();
  for (int i = 0; i < 3; ++i) {
    ee::WaitSema(s->sema);
    ++s->steps;
    ee::SignalSema(s->done);
  }
}

}  // namespace

TEST(EeThread, ThreadsRunTheirEntryAndRecordTheirPriority) {
  Shared s;
  ee::SemaParam p;
  s.sema = ee::CreateSema(&p);
  s.done = ee::CreateSema(&p);
  ASSERT_GT(s.sema, 0);
  ee::ThreadParam t;
  t.func = Worker;
  t.initPriority = 12;
  t.name = "worker";
  const s32 id = ee::CreateThread(&t);
  ASSERT_GT(id, 1);
  EXPECT_EQ(ee::ReferThreadPriority(id), 12);
  ASSERT_EQ(ee::StartThread(id, &s), 0);
  EXPECT_LT(ee::StartThread(id, &s), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ee::SignalSema(s.sema), 0);
    EXPECT_EQ(ee::WaitSema(s.done), 0);
    EXPECT_EQ(s.steps.load(), i + 1);
  }
  EXPECT_TRUE(ee::WaitThreadEnd(id));
  EXPECT_EQ(s.id.load(), id);
  EXPECT_EQ(ee::GetThreadId(), 1);
  EXPECT_EQ(ee::ChangeThreadPriority(ee::GetThreadId(), 15), 1);
  EXPECT_EQ(ee::ReferThreadPriority(0), 15);
  EXPECT_FALSE(ee::WaitThreadEnd(999));
}

TEST(EeThread, SemaphoresKeepTheConsolesCountingRules) {
  ee::SemaParam p;
  p.initCount = 1;
  p.maxCount = 2;
  const s32 id = ee::CreateSema(&p);
  EXPECT_EQ(ee::SemaCount(id), 1);
  EXPECT_EQ(ee::iSignalSema(id), 0);
  EXPECT_LT(ee::SignalSema(id), 0);  // beyond the maximum
  EXPECT_EQ(ee::PollSema(id), 0);
  EXPECT_EQ(ee::iPollSema(id), 0);
  EXPECT_LT(ee::PollSema(id), 0);
  EXPECT_EQ(ee::DeleteSema(id), 0);
  EXPECT_LT(ee::SignalSema(id), 0);
  EXPECT_LT(ee::WaitSema(id), 0);
  ee::SemaParam bad;
  bad.initCount = 3;
  bad.maxCount = 1;
  EXPECT_LT(ee::CreateSema(&bad), 0);
  EXPECT_LT(ee::CreateThread(nullptr), 0);
}

namespace {

// A thread of priority 13, above the 50 the preemption tests give the caller: it runs to its first
// wait (or its end) before StartThread returns.
s32 StartHighThread(void (*func)(void*), void* arg) {
  ee::ThreadParam t;
  t.func = func;
  t.initPriority = 13;
  const s32 id = ee::CreateThread(&t);
  EXPECT_EQ(ee::StartThread(id, arg), 0);
  return id;
}

struct Preempt {
  s32 sema = -1;
  std::atomic<int> cycles{0};
};

void Cycler(void* arg) {
  auto* p = static_cast<Preempt*>(arg);
  for (;;) {
    ++p->cycles;
    if (ee::WaitSema(p->sema) < 0) return;
  }
}

}  // namespace

TEST(EeThread, AHigherPriorityThreadRunsToItsWaitBeforeStartThreadAndAnInterruptSignalReturn) {
  ASSERT_TRUE(ee::ClockIsVirtual());
  const s32 previous = ee::ChangeThreadPriority(0, 50);
  Preempt p;
  ee::SemaParam s;
  s.initCount = 0;
  p.sema = ee::CreateSema(&s);
  const s32 id = StartHighThread(Cycler, &p);
  EXPECT_EQ(p.cycles.load(), 1);  // it has run up to its first wait
  for (int i = 0; i < 5; ++i) {
    ee::InterruptScope interrupt;
    ee::iSignalSema(p.sema);
  }
  EXPECT_EQ(p.cycles.load(), 6);  // each interrupt's end waited for the woken thread
  ee::DeleteSema(p.sema);
  ee::WaitThreadEnd(id);
  ee::ChangeThreadPriority(0, previous);
}

namespace {

// Waiters that note the order they were released in.
struct Queue {
  s32 sema = -1;
  s32 done = -1;
  std::atomic<int> released{0};
  std::atomic<int> order[2] = {};
  std::atomic<s32> results[2] = {};
};

struct QueueWaiter {
  Queue* queue;
  int index;
};

void WaitInQueue(void* arg) {
  auto* w = static_cast<QueueWaiter*>(arg);
  const s32 result = ee::WaitSema(w->queue->sema);
  w->queue->results[w->index] = result;
  w->queue->order[w->index] = ++w->queue->released;
  ee::SignalSema(w->queue->done);
}

}  // namespace

TEST(EeThread, ASignalGoesStraightToTheFirstWaiterAndDeletingReleasesTheRest) {
  ASSERT_TRUE(ee::ClockIsVirtual());
  const s32 previous = ee::ChangeThreadPriority(0, 50);
  ee::SemaParam p;
  p.maxCount = 4;
  for (const bool deleteSecond : {false, true}) {
    SCOPED_TRACE(deleteSecond ? "deleted" : "signalled");
    Queue q;
    q.sema = ee::CreateSema(&p);
    q.done = ee::CreateSema(&p);
    QueueWaiter first{&q, 0}, second{&q, 1};
    const s32 a = StartHighThread(WaitInQueue, &first);
    const s32 b = StartHighThread(WaitInQueue, &second);
    EXPECT_EQ(ee::SignalSema(q.sema), 0);
    EXPECT_EQ(ee::SemaCount(q.sema), 0);  // the count went to the waiter, not to the semaphore
    EXPECT_EQ(ee::WaitSema(q.done), 0);
    EXPECT_EQ(q.order[0].load(), 1);
    EXPECT_EQ(q.results[0].load(), 0);
    if (deleteSecond) {
      EXPECT_EQ(ee::DeleteSema(q.sema), 0);
    } else {
      EXPECT_EQ(ee::SignalSema(q.sema), 0);
    }
    EXPECT_EQ(ee::WaitSema(q.done), 0);
    EXPECT_EQ(q.order[1].load(), 2);
    EXPECT_EQ(q.results[1].load(), deleteSecond ? -1 : 0);
    EXPECT_TRUE(ee::WaitThreadEnd(a));
    EXPECT_TRUE(ee::WaitThreadEnd(b));
    if (!deleteSecond) {
      EXPECT_EQ(ee::SignalSema(q.sema), 0);  // no waiter: the count is kept
      EXPECT_EQ(ee::SemaCount(q.sema), 1);
    }
  }
  ee::ChangeThreadPriority(0, previous);
}

namespace {

struct Yielder {
  s32 sema = -1;
  std::atomic<bool> lowered{false};
  std::atomic<bool> goOn{false};
};

// On its wake it drops below the interrupted thread's priority and then runs on without waiting,
// until the interrupted thread has gone on.
void LowerAndRun(void* arg) {
  auto* y = static_cast<Yielder*>(arg);
  if (ee::WaitSema(y->sema) < 0) return;
  y->lowered = true;
  ee::ChangeThreadPriority(0, 90);
  while (!y->goOn.load()) std::this_thread::yield();
}

void EndAtOnce(void*) {}

}  // namespace

TEST(EeThread, AnInterruptReturnsOnceTheWokenThreadDropsBelowItOrAStartedThreadEnds) {
  ASSERT_TRUE(ee::ClockIsVirtual());
  const s32 previous = ee::ChangeThreadPriority(0, 50);
  testing::internal::CaptureStderr();
  Yielder y;
  ee::SemaParam s;
  y.sema = ee::CreateSema(&s);
  const s32 id = StartHighThread(LowerAndRun, &y);
  {
    ee::InterruptScope interrupt;
    ee::iSignalSema(y.sema);
  }
  EXPECT_TRUE(y.lowered.load());
  y.goOn = true;
  EXPECT_TRUE(ee::WaitThreadEnd(id));
  const s32 quickId = StartHighThread(EndAtOnce, nullptr);
  EXPECT_TRUE(ee::WaitThreadEnd(quickId));
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("did not reach a wait"), std::string::npos);
  ee::ChangeThreadPriority(0, previous);
}

namespace {

// A thread whose cycles a turn can run: each cycle notes who ran it.
struct Turned {
  s32 sema = -1;
  s32 thread = 0;
  std::atomic<bool> refuse{false};
  std::atomic<int> threadCycles{0};
  std::atomic<int> turnCycles{0};
  std::atomic<s32> turnId{0};
  std::thread::id turnHost;
};

void CycleOnItsThread(void* arg) {
  auto* t = static_cast<Turned*>(arg);
  for (;;) {
    if (ee::WaitSema(t->sema) < 0) return;
    ++t->threadCycles;
  }
}

bool CycleAsTurn(void* arg) {
  auto* t = static_cast<Turned*>(arg);
  if (t->refuse) return false;
  ++t->turnCycles;
  t->turnId = ee::GetThreadId();
  t->turnHost = std::this_thread::get_id();
  return true;
}

void Interrupt(s32 sema, int signals = 1) {
  ee::InterruptScope interrupt;
  for (int i = 0; i < signals; ++i) ee::iSignalSema(sema);
}

}  // namespace

TEST(EeThread, ATurnRunsTheWokenThreadsCycleOnTheSignallersHostThread) {
  ASSERT_TRUE(ee::ClockIsVirtual());
  const s32 previous = ee::ChangeThreadPriority(0, 50);
  Turned t;
  ee::SemaParam s;
  s.maxCount = 2;
  t.sema = ee::CreateSema(&s);
  const s32 id = StartHighThread(CycleOnItsThread, &t);
  EXPECT_LT(ee::SetSemaTurn(t.sema + 1000, id, CycleAsTurn, &t), 0);
  EXPECT_LT(ee::SetSemaTurn(t.sema, 9999, CycleAsTurn, &t), 0);
  ASSERT_EQ(ee::SetSemaTurn(t.sema, id, CycleAsTurn, &t), 0);
  // Interrupts: each cycle runs here, as the thread, which sleeps on in its wait.
  for (int i = 0; i < 4; ++i) Interrupt(t.sema);
  EXPECT_EQ(t.turnCycles.load(), 4);
  EXPECT_EQ(t.threadCycles.load(), 0);
  EXPECT_EQ(t.turnId.load(), id);
  EXPECT_EQ(t.turnHost, std::this_thread::get_id());
  EXPECT_EQ(ee::GetThreadId(), 1);
  EXPECT_EQ(ee::SemaCount(t.sema), 0);
  // Two signals in one scope: the turn, then the thread itself for the count left.
  Interrupt(t.sema, 2);
  EXPECT_EQ(t.turnCycles.load(), 5);
  EXPECT_EQ(t.threadCycles.load(), 1);
  EXPECT_EQ(ee::SemaCount(t.sema), 0);
  // A turn that cannot run leaves the cycle to the thread, run to its next wait as ever.
  t.refuse = true;
  Interrupt(t.sema);
  EXPECT_EQ(t.threadCycles.load(), 2);
  EXPECT_EQ(t.turnCycles.load(), 5);
  t.refuse = false;
  // Without the turn the thread runs each cycle itself again.
  ASSERT_EQ(ee::SetSemaTurn(t.sema, id, nullptr, nullptr), 0);
  Interrupt(t.sema);
  EXPECT_EQ(t.threadCycles.load(), 3);
  EXPECT_EQ(t.turnCycles.load(), 5);
  // A signaller of a higher priority than the thread's does not wait for it: no turn either (the
  // thread runs beside it, so this comes last).
  ASSERT_EQ(ee::SetSemaTurn(t.sema, id, CycleAsTurn, &t), 0);
  ee::ChangeThreadPriority(0, 5);
  Interrupt(t.sema);
  ee::ChangeThreadPriority(0, 50);
  EXPECT_EQ(t.turnCycles.load(), 5);
  for (int i = 0; i < 1000 && t.threadCycles.load() < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(t.threadCycles.load(), 4);
  ee::DeleteSema(t.sema);
  EXPECT_TRUE(ee::WaitThreadEnd(id));
  ee::ChangeThreadPriority(0, previous);
}

namespace {

// A turn during which a thread of a higher priority begins to wait on the same semaphore: the
// turned thread's next wait stands behind it.
struct Overtaken {
  Turned turned;
  std::atomic<int> released{0};
  std::atomic<int> newcomerOrder{0};
  std::atomic<int> turnedOrder{0};
  s32 newcomer = 0;
};

void WaitOnceAndNote(void* arg) {
  auto* o = static_cast<Overtaken*>(arg);
  if (ee::WaitSema(o->turned.sema) < 0) return;
  o->newcomerOrder = ++o->released;
}

void NoteOnItsThread(void* arg) {
  auto* o = static_cast<Overtaken*>(arg);
  for (;;) {
    if (ee::WaitSema(o->turned.sema) < 0) return;
    o->turnedOrder = ++o->released;
  }
}

bool StartANewcomer(void* arg) {
  auto* o = static_cast<Overtaken*>(arg);
  ee::ThreadParam t;
  t.func = WaitOnceAndNote;
  t.initPriority = 12;  // above the turned thread, which the turn runs as: it runs to its wait first
  o->newcomer = ee::CreateThread(&t);
  ee::StartThread(o->newcomer, o);
  ++o->turned.turnCycles;
  return true;
}

}  // namespace

TEST(EeThread, AThreadThatBeganToWaitDuringATurnIsReleasedBeforeTheTurnedThread) {
  ASSERT_TRUE(ee::ClockIsVirtual());
  const s32 previous = ee::ChangeThreadPriority(0, 50);
  Overtaken o;
  ee::SemaParam s;
  o.turned.sema = ee::CreateSema(&s);
  const s32 id = StartHighThread(NoteOnItsThread, &o);
  ASSERT_EQ(ee::SetSemaTurn(o.turned.sema, id, StartANewcomer, &o), 0);
  Interrupt(o.turned.sema);
  EXPECT_EQ(o.turned.turnCycles.load(), 1);
  ASSERT_EQ(ee::SetSemaTurn(o.turned.sema, id, nullptr, nullptr), 0);
  // The newcomer is first in line, the turned thread behind it.
  Interrupt(o.turned.sema);
  EXPECT_EQ(o.newcomerOrder.load(), 1);
  EXPECT_TRUE(ee::WaitThreadEnd(o.newcomer));
  Interrupt(o.turned.sema);
  EXPECT_EQ(o.turnedOrder.load(), 2);
  ee::DeleteSema(o.turned.sema);
  EXPECT_TRUE(ee::WaitThreadEnd(id));
  ee::ChangeThreadPriority(0, previous);
}
