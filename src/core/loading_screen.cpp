#include "core/loading_screen.h"

#include <cstring>

#include "core/game_heaps.h"
#include "core/heap.h"
#include "platform/ee/clock.h"

s32 LoadingPictureOn = 0;
LoadingScreenState gLoadingScreen;

namespace {

const LoadingScreenGraphics* gpGraphics = nullptr;

s32 Scaled(s32 value) { return value * gLoadingScreen.mFrameWidth / kLoadingDesignWidth; }

// One fade step: the picture at brightness b (or a cleared screen), shown for one display field.
void FadeStep(s32 brightness) {
  if (gLoadingScreen.mPictureReady) {
    if (gpGraphics && gpGraphics->drawPicture) gpGraphics->drawPicture(brightness);
  } else if (gpGraphics && gpGraphics->clearScreen) {
    gpGraphics->clearScreen();
  }
  if (gpGraphics && gpGraphics->present) gpGraphics->present();
  ee::ClockWaitVBlank();
}

}  // namespace

void SetLoadingScreenGraphics(const LoadingScreenGraphics* graphics) { gpGraphics = graphics; }

void LoadLoadingScreen(const char* picture, s32, s32 barX, s32 barY, s32 barWidth, s32 barHeight, u32, u32 barColour) {
  if (!LoadingPictureOn) return;
  LoadingScreenState& s = gLoadingScreen;
  if (gpGraphics && gpGraphics->frameWidth) s.mFrameWidth = gpGraphics->frameWidth();
  s.mBarX = Scaled(barX);
  s.mBarWidth = Scaled(barWidth);
  s.mBarY = barY;
  s.mBarHeight = barHeight;
  s.mBarColour = barColour;
  s.mFilledWidth = 0;
  std::strncpy(s.mPicture, picture ? picture : "", sizeof s.mPicture - 1);
  s.mPicture[sizeof s.mPicture - 1] = '\0';
  ++s.mLoads;
  s.mPictureReady = false;
  // The decode takes a 1 MiB work block of FileSystemHeap for its duration; without it the
  // picture is not decoded and nothing is reported.
  if (!gpGraphics || !gpGraphics->loadPicture || !picture || !FileSystemHeap.IsOpen()) return;
  if (FileSystemHeap.LargestFreeBlock() < kLoadingPictureWorkSize + kHeapHeaderSize * 2) return;
  void* work = FileSystemHeap.Alloc(kLoadingPictureWorkSize);
  if (!work) return;
  if (gpGraphics->loadPicture(picture, work, kLoadingPictureWorkSize)) {
    ++s.mPicturesShown;
    s.mPictureReady = true;
  }
  FileSystemHeap.Free(work);
}

// Each step of a fade is one display field, as on the console, so the timing of a load (and of
// everything measured across it) stays the same when the drawing is added.
void FadeInLoadingScreen() {
  if (!LoadingPictureOn) return;
  for (int i = 0; i < kLoadingFadeSteps; ++i) FadeStep(i * kLoadingFadeStep);
  ++gLoadingScreen.mFadeIns;
}

void FadeOutLoadingScreen() {
  if (!LoadingPictureOn) return;
  if (gpGraphics && gpGraphics->capturePicture) {
    gpGraphics->capturePicture();
    gLoadingScreen.mPictureReady = true;
  }
  for (int i = 0; i < kLoadingFadeSteps; ++i) FadeStep(kLoadingFullBrightness - i * kLoadingFadeStep);
  if (gpGraphics && gpGraphics->clearScreen) gpGraphics->clearScreen();
  if (gpGraphics && gpGraphics->present) gpGraphics->present();
  ee::ClockWaitVBlank();  // the cleared screen
  gLoadingScreen.mFilledWidth = 0;
  ++gLoadingScreen.mFadeOuts;
}

void SetLoadingProgressRange(f32 start, f32 end) {
  gLoadingScreen.mRangeStart = start;
  gLoadingScreen.mRangeEnd = end;
  LoadingScreenState& s = gLoadingScreen;
  if (s.mRangeCount < LoadingScreenState::kRangeLogSize) {
    s.mRangeLog[s.mRangeCount][0] = start;
    s.mRangeLog[s.mRangeCount][1] = end;
  }
  ++s.mRangeCount;
}

void SetLoadingProgress(f32 percent) {
  if (!LoadingPictureOn) return;
  LoadingScreenState& s = gLoadingScreen;
  if (!(percent >= 0.0f)) percent = 0.0f;  // NaN too
  if (percent > 100.0f) percent = 100.0f;
  const f32 overall = s.mRangeStart + percent * (s.mRangeEnd - s.mRangeStart) / 100.0f;
  const s32 width = static_cast<s32>(static_cast<f32>(s.mBarWidth) * overall / 100.0f);
  if (width <= s.mFilledWidth) return;  // the bar is only ever drawn longer
  s.mFilledWidth = width;
  if (gpGraphics && gpGraphics->fillRect && s.mBarHeight > 0) {
    gpGraphics->fillRect(s.mBarColour, s.mBarX, s.mBarY, width, s.mBarHeight);
    if (gpGraphics->present) gpGraphics->present();
  }
}

void LoadingScreenResetForTest() {
  LoadingPictureOn = 0;
  gLoadingScreen = LoadingScreenState{};
}
