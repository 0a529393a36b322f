// The circuit selection and the custom GP calendar on the program's screens: the quick race's
// order, locks, points and unlock sequence, wrapping by game type, the demo circuit, the ring,
// and the calendar's rows, picking, removal and storing.
#include <gtest/gtest.h>

#include "core/debug_output.h"
#include "core/launcher_args.h"
#include "frontend/demo_setup.h"
#include "frontend/fe_element.h"
#include "frontend/fe_variables.h"
#include "frontend/fe_widgets.h"
#include "frontend/screens/custom_gp_track_select_screen.h"
#include "frontend/screens/track_select_screen.h"
#include "render/osd/text/locale_text.h"
#include "tests/frontend/race_setup_harness.h"
#include "tests/game/game_test_support.h"
#include "tools/mkdisc/frontend/fe_strings.h"

namespace {

using namespace fetest;
using gametest::MessageRecorder;

// Drives the two circuit-choosing screens through simulated pad presses and checks what they show
// and store. A test first sets FE variables, the state the screens start from, then enters a
// screen through a history of earlier ones, presses buttons, and reads the screen's fields, its
// elements' replies to messages and the recorded sounds. The variables are also where a confirmed
// choice lands, so a test can tell a position on the screen from the circuit stored. Leaving a
// screen takes time, so Settle comes between the last press and the check of the current screen.
class TrackSelect : public RaceSetupHarness {
 protected:
  FETrackSelectScreen* Screen() { return As<FETrackSelectScreen>(kFEScreenTrackSelect); }
  FECustomGPTrackSelectScreen* Calendar() { return As<FECustomGPTrackSelectScreen>(kFEScreenCustomGPTrackSelect); }
  void EnterTrack(int32_t type) { Enter(type, {kFEScreenMain, kFEScreenDriverSelect}, kFEScreenTrackSelect); }
  void EnterCalendar() { Enter(kFEModeCustomGP, {kFEScreenMain, kFEScreenDriverSelect}, kFEScreenCustomGPTrackSelect); }
  // Quick race locks as the progress leaves them for a points total.
  void LocksFor(int32_t total) {
    // A lock of 1 is closed and 0 is open. With 38 points, a place that needs 45 gets 1 and one
    // that needs 38 or less gets 0. The lock variables follow the unlock order, not the circuit
    // number.
    SetFEVariable(kFEVarQuickRacePoints, total);
    for (int k = 0; k < kFECircuitCount; ++k)
      SetFEVariable(kFEVarQuickRaceLockFirst + k, total >= kFEUnlockPoints[k] ? 0 : 1);
  }
  // Gives the sound numbers in the order they were sent, so a test can compare a whole run of
  // presses or look at just the first or last.
  std::vector<int32_t> Sounds(const MessageRecorder& r) {
    std::vector<int32_t> out;
    for (const auto& s : r.Of(FRONTEND_SOUND)) out.push_back(s.mWords[0]);
    return out;
  }
  // Asks the list by message for the row's text id, so the result is what the row would show and
  // not what the screen holds in its own order.
  int32_t RowText(int32_t row) {
    return static_cast<int32_t>(Calendar()->mpRounds->SendCommand(row, FEMSG_GETTEXTID, 0, 0));
  }
  bool RowDisabled(int32_t row) {
    return (Calendar()->mpRounds->SendCommand(row, FEMSG_GETFLAGS, 0, 0) & kFERowDisabled) != 0;
  }
};

TEST_F(TrackSelect, TheQuickRaceListsTheUnlockOrderAndRefusesToPassEitherEnd) {
  // 100 points are enough to open the last place too, which the confirm at position 16 depends on.
  LocksFor(100);
  SetFEVariable(kFEVarQuickRaceCircuit, 11);  // first in the unlock order
  EnterTrack(kFEModeQuickRace);
  EXPECT_EQ(Screen()->mPosition, 0);
  EXPECT_EQ(Screen()->mCircuitVariable, kFEVarQuickRaceCircuit);
  // Recording starts after the screen is entered, so the list compared below holds just the sounds
  // of the presses.
  MessageRecorder sounds({{FRONTEND_SOUND, 1}});
  Press(kPadUp);
  EXPECT_EQ(Screen()->mPosition, 0);
  EXPECT_EQ(Sounds(sounds), std::vector<int32_t>{kFERefuseSound});
  Press(kPadDown);
  EXPECT_EQ(Screen()->mPosition, 1);
  // Fifteen presses go from position 1 to 16 and the other five push against the end, so the last
  // sound recorded must be the refusal.
  for (int i = 0; i < 20; ++i) Press(kPadDown);
  EXPECT_EQ(Screen()->mPosition, 16);
  EXPECT_EQ(Sounds(sounds).back(), kFERefuseSound);
  // Position 16 is circuit 6: confirming stores the circuit, not the position.
  ScopedDebugCapture capture;
  Press(kPadCross);
  EXPECT_EQ(GetFEVariable(kFEVarQuickRaceCircuit), 6);
  Settle();
  EXPECT_EQ(Current(), Slot(kFEScreenLoading));
  EXPECT_NE(capture.Text().find("Entering the GAME\n"), std::string::npos);
}

TEST_F(TrackSelect, TheOtherTypesWrapAndGoOnByType) {
  struct Case {
    int32_t mType;
    int32_t mVariable;
    // The screen expected after confirming: two-player types go on to the lap choice, a single GP
    // to the event options, and the rest straight to loading.
    FEScreenSlot mNext;
  };
  const Case cases[] = {
      {kFEModeSingleGP, 166, kFEScreenEventOptions},
      {kFEModeSplitScreen, 305, kFEScreenMultiplayerSplitScreenLap},
      {kFEModeTagTeam, 341, kFEScreenMultiplayerSplitScreenLap},
      {kFEModeTimeChallenge, 312, kFEScreenLoading},
      {kFEModeFullGP, 237, kFEScreenLoading},
      {kFEModeOvertakingOnslaught, 42, kFEScreenLoading},
      {kFEModeDomination, 301, kFEScreenLoading},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mType);
    // The onslaught lists circuits in the unlock order, so its first place is kFEUnlockOrder[0].
    // For the other types here the position is the circuit number itself, and 0 is the first
    // place.
    SetFEVariable(c.mVariable, c.mType == kFEModeOvertakingOnslaught ? kFEUnlockOrder[0] : 0);
    EnterTrack(c.mType);
    Press(kPadUp);
    const int32_t expected = c.mType == kFEModeOvertakingOnslaught ? kFEUnlockOrder[16] : 16;
    EXPECT_EQ(Screen()->mPosition, 16);
    Press(kPadDown);
    EXPECT_EQ(Screen()->mPosition, 0);
    // Goes back to position 16 before confirming, so the value stored differs from the one the
    // test put in.
    Press(kPadUp);
    Press(kPadCross);
    EXPECT_EQ(GetFEVariable(c.mVariable), expected);
    Settle();
    EXPECT_EQ(Current(), Slot(c.mNext));
  }
}

TEST_F(TrackSelect, ALockedCircuitOnlyRefusesAndThePointsLineSaysWhatIsMissing) {
  // 38 points fall between two thresholds: position 10 is open, while position 11 needs 45, hence
  // the 7 points missing below.
  LocksFor(38);
  SetFEVariable(kFEVarQuickRaceBestFirst + 10, 2);  // second at position 10: 6 points
  // The variable holds a circuit number, so it has to be taken from the unlock order for the
  // screen to open on position 10.
  SetFEVariable(kFEVarQuickRaceCircuit, kFEUnlockOrder[10]);
  EnterTrack(kFEModeQuickRace);
  ASSERT_EQ(Screen()->mPosition, 10);
  EXPECT_EQ(Screen()->mLocked, 0);
  EXPECT_TRUE(Shows("TOTAL 38 PTS - BEST HERE 6 PTS"));
  Press(kPadDown);
  EXPECT_EQ(Screen()->mLocked, 1);
  EXPECT_TRUE(Shows("TOTAL 38 PTS - 7 MORE TO OPEN"));
  EXPECT_EQ(gFEWidgets.mpHints[kFEHintConfirm]->mWantedText, kFESelectHintText);
  MessageRecorder sounds({{FRONTEND_SOUND, 1}});
  // Overwrites the stored circuit while the screen is up. Still finding 0 after the press on the
  // locked circuit shows that the refusal stored nothing.
  SetFEVariable(kFEVarQuickRaceCircuit, 0);
  Press(kPadCross);
  Settle();
  EXPECT_EQ(Current(), Slot(kFEScreenTrackSelect));
  EXPECT_EQ(GetFEVariable(kFEVarQuickRaceCircuit), 0);
  EXPECT_EQ(Sounds(sounds).at(0), kFERefuseSound);
  // The lock comes in while the screen is idle.
  EXPECT_FLOAT_EQ(Screen()->mLockWeight, 1.0f);
  // 128 is full alpha, matching the lock weight of 1.0 reached during Settle.
  EXPECT_EQ(SendElementMessage(Screen()->mpLock, FEMSG_GETALPHA), 128);
  // Other types hide the points line.
  EnterTrack(kFEModeSingleGP);
  // The quick race left this line visible earlier in the test, so the 0 shows that the choice is
  // made anew for each game type on entry.
  EXPECT_EQ(SendElementMessage(Screen()->mpPointsLine, FEMSG_GETALPHA), 0);
}

TEST_F(TrackSelect, TheButtonSequenceOpensEveryCircuitAndAWrongButtonStartsItOver) {
  LocksFor(0);
  EnterTrack(kFEModeQuickRace);
  // Two right buttons, then a wrong one. The wrong button is L1, which is also how the sequence
  // begins, yet the step returns to 0 and not to 1: a wrong button does not count as a new start.
  Press(kPadL1);
  Press(kPadR1);
  Press(kPadL1);  // wrong: the third is L2
  EXPECT_EQ(Screen()->mUnlockStep, 0);
  const uint16_t sequence[kFEUnlockSequenceLength] = {kPadL1, kPadR1, kPadL2, kPadR2, kPadSquare,
                                                      kPadL1, kPadL1, kPadR2, kPadR2, kPadSquare};
  // Nine of the ten buttons leave the last place locked, so nothing opens bit by bit; the tenth
  // clears the 17 locks together and sets the step back to 0 for another run.
  for (int i = 0; i < kFEUnlockSequenceLength - 1; ++i) Press(sequence[i]);
  EXPECT_EQ(GetFEVariable(kFEVarQuickRaceLockFirst + 16), 1);
  Press(sequence[kFEUnlockSequenceLength - 1]);
  for (int k = 0; k < kFECircuitCount; ++k) EXPECT_EQ(GetFEVariable(kFEVarQuickRaceLockFirst + k), 0) << k;
  EXPECT_EQ(Screen()->mUnlockStep, 0);
}

TEST_F(TrackSelect, ADemoBuildShowsItsCircuitAndOnlyRefuses) {
  // The time-out and the demo switch are globals that outlive the test, so both are put back at
  // its end.
  const uint16_t timeout = LauncherArguments.LaunchInactivityTimeout;
  LauncherArguments.LaunchInactivityTimeout = 100;  // the demo's idle time-out stays away
  gDemoBuild = 1;
  // A stored circuit of 3 would normally open the list at position 3; in a demo build the position
  // comes from gFEDemoCircuit instead.
  SetFEVariable(kFEVarSingleGPCircuit, 3);
  EnterTrack(kFEModeSingleGP);
  EXPECT_EQ(Screen()->mPosition, gFEDemoCircuit);
  MessageRecorder sounds({{FRONTEND_SOUND, 1}});
  Press(kPadUp);
  Press(kPadDown);
  EXPECT_EQ(Screen()->mPosition, gFEDemoCircuit);
  EXPECT_EQ(Sounds(sounds), (std::vector<int32_t>{kFERefuseSound, kFERefuseSound}));
  gDemoBuild = 0;
  LauncherArguments.LaunchInactivityTimeout = timeout;
}

TEST_F(TrackSelect, OnceTheBarsHaveOpenedOnlyItsOwnHintsShow) {
  // The square and left/right hints share one place: with both up their labels would overlap.
  for (int32_t type : {kFEModeQuickRace, kFEModeSingleGP}) {
    SCOPED_TRACE(type);
    LocksFor(100);
    EnterTrack(type);
    // Gives the hints time to finish fading after the bars open; before that their alphas would
    // still be on the way.
    Frames(10);
    const auto shown = [](FEHintIndex h) { return gFEWidgets.mpHints[h]->mHintAlpha; };
    EXPECT_EQ(shown(kFEHintSquare), 0);
    EXPECT_EQ(shown(kFEHintLeftRight), 0);
    EXPECT_EQ(shown(kFEHintUpDown), kFEAlphaFull);
    EXPECT_EQ(shown(kFEHintConfirm), kFEAlphaFull);
    EXPECT_EQ(shown(kFEHintCancel), kFEAlphaFull);
  }
}

TEST_F(TrackSelect, TheRingTurnsTheShortWayAndOnlyTheFrontModelRisesIntoView) {
  SetFEVariable(kFEVarSingleGPCircuit, 2);
  EnterTrack(kFEModeSingleGP);
  FETrackSelectScreen* s = Screen();
  // A circuit's angle is its number times 1024, less 2560. Circuit 2 gives 2048 - 2560 = -512, so
  // a full turn of 17 * 1024 = 17408 is added to keep the angle from going negative: 16896.
  EXPECT_EQ(s->mRingAngle, 2 * kFERingStep - 2560 + kFERingTurn);
  EXPECT_FLOAT_EQ(s->mDepth[2], 1650.0f);
  int visible = 0;
  // Counts the models with any alpha at all. Together with the check on model 2 this proves that
  // the front model is the single one showing.
  for (int k = 0; k < kFECircuitCount; ++k) visible += SendElementMessage(s->mpModel[k], FEMSG_GETALPHA) != 0;
  EXPECT_EQ(visible, 1);
  EXPECT_NE(SendElementMessage(s->mpModel[2], FEMSG_GETALPHA), 0);
  EXPECT_EQ(SendElementMessage(s->mpModel[2], FEMSG_GETY), 256);
  // From circuit 2 (angle 16896) to circuit 3 (angle 512): the short way climbs across the wrap,
  // by an eighth of what is left, at least 64.
  Press(kPadDown);
  EXPECT_EQ(s->mPosition, 3);
  // Press lets the ring move twice. The way left is 512 + 17408 - 16896 = 1024, an eighth of which
  // is 128; then 896 are left, giving 112. The angle is now 17136, still short of the wrap at
  // 17408.
  EXPECT_EQ(s->mRingAngle, 16896 + 128 + 112);
  Frames(60);
  // The ring comes to rest exactly on 3 * 1024 - 2560 = 512, past the wrap. The smallest step of
  // 64 is what lets it arrive instead of creeping ever closer.
  EXPECT_EQ(s->mRingAngle, 3 * kFERingStep - 2560);
  EXPECT_FLOAT_EQ(s->mDepth[3], 1650.0f);
  EXPECT_FLOAT_EQ(s->mDepth[2], 1000.0f);
  // The bar, map and banner of the position in front have come in; the others are gone.
  EXPECT_FLOAT_EQ(s->mWeight[3], 1.0f);
  EXPECT_FLOAT_EQ(s->mWeight[2], 0.0f);
  EXPECT_EQ(SendElementMessage(s->mpMap[3], FEMSG_GETY), 75);
  EXPECT_EQ(SendElementMessage(s->mpBanner[3], FEMSG_GETX), 0);
  EXPECT_EQ(SendElementMessage(s->mpMap[2], FEMSG_GETALPHA), 0);
}

TEST_F(TrackSelect, InformationPicturesRiseOneAfterAnother) {
  EnterTrack(kFEModeSingleGP);
  FETrackSelectScreen* s = Screen();
  int running = 0;
  // A clock above zero belongs to a picture that has started. Six run as soon as the screen opens,
  // the last being index 5, so the next to start is index 6.
  for (float t : s->mInfoClock[0]) running += t > 0.0f;
  EXPECT_EQ(running, 6);
  EXPECT_EQ(s->mLastInfo, 5);
  // Every 90 frames the next one starts.
  Frames(90);
  EXPECT_EQ(s->mLastInfo, 6);
  EXPECT_GT(s->mInfoClock[0][6], 0.0f);
  FEElement* e = s->mpInfo[0][1];  // started at 9.1, now past 10: fully in
  EXPECT_EQ(SendElementMessage(e, FEMSG_GETALPHA), 128);
  EXPECT_EQ(SendElementMessage(e, FEMSG_GETX), 44);
  EXPECT_EQ(SendElementMessage(e, FEMSG_GETH), 96);
}

TEST_F(TrackSelect, ALostPlayerControllerUnwindsToTheMenuThatBeganTheFlow) {
  struct Case {
    int32_t mType;
    FEScreenSlot mMenu;
    // The screens passed on the way, oldest first. The two-player flows hold the driver selection
    // twice, so going back a single screen would not reach the menu.
    std::initializer_list<FEScreenSlot> mHistory;
  };
  const Case cases[] = {
      {kFEModeSplitScreen,
       kFEScreenMultiplayer,
       {kFEScreenMain, kFEScreenMultiplayer, kFEScreenMultiplayerSplitScreenSetup, kFEScreenDriverSelect,
        kFEScreenDriverSelect}},
      {kFEModeTagTeam,
       kFEScreenMultiplayer,
       {kFEScreenMain, kFEScreenMultiplayer, kFEScreenMultiplayerTagTeam, kFEScreenDriverSelect,
        kFEScreenDriverSelect}},
      {kFEModeQuickRace, kFEScreenQuickRace, {kFEScreenMain, kFEScreenQuickRace, kFEScreenDriverSelect}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mType);
    Pads(2);
    Snapshot();
    FEDriverSelectScreen::sPickerCount = 2;  // both drivers picked
    Enter(c.mType, c.mHistory, kFEScreenTrackSelect);
    ASSERT_EQ(Current(), Slot(kFEScreenTrackSelect));
    // Takes the second controller away; two frames are enough for the screen to notice and put up
    // its dialog.
    Pads(1);
    Frames(2);
    // Read once the dialog is up, so a move by the next press could not be missed.
    const int32_t position = Screen()->mPosition;
    Press(kPadDown);  // the dialog has the input: the list does not move
    EXPECT_EQ(Screen()->mPosition, position);
    // With the dialog open, triangle does not mean one screen back: it unwinds past the driver
    // selection to the menu named in the case.
    Press(kPadTriangle);
    Settle();
    EXPECT_EQ(Current(), Slot(c.mMenu));
  }
}

TEST_F(TrackSelect, AnEmptyCalendarHasTheAddRowAndADisabledDoneRow) {
  SetFEVariable(kFEVarCustomGPCount, 0);
  EnterCalendar();
  FECustomGPTrackSelectScreen* c = Calendar();
  // With no rounds there are still two rows: the add row (text 572) and the done row (text 574).
  // In general the count is rounds + 2 until the calendar is full.
  EXPECT_EQ(c->mpRounds->mCount, 2);
  EXPECT_EQ(RowText(0), 572);
  EXPECT_EQ(RowText(1), 574);
  EXPECT_TRUE(RowDisabled(1));
  EXPECT_TRUE(Shows("ADD ROUND 1"));
  // The selection can rest on a disabled row; it is the confirm that gets refused.
  Press(kPadDown);
  MessageRecorder sounds({{FRONTEND_SOUND, 1}});
  Press(kPadCross);
  EXPECT_EQ(Sounds(sounds), std::vector<int32_t>{kFERefuseSound});
  EXPECT_EQ(GetFEVariable(kFEVarCustomGPCount), 0);
}

TEST_F(TrackSelect, TwoRoundsOpenTheDoneRowWhichStoresTheCalendar) {
  SetFEVariable(kFEVarCustomGPCount, 0);
  EnterCalendar();
  FECustomGPTrackSelectScreen* c = Calendar();
  Press(kPadCross);  // picking, from the lowest free circuit
  EXPECT_EQ(c->mPicking, 1);
  EXPECT_EQ(c->mPosition, 0);
  Press(kPadDown);
  Press(kPadDown);
  Press(kPadCross);  // round 1: circuit 2
  EXPECT_EQ(c->mPicking, 0);
  EXPECT_EQ(c->mCount, 1);
  // The new round goes in above the add row, which moves from row 0 to row 1, and the selection
  // moves with it so another round can be added at once.
  EXPECT_EQ(c->mpRounds->mCurrent, 1);  // still on the add row
  // A round's row shows text 72 plus its circuit number, here 74 for circuit 2.
  EXPECT_EQ(RowText(0), 72 + 2);
  // One round is not enough: the done row, now row 2, opens at two.
  EXPECT_TRUE(RowDisabled(2));
  EXPECT_FALSE(RowDisabled(1));
  Press(kPadCross);
  EXPECT_EQ(c->mPosition, 0);
  Press(kPadUp);  // wraps to 16
  Press(kPadCross);
  EXPECT_EQ(c->mCount, 2);
  EXPECT_FALSE(RowDisabled(2));
  Press(kPadDown);
  // Two rounds take rows 0 and 1, the add row is 2 and the done row 3.
  EXPECT_EQ(c->mpRounds->mCurrent, c->DoneRow());
  Press(kPadCross);
  EXPECT_EQ(GetFEVariable(kFEVarCustomGPCount), 2);
  // The rounds are stored in the order they were picked, one variable each from
  // kFEVarCustomGPCalendar on.
  EXPECT_EQ(GetFEVariable(kFEVarCustomGPCalendar), 2);
  EXPECT_EQ(GetFEVariable(kFEVarCustomGPCalendar + 1), 16);
  Settle();
  EXPECT_EQ(Current(), Slot(kFEScreenEventOptions));
}

TEST_F(TrackSelect, PickingSkipsTheCircuitsAlreadyChosenAndRemovingKeepsTheOrder) {
  // Circuits 1 and 2 are neighbours, so one step has to skip both, and 0 stays free as the place
  // where picking starts.
  const int32_t calendar[] = {5, 1, 2, 9};
  SetFEVariable(kFEVarCustomGPCount, 4);
  for (int i = 0; i < 4; ++i) SetFEVariable(kFEVarCustomGPCalendar + i, calendar[i]);
  EnterCalendar();
  FECustomGPTrackSelectScreen* c = Calendar();
  // Four rounds fill rows 0 to 3, so the add row is 4 and the done row 5. A calendar that can
  // already be stored opens on its done row.
  EXPECT_EQ(c->mpRounds->mCurrent, 5);  // the done row
  Press(kPadUp);                        // the add row
  Press(kPadCross);
  EXPECT_EQ(c->mPosition, 0);
  Press(kPadDown);
  EXPECT_EQ(c->mPosition, 3);  // 1 and 2 are in the calendar
  // The first press goes from 3 back over 2 and 1 to 0, the second wraps to 16.
  Press(kPadUp);
  Press(kPadUp);
  EXPECT_EQ(c->mPosition, 16);
  // Back leaves picking without adding.
  Press(kPadTriangle);
  EXPECT_EQ(c->mPicking, 0);
  EXPECT_EQ(c->mCount, 4);
  // Square on round 2 (circuit 1) takes it out.
  Press(kPadUp);
  Press(kPadUp);
  Press(kPadUp);
  ASSERT_EQ(c->mpRounds->mCurrent, 1);
  EXPECT_EQ(c->mPosition, 1);
  Press(kPadSquare);
  ASSERT_EQ(c->mCount, 3);
  // The later rounds close up without being sorted: 5, 1, 2, 9 becomes 5, 2, 9, and the add row
  // moves up to row 3.
  EXPECT_EQ(c->mOrder[0], 5);
  EXPECT_EQ(c->mOrder[1], 2);
  EXPECT_EQ(c->mOrder[2], 9);
  EXPECT_EQ(RowText(1), 72 + 2);
  EXPECT_EQ(RowText(3), 572);
  // Back in the list leaves without storing.
  Press(kPadTriangle);
  Settle();
  EXPECT_EQ(Current(), Slot(kFEScreenDriverSelect));
  // The removal touched the screen's own mOrder and mCount. The variables are written when the
  // done row is confirmed, so leaving this way keeps the four old rounds.
  EXPECT_EQ(GetFEVariable(kFEVarCustomGPCount), 4);
  EXPECT_EQ(GetFEVariable(kFEVarCustomGPCalendar + 1), 1);
}

TEST_F(TrackSelect, AFullCalendarHasNoAddRowAndStoresFromRow17) {
  SetFEVariable(kFEVarCustomGPCount, 17);
  for (int i = 0; i < 17; ++i) SetFEVariable(kFEVarCustomGPCalendar + i, 16 - i);
  EnterCalendar();
  FECustomGPTrackSelectScreen* c = Calendar();
  // 17 rounds and the done row make 18; with no circuit left to add, the done row takes the add
  // row's place at 17.
  EXPECT_EQ(c->mpRounds->mCount, 18);
  EXPECT_EQ(c->mpRounds->mCurrent, 17);
  EXPECT_EQ(RowText(17), 574);
  // The rounds run from circuit 16 down to 0, so the last one is circuit 0 and shows text 72 + 0.
  EXPECT_EQ(RowText(16), 72);
  SetFEVariable(kFEVarCustomGPCalendar, 3);  // changed behind the screen: the stored calendar wins
  Press(kPadCross);
  // Confirming writes the screen's own order over the variables, so the 3 gives way to the 16 read
  // on entry.
  EXPECT_EQ(GetFEVariable(kFEVarCustomGPCalendar), 16);
  Settle();
  EXPECT_EQ(Current(), Slot(kFEScreenEventOptions));
}

TEST_F(TrackSelect, TheCalendarGlobeMovesBetweenTheListAndPickingPlaces) {
  SetFEVariable(kFEVarCustomGPCount, 0);
  EnterCalendar();
  FECustomGPTrackSelectScreen* c = Calendar();
  EXPECT_FLOAT_EQ(c->mGlobeX, 420.0f);
  EXPECT_FLOAT_EQ(c->mGlobeScale, 1.4f);
  // On the add row no round is selected, so there is no circuit to show and the position is -1.
  EXPECT_EQ(c->mPosition, -1);
  Press(kPadCross);
  // Twenty frames cover the globe's slide from 420 to 310 and its growth from 1.4 to 2.0, as well
  // as the fade of the information to 128.
  Frames(20);
  EXPECT_FLOAT_EQ(c->mGlobeX, 310.0f);
  EXPECT_FLOAT_EQ(c->mGlobeScale, 2.0f);
  EXPECT_EQ(c->mTitle, 572);
  EXPECT_FLOAT_EQ(c->mpRounds->mFadeTarget, 0.0f);
  EXPECT_EQ(c->mInfoAlpha, 128);
}

// Every text these screens show is worded in every language folder of the sample disc.
TEST(RaceSetupTexts, EveryTextIdHasWordingInEveryFolder) {
  std::vector<int> ids = {12,  13,  14,  71,  92,  93,  94,  95,  96,  101, 102, 103, 104, 105, 106, 146, 147,
                          148, 149, 153, 154, 156, 157, 158, 161, 163, 164, 165, 166, 167, 168, 169, 170, 171,
                          172, 173, 174, 175, 295, 298, 299, 300, 301, 303, 304, 305, 306, 307, 308, 309, 310,
                          311, 542, 545, 546, 570, 571, 572, 574, 619, 620, 621, 635, 694, 703, 851};
  // Each circuit has five texts: one from 72 on, one from 248 on and three in a row from 642 on.
  // Circuit 16 uses 88, 264 and 690 to 692.
  for (int i = 0; i < 17; ++i) ids.insert(ids.end(), {72 + i, 248 + i, 642 + 3 * i, 643 + 3 * i, 644 + 3 * i});
  for (int i = 0; i < 20; ++i) ids.push_back(548 + i);
  // Listed one by one because 275, in the middle of the range, is not among them.
  for (int team : {265, 266, 267, 268, 269, 270, 271, 272, 273, 274, 276}) ids.push_back(team);
  for (int f = 0; f < kLocaleFolderCount; ++f) {
    const std::vector<mkdisc::StringTableEntry> table = mkdisc::SampleFETable(kLocaleFolderNames[f]);
    for (int id : ids) {
      // An ASSERT and not an EXPECT, because the next line indexes the table with this id.
      ASSERT_LT(static_cast<size_t>(id), table.size()) << kLocaleFolderNames[f] << " " << id;
      const mkdisc::StringTableEntry& e = table[static_cast<size_t>(id)];
      // An entry with parameters but no text still counts as worded; it fails when both are empty.
      EXPECT_FALSE(e.mText.empty() && e.mParams.empty()) << kLocaleFolderNames[f] << " " << id;
    }
  }
}

}  // namespace
