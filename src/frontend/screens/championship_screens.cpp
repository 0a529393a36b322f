/*
 * Asks whether to start or continue a championship, shows the hub between its rounds, and hands
 * over to the race. The current game type selects a table row naming the FE variables that hold
 * its progress; the first screen writes those variables and the hub reads them back to label and
 * enable its rows. Both lists take their input through one helper, which also applies the
 * controller check. Confirming the hub's first row, or continuing a single GP, leads to the
 * loading screen, which requests the race state once the screen transition has settled.
 */
#include "frontend/screens/championship_screens.h"

#include <initializer_list>

#include "core/game_messages.h"
#include "core/game_states.h"
#include "core/message_kernel.h"
#include "frontend/fe_element.h"
#include "frontend/fe_message_dialog.h"
#include "frontend/fe_pad.h"
#include "frontend/fe_sound.h"
#include "frontend/fe_variables.h"
#include "frontend/fe_widgets.h"
#include "frontend/screens/race_setup_flow.h"
#include "input/controller_assignment.h"
#include "render/osd/pause_menu.h"

int32_t gFEMultiplayerSeason = 0;

void InstallChampionshipLinks() {
  // The lambda reads the variable when it is called, so the pause menu gets the current value and
  // not the one at installation.
  gPauseMenuLinks.mMultiplayerSeason = [] { return gFEMultiplayerSeason; };
}

namespace {

constexpr int32_t kNewRow = 0, kContinueRow = 1;
constexpr int32_t kNewText = 101, kContinueText = 102;
// These numbers also index the target table in the race review's Update, so rows, texts and
// targets must keep the same order.
constexpr int32_t kNextRaceRow = 0, kDriversRow = 1, kConstructorsRow = 2;
constexpr int32_t kNextRoundText = 147, kNextGPText = 148, kNextRaceText = 149, kFinishedText = 703;
constexpr int32_t kDriversText = 13, kConstructorsText = 14;
constexpr int32_t kReviewTitle = 12;
constexpr int32_t kLoadingStyle = 6;
constexpr uint32_t kBlack = 0;

struct BlockRow {
  int32_t mType;
  FEChampionshipBlock mBlock;
  int32_t mTitle, mMessage;
};
// Each block lists start-new, finished, round and in-progress, in that order. The first entry
// doubles as the fallback for types not listed, so it must stay first.
constexpr BlockRow kBlocks[] = {
    {kFEModeQuickRaceSeason, {44, 868, 46, 863}, 311, 106}, {kFEModeSingleGP, {182, -1, -1, 183}, 96, 694},
    {kFEModeCustomGP, {184, 864, 219, 859}, 92, 103},       {kFEModeFullGP, {220, 865, 237, 860}, 93, 104},
    {kFEModeDomination, {284, 867, 301, 862}, 94, 105},     {kFEModeMultiplayerSeason, {355, 433, 358, 432}, 95, 104},
};

const BlockRow* RowFor(int32_t type) {
  for (const BlockRow& r : kBlocks)
    if (r.mType == type) return &r;
  return nullptr;
}

// The first controller, and in a multiplayer season the second too.
int32_t LastController() { return FEGameType() == kFEModeMultiplayerSeason ? 1 : 0; }

void SetVar(int32_t index, int32_t value) {
  // A -1 index marks a variable the game type lacks, and its write is dropped.
  if (index >= 0) SetFEVariable(index, value);
}

bool RowDisabled(FESelector* s, int32_t row) {
  return s && (s->SendCommand(row, FEMSG_GETFLAGS, 0, 0) & kFERowDisabled) != 0;
}

// The controller check of the championship screens and their list's up and down; the buttons
// newly pressed.
uint16_t ListEvent(FEPadRecord* event, FESelector* list) {
  // The check may hand back null, which then reads as no buttons pressed.
  event = FEKeptEvent(event, LastController(), FEUnwindToChampionshipMenu);
  const uint16_t pressed = event ? event->mPressed : 0;
  if (pressed & kFEButtonUp) SelectorPrevious(list, false);
  if (pressed & kFEButtonDown) SelectorNext(list, false);
  return pressed;
}

void EnableRow(FESelector* s, int32_t row, bool on) {
  if (s) s->SendCommand(row, on ? FEMSG_CLEARFLAGS : FEMSG_SETFLAGS, kFERowDisabled, 0);
}

}  // namespace

FEChampionshipBlock FEChampionshipBlockFor(int32_t gameType) {
  // For a single GP the finished and round indices are -1, so a caller must rule that type out
  // before reading them, as the race review does.
  const BlockRow* r = RowFor(gameType);
  return r ? r->mBlock : kBlocks[0].mBlock;
}

// New or continue.
int32_t FEChampionshipNewContinueScreen::Init() {
  bool ok = FEMakeRootAndPanel(this, &mpPanel);
  mpMessage = CreateTextBox(mpRoot, 100, 130, 380, 100, kFEBlankText, FEFontIn(kFEFontText), 0, -1);
  // The order must match kNewRow and kContinueRow; -1 ends the list.
  const int32_t rows[] = {kNewText, kContinueText, -1};
  mpList = CreateMenuWidget(mpRoot, 120, 250, 150, 290, rows, FEFontIn(kFEFontList));
  mTitle = kFEBlankText;
  mStyle = 0;
  return ok && mpMessage && mpList;
}

void FEChampionshipNewContinueScreen::Shutdown() {
  DestroyMenuWidget(mpList);
  mpList = nullptr;
}

void FEChampionshipNewContinueScreen::OnEnter() {
  const BlockRow* r = RowFor(FEGameType());
  mTitle = r ? r->mTitle : kFEBlankText;
  FEMsg(mpMessage, FEMSG_SETTEXT, r ? r->mMessage : kFEBlankText);
  mBlock = r ? r->mBlock : kBlocks[0].mBlock;
  // Continue is preselected, so a hasty confirm does not reset the stored progress.
  SelectorSetCurrent(mpList, kContinueRow);
}

void FEChampionshipNewContinueScreen::Update(FEPadRecord* event) {
  const uint16_t pressed = ListEvent(event, mpList);
  if (pressed & kFEButtonBack) GoBackScreen(true);
  if ((pressed & kFEButtonConfirm) && mpList) {
    const int32_t type = FEGameType();
    if (mpList->mCurrent == kNewRow) {
      SetVar(mBlock.mStartNew, 1);
      SetVar(mBlock.mInProgress, 0);
      // With finished and round back at 0 the hub opens on round 1 again. A single GP has neither
      // variable.
      if (type != kFEModeSingleGP) {
        SetVar(mBlock.mFinished, 0);
        SetVar(mBlock.mRound, 0);
      }
      if (type == kFEModeCustomGP) SetFEVariable(kFEVarCustomGPCount, 0);
      GotoScreen(FEScreenIn(kFEScreenDriverSelect), true);
      PopScreenHistory();  // back from the driver selection returns to the menu
    } else {
      // A single GP has no rounds to review, so continuing it goes straight to loading.
      GotoScreen(FEScreenIn(type == kFEModeSingleGP ? kFEScreenLoading : kFEScreenRaceReview), true);
    }
  }
  UpdateMenuWidget(mpList);
}

// The hub between rounds.
int32_t FERaceReviewScreen::Init() {
  bool ok = FEMakeRootAndPanel(this, &mpPanel);
  // The first text is a placeholder; OnEnter replaces it to suit the game type.
  const int32_t rows[] = {kNextRoundText, kDriversText, kConstructorsText, -1};
  mpList = CreateMenuWidget(mpRoot, 120, 130, 150, 270, rows, FEFontIn(kFEFontList));
  mTitle = kReviewTitle;
  mStyle = 0;
  return ok && mpList;
}

void FERaceReviewScreen::Shutdown() {
  DestroyMenuWidget(mpList);
  mpList = nullptr;
}

void FERaceReviewScreen::OnEnter() {
  const int32_t type = FEGameType();
  const bool championship = type == kFEModeQuickRaceSeason || type == kFEModeCustomGP || type == kFEModeFullGP ||
                            type == kFEModeDomination || type == kFEModeMultiplayerSeason;
  const FEChampionshipBlock b = FEChampionshipBlockFor(type);
  // The variable counts from 0 and the screen from 1, so a stored 0 shows as round 1. Types
  // without a round get 0 and their -1 indices are not read.
  mRound = championship ? GetFEVariable(b.mRound) + 1 : 0;
  mFinished = championship ? GetFEVariable(b.mFinished) : 0;
  FESelector* s = mpList;
  if (s && mFinished < 1) {
    if (type == kFEModeQuickRaceSeason || type == kFEModeDomination) {
      s->SetItemText(kNextRaceRow, kNextRaceText);
      s->SendCommand(kNextRaceRow, FEMSG_SETTEXTPARAM, 14, mRound);
    } else if (type == kFEModeCustomGP) {
      s->SetItemText(kNextRaceRow, kNextRoundText);
      s->SendCommand(kNextRaceRow, FEMSG_SETTEXTPARAM, 12, mRound);
    } else if (type == kFEModeFullGP || type == kFEModeMultiplayerSeason) {
      s->SetItemText(kNextRaceRow, kNextGPText);
      s->SendCommand(kNextRaceRow, FEMSG_SETTEXTPARAM, 13, mRound);
    }
  } else if (s) {
    s->SetItemText(kNextRaceRow, kFinishedText);
  }
  EnableRow(s, kNextRaceRow, mFinished < 1);
  // The tables open once a round is behind the player: a stored round of 0 gives mRound 1 and
  // keeps them disabled, a stored 1 gives 2 and enables them. A finished championship enables them
  // whatever its round.
  const bool standings = mRound > 1 || mFinished > 0;
  EnableRow(s, kDriversRow, standings);
  EnableRow(s, kConstructorsRow, standings);
  FEShowHint(kFEHintLeftRight, false);
  FEShowHint(kFEHintCancel, true);
  FEHintText(kFEHintConfirm, kFESelectHintText);
}

// Update may have hidden the confirm hint on a disabled row, so it is shown again for the next
// screen.
void FERaceReviewScreen::OnLeave() { FEShowHint(kFEHintConfirm, true); }

void FERaceReviewScreen::Update(FEPadRecord* event) {
  const uint16_t pressed = ListEvent(event, mpList);
  // Back unwinds to the championship menu, as a failed controller check does, instead of going
  // back one screen.
  if (pressed & kFEButtonBack) FEUnwindToChampionshipMenu();
  const int32_t row = mpList ? mpList->mCurrent : 0;
  if (pressed & kFEButtonConfirm) {
    static constexpr FEScreenSlot kTargets[3] = {kFEScreenLoading, kFEScreenDriverStandings,
                                                 kFEScreenConstructorStandings};
    if (row >= 0 && row < 3 && !RowDisabled(mpList, row))
      GotoScreen(FEScreenIn(kTargets[row]), true);
    else
      PlayFESound(kFERefuseSound);
  }
  FEShowHint(kFEHintConfirm, !RowDisabled(mpList, row));
  UpdateMenuWidget(mpList);
}

// Loading.
int32_t FELoadingScreen::Init() {
  mpRoot = CreateContainerElement(gFEFurniture.mpRoot, nullptr, 0, 0, 512, 512, 0, -1);
  mpFiller = CreateImageElement(mpRoot, "New/Filler", 0, 0, 512, 512, 0, -1);
  FEMsg(mpFiller, FEMSG_SETCOLOUR, kBlack);
  mTitle = kFEBlankText;
  mStyle = kLoadingStyle;
  return mpRoot && mpFiller;
}

void FELoadingScreen::OnEnter() {
  for (FEHintIndex h : {kFEHintConfirm, kFEHintUpDown, kFEHintLeftRight, kFEHintCancel}) FEShowHint(h, false);
  // Cleared on entry so that each visit can start one race.
  mStarted = 0;
}

void FELoadingScreen::OnLeave() {
  for (FEHintIndex h : {kFEHintConfirm, kFEHintUpDown, kFEHintLeftRight, kFEHintCancel}) FEShowHint(h, true);
}

// The hand-over itself runs in the frontend's render-side clean, which the state change brings.
void FELoadingScreen::Update(FEPadRecord*) {
  // Update keeps being called while the screen opens and after the request, so it waits for the
  // transition to end and then acts once.
  if (mStarted || gFENav.mState != FETransition::kIdle) return;
  mStarted = 1;
  // Set before the request goes out, so whatever the state change triggers already finds the right
  // value.
  gFEMultiplayerSeason = FEGameType() == kFEModeMultiplayerSeason ? 1 : 0;
  GameStateRequestRecord race{StateWord(GameState::kRace)};
  if (gpMessageChains) SendRecord(REINIT_GAMESTATE, race);
  GetControllerAssignment()->mConnectedMask = static_cast<u8>(SnapshotKindsMask(&gFEMessageDialog));
}
