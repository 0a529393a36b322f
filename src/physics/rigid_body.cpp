/*
 * Keeps the motion state of a rigid body, exchanges it with an integrator as flat arrays, and
 * works out point accelerations and rotations. In a sub-step PreStep resets the force to gravity,
 * contacts add to it through AddForceAt, and SaveState copies the result; the integrator then
 * reads that copy, and StateFromScratch writes the outcome to the current state. The world
 * inertias are derived from the matrix and the body inertia, so code that changes either must call
 * UpdateWorldInertia or UpdateMassProperties. The quaternion part stands apart, except that
 * YawTowards keeps its smoothed value in one variable shared by all callers.
 */
#include "physics/rigid_body.h"

#include <cmath>

#include "core/debug_output.h"

// One set for all bodies, so it holds the terms of the latest PointAccelerationTrace call.
Vec4 PhysicsRigidBody::sTraceAngularAcceleration;
Vec4 PhysicsRigidBody::sTraceAlphaCrossR;
Vec4 PhysicsRigidBody::sTraceOmegaCrossR;
Vec4 PhysicsRigidBody::sTraceCentripetal;

// This only reports; the torque is left as it is.
void CheckTorqueNan(const Vec4& torque) {
  if (IsNan(torque.x)) DebugPrintf("Nan detected in physics()\n");
}

// The cross products are the columns of the inverse but are stored as rows, which is the same
// thing only for a symmetric matrix such as an inertia tensor. For the diagonal (2, 4, 5), c0 is
// (20, 0, 0) and the determinant 40, giving 0.5 = 1/2.
Mat4 InverseInertia3(const Mat4& m) {
  Vec4 c0 = Cross(m.r[1], m.r[2]);
  Vec4 c1 = Cross(m.r[2], m.r[0]);
  Vec4 c2 = Cross(m.r[0], m.r[1]);
  float det = Dot(m.r[0], c0);
  Mat4 inv;
  // A singular tensor has no inverse; zero rows make the body ignore torques rather than spin up
  // to not-a-number.
  float s = (det != 0.0f && std::isfinite(det)) ? 1.0f / det : 0.0f;
  inv.r[0] = c0 * s;
  inv.r[1] = c1 * s;
  inv.r[2] = c2 * s;
  inv.r[3] = m.r[3];
  return inv;
}

PhysicsRigidBody::PhysicsRigidBody(RigidBodyType type) : PhysicsObject(PhysicsObjectKind::kRigidBody), mType(type) {
  mMatrix = Identity4();
  mSavedMatrix = Identity4();
  mWorldInertia = Identity4();
  mInvBodyInertia = Identity4();
  mInvWorldInertia = Identity4();
  mSavedInvWorldInertia = Identity4();
  mBodyInertia = Identity4();
}

// Force and torque are saved with the motion, so DerivativeToScratch gives the same answer on each
// retry.
void PhysicsRigidBody::SaveState() {
  mSavedMatrix = mMatrix;
  mSavedVelocity = mVelocity;
  mSavedAngularVelocity = mAngularVelocity;
  mSavedForce = mForce;
  mSavedTorque = mTorque;
  mSavedInvWorldInertia = mInvWorldInertia;
}

// The inverse inertia comes back from its copy and so matches the restored matrix without being
// recomputed.
void PhysicsRigidBody::RestoreState() {
  mMatrix = mSavedMatrix;
  mVelocity = mSavedVelocity;
  mAngularVelocity = mSavedAngularVelocity;
  mForce = mSavedForce;
  mTorque = mSavedTorque;
  mInvWorldInertia = mSavedInvWorldInertia;
}

// Each row takes three floats in this order, so the z axis (i = 3) lands in d[9] to d[11].
// WriteDerivative and StateFromScratch rely on the same order.
void PhysicsRigidBody::WriteState(float* d, const Mat4& m, const Vec4& v, const Vec4& w) const {
  const Vec4* rows[6] = {&m.r[3], &m.r[0], &m.r[1], &m.r[2], &v, &w};
  for (int i = 0; i < 6; ++i) {
    d[3 * i + 0] = rows[i]->x;
    d[3 * i + 1] = rows[i]->y;
    d[3 * i + 2] = rows[i]->z;
  }
}

// Each entry is the rate of change of the one WriteState puts in the same place. With w = (0, 0,
// 1) the x axis (1, 0, 0) changes at (0, 1, 0).
void PhysicsRigidBody::WriteDerivative(float* d, const Mat4& m, const Vec4& v, const Vec4& w, const Vec4& force,
                                       const Vec4& torque) const {
  // w x a for each axis row a, as the row times the skew matrix of the console code.
  Vec4 dx = Cross(w, m.r[0]);
  Vec4 dy = Cross(w, m.r[1]);
  Vec4 dz = Cross(w, m.r[2]);
  // A body with inverse mass 0 gets no acceleration here, not even from gravity.
  Vec4 acc = force * mInvMass;
  // No gyroscopic term: the console integrates torque x inverse inertia only.
  Vec4 alpha = Apply3(mSavedInvWorldInertia, torque);
  const Vec4* rows[6] = {&v, &dx, &dy, &dz, &acc, &alpha};
  for (int i = 0; i < 6; ++i) {
    d[3 * i + 0] = rows[i]->x;
    d[3 * i + 1] = rows[i]->y;
    d[3 * i + 2] = rows[i]->z;
  }
}

void PhysicsRigidBody::StateToScratch(float* dst) {
  WriteState(dst, mSavedMatrix, mSavedVelocity, mSavedAngularVelocity);
}
void PhysicsRigidBody::DerivativeToScratch(float* dst) {
  WriteDerivative(dst, mSavedMatrix, mSavedVelocity, mSavedAngularVelocity, mSavedForce, mSavedTorque);
}
void PhysicsRigidBody::CurrentStateToScratch(float* dst) { WriteState(dst, mMatrix, mVelocity, mAngularVelocity); }
void PhysicsRigidBody::CurrentDerivativeToScratch(float* dst) {
  WriteDerivative(dst, mMatrix, mVelocity, mAngularVelocity, mForce, mTorque);
}

// Adding derivative times dt leaves the axes neither unit length nor square to each other, so the
// rotation is rebuilt here after each integration.
void PhysicsRigidBody::StateFromScratch(const float* s) {
  mMatrix.r[3] = V4(s[0], s[1], s[2], 1.0f);
  Vec4 y = V4(s[6], s[7], s[8]);
  Vec4 z = V4(s[9], s[10], s[11]);
  // Orthonormalise keeping the z axis: z first, y made perpendicular to it, x from the two (the
  // integrated x row is not used).
  Vec4 zn = Normalised(z);
  // Removes the part of y that lies along z: y = (0, 1, 0.1) with z = (0, 0, 1) loses 0.1 of z and
  // becomes (0, 1, 0).
  Vec4 yn = Normalised(y - zn * Dot(y, zn));
  // The order matters: y cross z gives +x, while the reverse would mirror the body.
  Vec4 xn = Cross(yn, zn);
  mMatrix.r[0] = xn;
  mMatrix.r[1] = yn;
  mMatrix.r[2] = zn;
  mVelocity = V4(s[12], s[13], s[14]);
  mAngularVelocity = V4(s[15], s[16], s[17]);
  // The rotation has just changed, and the world inertias depend on it.
  UpdateWorldInertia();
}

// Assigns instead of adding, which drops the last sub-step's forces; anything added before this
// call is lost. The arguments are ignored and gravity comes from kGravityY.
void PhysicsRigidBody::PreStep(uint8_t, const Vec4&, float) {
  mForce = V4(0.0f, kGravityY * mMass, 0.0f);
  mTorque = Vec4{};
}

// Mass and body inertia are kept. The saved copies are not touched, so they describe the old state
// until the next SaveState.
void PhysicsRigidBody::SetState(const RigidBodyType* type, const Mat4* m, const Vec4* velocity,
                                const Vec4* angularVelocity) {
  mType = *type;
  mMatrix = *m;
  mVelocity = *velocity;
  mAngularVelocity = *angularVelocity;
  mForce = Vec4{};
  mTorque = Vec4{};
  UpdateMassProperties();
}

void PhysicsRigidBody::SetMassProperties(const MassProperties* p) {
  mMass = p->mMass;
  mBodyInertia = p->mInertia;
  UpdateMassProperties();
}

void PhysicsRigidBody::UpdateMassProperties() {
  // An infinite mass also gives 0, which makes the body immovable by forces.
  mInvMass = (mMass > 0.0f && std::isfinite(mMass)) ? 1.0f / mMass : 0.0f;
  mInvBodyInertia = InverseInertia3(mBodyInertia);
  mInvBodyInertia.r[3] = mBodyInertia.r[3];
  UpdateWorldInertia();
}

// The matrix rows are the body axes, so the transpose takes a world vector into the body frame,
// the tensor acts there, and r brings the result back. The inverse tensor turns in the same way
// because the transpose of a rotation is its inverse.
void PhysicsRigidBody::UpdateWorldInertia() {
  Mat4 r = mMatrix;
  r.r[3] = V4(0, 0, 0, 1);
  Mat4 rt = Transpose3(r);
  mInvWorldInertia = Mul3(Mul3(rt, mInvBodyInertia), r);
  mWorldInertia = Mul3(Mul3(rt, mBodyInertia), r);
}

void PhysicsRigidBody::PointAccelerationOf(const Mat4& m, const Vec4& w, const Vec4& force, const Vec4& torque,
                                           const Vec4& p, Vec4* out) const {
  Vec4 r = p - Xyz(m.r[3]);
  Vec4 alpha = Apply3(mInvWorldInertia, torque);
  // Points towards the rotation axis: w = (0, 0, 2) and r = (1, 0, 0) give (-4, 0, 0). For a wheel
  // whose axle is (0, 0, 1) this has no axle component, so it drops out entirely.
  Vec4 centripetal = Cross(w, Cross(w, r));
  Vec4 lin = force * mInvMass;
  switch (mType) {
    case RigidBodyType::kPlain:
    case RigidBodyType::kChassis:
    case RigidBodyType::kDebris:
      *out = lin + centripetal + Cross(alpha, r);
      break;
    case RigidBodyType::kWheel: {
      // A wheel: the contact point moves round the tyre, so the spin's centripetal pull on the
      // material point is not the contact's; only the axle component is kept.
      const Vec4& z = m.r[2];
      *out = lin + Cross(alpha, r) + z * Dot(centripetal, z);
      break;
    }
    default:
      DebugPrintf("RigidBody type not recognised");
      break;
  }
}

void PhysicsRigidBody::PointAcceleration(const Vec4* p, Vec4* out) const {
  PointAccelerationOf(mMatrix, mAngularVelocity, mForce, mTorque, *p, out);
}

// Uses the force and torque of the last SaveState, so what has been added to the body since then
// does not count.
void PhysicsRigidBody::SavedPointAcceleration(const Vec4* p, Vec4* out) const {
  PointAccelerationOf(mSavedMatrix, mSavedAngularVelocity, mSavedForce, mSavedTorque, *p, out);
}

// Keeps the full centripetal term for a wheel too, so for that type it can differ from
// PointAcceleration.
void PhysicsRigidBody::PointAccelerationTrace(const Vec4* p, Vec4* out) const {
  Vec4 r = *p - Position();
  sTraceAngularAcceleration = Apply3(mInvWorldInertia, mTorque);
  sTraceAlphaCrossR = Cross(sTraceAngularAcceleration, r);
  sTraceOmegaCrossR = Cross(mAngularVelocity, r);
  sTraceCentripetal = Cross(mAngularVelocity, sTraceOmegaCrossR);
  *out = mForce * mInvMass + sTraceCentripetal + sTraceAlphaCrossR;
}

// For mass 1, unit inertia, r = (1, 0, 0) and n = (0, 1, 0) the result is 2: 1 from the mass and 1
// from the rotation.
float PhysicsRigidBody::EffectiveInverseMass(const Vec4& n, const Vec4& p) const {
  Vec4 r = p - Position();
  return mInvMass + Dot(Cross(Apply3(mInvWorldInertia, Cross(r, n)), r), n);
}

// A force (0, 10, 0) applied one metre along x from the centre adds the torque (0, 0, 10).
void PhysicsRigidBody::AddForceAt(const Vec4& f, const Vec4& p) {
  mForce += f;
  mTorque += Cross(p - Position(), f);
}

// ---- quaternions ----

cQuat cQuat::FromMatrix(const Mat4& m) {
  // The rows are the body axes, so the rotation matrix of the usual column form is the transpose:
  // R[i][j] = m.r[j][i].
  float m00 = m.r[0].x, m11 = m.r[1].y, m22 = m.r[2].z;
  float r01 = m.r[1].x, r10 = m.r[0].y;  // R[0][1], R[1][0]
  float r02 = m.r[2].x, r20 = m.r[0].z;
  float r12 = m.r[2].y, r21 = m.r[1].z;
  // For a rotation each of these is four times the square of one component, in the order w, x, y,
  // z, and they add up to 4. The largest is therefore at least 1, which keeps the division by s4
  // away from zero. A half turn about y gives t0 = 0 and t2 = 4, so y = 1.
  float t0 = 1.0f + m00 + m11 + m22;
  float t1 = 1.0f + m00 - m11 - m22;
  float t2 = 1.0f - m00 + m11 - m22;
  float t3 = 1.0f - m00 - m11 + m22;
  cQuat q;
  if (t0 >= t1 && t0 >= t2 && t0 >= t3) {
    float s4 = std::sqrt(4.0f * t0), s = 1.0f / s4;
    q.w = 0.25f * s4;
    q.x = (r21 - r12) * s;
    q.y = (r02 - r20) * s;
    q.z = (r10 - r01) * s;
  } else if (t1 >= t2 && t1 >= t3) {
    float s4 = std::sqrt(4.0f * t1), s = 1.0f / s4;
    q.x = 0.25f * s4;
    q.w = (r21 - r12) * s;
    q.y = (r01 + r10) * s;
    q.z = (r02 + r20) * s;
  } else if (t2 >= t3) {
    float s4 = std::sqrt(4.0f * t2), s = 1.0f / s4;
    q.y = 0.25f * s4;
    q.w = (r02 - r20) * s;
    q.x = (r01 + r10) * s;
    q.z = (r12 + r21) * s;
  } else {
    float s4 = std::sqrt(4.0f * t3), s = 1.0f / s4;
    q.z = 0.25f * s4;
    q.w = (r10 - r01) * s;
    q.x = (r02 + r20) * s;
    q.y = (r12 + r21) * s;
  }
  return q;
}

// Expects a unit quaternion; another length would scale the rows.
Mat4 cQuat::ToMatrix() const {
  // Column-form rotation R, stored transposed as rows (each row a rotated unit axis).
  float xx = x * x, yy = y * y, zz = z * z, xy = x * y, xz = x * z, yz = y * z, wx = w * x, wy = w * y, wz = w * z;
  Mat4 m;
  m.r[0] = V4(1 - 2 * (yy + zz), 2 * (xy + wz), 2 * (xz - wy));
  m.r[1] = V4(2 * (xy - wz), 1 - 2 * (xx + zz), 2 * (yz + wx));
  m.r[2] = V4(2 * (xz + wy), 2 * (yz - wx), 1 - 2 * (xx + yy));
  m.r[3] = V4(0, 0, 0, 1);
  return m;
}

cQuat cQuat::FromAxisAngle(const Vec4& axis, float angle) {
  float s = std::sin(0.5f * angle);
  return cQuat{axis.x * s, axis.y * s, axis.z * s, std::cos(0.5f * angle)};
}

namespace {
// A positive angle gives a positive y component: a quarter turn yields about (0, 0.707, 0, 0.707).
cQuat YawQuat(float angle) {
  // Built from the rotation matrix as the console does at start-up.
  float c = std::cos(angle), s = std::sin(angle);
  Mat4 m = Identity4();
  m.r[0] = V4(c, 0, -s);
  m.r[2] = V4(s, 0, c);
  return cQuat::FromMatrix(m);
}
float gYawPrevious = 0.0f;
}  // namespace

const cQuat& cQuat::Identity() {
  static const cQuat q{};
  return q;
}
const cQuat& cQuat::YawMinusHalfPi() {
  static const cQuat q = YawQuat(-1.57079632679f);
  return q;
}
const cQuat& cQuat::YawPlusHalfPi() {
  static const cQuat q = YawQuat(1.57079632679f);
  return q;
}

// Beyond 1 the identity atan(x) = pi/2 - atan(1/x) keeps the argument of core within -1 to 1. For
// x = 2, core(0.5) is about 0.4636 and the result about 1.1071.
float PadeAtan(float x) {
  auto core = [](float v) {
    float v2 = v * v;
    return v * (1.0f + 0.431579739f * v2) / (1.0f + 0.764439464f * v2 + 0.0583193786f * v2 * v2);
  };
  const float kHalfPi = 1.57079632679f;
  if (x > 1.0f) return kHalfPi - core(1.0f / x);
  if (x < -1.0f) return -kHalfPi - core(1.0f / x);
  return core(x);
}

cQuat Slerp(const cQuat& a, const cQuat& bIn, float t) {
  cQuat b = bIn;
  float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  // Taking the shorter way round: after this d >= 0, so the console's pi - theta fix-up for a
  // negative d never applies.
  if (d < 0.0f) {
    b = cQuat{-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  float wa, wb;
  // Nearly equal rotations make sin(theta) almost zero, so plain linear weights avoid dividing by
  // it.
  if (d > 0.999999f) {
    wa = 1.0f - t;
    wb = t;
  } else {
    // At d = 0 the quotient is infinite, and PadeAtan turns that into exactly pi/2.
    float theta = PadeAtan(std::sqrt(1.0f - d * d) / d);
    float st = std::sin(theta);
    wa = std::sin((1.0f - t) * theta) / st;
    wb = std::sin(t * theta) / st;
  }
  return cQuat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

cQuat cQuat::YawTowards(float value) {
  // Growing turns are followed by half the difference, shrinking ones by a tenth. From 0, a value
  // of 0.8 gives 0.4, a yaw of about 36 degrees; a value of 0 after that gives 0.36. Values within
  // -1 to 1 keep the result in that range.
  float s = (value * value > gYawPrevious * gYawPrevious) ? 0.5f * value + 0.5f * gYawPrevious
                                                          : 0.1f * value + 0.9f * gYawPrevious;
  gYawPrevious = s;
  if (s < 0.0f) return Slerp(Identity(), YawMinusHalfPi(), -s);
  return Slerp(Identity(), YawPlusHalfPi(), s);
}

void cQuat::ResetYawTowards() { gYawPrevious = 0.0f; }
