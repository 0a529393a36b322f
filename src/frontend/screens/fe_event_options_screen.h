// The event options: the race rules of a single-player event (gears, damage, difficulty, race
// length, pit stops, weather, fuel use, tyre wear, failures, FIA rules, slipstream, game breakers
// and, once everything is unlocked, time of day and the 2001 grid). Each game type keeps its own
// block of FE variables; only confirm stores the choices.
#pragma once

#include <cstdint>

#include "frontend/fe_screen.h"

struct FESelector;

constexpr int kFEEventOptionRows = 14;
constexpr int kFEEventOptionBaseRows = 12;

class FEEventOptionsScreen final : public FEScreen {
 public:
  int32_t Init() override;
  void Shutdown() override;
  void Update(FEPadRecord* event) override;
  void OnEnter() override;
  void OnLeave() override;

  FEElement* mpPanel = nullptr;
  FESelector* mpLabels = nullptr;
  FESelector* mpValues = nullptr;
  int32_t mBlockBase = 0;
  int32_t mRowCount = kFEEventOptionBaseRows;
  int32_t mValue[kFEEventOptionRows] = {};

  // The first FE variable of a game type's block, and a row's FE variable in it.
  static int32_t BlockBaseFor(int32_t gameType);
  static int32_t RowVariable(int32_t blockBase, int32_t row);
  // The number of values a row offers.
  static int32_t ValueCount(int32_t row);

 private:
  bool TeamDual() const;
  void RefreshValueTexts();
  void ApplyAvailability();
  void ShowRowTicker();
  void SetRowEnabled(int32_t row, bool enabled);
};

FEScreen* CreateFEEventOptionsScreen();
