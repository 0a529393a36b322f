// The frontend's movie set-up: one movie at a time for the frontend's movie controller, silent,
// looping, paced at 25 pictures a second, each finished picture copied into a buffer the caller
// supplies (16-bit pixels in 16x16 macroblocks, column by column).
//
// The set-up owns one config and one file object (built on first use, kept to program exit); its
// stream buffer is a block of FileSystemHeap from Open to Close, so at most one frontend movie is
// open at a time. Main thread, except the callbacks the player calls from its threads.
#pragma once

#include "movie/movie_player.h"

// Starts `fileName` (a threaded start when `threaded`); the started flag follows the result. The
// destination holds a picture of the given size in pixels; a larger movie is cut to it.
void FEMovieStart(bool threaded, const char* fileName, CSoundI* audio, void* destination, s32 destinationWidth,
                  s32 destinationHeight);
// Stops a started movie (blocking until the player has ended) and clears the started flag.
void FEMovieStop();
void FEMovieTogglePause();
// Started: a threaded start counts from the call until its thread finds the movie will not play.
bool FEMovieIsStarted();
// A threaded start whose thread is still opening the file.
bool FEMovieIsOpening();
bool FEMovieIsPlaying();
// Started, running, and at least two pictures consumed.
bool FEMovieIsShowing();
void* FEMovieAlloc(u32 size);
void FEMovieFree(void* block);
// The set-up's config (tests).
const MoviePlayerConfig& FEMovieConfig();
