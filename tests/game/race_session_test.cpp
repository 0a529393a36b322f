// The race session: the start lights, the order of finishers on one tick, the player's fastest
// lap, the classification at the end of the race and the attract mode's exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "ai/ai_world.h"
#include "core/car_messages.h"
#include "core/launcher_args.h"
#include "core/session_messages.h"
#include "game/gameplay_modes.h"
#include "game/sessions/race.h"
#include "input/local_input_record.h"
#include "replay/replay_manager.h"
#include "tests/game/game_test_support.h"

namespace {

using gametest::Key;
using gametest::MessageRecorder;

// The mask is a run of low bits that gains one as each second passes. The first lamp is on from
// 4999 ms left, the others join at exactly 4000, 3000, 2000 and 1000, and reaching 0 clears all
// five at once.
TEST(StartLights, TheMaskNeverHasAGap) {
  struct Case {
    int32_t mUntilOut, mMask;
  } cases[] = {{5000, 0}, {4999, 1},  {4001, 1},  {4000, 3},  {3001, 3}, {3000, 7},
               {2001, 7}, {2000, 15}, {1001, 15}, {1000, 31}, {1, 31},   {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(StartLightsMask(c.mUntilOut), c.mMask) << c.mUntilOut;
}

// Runs a real Race against state shared with other tests: the settings keys, the driving-model
// flag and the AI world's places and order. The values saved in SetUp are put back in TearDown.
// Tests steer the race by sending messages and by setting its phase directly.
class RaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mSavedSettled = DrivingModelSettled;
    mSavedGameType = Key<uint8_t>("GameType");
    mSavedPlayer = Key<int32_t>("PlayerDriverNums");
    Key<uint8_t>("GameType") = 2;
    Key<uint8_t>("PlayerCount") = 1;
    Key<int32_t>("PlayerDriverNums") = kPlayer;
    SetGameplayMode(GAMEPLAYMODE_SINGLEGP);
    mRace = std::make_unique<Race>();
    mRace->Init();
    DrivingModelSettled = 1;
    for (int32_t c = 0; c < kCarCount; ++c) {
      mSavedPositions[c] = gAIWorld.mCars[c].mRacePosition;
      mSavedOrder[c] = gAIWorld.mRaceOrder[c];
    }
  }
  void TearDown() override {
    mRace->Clean();
    mRace.reset();
    DrivingModelSettled = mSavedSettled;
    Key<uint8_t>("GameType") = mSavedGameType;
    Key<int32_t>("PlayerDriverNums") = mSavedPlayer;
    for (int32_t c = 0; c < kCarCount; ++c) {
      gAIWorld.mCars[c].mRacePosition = mSavedPositions[c];
      gAIWorld.mRaceOrder[c] = mSavedOrder[c];
    }
    // The attract mode test raises both flags and leaves it to this code to lower them.
    DemoRaceFlag = 0;
    DemoExitRequested = 0;
    SetGameplayMode(0);
  }
  // One simulated tick. The clock record has to go out before Update, so that the update already
  // works with the new time.
  void At(int32_t now) {
    ClockSinceResetRecord sent{now};
    SendRecord(CLOCK_SINCE_REINIT, sent);
    mRace->Update();
  }
  // The lap time in the third word is the same for every lap; the results take a car's finishing
  // time from the elapsed race time in the last word.
  static void Lap(int32_t car, int32_t lap, int32_t elapsed) {
    int32_t r[4] = {car, lap, 60000, elapsed};
    gpMessageChains->ExecuteChain(LAP_COMPLETED, r);
  }
  // Racing from phase start s, the clock already past it.
  void Racing(int32_t s) {
    // Setting the phase directly skips whatever comes before the racing phase; all light and
    // finish times are then measured from s.
    mRace->mPhase = RACE_PHASE_RACING;
    mRace->mPhaseStart = s;
    At(s);
  }

  static constexpr int32_t kPlayer = 6;
  std::unique_ptr<Race> mRace;
  int32_t mSavedSettled = 0, mSavedPlayer = 0;
  uint8_t mSavedGameType = 0;
  int32_t mSavedPositions[kCarCount] = {}, mSavedOrder[kCarCount] = {};
};

TEST_F(RaceTest, LightsComeOnOneASecondAndGoOutEightSecondsIntoTheRace) {
  mRace->mEarlyLights = 0;
  MessageRecorder r({{START_LIGHT_UPDATE, 1}, {START_OF_SESSION, 0}});
  Racing(1000);
  std::vector<int32_t> masks;
  int32_t startAt = -1;
  for (int32_t t = 1041; t < 11000; t += 41) {
    const int starts = r.Count(START_OF_SESSION);
    At(t);
    // Comparing the count before and after the tick finds the tick on which the session start was
    // sent.
    if (r.Count(START_OF_SESSION) > starts) startAt = t;
  }
  // Repeats of the same mask are folded into one, so the check covers the sequence of lamps and
  // not how often a mask is sent.
  for (const auto& s : r.Of(START_LIGHT_UPDATE))
    if (masks.empty() || masks.back() != s.mWords[0]) masks.push_back(s.mWords[0]);
  EXPECT_EQ(masks, (std::vector<int32_t>{1, 3, 7, 15, 31, 0}));
  EXPECT_EQ(r.Count(START_OF_SESSION), 1);
  // The ticks fall at 1041 + 41 * k, so the first one at or past 9000 is 9036. The window allows
  // for one step of lateness and no more.
  EXPECT_GE(startAt, 9000);
  EXPECT_LT(startAt, 9041);
}

TEST_F(RaceTest, EarlyLightsStartAtFourAndGoOutTwoSecondsIn) {
  mRace->mEarlyLights = 1;
  MessageRecorder r({{START_LIGHT_UPDATE, 1}, {START_OF_SESSION, 0}});
  Racing(1000);
  int32_t startAt = -1;
  for (int32_t t = 1041; t < 5000; t += 41) {
    const int starts = r.Count(START_OF_SESSION);
    At(t);
    if (r.Count(START_OF_SESSION) > starts) startAt = t;
  }
  ASSERT_FALSE(r.Of(START_LIGHT_UPDATE).empty());
  // The lights go out at 3000, so on the first tick at 1041 there are 1959 ms left. That lies in
  // the four-lamp range of 2000 to 1001, and the masks 1, 3 and 7 are never seen.
  EXPECT_EQ(r.Of(START_LIGHT_UPDATE)[0].mWords[0], 15);
  EXPECT_GE(startAt, 3000);
  EXPECT_LT(startAt, 3041);
}

TEST_F(RaceTest, CarsFinishingOnOneTickGetDistinctPlacesInRaceOrder) {
  Racing(1000);
  // With the flag already out, a car's next completed lap finishes its race, so a single lap is
  // enough here.
  mRace->mFinished = 1;
  gAIWorld.mCars[3].mRacePosition = 0;
  gAIWorld.mCars[7].mRacePosition = 0;  // claims the same place as car 3
  gAIWorld.mCars[9].mRacePosition = 1;
  MessageRecorder r({{CAR_FINISHED_RACE, 2}});
  Lap(3, 1, 61000);
  Lap(7, 1, 61000);
  Lap(9, 1, 61010);
  // All three laps are reported before this one tick, so their places have to be settled against
  // each other in the same update.
  At(61041);
  EXPECT_EQ(mRace->mPositions[3], 1);
  EXPECT_EQ(mRace->mPositions[7], 2);
  // Its race position of 1 would mean second place, but cars 3 and 7 both claimed position 0. The
  // lower car number takes first, car 7 moves to second, and car 9 is pushed to third.
  EXPECT_EQ(mRace->mPositions[9], 3);
  ASSERT_EQ(r.Count(CAR_FINISHED_RACE), 3);
  EXPECT_EQ(r.Of(CAR_FINISHED_RACE)[1].mWords, (std::vector<int32_t>{7, 2}));
  // A car that already has its place keeps it on its next lap.
  Lap(3, 2, 90000);
  At(90041);
  EXPECT_EQ(mRace->mPositions[3], 1);
  EXPECT_EQ(r.Count(CAR_FINISHED_RACE), 3);
}

TEST_F(RaceTest, TheLeaderReachingTheRaceLapsShowsTheFlagAndEndsTheSession) {
  Racing(1000);
  // The flag depends on the car at the head of the race order, so car 4 is put there before its
  // laps are reported.
  gAIWorld.mRaceOrder[0] = 4;
  CarValueRecord type{4, -1};
  SendRecord(GAME_STATE_CAR_TYPE, type);
  MessageRecorder r({{END_OF_SESSION, 0}, {CAR_TYPE_TRANSITION, 4}});
  // One lap short of the distance must not bring out the flag, even for the leader.
  Lap(4, mRace->mRaceLaps - 1, 50000);
  At(50041);
  EXPECT_EQ(mRace->mFinished, 0);
  Lap(4, mRace->mRaceLaps, 100000);
  At(100041);
  EXPECT_EQ(mRace->mFinished, 1);
  EXPECT_EQ(RaceFinishedFlag, 1);
  EXPECT_EQ(r.Count(END_OF_SESSION), 1);
  EXPECT_EQ(mRace->mPositions[4], 1);
  EXPECT_EQ(r.Count(CAR_TYPE_TRANSITION), 0);  // a computer car is not "running" in the race's table
  At(100082);
  EXPECT_EQ(r.Count(END_OF_SESSION), 1);  // once
}

TEST_F(RaceTest, ThePlayersFastestLapIgnoresOtherCars) {
  ASSERT_EQ(mRace->mFastestLap.mCar, kPlayer);
  int32_t other[10] = {3, 0, 0, 50000};
  gpMessageChains->ExecuteChain(SESSION_FASTEST_LAP, other);
  // The largest 32-bit value stands for no lap yet, so any real lap time beats it. Car 3's 50000
  // has to leave it in place.
  EXPECT_EQ(mRace->mFastestLap.mTime, 0x7FFFFFFF);
  int32_t own[10] = {kPlayer, 0, 0, 70000};
  gpMessageChains->ExecuteChain(SESSION_FASTEST_LAP, own);
  // Being the player's own lap is not enough: 71000 is slower than the stored 70000 and must not
  // replace it.
  int32_t slower[10] = {kPlayer, 0, 0, 71000};
  gpMessageChains->ExecuteChain(SESSION_FASTEST_LAP, slower);
  EXPECT_EQ(mRace->mFastestLap.mTime, 70000);
}

TEST_F(RaceTest, TheReadyFlagClassifiesTheRaceAndShowsTheResults) {
  Racing(1000);
  mRace->mFinished = 1;
  // Race positions follow the car numbers, so the three finishers take their places in that order.
  for (int32_t c = 0; c < kCarCount; ++c) gAIWorld.mCars[c].mRacePosition = c;
  // Only cars 0 to 2 finish, at 100000, 101000 and 102000 ms. The rest, the player's car 6 among
  // them, are still running when the race is classified.
  for (int32_t c = 0; c < 3; ++c) Lap(c, mRace->mRaceLaps, 100000 + 1000 * c);
  At(100041);
  MessageRecorder r({{INFO_PANEL_GENERATED, 4}});
  gpMessageChains->ExecuteChain(READY_TO_ADVANCE_TO_NEXT_SESSION, nullptr);
  // This single tick has to leave the racing phase, classify the field and show the results panel.
  At(104000);
  EXPECT_EQ(mRace->mPhase, RACE_PHASE_RESULTS);
  EXPECT_EQ(mRace->mClassified, 1);
  EXPECT_EQ(mRace->mResults[0].mCar, 0);
  EXPECT_EQ(mRace->mResults[1].mCar, 1);
  EXPECT_EQ(mRace->mResults[0].mTime, 100000);
  EXPECT_EQ(mRace->mResults[0].mClassified, 1);
  EXPECT_EQ(r.Of(INFO_PANEL_GENERATED).back().mWords, (std::vector<int32_t>{14, 239, 236, 0}));
}

// The team-dual result names the winning team and the card tier of the session's difficulty: the
// card module reads both words.
TEST_F(RaceTest, TheTeamDualResultCarriesTheTeamAndTheDifficultysTier) {
  SetGameplayMode(GAMEPLAYMODE_TEAMDUAL);
  const uint8_t savedDifficulty = Key<uint8_t>("Difficulty");
  Key<uint8_t>("Difficulty") = 2;
  // Going straight to the results page means that no race was run; the team expected below is the
  // one of the player's car.
  mRace->mPhase = RACE_PHASE_RESULTS;
  MessageRecorder r({{TEAM_DUAL_WON, 2}});
  LocalInputRecord in{};
  in.mPlayer = 0;
  in.mMenuPress28 = 1;
  gpMessageChains->ExecuteChain(LOCAL_INPUT_DATA_UPDATED, &in);
  At(1000);
  ASSERT_EQ(r.Count(TEAM_DUAL_WON), 1);
  const std::vector<int32_t> words = r.Of(TEAM_DUAL_WON).back().mWords;
  EXPECT_EQ(words[1], 2);
  const RosterRecord* winner = LineupRecordOf(kPlayer);
  // The team falls back to -1 when the car has no roster record.
  EXPECT_EQ(words[0], winner ? winner->mTeam : -1);
  Key<uint8_t>("Difficulty") = savedDifficulty;
}

TEST_F(RaceTest, TheAttractModeQuitsFromTheResultsOnce) {
  DemoRaceFlag = 1;
  const s32 savedDemo = DemoMode;
  DemoMode = 1;
  mRace->mPhase = RACE_PHASE_RESULTS;
  MessageRecorder r({{QUIT_GAME, 0}});
  At(1000);
  // The phase is still the results page on this second tick, so only the request already made
  // keeps QUIT_GAME from being sent again.
  At(1041);
  EXPECT_EQ(r.Count(QUIT_GAME), 1);
  EXPECT_EQ(DemoExitRequested, 1);
  DemoMode = savedDemo;
}

// On the results page of a single-player race whose player finished, SELECT asks for the
// end-of-session replay once the replay waits idle (its whole-session recording stopped); the
// replay controls' leave flag puts both flags down. Otherwise SELECT goes on as before.
TEST_F(RaceTest, SelectOnTheResultsAsksForTheSessionReplayOnceTheReplayWaits) {
  const int32_t keptMode = gReplayShared.mMode;
  // Presses SELECT for the first player and runs one tick, since the press is acted on in the
  // update.
  auto select = [this] {
    LocalInputRecord in{};
    in.mPlayer = 0;
    in.mMenuPress31 = 1;
    gpMessageChains->ExecuteChain(LOCAL_INPUT_DATA_UPDATED, &in);
    At(2000);
  };
  mRace->mPhase = RACE_PHASE_RESULTS;
  gReplayShared.mMode = static_cast<int32_t>(ReplayMode::kIdle);
  select();
  EXPECT_EQ(SessionReplayRequest, 1);
  // The press is used up by the replay request, so the results page stays instead of moving on.
  EXPECT_EQ(mRace->mPhase, RACE_PHASE_RESULTS);
  // Stands in for the replay controls, which raise this flag when the viewer leaves the replay.
  SessionReplayLeave = 1;
  At(2100);
  EXPECT_EQ(SessionReplayRequest, 0);
  EXPECT_EQ(SessionReplayLeave, 0);
  EXPECT_EQ(mRace->mPhase, RACE_PHASE_RESULTS);
  // A retired player, or a replay still recording, is not offered the replay.
  mRace->mRetired.mFlags[kPlayer] = 1;
  EXPECT_FALSE(mRace->SessionReplayOffered());
  // The retired flag is lowered again, and the offer checked, before the replay mode changes. That
  // leaves the recording mode as the only reason for the last refusal.
  mRace->mRetired.mFlags[kPlayer] = 0;
  EXPECT_TRUE(mRace->SessionReplayOffered());
  gReplayShared.mMode = static_cast<int32_t>(ReplayMode::kRecording);
  EXPECT_FALSE(mRace->SessionReplayOffered());
  gReplayShared.mMode = keptMode;
}

TEST_F(RaceTest, TheDemoPlayTimeOutQuitsAfterTwoMinutesOfRacing) {
  // The times are in seconds and count from this stamp, so 119 lies just inside the two-minute
  // limit and 120.5 just past it.
  mRace->mPlayStamp = 0.0f;
  mRace->DemoTimeOuts(119.0f);
  EXPECT_EQ(mRace->mQuitRequested, 0);
  MessageRecorder r({{QUIT_GAME, 0}, {GAME_UNPAUSED, 0}});
  mRace->DemoTimeOuts(120.5f);
  EXPECT_EQ(mRace->mQuitRequested, 1);
  EXPECT_EQ(r.Count(QUIT_GAME), 1);
  EXPECT_EQ(r.Count(GAME_UNPAUSED), 1);
  // The request is already marked, so a later call past the limit sends nothing more.
  mRace->DemoTimeOuts(130.0f);
  EXPECT_EQ(r.Count(QUIT_GAME), 1);
}

}  // namespace
