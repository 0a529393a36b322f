/*
 * Builds the lock on a semaphore with a single count; Enter and Leave also record the owning
 * thread for nested entries, while Lock, TryLock and Unlock leave that record alone.
 */
#include "audio/engine/audio_lock.h"

#include "platform/ee/thread.h"

CAudioLock gAudioLock;

CAudioLock::CAudioLock() {
  ee::SemaParam param;
  param.initCount = 1;
  param.maxCount = 1;
  mSemaphore = ee::CreateSema(&param);
}

CAudioLock::~CAudioLock() { ee::DeleteSema(mSemaphore); }

s32 CAudioLock::Enter() {
  // Lock does not set mGuarded, so a guarded entry made by a thread already inside Lock would wait
  // here.
  if (mGuarded && mOwner == ee::GetThreadId()) return 0;
  ee::WaitSema(mSemaphore);
  mOwner = ee::GetThreadId();
  mGuarded = 1;
  mInside = 1;
  return 1;
}

void CAudioLock::Leave() {
  // The fields are cleared before the signal; clearing them later could wipe the next holder's
  // values.
  mInside = 0;
  mGuarded = 0;
  mOwner = 0;
  ee::SignalSema(mSemaphore);
}

void CAudioLock::Lock() {
  ee::WaitSema(mSemaphore);
  mInside = 1;
}

bool CAudioLock::TryLock() {
  if (ee::PollSema(mSemaphore) < 0) return false;
  mInside = 1;
  return true;
}

void CAudioLock::Unlock() {
  mInside = 0;
  ee::SignalSema(mSemaphore);
}

CAudioGuard::CAudioGuard(const char* file, int line) : mTaken(gAudioLock.Enter()) {
  if (!mTaken) OnReentry(this, file, line);
}

CAudioGuard::~CAudioGuard() {
  if (mTaken) gAudioLock.Leave();
}

void CAudioGuard::OnReentry(CAudioGuard*, const char*, int) {}

void RequireAudioLockAt(const char* file, int line) {
  if (!gAudioLock.mInside) QvDebug::Fail(file, line, "Unguarded entry into re-entrant function.");
}
