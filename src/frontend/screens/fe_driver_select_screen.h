// The driver selection: each human player picks a seat of the 22-seat roster from a wheel of cars
// turning in from the lower right. The highlighted car lifts to the centre, its driver's bar and
// portrait slide up, the team's side banner slides in, six rating lines show and, in single-player
// modes, a medal drops for the team's best completed card set. The seat goes into the FE variable
// of the game type; multiplayer modes run the screen once per player.
#pragma once

#include <cstdint>

#include "core/game_limits.h"
#include "frontend/fe_screen.h"

constexpr int kFESeatCount = kCarCount;
constexpr int kFETeamSeats = 2;
constexpr int kFERatingLines = 6;
constexpr int kFEMedalTiers = 3;

class FEDriverSelectScreen : public FEScreen {
 public:
  int32_t Init() override;
  void Shutdown() override;
  void Update(FEPadRecord* event) override;
  void OnEnter() override;
  void OnLeave() override;

  FEElement* mpPanel = nullptr;
  FEElement* mpHiddenText = nullptr;
  int32_t mSeatVariable = 3;
  int32_t mSeat = 0;
  FEElement* mpPortraits[kFESeatCount] = {};
  FEElement* mpBars[kFESeatCount] = {};
  float mBarSlide[kFESeatCount] = {};
  float mBannerSlide[kFETeamCount] = {};
  FEElement* mpBanners[kFETeamCount] = {};
  FEElement* mpCars[kFESeatCount] = {};
  int32_t mCarLift[kFESeatCount] = {}, mCarLiftTarget[kFESeatCount] = {};
  float mCarBaseX[kFESeatCount] = {}, mCarBaseY[kFESeatCount] = {};
  float mCarRotX[kFESeatCount] = {}, mCarRotY[kFESeatCount] = {};
  int32_t mWheelPos = 0;
  FEElement* mpMedals[kFESeatCount][kFEMedalTiers] = {};
  float mMedalY[kFESeatCount] = {}, mMedalSpeed[kFESeatCount] = {}, mMedalTurn[kFESeatCount] = {};
  float mMedalSpin[kFESeatCount] = {}, mMedalLife[kFESeatCount] = {};
  FEElement* mpStatLines[kFERatingLines] = {};

  // Kept for the program run.
  static int32_t sPickerCount;
  static int32_t sPicker;  // 1-based
  static int32_t sPickerSeat[kFESeatCount + 1];
  static int32_t sTaken[kFESeatCount];

  // The wheel position a seat turns to.
  static int32_t WheelTarget(int32_t seat);
  // One step of the wheel from `from` towards `target` the short way round (0-22527).
  static int32_t StepWheel(int32_t from, int32_t target);

 private:
  bool Multiplayer() const;
  int32_t GameType() const;
  int32_t SeatVariableFor(int32_t type) const;
  void RefreshRatings();
  void WheelStep(bool snap);
  void SlideStep();
  void MedalStep();
  FEPadRecord* PlayerEvent(FEPadRecord* event) const;
  // Whether the players' controllers are still where they were when the flow began; the frame the
  // controller dialog is dismissed the history is unwound to the menu that began the flow.
  bool ControllersKept();
  static void UnwindToFlowMenu();
};

// The seat a demo build offers at each demo seat: the portrait's seat and the car model.
int32_t FEDemoSeatCount();

FEScreen* CreateFEDriverSelectScreen();
