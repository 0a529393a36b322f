// The topics of the running session: damage and incidents, pits and penalties, milestones,
// the marshals' flags and the qualifying commentary.
#include <cstdlib>
#include <memory>

#include "bridge/car_update_data.h"
#include "tests/commentary/commentary_test_support.h"

namespace commtest {
namespace {

// Input for CarUpdate, which spreads it over the four wheel records. mOff and mOnCar count from
// wheel 0 upwards, so mOff = 2 would mark wheels 0 and 1. mWear and mDamage are totals for the
// whole car and are split evenly: a wear of 1.0 arrives as 0.25 on each wheel. The defaults give a
// car with four wheels, on the track and unworn.
struct Wheels {
  int32_t mOff = 0;  // wheels off the track
  float mWear = 0.0f;
  float mDamage = 0.0f;
  int32_t mOnCar = 4;
};

// Shared base of the race, flag and qualifying fixtures. Its helpers just send a message; the test
// then calls Tick and looks at the requests collected in mpRequests or at the director's own
// state. Messages sent before the same Tick are seen together, so tests that need an order put a
// Tick between them.
class RaceTopicTest : public DirectorTest {
 protected:
  // InitRacing runs in here, so a derived fixture that needs other settings has to write them
  // before it calls this: FlagTest sets the split lines first, QualifyingTopicTest the session
  // type. A test that changes settings later calls ReInit.
  void SetUp() override {
    DirectorTest::SetUp();
    InitRacing();
  }
  void Lap(int32_t car, int32_t lap, int32_t time = 90000) { SendWords(LAP_COMPLETED, {car, lap, time, 0}); }
  void CarUpdate(int32_t car, float fuel, Wheels w = {}) {
    auto d = std::make_unique<CarUpdateData>();
    std::memset(d.get(), 0, sizeof *d);
    d->mCarIndex = car;
    d->mScalar7 = fuel;
    // Wheels below the count get the value. With mOnCar = 2, wheels 0 and 1 are active and wheels
    // 2 and 3 are not; with mOff = 4 all four carry the word 3, which the off-track test sees
    // logged as GRAVEL.
    for (int i = 0; i < 4; ++i) {
      d->mWheelsA[i].mWord0 = i < w.mOff ? 3 : 0;
      d->mWheelsA[i].mScalar4 = w.mWear / 4;
      d->mWheelsA[i].mScalar7 = w.mDamage / 4;
      d->mWheelsA[i].mActive = i < w.mOnCar ? 1 : 0;
    }
    gpMessageChains->ExecuteChain(CAR_UPDATED, d.get());
  }
  // Word 0 is the car and the values follow from word 1 on; words not given stay 0. The position
  // picks the component: the first test below breaks a front wing with the leading values, a rear
  // wing with the third and a wheel with the fourth. The record holds at most 19 values.
  void Damage(int32_t car, std::initializer_list<float> values) {
    int32_t record[20] = {car};
    int i = 1;
    // The bits are copied, not converted: assigning 0.5f to an int32_t word would store 0.
    for (float v : values) std::memcpy(&record[i++], &v, 4);
    gpMessageChains->ExecuteChain(CAR_DAMAGE_UPDATED, record);
  }
};

// ---- Damage ----------------------------------------------------------------------------------

TEST_F(RaceTopicTest, BrokenWingsAreRemarkedTwentyTicksApart) {
  Damage(0, {0.5f, 0.6f});  // the player's front wing
  Tick();
  EXPECT_EQ(mpRequests->Phrases(), (std::vector<int32_t>{119}));
  Damage(3, {0, 0, 1.0f});  // another car's rear wing, 1 tick later
  Tick();
  EXPECT_EQ(mpRequests->Phrases().size(), 1u);
  Damage(3, {0, 0, 1.0f});  // again: now broken again, no remark
  // These 25 ticks do two jobs. They show that the rear-wing remark blocked earlier is not made up
  // for later, and they carry the test past the twenty-tick gap since phrase 119, so the wheel of
  // car 5 can be remarked at once.
  Tick(25);
  EXPECT_EQ(mpDirector->mDamage.cars[3].componentState[CDamage::kRearWing], CDamage::kBrokenAgain);
  EXPECT_EQ(mpRequests->Phrases().size(), 1u);
  Damage(5, {0, 0, 0, 1.0f});  // a wheel of another car
  Tick();
  EXPECT_EQ(mpRequests->Phrases(), (std::vector<int32_t>{119, 59}));
  EXPECT_EQ(mpRequests->mRequests[1].mDriver, 5);
}

TEST_F(RaceTopicTest, ACarWithFewerThanThreeWheelsFlaggedGetsNoDamageRemark) {
  // Two active wheels are below the limit of three. The update gets its own tick so that the wheel
  // count is known before the damage arrives. Just the remark is held back: the front wing still
  // becomes newly broken in the damage state.
  CarUpdate(4, 50.0f, {.mOnCar = 2});
  Tick();
  Damage(4, {1.0f});
  Tick();
  EXPECT_TRUE(mpRequests->mRequests.empty());
  EXPECT_EQ(mpDirector->mDamage.cars[4].componentState[CDamage::kFrontWing], CDamage::kNewlyBroken);
}

TEST_F(RaceTopicTest, FailuresByKindForThePlayer) {
  // Failure kind and expected phrase, with -1 for silence. Kind 2 appears twice in a row and gives
  // 116 first and 52 second, so the order of these rows matters.
  const struct {
    int32_t mKind, mPhrase;
  } cases[] = {{0, 135}, {1, 143}, {2, 116}, {2, 52}, {3, -1}, {6, 132}, {9, -1}, {12, -1}};
  for (const auto& c : cases) {
    mpRequests->Clear();
    // Emptying the say-once table keeps a phrase from one row from blocking a later row. It does
    // not reset the choice for kind 2, which still moves on from 116 to 52.
    for (int32_t& f : mpDirector->mSaidFlags) f = 0;
    SendWords(CAR_FAILURE, {0, c.mKind, 0, 0, 0});
    Tick();
    if (c.mPhrase < 0)
      EXPECT_TRUE(mpRequests->mRequests.empty()) << c.mKind;
    else
      EXPECT_EQ(mpRequests->Phrases(), (std::vector<int32_t>{c.mPhrase})) << c.mKind;
  }
  EXPECT_NE(mDebug.Text().find("Car 0 failure: (unknown FAILURE type) "), std::string::npos);
}

TEST_F(RaceTopicTest, OutOfRaceRemarksFollowTheLastFailure) {
  // The player fails with kind 2 and car 5 with kind 0, and each later leaves the race with a
  // phrase of its own: 190 for the player, 92 for car 5.
  SendWords(CAR_FAILURE, {0, 2, 0, 0, 0});
  Tick();
  SendWords(CAR_FAILURE, {5, 0, 0, 0, 0});  // one failure a tick is kept
  Tick();
  // Drops the remarks on the failures themselves, so that the final list holds just what the
  // out-of-race messages caused.
  mpRequests->Clear();
  SendWords(CAR_OUT_OF_RACE, {0});
  Tick();
  SendWords(CAR_OUT_OF_RACE, {5});
  Tick();
  SendWords(CAR_OUT_OF_RACE, {5});  // no longer running: nothing
  Tick();
  EXPECT_EQ(mpRequests->Phrases(), (std::vector<int32_t>{190, 92}));
  EXPECT_EQ(mpRequests->mRequests[1].mDriver, 5);
  EXPECT_EQ(mpDirector->mCarRunning[0], 0);
  EXPECT_EQ(mpDirector->mCarRunning[5], 0);
}

TEST_F(RaceTopicTest, FuelRunsOutOnceAndOnlyAfterThePlayerCrossedTheFirstSplit) {
  // SetUp has already initialised the director, so the changed setting needs a ReInit before it is
  // relied on.
  mSettings.mFuelDepletion = 1;
  mpDirector->ReInit();
  // Car 7 is already empty here, but the player has not crossed a split yet, so the remark must be
  // held back.
  CarUpdate(7, 0.0f);
  Tick();
  EXPECT_TRUE(mpRequests->mRequests.empty());
  SendWords(SPLIT_CROSSED, {0, 0, 0, 0, 1, 0});
  Tick();
  SendWords(SPLIT_CROSSED, {7, 0, 0, 0, 1, 0});  // in the player's sector
  Tick();
  // Both cars have now crossed split 1. The empty tank is remarked with number 2, and the stored
  // fuel is replaced by the kFuelHandled marker.
  CarUpdate(7, -1.0f);
  Tick();
  EXPECT_EQ(mpRequests->Phrases(), (std::vector<int32_t>{94}));
  EXPECT_EQ(mpRequests->mRequests[0].mNumber, 2);
  EXPECT_FLOAT_EQ(mpDirector->mDamage.cars[7].fuel, CDamage::kFuelHandled);
  // With the say-once flag cleared, the silence after the next empty-tank update must come from
  // the kFuelHandled marker and not from the table.
  mpDirector->mSaidFlags[94] = 0;
  CarUpdate(7, -2.0f);
  Tick();
  EXPECT_EQ(mpRequests->Phrases().size(), 1u);
}

TEST_F(RaceTopicTest, BackOnTrackIsRemarkedOnTheFirstFifthAndNinthReturn) {
  std::vector<int> remarked;
  for (int n = 1; n <= 9; ++n) {
    // Without this the say-once table could silence phrase 125 after the first round, and the
    // count of returns would not be what is tested.
    mpDirector->mSaidFlags[125] = 0;
    mpRequests->Clear();
    // Thirty ticks with four wheels off make up one excursion; the single update after the loop,
    // with mOff back at 0, is the return that gets counted.
    for (int i = 0; i < 30; ++i) {
      CarUpdate(0, 50.0f, {.mOff = 4});
      Tick();
    }
    CarUpdate(0, 50.0f);
    Tick();
    if (mpRequests->Has(125)) remarked.push_back(n);
  }
  // A return is remarked when the number of returns before it is a multiple of four: 0, 4 and 8
  // earlier returns give the 1st, 5th and 9th.
  EXPECT_EQ(remarked, (std::vector<int>{1, 5, 9}));
}

TEST_F(RaceTopicTest, NoCarGoesOffTheTrackForAHundredTicksAfterAFlyingLap) {
  // The flying lap is started by car 0 but the check is on car 4: the hold applies to other cars
  // as well.
  SendWords(START_FLYING_LAP, {0});
  Tick();
  // The tick above and these 98 make 99, one short of the hundred, so car 4 still counts as on the
  // track although its wheels have been off the whole time. The 30 ticks of the second loop pass
  // the limit.
  for (int i = 0; i < 98; ++i) {
    CarUpdate(4, 50.0f, {.mOff = 4});
    Tick();
  }
  EXPECT_EQ(mpDirector->mDamage.cars[4].offTrackState, CDamage::kOnTrack);
  for (int i = 0; i < 30; ++i) {
    CarUpdate(4, 50.0f, {.mOff = 4});
    Tick();
  }
  EXPECT_EQ(mpDirector->mDamage.cars[4].offTrackState, CDamage::kOffTrack);
  EXPECT_NE(mDebug.Text().find("Off the track on GRAVEL\n"), std::string::npos);
}

TEST_F(RaceTopicTest, TheSpinRemarkWaitsFifteenSecondsOfUnpausedPlay) {
  SendWords(EVENT_OCCURED, {16, 0});
  Tick();
  Send(GAME_PAUSED);
  // At 24 ticks a second this is 370 ticks, more than the 360 of fifteen seconds. They pass during
  // the pause and do not count, so the next event, sent while still paused, adds no second remark.
  Tick(15 * 24 + 10);
  SendWords(EVENT_OCCURED, {16, 0});
  Tick();
  EXPECT_EQ(mpRequests->Phrases(), (std::vector<int32_t>{30}));
  Send(GAME_UNPAUSED);
  // 362 unpaused ticks get past the 360 needed. The test does not clear the say-once flag of
  // phrase 30, yet the phrase comes again.
  Tick(15 * 24 + 2);
  SendWords(EVENT_OCCURED, {16, 0});
  Tick();
  EXPECT_EQ(mpRequests->Phrases(), (std::vector<int32_t>{30, 30}));
}

TEST_F(RaceTopicTest, TheBlackFlagOffenceEndsThePlayersRaceAndHisLapRemarks) {
  // 1024 is the same event code that the third blue flag raises in the flag tests. One message has
  // to request phrase 123, take car 0 out of the running cars and set playerOffenceSaid.
  SendWords(EVENT_OCCURED, {1024, 0});
  Tick();
  EXPECT_EQ(mpRequests->Phrases(), (std::vector<int32_t>{123}));
  EXPECT_EQ(mpDirector->mCarRunning[0], 0);
  EXPECT_EQ(playerOffenceSaid, 1);
}

TEST_F(RaceTopicTest, TyreWearStages) {
  // Total wear, the stage it leads to and the phrase, -1 for none. The rows build on one another:
  // 1.0 enters stage 1 with a remark, 1.1 stays there in silence, 1.3 enters stage 2 with a
  // remark, and 1.6 enters stage 3 without one.
  const struct {
    float mWear;
    int32_t mStage;
    int32_t mPhrase;
  } steps[] = {{0.5f, 0, -1}, {1.0f, 1, 198}, {1.1f, 1, -1}, {1.3f, 2, 197}, {1.6f, 3, -1}};
  for (const auto& s : steps) {
    mpRequests->Clear();
    CarUpdate(0, 50.0f, {.mWear = s.mWear});
    Tick();
    EXPECT_EQ(mpDirector->mDamage.cars[0].wearStage, s.mStage) << s.mWear;
    // For a silent row this asks for phrase -1, which no request carries, so both sides are false.
    EXPECT_EQ(mpRequests->Has(s.mPhrase), s.mPhrase >= 0) << s.mWear;
  }
}

TEST_F(RaceTopicTest, EveryFourthPlayerToAiCollisionIsRemarked) {
  mWorld.mDistance[0] = 100.0f;
  mWorld.mDistance[3] = 90.0f;  // the player is ahead
  // The physics' record: the contact first, the two cars after it.
  CollisionCarAICarRecord hit{{250.0f, 3.5f, -40.0f, 1.0f}, {1, 0, 0, 0}, {2, 0, 0, 0}, 0, 3, 12.0f, 0};
  // Eight hits at one remark in four give two requests. The say-once flag is cleared after each
  // hit, so the silent hits are due to the counting of collisions and not to the table.
  for (int i = 0; i < 8; ++i) {
    SendRecord(COLLISION_CAR_AICAR, hit);
    Tick();
    mpDirector->mSaidFlags[130] = 0;
  }
  EXPECT_EQ(mpRequests->Phrases(), (std::vector<int32_t>{130, 130}));
  EXPECT_EQ(mpRequests->mRequests[0].mDriver, 3);
}

TEST_F(RaceTopicTest, ACarHandedToAPlayerStartsWhole) {
  // The record's second word is the type before, the third the type after.
  const struct {
    // The direction of the change decides, not its reason: the two rows that end in type 1 expect
    // a reset and the two that end in -1 do not, though kTransitionSession occurs in both pairs.
    CarTypeTransitionRecord mRecord;
    bool mReset;
  } cases[] = {{{3, 1, -1, kTransitionEnteredPitLane}, false},
               {{3, 1, -1, kTransitionSession}, false},
               {{3, -1, 1, kTransitionLeftPitLane}, true},
               {{3, -1, 1, kTransitionSession}, true}};
  for (const auto& c : cases) {
    // Damage and wear are planted anew for each row, since a row that resets the car would
    // otherwise leave nothing for the next one to lose.
    mpDirector->mDamage.cars[3].componentState[CDamage::kFrontWing] = CDamage::kBrokenAgain;
    mpDirector->mDamage.cars[3].wearStage = 2;
    SendRecord(CAR_TYPE_TRANSITION, c.mRecord);
    Tick();
    const CDamage::CarState& car = mpDirector->mDamage.cars[3];
    // One comparison serves both outcomes: the wing must be intact exactly when a reset is
    // expected, and otherwise still differ from intact.
    EXPECT_EQ(car.componentState[CDamage::kFrontWing] == CDamage::kIntact, c.mReset) << c.mRecord.mAfter;
    EXPECT_EQ(car.wearStage == 0, c.mReset) << c.mRecord.mAfter;
  }
}

// ---- Pits and penalties --------------------------------------------------------------------------

TEST_F(RaceTopicTest, StopTimesOfThePlayerRivalsAndOthers) {
  // Car 2 stands one place above the player and car 6 one place below, which makes them his rivals
  // in the cases below. Car 9 has no row and plays the ordinary car.
  PanelWith(StandingsPanel(kPanelDriverStandings, {{2, 20}, {0, 10}, {6, 5}}));
  Tick();
  Panel(kPanelPracticeInfo);  // the standings panel would wrap the session up
  // The times sit on the limits. For the player 7999 gives 289, 8000 gives 290 and 12000 gives
  // 291. Rival 6 is remarked at 19999 but not at 20000, while for car 9 it is the other way round:
  // silence at 20000 and a remark at 20001.
  const struct {
    int32_t mCar, mTime, mPhrase;
  } cases[] = {{0, 8000, 290},  {0, 7999, 289}, {0, 12000, 291}, {2, 8000, 298},
               {6, 19999, 299}, {6, 20000, -1}, {9, 20001, 16},  {9, 20000, -1}};
  for (const auto& c : cases) {
    mpRequests->Clear();
    for (int32_t& f : mpDirector->mSaidFlags) f = 0;
    SendWords(PIT_STOP_TIME, {c.mCar, c.mTime});
    Tick();
    if (c.mPhrase < 0) {
      EXPECT_TRUE(mpRequests->mRequests.empty()) << c.mCar << " " << c.mTime;
    } else {
      ASSERT_FALSE(mpRequests->mRequests.empty()) << c.mCar << " " << c.mTime;
      EXPECT_EQ(mpRequests->mRequests.back().mPhraseId, c.mPhrase) << c.mCar << " " << c.mTime;
    }
  }
}

TEST_F(RaceTopicTest, AnotherCarLeavingThePitLaneIsSometimesRemarked) {
  // One time in three, by the commentary's dice: many stops give some remarks, entries none.
  const auto remarks = [this](CarTypeTransitionRecord t) {
    int count = 0;
    // At one chance in three, sixty silent rounds in a row would have a probability of about 3 in
    // 100,000,000,000, so the check for at least one remark does not fail by bad luck.
    for (int i = 0; i < 60; ++i) {
      mpRequests->Clear();
      for (int32_t& f : mpDirector->mSaidFlags) f = 0;
      // The say-once flags and this car's tyre entry are put back each round; state left by an
      // earlier stop could otherwise decide the result in place of the dice.
      mpDirector->mPits.dryTyres[t.mCar] = -1;
      SendRecord(CAR_TYPE_TRANSITION, t);
      Tick();
      for (int32_t phrase : mpRequests->Phrases())
        count += phrase == 81 || phrase == 84 || phrase == 85 || phrase == 88;
    }
    return count;
  };
  // A fixed seed makes std::rand repeat its sequence on a given C library. The expectations below
  // still ask just for none or some, so they do not depend on the exact numbers drawn.
  std::srand(7);
  EXPECT_EQ(remarks({5, -1, -1, kTransitionSession}), 0);
  EXPECT_EQ(remarks({5, 1, -1, kTransitionEnteredPitLane}), 0);
  EXPECT_EQ(remarks({0, -1, 1, kTransitionLeftPitLane}), 0);  // the player's own car
  EXPECT_GT(remarks({5, -1, -1, kTransitionLeftPitLane}), 0);
}

// The player's plan as the pit strategy sends it: the stint count, the stints' stop laps, the laps
// to the first stop (after lap 0).
PitScheduleRecord Schedule(std::initializer_list<int32_t> stops) {
  // Schedule({12, 30}) gives a stint count of 2, stop laps 12 and 30, and 12 laps to the first
  // stop. With an empty list the record stays all zero, which is the plan without a stop.
  PitScheduleRecord s{};
  s.mStintCount = static_cast<int32_t>(stops.size());
  int32_t i = 0;
  for (int32_t lap : stops) s.mStopLaps[i++] = lap;
  s.mLapsToFirstStop = stops.size() ? s.mStopLaps[0] : 0;
  return s;
}

TEST_F(RaceTopicTest, LapsToGoBeforeThePlannedStop) {
  mSettings.mRaceLength = 30;
  mpDirector->ReInit();
  // Two stints: the laps are counted to the first stint's stop, not to the stint count.
  SendRecord(PIT_SCHEDULE_UPDATE, Schedule({12, 30}));
  Tick();
  // The stop is on lap 12. Once lap 1 is complete, lap 2 is being driven and 12 - 2 = 10 laps
  // remain. After laps 10 and 11 the phrase itself carries the message and mLaps is 0.
  const struct {
    int32_t mLap;
    int32_t mPhrase, mLaps;
  } cases[] = {{1, 285, 10}, {10, 45, 0}, {11, 170, 0}};
  for (const auto& c : cases) {
    mpRequests->Clear();
    Lap(0, c.mLap);
    Tick();
    const CommentaryRequest* r = mpRequests->Find(c.mPhrase);  // (milestones may speak too)
    ASSERT_NE(r, nullptr) << c.mLap;
    EXPECT_EQ(r->mLaps, c.mLaps) << c.mLap;
  }
  // Overdue at the second split.
  mpRequests->Clear();
  SendWords(SPLIT_CROSSED, {0, 0, 0, 0, 2, 0});
  Tick();
  EXPECT_EQ(mpRequests->Phrases(), (std::vector<int32_t>{175, 172}));
}

TEST_F(RaceTopicTest, AStopPlannedForTheLastLapOrNoStopAtAllIsNeverMentioned) {
  for (const PitScheduleRecord& plan : {Schedule({10}), Schedule({})}) {  // the race length; no stint
    // Starts the second plan on a reinitialised director, so that it is not judged with laps
    // counted under the first.
    mpDirector->ReInit();
    mpRequests->Clear();
    SendRecord(PIT_SCHEDULE_UPDATE, plan);
    Tick();
    for (int32_t lap = 1; lap <= 11; ++lap) {
      Lap(0, lap);
      Tick();
    }
    // The phrases of the planned-stop test above, and 129 with them. Other remarks are allowed,
    // because laps 1 to 11 of a ten-lap race also trigger milestones.
    for (int32_t phrase : {45, 285, 170, 129, 172, 175})
      EXPECT_FALSE(mpRequests->Has(phrase)) << phrase << " with " << plan.mStintCount << " stints";
  }
}

TEST_F(RaceTopicTest, TheSameCarEnteringThePitLaneTwiceIsCommentedOnce) {
  mWorld.mRacePosition[5] = 1;
  SendWords(CAR_IN_THE_PIT_LANE, {5});
  Tick();
  // Clears the say-once flag, so the silence on the second entry shows that the car itself is
  // remembered.
  mpDirector->mSaidFlags[83] = 0;
  SendWords(CAR_IN_THE_PIT_LANE, {5});
  Tick();
  EXPECT_EQ(mpRequests->Phrases(), (std::vector<int32_t>{83}));
}

TEST_F(RaceTopicTest, PenaltyVariantsAndServing) {
  // Reason and variant of phrase 160, with -1 for a reason that is not remarked. The variants
  // belong to this penalty alone: reason 2 gives 6 here but 4 for the stop-go penalty further
  // down.
  const struct { int32_t mReason, mVariant; } timePenalties[] = {{0, 5}, {1, -1}, {2, 6}, {3, 3}, {4, 1}, {5, -1}};
  for (const auto& c : timePenalties) {
    mpRequests->Clear();
    mpDirector->mSaidFlags[160] = 0;
    SendWords(ADMINISTER_25SEC_PENALTY, {0, c.mReason});
    Tick();
    if (c.mVariant < 0) {
      EXPECT_TRUE(mpRequests->mRequests.empty()) << c.mReason;
    } else {
      ASSERT_EQ(mpRequests->mRequests.size(), 1u) << c.mReason;
      EXPECT_EQ(mpRequests->mRequests[0].mVariant, c.mVariant) << c.mReason;
      EXPECT_EQ(mpRequests->mRequests[0].mKind, kKindUrgent);
    }
  }
  mpRequests->Clear();
  SendWords(ADMINISTER_STOP_GO_PENALTY, {0, 2});
  Tick();
  ASSERT_EQ(mpRequests->Phrases(), (std::vector<int32_t>{164}));
  EXPECT_EQ(mpRequests->mRequests[0].mVariant, 4);
  EXPECT_EQ(mpDirector->mPits.playerPenalty, 1);
  // The pending penalty stays at 1 until this message says that it was served.
  SendWords(ADMINISTERED_STOP_GO_PENALTY, {0});
  Tick();
  EXPECT_EQ(mpDirector->mPits.playerPenalty, 0);
  // For another car it is the serving that brings phrase 86, and it names the team: car 4 belongs
  // to team 2.
  SendWords(ADMINISTER_STOP_GO_PENALTY, {4, 0});
  Tick();
  SendWords(ADMINISTERED_STOP_GO_PENALTY, {4});
  Tick();
  EXPECT_TRUE(mpRequests->Has(86));
  EXPECT_EQ(mpRequests->Find(86)->mTeam, 2);
}

TEST_F(RaceTopicTest, ThePitCrewCallGivesTheFuelInLaps) {
  // The fuel update is sent ahead of the crew's call, and both are handled in one tick. 21.0 of
  // fuel comes out as 8, a number of laps and not the fuel itself.
  CarUpdate(0, 21.0f);
  SendWords(PIT_CREW_PIT_REQUEST, {0, 1});
  Tick();
  ASSERT_EQ(mpRequests->Phrases(), (std::vector<int32_t>{296}));
  EXPECT_EQ(mpRequests->mRequests[0].mNumber, 8);
}

// ---- Milestones -----------------------------------------------------------------------------------

TEST_F(RaceTopicTest, DistanceRemarksOfATenLapRace) {
  std::vector<std::pair<int32_t, int32_t>> said;
  for (int32_t lap = 1; lap <= 8; ++lap) {
    mpRequests->Clear();
    mpDirector->ReInit();
    mpDirector->mMilestones.distanceFlags = 0;
    // Each outer round replays the race from lap 1, and the requests are cleared just once before
    // the replay. Phrase 327 is therefore found for 2 laps and for the longer replays too, which
    // is why the checks look at the first and last entries: 327 is tested before 328, so the last
    // is {8, 328}.
    for (int32_t l = 1; l <= lap; ++l) {
      Lap(0, l);
      Tick();
    }
    for (int32_t phrase : {327, 328})
      if (mpRequests->Has(phrase)) said.push_back({lap, phrase});
  }
  // The quarter is said once lap 2 is reached; the half (lap 5) is silent; the three quarters at 8.
  EXPECT_EQ(said.front(), (std::pair<int32_t, int32_t>{2, 327}));
  EXPECT_EQ(said.back(), (std::pair<int32_t, int32_t>{8, 328}));
}

TEST_F(RaceTopicTest, AShortRaceHasOnlyTheLastLapRemark) {
  // With four laps, completing lap 3 starts the last one and brings phrase 28; the quarter and
  // three-quarter remarks must be absent.
  mSettings.mRaceLength = 4;
  mpDirector->ReInit();
  for (int32_t lap = 1; lap <= 3; ++lap) {
    Lap(0, lap);
    Tick();
  }
  EXPECT_FALSE(mpRequests->Has(327));
  EXPECT_FALSE(mpRequests->Has(328));
  EXPECT_TRUE(mpRequests->Has(28));
}

TEST_F(RaceTopicTest, SessionFastestLapsAreCommentedFromAQuarterOfALongRace) {
  // A quarter of the race length is the first lap that counts: 60 / 4 = 15 and 20 / 4 = 5. The lap
  // before it, 14 or 4, must stay silent.
  const struct {
    uint8_t mLength;
    int32_t mFirstLap;
  } cases[] = {{60, 15}, {20, 5}};
  for (const auto& c : cases) {
    mSettings.mRaceLength = c.mLength;
    for (int32_t lap : {c.mFirstLap - 1, c.mFirstLap}) {
      mpRequests->Clear();
      mpDirector->ReInit();
      SendWords(SESSION_FASTEST_LAP, {6, 0, 0, 80000, 0, 0, 0, lap, 0, 0});
      Tick();
      EXPECT_EQ(mpRequests->Has(61), lap == c.mFirstLap) << int(c.mLength) << " lap " << lap;
    }
  }
}

TEST_F(RaceTopicTest, ALappedPlayerFinishingAfterTheWinnerGetsNoFinishRemark) {
  // Car 3 is first and completes lap 10 of 10, which gives the winner's remark 91. The race is
  // decided from then on, so neither the player's ninth lap nor a tenth one may bring a finish
  // remark.
  mWorld.mRacePosition[3] = 1;
  Lap(3, 10);
  Tick();
  EXPECT_TRUE(mpRequests->Has(91));
  mpRequests->Clear();
  Lap(0, 9);  // one lap down
  Tick();
  EXPECT_TRUE(mpRequests->mRequests.empty());
  Lap(0, 10);
  Tick();
  EXPECT_TRUE(mpRequests->mRequests.empty());
}

TEST_F(RaceTopicTest, ThePlayersFinishInTheTeamMateChallenge) {
  mWorld.mGameplayMode = kModeTeamMateChallenge;
  Lap(0, 10);
  Tick();
  ASSERT_TRUE(mpRequests->Has(339));
  // The request names the team mate, car 1, and not the player's car 0.
  EXPECT_EQ(mpRequests->Find(339)->mDriver, 1);
  // Taking the flag also clears it, so a second call would no longer see the finish.
  EXPECT_EQ(mpDirector->mMilestones.TakeFinishFlag(), 1);
  EXPECT_EQ(mpDirector->mMilestones.finishFlags, 0);
}

// ---- Marshals' flags ------------------------------------------------------------------------------

class FlagTest : public RaceTopicTest {
 protected:
  // The split lines have to be in the world before the base SetUp initialises the director, which
  // takes its sector limits 500 and 1500 from them.
  void SetUp() override {
    mWorld.mSplits = {{1, 500, 0, 500, 10}, {2, 1500, 0, 1500, 10}};
    RaceTopicTest::SetUp();
  }
  // Unlike Lap or CarUpdate, this helper and Coverage include the Tick, so two waves in a row are
  // handled in two separate ticks.
  void Wave(int32_t kind) {
    SendWords(WAVE_MARSHALL_FLAG, {kind, 0, 0, 0, 0});
    Tick();
  }
  // Sends the complete list of covered zones as kind and start pairs. A zone missing from the next
  // call counts as gone, and one of the tests below relies on that.
  void Coverage(std::initializer_list<std::pair<int16_t, int32_t>> zones) {
    FlagCoverageRecord r{};
    for (const auto& z : zones) {
      r.mZones[r.mCount].mKind = z.first;
      r.mZones[r.mCount].mStart = z.second;
      ++r.mCount;
    }
    gpMessageChains->ExecuteChain(FLAG_COVERAGE_UPDATED, &r);
    Tick();
  }
  // Seconds pass without a flag.
  void Wait(float seconds) { Tick(static_cast<int>(seconds * 24.0f) + 1); }
};

TEST_F(FlagTest, TheSectorsAreMeasuredFromTheSplitLines) {
  EXPECT_EQ(mpDirector->mQrnFlags.splitOne, 500);
  EXPECT_EQ(mpDirector->mQrnFlags.splitTwo, 1500);
}

TEST_F(FlagTest, YellowIsSaidOnceUntilAnotherKindIsWaved) {
  Wave(1);
  Wave(1);
  EXPECT_EQ(mpRequests->Phrases(), (std::vector<int32_t>{201}));
  EXPECT_EQ(mpDirector->mQrnFlags.yellowSaid, 1);
  // Another kind of flag clears yellowSaid, so a later yellow may be spoken again. Kind 3 at the
  // end shows that this does not depend on kind 9.
  Wave(9);
  EXPECT_EQ(mpDirector->mQrnFlags.yellowSaid, 0);
  EXPECT_TRUE(mpRequests->Has(128));
  Wave(1);
  Wave(3);
  EXPECT_EQ(mpDirector->mQrnFlags.yellowSaid, 0);
}

TEST_F(FlagTest, TheThirdBlueFlagForTheSameCarRaisesTheOffence) {
  // Records the offence message that the director sends out itself, so the test can count it and
  // compare its words.
  Recorder events(EVENT_OCCURED, 2);
  Wait(16);
  Wave(6);  // 1
  Wait(14);
  Wave(6);  // 14 s later: ignored
  EXPECT_EQ(mpDirector->mQrnFlags.kind6Count, 1);
  // The gap is measured from the last flag that counted: 14 + 2 = 16 seconds since flag 1,
  // although the ignored one was waved just 2 seconds ago. If an ignored flag restarted the gap,
  // this one would be ignored too.
  Wait(2);
  Wave(6);  // 2
  Wait(16);
  Wave(6);  // 3: the offence
  ASSERT_EQ(events.Count(), 1);
  EXPECT_EQ(events.mRecords[0], (std::vector<int32_t>{1024, 0}));
  Wait(61);
  Wave(6);  // a gap above 60 s starts a new series
  EXPECT_EQ(mpDirector->mQrnFlags.kind6Count, 1);
  EXPECT_EQ(events.Count(), 1);
}

TEST_F(FlagTest, WithFlagsOffOrInQuickRacesNothingHappens) {
  // Variant 0 is a full race with the flags switched off, variant 1 a quick race with them on, so
  // each condition is tested by itself. Four blue flags 16 seconds apart would otherwise be enough
  // for the offence.
  for (int variant = 0; variant < 2; ++variant) {
    mSettings.mFlags = variant == 0 ? 0 : 1;
    mWorld.mGameplayMode = variant == 0 ? kModeFullGp : kModeQuickRace;
    mpDirector->ReInit();
    Recorder events(EVENT_OCCURED, 2);
    for (int i = 0; i < 4; ++i) {
      Wait(16);
      Wave(6);
    }
    Wave(1);
    EXPECT_EQ(events.Count(), 0) << variant;
    EXPECT_FALSE(mpRequests->Has(201)) << variant;
  }
}

TEST_F(FlagTest, CoverageInThePlayersSectorAndOnTheSplitLine) {
  Coverage({{1, 500}});  // exactly on the first split: no sector
  EXPECT_TRUE(mpRequests->mRequests.empty());
  // A start of 100 lies before the first split at 500, so the zone is in sector 1, where the
  // player is. Either of two phrases may be chosen.
  Coverage({{2, 100}});
  ASSERT_EQ(mpRequests->mRequests.size(), 1u);
  EXPECT_TRUE(mpRequests->mRequests[0].mPhraseId == 203 || mpRequests->mRequests[0].mPhraseId == 204);
  EXPECT_EQ(mpRequests->mRequests[0].mNumber, 1);
  Coverage({{3, 100}});  // kind 2 gone while kind 3 covers it
  EXPECT_TRUE(mpRequests->Has(202));
  mpRequests->Clear();
  // 900 lies between the splits at 500 and 1500 and so belongs to the second sector.
  Coverage({{1, 900}});  // another sector: not the player's
  EXPECT_TRUE(mpRequests->mRequests.empty());
}

// ---- Qualifying ----------------------------------------------------------------------------------

class QualifyingTopicTest : public RaceTopicTest {
 protected:
  void SetUp() override {
    mSettings.mSessionType = kSessionQualifying;
    RaceTopicTest::SetUp();
    // Marks the weather remark as done and puts the cars on the track. The tick then lets the
    // director take in this state, and whatever it says about it is cleared before the test
    // begins.
    mpDirector->mQrnQualifying.weatherDone = 1;
    mpDirector->mQrnQualifying.outMask = 0;
    for (bool& p : mWorld.mInPitLane) p = false;
    Tick();
    mpRequests->Clear();
  }
  void Split(int32_t car, int32_t time, int32_t index, int32_t first, int32_t session) {
    SendWords(SPLIT_DIFFERENCE_INFO, {car, time, index, first, session, 0});
  }
};

TEST_F(QualifyingTopicTest, AnOutLapSplitIsNotCommentedUntilTheLineIsCrossed) {
  Send(PLAYER_CAR_LEFT_PITLANE);
  Tick();
  EXPECT_EQ(mpDirector->mQrnQualifying.outLap, 1);
  Split(0, 30000, 0, -200, -100);
  Tick();
  EXPECT_TRUE(mpRequests->mRequests.empty());
  // The fifth word is 0 for the line, where the other tests send 1 and 2 for the splits. Crossing
  // it ends the out lap, and the next split is remarked. Its index 1 becomes number 2, as the
  // remark counts from one.
  SendWords(SPLIT_CROSSED, {0, 0, 0, 0, 0, 0});
  Split(0, 30000, 1, -200, -100);
  Tick();
  ASSERT_EQ(mpRequests->mRequests.size(), 1u);
  EXPECT_TRUE(mpRequests->mRequests[0].mPhraseId == 221 || mpRequests->mRequests[0].mPhraseId == 229);
  EXPECT_EQ(mpRequests->mRequests[0].mNumber, 2);
  EXPECT_EQ(mpRequests->mRequests[0].mKind, kKindUrgent);
}

TEST_F(QualifyingTopicTest, SplitRemarksAreNeverMadeInItalian) {
  // The second split below is the same message that gives phrase 209 in the next test, so the
  // language alone accounts for the silence.
  mWorld.mTextLanguage = kLanguageItalian;
  Split(0, 30000, 0, -200, -100);
  Split(7, 30000, 0, -200, 0);
  Tick();
  EXPECT_TRUE(mpRequests->mRequests.empty());
}

TEST_F(QualifyingTopicTest, AnotherCarsBestSplitIsNamed) {
  Split(7, 30000, 0, -200, 0);
  Tick();
  ASSERT_EQ(mpRequests->Phrases(), (std::vector<int32_t>{209}));
  EXPECT_EQ(mpRequests->mRequests[0].mDriver, 7);
}

TEST_F(QualifyingTopicTest, ARivalsNewPoleBeatsThePlayersOwnImprovement) {
  // Makes car 4 the player's first rival directly, without a standings panel. The classification
  // must also be in place before the tick that handles the fastest lap.
  mpDirector->mRivals[0][0] = 4;
  // The rival (car 4) takes pole.
  mWorld.mClassification[4] = 1;
  mWorld.mClassification[0] = 2;
  SendWords(PERSONAL_FASTEST_LAP, {4});
  Tick();
  ASSERT_EQ(mpRequests->Phrases(), (std::vector<int32_t>{248}));
  EXPECT_EQ(mpRequests->mRequests[0].mDriver, 4);
}

TEST_F(QualifyingTopicTest, ARemarkHeldBackByTheWrapUpIsDropped) {
  Split(7, 30000, 0, -200, 0);
  Send(END_OF_SESSION_FOR_PLAYER);
  Tick();
  // Lifts the hold by hand. The split would have given phrase 209, and its absence after another
  // tick shows that the remark was dropped and not postponed.
  mpDirector->mSessionOverHandler.mReceived = 0;
  Tick();
  EXPECT_TRUE(mpRequests->mRequests.empty());
}

TEST_F(QualifyingTopicTest, TheBusyTrackRemarkWhileThePlayerWaitsInThePits) {
  mWorld.mInPitLane[0] = true;
  Tick();
  EXPECT_TRUE(mpRequests->Has(223));
  mpRequests->Clear();
  // SetUp left the other cars on the track, which gave 223. With cars 1 to 15 in the pit lane as
  // well, the remark changes to 218.
  for (int car = 1; car < 16; ++car) mWorld.mInPitLane[car] = true;
  Tick();
  EXPECT_TRUE(mpRequests->Has(218));
}

TEST_F(DirectorTest, InFreePracticeALapJustOffTheExpectedPoleIsRemarked) {
  mSettings.mSessionType = kSessionFreePractice;
  Init();
  // The window starts at the expected pole time of 80000 and ends before 80500: both 80000 and
  // 80499 are remarked, 79999 and 80500 are not.
  const struct {
    int32_t mLapTime;
    bool mRemark;
  } cases[] = {{80499, true}, {80000, true}, {79999, false}, {80500, false}};
  for (const auto& c : cases) {
    mpRequests->Clear();
    mpDirector->ReInit();
    SendWords(ANTICIPATED_QUALIFYING_POLE_TIME, {80000});
    Tick();
    SendWords(LAP_COMPLETED, {0, 3, c.mLapTime, 0});
    Tick();
    EXPECT_EQ(mpRequests->Has(351), c.mRemark) << c.mLapTime;
  }
}

}  // namespace
}  // namespace commtest
