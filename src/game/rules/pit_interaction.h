// The pit-box menu and the pit crew requests: PitInteraction runs the menu a human driver gets
// when the car stands in its pit box outside a race (practice, qualifying, warm-up): the game
// pauses and offers the car set-up pages, a flying-lap start, leaving the pits, a qualifying
// simulation with a timing screen, and ending the session. It also turns damage and failures of
// the focused cars into pit crew requests (PIT_CREW_PIT_REQUEST) and drives the car set-up store
// every tick. The menu is an in-race option list driven with player 0's pad; its current page
// reaches the renderer through PIT_LANE_INTERACTION.
//
// A member of the game singleton: Init at race start, Reset at every session start, Update in the
// late list of every game tick (also while paused). Main thread only.
#pragma once

#include <cstdint>

#include "core/game_limits.h"
#include "core/link_table.h"
#include "game/rules/rule_support.h"
#include "game/sessions/qualify.h"
#include "render/osd/in_game_menu.h"

// Menu states of a player slot.
enum PitMenuState : int32_t { kPitMenuStopped = 0, kPitMenuOpen = 2, kPitMenuSimulation = 4, kPitMenuIdle = 7 };

// The pit-box menu's actions (raised by its items).
enum PitMenuAction : int32_t {
  kPitActionEndSession = 1,
  kPitActionSimulation = 2,
  kPitActionFlyingLap = 3,
  kPitActionLeavePits = 4,
  kPitActionCloseMenu = 5,
  kPitActionSlots = 8,
};

// PIT_CREW_PIT_REQUEST kinds sent here.
constexpr int32_t kPitCrewCarInLane = 0;
constexpr int32_t kPitCrewRepair = 2;

// The pit-box page of the pit-lane interaction record.
constexpr int32_t kPitLaneKindPitBox = 2;
constexpr int32_t kInfoPanelNone = 0;
constexpr int32_t kInfoPanelQualifyingSimulation = 22;
constexpr int32_t kQualifyingSimulationStep = 5000;  // ms the session clock skips per tick
constexpr float kQualifyingSimulationRate = 0.75f;

// The record this module sends with PIT_LANE_INTERACTION (the bridge keeps its first 60 bytes):
// the kind, one word not written, the current page.
struct PitBoxInteractionRecord {
  int32_t mKind;
  int32_t mUnused;
  InGameMenuPage* mpPage;
  int32_t mRest[12];
};
static_assert(sizeof(PitBoxInteractionRecord) >= 60);

// Per car: entered the pit lane, told to leave, stopped in the pit box (cleared by the pit
// manager at the pit exit and by the challenge for a pit task).
enum PitInteractionCounter : int { kPitEntered = 0, kPitToldToLeave = 1, kPitStoppedInBox = 2 };
extern int32_t PitInteractionCounters[kCarCount][3];

// What the menu reads of its neighbours (installed by the program's wiring; empty: the pause
// menu is not leaving).
struct PitInteractionQueries {
  bool (*mPauseMenuLeaving)() = nullptr;
  QZ_LINK_ENTRIES(mPauseMenuLeaving)
};
extern PitInteractionQueries gPitInteractionQueries;

class PitInteraction;
QZ_RULE_HANDLER(PitInteractionInputHandler, PitInteraction);
QZ_RULE_HANDLER(PitInteractionFocusHandler, PitInteraction);
QZ_RULE_HANDLER(PitInteractionPitInHandler, PitInteraction);
QZ_RULE_HANDLER(PitInteractionPitOutHandler, PitInteraction);
QZ_RULE_HANDLER(PitInteractionInPitsHandler, PitInteraction);
QZ_RULE_HANDLER(PitInteractionDamageHandler, PitInteraction);
QZ_RULE_HANDLER(PitInteractionFailureHandler, PitInteraction);
QZ_RULE_HANDLER(PitInteractionPauseHandler, PitInteraction);
QZ_RULE_HANDLER(PitInteractionUnPauseHandler, PitInteraction);
QZ_RULE_HANDLER(PitInteractionEndHandler, PitInteraction);
QZ_RULE_HANDLER(PitInteractionEnabledHandler, PitInteraction);
QZ_RULE_HANDLER(PitInteractionQualifyHandler, PitInteraction);
QZ_RULE_HANDLER(PitInteractionLapHandler, PitInteraction);
QZ_RULE_HANDLER(PitInteractionInPitLaneHandler, PitInteraction);
QZ_RULE_HANDLER(PitInteractionTimeRemainingHandler, PitInteraction);
QZ_RULE_HANDLER(PitInteractionTypeHandler, PitInteraction);

// The menu's static pages: four roots (qualifying or not, simple or full set-up) and their
// sub-pages.
constexpr int kPitMenuItemsPerPage = 8;
struct PitMenuPages {
  InGameMenuPage mQualifyingSimple, mQualifyingFull, mOtherSimple, mOtherFull;
  InGameMenuPage mSimulation, mEndSession, mSetupSimple, mSetupFull;
  InGameMenuPage mSetupTree[7];
  InGameMenuItem mItemStore[15][kPitMenuItemsPerPage];  // the items of the fifteen pages above
};

class PitInteraction {
 public:
  PitInteraction();
  void Init();
  void Reset();
  void Update();
  void Clean();
  // The pit manager's pit exit: the car's box flags are cleared and the slots focused on it idle.
  void CarLeftPits(int32_t car);
  // The root page for the session (SessionType word) and driving model.
  InGameMenuPage* RootPage(int32_t sessionType, int32_t drivingModel);

  float mTimer = 0.0f;
  PitInteractionInputHandler mInputHandler{*this};
  struct Latches {
    int32_t mUp = 0, mDown = 0, mLeft = 0, mRight = 0, mSelect = 0, mBack = 0, mConfirm = 0, mLanguage = 0;
  } mIn;
  PitInteractionFocusHandler mFocusHandler{*this};
  int32_t mFocusedCar[kPlayerCount] = {-1, -1, -1, -1};
  PitInteractionPitInHandler mPitInHandler{*this};
  PitInteractionPitOutHandler mPitOutHandler{*this};
  PitInteractionInPitsHandler mInPitsHandler{*this};
  PitInteractionDamageHandler mDamageHandler{*this};
  int32_t mDamaged[kCarCount] = {};
  PitInteractionFailureHandler mFailureHandler{*this};
  int32_t mFailed[kCarCount] = {};
  PitInteractionPauseHandler mPauseHandler{*this};
  int32_t mGamePaused = 0;
  PitInteractionUnPauseHandler mUnPauseHandler{*this};
  int32_t mGameUnpaused = 0;
  PitInteractionEndHandler mEndHandler{*this};
  int32_t mReadyToAdvance = 0;
  PitInteractionEnabledHandler mEnabledHandler{*this};
  int32_t mPauseEnabled = 0;
  PitInteractionQualifyHandler mQualifyHandler{*this};
  QualifyGridRecord mGrid = {};
  int32_t mGridReceived = 0;
  PitInteractionLapHandler mLapHandler{*this};
  int32_t mLaps[kCarCount] = {};
  PitInteractionInPitLaneHandler mInPitLaneHandler{*this};
  uint32_t mInPitLane = 0;
  PitInteractionTimeRemainingHandler mTimeRemainingHandler{*this};
  int32_t mTimeRemaining = 0;
  int32_t mMenuState[kPlayerCount] = {kPitMenuIdle, kPitMenuIdle, kPitMenuIdle, kPitMenuIdle};
  int32_t mMenuActive = 0;
  PitBoxInteractionRecord mRecord = {};
  InGameMenu mMenu;
  int32_t mActions[kPitActionSlots] = {};
  PitInteractionTypeHandler mTypeHandler{*this};
  int32_t mCarType[kCarCount] = {};
  PitMenuPages mPages = {};
  int32_t mChained = 0;

 private:
  void ClearLatches() { mIn = Latches{}; }
  void CrewRequests();
  void OpenMenuStep(int slot, int32_t car);
  void MenuStep(int slot, int32_t car);
  void SimulationStep(int slot);
  // One step of the option-list driver on the pit-box pages; what it raised goes into mActions.
  void RunMenu(const InGameMenuInput& input);
  void BuildPages();
  void SetChoiceItem(int32_t sessionType);
  void Chains(bool chain);
};
