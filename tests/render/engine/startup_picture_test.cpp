/*
 * Checks the picture built into the program and the fade that shows it at boot. A display backend
 * reduces each presented picture to its mean brightness, and the fade test compares that series
 * with the mean of the decoded picture read straight from GS memory. The fixture attaches this
 * backend after the platform and the file system heap are set up and detaches it before they are
 * taken down. The fade runs once for each video standard.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/game_heaps.h"
#include "core/heap.h"
#include "core/platform_system.h"
#include "core/startup_picture.h"
#include "platform/display/display.h"
#include "platform/dma/dmac.h"
#include "platform/ee/clock.h"
#include "platform/ee/intc.h"
#include "platform/gif/gif.h"
#include "platform/gs/gs.h"
#include "platform/gs/gs_psm.h"
#include "platform/ipu/ipu.h"
#include "render/engine/gs_setup.h"
#include "render/engine/platform_render_services.h"
#include "render/engine/still_image.h"
#include "tests/support/graphics_platform.h"

namespace {

// Records the mean brightness of every presented picture.
class BrightnessRecorder : public display::DisplayBackend {
 public:
  void Present(const display::Picture& picture, u64) override {
    double sum = 0;
    const u8* rgb = picture.Rgb();
    const size_t bytes = static_cast<size_t>(picture.Width()) * picture.Height() * 3;
    for (size_t i = 0; i < bytes; ++i) sum += rgb[i];
    // An empty picture counts as black instead of dividing by zero.
    mMeans.push_back(bytes ? sum / bytes : 0.0);
    mWidth = picture.Width();
    mHeight = picture.Height();
  }
  std::vector<double> mMeans;
  u32 mWidth = 0, mHeight = 0;
};

class StartupPictureTest : public ::testing::TestWithParam<bool> {
 public:
  void SetUp() override {
    ResetGraphicsPlatformForTest();
    ResetPlatformWordsForTest();
    InstallRenderPlatformServices();
    OpenFileSystemHeap(2u << 20);
    display::DisplayAddBackend(&mRecorder);
  }
  void TearDown() override {
    // The display was given the address of a member of this fixture, so it has to be removed
    // before the fixture is destroyed.
    display::DisplayRemoveBackend(&mRecorder);
    CloseFileSystemHeap();
    ResetPlatformWordsForTest();
    ee::IntcResetForTest();
  }
  BrightnessRecorder mRecorder;
};

TEST(StartupPictureDataTest, TheBuiltInPictureIsAStillImageOfItsSize) {
  ASSERT_TRUE(IpuIsImage(kStartupPicture));
  StillImageHeader header;
  std::memcpy(&header, kStartupPicture, sizeof header);
  // One word carries both the length, in the bits of the mask, and the flags.
  EXPECT_EQ(header.mInfo & kStillImageLengthMask, kStartupPictureSize);
  EXPECT_EQ(header.mInfo & kStillImageHasAlpha, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(kStartupPicture) % 16, 0u);  // a DMA source as it lies
}

TEST_P(StartupPictureTest, TheBootPictureFadesInOverThirtyTwoFields) {
  const bool ntsc = GetParam();
  // Set before InitVideoMode, so that the mode follows it; the presented height is then 448 or 512
  // lines.
  NtscDisplay = ntsc ? 1 : 0;
  PlatformSystem p;
  p.InitVideoMode();
  IpuInit(true);
  const u32 fieldsBefore = static_cast<u32>(ee::ClockFieldCount());
  p.ShowBootPicture();
  EXPECT_EQ(BootPictureShown, 1);
  // The call takes one field more than the fade has steps, while the recorder below sees one
  // picture per step.
  EXPECT_EQ(static_cast<u32>(ee::ClockFieldCount()) - fieldsBefore, static_cast<u32>(kBootPictureSteps) + 1);

  // One presented picture per field of the fade, from black, each brighter than the last.
  const std::vector<double>& means = mRecorder.mMeans;
  ASSERT_EQ(means.size(), static_cast<size_t>(kBootPictureSteps));
  EXPECT_EQ(mRecorder.mWidth, 512u);
  EXPECT_EQ(mRecorder.mHeight, ntsc ? 448u : 512u);
  EXPECT_EQ(means.front(), 0.0);
  for (size_t i = 1; i < means.size(); ++i) EXPECT_GT(means[i], means[i - 1]) << i;

  // The last step shows the decoded picture at brightness 124 of 128.
  const u32 block = GsVideo().firstFreeBlock;
  double picture = 0;
  for (u32 y = 0; y < kStartupPictureHeight; ++y)
    for (u32 x = 0; x < kStartupPictureWidth; ++x) {
      const u32 px = gs::GsInstance().Memory().ReadPixel(gs::psm::kCt32, block, kStartupPictureWidth / 64, x, y);
      picture += (px & 0xFF) + ((px >> 8) & 0xFF) + ((px >> 16) & 0xFF);
    }
  // Averages over the three colour channels as well, to match the mean the recorder takes over RGB
  // bytes.
  picture /= 3.0 * kStartupPictureWidth * kStartupPictureHeight;
  EXPECT_GT(picture, 40.0);  // a picture, not black
  // Step i has brightness 4 * i, so step 31 gives 124. The tolerance of 3% is a little less than
  // one step, 4 / 128 = 3.125%, so a fade one step off would be noticed.
  EXPECT_NEAR(means.back(), picture * 124.0 / 128.0, picture * 0.03);
  // Step by step the brightness follows 0, 4, ..., 124.
  EXPECT_NEAR(means[16], picture * 64.0 / 128.0, picture * 0.03);
}

INSTANTIATE_TEST_SUITE_P(Standards, StartupPictureTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Ntsc" : "Pal"; });

}  // namespace
