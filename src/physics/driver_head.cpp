#include "physics/driver_head.h"

#include <cmath>

#include "physics/chassis.h"

namespace {

Vec4 TurnDirection(const Vec4& v, const Vec4& axis, float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  return v * c + Cross(axis, v) * s + axis * (Dot(axis, v) * (1.0f - c));
}

// Solves K x = b for a 3 x 3 K given by rows; a singular K gives x = 0.
Vec4 Solve3(const Vec4 k[3], const Vec4& b) {
  Vec4 c0 = Cross(k[1], k[2]), c1 = Cross(k[2], k[0]), c2 = Cross(k[0], k[1]);
  float det = Dot(k[0], c0);
  if (!(std::fabs(det) > 1e-20f)) return Vec4{};
  // The inverse's columns are the adjugate rows / det.
  float inv = 1.0f / det;
  return V4((c0.x * b.x + c1.x * b.y + c2.x * b.z) * inv, (c0.y * b.x + c1.y * b.y + c2.y * b.z) * inv,
            (c0.z * b.x + c1.z * b.y + c2.z * b.z) * inv);
}

}  // namespace

void PhysicsDriverHead::SetUp() {
  Mat4 inertia = Identity4();
  inertia.r[0].x = inertia.r[1].y = inertia.r[2].z = 0.045f;
  MassProperties p{5.0f, inertia};
  SetMassProperties(&p);
  mFilteredOffset = Vec4{};
  mSmoothedForce = Vec4{};
}

void PhysicsDriverHead::PlaceOn(const PhysicsChassis& chassis) {
  mMatrix = chassis.mMatrix;
  mMatrix.r[3] = TransformPoint(mHeadOffset, chassis.mMatrix);
  mVelocity = chassis.PointVelocity(mMatrix.r[3]);
  mAngularVelocity = chassis.mAngularVelocity;
  mFilteredOffset = Vec4{};
  UpdateWorldInertia();
}

void PhysicsDriverHead::Attach(const PhysicsChassis& chassis, float dt) {
  // 1. The head centre towards its place on the chassis: spring 20000 N/m, damper 2000 N s/m taken
  //    semi-implicitly (divided by 1 + 2000 dt k, k the centre's inverse mass when the head pivots
  //    about its neck), so the damper cannot overshoot at the 13.75 ms sub-step. With the neck held
  //    by the joint below, this is an angular spring of about 200 N m/rad: the head lags and nods.
  Vec4 centre = Position();
  Vec4 home = TransformPoint(mHeadOffset, chassis.mMatrix);
  Vec4 ec = Xyz(centre - home);
  Vec4 vc = mVelocity - chassis.PointVelocity(home);
  float lever = Length(mNeckInHead);
  float pivotInertia = mBodyInertia.r[0].x + mMass * lever * lever;
  float k = pivotInertia > 0.0f ? lever * lever / pivotInertia : mInvMass;
  float damper = 2000.0f / (1.0f + 2000.0f * dt * k);
  AddForceAt(ec * -20000.0f - vc * damper, centre);
  // The two points held above leave the spin about the neck-centre line free, and the cone limits
  // turn that spin instead of removing it, so an impulse at the neck would spin the head up until
  // it diverges: its turn relative to the chassis is damped (0.5 N m s/rad, taken semi-implicitly).
  const float spinDamper = 0.5f / (1.0f + 0.5f * dt * mInvBodyInertia.r[0].x);
  mTorque += (chassis.mAngularVelocity - mAngularVelocity) * spinDamper;

  // 2. The neck's drift: e = head neck point - chassis neck point, low-pass filtered with a 5 ms
  //    time constant (20 x 0.00025 s); F = -(10000 f + 200 de/dt), at most 1000 N.
  Vec4 neck = TransformPoint(mNeckInHead, mMatrix);
  Vec4 chassisNeck = TransformPoint(mHeadOffset + mNeckInHead, chassis.mMatrix);
  Vec4 e = Xyz(neck - chassisNeck);
  Vec4 de = PointVelocity(neck) - chassis.PointVelocity(chassisNeck);
  const float filterTime = 20.0f * 0.00025f;
  float blend = dt > 0.0f ? dt / (dt + filterTime) : 1.0f;
  mFilteredOffset = mFilteredOffset + (e - mFilteredOffset) * blend;
  Vec4 spring = mFilteredOffset * -10000.0f - de * 200.0f;
  float mag = Length(spring);
  if (mag > 1000.0f) spring = spring * (1000.0f / mag);

  // 3. The ball joint at the neck: the head's acceleration there equals the chassis's plus the
  //    drift correction (the chassis is not pushed back).
  Vec4 ah, ac;
  PointAcceleration(&neck, &ah);
  chassis.PointAcceleration(&neck, &ac);
  Vec4 target = ac + spring * mInvMass - ah;
  Vec4 r = neck - Position();
  const Vec4 axes[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  Vec4 cols[3];
  for (int j = 0; j < 3; ++j) cols[j] = axes[j] * mInvMass + Cross(Apply3(mInvWorldInertia, Cross(r, axes[j])), r);
  // K is symmetric, so its columns serve as rows.
  Vec4 lambda = Solve3(cols, target);
  AddForceAt(lambda, neck);
  CheckTorqueNan(mTorque);
  mSmoothedForce = mSmoothedForce * 0.9f + mForce * 0.1f;
}

void PhysicsDriverHead::ApplyLimits(const PhysicsChassis& chassis) {
  struct Cone {
    int row;
    float cosLimit;
  };
  static const Cone kCones[2] = {{2, 0.85f}, {1, 0.65f}};
  for (const Cone& c : kCones) {
    const Vec4& own = mMatrix.r[c.row];
    const Vec4& ref = chassis.mMatrix.r[c.row];
    float d = Dot(own, ref);
    if (d >= c.cosLimit) continue;
    Vec4 axis = Cross(own, ref);
    float s = Length(axis);
    if (!(s > 1e-6f)) continue;
    axis = axis * (1.0f / s);
    float excess = std::acos(std::fmax(-1.0f, std::fmin(1.0f, d))) - std::acos(c.cosLimit);
    float angle = 0.5f * excess;
    for (int r = 0; r < 3; ++r) mMatrix.r[r] = TurnDirection(mMatrix.r[r], axis, angle);
    mAngularVelocity = TurnDirection(mAngularVelocity, axis, angle);
  }
  UpdateWorldInertia();
}
