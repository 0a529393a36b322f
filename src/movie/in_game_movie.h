// The in-game movie set-up: a short playlist of full-screen movies with sound (the maker's
// start-up movie, the attract loop's intro), played one after another and stepped once a frame by
// the game-state keeper, and only when the game runs from the disc.
//
// A playlist is installed for a mode (1 the demo loop, 2 start-up) and rewound. UpdateInGameMovie
// starts its entries in turn, each once the one before has ended; a movie plays on the player's
// decode thread, paced by its sound on the last channel of the audio engine's sound object, and
// each picture is drawn stretched over the whole screen in the vertical blank.
//
// The set-up reaches the game audio module (above it) through gInGameMovieLinks, which the
// program's wiring fills: without an audio body no movie starts and each entry counts as played.
//
// Main thread, except the file, clock and memory callbacks, which the player calls from its
// decode thread.
#pragma once

#include <cstdint>

#include "core/link_table.h"
#include "movie/movie_player.h"

class QvAudioBody;

constexpr int kInGameMovieMaxEntries = 8;

struct InGameMovieLinks {
  // The audio engine body (null while the engine is not up).
  QvAudioBody* (*mAudioBody)() = nullptr;
  // The game audio module's mixer activation (the first in-game movie's first picture).
  void (*mActivateMixer)() = nullptr;
  QZ_LINK_ENTRIES(mAudioBody, mActivateMixer)
};
extern InGameMovieLinks gInGameMovieLinks;

// Installs the playlist (names are kept as pointers: static strings) and rewinds it.
void SetInGameMoviePlaylist(int32_t mode, const char* const* playlist, int32_t count);
// Steps the playlist: true while a movie plays or one was just started; false once every entry
// has been started and the last has ended, and at once when the game did not boot from the disc.
bool UpdateInGameMovie();
// True while a movie plays.
bool IsInGameMoviePlaying();
// Ends the current movie at once (blocking until the player has ended); 1.
int32_t StopInGameMovie();
// The file name of the movie started last while it plays, or null (the keeper's check that the
// maker's start-up movie, which cannot be skipped, is the one playing).
const char* CurrentInGameMovie();
// The mode of the installed playlist (0 none).
int32_t InGameMovieMode();

// The set-up's parts (tests).
void StartInGameMovie(const char* fileName, QvAudioBody* body);
// The player's per-frame callback: the first call in the program's life activates the mixer.
int32_t InGameMovieFrameCallback(MoviePlayerConfig* config);
void* InGameMovieAlloc(uint32_t size);
void InGameMovieFree(void* block);
// The config of the current (or last) in-game movie.
const MoviePlayerConfig& InGameMovieConfig();
// Back to the state at program start (the mixer activation once more; tests).
void InGameMovieResetForTest();
