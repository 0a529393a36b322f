#include "frontend/fe_movie_controller.h"

#include <cstring>

#include "core/debug_output.h"
#include "frontend/fe_alloc.h"
#include "movie/fe_movie.h"

const char* const kFEMovieList[kFEMovieCount + 1] = {"Movies/XSell.mpc", "Movies/Main.mpc",  "Movies/Track.mpc",
                                                     "Movies/Cars.mpc",  "Movies/extra.mpc", nullptr};
FEMovieController gFEMovieController;

int32_t FEMovieController::Init(const char* const* list) {
  mpList = list;
  mMovieCount = 0;
  while (list && list[mMovieCount] && list[mMovieCount][0]) ++mMovieCount;
  mCurrent = -1;
  FEFree(mpPicture);
  FEFree(mpTexturePixels);
  mpPicture = static_cast<uint8_t*>(FEAlloc(kFEMoviePictureBytes));
  mpTexturePixels = static_cast<uint8_t*>(FEAlloc(kFEMoviePictureBytes));
  for (uint8_t* p : {mpPicture, mpTexturePixels})
    if (p) std::memset(p, kFEMoviePictureFill, kFEMoviePictureBytes);
  mPending = -1;
  return 1;
}

// A started movie that has not shown a picture yet is stopped at once: waiting for one that never
// shows would keep the frontend from closing.
int32_t FEMovieController::Quit() {
  if (FEMovieIsStarted()) FEMovieStop();
  mPending = -1;
  mAnnounce = false;
  DebugPrintf("quit m_NextMovie %d\n", -1);
  FEFree(mpPicture);
  FEFree(mpTexturePixels);
  mpPicture = nullptr;
  mpTexturePixels = nullptr;
  return 1;
}

int32_t FEMovieController::Play(int32_t movie, int32_t startFlag) {
  const int32_t previous = mCurrent;
  if (movie != mCurrent) {
    mCurrent = movie;
    mPending = movie;
    mPendingStartFlag = startFlag;
  }
  return previous;
}

void FEMovieController::Stop() {
  mAnnounce = false;
  FEMovieStop();
  DebugPrintf("MOVIE IS GONE\n");
}

void FEMovieController::TogglePause() { FEMovieTogglePause(); }
int32_t FEMovieController::IsPlaying() { return FEMovieIsPlaying() ? 1 : 0; }
int32_t FEMovieController::IsShowing() { return FEMovieIsShowing() ? 1 : 0; }

void FEMovieStripsToRows(const uint8_t* strips, uint8_t* rows, int32_t size) {
  constexpr int32_t kStrip = 16, kPixelBytes = 2;
  const size_t stripBytes = static_cast<size_t>(kStrip) * kPixelBytes;
  for (int32_t s = 0; s < size / kStrip; ++s)
    for (int32_t y = 0; y < size; ++y)
      std::memcpy(rows + (static_cast<size_t>(y) * size + static_cast<size_t>(s) * kStrip) * kPixelBytes,
                  strips + (static_cast<size_t>(s) * size + y) * stripBytes, stripBytes);
}

void FEMovieController::AnnounceOnceOpened() {
  if (!mAnnounce || FEMovieIsOpening()) return;
  if (FEMovieIsStarted()) DebugPrintf("MOVIE IS GO\n");
  mAnnounce = false;
}

void FEMovieController::Update() {
  AnnounceOnceOpened();
  if (mpPicture && mpTexturePixels && IsShowing()) FEMovieStripsToRows(mpPicture, mpTexturePixels, kFEMoviePictureSize);
  if (mPending < 0) return;
  if (FEMovieIsStarted()) {
    if (!FEMovieIsShowing()) return;  // the switch waits for the first picture
    Stop();
  }
  const char* file = mPending < mMovieCount ? mpList[mPending] : nullptr;
  if (file) {
    DebugPrintf("Starting Movie : '%s'\n", file);
    // A movie that could not start (its file missing or refused) is not announced; a threaded
    // start opens its file on the start thread, and is announced at the first update after that.
    // The background movies are silent: no sound output goes with them.
    FEMovieStart(mPendingStartFlag != 0, file, nullptr, mpPicture, kFEMoviePictureSize, kFEMoviePictureSize);
    mAnnounce = FEMovieIsStarted();
    AnnounceOnceOpened();
  }
  mPending = -1;
}
