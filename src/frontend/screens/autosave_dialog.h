// The memory-card wait dialog: a panel that slides in over the current screen, runs the card
// operations of a table of states with their messages and choices (start-up load, the options
// menu's save, the autosave after a race) and slides out again. It is attached as the first
// child of the current screen's root, never entered by navigation; while it is there the
// frontend's frame step updates it instead of the screen.
#pragma once

#include <cstdint>

#include "frontend/fe_screen.h"

struct FESelector;
struct FEPadRecord;

constexpr int kCardDialogRows = 3;
constexpr int kCardDialogSavedHints = 4;
constexpr float kCardDialogMinimumSeconds = 2.0f;
constexpr int32_t kCardDialogIdleFrames = 750;

// The dialog's states (those of the table; the others are unused).
enum FECardDialogState : int32_t {
  kCardStateStartupCheck = 0,
  kCardStateOptionsMenu = 21,
  kCardStateAutosave = 23,
  kCardStateClose = 18,
  kCardStateClosing = 34,
  kCardStateCount = 35,
};

class FEAutosaveAPleasewait : public FEScreen {
 public:
  ~FEAutosaveAPleasewait() override;
  int32_t Init() override;
  void Shutdown() override;
  void Update(FEPadRecord* event) override;
  void OnEnter() override;

  void LayOut();
  void ShowDialogButtons(int32_t n);
  void HideDialogButtons();
  void RefreshButtons();
  void RunCardOperationSteps();
  void BeginDialogExit();
  void CompleteDialogExit();
  bool TimerRunning() const { return mTimerRunning != 0; }

  FESelector* mpRows[kCardDialogRows] = {};
  FEPadRecord* mpEvent = nullptr;
  int32_t mState = 0;
  int32_t mPreviousState = -1;
  int32_t mEntered = 1;
  FEElement* mpTitleText = nullptr;
  FEElement* mpBody = nullptr;
  FEScreen* mpReturnScreen = nullptr;
  int32_t mTimerRunning = 0;
  float mTimerStart = 0.0f;
  int32_t mLastResult = 0;
  int32_t mSavedHints[kCardDialogSavedHints] = {};  // cancel, confirm, left/right, up/down
  int32_t mSavedLanguage = 0;
  int32_t mArrived = 0;
  int32_t mLeaving = 0;
  int32_t mTickerWasRunning = 0;
  int32_t mX = 0;
  float mPosition = 0.0f, mSpeed = 0.0f;
  int32_t mActiveRow = -1;
  float mRowWeights[kCardDialogRows] = {};
};

FEScreen* CreateAutosaveDialog();

// The three ways in (the first state, then the panel shown over the parent element).
void BeginStartupCardCheck(FEScreen* dialog, FEElement* parent, FEScreen* returnScreen);
void BeginOptionsCardMenu(FEScreen* dialog, FEElement* parent);
// Only when FE variable 455 (autosave) is set.
void BeginAutosave(FEScreen* dialog, FEElement* parent);

// The dialog's two exit steps. The first demo build uses the dialog's own; the second installs
// its own pair at start-up. Null entries restore the dialog's own.
struct FECardDialogExitSteps {
  void (*mBegin)(FEAutosaveAPleasewait* dialog);
  void (*mComplete)(FEAutosaveAPleasewait* dialog);
};
void SetCardDialogExitSteps(const FECardDialogExitSteps& steps);
void FirstBuildBeginDialogExit(FEAutosaveAPleasewait* dialog);
void FirstBuildCompleteDialogExit(FEAutosaveAPleasewait* dialog);

// Shared by both builds' exit steps.
void HoldCardDialogLogo(bool hold);
void RestoreCardDialogHints(const FEAutosaveAPleasewait* dialog);

// The clock of the minimum display time (seconds); the platform's time unless replaced.
using FECardDialogClock = float (*)();
void SetCardDialogClock(FECardDialogClock clock);
