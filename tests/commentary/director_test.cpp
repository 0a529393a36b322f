// The director itself: its life cycle, the tick's gates, the fact collectors and the
// session-clock remarks.
#include "core/car_messages.h"
#include "core/session_messages.h"
#include "tests/commentary/commentary_test_support.h"

namespace commtest {
namespace {

// The time is in milliseconds, as the session clock reports it.
void SendRemaining(int32_t ms) {
  SessionTimeRemainingRecord sent{ms};
  SendRecord(SESSION_TIME_REMAINING, sent);
}

TEST_F(DirectorTest, ReInitMakesTheNextTickOnlyStopTheSpeech) {
  mSettings.mSessionType = kSessionFreePractice;
  Init();
  gpMessageChains->ExecuteChain(STATUS_REINIT, nullptr);
  // 100 s is below the three-minute mark, whose phrase is 325.
  SendRemaining(100000);  // a clock remark is due
  Tick();
  EXPECT_EQ(mpStops->Count(), 1);
  EXPECT_TRUE(mpRequests->mRequests.empty());
  // The remark held back by the first tick is not lost: it comes now, and the speech is not
  // stopped again.
  Tick();
  EXPECT_EQ(mpStops->Count(), 1);
  EXPECT_EQ(mpRequests->Phrases(), (std::vector<int32_t>{325}));
}

TEST_F(DirectorTest, InTheFrontendOnlyTheInstructorSpeaksAndAtStartUpNothing) {
  struct Case {
    int32_t mState;
    std::vector<int32_t> mPhrases;
  };
  // 647 is the instructor's phrase and 325 the clock's. In a race state both are asked for, the
  // clock's first.
  for (const Case& c : {Case{kStateFrontend, {647}}, Case{kStatePreload, {}}, Case{kStateRace, {325, 647}}}) {
    SCOPED_TRACE(c.mState);
    mpRequests->Clear();
    mSettings.mGameState = c.mState;
    mSettings.mSessionType = kSessionFreePractice;
    // Each case gets a fresh Init, paired with the Clean at the end of the loop, so handlers are
    // not chained twice.
    Init();
    SendRecord(INSTRUCTOR_COMM_GAME_MODE_DESC, InstructorCommRecord{});
    SendRemaining(100000);
    Tick();
    EXPECT_EQ(mpRequests->Phrases(), c.mPhrases);
    mpDirector->Clean();
  }
  Init();  // TearDown cleans once more
}

TEST_F(DirectorTest, ThePauseAndUnpauseOfOneTickLeaveTheGameUnpaused) {
  Init();
  Send(GAME_PAUSED);
  Tick();
  EXPECT_EQ(mpDirector->mGamePaused, 1);
  // The game is already paused from the tick before; the unpause that arrives last in this tick
  // has to win.
  Send(GAME_PAUSED);
  Send(GAME_UNPAUSED);
  Tick();
  EXPECT_EQ(mpDirector->mGamePaused, 0);
}

// The spin remark of the damage topic (phrase 30, at most every 15 s) shows whether the gated
// group ran.
class GatedGroupTest : public DirectorTest {
 protected:
  bool SpinRemarked() {
    mpRequests->Clear();
    // 362 ticks at 24 a second are just over 15 s, so a missing remark means that the group did
    // not run and not that the cool-down was still on.
    Tick(15 * 24 + 2);  // past the remark's cool-down
    SendWords(EVENT_OCCURED, {16, 0});
    Tick();
    return mpRequests->Has(30);
  }
};

TEST_F(GatedGroupTest, InAChallengeTheGroupRunsOnlyWhileThePlayerHasControl) {
  mWorld.mGameplayMode = kModeChallenge;
  Init();
  // No control message has come yet, so the group starts out closed in this mode.
  EXPECT_FALSE(SpinRemarked());
  Send(PLAYER_CHALLENGE_CONTROL_BEGIN);
  EXPECT_TRUE(SpinRemarked());
  Send(READY_TO_ADVANCE_TO_NEXT_SESSION);
  EXPECT_FALSE(SpinRemarked());
  Send(PLAYER_CHALLENGE_CONTROL_BEGIN);  // the challenge restarted
  EXPECT_TRUE(SpinRemarked());
}

TEST_F(GatedGroupTest, TheGroupRunsInSinglePlayerModesOnly) {
  for (int32_t mode = 0; mode <= kModeDomination; ++mode) {
    // This mode also needs the player to have control, which the test above covers.
    if (mode == kModeChallenge) continue;
    mWorld.mGameplayMode = mode;
    Init();
    // Relies on the order of the mode values: the quick race and all later modes here are
    // single-player.
    EXPECT_EQ(SpinRemarked(), mode >= kModeQuickRace) << "mode " << mode;
    mpDirector->Clean();
  }
  Init();
}

TEST_F(DirectorTest, EachClockRemarkFiresOncePerSessionAsTheTimeRunsDown) {
  mSettings.mSessionType = kSessionQualifying;
  Init();
  struct Step {
    int32_t mRemaining;
    std::vector<int32_t> mPhrases;
  };
  // A remark is due strictly below its mark: 2700000 ms (45 minutes) is silent and 2699999 speaks.
  // The others lie at 30, 15, 10, 5 and 3 minutes and at 2 seconds. The values in between show
  // that a remark is not repeated.
  const Step steps[] = {
      {3600000, {}},   {2700000, {}},   {2699999, {319}}, {2000000, {}},   {1799999, {320}},
      {900000, {}},    {899999, {322}}, {599999, {323}},  {299999, {324}}, {180000, {}},
      {179999, {325}}, {2000, {}},      {1999, {326}},    {1000, {}},
  };
  for (const Step& s : steps) {
    mpRequests->Clear();
    SendRemaining(s.mRemaining);
    Tick();
    EXPECT_EQ(mpRequests->Phrases(), s.mPhrases) << s.mRemaining;
  }
  // Elapsed time counts from the first report: 3600000 - 1000 ms is 3599 s.
  EXPECT_EQ(mpDirector->mSessionElapsedSeconds, 3599);
}

TEST_F(DirectorTest, TwoThresholdsInOneTickAskOnlyForTheLaterPhrase) {
  mSettings.mSessionType = kSessionWarmUp;
  Init();
  // 8 minutes 20 seconds is already under both the 15 and the 10 minute mark, so 322 and 323 fall
  // due together.
  SendRemaining(500000);  // shorter than 15 minutes at its first report
  Tick();
  EXPECT_EQ(mpRequests->Phrases(), (std::vector<int32_t>{323}));
  const int32_t both = (1 << 4) | (1 << 5);
  // The skipped remark is marked as done too; otherwise it would come late, on the next tick.
  EXPECT_EQ(mpDirector->mClockRemarkFlags & both, both);
  SendRemaining(499000);
  Tick();
  EXPECT_EQ(mpRequests->Phrases().size(), 1u);
}

TEST_F(DirectorTest, ClockRemarksBelongToPracticeQualifyingAndWarmUp) {
  // The same 100 s that bring phrase 325 in free practice must stay silent in these sessions.
  for (int32_t session : {kSessionTraining, kSessionRace, kSessionTimeTrial}) {
    mSettings.mSessionType = session;
    Init();
    SendRemaining(100000);
    Tick();
    EXPECT_TRUE(mpRequests->mRequests.empty()) << session;
    mpDirector->Clean();
  }
  Init();
}

TEST_F(DirectorTest, TheLineupGivesSeatsAndTeamMates) {
  Init();
  mLineup[3].mCarCode[0] = 'X';  // an unknown code
  // Eight bytes, so the rest of the old code is zeroed too. "T102" is team 10, second car, seat 10
  // * 2 + 1 = 21, which row 21 holds as well.
  std::memcpy(mLineup[5].mCarCode, "T102\0\0\0\0", 8);
  SendLineup();
  Tick();
  EXPECT_EQ(mpDirector->mLineupSeat[0], 0);
  EXPECT_EQ(mpDirector->mLineupSeat[3], -1);
  EXPECT_EQ(mpDirector->mLineupSeat[5], 21);
  // A seat named twice is kept in both rows.
  EXPECT_EQ(mpDirector->mLineupSeat[21], 21);
  // Team mates are the two seats of a pair, here 20 and 21, each pointing at the other.
  EXPECT_EQ(mpDirector->mTeamMateSeat[21], 20);
  EXPECT_EQ(mpDirector->mTeamMateSeat[20], 21);
  EXPECT_EQ(mpDirector->mLineupSeat[22], -1);  // after "END"
  EXPECT_EQ(mpDirector->StartSeat(5), 21);
  EXPECT_EQ(mpDirector->mCollectorFlags & CCommentaryUpdate::kLineupProcessed, CCommentaryUpdate::kLineupProcessed);
}

TEST_F(DirectorTest, ALineupWithoutItsEndIsReadNoFurtherThanTheTable) {
  Init();
  // 80 rows with no "END" among them, so only the size of the director's own table can stop the
  // reading.
  std::vector<LineupRecord> table(80);
  for (auto& r : table) std::memcpy(r.mCarCode, "T091", 4);
  gpMessageChains->ExecuteChain(DRIVER_LINEUP, table.data());
  Tick();
  // "T091" is team 9, first car, seat 18; the last row of the table is still filled.
  EXPECT_EQ(mpDirector->mLineupSeat[kDriverRows - 1], 18);
}

TEST_F(DirectorTest, ThePlayerCarIsTheLastPlayerDrivenCarOfTheTick) {
  Init();
  // The second word tells who drives: 1 and 2 count as a player, 0 and -1 do not. Of the cars 3
  // and 9 the later message wins, and car 40 is out of range.
  SendWords(GAME_STATE_CAR_TYPE, {3, 1});
  SendWords(GAME_STATE_CAR_TYPE, {4, -1});
  SendWords(GAME_STATE_CAR_TYPE, {9, 2});
  SendWords(GAME_STATE_CAR_TYPE, {40, 1});  // not a car of the field
  SendWords(GAME_STATE_CAR_TYPE, {5, 0});
  Tick();
  EXPECT_EQ(mpDirector->mPlayerCar, 9);
  // The tick uses up the collected messages, so the next one starts empty.
  EXPECT_EQ(mpDirector->mCarTypeHandler.mCount, 0);
}

TEST_F(DirectorTest, RaceResultsAreStoredOnlyFromAFreshPanelOfAFullGrandPrixRace) {
  // The cars are listed in reverse, car 21 first, so a stored result shows as place 1 for car 21.
  auto results = [](InfoPanelData& p) {
    PanelResultsRecord r{};
    for (int32_t row = 0; row < kCarCount; ++row)
      r.mClassification[row] = {kCarCount - 1 - row, 0, 0, row < 20 ? 1 : 0};
    WritePanelBody(p, r);
  };
  struct Case {
    int32_t mMode, mSession, mAge;
    bool mStored;
  };
  // The third value is the number of ticks that pass unseen before the director's own. With 2 the
  // panel is still fresh enough, with 3 it is too old.
  for (const Case& c : {Case{kModeFullGp, kSessionRace, 0, true}, Case{kModeFullGp, kSessionRace, 2, true},
                        Case{kModeFullGp, kSessionRace, 3, false}, Case{kModeSingleGp, kSessionRace, 0, false},
                        Case{kModeFullGp, kSessionQualifying, 0, false}}) {
    mWorld.mGameplayMode = c.mMode;
    mSettings.mSessionType = c.mSession;
    Init();
    Tick();
    Panel(kPanelRaceResults, results);
    Age(c.mAge);
    Tick();
    EXPECT_EQ(mpDirector->mResultsHistory[21][0], c.mStored ? 1 : -1) << c.mMode << " " << c.mSession << " " << c.mAge;
    mpDirector->Clean();
    // Emptied by hand, so a place stored in one case cannot be taken for the result of the next.
    for (auto& row : mpDirector->mResultsHistory) row[0] = row[1] = row[2] = -1;
  }
  Init();
}

TEST_F(DirectorTest, EachShowingOfTheResultsPanelShiftsTheHistoryOnce) {
  Init();
  auto results = [](InfoPanelData& p) {
    PanelResultsRecord r{};
    // Car 3 has 0 in the last field where the others have 1, and its place is therefore not
    // stored.
    for (int32_t row = 0; row < kCarCount; ++row) r.mClassification[row] = {row, 0, 0, row == 3 ? 0 : 1};
    WritePanelBody(p, r);
  };
  Panel(kPanelRaceResults, results);
  Tick(2);  // stored once although fresh for two ticks
  EXPECT_EQ(mpDirector->mResultsHistory[5][0], 6);
  EXPECT_EQ(mpDirector->mResultsHistory[5][1], -1);
  EXPECT_EQ(mpDirector->mResultsHistory[3][0], -1);
  Tick(3);  // the panel aged: the once-flag re-arms
  Panel(kPanelRaceResults, results);
  Tick();
  // The second showing moves the first result from column 0 to column 1; column 2 is still empty,
  // which shows a single shift.
  EXPECT_EQ(mpDirector->mResultsHistory[5][1], 6);
  EXPECT_EQ(mpDirector->mResultsHistory[5][2], -1);
}

TEST_F(DirectorTest, DriversStandingsGivePlacesAndRivals) {
  Init();
  // The line-up comes first, as it ties the cars to their seats.
  SendLineup();
  Tick();
  PanelWith(StandingsPanel(kPanelDriverStandings, {{4, 30}, {0, 22}, {7, 10}}));
  Tick();
  EXPECT_EQ(mpDirector->mStandingsPlace[4], 1);
  EXPECT_EQ(mpDirector->mStandingsPlace[7], 3);
  EXPECT_EQ(mpDirector->mStandingsDriver[1], 0);
  // Argument 0 asks for the driver one place ahead, 1 for the one behind. Car 0 is second, between
  // 4 and 7.
  EXPECT_EQ(mpDirector->Rival(0, 0), 4);
  EXPECT_EQ(mpDirector->Rival(0, 1), 7);
  // The leader has nobody ahead. Car 7 has nobody behind, because the remaining rows name no
  // driver.
  EXPECT_EQ(mpDirector->Rival(4, 0), -1);
  EXPECT_EQ(mpDirector->Rival(7, 1), -1);
  EXPECT_EQ(mpDirector->StandingsPoints(0), 22);
  // ReInit forgets the places and rivals but keeps the standings order.
  mpDirector->ReInit();
  EXPECT_EQ(mpDirector->mStandingsPlace[4], -1);
  EXPECT_EQ(mpDirector->Rival(0, 0), -1);
  EXPECT_EQ(mpDirector->mStandingsDriver[1], 0);
}

TEST_F(DirectorTest, ConstructorStandingsAreCopiedRowByRow) {
  Init();
  PanelWith(StandingsPanel(kPanelConstructorStandings, {{3, 40}, {1, 25}}));
  Tick();
  // Each row holds the team and then its points, in the order of the panel.
  EXPECT_EQ(mpDirector->mConstructorStandings[0][0], 3);
  EXPECT_EQ(mpDirector->mConstructorStandings[0][1], 40);
  EXPECT_EQ(mpDirector->mConstructorStandings[1][0], 1);
  EXPECT_NE(mDebug.Text().find("***** STORING CONSTRUCTOR TABLE *****\n"), std::string::npos);
}

TEST_F(DirectorTest, QualifyingPlacesAreStoredInTheTeamMateChallengeAndDomination) {
  auto grid = [](InfoPanelData& p) {
    // The grid is shifted by five, so row 0 holds car 5 and its place is 1.
    for (int32_t row = 0; row < kCarCount; ++row) p.mGrid[row].mCar = (row + 5) % kCarCount;
  };
  for (int32_t mode : {kModeTeamMateChallenge, kModeDomination, kModeFullGp}) {
    mWorld.mGameplayMode = mode;
    mSettings.mSessionType = kSessionQualifying;
    Init();
    Panel(kPanelQualifyingPositions, grid);
    Tick();
    // The full grand prix is the counter-example: the same panel in the same session stores
    // nothing there.
    const bool stored = mode != kModeFullGp;
    EXPECT_EQ(mpDirector->QualifyingStored(), stored) << mode;
    EXPECT_EQ(mpDirector->mQualifyingPlace[5], stored ? 1 : -1) << mode;
    mpDirector->Clean();
  }
  Init();
}

TEST_F(DirectorTest, TheChallengeResultPanelStopsTheSpeechEveryTick) {
  Init();
  Panel(kPanelChallengeResult);
  // The panel is sent once but stays current, so each of the three ticks stops the speech.
  Tick(3);
  EXPECT_EQ(mpStops->Count(), 3);
  // Another panel replaces it and the stopping ends, with the count still at 3.
  Panel(kPanelEndOfSession);
  Tick();
  EXPECT_EQ(mpStops->Count(), 3);
}

TEST_F(DirectorTest, RaceTimeIsKeptInWholeSecondsInRacesOnly) {
  Init();
  float record[3] = {83.9f, 24.0f, 0.0f};  // the race time record: time, rate, step
  gpMessageChains->ExecuteChain(RACE_TIME_UPDATED, record);
  Tick();
  // The fraction is cut off, not rounded: 83.9 gives 83.
  EXPECT_EQ(mpDirector->mRaceSeconds, 83);
}

TEST_F(DirectorTest, SeatAndTeamLookUps) {
  Init();
  SendLineup();
  Tick();
  const struct {
    int32_t mIn, mTeam, mFirstSeat;
  } cases[] = {{-1, -1, -1}, {0, 0, 0}, {1, 0, 2}, {10, 5, 20}, {11, 5, -1}, {21, 10, -1}, {22, -1, -1}};
  // Every input goes through both functions, once as a seat and once as a team. 10 as a seat is
  // team 5, as a team it starts at seat 20; 11 is still a seat but no longer a team.
  for (const auto& c : cases) {
    EXPECT_EQ(CCommentaryUpdate::SeatToTeam(c.mIn), c.mTeam) << c.mIn;
    EXPECT_EQ(CCommentaryUpdate::TeamToFirstSeat(c.mIn), c.mFirstSeat) << c.mIn;
  }
  // The line-up is in seat order, so car and seat numbers agree.
  EXPECT_EQ(mpDirector->CarOfStartSeat(13), 13);
  EXPECT_EQ(mpDirector->CarOfSeat(13), 13);
  EXPECT_EQ(mpDirector->CarOfStartSeat(-1), -1);
  EXPECT_EQ(mpDirector->CarOfStartSeat(22), -1);
  EXPECT_EQ(mpDirector->RivalStartSeat(1), -1);
  // Seat 8 * 2 + 1 = 17. The code must be a known team and then 1 or 2, with nothing after it;
  // anything else, null included, gives -1.
  EXPECT_EQ(SeatOfTeamCode("T082"), 17);
  EXPECT_EQ(SeatOfTeamCode("T000"), -1);
  EXPECT_EQ(SeatOfTeamCode("T083"), -1);
  EXPECT_EQ(SeatOfTeamCode("T08"), -1);
  EXPECT_EQ(SeatOfTeamCode("T0821"), -1);
  EXPECT_EQ(SeatOfTeamCode("X081"), -1);
  EXPECT_EQ(SeatOfTeamCode(nullptr), -1);
}

TEST_F(DirectorTest, TheSessionIsWrappedUpByTheEndMessageOrAClosingPanel) {
  Init();
  // There is no ReInit between the panels, so a type that does not close, such as 6 right after 5,
  // also shows that the answer follows the latest panel.
  for (int32_t type = 0; type < 40; ++type) {
    Panel(type);
    const bool closing = type == 5 || type == 13 || type == 14 || type == 15 || type == 16 || type == 19 ||
                         type == 22 || type == 23 || type == 32 || type == 33;
    EXPECT_EQ(mpDirector->IsSessionWrappedUp(), closing ? 1 : 0) << type;
  }
  // With a panel that does not close the session on show, the 1 that follows can only come from
  // the message.
  Panel(kPanelGrid);
  Send(END_OF_SESSION_FOR_PLAYER);
  EXPECT_EQ(mpDirector->IsSessionWrappedUp(), 1);
  mpDirector->ReInit();
  EXPECT_EQ(mpDirector->IsSessionWrappedUp(), 0);
}

TEST_F(DirectorTest, CleanUnchainsEveryHandler) {
  Init();
  mpDirector->Clean();
  for (int id = 1; id < kMessageIdCount; ++id) {
    // The fixture's two recorders are still chained to these ids until TearDown.
    if (id == COMMENTARY_SOUND || id == STOP_COMMENTARY) continue;
    EXPECT_EQ(gpMessageChains->mpChains[id], nullptr) << GetMessageName(id);
  }
  EXPECT_EQ(mDebug.Text().find("# ATTEMPT TO DECOUPLE"), std::string::npos);
  Init();
}

}  // namespace
}  // namespace commtest
