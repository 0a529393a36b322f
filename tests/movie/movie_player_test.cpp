// The player and its two set-ups on the virtual clock: whole movies, pause and stop, looping, the
// copy into a caller's buffer, the in-game playlist, and the pictures' timing against the sound.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/file_device.h"
#include "movie/fe_movie.h"
#include "movie/in_game_movie.h"
#include "movie/movie_host.h"
#include "movie/movie_player.h"
#include "platform/ee/clock.h"
#include "tests/movie/movie_test_support.h"
#include "tests/support/movie_fixture.h"

namespace {

using namespace movietest;

constexpr char kName[] = "small.mpc";
constexpr u32 kPictures = 12;
MovieTimerState gTestTimer;

class MoviePlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MemoryFiles().clear();
    mkdisc::movie::EncodeOptions o;
    o.gop = 6;
    o.bFrames = 2;
    MemoryFiles().emplace_back(
        kName, mkdisc::movie::WriteMovie(mkdisc::movie::EncodePictures(64, 48, kPictures, MovingScene, o), {}));
  }
  MoviePlayerConfig Config(u32 flags) {
    MoviePlayerConfig c{};
    c.mFlags = flags;
    c.mDisplayWidth = 640;
    c.mDisplayHeight = 480;
    c.mTexturePixelFormat = kMovieTexture16;
    c.mVideoRingSize = 0x40000;
    c.mAudioRingSize = 16;
    c.mRingSlots = 16;
    c.mClockFrameRate = 25;
    c.mDecodePriority = 14;
    c.mClock = MovieTimerClock<gTestTimer>();
    c.mFile = MemoryFileOps();
    c.mAlloc = ArenaAllocHook;
    c.mFree = ArenaFreeHook;
    c.mpDestination = mDestination.data();
    c.mDestinationWidth = 64;
    c.mDestinationHeight = 48;
    return c;
  }
  static void Fields(int n) {
    for (int i = 0; i < n; ++i) ee::ClockWaitVBlank();
  }

  testsupport::InGameMovieFixture mFixture;
  std::vector<u8> mDestination = std::vector<u8>(12 * 512);
};

TEST_F(MoviePlayerTest, WithoutAThreadTheWholeMoviePlaysInTheCall) {
  MoviePlayerConfig c = Config(0);
  EXPECT_EQ(StartMoviePlayback(kName, &c), nullptr);
  EXPECT_EQ(MovieGetState(c), MoviePlayerState::kEnded);
  EXPECT_EQ(c.mpPlayer, nullptr);
  EXPECT_EQ(c.mPictureCounter, static_cast<s32>(kPictures));
  EXPECT_EQ(c.mPictureWidth, 64);
  EXPECT_EQ(c.mPictureHeight, 48);
  EXPECT_FALSE(MoviePlayerIsRunning(&c));
  EXPECT_EQ(MoviePlayerStop(&c), -1);
}

TEST_F(MoviePlayerTest, AFileThatCannotBeOpenedStartsNothing) {
  MoviePlayerConfig c = Config(movieflag::kDecodeThread);
  EXPECT_EQ(StartMoviePlayback("missing.mpc", &c), nullptr);
  EXPECT_EQ(c.mpPlayer, nullptr);
  EXPECT_FALSE(MoviePlayerIsRunning(&c));
}

TEST_F(MoviePlayerTest, PauseTwiceGoesOnWhereItStoppedAndAStopWhilePausedEnds) {
  // (Looping: the clock runs on while paused, so a resumed movie catches up at once.)
  MoviePlayerConfig c = Config(movieflag::kDecodeThread | movieflag::kPaceByRate | movieflag::kLoop);
  ASSERT_EQ(StartMoviePlayback(kName, &c), &c);
  EXPECT_TRUE(MoviePlayerIsRunning(&c));
  Fields(6);
  const s32 before = c.mPictureCounter;
  EXPECT_GT(before, 0);
  EXPECT_EQ(MoviePlayerTogglePause(&c), 1);
  Fields(20);
  const s32 paused = c.mPictureCounter;
  EXPECT_LE(paused, before + 1);
  Fields(20);
  EXPECT_EQ(c.mPictureCounter, paused);
  EXPECT_EQ(MoviePlayerTogglePause(&c), 0);
  Fields(6);
  EXPECT_GT(c.mPictureCounter, paused);
  EXPECT_EQ(MoviePlayerTogglePause(&c), 1);
  EXPECT_EQ(MoviePlayerStop(&c), 0);
  EXPECT_EQ(MovieGetState(c), MoviePlayerState::kEnded);
  EXPECT_EQ(c.mpPlayer, nullptr);
  EXPECT_FALSE(MoviePlayerIsRunning(&c));
  EXPECT_EQ(MoviePlayerStop(&c), -1);
}

// Paced at 25 pictures a second: two fields a picture. With the loop flag the file starts again
// at its end; without it the movie ends by itself.
TEST_F(MoviePlayerTest, ThePaceIsTheFrameRateAndALoopingMovieGoesRound) {
  MoviePlayerConfig once = Config(movieflag::kDecodeThread | movieflag::kPaceByRate);
  ASSERT_EQ(StartMoviePlayback(kName, &once), &once);
  Fields(10);
  EXPECT_NEAR(once.mPictureCounter, 5, 1);
  Fields(40);
  EXPECT_FALSE(MoviePlayerIsRunning(&once));

  MoviePlayerConfig loop = Config(movieflag::kDecodeThread | movieflag::kPaceByRate | movieflag::kLoop);
  ASSERT_EQ(StartMoviePlayback(kName, &loop), &loop);
  Fields(100);
  EXPECT_TRUE(MoviePlayerIsRunning(&loop));
  EXPECT_NEAR(loop.mPictureCounter, 50, 2);
  EXPECT_EQ(MoviePlayerStop(&loop), 0);
}

// Copied out, the picture arrives as the colour conversion gave it: 16-bit pixels in 16x16
// macroblocks, 512 bytes each (12 macroblocks for 64 x 48).
TEST_F(MoviePlayerTest, CopiedPicturesFillTheCallersBuffer) {
  MoviePlayerConfig c = Config(movieflag::kDecodeThread | movieflag::kPaceByRate | movieflag::kCopyOut);
  std::fill(mDestination.begin(), mDestination.end(), 0);
  ASSERT_EQ(StartMoviePlayback(kName, &c), &c);
  Fields(12);
  EXPECT_GT(std::count_if(mDestination.begin(), mDestination.end(), [](u8 b) { return b != 0; }), 1000);
  EXPECT_EQ(MoviePlayerStop(&c), 0);
}

// A movie larger than the caller's buffer is cut to it: each macroblock column keeps the rows that
// fit, laid out at the buffer's height, and nothing is written past the buffer.
TEST_F(MoviePlayerTest, ALargerMovieIsCutToTheCallersBuffer) {
  constexpr s32 kWide = 400, kTall = 416, kCut = 384;
  constexpr u32 kMacroblock = 512, kGuard = 4096;
  constexpr char kLarge[] = "large.mpc";
  mkdisc::movie::EncodeOptions o;
  o.gop = 1;
  MemoryFiles().emplace_back(
      kLarge, mkdisc::movie::WriteMovie(mkdisc::movie::EncodePictures(kWide, kTall, 6, MovingScene, o), {}));
  auto play = [&](std::vector<u8>& into, s32 width, s32 height) {
    MoviePlayerConfig c = Config(movieflag::kDecodeThread | movieflag::kPaceByRate | movieflag::kCopyOut);
    c.mpDestination = into.data();
    c.mDestinationWidth = width;
    c.mDestinationHeight = height;
    ASSERT_EQ(StartMoviePlayback(kLarge, &c), &c);
    for (int i = 0; i < 200 && MovieGetState(c) != MoviePlayerState::kEnded; ++i) Fields(1);
    MoviePlayerStop(&c);
  };
  std::vector<u8> whole(static_cast<size_t>(kWide) * kTall * 2, 0);
  std::vector<u8> cut(static_cast<size_t>(kCut) * kCut * 2 + kGuard, 0xA5);
  play(whole, kWide, kTall);
  play(cut, kCut, kCut);
  EXPECT_TRUE(std::all_of(cut.end() - kGuard, cut.end(), [](u8 b) { return b == 0xA5; }));
  constexpr u32 kRows = kTall / 16, kCutRows = kCut / 16;
  for (u32 column = 0; column < kCut / 16; ++column)
    ASSERT_TRUE(std::equal(whole.begin() + column * kRows * kMacroblock,
                           whole.begin() + (column * kRows + kCutRows) * kMacroblock,
                           cut.begin() + column * kCutRows * kMacroblock))
        << "column " << column;
}

TEST_F(MoviePlayerTest, AThreadedStartReturnsAtOnceAndOpensOnItsThread) {
  MoviePlayerConfig c = Config(movieflag::kThreadedStart | movieflag::kDecodeThread | movieflag::kPaceByRate);
  c.mStartPriority = 16;
  ASSERT_EQ(StartMoviePlayback(kName, &c), &c);
  Fields(10);
  EXPECT_TRUE(MoviePlayerIsRunning(&c));
  EXPECT_GT(c.mPictureCounter, 0);
  EXPECT_EQ(c.mpFileName, nullptr);
  EXPECT_EQ(MoviePlayerStop(&c), 0);
  EXPECT_FALSE(MoviePlayerIsRunning(&c));
}

TEST_F(MoviePlayerTest, TheFrontendSetUp) {
  FEMovieTogglePause();
  FEMovieStop();
  EXPECT_FALSE(FEMovieIsStarted());
  EXPECT_FALSE(FEMovieIsPlaying());
  std::vector<u8> buffer(20 * 15 * 512);
  FEMovieStart(false, "movies\\INTRO.mpc", nullptr, buffer.data(), 320, 240);
  ASSERT_TRUE(FEMovieIsStarted());
  EXPECT_TRUE(FEMovieIsPlaying());
  EXPECT_EQ(FEMovieConfig().mFlags, 0x3019000u);
  // Showing from the second picture on.
  for (int i = 0; i < 100 && FEMovieConfig().mPictureCounter < 1; ++i) ee::ClockWaitVBlank();
  ASSERT_EQ(FEMovieConfig().mPictureCounter, 1);
  EXPECT_FALSE(FEMovieIsShowing());
  for (int i = 0; i < 100 && FEMovieConfig().mPictureCounter < 2; ++i) ee::ClockWaitVBlank();
  EXPECT_TRUE(FEMovieIsShowing());
  FEMovieStop();
  EXPECT_FALSE(FEMovieIsStarted());
  EXPECT_FALSE(FEMovieIsShowing());
}

TEST_F(MoviePlayerTest, InGameMoviesPlayOnlyFromTheDisc) {
  static const char* const kList[1] = {"movies\\INTRO.mpc"};
  SetInGameMoviePlaylist(1, kList, 1);
  SetFileDevicePrefix("host0:");
  EXPECT_FALSE(UpdateInGameMovie());
  EXPECT_FALSE(IsInGameMoviePlaying());
  SetFileDevicePrefix("cdrom0:\\Qz2002\\");
  EXPECT_TRUE(UpdateInGameMovie());
  EXPECT_TRUE(IsInGameMoviePlaying());
  EXPECT_EQ(StopInGameMovie(), 1);
  EXPECT_FALSE(IsInGameMoviePlaying());
  EXPECT_FALSE(UpdateInGameMovie());
  EXPECT_EQ(StopInGameMovie(), 1);  // nothing to stop
}

// The logo movie, then the intro, then nothing; the mixer is activated once in the program's life.
TEST_F(MoviePlayerTest, ATwoEntryPlaylistPlaysBothInTurn) {
  static const char* const kList[2] = {"movies\\Vyr_eng.mpc", "movies\\INTRO.mpc"};
  SetInGameMoviePlaylist(2, kList, 2);
  std::vector<const char*> seen;
  int fields = 0;
  while (UpdateInGameMovie() && fields < 2000) {
    if (const char* name = CurrentInGameMovie(); name && (seen.empty() || seen.back() != name)) seen.push_back(name);
    ee::ClockWaitVBlank();
    ++fields;
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_STREQ(seen[0], kList[0]);
  EXPECT_STREQ(seen[1], kList[1]);
  EXPECT_EQ(testsupport::InGameMovieFixture::MixerActivations(), 1);
  // 60 and 100 pictures at 25 a second, paced by their sound: about 6.4 s of fields.
  EXPECT_NEAR(fields / ee::ClockFieldRate(), 6.4, 0.8);
  EXPECT_EQ(InGameMovieConfig().mFlags, 0x85118Cu);
  EXPECT_FALSE(UpdateInGameMovie());
}

// The logo's flash picture and the click in its sound come together: the picture shown when the
// click is heard is the flash (picture 54 of 60, 2.16 s in), within three pictures.
TEST_F(MoviePlayerTest, PicturesKeepTimeWithTheSound) {
  static const char* const kList[1] = {"movies\\Vyr_eng.mpc"};
  SetInGameMoviePlaylist(2, kList, 1);
  struct Sample {
    size_t outputFrames;
    u64 shown;
  };
  std::vector<Sample> samples;
  while (UpdateInGameMovie() && samples.size() < 1000) {
    const MoviePlayerConfig& c = InGameMovieConfig();
    const u64 shown = c.mpPlayer ? c.mpPlayer->mPicturesShown : 0;
    samples.push_back({testsupport::InGameMovieFixture::Output().size() / 2, shown});
    ee::ClockWaitVBlank();
  }
  const std::vector<s16>& out = testsupport::InGameMovieFixture::Output();
  // The chord stays below 12000; the click starts above it.
  size_t onset = 0, click = 0;
  while (onset < out.size() / 2 && out[2 * onset] == 0) ++onset;
  while (click < out.size() / 2 && std::abs(out[2 * click]) < 12000) ++click;
  ASSERT_LT(click, out.size() / 2) << "no click heard";
  EXPECT_NEAR((click - onset) / 48000.0, 2.16, 0.1);  // the sound plays at its own rate
  u64 shownAtClick = 0;
  for (const Sample& s : samples)
    if (s.outputFrames <= click) shownAtClick = s.shown;
  EXPECT_NEAR(static_cast<double>(shownAtClick), 54.0, 3.0);
}

}  // namespace
