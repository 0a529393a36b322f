/*
 * Two menu widgets act as one table: the label list takes the input and holds the cursor, while
 * the value list is moved to the same row each frame. OnEnter copies the game type's variables
 * into mValue as indexes into the value lists, Update steps those indexes, and confirm writes them
 * back and picks the next screen. Race length decides whether two other rows can be used, so a
 * change to it has to go through ApplyAvailability.
 */
#include "frontend/screens/fe_event_options_screen.h"

#include <initializer_list>

#include "frontend/fe_element.h"
#include "frontend/fe_font.h"
#include "frontend/fe_pad.h"
#include "frontend/fe_sound.h"
#include "frontend/fe_variables.h"
#include "frontend/fe_widgets.h"
#include "frontend/screens/fe_controller_check.h"
#include "frontend/screens/fe_screen_common.h"

namespace {

constexpr int32_t kTitle = 113, kStyle = 0;
constexpr int kListFontSlot = 4;
constexpr int32_t kLabelsX = 120, kValuesX = 342, kListY = 137, kListW = 150, kListH = 238;
constexpr int32_t kValuesReachX = 100;
constexpr int32_t kChangeHint = 620, kAcceptHint = 574;
constexpr int32_t kTeamDualTeamVariable = 271, kTeamDualLongTeams = 5;
enum Row : int32_t { kRaceLength = 3, kFuelUse = 6, kTyreWear = 7, kTimeOfDay = 12, kGrid2001 = 13 };
constexpr int32_t kShortLengths = 2;
constexpr int32_t kFuelTicker = 697, kTyreTicker = 698, kDualLengthTicker = 699, kDualGridTicker = 700;

// Game types (FE variable 1).
constexpr int32_t kSingleGP = 9, kCustomGP = 10, kFullGP = 11, kTeamDual = 13, kDomination = 14;

// mOffset places the row inside a game type's variable block, and the order there differs from the
// order on screen. mValues holds text ids; the variable stores the position in that list, not the
// id.
struct OptionRow {
  int32_t mLabel, mOffset;
  int32_t mValues[6];  // ends with -1
};
// Row order must match the Row enum, which indexes this table. The two rows that need unlocking
// must stay last, because they are hidden by shortening the list from 14 to 12.
constexpr OptionRow kRows[kFEEventOptionRows] = {
    {575, 5, {587, 588, -1}},       {576, 4, {7, 589, 6, -1}},
    {577, 0, {590, 591, 592, -1}},  {578, 1, {593, 594, 595, 596, 597, -1}},
    {612, 2, {7, 6, -1}},           {579, 3, {598, 599, 600, -1}},
    {580, 7, {7, 6, -1}},           {581, 6, {7, 6, -1}},
    {582, 9, {7, 6, -1}},           {583, 8, {7, 6, -1}},
    {701, 14, {7, 6, -1}},          {584, 12, {7, 6, -1}},
    {585, 11, {601, 602, 603, -1}}, {586, 13, {7, 6, -1}},
};

// The selectors' first items: the labels (both lists start with them).
int32_t gLabelIds[kFEEventOptionRows + 1];

bool Pressed(const FEPadRecord* e, uint16_t button) { return e && (e->mPressed & button); }

}  // namespace

// Offsets reach 14, so a block spans 15 numbers: the team dual block is 256 to 270, and 271 right
// after it already holds the team. A new offset above 14 would run into such neighbours.
int32_t FEEventOptionsScreen::BlockBaseFor(int32_t gameType) {
  switch (gameType) {
    case kCustomGP:
      return 204;
    case kFullGP:
      return 222;
    case kTeamDual:
      return 256;
    case kDomination:
      return 286;
    default:
      return 167;
  }
}

// Adds the row's offset to the base: row 3 in the custom block is 204 + 1 = 205. A row outside the
// table gives -1.
int32_t FEEventOptionsScreen::RowVariable(int32_t blockBase, int32_t row) {
  return row >= 0 && row < kFEEventOptionRows ? blockBase + kRows[row].mOffset : -1;
}

// Counts up to the -1 end mark, so every list in kRows needs one; race length gives 5.
int32_t FEEventOptionsScreen::ValueCount(int32_t row) {
  if (row < 0 || row >= kFEEventOptionRows) return 0;
  int32_t n = 0;
  while (kRows[row].mValues[n] != -1) ++n;
  return n;
}

bool FEEventOptionsScreen::TeamDual() const { return GetFEVariable(kFEVarGameMode) == kTeamDual; }

int32_t FEEventOptionsScreen::Init() {
  mTitle = kTitle;
  mStyle = kStyle;
  // Both widgets are built from this label list. RefreshValueTexts replaces the texts of the value
  // widget when the screen is entered.
  for (int i = 0; i < kFEEventOptionRows; ++i) gLabelIds[i] = kRows[i].mLabel;
  gLabelIds[kFEEventOptionRows] = -1;
  mpRoot = CreateFEScreenRoot();
  mpPanel = mpRoot ? CreateFEScreenPanel(mpRoot) : nullptr;
  FEFont* font = gFEFonts[kListFontSlot];
  mpLabels = mpRoot ? CreateMenuWidget(mpRoot, kLabelsX, kListY, kListW, kListH, gLabelIds, font) : nullptr;
  mpValues = mpRoot ? CreateMenuWidget(mpRoot, kValuesX, kListY, kListW, kListH, gLabelIds, font) : nullptr;
  if (mpLabels) mpLabels->mBarShown = 0;
  if (mpValues) {
    mpValues->mArrowsEnabled = 0;
    mpValues->mLeftPadding = kValuesX - kValuesReachX;
    for (int32_t r = 0; r < kFEEventOptionRows; ++r) mpValues->SetItemToggle(r, 1);
  }
  return mpRoot && mpPanel && mpLabels && mpValues;
}

void FEEventOptionsScreen::Shutdown() {
  // The lists were created under the root, so they go before it.
  DestroyMenuWidget(mpLabels);
  DestroyMenuWidget(mpValues);
  mpLabels = mpValues = nullptr;
  DestroyFEScreenRoot(mpRoot);
  mpPanel = nullptr;
}

// Both lists must change together: Update reads the enabled state from the labels alone and relies
// on the values matching.
void FEEventOptionsScreen::SetRowEnabled(int32_t row, bool enabled) {
  SetFERowEnabled(mpLabels, row, enabled);
  SetFERowEnabled(mpValues, row, enabled);
}

void FEEventOptionsScreen::RefreshValueTexts() {
  for (int32_t r = 0; r < kFEEventOptionRows; ++r) {
    // Hidden rows only get a blank text. Their mValue stays as it was read, and confirm writes it
    // back unchanged.
    if (r >= mRowCount) {
      mpValues->SetItemText(r, kFEBlankText);
      continue;
    }
    const int32_t n = ValueCount(r);
    int32_t& v = mValue[r];
    // A stored value outside the list would index past the row's texts. It becomes 0 in mValue
    // itself, so confirm also stores the corrected value.
    if (v < 0 || v >= n) v = 0;
    mpValues->SetItemText(r, kRows[r].mValues[v]);
  }
}

// The two shortest race lengths leave no room for fuel use and tyre wear.
void FEEventOptionsScreen::ApplyAvailability() {
  // Lengths 0 and 1 count as short. Both dependent rows are then forced to 0, and returning to a
  // longer race enables them again without bringing the earlier choices back.
  const bool shortRace = mValue[kRaceLength] < kShortLengths;
  if (shortRace) {
    mValue[kFuelUse] = mValue[kTyreWear] = 0;
    RefreshValueTexts();
  }
  SetRowEnabled(kFuelUse, !shortRace);
  SetRowEnabled(kTyreWear, !shortRace);
}

void FEEventOptionsScreen::ShowRowTicker() {
  StopFETicker();
  const int32_t row = mpLabels ? mpLabels->mCurrent : 0;
  const bool shortRace = mValue[kRaceLength] < kShortLengths;
  // The conditions name different rows, so at most one text applies; with none the ticker stays
  // stopped.
  int32_t text = -1;
  if (row == kFuelUse && shortRace) text = kFuelTicker;
  if (row == kTyreWear && shortRace) text = kTyreTicker;
  if (TeamDual() && row == kRaceLength) text = kDualLengthTicker;
  if (TeamDual() && row == kGrid2001) text = kDualGridTicker;
  if (text >= 0) SetFETicker(text, true);
}

void FEEventOptionsScreen::OnEnter() {
  mBlockBase = BlockBaseFor(GetFEVariable(kFEVarGameMode));
  const bool all = FEGoldSetCount() >= kFEAllTeams;
  mRowCount = all ? kFEEventOptionRows : kFEEventOptionBaseRows;
  for (int32_t r = 0; r < kFEEventOptionRows; ++r) mValue[r] = GetFEVariable(RowVariable(mBlockBase, r));
  if (TeamDual()) {
    const int32_t team = GetFEVariable(kTeamDualTeamVariable);
    // Teams 0 to 5 get length 1 and the others 0. Both are short, so ApplyAvailability locks fuel
    // use and tyre wear here too.
    mValue[kRaceLength] = team >= 0 && team <= kTeamDualLongTeams ? 1 : 0;
  }
  // Needs mRowCount and mValue filled in, and must run before ApplyAvailability: a stored length
  // of 7 is first corrected to 0 and only then counts as short.
  RefreshValueTexts();
  if (TeamDual()) {
    SetRowEnabled(kRaceLength, false);
    SetRowEnabled(kGrid2001, false);
  }
  ApplyAvailability();
  // Set on each entry, as the gold set count may have changed since these labels were last
  // blanked.
  for (int32_t r : {kTimeOfDay, kGrid2001}) mpLabels->SetItemText(r, all ? kRows[r].mLabel : kFEBlankText);
  SelectorSetCount(mpLabels, mRowCount);
  SelectorSetCount(mpValues, mRowCount);
  SelectorSetCurrent(mpLabels, 0);
  SelectorSetCurrent(mpValues, 0);
  SetFEHint(kFEHintLeftRight, kChangeHint);
  ShowFEHint(kFEHintLeftRight, true);
  SetFEHint(kFEHintUpDown, kFETextMoveHint);
  SetFEHint(kFEHintConfirm, kAcceptHint);
  ShowRowTicker();
}

void FEEventOptionsScreen::OnLeave() {
  // The team dual locks live in the widgets and OnEnter never lifts them, so without this they
  // would carry over to the next game type.
  for (int32_t r = 0; r < kFEEventOptionRows; ++r) SetRowEnabled(r, true);
  ShowFEHint(kFEHintLeftRight, false);
  SetFEHint(kFEHintConfirm, kFETextSelect);
}

void FEEventOptionsScreen::Update(FEPadRecord* event) {
  // The first controller must stay; once the dialog about it is dismissed the flow starts over
  // from the single-player menu. Checked while the screen stands still.
  if (gFENav.mState == FETransition::kIdle) {
    event = FEKeptEvent(event, 0, [] { FEUnwindTo(kFEScreenSinglePlayer); });
  }
  if (event && mpLabels && mpValues) {
    const int32_t before = mpLabels->mCurrent;
    if (Pressed(event, kFEButtonUp)) SelectorPrevious(mpLabels, false);
    if (Pressed(event, kFEButtonDown)) SelectorNext(mpLabels, false);
    if (mpLabels->mCurrent != before) ShowRowTicker();
    // Read after the up and down handling, so left or right in the same frame acts on the new row.
    const int32_t row = mpLabels->mCurrent;
    if (FERowEnabled(mpLabels, row)) {
      int32_t step = 0;
      if (Pressed(event, kFEButtonLeft)) step = -1;
      if (Pressed(event, kFEButtonRight)) step = 1;
      if (step != 0) {
        const int32_t n = ValueCount(row);
        int32_t& v = mValue[row];
        v += step;
        // Wraps at both ends: with 5 values, left from 0 gives 4 and right from 4 gives 0.
        if (v < 0) v = n - 1;
        if (v >= n) v = 0;
        PlayFESound(kFESoundValue);
        RefreshValueTexts();
        if (row == kRaceLength) {
          ApplyAvailability();
          ShowRowTicker();
        }
      }
    }
    if (Pressed(event, kFEButtonBack)) {
      GoBackScreen(true);
    } else if (Pressed(event, kFEButtonConfirm)) {
      // The whole block is stored before the switch, including locked and hidden rows. Back is
      // tested first, so pressing both buttons stores nothing.
      for (int32_t r = 0; r < kFEEventOptionRows; ++r) SetFEVariable(RowVariable(mBlockBase, r), mValue[r]);
      const int32_t type = GetFEVariable(kFEVarGameMode);
      if (type == kSingleGP) {
        SetFEVariable(kFEVarSingleGPInProgress, 1);
        GotoScreen(FEScreenIn(kFEScreenLoading), true);
      } else if (type == kTeamDual) {
        GotoScreen(FEScreenIn(kFEScreenLoading), true);
      } else {
        GotoScreen(FEScreenIn(kFEScreenRaceReview), true);
      }
    }
  }
  if (mpLabels && mpValues) {
    const int32_t row = mpLabels->mCurrent;
    // The value list handles no input of its own; this keeps its cursor on the label row.
    SelectorSetCurrent(mpValues, row);
    const bool enabled = FERowEnabled(mpLabels, row);
    mpValues->SetItemToggle(row, enabled ? 1 : 0);
    ShowFEHint(kFEHintLeftRight, enabled);
  }
  KeepFEHints();
  UpdateMenuWidget(mpLabels);
  UpdateMenuWidget(mpValues);
}

FEScreen* CreateFEEventOptionsScreen() { return new FEEventOptionsScreen; }
