/*
 * Checks the ground contact code against numbers worked out by hand. Friction comes first, as a
 * table of surface values and then with wear applied; single wheels then meet flat, sloped and
 * kerb planes, and the results TestWheelGround leaves in the wheel are read back. The last test
 * sweeps a car over four grounds and compares the quick ChassisClearOfGround with the corner depth
 * from LowestChassisCorner. The quick answer may miss a clear car, but must not call one clear
 * with a corner below the ground.
 */
#include "physics/ground_contacts.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "physics/chassis_contacts.h"
#include "physics/wheel.h"
#include "tests/physics/physics_test_support.h"

namespace {

// The wheel's own z axis points along world -x, so a spin given about world x, as in
// DepthContactAndVelocity, turns the wheel about that axis.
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

// Rows 2 and 3 differ only in wetness: 6.0 dry, 5.0 fully wet. With model 1, full wetness and
// surface 1, mode 0 gives 3.5 while mode 8 keeps 6.0.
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
    // The surface is cast to int because a uint8_t would be printed as a character.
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
  // 1 - 0.9 would leave 0.1, but the expected factor stops at 0.2; the wear of 0.3 below gives the
  // plain 1 - 0.3 = 0.7.
  EXPECT_NEAR(TyreFriction(w, s, 0), base * 0.2f, 1e-6f);
  w.mWear = 0.3f;
  EXPECT_NEAR(TyreFriction(w, s, 0), base * 0.7f, 1e-6f);
  s.mSessionKind = 8;
  // Session kind 8 takes the factor to 0.2 although the wear is still 0.3.
  EXPECT_NEAR(TyreFriction(w, s, 0), base * 0.2f, 1e-6f);
}

TEST(WheelGround, DepthContactAndVelocity) {
  FlatGroundQuery ground(0.0f, 0);
  PhysicsSettings s;
  PhysicsWheel w = MakeWheel(0.30f);
  w.mVelocity = V4(0, -2, 10);
  // This spin matches 10 m/s at the full 0.33 m radius. The contact is only 0.30 m below the
  // centre, where the spin takes off about 9.09 m/s, so some 0.91 m/s of slip remains.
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
  // At z = 2 the plane lies at y = -0.4, so the tyre does not reach it; the contact point and
  // surface are filled in all the same.
  PhysicsWheel onSlope = MakeWheel(0.2f);
  TestWheelGround(onSlope, slope, s);
  EXPECT_NEAR(Dot(onSlope.mGroundPoint, slope.mNormal) - slope.mD, 0.0f, 1e-5f);
  EXPECT_EQ(onSlope.mSurface & 0xFF, 3u);
}

// The ripple depends on x + z, so moving the wheel that MakeWheel places at x = 1, z = 2 can
// change the expected depth.
TEST(WheelGround, KerbRippleOnlyAtCrests) {
  FlatGroundQuery kerb(0.0f, 2);
  PhysicsSettings s;
  PhysicsWheel w = MakeWheel(0.33f);
  // sin(2 (x + z)) = sin(6) is about -0.28: inside +-0.95, so the radius is the plain one.
  EXPECT_NEAR(TestWheelGround(w, kerb, s), 0.0f, 1e-6f);
  EXPECT_EQ(w.mSurface & 0xFF, 2u);
}

}  // namespace

namespace {

Mat4 Turned(float yaw, float pitch, float roll, const Vec4& at) {
  const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
  const float cr = std::cos(roll), sr = std::sin(roll);
  const Mat4 yawM = {{V4(cy, 0, -sy), V4(0, 1, 0), V4(sy, 0, cy), V4(0, 0, 0, 1)}};
  const Mat4 pitchM = {{V4(1, 0, 0), V4(0, cp, sp), V4(0, -sp, cp), V4(0, 0, 0, 1)}};
  const Mat4 rollM = {{V4(cr, sr, 0), V4(-sr, cr, 0), V4(0, 0, 1), V4(0, 0, 0, 1)}};
  // Roll is the innermost factor and yaw the outermost. The position goes into row 3 after the
  // products, so the rotations do not turn it.
  Mat4 m = Mul3(Mul3(rollM, pitchM), yawM);
  m.r[3] = V4(at.x, at.y, at.z, 1.0f);
  return m;
}

// Rolling hills of 2 m squares, each cut in two, cells of 16 m.
mkdisc::Bytes Hills() {
  std::vector<mkdisc::CollisionPrimitive> t;
  const auto height = [](float x, float z) { return 0.08f * x + 0.5f * std::sin(0.4f * x) * std::cos(0.3f * z); };
  for (int i = 0; i < 30; ++i)
    for (int j = 0; j < 30; ++j) {
      const float x0 = 2.0f * static_cast<float>(i), z0 = 2.0f * static_cast<float>(j);
      const float c[4][2] = {{x0, z0}, {x0 + 2, z0}, {x0 + 2, z0 + 2}, {x0, z0 + 2}};
      // Both triangles share the diagonal from corner 1 to corner 3 and run the same way round, so
      // their faces point to the same side.
      for (const auto& tri : {std::array<int, 3>{0, 1, 3}, std::array<int, 3>{1, 2, 3}}) {
        mkdisc::CollisionPrimitive p;
        for (int v = 0; v < 3; ++v) {
          p.mVertex[v][0] = c[tri[v]][0];
          p.mVertex[v][1] = height(c[tri[v]][0], c[tri[v]][1]);
          p.mVertex[v][2] = c[tri[v]][1];
        }
        t.push_back(p);
      }
    }
  return mkdisc::WriteCollisionGrid(t, false, mkdisc::kCollisionCellSize, 0);
}

TEST(ChassisGround, ClearOnlyWhenNoCornerIsBelowTheGround) {
  const mkdisc::Bytes hillBytes = Hills();
  CollisionGrid hillGrid;
  std::string error;
  ASSERT_TRUE(hillGrid.Parse(hillBytes.data(), hillBytes.size(), 3, &error)) << error;
  const CollisionGround hills(&hillGrid);
  const FlatGroundQuery level(0.0f), tilted(V4(0, 0.4f, 0), V4(0.15f, 1.0f, -0.1f));
  struct Ground {
    const GroundQuery* query;
    Vec4 at;
    bool tight;  // every placement 5 cm clear is shown clear
  } grounds[] = {{&level, V4(0, 0, 0), true},
                 {&tilted, V4(3, 0, -2), false},
                 {&physicstest::SampleCircuitFiles().ground, V4(0, 0, 30), true},
                 {&hills, V4(30, 0, 30), false}};
  for (const Ground& g : grounds) {
    int clear = 0, wellClear = 0, shownClear = 0;
    for (float lift = -0.3f; lift < 1.2f; lift += 0.0625f)
      for (const float yaw : {0.0f, 0.7f, 2.5f})
        for (const float tip : {0.0f, 0.05f, -0.2f, 0.6f}) {
          PhysicsCar car;
          physicstest::PlacedCar(car);
          GroundHit under;
          ASSERT_TRUE(g.query->QueryGround(g.at, &under));
          // The height is taken from the ground under the point, so lift means the same on all
          // four grounds.
          car.Place(Turned(yaw, tip, 0.5f * tip, V4(g.at.x, under.mPoint.y + lift, g.at.z)), Vec4{});
          const ChassisGroundCorner corner = LowestChassisCorner(car.mChassis, *g.query);
          ASSERT_TRUE(corner.mFound);
          const bool shown = ChassisClearOfGround(car.mChassis, *g.query);
          if (shown) {
            // A positive depth means a corner below the ground. The check runs one way: a car not
            // shown clear proves nothing.
            EXPECT_LE(corner.mDepth, 0.0f) << lift << " " << yaw << " " << tip;
            ++clear;
          }
          if (corner.mDepth < -0.05f) {
            ++wellClear;
            shownClear += shown ? 1 : 0;
          }
          // A clear chassis with no contact held: the detection records nothing.
          if (shown) {
            const ContactSlot before = car.mChassis.mGround;
            EXPECT_FALSE(DetectChassisGround(car.mChassis, *g.query));
            EXPECT_EQ(std::memcmp(&before, &car.mChassis.mGround, sizeof before), 0);
          }
        }
    // Without these counts a clearance test that answered false each time would pass the loop.
    EXPECT_GT(clear, 0);
    EXPECT_GT(wellClear, 0);
    if (g.tight) EXPECT_EQ(shownClear, wellClear);
  }
  // Corners that are not numbers are never shown clear.
  PhysicsCar car;
  physicstest::PlacedCar(car);
  Mat4 m = Identity4();
  // At 5 m up the car would be well clear of the level plane, so the refusal has to come from the
  // x coordinate.
  m.r[3] = V4(NAN, 5, 0, 1);
  car.mChassis.mMatrix = m;
  EXPECT_FALSE(ChassisClearOfGround(car.mChassis, level));
  m.r[3] = V4(INFINITY, 5, 0, 1);
  car.mChassis.mMatrix = m;
  EXPECT_FALSE(ChassisClearOfGround(car.mChassis, level));
}

}  // namespace
