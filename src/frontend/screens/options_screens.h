// The options menu and the two display screens: display settings (on-screen display, official
// panels, aspect, map, speed and the team theme) and the screen position, which moves the picture
// on the display while it is edited.
#pragma once

#include <cstdint>

#include "frontend/fe_screen.h"
#include "frontend/screens/screen_kit.h"

struct FESelector;
struct FEElement;

// FE variables these screens keep.
enum FEDisplayVariable : int32_t {
  kFEVarDisplayX = 1285,
  kFEVarDisplayY = 1286,
  kFEVarOSDLevel = 1287,
  kFEVarFIAPanels = 1288,
  kFEVarAspectRatio = 1289,
  kFEVarMapDisplay = 1290,
  kFEVarSpeedDisplay = 1291,
  kFEVarBronzeSets = 1306,
};

// The graphics engine's display position (the picture moves at the next vertical blank).
void SetFEDisplayOffset(int32_t x, int32_t y);

class FEOptionsScreen : public FEListScreen {
 public:
  int32_t Init() override;
  void Update(FEPadRecord* event) override;
  void OnEnter() override;
};

class FEVisualOptionsScreen : public FELabelValueScreen {
 public:
  enum Row : int32_t { kRowOSD, kRowPanels, kRowAspect, kRowMap, kRowSpeed, kRowTheme, kRowCount };
  int32_t Init() override;
  void Update(FEPadRecord* event) override;
  void OnEnter() override;
  void OnLeave() override;

  // The next theme from t0 in direction d that may be chosen (none, or a team whose bronze set is
  // complete); t0 itself when no other.
  static int32_t StepTheme(int32_t t0, int32_t d, int32_t bronzeSets);

  int32_t mOSD = 0, mPanels = 0, mAspect = 0, mMap = 0, mSpeed = 0;
  int32_t mSavedTheme = kFENoTheme;

 private:
  void ShowValues();
};

class FEScreenOptionsScreen : public FEScreen {
 public:
  static constexpr int kSequenceLength = 8;
  // The hidden sequence: L2 and R2 presses while L1 or R1 is held.
  static const uint16_t kSequence[kSequenceLength];

  int32_t Init() override;
  void Shutdown() override {}
  void Update(FEPadRecord* event) override;
  void OnEnter() override;
  void OnLeave() override;

  FEElement* mpAdjust = nullptr;
  FEElement* mpPosition = nullptr;
  FEElement* mpFirstText = nullptr;
  FEElement* mpSecondText = nullptr;
  int32_t mX = 0, mY = 0;
  int32_t mSavedX = 0, mSavedY = 0;
  int32_t mShowTimer = 0;
  int32_t mProgress = 0;
};
