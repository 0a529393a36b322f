// The circuit presentation, the time trial, training, the demo loop and the end menus of practice
// and the warm-up.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "ai/ai_world.h"
#include "cameras/game_cameras.h"
#include "cameras/tv_cam.h"
#include "core/car_messages.h"
#include "core/launcher_args.h"
#include "core/session_messages.h"
#include "game/gameplay_modes.h"
#include "game/sessions/circuit_preview.h"
#include "game/sessions/demo_loop.h"
#include "game/sessions/practice_sessions.h"
#include "game/sessions/training_sessions.h"
#include "input/local_input_record.h"
#include "tests/game/game_test_support.h"

namespace {

using gametest::Key;
using gametest::MessageRecorder;

// Sends a record with just the one key down. The sessions act on it at their next update, so tests
// follow a press with At.
void Press(int32_t LocalInputRecord::*key, int32_t player = 0) {
  LocalInputRecord r{};
  r.mPlayer = player;
  r.*key = 1;
  gpMessageChains->ExecuteChain(LOCAL_INPUT_DATA_UPDATED, &r);
}
void Select(int32_t player = 0) { Press(&LocalInputRecord::mMenuPress28, player); }
void Clock(int32_t now) {
  ClockSinceResetRecord sent{now};
  SendRecord(CLOCK_SINCE_REINIT, sent);
}

// Runs the preview against the weekend save of a single Grand Prix, whose stage byte each test
// sets before Init.
class CircuitPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mSavedMode = GetGameplayMode();
    Key<uint8_t>("PlayerCount") = 1;
    Key<uint8_t>("2001Grid") = 0;
    mSave = &Key<uint8_t>("ZethSaveGame");
    // The stage byte is at 1346 and the 136 grid bytes start at 1352. Both end at 1488, so 142
    // bytes cover them.
    std::memcpy(mSavedStage, mSave + 1346, sizeof mSavedStage);
    SetGameplayMode(GAMEPLAYMODE_SINGLEGP);
    // The menu is not owned by the fixture, so it is given its page and reset here to keep an
    // earlier test's choice out.
    DrivingModelMenu().SetPage(DrivingModelPage());
    DrivingModelMenu().Reset();
    mPreview = std::make_unique<CircuitPreview>();
  }
  void TearDown() override {
    mPreview->Clean();
    std::memcpy(mSave + 1346, mSavedStage, sizeof mSavedStage);
    SetGameplayMode(mSavedMode);
    // One test sets this flag to end the intro; left set, it would end the intro of the next one
    // too.
    gScriptPlayer.mIntroFinished = 0;
  }
  // The time is sent before the update, so the update already works with the new time.
  void At(int32_t now) {
    Clock(now);
    mPreview->Update();
  }
  std::unique_ptr<CircuitPreview> mPreview;
  uint8_t* mSave = nullptr;
  uint8_t mSavedStage[142] = {};
  int32_t mSavedMode = 0;
};

TEST_F(CircuitPreviewTest, ASavedWeekendAfterTheWarmUpOffersOnlyTheRaceAndResendsItsGrid) {
  mSave[1346] = 3;
  // Each byte holds its own index, so the first little-endian word reads 0x03020100 and a shifted
  // copy would show. The 136 bytes are the 34 words recorded below.
  for (int i = 0; i < 136; ++i) mSave[1352 + i] = static_cast<uint8_t>(i);
  MessageRecorder r({{QUALIFY_GRID, 34}});
  mPreview->Init();
  ASSERT_EQ(r.Count(QUALIFY_GRID), 1);
  EXPECT_EQ(r.Of(QUALIFY_GRID)[0].mWords[0], 0x03020100);
  const InGameMenuPage* page = SessionChoicePage();
  // A negative mCount marks an item that is not offered. At stage 3 the first three items are
  // closed and only item 3, the race, stays open.
  for (int i = 0; i < 3; ++i) EXPECT_LT(page->mpItems[i].mCount, 0) << i;
  EXPECT_GE(page->mpItems[3].mCount, 0);
  mPreview->Reset();
  EXPECT_EQ(r.Count(QUALIFY_GRID), 2);  // at every reset
}

TEST_F(CircuitPreviewTest, AfterPracticeOnlyNoGridIsSent) {
  // Stage 1 closes item 0, practice, and leaves item 1 open, with no grid to send yet.
  mSave[1346] = 1;
  MessageRecorder r({{QUALIFY_GRID, 34}});
  mPreview->Init();
  EXPECT_EQ(r.Count(QUALIFY_GRID), 0);
  EXPECT_LT(SessionChoicePage()->mpItems[0].mCount, 0);
  EXPECT_GE(SessionChoicePage()->mpItems[1].mCount, 0);
}

TEST_F(CircuitPreviewTest, SkippingTheIntroPlacesTheCarAndTheSessionStartsAFifthOfASecondLater) {
  mSave[1346] = 0;
  mPreview->Init();
  // Created after Init, so only messages caused by the updates are counted.
  MessageRecorder r({{START_FLYING_LAP, 3}, {START_OF_SESSION, 0}, {CAR_TYPE_TRANSITION, 4}});
  At(100);
  Select();
  At(500);  // the press skips the intro: the car is placed, the phase moves on next update
  EXPECT_EQ(r.Count(START_FLYING_LAP), 2);
  EXPECT_EQ(r.Count(CAR_TYPE_TRANSITION), 1);
  EXPECT_EQ(mPreview->mPhase, kPreviewIntro);
  At(541);
  EXPECT_EQ(mPreview->mPhase, kPreviewModelChoice);
  // 82 ms after the placing there is no start yet; at 623, 123 ms after it, there is one, and the
  // update at 664 must not repeat it.
  At(582);
  EXPECT_EQ(r.Count(START_OF_SESSION), 0);
  At(623);
  EXPECT_EQ(r.Count(START_OF_SESSION), 1);  // 100 ms after the placing at 500
  At(664);
  EXPECT_EQ(r.Count(START_OF_SESSION), 1);
}

TEST_F(CircuitPreviewTest, TheChosenSessionFollowsTheFadeOut) {
  mSave[1346] = 0;
  mPreview->Init();
  MessageRecorder r({{ADVANCE_TO_NEXT_SESSION, 1}});
  // The other way out of the intro: no press is needed, and two updates lead to the model choice.
  gScriptPlayer.mIntroFinished = 1;  // the intro script ended by itself
  At(100);
  At(141);
  ASSERT_EQ(mPreview->mPhase, kPreviewModelChoice);
  Select();
  At(182);  // the model confirmed
  EXPECT_EQ(mPreview->mPhase, kPreviewSessionChoice);
  // Moves the highlight from practice to qualifying; the Select after it confirms the choice.
  Press(&LocalInputRecord::mMenuPress25);
  At(223);
  Select();
  At(264);  // qualifying chosen
  EXPECT_EQ(mPreview->mPhase, kPreviewLeaving);
  At(305);  // the choice time is taken
  // 995 ms after the choice time taken at 305 nothing is sent; at 1341, after 1036 ms, the advance
  // goes out.
  At(1300);
  EXPECT_EQ(r.Count(ADVANCE_TO_NEXT_SESSION), 0);
  At(1341);
  ASSERT_EQ(r.Count(ADVANCE_TO_NEXT_SESSION), 1);
  // 3 is the number sent for qualifying, as in the end menu of practice.
  EXPECT_EQ(r.Of(ADVANCE_TO_NEXT_SESSION)[0].mWords[0], 3);
}

// The trials rotate the driver numbers and write the driving model, so both are saved with the
// player count and put back after each test.
class TimeTrialsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mNums = &Key<int32_t>("PlayerDriverNums");
    std::memcpy(mSavedNums, mNums, sizeof mSavedNums);
    mSavedCount = Key<uint8_t>("PlayerCount");
    mSavedModel = Key<int32_t>("DrivingModel");
    mTrials = std::make_unique<TimeTrials>();
    mTrials->Init();
    DrivingModelMenu().SetPage(DrivingModelPage());
    DrivingModelMenu().Reset();
  }
  void TearDown() override {
    mTrials->Clean();
    std::memcpy(mNums, mSavedNums, sizeof mSavedNums);
    Key<uint8_t>("PlayerCount") = mSavedCount;
    Key<int32_t>("DrivingModel") = mSavedModel;
  }
  void At(int32_t now) {
    Clock(now);
    mTrials->Update();
  }
  std::unique_ptr<TimeTrials> mTrials;
  // Points straight into the data log, so a write through it is what the session reads, and the
  // rotation can be checked in place.
  int32_t* mNums = nullptr;
  int32_t mSavedNums[4] = {};
  uint8_t mSavedCount = 0;
  int32_t mSavedModel = 0;
};

TEST_F(TimeTrialsTest, TheFirstPressOpensTheModelChoiceAndTheSecondConfirmsIt) {
  // Starts from model 0, so that a stored 1 at the end can only come from the confirmed highlight.
  Key<int32_t>("DrivingModel") = 0;
  mTrials->Start();
  At(100);
  Select();
  At(141);
  EXPECT_EQ(mTrials->mState, kTimeTrialsModelChoice);
  Press(&LocalInputRecord::mMenuPress25);  // model 1 highlighted
  At(182);
  Select();
  At(223);
  EXPECT_EQ(mTrials->mState, kTimeTrialsRunning);
  EXPECT_EQ(Key<int32_t>("DrivingModel"), 1);
}

TEST_F(TimeTrialsTest, TheFirstCompletedLapEndsTheRun) {
  mTrials->Start();
  // Set by hand to skip the menus, as only the end of the run matters here.
  mTrials->mState = kTimeTrialsRunning;
  MessageRecorder r({{END_OF_SESSION, 0}, {CAR_TYPE_TRANSITION, 4}});
  int32_t lap[4] = {3, 1, 70000, 70000};
  gpMessageChains->ExecuteChain(LAP_COMPLETED, lap);
  At(100);
  EXPECT_EQ(r.Count(END_OF_SESSION), 1);
  // One transition for each car, not just for the one that finished its lap.
  EXPECT_EQ(r.Count(CAR_TYPE_TRANSITION), kCarCount);
  At(141);
  EXPECT_EQ(r.Count(END_OF_SESSION), 1);
}

TEST_F(TimeTrialsTest, EveryRestartAfterTheFirstRunPassesTheCarToTheNextPlayer) {
  // With three players 4, 9, 13 becomes 9, 13, 4: each number moves up one slot and the first goes
  // to the end of the players in use.
  mNums[0] = 4, mNums[1] = 9, mNums[2] = 13;
  Key<uint8_t>("PlayerCount") = 1;
  mTrials->Start();
  mTrials->Reset();
  EXPECT_EQ(mNums[0], 4);  // one player: nothing to rotate
  EXPECT_EQ(mTrials->mState, kTimeTrialsRunning);
  Key<uint8_t>("PlayerCount") = 3;
  mTrials->Reset();
  EXPECT_EQ(mNums[0], 9);
  EXPECT_EQ(mNums[1], 13);
  EXPECT_EQ(mNums[2], 4);
}

// The session keeps no mark that it has started: three updates give three messages, even without
// Init or Start.
TEST(TrainingSession, StartsTheSessionOnEveryUpdate) {
  TrainingSession training;
  MessageRecorder r({{START_OF_SESSION, 0}});
  for (int i = 0; i < 3; ++i) training.Update();
  EXPECT_EQ(r.Count(START_OF_SESSION), 3);
}

class DemoLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mSavedRound = Key<int32_t>("RoundNumber");
    // Must be set before Init, together with the leader, so the demo starts with this round's
    // values.
    Key<int32_t>("RoundNumber") = 5;  // flag fraction 0.93
    mSavedLeader = gAIWorld.mRaceOrder[0];
    gAIWorld.mRaceOrder[0] = kLeader;
    mDemo = std::make_unique<DemoLoop>();
    mDemo->Init();
  }
  void TearDown() override {
    mDemo->Clean();
    gAIWorld.mRaceOrder[0] = mSavedLeader;
    Key<int32_t>("RoundNumber") = mSavedRound;
    // The quit test raises this global flag, so it is lowered for the tests that follow.
    DemoExitRequested = 0;
  }
  // With a track length of 1000, a distance of 995 is 99.5% of the lap. Only the leader's entries
  // are filled; the other cars stay at zero.
  void Leader(float distance, int32_t laps) {
    CarTrackDistancesRecord r{};
    r.mTrackLength = 1000.0f;
    r.mTrackDistance[kLeader] = distance;
    r.mLaps[kLeader] = laps;
    gpMessageChains->ExecuteChain(CAR_TRACK_DISTANCES, &r);
    mDemo->Update();
  }
  static constexpr int32_t kLeader = 11;
  std::unique_ptr<DemoLoop> mDemo;
  int32_t mSavedRound = 0, mSavedLeader = 0;
};

TEST_F(DemoLoopTest, TheFinishShotNeedsTheApproachOfALaterLap) {
  MessageRecorder r({{OVERIDE_PRES_CAMERAS, 17}});
  Leader(995.0f, 0);  // the first lap never triggers it
  EXPECT_EQ(FinishShotActive, 0);
  // The approach and the shot both begin in this one update, which also sends the first of the two
  // camera messages counted below.
  Leader(995.0f, 1);  // past 99% without having approached on this lap... approaching now
  EXPECT_EQ(mDemo->mApproach, 1);
  EXPECT_EQ(FinishShotActive, 1);
  Leader(20.0f, 2);  // the leader crossed: the script time runs with the new lap
  ASSERT_EQ(r.Count(OVERIDE_PRES_CAMERAS), 2);
  float t;
  // Word 16, the last of the 17 recorded, carries a float's bits, so they are copied and not
  // converted.
  std::memcpy(&t, &r.Of(OVERIDE_PRES_CAMERAS)[1].mWords[16], sizeof t);
  EXPECT_FLOAT_EQ(t, 0.4f);
  Leader(60.0f, 2);  // past 5%: the shot ends
  EXPECT_EQ(FinishShotActive, 0);
}

TEST_F(DemoLoopTest, ATvTransitionAwayFromTheLastStretchOnlyClearsItsFlag) {
  // At 20% of the lap the leader is far short of the 0.93 flag fraction, so the transition must
  // not bring the camera back to him.
  Leader(200.0f, 1);
  TVCameraTransition camera{4, 0};
  SendRecord(TV_CAMERA_TRANSITION, camera);
  // Set by the message itself, before any update has run; the next update clears it.
  EXPECT_EQ(mDemo->mTvCam.mFlag, 1);
  MessageRecorder r({{GAME_STATE_PLAY_CAMERA_FOCUS, 2}});
  Leader(210.0f, 1);
  EXPECT_EQ(mDemo->mTvCam.mFlag, 0);
  EXPECT_EQ(LeaderRefocused, 0);
  EXPECT_EQ(r.Count(GAME_STATE_PLAY_CAMERA_FOCUS), 0);
}

TEST_F(DemoLoopTest, SelectQuitsTheDemo) {
  MessageRecorder r({{QUIT_GAME, 0}, {INFO_PANEL_GENERATED, 4}});
  // The press comes from player 2, so the demo can be ended by someone other than player 0.
  Select(2);
  Leader(100.0f, 1);
  EXPECT_EQ(r.Count(QUIT_GAME), 1);
  EXPECT_EQ(DemoExitRequested, 1);
  EXPECT_EQ(r.Of(INFO_PANEL_GENERATED)[0].mWords, (std::vector<int32_t>{3, 200, 201, 0}));
}

TEST(EndMenus, PracticeAndTheWarmUpOfferWhatIsStillAhead) {
  const uint8_t saved = Key<uint8_t>("2001Grid");
  Key<uint8_t>("2001Grid") = 1;
  FreePractise practice;
  practice.Reset();
  const InGameMenuPage* p = EndMenuPage(EndMenuOwner::kPractice);
  EXPECT_LT(p->mpItems[kEndMenuPractice].mCount, 0);
  EXPECT_LT(p->mpItems[kEndMenuQualify].mCount, 0);  // the 2001 grid: no qualifying
  EXPECT_GE(p->mpItems[kEndMenuWarmup].mCount, 0);
  InGameMenu& menu = practice.mCore.mEndMenu;
  // No input and no time passes: the update alone moves the selection off the closed item to the
  // next open one, the warm-up.
  menu.Update({}, 0.0f);  // the initial selection (qualifying) is skipped
  EXPECT_EQ(p->mSelection, kEndMenuWarmup);
  // The checks above are EXPECTs, which do not leave the test, so this line is reached even when
  // one fails.
  Key<uint8_t>("2001Grid") = saved;
  Warmup warmup;
  warmup.Reset();
  const InGameMenuPage* w = EndMenuPage(EndMenuOwner::kWarmup);
  for (int i = kEndMenuPractice; i <= kEndMenuWarmup; ++i) EXPECT_LT(w->mpItems[i].mCount, 0) << i;
  EXPECT_GE(w->mpItems[kEndMenuRace].mCount, 0);
  EXPECT_GE(w->mpItems[kEndMenuSaveAndQuit].mCount, 0);
  EXPECT_EQ(w->mSelection, kEndMenuRace);
}

}  // namespace
