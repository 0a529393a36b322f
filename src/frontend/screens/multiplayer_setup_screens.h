// The multiplayer set-ups: split screen (players and grid), time challenge (players taking
// turns), tag team (players in each team), and the race length of a split-screen or tag-team
// race after the circuit choice.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "frontend/fe_screen.h"

struct FESelector;

// The layout of the three set-ups: labels on the left, the values they name on the right, the
// label of the values list's row highlighted with it.
class FEMultiplayerSetupBase : public FEScreen {
 public:
  void Shutdown() override;

  FEElement* mpPanel = nullptr;
  FESelector* mpLabels = nullptr;
  FESelector* mpValues = nullptr;
  FEElement* mpHeading = nullptr;  // a centred line above the lists (tag team)

 protected:
  int32_t mHeading = -1;  // its text; -1 for none
  // The root, panel, the heading when there is one, and both lists (under the heading, else in
  // the panel).
  bool MakeLists(const int32_t* labels, const int32_t* values);
  void ShowValue(int32_t row, int32_t text, int32_t value);
  // Both lists' frame step.
  void StepLists();
};

class FEMultiplayerSplitScreenSetup : public FEMultiplayerSetupBase {
 public:
  int32_t Init() override;
  void Update(FEPadRecord* event) override;
  void OnEnter() override;

  int32_t mPlayers = 2;
  int32_t mGridMode = 0;

 private:
  void ShowGridMode();
  void TickerForRow();
};

class FEMultiplayerTimeChallengeScreen : public FEMultiplayerSetupBase {
 public:
  int32_t Init() override;
  void Update(FEPadRecord* event) override;
  void OnEnter() override;

  int32_t mPlayers = 1;
};

class FEMultiplayerTagTeamScreen : public FEMultiplayerSetupBase {
 public:
  int32_t Init() override;
  void Update(FEPadRecord* event) override;
  void OnEnter() override;

  int32_t mTeam1Players = 1;
  int32_t mTeam2Players = 1;
};

class FEMultiplayerSplitScreenLap : public FEScreen {
 public:
  int32_t Init() override;
  void Shutdown() override;
  void Update(FEPadRecord* event) override;
  void OnEnter() override;

  FEElement* mpPanel = nullptr;
  FESelector* mpList = nullptr;
  int32_t mPlayers = 1;

 private:
  int32_t LengthVariable() const;
};
