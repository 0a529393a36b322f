// The movie controller: gapless switches, repeated requests and quitting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/fe_movie_controller.h"
#include "tests/support/file_test_support.h"

namespace {

struct FakePlayer {
  static std::vector<std::string> sStarted;
  static int sStops;
  static int32_t sStartedFlag, sShowing;
  static void Reset() {
    sStarted.clear();
    sStops = 0;
    sStartedFlag = sShowing = 0;
  }
  static FEMovieGlue Glue() {
    FEMovieGlue g;
    g.mStart = [](int32_t, const char* file, int32_t, void*, int32_t w, int32_t h) {
      EXPECT_EQ(w, kFEMoviePictureSize);
      EXPECT_EQ(h, kFEMoviePictureSize);
      sStarted.push_back(file);
      sStartedFlag = 1;
      sShowing = 0;
      return 1;
    };
    g.mStop = [] {
      ++sStops;
      sStartedFlag = sShowing = 0;
    };
    g.mIsStarted = [] { return sStartedFlag; };
    g.mIsShowing = [] { return sShowing; };
    g.mIsPlaying = [] { return sStartedFlag; };
    return g;
  }
};
std::vector<std::string> FakePlayer::sStarted;
int FakePlayer::sStops = 0;
int32_t FakePlayer::sStartedFlag = 0, FakePlayer::sShowing = 0;

class MovieControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureFileSystemHeap();
    FakePlayer::Reset();
    SetFEMovieGlue(FakePlayer::Glue());
    mController.Init(kFEMovieList);
  }
  void TearDown() override {
    mController.Quit();
    SetFEMovieGlue(FEMovieGlue{});
  }
  FEMovieController mController;
};

TEST_F(MovieControllerTest, TheListAndThePictureAreReady) {
  EXPECT_EQ(mController.mMovieCount, kFEMovieCount);
  EXPECT_EQ(mController.mCurrent, -1);
  ASSERT_NE(mController.mpPicture, nullptr);
  EXPECT_EQ(mController.mpPicture[0], kFEMoviePictureFill);
  EXPECT_EQ(mController.mpPicture[kFEMoviePictureBytes - 1], kFEMoviePictureFill);
}

TEST_F(MovieControllerTest, ASwitchWaitsUntilThePlayingMovieShows) {
  EXPECT_EQ(mController.Play(kFEMovieMain, 0), -1);
  mController.Update();
  ASSERT_EQ(FakePlayer::sStarted, std::vector<std::string>{"Movies/Main.mpc"});
  EXPECT_EQ(mController.Play(kFEMovieCars, 1), kFEMovieMain);
  mController.Update();
  mController.Update();
  EXPECT_EQ(FakePlayer::sStarted.size(), 1u);  // Main has shown nothing yet
  FakePlayer::sShowing = 1;
  mController.Update();
  EXPECT_EQ(FakePlayer::sStops, 1);
  EXPECT_EQ(FakePlayer::sStarted.back(), "Movies/Cars.mpc");
}

TEST_F(MovieControllerTest, AskingForTheCurrentMovieAgainDoesNotRestartIt) {
  mController.Play(kFEMovieMain, 0);
  mController.Update();
  FakePlayer::sShowing = 1;
  EXPECT_EQ(mController.Play(kFEMovieMain, 1), kFEMovieMain);
  mController.Update();
  EXPECT_EQ(FakePlayer::sStarted.size(), 1u);
  EXPECT_EQ(FakePlayer::sStops, 0);
}

TEST_F(MovieControllerTest, QuitStopsAMovieThatNeverShowedAndFreesThePicture) {
  mController.Play(kFEMovieTrack, 1);
  mController.Update();
  EXPECT_EQ(mController.Quit(), 1);
  EXPECT_EQ(FakePlayer::sStops, 1);
  EXPECT_EQ(mController.mpPicture, nullptr);
  EXPECT_EQ(mController.mPending, -1);
}

// The player writes 16-pixel strips; the texture reads rows. Each pixel holds its own position, so
// a wrong stride or strip order shows as a wrong value.
TEST(MovieStripsToRows, EveryPixelLandsAtItsRowPosition) {
  constexpr int32_t kSize = 48;
  std::vector<uint16_t> strips(kSize * kSize), rows(kSize * kSize, 0);
  for (int32_t s = 0; s < kSize / 16; ++s)
    for (int32_t y = 0; y < kSize; ++y)
      for (int32_t x = 0; x < 16; ++x) strips[(s * kSize + y) * 16 + x] = static_cast<uint16_t>(y * kSize + s * 16 + x);
  FEMovieStripsToRows(reinterpret_cast<const uint8_t*>(strips.data()), reinterpret_cast<uint8_t*>(rows.data()), kSize);
  for (int32_t i = 0; i < kSize * kSize; ++i) ASSERT_EQ(rows[i], i);
}

TEST_F(MovieControllerTest, AShowingMoviesPictureReachesTheTextureRows) {
  mController.Play(kFEMovieMain, 0);
  mController.Update();
  ASSERT_NE(mController.mpTexturePixels, nullptr);
  mController.mpPicture[0] = 0x12;   // the first strip's first pixel: the top-left corner
  mController.mpPicture[32] = 0x34;  // the first strip's second row
  mController.Update();
  EXPECT_EQ(mController.mpTexturePixels[0], kFEMoviePictureFill);  // nothing shows yet
  FakePlayer::sShowing = 1;
  mController.Update();
  EXPECT_EQ(mController.mpTexturePixels[0], 0x12);
  EXPECT_EQ(mController.mpTexturePixels[kFEMoviePictureSize * 2], 0x34);
}

}  // namespace
