// The team dual's team choice: eleven rows, Toyota at the top and Ferrari at the bottom, each
// with the best award won with that team; the frontend takes the highlighted team's colours.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "frontend/fe_screen.h"

struct FESelector;

constexpr int kFEAwardKinds = 3;  // bronze, silver, gold

class FETeamDualScreen : public FEScreen {
 public:
  int32_t Init() override;
  void Shutdown() override;
  void Update(FEPadRecord* event) override;
  void OnEnter() override;
  void OnLeave() override;

  // The team of a list row.
  static int32_t TeamOfRow(int32_t row) { return kFETeamCount - 1 - row; }

  FEElement* mpPanel = nullptr;
  FEElement* mpAward[kFETeamCount][kFEAwardKinds] = {};  // by list row
  FESelector* mpList = nullptr;
  int32_t mSavedTheme = kFENoTheme;

 private:
  void StepAwards();
};
