// The topics that speak around the sessions: the weather outlook, the grid, the circuit welcome,
// the instructor, the session-end broadcast remarks, the championship tables and the closing
// remark of a race.
#include "tests/commentary/commentary_test_support.h"

namespace commtest {
namespace {

// ---- Weather outlook ----------------------------------------------------------------------

class WeatherTest : public DirectorTest {
 protected:
  // Qualifying with the player in the pit lane is the state in which the outlook speaks. Tests for
  // the silent cases change one of the two before the session starts.
  void SetUp() override {
    DirectorTest::SetUp();
    mSettings.mSessionType = kSessionQualifying;
    mWorld.mInPitLane[0] = true;
  }
  // The session-start flag waits through the first tick of a new session kind. `live` is the
  // published weather when the session starts.
  void StartSession(const WeatherRecord* live = nullptr) {
    Init();
    if (live) mWorld.mPublished = *live;
    Tick();
    Send(START_OF_SESSION);
    Tick();
  }
  // A record with just rain and cloud grade set. In these tests 0.5 and 0.6 count as wet, and 0.0
  // and 0.3 as dry.
  static WeatherRecord Wet(float wetness, int32_t level = 0) {
    WeatherRecord r{};
    r.mRain = wetness;
    r.mCloudGrade = level;
    return r;
  }
};

TEST_F(WeatherTest, AWetStartWithRainComingSoonIsRemarkedAndFollowedUp) {
  // Default and minute 1 are dry and rain is forecast for minute 10, while the live record is
  // already wet. That gives 366 for the coming rain and 358 as the follow-up, in this order.
  mWorld.mDefaultWeather = Wet(0.0f);
  mWorld.mForecast[1] = Wet(0.0f);
  mWorld.mForecast[10] = Wet(0.5f);
  Init();
  mWorld.mPublished = Wet(0.6f);  // the live record at the session start
  Tick();
  Send(START_OF_SESSION);
  Tick();
  EXPECT_EQ(mpRequests->Phrases(), (std::vector<int32_t>{366, 358}));
  EXPECT_EQ(PlayerStoppedInPits, 1);
  EXPECT_FLOAT_EQ(mWorld.mCertainty, 1.0f);
}

TEST_F(WeatherTest, WhereTheRainArrivesDecidesThePhrase) {
  // Minute of arrival and expected first phrase. The rows lie on both sides of the limits: 20 and
  // 25 part 366 from 368, and 40 and 45 part 368 from 367.
  const struct {
    int mMinute;
    int32_t mPhrase;
  } cases[] = {{5, 366}, {20, 366}, {25, 368}, {40, 368}, {45, 367}, {60, 367}};
  for (const auto& c : cases) {
    mpRequests->Clear();
    // Entries from earlier rows have to go, or the rain of minute 5 would still be found when a
    // later minute is tested.
    mWorld.mForecast.clear();
    mWorld.mDefaultWeather = Wet(0.0f);
    mWorld.mForecast[c.mMinute] = Wet(0.5f);
    // This static value outlives the director. Setting it to -1 makes each row start as a new
    // session kind, with the same one-tick wait before the session start is handled.
    CWeather::sLastSessionType = -1;
    Init();
    mWorld.mPublished = Wet(0.6f);
    Tick();
    Send(START_OF_SESSION);
    Tick();
    ASSERT_FALSE(mpRequests->mRequests.empty()) << c.mMinute;
    EXPECT_EQ(mpRequests->mRequests[0].mPhraseId, c.mPhrase) << c.mMinute;
    mpDirector->Clean();
  }
  // The loop ends with Clean, so the director is initialised once more before the test finishes.
  Init();
}

TEST_F(WeatherTest, ADryStartSaysNothingButRaisesTheFlag) {
  mWorld.mDefaultWeather = Wet(0.3f);  // 0.3 is not above the wet limit
  StartSession();
  EXPECT_TRUE(mpRequests->mRequests.empty());
  // Silence and the flag are separate matters: the player is noted as stopped in the pits even
  // when there is nothing to say about the weather.
  EXPECT_EQ(PlayerStoppedInPits, 1);
  EXPECT_NE(mDebug.Text().find("***** STOPPED IN PITS *****\n"), std::string::npos);
}

TEST_F(WeatherTest, APlayerOnTheTrackGetsNoRemarkAndNoFlag) {
  mWorld.mInPitLane[0] = false;
  mWorld.mDefaultWeather = Wet(0.6f);
  StartSession();
  EXPECT_TRUE(mpRequests->mRequests.empty());
  EXPECT_EQ(PlayerStoppedInPits, 0);
}

TEST_F(WeatherTest, RacesHaveNoWeatherRemark) {
  mSettings.mSessionType = kSessionRace;
  // Wet at the start and a rising cloud grade would give something to talk about in qualifying;
  // the session type alone keeps it quiet here.
  mWorld.mDefaultWeather = Wet(0.6f, 0);
  mWorld.mForecast[10] = Wet(0.6f, 2);
  StartSession();
  EXPECT_TRUE(mpRequests->mRequests.empty());
  EXPECT_EQ(PlayerStoppedInPits, 0);
}

TEST_F(WeatherTest, TheSessionStartOfTheFirstTickOfANewSessionKindWaitsOneTick) {
  mWorld.mDefaultWeather = Wet(0.6f);
  Init();
  // Sent before the first tick, which is the one that notices the new session kind. The message is
  // not lost: the second tick handles it without its being sent again.
  Send(START_OF_SESSION);
  Tick();
  EXPECT_EQ(PlayerStoppedInPits, 0);
  Tick();
  EXPECT_EQ(PlayerStoppedInPits, 1);
}

TEST_F(WeatherTest, TwoTestsAtOneMinuteGiveTwoCandidates) {
  mWorld.mDefaultWeather = Wet(0.6f, 0);
  mWorld.mForecast[1] = Wet(0.0f, 0);
  // Minute 1 is dry at grade 0, so at minute 5 both tests succeed: the grade goes from 0 to 2,
  // which offers 359, and the rain from 0.0 to 0.6, which offers 366. One of the two candidates is
  // picked, so the test accepts either.
  mWorld.mForecast[5] = Wet(0.6f, 2);  // the level rises and the rain arrives
  const WeatherRecord live = Wet(0.6f, 0);
  StartSession(&live);
  ASSERT_FALSE(mpRequests->mRequests.empty());
  const int32_t first = mpRequests->mRequests[0].mPhraseId;
  EXPECT_TRUE(first == 359 || first == 366) << first;
  EXPECT_EQ(mpDirector->mWeather.candidateCount, 2);
}

// ---- Grid ------------------------------------------------------------------------------------

class GridTest : public DirectorTest {
 protected:
  // Whatever the start and the line-up cause is cleared, so the tests see just what the grid
  // panels bring.
  void SetUp() override {
    DirectorTest::SetUp();
    Init();
    SendLineup();
    Tick();
    mpRequests->Clear();
  }
};

TEST_F(GridTest, TheGridPanelGivesWeatherAndSeasonRemarksThenTheHandOver) {
  Panel(kPanelGrid);
  // Three ticks on one panel give each remark a single time. A different panel then ends the talk
  // with one stop and the hand-over phrase 437.
  Tick(3);
  EXPECT_EQ(mpRequests->Phrases(), (std::vector<int32_t>{544, 523}));
  Panel(kPanelPracticeInfo);
  Tick();
  EXPECT_EQ(mpStops->Count(), 1);
  EXPECT_EQ(mpRequests->Phrases(), (std::vector<int32_t>{544, 523, 437}));
  EXPECT_NE(mDebug.Text().find("*********** COMM: GRID HAND-OVER\n"), std::string::npos);
}

TEST_F(GridTest, QuickAndMultiplayerModesHaveNoGridTalk) {
  for (int32_t mode : {1, 3, 4, 5, 6, 8, 9, 10, 16}) {
    mWorld.mGameplayMode = mode;
    mpDirector->ReInit();
    Panel(kPanelGridIntro);
    Tick();
    Panel(kPanelPracticeInfo);
    Tick();
    // (The quick races' circuit welcome speaks over the same panel.)
    for (int32_t phrase : {544, 541, 543, 546, 523, 524, 437}) EXPECT_FALSE(mpRequests->Has(phrase)) << mode;
  }
}

TEST_F(GridTest, TheStartProcedureEndsTheGridTalk) {
  Panel(kPanelGridLineUp);
  Tick();
  // Here no other panel arrives; the flag of the start procedure is enough to stop the talk and
  // hand over.
  RaceStartFlag = 1;
  Tick();
  EXPECT_EQ(mpStops->Count(), 1);
  EXPECT_TRUE(mpRequests->Has(437));
}

TEST_F(GridTest, WeatherConditionTwoGivesNoWeatherRemarkButTheSeasonStill) {
  // The weather part is skipped before anything is logged, and the season remark 523 does not
  // depend on it.
  mSettings.mWeatherCondition = 2;
  Panel(kPanelGrid);
  Tick();
  EXPECT_EQ(mpRequests->Phrases(), (std::vector<int32_t>{523}));
  EXPECT_EQ(mDebug.Text().find("Weather event ID"), std::string::npos);
}

TEST_F(GridTest, AGoodSeasonMayBeNamedOnlyInAChampionshipRound) {
  // Seat 10 is expected 17th; second place is a good season.
  PanelWith(StandingsPanel(kPanelDriverStandings, {{0, 20}, {10, 18}}));
  Tick();
  mpRequests->Clear();
  for (uint8_t round : {uint8_t{0}, uint8_t{3}}) {
    mSettings.mChampionshipRound = round;
    int named = 0;
    // Whether a good season is named is left to chance, so forty rounds are played. For round 0
    // the count must be exactly zero, for round 3 at least one.
    for (int i = 0; i < 40; ++i) {
      mpDirector->mGridPositions.Reset();
      // Seat 10 is the one car left with a place, so it is the only one that can be judged:
      // expected 17th, now second.
      for (int32_t& p : mpDirector->mStandingsPlace) p = -1;
      mpDirector->mStandingsPlace[10] = 2;
      Panel(kPanelGrid);
      Tick();
      if (const CommentaryRequest* r = mpRequests->Find(524)) {
        EXPECT_EQ(r->mDriver, 10);
        ++named;
      }
      mpRequests->Clear();
    }
    if (round == 0)
      EXPECT_EQ(named, 0);
    else
      EXPECT_GT(named, 0);
  }
}

TEST_F(GridTest, CarsWithoutAStandingsPlaceHaveNoSeasonToJudge) {
  mSettings.mChampionshipRound = 3;
  for (int i = 0; i < 20; ++i) {
    mpDirector->mGridPositions.Reset();
    // No standings panel was shown, so there is no place to compare with the expected one. Twenty
    // rounds keep the random choice from hiding a wrong remark.
    Panel(kPanelGrid);
    Tick();
  }
  EXPECT_FALSE(mpRequests->Has(524));
  EXPECT_EQ(mDebug.Text().find("GOOD SEASON"), std::string::npos);
}

TEST(ExpectedSeason, TheTableAndItsFallback) {
  bool known = false;
  EXPECT_EQ(ExpectedSeasonPlace(10, &known), 17);
  EXPECT_TRUE(known);
  EXPECT_EQ(ExpectedSeasonPlace(0, &known), 2);
  EXPECT_EQ(ExpectedSeasonPlace(20, &known), 9);
  // An unknown seat falls back to 17, the same place that seat 10 really has. The returned place
  // alone does not tell them apart, so callers have to look at the flag.
  EXPECT_EQ(ExpectedSeasonPlace(-1, &known), 17);
  EXPECT_FALSE(known);
}

// ---- Circuit welcome -------------------------------------------------------------------------

TEST(CircuitWelcome, KindsBySessionModeAndPlayers) {
  // Session, mode, number of players and kind. All the inputs matter: mode 8 gives 0 in session 0
  // and 1 in session 5, but 0 again with two players, and mode 17 gives 2 in session 0 and 10 in
  // session 5.
  const struct {
    int32_t mSession, mMode, mPlayers, mKind;
  } cases[] = {
      {0, 12, 1, 2}, {0, 15, 1, 2}, {0, 16, 1, 2}, {0, 17, 1, 2}, {0, 13, 1, 3},  {0, 14, 1, 3}, {0, 8, 1, 0},
      {5, 8, 1, 1},  {5, 9, 1, 1},  {5, 10, 1, 1}, {5, 8, 2, 0},  {5, 17, 1, 10}, {5, 13, 1, 0}, {3, 13, 1, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CCircuitIntro::WelcomeKind(c.mSession, c.mMode, c.mPlayers), c.mKind)
        << c.mSession << " " << c.mMode << " " << c.mPlayers;
}

TEST_F(DirectorTest, TheWelcomeQueuesFourPhrasesAndStopsWhenThePanelGoes) {
  mSettings.mSessionType = kSessionPresentation;
  mSettings.mRoundNumber = 9;
  Init();
  Panel(kPanelCircuitOpening);
  Tick();
  // The same panel again keeps the welcome alive without queuing the four phrases a second time.
  Panel(kPanelCircuitOpening);
  Tick();
  EXPECT_EQ(mpRequests->Phrases(), (std::vector<int32_t>{461, 456, 460, 457}));
  for (const auto& r : mpRequests->mRequests) EXPECT_EQ(r.mCircuit, 9);
  Tick(3);  // the panel is no longer re-sent
  EXPECT_EQ(mpStops->Count(), 1);
}

TEST_F(DirectorTest, DominationWelcomesAtThePresentationButNotAtTheRace) {
  mWorld.mGameplayMode = kModeDomination;
  mSettings.mSessionType = kSessionRace;
  Init();
  Panel(kPanelCircuitOpening);
  Tick();
  EXPECT_TRUE(mpRequests->mRequests.empty());
  mSettings.mSessionType = kSessionPresentation;
  // The session type was changed under an initialised director, so it is reinitialised before the
  // same panel is shown again.
  mpDirector->ReInit();
  Panel(kPanelCircuitOpening);
  Tick();
  EXPECT_EQ(mpRequests->mRequests.size(), 4u);
}

// ---- Instructor -------------------------------------------------------------------------------

TEST(Instructor, DescriptionAndResultTables) {
  EXPECT_EQ(CInstructor::FullDescription(0), 564);
  EXPECT_EQ(CInstructor::ShortDescription(0), 565);
  EXPECT_EQ(CInstructor::FullDescription(19), 600);
  // Challenge 25 has a short description but no full one. The short ones go up to 36; beyond that
  // and below 0 the answer is kNoPhrase and not a read outside the table.
  EXPECT_EQ(CInstructor::FullDescription(25), kNoPhrase);
  EXPECT_EQ(CInstructor::ShortDescription(25), 606);
  EXPECT_EQ(CInstructor::ShortDescription(36), 636);
  EXPECT_EQ(CInstructor::ShortDescription(37), kNoPhrase);
  EXPECT_EQ(CInstructor::ShortDescription(-1), kNoPhrase);
  // Challenge, result and phrase. The phrase depends on the pair: result 4 gives 639 for challenge
  // 11 and 593 for 16. Challenge 37 and result 7 have no phrase.
  const struct {
    int32_t mChallenge, mResult, mPhrase;
  } results[] = {{3, 0, 643},  {3, 1, 642}, {3, 2, kNoPhrase}, {11, 4, 639}, {16, 4, 593},       {12, 3, 580},
                 {36, 5, 635}, {2, 6, 559}, {9, 6, 649},       {25, 6, 605}, {37, 6, kNoPhrase}, {4, 7, kNoPhrase}};
  for (const auto& r : results)
    EXPECT_EQ(CInstructor::ResultPhrase(r.mChallenge, r.mResult), r.mPhrase) << r.mChallenge << " " << r.mResult;
  // The phrases are not in the order of the modes, so they cannot be worked out from a first id
  // plus the mode.
  const int32_t modes[10] = {647, 644, 646, 648, 645, 652, 653, 654, 650, 651};
  for (int32_t m = 0; m < 10; ++m) EXPECT_EQ(CInstructor::GameModeDescription(m), modes[m]);
  EXPECT_EQ(CInstructor::GameModeDescription(10), kNoPhrase);
}

TEST_F(DirectorTest, TheInstructorSaysEachKindOncePerSector) {
  mSettings.mGameState = kStateFrontend;
  Init();
  InstructorCommRecord challenge{};
  challenge.mChallenge = 25;
  // Challenge 25 has no full description, so this message adds nothing. The next one takes the
  // short text 606, and the result message adds 593.
  SendRecord(INSTRUCTOR_COMM_CHALLENGE_DESC_FE, challenge);  // no full text
  SendRecord(INSTRUCTOR_COMM_CHALLENGE_DESC_IG, challenge);
  InstructorCommRecord result{};
  result.mChallenge = 16, result.mResult = 4;
  SendRecord(INSTRUCTOR_COMM_PASS_FAIL, result);
  Tick();
  EXPECT_EQ(mpRequests->Phrases(), (std::vector<int32_t>{606, 593}));
  // No split was crossed since the first description, so the same kind of message is silent now.
  SendRecord(INSTRUCTOR_COMM_CHALLENGE_DESC_IG, challenge);
  Tick();
  EXPECT_EQ(mpRequests->Phrases().size(), 2u);
}

// ---- Session-end broadcast remarks ------------------------------------------------------------

TEST_F(DirectorTest, PracticeInformationPanelGivesWeatherAndSetUpRemarksOnce) {
  mSettings.mSessionType = kSessionFreePractice;
  mSettings.mWeatherCondition = 0;
  InitRacing();
  Panel(kPanelPracticeInfo);
  Tick(2);
  EXPECT_EQ(mpRequests->Phrases(), (std::vector<int32_t>{474, 479}));
  // For these broadcast remarks the request's kind is the session type.
  EXPECT_EQ(mpRequests->mRequests[0].mKind, kSessionFreePractice);
  Panel(kPanelGrid);
  Tick();
  EXPECT_EQ(mpStops->Count(), 1);
}

TEST_F(DirectorTest, PracticeTablesAreSilentOutsideTheFirstAndLastRoundsYetUsed) {
  mSettings.mSessionType = kSessionFreePractice;
  mSettings.mRoundNumber = 5;
  InitRacing();
  Panel(kPanelDriverStandings);
  Tick();
  Panel(kPanelConstructorStandings);
  Tick();
  EXPECT_TRUE(mpRequests->mRequests.empty());
  // In round 5 neither table is remarked, yet both once flags are set: a table is used up by being
  // shown and not by being spoken about.
  EXPECT_EQ(mpDirector->mPractiseTV.mBits & (CSessionTV::kOnce1 | CSessionTV::kOnce2),
            CSessionTV::kOnce1 | CSessionTV::kOnce2);
  mSettings.mRoundNumber = 17;
  // Besides taking over the last round, this clears the once flags set above, which would keep
  // both tables silent.
  mpDirector->ReInit();
  Panel(kPanelDriverStandings);
  Tick();
  Panel(kPanelConstructorStandings);
  Tick();
  EXPECT_EQ(mpRequests->Phrases(), (std::vector<int32_t>{470, 473}));
}

TEST_F(DirectorTest, AnUnknownWeatherConditionMakesNoRemarkButUsesTheOnceFlag) {
  mSettings.mSessionType = kSessionWarmUp;
  mSettings.mWeatherCondition = 7;
  InitRacing();
  Panel(kPanelEndOfSession);
  Tick(2);
  // The weather step yields no phrase for condition 7 but does not block what follows: the one
  // request is a different remark, from 497 to 499.
  ASSERT_EQ(mpRequests->mRequests.size(), 1u);
  const int32_t phrase = mpRequests->mRequests[0].mPhraseId;
  EXPECT_TRUE(phrase >= 497 && phrase <= 499) << phrase;
}

TEST_F(DirectorTest, QualifyingBroadcastStopsOnceThePanelIsNotReSent) {
  mSettings.mSessionType = kSessionQualifying;
  mSettings.mWeatherCondition = 1;
  Init();
  Panel(kPanelEndOfSession);  // no readiness needed
  Tick();
  ASSERT_EQ(mpRequests->mRequests.size(), 1u);
  EXPECT_TRUE(mpRequests->mRequests[0].mPhraseId == 482 || mpRequests->mRequests[0].mPhraseId == 483);
  // The panel was sent for one tick only. Three ticks without it end the broadcast with a single
  // stop.
  Tick(3);
  EXPECT_EQ(mpStops->Count(), 1);
}

TEST_F(DirectorTest, TeamMateChallengeQualifyingRemarkWithoutRaceResults) {
  mWorld.mGameplayMode = kModeTeamMateChallenge;
  mSettings.mSessionType = kSessionQualifying;
  Init();
  SendLineup();
  SetPlayer(6);
  Tick();
  // Row and car number are the same, so the player's car 6 is in row 6, the seventh place. The
  // second driver named is the team mate, car 7.
  Panel(kPanelQualifyingPositions, [](InfoPanelData& p) {
    for (int32_t row = 0; row < kCarCount; ++row) p.mGrid[row].mCar = row;
  });
  Tick();
  ASSERT_EQ(mpRequests->mRequests.size(), 1u);
  EXPECT_EQ(mpRequests->mRequests[0].mPhraseId, 491);  // seventh: below ninth
  EXPECT_EQ(mpRequests->mRequests[0].mDriver, 6);
  EXPECT_EQ(mpRequests->mRequests[0].mSecondDriver, 7);
}

TEST_F(DirectorTest, DominationQualifyingPlaceRemark) {
  mWorld.mGameplayMode = kModeDomination;
  mSettings.mSessionType = kSessionQualifying;
  // Car number and place differ by one, as row n holds car n. First place gives 486, second to
  // eighth 485, ninth to twentieth 488 and the 21st 487.
  const struct { int32_t mPlayer, mPhrase; } cases[] = {{0, 486}, {1, 485}, {7, 485}, {8, 488}, {19, 488}, {20, 487}};
  for (const auto& c : cases) {
    mpRequests->Clear();
    Init();
    SendLineup();
    SetPlayer(c.mPlayer);
    Tick();
    Panel(kPanelQualifyingPositions, [](InfoPanelData& p) {
      for (int32_t row = 0; row < kCarCount; ++row) p.mGrid[row].mCar = row;
    });
    Tick();
    ASSERT_EQ(mpRequests->mRequests.size(), 1u) << c.mPlayer;
    EXPECT_EQ(mpRequests->mRequests[0].mPhraseId, c.mPhrase) << c.mPlayer;
    mpDirector->Clean();
  }
  Init();
}

// ---- Championship tables and the closing remark ------------------------------------------------

class ChampionshipTest : public DirectorTest {
 protected:
  void SetUp() override {
    DirectorTest::SetUp();
    InitRacing();
  }
  // The three ticks without the panel end its commentary. The next Show then counts as a new table
  // and gets its own set of remarks.
  void Show(const InfoPanelData& panel) {
    PanelWith(panel);
    Tick();
    Tick(3);  // the panel goes
  }
};

TEST_F(ChampionshipTest, TheDriversLeadTakenKeptAndRegained) {
  Show(StandingsPanel(kPanelDriverStandings, {{4, 10}, {2, 6}, {9, 4}}));
  std::vector<int32_t> p = mpRequests->Phrases();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_TRUE(p[0] == 514 || p[0] == 554);
  EXPECT_EQ(p[1], 400);
  EXPECT_EQ(mpRequests->mRequests[1].mDriver, 4);
  EXPECT_EQ(p[2], 468);
  EXPECT_EQ(mpRequests->mRequests[2].mDriver, 2);
  EXPECT_EQ(mpRequests->mRequests[2].mSecondDriver, 9);
  EXPECT_EQ(mpStops->Count(), 1);
  // Each row is compared with the table before it, so the order is part of the test. A growing
  // lead gives 548, a shrinking one 549 and an equal one 404. Car 2 taking the lead gives 400, as
  // car 4 had at the start; car 4, having led before, gets 401.
  const struct {
    std::vector<std::pair<int32_t, int32_t>> mRows;
    int32_t mLead;
  } steps[] = {{{{4, 20}, {2, 12}, {9, 8}}, 548},  // gap 4 -> 8
               {{{4, 22}, {2, 20}, {9, 8}}, 549},  // 8 -> 2
               {{{4, 24}, {2, 22}, {9, 8}}, 404},  // 2 -> 2
               {{{2, 30}, {4, 24}, {9, 8}}, 400},
               {{{4, 34}, {2, 30}, {9, 8}}, 401}};
  for (const auto& s : steps) {
    mpRequests->Clear();
    Show(StandingsPanel(kPanelDriverStandings, s.mRows));
    ASSERT_EQ(mpRequests->mRequests.size(), 3u);
    EXPECT_EQ(mpRequests->mRequests[1].mPhraseId, s.mLead);
  }
}

TEST_F(ChampionshipTest, TheLastRoundCrownsTheChampions) {
  // Round 17 is the last of the season, so 393 replaces the usual opening and the leader is named
  // as champion.
  mSettings.mRoundNumber = 17;
  Show(StandingsPanel(kPanelDriverStandings, {{4, 60}, {2, 50}, {9, 40}}));
  std::vector<int32_t> p = mpRequests->Phrases();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0], 393);
  EXPECT_TRUE(p[1] == 390 || p[1] == 392);
  EXPECT_EQ(mpRequests->mRequests[1].mDriver, 4);
  EXPECT_EQ(p[2], 468);
  mpRequests->Clear();
  // Points are added up by team: cars 4 and 5 give team 2 its 110, and car 2 alone gives team 1
  // its 40.
  Show(StandingsPanel(kPanelConstructorStandings, {{4, 60}, {5, 50}, {2, 40}}));
  p = mpRequests->Phrases();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_TRUE(p[0] == 388 || p[0] == 389);
  EXPECT_EQ(mpRequests->mRequests[0].mTeam, 2);  // cars 4 and 5 are team 2
  EXPECT_EQ(p[1], 394);
  EXPECT_EQ(mpRequests->mRequests[1].mTeam, 1);
}

TEST_F(ChampionshipTest, TeamsSumTheirCarsAndEqualPointsKeepThePanelOrder) {
  // Three teams end level on 10: car 0 for team 0, cars 8 and 9 with 6 + 4 for team 4, cars 6 and
  // 7 with 10 + 0 for team 3. They are named in the order 0, 3, 4.
  Show(StandingsPanel(kPanelConstructorStandings, {{0, 10}, {8, 6}, {9, 4}, {6, 10}, {7, 0}}));
  ASSERT_EQ(mpRequests->mRequests.size(), 3u);
  EXPECT_EQ(mpRequests->mRequests[0].mPhraseId, 515);
  EXPECT_EQ(mpRequests->mRequests[1].mPhraseId, 395);
  EXPECT_EQ(mpRequests->mRequests[1].mTeam, 0);  // 10 beside team 4's 10 and team 3's 10: panel order
  EXPECT_EQ(mpRequests->mRequests[2].mTeam, 3);
  EXPECT_EQ(mpRequests->mRequests[2].mSecondTeam, 4);
}

TEST_F(ChampionshipTest, BusyPlaybackDelaysTheTableUntilIdle) {
  Ready(0);
  PanelWith(StandingsPanel(kPanelDriverStandings, {{4, 10}, {2, 6}, {9, 4}}));
  Tick();
  EXPECT_TRUE(mpRequests->mRequests.empty());
  // While playback is busy the table is not recorded either, so the later remark still treats it
  // as the first one.
  EXPECT_EQ(mpDirector->mDrvChamp.driverTop[0][0], -1);
  Ready(1);
  // The panel was sent once and is not repeated; the waiting table is spoken as soon as playback
  // reports idle.
  Tick();
  EXPECT_EQ(mpRequests->mRequests.size(), 3u);
  EXPECT_EQ(mpDirector->mDrvChamp.driverTop[0][0], 4);
  EXPECT_EQ(mpDirector->mDrvChamp.driverTop[0][1], -1);
}

TEST_F(ChampionshipTest, QuickRacesHaveNoTableRemarks) {
  // The mode is changed after SetUp without a ReInit, so it has to be read when the panel is
  // handled.
  mWorld.mGameplayMode = kModeQuickRace;
  Show(StandingsPanel(kPanelDriverStandings, {{4, 10}, {2, 6}, {9, 4}}));
  EXPECT_TRUE(mpRequests->mRequests.empty());
}

TEST_F(ChampionshipTest, ACustomChampionshipEndsWithItsOwnLastRound) {
  mWorld.mGameplayMode = kModeCustomGp;
  // The last round is the custom count of 3 here, so round 3 opens with 393, the phrase that round
  // 17 brings in a normal season.
  mWorld.mCustomRounds = 3;
  mSettings.mChampionshipRound = 3;
  Show(StandingsPanel(kPanelDriverStandings, {{4, 10}, {2, 6}, {9, 4}}));
  EXPECT_EQ(mpRequests->mRequests[0].mPhraseId, 393);
}

TEST_F(DirectorTest, TheClosingRemarkComesAfterTwentyOneIdleTicksOfTheResultsPanel) {
  Init();
  Ready(1);
  // The panel is sent again before each tick to keep it on screen. Twenty idle ticks are still
  // silent; the one after the loop is the 21st and brings phrase 405.
  for (int i = 0; i < 20; ++i) {
    Panel(kPanelRaceResults);
    Tick();
  }
  EXPECT_TRUE(mpRequests->mRequests.empty());
  Panel(kPanelRaceResults);
  Tick();
  ASSERT_EQ(mpRequests->Phrases(), (std::vector<int32_t>{405}));
  EXPECT_EQ(mpRequests->mRequests[0].mCircuit, 3);
  Tick(3);
  EXPECT_EQ(mpStops->Count(), 1);
}

TEST_F(DirectorTest, ClosingRemarkNeverComesWhileSpeechGoesOnOrInQuickRaces) {
  for (int32_t mode : {kModeFullGp, kModeQuickRace}) {
    mWorld.mGameplayMode = mode;
    Init();
    // Each mode fails one condition: the full race stays busy, and the quick race is idle but has
    // no closing remark. Forty ticks are well past the 21 that would be enough.
    Ready(mode == kModeFullGp ? 0 : 1);
    for (int i = 0; i < 40; ++i) {
      Panel(kPanelRaceResults);
      Tick();
    }
    EXPECT_FALSE(mpRequests->Has(405)) << mode;
    mpDirector->Clean();
  }
  Init();
}

}  // namespace
}  // namespace commtest
