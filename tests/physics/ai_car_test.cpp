/*
 * Runs a PhysicsAICar on flat ground at height zero and checks how it rests, slides, follows
 * placements, recovers and turns its display wheels. Most tests go through a rig whose tick is
 * three world steps followed by the car's frame update. The placement tests step the world by
 * hand, because SetAIPlacement has to come before the steps and mMovedByAI is cleared after them.
 * The tests of single methods call the car directly, so no integration disturbs the values they
 * compare.
 */
#include "physics/ai_car.h"

#include <gtest/gtest.h>

#include <cmath>

#include <limits>
#include "physics/cuboid.h"
#include "physics/physics_world.h"

namespace {

// 0.01375 s. Three steps make 0.04125 s, a little under a 24th of a second, so 24 ticks are about
// 0.99 s.
constexpr float kDt = 0.33f / 24.0f;

struct AIRig {
  FlatGroundQuery ground{0.0f, 0};
  PhysicsWorld world;
  PhysicsAICar car;
  // The speed is along +z, which is the car's forward row in the identity matrix used here.
  explicit AIRig(float speed = 0.0f, float height = 0.45f) {
    world.Init();
    world.SetGround(&ground);
    Mat4 m = Identity4();
    m.r[3] = V4(0, height, 0, 1);
    world.AddObject(&car);
    car.Place(m, V4(0, 0, speed));
  }
  // The frame update follows the third step, so it sees the finished state of the tick.
  void Tick(int ticks) {
    for (int t = 0; t < ticks; ++t) {
      for (uint8_t s = 0; s < 3; ++s) world.Step(s, kDt);
      car.UpdateFrame();
    }
  }
};

TEST(AICar, SettlesUprightOnItsWheels) {
  AIRig r;
  r.Tick(24 * 5);
  const PhysicsChassis& c = r.car.mChassis;
  EXPECT_GT(c.mMatrix.r[1].y, 0.999f);
  EXPECT_LT(Length(c.mVelocity), 0.01f);
  float support = 0.0f;
  for (const Vec4& f : r.car.mSuspensionForce) support += f.y;
  // At rest the vertical suspension forces must add up to the weight, within 2%. The chassis mass
  // alone is the whole weight here.
  EXPECT_NEAR(support, 9.81f * c.mMass, 0.02f * 9.81f * c.mMass);
  EXPECT_EQ(r.car.GetStateSize(), 18u);
  EXPECT_EQ(r.car.mKind, PhysicsObjectKind::kAICar);
}

TEST(AICar, FrictionStopsASlidingCar) {
  AIRig r(0.0f, 0.4f);
  r.Tick(24);
  // Given after a second of settling, so the tyres already carry load. The car faces +z, so 6 m/s
  // of this is sideways, and the total is about 11.7 m/s.
  r.car.mChassis.mVelocity = V4(6, 0, 10);
  r.Tick(24 * 6);
  EXPECT_LT(Length(r.car.mChassis.mVelocity), 0.05f);
  EXPECT_TRUE(std::isfinite(r.car.mChassis.Position().x));
  EXPECT_FLOAT_EQ(r.car.mGripRamp, 0.4f);  // back in control and slow: ramp set back by the frame update
}

TEST(AICar, FollowsTheAIPlacement) {
  AIRig r(0.0f, 0.4f);
  r.Tick(24);
  Vec4 pos = r.car.mChassis.Position();
  float heading = 0.0f;
  for (int t = 0; t < 48; ++t) {
    // 1.25 m a frame is 30 m/s, the speed checked below. The heading grows by 0.01 rad a frame,
    // about 0.24 rad/s, turning from +z towards +x, hence the positive yaw rate.
    pos = pos + V4(std::sin(heading), 0, std::cos(heading)) * (30.0f / 24.0f);
    heading += 0.01f;
    r.car.SetAIPlacement(pos, V4(std::sin(heading), 0, std::cos(heading)), 1.0f / 24.0f);
    for (uint8_t s = 0; s < 3; ++s) r.world.Step(s, kDt);
    // Cleared after the third step, so whatever SetAIPlacement left in it holds for all three.
    r.car.mMovedByAI = 0;
  }
  Vec4 d = r.car.mChassis.Position() - pos;
  EXPECT_LT(std::sqrt(d.x * d.x + d.z * d.z), 0.1f);
  EXPECT_NEAR(Length(r.car.mChassis.mVelocity), 30.0f, 1.0f);
  EXPECT_GT(r.car.mChassis.mAngularVelocity.y, 0.0f);
  EXPECT_NE(r.car.mSteeringAngle, 0.0f);
}

// An AI placement far from the body (9 m and 220 m in one frame): the body is put there, not
// driven there at thousands of m/s.
TEST(AICar, APlacementFarAwayPutsTheBodyThereAtACarsSpeed) {
  for (float far : {9.0f, 220.0f}) {
    SCOPED_TRACE(far);
    AIRig r(0.0f, 0.4f);
    r.Tick(24);
    // 0.6 and 0.8 make a unit direction, so the offset is exactly far metres long: 9 gives (5.4,
    // 0, -7.2). Covering that in one 24th of a second would take 216 m/s, far above the 5 m/s
    // allowed below.
    const Vec4 pos = r.car.mChassis.Position() + V4(0.6f * far, 0, -0.8f * far);
    r.car.SetAIPlacement(pos, V4(0, 0, 1), 1.0f / 24.0f);
    for (uint8_t s = 0; s < 3; ++s) r.world.Step(s, kDt);
    r.car.mMovedByAI = 0;
    r.car.UpdateFrame();
    const Vec4 d = r.car.mChassis.Position() - pos;
    EXPECT_LT(std::sqrt(d.x * d.x + d.z * d.z), 0.1f);
    EXPECT_LT(Length(r.car.mChassis.mVelocity), 5.0f);
    r.Tick(24);
    EXPECT_GT(r.car.mChassis.mMatrix.r[1].y, 0.99f);
  }
}

// A chassis sent running by its contacts (a speed or spin no car has, or a non-finite state) is
// put back at its placement, upright and at rest; a car at racing speed is left alone.
TEST(AICar, ARunawayChassisIsPutBackAtItsPlacementAtRest) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    Vec4 velocity, spin;
    // Added to the position after the target is taken, so the target stays finite even in the
    // infinite case.
    float x;
    bool recovered;
  } cases[] = {
      {"racing", V4(0, 0, 90), V4(0, 2, 0), 0.0f, false},    {"too fast", V4(0, 0, 546), Vec4{}, 0.0f, true},
      {"spinning", V4(0, 0, 40), V4(231, 0, 0), 0.0f, true}, {"nan speed", V4(nan, 0, 0), Vec4{}, 0.0f, true},
      {"inf position", V4(0, 0, 40), Vec4{}, inf, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AIRig r(0.0f, 0.4f);
    r.Tick(2);
    const Vec4 target = r.car.mChassis.Position() + V4(0.3f, 0, 0.5f);
    r.car.SetAIPlacement(target, V4(1, 0, 1), 1.0f / 24.0f);
    r.car.mChassis.mVelocity = c.velocity;
    r.car.mChassis.mAngularVelocity = c.spin;
    r.car.mChassis.mMatrix.r[3].x += c.x;
    // Leans the car over by about 63 degrees. The racing case gets this too and must still return
    // false, so a lean alone does not trigger recovery. In the other cases it proves that the
    // upright row is rebuilt.
    r.car.mChassis.mMatrix.r[1] = V4(0.2f, 0.45f, 0.87f);
    EXPECT_EQ(r.car.RecoverRunaway(), c.recovered);
    if (!c.recovered) continue;
    const PhysicsChassis& ch = r.car.mChassis;
    EXPECT_NEAR(ch.Position().x, target.x, 1e-4f);
    EXPECT_NEAR(ch.Position().z, target.z, 1e-4f);
    EXPECT_EQ(Length(ch.mVelocity), 0.0f);
    EXPECT_EQ(Length(ch.mAngularVelocity), 0.0f);
    EXPECT_FLOAT_EQ(ch.mMatrix.r[1].y, 1.0f);
    // The placement faced (1, 0, 1), which is not unit length. Equal x and z show that the body
    // took its 45 degree heading.
    EXPECT_NEAR(ch.mMatrix.r[2].x, ch.mMatrix.r[2].z, 1e-5f);
    EXPECT_EQ(r.car.mMovedByAI, 0u);
    r.Tick(24);
    EXPECT_TRUE(std::isfinite(ch.Position().y));
    EXPECT_LT(Length(ch.mVelocity), 5.0f);
  }
}

TEST(AICar, UpsideDownCountsAndNegatesSpin) {
  AIRig r(0.0f, 3.0f);
  Mat4 m = Identity4();
  m.r[1] = V4(0, -1, 0);
  // Two rows are negated, a half turn about z, so the matrix stays a rotation and not a mirror
  // image.
  m.r[0] = V4(-1, 0, 0);
  m.r[3] = V4(0, 3, 0, 1);
  r.car.Place(m, Vec4{});
  r.car.mChassis.mAngularVelocity = V4(0, 0, 1);
  // Each PreStep call adds one to the count and flips the spin, so z runs 1, -1, 1, -1, 1.
  for (int i = 1; i <= 4; ++i) {
    float before = r.car.mChassis.mAngularVelocity.z;
    r.car.PreStep(0, V4(0, -9.81f, 0), kDt);
    EXPECT_EQ(r.car.mUpsideDown, i);
    EXPECT_FLOAT_EQ(r.car.mChassis.mAngularVelocity.z, -before);
  }
}

TEST(AICar, FrameUpdateTurnsDisplayWheels) {
  AIRig r(20.0f, 0.4f);
  r.car.UpdateFrame();
  // The frame update turns the wheels by a 60th of a second's travel whatever kDt is: 20 m/s gives
  // about 1.026 rad.
  float expect = 20.0f * (1.0f / 60.0f) * 3.07692313f;
  EXPECT_NEAR(r.car.mWheelSpinAngle[0], expect, 1e-4f);
  // With no world step the speed stays 20, so 201 updates would reach about 206 rad if the angle
  // were not wrapped.
  for (int i = 0; i < 200; ++i) r.car.UpdateFrame();
  for (float a : r.car.mWheelSpinAngle) EXPECT_LT(std::fabs(a), 2.0f * 3.1415f);
}

TEST(AICarFrame, NotANumberSpeedDoesNotBreakTheWheelAngle) {
  PhysicsAICar car;
  Mat4 m = Identity4();
  m.r[3] = V4(0, 0.5f, 0, 1);
  car.Place(m, Vec4{});
  car.mChassis.mVelocity = V4(0, 0, std::numeric_limits<float>::quiet_NaN());
  car.UpdateFrame();
  for (float a : car.mWheelSpinAngle) EXPECT_TRUE(std::isfinite(a));
  // Close to the largest float, so its square overflows. The car is reused, so a bad angle kept
  // from the first update would show here too.
  car.mChassis.mVelocity = V4(0, 0, 3e38f);
  car.UpdateFrame();
  for (float a : car.mWheelSpinAngle) EXPECT_TRUE(std::isfinite(a));
}

}  // namespace
