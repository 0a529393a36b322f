/*
 * Steps a car body made of one chassis and four wheels that carry no integrated state of their
 * own. PreStep gathers forces on the chassis from the wheel centres, ground normals and touching
 * flags that PlaceWheels left; StateFromScratch takes in the integrated chassis and runs
 * PlaceWheels again for the next sub-step. SetAIPlacement switches PreStep from friction to
 * following mPlacement, and Reset switches it back. The constructor runs Init, so mass and mount
 * points exist before a step.
 */
#include "physics/ai_car.h"

#include <algorithm>
#include <cmath>

#include "physics/physics_world.h"

namespace {
// Metres. It limits the spring travel in PreStep and sets the touching threshold in PlaceWheels;
// sharing one value makes a wheel leave the ground exactly where its spring is fully extended.
constexpr float kAITravel = 0.04f;

// Velocity change along b, through rotation alone, from a unit impulse along a at offset r from
// the centre of mass. Added to the inverse mass it gives the denominator of a contact force.
float Rotational(const PhysicsRigidBody& body, const Vec4& r, const Vec4& a, const Vec4& b) {
  return Dot(Cross(Apply3(body.mInvWorldInertia, Cross(r, a)), r), b);
}
}  // namespace

PhysicsAICar::PhysicsAICar() : PhysicsObject(PhysicsObjectKind::kAICar) {
  mSetup = DefaultCarBaseSetup();
  Init(mSetup);
}

uint32_t PhysicsAICar::HasContact() {
  return (mChassis.mBarrier.mContact || mChassis.mCar.mContact || mChassis.mGround.mContact) ? 1 : 0;
}

// HasContact reads only the flags copied here, so it answers for the last finished detection, not
// one in progress.
void PhysicsAICar::EndDetection() {
  for (ContactSlot* s : {&mChassis.mBarrier, &mChassis.mCar, &mChassis.mGround}) s->mContact = s->mFound;
}

void PhysicsAICar::Init(const CarBaseSetup& setup) {
  mKind = PhysicsObjectKind::kAICar;
  mSetup = setup;
  mChassis.SetUpGeometry();
  Mat4 inertia = Identity4();
  inertia.r[0].x = 747.6f;
  inertia.r[1].y = 811.7f;
  inertia.r[2].z = 136.2f;
  MassProperties p{setup.mMass, inertia};
  mChassis.SetMassProperties(&p);
  mChassis.mBaseMass = setup.mMass;
  Vec4 ref[4], refCom[4];
  ComputeSuspensionPoints(setup, ref, refCom, mMountPoint);
  mEngine.Init();
  Reset();
}

void PhysicsAICar::Reset() {
  mControl = 1;
  mGripRamp = 0.4f;
  mRoll = 0.0f;
  mUpsideDown = 0;
  mMovedByAI = 0;
  mChassis.mBarrier.Clear();
  mChassis.mCar.Clear();
  mChassis.mGround.Clear();
}

// Chassis state and wheel velocities go in before PlaceWheels, which reads the new matrix and
// strips the velocities' part along the ground normal. mPlacement follows, so RecoverRunaway aims
// at the new spot.
void PhysicsAICar::Place(const Mat4& m, const Vec4& velocity) {
  Vec4 zero{};
  const RigidBodyType type = RigidBodyType::kChassis;
  mChassis.SetState(&type, &m, &velocity, &zero);
  for (int i = 0; i < 4; ++i) {
    mFrictionForce[i] = mSuspensionForce[i] = Vec4{};
    mWheelVelocity[i] = velocity;
  }
  mPlacement.mPosition = m.r[3];
  mPlacement.mForward = m.r[2];
  PlaceWheels();
}

void PhysicsAICar::SetAIPlacement(const Vec4& position, const Vec4& forward, float frameTime) {
  Mat4 to;
  if (ChassisPlacement::Jump(mChassis, position, &to)) Place(to, Vec4{});
  mPlacement.Aim(mChassis, position, forward, frameTime);
  mMovedByAI = 1;
}

namespace {
bool Finite(const Vec4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

bool PhysicsAICar::RecoverRunaway() {
  const PhysicsChassis& ch = mChassis;
  bool finite = Finite(ch.mVelocity) && Finite(ch.mAngularVelocity);
  for (const Vec4& r : ch.mMatrix.r) finite = finite && Finite(r);
  // Squared lengths are compared: 150 m/s becomes 22500. A finite but enormous velocity whose
  // square overflows to infinity fails the test too and counts as runaway.
  if (finite && LengthSq(ch.mVelocity) <= kAIRunawaySpeed * kAIRunawaySpeed &&
      LengthSq(ch.mAngularVelocity) <= kAIRunawaySpin * kAIRunawaySpin)
    return false;
  Vec4 target = Finite(mPlacement.mPosition) ? mPlacement.mPosition : Vec4{};
  Vec4 forward = Finite(mPlacement.mForward) ? mPlacement.mForward : V4(0, 0, 1);
  forward.y = 0.0f;
  forward.w = 0.0f;
  forward = LengthSq(forward) > 1e-12f ? Normalised(forward) : V4(0, 0, 1);
  Mat4 m = Identity4();
  m.r[2] = forward;
  m.r[1] = V4(0, 1, 0);
  m.r[0] = Cross(m.r[1], forward);
  // The chassis keeps its own height while its position is finite; x and z come from the AI's
  // placement.
  m.r[3] = V4(target.x, Finite(ch.mMatrix.r[3]) ? ch.mMatrix.r[3].y : target.y, target.z, 1.0f);
  if (!std::isfinite(m.r[3].y)) m.r[3].y = 0.0f;
  Place(m, Vec4{});
  mPlacement.mVelocity = Vec4{};
  mPlacement.mYawRate = 0.0f;
  // Reset drops the moved-by-AI flag as well, so the car runs on its own forces until the next
  // SetAIPlacement.
  Reset();
  return true;
}

void PhysicsAICar::PlaceWheels() {
  const GroundQuery& ground = GroundOf(*this);
  for (int i = 0; i < 4; ++i) {
    Vec4 m = TransformPoint(mMountPoint[i], mChassis.mMatrix);
    GroundHit hit;
    bool found = false;
    if (mFixedHeight) {
      hit.mPoint = V4(m.x, mHeight, m.z, 1.0f);
      hit.mNormal = V4(0, 1, 0);
      found = true;
    } else {
      found = ground.QueryGround(m, &hit);
    }
    if (!found) {
      mWheelCentre[i] = m;
      mGroundNormal[i] = V4(0, 1, 0);
      mTouching[i] = 0;
      continue;
    }
    mGroundNormal[i] = hit.mNormal;
    Vec4 onGround = hit.mPoint + hit.mNormal * kAIWheelRadius;
    onGround.w = 1.0f;
    mWheelCentre[i] = onGround;
    // Height of the wheel centre over the mount along the chassis's up axis. On flat ground a
    // level mount at 0.30 m gives 0.325 - 0.30 = 0.025, touching; one at 0.40 m gives -0.075, off
    // the ground.
    float reach = Dot(mChassis.mMatrix.r[1], onGround - m);
    mTouching[i] = reach >= -kAITravel ? 1 : 0;
    // A wheel on the ground moves along it: its velocity loses the part along the normal, so the
    // damper measures the chassis's motion against the ground.
    if (mTouching[i]) mWheelVelocity[i] -= hit.mNormal * Dot(mWheelVelocity[i], hit.mNormal);
  }
}

void PhysicsAICar::StateFromScratch(const float* src) {
  mChassis.StateFromScratch(src);
  // The resting tests come before PlaceWheels, so the wheels follow whatever chassis state those
  // tests leave.
  if (mpWorld && mInWorld) mpWorld->GetCollisionPasses()->AICarRestingTests(*this);
  PlaceWheels();
}

void PhysicsAICar::PreStep(uint8_t, const Vec4&, float dt) {
  PhysicsChassis& ch = mChassis;
  ch.mForce = V4(0.0f, kGravityY * ch.mMass, 0.0f);
  ch.mTorque = Vec4{};
  const Vec4 y = ch.mMatrix.r[1];
  const Vec4 G = Xyz(mSetup.mCentreOfMass);
  // Upright means tilted by less than 60 degrees. Downforce grows with the square of forward speed
  // and is zero in reverse: a coefficient of 0.4 at 50 m/s gives 0.4 x 2500 = 1000 N.
  if (y.y > 0.5f) {
    float v = std::max(0.0f, Dot(ch.mVelocity, ch.mMatrix.r[2]));
    float v2 = v * v;
    ch.AddForceAt(-y * (v2 * mSetup.mFrontWing.x), TransformPoint(mSetup.mFrontWingPoint - G, ch.mMatrix));
    CheckTorqueNan(ch.mTorque);
    ch.AddForceAt(-y * (v2 * mSetup.mRearWing.x), TransformPoint(mSetup.mRearWingPoint - G, ch.mMatrix));
    CheckTorqueNan(ch.mTorque);
    mUpsideDown = 0;
  } else {
    ++mUpsideDown;
    ch.mAngularVelocity = -ch.mAngularVelocity;
  }
  for (int i = 0; i < 4; ++i) {
    Vec4 m = TransformPoint(mMountPoint[i], ch.mMatrix);
    if (!mTouching[i]) {
      mSuspensionForce[i] = Vec4{};
      continue;
    }
    // Positive when compressed. With a front spring of 35000 N/m, 0.025 m gives 2 x 35000 x 0.025
    // = 1750 N before damping; a negative value pulls the chassis down.
    float x = std::clamp(Dot(y, mWheelCentre[i] - m), -kAITravel, kAITravel);
    Vec4 above = mWheelCentre[i] + y * kAIWheelRadius;
    float rate = Dot(y, mWheelVelocity[i] - ch.PointVelocity(above));
    bool front = i < 2;
    float f = 2.0f * ((front ? mSetup.mFrontSpring : mSetup.mRearSpring) * x +
                      (front ? mSetup.mFrontDamper : mSetup.mRearDamper) * rate);
    ch.AddForceAt(y * f, m);
    mSuspensionForce[i] = y * f;
  }
  if (mMovedByAI) {
    mPlacement.Drive(ch);
    for (int i = 0; i < 4; ++i) mWheelVelocity[i] = ch.PointVelocity(mWheelCentre[i]);
  } else {
    int touching = 0;
    for (uint32_t t : mTouching) touching += t ? 1 : 0;
    Vec4 acc = ch.mForce * ch.mInvMass;
    Vec4 alpha = Apply3(ch.mInvWorldInertia, ch.mTorque);
    for (int i = 0; i < 4; ++i) {
      mFrictionForce[i] = Vec4{};
      if (!mTouching[i] || !(dt > 0.0f)) continue;
      Vec4 n = mGroundNormal[i];
      Vec4 r = mWheelCentre[i] - ch.Position();
      Vec4 v = ch.mVelocity + Cross(ch.mAngularVelocity, r);
      Vec4 slide = v - n * Dot(n, v);
      // Too slow a slide has no usable direction to normalise; the negated comparison also skips a
      // not-a-number.
      if (!(LengthSq(slide) > 1e-12f)) continue;
      Vec4 u = -Normalised(slide);
      Vec4 a = acc + Cross(alpha, r);
      // The force that stops the slide within the sub-step; the chassis term counted once per
      // touching wheel, since all of them push the one chassis.
      float k = static_cast<float>(touching) * (ch.mInvMass + Rotational(ch, r, u, u));
      // For four touching wheels, 600 kg, a 0.1 m/s slide and dt 0.01, leaving out rotation and
      // other forces: k = 4/600 and f = 1500 N. Together the wheels push 6000 N, which removes 0.1
      // m/s in the step.
      float f = k != 0.0f ? -(Dot(u, v) + Dot(u, a) * dt) / (k * dt) : 0.0f;
      f = std::clamp(f, 0.0f, mGripRamp * Length(mSuspensionForce[i]));
      mFrictionForce[i] = u * f;
    }
    for (int i = 0; i < 4; ++i) {
      ch.AddForceAt(mFrictionForce[i], mWheelCentre[i] + y * 0.35f);
      CheckTorqueNan(ch.mTorque);
    }
    if (ch.mBarrier.mState == 2) {
      Vec4 p = ch.mBarrier.mPoint, n = ch.mBarrier.mNormal, r = p - ch.Position();
      Vec4 a;
      ch.SavedPointAcceleration(&p, &a);
      float kn = ch.mInvMass + Rotational(ch, r, n, n);
      // Force along the normal that cancels the acceleration into the barrier. With none to
      // cancel, the contact is marked separating instead.
      float lambda = kn > 0.0f ? std::max(-Dot(a, n), 0.0f) / kn : 0.0f;
      if (lambda <= 0.0f) {
        ch.mBarrier.mSeparating = 1;
      } else {
        ch.AddForceAt(n * lambda, p);
        CheckTorqueNan(ch.mTorque);
      }
    }
    const Vec4 x = ch.mMatrix.r[0];
    for (int i = 0; i < 4; ++i) {
      Vec4 v = ch.PointVelocity(mWheelCentre[i]);
      // The damper of the next PreStep uses this velocity, so sideways motion is left out here as
      // PlaceWheels leaves out motion along the normal.
      mWheelVelocity[i] = v - x * Dot(v, x);
    }
  }
  mSteeringAngle = std::clamp(0.04f * Length(ch.mVelocity) * ch.mAngularVelocity.y, -0.52359879f, 0.52359879f);
  // From 0.4 the ramp needs about twelve sub-steps to reach full grip.
  mGripRamp = std::min(1.0f, mGripRamp + 0.05f);
}

void PhysicsAICar::UpdateFrame() {
  PhysicsChassis& ch = mChassis;
  for (int i = 0; i < 4; ++i) {
    float a =
        mWheelSpinAngle[i] + Dot(ch.PointVelocity(mWheelCentre[i]), ch.mMatrix.r[2]) * (1.0f / 60.0f) * 3.07692313f;
    // A not-a-number or huge angle would make the integer conversion undefined; it restarts at 0.
    float turns = a * 0.159159631f;
    if (!(std::fabs(turns) < 2.0e9f)) {
      a = 0.0f;
      turns = 0.0f;
    }
    // Whole turns are dropped by truncation, so the sign survives: 7 rad is 1.11 turns and becomes
    // 0.717. The factor above is 1 / (2 x 3.1415), matching this constant.
    a -= 2.0f * 3.1415f * static_cast<float>(static_cast<int>(turns));
    mWheelSpinAngle[i] = a;
  }
  // A smoothed value: a steady side force F settles at -0.0003 x F, so 1000 N gives -0.3.
  mRoll = std::clamp(0.98f * mRoll - 6e-6f * Dot(ch.mMatrix.r[0], ch.mForce), -0.5f, 0.5f);
  if (LengthSq(ch.mVelocity) < 100.0f && ch.mMatrix.r[1].y > 0.5f) {
    mControl = 1;
    mGripRamp = 0.4f;
  }
}
