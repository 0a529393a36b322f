// The frontend's life cycle: the game side (its variable table and the save icons) that the game
// module's frontend glue runs, and the render side (pads, sound emitter, movie, elements, fonts,
// screens) with its frame step, and the way back after a race.
#pragma once

#include <cstdint>

constexpr int kFESaveIconCount = 3;
extern const char* const kFESaveIcons[kFESaveIconCount];

// Life-cycle flags.
extern int32_t gFEActive;
extern int32_t gFEFirstStart;
extern int32_t gFEFirstDemoRun;

// Game side.
int32_t FEGameInit();  // nonzero when the variable table was created
int32_t FEGameReinit();
void FEGameUpdate();
void FEGameClean();

// Hands the settings to the race and leaves the frontend for it (the event the settings hold).
void FEStartEventNow(bool handOver = true);

// Render side.
void FERenderInit();
void FERenderReinit();
void FERenderUpdate();
void FERenderClean();
int32_t SetupScreens();

// The game language of a region (0-3) and the console's system language.
int32_t FEBootLanguageFor(int32_t region, int32_t systemLanguage);
// The platform's region and system language as the boot language reads them.
extern int32_t gFEConsoleRegion;
extern int32_t gFESystemLanguage;
// Where the program installs it, the platform's region (0-3) and system language, which the
// frontend's set-up takes into the two words above; false leaves them as they are.
extern bool (*gFEPlatformLanguageQuery)(int32_t* region, int32_t* systemLanguage);
