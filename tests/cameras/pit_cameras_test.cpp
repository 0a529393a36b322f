// The pit-lane cameras of the presentation set: the fixed one stays at its record position and the
// car one rides with the focus car; both aim at the focus car from the shared pit data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "cameras/pit_cameras.h"
#include "tests/cameras/camera_test_support.h"

namespace {

using cameratest::CarPose;

TVCameraRecord PitRecord(u32 flags) {
  TVCameraRecord r{};
  std::strcpy(r.mName, "pit");
  const f32 p[4] = {1.0f, 2.0f, 3.0f, 1.0f};
  std::memcpy(r.mPosition, p, sizeof p);
  r.mStartFov = 35.0f;
  r.mFlags = flags;
  return r;
}

class PitCameraTest : public cameratest::CameraTest {
 protected:
  void TearDown() override {
    gPitCameraData.Unchain();
    CameraTest::TearDown();
  }
};

TEST_F(PitCameraTest, TheFixedCameraStandsStillAndLooksAtTheFocusCar) {
  cPitFixedOOPCam cam;
  cam.Load(PitRecord(kTvcPitFixed), 0);
  cam.Start();
  cam.Start();  // a second camera's start chains nothing again
  EXPECT_EQ(cam.mKind, OopCameraKind::kPitFixed);
  cameratest::SendWords(GAME_STATE_PLAY_CAMERA_FOCUS, 4, 0);
  CarPose car;
  car.x = 10.0f;
  car.z = 20.0f;
  cameratest::SendCar(4, car);
  EXPECT_EQ(cam.IsValid(V4(0, 0, 0, 1), 0, 1, 0), 1);  // pit kinds are always valid
  cam.Update(V4(0, 0, 0, 1), V4(0, 0, 0), 0, 5.0f);
  EXPECT_FLOAT_EQ(cam.mPosition.x, 1.0f);
  EXPECT_FLOAT_EQ(cam.mPosition.z, 3.0f);
  EXPECT_FLOAT_EQ(cam.mFieldOfView, 35.0f);
  const Vec4 aim = V4(10.0f, 0.5f, -20.0f);  // the car in file axes, raised
  const Vec4 back = Normalised(Xyz(cam.mPosition - aim));
  EXPECT_NEAR(cam.mBack.x, back.x, 1e-5f);
  EXPECT_NEAR(cam.mBack.y, back.y, 1e-5f);
  EXPECT_NEAR(cam.mBack.z, back.z, 1e-5f);
  EXPECT_NEAR(cam.mRight.y, 0.0f, 1e-6f);  // level
  cam.Stop();
  EXPECT_FALSE(gPitCameraData.AnyChained());
}

TEST_F(PitCameraTest, TheCarCameraRidesWithTheFocusCar) {
  cPitCarOOPCam cam;
  cam.Load(PitRecord(kTvcPitCar), 0);
  cam.Start();
  cameratest::SendWords(GAME_STATE_PLAY_CAMERA_FOCUS, 0, 0);
  CarPose car;
  car.x = 10.0f;
  car.z = 20.0f;
  cameratest::SendCar(0, car);
  cam.Update(V4(0, 0, 0, 1), V4(0, 0, 0), 0, 5.0f);
  // Game axes: the car plus the record offset (1, 2, -3); in file axes z negated.
  EXPECT_NEAR(cam.mPosition.x, 11.0f, 1e-5f);
  EXPECT_NEAR(cam.mPosition.y, 2.0f, 1e-5f);
  EXPECT_NEAR(cam.mPosition.z, -17.0f, 1e-5f);
  car.heading = 0.5f * 3.14159265f;  // turned a quarter: the offset turns with it
  cameratest::SendCar(0, car);
  cam.Update(V4(0, 0, 0, 1), V4(0, 0, 0), 0, 5.0f);
  EXPECT_NEAR(cam.mPosition.y, 2.0f, 1e-5f);
  EXPECT_NEAR(std::hypot(cam.mPosition.x - 10.0f, cam.mPosition.z + 20.0f), std::hypot(1.0f, 3.0f), 1e-4f);
  EXPECT_GT(std::fabs(cam.mPosition.x - 11.0f), 0.5f);
}

}  // namespace
