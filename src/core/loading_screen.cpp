#include "core/loading_screen.h"

#include <cstring>

#include "platform/ee/clock.h"

s32 LoadingPictureOn = 0;
LoadingScreenState gLoadingScreen;

namespace {
s32 Scaled(s32 value) { return value * gLoadingScreen.mFrameWidth / kLoadingDesignWidth; }
}  // namespace

void LoadLoadingScreen(const char* picture, s32, s32 barX, s32 barY, s32 barWidth, s32 barHeight, u32, u32 barColour) {
  if (!LoadingPictureOn) return;
  LoadingScreenState& s = gLoadingScreen;
  s.mBarX = Scaled(barX);
  s.mBarWidth = Scaled(barWidth);
  s.mBarY = barY;
  s.mBarHeight = barHeight;
  s.mBarColour = barColour;
  s.mFilledWidth = 0;
  std::strncpy(s.mPicture, picture ? picture : "", sizeof s.mPicture - 1);
  s.mPicture[sizeof s.mPicture - 1] = '\0';
  ++s.mLoads;
}

// Each step of a fade is one display field, as on the console, so the timing of a load (and of
// everything measured across it) stays the same when the drawing is added.
void FadeInLoadingScreen() {
  if (!LoadingPictureOn) return;
  for (int i = 0; i < kLoadingFadeSteps; ++i) ee::ClockWaitVBlank();
  ++gLoadingScreen.mFadeIns;
}

void FadeOutLoadingScreen() {
  if (!LoadingPictureOn) return;
  for (int i = 0; i < kLoadingFadeSteps; ++i) ee::ClockWaitVBlank();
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
  if (width > s.mFilledWidth) s.mFilledWidth = width;
}

void LoadingScreenResetForTest() {
  LoadingPictureOn = 0;
  gLoadingScreen = LoadingScreenState{};
}
