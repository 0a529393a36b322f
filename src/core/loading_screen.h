// The loading screen: a full-screen picture with a progress bar, shown while packs mount and
// modules initialise, faded in before the loading and out when the new state is ready. The legal
// and feature pictures use the same calls.
//
// While the switch (LoadingPictureOn) is 0 every call does nothing. Everything is drawn straight
// to the display through the graphics engine's immediate operations (the render system is not
// running then), reached through the LoadingScreenGraphics table the program installs; without it
// the calls keep their state and timing (one display field per fade step) and draw nothing.
//
// Main thread only.
#pragma once

#include "platform/ee/types.h"

constexpr u32 kLoadingBarColour = 0x804040C0u;  // red 192, green 64, blue 64, alpha 128
constexpr int kLoadingFadeSteps = 32;
constexpr s32 kLoadingFadeStep = 4;
constexpr s32 kLoadingFullBrightness = 128;
constexpr u32 kLoadingPictureWorkSize = 1048576u;
constexpr s32 kLoadingDesignWidth = 512;

// What the loading screen asks of the graphics engine.
struct LoadingScreenGraphics {
  // Opens the shape file and decodes its image into the picture area of video memory, using the
  // 1 MiB work block; false (screen unchanged) when it holds no image that can be shown.
  bool (*loadPicture)(const char* path, void* workBlock, u32 workBytes) = nullptr;
  // Draws the picture area over the whole display modulated by (b, b, b), alpha 128.
  void (*drawPicture)(s32 brightness) = nullptr;
  void (*fillRect)(u32 colour, s32 x, s32 y, s32 width, s32 height) = nullptr;
  // Copies what the display shows into the picture area.
  void (*capturePicture)() = nullptr;
  void (*clearScreen)() = nullptr;
  // Hands the displayed picture to the display outputs (window, PNG frames).
  void (*present)() = nullptr;
  // Width of the display frame the bar is scaled to.
  s32 (*frameWidth)() = nullptr;
};
// Null removes the table.
void SetLoadingScreenGraphics(const LoadingScreenGraphics* graphics);

// The switch: set by the pack loaders, the picture shows and the platform start-up.
extern s32 LoadingPictureOn;

struct LoadingScreenState {
  s32 mBarX = 0;  // scaled to the frame: value x frame width / 512
  s32 mBarY = 0;
  s32 mBarWidth = 0;  // scaled as x
  s32 mBarHeight = 0;
  u32 mBarColour = 0;
  f32 mRangeStart = 0.0f;
  f32 mRangeEnd = 0.0f;
  s32 mFilledWidth = 0;    // the bar is only ever drawn longer
  s32 mFrameWidth = 512;   // width of the display frame the bar is scaled to
  s32 mLoads = 0;          // pictures loaded (diagnostics)
  s32 mPicturesShown = 0;  // pictures decoded into the picture area
  // The picture area holds the last load's picture (or the captured screen). A load that could not
  // decode leaves whatever used that memory since (a race's textures): the fades show a cleared
  // screen instead.
  bool mPictureReady = false;
  s32 mFadeIns = 0;
  s32 mFadeOuts = 0;
  char mPicture[128] = {};  // path of the last picture
  // The ranges set since the last reset, oldest first (the first kRangeLogSize are kept).
  static constexpr int kRangeLogSize = 16;
  f32 mRangeLog[kRangeLogSize][2] = {};
  s32 mRangeCount = 0;
};
extern LoadingScreenState gLoadingScreen;

void LoadLoadingScreen(const char* picture, s32 zero, s32 barX, s32 barY, s32 barWidth, s32 barHeight, u32 unusedColour,
                       u32 barColour);
void FadeInLoadingScreen();
void FadeOutLoadingScreen();
// p clamped to 0-100 is a share of the current range; the bar grows to that overall share.
void SetLoadingProgress(f32 percent);
// The part of the bar (start and end percentages) that the following loads fill.
void SetLoadingProgressRange(f32 start, f32 end);

// Switch off, bar and counters cleared (tests).
void LoadingScreenResetForTest();
