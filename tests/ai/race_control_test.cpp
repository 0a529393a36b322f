// Race control: reference rows, targets, qualifying progression, race adjustment, publishing and
// the slipstream step.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ai/ai_world.h"
#include "ai/race_control.h"
#include "core/car_messages.h"
#include "core/data_log.h"
#include "core/message_kernel.h"
#include "core/session_messages.h"

namespace {

// The keys with the types the program registers them with; the gameplay mode is not a key but the
// answer of the gameplay modes' query, reached through the AI's links.
struct Settings {
  // Tests that leave the settings alone use difficulty index 1 and round 3 of table 0, dry, with
  // fuel use and tyre wear off.
  uint8_t mDifficulty = 1;
  int32_t mRound = 3;
  uint8_t mTyreWear = 0, mFuelDepletion = 0, mRaceLength = 0;
  // 5 yields the race targets; the qualifying tests set 3 instead.
  int32_t mSessionType = 5;
  int32_t mGameplayMode = 0;
  int32_t mDrivingModel = 0;
  float mWetness = 0.0f;
};

// Listens on one message for as long as it lives. The chain is given a pointer to this object,
// hence the unhooking in the destructor. T must be the record type of that message, since the cast
// is unchecked.
template <typename T>
struct Recorder : MESSAGE_HANDLER {
  int mId;
  std::vector<T> mGot;
  explicit Recorder(int id) : mId(id) { gpMessageChains->ChainHandler(id, this); }
  ~Recorder() override { gpMessageChains->UnchainHandler(mId, this); }
  // The record is copied because it belongs to the sender and need not outlive the call.
  void Handle(void* r) override { mGot.push_back(*static_cast<T*>(r)); }
};

// The link's lambda captures nothing, so it reaches the current fixture's mode through this
// pointer, which SetUp aims anew for every test.
const int32_t* spMode = nullptr;

class RaceControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gpDataLog->Reset();
    gpDataLog->Register("Difficulty", &mS.mDifficulty, DataLogType::UInt8);
    gpDataLog->Register("RoundNumber", &mS.mRound, DataLogType::Int32);
    gpDataLog->Register("TyreWear", &mS.mTyreWear, DataLogType::UInt8);
    gpDataLog->Register("FuelDepletion", &mS.mFuelDepletion, DataLogType::UInt8);
    gpDataLog->Register("RaceLength", &mS.mRaceLength, DataLogType::UInt8);
    gpDataLog->Register("SessionType", &mS.mSessionType, DataLogType::State);
    gpDataLog->Register("DrivingModel", &mS.mDrivingModel, DataLogType::Int32);
    gpDataLog->Register("CircuitWetness", &mS.mWetness, DataLogType::Float);
    // gAIWorld is global, so tyre types set by one test would otherwise reach the next. 1 is the
    // dry tyre, 0 the wet one.
    for (int i = 0; i < kCarCount; ++i) gAIWorld.mCars[i].mTyreType = 1;
    spMode = &mS.mGameplayMode;
    gAIWorldLinks.mGameplayMode = [] { return *spMode; };
    mRc = std::make_unique<RaceControl>();
  }
  void TearDown() override {
    // Clean runs only for tests that went through the Init helper; a test calling mRc->Init itself
    // has to pair it with its own Clean.
    if (mInit) mRc->Clean();
    mRc.reset();
    for (int i = 0; i < kCarCount; ++i) gAIWorld.mCars[i].mTyreType = 1;
    gRaceControlDriverReference = mDefaultReference;
    gRaceControlPitPlan = mDefaultPitPlan;
    gRaceControlCanStillQualify = mDefaultCanQualify;
    gAIWorldLinks.mGameplayMode = nullptr;
    // The registered addresses point into mS, which dies with the fixture, so they must not stay
    // in the log.
    gpDataLog->Reset();
  }
  // Kept out of SetUp so that a test can change settings, tyres or hooks before initialisation.
  void Init() {
    mRc->Init();
    mInit = true;
  }
  // Puts car i in grid place i, so tests can use the car number as the grid position.
  void SendGrid() {
    uint8_t grid[136] = {};
    for (int i = 0; i < kCarCount; ++i) grid[i] = static_cast<uint8_t>(i);
    gpMessageChains->ExecuteChain(QUALIFY_GRID, grid);
  }
  void SendTypes(std::initializer_list<int> humans) {
    for (int h : humans) {
      int32_t r[2] = {h, 1};
      gpMessageChains->ExecuteChain(GAME_STATE_CAR_TYPE, r);
    }
  }
  void SendActive(int32_t value) {
    for (int32_t car = 0; car < kCarCount; ++car) {
      int32_t r[2] = {car, value};
      gpMessageChains->ExecuteChain(GAME_STATE_CAR_ACTIVE, r);
    }
  }
  // Recomputes the expected base lap: the dry and wet values of the chosen pair are blended by
  // wetness, then truncated to whole milliseconds. A pair of 80000 and 96000 at wetness 0.75 gives
  // 20000 + 72000 = 92000.
  int32_t RowBase(int d, float w, bool wetTyres) const {
    const RaceControlLapRow& row = *RaceControlSelectRow(mS.mDrivingModel == 1 ? 1 : 0, mS.mRound);
    const int32_t* pair = wetTyres ? row.mB[d] : row.mA[d];
    return static_cast<int32_t>(static_cast<float>(pair[0]) * (1.0f - w) + static_cast<float>(pair[1]) * w);
  }

  Settings mS;
  std::unique_ptr<RaceControl> mRc;
  bool mInit = false;
  // The three hooks are globals. Their values are saved while the fixture is constructed, before a
  // test can replace them, and TearDown puts them back.
  decltype(gRaceControlDriverReference) mDefaultReference = gRaceControlDriverReference;
  decltype(gRaceControlPitPlan) mDefaultPitPlan = gRaceControlPitPlan;
  decltype(gRaceControlCanStillQualify) mDefaultCanQualify = gRaceControlCanStillQualify;
};

TEST(RaceControlTables, RowsCoverEveryRoundAndBPairsRepeat) {
  for (int t = 0; t < 2; ++t)
    for (int r = 0; r < kRaceControlRows; ++r) {
      const RaceControlLapRow& row = RaceControlLapTable[t][r];
      EXPECT_EQ(row.mRound, r);
      for (int d = 0; d < 3; ++d) {
        // Equal halves make the wetness blend return the same lap whatever the weight, which the
        // wet tyre test below relies on.
        EXPECT_EQ(row.mB[d][0], row.mB[d][1]) << t << " " << r;
        EXPECT_LT(row.mA[d][0], row.mA[d][1]) << "dry is quicker than wet, " << t << " " << r;
      }
    }
  EXPECT_EQ(RaceControlLapTable[0][1].mA[1][0], 83283);
  EXPECT_EQ(RaceControlLapTable[0][11].mA[1][1], 100194);
  EXPECT_EQ(RaceControlLapTable[0][17].mFuel, 109);
  EXPECT_EQ(RaceControlLapTable[1][14].mB[2][0], 116812);
  EXPECT_EQ(RaceControlLapTable[1][16].mA[1][0], 76500);
}

TEST(RaceControlTables, SelectRowFallsBackToRowZero) {
  EXPECT_EQ(RaceControlSelectRow(0, 9), &RaceControlLapTable[0][9]);
  EXPECT_EQ(RaceControlSelectRow(1, 9), &RaceControlLapTable[1][9]);
  EXPECT_EQ(RaceControlSelectRow(2, 9), &RaceControlLapTable[0][9]) << "every model but 1 uses table 0";
  // Round 17 has the last row, so 18 is the first round to fall back.
  EXPECT_EQ(RaceControlSelectRow(0, 18), &RaceControlLapTable[0][0]);
  EXPECT_EQ(RaceControlSelectRow(1, 255), &RaceControlLapTable[1][0]);
}

TEST_F(RaceControlTest, FallbackTargetsUntilAGridArrives) {
  Init();
  for (int i = 0; i < kCarCount; ++i) {
    // Without a grid the roots are evenly spaced, 318 ms a car, up to 85000 + 6678 = 91678 for car
    // 21.
    EXPECT_EQ(mRc->Target(i).mRoot, 85000 + 318 * i);
    EXPECT_FLOAT_EQ(mRc->Target(i).mSessionGain, 1.0f + 5.0f * i / 22.0f);
    EXPECT_EQ(mRc->Target(i).mLower, 0);
    EXPECT_EQ(mRc->Target(i).mUpper, 0);
  }
  EXPECT_EQ(mRc->Target(21).mRoot, 91678);
  // The grid flag survives Reinit and is cleared by Init.
  SendGrid();
  mRc->Reinit();
  EXPECT_NE(mRc->Target(0).mRoot, 85000);
  mRc->Clean();
  mRc->Init();
  EXPECT_EQ(mRc->Target(0).mRoot, 85000);
}

TEST_F(RaceControlTest, RaceTargetsFollowGridSpreadAndLimits) {
  Init();
  SendGrid();
  mRc->ComputeTargets();
  for (int i = 0; i < kCarCount; ++i) {
    const int32_t base = RowBase(1, 0.0f, false);
    const float fb = static_cast<float>(base);
    const RaceControlCarTarget& t = mRc->Target(i);
    // The spread is a fraction of 5.5 % of the base lap: for a base of 80000 and a spread of 0.5
    // the car gets 2200 ms on top, so 82200. Only the added part is truncated.
    EXPECT_EQ(t.mRoot, base + static_cast<int32_t>(kRaceControlGridSpread[i] * fb * 0.055f)) << i;
    EXPECT_EQ(t.mUpper, static_cast<int32_t>(fb * 0.086f));
    // In a race ComputeTargets leaves the current target at 0; Update fills it in.
    EXPECT_EQ(t.mCurrent, 0);
    EXPECT_FLOAT_EQ(t.mSessionGain, kRaceControlGridSpread[i] * 4.0f + 2.0f);
    EXPECT_FLOAT_EQ(t.mPositionFactor, 1.2f + 5.0f * i / 22.0f);
  }
  const float fb = static_cast<float>(RowBase(1, 0.0f, false));
  // The lower limit shrinks down the grid, from 8.5 % of the base lap for the first car to no less
  // than 5.25 % for the last.
  EXPECT_EQ(mRc->Target(0).mLower, static_cast<int32_t>(fb * 0.085f));
  EXPECT_LT(mRc->Target(21).mLower, mRc->Target(0).mLower);
  EXPECT_GE(mRc->Target(21).mLower, static_cast<int32_t>(fb * 0.0525f));
}

struct WetCase {
  float mWetness;
  bool mWetTyres;
  int32_t mGameplayMode;
  uint8_t mDifficulty;
  // The difficulty actually used, which differs from the setting when the mode overrides it or the
  // setting is out of range.
  int mExpectDifficulty;
  bool mExpectB;
};

class RaceControlWetness : public RaceControlTest, public ::testing::WithParamInterface<WetCase> {};

TEST_P(RaceControlWetness, BaseLapBlendsTheRightPair) {
  const WetCase& c = GetParam();
  mS.mWetness = c.mWetness;
  mS.mGameplayMode = c.mGameplayMode;
  mS.mDifficulty = c.mDifficulty;
  gAIWorld.mCars[4].mTyreType = c.mWetTyres ? 0 : 1;
  Init();
  SendGrid();
  mRc->ComputeTargets();
  EXPECT_EQ(mRc->mDifficulty, c.mExpectDifficulty);
  EXPECT_EQ(mRc->Target(4).mTyreFlag, c.mExpectB ? 1 : 0);
  EXPECT_EQ(mRc->BaseLap(4), RowBase(c.mExpectDifficulty, c.mWetness, c.mExpectB));
}

// Modes 7 and 10 force difficulty 0 and the A pair even on wet tyres, and a difficulty of 9 is
// held to 2. In the other rows the tyre alone picks the pair and wetness only sets the blend.
INSTANTIATE_TEST_SUITE_P(Cases, RaceControlWetness,
                         ::testing::Values(WetCase{0.0f, false, 0, 1, 1, false}, WetCase{1.0f, false, 0, 1, 1, false},
                                           WetCase{0.5f, false, 0, 2, 2, false}, WetCase{0.0f, true, 0, 1, 1, true},
                                           WetCase{0.75f, true, 0, 0, 0, true}, WetCase{0.5f, true, 7, 2, 0, false},
                                           WetCase{1.0f, true, 10, 1, 0, false}, WetCase{0.0f, false, 0, 9, 2, false}));

TEST_F(RaceControlTest, WetTyresLapAtTheirBValueWhateverTheWetness) {
  gAIWorld.mCars[2].mTyreType = 0;
  Init();
  SendGrid();
  int32_t first = -1;
  for (float w : {0.0f, 0.3f, 1.0f}) {
    mS.mWetness = w;
    // Wetness is read again on each call through its registered address, so no new Init is needed
    // between values.
    mRc->ComputeTargets();
    if (first < 0) first = mRc->BaseLap(2);
    EXPECT_EQ(mRc->BaseLap(2), first);
    EXPECT_EQ(mRc->BaseLap(2), RaceControlLapTable[0][3].mB[1][0]);
  }
}

TEST_F(RaceControlTest, UpdatePublishesEveryCarOnce) {
  Init();
  SendGrid();
  // Hooked up just before Update, so it holds only what that one call publishes.
  Recorder<RaceControlUpdatedRecord> rec(AI_RACE_CONTROL_UPDATED);
  mRc->Update();
  ASSERT_EQ(rec.mGot.size(), 22u);
  for (int i = 0; i < kCarCount; ++i) {
    EXPECT_EQ(rec.mGot[i].mCar, i);
    EXPECT_EQ(rec.mGot[i].mTarget, mRc->Target(i).mCurrent);
    EXPECT_GE(rec.mGot[i].mTarget, kRaceControlMinTarget);
    EXPECT_LE(rec.mGot[i].mTarget, kRaceControlMaxTarget);
  }
}

// The distances record with car `ai` at aiTime and the human car at humanTime (seconds into lap 0).
CarTrackDistancesRecord Distances(int ai, float aiTime, int human, float humanTime) {
  CarTrackDistancesRecord r{};
  r.mTrackLength = 3000.0f;
  r.mBaseLapTime = 80.0f;
  // Every other car shares the human's time and so has no gap; only the car under test deviates.
  for (int i = 0; i < kCarCount; ++i) r.mBaseLineTime[i] = humanTime;
  r.mBaseLineTime[ai] = aiTime;
  r.mBaseLineTime[human] = humanTime;
  return r;
}

struct GapCase {
  const char* mName;
  uint8_t mRaceLength;
  int32_t mGameplayMode;
  int mAi;
  float mExpectDeviation;  // ms, before truncation
};

class RaceControlGap : public RaceControlTest, public ::testing::WithParamInterface<GapCase> {};

TEST_P(RaceControlGap, GapTermScalesAsTheModeSays) {
  const GapCase& c = GetParam();
  mS.mRaceLength = c.mRaceLength;
  mS.mGameplayMode = c.mGameplayMode;
  Init();
  SendGrid();
  SendTypes({3});
  CarTrackDistancesRecord d = Distances(c.mAi, 19.5f, 3, 20.0f);
  gpMessageChains->ExecuteChain(CAR_TRACK_DISTANCES, &d);
  mRc->Update();
  const RaceControlCarTarget& t = mRc->Target(c.mAi);
  // The AI car is 500 ms behind, so its target drops: 500 x 2.0 = 1000 ms at race length 0, half
  // that at length 8, and 500 x 2.16 x 1.5 = 1620 ms for the teammate in mode 15. The deviation is
  // truncated before it is added to the root.
  EXPECT_EQ(t.mCurrent, t.mRoot + static_cast<int32_t>(c.mExpectDeviation)) << c.mName;
  EXPECT_EQ(mRc->Target(3).mCurrent, mRc->Target(3).mRoot) << "the human car has no gap";
}

// Car 0 and 2 gain 2.0 and 2.16 s/h; 500 ms behind the human.
INSTANTIATE_TEST_SUITE_P(Cases, RaceControlGap,
                         ::testing::Values(GapCase{"length0", 0, 0, 0, -1000.0f}, GapCase{"length8", 8, 0, 0, -500.0f},
                                           GapCase{"teammate", 0, 15, 2, -500.0f * (0.04f * 4 + 2) * 1.5f},
                                           GapCase{"notteammate", 0, 15, 0, -1000.0f}),
                         [](const auto& info) { return std::string(info.param.mName); });

TEST_F(RaceControlTest, ScalingSwitchWeightsByPositionFactor) {
  mS.mGameplayMode = 12;
  Init();
  SendGrid();
  SendTypes({3});
  CarTrackDistancesRecord d = Distances(0, 20.5f, 3, 20.0f);
  gpMessageChains->ExecuteChain(CAR_TRACK_DISTANCES, &d);
  // Written after Init and the grid message; Update must use the value as it finds it.
  mRc->mTargets[0].mScaling = 4.0f;  // position factor of car 0 is 1.2
  mRc->Update();
  // +500 ms x 2.0 gain, divided by w = 1.2.
  EXPECT_EQ(mRc->Target(0).mCurrent, mRc->Target(0).mRoot + static_cast<int32_t>(1000.0f / 1.2f));
}

TEST_F(RaceControlTest, FuelAndWearTermsComeFromThePitPlan) {
  mS.mFuelDepletion = 1;
  mS.mTyreWear = 1;
  mS.mRaceLength = 0;
  // With 5 laps done, the next stop on lap 10 leaves 5 laps of fuel aboard, and the last stop on
  // lap 3 makes the tyres 2 laps old.
  gRaceControlPitPlan = [](int, int, int32_t* next, int32_t* previous) {
    *next = 10;
    *previous = 3;
  };
  Init();
  SendGrid();
  // Equal times, and no car announced as human, keep the gap term out of the sum.
  CarTrackDistancesRecord d = Distances(0, 0.0f, 1, 0.0f);
  for (int32_t& l : d.mLaps) l = 5;
  gpMessageChains->ExecuteChain(CAR_TRACK_DISTANCES, &d);
  mRc->Update();
  const RaceControlLapRow& row = RaceControlLapTable[0][3];
  EXPECT_EQ(mRc->Target(0).mFuelTerm, 5 * row.mFuel);
  EXPECT_EQ(mRc->Target(0).mWearTerm, 2 * row.mWear);
  EXPECT_EQ(mRc->Target(0).mCurrent, mRc->Target(0).mRoot + 5 * row.mFuel + 2 * row.mWear);
}

TEST_F(RaceControlTest, TargetsArePublishedWithinBounds) {
  // Round 14 fully wet: the base is 135 s, above the upper bound.
  mS.mRound = 14;
  mS.mDifficulty = 0;
  mS.mWetness = 1.0f;
  Init();
  SendGrid();
  mRc->Update();
  // The root itself may exceed the bound; the limit is applied to the current target.
  EXPECT_EQ(mRc->Target(5).mCurrent, kRaceControlMaxTarget);
  // Laps done far past the planned stop (a practice run with fuel use on) carry no fuel: the fuel
  // term stops at 0 instead of turning negative and speeding the car up.
  mS.mWetness = 0.0f;
  mS.mFuelDepletion = 1;
  mRc->Clean();
  mRc->Init();
  SendGrid();
  // 1 - 1000 laps would give -999 laps of fuel if the difference were not stopped at 0.
  gRaceControlPitPlan = [](int, int, int32_t* next, int32_t* previous) {
    *next = 1;
    *previous = 0;
  };
  CarTrackDistancesRecord d = Distances(0, 0.0f, 1, 0.0f);
  for (int32_t& l : d.mLaps) l = 1000;
  gpMessageChains->ExecuteChain(CAR_TRACK_DISTANCES, &d);
  Recorder<RaceControlUpdatedRecord> rec(AI_RACE_CONTROL_UPDATED);
  mRc->Update();
  ASSERT_EQ(rec.mGot.size(), 22u);
  EXPECT_EQ(mRc->Target(0).mFuelTerm, 0);
  // No gap, no wear and a fuel term of 0 leave the root alone as the published target.
  EXPECT_EQ(rec.mGot[0].mTarget, mRc->Target(0).mRoot);
  for (const RaceControlUpdatedRecord& r : rec.mGot) {
    EXPECT_GE(r.mTarget, kRaceControlMinTarget);
    EXPECT_LE(r.mTarget, kRaceControlMaxTarget);
  }
}

TEST_F(RaceControlTest, QualifyingOrdersBySkillAndProgressesOneCarPerTick) {
  mS.mSessionType = 3;
  // Lower reference value = quicker driver; car 21 is quickest, car 0 slowest.
  gRaceControlDriverReference = [](const void*, int car) { return 100000 - 1000 * car; };
  Init();
  SendGrid();
  SendActive(1);
  mRc->ComputeTargets();
  ASSERT_EQ(mRc->mQualifyOrderDone, 1);
  // Order entry j holds the car in place j, so place 0 is car 21 and place 21 is car 0.
  for (int j = 0; j < kCarCount; ++j) EXPECT_EQ(mRc->mQualifyOrder[j], kCarCount - 1 - j);
  const int32_t base = RowBase(1, 0.0f, false);
  const RaceControlCarTarget& pole = mRc->Target(21);
  EXPECT_EQ(pole.mRoot, base);
  EXPECT_EQ(pole.mCurrent, base);
  EXPECT_EQ(pole.mLower, static_cast<int32_t>(static_cast<float>(base) * 0.085f));
  const RaceControlCarTarget& last = mRc->Target(0);
  EXPECT_EQ(last.mRoot, base + static_cast<int32_t>(0.97f * static_cast<float>(base) * 0.055f));
  // In qualifying the factor follows the place in the order, not the car number: car 0 gets the
  // value for place 21.
  EXPECT_FLOAT_EQ(last.mPositionFactor, 1.2f + 5.0f * 21 / 22.0f);

  // The first tick revisits car 1 only.
  std::vector<int32_t> before;
  for (int i = 0; i < kCarCount; ++i) before.push_back(mRc->Target(i).mCurrent);
  mRc->Update();
  for (int i = 0; i < kCarCount; ++i) {
    const RaceControlCarTarget& t = mRc->Target(i);
    if (i == 1) {
      // The lap is drawn around the root, so only its range can be checked: at most mLower quicker
      // and mUpper slower.
      EXPECT_GE(t.mCurrent, t.mRoot - t.mLower);
      EXPECT_LE(t.mCurrent, t.mRoot + t.mUpper);
    } else {
      EXPECT_EQ(t.mCurrent, before[i]) << i;
    }
  }
  EXPECT_EQ(mRc->Target(21).mRoot, pole.mRoot) << "the order is made once per session";
}

TEST_F(RaceControlTest, SimulatedLapTimesOnlyInQualifying) {
  Init();
  EXPECT_EQ(mRc->GetSimulatedLapTimes(), nullptr);
  mS.mSessionType = 3;
  // Reinit is enough to pick up the changed session type.
  mRc->Reinit();
  SendGrid();
  for (int32_t car : {0, 5, 7}) {
    int32_t r[2] = {car, 1};
    gpMessageChains->ExecuteChain(GAME_STATE_CAR_ACTIVE, r);
  }
  // Cars run from 0 to 21, so 22 is the first invalid index.
  int32_t bad[2] = {22, 1};  // out of range: ignored
  gpMessageChains->ExecuteChain(GAME_STATE_CAR_ACTIVE, bad);
  // Car 7 is active but can no longer qualify, so its time must read 0 like that of an inactive
  // car.
  gRaceControlCanStillQualify = [](int car) { return car != 7; };
  const int32_t* times = mRc->GetSimulatedLapTimes();
  ASSERT_NE(times, nullptr);
  for (int i = 0; i < kCarCount; ++i) {
    if (i == 0 || i == 5) {
      EXPECT_EQ(times[i], mRc->Target(i).mCurrent);
      EXPECT_NEAR(times[i], mRc->Target(i).mRoot, 1000);
    } else {
      EXPECT_EQ(times[i], 0) << i;
    }
  }
  int32_t late = 3300000;
  SessionTimeElapsedRecord sent{late};
  SendRecord(SESSION_TIME_ELAPSED, sent);
  times = mRc->GetSimulatedLapTimes();
  // Late in the session even a car that had a time a moment ago reads 0.
  EXPECT_EQ(times[0], 0);
}

TEST_F(RaceControlTest, CleanResetsScalingInSomeModes) {
  for (int32_t mode : {12, 13, 14, 17}) {
    mS.mGameplayMode = mode;
    // Called directly rather than through the helper, so mInit stays false and TearDown does not
    // clean a second time.
    mRc->Init();
    mRc->mTargets[3].mScaling = 2.0f;
    mRc->Clean();
    // Mode 12 keeps the scaling across Clean; 13, 14 and 17 put it back to 1.
    EXPECT_FLOAT_EQ(mRc->Target(3).mScaling, mode == 12 ? 2.0f : 1.0f) << mode;
  }
}

// Slipstream: the human car 0 at 1000 m on lateral 0 heading +z, one other car.
struct SlipCase {
  const char* mName;
  float mDistance, mLateral, mSpeed;
  float mTrackDistanceOfHuman;
  int32_t mExpectAhead;
  int32_t mExpectFlag;
};

// Needs no data log or RaceControl object, because the step takes the cars, track length and
// tuning as arguments.
class RaceControlSlipstream : public ::testing::TestWithParam<SlipCase> {};

TEST_P(RaceControlSlipstream, FindsTheCarAhead) {
  const SlipCase& c = GetParam();
  SlipstreamCarState cars[kCarCount];
  cars[0] = {1, 1, 1, 50.0f, c.mTrackDistanceOfHuman, 0.0f, {0.0f, 1.0f}};
  cars[1] = {1, 1, 0, c.mSpeed, c.mDistance, c.mLateral, {0.0f, 1.0f}};
  Recorder<SlipstreamStateRecord> rec(CHANGE_SLIPSTREAM_STATE);
  SlipstreamTuning tuning;
  tuning.mRange = 30.0f;
  tuning.mMinSpeed = 20.0f;
  tuning.mDirectionLimit = 1.01f;
  // The return value is the number of human cars, 1 here and 2 at the end of the head turn test.
  EXPECT_EQ(RaceControlSlipstreamStep(cars, 3000.0f, tuning), 1);
  EXPECT_EQ(gRaceControlAheadCar[0], c.mExpectAhead) << c.mName;
  // One record is sent for the human car even when the flag is 0.
  ASSERT_EQ(rec.mGot.size(), 1u);
  EXPECT_EQ(rec.mGot[0].mCar, 0);
  EXPECT_EQ(rec.mGot[0].mFlag, c.mExpectFlag) << c.mName;
}

// Being ahead and giving a tow are separate results. A car 40 m away, at speed 15 or only 0.5 m in
// front is still found but sets no flag; one 2.5 m to the side, behind or nearly stopped is not
// found at all. Across the line the gap is 5 - 2990 + 3000 = 15 m.
INSTANTIATE_TEST_SUITE_P(Cases, RaceControlSlipstream,
                         ::testing::Values(SlipCase{"close", 1010.0f, 1.0f, 50.0f, 1000.0f, 1, 1},
                                           SlipCase{"far", 1040.0f, 0.0f, 50.0f, 1000.0f, 1, 0},
                                           SlipCase{"wide", 1010.0f, 2.5f, 50.0f, 1000.0f, -1, 0},
                                           SlipCase{"behind", 990.0f, 0.0f, 50.0f, 1000.0f, -1, 0},
                                           SlipCase{"parked", 1010.0f, 0.0f, 2.0f, 1000.0f, -1, 0},
                                           SlipCase{"slow", 1010.0f, 0.0f, 15.0f, 1000.0f, 1, 0},
                                           SlipCase{"touching", 1000.5f, 0.0f, 50.0f, 1000.0f, 1, 0},
                                           SlipCase{"acrossline", 5.0f, 0.0f, 50.0f, 2990.0f, 1, 1}),
                         [](const auto& info) { return std::string(info.param.mName); });

TEST(RaceControlHeadTurn, CarAlongsideTurnsTheHead) {
  SlipstreamCarState cars[kCarCount];
  cars[0] = {1, 1, 1, 50.0f, 1000.0f, 0.0f, {0.0f, 1.0f}};
  cars[1] = {1, 1, 0, 50.0f, 1005.0f, 2.0f, {0.0f, 1.0f}};
  // The head turn is a global that carries over from step to step, so the test needs a known
  // start.
  gRaceControlHeadTurn = 0.0f;
  RaceControlSlipstreamStep(cars, 3000.0f, SlipstreamTuning{});
  // w = min(1, 3 x 0.5) = 1; raw = 2 x 0.1 = 0.2.
  EXPECT_FLOAT_EQ(gRaceControlHeadTurn, -0.4f * 0.2f);
  RaceControlSlipstreamStep(cars, 3000.0f, SlipstreamTuning{});
  // A step keeps 0.6 of the old turn and adds the new part: -0.048 - 0.08 = -0.128.
  EXPECT_FLOAT_EQ(gRaceControlHeadTurn, 0.6f * (-0.08f) - 0.08f);
  // Level with the car (under 1 m): no weight, the value decays.
  cars[1].mDistance = 1000.5f;
  const float before = gRaceControlHeadTurn;
  RaceControlSlipstreamStep(cars, 3000.0f, SlipstreamTuning{});
  // Only the kept share remains: 0.6 x -0.128 = -0.0768.
  EXPECT_FLOAT_EQ(gRaceControlHeadTurn, 0.6f * before);
  // Two human cars: no head turn at all.
  cars[1].mHuman = 1;
  // A value other than zero shows that the step leaves it untouched, with neither decay nor reset.
  gRaceControlHeadTurn = 0.5f;
  EXPECT_EQ(RaceControlSlipstreamStep(cars, 3000.0f, SlipstreamTuning{}), 2);
  EXPECT_FLOAT_EQ(gRaceControlHeadTurn, 0.5f);
}

}  // namespace
