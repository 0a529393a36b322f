// The player camera in the demo race, through the program's own main loop and module wiring: it
// follows the focus car lap after lap from the chase preset, and the change-camera press of a pad
// steps the preset with its mirrors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ai/ai_world.h"
#include "bridge/bridge_records.h"
#include "bridge/car_update_data.h"
#include "cameras/camera_presets.h"
#include "cameras/camera_records.h"
#include "cameras/camera_words.h"
#include "cameras/game_camera.h"
#include "core/car_messages.h"
#include "core/display_messages.h"
#include "core/game_limits.h"
#include "core/message_kernel.h"
#include "platform/gs/gs.h"
#include "tests/support/demo_race.h"

namespace {

constexpr s64 kFrames = 4000;  // the followed car completes two laps and more
constexpr u32 kSeed = 2002;
constexpr s32 kFollowed = 3;       // a computer car of the demo race
constexpr s32 kRefocusAfter = 48;  // camera records before the refocus: the race is running
constexpr s32 kSettleTicks = 48;   // the chase heading turns round to the new car meanwhile

struct Sample {
  f32 mCar[3];       // the followed car's position of the tick
  f32 mPrevious[3];  // and of the tick before
  f32 mForward[3];   // its forward axis
  PlayerCameraData mCamera;
  s32 mLap;
};

class Recorder {
 public:
  // The cars' records of the tick (the physics sends them before the camera manager runs).
  class Cars : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override {
      const auto& r = *static_cast<const CarUpdateData*>(record);
      if (r.mCarIndex < 0 || r.mCarIndex >= kCarCount) return;
      Car& c = mCars[r.mCarIndex];
      std::memcpy(c.mPrevious, c.mPosition, sizeof c.mPosition);
      std::memcpy(c.mPosition, r.mPosition, sizeof c.mPosition);
      const f32* q = r.mOrientation;  // row 2 of the rotation: the forward axis
      c.mForward[0] = 2 * (q[0] * q[2] + q[3] * q[1]);
      c.mForward[1] = 2 * (q[1] * q[2] - q[3] * q[0]);
      c.mForward[2] = 1 - 2 * (q[0] * q[0] + q[1] * q[1]);
    }
    struct Car {
      f32 mPosition[3] = {};
      f32 mPrevious[3] = {};
      f32 mForward[3] = {};
    } mCars[kCarCount];
  } mCars;
  class Laps : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override {
      std::memcpy(mLaps, static_cast<const CarTrackDistancesRecord*>(record)->mLaps, sizeof mLaps);
    }
    s32 mLaps[kCarCount] = {};
  } mLaps;
  class Cameras : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override {
      const auto& r = *static_cast<const PlayerCameraData*>(record);
      if (r.ViewIndex != 0) return;
      if (++mRecords == kRefocusAfter) {
        CarValueRecord focus{kFollowed, 0};
        gpMessageChains->ExecuteChain(GAME_STATE_PLAY_CAMERA_FOCUS, &focus);
      }
      if (r.SubjectCar != kFollowed) return;
      const auto& c = mpOwner->mCars.mCars[kFollowed];
      Sample s;
      std::memcpy(s.mCar, c.mPosition, sizeof s.mCar);
      std::memcpy(s.mPrevious, c.mPrevious, sizeof s.mPrevious);
      std::memcpy(s.mForward, c.mForward, sizeof s.mForward);
      s.mCamera = r;
      s.mLap = mpOwner->mLaps.mLaps[kFollowed];
      mpOwner->mSamples.push_back(s);
    }
    Recorder* mpOwner = nullptr;
    s32 mRecords = 0;
  } mCameras;
  std::vector<Sample> mSamples;
};

Recorder gRecorder;

f32 Dot3(const f32* a, const f32* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Once the race runs, view 0 is focused on a computer car (as the development car cycling does);
// from then on the record view 0 gets every game tick frames that car from the chase preset: at the
// preset's height and distance (plus the half tick of travel it is moved back by) and behind it.
TEST(PlayerCameraRun, TheChaseCameraStaysBehindTheFocusCarLapAfterLap) {
  gRecorder.mCameras.mpOwner = &gRecorder;
  gpMessageChains->ChainHandler(CAR_UPDATED, &gRecorder.mCars);
  gpMessageChains->ChainHandler(CAR_TRACK_DISTANCES, &gRecorder.mLaps);
  gpMessageChains->ChainHandler(PLAYER_CAMERA_UPDATED, &gRecorder.mCameras);
  gs::GsInstance().SetDrawingEnabled(false);  // the camera records are what is checked
  GameViewKept = 1;                           // the demo loop is filmed on television otherwise
  const bool ran = testsupport::RunDemoRace(kFrames, kSeed, nullptr);
  gpMessageChains->UnchainHandler(CAR_UPDATED, &gRecorder.mCars);
  gpMessageChains->UnchainHandler(CAR_TRACK_DISTANCES, &gRecorder.mLaps);
  gpMessageChains->UnchainHandler(PLAYER_CAMERA_UPDATED, &gRecorder.mCameras);
  if (IsSkipped()) return;
  ASSERT_TRUE(ran);

  const std::vector<Sample>& samples = gRecorder.mSamples;
  ASSERT_GT(samples.size(), 2000u) << "view 0 follows the refocused car";
  const CameraPreset& chase = kCameraPresets[kInitialCameraPreset];
  const f32 height = chase.mChaseOffset[1];
  const f32 distance = -chase.mChaseOffset[2];
  s32 behind = 0;
  s32 checked = 0;
  for (size_t i = 0; i < samples.size(); ++i) {
    const Sample& s = samples[i];
    const PlayerCameraData& c = s.mCamera;
    SCOPED_TRACE(testing::Message() << "tick " << i << " of the followed car, lap " << s.mLap);
    ASSERT_EQ(c.ShotId, kShotChase + kInitialCameraPreset) << "the chase preset";
    f32 offset[3];
    f32 moved[3];
    for (int k = 0; k < 3; ++k) {
      offset[k] = c.Position[k] - s.mCar[k];
      moved[k] = s.mCar[k] - s.mPrevious[k];
    }
    // The camera stands at the preset's height along the chase basis' up and at its distance, moved
    // back by half the tick's forward travel, along the basis' forward: the two are orthogonal.
    const f32 back = distance + 0.5f * Dot3(moved, s.mForward);
    EXPECT_NEAR(std::sqrt(Dot3(offset, offset)), std::sqrt(height * height + back * back), 1e-3f);
    EXPECT_NEAR(offset[1], height, 0.1f) << "the basis stays near level on the gentle circuit";
    EXPECT_NEAR(c.Velocity[0], moved[0] * 24.0f, 1e-2f);
    EXPECT_NEAR(c.Velocity[2], moved[2] * 24.0f, 1e-2f);
    if (i < static_cast<size_t>(kSettleTicks)) continue;
    // Behind: looking along the car's heading (the basis lags the car's heading in the corners).
    const f32 flat = std::sqrt(offset[0] * offset[0] + offset[2] * offset[2]);
    const f32 along = -(offset[0] * s.mForward[0] + offset[2] * s.mForward[2]) / flat;
    EXPECT_GT(along, 0.5f);
    if (along > 0.95f) ++behind;
    ++checked;
  }
  EXPECT_GE(samples.back().mLap - samples.front().mLap, 1) << "the one-lap demo race run";
  EXPECT_GT(behind, checked * 9 / 10) << "mostly straight behind";
}

// The change-camera action through the whole input path: a pad on the first port presses TRIANGLE
// twice during the race; view 0 goes from the chase camera to the nose camera (with its centre
// mirror) and then to the cockpit camera (with its two side mirrors).
// The game view's shots of view 0 (the presentation's backdrops behind the grid panels, view
// class 4, are not the game view's).
struct ShotLog : MESSAGE_HANDLER {
  void Handle(void* record) override {
    const auto& r = *static_cast<const PlayerCameraData*>(record);
    constexpr u32 kPresentationFlags = (4u << 1) | 1u;
    if (r.ViewIndex == 0 && r.ViewFlags != kPresentationFlags) mShots.push_back(r.ShotId);
  }
  std::vector<s32> mShots;
};
struct MirrorLog : MESSAGE_HANDLER {
  void Handle(void* record) override {
    const auto& m = *static_cast<const PlayerMirrorData*>(record);
    if (m.ShotNumber == kShotCentreMirror + 0 && m.MirrorIndex == 0) {
      ++mCentre;
    } else if (m.ShotNumber == kShotSideMirror + 2 * 1 + m.MirrorIndex) {
      ++mSide[m.MirrorIndex & 1];
    } else {
      ++mOther;
    }
  }
  s32 mCentre = 0;    // the nose camera's centre mirror
  s32 mSide[2] = {};  // the cockpit camera's side mirrors
  s32 mOther = 0;
};

TEST(PlayerCameraRun, TheChangeCameraPressStepsThePresetInTheRace) {
  const std::string script = std::string(QZ_BINARY_DIR) + "/player_camera_press.txt";
  {
    std::FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(
        "0 plug 0 0 dualshock2\n600 press 0 0 TRIANGLE\n603 release 0 0 all\n"
        "900 press 0 0 TRIANGLE\n903 release 0 0 all\n",
        f);
    std::fclose(f);
  }
  HostOptions().input = script;
  ShotLog shots;
  MirrorLog mirrors;
  gpMessageChains->ChainHandler(PLAYER_CAMERA_UPDATED, &shots);
  gpMessageChains->ChainHandler(PLAYER_MIRROR_UPDATED, &mirrors);
  gs::GsInstance().SetDrawingEnabled(false);  // the camera records are what is checked
  GameViewKept = 1;
  const bool ran = testsupport::RunDemoRace(1300, kSeed, nullptr);
  gpMessageChains->UnchainHandler(PLAYER_CAMERA_UPDATED, &shots);
  gpMessageChains->UnchainHandler(PLAYER_MIRROR_UPDATED, &mirrors);
  if (IsSkipped()) return;
  ASSERT_TRUE(ran);
  std::vector<s32> changes;
  for (s32 shot : shots.mShots)
    if (changes.empty() || changes.back() != shot) changes.push_back(shot);
  EXPECT_EQ(changes, (std::vector<s32>{kShotChase + 3, kShotAttached + 0, kShotAttached + 1}));
  const s32 nose = static_cast<s32>(std::count(shots.mShots.begin(), shots.mShots.end(), kShotAttached + 0));
  const s32 cockpit = static_cast<s32>(std::count(shots.mShots.begin(), shots.mShots.end(), kShotAttached + 1));
  EXPECT_GT(nose, 200) << "the presses are 300 input ticks apart";
  EXPECT_GT(cockpit, 200);
  EXPECT_EQ(mirrors.mCentre, nose) << "one centre mirror a tick";
  EXPECT_EQ(mirrors.mSide[0], cockpit) << "two side mirrors a tick";
  EXPECT_EQ(mirrors.mSide[1], cockpit);
  EXPECT_EQ(mirrors.mOther, 0);
}

}  // namespace
