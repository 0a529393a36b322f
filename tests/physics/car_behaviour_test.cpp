// A whole car on the flat ground double.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/debug_output.h"
#include "physics/car_body.h"
#include "physics/car_setups.h"
#include "physics/ground_contacts.h"
#include "physics/physics_world.h"

namespace {

constexpr float kDt = 0.33f / 24.0f;

struct CarOnFlat {
  FlatGroundQuery ground{0.0f, 0};
  PhysicsWorld world;
  PhysicsCar car;

  explicit CarOnFlat(float drop = 0.0f, float speed = 0.0f) {
    world.Init();
    world.SetGround(&ground);
    car.Init(0);
    car.mClutch = 1.0f;
    // The chassis level with the rear tyres just on the ground, then raised by the drop.
    float h = car.mSetup.mCentreOfMass.y + car.mSetup.mRearRideHeight + drop;
    Mat4 m = Identity4();
    m.r[3] = V4(0, h, 0, 1);
    car.Place(m, V4(0, 0, speed));
    world.AddObject(&car);
  }
  void Tick(int ticks = 1) {
    for (int t = 0; t < ticks; ++t)
      for (uint8_t s = 0; s < 3; ++s) world.Step(s, kDt);
  }
  float LoadSum() const {
    float sum = 0.0f;
    for (const PhysicsWheel& w : car.mWheels) sum += w.mLoad;
    return sum;
  }
  uint32_t Invalid() const { return static_cast<GroundContactPasses*>(world.GetCollisionPasses())->mInvalidCount; }
  float Speed() const { return Dot(car.mChassis.mVelocity, car.mChassis.mMatrix.r[2]); }
};

bool Finite(const Vec4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

TEST(CarOnFlatGround, DroppedCarSettlesOnFourWheels) {
  CarOnFlat s(0.05f);
  s.Tick(24 * 5);
  for (const PhysicsWheel& w : s.car.mWheels) EXPECT_EQ(w.mGroundState, kContactResting);
  float mass = s.car.mChassis.mMass;
  for (const PhysicsWheel& w : s.car.mWheels) mass += w.mMass;
  mass += s.car.mHead.mMass;
  float weight = 9.81f * mass;
  EXPECT_NEAR(s.LoadSum(), weight, 0.02f * weight);
  // Creep over one simulated minute.
  Vec4 start = s.car.mChassis.Position();
  s.Tick(24 * 60);
  Vec4 end = s.car.mChassis.Position();
  EXPECT_LT(Length(end - start), 0.01f);
  EXPECT_NEAR(s.LoadSum(), weight, 0.02f * weight);
  EXPECT_EQ(s.Invalid(), 0u);
  EXPECT_TRUE(s.car.mInWorld);
}

TEST(CarOnFlatGround, FullThrottleReachesRevLimitedTopSpeed) {
  CarOnFlat s(0.0f);
  s.Tick(24);
  s.car.mThrottle = 1.0f;
  s.car.mEngine.mGear = 1;
  float top = 0.0f;
  int highestGear = 1;
  for (int t = 0; t < 24 * 90; ++t) {
    s.Tick();
    CPhysicsCarEngine& e = s.car.mEngine;
    if (e.mRpm > 15500.0f && e.mGear < e.mForwardGears) e.mGear++;
    highestGear = std::max<int>(highestGear, e.mGear);
    top = std::max(top, s.Speed());
    ASSERT_TRUE(Finite(s.car.mChassis.mVelocity)) << t;
  }
  EXPECT_EQ(highestGear, 6);
  EXPECT_GT(top, 60.0f);
  EXPECT_LT(top, 100.0f);
  // At the top speed the rev limiter holds the crank, not the drag.
  EXPECT_NEAR(s.car.mEngine.mRpm, s.car.mEngine.mRevLimit, 1.0f);
  EXPECT_GT(s.car.mDragForce, 0.0f);
  EXPECT_EQ(s.Invalid(), 0u);
}

TEST(CarOnFlatGround, FullBrakingFrom50StopsWithoutNan) {
  CarOnFlat s(0.0f, 50.0f);
  s.Tick(12);
  s.car.mBrake = 1.0f;
  int t = 0;
  for (; t < 24 * 30 && s.Speed() > 0.05f; ++t) {
    s.Tick();
    ASSERT_TRUE(Finite(s.car.mChassis.mVelocity));
    ASSERT_TRUE(Finite(s.car.mChassis.mAngularVelocity));
    for (const PhysicsWheel& w : s.car.mWheels) ASSERT_TRUE(Finite(w.mAngularVelocity));
  }
  EXPECT_LT(s.Speed(), 0.05f);
  EXPECT_LT(t, 24 * 10);
  s.Tick(24);
  EXPECT_LT(std::fabs(s.Speed()), 0.05f);
  EXPECT_EQ(s.Invalid(), 0u);
  EXPECT_TRUE(s.car.mInWorld);
}

}  // namespace

namespace {

// The same scripted drive twice gives bit-identical states: nothing in the step depends on memory
// layout, time or uninitialised data.
TEST(CarOnFlatGround, DeterministicRuns) {
  auto run = []() {
    auto s = std::make_unique<CarOnFlat>(0.05f);
    s->car.mThrottle = 0.7f;
    s->car.mEngine.mGear = 2;
    s->car.mSteering = 0.05f;
    s->Tick(24 * 4);
    s->car.mBrake = 0.6f;
    s->car.mThrottle = 0.0f;
    s->Tick(24);
    float out[112] = {};
    s->car.CurrentStateToScratch(out);
    return std::vector<float>(out, out + 108);
  };
  std::vector<float> a = run(), b = run();
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << i;
}

}  // namespace

namespace {

// A steady turn: the yaw rate settles near the kinematic v delta / L and the car stays upright on
// its four wheels.
TEST(CarOnFlatGround, SteadyTurnIsStable) {
  CarOnFlat s(0.0f, 30.0f);
  s.car.mEngine.mGear = 3;
  s.car.mThrottle = 0.35f;
  s.Tick(24);
  s.car.mSteering = 0.05f;
  float previousYaw = 0.0f;
  for (int t = 0; t < 24 * 10; ++t) {
    s.Tick();
    ASSERT_GT(s.car.mChassis.mMatrix.r[1].y, 0.99f) << t;
    ASSERT_TRUE(Finite(s.car.mChassis.mAngularVelocity));
    previousYaw = s.car.mChassis.mAngularVelocity.y;
  }
  float v = Length(s.car.mChassis.mVelocity);
  float kinematic = v * 0.05f / s.car.mSetup.mWheelbase;
  EXPECT_NEAR(previousYaw, kinematic, 0.2f * kinematic);
  for (const PhysicsWheel& w : s.car.mWheels) EXPECT_GT(w.mLoad, 0.0f);
  EXPECT_EQ(s.Invalid(), 0u);
}

// The traction aid takes the drive torque the tyres cannot use: less wheelspin at a standing
// start.
TEST(CarOnFlatGround, TractionAidCutsWheelspin) {
  auto launch = [](uint32_t aid) {
    CarOnFlat s(0.0f);
    s.Tick(12);
    s.car.mTractionAid = aid;
    s.car.mThrottle = 1.0f;
    s.car.mEngine.mGear = 1;
    float slip = 0.0f;
    for (int t = 0; t < 24; ++t) {
      s.Tick();
      const PhysicsWheel& w = s.car.mWheels[2];
      float rim = -w.Spin() * w.mRadius;
      slip += std::fabs(rim - s.Speed());
    }
    return slip;
  };
  EXPECT_LT(launch(1), launch(0));
}

}  // namespace

namespace {

// A car whose body lies in the ground has no valid state: after six retries the world drops it.
TEST(CarOnFlatGround, BodyInTheGroundIsHeldAndLiftedOutNotDropped) {
  FlatGroundQuery ground;
  PhysicsWorld world;
  world.Init();
  world.SetGround(&ground);
  PhysicsCar car;
  car.Init(0);
  Mat4 m = Identity4();
  m.r[3] = V4(0, 0.1f, 0, 1);
  car.Place(m, Vec4{});
  world.AddObject(&car);
  EXPECT_LT(CarBodyClearance(car, ground), 0.0f);
  ScopedDebugCapture capture;
  for (int t = 0; t < 24 * 3; ++t)
    for (uint8_t s = 0; s < 3; ++s) world.Step(s, kDt);
  EXPECT_EQ(capture.Text().find("PHYSICS ERROR"), std::string::npos);
  EXPECT_EQ(car.mDropped, 0u);
  EXPECT_EQ(car.mInWorld, 1u);
  EXPECT_GT(CarBodyClearance(car, ground), -0.01f);
  EXPECT_TRUE(Finite(car.mChassis.Position()));
}

// A car let go above its resting height, level or nose down, lands on the ground and settles;
// none is dropped by the world, whatever the height up to a metre.
TEST(CarOnFlatGround, CarLetGoUpToAMetreAboveTheGroundSettles) {
  const float rest = CarOnFlat(0.0f).car.mChassis.Position().y;
  for (float drop : {0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 1.0f})
    for (float pitch : {0.0f, 0.15f}) {
      CarOnFlat s(drop);
      const Mat4 turned = cQuat::FromAxisAngle(V4(1, 0, 0), pitch).ToMatrix();
      Mat4 m = s.car.mChassis.mMatrix;
      for (int r = 0; r < 3; ++r) m.r[r] = turned.r[r];
      s.car.Place(m, Vec4{});
      ScopedDebugCapture capture;
      s.Tick(24 * 4);
      EXPECT_EQ(capture.Text().find("PHYSICS ERROR"), std::string::npos) << drop << " " << pitch;
      EXPECT_EQ(s.car.mDropped, 0u) << drop << " " << pitch;
      EXPECT_EQ(s.car.mInWorld, 1u) << drop << " " << pitch;
      EXPECT_NEAR(s.car.mChassis.Position().y, rest, 0.05f) << drop << " " << pitch;
      EXPECT_LT(Length(s.car.mChassis.mVelocity), 0.05f) << drop << " " << pitch;
      for (const PhysicsWheel& w : s.car.mWheels) EXPECT_EQ(w.mGroundState, kContactResting) << drop;
    }
}

}  // namespace

namespace {

// Braked on a 3 degree slope the car holds: the tyres' forces, solved together, take both the
// pull of the slope and any motion left.
TEST(CarOnFlatGround, BrakedCarHoldsOnASlope) {
  const float a = 0.05f;
  const Vec4 n = V4(0, std::cos(a), std::sin(a));
  FlatGroundQuery slope(V4(0, 0, 0), n, 0);
  PhysicsWorld world;
  world.Init();
  world.SetGround(&slope);
  PhysicsCar car;
  car.Init(0);
  car.mBrake = 1.0f;
  Mat4 m = Identity4();
  m.r[1] = n;
  m.r[2] = Normalised(Cross(V4(1, 0, 0), n));
  m.r[0] = Cross(m.r[1], m.r[2]);
  m.r[3] = n * (car.mSetup.mCentreOfMass.y + car.mSetup.mRearRideHeight + 0.02f);
  m.r[3].w = 1.0f;
  car.Place(m, Vec4{});
  world.AddObject(&car);
  auto tick = [&](int ticks) {
    for (int t = 0; t < ticks; ++t)
      for (uint8_t s = 0; s < 3; ++s) world.Step(s, kDt);
  };
  tick(24 * 5);
  Vec4 start = car.mChassis.Position();
  tick(24 * 60);
  EXPECT_LT(Length(car.mChassis.Position() - start), 0.01f);
  EXPECT_TRUE(car.mInWorld);
}

}  // namespace

namespace {

// A jolt at the neck (a hard landing on the grid did this in a run) leaves the head spinning about
// its neck-centre line, which neither of its two held points resists: the spin has to die away
// instead of growing until the head's state is no longer a number.
TEST(CarOnFlatGround, AHeadSpunAboutItsNeckSettlesBackOnTheChassis) {
  CarOnFlat s(0.0f);
  s.Tick(24);
  s.car.mHead.mAngularVelocity = V4(0.0f, 40.0f, 0.0f);
  s.car.mHead.mSavedAngularVelocity = s.car.mHead.mAngularVelocity;
  s.Tick(24 * 10);
  const PhysicsDriverHead& head = s.car.mHead;
  ASSERT_TRUE(Finite(head.Position()));
  EXPECT_LT(Length(head.mAngularVelocity - s.car.mChassis.mAngularVelocity), 1.0f);
  const Vec4 home = TransformPoint(head.mHeadOffset, s.car.mChassis.mMatrix);
  EXPECT_LT(Length(Xyz(head.Position() - home)), 0.05f);
  EXPECT_GT(Dot(head.mMatrix.r[2], s.car.mChassis.mMatrix.r[2]), 0.85f);
}

}  // namespace

namespace {

// With the base setup's gearbox: reverse drives the car backwards, and full throttle held in each
// forward gear gives a top speed that grows with the gear. Each gear starts from the same rolling
// speed, so that first gear's wheelspin at a standing start (which turns the unsteered car round)
// does not decide its top speed.
TEST(CarOnFlatGround, SetupGearboxReversesAndEachForwardGearIsFaster) {
  const CarSetupBlock setup = BaseDefaultSetup(0);
  {
    CarOnFlat s(0.0f);
    s.car.SetGearRatios(setup.GearCount, setup.GearRatio);
    s.Tick(24);
    s.car.mThrottle = 0.5f;
    s.car.mEngine.mGear = -1;
    s.Tick(24 * 3);
    EXPECT_LT(s.Speed(), -2.0f) << "reverse";
  }
  float previousTop = 0.0f;
  for (int gear = 1; gear <= 7; ++gear) {
    CarOnFlat s(0.0f, 20.0f);
    s.car.SetGearRatios(setup.GearCount, setup.GearRatio);
    ASSERT_EQ(s.car.mEngine.mForwardGears, 7);
    s.car.mEngine.mGear = static_cast<int8_t>(gear);
    s.car.mThrottle = 1.0f;
    // Held until the speed settles (less than 0.1 m/s gained in a second), at most a minute.
    float top = s.Speed();
    for (int second = 0; second < 60; ++second) {
      s.Tick(24);
      ASSERT_TRUE(Finite(s.car.mChassis.mVelocity)) << gear;
      const float now = s.Speed();
      const bool settled = now - top < 0.1f;
      top = std::max(top, now);
      if (settled) break;
    }
    EXPECT_GT(top, previousTop + 1.0f) << "gear " << gear;
    EXPECT_GT(s.car.mChassis.mMatrix.r[2].z, 0.9f) << "gear " << gear << " turned the car";
    EXPECT_EQ(s.Invalid(), 0u);
    previousTop = top;
  }
}

}  // namespace

namespace {

// The contact words the car's record publishes after every tick: on flat ground a car standing,
// rolling, accelerating and braking keeps all four wheels in contact (the player control brakes a
// car with fewer than three).
TEST(CarOnFlatGround, EveryWheelKeepsItsContactStandingAndRolling) {
  struct Phase {
    const char* mName;
    float mThrottle, mBrake;
    int8_t mGear;
    int mTicks;
  };
  const Phase phases[] = {{"standing", 0.0f, 0.0f, 0, 24 * 4},     {"pulling away", 0.6f, 0.0f, 1, 24 * 4},
                          {"accelerating", 1.0f, 0.0f, 3, 24 * 6}, {"rolling", 0.0f, 0.0f, 3, 24 * 4},
                          {"braking", 0.0f, 1.0f, 3, 24 * 3},      {"standing again", 0.0f, 0.0f, 0, 24 * 2}};
  CarOnFlat s(0.0f);
  s.Tick(24);
  int lost[kWheelsPerCar] = {};
  for (const Phase& p : phases) {
    s.car.mThrottle = p.mThrottle;
    s.car.mBrake = p.mBrake;
    s.car.mEngine.mGear = p.mGear;
    for (int t = 0; t < p.mTicks; ++t) {
      s.Tick();
      for (int i = 0; i < kWheelsPerCar; ++i)
        if (s.car.mWheels[i].mGroundState != kContactResting) {
          ++lost[i];
          ADD_FAILURE() << p.mName << " tick " << t << ": wheel " << i << " state " << s.car.mWheels[i].mGroundState
                        << " load " << s.car.mWheels[i].mLoad;
        }
    }
  }
  for (int i = 0; i < kWheelsPerCar; ++i) EXPECT_EQ(lost[i], 0) << "wheel " << i;
}

}  // namespace
