// Render views: the view operations and the views module taking the bridge's camera records.
#include <gtest/gtest.h>

#include <cmath>

#include "bridge/bridge_main.h"
#include "render/engine/render_view.h"

namespace {

// Converts degrees to radians: camera records give the field of view in degrees, the view
// operations take radians.
constexpr f32 kDeg = 3.14159265358979f / 180.0f;

// A rejected value leaves the previous one standing, here the defaults of 0.25 and 16383.
TEST(RenderView, NearAndFarOutsideTheirRangeAreIgnored) {
  RenderView v;
  RenderView::SetNearClip(&v, 20000.0f);
  EXPECT_EQ(v.mNear, 0.25f);
  RenderView::SetFarClip(&v, 0.1f);
  EXPECT_EQ(v.mFar, 16383.0f);
  RenderView::SetNearClip(&v, 2.0f);
  RenderView::SetFarClip(&v, 500.0f);
  EXPECT_EQ(v.mNear, 2.0f);
  EXPECT_EQ(v.mFar, 500.0f);
}

TEST(RenderView, AFreshViewAtTheOriginHasItsPlanesAndMatrix) {
  RenderView v;
  RenderView::Build(&v);
  // The default view is 90 degrees wide, so each side plane leans 45 degrees from the forward
  // axis. The normals point inward, which gives the two planes opposite x and the same positive z.
  const f32 c45 = std::cos(45.0f * kDeg);
  EXPECT_NEAR(v.mPlanes[0].mNormal[0], c45, 1e-5f);
  EXPECT_NEAR(v.mPlanes[0].mNormal[1], 0.0f, 1e-6f);
  EXPECT_NEAR(v.mPlanes[0].mNormal[2], c45, 1e-5f);
  EXPECT_NEAR(v.mPlanes[1].mNormal[0], -c45, 1e-5f);
  EXPECT_NEAR(v.mPlanes[1].mNormal[2], c45, 1e-5f);
  // Top and bottom turn about the right axis by the vertical half angle atan(0.75).
  const f32 a = std::atan(0.75f);
  EXPECT_NEAR(v.mPlanes[2].mNormal[1], -std::cos(a), 1e-5f);
  EXPECT_NEAR(v.mPlanes[2].mNormal[2], std::sin(a), 1e-5f);
  EXPECT_NEAR(v.mPlanes[3].mNormal[1], std::cos(a), 1e-5f);
  EXPECT_NEAR(v.mPlanes[3].mNormal[2], std::sin(a), 1e-5f);
  // The near plane's distance is minus the near clip, so with a normal along +z a point's signed
  // distance is z - 0.25.
  EXPECT_NEAR(v.mPlanes[4].mDistance, -0.25f, 1e-7f);
  // The four side planes pass through the camera, which is at the origin here, so their distances
  // are 0.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(v.mPlanes[i].mDistance, 0.0f, 1e-7f);
  // World to camera is the identity here; the LOD square is 1 / tan^2(atan 0.75).
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(v.mWorldToCamera[r][c], r == c ? 1.0f : 0.0f, 1e-6f);
  EXPECT_NEAR(v.mLodSquare, 1.0f / (0.75f * 0.75f), 1e-4f);
}

TEST(RenderView, APointInFrontIsInsideEveryPlaneAndOneBehindIsNot) {
  RenderView v;
  const f32 p[4] = {10, 2, -5, 1}, d[4] = {-1, 0.1f, 1, 0}, up[4] = {0, 1, 0, 0};
  RenderView::SetPosition(&v, p);
  RenderView::SetTargetAndUp(&v, d, up);
  RenderView::Build(&v);
  // A point is inside when its signed distance to all five planes is zero or more, so one lying
  // exactly on a plane counts as inside.
  auto inside = [&](const f32* q) {
    for (int i = 0; i < 5; ++i) {
      const ViewPlane& pl = v.mPlanes[i];
      if (pl.mNormal[0] * q[0] + pl.mNormal[1] * q[1] + pl.mNormal[2] * q[2] + pl.mDistance < 0) return false;
    }
    return true;
  };
  // The direction passed in is not of unit length. The camera-space depth of 10 checked below
  // holds only if mForward has been normalised.
  const f32 ahead[3] = {p[0] + 10 * v.mForward[0], p[1] + 10 * v.mForward[1], p[2] + 10 * v.mForward[2]};
  const f32 behind[3] = {p[0] - 10 * v.mForward[0], p[1] - 10 * v.mForward[1], p[2] - 10 * v.mForward[2]};
  EXPECT_TRUE(inside(ahead));
  EXPECT_FALSE(inside(behind));
  // The matrix takes the point ahead to (0, 0, 10) in camera space.
  f32 c[3] = {};
  // Points are row vectors: each coordinate scales a matrix row, and row 3 adds the translation.
  for (int k = 0; k < 3; ++k)
    c[k] = ahead[0] * v.mWorldToCamera[0][k] + ahead[1] * v.mWorldToCamera[1][k] + ahead[2] * v.mWorldToCamera[2][k] +
           v.mWorldToCamera[3][k];
  EXPECT_NEAR(c[0], 0.0f, 1e-4f);
  EXPECT_NEAR(c[1], 0.0f, 1e-4f);
  EXPECT_NEAR(c[2], 10.0f, 1e-4f);
}

// The range runs well past a half turn on both sides, so the series has to hold for angles outside
// -pi to pi too.
TEST(RenderView, TheSeriesMatchesTheLibrarySineAndCosine) {
  for (f32 x = -10.0f; x <= 10.0f; x += 0.37f) {
    EXPECT_NEAR(ViewSeriesCos(x), std::cos(x), 2e-6f) << x;
    EXPECT_NEAR(ViewSeriesSin(x), std::sin(x), 2e-6f) << x;
  }
}

TEST(RenderView, ZoomAndSizeRatio) {
  RenderView v;
  RenderView::SetHorizontalFov(&v, 30.0f * kDeg);
  // Half of 30 degrees is 15, so the expected factor is 1 / tan(15 degrees), about 3.73.
  EXPECT_NEAR(RenderView::GetZoomFactor(&v, kViewPi / 2), 1.0f / std::tan(15.0f * kDeg), 1e-4f);
  RenderView::SetLodDistance(&v, 2.0f);
  const f32 centre[4] = {0, 0, 10, 0};
  const f32 t2 = v.mTan2HalfVertical;
  // The centre is 10 away and the radius is 1, so the divisor is (100 - 1) times the squared
  // tangent. The LOD distance of 2 then doubles the ratio.
  EXPECT_NEAR(RenderView::GetSizeRatio(&v, centre, 1.0f), 2.0f * std::fabs(1.0f / ((100.0f - 1.0f) * t2)), 1e-6f);
}

// Feeds RENDERVIEWS by writing camera and clock records straight into the global bridge objects.
// Those outlive a test, so they are reset both before and after each one.
class RenderViewsFromBridge : public ::testing::Test {
 protected:
  void SetUp() override {
    mCameras = gpBridgeMain->mpPlayerCamera;
    mClock = gpBridgeMain->mpRaceTime;
    mCameras->Reset();
    mClock->Reset();
    views.Init("");
  }
  void TearDown() override {
    mCameras->Reset();
    mClock->Reset();
  }
  // Replaces the whole record, so nothing from an earlier call survives, and then marks it valid.
  // The camera stands at x = 1 looking along +z. View flags of 4 give a game camera, 2 a
  // television camera.
  void Camera(s32 view, f32 fov, f32 subjectDistance, f32 nearClip, u32 flags = 4) {
    PlayerCameraData& c = mCameras->mCameraOut[view];
    c = PlayerCameraData{};
    c.Position[0] = 1;
    c.Direction[2] = 1;
    c.Up[1] = 1;
    c.Velocity[0] = 5;
    c.FieldOfView = fov;
    c.SubjectDistance = subjectDistance;
    c.NearClip = nearClip;
    c.ViewFlags = flags;
    c.SubjectCar = 7;
    mCameras->mCameraValid[view] = 1;
  }
  // Sets the race clock's step for the next Update; a step of 0 stands for a paused game.
  void Step(f32 step) {
    mClock->mValid = 1;
    mClock->mOutput.mStep = step;
  }
  BRIDGE_PlayerCamera* mCameras = nullptr;
  BRIDGE_RaceTime* mClock = nullptr;
  RENDERVIEWS views;
};

TEST_F(RenderViewsFromBridge, AGameCameraOfNinetyDegreesShowsThatAcrossA4To3Screen) {
  Camera(0, 90.0f, 0.0f, 0.0f);
  views.Update();
  ASSERT_EQ(views.GetPlayerViewCount(), 1);
  RenderView v;
  s32 car = -1;
  views.GetPlayerView(0, &v, &car);
  EXPECT_EQ(car, 7);
  // The record's 90 degrees is the horizontal angle. On a 4:3 screen the vertical half angle is
  // atan(0.75 * tan 45), or 36.87 degrees, which doubles to 73.74.
  EXPECT_NEAR(v.mHalfVerticalFov * 2.0f / kDeg, 2.0f * std::atan(0.75f) / kDeg, 1e-3f);
  EXPECT_NEAR(v.mHalfVerticalFov * 2.0f / kDeg, 73.74f, 0.01f);
  EXPECT_NEAR(v.mHalfHorizontalFov * 2.0f / kDeg, 90.0f, 1e-3f);
  // The record's near clip of 0 means none was given, so the view keeps its default.
  EXPECT_EQ(v.mNear, 0.25f);
  EXPECT_EQ(v.Class(), ViewClass::kGameCamera);
}

TEST_F(RenderViewsFromBridge, NarrowTelevisionLensesPushTheNearPlaneOut) {
  struct Case {
    f32 nearClip;
    f32 expected;
  };
  // With no near clip in the record, a 30-degree lens moves the plane to 0.25 / tan(15 degrees),
  // about 0.933. A near clip that is given, such as 0.19, is used unchanged.
  for (const Case& c : {Case{0.0f, 0.25f / std::tan(15.0f * kDeg)}, Case{0.19f, 0.19f}}) {
    Camera(0, 30.0f, 40.0f, c.nearClip, 2);
    views.Update();
    RenderView v;
    views.GetPlayerView(0, &v, nullptr);
    EXPECT_NEAR(v.mNear, c.expected, 1e-4f) << c.nearClip;
    EXPECT_NEAR(c.expected, c.nearClip ? 0.19f : 0.933f, 1e-3f);
    EXPECT_EQ(v.Class(), ViewClass::kTelevision);
  }
}

TEST_F(RenderViewsFromBridge, WhilePausedTheViewsKeepLastFramesMotion) {
  Camera(0, 70.0f, 0.0f, 0.0f);
  Step(1.0f / 24.0f);
  views.Update();
  EXPECT_EQ(views.mPlayerViews[0].mMotion[0], 5.0f);
  mCameras->mCameraOut[0].Velocity[0] = 9.0f;
  Step(0.0f);
  views.Update();
  // The record now says 9, but with a step of 0 the motion of 5 from the last running frame stays.
  EXPECT_EQ(views.mPlayerViews[0].mMotion[0], 5.0f);
}

TEST_F(RenderViewsFromBridge, ViewsWhoseRecordsStopDropOutAndMirrorsAndThePictureAreClassed) {
  Camera(0, 70.0f, 0.0f, 0.0f);
  Camera(1, 70.0f, 0.0f, 0.0f);
  Camera(3, 70.0f, 0.0f, 0.0f);  // view 2 missing: the loop ends there
  PlayerCameraData& m = mCameras->mMirrorOut[0];
  m = mCameras->mCameraOut[0];
  m.ViewIndex = 12;  // the followed car
  m.SubjectCar = 1;  // mirror slot 1
  mCameras->mMirrorValid[0] = 1;
  mCameras->mPIPOut[0] = mCameras->mCameraOut[0];
  mCameras->mPIPOut[0].ViewIndex = 3;
  mCameras->mPIPValid[0] = 1;
  views.Update();
  // Views are counted from index 0 up to the first invalid record, so the valid record 3 behind
  // the gap is left out.
  EXPECT_EQ(views.GetPlayerViewCount(), 2);
  EXPECT_EQ(views.GetMirrorViewCount(), 1);
  EXPECT_EQ(views.GetPIPViewCount(), 1);
  RenderView v;
  s32 car = -1, value = -1;
  views.GetMirrorView(0, &v, &car);
  // For a mirror the car handed back comes from ViewIndex, while SubjectCar selects the slot in
  // mMirrorSamples.
  EXPECT_EQ(car, 12);
  EXPECT_EQ(v.Class(), ViewClass::kGameCamera);
  EXPECT_EQ(v.mFlags & kViewFlagBit0, 0u);
  EXPECT_EQ(views.mMirrorSamples[1].ViewIndex, 12);
  views.GetPIPView(0, &v, &value);
  EXPECT_EQ(value, 3);
  // The picture's record copies a game camera, flags included, yet it is classed as a presentation
  // view: the class follows from the list it came in.
  EXPECT_EQ(v.Class(), ViewClass::kPresentation);
  EXPECT_EQ(v.mFlags & kViewFlagBit0, kViewFlagBit0);
  // A getter past the count writes nothing.
  car = -5;
  views.GetPlayerView(2, &v, &car);
  EXPECT_EQ(car, -5);
  // Clearing a valid flag is enough to drop a view at the next Update, even though its old record
  // is still in place.
  mCameras->mCameraValid[1] = 0;
  mCameras->mMirrorValid[0] = 0;
  views.Update();
  EXPECT_EQ(views.GetPlayerViewCount(), 1);
  EXPECT_EQ(views.GetMirrorViewCount(), 0);
}

}  // namespace
