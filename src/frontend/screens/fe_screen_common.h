// Small helpers the menu screens share: the hints and the help ticker they set, the gold-set count
// that unlocks rows, the full-screen root and themed panel every screen sits on.
#pragma once

#include <cstdint>

struct FEElement;
struct FESelector;
struct FEPadRecord;

// The FE sounds the screens play beside the core's.
enum FEScreenSound : int32_t { kFESoundRefuse = 9, kFESoundUp = 10, kFESoundDown = 11, kFESoundValue = 13 };

// FE text ids the hints fall back to.
constexpr int32_t kFETextMoveHint = 619, kFETextSelect = 295, kFETextBack = 5;
constexpr int32_t kFEIdleFrames = 1500;
constexpr int32_t kFEAllTeams = 11;

// The number of teams whose gold card set is complete.
int32_t FEGoldSetCount();
// Whether the build is the demo (the demo's menus offer only part of the game).
bool FEDemoMode();

// The full-screen root under the frontend root, and the themed full-screen panel in it.
FEElement* CreateFEScreenRoot();
FEElement* CreateFEScreenPanel(FEElement* root);
// Detaches and destroys a screen's root.
void DestroyFEScreenRoot(FEElement*& root);

// The help ticker shows the text (restarting it at the right edge when asked); stopped with none.
void SetFETicker(int32_t text, bool restart);
void StopFETicker();
// A button hint's text and visibility (kFEHint... index). The visibility a screen asks for is
// kept: the shutter shows every hint when it opens, and KeepFEHints puts the screen's back.
void SetFEHint(int32_t hint, int32_t text);
void ShowFEHint(int32_t hint, bool show);
void KeepFEHints();

// Outside the demo the menus time out into the demo race themselves: a press restarts the idle
// timer, and while the screens stand still it counts down.
void StepFEIdleTimeout(const FEPadRecord* event);

// Row flag helpers on a selector.
void SetFERowEnabled(FESelector* list, int32_t row, bool enabled);
bool FERowEnabled(const FESelector* list, int32_t row);
