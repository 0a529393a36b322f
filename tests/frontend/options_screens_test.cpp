// The options menu, the display options and the screen position, run through the frontend's
// frame step with scripted pads.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/launcher_args.h"
#include "frontend/demo_setup.h"
#include "frontend/fe_element.h"
#include "frontend/fe_lifecycle.h"
#include "frontend/fe_variables.h"
#include "frontend/fe_widgets.h"
#include "frontend/screens/autosave_dialog.h"
#include "frontend/screens/options_screens.h"
#include "frontend/screens/screen_kit.h"
#include "render/engine/gs_setup.h"
#include "tests/frontend/menu_screen_harness.h"

namespace {

using namespace fetest;

class OptionsScreens : public MenuScreenHarness {
 protected:
  OptionsScreens()
      : MenuScreenHarness({kFEScreenOptions, kFEScreenVisualOptions, kFEScreenScreenOptions, kFEScreenAudioOptions,
                           kFEScreenAutosaveAPleasewait}) {}
  void SetUp() override {
    MenuScreenHarness::SetUp();
    // Each test starts without a team theme, which the theme tests take as the value that must
    // come back.
    SetFEVariable(kFEVarTeamTheme, kFENoTheme);
  }
  FEOptionsScreen* Options() { return static_cast<FEOptionsScreen*>(Slot(kFEScreenOptions)); }
  FEVisualOptionsScreen* Visual() { return static_cast<FEVisualOptionsScreen*>(Slot(kFEScreenVisualOptions)); }
  FEScreenOptionsScreen* Position() { return static_cast<FEScreenOptionsScreen*>(Slot(kFEScreenScreenOptions)); }
  FEAutosaveAPleasewait* CardDialog() {
    return static_cast<FEAutosaveAPleasewait*>(Slot(kFEScreenAutosaveAPleasewait));
  }
  // The element the card dialog's panel hangs under (null while it is not shown).
  FEElement* CardDialogParent() {
    return reinterpret_cast<FEElement*>(
        static_cast<intptr_t>(SendElementMessage(CardDialog()->mpRoot, FEMSG_GETPARENT)));
  }
  // Builds the options menu again under the region and build flags of a test.
  void RebuildOptions() {
    // SetUp has already built the menu, so a flag a test sets afterwards shows in the rows only
    // after another Init. Call this before Enter, while the landing screen is still the current
    // one.
    Options()->Shutdown();
    ASSERT_EQ(Options()->Init(), 1);
  }
  void Down(int n) {
    for (int i = 0; i < n; ++i) Press(kPadDown);
  }
};

TEST_F(OptionsScreens, EveryRowOfTheMenuLeadsToItsScreen) {
  const FEScreenSlot targets[] = {kFEScreenAudioOptions, kFEScreenVisualOptions, kFEScreenControllerOptions,
                                  kFEScreenLanguageSelect, kFEScreenScreenOptions};
  // Paired by index with the targets: row 4, for example, goes with targets[3], the language
  // screen. Row 3 is left out because the memory card row opens a dialog over the menu and
  // switches no screen.
  const int rows[] = {0, 1, 2, 4, 5};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(rows[i]);
    Enter(kFEScreenOptions);
    EXPECT_EQ(Options()->mpList->mCount, 6);
    // The same menu object is entered on every pass, so the cursor is put back to the top for Down
    // to count from row 0.
    Options()->mpList->mCurrent = 0;
    Down(rows[i]);
    Press(kPadCross);
    Frames(kSwitchFrames);
    EXPECT_EQ(Current(), Slot(targets[i]));
    EXPECT_EQ(PeekScreenHistory(), Slot(kFEScreenOptions));
  }
}

TEST_F(OptionsScreens, TheMenuShowsItsRowsAndTheRowsHelpText) {
  Enter(kFEScreenOptions);
  Frames(20);
  const std::vector<std::string> texts = TextsOfNextFrame();
  for (const char* row :
       {"AUDIO OPTIONS", "VISUAL OPTIONS", "CONTROLLER OPTIONS", "MEMORY CARD", "LANGUAGE", "SCREEN POSITION"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), row), texts.end()) << row;
  EXPECT_EQ(gFEWidgets.mpTicker->mShownText, 371);
  Down(5);
  // Read right after the presses, so this checks the text asked for; the check above had 20 frames
  // for the text to be shown.
  EXPECT_EQ(gFEWidgets.mpTicker->mWantedText, 817);
  Press(kPadDown);  // no wrap
  EXPECT_EQ(Options()->mpList->mCurrent, 5);
}

TEST_F(OptionsScreens, TheJapaneseRegionHasNoLanguageRow) {
  gFEJapaneseRegion = true;
  RebuildOptions();
  Enter(kFEScreenOptions);
  // Without the language row the screen position moves up from row 5 to row 4 and keeps its help
  // text, 817.
  EXPECT_EQ(Options()->mpList->mCount, 5);
  Down(4);
  EXPECT_EQ(Options()->mpList->mCurrent, 4);
  EXPECT_EQ(gFEWidgets.mpTicker->mWantedText, 817);
  Press(0x20);  // circle confirms in that region
  Frames(kSwitchFrames);
  EXPECT_EQ(Current(), Slot(kFEScreenScreenOptions));
}

TEST_F(OptionsScreens, TheMemoryCardRowOpensTheCardMenuOnTheMenusRoot) {
  Enter(kFEScreenOptions);
  ASSERT_EQ(CardDialogParent(), nullptr);
  Down(3);
  ClearSounds();
  Press(kPadCross);
  // The dialog hangs under the menu's own root, and the idle transition below shows that no screen
  // switch was started.
  EXPECT_EQ(CardDialogParent(), Options()->mpRoot);
  EXPECT_EQ(CardDialog()->mState, kCardStateOptionsMenu);
  EXPECT_EQ(Sounds(), std::vector<int32_t>{kFESoundForward});
  EXPECT_EQ(gFENav.mState, FETransition::kIdle);
}

TEST_F(OptionsScreens, ADemoBuildRefusesTheMemoryCardRow) {
  gDemoBuild = 1;
  const auto timeout = LauncherArguments.LaunchInactivityTimeout;
  // The arguments are global, so the old timeout is kept and put back at the end of the test.
  LauncherArguments.LaunchInactivityTimeout = 1000;  // no attract demo meanwhile
  RebuildOptions();
  Enter(kFEScreenOptions);
  // A disabled row can still be reached by the cursor: three presses land on it, the confirm hint
  // disappears, and cross plays sound 9 without opening the dialog. Moving up to row 2 brings the
  // hint back.
  EXPECT_TRUE(SelectorRowDisabled(Options()->mpList, 3));
  Down(3);
  Frames(20);
  EXPECT_EQ(gFEWidgets.mpHints[kFEHintConfirm]->mVisible, 0);
  ClearSounds();
  Press(kPadCross);
  EXPECT_EQ(Sounds(), std::vector<int32_t>{9});
  EXPECT_EQ(CardDialogParent(), nullptr);
  EXPECT_EQ(Current(), Slot(kFEScreenOptions));
  Press(kPadUp);
  EXPECT_EQ(gFEWidgets.mpHints[kFEHintConfirm]->mVisible, 1);
  LauncherArguments.LaunchInactivityTimeout = timeout;
}

TEST_F(OptionsScreens, DisplayOptionsHaveFiveRowsUntilABronzeSetIsComplete) {
  Enter(kFEScreenVisualOptions);
  EXPECT_EQ(Visual()->mpLabels->mCount, 5);
  EXPECT_EQ(Visual()->mpValues->mCount, 5);
  // Six presses on five rows: the cursor stops at the last one, index 4, and does not wrap.
  Down(6);
  EXPECT_EQ(Visual()->mpLabels->mCurrent, 4);
  // The screen is left before the variable changes, because the row count is taken up on the next
  // Enter.
  GoBackScreen(false);
  Frames(kSwitchFrames);
  // The variable is a bit mask with one bit for each set; a single bit is enough to add the sixth
  // row, the team theme.
  SetFEVariable(kFEVarBronzeSets, 1 << 3);
  Enter(kFEScreenVisualOptions);
  EXPECT_EQ(Visual()->mpLabels->mCount, 6);
  EXPECT_TRUE(Shows("TEAM THEME"));
  EXPECT_TRUE(Shows("NONE"));
}

TEST_F(OptionsScreens, TheThemeRowCyclesOnlyThroughCompleteBronzeSets) {
  // Only bit 3 is set, so the cycle has two stops, no theme and 3. Right from no theme passes over
  // 0 to 2 and lands on 3, right again returns to no theme, and left wraps round to 3.
  SetFEVariable(kFEVarBronzeSets, 1 << 3);
  Enter(kFEScreenVisualOptions);
  Down(5);
  ClearSounds();
  Press(kPadRight);
  EXPECT_EQ(gFENav.mTheme, 3);
  EXPECT_TRUE(Shows("BLUE TEAM"));
  Press(kPadRight);
  EXPECT_EQ(gFENav.mTheme, kFENoTheme);
  Press(kPadLeft);
  EXPECT_EQ(gFENav.mTheme, 3);
  EXPECT_EQ(Sounds(), (std::vector<int32_t>{13, 13, 13}));
  EXPECT_EQ(GetFEVariable(kFEVarTeamTheme), kFENoTheme);  // written only on confirm
  // The stepping itself, for other sets.
  EXPECT_EQ(FEVisualOptionsScreen::StepTheme(-1, -1, 0), -1);
  // -1 is a stop of the cycle too: stepping back from it wraps to the highest set bit, 10, and
  // stepping on from 10 returns to it. With bits 2 and 7 set, a step from 2 passes over 3 to 6.
  EXPECT_EQ(FEVisualOptionsScreen::StepTheme(-1, -1, 1 << 10), 10);
  EXPECT_EQ(FEVisualOptionsScreen::StepTheme(10, 1, 1 << 10), -1);
  EXPECT_EQ(FEVisualOptionsScreen::StepTheme(2, 1, (1 << 2) | (1 << 7)), 7);
  EXPECT_EQ(FEVisualOptionsScreen::StepTheme(7, -1, (1 << 2) | (1 << 7)), 2);
}

TEST_F(OptionsScreens, TheMapRowStepsAndWrapsBothWays) {
  SetFEVariable(kFEVarMapDisplay, 0);
  Enter(kFEScreenVisualOptions);
  Down(3);
  // From 0, three presses to the right give 1, 2 and 0 again; one to the left then wraps from 0 to
  // 2, the value labelled FULL.
  const int32_t right[] = {1, 2, 0};
  for (int32_t want : right) {
    Press(kPadRight);
    EXPECT_EQ(Visual()->mMap, want);
  }
  Press(kPadLeft);
  EXPECT_EQ(Visual()->mMap, 2);
  EXPECT_TRUE(Shows("FULL"));
}

TEST_F(OptionsScreens, ConfirmWritesTheDisplaySettingsAndTheAspectReachesTheFrontend) {
  // The variable holds a level, but the screen keeps only on or off: 2 is read as 1. Switching the
  // row off makes confirm write 0.
  SetFEVariable(kFEVarOSDLevel, 2);
  SetFEVariable(kFEVarSpeedDisplay, 1);
  SetFEVariable(kFEVarFIAPanels, 0);
  SetFEVariable(kFEVarAspectRatio, 0);
  SetFEVariable(kFEVarMapDisplay, 0);
  Enter(kFEScreenVisualOptions);
  EXPECT_EQ(Visual()->mOSD, 1);
  EXPECT_TRUE(Shows("KM/H"));  // 1 is kilometres in the race, 0 miles
  Press(kPadLeft);             // on-screen display off
  Down(1);
  Press(kPadRight);  // official panels on
  Down(1);
  Press(kPadLeft);  // 16:9, whichever direction
  // Two rows down from the aspect ratio, passing over the map row, whose variable must therefore
  // still be 0 after the confirm.
  Down(2);
  Press(kPadRight);  // speed in mph
  EXPECT_TRUE(Shows("MPH"));
  Press(kPadCross);
  Frames(kSwitchFrames);
  EXPECT_EQ(GetFEVariable(kFEVarOSDLevel), 0);
  EXPECT_EQ(GetFEVariable(kFEVarFIAPanels), 1);
  EXPECT_EQ(GetFEVariable(kFEVarAspectRatio), 1);
  EXPECT_EQ(GetFEVariable(kFEVarMapDisplay), 0);
  EXPECT_EQ(GetFEVariable(kFEVarSpeedDisplay), 0);
  EXPECT_EQ(GetFEVariable(kFEVarTeamTheme), kFENoTheme);
  EXPECT_EQ(gFENav.mWideScreen, 1);
  // Confirm also leaves the screen, back to the landing screen Enter came from.
  EXPECT_EQ(Current(), Slot(kFEScreenLanguageSelect));
  SetFEVariable(kFEVarAspectRatio, 0);
}

TEST_F(OptionsScreens, BackLeavesTheDisplaySettingsAndPutsTheThemeBack) {
  // Bit 5 gives the screen its theme row, row 5, which the presses below reach by 3 and then 2
  // rows down.
  SetFEVariable(kFEVarBronzeSets, 1 << 5);
  SetFEVariable(kFEVarOSDLevel, 0);
  SetFEVariable(kFEVarMapDisplay, 1);
  Enter(kFEScreenVisualOptions);
  Press(kPadRight);
  Down(3);
  Press(kPadRight);
  Down(2);
  Press(kPadRight);
  EXPECT_EQ(gFENav.mTheme, 5);
  Press(kPadTriangle);
  // The theme is previewed in gFENav as soon as it is stepped, so back has to undo it there. This
  // is checked before any more frames run, and again once the switch is over.
  EXPECT_EQ(gFENav.mTheme, kFENoTheme);
  Frames(kSwitchFrames);
  EXPECT_EQ(GetFEVariable(kFEVarOSDLevel), 0);
  EXPECT_EQ(GetFEVariable(kFEVarMapDisplay), 1);
  EXPECT_EQ(GetFEVariable(kFEVarTeamTheme), kFENoTheme);
  EXPECT_EQ(gFENav.mTheme, kFENoTheme);
}

TEST_F(OptionsScreens, ThePictureMovesInStepsAndStopsAtItsLimitsWithoutASound) {
  // A press moves the picture by 8 across: 112, 120, 128, and the third press changes nothing.
  // Upwards it moves by 2, from -38 to -40, and the second press is stopped. Five presses, three
  // moves, so three sounds.
  SetFEVariable(kFEVarDisplayX, 112);
  SetFEVariable(kFEVarDisplayY, -38);
  Enter(kFEScreenScreenOptions);
  Press(kPadRight);
  Press(kPadRight);
  Press(kPadRight);
  EXPECT_EQ(Position()->mX, 128);
  EXPECT_EQ(GsVideo().displayX, 128);
  Press(kPadUp);
  Press(kPadUp);
  EXPECT_EQ(Position()->mY, -40);
  EXPECT_EQ(GsVideo().displayY, -40);
  // Read before the confirm press, so that only the moves are counted.
  EXPECT_EQ(Sounds(), (std::vector<int32_t>{14, 14, 14}));
  Press(kPadCross);
  EXPECT_EQ(GetFEVariable(kFEVarDisplayX), 128);
  EXPECT_EQ(GetFEVariable(kFEVarDisplayY), -40);
}

TEST_F(OptionsScreens, BackingOutOfTheScreenPositionPutsTheDisplayBack) {
  SetFEVariable(kFEVarDisplayX, 16);
  SetFEVariable(kFEVarDisplayY, 4);
  // The display is set to match the variables, so the values expected after backing out differ
  // from the moved ones, 16 - 8 = 8 and 4 + 2 = 6.
  SetFEDisplayOffset(16, 4);
  Enter(kFEScreenScreenOptions);
  Press(kPadLeft);
  Press(kPadDown);
  EXPECT_EQ(GsVideo().displayX, 8);
  EXPECT_EQ(GsVideo().displayY, 6);
  Press(kPadTriangle);
  EXPECT_EQ(GsVideo().displayX, 16);
  EXPECT_EQ(GsVideo().displayY, 4);
  EXPECT_EQ(GetFEVariable(kFEVarDisplayX), 16);
  EXPECT_EQ(GetFEVariable(kFEVarDisplayY), 4);
}

TEST_F(OptionsScreens, TheGridShowsWhileMovingAndFadesBackToTheHelp) {
  Enter(kFEScreenScreenOptions);
  auto alpha = [](FEElement* e) { return static_cast<int32_t>(SendElementMessage(e, FEMSG_GETALPHA)); };
  // At rest the position panel is dimmed to 16 and the help panel stands at 128. A move swaps the
  // two and hides the second text; 150 frames without a press are enough for all three to fade
  // back.
  EXPECT_EQ(alpha(Position()->mpPosition), 16);
  Press(kPadLeft);
  Frames(20);
  EXPECT_EQ(alpha(Position()->mpPosition), 128);
  EXPECT_EQ(alpha(Position()->mpAdjust), 16);
  EXPECT_EQ(alpha(Position()->mpSecondText), 0);
  Frames(150);
  EXPECT_EQ(alpha(Position()->mpPosition), 16);
  EXPECT_EQ(alpha(Position()->mpAdjust), 128);
  EXPECT_EQ(alpha(Position()->mpSecondText), 112);
}

TEST_F(OptionsScreens, TheHiddenSequenceCountsOnlyWithAShoulderHeldAndRestartsOnAWrongPress) {
  Enter(kFEScreenScreenOptions);
  Press(kPadLeft);  // the timer runs
  auto step = [&](uint16_t rear) {
    // The shoulder is held for a frame before the rear button joins it, so the rear button is the
    // new press. Releasing both at the end lets the next step press the same button again.
    ScriptedPads::sButtons[0] = kPadL1;
    Frames(1);
    ScriptedPads::sButtons[0] = kPadL1 | rear;
    Frames(1);
    ScriptedPads::sButtons[0] = 0;
    Frames(1);
  };
  // Turns a frontend button into a pad button. Whatever is not L2 becomes R2, so this holds only
  // while the sequence consists of those two.
  auto bit = [](uint16_t fe) { return fe == kFEButtonL2 ? kPadL2 : kPadR2; };
  step(bit(FEScreenOptionsScreen::kSequence[0]));
  step(bit(FEScreenOptionsScreen::kSequence[1]));
  EXPECT_EQ(Position()->mProgress, 2);
  Press(bit(FEScreenOptionsScreen::kSequence[2]));  // no shoulder: not counted
  EXPECT_EQ(Position()->mProgress, 2);
  // The opposite of the button expected at index 2, this time with the shoulder held, so it counts
  // as a wrong press and the progress falls from 2 to 0.
  step(bit(FEScreenOptionsScreen::kSequence[2]) == kPadL2 ? kPadR2 : kPadL2);
  EXPECT_EQ(Position()->mProgress, 0);
  for (uint16_t b : FEScreenOptionsScreen::kSequence) step(bit(b));
  // The eight right presses in a row complete the sequence, and only then do the two texts change:
  // the first answers -1 for its text ID and the second holds the blank text.
  EXPECT_EQ(Position()->mProgress, 8);
  EXPECT_EQ(SendElementMessage(Position()->mpFirstText, FEMSG_GETTEXTID), -1);
  EXPECT_EQ(SendElementMessage(Position()->mpSecondText, FEMSG_GETTEXTID), kFEBlankText);
}

}  // namespace

namespace {

using namespace fetest;

// Every screen of these groups in the program's set, made and set up together.
class ProgramScreens : public MenuScreenHarness {
 protected:
  ProgramScreens()
      : MenuScreenHarness({kFEScreenOptions, kFEScreenVisualOptions, kFEScreenScreenOptions, kFEScreenAudioOptions,
                           kFEScreenControllerOptions, kFEScreenControllerConfig, kFEScreenControllerButtons,
                           kFEScreenControllerWheel, kFEScreenControllerAssignment, kFEScreenChallengeSelectLevel,
                           kFEScreenChallengeSelect, kFEScreenChallengeDesc, kFEScreenSportsCards, kFEScreenCredits}) {}
};

TEST_F(ProgramScreens, AllAreMadeAndSetUpTogether) {
  // The same slots as in the constructor; one added there has to be added here too, or it goes
  // unchecked.
  for (const FEScreenSlot slot :
       {kFEScreenOptions, kFEScreenVisualOptions, kFEScreenScreenOptions, kFEScreenAudioOptions,
        kFEScreenControllerOptions, kFEScreenControllerConfig, kFEScreenControllerButtons, kFEScreenControllerWheel,
        kFEScreenControllerAssignment, kFEScreenChallengeSelectLevel, kFEScreenChallengeSelect, kFEScreenChallengeDesc,
        kFEScreenSportsCards, kFEScreenCredits}) {
    SCOPED_TRACE(slot);
    ASSERT_NE(Slot(slot), nullptr);
    EXPECT_NE(Slot(slot)->mpRoot, nullptr);
    // Each screen must point back to its own entry in the slot table.
    EXPECT_EQ(Slot(slot)->mpSlot, &gFEScreenSlots[slot]);
    EXPECT_EQ(ProgramFEScreenSet().mFactories[slot] != nullptr, true);
  }
  // The options lead into the other screens and back.
  Enter(kFEScreenOptions);
  // No move first: the cursor stands on the first row, the audio options.
  Press(kPadCross);
  Frames(kSwitchFrames);
  EXPECT_EQ(Current(), Slot(kFEScreenAudioOptions));
  Press(kPadTriangle);
  Frames(kSwitchFrames);
  EXPECT_EQ(Current(), Slot(kFEScreenOptions));
}

}  // namespace
