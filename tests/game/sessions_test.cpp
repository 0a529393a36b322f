// What the session kinds share: the car set-up broadcast, the opening fade and start message,
// the end of driving and the closing sequence with its end menu, and the weekend save.
#include <gtest/gtest.h>

#include <cstring>

#include "cameras/game_cameras.h"
#include "core/car_messages.h"
#include "core/session_messages.h"
#include "game/gameplay_modes.h"
#include "game/sessions/practice_sessions.h"
#include "input/local_input_record.h"
#include "tests/game/game_test_support.h"

namespace {

using gametest::Key;
using gametest::MessageRecorder;

// The recorder keeps every word as an integer; this reads the same bits as a float, where a cast
// would convert the number.
float AsFloat(int32_t w) {
  float f;
  std::memcpy(&f, &w, sizeof f);
  return f;
}

TEST(CarSetupBroadcast, EachMessageKindForEveryCarBeforeTheNext) {
  // Each place is a position and then a direction. The directions are deliberately not of unit
  // length: (3, 0, 4) has length 5 and must arrive as (0.6, 0, 0.8).
  GridPlacement places[2] = {{{10, 0, 20, 1}, {0, 0, 2, 0}}, {{-5, 1, 0, 1}, {3, 0, 4, 0}}};
  // Car 9 has no place, so three cars give only two position messages, yet it is still made active
  // and visible.
  const CarPlacement cars[3] = {{4, &places[0]}, {7, &places[1]}, {9, nullptr}};
  MessageRecorder r({{GAME_STATE_CAR_TYPE, 2},
                     {GAME_STATE_CAR_POSITION, 20},
                     {GAME_STATE_CAR_SETUP, 32},
                     {GAME_STATE_CAR_ACTIVE, 2},
                     {GAME_STATE_CAR_VISIBLE, 2},
                     {GAME_STATE_PLAY_CAMERA_FOCUS, 2},
                     {TELEPORT_TO_GARAGE, 1}});
  BroadcastCarSetup(cars, 3, 7, true);
  const int kOrder[] = {GAME_STATE_CAR_TYPE,          GAME_STATE_CAR_TYPE,     GAME_STATE_CAR_TYPE,
                        GAME_STATE_CAR_POSITION,      GAME_STATE_CAR_POSITION, GAME_STATE_CAR_SETUP,
                        GAME_STATE_CAR_ACTIVE,        GAME_STATE_CAR_ACTIVE,   GAME_STATE_CAR_ACTIVE,
                        GAME_STATE_CAR_VISIBLE,       GAME_STATE_CAR_VISIBLE,  GAME_STATE_CAR_VISIBLE,
                        GAME_STATE_PLAY_CAMERA_FOCUS, TELEPORT_TO_GARAGE};
  // An ASSERT, since the loop below indexes the recorded messages by the length of kOrder.
  ASSERT_EQ(r.All().size(), std::size(kOrder));
  for (size_t i = 0; i < std::size(kOrder); ++i) EXPECT_EQ(r.All()[i].mId, kOrder[i]) << i;
  // Car 7, the one named in the call, gets type 1; car 4 gets -1.
  EXPECT_EQ(r.All()[0].mWords, (std::vector<int32_t>{4, -1}));
  EXPECT_EQ(r.All()[1].mWords, (std::vector<int32_t>{7, 1}));
  EXPECT_EQ(r.Of(GAME_STATE_CAR_ACTIVE)[2].mWords, (std::vector<int32_t>{9, 1}));
  EXPECT_EQ(r.Of(GAME_STATE_PLAY_CAMERA_FOCUS)[0].mWords, (std::vector<int32_t>{7, 0}));
  EXPECT_EQ(r.Of(TELEPORT_TO_GARAGE)[0].mWords[0], 7);
  // Rows right, up, forward, position from byte 16; forward normalised, up world up, right = up x forward.
  const std::vector<int32_t> p = r.Of(GAME_STATE_CAR_POSITION)[1].mWords;
  // Word 0 is the car and the rows start at byte 16, which is word 4: right is 4 to 7, up 8 to 11,
  // forward 12 to 15 and position 16 to 19.
  EXPECT_EQ(p[0], 7);
  const float forward[3] = {0.6f, 0.0f, 0.8f};
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(AsFloat(p[12 + k]), forward[k], 1e-6f);
  EXPECT_NEAR(AsFloat(p[9]), 1.0f, 1e-6f);  // up
  // With up (0, 1, 0) and forward (0.6, 0, 0.8) this gives (0.8, 0, -0.6).
  EXPECT_NEAR(AsFloat(p[4]), 0.8f, 1e-6f);  // right = (up.y f.z, 0, -up.y f.x)
  EXPECT_NEAR(AsFloat(p[6]), -0.6f, 1e-6f);
  EXPECT_FLOAT_EQ(AsFloat(p[16]), -5.0f);
  EXPECT_FLOAT_EQ(AsFloat(p[17]), 1.0f);
  EXPECT_FLOAT_EQ(AsFloat(p[19]), 1.0f);
  // The fourth word is 0 in a direction row and 1 in the position row.
  EXPECT_FLOAT_EQ(AsFloat(p[7]), 0.0f);
}

// The camera manager keeps the focus car the set-up broadcast names for player 0 only.
TEST(CameraFocus, Player0sFocusCarIsKeptWhileTheManagerIsInitialised) {
  CameraManager manager;
  manager.Init();
  const int32_t saved = PlayFocusCar;
  int32_t focus[2] = {9, 0};
  gpMessageChains->ExecuteChain(GAME_STATE_PLAY_CAMERA_FOCUS, focus);
  EXPECT_EQ(PlayFocusCar, 9);
  int32_t other[2] = {4, 1};  // another player's view
  gpMessageChains->ExecuteChain(GAME_STATE_PLAY_CAMERA_FOCUS, other);
  EXPECT_EQ(PlayFocusCar, 9);
  manager.Clean();
  // Sent after Clean, when the manager must no longer listen: the focus stays 9 and does not
  // become 2.
  int32_t late[2] = {2, 0};
  gpMessageChains->ExecuteChain(GAME_STATE_PLAY_CAMERA_FOCUS, late);
  EXPECT_EQ(PlayFocusCar, 9);
  PlayFocusCar = saved;
}

// A practice session on its own, fed with clock and input messages.
class PracticeSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Key<uint8_t>("PlayerCount") = 1;
    // The core must know its panels, save callback and quit variables before Init and Reset run.
    // The 244 comes back in the results panel checked below.
    mCore.Configure({243, 244, 1, EndMenuOwner::kPractice}, Save, &mQuitPending, &mCardClock);
    mCore.Init();
    gpMessageChains->ChainHandler(QUIT_GAME_TO_ZETH_SPORTS_CARD_AWARDED, &mCore.mQuit);
    mCore.Reset();
    // Done after Reset, so the end menu starts on qualifying, item 1; one Down from there reaches
    // the warm-up, item 2.
    PrepareEndMenu(mCore.mEndMenu, EndMenuPage(EndMenuOwner::kPractice), kEndMenuQualify, 0, kEndMenuQualify);
    mSaves = 0;
  }
  void TearDown() override {
    mCore.Clean();
    // The closing sequence raises this global flag, so a test that stops halfway must not leave it
    // set.
    SessionMenuActive = 0;
  }
  // A plain callback that receives no fixture, which is why the count it raises is static and set
  // to 0 for each test.
  static void Save(void*) { ++mSaves; }
  void At(int32_t now) {
    ClockSinceResetRecord sent{now};
    SendRecord(CLOCK_SINCE_REINIT, sent);
    mCore.Update();
  }
  // 0 is select and 1 is down; another value sends a record with no key pressed.
  void Press(int which, int player = 0) {
    LocalInputRecord r{};
    r.mPlayer = player;
    if (which == 0) r.mMenuPress28 = 1;
    if (which == 1) r.mMenuPress25 = 1;
    gpMessageChains->ExecuteChain(LOCAL_INPUT_DATA_UPDATED, &r);
  }
  void Select() { Press(0); }
  void Down() { Press(1); }
  // Through the intro into driving at `at`, then the end of driving at `ready`.
  void DriveUntilReady(int32_t at, int32_t ready) {
    Select();
    At(at);
    gpMessageChains->ExecuteChain(READY_TO_ADVANCE_TO_NEXT_SESSION, nullptr);
    At(ready);
  }

  PractiseCore mCore;
  int32_t mQuitPending = 0;
  float mCardClock = 0.0f;
  static int mSaves;
};
int PracticeSessionTest::mSaves = 0;

TEST_F(PracticeSessionTest, OpeningFadeStartMessageAndEndOfDriving) {
  MessageRecorder r({{FADE_GENERATED, 1}, {START_OF_SESSION, 0}, {END_OF_SESSION_FOR_PLAYER, 0}, {FREEZE_TIME, 0}});
  At(250);
  ASSERT_EQ(r.Count(FADE_GENERATED), 1);
  // The opening fade falls from 1 over a second, so 250 ms leaves 0.75.
  EXPECT_FLOAT_EQ(AsFloat(r.All()[0].mWords[0]), 0.75f);
  At(1000);  // no press yet: the intro stays, the mark follows the time
  EXPECT_EQ(mCore.mState, kPractiseIntro);
  Select();
  At(1041);  // into driving; the mark stays at 1041
  EXPECT_EQ(mCore.mState, kPractiseRunning);
  At(2000);
  // Exactly 1000 ms after the mark at 1041 the start message is still not sent; it has gone out
  // once by 2123.
  At(2041);
  EXPECT_EQ(r.Count(START_OF_SESSION), 0);
  At(2082);
  At(2123);
  EXPECT_EQ(r.Count(START_OF_SESSION), 1);
  gpMessageChains->ExecuteChain(READY_TO_ADVANCE_TO_NEXT_SESSION, nullptr);
  At(2164);
  EXPECT_EQ(r.Count(END_OF_SESSION_FOR_PLAYER), 2);  // the end of driving and the results' own
  ASSERT_EQ(r.Count(FREEZE_TIME), 1);
  EXPECT_TRUE(r.Of(FREEZE_TIME)[0].mNull == false);
  // Leaving the driving state puts the mark back to -1000, so the old 1041 does not linger.
  EXPECT_EQ(mCore.mStartMark, -1000);
  EXPECT_EQ(mCore.mState, kPractiseResults);
}

TEST_F(PracticeSessionTest, TheIntroEndsByItselfOnceCommentaryIsReady) {
  CommentaryReadyRecord ready{1};
  SendRecord(READY_FOR_COMMENTARY, ready);
  // Commentary being ready is not enough by itself: at 9000 the intro still holds, and by 10041 it
  // has ended without a press.
  At(9000);
  EXPECT_EQ(mCore.mState, kPractiseIntro);
  At(10041);
  EXPECT_EQ(mCore.mState, kPractiseRunning);
}

TEST_F(PracticeSessionTest, TheClosingSequenceToTheEndMenuAndOut) {
  DriveUntilReady(1000, 1100);
  MessageRecorder r(
      {{FADE_GENERATED, 1}, {ADVANCE_TO_NEXT_SESSION, 1}, {PIT_LANE_INTERACTION, 1}, {INFO_PANEL_GENERATED, 4}});
  At(1200);
  EXPECT_EQ(r.Of(INFO_PANEL_GENERATED).back().mWords, (std::vector<int32_t>{13, 244, 236, 0}));
  Select();
  // If the press were not used up here, it would also confirm an item in the menu that opens.
  At(1300);  // results: the press goes to the end menu and is used up there
  EXPECT_EQ(mCore.mState, kPractiseEndMenu);
  At(1400);
  EXPECT_EQ(SessionMenuActive, 1);
  ASSERT_GE(r.Count(PIT_LANE_INTERACTION), 1);
  EXPECT_EQ(r.Of(PIT_LANE_INTERACTION)[0].mWords[0], 9);
  EXPECT_EQ(r.Of(INFO_PANEL_GENERATED).back().mWords, (std::vector<int32_t>{12, 0, 0, 4}));
  Down();
  At(1500);
  // The selection moved from 1 to 2, which is what later sends 4 as the next session.
  EXPECT_EQ(EndMenuPage(EndMenuOwner::kPractice)->mSelection, 2);
  Select();
  At(1700);
  EXPECT_EQ(mCore.mState, kPractiseFadeOut);
  // Drops the earlier messages, so the last fade and the advance count below belong to the closing
  // fade alone.
  r.Clear();
  At(2000);  // the fade starts
  // The fade rises over 1000 ms from its start at 2000, so 300 ms give 0.3.
  At(2300);
  EXPECT_FLOAT_EQ(AsFloat(r.Of(FADE_GENERATED).back().mWords[0]), 0.3f);
  Select();
  // The new start is 1450, so the fade jumps to (2350 - 1450) / 1000 = 0.9.
  At(2350);  // start := 2350 - 900
  EXPECT_FLOAT_EQ(AsFloat(r.Of(FADE_GENERATED).back().mWords[0]), 0.9f);
  Select();
  At(2400);  // a second press: the fade now ends 100 ms after it
  // The second press moved the start to 1500. At 2500 exactly 1000 ms have passed and the fade
  // still holds; it ends only once more than that has passed, at 2501.
  At(2500);
  EXPECT_EQ(mCore.mState, kPractiseFadeOut);
  At(2501);
  EXPECT_EQ(mCore.mState, kPractiseLeave);
  At(2600);
  At(2700);
  EXPECT_EQ(SessionMenuActive, 0);
  ASSERT_EQ(r.Count(ADVANCE_TO_NEXT_SESSION), 2);            // repeated until the mode manager acts
  EXPECT_EQ(r.Of(ADVANCE_TO_NEXT_SESSION)[0].mWords[0], 4);  // warm-up
}

TEST_F(PracticeSessionTest, AQuitWithACardPendingGoesToTheCardsFirst) {
  Select();
  At(1000);
  MessageRecorder r({{QUIT_GAME, 0}, {FADE_GENERATED, 1}, {INFO_PANEL_GENERATED, 4}});
  // This message marks a quit with a card to show, so QUIT_GAME is held back while mQuitPending is
  // 1.
  gpMessageChains->ExecuteChain(QUIT_GAME_TO_ZETH_SPORTS_CARD_AWARDED, nullptr);
  // Sent in the same step as the quit; if it were kept, it would dismiss the card panel before it
  // was seen.
  Select();
  At(1100);  // straight to the card panels; the press is dropped
  EXPECT_EQ(mCore.mState, kPractiseCardAwards);
  EXPECT_EQ(mQuitPending, 1);
  EXPECT_EQ(r.Count(QUIT_GAME), 0);
  EXPECT_EQ(r.Of(INFO_PANEL_GENERATED).back().mWords[0], 32);
  At(1200);
  EXPECT_EQ(r.Count(QUIT_GAME), 0);
  Select();
  // Only a fresh press on the card panel lets the held quit through, with the screen fully faded
  // and the pending mark cleared.
  At(1300);
  EXPECT_EQ(r.Count(QUIT_GAME), 1);
  EXPECT_FLOAT_EQ(AsFloat(r.Of(FADE_GENERATED).back().mWords[0]), 1.0f);
  EXPECT_EQ(mQuitPending, 0);
  EXPECT_EQ(mCore.mState, kPractiseEndMenu);
}

TEST_F(PracticeSessionTest, InputOfPlayersBeyondThePlayerCountIsIgnored) {
  // The count is 1, so only player 0 is heard. The input is filled by the message itself, which is
  // why no update is needed before the check.
  Press(0, 1);
  EXPECT_EQ(mCore.mInput.mSelect, 0);
  Press(0, 0);
  EXPECT_EQ(mCore.mInput.mSelect, 1);
}

TEST_F(PracticeSessionTest, ASelectWhileDrivingDoesNothing) {
  Select();
  At(1000);
  // The first press was spent on leaving the intro; this second one finds nothing to act on while
  // the state is running.
  Select();
  At(1041);
  EXPECT_EQ(mCore.mState, kPractiseRunning);
}

TEST_F(PracticeSessionTest, TheEndMenuSelections) {
  const struct {
    int32_t mSelection;
    int32_t mAdvance;
    bool mQuit;
  } kCases[] = {{0, 2, false}, {1, 3, false}, {2, 4, false}, {3, 5, false}, {4, 0, true}, {7, 0, false}};
  for (const auto& c : kCases) {
    mCore.Reset();
    DriveUntilReady(1000, 1100);
    // Jumps past the menu and its fade. The selection is written after the drive, so nothing in
    // those steps can change it before the update reads it.
    mCore.mState = kPractiseLeave;
    EndMenuPage(EndMenuOwner::kPractice)->mSelection = c.mSelection;
    mSaves = 0;
    MessageRecorder r({{ADVANCE_TO_NEXT_SESSION, 1}, {QUIT_GAME, 0}});
    At(1200);
    ASSERT_EQ(r.Count(ADVANCE_TO_NEXT_SESSION), 1) << c.mSelection;
    EXPECT_EQ(r.Of(ADVANCE_TO_NEXT_SESSION)[0].mWords[0], c.mAdvance) << c.mSelection;
    EXPECT_EQ(r.Count(QUIT_GAME), c.mQuit ? 1 : 0) << c.mSelection;
  }
}

TEST(WeekendSave, OffsetsByGameplayMode) {
  uint32_t stage = 0, grid = 0;
  const struct {
    int32_t mMode;
    uint32_t mStage, mGrid;
  } kCases[] = {{12, 1346, 1352}, {13, 2282, 2288}, {14, 1814, 1820}, {15, 2750, 2756}, {17, 3218, 3224}};
  for (const auto& c : kCases) {
    ASSERT_TRUE(WeekendSaveOffsets(c.mMode, &stage, &grid));
    EXPECT_EQ(stage, c.mStage);
    EXPECT_EQ(grid, c.mGrid);
  }
  // Modes 16 and 0 have no weekend save, so the call reports false and its offsets are not to be
  // used.
  EXPECT_FALSE(WeekendSaveOffsets(16, &stage, &grid));
  EXPECT_FALSE(WeekendSaveOffsets(0, &stage, &grid));
}

}  // namespace
