/*
 * Runs the loading screen against a graphics table that only records calls, so bar sizes,
 * brightness steps and clears can be compared as numbers. The table's functions capture nothing
 * and reach the running test through one global pointer to the fixture's recorder. The fixture
 * resets the screen and the field clock, installs the table and prepares FileSystemHeap before a
 * test loads anything, because the picture's work block comes from that heap. Tests then load, set
 * progress or fade, and read the recorder, the bar's fields and the clock.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/game_heaps.h"
#include "core/heap.h"
#include "core/loading_screen.h"
#include "platform/ee/clock.h"

namespace {

// A graphics table that records what the loading screen asks for.
struct Recorder {
  struct Fill {
    u32 colour;
    s32 x, y, w, h;
  };
  std::vector<Fill> fills;
  std::vector<s32> brightness;
  int pictures = 0, captures = 0, clears = 0, presents = 0;
  // The picture call returns this; false stands for a picture that could not be decoded.
  bool pictureOk = true;
};
Recorder* gRec = nullptr;

const LoadingScreenGraphics kRecording = {
    [](const char*, void* work, u32 bytes) {
      EXPECT_NE(work, nullptr);
      EXPECT_EQ(bytes, kLoadingPictureWorkSize);
      ++gRec->pictures;
      return gRec->pictureOk;
    },
    [](s32 b) { gRec->brightness.push_back(b); },
    [](u32 c, s32 x, s32 y, s32 w, s32 h) {
      gRec->fills.push_back({c, x, y, w, h});
    },
    [] { ++gRec->captures; },
    [] { ++gRec->clears; },
    [] { ++gRec->presents; },
    [] { return static_cast<s32>(640); },
};

class LoadingScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadingScreenResetForTest();
    ee::ClockResetForTest();
    gRec = &mRec;
    SetLoadingScreenGraphics(&kRecording);
    // The heap is a global that outlives the test, so it is opened only when it owns no memory and
    // is otherwise just reset.
    if (!FileSystemHeap.mOwnsMemory) FileSystemHeap.Open(4u * 1024u * 1024u, "FileSystemHeap");
    FileSystemHeap.Reset();
  }
  void TearDown() override {
    // The table goes before gRec is nulled, because its functions use gRec without a check.
    SetLoadingScreenGraphics(nullptr);
    LoadingScreenResetForTest();
    FileSystemHeap.Reset();
    gRec = nullptr;
  }
  void Load() {
    LoadingPictureOn = 1;
    LoadLoadingScreen("screens\\loading1.ssh", 0, 37, 454, 122, 10, 0, kLoadingBarColour);
  }
  Recorder mRec;
};

TEST_F(LoadingScreen, BarIsScaledToTheFrameAndDrawnInItsColour) {
  Load();
  EXPECT_EQ(mRec.pictures, 1);
  SetLoadingProgressRange(0.0f, 100.0f);
  SetLoadingProgress(50.0f);
  ASSERT_EQ(mRec.fills.size(), 1u);
  // Horizontal values are scaled from 512 units to the 640 the table reports, in integers: x is 37
  // * 640 / 512 = 46, and the full width is 152, so half progress fills 76. Vertical values stay
  // as given.
  EXPECT_EQ(mRec.fills[0].x, 37 * 640 / 512);
  EXPECT_EQ(mRec.fills[0].y, 454);
  EXPECT_EQ(mRec.fills[0].h, 10);
  EXPECT_EQ(mRec.fills[0].w, 122 * 640 / 512 / 2);
  EXPECT_EQ(mRec.fills[0].colour, 0x804040C0u);
}

TEST_F(LoadingScreen, ProgressIsClampedAndFillsItsShareOfTheRange) {
  struct Case {
    f32 start, end, percent, share;
  };
  // The share is start + (end - start) * percent / 100, with percent first held to 0..100. For
  // {40, 55, 50} that is 47.5, so a bar 152 wide fills to 72.
  const Case cases[] = {{0, 100, 150, 1.0f}, {0, 100, -5, 0.0f}, {40, 55, 50, 0.475f}, {0, 10, 100, 0.1f}};
  for (const Case& c : cases) {
    LoadingScreenResetForTest();
    mRec.fills.clear();
    Load();
    SetLoadingProgressRange(c.start, c.end);
    SetLoadingProgress(c.percent);
    const s32 width = gLoadingScreen.mBarWidth;
    EXPECT_EQ(gLoadingScreen.mFilledWidth, static_cast<s32>(static_cast<f32>(width) * c.share)) << c.percent;
  }
}

TEST_F(LoadingScreen, TheBarOnlyGrowsUntilTheFadeOut) {
  Load();
  SetLoadingProgressRange(0.0f, 100.0f);
  for (f32 p : {10.0f, 30.0f, 20.0f, 30.0f, 90.0f, 50.0f}) SetLoadingProgress(p);
  ASSERT_EQ(mRec.fills.size(), 3u);  // 10, 30, 90: the others are no longer
  for (size_t i = 1; i < mRec.fills.size(); ++i) EXPECT_GT(mRec.fills[i].w, mRec.fills[i - 1].w);
  FadeOutLoadingScreen();
  EXPECT_EQ(gLoadingScreen.mFilledWidth, 0);
}

TEST_F(LoadingScreen, FadesStepTheBrightnessOncePerField) {
  Load();
  const u64 before = ee::ClockFieldCount();
  FadeInLoadingScreen();
  ASSERT_EQ(mRec.brightness.size(), 32u);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(mRec.brightness[i], i * 4);
  EXPECT_EQ(ee::ClockFieldCount() - before, 32u);
  mRec.brightness.clear();
  FadeOutLoadingScreen();
  EXPECT_EQ(mRec.captures, 1);
  ASSERT_EQ(mRec.brightness.size(), 32u);
  // Fading out starts at full 128 and stops at 4; the clear that follows, not a step of 0, blanks
  // the screen. The clock shows one field more than the 32 steps.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(mRec.brightness[i], 128 - i * 4);
  EXPECT_EQ(mRec.clears, 1);
  EXPECT_EQ(ee::ClockFieldCount() - before, 32u + 33u);
}

TEST_F(LoadingScreen, NothingIsDrawnWhileTheSwitchIsOff) {
  LoadingPictureOn = 0;
  LoadLoadingScreen("screens\\loading1.ssh", 0, 37, 454, 122, 10, 0, kLoadingBarColour);
  FadeInLoadingScreen();
  SetLoadingProgressRange(0.0f, 100.0f);
  SetLoadingProgress(80.0f);
  FadeOutLoadingScreen();
  EXPECT_EQ(mRec.pictures, 0);
  EXPECT_TRUE(mRec.fills.empty());
  EXPECT_TRUE(mRec.brightness.empty());
  EXPECT_EQ(mRec.presents, 0);
}

TEST_F(LoadingScreen, NoWorkBlockMeansNoDecode) {
  std::vector<void*> taken;
  // Half-size blocks are taken until no free block exceeds half the work size, so the load cannot
  // get its block.
  while (FileSystemHeap.LargestFreeBlock() > kLoadingPictureWorkSize / 2)
    taken.push_back(FileSystemHeap.Alloc(kLoadingPictureWorkSize / 2));
  Load();
  EXPECT_EQ(mRec.pictures, 0);
  FadeInLoadingScreen();
  // The fades still run, over a cleared screen: the picture area holds no picture of this load.
  EXPECT_TRUE(mRec.brightness.empty());
  // Each of the 32 fade steps clears the screen in place of setting a brightness, and still takes
  // one field.
  EXPECT_EQ(mRec.clears, 32);
  EXPECT_EQ(ee::ClockFieldCount(), 32u);
  for (void* p : taken) FileSystemHeap.Free(p);
}

TEST_F(LoadingScreen, APictureThatFailedToDecodeIsNotShownButTheCapturedScreenIs) {
  Load();
  FadeInLoadingScreen();
  EXPECT_EQ(mRec.brightness.size(), 32u);
  mRec.pictureOk = false;  // the next load finds no image it can show
  mRec.brightness.clear();
  Load();
  FadeInLoadingScreen();
  EXPECT_TRUE(mRec.brightness.empty()) << "the previous picture's memory is not shown again";
  // The count was not reset after the first fade-in, so 32 also shows that the fade with a good
  // picture cleared nothing.
  EXPECT_EQ(mRec.clears, 32);
  FadeOutLoadingScreen();  // fades the screen it captured
  EXPECT_EQ(mRec.brightness.size(), 32u);
}

}  // namespace
