// The championship screens on the program's screens: new or continue, the hub between rounds,
// the loading screen's hand-over to the race, and the two standings tables.
#include <gtest/gtest.h>

#include <vector>

#include "core/settings.h"
#include "frontend/fe_element.h"
#include "frontend/fe_lifecycle.h"
#include "frontend/fe_message_dialog.h"
#include "frontend/fe_variables.h"
#include "frontend/fe_widgets.h"
#include "frontend/frontend_links.h"
#include "frontend/screens/championship_screens.h"
#include "frontend/screens/standings_screens.h"
#include "game/temp_fe.h"
#include "input/controller_assignment.h"
#include "render/osd/pause_menu.h"
#include "tests/frontend/race_setup_harness.h"
#include "tests/game/game_test_support.h"

namespace {

using namespace fetest;
using gametest::MessageRecorder;

// Drives the championship menus with scripted pad presses and checks where they lead. Each case
// first writes FE variables for rounds, flags and standings, then enters a screen with a chosen
// history below it, because back and the hub depend on both the game type and that history.
// Presses are followed by settling the screen switch before the current screen is read. The
// loading screen cases go one step further and watch the message and the settings that pass
// control to the race.
class Championship : public RaceSetupHarness {
 protected:
  FERaceReviewScreen* Review() { return As<FERaceReviewScreen>(kFEScreenRaceReview); }
  FEDriverStandingsScreen* Drivers() { return As<FEDriverStandingsScreen>(kFEScreenDriverStandings); }
  FEConstructorStandingsScreen* Teams() { return As<FEConstructorStandingsScreen>(kFEScreenConstructorStandings); }
  // Asks the list itself for the row's flags, so the check sees what the player would meet and not
  // a value kept by the screen.
  bool ReviewRowDisabled(int32_t row) {
    return (Review()->mpList->SendCommand(row, FEMSG_GETFLAGS, 0, 0) & kFERowDisabled) != 0;
  }
  // Gives the first word of the latest sound message, or -1 when none was sent, so a missing sound
  // fails the comparison and doesn't read an empty list.
  int32_t LastSound(const MessageRecorder& r) {
    const auto sent = r.Of(FRONTEND_SOUND);
    return sent.empty() ? -1 : sent.back().mWords[0];
  }
  // Standings of the full GP block: place k holds seat (5 + k) % 22 with 100 - 4k points.
  void FillStandings(int32_t rounds) {
    // The order is rotated so that place and seat differ: place 0 holds seat 5 with 100 points,
    // place 17 holds seat 0 and place 21 holds seat 4 with 16. A table that showed seats in plain
    // order would fail.
    const FEStandingsBlock b = FEStandingsBlockFor(kFEModeFullGP);
    for (int k = 0; k < kFERosterSeats; ++k) {
      SetFEVariable(b.mDriverPositions + k, (5 + k) % kFERosterSeats);
      SetFEVariable(b.mDriverPoints + k, 100 - 4 * k);
    }
    // Teams are rotated by three in the same way: place 0 is team 3 with 150 points, place 8 is
    // team 0 and place 10 is team 2 with 50.
    for (int k = 0; k < kFETeamCount; ++k) {
      SetFEVariable(b.mTeamPositions + k, (3 + k) % kFETeamCount);
      SetFEVariable(b.mTeamPoints + k, 150 - 10 * k);
    }
    SetFEVariable(b.mRounds, rounds);
  }
};

TEST_F(Championship, TheProgramsScreenSetHoldsTheseScreensInTheirSlots) {
  // The cast checks the class as well as the slot: an empty slot and a screen of another class
  // both give null.
  EXPECT_NE(dynamic_cast<FEChampionshipNewContinueScreen*>(Slot(kFEScreenChampionshipNewContinue)), nullptr);
  EXPECT_NE(dynamic_cast<FERaceReviewScreen*>(Slot(kFEScreenRaceReview)), nullptr);
  EXPECT_NE(dynamic_cast<FELoadingScreen*>(Slot(kFEScreenLoading)), nullptr);
  EXPECT_NE(dynamic_cast<FEDriverStandingsScreen*>(Slot(kFEScreenDriverStandings)), nullptr);
  EXPECT_NE(dynamic_cast<FEConstructorStandingsScreen*>(Slot(kFEScreenConstructorStandings)), nullptr);
  // Every screen of the set made its tree.
  for (FEScreen* s = FEScreenList(); s; s = s->mpNextScreen) EXPECT_NE(s->mpRoot, nullptr);
}

TEST_F(Championship, TheBlocksOfTheGameTypes) {
  struct Case {
    int32_t mType;
    FEChampionshipBlock mBlock;
  };
  // The numbers are start-new, finished, round and in-progress. A -1 marks a variable the type
  // doesn't have, as with the finished flag and round of type 9. Type 0 has the same block as type
  // 1.
  const Case cases[] = {{1, {44, 868, 46, 863}},    {9, {182, -1, -1, 183}},    {10, {184, 864, 219, 859}},
                        {11, {220, 865, 237, 860}}, {14, {284, 867, 301, 862}}, {20, {355, 433, 358, 432}},
                        {0, {44, 868, 46, 863}}};
  for (const Case& c : cases) {
    const FEChampionshipBlock b = FEChampionshipBlockFor(c.mType);
    EXPECT_EQ(b.mStartNew, c.mBlock.mStartNew) << c.mType;
    EXPECT_EQ(b.mFinished, c.mBlock.mFinished) << c.mType;
    EXPECT_EQ(b.mRound, c.mBlock.mRound) << c.mType;
    EXPECT_EQ(b.mInProgress, c.mBlock.mInProgress) << c.mType;
  }
}

TEST_F(Championship, BeforeTheFirstRaceOnlyTheNextRaceCanBeChosen) {
  SetFEVariable(220 /* full GP start-new */, 0);
  // No round counted and not finished: the hub shows the round after the count, so 0 here becomes
  // round 1.
  SetFEVariable(237, 0);
  SetFEVariable(865, 0);
  Enter(kFEModeFullGP, {kFEScreenMain, kFEScreenSinglePlayer, kFEScreenDriverSelect, kFEScreenEventOptions},
        kFEScreenRaceReview);
  EXPECT_EQ(Review()->mRound, 1);
  EXPECT_TRUE(Shows("GRAND PRIX 1"));
  EXPECT_FALSE(ReviewRowDisabled(0));
  EXPECT_TRUE(ReviewRowDisabled(1));
  EXPECT_TRUE(ReviewRowDisabled(2));
  MessageRecorder sounds({{FRONTEND_SOUND, 1}});
  Press(kPadDown);
  // The cursor can rest on a greyed row, but the confirm hint disappears there and Cross plays the
  // refusing sound.
  EXPECT_EQ(gFEWidgets.mpHints[kFEHintConfirm]->mVisible, 0);
  Press(kPadCross);
  EXPECT_EQ(LastSound(sounds), kFERefuseSound);
  Press(kPadDown);
  Press(kPadCross);
  Settle();
  EXPECT_EQ(Current(), Slot(kFEScreenRaceReview));
  // Two steps up lead from the last row back to the next race, the one row that is open.
  Press(kPadUp);
  Press(kPadUp);
  Press(kPadCross);
  Settle();
  EXPECT_EQ(Current(), Slot(kFEScreenLoading));
}

TEST_F(Championship, AFinishedChampionshipGreysTheNextRaceAndKeepsTheStandings) {
  // The finished flag decides here: the count is 16, yet the season is over and the next race is
  // greyed.
  SetFEVariable(237, 16);
  SetFEVariable(865, 1);
  FillStandings(17);
  Enter(kFEModeFullGP, {kFEScreenMain, kFEScreenSinglePlayer}, kFEScreenRaceReview);
  EXPECT_TRUE(Shows("SEASON OVER"));
  EXPECT_TRUE(ReviewRowDisabled(0));
  EXPECT_FALSE(ReviewRowDisabled(1));
  MessageRecorder sounds({{FRONTEND_SOUND, 1}});
  Press(kPadCross);
  EXPECT_EQ(LastSound(sounds), kFERefuseSound);
  // Two rows down from the greyed race is the constructors' table, which stays open after the
  // season.
  Press(kPadDown);
  Press(kPadDown);
  Press(kPadCross);
  Settle();
  EXPECT_EQ(Current(), Slot(kFEScreenConstructorStandings));
}

TEST_F(Championship, BackOnTheHubReturnsToTheMenuThatStartedTheChampionship) {
  struct Case {
    int32_t mType;
    FEScreenSlot mMenu;
  };
  for (const Case& c : {Case{kFEModeQuickRaceSeason, kFEScreenQuickRace}, Case{kFEModeCustomGP, kFEScreenSinglePlayer},
                        Case{kFEModeMultiplayerSeason, kFEScreenMultiplayer}}) {
    SCOPED_TRACE(c.mType);
    if (c.mType == kFEModeMultiplayerSeason) {
      // The multiplayer season needs a second controller, or the lost-controller dialog would take
      // the presses.
      Pads(2);
      Snapshot();
    }
    // The set-up screens lie in the history above the menu. Back has to drop them together and
    // stop at the starting menu, with the main menu left beneath it.
    Enter(c.mType, {kFEScreenMain, c.mMenu, kFEScreenDriverSelect, kFEScreenCustomGPTrackSelect, kFEScreenEventOptions},
          kFEScreenRaceReview);
    Press(kPadTriangle);
    Settle();
    EXPECT_EQ(Current(), Slot(c.mMenu));
    EXPECT_EQ(PeekScreenHistory(), Slot(kFEScreenMain));
  }
}

TEST_F(Championship, ChoosingNewResetsTheBlockAndLeavesTheQuestionOutOfTheHistory) {
  const FEChampionshipBlock b = FEChampionshipBlockFor(kFEModeCustomGP);
  // Values of a championship in its fifth round, so that each reset below is a visible change.
  SetFEVariable(b.mInProgress, 1);
  SetFEVariable(b.mFinished, 1);
  SetFEVariable(b.mRound, 5);
  SetFEVariable(kFEVarCustomGPCount, 6);
  Enter(kFEModeCustomGP, {kFEScreenMain, kFEScreenSinglePlayer}, kFEScreenChampionshipNewContinue);
  EXPECT_EQ(Current()->mTitle, 92);
  EXPECT_TRUE(Shows("A CUSTOM GRAND PRIX IS UNDER WAY."));
  // The question opens on continue, so Up is needed to reach new.
  Press(kPadUp);
  Press(kPadCross);
  // The block is reset by the press itself, before the switch to the next screen has run.
  EXPECT_EQ(GetFEVariable(b.mStartNew), 1);
  EXPECT_EQ(GetFEVariable(b.mInProgress), 0);
  EXPECT_EQ(GetFEVariable(b.mFinished), 0);
  EXPECT_EQ(GetFEVariable(b.mRound), 0);
  EXPECT_EQ(GetFEVariable(kFEVarCustomGPCount), 0);
  Settle();
  EXPECT_EQ(Current(), Slot(kFEScreenDriverSelect));
  // The history holds the single player menu directly, so going back from the driver select can't
  // land on the question again.
  EXPECT_EQ(PeekScreenHistory(), Slot(kFEScreenSinglePlayer));
  GoBackScreen(true);
  Settle();
  EXPECT_EQ(Current(), Slot(kFEScreenSinglePlayer));
}

TEST_F(Championship, NewInASingleGPOnlyRaisesStartNewAndClearsInProgress) {
  // The single GP's block has -1 for finished and round. A reset has to skip those two, and the
  // neighbouring custom GP variables must keep their values.
  SetFEVariable(183, 1);
  SetFEVariable(184, 7);  // the next block's first variable stays
  SetFEVariable(kFEVarCustomGPCount, 6);
  Enter(kFEModeSingleGP, {kFEScreenMain, kFEScreenSinglePlayer}, kFEScreenChampionshipNewContinue);
  EXPECT_EQ(Current()->mTitle, 96);
  Press(kPadUp);
  Press(kPadCross);
  EXPECT_EQ(GetFEVariable(182), 1);
  EXPECT_EQ(GetFEVariable(183), 0);
  EXPECT_EQ(GetFEVariable(184), 7);
  EXPECT_EQ(GetFEVariable(kFEVarCustomGPCount), 6);
  // Continue in a single GP goes straight to the loading screen.
  Enter(kFEModeSingleGP, {kFEScreenMain, kFEScreenSinglePlayer}, kFEScreenChampionshipNewContinue);
  Press(kPadCross);
  Settle();
  EXPECT_EQ(Current(), Slot(kFEScreenLoading));
}

TEST_F(Championship, TheLoadingScreenAsksForTheRaceOnceAfterItHasOpened) {
  Pads(2);
  Snapshot();
  // Starts with every bit set, so the mask of 0x3 expected later can only come from the two
  // connected pads.
  GetControllerAssignment()->mConnectedMask = 0xFF;
  // The program's wiring hands the flag to the pause menu.
  const GameFrontendLinks saved = gFrontendLinks;
  // Installing the links replaces both sets. The harness's own frontend links go back at once,
  // while the pause menu's stay installed until the end of the case, because the season flag is
  // read through them.
  const PauseMenuLinks pause = gPauseMenuLinks;
  InstallFrontendLinks();
  gFrontendLinks = saved;
  MessageRecorder reinit({{REINIT_GAMESTATE, 1}});
  SetFEVariable(kFEVarGameMode, kFEModeMultiplayerSeason);
  GotoScreen(Slot(kFEScreenLoading), false);
  bool hintsHidden = false;
  // Follows the switch frame by frame, at most 30 of them. While it is still running no request
  // for the race may have gone out, and the four hints must be hidden during the opening.
  for (int i = 0; i < 30 && gFENav.mState != FETransition::kIdle; ++i) {
    Frames(1);
    if (gFENav.mState != FETransition::kIdle) EXPECT_EQ(reinit.Count(REINIT_GAMESTATE), 0);
    if (gFENav.mState == FETransition::kOpening) {
      hintsHidden = true;
      for (FEHintIndex h : {kFEHintConfirm, kFEHintUpDown, kFEHintLeftRight, kFEHintCancel})
        hintsHidden = hintsHidden && gFEWidgets.mpHints[h]->mVisible == 0;
    }
  }
  EXPECT_TRUE(hintsHidden);
  // Waits far longer than the switch takes, so a request repeated on later frames would raise the
  // count above one.
  Frames(100);
  ASSERT_EQ(reinit.Count(REINIT_GAMESTATE), 1);
  EXPECT_EQ(reinit.Of(REINIT_GAMESTATE)[0].mWords[0], 0);
  EXPECT_EQ(GetControllerAssignment()->mConnectedMask, 0x3);
  EXPECT_EQ(gFEMultiplayerSeason, 1);
  ASSERT_NE(gPauseMenuLinks.mMultiplayerSeason, nullptr);
  EXPECT_EQ(gPauseMenuLinks.mMultiplayerSeason(), 1);
  gPauseMenuLinks = pause;
}

// The hand-over writes the race's settings (the slipstream is always on) only at the frontend's
// clean.
TEST_F(Championship, TheStateChangeRunsTheHandOverInTheFrontendsClean) {
  // Starts from off, so that the value 1 found later shows when the hand-over ran.
  ASSERT_TRUE(SetSettingAsWord("SlipStream", 0));
  SetFEVariable(kFEVarGameMode, kFEModeQuickRace);
  GotoScreen(Slot(kFEScreenLoading), false);
  Settle();
  // Opening the loading screen has asked for the race but written nothing yet.
  EXPECT_EQ(SettingAsWord("SlipStream", -1), 0);
  EXPECT_EQ(gFEMultiplayerSeason, 0);
  FERenderClean();  // what the kernel's clean-and-init does after REINIT_GAMESTATE
  EXPECT_EQ(SettingAsWord("SlipStream", -1), 1);
  // Starts the frontend's rendering again, which the clean just above took down.
  FERenderInit();
}

TEST_F(Championship, TheDriverTableScrollsWhileHeldAndFadesAtItsEdges) {
  FillStandings(0);
  Enter(kFEModeFullGP, {kFEScreenMain, kFEScreenSinglePlayer, kFEScreenRaceReview}, kFEScreenDriverStandings);
  FEDriverStandingsScreen* d = Drivers();
  // A row stands at 120 + 26 * row + scroll, so the starting scroll of 20 puts the first row at
  // 140, the upper edge of the fully shown part.
  EXPECT_EQ(d->mScroll, 20);
  EXPECT_TRUE(Shows("DRIVER STANDINGS"));
  EXPECT_EQ(SendElementMessage(d->mpName[0], FEMSG_GETTEXTID), 548 + 5);
  // Name texts don't follow the seat number throughout: seat 5 is 548 + 5, but seat 21 is 571 and
  // not 569.
  EXPECT_EQ(SendElementMessage(d->mpName[16], FEMSG_GETTEXTID), 571);  // seat 21
  EXPECT_EQ(SendElementMessage(d->mpName[17], FEMSG_GETTEXTID), 548);  // seat 0
  EXPECT_TRUE(Shows("100 PTS"));
  // The round parameter is 1 before any round was counted.
  EXPECT_EQ(SendElementMessage(gFEFurniture.mpTitle, FEMSG_GETTEXTID), 542);
  ASSERT_NE(gFELocaleText.mParams.mpSlots[20], nullptr);
  EXPECT_EQ(gFELocaleText.mParams.mpSlots[20][0], u'1');
  EXPECT_EQ(gFELocaleText.mParams.mpSlots[20][1], 0);
  EXPECT_TRUE(Shows("DRIVER STANDINGS"));
  ScriptedPads::sButtons[0] = kPadDown;
  // From 20 down to the bottom at -292 is 312 units, and the scroll has to end exactly on that
  // limit while the button is still held.
  Frames(200);
  ScriptedPads::sButtons[0] = 0;
  EXPECT_EQ(d->mScroll, kFEStandingsScrollBottom);
  // Row 21 rests at 120 + 546 - 292 = 374, the last fully shown place.
  EXPECT_EQ(SendElementMessage(d->mpName[21], FEMSG_GETY), 374);
  EXPECT_EQ(SendElementMessage(d->mpName[21], FEMSG_GETALPHA), 128);
  // Row 11 at 120 + 286 - 292 = 114: 26 above 140, gone.
  EXPECT_EQ(SendElementMessage(d->mpName[11], FEMSG_GETALPHA), 0);
  // Row 12 at 140: fully shown; two steps up moves it to 148.
  EXPECT_EQ(SendElementMessage(d->mpName[12], FEMSG_GETALPHA), 128);
  ScriptedPads::sButtons[0] = kPadUp;
  Frames(3);
  ScriptedPads::sButtons[0] = 0;
  Frames(1);
  // Three held frames raise the scroll by 12, which moves row 11 from 114 to 126. In whole numbers
  // 14 * 128 / 26 is 68, so its alpha becomes 60.
  EXPECT_EQ(d->mScroll, kFEStandingsScrollBottom + 12);
  // Row 11 now at 126: 14 above 140 gives 128 - 14 * 128 / 26.
  EXPECT_EQ(SendElementMessage(d->mpName[11], FEMSG_GETALPHA), 128 - 14 * 128 / 26);
}

TEST_F(Championship, TheLeadersPortraitAndColoursShowUntilTheTableIsLeft) {
  FillStandings(3);
  // With no theme chosen, the colours seen in the table can only come from the leader, and leaving
  // has to go back to none.
  SetFEVariable(kFEVarTeamTheme, kFENoTheme);
  Enter(kFEModeFullGP, {kFEScreenMain, kFEScreenSinglePlayer, kFEScreenRaceReview}, kFEScreenDriverStandings);
  FEDriverStandingsScreen* d = Drivers();
  // Two seats share a team, so the leader's seat 5 gives team 2, whose colours become the theme.
  EXPECT_EQ(gFENav.mTheme, 5 / 2);
  EXPECT_EQ(GetThemeColour(0), kFETeamColours[2]);
  // Goes through every seat, so a second portrait or bar left visible beside the leader's is
  // caught too.
  for (int s = 0; s < kFERosterSeats; ++s) {
    EXPECT_EQ(SendElementMessage(d->mpPortraits[s], FEMSG_GETALPHA), s == 5 ? 128 : 0) << s;
    EXPECT_EQ(SendElementMessage(d->mpBars[s], FEMSG_GETALPHA), s == 5 ? 128 : 0) << s;
  }
  EXPECT_EQ(SendElementMessage(d->mpPortraits[5], FEMSG_GETY), 75);
  EXPECT_TRUE(Shows("DRIVER STANDINGS"));
  Press(kPadTriangle);
  Settle();
  EXPECT_EQ(Current(), Slot(kFEScreenRaceReview));
  EXPECT_EQ(gFENav.mTheme, kFENoTheme);
}

TEST_F(Championship, TheTeamTableNamesTheTeamsAndTakesTheLeadersColours) {
  FillStandings(4);
  Enter(kFEModeFullGP, {kFEScreenMain, kFEScreenSinglePlayer, kFEScreenRaceReview}, kFEScreenConstructorStandings);
  FEConstructorStandingsScreen* t = Teams();
  EXPECT_EQ(gFENav.mTheme, 3);
  // Text numbers don't follow the team numbers, so places with teams 3, 10 and 0 are compared one
  // by one.
  EXPECT_EQ(SendElementMessage(t->mpName[0], FEMSG_GETTEXTID), 272);  // team 3
  EXPECT_EQ(SendElementMessage(t->mpName[7], FEMSG_GETTEXTID), 276);  // team 10
  EXPECT_EQ(SendElementMessage(t->mpName[8], FEMSG_GETTEXTID), 265);  // team 0
  // Rows are 26 apart here too: row 10 stands 260 below the first at 105.
  EXPECT_EQ(SendElementMessage(t->mpName[10], FEMSG_GETY), 105 + 260);
  EXPECT_TRUE(Shows("SAUBER"));
  EXPECT_TRUE(Shows("150 PTS"));
  Press(kPadTriangle);
  Settle();
  EXPECT_EQ(gFENav.mTheme, kFENoTheme);
}

TEST_F(Championship, ALostSecondControllerInAMultiplayerSeasonReturnsToTheMultiplayerMenu) {
  Pads(2);
  Snapshot();
  Enter(kFEModeMultiplayerSeason, {kFEScreenMain, kFEScreenMultiplayer, kFEScreenDriverSelect}, kFEScreenRaceReview);
  // Taking one pad away raises the dialog within two frames. Back then skips the driver select in
  // the history and stops at the multiplayer menu.
  Pads(1);
  Frames(2);
  EXPECT_EQ(gFEMessageDialog.mProblem, 1);
  Press(kPadTriangle);
  Settle();
  EXPECT_EQ(Current(), Slot(kFEScreenMultiplayer));
}

}  // namespace
