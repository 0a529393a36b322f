// The frontend's background movie: a list of movie files and a 384 by 384 picture the player
// decodes into. A new movie starts only once the one playing has shown a picture, so movies
// switch without a gap.
//
// The pictures come from the movie player's frontend set-up (movie/fe_movie.h).
#pragma once

#include <cstdint>

constexpr int32_t kFEMoviePictureSize = 384;
constexpr uint32_t kFEMoviePictureBytes = 384u * 384u * 2u;
constexpr uint8_t kFEMoviePictureFill = 0xF0;
constexpr int kFEMovieCount = 5;
extern const char* const kFEMovieList[kFEMovieCount + 1];  // ends with an empty entry
enum FEMovie : int32_t { kFEMovieXSell = 0, kFEMovieMain = 1, kFEMovieTrack = 2, kFEMovieCars = 3, kFEMovieExtra = 4 };

class FEBaseMovieController {
 public:
  virtual ~FEBaseMovieController() = default;
  virtual int32_t Init(const char* const* list) = 0;
  virtual int32_t Quit() { return 1; }
  virtual int32_t Play(int32_t movie, int32_t startFlag) = 0;
  virtual void Stop() = 0;
  virtual void TogglePause() = 0;
  virtual int32_t IsPlaying() = 0;
  virtual int32_t IsShowing() = 0;
  virtual void Update() = 0;

  int32_t mMovieCount = 0;
  const char* const* mpList = nullptr;
  int32_t mCurrent = -1;
};

class FEMovieController : public FEBaseMovieController {
 public:
  int32_t Init(const char* const* list) override;
  int32_t Quit() override;
  // Returns the movie current before; asking again for the current one does nothing.
  int32_t Play(int32_t movie, int32_t startFlag) override;
  void Stop() override;
  void TogglePause() override;
  int32_t IsPlaying() override;
  int32_t IsShowing() override;
  void Update() override;

  // The player's picture: 16-bit pixels in strips 16 pixels wide, left to right, each strip's rows
  // top to bottom (the movie set-up's macroblock columns).
  uint8_t* mpPicture = nullptr;
  // The same picture in rows, which the "movie" texture stands on; Update refreshes it.
  uint8_t* mpTexturePixels = nullptr;
  int32_t mPending = -1;
  int32_t mPendingStartFlag = 0;
  // A movie started whose opening has not been announced yet.
  bool mAnnounce = false;

 private:
  // "MOVIE IS GO" once the started movie's file has opened; a start that failed goes unannounced.
  void AnnounceOnceOpened();
};

extern FEMovieController gFEMovieController;

// Rearranges a square 16-bit picture of `size` pixels from 16-pixel strips into rows.
void FEMovieStripsToRows(const uint8_t* strips, uint8_t* rows, int32_t size);
