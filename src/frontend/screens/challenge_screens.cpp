/*
 * Lets the player pick a challenge level and discipline and read its description before the race
 * loads. Each choice goes into a frontend variable that the following screens read. The discipline
 * list saves the player's theme and previews the selected row's; its OnLeave hands both themes to
 * the description, whose OnEnter relies on them. Input on all three screens passes through
 * ChallengeEvent, which can send the player back to the single-player menu.
 */
#include "frontend/screens/challenge_screens.h"

#include "frontend/fe_element.h"
#include "frontend/fe_font.h"
#include "frontend/fe_pad.h"
#include "frontend/fe_picture_names.h"
#include "frontend/fe_variables.h"
#include "frontend/fe_widgets.h"
#include "frontend/screens/screen_kit.h"

namespace {

constexpr int32_t kChallengeStyle = 0;
constexpr int32_t kListX = 120;

// The list order is not the discipline order: row 0 is discipline 10, row 3 is 6 and row 4 is 7. A
// row has to be converted before it indexes kBodies or a result variable.
struct DisciplineRow {
  int32_t mText, mDiscipline;
};
constexpr DisciplineRow kRows[kFEChallengeRows] = {{313, 10}, {314, 9},  {315, 8}, {318, 6}, {317, 7},
                                                   {319, 5},  {320, 4},  {321, 3}, {322, 2}, {323, 1},
                                                   {324, 0},  {325, 11}, {326, 12}};

// Body texts by discipline: level 0 and level 1 of each of the three bodies.
constexpr int32_t kBodies[kFEChallengeRows][3][2] = {
    {{426, 427}, {428, 605}, {429, 606}}, {{422, 423}, {424, 424}, {425, 425}}, {{416, 417}, {418, 420}, {419, 421}},
    {{412, 413}, {414, 414}, {415, 415}}, {{408, 409}, {410, 410}, {411, 411}}, {{402, 403}, {404, 406}, {405, 407}},
    {{398, 399}, {400, 400}, {401, 401}}, {{394, 395}, {396, 396}, {397, 397}}, {{388, 389}, {390, 390}, {392, 392}},
    {{382, 383}, {384, 384}, {386, 386}}, {{378, 379}, {380, 380}, {381, 381}}, {{434, 435}, {436, 437}, {438, 439}},
    {{440, 441}, {442, 443}, {444, 445}},
};
constexpr int32_t kHeadings[3] = {696, 376, 377};
constexpr const char* kMedalPictures[3] = {"New/awd_bronze", "New/awd_silver", "New/awd_gold"};

// The low 11 bits are dropped: a value of 22528 gives 11, the count that opens the last two rows.
int32_t GoldSetCount() { return GetFEVariable(kFEVarGoldSets) >> 11; }
int32_t ShownRows() { return GoldSetCount() >= kFEChallengeTeamRows ? kFEChallengeRows : kFEChallengeTeamRows; }

// Every challenge screen serves the first controller; a dismissed controller dialog returns to the
// single-player menu, with the player's own theme put back first when one is given.
FEPadRecord* ChallengeEvent(FEPadRecord* event, const int32_t* playerTheme) {
  bool dismissed = false;
  event = FECheckedPlayerEvent(event, 0, &dismissed);
  if (!dismissed) return event;
  // Both copies are set because the description's OnLeave writes gFENav.mTheme into the variable.
  // With the variable alone set, the discipline's theme would overwrite it on the way out.
  if (playerTheme) {
    SetFEVariable(kFEVarTeamTheme, *playerTheme);
    gFENav.mTheme = *playerTheme;
  }
  FEScreen* singlePlayer = FEScreenIn(kFEScreenSinglePlayer);
  // Drops the history down to the single-player menu, or all of it if the menu is not there.
  // Pushing the menu afterwards makes it the screen to go back to in both cases.
  while (FEScreen* s = PopScreenHistory())
    if (s == singlePlayer) break;
  PushScreenHistory(singlePlayer);
  GoBackScreen(true);
  // Null makes the caller skip its input for this frame.
  return nullptr;
}

}  // namespace

// A row outside the list gives row 0's discipline, 10.
int32_t FEChallengeDisciplineOfRow(int32_t row) {
  return row >= 0 && row < kFEChallengeRows ? kRows[row].mDiscipline : kRows[0].mDiscipline;
}

// Disciplines 11 and 12 have no theme of their own and share 11.
int32_t FEChallengeThemeOfRow(int32_t row) {
  const int32_t d = FEChallengeDisciplineOfRow(row);
  return d < kFEChallengeTeamRows ? d : kFEChallengeNoTeamTheme;
}

// Any level other than 0 counts as 1. Discipline 10 at level 0 gives 378, 380 and 381.
void FEChallengeBodies(int32_t discipline, int32_t level, int32_t out[3]) {
  if (discipline < 0 || discipline >= kFEChallengeRows) discipline = 10;
  const int32_t l = level ? 1 : 0;
  for (int i = 0; i < 3; ++i) out[i] = kBodies[discipline][i][l];
}

// Level.
int32_t FEChallengeSelectLevelScreen::Init() {
  BeginScreen(this, 330, kChallengeStyle);
  static constexpr int32_t kLevels[] = {327, 328, -1};
  mpList = CreateScreenList(mpRoot, kListX, 130, 270, kLevels);
  return mpRoot && mpList;
}

void FEChallengeSelectLevelScreen::OnEnter() {
  RestartHelpTicker(mpList && mpList->mCurrent == 1 ? 370 : 369);
  ShowHint(kFEHintLeftRight, false, true);
}

// The list still gets its widget update when ChallengeEvent returns null; only the input is
// skipped.
void FEChallengeSelectLevelScreen::Update(FEPadRecord* event) {
  KeepHintHidden(kFEHintLeftRight);
  if (!mpList) return;
  event = ChallengeEvent(event, nullptr);
  if (event) {
    if (MoveSelectorUpDown(mpList, event)) {
      SetHelpTickerText(mpList->mCurrent == 1 ? 370 : 369);
    } else if (Pressed(event, kFEButtonBack)) {
      GoBackScreen(true);
    } else if (Pressed(event, kFEButtonConfirm)) {
      // The list index, 0 or 1, is the level itself, and ShowMedals adds it to a variable number.
      SetFEVariable(kFEVarChallengeLevel, mpList->mCurrent);
      GotoScreen(FEScreenIn(kFEScreenChallengeSelect), true);
    }
  }
  UpdateMenuWidget(mpList);
}

// Discipline.
int32_t FEChallengeSelectScreen::Init() {
  BeginScreen(this, 329, kChallengeStyle);
  if (!mpRoot) return 0;
  FEElement* background = mpRoot->mpFirstChild;
  mpGoldBar = CreateRotatedImageElement(background, fe_pictures::kCardGoldBar, 59, 396, 24, 15, 12, 7, 180, 0, -1);
  mpCardArt = CreateImageElement(mpGoldBar, fe_pictures::kCardArt, 0, 120, 117, 300, 0, -1);
  SendElementMessage(mpGoldBar, FEMSG_SETSIZE, 24, 170);
  int32_t ids[kFEChallengeRows + 1];
  for (int i = 0; i < kFEChallengeRows; ++i) ids[i] = kRows[i].mText;
  ids[kFEChallengeRows] = -1;
  mpList = CreateScreenList(mpRoot, kListX, 137, 238, ids);
  bool ok = mpGoldBar && mpCardArt && mpList;
  for (auto& row : mpMedals)
    for (int j = 0; j < 3; ++j) {
      row[j] = CreateRotatedImageElement(mpGoldBar, kMedalPictures[j], 0, 0, 33, 18, 16, 9, 0, 0, -1);
      ok = ok && row[j];
    }
  mHandedOn = 0;
  return ok;
}

void FEChallengeSelectScreen::OnEnter() {
  if (!mpList) return;
  const bool all = GoldSetCount() >= kFEChallengeTeamRows;
  mpList->SetItemText(11, all ? kRows[11].mText : kFEBlankText);
  mpList->SetItemText(12, all ? kRows[12].mText : kFEBlankText);
  SelectorSetCount(mpList, all ? kFEChallengeRows : kFEChallengeTeamRows);
  // Back from the description, the variable holds the discipline's theme, so the saved one is
  // written back; on a fresh entry the current theme is saved instead. With player theme 3 and row
  // 0, OnLeave sets the variable to 10 and this line returns it to 3.
  if (mHandedOn)
    SetFEVariable(kFEVarTeamTheme, mSavedTheme);
  else
    mSavedTheme = gFENav.mTheme;
  gFENav.mTheme = FEChallengeThemeOfRow(mpList->mCurrent);
  mCardFade = 0;
  ShowHint(kFEHintLeftRight, false, true);
  // Only horizontal positions and the card's width follow the screen's scale; the heights and the
  // bar's size are fixed.
  const int32_t d = gFENav.mWideScreen ? 10 : 0;
  const float s = gFENav.mHorizontalScale;
  SendElementMessage(mpCardArt, FEMSG_SETPOS, d, 120);
  SendElementMessage(mpCardArt, FEMSG_SETSIZE, static_cast<int32_t>(117.0f * s), 300);
  SendElementMessage(mpGoldBar, FEMSG_SETPOS, d + static_cast<int32_t>(59.0f * s), 396);
  SendElementMessage(mpGoldBar, FEMSG_SETSIZE, 24, 170);
}

// Only a move to the description counts as handing on. For another screen the player's theme is
// put back at once, and the next entry saves it afresh.
void FEChallengeSelectScreen::OnLeave() {
  FEChallengeDescScreen* desc = dynamic_cast<FEChallengeDescScreen*>(FEScreenIn(kFEScreenChallengeDesc));
  if (desc && gFENav.mpNext == desc) {
    desc->mDisciplineTheme = gFENav.mTheme;
    desc->mSavedTheme = mSavedTheme;
    SetFEVariable(kFEVarTeamTheme, gFENav.mTheme);
    mHandedOn = 1;
  } else {
    gFENav.mTheme = mSavedTheme;
    mHandedOn = 0;
  }
}

// Runs after UpdateMenuWidget, because the medals copy the position and alpha of the list's items
// and have to match them in the same frame.
void FEChallengeSelectScreen::ShowMedals() {
  const int32_t level = GetFEVariable(kFEVarChallengeLevel);
  const int32_t rows = ShownRows();
  for (int32_t r = 0; r < kFEChallengeRows; ++r) {
    const auto x = static_cast<int32_t>(mpList->SendCommand(r, FEMSG_GETX, 0, 0));
    const auto y = static_cast<int32_t>(mpList->SendCommand(r, FEMSG_GETY, 0, 0));
    const auto alpha = static_cast<int32_t>(mpList->SendCommand(r, FEMSG_GETALPHA, 0, 0));
    // Row 3 at level 1 reads variable 123 + 2 x 6 + 1 = 136. A row beyond those shown gives -1,
    // which matches no medal, so all three get alpha 0.
    const int32_t m = r < rows ? GetFEVariable(kFEVarChallengeResults + 2 * kRows[r].mDiscipline + level) : -1;
    for (int32_t j = 0; j < 3; ++j) {
      if (m == j) SendElementMessage(mpMedals[r][j], FEMSG_SETPOS, x - 14, y + 13);
      SendElementMessage(mpMedals[r][j], FEMSG_SETALPHA, m == j ? alpha : 0);
    }
  }
}

void FEChallengeSelectScreen::Update(FEPadRecord* event) {
  KeepHintHidden(kFEHintLeftRight);
  if (!mpList) return;
  event = ChallengeEvent(event, nullptr);
  if (event) {
    if (MoveSelectorUpDown(mpList, event)) {
      gFENav.mTheme = FEChallengeThemeOfRow(mpList->mCurrent);
    } else if (Pressed(event, kFEButtonBack)) {
      GoBackScreen(true);
    } else if (Pressed(event, kFEButtonConfirm)) {
      SetFEVariable(kFEVarChallengeDiscipline, FEChallengeDisciplineOfRow(mpList->mCurrent));
      GotoScreen(FEScreenIn(kFEScreenChallengeDesc), true);
    }
  }
  UpdateMenuWidget(mpList);
  ShowMedals();
  // The card art and gold bar fade in only on the two rows that share theme 11, and fade out again
  // on the others.
  mCardFade = StepTowards(mCardFade, gFENav.mTheme == kFEChallengeNoTeamTheme ? kFEAlphaFull : 0, 8);
  SendElementMessage(mpCardArt, FEMSG_SETALPHA, mCardFade);
  SendElementMessage(mpGoldBar, FEMSG_SETALPHA, mCardFade);
}

// Description.
int32_t FEChallengeDescScreen::Init() {
  BeginScreen(this, 150, kChallengeStyle);
  if (!mpRoot) return 0;
  FEElement* background = mpRoot->mpFirstChild;
  FEFont* headingFont = FEFontIn(kFEFontTitleSlot);
  FEFont* bodyFont = FEFontIn(gFEJapaneseRegion ? 1 : 2);
  static constexpr int32_t kFirstBodies[3] = {378, 380, 381};
  bool ok = true;
  for (int i = 0; i < 3; ++i) {
    mpHeadings[i] =
        CreateClippedTextBox(background, 140, 105, 140, 74, 440, 425, kHeadings[i], headingFont, kFEFlagClipRect, -1);
    mpBodies[i] =
        CreateClippedTextBox(background, 156, 105, 140, 74, 440, 425, kFirstBodies[i], bodyFont, kFEFlagClipRect, -1);
    SendElementMessage(mpBodies[i], FEMSG_SETCOLOUR, 0x7C7C7C);
    ok = ok && mpHeadings[i] && mpBodies[i];
  }
  return ok;
}

// Stacks the heading and body pairs downwards from y 105 plus the scroll. A body's text and
// position must be set before its bottom is read, because the next heading starts there plus the
// gap; a line height of 20 gives a gap of 30.
void FEChallengeDescScreen::LayOut() {
  int32_t bodies[3];
  FEChallengeBodies(GetFEVariable(kFEVarChallengeDiscipline), GetFEVariable(kFEVarChallengeLevel), bodies);
  const int32_t h = FEFontLineHeight(FEFontIn(kFEFontTitleSlot));
  const int32_t gap = 3 * h / 2;
  int32_t y = 105 + mScroll;
  for (int i = 0; i < 3; ++i) {
    SendElementMessage(mpBodies[i], FEMSG_SETTEXT, bodies[i]);
    SendElementMessage(mpHeadings[i], FEMSG_SETPOS, 140, y);
    SendElementMessage(mpBodies[i], FEMSG_SETPOS, 156, y + h);
    y = static_cast<int32_t>(SendElementMessage(mpBodies[i], FEMSG_GETBOTTOM)) + gap;
  }
  const auto bottom = static_cast<int32_t>(SendElementMessage(mpBodies[2], FEMSG_GETBOTTOM));
  mAtBottom = bottom <= kBottomLimit;
  // Can be true only at scroll 0. Otherwise a long text scrolled to its end would count as
  // fitting, and scrolling back up would be switched off.
  mFits = mScroll == 0 && bottom <= kBottomLimit;
}

// Uses the two themes stored by the discipline list's OnLeave. The scroll is reset before LayOut
// so that mFits describes the unscrolled text, and mFits then decides whether the up/down hint is
// hidden or shows text 693.
void FEChallengeDescScreen::OnEnter() {
  SetFEVariable(kFEVarTeamTheme, mSavedTheme);
  mScroll = 0;
  LayOut();
  if (mFits)
    ShowHint(kFEHintUpDown, false, true);
  else
    SetHintText(kFEHintUpDown, 693, true);
  gFENav.mTheme = mDisciplineTheme;
}

// On the way to the loading screen the variable keeps the player's theme. Another exit leaves
// gFENav.mTheme in it, which the discipline list's OnEnter replaces with the saved one.
void FEChallengeDescScreen::OnLeave() {
  SetHintText(kFEHintUpDown, kFETextUpDown, true);
  ShowHint(kFEHintUpDown, true, true);
  if (gFENav.mpNext != FEScreenIn(kFEScreenLoading)) SetFEVariable(kFEVarTeamTheme, gFENav.mTheme);
  gFENav.mTheme = mSavedTheme;
}

void FEChallengeDescScreen::Update(FEPadRecord* event) {
  if (mFits) KeepHintHidden(kFEHintUpDown);
  event = ChallengeEvent(event, &mSavedTheme);
  if (!event) return;
  if (Pressed(event, kFEButtonBack)) {
    GoBackScreen(true);
  } else if (Pressed(event, kFEButtonConfirm)) {
    GotoScreen(FEScreenIn(kFEScreenLoading), true);
  } else if (!mFits) {
    // Scrolling follows the held buttons, so it repeats every frame while held.
    if (event->mHeld & kFEButtonUp) {
      // The scroll is 0 at the top and negative further down, so moving up is clamped at 0.
      mScroll = mScroll + 4 > 0 ? 0 : mScroll + 4;
      LayOut();
    } else if ((event->mHeld & kFEButtonDown) && !mAtBottom) {
      // mAtBottom comes from the last LayOut, so the text can stop up to 3 pixels past the limit:
      // a bottom of 377 goes to 373 and then to 369, where scrolling ends.
      mScroll -= 4;
      LayOut();
    }
  }
}
