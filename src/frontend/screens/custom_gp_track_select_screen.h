// The custom GP calendar: the circuit selection's ring, bars and pictures under a list of the
// rounds chosen so far, an add row and a done row. Adding picks a circuit not yet in the
// calendar; square on a round takes it out; done stores 2 to 17 rounds and goes on to the event
// options.
//
// Main thread only.
#pragma once

#include "frontend/screens/track_select_screen.h"

struct FESelector;

constexpr int kFECustomGPListRows = 19;
constexpr int kFECustomGPMinRounds = 2;

class FECustomGPTrackSelectScreen : public FETrackSelectScreen {
 public:
  int32_t Init() override;
  void Shutdown() override;
  void Update(FEPadRecord* event) override;
  void OnEnter() override;
  void OnLeave() override;

  FESelector* mpRounds = nullptr;
  int32_t mCount = 0;
  int32_t mOrder[kFECircuitCount] = {};
  int32_t mChosen[kFECircuitCount] = {};
  int32_t mPicking = 0;
  float mZoomTarget = 420.0f, mYawTarget = 1650.0f;
  int32_t mInfoAlpha = 0;

  int32_t AddRow() const { return mCount < kFECircuitCount ? mCount : -1; }
  int32_t DoneRow() const { return mCount < kFECircuitCount ? mCount + 1 : kFECircuitCount; }

 private:
  void RebuildRows();
  // The next circuit not in the calendar from circuit c in direction step (c itself excluded).
  int32_t NextFree(int32_t c, int32_t step) const;
  void StepGlobe();
  void StepInfoAlpha();
  int32_t mShownPosition = -2;
  int32_t mShownBlank = -1;
};
