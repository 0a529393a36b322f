/*
 * Fills and shows two championship tables, drivers and teams, from lists held in FE variables.
 * Entering a table picks the variable block for the current game type, stores its base indices in
 * the shared base class and calls the table's own BuildRows, which sets the title and fills the
 * rows. The driver table then scrolls through one offset that PlaceRows turns into row positions
 * and fades on each update, while the team table stays still. Init must have created the rows
 * before a table is entered. Leaving puts back the theme and hints changed on entry.
 */
#include "frontend/screens/standings_screens.h"

#include <initializer_list>

#include "frontend/fe_element.h"
#include "frontend/fe_pad.h"
#include "frontend/fe_variables.h"
#include "frontend/fe_widgets.h"

namespace {

constexpr int32_t kDriverTitle = 542, kTeamTitle = 546, kPointsText = 545;
constexpr int32_t kRoundsParam = 20, kPointsParam = 15;
constexpr int32_t kDriverRowY = 120, kTeamRowY = 105, kRowStep = 26, kNameX = 150, kPointsX = 350;
// The limits match the scroll range: the first driver row at scroll 20 sits at 120 + 20 = 140, and
// the last at scroll -292 sits at 120 + 26 * 21 - 292 = 374, so both ends can be read at full
// alpha. A change to the row step, first row or row count has to be carried through to these.
constexpr int32_t kFadeTop = 140, kFadeBottom = 374, kScrollStep = 4;
constexpr int32_t kStandingsUpDownText = 621;
constexpr int32_t kTitleRight = 480;
constexpr int32_t kSeatsPerTeam = kFERosterSeats / kFETeamCount;

// Indexed by team. The text ids do not run in team order, so they cannot be computed from the
// index.
constexpr int32_t kTeamNames[kFETeamCount] = {265, 266, 267, 272, 270, 269, 273, 268, 271, 274, 276};
// Indexed by seat, with a team's two drivers side by side; the theme lookup in EnterTable relies
// on the same pairing.
constexpr const char* kPortraits[kFERosterSeats] = {
    "New/Drivers/Ferrari1",  "New/Drivers/Ferrari2",  "New/Drivers/Mclaren1",  "New/Drivers/Mclaren2",
    "New/Drivers/Williams1", "New/Drivers/Williams2", "New/Drivers/Sauber1",   "New/Drivers/Sauber2",
    "New/Drivers/Jordan1",   "New/Drivers/Jordan2",   "New/Drivers/Bar1",      "New/Drivers/Bar2",
    "New/Drivers/Jaguar1",   "New/Drivers/Jaguar2",   "New/Drivers/Benetton1", "New/Drivers/Benetton2",
    "New/Drivers/Arrows1",   "New/Drivers/Arrows2",   "New/Drivers/Minardi1",  "New/Drivers/Minardi2",
    "New/Drivers/Toyota1",   "New/Drivers/Toyota2"};

struct BlockRow {
  int32_t mType;
  FEStandingsBlock mBlock;
};
// The lists are spaced 24 variables apart for drivers and 12 for teams, but the rounds variable
// has no fixed distance from them (47 is 1 before 48, 889 is 19 before 908), so it is listed on
// its own.
constexpr BlockRow kBlocks[] = {
    {kFEModeQuickRaceSeason, {48, 72, 96, 108, 47}},
    {kFEModeCustomGP, {908, 932, 956, 968, 889}},
    {kFEModeDomination, {1112, 1136, 1160, 1172, 1093}},
    {kFEModeMultiplayerSeason, {360, 384, 408, 420, 358}},
};
constexpr FEStandingsBlock kOtherBlock = {1000, 1024, 1048, 1060, 981};

// The title's round number (1 before any round was counted), right-aligned again.
void ShowTitle(int32_t title, int32_t rounds) {
  FEElement* t = gFEFurniture.mpTitle;
  FEMsg(t, FEMSG_SETTEXT, title);
  FEMsg(t, FEMSG_SETTEXTPARAM, kRoundsParam, rounds == 0 ? 1 : rounds);
  // Aligned only after the text and its number are set, as the width depends on both; the x that
  // results is then kept in mTitleRest.
  FEMsg(t, FEMSG_ALIGNRIGHT, 0, kTitleRight);
  gFENav.mTitleRest = static_cast<int32_t>(FEMsg(t, FEMSG_GETX));
}

// An index outside the teams leaves the current theme alone.
void SetTheme(int32_t team) {
  if (team >= 0 && team < kFETeamCount) gFENav.mTheme = team;
}

// Alpha falls in a straight line to zero over one row step outside the limits. At y = 127 the fade
// is 13/26, so half alpha; at 114 or less the row is invisible. The clamp keeps rows further out
// from going negative.
int32_t RowAlpha(int32_t y) {
  if (y < kFadeTop) {
    const int32_t fade = (kFadeTop - y) * kFEAlphaFull / kRowStep;
    return kFEAlphaFull - (fade < kFEAlphaFull ? fade : kFEAlphaFull);
  }
  if (y > kFadeBottom) {
    const int32_t fade = (y - kFadeBottom) * kFEAlphaFull / kRowStep;
    return kFEAlphaFull - (fade < kFEAlphaFull ? fade : kFEAlphaFull);
  }
  return kFEAlphaFull;
}

// Every row detached, then for each place of the page its name and points, attached again to the
// panel. A name outside the roster leaves the row's text as it was.
void FillTable(FEElement* panel, FEElement* const* names, FEElement* const* points, int count, int32_t page,
               int32_t positions, int32_t pointsVar, int32_t (*nameText)(int32_t)) {
  for (int i = 0; i < count; ++i) {
    DetachElement(names[i]);
    DetachElement(points[i]);
  }
  for (int i = 0; i < count; ++i) {
    // k is the place counted from 0 across pages. On page 0 with the quick race season block, i =
    // 3 takes the name from variable 48 + 3 = 51 and the points from 72 + 3 = 75.
    const int32_t k = page * count + i;
    const int32_t text = nameText(GetFEVariable(positions + k));
    if (text >= 0) FEMsg(names[i], FEMSG_SETTEXT, text);
    FEMsg(points[i], FEMSG_SETTEXTPARAM, kPointsParam, GetFEVariable(pointsVar + k));
    AttachElement(panel, names[i], 0);
    AttachElement(panel, points[i], 0);
  }
}

// Every row starts with the same firstName text until FillTable sets the real one. Creation
// carries on after a failure, and the result is false if any element is missing.
bool MakeRows(FEElement* panel, FEElement** names, FEElement** points, int count, int32_t firstName, int32_t y0) {
  bool ok = true;
  for (int i = 0; i < count; ++i) {
    names[i] = CreateTextElement(panel, kNameX, y0 + kRowStep * i, firstName, FEFontIn(kFEFontText), 0, -1);
    points[i] = CreateTextElement(panel, kPointsX, y0 + kRowStep * i, kPointsText, FEFontIn(kFEFontText), 0, -1);
    ok = ok && names[i] && points[i];
  }
  return ok;
}

int32_t LastController() { return FEGameType() == kFEModeMultiplayerSeason ? 1 : 0; }

}  // namespace

FEStandingsBlock FEStandingsBlockFor(int32_t gameType) {
  for (const BlockRow& r : kBlocks)
    if (r.mType == gameType) return r.mBlock;
  return kOtherBlock;
}

// Seats 0 to 19 map to 548 to 567, but the last two jump to 570 and 571, so the ids are not one
// run.
int32_t FEDriverNameText(int32_t seat) {
  if (seat >= 0 && seat < 20) return 548 + seat;
  if (seat == 20) return 570;
  if (seat == 21) return 571;
  return -1;
}

int32_t FETeamNameText(int32_t team) { return team >= 0 && team < kFETeamCount ? kTeamNames[team] : -1; }

const char* FEDriverPortraitName(int32_t seat) { return seat >= 0 && seat < kFERosterSeats ? kPortraits[seat] : ""; }

// Both tables.
bool FEStandingsScreen::InitTable(int32_t title) {
  const bool ok = FEMakeRootAndPanel(this, &mpPanel);
  mTitle = title;
  mStyle = 0;
  return ok;
}

void FEStandingsScreen::EnterTable(int32_t positions, int32_t points, int32_t rounds, int32_t seatsPerTeam) {
  mBlockPositions = positions;
  mBlockPoints = points;
  mBlockRounds = rounds;
  mPage = 0;
  // BuildRows reads the block fields and mPage, so they are set before this call.
  BuildRows();
  mSavedTheme = gFENav.mTheme;
  // The old theme is saved first because this overwrites it. A leader in seat 5 with two seats to
  // a team gives 5 / 2 = team 2.
  SetTheme(GetFEVariable(mBlockPositions) / seatsPerTeam);
}

void FEStandingsScreen::OnLeave() {
  for (FEHintIndex h : {kFEHintLeftRight, kFEHintUpDown, kFEHintConfirm}) FEShowHint(h, true);
  gFENav.mTheme = mSavedTheme;
}

// Drivers.
int32_t FEDriverStandingsScreen::Init() {
  bool ok = InitTable(kDriverTitle);
  for (int s = 0; s < kFERosterSeats; ++s) {
    mpBars[s] = CreateImageElement(mpPanel, "New/BlueBar", 0, 75, 512, 44, 0, -1);
    ok = ok && mpBars[s];
  }
  for (int s = 0; s < kFERosterSeats; ++s) {
    // Every portrait hangs from bar 0, whose own alpha is 0 unless seat 0 leads; that does not
    // hide them, as children are drawn whatever their parent's alpha.
    mpPortraits[s] = CreateImageElement(mpBars[0], FEDriverPortraitName(s), 0, 75, 512, 64, 0, -1);
    ok = ok && mpPortraits[s];
  }
  // MakeRows stands before ok so that the rows are created even when an image failed.
  return MakeRows(mpPanel, mpName, mpPoints, kFERosterSeats, FEDriverNameText(0), kDriverRowY) && ok;
}

void FEDriverStandingsScreen::OnEnter() {
  const FEStandingsBlock b = FEStandingsBlockFor(FEGameType());
  EnterTable(b.mDriverPositions, b.mDriverPoints, b.mRounds, kSeatsPerTeam);
  FEShowHint(kFEHintConfirm, false);
  FEShowHint(kFEHintLeftRight, false);
  FEHintText(kFEHintUpDown, kStandingsUpDownText);
  FEShowHint(kFEHintUpDown, true);
  // Each visit starts at the top, and PlaceRows applies that at once instead of leaving the rows
  // at the last visit's scroll until the first Update.
  mScroll = kFEStandingsScrollTop;
  PlaceRows();
}

void FEDriverStandingsScreen::BuildRows() {
  mTitle = kDriverTitle + mPage;
  ShowTitle(mTitle, mPage == 0 ? GetFEVariable(mBlockRounds) : 0);
  FillTable(mpPanel, mpName, mpPoints, kFERosterSeats, mPage, mBlockPositions, mBlockPoints, FEDriverNameText);
  // Hiding everything first removes an earlier leader's picture and bar. A leader outside the
  // roster leaves none showing.
  for (int s = 0; s < kFERosterSeats; ++s) {
    FESetAlpha(mpPortraits[s], 0);
    FESetAlpha(mpBars[s], 0);
  }
  const int32_t leader = GetFEVariable(mBlockPositions);
  if (leader >= 0 && leader < kFERosterSeats) {
    FESetAlpha(mpPortraits[leader], kFEAlphaFull);
    FESetAlpha(mpBars[leader], kFEAlphaFull);
  }
}

// Positions are worked out afresh from mScroll. At scroll -60, row 5 is at 120 + 130 - 60 = 190
// with full alpha, while row 2 is at 112 and has faded out.
void FEDriverStandingsScreen::PlaceRows() {
  for (int i = 0; i < kFERosterSeats; ++i) {
    const int32_t y = kDriverRowY + kRowStep * i + mScroll;
    const int32_t alpha = RowAlpha(y);
    FESetPos(mpName[i], kNameX, y);
    FESetPos(mpPoints[i], kPointsX, y);
    FESetAlpha(mpName[i], alpha);
    FESetAlpha(mpPoints[i], alpha);
  }
}

void FEDriverStandingsScreen::Update(FEPadRecord* event) {
  event = FEKeptEvent(event, LastController(), FEUnwindToChampionshipMenu);
  const uint16_t held = event ? event->mHeld : 0;
  // Tests held buttons, so the table moves on every update while one is down. Down lowers mScroll
  // and so moves the rows up; going from 20 to -292 takes 312 / 4 = 78 updates.
  if (held & kFEButtonDown)
    mScroll = mScroll - kScrollStep < kFEStandingsScrollBottom ? kFEStandingsScrollBottom : mScroll - kScrollStep;
  if (held & kFEButtonUp)
    mScroll = mScroll + kScrollStep > kFEStandingsScrollTop ? kFEStandingsScrollTop : mScroll + kScrollStep;
  if (event && (event->mPressed & kFEButtonBack)) GoBackScreen(true);
  PlaceRows();
}

void FEDriverStandingsScreen::OnLeave() {
  // The base class only shows the hints again, so the text replaced on entry has to be put back
  // here.
  FEHintText(kFEHintUpDown, kFEUpDownHintText);
  FEStandingsScreen::OnLeave();
}

// Teams.
int32_t FEConstructorStandingsScreen::Init() {
  const bool ok = InitTable(kTeamTitle);
  return MakeRows(mpPanel, mpName, mpPoints, kFETeamCount, FETeamNameText(0), kTeamRowY) && ok;
}

void FEConstructorStandingsScreen::OnEnter() {
  const FEStandingsBlock b = FEStandingsBlockFor(FEGameType());
  EnterTable(b.mTeamPositions, b.mTeamPoints, b.mRounds, 1);
  // All eleven rows fit, the last at 105 + 26 * 10 = 365, so there is nothing to scroll. The base
  // OnLeave shows these hints again.
  for (FEHintIndex h : {kFEHintConfirm, kFEHintLeftRight, kFEHintUpDown}) FEShowHint(h, false);
}

void FEConstructorStandingsScreen::BuildRows() {
  mTitle = kTeamTitle + mPage;
  ShowTitle(mTitle, GetFEVariable(mBlockRounds));
  FillTable(mpPanel, mpName, mpPoints, kFETeamCount, mPage, mBlockPositions, mBlockPoints, FETeamNameText);
}

void FEConstructorStandingsScreen::Update(FEPadRecord* event) {
  event = FEKeptEvent(event, LastController(), FEUnwindToChampionshipMenu);
  if (event && (event->mPressed & kFEButtonBack)) GoBackScreen(true);
}
