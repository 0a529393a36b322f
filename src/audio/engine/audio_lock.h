// The engine's one lock (CAudioLock) and its guarded entries (CAudioGuard).
//
// A guarded entry takes the lock unless its own thread already holds it through another guarded
// entry (then it neither waits nor releases); the mixer thread takes it with Lock and Unlock
// around each mix cycle. Code that needs the lock held checks mInside (RequireAudioLock) and
// raises "Unguarded entry into re-entrant function." when it is not. The nesting test looks at
// the holder's thread as well as mGuarded, so a guarded entry made on another thread while the
// game thread holds the lock waits instead of passing.
#pragma once

#include <atomic>

#include "audio/engine/qv_debug.h"
#include "platform/ee/types.h"

class CAudioLock {
 public:
  CAudioLock();
  ~CAudioLock();
  CAudioLock(const CAudioLock&) = delete;
  CAudioLock& operator=(const CAudioLock&) = delete;

  // 1 when this call took the lock, 0 when this thread already held it in a guarded entry.
  s32 Enter();
  void Leave();
  // The mixer thread's form.
  void Lock();
  void Unlock();
  // Lock without waiting: false, with nothing taken, when the lock is held.
  bool TryLock();

  s32 mSemaphore = -1;
  std::atomic<s32> mGuarded{0};
  std::atomic<s32> mInside{0};
  std::atomic<s32> mOwner{0};  // thread id of the guarded holder
};

extern CAudioLock gAudioLock;

class CAudioGuard {
 public:
  CAudioGuard(const char* file, int line);
  ~CAudioGuard();
  CAudioGuard(const CAudioGuard&) = delete;
  CAudioGuard& operator=(const CAudioGuard&) = delete;
  static void OnReentry(CAudioGuard* guard, const char* file, int line);
  s32 mTaken;
};

#define QV_CONCAT_INNER(a, b) a##b
#define QV_CONCAT(a, b) QV_CONCAT_INNER(a, b)
// A guarded entry for the rest of the enclosing block.
#define AUDIO_GUARD() CAudioGuard QV_CONCAT(audioGuard, __LINE__)(kQvSource, __LINE__)

void RequireAudioLockAt(const char* file, int line);
#define RequireAudioLock() RequireAudioLockAt(kQvSource, __LINE__)
