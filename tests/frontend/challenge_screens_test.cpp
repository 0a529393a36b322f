// The challenge screens: level, discipline with its medals and card art, the description and its
// scrolling, the team theme handed along the flow and back, and the controller dialog's way out.
#include <gtest/gtest.h>

#include "frontend/fe_element.h"
#include "frontend/fe_message_dialog.h"
#include "frontend/fe_variables.h"
#include "frontend/fe_widgets.h"
#include "frontend/screens/challenge_screens.h"
#include "tests/frontend/menu_screen_harness.h"

namespace {

using namespace fetest;

// Drives the challenge flow with scripted pads, from the single-player menu through the level,
// discipline and description screens to loading. The fixture starts with no results and a known
// player theme, and the tests then walk the flow with Confirm and Back and read the screens'
// state, the frontend variables and the navigation theme. Results are kept per discipline and
// level, while rows show the disciplines in another order, so row numbers and discipline numbers
// must not be mixed up. The last test needs no screens and checks only the choice of body texts.
constexpr int32_t kPlayerTheme = 2;

class ChallengeScreens : public MenuScreenHarness {
 protected:
  ChallengeScreens()
      : MenuScreenHarness({kFEScreenChallengeSelectLevel, kFEScreenChallengeSelect, kFEScreenChallengeDesc}) {}
  void SetUp() override {
    MenuScreenHarness::SetUp();
    // Results lie two to a discipline, one for each level: discipline 10 at level 0 is at offset 2
    // * 10 + 0 = 20. The value -1 means never run, so no medal shows unless a test sets one.
    for (int d = 0; d < kFEChallengeRows; ++d)
      for (int l = 0; l < 2; ++l) SetFEVariable(kFEVarChallengeResults + 2 * d + l, -1);
    SetFEVariable(kFEVarTeamTheme, kPlayerTheme);
  }
  FEChallengeSelectLevelScreen* Level() {
    return static_cast<FEChallengeSelectLevelScreen*>(Slot(kFEScreenChallengeSelectLevel));
  }
  FEChallengeSelectScreen* Select() { return static_cast<FEChallengeSelectScreen*>(Slot(kFEScreenChallengeSelect)); }
  FEChallengeDescScreen* Desc() { return static_cast<FEChallengeDescScreen*>(Slot(kFEScreenChallengeDesc)); }
  // The single-player menu, then the level screen, as the mode menu leads there.
  void EnterFlow() {
    Enter(kFEScreenSinglePlayer);
    // The dialog takes its record of the controllers here. The controller test sets its pad types
    // before this call and pulls one afterwards, which the dialog then reports.
    SnapshotControllers(&gFEMessageDialog);
    Enter(kFEScreenChallengeSelectLevel);
  }
  void Confirm() {
    // The extra frames let the screen switch finish, since Current() is checked right after this
    // helper returns.
    Press(kPadCross);
    Frames(kSwitchFrames);
  }
  void Back() {
    Press(kPadTriangle);
    Frames(kSwitchFrames);
  }
  int32_t Alpha(FEElement* e) { return static_cast<int32_t>(SendElementMessage(e, FEMSG_GETALPHA)); }
};

TEST_F(ChallengeScreens, TheLevelAndTheDisciplineOfTheRowGoIntoTheirVariables) {
  EnterFlow();
  Press(kPadDown);
  EXPECT_EQ(gFEWidgets.mpTicker->mWantedText, 370);
  Confirm();
  EXPECT_EQ(GetFEVariable(kFEVarChallengeLevel), 1);
  ASSERT_EQ(Current(), Select());
  // The rows mostly count down from discipline 10, so row 0 is 10 and row 10 is 0, but rows 3 and
  // 4 trade places: 6 and 7 instead of 7 and 6.
  const struct {
    int mRow;
    int32_t mDiscipline;
  } cases[] = {{3, 6}, {4, 7}, {0, 10}, {10, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mRow);
    Select()->mpList->mCurrent = c.mRow;
    Confirm();
    EXPECT_EQ(GetFEVariable(kFEVarChallengeDiscipline), c.mDiscipline);
    ASSERT_EQ(Current(), Desc());
    Back();
  }
}

TEST_F(ChallengeScreens, TheLastTwoDisciplinesNeedEveryGoldSet) {
  EnterFlow();
  Confirm();
  EXPECT_EQ(Select()->mpList->mCount, 11);
  // Twelve presses on eleven rows must stop at row 10; a list that wrapped would end on row 1.
  for (int i = 0; i < 12; ++i) Press(kPadDown);
  EXPECT_EQ(Select()->mpList->mCurrent, 10);
  Back();
  // The variable changes while the level screen shows, so the next Confirm enters the discipline
  // screen afresh and its list is built with 13 rows.
  SetFEVariable(kFEVarGoldSets, 11 << 11);
  Confirm();
  EXPECT_EQ(Select()->mpList->mCount, 13);
  EXPECT_TRUE(Shows("ENDURANCE"));
}

TEST_F(ChallengeScreens, EachRowShowsTheMedalWonAtTheChosenLevelAndNoneOtherwise) {
  SetFEVariable(kFEVarChallengeResults + 2 * 10 + 0, 2);  // row 0: gold
  SetFEVariable(kFEVarChallengeResults + 2 * 9 + 0, 0);   // row 1: bronze
  SetFEVariable(kFEVarChallengeResults + 2 * 8 + 0, 3);   // row 2: no medal
  SetFEVariable(kFEVarChallengeResults + 2 * 8 + 1, 1);   // row 2 at the other level
  EnterFlow();
  Confirm();
  Frames(2);
  FEChallengeSelectScreen* s = Select();
  // The medal is placed relative to its row and shares the row's alpha, so it has to follow
  // wherever the list puts that row.
  const auto rowX = static_cast<int32_t>(s->mpList->SendCommand(0, FEMSG_GETX, 0, 0));
  const auto rowY = static_cast<int32_t>(s->mpList->SendCommand(0, FEMSG_GETY, 0, 0));
  EXPECT_EQ(SendElementMessage(s->mpMedals[0][2], FEMSG_GETX), rowX - 14);
  EXPECT_EQ(SendElementMessage(s->mpMedals[0][2], FEMSG_GETY), rowY + 13);
  EXPECT_EQ(Alpha(s->mpMedals[0][2]), static_cast<int32_t>(s->mpList->SendCommand(0, FEMSG_GETALPHA, 0, 0)));
  EXPECT_GT(Alpha(s->mpMedals[0][2]), 0);
  EXPECT_EQ(Alpha(s->mpMedals[0][0]), 0);
  EXPECT_GT(Alpha(s->mpMedals[1][0]), 0);
  // The second index is the medal, 0 for bronze up to 2 for gold. Row 2 would light medal 1 if the
  // screen read the result of the other level.
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(Alpha(s->mpMedals[2][j]), 0) << j;
    EXPECT_EQ(Alpha(s->mpMedals[3][j]), 0) << j;  // never run
  }
}

TEST_F(ChallengeScreens, TheCardArtFadesInOnTheLastRowsAndOutAgain) {
  SetFEVariable(kFEVarGoldSets, 11 << 11);
  EnterFlow();
  Confirm();
  for (int i = 0; i < 11; ++i) Press(kPadDown);
  ASSERT_EQ(Select()->mpList->mCurrent, 11);
  EXPECT_EQ(gFENav.mTheme, kFEChallengeNoTeamTheme);
  // The key presses have already run some frames of the fade, so the step is measured from the
  // present value. At 8 a frame, 128 takes 16 frames, and the 20 that follow also prove that it
  // stops there.
  const int32_t before = Select()->mCardFade;
  Frames(1);
  EXPECT_EQ(Select()->mCardFade, before + 8);
  Frames(20);
  EXPECT_EQ(Select()->mCardFade, 128);
  EXPECT_EQ(Alpha(Select()->mpCardArt), 128);
  Press(kPadUp);
  EXPECT_EQ(gFENav.mTheme, 0);
  Frames(20);
  EXPECT_EQ(Select()->mCardFade, 0);
  EXPECT_EQ(Alpha(Select()->mpGoldBar), 0);
}

TEST_F(ChallengeScreens, AShortDescriptionFitsAndIgnoresScrolling) {
  EnterFlow();
  Confirm();
  Confirm();
  ASSERT_EQ(Current(), Desc());
  EXPECT_EQ(Desc()->mFits, 1);
  EXPECT_EQ(gFEWidgets.mpHints[kFEHintUpDown]->mVisible, 0);
  EXPECT_TRUE(Shows("GOAL"));
  // Writing the buttons directly keeps Down held for all ten frames, because scrolling works on a
  // held button.
  ScriptedPads::sButtons[0] = kPadDown;
  Frames(10);
  ScriptedPads::sButtons[0] = 0;
  EXPECT_EQ(Desc()->mScroll, 0);
}

TEST_F(ChallengeScreens, ALongDescriptionScrollsWhileHeldBetweenItsStartAndItsEnd) {
  SetFEVariable(kFEVarGoldSets, 11 << 11);
  EnterFlow();
  Confirm();
  Select()->mpList->mCurrent = 12;
  Confirm();
  ASSERT_EQ(Current(), Desc());
  ASSERT_EQ(GetFEVariable(kFEVarChallengeDiscipline), 12);
  EXPECT_EQ(Desc()->mFits, 0);
  EXPECT_EQ(gFEWidgets.mpHints[kFEHintUpDown]->mWantedText, 693);
  ScriptedPads::sButtons[0] = kPadUp;
  Frames(5);
  EXPECT_EQ(Desc()->mScroll, 0);
  ScriptedPads::sButtons[0] = kPadDown;
  Frames(5);
  EXPECT_EQ(Desc()->mScroll, -20);
  // At 4 units a frame this is far more than the text needs, so the scroll must stop by itself.
  // The last body then ends less than one step above the limit, and three frames of Up give back 3
  // * 4 = 12.
  Frames(500);
  ScriptedPads::sButtons[0] = 0;
  EXPECT_EQ(Desc()->mAtBottom, 1);
  const auto bottom = static_cast<int32_t>(SendElementMessage(Desc()->mpBodies[2], FEMSG_GETBOTTOM));
  EXPECT_LE(bottom, FEChallengeDescScreen::kBottomLimit);
  EXPECT_GT(bottom, FEChallengeDescScreen::kBottomLimit - 4);
  const int32_t lowest = Desc()->mScroll;
  ScriptedPads::sButtons[0] = kPadUp;
  Frames(3);
  ScriptedPads::sButtons[0] = 0;
  EXPECT_EQ(Desc()->mScroll, lowest + 12);
}

TEST_F(ChallengeScreens, TheThemeFollowsTheDisciplineAndThePlayersOwnComesBack) {
  EnterFlow();
  EXPECT_EQ(gFENav.mTheme, kPlayerTheme);
  Confirm();
  EXPECT_EQ(gFENav.mTheme, 10);  // row 0
  Press(kPadDown);
  EXPECT_EQ(gFENav.mTheme, 9);
  Confirm();
  ASSERT_EQ(Current(), Desc());
  EXPECT_EQ(gFENav.mTheme, 9);
  // Only the navigation theme takes the discipline's value; the variable must still hold the
  // player's own, which the level screen shows again.
  EXPECT_EQ(GetFEVariable(kFEVarTeamTheme), kPlayerTheme);
  Back();
  ASSERT_EQ(Current(), Select());
  EXPECT_EQ(gFENav.mTheme, 9);
  EXPECT_EQ(GetFEVariable(kFEVarTeamTheme), kPlayerTheme);
  Back();
  ASSERT_EQ(Current(), Level());
  EXPECT_EQ(gFENav.mTheme, kPlayerTheme);
  EXPECT_EQ(GetFEVariable(kFEVarTeamTheme), kPlayerTheme);
}

TEST_F(ChallengeScreens, StartingTheRaceKeepsThePlayersThemeInItsVariable) {
  EnterFlow();
  Confirm();
  Confirm();
  Confirm();
  EXPECT_EQ(Current(), Slot(kFEScreenLoading));
  EXPECT_EQ(GetFEVariable(kFEVarTeamTheme), kPlayerTheme);
  EXPECT_EQ(gFENav.mTheme, kPlayerTheme);
}

TEST_F(ChallengeScreens, PullingTheFirstControllerAndDismissingReturnsToTheSinglePlayerMenu) {
  const FEScreenSlot screens[] = {kFEScreenChallengeSelectLevel, kFEScreenChallengeSelect, kFEScreenChallengeDesc};
  for (int depth = 0; depth < 3; ++depth) {
    SCOPED_TRACE(depth);
    // The previous round left port 0 unplugged, so both pads are put back before the flow starts.
    // Port 1 needs one because it dismisses the dialog.
    ScriptedPads::sPadType[0] = 5;
    ScriptedPads::sPadType[1] = 5;
    Frames(2);
    EnterFlow();
    for (int i = 0; i < depth; ++i) Confirm();
    ASSERT_EQ(Current(), Slot(screens[depth]));
    ScriptedPads::sPadType[0] = -1;
    Frames(3);
    EXPECT_EQ(gFEMessageDialog.mProblem, 1);
    Press(kPadTriangle, 1);
    Frames(kSwitchFrames);
    EXPECT_EQ(Current(), Slot(kFEScreenSinglePlayer));
    EXPECT_EQ(gFENav.mHistoryCount, 1);  // the single-player menu's own entry
    EXPECT_EQ(GetFEVariable(kFEVarTeamTheme), kPlayerTheme);
    EXPECT_EQ(gFENav.mTheme, kPlayerTheme);
    // Emptying the history lets the next depth start from nothing, or the count of 1 above would
    // not hold.
    while (PopScreenHistory()) {
    }
  }
}

TEST(ChallengeTexts, BodiesByDisciplineAndLevel) {
  int32_t b[3];
  FEChallengeBodies(0, 1, b);
  EXPECT_EQ(b[0], 427);
  EXPECT_EQ(b[1], 605);
  EXPECT_EQ(b[2], 606);
  FEChallengeBodies(8, 0, b);
  EXPECT_EQ(b[2], 392);
  FEChallengeBodies(99, 1, b);  // outside the disciplines: those of discipline 10
  EXPECT_EQ(b[0], 379);
  EXPECT_EQ(b[1], 380);
}

}  // namespace
