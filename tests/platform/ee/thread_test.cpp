// Console threads and semaphores on host threads.
#include <gtest/gtest.h>

#include <atomic>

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
  ee::ThreadParam t;
  t.func = Cycler;
  t.initPriority = 13;
  const s32 id = ee::CreateThread(&t);
  ASSERT_EQ(ee::StartThread(id, &p), 0);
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
