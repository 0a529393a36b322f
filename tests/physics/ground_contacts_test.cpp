#include "physics/ground_contacts.h"

#include <gtest/gtest.h>

#include <cmath>

#include "physics/wheel.h"

namespace {

PhysicsWheel MakeWheel(float y) {
  PhysicsWheel w;
  w.Reset();
  WheelParameters p{};
  p.mInertia = Identity4();
  p.mRadius = 0.33f;
  p.mWidth = 0.3f;
  p.mMass = 10.0f;
  p.mCompound[0] = 0.1f;
  p.mCompound[1] = 1.0f;
  p.mCompound[3] = 0.2f;
  w.SetWheelParameters(p);
  Mat4 m = Identity4();
  m.r[2] = V4(-1, 0, 0);
  m.r[0] = V4(0, 0, 1);
  m.r[3] = V4(1, y, 2, 1);
  Vec4 zero{};
  const RigidBodyType type = RigidBodyType::kWheel;
  w.SetState(&type, &m, &zero, &zero);
  return w;
}

TEST(TyreFriction, Table) {
  struct Case {
    int32_t mode, model;
    float wet;
    uint8_t surface;
    float mu;
  } cases[] = {
      {0, 0, 0.0f, 0, 5.0f}, {0, 0, 0.0f, 1, 6.0f}, {0, 0, 1.0f, 1, 5.0f},  {0, 0, 1.0f, 2, 2.5f},
      {0, 0, 0.5f, 5, 3.0f}, {0, 1, 0.0f, 2, 5.5f}, {0, 1, 1.0f, 1, 3.5f},  {0, 0, 0.0f, 12, 5.0f},
      {8, 1, 0.0f, 1, 6.0f}, {8, 1, 1.0f, 1, 6.0f}, {10, 0, 1.0f, 4, 3.5f},
  };
  for (const Case& c : cases) {
    PhysicsSettings s;
    s.mGameplayMode = c.mode;
    s.mDrivingModel = c.model;
    s.mCircuitWetness = c.wet;
    EXPECT_NEAR(SurfaceFriction(s, c.surface), c.mu, 1e-6f) << c.mode << " " << c.model << " " << int(c.surface);
  }
}

TEST(TyreFriction, WearFactor) {
  PhysicsWheel w = MakeWheel(0.33f);
  PhysicsSettings s;
  w.mWear = 0.9f;
  float base = 5.0f * 3.0f * 0.1f * 1.0f;
  EXPECT_NEAR(TyreFriction(w, s, 0), base, 1e-6f);  // TyreWear off: factor 1
  s.mTyreWear = 1;
  EXPECT_NEAR(TyreFriction(w, s, 0), base * 0.2f, 1e-6f);
  w.mWear = 0.3f;
  EXPECT_NEAR(TyreFriction(w, s, 0), base * 0.7f, 1e-6f);
  s.mSessionKind = 8;
  EXPECT_NEAR(TyreFriction(w, s, 0), base * 0.2f, 1e-6f);
}

TEST(WheelGround, DepthContactAndVelocity) {
  FlatGroundQuery ground(0.0f, 0);
  PhysicsSettings s;
  PhysicsWheel w = MakeWheel(0.30f);
  w.mVelocity = V4(0, -2, 10);
  w.mAngularVelocity = V4(10.0f / 0.33f, 0, 0);
  float depth = TestWheelGround(w, ground, s);
  EXPECT_NEAR(depth, 0.03f, 1e-6f);
  EXPECT_EQ(w.mGroundState, kContactResting);
  EXPECT_NEAR(w.mGroundPoint.y, 0.0f, 1e-6f);
  EXPECT_NEAR(w.mGroundPoint.z, 2.0f, 1e-6f);
  EXPECT_NEAR(w.mVelocity.y, 0.0f, 1e-6f);  // the normal part removed
  // The contact point's velocity: the centre's plus the spin's at the contact (0.30 m below).
  EXPECT_NEAR(w.mGroundVelocity.z, 10.0f - (10.0f / 0.33f) * 0.30f, 1e-4f);
  EXPECT_NEAR(w.mGroundVelocity.y, 0.0f, 1e-5f);
  EXPECT_NEAR(w.mGroundFriction, 5.0f * 3.0f * 0.1f, 1e-6f);
  // A wheel above the ground reports a negative depth.
  PhysicsWheel up = MakeWheel(0.5f);
  EXPECT_NEAR(TestWheelGround(up, ground, s), -0.17f, 1e-6f);
  // On a slope the contact lies on the plane under the tyre.
  FlatGroundQuery slope(V4(0, 0, 0), V4(0, 1, 0.2f), 3);
  PhysicsWheel onSlope = MakeWheel(0.2f);
  TestWheelGround(onSlope, slope, s);
  EXPECT_NEAR(Dot(onSlope.mGroundPoint, slope.mNormal) - slope.mD, 0.0f, 1e-5f);
  EXPECT_EQ(onSlope.mSurface & 0xFF, 3u);
}

TEST(WheelGround, KerbRippleOnlyAtCrests) {
  FlatGroundQuery kerb(0.0f, 2);
  PhysicsSettings s;
  PhysicsWheel w = MakeWheel(0.33f);
  // sin(2 (x + z)) = sin(6) is about -0.28: inside +-0.95, so the radius is the plain one.
  EXPECT_NEAR(TestWheelGround(w, kerb, s), 0.0f, 1e-6f);
  EXPECT_EQ(w.mSurface & 0xFF, 2u);
}

}  // namespace
