// The player-view cameras: each preset's pose for a scripted car, the change-camera and look-back
// actions, the chase camera's heading blend, lean, inertia, slipstream and speed shake, the
// rear-view mirrors, the split-screen table and the replay restore.
#include "cameras/game_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "cameras/camera_maths.h"
#include "core/car_messages.h"
#include "core/debug_output.h"
#include "core/display_messages.h"
#include "tests/cameras/camera_test_support.h"

namespace {
using namespace cameratest;

constexpr s32 kCar = 6;
constexpr s32 kChase = 3;

class GameCameraTest : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    mCamera = std::make_unique<GameCamera>();
    mCamera->Init();
    for (s32 view = 0; view < kPlayerCount; ++view) SendWords(GAME_STATE_PLAY_CAMERA_FOCUS, kCar, view);
  }
  void TearDown() override {
    mCamera->Clean();
    CameraTest::TearDown();
  }
  // Sends `ticks` records of the car moving steadily from the pose; returns the last pose sent.
  CarPose Drive(CarPose p, int ticks, const f32* link = nullptr) {
    for (int i = 0; i < ticks; ++i) {
      if (i > 0) p = Advance(p);
      SendCar(kCar, p, link);
    }
    return p;
  }
  PlayerCameraData View(s32 view = 0) {
    PlayerCameraData r{};
    mCamera->Update(view, &r);
    return r;
  }
  // One tick: the car moves on, then the view is served.
  PlayerCameraData Tick(CarPose& p) {
    p = Advance(p);
    SendCar(kCar, p);
    return View();
  }
  void SetMode(s32 mode) { mCamera->mCars[kCar].mMode = mode; }

  std::unique_ptr<GameCamera> mCamera;
};

// The pose of an attached preset for a car that moves steadily (no inertia shift), slower than the
// lean needs, without slipstream or speed shake.
TEST_F(GameCameraTest, AttachedPresetsStandInTheCarsFrame) {
  struct Case {
    s32 preset;
    f32 heading;
  } cases[] = {{0, 0.0f}, {0, 0.7f}, {1, -2.0f}, {2, 3.0f}, {1, 1.2f}, {2, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "preset " << c.preset << " heading " << c.heading);
    SetMode(c.preset);
    const CarPose p = Drive({10.0f, 0.5f, -20.0f, c.heading, 3.0f}, 3);
    const PlayerCameraData r = View(2);
    const CameraPreset& pr = kCameraPresets[c.preset];
    const Vec4 car = V4(p.x, p.y, p.z), x = Right(c.heading), y = V4(0, 1, 0), z = Forward(c.heading);
    EXPECT_VEC_NEAR(V(r.Position), car + x * pr.mOffset[0] + y * pr.mOffset[1] + z * pr.mOffset[2], 1e-4f);
    EXPECT_VEC_NEAR(V(r.Direction), x * pr.mLook[0] + y * pr.mLook[1] + z * pr.mLook[2], 1e-5f);
    EXPECT_VEC_NEAR(V(r.Up), y, 1e-5f);
    EXPECT_VEC_NEAR(V(r.Velocity), z * 3.0f, 1e-3f);
    EXPECT_FLOAT_EQ(r.FieldOfView, pr.mFieldOfView);
    EXPECT_EQ(r.SourceMode, c.preset);
    EXPECT_EQ(r.ShotId, kShotAttached + c.preset);
    EXPECT_EQ(r.ViewIndex, 2);
    EXPECT_EQ(r.SubjectCar, kCar);
    EXPECT_EQ(r.SubjectDistance, 0.0f);
    EXPECT_EQ(r.ViewFlags, ViewFlags(kViewClassGame, false));
    EXPECT_EQ(r.NearClip, 0.0f);
  }
  EXPECT_FLOAT_EQ(kCameraPresets[0].mFieldOfView, 80.0f);
  EXPECT_FLOAT_EQ(kCameraPresets[1].mFieldOfView, 72.5f);
  EXPECT_FLOAT_EQ(kCameraPresets[2].mFieldOfView, 85.0f);
}

// Once its heading has caught up with a car on a straight, the chase camera stands at the preset's
// height and distance behind it, moved back by half the tick's travel, and looks at the look-at
// point above the car.
TEST_F(GameCameraTest, ChaseCameraSettlesBehindTheCar) {
  SetMode(kChase);
  CarPose p{-50.0f, 0.0f, 30.0f, 0.7f, 20.0f};
  SendCar(kCar, p);
  PlayerCameraData r{};
  for (int i = 0; i < 200; ++i) r = Tick(p);
  const Vec4 car = V4(p.x, p.y, p.z), f = Forward(p.heading);
  const f32 travel = 20.0f * kTick;
  const Vec4 expected = car + V4(0.0f, 1.5f, 0.0f) + f * (-4.5f - 0.5f * travel);
  EXPECT_VEC_NEAR(V(r.Position), expected, 1e-3f);
  EXPECT_VEC_NEAR(V(r.Direction), Normalised(car + V4(0.0f, 0.6f, 0.0f) - expected), 1e-4f);
  EXPECT_VEC_NEAR(V(r.Up), V4(0, 1, 0), 0.0f);
  EXPECT_VEC_NEAR(V(r.Velocity), f * 20.0f, 1e-3f);
  EXPECT_FLOAT_EQ(r.FieldOfView, 50.0f);
  EXPECT_EQ(r.ShotId, kShotChase + kChase);
  EXPECT_EQ(r.SourceMode, kChase);
  EXPECT_EQ(r.ViewFlags, ViewFlags(kViewClassGame, true));
  EXPECT_NEAR(CameraBlurAmount, 0.0f, 1e-4f) << "1 - the heading blend, which has recovered";
}

// The heading blend: a sharp turn faster than 10 km/h snaps it down by 0.6 a tick, otherwise it
// recovers by 7.5 % of the remaining gap; a flying lap holds it at 1 for five updates.
TEST_F(GameCameraTest, ChaseHeadingBlendSnapsOnSharpTurnsAndRecovers) {
  SetMode(kChase);
  struct Case {
    const char* name;
    f32 turn;    // heading change after settling
    f32 speed;   // m/s
    f32 before;  // blend before the tick
    f32 after;
  } cases[] = {
      {"sharp turn at speed", 1.5f, 20.0f, 1.0f, 0.6f},
      {"sharp turn below 10 km/h", 1.5f, 2.0f, 1.0f, 1.0f},
      {"gentle turn at speed", 0.3f, 20.0f, 0.5f, 0.925f * 0.5f + 0.075f},
      {"straight on", 0.0f, 20.0f, 0.2f, 0.925f * 0.2f + 0.075f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CarPose p{0.0f, 0.0f, 0.0f, 0.0f, c.speed};
    mCamera->mChaseBasis = Identity4();
    SendCar(kCar, p);
    p = Advance(p);
    p.heading = c.turn;
    SendCar(kCar, p);
    mCamera->mCars[kCar].mChaseBlend = c.before;
    View();
    EXPECT_NEAR(mCamera->mCars[kCar].mChaseBlend, c.after, 1e-6f);
    EXPECT_NEAR(CameraBlurAmount, 1.0f - c.after, 1e-6f);
  }
  // Two snaps in a row while the heading is still far off.
  CarPose p{0.0f, 0.0f, 0.0f, 0.0f, 20.0f};
  mCamera->mChaseBasis = Identity4();
  mCamera->mCars[kCar].mChaseBlend = 1.0f;
  p.heading = 2.5f;
  SendCar(kCar, p);
  Tick(p);
  Tick(p);
  EXPECT_NEAR(mCamera->mCars[kCar].mChaseBlend, 0.36f, 1e-6f);
  // A flying lap holds the blend at 1 for five updates of a view showing the car.
  FlyingLapRecord flyingLap{kCar, 0.0f, 0.0f};
  SendRecord(START_FLYING_LAP, flyingLap);
  for (int i = 0; i < 5; ++i) {
    Tick(p);
    EXPECT_FLOAT_EQ(mCamera->mCars[kCar].mChaseBlend, 1.0f) << i;
    p.heading += 1.5f;  // keep turning sharply
  }
  Tick(p);
  EXPECT_FLOAT_EQ(mCamera->mCars[kCar].mChaseBlend, 0.6f);
}

TEST_F(GameCameraTest, ACarOnItsRoofLiftsTheAttachedCamerasByThreeMetres) {
  for (s32 preset = 0; preset < 3; ++preset) {
    SCOPED_TRACE(preset);
    SetMode(preset);
    CarPose p{4.0f, 1.0f, 2.0f, 0.0f, 0.0f, true};
    Drive(p, 2);
    const PlayerCameraData r = View();
    const CameraPreset& pr = kCameraPresets[preset];
    // Half a turn about z: x and y point the other way.
    EXPECT_NEAR(r.Position[1], 1.0f - pr.mOffset[1] + 3.0f, 1e-5f);
    EXPECT_NEAR(r.Position[0], 4.0f, 1e-5f);
    EXPECT_NEAR(r.Up[1], -1.0f, 1e-5f);
  }
  SetMode(0);
  Drive({4.0f, 1.0f, 2.0f, 0.0f, 0.0f}, 2);
  EXPECT_NEAR(View().Position[1], 1.0f + kCameraPresets[0].mOffset[1], 1e-5f) << "upright: no lift";
}

// The lean from the smoothed lateral vector: nothing below 5 m/s whatever the vector says; above,
// half the old lean plus half the gain times its share along the car's x axis, limited to 0.2.
TEST_F(GameCameraTest, LeanFollowsTheLateralVectorAboveFiveMetresASecond) {
  SetMode(2);                                             // lean gain 3
  const f32 link[4] = {1.0f, 0.1f, 0.0f, 0.0f};           // cross(link, forward) leans a tenth towards x
  const f32 share = Normalised(V4(0.1f, -1.0f, 0.0f)).x;  // its share along the x axis (heading 0)
  CarPose p{0.0f, 0.0f, 0.0f, 0.0f, 3.0f};
  Drive(p, 3, link);
  PlayerCameraData r = View();
  EXPECT_VEC_NEAR(V(r.Up), V4(0, 1, 0), 1e-6f);  // below 5 m/s
  EXPECT_EQ(mCamera->mCars[kCar].mLean, 0.0f);

  const f32 lateral = 1.0f - 0.6f * 0.6f * 0.6f;  // three records of 0.6 old + 0.4 new
  mCamera->mCars[kCar].mLateral = Vec4{};
  p.speed = 10.0f;
  Drive(p, 3, link);
  r = View();
  const f32 lean = 0.5f * 3.0f * lateral * share;
  ASSERT_LT(lean, 0.2f);
  EXPECT_NEAR(mCamera->mCars[kCar].mLean, lean, 1e-5f);
  EXPECT_VEC_NEAR(V(r.Up), Normalised(V4(lean, 1.0f, 0.0f)), 1e-5f);
  // A strong lateral vector leans by the limit.
  mCamera->mCars[kCar].mLateral = V4(1.0f, 0.0f, 0.0f);
  r = View();
  EXPECT_FLOAT_EQ(mCamera->mCars[kCar].mLean, 0.2f);
}

// The inertia shift: the camera moves along the car's forward axis by last tick's travel minus
// this tick's, limited to 5 cm.
TEST_F(GameCameraTest, AttachedCamerasLagASpeedChangeByAtMostFiveCentimetres) {
  SetMode(1);
  CarPose p{0.0f, 0.0f, 0.0f, 0.0f, 1.2f};
  p = Drive(p, 2);  // travel 0.05 m
  p.speed = 1.8f;   // travel 0.075 m: 2.5 cm back
  p = Advance(p);
  SendCar(kCar, p);
  EXPECT_NEAR(View().Position[2], p.z + kCameraPresets[1].mOffset[2] - 0.025f, 1e-5f);
  p.speed = 12.0f;  // travel 0.5 m: the limit
  p = Advance(p);
  SendCar(kCar, p);
  EXPECT_NEAR(View().Position[2], p.z - 0.05f, 1e-5f);
}

TEST_F(GameCameraTest, ChangeCameraStepsThroughTheFourPresetsAndBack) {
  SetMode(0);
  Drive({0.0f, 0.0f, 0.0f, 0.0f, 3.0f}, 3);
  LocalInputRecord press = Input(0);
  press.mPress23 = 1;
  std::vector<s32> shots;
  for (int i = 0; i < 4; ++i) {
    SendInput(press);
    shots.push_back(View().ShotId);
  }
  EXPECT_EQ(shots, (std::vector<s32>{kShotAttached + 1, kShotAttached + 2, kShotChase + 3, kShotAttached + 0}));
  EXPECT_EQ(mCamera->mCars[kCar].mMode, 0);
  EXPECT_EQ(mCamera->mCars[kCar].mPreviousMode, 3);
  // The request is taken once: no press, no change.
  EXPECT_EQ(View().ShotId, kShotAttached);
  // Another player's press changes another view's car.
  LocalInputRecord other = Input(1);
  other.mPress23 = 1;
  SendInput(other);
  EXPECT_EQ(View().ShotId, kShotAttached);
}

TEST_F(GameCameraTest, ChangeCameraIsDroppedInTheCircuitPresentationAndDuringReplays) {
  SetMode(1);
  Drive({0.0f, 0.0f, 0.0f, 0.0f, 3.0f}, 3);
  LocalInputRecord press = Input(0);
  press.mPress23 = 1;
  mSessionType = 0;
  SendInput(press);
  EXPECT_EQ(View().ShotId, kShotAttached + 1);
  mSessionType = 5;
  SendWords(REPLAY_STATE_CHANGE, 2);
  SendInput(press);
  EXPECT_EQ(View().ShotId, kShotAttached + 1);
  EXPECT_EQ(mCamera->mChangeRequest[0], 0) << "dropped, not kept for later";
  SendWords(REPLAY_STATE_CHANGE, 1);
  SendInput(press);
  EXPECT_EQ(View().ShotId, kShotAttached + 2);
}

TEST_F(GameCameraTest, ChallengeSessionsStepTheSharedMode) {
  mSessionType = 8;
  SetMode(1);
  mCamera->mSharedMode = 0;
  Drive({0.0f, 0.0f, 0.0f, 0.0f, 3.0f}, 3);
  EXPECT_EQ(View().ShotId, kShotAttached + 0) << "the shared mode, not the car's";
  LocalInputRecord press = Input(0);
  press.mPress23 = 1;
  SendInput(press);
  EXPECT_EQ(View().ShotId, kShotAttached + 1);
  EXPECT_EQ(mCamera->mSharedMode, 1);
  EXPECT_EQ(mCamera->mCars[kCar].mMode, 1) << "unchanged";
}

// Looking back: the preset's own vectors, the offset and look mirrored front to back, or the
// chase camera's distance reversed.
TEST_F(GameCameraTest, LookBackTurnsTheCameraRoundWhileHeld) {
  LocalInputRecord hold = Input(0);
  hold.mHold22 = 1;
  SendInput(hold);
  const CarPose p = Drive({5.0f, 0.0f, 5.0f, 0.0f, 3.0f}, 3);
  const Vec4 car = V4(p.x, p.y, p.z);

  SetMode(0);  // mirrored
  PlayerCameraData r = View();
  EXPECT_EQ(r.ShotId, kShotLookBack + 0);
  EXPECT_VEC_NEAR(V(r.Position), car + V4(0.0f, 0.95f, -2.0f), 1e-4f);
  EXPECT_VEC_NEAR(V(r.Direction), V4(0.0f, 0.0f, -1.0f), 1e-6f);

  SetMode(1);  // its own look-back vectors
  r = View();
  EXPECT_EQ(r.ShotId, kShotLookBack + 1);
  EXPECT_VEC_NEAR(V(r.Position), car + V4(0.0f, 1.1f, -0.25f), 1e-4f);
  EXPECT_VEC_NEAR(V(r.Direction), V4(0.0f, -0.242536f, -0.970142f), 1e-6f);

  SetMode(kChase);
  mCamera->mChaseBasis = Identity4();
  r = View();
  EXPECT_EQ(r.ShotId, kShotChase + kChase + 1);
  EXPECT_GT(r.Position[2], car.z + 4.0f) << "in front of the car";
  EXPECT_LT(r.Direction[2], 0.0f) << "looking back at it";

  SendInput(Input(0));  // released
  SetMode(0);
  EXPECT_EQ(View().ShotId, kShotAttached + 0);
}

// Presets with the side-mirror flag send two mirrors a tick, the centre-mirror flag one, the chase
// camera none.
TEST_F(GameCameraTest, MirrorsAreSentWithTheAttachedPresets) {
  testsupport::Capture<PlayerMirrorData> mirrors(PLAYER_MIRROR_UPDATED);
  const CarPose p = Drive({1.0f, 0.0f, 2.0f, 0.5f, 3.0f}, 3);
  const Vec4 car = V4(p.x, p.y, p.z), x = Right(p.heading), y = V4(0, 1, 0), z = Forward(p.heading);

  SetMode(0);
  View(1);
  ASSERT_EQ(mirrors.mRecords.size(), 1u);
  const PlayerMirrorData& centre = mirrors.mRecords[0];
  EXPECT_EQ(centre.ShotNumber, kShotCentreMirror + 0);
  EXPECT_EQ(centre.MirrorIndex, 0);
  EXPECT_EQ(centre.ViewIndex, 1);
  EXPECT_EQ(centre.FollowedCar, kCar);
  EXPECT_FLOAT_EQ(centre.FieldOfView, 90.0f);
  EXPECT_VEC_NEAR(V(centre.Position), car + y * 0.5f + z * 0.3f, 1e-5f);
  EXPECT_VEC_NEAR(V(centre.Direction), -z - y * 0.075f, 1e-5f);

  for (s32 preset : {1, 2}) {
    SCOPED_TRACE(preset);
    mirrors.mRecords.clear();
    SetMode(preset);
    View();
    ASSERT_EQ(mirrors.mRecords.size(), 2u);
    for (s32 k = 0; k < 2; ++k) {
      const PlayerMirrorData& m = mirrors.mRecords[k];
      const f32 angle = (k == 0 ? -40.0f : 40.0f) * 3.14159265f / 180.0f;
      // The rear direction turned about the up axis.
      const Vec4 rear = -z * std::cos(angle) - x * std::sin(angle);
      EXPECT_EQ(m.ShotNumber, kShotSideMirror + 2 * preset + k);
      EXPECT_EQ(m.MirrorIndex, k);
      EXPECT_FLOAT_EQ(m.FieldOfView, 60.0f);
      EXPECT_VEC_NEAR(V(m.Position), car + x * (k == 0 ? 0.6f : -0.6f) + y * 0.3f + z * 0.5f, 1e-5f);
      EXPECT_VEC_NEAR(V(m.Direction), rear - y * 0.075f, 1e-5f);
    }
    EXPECT_GT(mirrors.mRecords[0].Direction[0] * x.x + mirrors.mRecords[0].Direction[2] * x.z, 0.0f)
        << "mirror 0 on the +x side looks out to that side";
  }
  mirrors.mRecords.clear();
  SetMode(kChase);
  View();
  EXPECT_TRUE(mirrors.mRecords.empty());
}

TEST_F(GameCameraTest, TheCockpitPresetTakesANearClipOnWidescreen) {
  Drive({0.0f, 0.0f, 0.0f, 0.0f, 3.0f}, 3);
  struct Case {
    s32 wide;
    s32 preset;
    f32 nearClip;
  } cases[] = {{1, 1, 0.19f}, {0, 1, 0.0f}, {1, 0, 0.0f}, {1, 2, 0.0f}};
  for (const Case& c : cases) {
    SendWords(SCREEN_CONFIG, 1, 0, c.wide);
    SetMode(c.preset);
    EXPECT_FLOAT_EQ(View().NearClip, c.nearClip) << c.wide << " " << c.preset;
  }
}

// Two players on stacked halves use the split table: no centre mirror, a lower and closer chase
// camera, no motion blur; side-by-side halves keep the usual table.
TEST_F(GameCameraTest, TwoPlayersOnStackedHalvesUseTheSplitTable) {
  testsupport::Capture<PlayerMirrorData> mirrors(PLAYER_MIRROR_UPDATED);
  const CarPose p = Drive({0.0f, 0.0f, 0.0f, 0.0f, 3.0f}, 3);
  SendWords(SCREEN_CONFIG, 2, 0, 1);
  SetMode(0);
  View();
  EXPECT_TRUE(mirrors.mRecords.empty());
  SetMode(1);
  EXPECT_NEAR(View().Position[1], 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(View().NearClip, 0.0f) << "no widescreen near clip in the split table";
  SetMode(kChase);
  mCamera->mChaseBasis = Identity4();
  mCamera->mCars[kCar].mChaseBlend = 0.5f;
  CameraBlurAmount = 0.25f;
  PlayerCameraData r = View();
  EXPECT_NEAR(r.Position[1], p.y + 1.4f, 1e-5f);
  EXPECT_VEC_NEAR(V(r.Direction), Normalised(V4(p.x, p.y + 1.0f, p.z) - V(r.Position)), 1e-5f);
  EXPECT_EQ(CameraBlurAmount, 0.0f) << "cleared for the view, not set by the split chase camera";
  SendWords(SCREEN_CONFIG, 2, 1, 0);
  r = View();
  EXPECT_NEAR(r.Position[1], p.y + 1.5f, 1e-5f);
}

// While the view's slipstream effect is on, the view moves forward by K x 0.01, its field of view
// grows by K degrees and the lean follows the switch value.
TEST_F(GameCameraTest, SlipstreamKicksTheAttachedView) {
  static f32 kick = 0.0f, shake = 0.0f;
  gCameraQueries.mSlipstreamView = [](s32 view, f32* k, f32* s) {
    *k = view == 0 ? kick : 0.0f;
    *s = view == 0 ? shake : 0.0f;
  };
  SetMode(1);
  const CarPose p = Drive({0.0f, 0.0f, 0.0f, 0.0f, 10.0f}, 3);
  kick = 5.0f;
  shake = 0.0f;  // no switch: no effect
  PlayerCameraData r = View();
  EXPECT_FLOAT_EQ(r.FieldOfView, 72.5f);
  EXPECT_NEAR(r.Position[2], p.z, 1e-5f);
  shake = 0.01f;
  mCamera->mCars[kCar].mLean = 0.1f;
  r = View();
  EXPECT_FLOAT_EQ(r.FieldOfView, 77.5f);
  EXPECT_NEAR(r.Position[2], p.z + 0.05f, 1e-5f);
  EXPECT_NEAR(mCamera->mCars[kCar].mLean, 0.5f * 0.1f + 0.01f * 5.0f, 1e-6f);
}

// Faster than 50 m/s the attached views shake across the view direction by (speed - 50) x 0.0005,
// still looking at the point 100 m ahead.
TEST_F(GameCameraTest, SpeedShakeAboveFiftyMetresASecond) {
  SetMode(2);
  CarPose p{0.0f, 0.0f, 0.0f, 0.0f, 40.0f};
  Drive(p, 3);
  const PlayerCameraData calm = View();
  EXPECT_VEC_NEAR(V(calm.Position), V4(0.0f, 1.0f, 2.0f * 40.0f * kTick - 0.25f), 1e-4f);

  p.speed = 80.0f;
  const CarPose q = Drive(p, 3);
  const PlayerCameraData r = View();
  const Vec4 unshaken = V4(q.x, q.y + 1.0f, q.z - 0.25f);
  const Vec4 look = V4(0.0f, -0.2f, 0.97014f);  // the preset's look; right = x, up = y here
  const Vec4 moved = V(r.Position) - unshaken;
  const f32 amount = (80.0f - 50.0f) * 0.0005f;
  EXPECT_GT(Length(moved), 0.0f);
  EXPECT_LE(std::fabs(moved.x), amount * 0.5f + 1e-6f) << "along the camera's right";
  EXPECT_LE(std::fabs(moved.y), 0.5f * amount * 0.5f + 1e-6f) << "half as much along its up";
  EXPECT_NEAR(moved.z, 0.0f, 1e-6f);
  EXPECT_VEC_NEAR(V(r.Direction), Normalised(unshaken + look * 100.0f - V(r.Position)), 1e-5f);
  SetMode(kChase);
  mCamera->mChaseBasis = Identity4();
  const PlayerCameraData chase = View();
  EXPECT_NEAR(chase.Position[0], q.x, 1e-4f) << "the chase preset does not shake";
}

TEST_F(GameCameraTest, AnUnknownPresetKindIsReportedAndLeavesTheRecord) {
  CameraPreset table[kCameraPresetCount] = {kCameraPresets[0], kCameraPresets[1], kCameraPresets[2], kCameraPresets[3]};
  table[1].mKind = static_cast<CameraPresetKind>(7);
  mCamera->mpPresets = table;
  SetMode(1);
  Drive({0.0f, 0.0f, 0.0f, 0.0f, 3.0f}, 3);
  PlayerCameraData r{};
  r.Position[0] = 42.0f;
  r.ShotId = 9;
  ScopedDebugCapture capture;
  mCamera->Update(0, &r);
  EXPECT_EQ(capture.Text(), "UNDEFINED CAMERA TYPE !!!!\n");
  EXPECT_EQ(r.Position[0], 42.0f);
  EXPECT_EQ(r.ShotId, 9);
  mCamera->mpPresets = kCameraPresets;
}

// During a replay the car records move the frames but not the saved copies; the first view served
// after the replay puts the car back where the live race had it.
TEST_F(GameCameraTest, TheFirstViewAfterAReplayRestoresTheLiveCar) {
  SetMode(0);
  const CarPose live = Drive({10.0f, 0.0f, 10.0f, 0.0f, 3.0f}, 3);
  SendWords(REPLAY_STATE_CHANGE, 2);
  Drive({-80.0f, 0.0f, 40.0f, 1.0f, 3.0f}, 3);
  EXPECT_LT(View().Position[0], -70.0f) << "the replayed car while it plays";
  SendWords(REPLAY_STATE_CHANGE, 1);
  const PlayerCameraData r = View();
  EXPECT_NEAR(r.Position[0], live.x, 1e-4f);
  EXPECT_NEAR(r.Position[2], live.z + 2.0f, 1e-4f);
  EXPECT_EQ(mCamera->mReplayHappened, 0);
}

// The per-car mode words the game audio reads: 2 after the tick's preparation, the preset of every
// car a game view shows after its update.
TEST_F(GameCameraTest, CarCameraModeWordsFollowTheViewsServed) {
  SetMode(1);
  Drive({0.0f, 0.0f, 0.0f, 0.0f, 3.0f}, 3);
  View();
  EXPECT_EQ(CarCameraMode[kCar], 1);
  EXPECT_EQ(LastCameraMode, 1);
  mCamera->PrepareTick();
  for (s32 car = 0; car < kCarCount; ++car) EXPECT_EQ(CarCameraMode[car], 2) << car;
  EXPECT_EQ(LastCameraMode, 2);
}

// The first record of a car has no motion behind it, and neither has a record marked as a jump.
TEST_F(GameCameraTest, AFirstRecordOrAJumpGivesNoVelocity) {
  SetMode(0);
  SendCar(kCar, {300.0f, 0.0f, -200.0f, 0.0f, 3.0f});
  EXPECT_VEC_NEAR(V(View().Velocity), V4(0, 0, 0), 0.0f);
  auto r = std::make_unique<CarUpdateData>();
  std::memset(r.get(), 0, sizeof *r);
  r->mCarIndex = kCar;
  r->mOrientation[3] = 1.0f;
  r->mSnap = 1;
  gpMessageChains->ExecuteChain(CAR_UPDATED, r.get());
  EXPECT_VEC_NEAR(V(View().Velocity), V4(0, 0, 0), 0.0f);
  // A record for a car outside the field is ignored.
  r->mCarIndex = kCarCount;
  gpMessageChains->ExecuteChain(CAR_UPDATED, r.get());
}

TEST_F(GameCameraTest, ResetClearsLeansRequestsAndReplayFlagsButKeepsModes) {
  SetMode(2);
  mCamera->mCars[kCar].mLean = 0.1f;
  mCamera->mCars[kCar].mFlyingLap = 3;
  mCamera->mChangeRequest[0] = 1;
  mCamera->mLookBack[0] = 1;
  SendWords(REPLAY_STATE_CHANGE, 2);
  mCamera->Reset();
  EXPECT_EQ(mCamera->mCars[kCar].mLean, 0.0f);
  EXPECT_EQ(mCamera->mCars[kCar].mFlyingLap, 0);
  EXPECT_EQ(mCamera->mChangeRequest[0], 0);
  EXPECT_EQ(mCamera->mLookBack[0], 0);
  EXPECT_EQ(mCamera->mReplayPlaying, 0);
  EXPECT_EQ(mCamera->mReplayHappened, 0);
  EXPECT_EQ(mCamera->mCars[kCar].mMode, 2);
  EXPECT_EQ(mCamera->mCars[0].mMode, kInitialCameraPreset);
}

}  // namespace
