// The challenge: the judge's zone test, stop test and failure rules, the scoring and its grades,
// the result judging, its info panel pages and the standing start's countdown.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>

#include "ai/ai_world.h"
#include "game/gameplay_modes.h"
#include "game/rules/interactive_pits.h"
#include "game/rules/split_records.h"
#include "game/sessions/challenge.h"
#include "input/local_input_record.h"
#include "tests/game/game_test_support.h"

namespace {

using gametest::MessageRecorder;

TEST(ChallengeScoring, GradesAtTheirThresholds) {
  struct Case {
    float mScore;
    int32_t mGrade;
  } cases[] = {{59.79f, 0}, {59.8f, 1}, {89.9f, 1}, {89.95f, 2}, {99.9f, 2}, {99.95f, 3}, {150.0f, 3}};
  for (const Case& c : cases) EXPECT_EQ(ChallengeGrade(c.mScore), c.mGrade) << c.mScore;
}

// The copy of the interactive pit stop, read through its results record: complete with each of
// the five phases done, whatever the other fields hold.
TEST(ChallengePitCapture, CompleteOnlyWithAllFivePhasesDone) {
  InteractivePitResults capture{};
  capture.mActive = 7;
  capture.mLineSpeed = capture.mCurrentSpeed = capture.mPanelValue = 20.0f;
  capture.mElapsed = 30000;
  EXPECT_FALSE(PitCaptureComplete(capture)) << "the stop's speeds and clock are no phase";
  int32_t InteractivePitResults::*const phases[5] = {
      &InteractivePitResults::mSpeedLimitWithin, &InteractivePitResults::mBoxApproachWithin,
      &InteractivePitResults::mTurnCorrect, &InteractivePitResults::mGearUpDone, &InteractivePitResults::mStallArm};
  for (int32_t InteractivePitResults::*phase : phases) capture.*phase = 1;
  EXPECT_TRUE(PitCaptureComplete(capture));
  for (int i = 0; i < 5; ++i) {
    InteractivePitResults partial = capture;
    partial.*phases[i] = 0;
    EXPECT_FALSE(PitCaptureComplete(partial)) << "phase " << i << " not done";
  }
  capture.mActive = 0;
  capture.mLineSpeed = capture.mCurrentSpeed = capture.mPanelValue = 0.0f;
  capture.mElapsed = 0;
  EXPECT_TRUE(PitCaptureComplete(capture));
}

// The total: the time from the entry to the accelerate plus the five phases' times, truncated.
TEST(ChallengePitCapture, TheTotalSumsTheEntryTimeAndThePhasesTimes) {
  InteractivePitResults capture{};
  capture.mLineSpeed = capture.mCurrentSpeed = capture.mPanelValue = 99999.0f;
  capture.mGearUpDone = capture.mTurnCorrect = capture.mStallArm = 99999;
  capture.mTurnFraction = capture.mSpeedLimitExcess = capture.mBoxApproachExcess = 99999.0f;
  capture.mStopCount = 3;
  capture.mBestTotal = 123456;
  capture.mElapsed = 2000;
  capture.mSpeedLimitScore = 100.25f;
  capture.mBoxApproachScore = 200.5f;
  capture.mTurnReaction = 300.0f;
  capture.mGearUpReaction = 0.5f;
  capture.mAccelerateDelay = 50.0f;
  EXPECT_EQ(PitCaptureTotal(capture), 2651);  // 2651.25 truncated
}

TEST(ChallengeScoring, TheScoreRunsFromT0ToT3) {
  int32_t t[4] = {60000, 0, 70000, 0};
  RecomputeChallengeTimes(t);
  ASSERT_EQ(t[3], 85000);
  EXPECT_FLOAT_EQ(ChallengeScore(60000, t), 100.0f);
  EXPECT_FLOAT_EQ(ChallengeScore(50000, t), 100.0f + 40.0f);  // faster than t0 scores above 100
  EXPECT_FLOAT_EQ(ChallengeScore(72500, t), 50.0f);
  EXPECT_FLOAT_EQ(ChallengeScore(90000, t), 0.0f);
  // t2 = t0 leaves t3 = t0: no division by zero, full points up to t0 and none after it.
  int32_t flat[4] = {60000, 0, 60000, 0};
  RecomputeChallengeTimes(flat);
  ASSERT_EQ(flat[3], flat[0]);
  EXPECT_FLOAT_EQ(ChallengeScore(60000, flat), 100.0f);
  EXPECT_FLOAT_EQ(ChallengeScore(60001, flat), 0.0f);
}

class ChallengeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mC = std::make_unique<Challenge>();
    mC->Init();
    mC->mPlayerCar = kPlayer;
    mC->mTask = ChallengeTask{};
    mC->mTask.mSetup.mTargetCar = kChallengeNoTargetCar;
    mC->mTask.mChallengeCar = kPlayer;
    for (int i = 0; i < 4; ++i) mC->mTask.mTimes[i] = 100000 * (i + 1);
    mSavedPosition = gAIWorld.mCars[kPlayer].mRacePosition;
  }
  void TearDown() override {
    mC->Clean();
    mC.reset();
    gAIWorld.mCars[kPlayer].mRacePosition = mSavedPosition;
  }
  // A rolling-start stop task from `start` with the zone at `zone`.
  void StopTask(float start, float zone) {
    mC->mTask.mFlags.mRollingStart = 1;
    mC->mTask.mSetup.mStartValue = start;
    mC->mTask.mSetup.mZoneStart = zone;
    mC->mTask.mSetup.mZoneEnd = zone + kChallengeZoneLength;
    mC->mTask.mSetup.mStopTask = 1;
  }
  // The player's car at a track distance, moved `step` metres since the previous tick.
  void CarAt(float distance, float step = 0.0f) {
    Challenge::CarState& car = mC->mCars[kPlayer];
    car.mPreviousDistance = car.mDistance;
    car.mDistance = distance;
    std::memcpy(car.mPreviousPosition, car.mPosition, sizeof car.mPosition);
    car.mPosition[2] += step;
  }
  void Judge() {
    mC->CheckZone();
    mC->JudgeTask();
  }

  static constexpr int32_t kPlayer = 3;
  std::unique_ptr<Challenge> mC;
  int32_t mSavedPosition = 0;
};

TEST_F(ChallengeTest, AStop9Point9MetresIntoTheZoneSucceedsAndTenOvershoots) {
  StopTask(100.0f, 300.0f);
  CarAt(309.9f);
  CarAt(309.9f);
  Judge();
  EXPECT_EQ(mC->mZoneState, 1);
  EXPECT_EQ(mC->mGrade, 1);
  mC->mGrade = 0;
  CarAt(310.0f);
  CarAt(310.0f);
  Judge();
  EXPECT_EQ(mC->mZoneState, 2);
  EXPECT_EQ(mC->mFailure, kChallengeOvershot);
}

TEST_F(ChallengeTest, WithTheZoneAcrossTheLapsEndAStopTenMetresInSucceeds) {
  StopTask(400.0f, 300.0f);  // the start reference lies after the zone start
  CarAt(310.0f);
  CarAt(310.0f);
  Judge();
  EXPECT_EQ(mC->mZoneState, 1);
  EXPECT_EQ(mC->mGrade, 1);
}

TEST_F(ChallengeTest, ACarRollingAtFiveKilometresAnHourIsNotStopped) {
  StopTask(100.0f, 300.0f);
  CarAt(305.0f);
  CarAt(305.0f, kChallengeStoppedSpeed / 24.0f);
  Judge();
  EXPECT_EQ(mC->mStopped, 0);
  EXPECT_EQ(mC->mGrade, 0);
  CarAt(305.0f, 0.9f * kChallengeStoppedSpeed / 24.0f);
  Judge();
  EXPECT_EQ(mC->mStopped, 1);
  EXPECT_EQ(mC->mGrade, 1);
}

TEST_F(ChallengeTest, TheEightyFirstBackwardsUpdateFails) {
  StopTask(100.0f, 2000.0f);
  float d = 1000.0f;
  CarAt(d);
  for (int i = 0; i < 80; ++i) {
    CarAt(d -= 1.0f);
    Judge();
  }
  EXPECT_EQ(mC->mFailure, 0);
  CarAt(d += 1.0f);  // a single forward update resets the count
  Judge();
  for (int i = 0; i < 80; ++i) {
    CarAt(d -= 1.0f);
    Judge();
  }
  EXPECT_EQ(mC->mFailure, 0);
  CarAt(d -= 1.0f);
  Judge();
  EXPECT_EQ(mC->mFailure, kChallengeBackward);
}

TEST_F(ChallengeTest, HoldPositionJudgesItsFirstPlaceAgainstTenThousand) {
  StopTask(100.0f, 2000.0f);
  mC->mTask.mSetup.mHoldPosition = 1;
  gAIWorld.mCars[kPlayer].mRacePosition = 8;
  CarAt(500.0f);
  Judge();
  EXPECT_EQ(mC->mFailure, 0);
  gAIWorld.mCars[kPlayer].mRacePosition = 9;
  Judge();
  EXPECT_EQ(mC->mFailure, kChallengePositionLost);
}

// The judge looks at the collision in its update, after the send: it keeps a copy, so a record the
// sender has since reused does not change the verdict.
TEST_F(ChallengeTest, OnlyEverySecondCollisionIsExamined) {
  StopTask(100.0f, 2000.0f);
  mC->mTask.mSetup.mNoContact = 1;
  CarAt(500.0f);
  // The collided car is level with or behind the other (the gap from the second to the first).
  float& ahead = gAIWorld.mCars[kPlayer].mTrackPos.mEntry[0].mDistance;
  float& behind = gAIWorld.mCars[7].mTrackPos.mEntry[0].mDistance;
  const float keptAhead = ahead, keptBehind = behind;
  ahead = 100.0f;
  behind = 50.0f;
  CollisionCarAICarRecord collision{};
  collision.mPlayerCar = 7;
  collision.mAICar = kPlayer;
  SendRecord(COLLISION_CAR_AICAR, collision);
  Judge();
  EXPECT_EQ(mC->mFailure, 0);
  SendRecord(COLLISION_CAR_AICAR, collision);
  std::swap(collision.mPlayerCar, collision.mAICar);  // read now, the gap would be 50 m
  Judge();
  EXPECT_EQ(mC->mFailure, kChallengeCollided);
  ahead = keptAhead;
  behind = keptBehind;
}

TEST_F(ChallengeTest, TheResultTurnsACompletionIntoTheLaterFailures) {
  mC->mGrade = 2;
  mC->mOutOfTime = 1;
  mC->JudgeResult();
  EXPECT_EQ(mC->mSuccess, 0);
  EXPECT_EQ(mC->mResult, kChallengeOutOfTime);
  EXPECT_EQ(mC->mAnimation, 5);
  mC->JudgeResult();  // the code now stands
  EXPECT_EQ(mC->mResult, kChallengeOutOfTime);
  mC->mFailure = 0;
  mC->JudgeResult();
  EXPECT_EQ(mC->mSuccess, 1);
  EXPECT_EQ(mC->mResult, 2);
  // A too-slow completion counts as done without a grade.
  mC->mGrade = 0;
  mC->mFailure = kChallengeTooSlow;
  mC->JudgeResult();
  EXPECT_EQ(mC->mSuccess, 1);
  EXPECT_EQ(mC->mResult, 0);
}

TEST_F(ChallengeTest, TheResultStoresTheBestRatingInTheSaveGameAndNeverLowersIt) {
  // The best rating of challenge index i at level l: i32 at 5072 + 4 i + 52 l of the save record.
  auto* save = static_cast<uint8_t*>(gpDataLog->Get("ZethSaveGame"));
  ASSERT_NE(save, nullptr);
  mC->mIndex = 4;
  mC->mLevel = 1;
  const uint32_t at = 5072u + 4u * 4u + 52u * 1u;
  auto stored = [&] {
    int32_t v;
    std::memcpy(&v, save + at, sizeof v);
    return v;
  };
  const int32_t notRun = -1;
  std::memcpy(save + at, &notRun, sizeof notRun);
  uint8_t before[4 * 13 * 2];
  std::memcpy(before, save + 5072, sizeof before);
  // The card module is told of every task done: {challenge + 1, level, rating, 0}, the rating
  // 255 for a task done too slowly.
  MessageRecorder rec({{CHALLENGE_TASK_DONE, 1}});
  struct Step {
    int32_t mGrade, mFailure;
    int32_t mStored;
    int32_t mRating;  // -1: no task done
  } steps[] = {
      {0, kChallengeOutOfTime, -1, -1},  // failed: nothing stored
      {0, kChallengeTooSlow, -1, 255},   // done too slowly: no grade, nothing stored
      {2, 0, 1, 1},                      // silver
      {1, 0, 1, 0},                      // a bronze later keeps the silver
      {3, 0, 2, 2},                      // gold
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.mGrade);
    mC->mState = kChallengeResult;
    mC->mGrade = s.mGrade;
    mC->mFailure = s.mFailure;
    mC->mOutOfTime = s.mFailure == kChallengeOutOfTime ? 1 : 0;
    rec.Clear();
    mC->Update();
    EXPECT_EQ(stored(), s.mStored);
    const auto done = rec.Of(CHALLENGE_TASK_DONE);
    ASSERT_EQ(done.size(), s.mRating < 0 ? 0u : 1u);
    if (s.mRating >= 0) EXPECT_EQ(done[0].mWords[0], 5 | 1 << 8 | s.mRating << 16);
  }
  // Every other word of the table is left alone.
  for (uint32_t w = 0; w < 26; ++w)
    if (5072u + 4u * w != at) EXPECT_EQ(std::memcmp(before + 4 * w, save + 5072 + 4 * w, 4), 0) << w;
  std::memcpy(save + at, before + (at - 5072u), 4);
}

// A pit task: the challenge car's crossing into the pit copies the interactive stop's results,
// and half a second later the judge grades the stop only when the copy shows every phase done.
TEST_F(ChallengeTest, APitStopIsGradedOnlyWhenTheCapturedStopDidEveryPhase) {
  const int32_t keptMode = gGameplayModeState.mMode, keptCar = gChallengeSetup.mAIThird;
  gGameplayModeState.mMode = GAMEPLAYMODE_CHALLENGE;
  gChallengeSetup.mAIThird = kPlayer;
  StopTask(100.0f, 2000.0f);
  mC->mTask.mSetup.mStopTask = 0;
  mC->mTask.mFlags.mPitTask = 1;
  CarAt(500.0f);
  // A stop under way: its speeds and entry clock set, every phase done but the gear-up.
  InteractivePitResults stop{};
  stop.mActive = 1;
  stop.mLineSpeed = stop.mCurrentSpeed = stop.mPanelValue = 16.0f;
  stop.mElapsed = 41000;
  stop.mSpeedLimitWithin = stop.mBoxApproachWithin = stop.mTurnCorrect = stop.mStallArm = 1;
  InteractivePitState = stop;
  SplitCrossedRecord crossing{};
  crossing.mCar = kPlayer;
  crossing.mKind = kSplitKindPitExit;
  SendRecord(SPLIT_CROSSED, crossing);
  ASSERT_EQ(mC->mPitCaptured, 1);
  EXPECT_EQ(mC->mPitCapture.mElapsed, 41000);
  for (int i = 0; i < 24 && mC->mFailure == 0 && mC->mGrade == 0; ++i) Judge();
  EXPECT_EQ(mC->mFailure, kChallengePitStopFailed) << "the gear-up was missed";
  EXPECT_EQ(mC->mGrade, 0);
  // The same stop with the gear-up in time, taken afresh.
  mC->mFailure = 0;
  mC->mPitCaptured = 0;
  mC->mPitCapture = {};
  stop.mGearUpDone = 1;
  InteractivePitState = stop;
  SendRecord(SPLIT_CROSSED, crossing);
  Judge();
  EXPECT_EQ(mC->mFailure, 0);
  EXPECT_EQ(mC->mGrade, 1);
  InteractivePitState = {};
  gGameplayModeState.mMode = keptMode;
  gChallengeSetup.mAIThird = keptCar;
}

// The title, description and result pages as the challenge sends them, read back through the
// info panel's typed view: every field where the panel's table puts it.
TEST_F(ChallengeTest, ItsPagesCarryTheChallengeItsLevelAndTimesWhereTheInfoPanelReadsThem) {
  mC->mIndex = 5;
  mC->mLevel = 1;
  constexpr int kWords = sizeof(InfoPanelData) / sizeof(int32_t);
  MessageRecorder rec({{INFO_PANEL_GENERATED, kWords}});
  // The last page of a type sent in one update.
  auto page = [&](int32_t type, InfoPanelData& out) {
    bool found = false;
    for (const MessageRecorder::Sent& s : rec.Of(INFO_PANEL_GENERATED)) {
      InfoPanelData p{};
      std::memcpy(&p, s.mWords.data(), sizeof p);
      if (p.mType == type) {
        out = p;
        found = true;
      }
    }
    rec.Clear();
    return found;
  };
  // The challenge and its level on every page; gold, silver and bronze (t0 to t2) on the
  // description and the result. t3 (no points) has no field.
  auto named = [](const PanelChallengeRecord& c, bool timed) {
    EXPECT_EQ(c.mChallenge, 5);
    EXPECT_EQ(c.mLevel, 1);
    const int32_t targets[3] = {100000, 200000, 300000};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.mTargets[i], timed ? targets[i] : 0) << "target " << i;
  };
  InfoPanelData p{};
  mC->mState = kChallengeModelChoice;
  mC->Update();
  ASSERT_TRUE(page(31, p)) << "no title page";
  PanelChallengeRecord c = ReadPanelBody<PanelChallengeRecord>(p);
  named(c, false);

  mC->mState = kChallengeDescription;
  mC->mPanelClock = 0.0f;
  mC->Update();
  mC->Update();
  ASSERT_TRUE(page(24, p)) << "no description page";
  c = ReadPanelBody<PanelChallengeRecord>(p);
  EXPECT_EQ(p.mMode, 4);
  named(c, true);
  EXPECT_EQ(c.mOutcome, 0);
  EXPECT_EQ(c.mTime, 0);
  EXPECT_GT(p.mClock, 0.0f) << "the display clock reveals the rows";
  for (size_t at = 16; at < 1048; at += 4) {
    int32_t w;
    std::memcpy(&w, reinterpret_cast<const uint8_t*>(&p) + at, sizeof w);
    ASSERT_EQ(w, 0) << "byte " << at;
  }

  struct Case {
    int32_t mGrade, mFailure;
    int32_t mOutcome, mResultCode;
    float mClock;
  } cases[] = {{3, 0, 1, 3, 100.0f}, {0, kChallengeOvershot, 0, kChallengeOvershot, 0.0f}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mResultCode);
    mC->mState = kChallengeResult;
    mC->mGrade = k.mGrade;
    mC->mFailure = k.mFailure;
    mC->mElapsed = 123456;
    mC->mStateTimer = 500;  // the blinking verdict's dim phase
    mC->Update();
    ASSERT_TRUE(page(25, p)) << "no result page";
    c = ReadPanelBody<PanelChallengeRecord>(p);
    EXPECT_EQ(p.mMode, 4);
    named(c, true);
    EXPECT_EQ(c.mOutcome, k.mOutcome);
    EXPECT_EQ(c.mResultCode, k.mResultCode);
    EXPECT_EQ(c.mTime, 123456);
    EXPECT_EQ(c.mDim, 1);
    EXPECT_EQ(p.mClock, k.mClock);
  }
}

TEST_F(ChallengeTest, AStandingStartSendsTheStartInItsFortyNinthTaskUpdate) {
  mC->mState = kChallengeDescription;
  LocalInputRecord r{};
  r.mMenuPress28 = 1;
  gpMessageChains->ExecuteChain(LOCAL_INPUT_DATA_UPDATED, &r);
  mC->Update();  // description -> demonstration
  mC->Update();  // no demonstration replay: straight on to the task
  ASSERT_EQ(mC->mState, kChallengeTask);
  MessageRecorder rec({{START_OF_SESSION, 0}});
  int32_t startUpdate = -1, firstJudged = -1;
  for (int32_t update = 1; update <= 60 && firstJudged < 0; ++update) {
    const int starts = rec.Count(START_OF_SESSION);
    mC->Update();
    if (rec.Count(START_OF_SESSION) > starts) startUpdate = update;
    if (mC->mStartReference != 50000.0f) firstJudged = update;
  }
  EXPECT_EQ(startUpdate, 49);
  EXPECT_EQ(firstJudged, 50);
}

}  // namespace
