// Small pieces the menu screens share: the bases of the screens built round their lists, the
// screen's root and themed backdrop, the shared button hints and help ticker, the list settings the
// screens change, and the direction of a press.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "frontend/fe_screen.h"
#include "frontend/fe_widgets.h"

struct FEElement;
struct FEFont;
struct FEPadRecord;

// A full-screen container under the frontend's root, with a themed image coloured for the style.
FEElement* CreateScreenRoot(int32_t themeStyle);
// The layer just above a screen root's background (root 1, background 2). A layer draws its
// newest materials first, so a picture or text on the background's own layer whose material was
// made after the background's is drawn under it; pictures placed straight on the root go here.
constexpr int32_t kFEOverBackgroundLayer = 3;
// Sets the screen's title and style and makes its root with a backdrop themed for the style; the
// root, or none.
FEElement* BeginScreen(FEScreen* screen, int32_t title, int32_t style);
// Detaches and destroys the screen's tree; the root becomes null.
void DestroyScreenRoot(FEScreen* screen);
// A list 150 wide in the lists' font (none without a root).
FESelector* CreateScreenList(FEElement* root, int32_t x, int32_t y, int32_t height, const int32_t* ids);
// Destroys the lists (each becomes null), then the screen's tree.
void DestroyScreenLists(FEScreen* screen, std::initializer_list<FESelector**> lists);
// A value list beside a label list follows the label list's row; both take their frame step.
void UpdateLabelAndValueLists(FESelector* labels, FESelector* values);
// A screen built round one list: its Shutdown destroys the list, then the screen's tree.
class FEListScreen : public FEScreen {
 public:
  void Shutdown() override;

  FESelector* mpList = nullptr;
};
// A screen built round a list of labels and the list of values beside it: its Shutdown destroys
// both, then the screen's tree.
class FELabelValueScreen : public FEScreen {
 public:
  void Shutdown() override;

  FESelector* mpLabels = nullptr;
  FESelector* mpValues = nullptr;
};
// Up and down move the list without wrapping; true when either was pressed.
bool MoveSelectorUpDown(FESelector* s, const FEPadRecord* event);

FEFont* FEFontIn(int32_t slot);

// The shared hints.
void SetHintText(FEHintIndex hint, int32_t text, bool now);
void ShowHint(FEHintIndex hint, bool show, bool now);
// The frame step shows every hint when the bars have opened; a screen that hides a hint for as long
// as it shows calls this every frame.
void KeepHintHidden(FEHintIndex hint);
// The help ticker shows a text and scrolls in from the right edge (x 512, y 406).
void RestartHelpTicker(int32_t text);
// The ticker's wanted text, scrolling.
void SetHelpTickerText(int32_t text);

// List settings. A negative left padding puts the bar's left end 100 pixels left of the list.
void SetSelectorLeftPadding(FESelector* s, int32_t n);
void SetSelectorRightPadding(FESelector* s, int32_t n);
void SetSelectorBarShown(FESelector* s, bool shown);
void SetSelectorAllToggles(FESelector* s, int32_t value);
void SetSelectorRowRightArrowOffset(FESelector* s, int32_t row, int32_t offset);
void SetSelectorRowLeftArrowX(FESelector* s, int32_t row, int32_t x);
void SetSelectorRowDisabled(FESelector* s, int32_t row, bool disabled);
bool SelectorRowDisabled(FESelector* s, int32_t row);
// The y a row's element stands at.
int32_t SelectorRowY(FESelector* s, int32_t row);

// -1 left, +1 right (right wins when both are newly pressed), 0 neither.
int32_t PressedLeftRight(const FEPadRecord* event);
bool Pressed(const FEPadRecord* event, uint16_t button);

// The controller check of a screen that serves one player. While the frontend is idle the event is
// that player's checked event (the check runs whatever port 0 holds, so a pulled first controller
// is noticed too); when the check fails there is none, and dismissed tells whether the controller
// dialog was dismissed this frame.
FEPadRecord* FECheckedPlayerEvent(FEPadRecord* event, int32_t player, bool* dismissed);

// Steps v by step toward target without passing it.
int32_t StepTowards(int32_t v, int32_t target, int32_t step);

// Frontend sound numbers the menu screens play.
enum FEMenuSound : int32_t {
  kFESoundEffectsDown = 2,
  kFESoundEffectsUp = 3,
  kFESoundSpeechDown = 4,
  kFESoundSpeechUp = 5,
  kFESoundRefused = 9,
  kFESoundValueChange = 13,
  kFESoundStep = 14,
};

// The theme colour style of the option menus' backdrops.
constexpr int32_t kFEOptionsStyle = 7;
// The lists' font slot.
constexpr int32_t kFEListFontSlot = 4;
// Text ids the menu screens share.
enum FESharedText : int32_t {
  kFETextOn = 6,
  kFETextOff = 7,
  kFETextSelect = 295,
  kFETextAccept = 349,
  kFETextUpDown = 619,
  kFETextLeftRight = 620,
};
