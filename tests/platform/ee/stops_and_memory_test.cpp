// The real-time wait's step, the fatal stop's single message and exit, and which threads the
// programs' global operator new lets draw from the game's heap.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/ee/clock.h"
#include "platform/ee/fatal.h"
#include "platform/ee/host_memory.h"
#include "platform/ee/thread.h"

namespace {

TEST(RealTimeWait, ASleepNeverOutlastsTheFieldBoundary) {
  const u64 perField = ee::kCpuClockHz / 50;
  struct Case {
    u64 now, target;
  };
  const Case cases[] = {
      {0, perField},                 // a whole field ahead
      {perField - 1000, perField},   // a few microseconds ahead
      {perField, perField},          // at the boundary
      {perField + 1, perField},      // the boundary crossed between two reads of the clock
      {~0ull - 5, perField},         // far past it
      {perField / 2, perField * 3},  // late by many fields' worth is still bounded by the gap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.now << " -> " << c.target);
    const double sleep = ee::RealTimeSleepSeconds(c.now, c.target);
    EXPECT_GE(sleep, 0.0);
    if (c.now >= c.target) {
      EXPECT_EQ(sleep, 0.0);
    } else {
      const double left = static_cast<double>(c.target - c.now) / static_cast<double>(ee::kCpuClockHz);
      EXPECT_LE(sleep, std::max(left, 0.0002));
      EXPECT_GT(sleep, 0.0);
    }
  }
}

TEST(RealTimeWait, FieldsGoOnInRealTime) {
  ee::ClockResetForTest();
  ee::ClockSetVirtual(false);
  const u64 first = ee::ClockWaitVBlank();
  const u64 second = ee::ClockWaitVBlank();
  const u64 third = ee::ClockWaitVBlank();
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_GE(ee::ClockFieldCount(), third);
  ee::ClockSetVirtual(true);
  ee::ClockResetForTest();
}

TEST(RealTimeWait, AGameThatFallsBehindCountsTheFieldsItRanNotTheWallClock) {
  ee::ClockResetForTest();
  ee::ClockSetVirtual(false);  // this thread is the game's
  const u64 before = ee::ClockFieldsWaited();
  const u64 startField = ee::ClockFieldCount();
  for (int frame = 0; frame < 3; ++frame) {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));  // three fields' worth of work
    ee::ClockWaitVBlank();
  }
  EXPECT_EQ(ee::ClockFieldsWaited() - before, 3u);
  EXPECT_GE(ee::ClockFieldCount() - startField, 9u) << "the wall clock went on meanwhile";
  // Another thread's waits are not the game's.
  std::thread other([] { ee::ClockWaitVBlank(); });
  other.join();
  EXPECT_EQ(ee::ClockFieldsWaited() - before, 3u);
  ee::ClockSetVirtual(true);
  ee::ClockResetForTest();
}

// A flash hook that stops again, as a window whose drawing runs out of memory would.
void StopAgain(u32, bool) { ee::FatalStop("second stop"); }

TEST(FatalStopDeathTest, PrintsItsMessageOnceAndEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ee::FatalStop("HEAP CORRUPTED"), testing::ExitedWithCode(ee::kFatalExitCode),
              "^FATAL: HEAP CORRUPTED\n$");
  EXPECT_EXIT(
      {
        ee::SetFatalFlashHook(StopAgain);
        ee::FatalStop("ALLOCATION FAILED");
      },
      testing::ExitedWithCode(ee::kFatalExitCode), "^FATAL: ALLOCATION FAILED\n$");
  // A second thread failing while the first stops prints nothing more.
  EXPECT_EXIT(
      {
        ee::SetFatalFlashHook([](u32, bool) {
          std::thread([] { ee::FatalStop("from another thread"); }).detach();
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        });
        ee::FatalStop("first");
      },
      testing::ExitedWithCode(ee::kFatalExitCode), "^FATAL: first\n$");
}

struct ThreadAnswer {
  bool serves = true;
  s32 done = 0;
};

void AskFromConsoleThread(void* arg) {
  auto* a = static_cast<ThreadAnswer*>(arg);
  a->serves = ee::GameHeapServesThisThread();
  ee::SignalSema(a->done);
}

TEST(HostMemory, OnlyGameThreadsOutsideAPlatformScopeDrawFromTheGameHeap) {
  // This test runs on the process's first thread, the console's main thread.
  EXPECT_TRUE(ee::GameHeapServesThisThread());
  {
    ee::PlatformMemoryScope outer;
    EXPECT_FALSE(ee::GameHeapServesThisThread());
    {
      ee::PlatformMemoryScope inner;
      EXPECT_FALSE(ee::GameHeapServesThisThread());
    }
    EXPECT_FALSE(ee::GameHeapServesThisThread());
  }
  EXPECT_TRUE(ee::GameHeapServesThisThread());
  // A host library's own thread never does.
  bool fromHostThread = true;
  std::thread([&] { fromHostThread = ee::GameHeapServesThisThread(); }).join();
  EXPECT_FALSE(fromHostThread);
  // A console thread runs game code: it does.
  ThreadAnswer answer;
  answer.serves = false;
  ee::SemaParam sema;
  answer.done = ee::CreateSema(&sema);
  ee::ThreadParam param;
  param.func = AskFromConsoleThread;
  param.initPriority = 20;
  const s32 id = ee::CreateThread(&param);
  ASSERT_EQ(ee::StartThread(id, &answer), 0);
  ee::WaitSema(answer.done);
  EXPECT_TRUE(answer.serves);
}

TEST(HostMemory, ContainersAndObjectsLiveInHostMemory) {
  ee::HostVector<int> numbers;
  for (int i = 0; i < 1000; ++i) numbers.push_back(i);
  EXPECT_EQ(numbers[999], 999);
  ee::HostString text = "a long enough text to leave the small-string buffer behind";
  text += text;
  EXPECT_EQ(text.size(), 116u);
  struct Record : ee::HostAllocated {
    int value = 7;
  };
  auto* r = new Record;
  EXPECT_EQ(r->value, 7);
  delete r;
  auto* s = ee::HostNew<ee::HostString>(5, 'x');
  EXPECT_EQ(*s, "xxxxx");
  ee::HostDelete(s);
}

}  // namespace
