// The gameplay modes: the per-mode switches, the race laps, the chequered-flag fractions, the
// driving-aid sets and the challenge's selection and times.
#include <gtest/gtest.h>

#include <cstring>

#include "game/gameplay_modes.h"
#include "input/local_input_record.h"
#include "tests/game/game_test_support.h"

namespace {

using gametest::Key;

// All tests share one Game, so whatever a test changes stays for the next. TearDown restores the
// common values, such as the RaceLength of 4 that the settings tests expect; tests that touch
// other keys reset those themselves at their end.
class GameplayModesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetGameplayMode(0);
    Key<uint8_t>("PlayerCount") = 1;
    Key<uint8_t>("RaceLength") = 4;
    Key<uint8_t>("GameType") = 0;
    AttractDemoActive = 0;
    gGameplayModeState.mMapDisplaySaved = 0;
  }
};

// The handlers only record: the CROSS press per player, the AI world's distances and laps.
TEST_F(GameplayModesTest, TheHandlersRecordInputAndTrackPositions) {
  // Init chains the handlers that the sends below rely on, and End removes them. The recorded
  // state is held by reference, so each check sees the current values.
  GameplayModesInit();
  const GameplayModesRecorded& rec = GetGameplayModesRecorded();
  // The rows build on each other. Player 2 first reports no press, then a press; players 7 and -1
  // lie outside the four slots, and their presses must change nothing, so player 2 stays at 1 and
  // the other slots sum to 0.
  const struct {
    int32_t mPlayer;
    int32_t mCross;
    int32_t mSelectOfPlayer2;
  } kInputs[] = {{2, 0, 0}, {2, 1, 1}, {7, 1, 1}, {-1, 1, 1}};
  for (const auto& in : kInputs) {
    LocalInputRecord r{};
    r.mPlayer = in.mPlayer;
    r.mMenuPress28 = in.mCross;
    gpMessageChains->ExecuteChain(LOCAL_INPUT_DATA_UPDATED, &r);
    EXPECT_EQ(rec.mSelect[2], in.mSelectOfPlayer2) << in.mPlayer;
  }
  EXPECT_EQ(rec.mSelect[0] + rec.mSelect[1] + rec.mSelect[3], 0);

  // The message is laid out by hand: a float distance per car from byte 0, the track length at 176
  // and an int lap count per car from 536. Car 4 is therefore at bytes 16 and 552. Fractions are
  // cut off, not rounded: 123.75 becomes 123 and 2500.9 becomes 2500.
  uint8_t distances[888] = {};
  const float distance = 123.75f, length = 2500.9f;
  const int32_t laps = 3;
  std::memcpy(distances + 4 * 4, &distance, 4);
  std::memcpy(distances + 176, &length, 4);
  std::memcpy(distances + 536 + 4 * 4, &laps, 4);
  gpMessageChains->ExecuteChain(CAR_TRACK_DISTANCES, distances);
  EXPECT_EQ(rec.mDistance[4], 123);
  EXPECT_EQ(rec.mCompletedLaps[4], 3);
  EXPECT_EQ(rec.mTrackLength, 2500);
  EXPECT_EQ(rec.mDistance[5], 0);

  // The reset has to come before End: with the distance back at 0, a handler that was still
  // chained would show up as 123 after the last send.
  GameplayModesReset();
  EXPECT_EQ(rec.mSelect[2], 0);
  EXPECT_EQ(rec.mDistance[4], 0);
  GameplayModesEnd();
  gpMessageChains->ExecuteChain(CAR_TRACK_DISTANCES, distances);  // unchained: nothing recorded
  EXPECT_EQ(rec.mDistance[4], 0);
}

TEST_F(GameplayModesTest, TheModeTableSetsTheSwitches) {
  // Each row gives the mode requested, the mode stored and the switches expected. 18 and -1 are
  // out of range and end up as mode 0. A lap count of 7 is the RaceLength set below, while modes
  // 0, 3 and 4 use their own counts of 1, 2 and 999999.
  const struct {
    int32_t mMode;
    int32_t mStored, mFull, mFlag, mChequered, mBack, mLaps, mContact;
  } kCases[] = {
      {0, 0, 0, 1, 1, 0, 1, 1}, {1, 1, 0, 0, 1, 0, 7, 1},      {2, 2, 1, 0, 1, 1, 7, 1},
      {3, 3, 0, 0, 0, 0, 2, 0}, {4, 4, 0, 0, 0, 0, 999999, 1}, {5, 5, 0, 0, 1, 0, 7, 1},
      {7, 7, 1, 0, 1, 1, 7, 1}, {18, 0, 0, 1, 1, 0, 1, 1},     {-1, 0, 0, 1, 1, 0, 1, 1},
  };
  Key<uint8_t>("RaceLength") = 7;
  for (const auto& c : kCases) {
    SetGameplayMode(0);  // the modes that keep a switch find mode 0's
    SetGameplayMode(c.mMode);
    EXPECT_EQ(GetGameplayMode(), c.mStored) << c.mMode;
    EXPECT_EQ(HasFullField(), c.mFull) << c.mMode;
    EXPECT_EQ(UsesFlagRules(), c.mFlag) << c.mMode;
    EXPECT_EQ(UsesChequeredFinish(), c.mChequered) << c.mMode;
    EXPECT_EQ(PlayersStartAtBack(), c.mBack) << c.mMode;
    EXPECT_EQ(GameplayModeRaceLaps(), c.mLaps) << c.mMode;
    EXPECT_EQ(CarContactSwitch, c.mContact) << c.mMode;
  }
  // A keeping mode keeps what the mode before it set.
  SetGameplayMode(2);
  // Mode 2 is set first because its three switches are the opposite of mode 0's, so values kept by
  // mode 8 cannot be mistaken for mode 0's.
  SetGameplayMode(8);
  EXPECT_EQ(HasFullField(), 1);
  EXPECT_EQ(UsesFlagRules(), 0);
  EXPECT_EQ(PlayersStartAtBack(), 1);
}

TEST_F(GameplayModesTest, SinglePlayerModesAndTheStandardRestart) {
  // The boundary lies between 7 and 8: modes 0 to 7 must answer no, 8 to 17 yes.
  for (int m = 0; m <= 17; ++m) {
    SetGameplayMode(m);
    EXPECT_EQ(IsSinglePlayerMode(), m >= 8) << m;
  }
  // The mode alone does not decide a standard restart: in mode 0, GameType 6 gives true and
  // GameType 2 gives false. With GameType 6 kept, going from mode 0 to mode 11 also turns the
  // answer to false.
  Key<uint8_t>("GameType") = 6;
  SetGameplayMode(0);
  EXPECT_TRUE(IsStandardRestart());
  SetGameplayMode(11);
  EXPECT_FALSE(IsStandardRestart());
  Key<uint8_t>("GameType") = 2;
  SetGameplayMode(0);
  EXPECT_FALSE(IsStandardRestart());
  Key<uint8_t>("GameType") = 0;
  Key<uint8_t>("PlayerCount") = 2;
  SetGameplayMode(1);
  EXPECT_FALSE(IsStandardRestart());
}

// The order of the calls is part of the test. Round 7 is asked on both sides of the failed lookup
// for 20, so a miss that damaged the cached entry would show in the second answer.
TEST_F(GameplayModesTest, ChequeredFlagFractionsAndTheirCache) {
  EXPECT_FLOAT_EQ(GetChequeredFlagFraction(7), 0.90f);
  EXPECT_FLOAT_EQ(GetChequeredFlagFraction(20), 0.01f);  // not found: the cache keeps round 7
  EXPECT_FLOAT_EQ(GetChequeredFlagFraction(7), 0.90f);
  EXPECT_FLOAT_EQ(GetChequeredFlagFraction(12), 0.96f);
  EXPECT_FLOAT_EQ(GetChequeredFlagFraction(0), 0.01f);
  EXPECT_FLOAT_EQ(GetChequeredFlagFraction(15), 0.92f);
}

// The even entries are inputs and the odd ones are filled in: here t[1] lands 2500 above t[0], and
// t[3] 15000 above t[2].
TEST_F(GameplayModesTest, ChallengeTimesAndSelection) {
  int32_t t[4] = {60000, 0, 70000, 0};
  RecomputeChallengeTimes(t);
  EXPECT_EQ(t[1], 62500);
  EXPECT_EQ(t[3], 85000);
  // mDataComplete picks the source. At 0 the selection (2, 7) gives round 15, and 7 mod 5 = 2
  // picks driver 9. At 1 the base round 4 and base driver 13 win, though the selection is still
  // set.
  gChallengeSetup.mDataComplete = 0;
  SetChallengeSelection(2, 7);
  EXPECT_EQ(GetChallengeRound(), 15);
  SetChallengeRoundAndDriver();
  EXPECT_EQ(Key<int32_t>("RoundNumber"), 15);
  EXPECT_EQ(Key<int32_t>("PlayerDriverNums"), 9);  // the fallback of level 7 mod 5
  gChallengeSetup.mDataComplete = 1;
  gChallengeSetup.mBaseRound = 4;
  gChallengeSetup.mBaseDriver = 13;
  EXPECT_EQ(GetChallengeRound(), 4);
  SetChallengeRoundAndDriver();
  EXPECT_EQ(Key<int32_t>("PlayerDriverNums"), 13);
  gChallengeSetup.mDataComplete = 0;
  SetChallengeSelection(-1, -1);
  Key<int32_t>("RoundNumber") = 0;
  Key<int32_t>("PlayerDriverNums") = 0;
}

TEST_F(GameplayModesTest, ForcedChallengeSettings) {
  gChallengeSetup.mFlags = ChallengeFlagsRecord{};
  gChallengeSetup.mFlags.mWeather = 5;
  // The values above 0xFF show that only the low byte reaches a byte setting: 0x102 arrives as 2,
  // and the difficulty 0x203 as 3.
  gChallengeSetup.mFlags.mFuelDepletion = 0x102;
  gChallengeSetup.mFlags.mTyreWear = 1;
  gChallengeSetup.mFlags.mInteractivePits = 1;
  gChallengeSetup.mFlags.mDamage = 1;
  gChallengeSetup.mFlags.mFlags = 0;
  gChallengeSetup.mAIDifficulty = 0x203;
  ForceChallengeSettings();
  EXPECT_EQ(Key<uint8_t>("WeatherState"), 1);
  EXPECT_EQ(Key<uint8_t>("Damage"), 2);
  EXPECT_EQ(Key<uint8_t>("TyreWear"), 1);
  EXPECT_EQ(Key<uint8_t>("FuelDepletion"), 2);
  EXPECT_EQ(Key<uint8_t>("Flags"), 0);
  EXPECT_EQ(Key<int32_t>("IPS"), 1);
  EXPECT_EQ(Key<uint8_t>("Difficulty"), 3);
  // TearDown does not cover most of these keys, so they are put back by hand; Flags returns to 1,
  // the value the settings tests expect.
  Key<int32_t>("WeatherState") = 0;
  Key<uint8_t>("Damage") = 0;
  Key<uint8_t>("TyreWear") = 0;
  Key<uint8_t>("FuelDepletion") = 0;
  Key<uint8_t>("Flags") = 1;
  Key<int32_t>("IPS") = 0;
  Key<uint8_t>("Difficulty") = 0;
  gChallengeSetup.mFlags = ChallengeFlagsRecord{};
  gChallengeSetup.mAIDifficulty = 0;
}

TEST_F(GameplayModesTest, DrivingAidSetsAndTheParkedMapDisplay) {
  // The default sets are written first so that the restores have known contents. DrivingModel then
  // picks the set: 0 gives Assists 1 and Traction 0, 1 gives the reverse.
  WriteDefaultDrivingAids();
  Key<int32_t>("DrivingModel") = 0;
  RestoreDrivingAids();
  EXPECT_EQ(Key<uint8_t>("Assists"), 1);
  EXPECT_EQ(Key<uint8_t>("Arrows"), 1);
  EXPECT_EQ(Key<int32_t>("Traction"), 0);
  Key<int32_t>("DrivingModel") = 1;
  gGameplayModeState.mMapDisplaySaved = 0;
  RestoreDrivingAids();
  EXPECT_EQ(Key<uint8_t>("Assists"), 0);
  EXPECT_EQ(Key<int32_t>("Traction"), 1);
  Key<int32_t>("DrivingModel") = 0;

  // MapDisplay starts at 1 in each row, and Restore replaces it according to the player count: 3
  // players get 3, 2 get 4, 4 get 0. One player keeps 1, unless the attract demo is active, which
  // gives 0.
  const struct {
    int32_t mPlayers;
    int32_t mAttract;
    uint8_t mShown;  // MapDisplay after Restore (it was 1)
  } kCases[] = {{1, 0, 1}, {3, 0, 3}, {2, 0, 4}, {4, 0, 0}, {1, 1, 0}};
  for (const auto& c : kCases) {
    Key<uint8_t>("MapDisplay") = 1;
    // The saved value is cleared for each row so that nothing parked by an earlier restore carries
    // over. StoreDrivingAids must follow the restore, as it brings back the parked 1.
    gGameplayModeState.mMapDisplaySaved = 0;
    SetPlayerCount(c.mPlayers);
    AttractDemoActive = c.mAttract;
    RestoreDrivingAids();
    EXPECT_EQ(Key<uint8_t>("MapDisplay"), c.mShown) << c.mPlayers << " " << c.mAttract;
    StoreDrivingAids();
    EXPECT_EQ(Key<uint8_t>("MapDisplay"), 1) << "the parked value comes back";
  }
  SetPlayerCount(1);
}

}  // namespace
