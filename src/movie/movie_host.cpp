#include "movie/movie_host.h"

#include <thread>

#include "core/file_io.h"
#include "core/system_clock.h"
#include "render/engine/gs_setup.h"

namespace {

void Relay(void* argument) {
  auto& s = *static_cast<MovieTimerState*>(argument);
  if (!s.mArmed.load(std::memory_order_acquire)) {
    // Disarmed: the slot goes (the system clock's lock is this thread's already).
    const int slot = s.mSlot.exchange(-1);
    if (slot >= 0) RemoveTimerCallback(slot);
    return;
  }
  if (MovieTick tick = s.mTick.load(std::memory_order_acquire)) tick(s.mpPlayer.load(std::memory_order_acquire));
}

}  // namespace

s32 MovieTimerStart(MovieTimerState& s, MovieTick tick, void* player) {
  s.mTick.store(tick, std::memory_order_release);
  s.mpPlayer.store(player, std::memory_order_release);
  s.mArmed.store(true, std::memory_order_release);
  if (s.mSlot.load() < 0) {
    const int slot = AddTimerCallback(Relay, &s);
    if (slot < kTimerCallbackSlots) s.mSlot.store(slot);
  }
  return 0;
}

s32 MovieTimerStop(MovieTimerState& s) {
  s.mArmed.store(false, std::memory_order_release);
  return 0;
}

u32 MovieTimerPosition() {
  return static_cast<u32>(std::atomic_ref<u64>(gSystemClock.mTotal).load(std::memory_order_relaxed));
}

s32 MovieFileSeek(cFILEIO* file, s32 offset, s32 whence) {
  if (!file) return 0;
  switch (whence) {
    case 0:
      return file->SeekSet(offset);
    case 1:
      return file->SeekCur(offset);
    case 2:
      return file->SeekEnd(offset);
    default:
      return 0;
  }
}

void MovieFillDisplay(MoviePlayerConfig& config) {
  const GsVideoState& video = GsVideo();
  config.mDisplayWidth = video.width;
  config.mDisplayHeight = video.height;
  config.mDisplayPixelFormat = video.framePsm;
  config.mDisplayBase = video.bufferPage[0] * 32;
  config.mTextureBase = static_cast<s32>(video.firstFreeBlock);
  config.mTexturePixelFormat = kMovieTexture16;
}

void MovieFillFileOps(MovieFileOps& ops) {
  ops.mRead =
      +[](void* h, void* buffer, s32 size) -> s32 { return h ? static_cast<cFILEIO*>(h)->Read(buffer, size) : -1; };
  ops.mReadBlock = +[](void* h, void* buffer, s32 size) -> s32 {
    return h ? static_cast<cFILEIO*>(h)->ReadBlock(buffer, size) : -1;
  };
  ops.mSeek =
      +[](void* h, s32 offset, s32 whence) -> s32 { return MovieFileSeek(static_cast<cFILEIO*>(h), offset, whence); };
  // The disc's reads end on a host worker in wall time, not in the program's time: the read in
  // flight (a short one) is waited for, so the player reads the same chunks at the same ticks in
  // every run.
  ops.mReady = +[](void* h) -> s32 {
    if (!h) return 1;
    while (!static_cast<cFILEIO*>(h)->IsReady()) std::this_thread::yield();
    return 1;
  };
}
