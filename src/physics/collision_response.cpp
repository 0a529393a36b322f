/*
 * Turns contacts of a car's chassis into part damage, forces and impulses. For a barrier impact
 * the direction picks the parts and their shares, and the follow-up works out friction and the
 * head's impulse on the saved state. The resting responses instead read the contact slots, add
 * forces to the bodies and mark a slot separating when no push is needed. Small tests on plain
 * numbers decide how an AI car reacts and which cars are near enough to test.
 */
#include "physics/collision_response.h"

#include <algorithm>
#include <cmath>

bool IsSuspensionPart(int part) { return part == 0 || part == 1 || part == 9 || part == 10; }

namespace {

ImpactDamageShare Body(int part, float fraction) { return {part, fraction}; }
ImpactDamageShare Suspension(int part) { return {part, kSuspensionImpactFraction}; }

}  // namespace

// The bands are tested from front to back, so each test relies on the ones above having failed.
// For dz = 0.5 and dx = -0.2 the third band matches: part 2 takes 0.005 of the impulse and
// suspension part 0 takes half. A dx of exactly 0 counts as not right.
int BarrierImpactShares(float dz, float dx, ImpactDamageShare out[2]) {
  const bool right = dx > 0.0f;
  if (dz > 0.95f) {
    out[0] = Body(4, 0.005f);
    return 1;
  }
  if (dz > 0.75f) {
    out[0] = Body(right ? 3 : 2, 0.01f);
    return 1;
  }
  if (dz > 0.3f) {
    out[0] = Body(right ? 3 : 2, 0.005f);
    out[1] = Suspension(right ? 1 : 0);
    return 2;
  }
  if (dz > 0.0f) {
    out[0] = Suspension(right ? 1 : 0);
    out[1] = Body(right ? 7 : 6, 0.0025f);
    return 2;
  }
  if (dz > -0.3f) {
    out[0] = Suspension(right ? 10 : 9);
    out[1] = Body(right ? 7 : 6, 0.0025f);
    return 2;
  }
  if (dz > -0.85f) {
    out[0] = Suspension(right ? 10 : 9);
    out[1] = Body(12, 0.0025f);
    return 2;
  }
  // Also where dz is not a number: the rear wing, as for the last band, so a bad normal still
  // names a valid part.
  out[0] = Body(12, 0.005f);
  return 1;
}

// The range check must come first, since part indexes mParts below. True means the impact was
// applied, not that the part broke; the two flags are only raised here, never cleared.
bool ApplyPartImpact(PhysicsCar& car, int part, const Vec4& force, const Vec4& point) {
  if (part < 0 || part >= kCarPartCount) return false;
  const bool on = IsSuspensionPart(part) ? car.mSuspensionDamage != 0 : car.mBodyDamage != 0;
  if (!on) return false;
  const Mat4& cm = car.mChassis.mMatrix;
  const bool broke = ApplyImpact(car.mChassis.mParts[part], ToFrame3(force, cm), ToFramePoint(point, cm));
  car.mDamageChanged = 1;
  if (broke) car.mPartEvent = 1;
  return true;
}

int ApplyBarrierImpactDamage(PhysicsCar& car, const Vec4& n, const Vec4& impulse, const Vec4& point) {
  const Mat4& cm = car.mChassis.mMatrix;
  const float dz = -Dot(n, cm.r[2]);
  const float dx = -Dot(n, cm.r[0]);
  ImpactDamageShare shares[2];
  const int count = BarrierImpactShares(dz, dx, shares);
  int applied = 0;
  for (int i = 0; i < count; ++i)
    if (ApplyPartImpact(car, shares[i].mPart, impulse * shares[i].mFraction, point)) ++applied;
  return applied;
}

// At 20 m/s with aiZ . u = 0.8 the factor is 2.5 x 0.2 = 0.5, giving 400 x 0.5 = 200. At 0.6 or
// less the factor is capped at 1 and the full 400 counts.
float AICarImpactStrength(const Vec4& relativeVelocity, const Vec4& aiZ) {
  const float speedSq = LengthSq(relativeVelocity);
  if (!(speedSq > 0.0f)) return 0.0f;
  const Vec4 u = relativeVelocity * (1.0f / std::sqrt(speedSq));
  return speedSq * std::min(1.0f, 2.5f * (1.0f - Dot(aiZ, u)));
}

// With a unit aiZ, the limit of 0.02 means a cosine above 0.98, so the AI car must lie within
// about 11 degrees of straight ahead along its own z axis.
bool HitSquarelyFromBehind(const Vec4& aiZ, const Vec4& aiPosition, const Vec4& ownPosition) {
  const Vec4 d = Xyz(aiPosition) - Xyz(ownPosition);
  const float len = Length(d);
  if (!(len > 0.0f)) return true;
  return (1.0f - Dot(aiZ, d * (1.0f / len))) < kSquareHitLimit;
}

// A vn of 5 gives 900; the cap is reached from about 7.8, and the sign of vn does not matter.
float AICarUpwardKick(float vn) { return std::min(kAIKickPerSpeed * std::fabs(vn), kAIKickMax); }

bool AICarTakesKick(bool inControl, float aiSpeed, bool squareFromBehind) {
  return inControl && aiSpeed > kAIKickMinSpeed && !squareFromBehind;
}

// On a 5000 m track, distances 4995 and 10 differ by 4985, which is above 4980, so the cars count
// as close across the line.
bool CarsCloseAlongTrack(float distanceA, float distanceB, float trackLength) {
  const float diff = std::fabs(distanceA - distanceB);
  return diff <= kCarContactTrackWindow || diff > trackLength - kCarContactTrackWindow;
}

namespace {

// r runs from the body's centre to the contact point, so a normal along r points out of the body
// and is flipped.
Vec4 IntoBody(const Vec4& n, const Vec4& r) { return Dot(n, r) > 0.0f ? -n : n; }

void ApplyChecked(PhysicsRigidBody& body, const Vec4& force, const Vec4& point) {
  body.AddForceAt(force, point);
  CheckTorqueNan(body.mTorque);
}

}  // namespace

float ChassisGroundRestingResponse(PhysicsCar& car) {
  PhysicsChassis& ch = car.mChassis;
  ContactSlot& slot = ch.mGround;
  if (slot.mState != 2) return 0.0f;
  const Vec4 p = Xyz(slot.mPoint);
  const Vec4 n = IntoBody(slot.mNormal, p - ch.Position());
  Vec4 a;
  ch.SavedPointAcceleration(&p, &a);
  const float k = ch.EffectiveInverseMass(n, p);
  // The force is the inward acceleration over the inverse mass at the point: a . n = -10 with k =
  // 0.002 gives 5000. An acceleration already away from the ground gives 0 and so ends in the
  // separating branch.
  const float lambda = k > 0.0f ? std::max(-Dot(a, n), 0.0f) / k : 0.0f;
  if (!(lambda > 0.0f)) {
    slot.mSeparating = 1;
    return 0.0f;
  }
  const Vec4 force = n * lambda;
  ApplyChecked(ch, force, p);
  const int part = slot.mPartA;
  if (part >= 0 && part < kCarPartCount) {
    const bool on = IsSuspensionPart(part) ? car.mSuspensionDamage != 0 : car.mBodyDamage != 0;
    if (on) {
      const Mat4& cm = ch.mMatrix;
      const bool broke = ApplyContactDamage(ch.mParts[part], ToFrame3(force, cm), ToFramePoint(p, cm));
      car.mDamageChanged = 1;
      if (broke) car.mPartEvent = 1;
    }
  }
  return lambda;
}

float ChassisBarrierRestingResponse(PhysicsCar& car, float dt) {
  PhysicsChassis& ch = car.mChassis;
  ContactSlot& slot = ch.mBarrier;
  if (slot.mState != 2) return 0.0f;
  const Vec4 p = Xyz(slot.mPoint);
  car.mLastContactPoint = slot.mPoint;
  const Vec4 r = p - ch.Position();
  const Vec4 n = IntoBody(slot.mNormal, r);
  const float kn = ch.EffectiveInverseMass(n, p);
  if (!(kn > 0.0f)) return 0.0f;
  Vec4 a;
  ch.PointAcceleration(&p, &a);
  // A first estimate of the normal force, used only to cap the friction below; the force really
  // applied is worked out again afterwards.
  const float lambda0 = -Dot(a, n) / kn;
  // Friction along the barrier, against the slide.
  Vec4 t = Normalised(Cross(n, ch.mMatrix.r[1]));
  const Vec4 v = slot.mVelocity;
  if (Dot(t, v) > 0.0f) t = -t;
  car.mBarrierFriction = Vec4{};
  if (LengthSq(t) > 0.0f && dt > 0.0f) {
    // Tangent and normal pushes affect each other through the chassis's spin, so this solves a 2 x
    // 2 system. The result is the tangential force that would stop the slide within dt with the
    // normal acceleration unchanged.
    const float ktt = ch.EffectiveInverseMass(t, p);
    const float ktn = Dot(Cross(Apply3(ch.mInvWorldInertia, Cross(r, t)), r), n);
    const float knt = Dot(Cross(Apply3(ch.mInvWorldInertia, Cross(r, n)), r), t);
    const float det = ktt * kn - ktn * knt;
    float f = det != 0.0f ? (kn / det) * (-Dot(t, v) / dt) : 0.0f;
    // With friction 0.5 and lambda0 = 4000 the force stops at 2000. The slot's friction must not
    // be negative, or the clamp's bounds would cross.
    f = std::clamp(f, 0.0f, slot.mFriction * std::fabs(lambda0));
    if (f > 0.0f) {
      car.mBarrierFriction = t * f;
      ApplyChecked(ch, car.mBarrierFriction, p);
    }
  }
  // Asked for again because the friction just added also changes the acceleration along n; the
  // order of friction before normal force matters.
  ch.PointAcceleration(&p, &a);
  const float lambda = -Dot(a, n) / kn;
  car.mBarrierNormal = Vec4{};
  if (!(lambda > 0.0f)) {
    slot.mSeparating = 1;
    return 0.0f;
  }
  car.mBarrierNormal = n * lambda;
  ApplyChecked(ch, car.mBarrierNormal, p);
  return lambda;
}

float ChassisCarRestingResponse(PhysicsCar& car) {
  PhysicsChassis& ch = car.mChassis;
  ContactSlot& slot = ch.mCar;
  // A resting barrier contact takes precedence, so the car contact is then left untouched, its
  // separating mark included.
  if (ch.mBarrier.mState == 2 || slot.mState != 2 || slot.mpOther == nullptr) return 0.0f;
  PhysicsRigidBody& other = *slot.mpOther;
  const Vec4 p = Xyz(slot.mPoint);
  car.mLastContactPoint = slot.mPoint;
  const Vec4 n = IntoBody(slot.mNormal, p - ch.Position());
  Vec4 aOwn, aOther;
  ch.SavedPointAcceleration(&p, &aOwn);
  other.SavedPointAcceleration(&p, &aOther);
  const float an = std::min(Dot(aOwn - aOther, n), 0.0f);
  // Both bodies' inverse masses count, even when only the own chassis is pushed. A relative
  // acceleration of -6 with k = 0.001 + 0.002 gives 2000.
  const float k = ch.EffectiveInverseMass(n, p) + other.EffectiveInverseMass(n, p);
  const float lambda = k > 0.0f ? -an / k : 0.0f;
  if (!(lambda > 0.0f)) {
    slot.mSeparating = 1;
    return 0.0f;
  }
  ApplyChecked(ch, n * lambda, p);
  if (slot.mOtherIsAI) ApplyChecked(other, n * -lambda, p);
  return lambda;
}

float BarrierImpactFollowUp(PhysicsCar& car, const Vec4& n, float j, const Vec4& v, const Vec4& p, float friction) {
  PhysicsChassis& ch = car.mChassis;
  car.mBarrierImpulse = n * j;
  // Friction along the barrier: the 2 x 2 system of the tangent and the normal at the point.
  const Vec4 r = Xyz(p) - Xyz(ch.mSavedMatrix.r[3]);
  const Mat4& inv = ch.mSavedInvWorldInertia;
  auto rotational = [&](const Vec4& a, const Vec4& b) { return Dot(Cross(Apply3(inv, Cross(r, a)), r), b); };
  Vec4 t = Cross(n, ch.mSavedMatrix.r[1]);
  car.mBarrierFrictionImpulse = Vec4{};
  // The cross product vanishes when n is parallel to the chassis's y axis; there is then no
  // tangent to normalise and the friction impulse stays zero.
  if (LengthSq(t) > 1e-12f) {
    t = Normalised(t);
    if (Dot(t, v) > 0.0f) t = -t;
    const float ktt = ch.mInvMass + rotational(t, t), knn = ch.mInvMass + rotational(n, n);
    const float det = ktt * knn - rotational(n, t) * rotational(t, n);
    const float f = det != 0.0f ? (knn / det) * -Dot(t, v) : 0.0f;
    // friction * j must not be negative, as std::clamp needs its lower bound not above its upper
    // one.
    car.mBarrierFrictionImpulse = t * std::clamp(f, 0.0f, friction * j);
  }
  // The head at its neck point q follows the chassis's new velocity along n.
  PhysicsDriverHead& head = car.mHead;
  const Vec4 q = TransformPoint(head.mNeckInHead, head.mSavedMatrix);
  const Vec4 rc = q - Xyz(ch.mSavedMatrix.r[3]);
  const Vec4 rh = q - Xyz(head.mSavedMatrix.r[3]);
  // The saved chassis velocities must already hold the barrier impulse, or the head would be
  // matched to the motion before the impact.
  const Vec4 vc = ch.mSavedVelocity + Cross(ch.mSavedAngularVelocity, rc);
  const Vec4 vh = head.mSavedVelocity + Cross(head.mSavedAngularVelocity, rh);
  const float k = head.mInvMass + Dot(Cross(Apply3(head.mSavedInvWorldInertia, Cross(rh, n)), rh), n);
  if (!(k > 0.0f)) return 0.0f;
  // The sign is kept, so the head can be pulled as well as pushed. A speed difference of -3 along
  // n with k = 0.5 gives jh = -6, which changes the neck's speed by -6 x 0.5 = -3.
  const float jh = Dot(n, vc - vh) / k;
  head.mSavedVelocity += n * (jh * head.mInvMass);
  head.mSavedAngularVelocity += Apply3(head.mSavedInvWorldInertia, Cross(rh, n * jh));
  head.mVelocity = head.mSavedVelocity;
  head.mAngularVelocity = head.mSavedAngularVelocity;
  CheckTorqueNan(head.mSavedAngularVelocity);
  return jh;
}

void CarryAttachedWheels(PhysicsCar& car, const Vec4& dv, const Vec4& dw) {
  const Vec4 g = Xyz(car.mChassis.mSavedMatrix.r[3]);
  for (PhysicsWheel& w : car.mWheels) {
    if (!w.mAttached) continue;
    // Each wheel centre gets the velocity change of a point fixed to the chassis: dw = (0, 1, 0)
    // at an arm of (0, 0, 2) adds (2, 0, 0) to dv. Detached wheels are skipped and keep their own
    // motion.
    w.mSavedVelocity += dv + Cross(dw, Xyz(w.mSavedMatrix.r[3]) - g);
    w.mSavedAngularVelocity += dw;
    w.mVelocity = w.mSavedVelocity;
    w.mAngularVelocity = w.mSavedAngularVelocity;
  }
}
