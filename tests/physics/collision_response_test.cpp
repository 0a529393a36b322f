/*
 * Checks how a car answers impacts and resting contacts by calling the response functions
 * directly, without stepping a world. For a barrier hit, the normal's direction in the chassis
 * frame picks one or two parts and a fraction of the impulse for each, and the damage reaches a
 * part only if the switch for its kind is on. The AI car tests cover plain formulas for impact
 * strength, kick and distance along the track. The resting tests read the saved state and write
 * forces, so PlaceAtRest makes both states agree before a test sets its load.
 */
#include "physics/collision_response.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// dz and dx are the chassis z and x components of the direction into the barrier, opposite to its
// normal, so dz = 1 is head-on. The expected shares are compared by position, so their order
// counts.
struct ShareCase {
  float dz, dx;
  std::vector<ImpactDamageShare> expected;
};

// As dz falls from 1 to -1 the damage moves from part 4 to part 12, and dx picks the side: 3, 1, 7
// or 10 when positive, 2, 0, 6 or 9 otherwise. A NaN dz must still end in the last band with a
// usable share.
TEST(BarrierImpactShares, BandsAndSides) {
  const ShareCase cases[] = {
      {1.0f, 0.0f, {{4, 0.005f}}},
      {0.96f, -0.1f, {{4, 0.005f}}},
      {0.95f, 0.1f, {{3, 0.01f}}},  // 0.95 belongs to the band below
      {0.8f, 0.2f, {{3, 0.01f}}},
      {0.8f, -0.2f, {{2, 0.01f}}},
      {0.8f, 0.0f, {{2, 0.01f}}},  // dx = 0 counts as the left side
      {0.75f, 0.5f, {{3, 0.005f}, {1, 0.5f}}},
      {0.5f, -0.5f, {{2, 0.005f}, {0, 0.5f}}},
      {0.3f, 0.9f, {{1, 0.5f}, {7, 0.0025f}}},
      {0.1f, -0.9f, {{0, 0.5f}, {6, 0.0025f}}},
      {0.0f, 1.0f, {{10, 0.5f}, {7, 0.0025f}}},
      {-0.2f, -1.0f, {{9, 0.5f}, {6, 0.0025f}}},
      {-0.3f, 0.5f, {{10, 0.5f}, {12, 0.0025f}}},
      {-0.6f, -0.5f, {{9, 0.5f}, {12, 0.0025f}}},
      {-0.85f, 0.5f, {{12, 0.005f}}},
      {-1.0f, -0.1f, {{12, 0.005f}}},
      {std::numeric_limits<float>::quiet_NaN(), 0.0f, {{12, 0.005f}}},
  };
  for (const ShareCase& c : cases) {
    ImpactDamageShare out[2];
    const int count = BarrierImpactShares(c.dz, c.dx, out);
    // The count must match before the loop indexes expected with it; a larger one would read past
    // the end of the vector.
    ASSERT_EQ(count, static_cast<int>(c.expected.size())) << c.dz << " " << c.dx;
    for (int i = 0; i < count; ++i) {
      EXPECT_EQ(out[i].mPart, c.expected[i].mPart) << c.dz << " " << c.dx << " #" << i;
      EXPECT_FLOAT_EQ(out[i].mFraction, c.expected[i].mFraction) << c.dz << " " << c.dx << " #" << i;
    }
  }
}

TEST(BarrierImpactShares, SuspensionParts) {
  for (int p = 0; p < kCarPartCount; ++p) EXPECT_EQ(IsSuspensionPart(p), p == 0 || p == 1 || p == 9 || p == 10) << p;
}

// A car at the origin with the identity orientation, whose parts take damage at a known rate
// (1e-3 per newton-second on each axis) and never break from a single impact.
class BarrierDamage : public testing::Test {
 protected:
  // Also called by hand in SwitchesGateEachKind, so it has to clear what an earlier hit left in
  // the parts and the car's flags.
  void SetUp() override {
    mCar.Init(0);
    mCar.Place(Identity4(), Vec4{});
    for (CarPart& p : mCar.mChassis.mParts) {
      p = CarPart{};
      p.mImpactRateForce = V4(1e-3f, 1e-3f, 1e-3f);
      p.mImpactLimitForce = V4(1e9f, 1e9f, 1e9f);
      p.mImpactLimitMoment = V4(1e9f, 1e9f, 1e9f);
    }
    mCar.mBodyDamage = 1;
    mCar.mSuspensionDamage = 1;
    mCar.mDamageChanged = 0;
    mCar.mPartEvent = 0;
  }
  // Lists marked parts by rising index, not in the order they were hit, so expected lists must be
  // sorted too.
  std::vector<int> Changed() const {
    std::vector<int> out;
    for (int p = 0; p < kCarPartCount; ++p)
      if (mCar.mChassis.mParts[p].mChanged) out.push_back(p);
    return out;
  }
  PhysicsCar mCar;
};

TEST_F(BarrierDamage, HeadOnDamagesOnlyTheNose) {
  const Vec4 n = V4(0, 0, -1);  // pushes straight back along the chassis z axis
  const Vec4 impulse = n * 200.0f;
  EXPECT_EQ(ApplyBarrierImpactDamage(mCar, n, impulse, V4(0, 0, 2)), 1);
  EXPECT_EQ(Changed(), std::vector<int>{4});
  EXPECT_NEAR(mCar.mChassis.mParts[4].mDamage, 1e-3f * 200.0f * 0.005f, 1e-7f);
  EXPECT_EQ(mCar.mDamageChanged, 1u);
  EXPECT_EQ(mCar.mPartEvent, 0u);
}

TEST_F(BarrierDamage, FrontQuarterPushedToMinusXDamagesPart3) {
  // dz = 0.8 and the normal towards -x: dx = -(n . x) > 0.
  const Vec4 n = V4(-0.6f, 0, -0.8f);
  EXPECT_EQ(ApplyBarrierImpactDamage(mCar, n, n * 100.0f, V4(0.5f, 0, 2)), 1);
  EXPECT_EQ(Changed(), std::vector<int>{3});
  // The impulse's x and z parts add up by size: 60 + 80 = 140, times 0.01 and 1e-3, gives 0.0014.
  // Using the vector length of 100 would give 0.001.
  EXPECT_NEAR(mCar.mChassis.mParts[3].mDamage, 1e-3f * (60.0f + 80.0f) * 0.01f, 1e-6f);
}

// dz = -0.99 lies in the band that gives part 12 alone, so the slight sideways tilt marks no
// suspension part.
TEST_F(BarrierDamage, ForwardNormalDamagesOnlyTheRearWing) {
  const Vec4 n = V4(0.1f, 0, 0.99f);
  ApplyBarrierImpactDamage(mCar, n, n * 100.0f, V4(0, 0, -2));
  EXPECT_EQ(Changed(), std::vector<int>{12});
}

TEST_F(BarrierDamage, SideHitHalvesTheSuspensionShare) {
  const Vec4 n = Normalised(V4(-1, 0, -0.2f));  // dz ~ 0.196, dx > 0
  const Vec4 impulse = n * 100.0f;
  EXPECT_EQ(ApplyBarrierImpactDamage(mCar, n, impulse, V4(1, 0, 1)), 2);
  EXPECT_EQ(Changed(), (std::vector<int>{1, 7}));
  const float l1 = std::fabs(impulse.x) + std::fabs(impulse.z);
  // l1 is about 98.06 + 19.61 = 117.67, so part 1 takes about 0.0588 and part 7 about 0.00029.
  EXPECT_NEAR(mCar.mChassis.mParts[1].mDamage, 1e-3f * l1 * 0.5f, 1e-6f);
  EXPECT_NEAR(mCar.mChassis.mParts[7].mDamage, 1e-3f * l1 * 0.0025f, 1e-7f);
}

TEST_F(BarrierDamage, SwitchesGateEachKind) {
  struct Case {
    uint32_t body, suspension;
    std::vector<int> changed;
  };
  const Case cases[] = {{0, 0, {}}, {1, 0, {7}}, {0, 1, {1}}, {1, 1, {1, 7}}};
  const Vec4 n = Normalised(V4(-1, 0, -0.2f));
  for (const Case& c : cases) {
    // One fixture object serves the whole loop; without this call the marks of one case would
    // carry into the next.
    SetUp();
    mCar.mBodyDamage = c.body;
    mCar.mSuspensionDamage = c.suspension;
    ApplyBarrierImpactDamage(mCar, n, n * 100.0f, V4(1, 0, 1));
    EXPECT_EQ(Changed(), c.changed) << c.body << c.suspension;
    EXPECT_EQ(mCar.mDamageChanged, c.changed.empty() ? 0u : 1u);
  }
}

TEST_F(BarrierDamage, ABreakSetsThePartEventAndTheBrokenPartIgnoresMore) {
  // The nose's share of the 100 impulse is 0.5, so even that exceeds this limit.
  mCar.mChassis.mParts[4].mImpactLimitForce = V4(0.1f, 0.1f, 0.1f);
  const Vec4 n = V4(0, 0, -1);
  ApplyBarrierImpactDamage(mCar, n, n * 100.0f, V4(0, 0, 2));
  EXPECT_EQ(mCar.mChassis.mParts[4].mBroken, 1u);
  EXPECT_EQ(mCar.mPartEvent, 1u);
  mCar.mChassis.mParts[4].mChanged = 0;
  ApplyBarrierImpactDamage(mCar, n, n * 100.0f, V4(0, 0, 2));
  EXPECT_EQ(mCar.mChassis.mParts[4].mChanged, 0u);
}

TEST_F(BarrierDamage, RotatedChassisUsesItsOwnAxes) {
  // Chassis turned 90 degrees about y: its z axis is world +x.
  Mat4 m = Identity4();
  // Rows are the chassis axes in world space. The normal below has dot product -1 with row 2, so
  // dz = 1; read in world axes it would give dz = 0, dx = 1 and mark parts 7 and 10 instead.
  m.r[0] = V4(0, 0, -1, 0);
  m.r[2] = V4(1, 0, 0, 0);
  mCar.Place(m, Vec4{});
  const Vec4 n = V4(-1, 0, 0);  // head-on for this chassis
  ApplyBarrierImpactDamage(mCar, n, n * 100.0f, V4(2, 0, 0));
  EXPECT_EQ(Changed(), std::vector<int>{4});
}

// -1 and kCarPartCount are the nearest indices on either side of the valid range; a refused call
// must leave the damage flag down.
TEST_F(BarrierDamage, PartIndexOutsideTheRecordsIsRefused) {
  EXPECT_FALSE(ApplyPartImpact(mCar, -1, V4(1, 0, 0), Vec4{}));
  EXPECT_FALSE(ApplyPartImpact(mCar, kCarPartCount, V4(1, 0, 0), Vec4{}));
  EXPECT_EQ(mCar.mDamageChanged, 0u);
}

// The strength is |v|^2 times 2.5 (1 - cos), with that factor capped at 1; cos is taken between
// the velocity and the heading, so the cap is reached at cos = 0.6.
TEST(AICarImpact, StrengthAndLossOfControl) {
  const Vec4 z = V4(0, 0, 1);
  // Straight along the AI car's heading: no strength.
  EXPECT_FLOAT_EQ(AICarImpactStrength(V4(0, 0, 30), z), 0.0f);
  // Square across it: the full |v|^2.
  EXPECT_FLOAT_EQ(AICarImpactStrength(V4(10, 0, 0), z), 100.0f);
  // Partly along: 2.5 (1 - cos) below 1 scales it.
  const Vec4 v = V4(std::sin(0.3f), 0, std::cos(0.3f)) * 30.0f;
  // cos 0.3 is about 0.9553, so the factor is about 0.112 and the strength about 100.5: nearly the
  // same as 10 m/s square across.
  EXPECT_NEAR(AICarImpactStrength(v, z), 900.0f * 2.5f * (1.0f - std::cos(0.3f)), 1e-2f);
  // A zero velocity has no direction to take a cosine from; a NaN here would fail the comparison.
  EXPECT_EQ(AICarImpactStrength(Vec4{}, z), 0.0f);
  // Square across, the strength is v^2, so the limit must lie between 22^2 = 484 and 23^2 = 529.
  EXPECT_GT(AICarImpactStrength(V4(23, 0, 0), z), kAICarLoseControlImpact);
  EXPECT_LT(AICarImpactStrength(V4(22, 0, 0), z), kAICarLoseControlImpact);
}

TEST(AICarImpact, SquareFromBehindGetsNoKick) {
  const Vec4 z = V4(0, 0, 1);
  EXPECT_TRUE(HitSquarelyFromBehind(z, V4(0, 0, 5), V4(0, 0, 0)));
  EXPECT_TRUE(HitSquarelyFromBehind(z, V4(0.5f, 0, 5), V4(0, 0, 0)));  // 1 - cos ~ 0.005
  EXPECT_FALSE(HitSquarelyFromBehind(z, V4(2, 0, 1), V4(0, 0, 0)));
  EXPECT_TRUE(HitSquarelyFromBehind(z, V4(1, 0, 1), V4(1, 0, 1)));
  // A kick needs the first flag, a second value above some limit between 10 and 30, and a hit that
  // is not square from behind. Each refused case drops one of these.
  EXPECT_FALSE(AICarTakesKick(true, 30.0f, true));
  EXPECT_TRUE(AICarTakesKick(true, 30.0f, false));
  EXPECT_FALSE(AICarTakesKick(true, 10.0f, false));
  EXPECT_FALSE(AICarTakesKick(false, 30.0f, false));
}

TEST(AICarImpact, UpwardKick) {
  // The kick is 180 per m/s of closing speed, which is negative when closing: 8 * 180 = 1440 is
  // cut to 1400, while 5 * 180 = 900 passes unchanged.
  EXPECT_FLOAT_EQ(AICarUpwardKick(-8.0f), 1400.0f);  // 1440 capped
  EXPECT_GT(AICarUpwardKick(-8.0f), kAIKickLoseControl);
  EXPECT_FLOAT_EQ(AICarUpwardKick(-5.0f), 900.0f);
  EXPECT_LT(AICarUpwardKick(-5.0f), kAIKickLoseControl);
  EXPECT_FLOAT_EQ(AICarUpwardKick(0.0f), 0.0f);
}

TEST(CarsCloseAlongTrack, WindowAndAcrossTheLine) {
  struct Case {
    float a, b, length;
    bool close;
  };
  // The gap also counts round the lap: 5 and 4990 are 15 apart across the line, 10 and 4985 are
  // 25. A gap of exactly 20 is still close.
  const Case cases[] = {
      {100, 120, 5000, true}, {100, 125, 5000, false}, {125, 100, 5000, false},
      {5, 4990, 5000, true},  {10, 4985, 5000, false}, {0, 0, 5000, true},
  };
  for (const Case& c : cases) EXPECT_EQ(CarsCloseAlongTrack(c.a, c.b, c.length), c.close) << c.a << " " << c.b;
}

}  // namespace

namespace {

// A car at rest at height 1 with its saved state equal to the current one and no forces.
void PlaceAtRest(PhysicsCar& car, float x) {
  car.Init(0);
  Mat4 m = Identity4();
  m.r[3] = V4(x, 1, 0, 1);
  car.Place(m, Vec4{});
  PhysicsChassis& ch = car.mChassis;
  // The resting responses work from the saved state, so it must match the placed one. Forces start
  // at zero so that mForce afterwards holds the contact's force alone.
  ch.mSavedMatrix = ch.mMatrix;
  ch.mSavedVelocity = ch.mSavedAngularVelocity = Vec4{};
  ch.mForce = ch.mTorque = ch.mSavedForce = ch.mSavedTorque = Vec4{};
  for (CarPart& p : ch.mParts) p.mChanged = 0;
  car.mDamageChanged = car.mPartEvent = 0;
}

// The support must equal the saved weight whichever way the normal points. Part 9 needs the
// suspension switch and part 4 the body switch; 13 and -1 get the same support but no damage.
TEST(ChassisGroundResting, HoldsTheWeightAndDamagesTheNamedPart) {
  struct Case {
    Vec4 normal;  // either sign: it is turned into the chassis
    int part;
    uint32_t body, suspension;
    bool damaged;
  } cases[] = {
      {V4(0, 1, 0), 9, 0, 1, true},   {V4(0, -1, 0), 9, 0, 1, true}, {V4(0, 1, 0), 9, 1, 0, false},
      {V4(0, 1, 0), 4, 1, 0, true},   {V4(0, 1, 0), 4, 0, 1, false}, {V4(0, 1, 0), 13, 1, 1, false},
      {V4(0, 1, 0), -1, 1, 1, false},
  };
  for (const Case& c : cases) {
    PhysicsCar car;
    PlaceAtRest(car, 0.0f);
    PhysicsChassis& ch = car.mChassis;
    const float weight = ch.mMass * 9.81f;
    ch.mSavedForce = V4(0, -weight, 0);
    car.mBodyDamage = c.body;
    car.mSuspensionDamage = c.suspension;
    ch.mGround.mState = 2;
    ch.mGround.mPoint = V4(0, 0.7f, 0);  // straight below the centre of mass
    ch.mGround.mNormal = c.normal;
    ch.mGround.mPartA = c.part;
    const float lambda = ChassisGroundRestingResponse(car);
    EXPECT_NEAR(lambda, weight, weight * 1e-5f) << c.part;
    EXPECT_NEAR(ch.mForce.y, weight, weight * 1e-5f) << c.part;
    EXPECT_NEAR(Length(ch.mTorque), 0.0f, 1e-3f);
    EXPECT_EQ(ch.mGround.mSeparating, 0u);
    EXPECT_EQ(car.mDamageChanged, c.damaged ? 1u : 0u) << c.part << c.body << c.suspension;
    if (c.part >= 0 && c.part < kCarPartCount) EXPECT_EQ(ch.mParts[c.part].mChanged, c.damaged ? 1u : 0u) << c.part;
  }
}

TEST(ChassisGroundResting, LiftingCarSeparatesAndTakesNoForce) {
  PhysicsCar car;
  PlaceAtRest(car, 0.0f);
  PhysicsChassis& ch = car.mChassis;
  // The saved force points away from the ground, and a contact may push but not pull.
  ch.mSavedForce = V4(0, ch.mMass * 5.0f, 0);
  ch.mGround.mState = 2;
  ch.mGround.mPoint = V4(0, 0.7f, 0);
  ch.mGround.mNormal = V4(0, 1, 0);
  car.mBodyDamage = car.mSuspensionDamage = 1;
  EXPECT_EQ(ChassisGroundRestingResponse(car), 0.0f);
  EXPECT_EQ(ch.mGround.mSeparating, 1u);
  EXPECT_EQ(ch.mForce.y, 0.0f);
  EXPECT_EQ(car.mDamageChanged, 0u);
  ch.mGround.mState = 1;  // an impact is the impulse pass's, not a resting force
  ch.mGround.mSeparating = 0;
  // This force presses into the ground, so the zero result can come only from the state being 1.
  ch.mSavedForce = V4(0, -1000, 0);
  EXPECT_EQ(ChassisGroundRestingResponse(car), 0.0f);
  EXPECT_EQ(ch.mGround.mSeparating, 0u);
}

TEST(ChassisCarResting, SharesTheForceWithAnAICar) {
  struct Case {
    uint32_t otherIsAI;
    int32_t barrierState;
    float pushing;  // own saved force along +x, towards the other car
    bool applied;
  } cases[] = {{1, 0, 2000.0f, true}, {0, 0, 2000.0f, true}, {1, 2, 2000.0f, false}, {1, 0, -2000.0f, false}};
  for (const Case& c : cases) {
    PhysicsCar own, other;
    PlaceAtRest(own, 0.0f);
    PlaceAtRest(other, 2.0f);
    own.mChassis.mSavedForce = V4(c.pushing, 0, 0);
    ContactSlot& slot = own.mChassis.mCar;
    slot.mState = 2;
    // Level with both centres and on the line between them, so the push turns neither car and the
    // inverse masses alone decide its size.
    slot.mPoint = V4(1, 1, 0);
    slot.mNormal = V4(1, 0, 0);  // turned to (-1, 0, 0), into the own chassis
    slot.mpOther = &other.mChassis;
    slot.mOtherIsAI = c.otherIsAI;
    // A car already resting on a barrier (state 2) gets no force from the car contact, and the
    // slot is not marked separating either.
    own.mChassis.mBarrier.mState = c.barrierState;
    const float lambda = ChassisCarRestingResponse(own);
    const float m1 = own.mChassis.mMass, m2 = other.mChassis.mMass;
    // Closing acceleration over the summed inverse masses: with equal masses, a 2000 push gives
    // 1000.
    const float expected = c.applied ? (c.pushing / m1) / (1.0f / m1 + 1.0f / m2) : 0.0f;
    EXPECT_NEAR(lambda, expected, 1e-2f) << c.otherIsAI << c.barrierState;
    EXPECT_NEAR(own.mChassis.mForce.x, -expected, 1e-2f);
    // The opposite force is written only to an AI car. For any other car the own side's force is
    // the same, but the other chassis is left untouched.
    EXPECT_NEAR(other.mChassis.mForce.x, c.applied && c.otherIsAI ? expected : 0.0f, 1e-2f);
    EXPECT_EQ(slot.mSeparating, c.pushing < 0.0f && c.barrierState != 2 ? 1u : 0u);
  }
}

}  // namespace
