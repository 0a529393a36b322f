// The replay manager: recording a race of cars on known paths tick by tick, the instant and
// session replays, the play modes and their clamps, cars joining and leaving, forced key frames,
// seeking and the snapshot of a demonstration replay. Playback is compared with the paths the cars
// drove, within the keyframers' tolerances.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/car_messages.h"
#include "core/data_log.h"
#include "core/debug_output.h"
#include "core/message_kernel.h"
#include "core/messages.h"
#include "core/race_event_messages.h"
#include "core/replay_messages.h"
#include "core/session_messages.h"
#include "input/local_input_record.h"
#include "replay/replay_check.h"
#include "replay/replay_manager.h"
#include "tests/replay/replay_test_support.h"
#include "tests/support/message_capture.h"
#include "tools/mkdisc/replay/replay_snapshot_writer.h"

namespace {

using replaytest::CarAt;
using replaytest::CirclePath;
using replaytest::kTick;
using testsupport::Capture;

constexpr int32_t kPlayerCar = 0;
constexpr int32_t kComputerType = 5;
constexpr int kCars = 3;
// Cars that only fill the buffers: each weaves across its lane seven times a second.
constexpr int kBusyCars = kCarCount - kCars - 1;

CarUpdateData WeavingCar(int32_t car, float t) {
  constexpr float kWeave = 2.0f * 3.14159265f * 7.0f;
  CarUpdateData r =
      CarAt(car, -500.0f + 20.0f * car + 0.5f * std::sin(kWeave * t), 0.0f, -1000.0f + 30.0f * t, 0.0f, 30.0f);
  r.mVelocity[0] = 0.5f * kWeave * std::cos(kWeave * t);
  return r;
}

// The three cars: the player round a wide circle, a computer car round a tighter one the other
// way, another down a straight, speeding up.
CarUpdateData CarOnPath(int32_t car, float t) {
  if (car == 0) return CirclePath{}.At(car, t);
  if (car == 1) return CirclePath{40.0f, -30.0f, 80.0f, -35.0f, 1.0f}.At(car, t);
  const float v = 15.0f + 0.5f * t;
  return CarAt(car, 300.0f, 0.0f, -1200.0f + 15.0f * t + 0.25f * t * t, 0.0f, v);
}

Vec4 Forward(const float q[4]) {
  return V4(2 * (q[0] * q[2] + q[3] * q[1]), 2 * (q[1] * q[2] - q[3] * q[0]), 1 - 2 * (q[0] * q[0] + q[1] * q[1]));
}

bool FlatGround(const Vec4& p, ReplayGround* out) {
  out->mPoint = V4(p.x, 0.0f, p.z);
  out->mNormal = V4(0.0f, 1.0f, 0.0f);
  out->mSurface = 0;
  return true;
}

// The records the replay sends in one tick.
class PlayedCars : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override { mTick.push_back(*static_cast<const CarUpdateData*>(record)); }
  std::vector<CarUpdateData> mTick;
};

class ReplayManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gpDataLog->Reset();
    gpDataLog->Register("PlayerCount", &mPlayers, DataLogType::UInt8);
    gpDataLog->Register("SessionType", &mSessionType, DataLogType::Int32);
    gReplayShared = ReplayShared{};
    gReplayLinks = ReplayLinks{};
    gReplayWorldQueries = ReplayWorldQueries{};
    gReplayWorldQueries.mGroundUnder = FlatGround;
    mM = std::make_unique<ReplayManager>();
    mM->Init();
    for (int car = 0; car < kCars; ++car) {
      CarValueRecord type{car, car == kPlayerCar ? 1 : kComputerType};
      SendRecord(GAME_STATE_CAR_TYPE, type);
    }
    gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
    gpMessageChains->ChainHandler(CAR_UPDATED, &mPlayed);
  }
  void TearDown() override {
    gpMessageChains->UnchainHandler(CAR_UPDATED, &mPlayed);
    mM->Clean();
    gReplayWorldQueries = ReplayWorldQueries{};
    gReplayLinks = ReplayLinks{};
    gpDataLog->Reset();
  }

  // The session clock of a tick: 10 ms past the tick's start, so each tick lands in a frame of
  // its own numbered as the tick.
  static int32_t Milliseconds(int tick) { return tick * 1000 / 24 + 10; }
  float Path() const { return static_cast<float>(mTick) * kTick; }

  // One game tick: the clock, the live cars (while the race runs), the manager.
  void Tick() {
    ++mTick;
    int32_t ms = Milliseconds(mTick);
    ClockSinceResetRecord sent{ms};
    SendRecord(CLOCK_SINCE_REINIT, sent);
    mPlayed.mTick.clear();
    if (CurrentReplayMode() == ReplayMode::kRecording || CurrentReplayMode() == ReplayMode::kIdle) {
      for (int car = 0; car < kCars; ++car) {
        if (mOut[car]) continue;
        CarUpdateData r = CarOnPath(car, Path());
        gpMessageChains->ExecuteChain(CAR_UPDATED, &r);
      }
      for (int car = kCars; car < kCars + mBusy; ++car) {
        CarUpdateData r = WeavingCar(car, Path());
        gpMessageChains->ExecuteChain(CAR_UPDATED, &r);
      }
      mPlayed.mTick.clear();
    }
    mM->Update();
  }
  void Run(int ticks) {
    for (int i = 0; i < ticks; ++i) Tick();
  }
  void RecordFor(float seconds) { Run(static_cast<int>(seconds * 24.0f)); }
  // The race gets the weaving cars that fill the buffers.
  void AddWeavingCars() {
    mBusy = kBusyCars;
    for (int car = kCars; car < kCars + kBusyCars; ++car) {
      CarValueRecord type{car, kComputerType};
      SendRecord(GAME_STATE_CAR_TYPE, type);
    }
  }
  // A tick whose recording step keys every channel, as a replay's start does: a channel whose
  // motion needs no key would otherwise hold its last key to the end.
  void KeyThePresent() {
    mM->mLastForcedKeyTime = -kReplayForcedKeyInterval;
    Tick();
  }

  // The player's instant replay request: the pause is enabled and the replay key pressed.
  void RequestInstantReplay() {
    gpMessageChains->ExecuteChain(GAME_PAUSE_ENABLE, nullptr);
    LocalInputRecord in{};
    in.mPlayer = 0;
    in.mMenuPress31 = 1;
    gpMessageChains->ExecuteChain(LOCAL_INPUT_DATA_UPDATED, &in);
  }
  static void Select(int32_t selection) {
    ReplayControlRecord r{selection};
    SendRecord(REPLAY_CONTROL_SELECT_UPDATED, r);
  }

  // The played records of the tick match the cars' paths at the play time.
  void ExpectPlayedOnPaths(float playTime) {
    for (const CarUpdateData& r : mPlayed.mTick) {
      if (r.mCarIndex >= kCars) continue;
      const CarUpdateData live = CarOnPath(r.mCarIndex, playTime);
      const Vec4 p = V4(r.mPosition[0], r.mPosition[1], r.mPosition[2]);
      const Vec4 q = V4(live.mPosition[0], live.mPosition[1], live.mPosition[2]);
      const Vec4 along = Normalised(V4(live.mVelocity[0], 0.0f, live.mVelocity[2]));
      const Vec4 e = p - q;
      const float alongError = Dot(e, along);
      const Vec4 across = e - along * alongError;
      EXPECT_LT(std::fabs(alongError), 0.6f) << "car " << r.mCarIndex << " at " << playTime;
      EXPECT_LT(Length(across), 0.2f) << "car " << r.mCarIndex << " at " << playTime;
      EXPECT_NEAR(Length(V4(r.mVelocity[0], r.mVelocity[1], r.mVelocity[2])),
                  Length(V4(live.mVelocity[0], live.mVelocity[1], live.mVelocity[2])), 0.5f);
      EXPECT_GT(Dot(Forward(r.mOrientation), Forward(live.mOrientation)), std::cos(0.05f))
          << "car " << r.mCarIndex << " at " << playTime;
    }
  }

  uint8_t mPlayers = 1;
  int32_t mSessionType = 5;
  std::unique_ptr<ReplayManager> mM;
  PlayedCars mPlayed;
  int mTick = 0;
  bool mOut[kCars] = {};
  int mBusy = 0;  // weaving cars sent besides the three
};

TEST_F(ReplayManagerTest, RecordingStartsWithTheSessionAndKeysEveryCar) {
  EXPECT_EQ(CurrentReplayMode(), ReplayMode::kRecording);
  RecordFor(5.0f);
  EXPECT_EQ(mM->mBufferA.Validate(), 1);
  EXPECT_EQ(mM->mBufferB.Validate(), 1);
  EXPECT_NEAR(mM->mRecordingTime, Milliseconds(mTick) * 0.001f, 1e-5f);
  for (int car = 0; car < kCars; ++car) EXPECT_GT(mM->mChannelsA[car].mPosition.mKeyCount, 0) << car;
  // A car the race never updated has no keys.
  EXPECT_EQ(mM->mChannelsA[kCars].mPosition.mKeyCount, 0);
}

TEST_F(ReplayManagerTest, AnInstantReplayPlaysTheLastThirtySecondsAlongThePathsDriven) {
  Capture<int32_t> states(REPLAY_STATE_CHANGE);
  Capture<int32_t> selects(REPLAY_CONTROL_SELECT_UPDATED);
  Capture<int32_t> highlights(REPLAY_CONTROL_HIGHLIGHT_UPDATED);
  Capture<std::array<float, 3>> raceTimes(RACE_TIME_UPDATED);
  RecordFor(40.0f);
  RequestInstantReplay();
  Tick();
  ASSERT_EQ(CurrentReplayMode(), ReplayMode::kPlay);
  ASSERT_EQ(states.mRecords.size(), 1u);
  EXPECT_EQ(states.mRecords[0], kReplayStatePlaying);
  EXPECT_EQ(selects.mRecords.at(0), 4);
  EXPECT_EQ(highlights.mRecords.at(0), 3);
  EXPECT_NEAR(mM->mPlayTime, mM->mRecordingTime - 30.0f, 1e-4f);
  // Thirty seconds of play, every car sent each tick, on its path.
  for (int i = 0; i < 30 * 24 - 2; ++i) {
    Tick();
    ASSERT_EQ(CurrentReplayMode(), ReplayMode::kPlay) << i;
    ASSERT_EQ(mPlayed.mTick.size(), static_cast<size_t>(kCars));
    ExpectPlayedOnPaths(mM->mPlayTime);
    const std::array<float, 3>& t = raceTimes.mRecords.back();
    EXPECT_EQ(t[0], mM->mPlayTime);
    EXPECT_NEAR(t[2], kTick, 1e-6f);
    EXPECT_NEAR(t[1], 24.0f, 1e-3f);
  }
}

TEST_F(ReplayManagerTest, AnInstantReplayOfAShortRecordingStartsAtTheOldestFrame) {
  RecordFor(10.0f);
  RequestInstantReplay();
  Tick();
  ASSERT_EQ(CurrentReplayMode(), ReplayMode::kPlay);
  EXPECT_EQ(mM->mPlayTime, ReplayManager::OldestTime(mM->mBufferA));
  EXPECT_LT(mM->mPlayTime, 0.05f);
}

// Once buffer A is full its oldest frames are dropped, and with them the key before the oldest
// frame of a car whose motion needs few keys. The replay starts when every car is keyed.
TEST_F(ReplayManagerTest, AnInstantReplayOfAFullBufferStartsOnceEveryCarIsKeyed) {
  AddWeavingCars();
  RecordFor(60.0f);
  const float oldest = ReplayManager::OldestTime(mM->mBufferA);
  ASSERT_GT(mM->mRecordingTime - 30.0f, oldest) << "buffer A holds less than the 30 s replayed";
  ASSERT_GT(mM->mRecordingTime - oldest, 1.0f);
  RequestInstantReplay();
  Tick();
  ASSERT_EQ(CurrentReplayMode(), ReplayMode::kPlay);
  const float start = mM->mPlayTime;
  EXPECT_GE(start, std::max(oldest, mM->mRecordingTime - 30.0f));
  EXPECT_LT(start, mM->mRecordingTime);
  mM->mBufferA.BuildIndex(start);
  for (int car = 0; car < kCars + kBusyCars; ++car) {
    const ReplayIndexEntry& e = mM->mBufferA.IndexAtOrBefore(0, static_cast<uint8_t>(car));
    ASSERT_NE(e.mRecord, 0u) << car;
    EXPECT_LE(mM->mBufferA.FrameTime(e.mFrame), start) << car;
  }
  // From its first tick the replay shows every car where it was.
  for (int i = 0; i < 48; ++i) {
    Tick();
    ASSERT_EQ(mPlayed.mTick.size(), static_cast<size_t>(kCars + kBusyCars));
    ExpectPlayedOnPaths(mM->mPlayTime);
  }
}

TEST_F(ReplayManagerTest, TheInstantReplayIsRefusedUntilTheRecordingHasRunASecond) {
  Run(12);
  RequestInstantReplay();
  Tick();
  EXPECT_EQ(CurrentReplayMode(), ReplayMode::kRecording);
  // A request without the pause enabled, or during a fade, is not taken either.
  RecordFor(3.0f);
  LocalInputRecord in{};
  in.mMenuPress31 = 1;
  gpMessageChains->ExecuteChain(LOCAL_INPUT_DATA_UPDATED, &in);
  Tick();
  EXPECT_EQ(CurrentReplayMode(), ReplayMode::kRecording);
  RequestInstantReplay();
  gpMessageChains->ExecuteChain(FADE_GENERATED, nullptr);
  Tick();
  EXPECT_EQ(CurrentReplayMode(), ReplayMode::kRecording);
  RequestInstantReplay();
  Tick();
  EXPECT_EQ(CurrentReplayMode(), ReplayMode::kPlay);
}

TEST_F(ReplayManagerTest, RequestsInSplitScreenPlayAreIgnored) {
  gReplayShared.mPlayerCount = 2;
  RecordFor(10.0f);
  RequestInstantReplay();
  Tick();
  EXPECT_EQ(CurrentReplayMode(), ReplayMode::kRecording);
  EXPECT_EQ(gReplayShared.mInstantRequest, kReplayRequestNone);
}

TEST_F(ReplayManagerTest, ACarJoiningTheRaceRestartsBothRecordingsAndDisarmsTheNextRequest) {
  RecordFor(15.0f);
  CarTypeTransitionRecord join{kCars, -1, 1, kTransitionLeftPitLane};
  SendRecord(CAR_TYPE_TRANSITION, join);
  Tick();
  const float now = Milliseconds(mTick) * 0.001f;
  EXPECT_EQ(mM->mCarTypes[kCars], 1);
  EXPECT_EQ(mM->mRestartTime, now);
  EXPECT_NEAR(ReplayManager::OldestTime(mM->mBufferA), now, kTick);
  EXPECT_NEAR(ReplayManager::OldestTime(mM->mBufferB), now, kTick);
  RecordFor(5.0f);
  RequestInstantReplay();  // the first request after the join only arms the replay again
  Tick();
  EXPECT_EQ(CurrentReplayMode(), ReplayMode::kRecording);
  RequestInstantReplay();
  Tick();
  EXPECT_EQ(CurrentReplayMode(), ReplayMode::kPlay);
  EXPECT_GE(mM->mPlayTime, now - kTick);
  // A car leaving (1 -> -1) keeps being replayed as type -1; an index past the cars is ignored.
  CarTypeTransitionRecord leave{1, 1, -1, kTransitionEnteredPitLane}, bad{kCarCount, -1, 1, kTransitionLeftPitLane};
  SendRecord(CAR_TYPE_TRANSITION, bad);
  SendRecord(CAR_TYPE_TRANSITION, leave);
  Tick();
  EXPECT_EQ(mM->mCarTypes[1], -1);
}

// The play time moves per tick by the mode's step; the step modes move only on a step selection.
TEST_F(ReplayManagerTest, EachSelectionPlaysAtItsSpeed) {
  RecordFor(40.0f);
  RequestInstantReplay();
  Tick();
  RecordFor(0.0f);
  Run(10 * 24);  // well inside the 30 s replayed
  struct Case {
    int32_t mSelection;
    ReplayMode mMode;
    bool mRepeatSelection;  // the step modes move when the selection comes again
    float mStep;            // ticks per tick
  };
  const Case cases[] = {
      {4, ReplayMode::kPlay, false, 1.0f},        {5, ReplayMode::kPlayDouble, false, 2.0f},
      {2, ReplayMode::kReverse, false, -1.0f},    {1, ReplayMode::kReverseDouble, false, -2.0f},
      {0, ReplayMode::kStepBack, false, 0.0f},    {0, ReplayMode::kStepBack, true, -1.0f},
      {8, ReplayMode::kStepBack, true, -0.25f},   {6, ReplayMode::kStepForward, false, 0.0f},
      {6, ReplayMode::kStepForward, true, 1.0f},  {9, ReplayMode::kStepForward, true, 0.25f},
      {7, ReplayMode::kStepForward, false, 0.0f}, {12, ReplayMode::kStepForward, false, 0.0f},
  };
  for (const Case& c : cases) {
    Select(c.mSelection);
    Tick();  // the selection is applied at the end of this tick
    ASSERT_EQ(CurrentReplayMode(), c.mMode) << c.mSelection;
    for (int i = 0; i < 3; ++i) {
      const float before = mM->mPlayTime;
      if (c.mRepeatSelection) Select(c.mSelection);
      Tick();
      EXPECT_NEAR(mM->mPlayTime - before, c.mStep * kTick, 1e-4f) << c.mSelection;
      EXPECT_EQ(mPlayed.mTick.size(), static_cast<size_t>(kCars));
      ExpectPlayedOnPaths(mM->mPlayTime);
    }
  }
}

TEST_F(ReplayManagerTest, RewindingPastTheOldestFrameClampsThereAndPauses) {
  Capture<int32_t> selects(REPLAY_CONTROL_SELECT_UPDATED);
  Capture<int32_t> highlights(REPLAY_CONTROL_HIGHLIGHT_UPDATED);
  Capture<std::array<float, 2>> times(REPLAY_CURRENT_TIME);
  RecordFor(3.0f);
  RequestInstantReplay();
  Tick();
  Run(24);
  Select(1);
  gReplayShared.mOldControls = 1;  // a pause that holds still
  Run(20);
  EXPECT_EQ(CurrentReplayMode(), ReplayMode::kPause);
  EXPECT_EQ(mM->mPlayTime, ReplayManager::OldestTime(mM->mBufferA));
  EXPECT_EQ(selects.mRecords.back(), 3);
  EXPECT_EQ(highlights.mRecords.back(), 3);
  EXPECT_EQ(times.mRecords.back()[0], mM->mPlayTime);
  // Paused with the old controls: the cars are held and still sent.
  Run(5);
  EXPECT_EQ(CurrentReplayMode(), ReplayMode::kPause);
  EXPECT_EQ(mM->mPlayTime, ReplayManager::OldestTime(mM->mBufferA));
  EXPECT_EQ(mPlayed.mTick.size(), static_cast<size_t>(kCars));
  // Selection 3 while paused leaves the replay.
  Capture<int32_t> states(REPLAY_STATE_CHANGE);
  Select(3);
  Tick();
  EXPECT_EQ(CurrentReplayMode(), ReplayMode::kRecording);
  EXPECT_EQ(states.mRecords.back(), kReplayStateRecording);
}

TEST_F(ReplayManagerTest, PlayingPastTheRecordingClampsThereAndTheNewControlsLoopToTheStart) {
  Capture<int32_t> states(REPLAY_STATE_CHANGE);
  RecordFor(6.0f);
  RequestInstantReplay();
  Tick();
  const float start = mM->mPlayTime;
  Select(5);
  float last = start;
  int ticks = 0;
  while (CurrentReplayMode() != ReplayMode::kPause && ticks++ < 24 * 10) {
    last = mM->mPlayTime;
    Tick();
  }
  ASSERT_EQ(CurrentReplayMode(), ReplayMode::kPause);
  EXPECT_EQ(mM->mPlayTime, mM->mRecordingTime);
  EXPECT_LE(last, mM->mRecordingTime);
  // The pause step of the new controls goes back to the start and plays on.
  Tick();
  EXPECT_EQ(mM->mPlayTime, start);
  EXPECT_EQ(CurrentReplayMode(), ReplayMode::kPlay);
  EXPECT_EQ(states.mRecords.back(), kReplayStatePlaying);
  // Leaving: the exit request (as the controls and the penalty referee make it) in the pause step.
  gReplayShared.mMode = static_cast<int32_t>(ReplayMode::kPause);
  gReplayShared.mExitRequested = 1;
  mM->PauseStep();
  EXPECT_EQ(CurrentReplayMode(), ReplayMode::kRecording);
  EXPECT_EQ(states.mRecords.back(), kReplayStateRecording);
  EXPECT_EQ(gReplayShared.mExitRequested, 0);
  // Recording resumes where the race is.
  const float before = mM->mRecordingTime;
  Run(24);
  EXPECT_GT(mM->mRecordingTime, before + 0.9f);
  EXPECT_EQ(mM->mBufferA.Validate(), 1);
}

TEST_F(ReplayManagerTest, ACarThatLeftTheRaceIsNotSentPastItsOutTime) {
  RecordFor(20.0f);
  CarNumberRecord out{2};
  SendRecord(CAR_OUT_OF_RACE, out);
  mOut[2] = true;
  const float outTime = Milliseconds(mTick + 1) * 0.001f;
  RecordFor(10.0f);
  RequestInstantReplay();
  Tick();
  EXPECT_EQ(mM->mOutTimes[2], outTime);
  int before = 0, after = 0;
  while (mM->mPlayTime < mM->mRecordingTime - 0.5f) {
    Tick();
    bool sent = false;
    for (const CarUpdateData& r : mPlayed.mTick) sent |= r.mCarIndex == 2;
    if (mM->mPlayTime < outTime) before += sent ? 1 : -1000;
    if (mM->mPlayTime > outTime) after += sent ? 1000 : 1;
  }
  EXPECT_GT(before, 0);
  EXPECT_GT(after, 0);
}

TEST_F(ReplayManagerTest, AfterThePlayersFinishRecordingStopsUntilTheSessionReplayPlaysBufferB) {
  int32_t sessionRequest = 0;
  gReplayLinks.mpSessionReplayRequest = &sessionRequest;
  gReplayLinks.mIsPlayerCar = [](int32_t car) { return car == kPlayerCar; };
  Capture<int32_t> states(REPLAY_STATE_CHANGE);
  RecordFor(50.0f);
  ScopedDebugCapture debug;
  CarValueRecord finished{1, 1};  // a computer car's finish changes nothing
  SendRecord(CAR_FINISHED_RACE, finished);
  Tick();
  EXPECT_EQ(CurrentReplayMode(), ReplayMode::kRecording);
  finished = CarValueRecord{kPlayerCar, 2};
  SendRecord(CAR_FINISHED_RACE, finished);
  Tick();
  EXPECT_EQ(CurrentReplayMode(), ReplayMode::kIdle);
  EXPECT_EQ(states.mRecords.back(), kReplayStateOff);
  EXPECT_NE(debug.Text().find("Stopping Replay Recording ...\n"), std::string::npos);
  const float recorded = mM->mRecordingTime;
  Run(24);
  EXPECT_EQ(mM->mRecordingTime, recorded);
  sessionRequest = 1;
  Run(2);
  EXPECT_EQ(sessionRequest, 0);
  ASSERT_EQ(CurrentReplayMode(), ReplayMode::kPlay);
  EXPECT_EQ(states.mRecords.back(), kReplayStatePlaying);
  EXPECT_EQ(mM->mWholeSession, 1);
  EXPECT_LT(mM->mPlayTime, 2.0f * kTick);
  // The whole session plays, from its start.
  for (int i = 0; i < 24 * 45; ++i) {
    Tick();
    ASSERT_EQ(CurrentReplayMode(), ReplayMode::kPlay) << i;
    ExpectPlayedOnPaths(mM->mPlayTime);
  }
}

TEST_F(ReplayManagerTest, FullKeyFramesAreForcedAtTheStartOfBufferBAndEveryTwentySeconds) {
  std::set<float> forced;
  for (int i = 0; i < 24 * 45; ++i) {
    Tick();
    forced.insert(mM->mLastForcedKeyTime);
  }
  std::vector<float> times(forced.begin(), forced.end());
  ASSERT_EQ(times.size(), 5u);
  EXPECT_EQ(times[0], 0.0f);
  EXPECT_LT(times[2], 0.1f);
  EXPECT_NEAR(times[3] - times[2], 20.0f, kTick + 1e-3f);
  EXPECT_NEAR(times[4] - times[3], 20.0f, kTick + 1e-3f);
}

TEST_F(ReplayManagerTest, ASeekFindsTheCarsWhereTheyWereAtThatTime) {
  RecordFor(25.0f);
  KeyThePresent();
  for (const float t : {3.0f, 17.5f, 9.25f, 0.5f, 22.0f}) {
    mM->mPlayTime = t;
    mM->Seek(t);
    mM->PlayStep(0.0f);
    for (int car = 0; car < kCars; ++car) {
      const CarUpdateData live = CarOnPath(car, t);
      const Vec4 p = mM->mStates[car].mTransform.r[3];
      EXPECT_NEAR(p.x, live.mPosition[0], 0.5f) << car << " at " << t;
      EXPECT_NEAR(p.z, live.mPosition[2], 0.5f) << car << " at " << t;
      EXPECT_NEAR(p.y, 0.0f, 0.05f);
    }
  }
}

TEST_F(ReplayManagerTest, ASnapshotOfTheSessionBufferLoadsAndPlaysFromItsStart) {
  RecordFor(12.0f);
  KeyThePresent();
  ASSERT_EQ(mM->mBufferB.Oldest(), 0u);
  const uint32_t length = mM->mBufferB.Cursor();
  const std::vector<uint8_t> snapshot = ReplaySnapshotOf(mM->mBufferB, mM->mRecordingTime, mM->mCarTypes);
  ASSERT_EQ(snapshot.size(), sizeof(ReplaySnapshotHeader) + length);
  ReplaySnapshotHeader h;
  std::memcpy(&h, snapshot.data(), sizeof h);
  EXPECT_STREQ(h.mTag, "REPLAY_DATA_V00");

  ScopedDebugCapture debug;
  ReplayResetChecks();
  ASSERT_TRUE(mM->LoadFromMemory(snapshot.data(), static_cast<uint32_t>(snapshot.size())));
  EXPECT_NE(debug.Text().find("** Loading Replay data from memory Loc 0x"), std::string::npos);
  EXPECT_EQ(gReplayCheck.mFailures, 0);
  EXPECT_EQ(mM->mBufferB.Oldest(), 0u);
  EXPECT_EQ(mM->mBufferB.Cursor(), length);
  EXPECT_EQ(mM->mBufferB.StartTime(), 0.0f);
  EXPECT_EQ(mM->mRecordingTime, h.mRecordingTime);
  EXPECT_EQ(mM->mCarTypes[kPlayerCar], 1);
  Capture<int32_t> states(REPLAY_STATE_CHANGE);
  Capture<int32_t> highlights(REPLAY_CONTROL_HIGHLIGHT_UPDATED);
  mM->StartPlayback();
  EXPECT_EQ(states.mRecords.at(0), kReplayStatePlaying);
  EXPECT_EQ(highlights.mRecords.at(0), 4);
  EXPECT_EQ(CurrentReplayMode(), ReplayMode::kPlay);
  EXPECT_EQ(mM->mPlayTime, 0.0f);
  for (int i = 0; i < 24 * 11; ++i) {
    Tick();
    ASSERT_EQ(mPlayed.mTick.size(), static_cast<size_t>(kCars));
    ExpectPlayedOnPaths(mM->mPlayTime);
  }
}

TEST_F(ReplayManagerTest, OnlyABufferHeldFromOffsetZeroMakesASnapshot) {
  AddWeavingCars();
  RecordFor(45.0f);
  ASSERT_FALSE(ReplaySnapshotOf(mM->mBufferB, mM->mRecordingTime, mM->mCarTypes).empty());
  ASSERT_GT(ReplayManager::OldestTime(mM->mBufferA), 0.0f);
  EXPECT_TRUE(ReplaySnapshotOf(mM->mBufferA, mM->mRecordingTime, mM->mCarTypes).empty());
}

TEST_F(ReplayManagerTest, ASnapshotThatDoesNotHoldItsFramesIsRefused) {
  RecordFor(2.0f);
  ReplaySnapshotHeader h{};
  std::vector<uint8_t> bytes(sizeof h + 64, 0);
  ScopedDebugCapture debug;
  EXPECT_FALSE(mM->LoadFromMemory(bytes.data(), sizeof h - 1));
  EXPECT_FALSE(mM->LoadFromMemory(nullptr, 0));
  h.mLength = 65;
  std::memcpy(bytes.data(), &h, sizeof h);
  EXPECT_FALSE(mM->LoadFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size())));
  h.mLength = kReplayBufferBSize + 1;
  std::vector<uint8_t> big(sizeof h + h.mLength, 0);
  std::memcpy(big.data(), &h, sizeof h);
  EXPECT_FALSE(mM->LoadFromMemory(big.data(), static_cast<uint32_t>(big.size())));
  EXPECT_NE(debug.Text().find("Replay snapshot refused"), std::string::npos);
  // Frames whose links disagree are reported and not played.
  std::vector<uint8_t> bad(sizeof h + 20, 0);
  h.mLength = 20;
  std::memcpy(bad.data(), &h, sizeof h);
  const uint8_t frames[20] = {0, 0, 0, 0, 2, 0, 9, 0, 1, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(bad.data() + sizeof h, frames, sizeof frames);
  ReplayResetChecks();
  EXPECT_FALSE(mM->LoadFromMemory(bad.data(), static_cast<uint32_t>(bad.size())));
  EXPECT_GT(gReplayCheck.mFailures, 0);
  EXPECT_NE(std::string(gReplayCheck.mText).find("Replay Data Invalid"), std::string::npos);
  EXPECT_EQ(mM->mBufferB.Cursor(), kReplayFrameHeaderSize);
  EXPECT_EQ(mM->mBufferB.Validate(), 1);
  mM->StartPlayback();
  Run(5);
  EXPECT_TRUE(mPlayed.mTick.empty());  // no car is replayed from an empty buffer
}

TEST_F(ReplayManagerTest, RestartRecordingEmptiesTheBuffersAndRecordsAgain) {
  RecordFor(5.0f);
  Capture<int32_t> states(REPLAY_STATE_CHANGE);
  mM->RestartRecording();
  EXPECT_EQ(states.mRecords.at(0), kReplayStateRecording);
  EXPECT_EQ(CurrentReplayMode(), ReplayMode::kRecording);
  EXPECT_EQ(mM->mBufferA.Cursor(), kReplayFrameHeaderSize);
  EXPECT_EQ(mM->mCarTypes[kPlayerCar], 0);  // the race sends the car types again
}

}  // namespace
