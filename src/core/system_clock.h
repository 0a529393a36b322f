// The system clock, the profilers and the frame metrics.
//
// The system clock stands on the console's timer 0, counting the bus clock / 256 and
// interrupting every `period` counts (200 Hz: 2,880 counts, 5 ms). Its total of counts, plus the
// timer's current count, times 512 is the time in CPU cycles (294,912,000 per second) that the
// kernel clock runs on. Each interrupt calls the eight callback slots, slot 0 first.
//
// On the PC the timer is a model over the platform's cycle counter: interrupts fall due every
// period x 512 cycles after StartSystemTimer, and the due ones are served (callbacks called, one
// pass per interrupt) whenever the time is read and at every display field. In a virtual-time run
// that makes the callbacks as repeatable as the rest.
//
// The sampling profiler (timer 1, about 5,000 samples a second) records a program address per
// sample into a 1 MiB buffer and appends it to "host0:tormive.pro". Named profiler sections add
// up CPU cycles between begin and end marks. Frame metrics collect frame lengths (in scan lines)
// per category (0 the frontend, 1 to 17 the circuits) and write a report to the host folder.
//
// Main thread, except the callbacks, which run wherever the clock is served (keep them short).
#pragma once

#include "platform/ee/types.h"

// System clock.
constexpr u32 kSystemTimerPrescalers[4] = {1, 16, 256, 0};
constexpr s32 kSystemTimerClockSelect = 2;  // bus clock / 256
constexpr f64 kBusClockHz = 147456000.0;
constexpr int kTimerCallbackSlots = 8;

using TimerCallback = void (*)(void* argument);

struct SystemClockState {
  s32 mClockSelect = kSystemTimerClockSelect;
  u64 mPeriod = 0;          // timer counts per interrupt
  u64 mTotal = 0;           // counts accumulated by the interrupts
  u64 mInterruptCount = 0;  // interrupts served since start
  s32 mHold = 0;            // set while the time is read
  s32 mMissedTick = 0;      // an interrupt came while held
  struct Slot {
    TimerCallback mFunction = nullptr;
    void* mArgument = nullptr;
  } mSlots[kTimerCallbackSlots];
  // Model of the timer hardware: the platform cycle at which counting started, and interrupts
  // that have fallen due since then.
  u64 mStartCycle = 0;
  u64 mDueInterrupts = 0;
  s32 mRunning = 0;
};
extern SystemClockState gSystemClock;

// Programs timer 0 for `rate` interrupts a second; returns 1.
int StartSystemTimer(f32 rate);
// total := 0 (kernel init and re-init): the time restarts near 0.
void ResetSystemTimer();
// Time in CPU cycles: (total + timer count) x prescaler x 2. Serves the due interrupts first.
u64 GetCpuCycles64();
inline u32 GetCpuCycles() { return static_cast<u32>(GetCpuCycles64()); }
// Slot index 0-7, or 8 when every slot is taken (nothing added).
int AddTimerCallback(TimerCallback function, void* argument);
// 1, or 0 for a slot number over 7.
int RemoveTimerCallback(int slot);
// Runs the interrupts that have fallen due on the cycle counter (the clock calls it itself).
void ServiceSystemTimer();

// Sampling profiler.
constexpr u32 kSampleBufferWords = 262144;  // 1 MiB
constexpr s32 kSampleRateHz = 5000;
constexpr const char* kSampleProfilerFile = "host0:tormive.pro";

struct SampleProfilerState {
  u32* mpBuffer = nullptr;  // taken with malloc on first start (outside the game's heaps)
  u32 mCount = 0;
  s32 mRate = kSampleRateHz;
  u64 mPeriod = 0;
  u64 mTotal = 0;
  s32 mFile = -1;
  s32 mRunning = 0;
  u64 mStartCycle = 0;
  u64 mDueSamples = 0;
};
extern SampleProfilerState gSampleProfiler;

void StartSampleProfiler();
int StopSampleProfiler();
void ResetSampleProfiler();
void FlushSampleProfiler();
// One timer-1 interrupt with the interrupted program address (the clock's service passes the
// address of the code that read the clock).
void SampleProfilerInterrupt(u32 address);

// Profiler sections.
constexpr int kMaxProfileSections = 15;
constexpr int kProfileNameSize = 32;

struct ProfileSection {
  char mName[kProfileNameSize];
  u32 mStart;
  u32 mTotal;
};
extern ProfileSection gProfileSections[kMaxProfileSections];
extern s32 gProfileSectionCount;

// Each returns the section's total, 0 when no section could be made.
u32 ProfileBegin(const char* name);
u32 ProfileEnd(const char* name);
u32 ProfileAdd(const char* name, u32 value);

// Frame metrics.
constexpr int kFrameMetricCategories = 18;
constexpr int kFrameMetricBuckets = 15;
constexpr int kFrameMetricBucketWidth = 80;
constexpr int kFrameMetricHistory = 10;
constexpr s32 kDefaultFrameBudget = 313;

struct FrameMetricCategory {
  s32 mSum;
  s32 mCount;
  s32 mOverBudget;
  s32 mWorst;
  s32 mWorstIndex;
  s32 mHistogram[kFrameMetricBuckets];
};

struct FrameMetricsState {
  FrameMetricCategory mCategories[kFrameMetricCategories];
  s32 mHistory[kFrameMetricHistory];  // newest first
  s32 mCategory;
  s32 mBudget;
  s32 mWord2;  // stored, never read
  s32 mWord3;
  s32 mSkipNext;
};
extern FrameMetricsState gFrameMetrics;

void AddFrameMetric(s32 category, s32 length);
void ResetFrameMetrics(s32 category, s32 budget, s32 word2 = 0, s32 word3 = 0);
void ClearFrameMetrics();
// Writes "host0:<name>" (nothing when it cannot be created), echoing on standard output when
// `echo` is set, then creates "host:nightrun.done".
void WriteFrameMetricsReport(const char* name, const char* unusedName, s32 echo, s32 categoryCount);
void WriteNightrunMarker();
// The report text of one category, as written to the file.
void FormatFrameMetricCategory(int category, char* out, int outSize);
// Names the circuit of a round for the report (round 0-16); without it "Round %d" is used.
void SetFrameMetricsCircuitNames(const char* (*circuitName)(s32 round));

// Resource log: made on first use (604 bytes from GameSystemHeap); every operation does nothing.
struct ResourceLog {
  char mFileName[596];
  s32 mFile;
  s32 mFlag;
  void Log(const char*, const void*, s32) {}
};
static_assert(sizeof(ResourceLog) == 604);
ResourceLog* GetResourceLog();

// Back to the state before start-up: timer stopped, slots, sections, metrics, profiler (tests).
void SystemClockResetForTest();
