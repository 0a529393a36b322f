// What the race set-up screens (circuit choice, championship hub, standings, multiplayer set-ups,
// team dual) share: the FE variables they read and write, the controller check that hands over
// to the controller dialog, the history unwinding that follows its dismissal, and small element
// and hint helpers.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/game_limits.h"
#include "frontend/fe_screen.h"
#include "frontend/fe_widgets.h"
#include "frontend/screens/fe_controller_check.h"
#include "frontend/screens/screen_kit.h"  // FEFontIn

struct FEElement;
struct FEFont;

constexpr int kFECircuitCount = 17;
constexpr int kFERosterSeats = kCarCount;

// FE variables of the race set-up screens.
enum FERaceSetupVariable : int32_t {
  kFEVarQuickRaceCircuit = 2,
  kFEVarQuickRaceLockFirst = 4,   // 4 + list position: 1 while that circuit is locked
  kFEVarQuickRaceBestFirst = 21,  // 21 + list position: the best finish there
  kFEVarQuickRacePoints = 40,
  kFEVarOnslaughtCircuit = 42,
  kFEVarSingleGPCircuit = 166,
  kFEVarCustomGPCount = 186,
  kFEVarCustomGPCalendar = 187,  // 187 + round: the circuit of that round
  kFEVarFullGPCircuit = 237,
  kFEVarTeamDualTeam = 271,
  kFEVarTeamDualAwardFirst = 272,  // 272 + team
  kFEVarDominationCircuit = 301,
  kFEVarSplitScreenPlayers = 303,  // players - 2
  kFEVarSplitScreenGrid = 304,
  kFEVarSplitScreenCircuit = 305,
  kFEVarSplitScreenLength = 306,
  kFEVarTimeChallengePlayers = 311,
  kFEVarTimeChallengeCircuit = 312,
  kFEVarTagTeamFirstPlayers = 338,
  kFEVarTagTeamSecondPlayers = 340,
  kFEVarTagTeamCircuit = 341,
  kFEVarTagTeamLength = 342,
};

// Frontend sounds of these screens.
enum FESetupSound : int32_t { kFERefuseSound = 9, kFEUpSound = 10, kFEDownSound = 11, kFEValueSound = 13 };

// Font slots and the blank text.
constexpr int32_t kFEFontSmall = 0, kFEFontText = 3, kFEFontList = 4;
constexpr int32_t kFESelectHintText = 295, kFEUpDownHintText = 619, kFELeftRightHintText = 620;

int32_t FEGameType();

// Element messages.
intptr_t FEMsg(FEElement* e, int32_t message, intptr_t a = 0, intptr_t b = 0);
// A float argument of the model and angle messages.
intptr_t FEFloatArg(float value);
void FESetPos(FEElement* e, int32_t x, int32_t y);
void FESetAlpha(FEElement* e, int32_t alpha);

// A screen's full-screen root under the frontend root and its themed panel; false when either
// could not be made.
bool FEMakeRootAndPanel(FEScreen* screen, FEElement** panel);

// The shared button hints.
void FEShowHint(FEHintIndex hint, bool show, bool now = false);
void FEHintText(FEHintIndex hint, int32_t text);
// The help ticker: a text scrolled in from the right edge, or stopped.
void FEStartTicker(int32_t text);
void FEStopTicker();

// Pops every driver-selection entry on top, then extra entries more, then goes back.
void FEUnwindPastDriverSelect(int32_t extra);
// The menu a championship or a race flow began from: the multiplayer menu (type 20), the quick
// race menu (type 1) or the single-player menu.
FEScreenSlot FEChampionshipMenu();
void FEUnwindToChampionshipMenu();

// The number of players who picked a driver on the driver selection (1 when it is not known).
int32_t FEPickedDriverCount();
