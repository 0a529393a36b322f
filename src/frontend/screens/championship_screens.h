// The screens between the menus and the race: the new-or-continue question of a championship in
// progress, the hub between its rounds (next race and the two standings tables) and the loading
// screen that hands the frontend over to the race once it has fully opened.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "frontend/fe_screen.h"

struct FESelector;

// The four FE variables of a championship game type (-1: the type has none).
struct FEChampionshipBlock {
  int32_t mStartNew, mFinished, mRound, mInProgress;
};
// The block of a game type; the quick race season's for a type without one.
FEChampionshipBlock FEChampionshipBlockFor(int32_t gameType);

// 1 while the event the loading screen started is a multiplayer season (the pause menu reads it).
extern int32_t gFEMultiplayerSeason;
// Hands the flag to the pause menu.
void InstallChampionshipLinks();

class FEChampionshipNewContinueScreen : public FEScreen {
 public:
  int32_t Init() override;
  void Shutdown() override;
  void Update(FEPadRecord* event) override;
  void OnEnter() override;

  FEElement* mpPanel = nullptr;
  FEElement* mpMessage = nullptr;
  FESelector* mpList = nullptr;
  FEChampionshipBlock mBlock = {};
};

class FERaceReviewScreen : public FEScreen {
 public:
  int32_t Init() override;
  void Shutdown() override;
  void Update(FEPadRecord* event) override;
  void OnEnter() override;
  void OnLeave() override;

  FEElement* mpPanel = nullptr;
  FESelector* mpList = nullptr;
  int32_t mRound = 0;
  int32_t mFinished = 0;
};

class FELoadingScreen : public FEScreen {
 public:
  int32_t Init() override;
  void Shutdown() override {}
  void Update(FEPadRecord* event) override;
  void OnEnter() override;
  void OnLeave() override;

  FEElement* mpFiller = nullptr;
  int32_t mStarted = 0;
};
