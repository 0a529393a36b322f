// The override shot: quaternions of camera rows and their blend, the curved path, one-sided shots,
// the name caches and the shot counter, and the conversion from the camera files' axes.
#include "cameras/override_shot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cameras/camera_maths.h"
#include "tests/cameras/camera_test_support.h"

namespace {
using cameratest::V;

Mat4 RotationY(f32 angle) {
  const f32 q[4] = {0.0f, std::sin(0.5f * angle), 0.0f, std::cos(0.5f * angle)};
  return QuatRows(q);
}

void ExpectRowsNear(const Mat4& a, const Mat4& b, f32 tolerance) {
  for (int r = 0; r < 3; ++r) {
    EXPECT_NEAR(a.r[r].x, b.r[r].x, tolerance) << "row " << r;
    EXPECT_NEAR(a.r[r].y, b.r[r].y, tolerance) << "row " << r;
    EXPECT_NEAR(a.r[r].z, b.r[r].z, tolerance) << "row " << r;
  }
}

// The blended orientation turns the shorter way: half way between yaw 170 and yaw -170 degrees is
// yaw 180, not 0, and the rows stay orthonormal.
TEST(OverrideShotMaths, BlendedCamerasTurnTheShorterWay) {
  constexpr f32 kDegree = 3.14159265f / 180.0f;
  struct Case {
    f32 from, to, half;
  } cases[] = {{170.0f, -170.0f, 180.0f}, {0.0f, 90.0f, 45.0f}, {-60.0f, 60.0f, 0.0f}, {30.0f, 30.0f, 30.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
    OverrideCamera a, b;
    a.mMatrix = RotationY(c.from * kDegree);
    b.mMatrix = RotationY(c.to * kDegree);
    const OverrideCamera m = BlendCameras(a, b, 0.5f, 0, Vec4{});
    ExpectRowsNear(m.mMatrix, RotationY(c.half * kDegree), 1e-4f);
    for (int r = 0; r < 3; ++r) EXPECT_NEAR(Length(m.mMatrix.r[r]), 1.0f, 1e-6f);
  }
}

TEST(OverrideShotMaths, BezierPointWeighsTheFourControlPoints) {
  const Vec4 p[4] = {V4(0, 0, 0), V4(3, 0, 0), V4(3, 6, 0), V4(0, 6, 9)};
  EXPECT_VEC_NEAR(BezierPoint(p, 0.0f), p[0], 0.0f);
  EXPECT_VEC_NEAR(BezierPoint(p, 1.0f), p[3], 0.0f);
  EXPECT_VEC_NEAR(BezierPoint(p, 0.5f), (p[0] + p[1] * 3.0f + p[2] * 3.0f + p[3]) * 0.125f, 1e-6f);
}

// Two presentation cameras, in the camera files' axes (z the other way, the third row backward).
class OverrideShotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OverrideCamera a;
    a.mMatrix.r[3] = V4(0.0f, 5.0f, 10.0f, 1.0f);  // looking along -z of the file
    a.mFieldOfView = 40.0f;
    OverrideCamera b;
    b.mMatrix = RotationY(0.5f * 3.14159265f);  // backward axis (1, 0, 0)
    b.mMatrix.r[3] = V4(20.0f, 5.0f, 0.0f, 1.0f);
    b.mFieldOfView = 80.0f;
    mCameras["cam_a"] = a;
    mCameras["cam_b"] = b;
  }
  static bool Lookup(void* context, const char* name, OverrideCamera* out) {
    auto* self = static_cast<OverrideShotTest*>(context);
    self->mLookups.push_back(name);
    auto it = self->mCameras.find(name);
    if (it == self->mCameras.end()) return false;
    *out = it->second;
    return true;
  }
  PlayerCameraData Run(const char* from, const char* to, f32 blend, s32 flags, f32 value = 0.0f) {
    PresCameraOverrideData d{};
    std::strcpy(d.FromCamera, from);
    std::strcpy(d.ToCamera, to);
    d.Blend = blend;
    d.Value = value;
    d.Flags = flags;
    PlayerCameraData r;
    mShot.Run(d, &OverrideShotTest::Lookup, this, 6, 12, &r);
    return r;
  }

  std::map<std::string, OverrideCamera> mCameras;
  std::vector<std::string> mLookups;
  OverrideShot mShot;
};

TEST_F(OverrideShotTest, AOneSidedShotShowsThatCameraWhateverTheBlend) {
  PlayerCameraData r = Run("cam_b", "cam_a", 0.7f, kOverrideFromOnly);
  // World axes: position and up with z negated, the direction the negated backward axis.
  EXPECT_VEC_NEAR(V(r.Position), V4(20.0f, 5.0f, 0.0f), 1e-5f);
  EXPECT_VEC_NEAR(V(r.Direction), V4(-1.0f, 0.0f, 0.0f), 1e-5f);
  EXPECT_VEC_NEAR(V(r.Up), V4(0.0f, 1.0f, 0.0f), 1e-5f);
  EXPECT_FLOAT_EQ(r.FieldOfView, 80.0f);
  EXPECT_EQ(mLookups, (std::vector<std::string>{"cam_b"})) << "the to side is skipped";
  EXPECT_STREQ(mShot.mToName, "cam_b") << "and takes the from name";
  r = Run("cam_b", "cam_a", 0.2f, kOverrideToOnly);
  EXPECT_VEC_NEAR(V(r.Position), V4(0.0f, 5.0f, -10.0f), 1e-5f);
  EXPECT_VEC_NEAR(V(r.Direction), V4(0.0f, 0.0f, 1.0f), 1e-5f);
  EXPECT_FLOAT_EQ(r.FieldOfView, 40.0f);
  EXPECT_STREQ(mShot.mFromName, "cam_a");
}

TEST_F(OverrideShotTest, AStraightBlendTurnsAndMovesLinearly) {
  const PlayerCameraData r = Run("cam_a", "cam_b", 0.5f, 0);
  EXPECT_VEC_NEAR(V(r.Position), V4(10.0f, 5.0f, -5.0f), 1e-5f);
  // Half way between looking along -z and along -x of the file: 45 degrees about y.
  const Mat4 half = RotationY(0.25f * 3.14159265f);
  EXPECT_VEC_NEAR(V(r.Direction), V4(-half.r[2].x, -half.r[2].y, half.r[2].z), 1e-5f);
  EXPECT_FLOAT_EQ(r.FieldOfView, 60.0f);
  EXPECT_EQ(r.ShotId, kShotOverride + 1);
  EXPECT_EQ(r.ViewFlags, ViewFlags(kViewClassOverride, true));
  EXPECT_EQ(r.ViewIndex, 0);
  EXPECT_EQ(r.SubjectCar, 12);
  EXPECT_EQ(r.SubjectDistance, 0.0f);
  EXPECT_EQ(r.NearClip, 0.0f);
}

// The curved path's handles leave each camera across its backward axis, Value x distance / 3 long,
// turned toward the other camera.
TEST_F(OverrideShotTest, ACurvedBlendFollowsTheBezierPath) {
  const f32 h = 1.5f * std::sqrt(20.0f * 20.0f + 10.0f * 10.0f) / 3.0f;
  PlayerCameraData r = Run("cam_a", "cam_b", 0.5f, kOverrideCurvedXZ, 1.5f);
  EXPECT_VEC_NEAR(mShot.mPath[0], V4(0.0f, 5.0f, 10.0f), 1e-5f);
  EXPECT_VEC_NEAR(mShot.mPath[1], V4(h, 5.0f, 10.0f), 1e-4f);
  EXPECT_VEC_NEAR(mShot.mPath[2], V4(20.0f, 5.0f, h), 1e-4f);
  EXPECT_VEC_NEAR(mShot.mPath[3], V4(20.0f, 5.0f, 0.0f), 1e-5f);
  const Vec4 curved = BezierPoint(mShot.mPath, 0.5f);
  EXPECT_VEC_NEAR(V(r.Position), V4(curved.x, 5.0f, -curved.z), 1e-4f);
  EXPECT_GT(curved.x, 10.5f) << "bowed off the straight line";
  // The path was set when the names were resolved; a new bend alone does not move it.
  r = Run("cam_a", "cam_b", 0.5f, kOverrideCurvedXZ | kOverrideCurvedY, 0.0f);
  EXPECT_VEC_NEAR(mShot.mPath[1], V4(h, 5.0f, 10.0f), 1e-4f);
  EXPECT_VEC_NEAR(V(r.Position), V4(curved.x, curved.y, -curved.z), 1e-4f);
}

// A side is looked up only when its name changes, "Game" never; every fresh from name counts a
// new shot. With flag bits 2-3 the shot takes the television camera's class and number.
TEST_F(OverrideShotTest, NamesAreResolvedOnlyWhenTheyChange) {
  Run("cam_a", "cam_b", 0.0f, 0);
  Run("cam_a", "cam_b", 0.3f, 0);
  EXPECT_EQ(mLookups, (std::vector<std::string>{"cam_a", "cam_b"}));
  EXPECT_EQ(mShot.mShotCounter, 1);
  PlayerCameraData r = Run("Game", "cam_b", 0.0f, 0);
  EXPECT_EQ(mLookups.size(), 2u) << "Game is not looked up";
  EXPECT_EQ(mShot.mShotCounter, 2);
  SCOPED_TRACE("the from side keeps cam_a's camera");
  EXPECT_VEC_NEAR(V(r.Position), V4(0.0f, 5.0f, -10.0f), 1e-5f);
  r = Run("nowhere", "cam_b", 0.0f, 0);
  EXPECT_EQ(mShot.mShotCounter, 3);
  EXPECT_VEC_NEAR(V(r.Position), V4(0.0f, 5.0f, -10.0f), 1e-5f);  // an unknown name keeps the camera
  r = Run("nowhere", "cam_b", 0.0f, 8);
  EXPECT_EQ(r.ShotId, kShotTelevision + 6);
  EXPECT_EQ(r.ViewFlags, ViewFlags(kViewClassTelevision, true));
  mShot.Clear();
  Run("nowhere", "cam_b", 0.0f, 0);
  EXPECT_EQ(mShot.mShotCounter, 1) << "cleared caches resolve again";
}

}  // namespace
