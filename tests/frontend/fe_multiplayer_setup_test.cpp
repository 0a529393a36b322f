// The multiplayer set-ups and the team dual on the program's screens: player counts against the
// connected controllers, the grid mode, wrapping, the tag team's minimum, the race length kept
// per game type, and the team rows with their awards and colours.
#include <gtest/gtest.h>

#include "frontend/fe_element.h"
#include "frontend/fe_variables.h"
#include "frontend/fe_widgets.h"
#include "frontend/screens/custom_gp_track_select_screen.h"
#include "frontend/screens/multiplayer_setup_screens.h"
#include "frontend/screens/race_setup_flow.h"
#include "frontend/screens/team_dual_screen.h"
#include "frontend/screens/track_select_screen.h"
#include "tests/frontend/race_setup_harness.h"
#include "tests/game/game_test_support.h"

namespace {

using namespace fetest;
using gametest::MessageRecorder;

// The typed accessors only hold if the program's screen set has these classes in these slots,
// which the first test checks. A slot that changes class has to change here and in that test
// together.
class MultiplayerSetup : public RaceSetupHarness {
 protected:
  FEMultiplayerSplitScreenSetup* Split() {
    return As<FEMultiplayerSplitScreenSetup>(kFEScreenMultiplayerSplitScreenSetup);
  }
  FEMultiplayerTimeChallengeScreen* Turns() {
    return As<FEMultiplayerTimeChallengeScreen>(kFEScreenMultiplayerTimeChallenge);
  }
  FEMultiplayerTagTeamScreen* Tag() { return As<FEMultiplayerTagTeamScreen>(kFEScreenMultiplayerTagTeam); }
  FEMultiplayerSplitScreenLap* Laps() { return As<FEMultiplayerSplitScreenLap>(kFEScreenMultiplayerSplitScreenLap); }
  FETeamDualScreen* Dual() { return As<FETeamDualScreen>(kFEScreenTeamDual); }
  // The list gives the screens that lie behind the set-up, oldest first, so back from it leads to
  // the multiplayer menu and then to the main menu.
  void EnterSetUp(int32_t type, FEScreenSlot slot) { Enter(type, {kFEScreenMain, kFEScreenMultiplayer}, slot); }
  // Counts only the sounds whose first word is the value sound: the comparison adds 1 or 0, so
  // cursor and confirm sounds do not disturb the result. The recorder has to exist before the
  // presses it is to hear.
  int32_t ValueSounds(const MessageRecorder& r) {
    int n = 0;
    for (const auto& s : r.Of(FRONTEND_SOUND)) n += s.mWords[0] == kFEValueSound;
    return n;
  }
};

// dynamic_cast gives null for an empty slot as well as for a screen of another class, so each line
// checks both.
TEST_F(MultiplayerSetup, TheProgramsScreenSetHoldsTheseScreensInTheirSlots) {
  EXPECT_NE(dynamic_cast<FEMultiplayerSplitScreenSetup*>(Slot(kFEScreenMultiplayerSplitScreenSetup)), nullptr);
  EXPECT_NE(dynamic_cast<FEMultiplayerTimeChallengeScreen*>(Slot(kFEScreenMultiplayerTimeChallenge)), nullptr);
  EXPECT_NE(dynamic_cast<FEMultiplayerTagTeamScreen*>(Slot(kFEScreenMultiplayerTagTeam)), nullptr);
  EXPECT_NE(dynamic_cast<FEMultiplayerSplitScreenLap*>(Slot(kFEScreenMultiplayerSplitScreenLap)), nullptr);
  EXPECT_NE(dynamic_cast<FETeamDualScreen*>(Slot(kFEScreenTeamDual)), nullptr);
  EXPECT_NE(dynamic_cast<FETrackSelectScreen*>(Slot(kFEScreenTrackSelect)), nullptr);
  EXPECT_NE(dynamic_cast<FECustomGPTrackSelectScreen*>(Slot(kFEScreenCustomGPTrackSelect)), nullptr);
}

// Two pads leave two as both the least and the greatest count. Right and left then have nowhere to
// go, and a press that changes nothing must not sound.
TEST_F(MultiplayerSetup, WithTwoControllersTheSplitScreenPlayersStayAtTwoWithoutASound) {
  Pads(2);
  Snapshot();
  // The variable holds the count less two, so 0 stands for two players.
  SetFEVariable(kFEVarSplitScreenPlayers, 0);
  EnterSetUp(kFEModeSplitScreen, kFEScreenMultiplayerSplitScreenSetup);
  MessageRecorder sounds({{FRONTEND_SOUND, 1}});
  Press(kPadRight);
  Press(kPadLeft);
  EXPECT_EQ(Split()->mPlayers, 2);
  EXPECT_EQ(ValueSounds(sounds), 0);
  EXPECT_TRUE(Shows("2"));
}

TEST_F(MultiplayerSetup, PlayersWrapOverTheConnectedControllersAndFollowAPulledOne) {
  Pads(4);
  Snapshot();
  SetFEVariable(kFEVarSplitScreenPlayers, 0);
  EnterSetUp(kFEModeSplitScreen, kFEScreenMultiplayerSplitScreenSetup);
  MessageRecorder sounds({{FRONTEND_SOUND, 1}});
  Press(kPadRight);
  Press(kPadRight);
  EXPECT_EQ(Split()->mPlayers, 4);
  Press(kPadRight);
  EXPECT_EQ(Split()->mPlayers, 2);
  Press(kPadLeft);
  EXPECT_EQ(Split()->mPlayers, 4);
  // One sound for each change: 2 to 3, 3 to 4, 4 round to 2, and 2 back round to 4.
  EXPECT_EQ(ValueSounds(sounds), 4);
  Press(kPadLeft);
  EXPECT_EQ(Split()->mPlayers, 3);
  // The fourth pad goes: nothing changes at 3; the third goes too: back to 2 on the next frame.
  Pads(3);
  Frames(1);
  EXPECT_EQ(Split()->mPlayers, 3);
  Pads(2);
  EXPECT_EQ(Split()->mPlayers, 2);
}

// The grid row depends on the player row: the full field can be chosen at two players, and a third
// player both resets the choice and greys the row.
TEST_F(MultiplayerSetup, TheFullFieldGridIsOnlyForTwoPlayers) {
  Pads(3);
  Snapshot();
  SetFEVariable(kFEVarSplitScreenPlayers, 0);
  SetFEVariable(kFEVarSplitScreenGrid, 0);
  EnterSetUp(kFEModeSplitScreen, kFEScreenMultiplayerSplitScreenSetup);
  FEMultiplayerSplitScreenSetup* s = Split();
  Press(kPadDown);
  Press(kPadRight);
  EXPECT_EQ(s->mGridMode, 1);
  EXPECT_TRUE(Shows("FULL FIELD"));
  EXPECT_EQ(gFEWidgets.mpTicker->mWantedText, 161);
  Press(kPadUp);
  Press(kPadRight);  // three players
  EXPECT_EQ(s->mPlayers, 3);
  // Adding the player has already put the grid back to 0; greying the row alone would leave a full
  // field to be stored on confirm.
  EXPECT_EQ(s->mGridMode, 0);
  EXPECT_NE(s->mpValues->SendCommand(1, FEMSG_GETFLAGS, 0, 0) & kFERowDisabled, 0);
  Press(kPadDown);
  // Right on the greyed row has to leave the value alone.
  Press(kPadRight);
  EXPECT_EQ(s->mGridMode, 0);
  Press(kPadCross);
  // Three players are stored as 3 - 2 = 1.
  EXPECT_EQ(GetFEVariable(kFEVarSplitScreenPlayers), 1);
  EXPECT_EQ(GetFEVariable(kFEVarSplitScreenGrid), 0);
  Settle();
  EXPECT_EQ(Current(), Slot(kFEScreenDriverSelect));
}

// The count runs from 1 to 22. Left from 1 wraps to 22 and right from 22 wraps to 1.
TEST_F(MultiplayerSetup, TheTimeChallengeCountWrapsBothWays) {
  SetFEVariable(kFEVarTimeChallengePlayers, 0);
  EnterSetUp(kFEModeTimeChallenge, kFEScreenMultiplayerTimeChallenge);
  EXPECT_EQ(Turns()->mPlayers, 1);
  Press(kPadLeft);
  EXPECT_EQ(Turns()->mPlayers, 22);
  EXPECT_TRUE(Shows("22"));
  Press(kPadRight);
  EXPECT_EQ(Turns()->mPlayers, 1);
  Press(kPadRight);
  Press(kPadCross);
  // Unlike the split screen's variable, this one holds the count itself: 2 means two players. The
  // 0 set at the start lies below the range and is taken as 1.
  EXPECT_EQ(GetFEVariable(kFEVarTimeChallengePlayers), 2);
}

TEST_F(MultiplayerSetup, TagTeamRefusesOneAgainstOneAndTakesTwoAgainstOne) {
  Pads(2);
  Snapshot();
  // Both stored counts lie outside 1 to 4, so entering the screen has to bring them in: 0 becomes
  // 1 and 9 becomes 4.
  SetFEVariable(kFEVarTagTeamFirstPlayers, 0);
  SetFEVariable(kFEVarTagTeamSecondPlayers, 9);
  EnterSetUp(kFEModeTagTeam, kFEScreenMultiplayerTagTeam);
  FEMultiplayerTagTeamScreen* t = Tag();
  EXPECT_EQ(t->mTeam1Players, 1);
  EXPECT_EQ(t->mTeam2Players, 4);
  EXPECT_TRUE(Shows("PLAYERS IN EACH TEAM"));
  Press(kPadDown);
  Press(kPadRight);  // 4 wraps to 1
  EXPECT_EQ(t->mTeam2Players, 1);
  // One against one leaves nobody to tag, so confirm keeps the screen up, and its hint is hidden
  // to show that.
  Press(kPadCross);
  Settle();
  EXPECT_EQ(Current(), Slot(kFEScreenMultiplayerTagTeam));
  EXPECT_EQ(gFEWidgets.mpHints[kFEHintConfirm]->mVisible, 0);
  Press(kPadUp);
  Press(kPadRight);
  // With the first team raised to two the same press is accepted, and both counts are stored as
  // they are, without an offset.
  Press(kPadCross);
  EXPECT_EQ(GetFEVariable(kFEVarTagTeamFirstPlayers), 2);
  EXPECT_EQ(GetFEVariable(kFEVarTagTeamSecondPlayers), 1);
  Settle();
  EXPECT_EQ(Current(), Slot(kFEScreenDriverSelect));
}

TEST_F(MultiplayerSetup, TheLapScreenKeepsARowForEachGameType) {
  Pads(2);
  Snapshot();
  // The picker count is static and is normally set on the way through the driver selection, which
  // this test skips.
  FEDriverSelectScreen::sPickerCount = 2;  // both drivers picked
  SetFEVariable(kFEVarSplitScreenLength, 3);
  SetFEVariable(kFEVarTagTeamLength, 1);
  // The driver selection stands twice in the path because it opens itself again for the second
  // player, and each visit is an entry of its own.
  Enter(kFEModeSplitScreen,
        {kFEScreenMain, kFEScreenMultiplayer, kFEScreenMultiplayerSplitScreenSetup, kFEScreenDriverSelect,
         kFEScreenDriverSelect},
        kFEScreenMultiplayerSplitScreenLap);
  EXPECT_EQ(Laps()->mpList->mCurrent, 3);
  Press(kPadDown);
  Press(kPadCross);
  EXPECT_EQ(GetFEVariable(kFEVarSplitScreenLength), 4);
  Settle();
  EXPECT_EQ(Current(), Slot(kFEScreenLoading));
  // The same screen is entered again under another game type, so its cursor has to be read anew
  // from that type's variable: row 1 here, not the row 4 just stored.
  Enter(kFEModeTagTeam, {kFEScreenMain, kFEScreenMultiplayer}, kFEScreenMultiplayerSplitScreenLap);
  EXPECT_EQ(Laps()->mpList->mCurrent, 1);
  Press(kPadCross);
  EXPECT_EQ(GetFEVariable(kFEVarTagTeamLength), 1);
  // The tag team's confirm must not write over the split screen's length.
  EXPECT_EQ(GetFEVariable(kFEVarSplitScreenLength), 4);
}

TEST_F(MultiplayerSetup, ALostControllerOnTheLapScreenUnwindsToTheMenu) {
  Pads(2);
  Snapshot();
  FEDriverSelectScreen::sPickerCount = 2;  // both drivers picked
  Enter(kFEModeSplitScreen,
        {kFEScreenMain, kFEScreenMultiplayer, kFEScreenMultiplayerSplitScreenSetup, kFEScreenDriverSelect,
         kFEScreenDriverSelect},
        kFEScreenMultiplayerSplitScreenLap);
  Pads(1);
  Frames(2);
  // One press drops the last three entries of the path, the two driver selections and the set-up,
  // since none of them can go on with a single pad.
  Press(kPadTriangle);
  Settle();
  // Past both driver selections, and one more with fewer than two controllers left.
  EXPECT_EQ(Current(), Slot(kFEScreenMultiplayer));
}

// Rows run against the team numbers: row r shows team 10 - r, so Toyota, team 10, is row 0 and
// Ferrari, team 0, is row 10. Awards are indexed by row first and then by kind.
TEST_F(MultiplayerSetup, TheTeamDualRowsRunFromToyotaDownToFerrariWithTheirAwards) {
  // -1 means no award. All teams are cleared first, so that row 5 can stand for a team without
  // one.
  for (int t = 0; t < kFETeamCount; ++t) SetFEVariable(kFEVarTeamDualAwardFirst + t, -1);
  SetFEVariable(kFEVarTeamDualAwardFirst + 10, 2);  // Toyota: gold
  SetFEVariable(kFEVarTeamDualAwardFirst + 0, 0);   // Ferrari: bronze
  SetFEVariable(kFEVarTeamTheme, kFENoTheme);
  Enter(kFEModeTeamDual, {kFEScreenMain, kFEScreenSinglePlayer}, kFEScreenTeamDual);
  FETeamDualScreen* d = Dual();
  // The theme follows the highlighted team, not the row number: row 0 gives theme 10.
  EXPECT_EQ(gFENav.mTheme, 10);
  EXPECT_EQ(GetThemeColour(0), kFETeamColours[10]);
  Frames(2);
  FEElement* row0 = d->mpList->mpRows[0];
  // The award image takes its alpha and position from its row, 14 to the left and 13 down, so it
  // fades and moves with the list.
  EXPECT_EQ(SendElementMessage(d->mpAward[0][2], FEMSG_GETALPHA), SendElementMessage(row0, FEMSG_GETALPHA));
  EXPECT_EQ(SendElementMessage(d->mpAward[0][2], FEMSG_GETX), SendElementMessage(row0, FEMSG_GETX) - 14);
  EXPECT_EQ(SendElementMessage(d->mpAward[0][2], FEMSG_GETY), SendElementMessage(row0, FEMSG_GETY) + 13);
  EXPECT_EQ(SendElementMessage(d->mpAward[0][0], FEMSG_GETALPHA), 0);
  EXPECT_EQ(SendElementMessage(d->mpAward[0][1], FEMSG_GETALPHA), 0);
  for (int k = 0; k < kFEAwardKinds; ++k) EXPECT_EQ(SendElementMessage(d->mpAward[5][k], FEMSG_GETALPHA), 0);
  EXPECT_NE(SendElementMessage(d->mpAward[10][0], FEMSG_GETALPHA), 0);
  // The list under row 0's bronze image still draws.
  EXPECT_TRUE(Shows("TOYOTA"));
  // Twelve presses on eleven rows show that the list stops at its end: with a wrap the cursor
  // would come to row 1, team 9, instead of row 10, team 0.
  for (int i = 0; i < 12; ++i) Press(kPadDown);
  EXPECT_EQ(gFENav.mTheme, 0);
  EXPECT_EQ(GetThemeColour(0), kFETeamColours[0]);
  Press(kPadCross);
  // The variable takes the team number, so row 10 stores 0.
  EXPECT_EQ(GetFEVariable(kFEVarTeamDualTeam), 0);
  Settle();
  EXPECT_EQ(Current(), Slot(kFEScreenEventOptions));
  // The team's theme belongs to this screen alone and has to be gone on the next one.
  EXPECT_EQ(gFENav.mTheme, kFENoTheme);
}

}  // namespace
