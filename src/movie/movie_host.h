// What the two movie set-ups give the player of their host: file operations over cFILEIO and a
// clock over the kernel's 200 Hz timer callbacks, each set-up with state of its own.
//
// The clock's tick reaches the player through a small relay registered with AddTimerCallback.
// Stop only disarms the relay (it is called on the decode thread, which must not wait for the
// system clock's lock while a tick holds it waiting for that thread); the relay removes its own
// callback slot at its next call, and a Start before then takes the slot over again.
#pragma once

#include <atomic>

#include "movie/movie_player.h"

class cFILEIO;

struct MovieTimerState {
  std::atomic<bool> mArmed{false};
  std::atomic<MovieTick> mTick{nullptr};
  std::atomic<void*> mpPlayer{nullptr};
  std::atomic<int> mSlot{-1};
};

// The clock operations over `state` (Init 0, Rate 200, Position the timer's running total).
template <MovieTimerState& kState>
MovieClockOps MovieTimerClock();

// Relay and operations shared by every timer clock (the template forwards to them).
s32 MovieTimerStart(MovieTimerState& state, MovieTick tick, void* player);
s32 MovieTimerStop(MovieTimerState& state);
u32 MovieTimerPosition();
constexpr s32 kMovieTimerRate = 200;

template <MovieTimerState& kState>
MovieClockOps MovieTimerClock() {
  MovieClockOps ops;
  ops.mInit = +[]() -> s32 { return 0; };
  ops.mStart = +[](MovieTick tick, void* player, s32) -> s32 { return MovieTimerStart(kState, tick, player); };
  ops.mStop = +[](MovieTick, void*, u32, MoviePlayerConfig*) -> s32 { return MovieTimerStop(kState); };
  ops.mClose = +[]() -> s32 { return 0; };
  ops.mPosition = +[]() -> u32 { return MovieTimerPosition(); };
  ops.mRate = +[]() -> s32 { return kMovieTimerRate; };
  return ops;
}

// The display both set-ups play onto: the current video mode's size and frame format, shown from
// frame buffer 0, with the 16-bit movie texture in the first free block of video memory.
void MovieFillDisplay(MoviePlayerConfig& config);

// The operations both set-ups share once the file object exists: Read, ReadBlock, Seek, Ready
// (on a null handle Read and ReadBlock give -1, Seek 0; an unknown whence seeks nowhere, 0).
void MovieFillFileOps(MovieFileOps& ops);
s32 MovieFileSeek(cFILEIO* file, s32 offset, s32 whence);
