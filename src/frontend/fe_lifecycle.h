// The frontend's life cycle: the game side (its variable table and the save icons) that the game
// module's frontend glue runs, and the render side (pads, sound emitter, movie, elements, fonts,
// screens) with its frame step, and the way back after a race.
//
// The frontend's data layer (save icons, progress, the hand-over to the race, the autosave
// dialog) is reached through FEDataServices; an empty entry does nothing.
#pragma once

#include <cstdint>
#include "core/link_table.h"

struct FEElement;
class FEScreen;

struct FEDataServices {
  void (*SetMemoryCardRegion)(int32_t region) = nullptr;
  int32_t (*LoadSaveIcons)(int32_t count, const char* const* names) = nullptr;
  void (*ReleaseSaveIcons)(int32_t count) = nullptr;
  void (*TransferFrontendSettingsToRace)() = nullptr;
  void (*RestoreFrontendState)() = nullptr;
  void (*BeginAutosave)(FEScreen* dialog, FEElement* screenRoot) = nullptr;
  // The number of players who picked a driver on the driver selection.
  int32_t (*PickedDriverCount)() = nullptr;
  // The memory-card wait dialog's other two ways in: the start-up check (main and language screens)
  // and the options screen's memory-card menu.
  void (*BeginStartupCardCheck)(FEScreen* dialog, FEElement* parent, FEScreen* returnScreen) = nullptr;
  void (*BeginOptionsCardMenu)(FEScreen* dialog, FEElement* parent) = nullptr;
  // The kept copy of the variable table (kFEVariableCount values), or null while there is none.
  const int32_t* (*KeptFEVariableImage)() = nullptr;
  QZ_LINK_ENTRIES(SetMemoryCardRegion, LoadSaveIcons, ReleaseSaveIcons, TransferFrontendSettingsToRace,
                  RestoreFrontendState, BeginAutosave, PickedDriverCount, BeginStartupCardCheck, BeginOptionsCardMenu,
                  KeptFEVariableImage)
};
extern FEDataServices gFEDataServices;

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
