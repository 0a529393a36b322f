// The replay in the demo race, through the program's own main loop and module wiring: the replay
// manager of the game records the race as it runs; at the end of the run an instant replay is
// started and played to its end, and every car record it publishes is compared with the records
// the physics published at that time of the race. In a second run the player's car takes the flag
// and the race asks for the end-of-session replay, which plays the whole session with its controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "bridge/car_update_data.h"
#include "commentary/commentary_world.h"
#include "core/game_limits.h"
#include "core/message_kernel.h"
#include "core/vector4.h"
#include "game/game.h"
#include "game/sessions/race.h"
#include "game/settings_access.h"
#include "render/osd/info_panel.h"
#include "replay/replay_manager.h"
#include "tests/support/demo_race.h"

namespace {

constexpr s64 kFrames = 2400;  // about forty seconds of racing after the start
constexpr u32 kSeed = 1201;

struct Live {
  float mTime;  // the recording time the replay stored it at
  Vec4 mPosition;
  Vec4 mForward;
  float mSpeed;
  float mSlowest, mFastest;  // the speeds of the ticks around (the physics' speed has one-tick dips)
};

Vec4 Forward(const f32 q[4]) {
  return V4(2 * (q[0] * q[2] + q[3] * q[1]), 2 * (q[1] * q[2] - q[3] * q[0]), 1 - 2 * (q[0] * q[0] + q[1] * q[1]));
}
Vec4 PositionOf(const CarUpdateData& r) { return V4(r.mPosition[0], r.mPosition[1], r.mPosition[2]); }

// The records of the race (while the replay records) and of the replay.
class Recorder : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    const auto& r = *static_cast<const CarUpdateData*>(record);
    if (r.mCarIndex < 0 || r.mCarIndex >= kCarCount || !gpReplayManager) return;
    if (mPlaying) {
      mPlayed.push_back({gpReplayManager->mPlayTime, r});
      return;
    }
    if (CurrentReplayMode() != ReplayMode::kRecording) return;
    // The records of a tick are stored at the next recording step, at the session time then.
    // Until it has run, they wait as the tick's batch.
    if (gpReplayManager->mRecordingTime != mBatchTime) Flush();
    mBatch[r.mCarIndex] = r;
  }
  // The waiting batch was stored at the recording time now held.
  void Flush() {
    for (auto& [car, r] : mBatch)
      mLive[car].push_back({gpReplayManager->mRecordingTime, PositionOf(r), Forward(r.mOrientation),
                            Length(V4(r.mVelocity[0], r.mVelocity[1], r.mVelocity[2])), 0.0f, 0.0f});
    mBatch.clear();
    mBatchTime = gpReplayManager->mRecordingTime;
  }
  struct Played {
    float mPlayTime;
    CarUpdateData mRecord;
  };
  bool mPlaying = false;
  float mBatchTime = -1.0f;
  std::map<int, CarUpdateData> mBatch;
  std::vector<Live> mLive[kCarCount];
  std::vector<Played> mPlayed;
  int mReplayTicks = 0;
  float mStart = 0.0f, mEnd = 0.0f;
  int mStartMode = 0;
  int mCameraPlaying = 0;                                 // the camera manager's replay flag once the replay started
  bool mGameReplaying = false;                            // and the game module's
  int32_t mCommentaryMode = 0;                            // the replay mode the commentary director reads
  float mFrameStart = 0.0f, mFramePeriod = 1.0f / 24.0f;  // buffer A's frame times
};

Recorder gRecorder;

// At the end of the run: the last tick's records are sent again (as the physics sends them before
// the replay's step), the player asks for the instant replay, and it plays to its end.
void PlayTheReplay() {
  ReplayManager* m = gpReplayManager;
  if (!m || CurrentReplayMode() != ReplayMode::kRecording) return;
  const std::map<int, CarUpdateData> last = gRecorder.mBatch;
  gRecorder.Flush();
  for (auto [car, r] : last) gpMessageChains->ExecuteChain(CAR_UPDATED, &r);
  gRecorder.mBatch.clear();
  gReplayShared.mInstantRequest = kReplayRequestPlayer;
  gReplayShared.mRequestingPlayer = 0;
  m->mPauseEnabled = 1;
  const int32_t car = gReplayShared.mPlayerCars[0];
  if (car >= 0 && car < kCarCount && m->mCarTypes[car] <= 0) m->mCarTypes[car] = 1;
  gRecorder.mPlaying = true;
  m->Update();
  gRecorder.mStartMode = gReplayShared.mMode;
  if (const Game* g = PeekGame()) {
    gRecorder.mCameraPlaying = g->mpCameraManager->mReplayState.mPlaying;
    gRecorder.mGameReplaying = g->Replaying();
  }
  gRecorder.mCommentaryMode = GameUpdateCommentary::World::ReplayMode();
  gRecorder.mStart = m->mPlayTime;
  gRecorder.mEnd = m->mRecordingTime;
  gRecorder.mFrameStart = m->mBufferA.StartTime();
  gRecorder.mFramePeriod = m->mBufferA.TickPeriod();
  while (CurrentReplayMode() == ReplayMode::kPlay && gRecorder.mReplayTicks < 24 * 40) {
    m->Update();
    ++gRecorder.mReplayTicks;
  }
}

// The live records of a car around a play time, interpolated between the ticks' frame times.
// The frame a tick's records were stored in is numbered by the whole ticks since the buffer's
// start, truncated.
bool LiveAt(const std::vector<Live>& live, float t, Live* out) {
  const float start = gRecorder.mFrameStart, period = gRecorder.mFramePeriod;
  auto frameTime = [&](const Live& l) {
    return start + static_cast<float>(static_cast<uint32_t>((l.mTime - start) * (1.0f / period))) * period;
  };
  for (size_t i = 0; i + 1 < live.size(); ++i) {
    const float a = frameTime(live[i]), c = frameTime(live[i + 1]);
    if (!(a <= t && t <= c) || c - a < 0.5f * period || c - a > 1.5f * period) continue;
    const float f = (t - a) / (c - a);
    out->mPosition = live[i].mPosition * (1.0f - f) + live[i + 1].mPosition * f;
    out->mForward = Normalised(live[i].mForward * (1.0f - f) + live[i + 1].mForward * f);
    out->mSpeed = live[i].mSpeed * (1.0f - f) + live[i + 1].mSpeed * f;
    out->mSlowest = out->mFastest = out->mSpeed;
    for (size_t j = i > 0 ? i - 1 : 0; j < std::min(live.size(), i + 3); ++j) {
      out->mSlowest = std::min(out->mSlowest, live[j].mSpeed);
      out->mFastest = std::max(out->mFastest, live[j].mSpeed);
    }
    return true;
  }
  return false;
}

TEST(ReplayRun, AnInstantReplayOfTheDemoRacePlaysTheRecordedCarsBack) {
  gpMessageChains->ChainHandler(CAR_UPDATED, &gRecorder);
  const bool ran = testsupport::RunDemoRace(kFrames, kSeed, PlayTheReplay);
  gpMessageChains->UnchainHandler(CAR_UPDATED, &gRecorder);
  if (IsSkipped()) return;
  ASSERT_TRUE(ran);

  ASSERT_EQ(gRecorder.mStartMode, static_cast<int32_t>(ReplayMode::kPlay)) << "the instant replay starts";
  // The modules that follow the replay state have it.
  EXPECT_EQ(gRecorder.mCameraPlaying, 1);
  EXPECT_TRUE(gRecorder.mGameReplaying);
  EXPECT_EQ(gRecorder.mCommentaryMode, static_cast<int32_t>(ReplayMode::kPlay));
  EXPECT_GT(gRecorder.mEnd - gRecorder.mStart, 10.0f) << "buffer A holds a good stretch of the race";
  EXPECT_LE(gRecorder.mEnd - gRecorder.mStart, 30.0f + 1e-3f);
  EXPECT_GT(gRecorder.mReplayTicks, 200);
  ASSERT_FALSE(gRecorder.mPlayed.empty());
  int compared = 0, moving = 0;
  float alongSum = 0.0f, acrossSum = 0.0f, speedSum = 0.0f;
  int offSpeed = 0, offHeading = 0;
  for (const Recorder::Played& p : gRecorder.mPlayed) {
    const CarUpdateData& r = p.mRecord;
    Live live;
    if (!LiveAt(gRecorder.mLive[r.mCarIndex], p.mPlayTime, &live)) continue;
    ++compared;
    const Vec4 e = PositionOf(r) - live.mPosition;
    const float alongError = Dot(e, live.mForward);
    const Vec4 across = e - live.mForward * alongError;
    const float acrossError = Length(V4(across.x, 0.0f, across.z));
    alongSum += std::fabs(alongError);
    acrossSum += acrossError;
    // The position keys are tested against the samples at the quarter points of a history whose
    // stride doubles, within 0.1 m across and 0.5 m along the way; between those samples the curve
    // strays further, and its steps are sixteenths of a metre.
    ASSERT_LT(acrossError, 0.4f) << "car " << r.mCarIndex << " at " << p.mPlayTime;
    ASSERT_LT(std::fabs(alongError), 2.0f) << "car " << r.mCarIndex << " at " << p.mPlayTime;
    ASSERT_LT(std::fabs(across.y), 0.15f) << "car " << r.mCarIndex << " at " << p.mPlayTime;
    const float speed = Length(V4(r.mVelocity[0], r.mVelocity[1], r.mVelocity[2]));
    // The velocity is the derivative of the position curve and is not tested on its own: it
    // follows the race on the whole, not tick by tick (the physics' speed has one-tick dips, and
    // a collision's jolts between two keys are smoothed over).
    const float speedError = std::fabs(speed - live.mSpeed) / std::max(live.mSpeed, 5.0f);
    if (speed < 0.9f * live.mSlowest - 0.5f || speed > 1.1f * live.mFastest + 0.5f) ++offSpeed;
    speedSum += speedError;
    if (live.mSpeed > 5.0f) {
      ++moving;
      // A moving car is turned to its direction of travel when its heading lies within about 8
      // degrees of it, and blended towards it within 11.5. In the oldest seconds of the buffer the
      // keys lie far apart (the history's stride doubles with age), and a car turning through a
      // corner there is turned between two keys.
      const float heading = Dot(Forward(r.mOrientation), live.mForward);
      if (heading <= std::cos(0.2f)) ++offHeading;
      ASSERT_GT(heading, std::cos(0.8f)) << "car " << r.mCarIndex << " at " << p.mPlayTime;
    }
  }
  ASSERT_GT(compared, 0);
  EXPECT_LT(alongSum / static_cast<float>(compared), 0.4f);
  EXPECT_LT(acrossSum / static_cast<float>(compared), 0.1f);
  EXPECT_LT(speedSum / static_cast<float>(compared), 0.05f);
  EXPECT_LT(offSpeed, compared / 50);
  EXPECT_LT(offHeading, moving / 50);
  EXPECT_GT(compared, 1000);
  EXPECT_GT(moving, compared / 2);
  // The first publication after the state change says the cars jumped; the later ones do not.
  EXPECT_EQ(gRecorder.mPlayed.front().mRecord.mSnap, 1);
  EXPECT_EQ(gRecorder.mPlayed.back().mRecord.mSnap, 0);
}

// The end-of-session replay at the end of a run: the player's car finishes (as the replay's
// finish handler records it) in a race session, the replay stops its whole-session recording, and
// the race's request (its SELECT on the results page) starts the replay of the whole session; the
// replay controls run with it, asking for their page every tick, until the replay pauses at the
// end of the recording; the player then leaves it.
struct SessionReplayRun {
  int32_t mStoppedMode = -1, mStartMode = -1, mWholeSession = 0, mRequestLeft = -1, mEndMode = -1, mLeftMode = -1;
  float mStart = 0.0f, mEnd = 0.0f;
  int mTicks = 0, mControlPages = 0;
};
SessionReplayRun gSession;

class ControlPages : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    if (static_cast<const InfoPanelData*>(record)->mType == kIpReplayControls) ++gSession.mControlPages;
  }
};

void PlayTheSessionReplay() {
  ReplayManager* m = gpReplayManager;
  Game* g = PeekGame();
  if (!m || !g || CurrentReplayMode() != ReplayMode::kRecording) return;
  const int32_t keptSession = SettingS32("SessionType", 0);
  SetSettingS32("SessionType", StateWord(SessionType::RACE));
  gReplayShared.mRequestingPlayer = 0;
  m->mFinishedCar = gReplayShared.mPlayerCars[0];
  m->mFinished = 1;
  m->Update();
  gSession.mStoppedMode = gReplayShared.mMode;
  SessionReplayRequest = 1;
  m->Update();  // idle: the request is taken
  m->Update();  // and the replay starts
  gSession.mStartMode = gReplayShared.mMode;
  gSession.mWholeSession = m->mWholeSession;
  gSession.mRequestLeft = SessionReplayRequest;
  gSession.mStart = m->mPlayTime;
  gSession.mEnd = m->mRecordingTime;
  ControlPages pages;
  gpMessageChains->ChainHandler(INFO_PANEL_GENERATED, &pages);
  while (CurrentReplayMode() == ReplayMode::kPlay && gSession.mTicks < 24 * 300) {
    g->mpReplayVideoControlManager->Update();
    m->Update();
    ++gSession.mTicks;
  }
  gpMessageChains->UnchainHandler(INFO_PANEL_GENERATED, &pages);
  gSession.mEndMode = gReplayShared.mMode;
  // The player leaves the paused replay, as the controls' exit sends it.
  int32_t leave = 3;
  gpMessageChains->ExecuteChain(REPLAY_CONTROL_SELECT_UPDATED, &leave);
  m->Update();
  gSession.mLeftMode = gReplayShared.mMode;
  SetSettingS32("SessionType", keptSession);
}

TEST(ReplayRun, TheEndOfSessionReplayPlaysTheWholeSessionWithItsControls) {
  const bool ran = testsupport::RunDemoRace(kFrames, kSeed, PlayTheSessionReplay);
  if (IsSkipped()) return;
  ASSERT_TRUE(ran);
  EXPECT_EQ(gSession.mStoppedMode, static_cast<int32_t>(ReplayMode::kIdle)) << "recording stops at the finish";
  ASSERT_EQ(gSession.mStartMode, static_cast<int32_t>(ReplayMode::kPlay)) << "the session replay starts";
  EXPECT_EQ(gSession.mWholeSession, 1);
  EXPECT_EQ(gSession.mRequestLeft, 0) << "the replay takes the race's request";
  EXPECT_GT(gSession.mEnd - gSession.mStart, 60.0f) << "from the session's start, not the last 30 s";
  EXPECT_GT(gSession.mTicks, 24 * 60);
  EXPECT_EQ(gSession.mControlPages, gSession.mTicks) << "the controls' page every tick";
  EXPECT_EQ(gSession.mEndMode, static_cast<int32_t>(ReplayMode::kPause)) << "the replay pauses at the recording's end";
  EXPECT_EQ(gSession.mLeftMode, static_cast<int32_t>(ReplayMode::kRecording)) << "leaving it goes back to recording";
}

}  // namespace
