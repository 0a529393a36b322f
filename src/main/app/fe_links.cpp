#include "main/app/fe_links.h"

#include "frontend/fe_movie_controller.h"
#include "movie/fe_movie.h"

void InstallFrontendShowLinks() {
  FEMovieGlue movie;
  // The frontend's movies are silent: no sound output object.
  movie.mStart = [](int32_t startFlag, const char* file, int32_t, void* picture, int32_t, int32_t) {
    FEMovieStart(startFlag != 0, file, nullptr, picture);
    return static_cast<int32_t>(FEMovieIsStarted());
  };
  movie.mStop = FEMovieStop;
  movie.mTogglePause = FEMovieTogglePause;
  movie.mIsStarted = [] { return static_cast<int32_t>(FEMovieIsStarted()); };
  movie.mIsPlaying = [] { return static_cast<int32_t>(FEMovieIsPlaying()); };
  movie.mIsShowing = [] { return static_cast<int32_t>(FEMovieIsShowing()); };
  SetFEMovieGlue(movie);
}
