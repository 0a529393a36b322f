// The picture-in-picture window in the demo race, headless on the sample disc through the
// program's own main loop: while the start lights count down the television director sends its
// picture-in-picture shot, the render system draws the start-light camera into a pass of its own
// and the window shows that picture at the top of the screen, lamp by lamp; after the lights go
// out the window is gone.
#include <gtest/gtest.h>

#include <cstring>

#include "core/message_kernel.h"
#include "core/messages.h"
#include "platform/display/display.h"
#include "tests/support/demo_race.h"
#include "tests/support/golden_frame.h"

namespace {

constexpr u32 kSeed = 2002;
// Past the lights going out in the demo race.
constexpr s64 kFrames = 700;

// The window over a single full-screen pass on the race's 512 x 512 picture: 150 x 50, centred,
// its top at 512 x 0.0625.
constexpr u32 kLeft = 181, kRight = 331, kTop = 32, kBottom = 82;

bool LitLamp(u32 c) {
  const u32 r = c & 0xFF, g = (c >> 8) & 0xFF, b = c >> 16;
  return r > 180 && g > 60 && b < 120;
}

// The lamps of a picture's window: the runs of lit pixels along each row, the most of any row.
int LampsInWindow(const display::Picture& p) {
  int most = 0;
  for (u32 y = kTop; y < kBottom; ++y) {
    int runs = 0;
    bool in = false;
    for (u32 x = kLeft; x < kRight; ++x) {
      const bool lit = LitLamp(p.Pixel(x, y));
      if (lit && !in) ++runs;
      in = lit;
    }
    if (runs > most) most = runs;
  }
  return most;
}

// The window's inside is the start-light camera's picture: the dark gantry and the unlit ground
// behind it (the picture pass draws no track), so most of it is dark.
int DarkInWindow(const display::Picture& p) {
  int dark = 0;
  for (u32 y = kTop; y < kBottom; ++y)
    for (u32 x = kLeft; x < kRight; ++x) {
      const u32 c = p.Pixel(x, y);
      if ((c & 0xFF) + ((c >> 8) & 0xFF) + (c >> 16) < 150) ++dark;
    }
  return dark;
}

// The pictures from the television director's first picture-in-picture shot on (the start-up
// pictures before the race are not looked at).
class WindowWatch : public display::DisplayBackend, public MESSAGE_HANDLER {
 public:
  void Handle(void*) override { ++mShots; }
  void Present(const display::Picture& picture, u64) override {
    if (mShots == 0 || picture.Width() != 512 || picture.Height() != 512) return;
    const int lamps = LampsInWindow(picture);
    if (lamps > 0 && mFirstLamps == 0) mFirstLamps = lamps;
    if (lamps > 0) ++mWindowPictures;
    if (lamps > 0) mLastWithLamps = mPictures;
    if (lamps > mMostLamps) {
      mMostLamps = lamps;
      mDark = DarkInWindow(picture);
      mFull.Resize(picture.Width(), picture.Height());
      std::memcpy(mFull.Rgb(), picture.Rgb(), static_cast<size_t>(picture.Width()) * picture.Height() * 3);
    }
    ++mPictures;
  }
  int mShots = 0, mPictures = 0, mWindowPictures = 0, mFirstLamps = 0, mMostLamps = 0, mDark = 0, mLastWithLamps = 0;
  display::Picture mFull;
};

TEST(PipWindowRun, TheStartLightsShowInTheWindowLampByLampAndTheWindowGoesWithThem) {
  WindowWatch watch;
  gpMessageChains->ChainHandler(PLAYER_PIPCAMERA_UPDATED, &watch);
  ASSERT_TRUE(display::DisplayAddBackend(&watch));
  const bool ran = testsupport::RunDemoRace(kFrames, kSeed, nullptr);
  display::DisplayRemoveBackend(&watch);
  gpMessageChains->UnchainHandler(PLAYER_PIPCAMERA_UPDATED, &watch);
  if (!ran) return;
  ASSERT_GT(watch.mShots, 0) << "no picture-in-picture shot";
  ASSERT_GT(watch.mWindowPictures, 25) << "no picture-in-picture window with lit lamps";
  EXPECT_EQ(watch.mFirstLamps, 1) << "the window opens on the first lamp";
  EXPECT_EQ(watch.mMostLamps, 5) << "all five lamps lit in the window";
  EXPECT_GT(watch.mDark, static_cast<int>((kRight - kLeft) * (kBottom - kTop)) / 2) << "the window's picture";
  EXPECT_LT(watch.mLastWithLamps, watch.mPictures - 25) << "the window stays after the lights went out";
  EXPECT_EQ(testsupport::CheckGoldenFrame("pip_start_lights", watch.mFull), "");
}

}  // namespace
