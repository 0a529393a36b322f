// The in-game movie playlist.
//
// A playlist is a list of movie file names installed for a mode (1 the demo loop, 2 start-up)
// and rewound. There is no decoder, so no movie plays: each entry the playlist reaches is noted
// as started and ends at once, so UpdateInGameMovie walks the list one entry per call and then
// reports that nothing remains.
#pragma once

#include <cstdint>

constexpr int kInGameMovieMaxEntries = 8;

// Installs the playlist (names are copied as pointers: static strings) and rewinds it.
void SetInGameMoviePlaylist(int32_t mode, const char* const* playlist, int32_t count);
// Advances the playlist; true when nothing remains to play.
bool UpdateInGameMovie();
// True while a movie plays.
bool IsInGameMoviePlaying();
// Stops the current movie.
void StopInGameMovie();
// The file name of the current movie, or null.
const char* CurrentInGameMovie();
// The mode of the installed playlist (0 none).
int32_t InGameMovieMode();
