/*
 * Keeps time by working out, from the platform's cycle counter, how many timer interrupts should
 * have happened and running the ones still owed. Time reads, display fields and explicit service
 * calls all meet in ServiceAt, which advances the clock total, calls the callbacks and takes the
 * profiler's samples under gClockLock. The named sections measure with that same clock, while the
 * frame metrics just gather lengths handed to them and turn them into a text report.
 * StartSystemTimer has to run first, since the time reads as 0 until then.
 */
#include "core/system_clock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "core/debug_output.h"
#include "platform/ee/clock.h"
#include "platform/hostfs/hostfs.h"

SystemClockState gSystemClock;
SampleProfilerState gSampleProfiler;
ProfileSection gProfileSections[kMaxProfileSections] = {};
s32 gProfileSectionCount = 0;
FrameMetricsState gFrameMetrics = {};

namespace {

// CPU cycles per timer count: the timer counts the bus clock (half the CPU clock) / 256.
constexpr u64 kCyclesPerCount = 512;

// Interrupt service and reads may come from several threads (the movie thread reads the clock);
// recursive because a callback may read the time itself.
std::recursive_mutex gClockLock;
// The recursive lock lets the same thread in again, so this flag is what keeps a callback from
// starting a nested service pass.
bool gInService = false;
int gFieldListener = -1;

const char* (*gCircuitName)(s32 round) = nullptr;
ResourceLog* gpResourceLog = nullptr;

// A time at or before the start gives 0, which keeps the unsigned subtraction from wrapping.
// 1,474,560 cycles give 2,880 counts.
u64 TimerCounts(u64 now, u64 start) { return now > start ? (now - start) / kCyclesPerCount : 0; }

// The negated test turns away NaN as well as zero and negative rates. 200 Hz gives 147,456,000 /
// 51,200 = 2,880 counts; a rate above 576,000 truncates to 0, which ServiceAt treats as stopped.
u64 PeriodFor(f64 rate) {
  if (!(rate > 0.0)) return 0;
  return static_cast<u64>(kBusClockHz / (rate * 256.0));
}

// The caller must hold gClockLock. The address is what the profiler records for each sample that
// falls due in this pass.
void ServiceAt(u64 now, u32 address) {
  if (gInService) return;  // a callback reading the clock: its own interrupt is already running
  gInService = true;
  SystemClockState& c = gSystemClock;
  if (c.mRunning && c.mPeriod > 0) {
    // Counted from the start cycle, not from the last service, so late calls cause no drift. With
    // a period of 2,880, 10,000 counts make 3 interrupts due; if 1 was served, the loop runs
    // twice.
    const u64 due = TimerCounts(now, c.mStartCycle) / c.mPeriod;
    while (c.mDueInterrupts < due) {
      ++c.mDueInterrupts;
      if (!c.mHold) {
        c.mTotal += c.mPeriod;
      } else {
        c.mMissedTick = 1;
      }
      // The total has moved on by this interrupt alone, so when several are owed, a callback that
      // reads the clock in an early pass gets an earlier time than one in the last pass.
      for (auto& slot : c.mSlots)
        if (slot.mFunction) slot.mFunction(slot.mArgument);
      ++c.mInterruptCount;
    }
  }
  SampleProfilerState& s = gSampleProfiler;
  if (s.mRunning && s.mPeriod > 0) {
    const u64 due = TimerCounts(now, s.mStartCycle) / s.mPeriod;
    while (s.mDueSamples < due) {
      ++s.mDueSamples;
      SampleProfilerInterrupt(address);
    }
  }
  gInService = false;
}

// A field has no reading code to blame, so samples that fall due here are recorded with address 0.
void OnField(void*, u64) {
  std::lock_guard<std::recursive_mutex> lock(gClockLock);
  ServiceAt(ee::ClockCycles(), 0);
}

// "host:" is the older name of the host file server's device.
s32 OpenHostFile(const char* name, s32 flags) {
  char full[600];
  // "host:a" becomes "host0:a". A name that already starts with "host0:" differs at the fifth
  // character and passes through unchanged.
  if (!std::strncmp(name, "host:", 5)) {
    std::snprintf(full, sizeof full, "host0:%s", name + 5);
    return sceOpen(full, flags);
  }
  return sceOpen(name, flags);
}

void AppendSamples() {
  SampleProfilerState& s = gSampleProfiler;
  if (!s.mpBuffer || s.mCount == 0) return;
  // Opened without SCE_CREAT: the file must already exist from StartSampleProfiler. If it cannot
  // be opened, nothing is written.
  const s32 fd = sceOpen(kSampleProfilerFile, SCE_RDWR);
  if (fd < 0) return;
  sceLseek(fd, 0, SCE_SEEK_END);
  sceWrite(fd, s.mpBuffer, static_cast<s32>(s.mCount * 4));
  sceClose(fd);
}

void CreateMarker() {
  const s32 fd = OpenHostFile("host:nightrun.done", SCE_WRONLY | SCE_CREAT | SCE_TRUNC);
  if (fd >= 0) sceClose(fd);
}

ProfileSection* FindSection(const char* name) {
  if (!name) return nullptr;
  // Compared as stored: a name longer than the record is kept cut, and comparing the full name
  // with the cut one would make a new section at every mark until the table is full.
  char key[kProfileNameSize];
  std::strncpy(key, name, kProfileNameSize - 1);
  key[kProfileNameSize - 1] = '\0';
  for (int i = 0; i < gProfileSectionCount; ++i)
    if (!std::strcmp(gProfileSections[i].mName, key)) return &gProfileSections[i];
  // With 15 sections in use a new name gets null, and the profile calls then return 0; known names
  // still work.
  if (gProfileSectionCount >= kMaxProfileSections) return nullptr;
  ProfileSection& s = gProfileSections[gProfileSectionCount++];
  std::memcpy(s.mName, key, sizeof key);
  s.mStart = 0;
  s.mTotal = 0;
  return &s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// System clock

int StartSystemTimer(f32 rate) {
  {
    std::lock_guard<std::recursive_mutex> lock(gClockLock);
    SystemClockState& c = gSystemClock;
    c.mClockSelect = kSystemTimerClockSelect;
    c.mPeriod = PeriodFor(rate);
    c.mTotal = 0;
    c.mHold = 0;
    c.mMissedTick = 0;
    // The start cycle and the served count restart together; resetting one alone would make
    // interrupts owed twice or held back. Callback slots survive a restart.
    c.mStartCycle = ee::ClockCycles();
    c.mDueInterrupts = 0;
    c.mRunning = 1;
  }
  // Outside gClockLock: the clock calls OnField under its own lock, and OnField takes gClockLock.
  static std::mutex listenerLock;
  std::lock_guard<std::mutex> lock(listenerLock);
  if (gFieldListener < 0) gFieldListener = ee::ClockAddFieldListener(OnField, nullptr);
  return 1;
}

// The part of the current period already counted stays, and interrupts still owed are added at the
// next service, so the time need not restart at exactly 0.
void ResetSystemTimer() {
  std::lock_guard<std::recursive_mutex> lock(gClockLock);
  gSystemClock.mTotal = 0;
}

void ServiceSystemTimer() {
  std::lock_guard<std::recursive_mutex> lock(gClockLock);
  ServiceAt(ee::ClockCycles(), static_cast<u32>(reinterpret_cast<std::uintptr_t>(__builtin_return_address(0))));
}

u64 GetCpuCycles64() {
  std::lock_guard<std::recursive_mutex> lock(gClockLock);
  SystemClockState& c = gSystemClock;
  // Read once and used for both the service and the remainder below. A second reading could cross
  // a period boundary and lose a whole period from the result.
  const u64 now = ee::ClockCycles();
  ServiceAt(now, static_cast<u32>(reinterpret_cast<std::uintptr_t>(__builtin_return_address(0))));
  if (!c.mRunning || c.mPeriod == 0) return 0;
  c.mHold = 1;
  // The whole periods are already in mTotal, so just the remainder is added. At 10,000 counts with
  // a period of 2,880, 8,640 + 1,360 = 10,000, times 256 x 2 gives 5,120,000 cycles.
  const u64 count = TimerCounts(now, c.mStartCycle) % c.mPeriod;
  const u64 cycles = (c.mTotal + count) * kSystemTimerPrescalers[c.mClockSelect & 3] * 2;
  c.mHold = 0;
  if (c.mMissedTick) {
    c.mMissedTick = 0;
    c.mTotal += c.mPeriod;
  }
  return cycles;
}

int AddTimerCallback(TimerCallback function, void* argument) {
  std::lock_guard<std::recursive_mutex> lock(gClockLock);
  // Takes the lowest free slot, so one freed by RemoveTimerCallback is reused, and the call order
  // follows slot numbers rather than the order of adding.
  for (int i = 0; i < kTimerCallbackSlots; ++i) {
    auto& slot = gSystemClock.mSlots[i];
    if (!slot.mFunction) {
      slot.mFunction = function;
      slot.mArgument = argument;
      return i;
    }
  }
  return kTimerCallbackSlots;
}

int RemoveTimerCallback(int slot) {
  // A negative slot number is refused too: the console compared unsigned.
  if (slot < 0 || slot >= kTimerCallbackSlots) return 0;
  std::lock_guard<std::recursive_mutex> lock(gClockLock);
  gSystemClock.mSlots[slot] = {};
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Sampling profiler

void StartSampleProfiler() {
  std::lock_guard<std::recursive_mutex> lock(gClockLock);
  SampleProfilerState& s = gSampleProfiler;
  // The console's buffer lies in the development console's extra memory; here it is host memory
  // outside the game's heaps, taken once.
  if (!s.mpBuffer) s.mpBuffer = static_cast<u32*>(std::calloc(kSampleBufferWords, sizeof(u32)));
  s.mCount = 0;
  // Creates the file or empties an old one, then closes it; AppendSamples reopens it for each
  // block.
  s.mFile = sceOpen(kSampleProfilerFile, SCE_WRONLY | SCE_CREAT | SCE_TRUNC);
  if (s.mFile >= 0) sceClose(s.mFile);
  // 5,000 Hz works out at 115.2 counts and truncates to 115, so the real rate is about 5,009
  // samples a second.
  s.mPeriod = PeriodFor(static_cast<f64>(s.mRate));
  s.mTotal = 0;
  s.mStartCycle = ee::ClockCycles();
  s.mDueSamples = 0;
  s.mRunning = 1;
}

void SampleProfilerInterrupt(u32 address) {
  SampleProfilerState& s = gSampleProfiler;
  s.mTotal += s.mPeriod;
  // Once the buffer is full, further samples are dropped until FlushSampleProfiler or a reset
  // makes room.
  if (s.mpBuffer && s.mCount < kSampleBufferWords) s.mpBuffer[s.mCount++] = address;
}

void FlushSampleProfiler() {
  std::lock_guard<std::recursive_mutex> lock(gClockLock);
  SampleProfilerState& s = gSampleProfiler;
  // Acts on a full buffer alone, which takes about 52 seconds to fill; a part-filled one waits for
  // StopSampleProfiler.
  if (s.mCount >= kSampleBufferWords) {
    AppendSamples();
    s.mCount = 0;
  }
}

int StopSampleProfiler() {
  std::lock_guard<std::recursive_mutex> lock(gClockLock);
  gSampleProfiler.mRunning = 0;
  AppendSamples();
  return 1;
}

void ResetSampleProfiler() { gSampleProfiler.mCount = 0; }

// ---------------------------------------------------------------------------------------------
// Profiler sections

u32 ProfileBegin(const char* name) {
  ProfileSection* s = FindSection(name);
  if (!s) return 0;
  s->mStart = GetCpuCycles();
  return s->mTotal;
}

u32 ProfileEnd(const char* name) {
  ProfileSection* s = FindSection(name);
  if (!s) return 0;
  // Unsigned 32-bit subtraction stays right across one wrap of the counter: 0x100 less 0xFFFFFF00
  // is 0x200. A span must stay under 2^32 cycles, about 14.5 seconds, and needs a ProfileBegin of
  // the same name before it.
  s->mTotal += GetCpuCycles() - s->mStart;
  return s->mTotal;
}

u32 ProfileAdd(const char* name, u32 value) {
  ProfileSection* s = FindSection(name);
  if (!s) return 0;
  s->mTotal += value;
  return s->mTotal;
}

// ---------------------------------------------------------------------------------------------
// Frame metrics

void AddFrameMetric(s32 category, s32 length) {
  // Negative categories are refused too: the console compared unsigned.
  if (category < 0 || category >= kFrameMetricCategories) return;
  FrameMetricsState& m = gFrameMetrics;
  // Shifts from the oldest end so that no entry is overwritten before it is copied.
  for (int i = kFrameMetricHistory - 1; i > 0; --i) m.mHistory[i] = m.mHistory[i - 1];
  m.mHistory[0] = length;
  // The skipped length still enters the history above, but none of the category's figures.
  if (m.mSkipNext) {
    m.mSkipNext = 0;
    return;
  }
  FrameMetricCategory& c = m.mCategories[category];
  c.mSum += length;
  ++c.mCount;
  if (length > m.mBudget) ++c.mOverBudget;
  // A strict comparison, so equal lengths keep the earliest frame. The count has already gone up,
  // which makes the index 0-based.
  if (length > c.mWorst) {
    c.mWorst = length;
    c.mWorstIndex = c.mCount - 1;
  }
  // A negative length (a miscounted wrap) goes to the first bucket rather than before the table.
  int bucket = length / kFrameMetricBucketWidth;
  if (bucket < 0) bucket = 0;
  // The last bucket is open-ended: 313 / 80 falls in bucket 3 (240-319), while 1,120 and above
  // share bucket 14.
  if (bucket > kFrameMetricBuckets - 1) bucket = kFrameMetricBuckets - 1;
  ++c.mHistogram[bucket];
}

void ResetFrameMetrics(s32 category, s32 budget, s32 word2, s32 word3) {
  gFrameMetrics.mCategory = category;
  gFrameMetrics.mBudget = budget;
  gFrameMetrics.mWord2 = word2;
  gFrameMetrics.mWord3 = word3;
  ClearFrameMetrics();
}

void ClearFrameMetrics() {
  for (auto& c : gFrameMetrics.mCategories) {
    c.mSum = 0;
    c.mCount = 0;
    c.mOverBudget = 0;
    c.mWorst = 0;
    c.mWorstIndex = 0;
  }
  // Makes AddFrameMetric leave the next length out of the totals.
  gFrameMetrics.mSkipNext = 1;
}

void SetFrameMetricsCircuitNames(const char* (*circuitName)(s32 round)) { gCircuitName = circuitName; }

void FormatFrameMetricCategory(int k, char* out, int outSize) {
  if (!out || outSize <= 0) return;
  out[0] = '\0';
  if (k < 0 || k >= kFrameMetricCategories) return;
  const FrameMetricCategory& c = gFrameMetrics.mCategories[k];
  int n = std::snprintf(out, outSize, "Total Frames Game,%d\nAve,%d\nWorst,%d\nWorst Frame,%d\nBad Frames,%d\n\n",
                        c.mCount, c.mCount ? c.mSum / c.mCount : 0, c.mWorst, c.mWorstIndex, c.mOverBudget);
  // Appends at n, which grows by the length each piece wanted. Once n reaches outSize the later
  // pieces are skipped, so the text is cut but still terminated.
  auto more = [&](const char* fmt, auto... args) {
    if (n < 0 || n >= outSize) return;
    if constexpr (sizeof...(args) == 0)
      n += std::snprintf(out + n, outSize - n, "%s", fmt);
    else
      n += std::snprintf(out + n, outSize - n, fmt, args...);
  };
  if (k == 0) {
    more("HISTOGRAM - Frontend\n");
  } else {
    // Category 0 is the frontend, so category 1 is round 0.
    const char* name = gCircuitName ? gCircuitName(k - 1) : nullptr;
    if (name) {
      more("HISTOGRAM - %s\n", name);
    } else {
      more("HISTOGRAM - Round %d\n", k - 1);
    }
  }
  for (int b = 0; b < kFrameMetricBuckets - 1; ++b)
    more("%d-%d,%d\n", b * kFrameMetricBucketWidth, (b + 1) * kFrameMetricBucketWidth - 1, c.mHistogram[b]);
  more("%d+,%d\n\n\n", (kFrameMetricBuckets - 1) * kFrameMetricBucketWidth, c.mHistogram[kFrameMetricBuckets - 1]);
}

void WriteFrameMetricsReport(const char* name, const char*, s32 echo, s32 categoryCount) {
  char path[600];
  std::snprintf(path, sizeof path, "host0:%s", name ? name : "");
  const s32 fd = sceOpen(path, SCE_WRONLY | SCE_CREAT | SCE_TRUNC);
  if (categoryCount > kFrameMetricCategories) categoryCount = kFrameMetricCategories;
  char text[2048];
  for (int k = 0; k < categoryCount; ++k) {
    FormatFrameMetricCategory(k, text, sizeof text);
    const int length = static_cast<int>(std::strlen(text));
    if (fd >= 0) sceWrite(fd, text, length);
    if (echo) std::fwrite(text, 1, length, stdout);
  }
  if (echo) std::fflush(stdout);
  if (fd >= 0) sceClose(fd);
  // Made after the report is closed, and also when the report could not be opened.
  CreateMarker();
}

void WriteNightrunMarker() {
  CreateMarker();
  std::printf("7%c\n", 26);
  std::printf("6%c\n", 27);
  std::fflush(stdout);
}

// ---------------------------------------------------------------------------------------------
// Resource log

ResourceLog* GetResourceLog() {
  // A failed allocation returns null and is tried again on the next call.
  if (!gpResourceLog) {
    // Through the program's operator new, so in the game it comes from GameSystemHeap.
    gpResourceLog = new (std::nothrow) ResourceLog;
    if (gpResourceLog) {
      std::memset(gpResourceLog->mFileName, 0, sizeof gpResourceLog->mFileName);
      std::strcpy(gpResourceLog->mFileName, "host0:ResourceLog.log");
      gpResourceLog->mFile = -1;
      gpResourceLog->mFlag = 0;
    }
  }
  return gpResourceLog;
}

// ---------------------------------------------------------------------------------------------

void SystemClockResetForTest() {
  std::lock_guard<std::recursive_mutex> lock(gClockLock);
  if (gFieldListener >= 0) ee::ClockRemoveFieldListener(gFieldListener);
  gFieldListener = -1;
  gSystemClock = SystemClockState{};
  // The buffer is carried over the reset, so the next StartSampleProfiler reuses it instead of
  // allocating another and leaking this one.
  u32* buffer = gSampleProfiler.mpBuffer;
  gSampleProfiler = SampleProfilerState{};
  gSampleProfiler.mpBuffer = buffer;
  std::memset(gProfileSections, 0, sizeof gProfileSections);
  gProfileSectionCount = 0;
  gFrameMetrics = FrameMetricsState{};
  gCircuitName = nullptr;
}
