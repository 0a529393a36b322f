/*
 * Checks the rigid body's 18-float state and its derivative, its response at a point, the
 * quaternion helpers, and the casts from the common object base to the body classes. The body
 * tests mostly build a body from a mass and a diagonal inertia, set a few members by hand and
 * compare the result with a value worked out on paper. StateToScratch reads the copy made by
 * SaveState, so a save has to come before it. The yaw smoothing keeps its value between calls, so
 * its test resets it at the start, in the middle and at the end.
 */
#include "physics/rigid_body.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/debug_output.h"
#include "physics/ai_car.h"
#include "physics/car_body.h"
#include "physics/cuboid.h"
#include "physics/wheel.h"

namespace {

Mat4 Diag(float a, float b, float c) {
  Mat4 m = Identity4();
  m.r[0].x = a;
  m.r[1].y = b;
  m.r[2].z = c;
  return m;
}

// The three principal inertias differ (1, 2 and 4), so a test that involves torque cannot pass
// with two axes swapped.
PhysicsRigidBody MakeBody(RigidBodyType type, float mass = 2.0f) {
  PhysicsRigidBody b(type);
  MassProperties p{mass, Diag(1.0f, 2.0f, 4.0f)};
  b.SetMassProperties(&p);
  return b;
}

TEST(RigidBody, GravityDerivativeAtRest) {
  PhysicsRigidBody b = MakeBody(RigidBodyType::kPlain, 3.0f);
  // PreStep leaves mass times gravity in mForce, 3 * -9.81 = -29.43 N. The derivative divides by
  // the mass again, so slot 13 reads -9.81 whatever the mass, and slots 15 to 17 stay zero because
  // the weight has no lever arm about the centre.
  b.PreStep(0, V4(0, -9.81f, 0), 0.01f);
  b.SaveState();
  float d[18];
  b.DerivativeToScratch(d);
  EXPECT_FLOAT_EQ(d[12], 0.0f);
  EXPECT_NEAR(d[13], -9.81f, 1e-5f);
  EXPECT_FLOAT_EQ(d[14], 0.0f);
  for (int i = 15; i < 18; ++i) EXPECT_FLOAT_EQ(d[i], 0.0f);
  EXPECT_FLOAT_EQ(b.mForce.y, -9.81f * 3.0f);
}

TEST(RigidBody, StateSizeAndPlacementRoundTrip) {
  PhysicsRigidBody b = MakeBody(RigidBodyType::kChassis);
  Mat4 m = Identity4();
  m.r[3] = V4(1, 2, 3, 1);
  Vec4 zero{};
  const RigidBodyType type = RigidBodyType::kChassis;
  b.SetState(&type, &m, &zero, &zero);
  EXPECT_EQ(b.GetStateSize(), 18u);
  b.SaveState();
  float s[18];
  b.StateToScratch(s);
  // Slots 0 to 2 are the position, 3 to 11 the three rotation rows without their w, 12 to 14 the
  // velocity and 15 to 17 the rotational part.
  const float expect[18] = {1, 2, 3, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 18; ++i) EXPECT_FLOAT_EQ(s[i], expect[i]) << i;
}

TEST(RigidBody, StateToScratchUsesSavedState) {
  PhysicsRigidBody b = MakeBody(RigidBodyType::kPlain);
  b.SaveState();
  // Changed after the save on purpose: the saved copy must still give 0 in slot 12, while the live
  // state gives 5.
  b.mVelocity = V4(5, 0, 0);
  float s[18];
  b.StateToScratch(s);
  EXPECT_FLOAT_EQ(s[12], 0.0f);
  b.CurrentStateToScratch(s);
  EXPECT_FLOAT_EQ(s[12], 5.0f);
}

TEST(RigidBody, OrthonormalisationKeepsZDirection) {
  PhysicsRigidBody b = MakeBody(RigidBodyType::kPlain);
  // Three rows that are slightly skewed and not of unit length, as integration drift would leave
  // them. The z row may only be rescaled; the other two are turned to fit it.
  float s[18] = {0, 0, 0, 1.02f, 0.05f, -0.03f, 0.1f, 0.97f, 0.02f, 0.01f, -0.04f, 1.1f, 0, 0, 0, 0, 0, 0};
  b.StateFromScratch(s);
  Vec4 z = Normalised(V4(0.01f, -0.04f, 1.1f));
  const Mat4& m = b.mMatrix;
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(Length(m.r[i]), 1.0f, 1e-6f);
    for (int j = i + 1; j < 3; ++j) EXPECT_NEAR(Dot(m.r[i], m.r[j]), 0.0f, 1e-6f);
  }
  EXPECT_NEAR(m.r[2].x, z.x, 1e-6f);
  EXPECT_NEAR(m.r[2].y, z.y, 1e-6f);
  EXPECT_NEAR(m.r[2].z, z.z, 1e-6f);
  // Right-handed: x = y cross z.
  Vec4 x = Cross(m.r[1], m.r[2]);
  // Both vectors have unit length, so a dot product of 1 means the same direction. A left-handed
  // result would give -1.
  EXPECT_NEAR(Dot(x, m.r[0]), 1.0f, 1e-6f);
}

struct PointAccelCase {
  RigidBodyType type;
  float expectX;  // centripetal part along x for w about y and r along x
};

class PointAccelerationByType : public ::testing::TestWithParam<PointAccelCase> {};

TEST_P(PointAccelerationByType, CentripetalTerm) {
  const PointAccelCase& c = GetParam();
  PhysicsRigidBody b = MakeBody(c.type);
  const float w = 3.0f, r = 0.5f;
  b.mAngularVelocity = V4(0, w, 0);
  // The output starts at 7 in each component, so a call that wrote nothing would fail the checks
  // below.
  Vec4 p = V4(r, 0, 0), out = V4(7, 7, 7);
  b.PointAcceleration(&p, &out);
  // For w about y and r along x the term w x (w x r) is -w * w * r, here -9 * 0.5 = -4.5. The
  // wheel type leaves this term out and gives 0.
  EXPECT_NEAR(out.x, c.expectX, 1e-5f);
  EXPECT_NEAR(out.y, 0.0f, 1e-6f);
  EXPECT_NEAR(out.z, 0.0f, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Types, PointAccelerationByType,
                         ::testing::Values(PointAccelCase{RigidBodyType::kPlain, -9.0f * 0.5f},
                                           PointAccelCase{RigidBodyType::kChassis, -9.0f * 0.5f},
                                           PointAccelCase{RigidBodyType::kDebris, -9.0f * 0.5f},
                                           PointAccelCase{RigidBodyType::kWheel, 0.0f}));

TEST(RigidBody, UnknownTypeLeavesOutputAndPrints) {
  PhysicsRigidBody b = MakeBody(static_cast<RigidBodyType>(3));
  // The capture has to exist before the call, or the message would be printed without being
  // recorded.
  ScopedDebugCapture capture;
  Vec4 p = V4(1, 0, 0), out = V4(7, 8, 9);
  b.PointAcceleration(&p, &out);
  EXPECT_FLOAT_EQ(out.x, 7.0f);
  EXPECT_FLOAT_EQ(out.y, 8.0f);
  EXPECT_FLOAT_EQ(out.z, 9.0f);
  EXPECT_NE(capture.Text().find("RigidBody type not recognised"), std::string::npos);
}

TEST(RigidBody, EffectiveInverseMassMatchesPointResponse) {
  PhysicsRigidBody b = MakeBody(RigidBodyType::kPlain, 4.0f);
  Vec4 p = V4(0.3f, -0.2f, 0.7f), n = Normalised(V4(0.2f, 1.0f, -0.4f));
  // The value is the acceleration along n, at p, for each newton applied along n at p. A push of
  // 10 N must therefore change the point's acceleration along n by 10 * k, turning included.
  float k = b.EffectiveInverseMass(n, p);
  b.mForce = Vec4{};
  b.mTorque = Vec4{};
  Vec4 before;
  b.PointAcceleration(&p, &before);
  b.AddForceAt(n * 10.0f, p);
  Vec4 after;
  b.PointAcceleration(&p, &after);
  EXPECT_NEAR(Dot(after - before, n), 10.0f * k, 1e-5f);
}

TEST(RigidBody, ZeroMassAndSingularInertiaStayFinite) {
  PhysicsRigidBody b(RigidBodyType::kPlain);
  Mat4 singular = Identity4();
  singular.r[2].z = 0.0f;
  // A mass of 0 and an inertia with no inverse. The inverse mass becomes 0 instead of infinity, so
  // the forces set below cannot put an infinity or a NaN into the derivative.
  MassProperties p{0.0f, singular};
  b.SetMassProperties(&p);
  EXPECT_EQ(b.mInvMass, 0.0f);
  b.mTorque = V4(1, 2, 3);
  b.mForce = V4(1, 1, 1);
  b.SaveState();
  float d[18];
  b.DerivativeToScratch(d);
  for (float v : d) EXPECT_TRUE(std::isfinite(v));
}

TEST(Quaternion, FromMatrixOfYawRotations) {
  // At 2.9 and 3.1 the turn is nearly half a circle and w is close to zero, so a conversion that
  // divides by w alone would lose its accuracy there.
  const float angles[] = {0.0f, 0.5f, -1.2f, 2.9f, 3.1f};
  for (float a : angles) {
    cQuat expect = cQuat::FromAxisAngle(V4(0, 1, 0), a);
    cQuat q = cQuat::FromMatrix(expect.ToMatrix());
    // q and -q stand for the same rotation, hence the absolute value of the dot product.
    float d = std::fabs(q.x * expect.x + q.y * expect.y + q.z * expect.z + q.w * expect.w);
    EXPECT_NEAR(d, 1.0f, 1e-5f) << a;
  }
  const cQuat& plus = cQuat::YawPlusHalfPi();
  // A quaternion holds half the angle: for a quarter turn, sin and cos of pi / 4, both sqrt(0.5).
  EXPECT_NEAR(plus.y, std::sqrt(0.5f), 1e-5f);
  EXPECT_NEAR(plus.w, std::sqrt(0.5f), 1e-5f);
}

TEST(Quaternion, YawTowardsEnds) {
  // The smoothed value is shared by all callers, so what an earlier call left behind would shift
  // the first result.
  cQuat::ResetYawTowards();
  cQuat q = cQuat::YawTowards(0.0f);
  EXPECT_NEAR(q.w, 1.0f, 1e-6f);
  EXPECT_NEAR(q.y, 0.0f, 1e-6f);
  // Drive the smoothed value to 1 (value 1 after a previous 1).
  for (int i = 0; i < 200; ++i) q = cQuat::YawTowards(1.0f);
  const cQuat& plus = cQuat::YawPlusHalfPi();
  EXPECT_NEAR(q.y, plus.y, 1e-4f);
  EXPECT_NEAR(q.w, plus.w, 1e-4f);
  // A negative value turns the other way.
  cQuat::ResetYawTowards();
  q = cQuat::YawTowards(-1.0f);
  EXPECT_LT(q.y, 0.0f);
  cQuat::ResetYawTowards();
}

TEST(Quaternion, SlerpHalfwayAndPadeAtan) {
  cQuat h = Slerp(cQuat::Identity(), cQuat::YawPlusHalfPi(), 0.5f);
  // Half of a quarter turn is pi / 4, and the quaternion holds half of that again, pi / 8: y is
  // about 0.383 and w about 0.924.
  EXPECT_NEAR(h.y, std::sin(3.14159265f / 8.0f), 2e-3f);
  EXPECT_NEAR(h.w, std::cos(3.14159265f / 8.0f), 2e-3f);
  const float xs[] = {-5.0f, -1.0f, -0.3f, 0.0f, 0.4f, 1.0f, 3.0f};
  for (float x : xs) EXPECT_NEAR(PadeAtan(x), std::atan(x), 2e-3f) << x;
}

// Each body is taken for its own class only: the kind decides cars from rigid bodies, and the
// rigid-body type decides a loose wheel from a debris box.
TEST(WorldObjectCast, EachBodyIsTakenForItsOwnClassOnly) {
  // Gives one letter for each class the object can be taken for, in the fixed order car, AI car,
  // wheel, debris, rigid body, with a dash where the cast returns null. A loose wheel reads
  // "--W-R", since it is a rigid body too.
  auto kinds = [](PhysicsObject* o) {
    return std::string(PhysicsObjectAs<PhysicsCar>(o) ? "C" : "-") + (PhysicsObjectAs<PhysicsAICar>(o) ? "A" : "-") +
           (PhysicsObjectAs<PhysicsWheel>(o) ? "W" : "-") + (PhysicsObjectAs<PhysicsCuboid>(o) ? "D" : "-") +
           (PhysicsObjectAs<PhysicsRigidBody>(o) ? "R" : "-");
  };
  auto car = std::make_unique<PhysicsCar>();
  EXPECT_EQ(kinds(car.get()), "-----") << "a car before Init has no kind yet";
  car->Init();
  EXPECT_EQ(kinds(car.get()), "C----");
  EXPECT_EQ(kinds(&car->mChassis), "----R") << "the chassis is a plain rigid body";
  EXPECT_EQ(kinds(&car->mWheels[0]), "--W-R");
  auto ai = std::make_unique<PhysicsAICar>();
  // Unlike the player's class, the AI car has its kind from construction, with no Init call.
  EXPECT_EQ(kinds(ai.get()), "-A---");
  PhysicsCuboid box;
  EXPECT_EQ(kinds(&box), "----R") << "a box is debris once SetBox gives it its type";
  box.SetBox(10.0f, V4(0.2f, 0.1f, 0.3f));
  EXPECT_EQ(kinds(&box), "---DR");
  // The cast accepts a null pointer and hands null back. The static_cast is there to give the null
  // a type from which the template can be deduced.
  EXPECT_EQ(PhysicsObjectAs<PhysicsCar>(static_cast<PhysicsObject*>(nullptr)), nullptr);
  const PhysicsObject* constCar = car.get();
  EXPECT_EQ(PhysicsObjectAs<PhysicsCar>(constCar), car.get());
}

}  // namespace
