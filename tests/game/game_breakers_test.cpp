#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bridge/car_update_data.h"
#include "core/car_messages.h"
#include "core/debug_output.h"
#include "core/messages.h"
#include "core/session_messages.h"
#include "game/gameplay_modes.h"
#include "game/rules/game_breakers.h"
#include "game/rules/split_records.h"
#include "game_test_support.h"

namespace {

TEST(GameBreakers, EnabledBySessionAndMode) {
  struct Row {
    int32_t mSession, mMode, mSetting, mWant;
  } rows[] = {
      {0, GAMEPLAYMODE_QUICKRACE, 1, 0},   {7, GAMEPLAYMODE_NONE, 1, 0},
      {5, GAMEPLAYMODE_SPLITSCREEN, 1, 0}, {5, GAMEPLAYMODE_MULTIPLAYERSEASON, 1, 0},
      {5, GAMEPLAYMODE_QUICKRACE, 0, 1},   {5, GAMEPLAYMODE_QUICKRACESEASON, 0, 1},
      {5, GAMEPLAYMODE_SINGLEGP, 1, 1},    {5, GAMEPLAYMODE_SINGLEGP, 0, 0},
      {5, GAMEPLAYMODE_SINGLEGP, 2, 0},
  };
  for (const Row& r : rows)
    EXPECT_EQ(GameBreakersEnabled(r.mSession, r.mMode, r.mSetting), r.mWant) << r.mSession << " " << r.mMode;
}

TEST(GameBreakers, LengthFactorAndSpeedProfile) {
  EXPECT_NEAR(GameBreakerLengthFactor(), 7.1875f, 1e-4f);
  const float k = 2.0f, slow = 0.2f;
  struct Row {
    int mStage;
    float mP, mWant;
  } rows[] = {{1, 0.1f, 1.0f}, {1, 0.25f, 0.5f + 0.5f * slow}, {1, 0.5f, slow}, {2, 0.7f, slow},
              {3, 0.1f, slow}, {3, 0.5f, 0.5f * slow + 0.5f},  {3, 0.9f, 1.0f}, {0, 0.5f, 1.0f}};
  for (const Row& r : rows) EXPECT_NEAR(GameBreakerStageSpeed(r.mStage, r.mP, k), r.mWant, 1e-5f) << r.mStage;
}

TEST(GameBreakers, WheelCounts) {
  struct Row {
    GameBreakerWheel mWheels[4];
    int32_t mOff, mAir, mPair;
  } rows[] = {
      {{{1, 0}, {1, 0}, {1, 0}, {1, 0}}, 4, 4, 1}, {{{1, 0}, {1, 0}, {1, 1}, {0, 0}}, 3, 2, 0},
      {{{1, 1}, {0, 0}, {1, 1}, {0, 0}}, 2, 0, 0}, {{{0, 0}, {1, 0}, {0, 0}, {1, 0}}, 2, 2, 1},
      {{{0, 0}, {1, 1}, {0, 0}, {1, 0}}, 2, 1, 0},
  };
  for (const Row& r : rows) {
    GameBreakerWheelCounts c = CountGameBreakerWheels(r.mWheels);
    EXPECT_EQ(c.mOff, r.mOff);
    EXPECT_EQ(c.mAirborne, r.mAir);
    EXPECT_EQ(c.mPair, r.mPair);
  }
}

GameBreakerWheel gWheels[4];
bool gOn = true;

struct GameBreakerFixture : ::testing::Test {
  void SetUp() override {
    gOn = true;
    SetAir(4);
    gGameBreakerQueries = {};
    gGameBreakerQueries.mEnabled = [] { return gOn ? 1 : 0; };
    gGameBreakerQueries.mWheels = [](int, GameBreakerWheel out[4]) {
      for (int i = 0; i < 4; ++i) out[i] = gWheels[i];
      return true;
    };
    gGameBreakerQueries.mPlayerType = [](int car) { return car == 0; };
    m.Init();
    SetTime(0);
  }
  void TearDown() override {
    m.Clean();
    gGameBreakerQueries = {};
  }
  static void SetAir(int n) {
    for (int i = 0; i < 4; ++i) gWheels[i] = {i < n ? 1 : 0, 0};
  }
  static void SetTime(int32_t ms) {
    ClockSinceResetRecord sent{ms};
    SendRecord(CLOCK_SINCE_REINIT, sent);
  }
  // Ticks of 20 ms from `from` to `to` ms.
  void Run(int32_t from, int32_t to) {
    for (int32_t t = from; t <= to; t += 20) {
      SetTime(t);
      m.Update();
    }
  }
  GameBreakerManager m;
};

TEST_F(GameBreakerFixture, DisabledNeverStarts) {
  gOn = false;
  gametest::MessageRecorder rec({{GAMEBREAKER_STAGE_UPDATE, 2}});
  Run(0, 1000);
  EXPECT_EQ(rec.Count(GAMEBREAKER_STAGE_UPDATE), 0);
  EXPECT_EQ(m.mRecording, 0);
}

TEST_F(GameBreakerFixture, ThreeWheelsDoNotTrigger) {
  SetAir(3);
  gametest::MessageRecorder rec({{GAMEBREAKER_STAGE_UPDATE, 2}});
  Run(0, 1000);
  EXPECT_EQ(rec.Count(GAMEBREAKER_STAGE_UPDATE), 0);
}

TEST_F(GameBreakerFixture, ShortRecordingIsDropped) {
  gametest::MessageRecorder rec({{GAMEBREAKER_STAGE_UPDATE, 2}});
  Run(0, 0);
  ASSERT_EQ(m.mRecording, 1);
  SetAir(0);
  Run(20, 1000);  // back on the ground 0.5 s: stop at about 0.52 s
  EXPECT_EQ(m.mRecording, 0);
  EXPECT_EQ(m.mReplaying, 0);
  auto sent = rec.Of(GAMEBREAKER_STAGE_UPDATE);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].mWords, (std::vector<int32_t>{1, -1}));
  EXPECT_EQ(sent[1].mWords, (std::vector<int32_t>{0, -1}));
}

// A fed replay manager: it keeps what the manager asked of it and plays its buffer on, publishing
// REPLAY_CURRENT_TIME as the replay would.
struct FedReplay {
  std::vector<std::string> mCalls;
  float mTime = 0.0f, mEnd = 0.0f;
  bool mValid = true;
};
FedReplay gReplay;

void InstallFedReplay() {
  gReplay = FedReplay{};
  GameBreakerReplay& r = gGameBreakerQueries.mReplay;
  r.mSetMode = [](int32_t mode) { gReplay.mCalls.push_back("mode " + std::to_string(mode)); };
  r.mRecordKeyFrame = [](int32_t buffer) { gReplay.mCalls.push_back("key frame " + std::to_string(buffer)); };
  r.mValidate = [](int32_t) {
    gReplay.mCalls.push_back("validate");
    return gReplay.mValid;
  };
  r.mRestart = [](int32_t, float) {
    gReplay.mCalls.push_back("restart");
    gReplay.mValid = true;
  };
  r.mSeek = [](float time) {
    gReplay.mCalls.push_back("seek");
    gReplay.mTime = time;
  };
  r.mPlay = [](float step) {
    gReplay.mTime += step;
    float times[2] = {gReplay.mTime, gReplay.mEnd};
    gpMessageChains->ExecuteChain(REPLAY_CURRENT_TIME, times);
  };
}

// Two seconds in the air, then half a second on the ground: a game breaker long enough to replay.
void Jump(GameBreakerFixture& f) {
  static CarUpdateData car{};
  car.mCarIndex = 0;
  car.mVelocity[0] = 30.0f;  // moving: the slow-car stop test stays off
  gpMessageChains->ExecuteChain(CAR_UPDATED, &car);
  f.Run(0, 2000);
  GameBreakerFixture::SetAir(0);
  f.Run(2020, 2520);
}

TEST_F(GameBreakerFixture, WithoutAReplayManagerTheReplayIsSkippedAndSaidOnce) {
  gametest::MessageRecorder rec({{GAMEBREAKER_STAGE_UPDATE, 2}, {REPLAY_STATE_CHANGE, 1}});
  ScopedDebugCapture capture;
  Jump(*this);
  EXPECT_EQ(m.mReplaying, 0);
  EXPECT_EQ(m.mArmed, 0);
  EXPECT_EQ(rec.Count(REPLAY_STATE_CHANGE), 0);  // nobody is put into playback
  EXPECT_EQ(rec.Of(GAMEBREAKER_STAGE_UPDATE).back().mWords, (std::vector<int32_t>{0, -1}));
  // Re-armed only by a split crossing.
  rec.Clear();
  SetAir(4);
  Run(2540, 3000);
  EXPECT_EQ(m.mRecording, 0);
  SplitCrossedRecord split{};
  split.mCar = 0;
  split.mKind = 1;
  split.mDirection = 0;
  gpMessageChains->ExecuteChain(SPLIT_CROSSED, &split);
  Run(3020, 5000);
  EXPECT_EQ(m.mRecording, 1);
  SetAir(0);
  Run(5020, 5600);
  size_t said = 0;
  for (size_t at = 0; (at = capture.Text().find("Game breaker replay skipped", at)) != std::string::npos; ++at) ++said;
  EXPECT_EQ(said, 1u);
}

TEST_F(GameBreakerFixture, AReplayThroughAFedReplayManager) {
  InstallFedReplay();
  gametest::MessageRecorder rec({{GAMEBREAKER_STAGE_UPDATE, 2},
                                 {REPLAY_STATE_CHANGE, 1},
                                 {REPLAY_CONTROL_SELECT_UPDATED, 1},
                                 {REPLAY_CONTROL_HIGHLIGHT_UPDATED, 1}});
  Jump(*this);
  ASSERT_EQ(m.mReplaying, 1);
  gReplay.mEnd = m.mRecordEnd;
  Run(2540, 2540);  // the first replaying tick starts the replay
  ASSERT_GE(rec.All().size(), 4u);
  EXPECT_EQ(rec.Of(REPLAY_STATE_CHANGE).at(0).mWords, (std::vector<int32_t>{2}));
  EXPECT_EQ(rec.Of(REPLAY_CONTROL_SELECT_UPDATED).at(0).mWords, (std::vector<int32_t>{4}));
  EXPECT_EQ(rec.Of(REPLAY_CONTROL_HIGHLIGHT_UPDATED).at(0).mWords, (std::vector<int32_t>{3}));
  EXPECT_EQ(gReplay.mCalls, (std::vector<std::string>{"mode 6", "key frame 1", "validate", "seek"}));
  EXPECT_EQ(m.mReplayState, 2);
  // The stages go out in order; the replay ends when its time reaches the end of the recording.
  for (int i = 0; i < 5000 && m.mReplaying; ++i) m.Update();
  EXPECT_EQ(m.mReplaying, 0);
  std::vector<std::vector<int32_t>> stages;
  for (const auto& s : rec.Of(GAMEBREAKER_STAGE_UPDATE)) stages.push_back(s.mWords);
  const std::vector<std::vector<int32_t>> want = {{1, -1}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {0, 3}};
  EXPECT_EQ(stages, want);
  EXPECT_EQ(rec.Of(REPLAY_STATE_CHANGE).back().mWords, (std::vector<int32_t>{1}));
  EXPECT_EQ(gReplay.mCalls.back(), "mode 1");
  EXPECT_EQ(m.mReplayState, 1);
}

// The session's end for the player comes with no record from the sessions and the pause menu.
TEST_F(GameBreakerFixture, TheSessionsEndWithNoRecordEndsAReplay) {
  InstallFedReplay();
  Jump(*this);
  ASSERT_EQ(m.mReplaying, 1);
  gReplay.mEnd = m.mRecordEnd;
  Run(2540, 2540);
  ASSERT_EQ(m.mReplaying, 1);
  gpMessageChains->ExecuteChain(END_OF_SESSION_FOR_PLAYER, nullptr);
  m.Update();
  EXPECT_EQ(m.mReplaying, 0);
}

// The fade of every replaying tick, with the stage it played: full white on the tick each stage
// begins, a flash rising to it over the 0.1 s before each later stage and falling over the 0.1 s
// after, and none between, so no stage plays under a kept fade and every cut falls under the white.
struct FadeTick {
  float mLevel;
  int32_t mStage;
};
std::vector<FadeTick> gFades;
const GameBreakerManager* gFaded = nullptr;
TEST_F(GameBreakerFixture, EveryCutOfTheReplayFallsUnderAWhiteFlash) {
  InstallFedReplay();
  gFades.clear();
  gFaded = &m;
  gGameBreakerQueries.mFade = [](float level) { gFades.push_back({level, gFaded->mStage}); };
  Jump(*this);
  ASSERT_EQ(m.mReplaying, 1);
  gReplay.mEnd = m.mRecordEnd + 60.0f;  // played to the end of its stages
  for (int i = 0; i < 5000 && m.mReplaying; ++i) m.Update();
  ASSERT_EQ(m.mReplaying, 0);
  ASSERT_GT(gFades.size(), 100u);
  EXPECT_EQ(gFades.back().mLevel, 0.0f);  // the end clears it
  // Ticks of 0.02 s: a flash is at most 0.1 s either side of its cut.
  constexpr size_t kWindow = 6;
  std::vector<size_t> cuts;
  for (size_t i = 0; i < gFades.size(); ++i) {
    EXPECT_GE(gFades[i].mLevel, 0.0f) << "tick " << i;
    EXPECT_LE(gFades[i].mLevel, 1.0f) << "tick " << i;
    if (i > 0 && gFades[i].mStage != gFades[i - 1].mStage) cuts.push_back(i);
  }
  ASSERT_EQ(cuts.size(), 4u);  // stages 1 to 4 (the first tick already plays stage 0)
  EXPECT_EQ(gFades[0].mLevel, 1.0f) << "stage 0 begins under the white";
  for (size_t c : cuts) {
    SCOPED_TRACE(testing::Message() << "stage " << gFades[c].mStage);
    EXPECT_EQ(gFades[c].mLevel, 1.0f);
    EXPECT_GT(gFades[c - 1].mLevel, 0.5f) << "rising";
    EXPECT_GT(gFades[c - 1].mLevel, gFades[c - 3].mLevel);
    EXPECT_GT(gFades[c + 1].mLevel, gFades[c + 3].mLevel) << "falling";
  }
  for (size_t i = 1; i < gFades.size(); ++i) {
    bool nearCut = false;
    for (size_t c : cuts) nearCut = nearCut || (i + kWindow >= c && i <= c + kWindow);
    if (!nearCut) EXPECT_EQ(gFades[i].mLevel, 0.0f) << "tick " << i;
  }
}

TEST_F(GameBreakerFixture, AnInvalidReplayBufferIsRestartedOnce) {
  InstallFedReplay();
  gReplay.mValid = false;
  ScopedDebugCapture capture;
  Jump(*this);
  gReplay.mValid = false;
  Run(2540, 2540);
  EXPECT_EQ(gReplay.mCalls,
            (std::vector<std::string>{"mode 6", "key frame 1", "validate", "restart", "validate", "seek"}));
  EXPECT_EQ(capture.Text().find("Replay Data Invalid"), std::string::npos);  // the restart mended it
}

TEST_F(GameBreakerFixture, TeleportSettlesBeforeNextStart) {
  struct Case {
    int32_t mKind;
    bool mSettles;
  } cases[] = {{1, true}, {3, false}, {4, false}};
  for (const Case& k : cases) {
    m.Reset();
    SetAir(4);
    CarTeleportRecord teleport{};
    teleport.mReason = k.mKind;
    SendRecord(CAR_TELEPORT, teleport);
    Run(0, 0);
    EXPECT_EQ(m.mSettling != 0, k.mSettles) << k.mKind;
    if (!k.mSettles) continue;
    // All wheels airborne satisfies the first wait; the car must land before the next start.
    EXPECT_EQ(m.mRecording, 0);
    SetAir(0);
    Run(20, 20);
    EXPECT_EQ(m.mSettling, 0);
    SetAir(4);
    Run(40, 40);
    EXPECT_EQ(m.mRecording, 1);
  }
}

TEST_F(GameBreakerFixture, FlippedCarTriggersWithoutAllAirborne) {
  for (int i = 0; i < 4; ++i) gWheels[i] = {1, i < 2 ? 1 : 0};  // all off, two on another body
  Run(0, 100);
  EXPECT_EQ(m.mRecording, 0);
  gGameBreakerQueries.mFrame = [](int, float f[16]) {
    for (int i = 0; i < 16; ++i) f[i] = 0.0f;
    f[0] = 1.0f;
    f[5] = -1.0f;  // upside down
    f[10] = -1.0f;
    f[15] = 1.0f;
    return true;
  };
  Run(120, 120);
  EXPECT_EQ(m.mRecording, 1);
}

TEST_F(GameBreakerFixture, KindFourTeleportStopsRecording) {
  gametest::MessageRecorder rec({{GAMEBREAKER_STAGE_UPDATE, 2}});
  Run(0, 100);
  ASSERT_EQ(m.mRecording, 1);
  CarTeleportRecord teleport{};
  teleport.mReason = 4;
  SendRecord(CAR_TELEPORT, teleport);
  SetAir(0);
  Run(120, 120);
  EXPECT_EQ(m.mRecording, 0);
  EXPECT_EQ(rec.Of(GAMEBREAKER_STAGE_UPDATE).back().mWords, (std::vector<int32_t>{0, -1}));
}

const char* gVisible = "";

TEST(GameBreakerCameras, ChoiceSwitchesSidesThenCyclesScripts) {
  GameBreakerManager m;
  gGameBreakerQueries = {};
  gGameBreakerQueries.mCameraSees = [](const char* name, const float*) { return std::strcmp(name, gVisible) == 0; };
  struct Step {
    const char* mVisible;
    const char* mWant;
  } steps[] = {
      {"mid_front_side_l", "mid_front_side_l"},
      {"high_front_r", "high_front_r"},  // the current one lost sight: the other side works
      {"", "gamebreakerscript2"},        // nothing sees the car
      {"", "gamebreakerscript3"},
      {"", ""},  // back to the table, which still fails
      {"mid_front_side_r", "mid_front_side_r"},
  };
  for (const Step& st : steps) {
    gVisible = st.mVisible;
    m.ChooseCamera(1.0f);
    EXPECT_STREQ(m.CurrentCameraName(), st.mWant) << st.mVisible;
  }
  // Within a second the choice is kept even when the camera loses sight.
  gVisible = "";
  m.ChooseCamera(0.5f);
  EXPECT_STREQ(m.CurrentCameraName(), "mid_front_side_r");
  gGameBreakerQueries = {};
}

TEST(GameBreakerCameras, TheCameraTestAsksForAClearView) {
  GameBreakerManager m;
  gGameBreakerQueries = {};
  const float camera[4] = {10.0f, 3.0f, 0.0f, 1.0f}, target[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  EXPECT_EQ(m.CameraTest(camera, target), 1);  // nothing is known to be in the way
  static float seenTo[4];
  gGameBreakerQueries.mClearView = [](const float*, const float to[4]) {
    std::memcpy(seenTo, to, sizeof seenTo);
    return to[1] > 1.0f;
  };
  EXPECT_EQ(m.CameraTest(camera, target), 0);
  EXPECT_FLOAT_EQ(seenTo[1], 0.5f);  // half a metre above the target
  const float high[4] = {0.0f, 2.0f, 0.0f, 1.0f};
  EXPECT_EQ(m.CameraTest(camera, high), 1);
  EXPECT_EQ(m.CameraTest(nullptr, target), 0);
  gGameBreakerQueries = {};
}

}  // namespace
