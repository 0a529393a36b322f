// Close framing of the static television cameras, which the demo loop asks for after its chequered
// flag: the camera looks straight at the subject whatever its limits, and its field of view closes
// in on half a metre round the subject while the subject comes toward it, never beyond 80 degrees.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "cameras/oop_cameras.h"
#include "tests/cameras/camera_test_support.h"

namespace {

constexpr f32 kFramingScale = 114.592f;
s32 gClose = 0;

// A camera 5 m up at the origin (file axes) whose yaw may not leave its starting aim, zoom limits
// 30-60 degrees; it is its zone's default camera unless asked otherwise.
TVCameraRecord CloseRecord(bool defaultCamera = true) {
  TVCameraRecord r{};
  std::strcpy(r.mName, "finish");
  const f32 p[4] = {0.0f, 5.0f, 0.0f, 1.0f};
  std::memcpy(r.mPosition, p, sizeof p);
  r.mZoneAZoom[0] = r.mZoneBZoom[0] = 30.0f;
  r.mZoneAZoom[1] = r.mZoneBZoom[1] = 60.0f;
  r.mZoneAPitch[0] = r.mZoneAPitch[1] = 0.0f;
  r.mZoneAYaw[0] = r.mZoneAYaw[1] = 0.0f;
  r.mStartFov = 40.0f;
  // Zone A: nothing is in front of the plane 0 > 1.
  r.mZoneA[0][3] = -1.0f;
  r.mZoneA[1][3] = -1.0f;
  r.mFlags = defaultCamera ? kTvcDefaultCamera : 0u;
  return r;
}

class CloseFramingTest : public cameratest::CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    gClose = 1;
    gCameraQueries.mCloseFraming = [] { return gClose; };
    mCam.Load(CloseRecord(), 0);
  }
  // The field of view that holds half a metre round the aim point, as the camera looks now.
  f32 Target(const Vec4& aim) const {
    const Vec4 toCamera = Xyz(mCam.mPosition - aim);
    const f32 d = Length(toCamera);
    const f32 offAxis = std::acos(std::fmin(1.0f, Dot(mCam.mBack, toCamera) / d));
    return kFramingScale * (offAxis + std::atan(0.5f / d));
  }
  cStaticOOPCam mCam;
};

TEST_F(CloseFramingTest, ANewShotLooksStraightAtTheSubjectWithoutLimitsAndFramesItClose) {
  const Vec4 subject = V4(30.0f, 0.5f, -40.0f, 1.0f);  // far off the starting aim's yaw
  mCam.Update(subject, V4(0, 0, 0), 0, 5.0f);
  const Vec4 back = Normalised(Xyz(mCam.mPosition - subject));
  EXPECT_VEC_NEAR(mCam.mBack, back, 1e-4f);
  const f32 d = Length(Xyz(mCam.mPosition - subject));
  // Below the zoom limits; the standing subject widens it by 0.005 / 24 degrees in the same tick.
  EXPECT_NEAR(mCam.mFieldOfView, Target(subject) + 0.005f / 24.0f, 1e-4f);
  EXPECT_NEAR(mCam.mFieldOfView, kFramingScale * std::atan(0.5f / d), 0.05f);
}

TEST_F(CloseFramingTest, TheFieldOfViewApproachesByTheCosineOfTheApproachOverTwelve) {
  const Vec4 start = V4(0.0f, 0.5f, -50.0f, 1.0f);
  mCam.Update(start, V4(0, 0, 0), 0, 5.0f);
  struct Case {
    const char* what;
    Vec4 velocity;  // file axes
  } cases[] = {
      {"straight at the camera", V4(0.0f, 0.0f, 20.0f)},
      {"at an angle", V4(15.0f, 0.0f, 20.0f)},
  };
  for (const Case& c : cases) {
    mCam.mFieldOfView = 30.0f;
    mCam.Update(start, c.velocity, 0, 5.0f);
    const Vec4 aim = start + c.velocity * 0.125f;
    const f32 k = Dot(Normalised(c.velocity), mCam.mBack);
    ASSERT_GT(k, 0.0f) << c.what;
    EXPECT_NEAR(mCam.mFieldOfView, 30.0f + (Target(aim) - 30.0f) * k / 12.0f, 1e-3f) << c.what;
  }
}

TEST_F(CloseFramingTest, GoingAwayWidensSlowlyAndEightyDegreesIsTheWidest) {
  const Vec4 subject = V4(0.0f, 0.5f, -50.0f, 1.0f);
  mCam.Update(subject, V4(0, 0, 0), 0, 5.0f);
  mCam.mFieldOfView = 30.0f;
  mCam.Update(subject, V4(0.0f, 0.0f, -20.0f), 0, 5.0f);  // away from the camera
  EXPECT_NEAR(mCam.mFieldOfView, 30.0f + 0.005f / 24.0f, 1e-6f);
  mCam.mFieldOfView = 80.0f;
  mCam.Update(subject, V4(0.0f, 0.0f, -20.0f), 0, 5.0f);
  EXPECT_FLOAT_EQ(mCam.mFieldOfView, 80.0f);

  // Half a metre seen from 0.42 m needs about 100 degrees: held at 80, at a new shot and after.
  cStaticOOPCam near;
  near.Load(CloseRecord(), 1);
  const Vec4 close = V4(0.0f, 4.7f, -0.3f, 1.0f);
  near.Update(close, V4(0, 0, 0), 0, 5.0f);
  EXPECT_FLOAT_EQ(near.mFieldOfView, 80.0f);
  near.mFieldOfView = 60.0f;
  near.Update(close, V4(0.0f, 0.0f, 1.0f), 0, 5.0f);
  EXPECT_LE(near.mFieldOfView, 80.0f);
  EXPECT_GT(near.mFieldOfView, 60.0f);
}

TEST_F(CloseFramingTest, ItFilmsOutsideTheZoneAndOnlyWhileAskedFor) {
  cStaticOOPCam cam;
  cam.Load(CloseRecord(false), 2);  // the subject is never in its zone
  const Vec4 subject = V4(10.0f, 0.5f, -30.0f, 1.0f);
  cam.Update(subject, V4(0, 0, 0), 0, 5.0f);
  EXPECT_VEC_NEAR(cam.mBack, Normalised(Xyz(cam.mPosition - subject)), 1e-4f);
  const Vec4 moved = V4(-10.0f, 0.5f, -30.0f, 1.0f);
  cam.Update(moved, V4(0, 0, 0), 0, 5.0f);
  EXPECT_VEC_NEAR(cam.mBack, Normalised(Xyz(cam.mPosition - moved)), 1e-4f);

  gClose = 0;  // back to the zones: outside its zone the camera keeps its aim and view
  const Vec4 back = cam.mBack;
  const f32 fov = cam.mFieldOfView;
  cam.Update(subject, V4(0, 0, 0), 0, 5.0f);
  EXPECT_VEC_NEAR(cam.mBack, back, 1e-6f);
  EXPECT_FLOAT_EQ(cam.mFieldOfView, fov);
}

}  // namespace
