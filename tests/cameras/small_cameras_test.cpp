// The small cameras: GameCam over car 0 (CAMERA_UPDATED) and the development free camera.
#include <gtest/gtest.h>

#include <cmath>

#include "cameras/debug_camera.h"
#include "cameras/game_cameras.h"
#include "core/debug_output.h"
#include "tests/cameras/camera_test_support.h"

namespace {
using namespace cameratest;

TEST(GameCam, FollowsCarZeroFromAHeightTheLookActionsMove) {
  testsupport::Capture<GameCamData> sent(CAMERA_UPDATED);
  GameCam cam;
  cam.Init();
  // The values reach the camera as messages, so car 0 must be sent before the update that
  // publishes it.
  SendCar(0, {12.0f, 3.0f, -7.0f, 0.0f, 0.0f});
  SendCar(5, {99.0f, 0.0f, 99.0f, 0.0f, 0.0f});  // another car: ignored
  LocalInputRecord up = Input(0);
  up.mMenuHold24 = 1;
  SendInput(up);
  SendInput(up);
  LocalInputRecord down = Input(2);
  down.mMenuHold25 = 1;
  SendInput(down);
  cam.Update();
  ASSERT_EQ(sent.mRecords.size(), 1u);
  EXPECT_EQ(sent.mRecords[0].mX, 12.0f);
  EXPECT_EQ(sent.mRecords[0].mZ, -7.0f);
  // Two holds up and one down leave the height 0.5 above its start.
  EXPECT_EQ(sent.mRecords[0].mHeight, GameCam::kStartHeight + 0.5f);
  cam.Update();
  EXPECT_EQ(sent.mRecords.size(), 2u) << "every update";
  cam.Clean();
  SendCar(0, {1.0f, 0.0f, 1.0f, 0.0f, 0.0f});
  // After Clean the camera no longer receives car messages, so it keeps the old x of 12 instead of
  // taking 1.
  EXPECT_EQ(cam.mData.mX, 12.0f) << "unchained";
}

class DebugCamTest : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    mCam.Init();
  }
  // The camera is unhooked before the base class tears down what it was set up on.
  void TearDown() override {
    mCam.Clean();
    CameraTest::TearDown();
  }
  // Runs one tick with a zeroed record, so the fields a test reads were written by this call.
  // Without an argument the focus car sits at the origin.
  PlayerCameraData Update(const Mat4& focus = Identity4()) {
    PlayerCameraData r{};
    mCam.Update(0, focus, &r);
    return r;
  }
  DebugCam mCam;
  testsupport::Capture<PlayerCameraData> mSent{PLAYER_CAMERA_UPDATED};
};

TEST_F(DebugCamTest, TheSecondControllersSticksMoveAndTurnIt) {
  LocalInputRecord r = Input(1);
  r.mRaw[6] = 1.0f;  // left stick up: forward
  SendInput(r);
  LocalInputRecord first = Input(0);
  first.mAxis1 = 1.0f;  // the first controller is not the development controller
  SendInput(first);
  PlayerCameraData out = Update();
  EXPECT_VEC_NEAR(V(out.Position), V4(0.0f, 10.0f, 0.1f), 1e-6f);
  EXPECT_EQ(out.ShotId, kShotDebug);
  EXPECT_EQ(out.ViewFlags, ViewFlags(kViewClassDebug, true));
  ASSERT_EQ(mSent.mRecords.size(), 1u);
  // A fresh record lets go of the left stick, leaving the turn as the sole input.
  r = Input(1);
  r.mAxis3 = 1.0f;  // turn right by 0.05 rad a tick
  SendInput(r);
  out = Update();
  // The angle is measured from +z towards +x, so a right turn is positive.
  EXPECT_NEAR(std::atan2(out.Direction[0], out.Direction[2]), 0.05f, 1e-6f);
}

TEST_F(DebugCamTest, ItFollowsTheFocusCarAndTurnsTheSun) {
  LocalInputRecord r = Input(1);
  // This press makes the camera follow the focus car.
  r.mMenuPress29 = 1;
  SendInput(r);
  Mat4 car = Identity4();
  car.r[3] = V4(50.0f, 0.0f, 20.0f, 1.0f);
  PlayerCameraData out = Update(car);
  // The camera sits 8 behind the car and 3 above it: z is 20 - 8 = 12. Looking back at the car
  // gives the direction (0, -3, 8).
  EXPECT_VEC_NEAR(V(out.Position), V4(50.0f, 3.0f, 12.0f), 1e-5f);
  EXPECT_VEC_NEAR(V(out.Direction), Normalised(V4(0.0f, -3.0f, 8.0f)), 1e-5f);
  r = Input(1);
  // While this is held, the stick that turned the camera before turns the sun.
  r.mMenuHold32 = 1;
  r.mAxis3 = 1.0f;
  SendInput(r);
  // Must exist before the update, whose debug text it collects.
  ScopedDebugCapture capture;
  Update(car);
  EXPECT_EQ(capture.Text(), "Rotating sun direction: HEADING:   3 PITCH: 45\n");
  EXPECT_EQ(mCam.mHeading, 0.0f) << "the stick turns the sun, not the camera";
}

}  // namespace
