#include "physics/resting_contact.h"

#include <algorithm>
#include <cmath>

#include "physics/rigid_body.h"

namespace {

Vec4 ClampComponents(const Vec4& v, float limit) {
  return V4(std::clamp(v.x, -limit, limit), std::clamp(v.y, -limit, limit), std::clamp(v.z, -limit, limit));
}

// Rotational part of the effective inverse mass: ((Iinv (r x a)) x r) . b.
float Rotational(const PhysicsRigidBody& body, const Vec4& r, const Vec4& a, const Vec4& b) {
  return Dot(Cross(Apply3(body.mInvWorldInertia, Cross(r, a)), r), b);
}

// Push along n that cancels an approaching normal acceleration a.n, with kn the effective inverse
// mass along n; a contact that is not approaching takes none.
float ApproachPush(const Vec4& a, const Vec4& n, float kn) {
  return kn > 0.0f ? -std::min(Dot(a, n), 0.0f) / kn : 0.0f;
}

}  // namespace

void ClampLooseVelocities(PhysicsRigidBody& body) {
  body.mVelocity = ClampComponents(body.mVelocity, 100.0f);
  body.mAngularVelocity = ClampComponents(body.mAngularVelocity, 100.0f);
}

float ApplyRestingGroundContact(PhysicsRigidBody& body, const Vec4& point, const Vec4& normal,
                                const Vec4& pointVelocity, float friction, float dt, uint32_t* separating) {
  const Vec4& n = normal;
  Vec4 p = point, r = p - body.Position();
  Vec4 a;
  body.PointAcceleration(&p, &a);
  float kn = body.mInvMass + Rotational(body, r, n, n);
  float lambda = ApproachPush(a, n, kn);
  if (lambda <= 0.0f) *separating = 1;
  Vec4 vt = -(pointVelocity - n * Dot(pointVelocity, n));
  if (LengthSq(vt) > 1e-12f && dt > 0.0f) {
    // The force that stops the sliding within the step, through the 2 x 2 coupling of the
    // tangent and the normal, capped by the Coulomb limit.
    Vec4 t = Normalised(vt);
    float bt = -Dot(t, pointVelocity) / dt;
    float ktt = body.mInvMass + Rotational(body, r, t, t);
    float ktn = Rotational(body, r, n, t);
    float knt = Rotational(body, r, t, n);
    float det = ktt * kn - ktn * knt;
    float f = det != 0.0f ? (kn / det) * bt : 0.0f;
    f = std::min(f, friction * std::fabs(lambda));
    if (f > 0.0f) {
      body.AddForceAt(t * f, p);
      CheckTorqueNan(body.mTorque);
    }
  }
  body.PointAcceleration(&p, &a);
  lambda = kn > 0.0f ? -Dot(a, n) / kn : 0.0f;
  body.AddForceAt(n * lambda, p);
  CheckTorqueNan(body.mTorque);
  return lambda;
}

void ApplyRestingBodyContact(PhysicsRigidBody& body, const Vec4& point, const Vec4& normal,
                             const PhysicsRigidBody& other, const Vec4* barrierNormal, uint32_t* separating) {
  Vec4 p = point, n = normal, r = p - body.Position();
  Vec4 a, ao;
  body.PointAcceleration(&p, &a);
  other.SavedPointAcceleration(&p, &ao);
  a = a - ao;
  float kn = body.mInvMass + Rotational(body, r, n, n);
  float lambda = ApproachPush(a, n, kn);
  if (lambda <= 0.0f) {
    *separating = 1;
    return;
  }
  if (barrierNormal) n = n - *barrierNormal * Dot(*barrierNormal, n);
  body.AddForceAt(n * lambda, p);
  CheckTorqueNan(body.mTorque);
}

void ApplyRestingStaticContact(PhysicsRigidBody& body, const Vec4& point, const Vec4& normal, uint32_t* separating) {
  Vec4 p = point, r = p - body.Position();
  Vec4 a;
  body.PointAcceleration(&p, &a);
  float kn = body.mInvMass + Rotational(body, r, normal, normal);
  float lambda = ApproachPush(a, normal, kn);
  if (lambda <= 0.0f) {
    *separating = 1;
    return;
  }
  body.AddForceAt(normal * lambda, p);
  CheckTorqueNan(body.mTorque);
}
