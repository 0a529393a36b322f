// The race's pause menu: opens and closes on a player's pause action, pauses and unpauses the
// game, picks the page set for the session, carries out resume, retire, return to the garage,
// restart and quit, opens by itself for a missing or unsupported controller, and keeps the 0-8
// volume steps of its audio page in step with the 0-100 volume settings. The option-list driver
// runs the pages; while the menu is open its current page goes out every update through
// PIT_LANE_INTERACTION (kind 3) for the menu renderer. It draws nothing.
//
// A member of the Game singleton: Init at race start, Reset at a restart of the session, Update
// in every game update of the race (also while paused and during replays). Main thread only.
#pragma once

#include <cstdint>

#include "core/display_messages.h"
#include "core/game_limits.h"
#include "core/link_table.h"
#include "core/message_kernel.h"
#include "render/osd/in_game_menu.h"

// The interaction kind of the pause menu's record.
constexpr int32_t kInteractionPauseMenu = 3;

// Menu action codes of the pause pages.
enum PauseMenuAction : int32_t {
  kPauseActionQuit = 0,
  kPauseActionRetire = 1,
  kPauseActionResume = 5,
  kPauseActionGarage = 6,
  kPauseActionRestart = 7,
};

// What the pause menu reads and asks of the modules above it, filled where the program wires its
// modules; an empty entry answers the neutral value beside it.
struct PauseMenuLinks {
  void (*mRestoreDrivingAids)() = nullptr;            // [nothing]
  void (*mSetInteractivePitStop)(int32_t) = nullptr;  // [nothing]
  int32_t (*mPendingAwards)() = nullptr;              // the card module's pending awards [0]
  bool (*mIsPlayerCar)(int32_t car) = nullptr;        // the AI world marks the car a player's [false]
  int32_t (*mMultiplayerSeason)() = nullptr;          // [0]
  float (*mGameBreakerFade)() = nullptr;              // [0]
  int32_t (*mFadeResetRequest)() = nullptr;           // [0]
  int32_t (*mCameraOverride)() = nullptr;             // [0]
  float (*mBridgeFade)() = nullptr;                   // the bridge's fade level [0]
  QZ_LINK_ENTRIES(mRestoreDrivingAids, mSetInteractivePitStop, mPendingAwards, mIsPlayerCar, mMultiplayerSeason,
                  mGameBreakerFade, mFadeResetRequest, mCameraOverride, mBridgeFade)
};
extern PauseMenuLinks gPauseMenuLinks;

// The player count fixed by Init, and 1 while a retirement chosen here runs.
extern int32_t PauseMenuPlayerCount;
extern int32_t PauseMenuRetiring;

class PauseMenu;

// One handler class per message, each writing its state into the menu.
#define QZ_PAUSE_HANDLER(Name)                \
  class Name : public MESSAGE_HANDLER {       \
   public:                                    \
    explicit Name(PauseMenu& m) : mMenu(m) {} \
    void Handle(void* record) override;       \
    PauseMenu& mMenu;                         \
  }
QZ_PAUSE_HANDLER(PauseMenuEnabledHandler);
QZ_PAUSE_HANDLER(PauseMenuInputHandler);
QZ_PAUSE_HANDLER(PauseMenuClockHandler);
QZ_PAUSE_HANDLER(PauseMenuTypeHandler);
QZ_PAUSE_HANDLER(PauseMenuFocusCarHandler);
QZ_PAUSE_HANDLER(PauseMenuPittedCarsHandler);
QZ_PAUSE_HANDLER(PauseMenuNoControllerHandler);
QZ_PAUSE_HANDLER(PauseMenuUnsupportedControllerHandler);
QZ_PAUSE_HANDLER(PauseMenuFadeHandler);
#undef QZ_PAUSE_HANDLER

// The pause menu's page tables (static: the driver keeps depth and selection in them).
struct PauseMenuPages {
  InGameMenuPage root, rootGarage, raceRoot, raceRootRestart, challengeRoot, multiRoot, multiSeasonRoot;
  InGameMenuPage quitConfirm, retireConfirm, restartConfirm, challengeRestartConfirm;
  InGameMenuPage options, multiOptions;
  InGameMenuPage arrowsOnly, assistsArrows, arrowsTractionAbs, multiAssistsArrows, multiArrowsTractionAbs;
  InGameMenuPage audio, display, multiDisplay;
};
PauseMenuPages& ThePauseMenuPages();

// The record PIT_LANE_INTERACTION carries: the kind, one word, the current page, zeros.
struct PauseMenuInteraction {
  int32_t mKind;
  int32_t mUnused;
  InGameMenuPage* mpPage;
  int32_t mRest[12];
};

class PauseMenu {
 public:
  // Builds the handlers and registers the four 0-8 volume steps as one-byte settings.
  PauseMenu();
  void Init();
  void Reset();
  void Update();
  void Clean();
  // Leaves the session: 1 quit, 0 restart.
  void QuitOrRestart(int32_t quit);

  struct Latches {
    int32_t mPause, mUp, mDown, mLeft, mRight, mConfirm, mBack;
  };

  int32_t mPausePermitted = 0;
  Latches mIn = {};
  int32_t mOwner = -1;
  int32_t mInputPlayers = 1;
  int32_t mClock = 0;
  int32_t mCarTypes[kCarCount] = {};
  int32_t mFollowed[kCarCount] = {};
  int32_t mInPitLane[kCarCount] = {};
  InformPlayerRecord mNoController{-1, 0};  // the notices sent on; player -1: none
  InformPlayerRecord mUnsupported{-1, 0};
  InGameMenu mMenu;
  int32_t mScreenBusy = 1;
  float mFadeLevel = 0.0f;
  int32_t mAdvanceTime = 0;
  int32_t mOpen = 0;  // the challenge session closes the menu by clearing it

  uint8_t mPitVolume8 = 0, mMusicVolume8 = 8, mEffectVolume8 = 8, mCommentaryVolume8 = 8;
  int32_t mLastDrivingModel = 0;
  PauseMenuInteraction mInteraction = {kInteractionPauseMenu, 0, nullptr, {}};

  PauseMenuEnabledHandler mEnabled{*this};
  PauseMenuInputHandler mInput{*this};
  PauseMenuClockHandler mClockHandler{*this};
  PauseMenuTypeHandler mType{*this};
  PauseMenuFocusCarHandler mFocus{*this};
  PauseMenuPittedCarsHandler mPitted{*this};
  PauseMenuNoControllerHandler mNoControllerHandler{*this};
  PauseMenuUnsupportedControllerHandler mUnsupportedHandler{*this};
  PauseMenuFadeHandler mFade{*this};

 private:
  void ResetState();
  void ChooseDrivingAidPages();
  void ControllerNotices();
  void VolumeStepsIn();
  void VolumeStepsOut();
  bool Retire();
  void ChooseRoot(int32_t session, int32_t playerCar);
  void Close();
  void Send(int32_t message, void* record = nullptr);
};
