/*
 * Lets the players set counts, grid mode and race length with the pad before a multiplayer race.
 * Each screen builds its lists in Init, loads the stored FE variables into members in OnEnter and
 * edits those members in Update, one pad event a frame. Only a confirm writes them back, so
 * leaving with back keeps the old settings. The three set-ups then go to the driver selection,
 * while the length screen goes to loading. In the set-ups the values list owns the highlight and
 * the labels list copies it.
 */
#include "frontend/screens/multiplayer_setup_screens.h"
#include "core/game_limits.h"

#include "frontend/fe_element.h"
#include "frontend/fe_message_dialog.h"
#include "frontend/fe_pad.h"
#include "frontend/fe_sound.h"
#include "frontend/fe_variables.h"
#include "frontend/fe_widgets.h"
#include "frontend/screens/race_setup_flow.h"

namespace {

constexpr int32_t kValueParam = 15;
constexpr int32_t kCountText = 164, kGridPlayersText = 165, kGridFullText = 166;
constexpr int32_t kGridPlayersTicker = 158, kGridFullTicker = 161;
constexpr int32_t kPlayersRow = 0, kGridRow = 1;
constexpr int32_t kSplitMinPlayers = 2;
constexpr int32_t kTimeChallengeMaxPlayers = kCarCount;
constexpr int32_t kTeamMaxPlayers = 4, kTagTeamMinPlayers = 3;
constexpr int32_t kValuesX = 330;

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
// One step of a count that wraps between lo and hi.
int32_t Wrap(int32_t v, int32_t step, int32_t lo, int32_t hi) {
  // Wraps to the far end whatever the overshoot: between 2 and 4, a step up from 4 gives 2 and a
  // step down from 2 gives 4. With lo equal to hi the value stays put.
  v += step;
  return v > hi ? lo : (v < lo ? hi : v);
}
int32_t Connected() { return gFENav.mLeading; }

// The check of the set-ups: a dismissed dialog goes back.
FEPadRecord* KeptEvent(FEPadRecord* event, int32_t last) {
  // The caller must go on with the returned event, not the one it passed in, so that a failed
  // controller check also takes the pad input away from the screen.
  return FEKeptEvent(event, last, [] { GoBackScreen(true); });
}

}  // namespace

void FEMultiplayerSetupBase::Shutdown() {
  DestroyMenuWidget(mpLabels);
  DestroyMenuWidget(mpValues);
  // Cleared so that the null tests in ShowValue, StepLists and the Update methods hold once the
  // lists are gone.
  mpLabels = mpValues = nullptr;
}

// Reads mHeading, so a screen that wants a heading must set it before this call. The result is
// false if the root, panel, either list or a wanted heading could not be made.
bool FEMultiplayerSetupBase::MakeLists(const int32_t* labels, const int32_t* values) {
  const bool ok = FEMakeRootAndPanel(this, &mpPanel);
  FEElement* under = mpPanel;
  if (mHeading >= 0) {
    mpHeading = CreateTextElement(mpPanel, 0, 116, mHeading, FEFontIn(kFEFontList), 0, -1);
    FEMsg(mpHeading, FEMSG_CENTREX, 0, kFEScreenWidth);
    // The lists become children of the heading when there is one, which ties them to it in the
    // element tree.
    under = mpHeading;
  }
  mpLabels = CreateMenuWidget(under, 120, 130, 150, 270, labels, FEFontIn(kFEFontList));
  mpValues = CreateMenuWidget(under, kValuesX, 130, 100, 270, values, FEFontIn(kFEFontList));
  // Only the values list shows a bar; the labels list just follows its current row.
  if (mpLabels) mpLabels->mBarShown = 0;
  if (mpValues) {
    mpValues->mLeftPadding = kValuesX - 100;
    // Each value row starts as a toggle. The split-screen set-up then switches this per row and
    // per frame as the choices open and close.
    for (int32_t row = 0; row < mpValues->mCount; ++row) mpValues->SetItemToggle(row, 1);
  }
  mStyle = 0;
  return ok && mpLabels && mpValues && (mHeading < 0 || mpHeading);
}

void FEMultiplayerSetupBase::ShowValue(int32_t row, int32_t text, int32_t value) {
  if (!mpValues) return;
  mpValues->SetItemText(row, text);
  // The number goes to the row, not to the text id, so two rows can share one text and show
  // different counts, as the tag team's do.
  mpValues->SendCommand(row, FEMSG_SETTEXTPARAM, kValueParam, value);
}

void FEMultiplayerSetupBase::StepLists() {
  // Copied before either list is stepped, so label and value highlight the same row within the
  // frame.
  if (mpLabels && mpValues) SelectorSetCurrent(mpLabels, mpValues->mCurrent);
  UpdateMenuWidget(mpLabels);
  UpdateMenuWidget(mpValues);
}

// Split screen.
int32_t FEMultiplayerSplitScreenSetup::Init() {
  const int32_t labels[] = {156, 157, -1};
  const int32_t values[] = {kCountText, kGridPlayersText, -1};
  mTitle = 163;
  return MakeLists(labels, values);
}

void FEMultiplayerSplitScreenSetup::ShowGridMode() {
  if (mpValues) mpValues->SetItemText(kGridRow, mGridMode ? kGridFullText : kGridPlayersText);
}

// Only the grid row has a ticker text, and it depends on the mode, so this must run after a change
// of row or of mGridMode.
void FEMultiplayerSplitScreenSetup::TickerForRow() {
  if (mpValues && mpValues->mCurrent == kGridRow)
    FEStartTicker(mGridMode ? kGridFullTicker : kGridPlayersTicker);
  else
    FEStopTicker();
}

void FEMultiplayerSplitScreenSetup::OnEnter() {
  // The variable holds the players above the minimum: a stored 0 means 2 players and a stored 2
  // means 4. The confirm in Update subtracts the same 2.
  mPlayers = GetFEVariable(kFEVarSplitScreenPlayers) + kSplitMinPlayers;
  mGridMode = GetFEVariable(kFEVarSplitScreenGrid) ? 1 : 0;
  ShowGridMode();
  TickerForRow();
  FEHintText(kFEHintLeftRight, kFELeftRightHintText);
  FEHintText(kFEHintUpDown, kFEUpDownHintText);
  FEShowHint(kFEHintLeftRight, true);
  FEShowHint(kFEHintUpDown, true);
}

void FEMultiplayerSplitScreenSetup::Update(FEPadRecord* event) {
  event = KeptEvent(event, 1);
  const int32_t connected = Connected();
  // Repeated each frame because controllers can come and go while the screen is open. The upper
  // bound is at least 2, so with one controller connected the range is 2 to 2 rather than upside
  // down.
  mPlayers = Clamp(mPlayers, kSplitMinPlayers, connected > kSplitMinPlayers ? connected : kSplitMinPlayers);
  // The second grid mode exists for two players only, so a third player puts the mode back to 0
  // and refreshes its text.
  if (mPlayers > kSplitMinPlayers && mGridMode) {
    mGridMode = 0;
    ShowGridMode();
  }
  if (mpValues) {
    // A row is a toggle only while left and right can change it: the player count needs a third
    // controller, the grid needs exactly two players.
    mpValues->SetItemToggle(kPlayersRow, connected > kSplitMinPlayers);
    mpValues->SetItemToggle(kGridRow, mPlayers < 3);
  }
  const uint16_t pressed = event ? event->mPressed : 0;
  if (pressed & (kFEButtonUp | kFEButtonDown)) {
    if (pressed & kFEButtonUp) SelectorPrevious(mpValues, false);
    if (pressed & kFEButtonDown) SelectorNext(mpValues, false);
    TickerForRow();
  }
  if (pressed & kFEButtonBack) GoBackScreen(true);
  // Read after the up and down handling, so a left or right in the same event acts on the newly
  // highlighted row.
  const int32_t row = mpValues ? mpValues->mCurrent : 0;
  if (pressed & kFEButtonConfirm) {
    SetFEVariable(kFEVarSplitScreenPlayers, mPlayers - kSplitMinPlayers);
    SetFEVariable(kFEVarSplitScreenGrid, mGridMode);
    SnapshotControllers(&gFEMessageDialog);
    GotoScreen(FEScreenIn(kFEScreenDriverSelect), true);
  }
  const int32_t step = (pressed & kFEButtonRight) ? 1 : ((pressed & kFEButtonLeft) ? -1 : 0);
  if (step && row == kPlayersRow) {
    const int32_t top = connected > kSplitMinPlayers ? connected : kSplitMinPlayers;
    mPlayers = Wrap(mPlayers, step, kSplitMinPlayers, top);
    // With two controllers the count wraps from 2 to 2, so there is no change to sound.
    if (connected > kSplitMinPlayers) PlayFESound(kFEValueSound);
  } else if (step && row == kGridRow && mPlayers == kSplitMinPlayers) {
    mGridMode = mGridMode ? 0 : 1;
    TickerForRow();
    PlayFESound(kFEValueSound);
    ShowGridMode();
  }
  // With two players the grid row can be changed at any time and the players row only with more
  // than two controllers. With three or more players the grid is locked and only the players row
  // takes left and right.
  if (mPlayers < 3)
    FEShowHint(kFEHintLeftRight, row == kGridRow || connected > kSplitMinPlayers);
  else
    FEShowHint(kFEHintLeftRight, row == kPlayersRow);
  ShowValue(kPlayersRow, kCountText, mPlayers);
  if (mpValues)
    mpValues->SendCommand(kGridRow, mPlayers == kSplitMinPlayers ? FEMSG_CLEARFLAGS : FEMSG_SETFLAGS, kFERowDisabled,
                          0);
  StepLists();
}

// Time challenge.
int32_t FEMultiplayerTimeChallengeScreen::Init() {
  const int32_t labels[] = {156, -1};
  const int32_t values[] = {kCountText, -1};
  mTitle = 153;
  return MakeLists(labels, values);
}

void FEMultiplayerTimeChallengeScreen::OnEnter() {
  const int32_t stored = GetFEVariable(kFEVarTimeChallengePlayers);
  // A variable still at 0 starts the screen at one player, and a larger value is held to
  // kCarCount.
  mPlayers = stored > 0 ? Clamp(stored, 1, kTimeChallengeMaxPlayers) : 1;
  ShowValue(0, kCountText, mPlayers);
  FEHintText(kFEHintLeftRight, kFELeftRightHintText);
  FEShowHint(kFEHintLeftRight, true);
  FEShowHint(kFEHintUpDown, false);
}

void FEMultiplayerTimeChallengeScreen::Update(FEPadRecord* event) {
  event = KeptEvent(event, 0);
  const uint16_t pressed = event ? event->mPressed : 0;
  if (pressed & kFEButtonBack) GoBackScreen(true);
  if (pressed & kFEButtonConfirm) {
    SetFEVariable(kFEVarTimeChallengePlayers, mPlayers);
    GotoScreen(FEScreenIn(kFEScreenDriverSelect), true);
  }
  const int32_t step = (pressed & kFEButtonRight) ? 1 : ((pressed & kFEButtonLeft) ? -1 : 0);
  if (step) {
    // The range is 1 to kCarCount whatever the number of connected controllers, unlike split
    // screen, because the players take turns.
    mPlayers = Wrap(mPlayers, step, 1, kTimeChallengeMaxPlayers);
    PlayFESound(kFEValueSound);
    ShowValue(0, kCountText, mPlayers);
  }
  StepLists();
}

// Tag team.
int32_t FEMultiplayerTagTeamScreen::Init() {
  const int32_t labels[] = {173, 175, -1};
  const int32_t values[] = {kCountText, kCountText, -1};
  mTitle = 154;
  mHeading = 174;
  return MakeLists(labels, values);
}

void FEMultiplayerTagTeamScreen::OnEnter() {
  // Team sizes are stored as they are, without an offset, so an unset 0 becomes 1 through the
  // clamp.
  mTeam1Players = Clamp(GetFEVariable(kFEVarTagTeamFirstPlayers), 1, kTeamMaxPlayers);
  mTeam2Players = Clamp(GetFEVariable(kFEVarTagTeamSecondPlayers), 1, kTeamMaxPlayers);
  ShowValue(0, kCountText, mTeam1Players);
  ShowValue(1, kCountText, mTeam2Players);
  FEHintText(kFEHintLeftRight, kFELeftRightHintText);
  FEShowHint(kFEHintLeftRight, true);
  FEHintText(kFEHintUpDown, kFEUpDownHintText);
}

void FEMultiplayerTagTeamScreen::Update(FEPadRecord* event) {
  event = KeptEvent(event, 1);
  // One player against one is refused and 1 + 2 is the smallest race allowed. The confirm hint and
  // the confirm button both use this value, so they agree within a frame.
  const bool enough = mTeam1Players + mTeam2Players >= kTagTeamMinPlayers;
  FEShowHint(kFEHintConfirm, enough);
  const uint16_t pressed = event ? event->mPressed : 0;
  if (pressed & kFEButtonUp) SelectorPrevious(mpValues, false);
  if (pressed & kFEButtonDown) SelectorNext(mpValues, false);
  if (pressed & kFEButtonBack) GoBackScreen(true);
  const int32_t row = mpValues ? mpValues->mCurrent : 0;
  const int32_t step = (pressed & kFEButtonRight) ? 1 : ((pressed & kFEButtonLeft) ? -1 : 0);
  if (step) {
    // A reference, so the step below writes straight into the chosen team's member.
    int32_t& count = row == 0 ? mTeam1Players : mTeam2Players;
    count = Wrap(count, step, 1, kTeamMaxPlayers);
    PlayFESound(kFEValueSound);
    ShowValue(row, kCountText, count);
  }
  if ((pressed & kFEButtonConfirm) && enough) {
    SetFEVariable(kFEVarTagTeamFirstPlayers, mTeam1Players);
    SetFEVariable(kFEVarTagTeamSecondPlayers, mTeam2Players);
    GotoScreen(FEScreenIn(kFEScreenDriverSelect), true);
  }
  StepLists();
}

// Race length.
int32_t FEMultiplayerSplitScreenLap::Init() {
  const bool ok = FEMakeRootAndPanel(this, &mpPanel);
  const int32_t rows[] = {168, 169, 170, 171, 172, -1};
  mpList = CreateMenuWidget(mpPanel, 120, 130, 150, 270, rows, FEFontIn(kFEFontList));
  mTitle = 167;
  mStyle = 0;
  return ok && mpList;
}

void FEMultiplayerSplitScreenLap::Shutdown() {
  DestroyMenuWidget(mpList);
  mpList = nullptr;
}

// OnEnter reads and the confirm writes through this one choice, so each mode keeps its own length.
int32_t FEMultiplayerSplitScreenLap::LengthVariable() const {
  return FEGameType() == kFEModeTagTeam ? kFEVarTagTeamLength : kFEVarSplitScreenLength;
}

void FEMultiplayerSplitScreenLap::OnEnter() {
  // The stored length is simply the row index, so reordering the rows in Init would change what a
  // stored value means.
  SelectorSetCurrent(mpList, GetFEVariable(LengthVariable()));
  // Taken once on entry, as the base for the controller check in Update.
  mPlayers = FEPickedDriverCount();
  FEShowHint(kFEHintLeftRight, false);
  FEHintText(kFEHintUpDown, kFEUpDownHintText);
  FEShowHint(kFEHintUpDown, true);
}

void FEMultiplayerSplitScreenLap::Update(FEPadRecord* event) {
  const FEControllerCheck check = FECheckControllers(mPlayers - 1);
  // Any result but kKept drops the input, so the race can't be started while a controller is
  // missing or its dialog is up.
  if (check != FEControllerCheck::kKept) event = nullptr;
  // The argument is 1 when fewer than two controllers are left, otherwise 0.
  if (check == FEControllerCheck::kDismissed) FEUnwindPastDriverSelect(Connected() < 2 ? 1 : 0);
  const uint16_t pressed = event ? event->mPressed : 0;
  if (pressed & kFEButtonUp) SelectorPrevious(mpList, false);
  if (pressed & kFEButtonDown) SelectorNext(mpList, false);
  if (pressed & kFEButtonBack) GoBackScreen(true);
  if ((pressed & kFEButtonConfirm) && mpList) {
    SetFEVariable(LengthVariable(), mpList->mCurrent);
    GotoScreen(FEScreenIn(kFEScreenLoading), true);
  }
  UpdateMenuWidget(mpList);
}
