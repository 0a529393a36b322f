#include "main/app/fe_links.h"

#include "core/platform_system.h"
#include "frontend/fe_lifecycle.h"
#include "frontend/fe_movie_controller.h"
#include "frontend/fe_progress.h"
#include "movie/fe_movie.h"
#include "render/engine/gs_setup.h"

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
  // The boot language follows the console's region and the language the launcher picked; a region
  // not detected yet reads as the first.
  gFEPlatformLanguageQuery = [](int32_t* region, int32_t* language) {
    if (!gpPlatformSystem) return false;
    const s32 r = gpPlatformSystem->mRegion;
    *region = r >= 0 && r < kRegionCount ? r : 0;
    *language = gpPlatformSystem->mLanguage;
    return true;
  };
  // The screen-position screen starts from where the display is now.
  gFEDisplayOffsetQuery = [](int32_t* x, int32_t* y) {
    const GsVideoState& v = GsVideo();
    *x = v.displayX;
    *y = v.displayY;
    return true;
  };
}
