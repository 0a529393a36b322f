/*
 * Four list menus share one base class that fixes the order of a frame: BeforeEvent, then for a
 * pad event OnPadEvent, the highlight and Confirm or Back, then AfterEvent, the hints and the
 * list. The derived screens supply rows, ticker texts and the steps they change. Confirming a game
 * row records the controllers, writes the game type variable and opens the next screen, with
 * championships first checking for one in progress. Rows are known only by position, so the row,
 * ticker and colour tables and the Confirm switches must keep the same order.
 */
#include "frontend/screens/fe_menu_screens.h"

#include <initializer_list>
#include <utility>

#include "frontend/fe_element.h"
#include "frontend/fe_font.h"
#include "frontend/fe_lifecycle.h"
#include "frontend/fe_message_dialog.h"
#include "frontend/fe_movie_controller.h"
#include "frontend/fe_pad.h"
#include "frontend/fe_sound.h"
#include "frontend/fe_variables.h"
#include "frontend/fe_widgets.h"
#include "frontend/screens/autosave_dialog.h"
#include "frontend/screens/fe_screen_common.h"

// Holds 1 until the main menu is first entered outside the Japanese region, so the startup card
// check there runs at most once. In the Japanese region the language screen starts that check
// instead.
int32_t gFEMainMenuFirstEntry = 1;

namespace {

constexpr int kMenuFontSlot = 4;
constexpr int32_t kMainMovie = 1;

// FE variables the menus write.
enum MenuVariable : int32_t {
  kVarQuickSeasonNew = 44,
  kVarQuickSeasonRound = 46,
  kVarSingleGPNew = 182,
  kVarCustomGPRound = 186,
  kVarCustomGPNew = 184,
  kVarCustomGPStage = 219,
  kVarFullGPNew = 220,
  kVarFullGPStage = 237,
  kVarDominationNew = 284,
  kVarDominationStage = 301,
  kVarMultiSeasonNew = 355,
  kVarMultiSeasonStage = 358,
  kVarMultiSeasonInProgress = 432,
  kVarMultiSeasonRound = 433,
  kVarFullGPInProgress = 860,
  kVarCustomGPInProgress = 859,
  kVarDominationFlag = 862,
  kVarQuickSeasonInProgress = 863,
  kVarCustomGPBlock = 864,
  kVarFullGPBlock = 865,
  kVarQuickSeasonBlock = 868,
};

// The game types these menus write (FE variable 1).
enum MenuGameType : int32_t {
  kTypeQuickRace = 0,
  kTypeQuickSeason = 1,
  kTypeOnslaught = 2,
  kTypeChallenge = 3,
  kTypeSingleGP = 9,
  kTypeCustomGP = 10,
  kTypeFullGP = 11,
  kTypeTeamDual = 13,
  kTypeDomination = 14,
  kTypeSplitScreen = 15,
  kTypeTimeChallenge = 16,
  kTypeTagTeam = 17,
  kTypeMultiSeason = 20,
};

// Text ids in screen order, ended by -1. The position of an id is the row number that TickerText
// and Confirm receive.
constexpr int32_t kMainRows[] = {41, 42, 351, 43, 44, 55, -1};
constexpr int32_t kSingleRows[] = {91, 96, 98, 97, 99, 100, -1};
constexpr int32_t kQuickRows[] = {41, 312, 311, -1};
constexpr int32_t kMultiRows[] = {152, 154, 153, 155, -1};

enum MainRow : int32_t { kMainQuickRace, kMainSinglePlayer, kMainCards, kMainMultiplayer, kMainOptions, kMainCredits };
// Handed to the navigation state when the main menu is left, by highlighted row. Credits has 0,
// the value OnEnter resets the override to.
constexpr uint32_t kMainRowColours[6] = {0x805020, 0x706253, 0x204050, 0x245048, 0x4E4E0F, 0};
constexpr int32_t kMainTickers[6] = {46, 47, 112, 48, 49, 849};
constexpr int32_t kMainLockedTicker = 704;
constexpr int32_t kSingleTickers[6] = {816, 107, 109, 108, 110, 111};
constexpr int32_t kQuickTickers[3] = {367, 611, 368};
constexpr int32_t kMultiTickers[4] = {815, 160, 159, 162};
constexpr int32_t kMultiNeedsPlayersTicker = 702;
constexpr int32_t kMultiplayerControllers = 2;

bool Pressed(const FEPadRecord* e, uint16_t button) { return e && (e->mPressed & button); }

void Go(FEScreenSlot slot) { GotoScreen(gFEScreenSlots[slot], true); }
void Set(int32_t variable, int32_t value) { SetFEVariable(variable, value); }

// A championship row: the new/continue question while the block is in progress, else a new
// championship reset and the driver selection.
void ChampionshipRow(int32_t inProgress, std::initializer_list<std::pair<int32_t, int32_t>> reset) {
  // With a championship in progress the reset list is not applied, so its variables survive until
  // the player answers the question. The caller must set the game type beforehand, as neither
  // branch does.
  if (GetFEVariable(inProgress) != 0) {
    Go(kFEScreenChampionshipNewContinue);
    return;
  }
  for (const auto& [variable, value] : reset) Set(variable, value);
  Go(kFEScreenDriverSelect);
}

}  // namespace

// The family.
int32_t FEMenuScreen::Init() {
  mTitle = mLayout.mTitle;
  mStyle = mLayout.mStyle;
  mpRoot = CreateFEScreenRoot();
  mpPanel = mpRoot ? CreateFEScreenPanel(mpRoot) : nullptr;
  mpList = mpRoot ? CreateMenuWidget(mpRoot, mLayout.mX, mLayout.mY, mLayout.mW, mLayout.mH, mLayout.mpRows,
                                     gFEFonts[kMenuFontSlot])
                  : nullptr;
  // Creation of the panel and list is skipped when the root failed, so this one test covers all
  // three.
  return mpRoot && mpPanel && mpList;
}

void FEMenuScreen::Shutdown() {
  DestroyMenuWidget(mpList);
  mpList = nullptr;
  DestroyFEScreenRoot(mpRoot);
  mpPanel = nullptr;
}

// Returns true only if the highlight really moved. The ticker is then changed without a restart,
// and a press that leaves the cursor in place does not touch it.
bool FEMenuScreen::MoveHighlight(const FEPadRecord* event) {
  if (!mpList) return false;
  const int32_t before = mpList->mCurrent;
  if (Pressed(event, kFEButtonUp)) SelectorPrevious(mpList, false);
  if (Pressed(event, kFEButtonDown)) SelectorNext(mpList, false);
  if (mpList->mCurrent == before) return false;
  ShowRowTicker(false);
  return true;
}

// The family's frame: the pad event moves the highlight and confirms or goes back; the hints the
// screen asked for are kept and the list steps.
void FEMenuScreen::Update(FEPadRecord* event) {
  // BeforeEvent and AfterEvent run each frame, even without a pad event, so AfterEvent must accept
  // a null event. Confirm gets the row as it stands after the move, so down and confirm in one
  // frame confirm the new row.
  BeforeEvent();
  if (event && mpList) {
    OnPadEvent();
    MoveHighlight(event);
    if (Pressed(event, kFEButtonConfirm))
      Confirm(mpList->mCurrent);
    else if (Pressed(event, kFEButtonBack))
      Back();
  }
  AfterEvent(event);
  KeepFEHints();
  UpdateMenuWidget(mpList);
}

void FEMenuScreen::Back() { GoBackScreen(true); }

void FEMenuScreen::ShowRowTicker(bool restart) { SetFETicker(TickerText(mpList ? mpList->mCurrent : 0), restart); }

// Keeps the state of the controllers at the moment a game flow is chosen, in the message dialog's
// snapshot. Screens further on can compare against it, so it has to be taken as the flow starts.
void FEMenuScreen::SnapshotPlayers() { SnapshotControllers(gFEPadReader, &gFEMessageDialog.mSnapshot); }

// Main menu.
FEMainScreen::FEMainScreen() : FEMenuScreen({40, 0, 120, 130, 150, 270, kMainRows}) {}

int32_t FEMainScreen::Init() {
  const int32_t ok = FEMenuScreen::Init();
  // A demo build keeps only quick race and options. The rows stay visible, and Confirm answers the
  // disabled ones with the refusal sound.
  if (ok && FEDemoMode())
    for (int32_t row : {kMainSinglePlayer, kMainCards, kMainMultiplayer, kMainCredits})
      SetFERowEnabled(mpList, row, false);
  return ok;
}

int32_t FEMainScreen::TickerText(int32_t row) const {
  // Only the text changes below the full gold set count; the row itself can still be entered.
  if (row == kMainSinglePlayer && FEGoldSetCount() < kFEAllTeams) return kMainLockedTicker;
  return row >= 0 && row < 6 ? kMainTickers[row] : kFEBlankText;
}

void FEMainScreen::OnEnter() {
  if (!FEDemoMode()) gFENav.mIdleTimer = kFEIdleFrames;
  ShowFEHint(kFEHintCancel, false);
  ShowRowTicker(true);
  gFENav.mColourOverride = 0;
  ShowFEHint(kFEHintLeftRight, false);
  SetFEHint(kFEHintUpDown, kFETextMoveHint);
  ShowFEHint(kFEHintUpDown, true);
  ShowFEHint(kFEHintConfirm, true);
  gFEMovieController.Play(kMainMovie, 1);
  // The flag is used up in demo mode as well, although no check is started there.
  if (gFEMainMenuFirstEntry && !gFEJapaneseRegion) {
    gFEMainMenuFirstEntry = 0;
    if (!FEDemoMode()) BeginStartupCardCheck(gFEScreenSlots[kFEScreenAutosaveAPleasewait], mpRoot, nullptr);
  }
}

void FEMainScreen::BeforeEvent() {
  // Only demo mode disables rows in this menu, so only there does the confirm hint have to follow
  // the highlight.
  if (FEDemoMode()) ShowFEHint(kFEHintConfirm, FERowEnabled(mpList, mpList ? mpList->mCurrent : 0));
}

// The main menu is the root of every back path.
void FEMainScreen::OnPadEvent() {
  // The loop body is empty because each call drops one entry, until none is left. It runs before
  // Confirm in the frame, so the history is already empty when a row opens the next screen.
  while (PopScreenHistory()) {
  }
}

// Overrides the family's step back, so the back button does nothing here.
void FEMainScreen::Back() {}

void FEMainScreen::AfterEvent(const FEPadRecord* event) { StepFEIdleTimeout(event); }

void FEMainScreen::Confirm(int32_t row) {
  // Quick race and options do not look at this, which matches Init leaving those two rows enabled.
  const bool refused = !FERowEnabled(mpList, row);
  switch (row) {
    case kMainQuickRace:
      SnapshotPlayers();
      // Below the full gold set count the quick race menu would offer a single row, so it is
      // skipped and the game type it would have written is set here.
      if (FEGoldSetCount() < kFEAllTeams) {
        Set(kFEVarGameMode, kTypeQuickRace);
        Go(kFEScreenDriverSelect);
      } else {
        Go(kFEScreenQuickRace);
      }
      break;
    case kMainSinglePlayer:
      refused ? PlayFESound(kFESoundRefuse) : Go(kFEScreenSinglePlayer);
      break;
    case kMainCards:
      refused ? PlayFESound(kFESoundRefuse) : Go(kFEScreenSportsCards);
      break;
    case kMainMultiplayer:
      if (refused) {
        PlayFESound(kFESoundRefuse);
      } else {
        SnapshotPlayers();
        Go(kFEScreenMultiplayer);
      }
      break;
    case kMainOptions:
      Go(kFEScreenOptions);
      break;
    case kMainCredits:
      refused ? PlayFESound(kFESoundRefuse) : Go(kFEScreenCredits);
      break;
    default:
      break;
  }
}

void FEMainScreen::OnLeave() {
  const int32_t row = mpList ? mpList->mCurrent : 0;
  // The colour of the row just left carries over to the next screen; entering the main menu again
  // clears it.
  gFENav.mColourOverride = row >= 0 && row < 6 ? kMainRowColours[row] : 0;
  // Undoes the cancel hint hidden by OnEnter and the confirm hint that BeforeEvent may have
  // hidden.
  ShowFEHint(kFEHintCancel, true);
  ShowFEHint(kFEHintConfirm, true);
}

// Single player.
FESinglePlayerScreen::FESinglePlayerScreen() : FEMenuScreen({90, 0, 120, 137, 150, 238, kSingleRows}) {}

int32_t FESinglePlayerScreen::TickerText(int32_t row) const {
  return row >= 0 && row < 6 ? kSingleTickers[row] : kFEBlankText;
}

void FESinglePlayerScreen::OnEnter() {
  ShowRowTicker(true);
  const bool all = FEGoldSetCount() >= kFEAllTeams;
  // The last row needs the full gold set count. Blanking the text and shortening the list from 6
  // to 5 go together, and both are redone on each entry because the count can grow in between.
  mpList->SetItemText(5, all ? kSingleRows[5] : kFEBlankText);
  SelectorSetCount(mpList, all ? 6 : 5);
  ShowFEHint(kFEHintLeftRight, false);
}

void FESinglePlayerScreen::Confirm(int32_t row) {
  SnapshotPlayers();
  switch (row) {
    case 0:
      Set(kFEVarGameMode, kTypeChallenge);
      Go(kFEScreenChallengeSelectLevel);
      break;
    case 1:
      Set(kFEVarGameMode, kTypeSingleGP);
      // The event options screen sets this variable to 1 when a single GP is confirmed there.
      // Until then the row starts a new event.
      if (GetFEVariable(kFEVarSingleGPInProgress) != 0) {
        Go(kFEScreenChampionshipNewContinue);
      } else {
        Go(kFEScreenDriverSelect);
        Set(kVarSingleGPNew, 1);
      }
      break;
    case 2:
      // Rows 2 and 3 run against the numbering of their game types: row 2 writes 11 and row 3
      // writes 10.
      Set(kFEVarGameMode, kTypeFullGP);
      ChampionshipRow(kVarFullGPInProgress, {{kVarFullGPNew, 1}, {kVarFullGPBlock, 0}, {kVarFullGPStage, 0}});
      break;
    case 3:
      Set(kFEVarGameMode, kTypeCustomGP);
      ChampionshipRow(kVarCustomGPInProgress,
                      {{kVarCustomGPRound, 0}, {kVarCustomGPNew, 1}, {kVarCustomGPBlock, 0}, {kVarCustomGPStage, 0}});
      break;
    case 4:
      Set(kFEVarGameMode, kTypeTeamDual);
      Go(kFEScreenTeamDual);
      break;
    case 5:
      Set(kFEVarGameMode, kTypeDomination);
      ChampionshipRow(kVarDominationFlag,
                      {{kVarDominationNew, 1}, {kFEVarDominationInProgress, 0}, {kVarDominationStage, 0}});
      break;
    default:
      break;
  }
}

// Quick race.
FEQuickRaceScreen::FEQuickRaceScreen() : FEMenuScreen({296, 0, 120, 130, 150, 270, kQuickRows}) {}

int32_t FEQuickRaceScreen::TickerText(int32_t row) const {
  return row >= 0 && row < 3 ? kQuickTickers[row] : kFEBlankText;
}

void FEQuickRaceScreen::OnEnter() {
  const bool all = FEGoldSetCount() >= kFEAllTeams;
  mpList->SetItemText(1, all ? kQuickRows[1] : kFEBlankText);
  mpList->SetItemText(2, all ? kQuickRows[2] : kFEBlankText);
  // Without the full gold set count only the plain quick race remains; the other two rows are
  // blanked and left out of the count.
  SelectorSetCount(mpList, all ? 3 : 1);
  ShowRowTicker(true);
}

void FEQuickRaceScreen::Confirm(int32_t row) {
  SnapshotPlayers();
  switch (row) {
    case 0:
      Set(kFEVarGameMode, kTypeQuickRace);
      Go(kFEScreenDriverSelect);
      break;
    case 1:
      Set(kFEVarGameMode, kTypeOnslaught);
      Go(kFEScreenDriverSelect);
      break;
    case 2:
      if (!FERowEnabled(mpList, 2)) break;
      Set(kFEVarGameMode, kTypeQuickSeason);
      ChampionshipRow(kVarQuickSeasonInProgress,
                      {{kVarQuickSeasonNew, 1}, {kVarQuickSeasonBlock, 0}, {kVarQuickSeasonRound, 0}});
      break;
    default:
      break;
  }
}

// Multiplayer.
FEMultiplayerScreen::FEMultiplayerScreen() : FEMenuScreen({151, 0, 120, 130, 150, 270, kMultiRows}) {}

int32_t FEMultiplayerScreen::TickerText(int32_t row) const {
  if (row < 0 || row >= 4) return kFEBlankText;
  // Row 2, the time challenge, is the one row open with fewer than two controllers, so it keeps
  // its own text.
  if (row != 2 && gFENav.mLeading < kMultiplayerControllers) return kMultiNeedsPlayersTicker;
  return kMultiTickers[row];
}

void FEMultiplayerScreen::OnEnter() {
  ShowRowTicker(true);
  ShowFEHint(kFEHintLeftRight, false);
  SetFEHint(kFEHintUpDown, kFETextMoveHint);
  ShowFEHint(kFEHintUpDown, true);
}

void FEMultiplayerScreen::BeforeEvent() {
  const bool enough = gFENav.mLeading >= kMultiplayerControllers;
  // Checked each frame because controllers can come and go while the menu is open. Row 2 is left
  // out on purpose, as it has no such need.
  for (int32_t row : {0, 1, 3}) SetFERowEnabled(mpList, row, enough);
}

void FEMultiplayerScreen::Confirm(int32_t row) {
  // Update calls Confirm for disabled rows too, so the refusal has to happen here, before the
  // snapshot and the game type are written.
  if (row != 2 && gFENav.mLeading < kMultiplayerControllers) {
    PlayFESound(kFESoundRefuse);
    return;
  }
  SnapshotPlayers();
  switch (row) {
    case 0:
      Set(kFEVarGameMode, kTypeSplitScreen);
      Go(kFEScreenMultiplayerSplitScreenSetup);
      break;
    case 1:
      Set(kFEVarGameMode, kTypeTagTeam);
      Go(kFEScreenMultiplayerTagTeam);
      break;
    case 2:
      Set(kFEVarGameMode, kTypeTimeChallenge);
      Go(kFEScreenMultiplayerTimeChallenge);
      break;
    case 3:
      Set(kFEVarGameMode, kTypeMultiSeason);
      // The game type is already written at this point, so the new or continue question opens with
      // it in place.
      ChampionshipRow(kVarMultiSeasonInProgress,
                      {{kVarMultiSeasonNew, 1}, {kVarMultiSeasonRound, 0}, {kVarMultiSeasonStage, 0}});
      break;
    default:
      break;
  }
}

void FEMultiplayerScreen::AfterEvent(const FEPadRecord*) {
  ShowFEHint(kFEHintConfirm, FERowEnabled(mpList, mpList->mCurrent));
  // Set each frame, not only on a move: a second controller changes the text of the highlighted
  // row without the highlight moving. Passing false avoids asking for a restart each time.
  SetFETicker(TickerText(mpList->mCurrent), false);
}

// AfterEvent may have hidden the confirm hint for a disabled row, and the next screen should not
// inherit that.
void FEMultiplayerScreen::OnLeave() { ShowFEHint(kFEHintConfirm, true); }

FEScreen* CreateFEMainScreen() { return new FEMainScreen; }
FEScreen* CreateFESinglePlayerScreen() { return new FESinglePlayerScreen; }
FEScreen* CreateFEQuickRaceScreen() { return new FEQuickRaceScreen; }
FEScreen* CreateFEMultiplayerScreen() { return new FEMultiplayerScreen; }
