/*
 * Slides a memory-card panel in over the current screen, steps through a table of states and
 * slides it out again. A Begin function picks the first state and attaches the panel that Init
 * built. Each Update then moves the panel and, until it leaves, advances the state machine: run
 * the state's operation, show its texts and buttons, then follow the row's mNext once a result is
 * in. Results reach that last step through the globals gFECardPendingResult and
 * gFECardOutcomePosted, and a timer keeps messages without buttons readable.
 */
#include "frontend/screens/autosave_dialog.h"

#include "core/platform_system.h"
#include "frontend/fe_element.h"
#include "frontend/fe_font.h"
#include "frontend/fe_pad.h"
#include "frontend/fe_sound.h"
#include "frontend/fe_variables.h"
#include "frontend/fe_widgets.h"
#include "frontend/save/memory_card.h"

namespace {

// Panel layout (frontend pixels).
constexpr int32_t kPanelX = 18, kPanelY = 74, kPanelW = 476, kPanelH = 352;
constexpr int32_t kPanelLayer = 58;
constexpr int32_t kPanelDepth = 0x60018000;
constexpr int32_t kPanelAlpha = 112;
constexpr int32_t kPanelColour = 0x706050;
constexpr int32_t kTextColour = 0x7F7F7F;
constexpr int32_t kTitleX = 162, kTitleY = 82;
constexpr int32_t kBodyX = 98, kBodyY = 120, kBodyW = 356, kBodyH = 288;
constexpr int32_t kTitleLeft = 80, kTitleRight = 436;  // from the panel's x
// At the resting x of 18 the offset gives 18 + 88 = 106, the x the rows are created at.
constexpr int32_t kRowX = 106, kRowOffset = 88, kRowW = 250, kRowH = 100, kRowTopY = 315, kRowLabelOffset = 5;
constexpr int32_t kFirstTitle = 176, kFirstBody = 177;
constexpr int32_t kBodyParamSlot = 16;
// The slide in starts at 33 pixels a frame and loses 1 each frame: 33 + 32 + ... + 12 = 495 pixels
// in 22 frames, so 512 reaches 17 and is clamped to 18. The speed left over is -11, and the slide
// out starts from it.
constexpr float kEnterPosition = 512.0f, kEnterSpeed = -33.0f, kRestPosition = 18.0f;
// Minus the panel's width, which puts its right edge at x 0.
constexpr float kGonePosition = -476.0f;
// The body's font: the standard font, or the smaller one of the Japanese region.
constexpr int kBodyFontSlot = kFEFontHintSlot, kBodyFontSlotJapan = 1;
// A row with kNoText leaves the previous state's message on the panel, as state 3 does.
constexpr int32_t kNoText = -1, kNoState = -1;

enum class Op : int32_t {
  kNone,
  kStartupCheck,
  kWaitForCard,
  kWatch,
  kFormat,
  kLoad,
  kSaveNew,
  kDelete,
  kCheckBeforeSave,
  kAutosave,
  kDisable,
  kEnable,
  kAcknowledge,
  kClose,
  kClosing,
};
// kOnce is not a single call: the operation is held back while the state counts as just entered,
// then called each frame until an outcome is posted. kWhileNoOutcome also runs on the entry frame,
// and kEveryFrame ignores both conditions.
enum class Run : int32_t { kOnce, kEveryFrame, kWhileNoOutcome };

// mResult is an index into the row's mNext, not a state, and need not follow the order on screen.
// In state 4 the first item gives 1 and leads to state 7, the second gives 0 and leads to state 5.
struct Button {
  int32_t mText, mResult;
};
struct StateRow {
  Op mOp;
  Run mRun;
  int32_t mTitle, mBody;
  bool mParam;      // the body's parameter 16 is set to 1
  bool mNoMinimum;  // the wait message has no minimum time
  // Also picks the widget: a state with 2 buttons uses mpRows[1].
  int32_t mButtons;
  Button mButton[kCardDialogRows];
  int8_t mNext[8];  // by pending result; kNoState where a result never occurs
};

constexpr int8_t X = kNoState;
// Fills the gaps so that a row's index stays equal to its state number. No mNext leads here, and
// there is no way out.
constexpr StateRow kUnused{Op::kNone, Run::kOnce, kNoText, kNoText, false, false, 0, {}, {X, X, X, X, X, X, X, X}};
// The order is fixed, since mNext and the state enum hold plain indexes. One path through it:
// state 0 with result 4 goes to 19, whose first item gives 0 and goes to 14; result 0 there goes
// to 12, its button to 3, and result 0 there to 18, which closes. Every kWatch row sends result 7
// back to state 0.
constexpr StateRow kStates[kCardStateCount] = {
    /* 0 */ {Op::kStartupCheck, Run::kOnce, 176, 177, false, false, 0, {}, {1, 29, 8, 17, 19, 12, 28, X}},
    /* 1 */ {Op::kWaitForCard, Run::kOnce, 178, 179, true, false, 1, {{181, 0}}, {3, X, X, X, X, X, X, 0}},
    /* 2 */ kUnused,
    /* 3 */ {Op::kDisable, Run::kEveryFrame, kNoText, kNoText, false, false, 0, {}, {18, X, X, X, X, X, X, X}},
    /* 4 */ {Op::kWatch, Run::kOnce, 195, 196, true, false, 2, {{199, 1}, {198, 0}}, {5, 7, X, X, X, X, X, 0}},
    /* 5 */ {Op::kFormat, Run::kOnce, 192, 193, true, true, 0, {}, {14, 6, X, X, X, X, X, X}},
    /* 6 */ {Op::kNone, Run::kOnce, 206, 207, true, false, 1, {{181, 0}}, {3, X, X, X, X, X, X, X}},
    /* 7 */ {Op::kWatch, Run::kOnce, 200, 201, true, false, 1, {{247, 0}}, {3, X, X, X, X, X, X, 0}},
    /* 8 */ {Op::kLoad, Run::kOnce, 190, 191, false, false, 0, {}, {9, 10, 20, X, X, X, X, X}},
    /* 9 */ {Op::kNone, Run::kOnce, 214, 215, true, false, 1, {{181, 0}}, {3, X, X, X, X, X, X, X}},
    /* 10 */ {Op::kWatch, Run::kOnce, 218, 223, true, false, 2, {{225, 0}, {226, 1}}, {11, 16, X, X, X, X, X, 0}},
    /* 11 */ {Op::kWatch, Run::kOnce, 227, 228, true, false, 1, {{181, 0}}, {3, X, X, X, X, X, X, 0}},
    /* 12 */ {Op::kWatch, Run::kOnce, 218, 219, true, false, 1, {{181, 0}}, {3, X, X, X, X, X, X, 0}},
    /* 13 */ {Op::kNone, Run::kOnce, 210, 211, true, false, 1, {{181, 0}}, {3, X, X, X, X, X, X, X}},
    /* 14 */ {Op::kSaveNew, Run::kOnce, 203, 204, true, false, 0, {}, {12, 13, 30, X, X, X, X, X}},
    /* 15 */ {Op::kNone, Run::kOnce, 231, 232, true, false, 1, {{181, 0}}, {3, X, X, X, X, X, X, X}},
    /* 16 */ {Op::kDelete, Run::kOnce, 235, 236, true, false, 0, {}, {15, 14, X, X, X, X, X, X}},
    /* 17 */
    {Op::kWatch, Run::kOnce, 238, 239, true, false, 3, {{241, 0}, {242, 1}, {243, 2}}, {16, 8, 3, X, X, X, X, 0}},
    /* 18 */ {Op::kClose, Run::kOnce, kNoText, kNoText, false, false, 0, {}, {X, X, X, X, X, X, X, X}},
    /* 19 */ {Op::kWatch, Run::kOnce, 186, 187, false, false, 2, {{188, 0}, {189, 1}}, {14, 3, X, X, X, X, X, 0}},
    /* 20 */ {Op::kEnable, Run::kWhileNoOutcome, kNoText, kNoText, false, false, 0, {}, {18, X, X, X, X, X, X, X}},
    /* 21 */
    {Op::kNone, Run::kOnce, 186, 187, false, false, 3, {{188, 0}, {189, 1}, {9, 2}}, {22, 3, 18, X, X, X, X, X}},
    /* 22 */ {Op::kCheckBeforeSave, Run::kOnce, 176, 177, false, false, 0, {}, {1, 4, 14, 17, 12, X, X, X}},
    /* 23 */ {Op::kAutosave, Run::kOnce, 176, 244, true, false, 0, {}, {1, 0, 29, 30, 12, 24, X, X}},
    /* 24 */ {Op::kNone, Run::kOnce, 218, 291, false, false, 1, {{181, 0}}, {3, X, X, X, X, X, X, X}},
    /* 25 */ kUnused,
    /* 26 */ kUnused,
    /* 27 */ kUnused,
    /* 28 */ {Op::kWatch, Run::kOnce, 222, 293, true, false, 2, {{225, 0}, {226, 1}}, {11, 16, X, X, X, X, X, 0}},
    /* 29 */ {Op::kWatch, Run::kOnce, 186, 187, false, false, 2, {{188, 0}, {189, 1}}, {4, 3, X, X, X, X, X, 0}},
    /* 30 */ {Op::kAcknowledge, Run::kOnce, 176, 850, false, false, 0, {}, {20, X, X, X, X, X, X, X}},
    /* 31 */ kUnused,
    /* 32 */ kUnused,
    /* 33 */ kUnused,
    /* 34 */ {Op::kClosing, Run::kOnce, kNoText, kNoText, false, false, 0, {}, {X, X, X, X, X, X, X, X}},
};

// The hints the dialog saves, in its order: cancel, confirm, left/right, up/down.
constexpr FEHintIndex kSavedHintOrder[kCardDialogSavedHints] = {kFEHintCancel, kFEHintConfirm, kFEHintLeftRight,
                                                                kFEHintUpDown};

// Reads 0 while there is no platform system.
float PlatformClock() { return gpPlatformSystem ? gpPlatformSystem->GetTime() : 0.0f; }
FECardDialogClock gClock = PlatformClock;
FECardDialogExitSteps gExitSteps{FirstBuildBeginDialogExit, FirstBuildCompleteDialogExit};

intptr_t Msg(FEElement* e, int32_t m, intptr_t a = 0, intptr_t b = 0) { return SendElementMessage(e, m, a, b); }

FEButtonHint* Hint(FEHintIndex i) { return gFEWidgets.mpHints[i]; }

// Closing is not a card operation: RunCardOperationSteps handles kClose itself, so the last three
// cases do nothing here.
void RunOp(Op op) {
  switch (op) {
    case Op::kStartupCheck:
      return CardOpStartupCheck(kCardPhaseRun);
    case Op::kWaitForCard:
      return CardOpWaitForCard(kCardPhaseRun);
    case Op::kWatch:
      return CardOpWatchRemoval(kCardPhaseRun);
    case Op::kFormat:
      return CardOpFormat(kCardPhaseRun);
    case Op::kLoad:
      return CardOpLoad(kCardPhaseRun);
    case Op::kSaveNew:
      return CardOpSaveNew(kCardPhaseRun);
    case Op::kDelete:
      return CardOpDeleteSave(kCardPhaseRun);
    case Op::kCheckBeforeSave:
      return CardOpCheckBeforeSave(kCardPhaseRun);
    case Op::kAutosave:
      return CardOpAutosave(kCardPhaseRun);
    case Op::kDisable:
      return CardOpDisableAutosave(kCardPhaseRun);
    case Op::kEnable:
      return CardOpEnableAutosave(kCardPhaseRun);
    case Op::kAcknowledge:
      return CardOpAcknowledge(kCardPhaseRun);
    case Op::kNone:
    case Op::kClose:
    case Op::kClosing:
      return;
  }
}

// Null for a null screen or one of another class; the Begin functions then do nothing.
FEAutosaveAPleasewait* AsDialog(FEScreen* s) { return dynamic_cast<FEAutosaveAPleasewait*>(s); }

// Expects mState to be set already, as OnEnter leaves it alone. The language is noted here and
// written back by FirstBuildCompleteDialogExit, so a change made while the dialog is up does not
// last.
void ShowCardDialog(FEAutosaveAPleasewait* d, FEElement* parent) {
  d->mSavedLanguage = GetFEVariable(kFEVarLanguage);
  AttachElement(parent, d->mpRoot, 0);
  d->OnEnter();
}

}  // namespace

// Null brings back the platform's clock, so gClock can be called without a check.
void SetCardDialogClock(FECardDialogClock clock) { gClock = clock ? clock : PlatformClock; }

// Each entry falls back by itself, so a caller may replace just one of the two steps.
void SetCardDialogExitSteps(const FECardDialogExitSteps& steps) {
  gExitSteps.mBegin = steps.mBegin ? steps.mBegin : FirstBuildBeginDialogExit;
  gExitSteps.mComplete = steps.mComplete ? steps.mComplete : FirstBuildCompleteDialogExit;
}

void HoldCardDialogLogo(bool hold) {
  if (FELogoAnimation* l = gFEWidgets.mpLogo) l->mHold = hold ? 1 : 0;
}

// mSavedHints has no labels of its own: this loop and the saving loop in Update must both go
// through kSavedHintOrder.
void RestoreCardDialogHints(const FEAutosaveAPleasewait* d) {
  for (int i = 0; i < kCardDialogSavedHints; ++i)
    ShowButtonHint(Hint(kSavedHintOrder[i]), d->mSavedHints[i] != 0, false);
}

FEAutosaveAPleasewait::~FEAutosaveAPleasewait() = default;

// Builds the panel with placeholder texts that the state table replaces later. Returns 0 if a part
// could not be created, but sets the state fields either way.
int32_t FEAutosaveAPleasewait::Init() {
  bool ok = true;
  mpRoot = CreateThemedImageElement(nullptr, kPanelX, kPanelY, kPanelW, kPanelH, kFEFlagBevelled, kPanelLayer);
  ok = mpRoot != nullptr;
  Msg(mpRoot, FEMSG_SETDEPTH, kPanelDepth);
  Msg(mpRoot, FEMSG_SETALPHA, kPanelAlpha);
  Msg(mpRoot, FEMSG_SETCOLOUR, kPanelColour);
  mpTitleText = CreateTextElement(mpRoot, kTitleX, kTitleY, kFirstTitle, gFEFonts[kFEFontTitleSlot], 0, -1);
  ok = ok && mpTitleText;
  Msg(mpTitleText, FEMSG_SETCOLOUR, kTextColour);
  Msg(mpTitleText, FEMSG_CENTREX, kBodyX, kBodyX + kBodyW);
  FEFont* body = gFEFonts[gFEJapaneseRegion ? kBodyFontSlotJapan : kBodyFontSlot];
  mpBody = CreateTextBox(mpRoot, kBodyX, kBodyY, kBodyW, kBodyH, kFirstBody, body, 0, -1);
  ok = ok && mpBody;
  Msg(mpBody, FEMSG_SETCOLOUR, kTextColour);
  // Measured on the standard font in both regions, so the rows start at the same heights whichever
  // font the body uses.
  const int32_t h = FEFontLineHeight(gFEFonts[kBodyFontSlot]);
  static constexpr int32_t kItems[kCardDialogRows][kCardDialogRows + 1] = {
      {kFEBlankText, -1}, {kFEBlankText, kFEBlankText, -1}, {kFEBlankText, kFEBlankText, kFEBlankText, -1}};
  // Row r holds r + 1 items and starts one line lower for each item it lacks. With a line height
  // of 20 the rows start at 355, 335 and 315.
  const int32_t rowY[kCardDialogRows] = {kRowTopY + 2 * h, kRowTopY + h, kRowTopY};
  for (int r = 0; r < kCardDialogRows; ++r) {
    // After a failure the remaining rows stay null, and the layout and button methods skip null
    // rows.
    FESelector* s = ok ? CreateMenuWidget(mpRoot, kRowX, rowY[r], kRowW, kRowH, kItems[r], body) : nullptr;
    mpRows[r] = s;
    ok = ok && s;
    if (!s) continue;
    for (int i = 0; i <= r; ++i) s->SendCommand(i, FEMSG_SETDEPTH, kPanelDepth, 0);
    s->mLeftPadding = kRowLabelOffset;
  }
  mState = kCardStateStartupCheck;
  mPreviousState = -1;
  mEntered = 1;
  // The pending result and mLastResult start out equal with no outcome posted, because a
  // difference between them counts as a new result.
  gFECardPendingResult = 0;
  mTimerRunning = 0;
  mLastResult = 0;
  gFECardOutcomePosted = 0;
  mpReturnScreen = nullptr;
  return ok ? 1 : 0;
}

void FEAutosaveAPleasewait::Shutdown() {
  // The widgets were built on the panel, so they go before it does.
  for (FESelector*& s : mpRows) {
    DestroyMenuWidget(s);
    s = nullptr;
  }
  DetachElement(mpRoot);
  Msg(mpRoot, FEMSG_DESTROY);
  mpRoot = mpTitleText = mpBody = nullptr;
}

// Derives every x from mX, so the parts slide as one. At rest mX is 18 and the title is centred
// between 98 and 454, the span Init gave it.
void FEAutosaveAPleasewait::LayOut() {
  Msg(mpRoot, FEMSG_SETPOS, mX, kPanelY);
  Msg(mpTitleText, FEMSG_CENTREX, mX + kTitleLeft, mX + kTitleRight);
  Msg(mpBody, FEMSG_SETX, mX + kTitleLeft);
  for (FESelector* s : mpRows) {
    if (!s) continue;
    s->mX = mX + kRowOffset;
    if (!mArrived) s->mFirstLayout = 1;
  }
}

// Row n - 1 is the widget with n items; a count outside 1 to 3 selects none. RefreshButtons turns
// the choice into fades later in the same frame.
void FEAutosaveAPleasewait::ShowDialogButtons(int32_t n) {
  if (n < 1 || n > kCardDialogRows) {
    mActiveRow = -1;
    return;
  }
  FESelector* s = mpRows[n - 1];
  if (s) {
    s->mActive = 1;
    Msg(s->mpBar, FEMSG_SETALPHA, kFEAlphaFull);
  }
  mActiveRow = n - 1;
}

// With no active row, the next RefreshButtons fades every row out and puts its cursor back on the
// first item. A following state that uses the same widget therefore starts at the top again.
void FEAutosaveAPleasewait::HideDialogButtons() {
  for (FESelector* s : mpRows)
    if (s) s->mFirstLayout = 1;
  mActiveRow = -1;
}

// Called once per Update, after the state step has settled mActiveRow. The up/down hint is hidden
// only for the one-item row, where there is nothing to move between.
void FEAutosaveAPleasewait::RefreshButtons() {
  ShowButtonHint(Hint(kFEHintUpDown), mActiveRow != 0, false);
  for (int r = 0; r < kCardDialogRows; ++r) {
    FESelector* s = mpRows[r];
    mRowWeights[r] = r == mActiveRow ? 1.0f : 0.0f;
    if (!s) continue;
    if (mRowWeights[r] == 0.0f) SelectorSetCurrent(s, 0);
    s->mFade = s->mFadeTarget = mRowWeights[r];
    UpdateMenuWidget(s);
  }
}

// Restarts the slide but keeps the state chosen by the Begin function. The timer started here has
// to run out before a first state without buttons is taken up as entered, so its message outlasts
// the slide.
void FEAutosaveAPleasewait::OnEnter() {
  HideDialogButtons();
  mTimerRunning = 1;
  mTimerStart = gClock();
  mArrived = mLeaving = 0;
  mPosition = kEnterPosition;
  mSpeed = kEnterSpeed;
  mX = static_cast<int32_t>(kEnterPosition);
  LayOut();
  FEHelpTicker* t = gFEWidgets.mpTicker;
  // Remembered so that the exit restarts only a ticker that was moving.
  mTickerWasRunning = t && t->mScrolling ? 1 : 0;
  if (t) SetHelpTickerScrolling(t, false);
  HoldCardDialogLogo(true);
}

// One frame of the state machine. The entry frame of a state only shows its message; a kOnce
// operation starts on a later frame, so the text has been set before the card work begins.
void FEAutosaveAPleasewait::RunCardOperationSteps() {
  // A changed state is taken up only once the timer has stopped; until then mEntered keeps its
  // value.
  if (mState == mPreviousState) {
    mEntered = 0;
  } else if (!mTimerRunning) {
    mPreviousState = mState;
    mEntered = 1;
  }
  const FELogoAnimation* logo = gFEWidgets.mpLogo;
  const bool logoStill = !logo || logo->mPlaying;
  // Until the panel has arrived and the logo, if there is one, has mPlaying set, the state goes on
  // counting as new, which holds back a kOnce operation.
  if (!mArrived || !logoStill) {
    mEntered = 1;
  } else if (!mTimerRunning) {
    // Restarted whenever it is found stopped. An operation that outlasts one period begins
    // another, and its outcome then waits for the end of that one.
    mTimerRunning = 1;
    mTimerStart = gClock();
  }
  const StateRow& row = kStates[mState];
  const bool outcome = gFECardOutcomePosted != 0;
  const bool run =
      row.mRun == Run::kEveryFrame || (row.mRun == Run::kWhileNoOutcome && !outcome) || (!mEntered && !outcome);
  if (run) {
    // Moving to the closing state in the same step makes the exit begin only once: that state's
    // operation does nothing, and the transition below ignores it.
    if (row.mOp == Op::kClose) {
      BeginDialogExit();
      mState = kCardStateClosing;
    } else {
      RunOp(row.mOp);
    }
  }
  // The display step.
  if (row.mTitle != kNoText) Msg(mpTitleText, FEMSG_SETTEXT, row.mTitle);
  if (row.mBody != kNoText) Msg(mpBody, FEMSG_SETTEXT, row.mBody);
  if (row.mParam) Msg(mpBody, FEMSG_SETTEXTPARAM, kBodyParamSlot, 1);
  if (row.mButtons > 0) {
    ShowDialogButtons(row.mButtons);
    FESelector* s = mpRows[row.mButtons - 1];
    for (int i = 0; s && i < row.mButtons; ++i) s->SetItemText(i, row.mButton[i].mText);
    if (s && mpEvent) {
      const uint16_t pressed = mpEvent->mPressed;
      if (pressed & kFEButtonUp) SelectorPrevious(s, false);
      if (pressed & kFEButtonDown) SelectorNext(s, false);
      // Up and down are handled first, so confirm takes the item they have just selected.
      if (pressed & kFEButtonConfirm) {
        PlayFESound(kFESoundForward);
        // A cursor outside the state's buttons counts as the first button.
        const int32_t chosen = s->mCurrent >= 0 && s->mCurrent < row.mButtons ? s->mCurrent : 0;
        PostCardOutcome(row.mButton[chosen].mResult);
      }
    }
  }
  // Stopping the timer lets the transition below act on a button in the frame it is pressed.
  if (row.mButtons > 0 || row.mNoMinimum) mTimerRunning = 0;
  // The rows are stepped once a frame, by RefreshButtons.
  LayOut();
  // The transition.
  if (!mArrived && !gFECardOutcomePosted) return;
  if (mTimerRunning) {
    const float now = gClock();
    // A clock that has gone backwards also ends the wait, instead of holding the message until it
    // catches up.
    if (now - mTimerStart >= kCardDialogMinimumSeconds || now < mTimerStart) mTimerRunning = 0;
  }
  // The posted flag matters when the same result comes twice in a row, since the value alone would
  // then show no change.
  if ((gFECardPendingResult != mLastResult || gFECardOutcomePosted) && !mTimerRunning && mState != kCardStateClosing) {
    mLastResult = gFECardPendingResult;
    gFECardOutcomePosted = 0;
    const int32_t result = gFECardPendingResult;
    const int32_t next = result >= 0 && result < 8 ? kStates[mState].mNext[result] : kNoState;
    // A result the state never expects leaves the state as it is.
    if (next != kNoState) mState = next;
    HideDialogButtons();
  }
}

// Once mLeaving is set the state machine no longer runs. RunCardOperationSteps lays the panel out
// itself, so only the leaving path calls LayOut here.
void FEAutosaveAPleasewait::Update(FEPadRecord* event) {
  mpEvent = event;
  // Set again on every update, so time spent in the dialog does not use up the idle timer.
  gFENav.mIdleTimer = kCardDialogIdleFrames;
  if (mLeaving) {
    // From 18 with the leftover speed of -11 the panel moves 11, 12, 13 and so on; the 23rd step
    // passes -476 and is clamped. The exit completes on the update after that.
    if (mPosition > kGonePosition) {
      mPosition += mSpeed;
      mSpeed -= 1.0f;
      if (mPosition < kGonePosition) mPosition = kGonePosition;
    } else {
      CompleteDialogExit();
    }
    mX = static_cast<int32_t>(mPosition);
    LayOut();
  } else {
    if (mPosition != kRestPosition) {
      const float old = mSpeed;
      mSpeed += 1.0f;
      mPosition += old;
      // The speed test ends the slide as soon as the motion would turn back to the right.
      if (mSpeed > 0.0f || mPosition <= kRestPosition) mPosition = kRestPosition;
    }
    if (mPosition == kRestPosition && !mArrived) {
      for (int i = 0; i < kCardDialogSavedHints; ++i) {
        // Read before the cancel hint is hidden below; otherwise the exit would put it back as
        // hidden.
        const FEButtonHint* h = Hint(kSavedHintOrder[i]);
        mSavedHints[i] = h ? h->mVisible : 0;
      }
      ShowButtonHint(Hint(kFEHintCancel), false, false);
      mArrived = 1;
    }
    mX = static_cast<int32_t>(mPosition);
    RunCardOperationSteps();
  }
  RefreshButtons();
}

void FEAutosaveAPleasewait::BeginDialogExit() { gExitSteps.mBegin(this); }
void FEAutosaveAPleasewait::CompleteDialogExit() { gExitSteps.mComplete(this); }

// The hints come back as the panel starts to leave, not when it is gone. Setting mLeaving switches
// Update to the slide out.
void FirstBuildBeginDialogExit(FEAutosaveAPleasewait* d) {
  HoldCardDialogLogo(false);
  d->mLeaving = 1;
  RestoreCardDialogHints(d);
}

void FirstBuildCompleteDialogExit(FEAutosaveAPleasewait* d) {
  HoldCardDialogLogo(false);
  SetFEVariable(kFEVarLanguage, d->mSavedLanguage);
  // No parent means the panel is already detached, so a repeated call does not change screen or
  // restart the ticker again.
  if (!Msg(d->mpRoot, FEMSG_GETPARENT)) return;
  DetachElement(d->mpRoot);
  // Set only by BeginStartupCardCheck and cleared after use, so the options menu and the autosave
  // close without a change of screen.
  if (d->mpReturnScreen) {
    GotoScreen(d->mpReturnScreen, true);
    d->mpReturnScreen = nullptr;
  }
  if (d->mTickerWasRunning && gFEWidgets.mpTicker) SetHelpTickerScrolling(gFEWidgets.mpTicker, true);
}

FEScreen* CreateAutosaveDialog() { return new FEAutosaveAPleasewait(); }

void BeginStartupCardCheck(FEScreen* dialog, FEElement* parent, FEScreen* returnScreen) {
  FEAutosaveAPleasewait* d = AsDialog(dialog);
  if (!d) return;
  d->mState = kCardStateStartupCheck;
  ShowCardDialog(d, parent);
  d->mpReturnScreen = returnScreen;
}

void BeginOptionsCardMenu(FEScreen* dialog, FEElement* parent) {
  FEAutosaveAPleasewait* d = AsDialog(dialog);
  if (!d) return;
  d->mState = kCardStateOptionsMenu;
  ShowCardDialog(d, parent);
}

void BeginAutosave(FEScreen* dialog, FEElement* parent) {
  FEAutosaveAPleasewait* d = AsDialog(dialog);
  if (!d || GetFEVariable(kFEVarAutosave) == 0) return;
  d->mState = kCardStateAutosave;
  ShowCardDialog(d, parent);
}
