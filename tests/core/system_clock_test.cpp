/*
 * Drives the system clock, its timer callbacks, the profile sections, the frame metrics and the
 * sample profiler on virtual time, so results do not depend on the host's speed. A test starts the
 * timer, moves time with ee::ClockAdvance, then reads GetCpuCycles64 before it looks at what the
 * interrupts did. The state under test is global, so the base fixture resets it on both sides of
 * each of its tests. Tests that write files add a temporary folder as the host root.
 */
#include "core/system_clock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/ee/clock.h"
#include "platform/hostfs/hostfs.h"

namespace {

// 2880 is the period the timer must hold at 200 Hz. The product times 200 gives 294,912,000, the
// CPU cycles in one second.
constexpr u64 kCyclesPerInterrupt200Hz = 2880ull * 256ull * 2ull;  // 1,474,560 = 5 ms

class SystemClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ee::ClockResetForTest();
    // Virtual mode is set after the reset. From here time moves by what a test does: an advance, a
    // wait for a field or a read of the clock.
    ee::ClockSetVirtual(true);
    SystemClockResetForTest();
  }
  void TearDown() override {
    SystemClockResetForTest();
    ee::ClockResetForTest();
  }
};

struct CallLog {
  std::vector<int> calls;
};
// The callback's one argument carries the slot number, so the log has to be reached through this
// global. It must point to a live log whenever SlotCallback can run.
CallLog* gLog = nullptr;
void SlotCallback(void* argument) {
  // The pointer is a small number in disguise and is never dereferenced.
  gLog->calls.push_back(static_cast<int>(reinterpret_cast<std::intptr_t>(argument)));
}
void CountCallback(void* argument) { ++*static_cast<int*>(argument); }

TEST_F(SystemClockTest, PeriodAt200HzIsFiveMilliseconds) {
  EXPECT_EQ(StartSystemTimer(200.0f), 1);
  EXPECT_EQ(gSystemClock.mPeriod, 2880u);
  EXPECT_EQ(gSystemClock.mClockSelect, 2);
  EXPECT_EQ(kCyclesPerInterrupt200Hz, 1474560u);
  EXPECT_EQ(kCyclesPerInterrupt200Hz, ee::kCpuClockHz / 200);
}

TEST_F(SystemClockTest, TimeFollowsTheCycleCounterAndRestartsOnReset) {
  EXPECT_EQ(GetCpuCycles64(), 0u) << "no timer, no time";
  StartSystemTimer(200.0f);
  const u64 a = GetCpuCycles64();
  ee::ClockAdvance(1.0);
  const u64 b = GetCpuCycles64();
  // One second of interrupts (200) plus the counts inside the current period.
  EXPECT_GE(b - a, ee::kCpuClockHz - kCyclesPerInterrupt200Hz);
  // Both reads may fall anywhere inside a period, and a read itself costs some cycles, so one
  // period of slack is allowed on either side.
  EXPECT_LE(b - a, ee::kCpuClockHz + kCyclesPerInterrupt200Hz);
  EXPECT_EQ(gSystemClock.mInterruptCount, 200u);
  // The reset drops the interrupts counted so far but not the position inside the running period,
  // so the next read is small and need not be zero.
  ResetSystemTimer();
  const u64 c = GetCpuCycles64();
  EXPECT_LT(c, kCyclesPerInterrupt200Hz) << "only the count inside the current period remains";
  ee::ClockAdvance(0.5);
  EXPECT_GT(GetCpuCycles64(), c) << "never runs backwards between resets";
}

TEST_F(SystemClockTest, CallbacksRunOncePerInterruptInSlotOrder) {
  CallLog log;
  gLog = &log;
  StartSystemTimer(200.0f);
  EXPECT_EQ(AddTimerCallback(SlotCallback, reinterpret_cast<void*>(0)), 0);
  EXPECT_EQ(AddTimerCallback(SlotCallback, reinterpret_cast<void*>(1)), 1);
  // 15.1 ms rather than 15 ms: the extra 0.1 ms keeps rounding from losing the third interrupt.
  ee::ClockAdvance(0.0151);  // three interrupts
  GetCpuCycles64();
  EXPECT_EQ(log.calls, (std::vector<int>{0, 1, 0, 1, 0, 1}));
  EXPECT_EQ(RemoveTimerCallback(0), 1);
  log.calls.clear();
  // The total is now 20.1 ms, which makes one more interrupt, and only slot 1 is left to be
  // called.
  ee::ClockAdvance(0.005);
  GetCpuCycles64();
  EXPECT_EQ(log.calls, (std::vector<int>{1}));
  // The log is a local of this test, so the global must not outlive it.
  gLog = nullptr;
}

TEST_F(SystemClockTest, CallbacksAlsoRunAtFieldBoundaries) {
  int count = 0;
  StartSystemTimer(200.0f);
  AddTimerCallback(CountCallback, &count);
  // No clock read follows in this test: the wait for the field must run the due interrupts itself.
  ee::ClockWaitVBlank();
  ee::ClockWaitVBlank();
  // Two 50 Hz fields are 40 ms: eight interrupts (the first field may be shorter).
  EXPECT_GE(count, 4);
  EXPECT_LE(count, 8);
}

u64 gReadInCallback = 0;
// Reads the clock from inside an interrupt that a clock read may itself have started, so the read
// has to work when nested.
void ReadingCallback(void*) { gReadInCallback = GetCpuCycles64(); }

TEST_F(SystemClockTest, CallbackMayReadTheClock) {
  StartSystemTimer(200.0f);
  AddTimerCallback(ReadingCallback, nullptr);
  // 6 ms is one interrupt at 5 ms and 1 ms beyond it, so the callback runs once, before the outer
  // read returns.
  ee::ClockAdvance(0.006);
  const u64 outside = GetCpuCycles64();
  EXPECT_GT(gReadInCallback, 0u);
  EXPECT_LE(gReadInCallback, outside);
}

TEST_F(SystemClockTest, ReadsFromSeveralThreadsNeverRunBackwards) {
  StartSystemTimer(200.0f);
  int count = 0;
  AddTimerCallback(CountCallback, &count);
  bool ok[2] = {true, true};
  // Each thread compares only its own successive reads and writes only its own flag, so the test
  // needs no lock. The order between the two threads is not checked.
  auto reader = [](bool* good) {
    u64 last = 0;
    for (int i = 0; i < 20000; ++i) {
      const u64 now = GetCpuCycles64();
      if (now < last) *good = false;
      last = now;
    }
  };
  std::thread a(reader, &ok[0]);
  std::thread b(reader, &ok[1]);
  a.join();
  b.join();
  EXPECT_TRUE(ok[0]);
  EXPECT_TRUE(ok[1]);
  // 40,000 reads of 64 virtual cycles each: about 2.56 M cycles, one interrupt per 1.47 M.
  EXPECT_EQ(static_cast<u64>(count), gSystemClock.mInterruptCount);
}

TEST_F(SystemClockTest, NinthCallbackIsRefusedAndSlotEightCannotBeRemoved) {
  int count = 0;
  for (int i = 0; i < kTimerCallbackSlots; ++i) EXPECT_EQ(AddTimerCallback(CountCallback, &count), i);
  // With slots 0 to 7 taken, the result 8 means refused. It is no slot, which is why removing 8
  // below returns 0.
  EXPECT_EQ(AddTimerCallback(CountCallback, &count), 8);
  EXPECT_EQ(RemoveTimerCallback(8), 0);
  EXPECT_EQ(RemoveTimerCallback(-1), 0);
  EXPECT_EQ(RemoveTimerCallback(7), 1);
  EXPECT_EQ(AddTimerCallback(CountCallback, &count), 7) << "a freed slot is taken again";
}

TEST_F(SystemClockTest, ProfileSectionsAddCyclesAndStopAtFifteen) {
  StartSystemTimer(200.0f);
  ProfileBegin("kernel");
  ee::ClockAdvance(0.01);
  const u32 total = ProfileEnd("kernel");
  // 10 ms are two periods, 2,949,120 cycles. It is a lower bound because reading the clock also
  // takes virtual time.
  EXPECT_GE(total, 2u * 1474560u);
  EXPECT_EQ(ProfileAdd("kernel", 5), total + 5);
  // Each new name takes a section until the table is full with 15, \"kernel\" among them. After
  // that a new name gets 0 and changes nothing.
  for (int i = 1; i < kMaxProfileSections; ++i) ProfileAdd(("s" + std::to_string(i)).c_str(), 1);
  EXPECT_EQ(gProfileSectionCount, 15);
  EXPECT_EQ(ProfileBegin("sixteenth"), 0u);
  EXPECT_EQ(ProfileEnd("sixteenth"), 0u);
  EXPECT_EQ(ProfileAdd("sixteenth", 7), 0u);
  EXPECT_EQ(gProfileSectionCount, 15);
  // s3 already holds 1 from the loop, so 1 + 1 = 2: a full table must still be searched for a
  // known name.
  EXPECT_EQ(ProfileAdd("s3", 1), 2u) << "known names still count";
}

TEST_F(SystemClockTest, ProfileNamesAreCutToTheRecord) {
  const std::string longName(40, 'x');
  ProfileAdd(longName.c_str(), 3);
  // 31 characters are kept of the 40. The lookup has to compare the cut name too, or each mark
  // with the long name would open another section.
  EXPECT_EQ(std::string(gProfileSections[0].mName), std::string(31, 'x'));
  // The same long name finds its cut section again instead of taking a new one per mark.
  EXPECT_EQ(ProfileAdd(longName.c_str(), 4), 7u);
  ProfileBegin(longName.c_str());
  ProfileEnd(longName.c_str());
  EXPECT_EQ(gProfileSectionCount, 1);
}

// One frame length with the histogram bucket it must fall in and whether it exceeds the default
// budget. Buckets are 80 wide: 313 / 80 = 3. From 1120 = 14 * 80 upward everything lands in bucket
// 14. The budget is inclusive: 313 is still good, 314 is bad.
struct FrameCase {
  s32 length;
  int bucket;
  bool bad;
};

class FrameMetricsTest : public SystemClockTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameMetricsTest, BucketAndBudget) {
  const FrameCase c = GetParam();
  ResetFrameMetrics(3, kDefaultFrameBudget);
  AddFrameMetric(3, 100);  // skipped: the first frame after a clear
  AddFrameMetric(3, c.length);
  const FrameMetricCategory& cat = gFrameMetrics.mCategories[3];
  EXPECT_EQ(cat.mCount, 1);
  EXPECT_EQ(cat.mSum, c.length);
  EXPECT_EQ(cat.mOverBudget, c.bad ? 1 : 0);
  EXPECT_EQ(cat.mHistogram[c.bucket], 1);
  EXPECT_EQ(cat.mWorst, c.length);
  // The index counts from the first frame that enters the statistics, so the skipped one does not
  // shift it.
  EXPECT_EQ(cat.mWorstIndex, 0);
}

INSTANTIATE_TEST_SUITE_P(Lengths, FrameMetricsTest,
                         ::testing::Values(FrameCase{1, 0, false}, FrameCase{79, 0, false}, FrameCase{80, 1, false},
                                           FrameCase{313, 3, false}, FrameCase{314, 3, true}, FrameCase{1119, 13, true},
                                           FrameCase{1120, 14, true}, FrameCase{1200, 14, true},
                                           FrameCase{100000, 14, true}),
                         [](const ::testing::TestParamInfo<FrameCase>& info) {
                           // The length serves as the test's name, so two cases must not share
                           // one.
                           return "Length" + std::to_string(info.param.length);
                         });

TEST_F(SystemClockTest, FirstFrameAfterClearIsInTheHistoryOnly) {
  ResetFrameMetrics(0, 313);
  AddFrameMetric(0, 500);
  EXPECT_EQ(gFrameMetrics.mHistory[0], 500);
  EXPECT_EQ(gFrameMetrics.mCategories[0].mCount, 0);
  AddFrameMetric(0, 200);
  AddFrameMetric(0, 600);
  AddFrameMetric(0, 300);
  // The history is newest first and includes the skipped frame: 300, 600, 200, 500. The sum leaves
  // the 500 out: 200 + 600 + 300 = 1100.
  EXPECT_EQ(gFrameMetrics.mHistory[0], 300);
  EXPECT_EQ(gFrameMetrics.mHistory[1], 600);
  EXPECT_EQ(gFrameMetrics.mHistory[3], 500);
  const FrameMetricCategory& c = gFrameMetrics.mCategories[0];
  EXPECT_EQ(c.mCount, 3);
  EXPECT_EQ(c.mSum, 1100);
  EXPECT_EQ(c.mWorst, 600);
  EXPECT_EQ(c.mWorstIndex, 1);
  EXPECT_EQ(c.mOverBudget, 1);
}

// Valid categories are 0 to 17. A refused frame must not use up the pending skip either, so the
// flag is still 1 afterwards.
TEST_F(SystemClockTest, CategoriesOutsideTheTableAreIgnored) {
  ResetFrameMetrics(0, 313);
  AddFrameMetric(18, 100);
  AddFrameMetric(-1, 100);
  EXPECT_EQ(gFrameMetrics.mHistory[0], 0) << "not even in the history";
  EXPECT_EQ(gFrameMetrics.mSkipNext, 1);
}

TEST_F(SystemClockTest, ClearKeepsTheHistogram) {
  ResetFrameMetrics(1, 313);
  AddFrameMetric(1, 0);
  AddFrameMetric(1, 400);
  ClearFrameMetrics();
  EXPECT_EQ(gFrameMetrics.mCategories[1].mCount, 0);
  // 400 / 80 = 5. The count is cleared while the bucket keeps its frame.
  EXPECT_EQ(gFrameMetrics.mCategories[1].mHistogram[5], 1);
}

TEST_F(SystemClockTest, ReportTextOfACategory) {
  ResetFrameMetrics(0, 313);
  AddFrameMetric(2, 0);
  AddFrameMetric(2, 100);
  AddFrameMetric(2, 400);
  // The round is the category less one, so category 2 asks for round 1. Category 0 is the frontend
  // and has no round.
  SetFrameMetricsCircuitNames([](s32 round) -> const char* { return round == 1 ? "magnycours" : nullptr; });
  char text[2048];
  FormatFrameMetricCategory(2, text, sizeof text);
  std::string expected =
      "Total Frames Game,2\nAve,250\nWorst,400\nWorst Frame,1\nBad Frames,1\n\nHISTOGRAM - magnycours\n";
  for (int b = 0; b < 14; ++b) {
    // The counted frames are 100 and 400, in buckets 1 and 5. Their average is 500 / 2 = 250, and
    // the worst is the second one, index 1.
    const int n = b == 1 || b == 5 ? 1 : 0;
    expected += std::to_string(b * 80) + "-" + std::to_string(b * 80 + 79) + "," + std::to_string(n) + "\n";
  }
  expected += "1120+,0\n\n\n";
  EXPECT_EQ(std::string(text), expected);
  FormatFrameMetricCategory(0, text, sizeof text);
  EXPECT_EQ(
      std::string(text).rfind(
          "Total Frames Game,0\nAve,0\nWorst,0\nWorst Frame,0\nBad Frames,0\n\nHISTOGRAM - Frontend\n0-79,0\n", 0),
      0u);
}

// Points the host root at an empty folder named after the running test. TearDown puts the old root
// back before it deletes the folder, so the root does not name a folder that is gone.
class HostFolderTest : public SystemClockTest {
 protected:
  void SetUp() override {
    SystemClockTest::SetUp();
    mDir = std::filesystem::temp_directory_path() /
           ("qz_clock_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(mDir);
    std::filesystem::create_directories(mDir);
    mOldRoot = hostfs::HostRoot();
    hostfs::SetHostRoot(mDir.string());
  }
  void TearDown() override {
    hostfs::SetHostRoot(mOldRoot);
    std::filesystem::remove_all(mDir);
    SystemClockTest::TearDown();
  }
  // A file that cannot be opened reads as an empty string, so a missing report fails the text
  // checks instead of stopping the test.
  std::string Read(const char* name) {
    std::ifstream in(mDir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path mDir;
  std::string mOldRoot;
};

TEST_F(HostFolderTest, ReportFileAndNightRunMarker) {
  ResetFrameMetrics(0, 313);
  AddFrameMetric(0, 0);
  AddFrameMetric(0, 320);
  testing::internal::CaptureStdout();
  // A second argument that is not null turns on the echo to standard output; its text does not
  // appear to matter here. The count of 2 covers categories 0 and 1, the frontend and round 0.
  WriteFrameMetricsReport("prof_out.csv", "unused", 1, 2);
  const std::string echoed = testing::internal::GetCapturedStdout();
  const std::string file = Read("prof_out.csv");
  EXPECT_EQ(file, echoed);
  EXPECT_NE(file.find("Total Frames Game,1\nAve,320\nWorst,320\nWorst Frame,0\nBad Frames,1\n"), std::string::npos);
  EXPECT_NE(file.find("HISTOGRAM - Frontend\n"), std::string::npos);
  EXPECT_NE(file.find("HISTOGRAM - Round 0\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(mDir / "nightrun.done"));

  testing::internal::CaptureStdout();
  WriteNightrunMarker();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("7\x1a\n6\x1b\n"));
}

TEST_F(HostFolderTest, ReportWithoutEchoPrintsNothing) {
  testing::internal::CaptureStdout();
  // 18 categories end with number 17, which is round 16.
  WriteFrameMetricsReport("quiet.csv", nullptr, 0, 18);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_NE(Read("quiet.csv").find("HISTOGRAM - Round 16\n"), std::string::npos);
}

TEST_F(HostFolderTest, SampleProfilerAppendsItsSamples) {
  StartSampleProfiler();
  EXPECT_EQ(gSampleProfiler.mPeriod, 115u);
  ASSERT_TRUE(std::filesystem::exists(mDir / "tormive.pro"));
  // With the clock's factor of 512, a period of 115 is 58,880 cycles, and 10 ms hold 2,949,120 /
  // 58,880, or about 50.
  ee::ClockAdvance(0.01);  // about 50 samples
  GetCpuCycles64();
  const u32 count = gSampleProfiler.mCount;
  EXPECT_GE(count, 45u);
  EXPECT_LE(count, 55u);
  FlushSampleProfiler();  // not full: nothing written
  EXPECT_EQ(std::filesystem::file_size(mDir / "tormive.pro"), 0u);
  // Stopping writes the part-filled buffer that the flush left alone, four bytes per sample. The
  // count stays until the reset.
  EXPECT_EQ(StopSampleProfiler(), 1);
  EXPECT_EQ(std::filesystem::file_size(mDir / "tormive.pro"), count * 4u);
  ee::ClockAdvance(0.01);
  GetCpuCycles64();
  EXPECT_EQ(gSampleProfiler.mCount, count) << "stopped";
  ResetSampleProfiler();
  EXPECT_EQ(gSampleProfiler.mCount, 0u);
}

TEST_F(HostFolderTest, SamplesBeyondTheBufferAreDroppedUntilFlushed) {
  StartSampleProfiler();
  // Calls the interrupt directly to fill the buffer without waiting. The last ten samples find it
  // full and are lost, so the flushed file holds exactly one buffer.
  for (u32 i = 0; i < kSampleBufferWords + 10; ++i) SampleProfilerInterrupt(i);
  EXPECT_EQ(gSampleProfiler.mCount, kSampleBufferWords);
  FlushSampleProfiler();
  EXPECT_EQ(gSampleProfiler.mCount, 0u);
  EXPECT_EQ(std::filesystem::file_size(mDir / "tormive.pro"), kSampleBufferWords * 4u);
}

TEST(ResourceLogTest, MadeOnceWithItsFileName) {
  ResourceLog* log = GetResourceLog();
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(log, GetResourceLog());
  EXPECT_STREQ(log->mFileName, "host0:ResourceLog.log");
  // No file handle is held yet: getting the log does not open its file.
  EXPECT_EQ(log->mFile, -1);
}

}  // namespace
