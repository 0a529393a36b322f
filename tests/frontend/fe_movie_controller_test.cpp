// The movie controller on the movie player: gapless switches, repeated requests and quitting, with
// the sample disc's menu movies on a disc in memory.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/debug_output.h"
#include "core/disc_table.h"
#include "core/file_device.h"
#include "core/platform_system.h"
#include "core/system_clock.h"
#include "frontend/fe_movie_controller.h"
#include "movie/fe_movie.h"
#include "platform/cdvd/cdvd.h"
#include "platform/ee/clock.h"
#include "platform/iop/iop.h"
#include "platform/sif/sif.h"
#include "tests/support/file_test_support.h"
#include "tools/mkdisc/iso_writer.h"
#include "tools/mkdisc/movie/movie_writer.h"

namespace {

// The disc model's seek comes first: the first pictures of a movie show within some seconds.
constexpr int kFieldsToShow = 1500;

// One field; the disc's reads are served on threads of their own, which get a moment of real time
// to keep up with the virtual clock.
void Field() {
  ee::ClockWaitVBlank();
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class MovieControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureFileSystemHeap(16u * 1024u * 1024u);
    ee::ClockSetVirtual(true);
    // The player's clock ticks come from the kernel's 200 Hz timer, as in the program.
    if (!gSystemClock.mRunning) StartSystemTimer(kSystemTimerHz);
    mPrefix = GetFileDevicePrefix();
    mkdisc::IsoBuilder iso;
    for (FEMovie m : {kFEMovieMain, kFEMovieTrack, kFEMovieCars})
      iso.AddFile(std::string("QZ2002/") + kFEMovieList[m], Movies()[static_cast<size_t>(m)]);
    ForgetDiscTable();
    cdvd::InsertDisc(cdvd::MemoryImage(iso.Build()));
    StartDiscLibrary();
    SetFileDevicePrefix("cdrom0:\\Qz2002\\");
    // The sound driver, started as the program starts it: here the player's clock does not advance
    // without it.
    iop::ResetForTest();
    sceSifLoadModule("SPU_IOP.IRX", 0, nullptr);
    mController.Init(kFEMovieList);
  }
  void TearDown() override {
    mController.Quit();
    SetFileDevicePrefix(mPrefix.c_str());
    ForgetDiscTable();
    cdvd::EjectDisc();
  }
  static const std::vector<mkdisc::Bytes>& Movies() {
    static const std::vector<mkdisc::Bytes> movies = [] {
      std::vector<mkdisc::Bytes> m(kFEMovieCount);
      for (FEMovie i : {kFEMovieMain, kFEMovieTrack, kFEMovieCars})
        m[static_cast<size_t>(i)] = mkdisc::movie::SampleMenuMovie(static_cast<u32>(i));
      return m;
    }();
    return movies;
  }
  // Updates once a field until the player shows the movie it plays.
  bool UpdateUntilShowing() {
    for (int i = 0; i < kFieldsToShow && !mController.IsShowing(); ++i) {
      Field();
      mController.Update();
    }
    return mController.IsShowing() != 0;
  }
  // Updates once a field until the controller has said "MOVIE IS GO".
  void UpdateUntilAnnounced(const ScopedDebugCapture& capture) {
    for (int i = 0; i < kFieldsToShow && capture.Text().find("MOVIE IS GO\n") == std::string::npos; ++i) {
      Field();
      mController.Update();
    }
  }
  // The controller's lines of what it starts and stops, without the file layer's.
  static std::string Announcements(const std::string& text) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = text.find('\n', at);
      const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
      if (line.rfind("Starting Movie", 0) == 0 || line.rfind("MOVIE IS", 0) == 0) out += line;
      if (end == std::string::npos) break;
      at = end + 1;
    }
    return out;
  }
  static bool AllFill(const uint8_t* p) {
    for (uint32_t i = 0; i < kFEMoviePictureBytes; ++i)
      if (p[i] != kFEMoviePictureFill) return false;
    return true;
  }

  std::string mPrefix;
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
  ScopedDebugCapture capture;
  EXPECT_EQ(mController.Play(kFEMovieMain, 0), -1);
  mController.Update();
  ASSERT_TRUE(FEMovieIsStarted());
  EXPECT_EQ(Announcements(capture.Text()), "Starting Movie : 'Movies/Main.mpc'\nMOVIE IS GO\n");
  EXPECT_EQ(mController.Play(kFEMovieCars, 1), kFEMovieMain);
  ASSERT_FALSE(mController.IsShowing());
  capture.Clear();
  mController.Update();
  mController.Update();
  EXPECT_EQ(Announcements(capture.Text()), "");  // Main has shown nothing yet
  for (int i = 0; i < kFieldsToShow && !FEMovieIsShowing(); ++i) Field();
  ASSERT_TRUE(FEMovieIsShowing());
  mController.Update();
  // Cars starts threaded: its file opens on the start thread, and it is announced once that has.
  UpdateUntilAnnounced(capture);
  EXPECT_EQ(Announcements(capture.Text()), "MOVIE IS GONE\nStarting Movie : 'Movies/Cars.mpc'\nMOVIE IS GO\n");
  EXPECT_TRUE(FEMovieIsStarted());
}

TEST_F(MovieControllerTest, AskingForTheCurrentMovieAgainDoesNotRestartIt) {
  mController.Play(kFEMovieMain, 0);
  mController.Update();
  ASSERT_TRUE(UpdateUntilShowing());
  ScopedDebugCapture capture;
  EXPECT_EQ(mController.Play(kFEMovieMain, 1), kFEMovieMain);
  mController.Update();
  EXPECT_EQ(Announcements(capture.Text()), "");
  EXPECT_TRUE(mController.IsPlaying());
}

TEST_F(MovieControllerTest, QuitStopsAMovieThatNeverShowedAndFreesThePicture) {
  mController.Play(kFEMovieTrack, 1);
  mController.Update();
  ASSERT_TRUE(FEMovieIsStarted());
  ASSERT_FALSE(FEMovieIsShowing());
  EXPECT_EQ(mController.Quit(), 1);
  EXPECT_FALSE(FEMovieIsStarted());
  EXPECT_EQ(mController.mpPicture, nullptr);
  EXPECT_EQ(mController.mPending, -1);
}

// The extra movie is not on the disc: a start in the caller's thread (the frontend's first movie)
// starts nothing, and nothing says a movie is going.
TEST_F(MovieControllerTest, AMovieThatCannotStartIsNotAnnounced) {
  ScopedDebugCapture capture;
  mController.Play(kFEMovieExtra, 0);
  mController.Update();
  EXPECT_FALSE(FEMovieIsStarted());
  EXPECT_EQ(capture.Text().find("MOVIE IS GO"), std::string::npos);
  EXPECT_EQ(mController.mPending, -1);
}

// A threaded start (every screen's) of a file that is not on the disc: the start thread finds
// nothing, nothing is announced or left started, and the next movie asked for starts.
TEST_F(MovieControllerTest, AThreadedStartOfAMissingFileIsNotAnnouncedAndHoldsNothingBack) {
  ScopedDebugCapture capture;
  mController.Play(kFEMovieExtra, 1);
  mController.Update();
  for (int i = 0; i < kFieldsToShow && FEMovieIsStarted(); ++i) {
    Field();
    mController.Update();
  }
  EXPECT_FALSE(FEMovieIsStarted());
  EXPECT_EQ(Announcements(capture.Text()), "Starting Movie : 'Movies/extra.mpc'\n");
  capture.Clear();
  mController.Play(kFEMovieMain, 1);
  mController.Update();
  UpdateUntilAnnounced(capture);
  EXPECT_EQ(Announcements(capture.Text()), "Starting Movie : 'Movies/Main.mpc'\nMOVIE IS GO\n");
  EXPECT_TRUE(FEMovieIsStarted());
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

// The texture keeps its fill until the movie shows, then takes the player's pictures.
TEST_F(MovieControllerTest, AShowingMoviesPictureReachesTheTextureRows) {
  mController.Play(kFEMovieMain, 0);
  mController.Update();
  ASSERT_NE(mController.mpTexturePixels, nullptr);
  ASSERT_FALSE(mController.IsShowing());
  mController.Update();
  EXPECT_TRUE(AllFill(mController.mpTexturePixels));
  ASSERT_TRUE(UpdateUntilShowing());
  // A converted picture reaches the buffer at a blank.
  for (int i = 0; i < kFieldsToShow && AllFill(mController.mpPicture); ++i) Field();
  ASSERT_FALSE(AllFill(mController.mpPicture));
  mController.Update();
  EXPECT_FALSE(AllFill(mController.mpTexturePixels));
}

}  // namespace
