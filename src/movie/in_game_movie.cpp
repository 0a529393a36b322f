#include "movie/in_game_movie.h"

namespace {
const char* gEntries[kInGameMovieMaxEntries] = {};
int32_t gCount = 0;
int32_t gNext = 0;
int32_t gMode = 0;
const char* gCurrent = nullptr;
bool gPlaying = false;
}  // namespace

void SetInGameMoviePlaylist(int32_t mode, const char* const* playlist, int32_t count) {
  if (count < 0) count = 0;
  if (count > kInGameMovieMaxEntries) count = kInGameMovieMaxEntries;
  for (int32_t i = 0; i < count; ++i) gEntries[i] = playlist[i];
  gCount = count;
  gNext = 0;
  gMode = mode;
  gCurrent = nullptr;
  gPlaying = false;
}

bool UpdateInGameMovie() {
  // No decoder yet: the movie that was playing has ended; start the next one, which ends by the
  // following call.
  gPlaying = false;
  if (gNext < gCount) {
    gCurrent = gEntries[gNext++];
    gPlaying = true;
    return false;
  }
  gCurrent = nullptr;
  return true;
}

bool IsInGameMoviePlaying() { return gPlaying; }
void StopInGameMovie() { gPlaying = false; }
const char* CurrentInGameMovie() { return gCurrent; }
int32_t InGameMovieMode() { return gMode; }
