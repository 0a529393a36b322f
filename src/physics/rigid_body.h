// Rigid bodies: the base of everything the physics world integrates, and one rigid body with mass,
// inertia, a current state and a copy of the state saved at the start of the sub-step.
//
// Every body hands the world its state as a flat array of 32-bit words (18 for a rigid body:
// position, the three axis rows, velocity, angular velocity) and its derivative in the same
// layout; the world adds derivative x dt and hands the array back. The state handed out is always
// the SAVED one, so however many retries a sub-step makes, each integration starts from the state
// of the sub-step's start plus what the collision responses wrote into that copy.
//
// Units: metres, seconds, radians, kilograms; world up is +y.
#pragma once

#include <cstdint>

#include "core/vector4.h"

class PhysicsWorld;

// Number of 32-bit words of a rigid body's integrated state.
constexpr uint32_t kRigidBodyStateSize = 18;
constexpr float kGravityY = -9.81f;

// What a world object is. The collision passes dispatch on it, and PhysicsObjectAs keys every
// downcast of a world object on it.
enum class PhysicsObjectKind : int32_t {
  kUnset = 0,      // a car before its Init sets its kind
  kRigidBody = 1,  // a PhysicsRigidBody: a loose wheel or a debris box (its RigidBodyType says which)
  kPlayerCar = 2,  // a PhysicsCar
  kAICar = 3,      // a PhysicsAICar
};

// A rigid body's type: it selects the point-acceleration rule (which refuses other values with a
// message) and, for a body registered in the world on its own, says what the body is.
enum class RigidBodyType : int32_t {
  kPlain = 0,    // chassis, wheels and head as constructed
  kChassis = 1,  // set by the chassis
  kWheel = 2,    // set by a wheel's reset; a registered one is a loose wheel
  kDebris = 4,   // a PhysicsCuboid: a loose debris box
};

class PhysicsObject {
 public:
  explicit PhysicsObject(PhysicsObjectKind kind) : mKind(kind) {}
  // A body destroyed while registered leaves its world first, so the world never keeps a dangling
  // pointer.
  virtual ~PhysicsObject();

  // Called by the collision manager once a detection pass found anything; copies found words.
  virtual void EndDetection() {}
  // Non-zero when the last detection pass marked a contact on this body.
  virtual uint32_t HasContact() { return 0; }
  virtual uint32_t GetStateSize() = 0;
  virtual void SaveState() = 0;
  virtual void RestoreState() = 0;
  // The state saved at the start of the sub-step, and its derivative.
  virtual void StateToScratch(float* dst) = 0;
  virtual void DerivativeToScratch(float* dst) = 0;
  virtual void CurrentStateToScratch(float* dst) = 0;
  virtual void CurrentDerivativeToScratch(float* dst) = 0;
  // Takes the integrated state as the current one.
  virtual void StateFromScratch(const float* src) = 0;
  // Builds the forces of a sub-step (before the state is saved).
  virtual void PreStep(uint8_t subStepIndex, const Vec4& gravity, float dt) = 0;

  PhysicsObjectKind mKind;
  uint32_t mInWorld = 0;  // 1 while registered in the world
  uint32_t mDropped = 0;  // set when the world dropped the body for want of a valid state
  uint32_t mSaved = 0;    // 1 once SaveState ran in the current sub-step
  // The world the body is registered in (set by AddObject, kept after removal); the car steps
  // read the ground and the race settings through it.
  PhysicsWorld* mpWorld = nullptr;
};

struct MassProperties {
  float mMass;
  Mat4 mInertia;  // body-frame tensor, rows 0-2; row 3 (0, 0, 0, 1)
};

class PhysicsRigidBody : public PhysicsObject {
 public:
  // Identity placement, zero velocities and forces, identity inertias. Mass and inertia are set by
  // SetMassProperties; until then the body has mass 1 and unit inertia so that nothing divides by
  // zero.
  explicit PhysicsRigidBody(RigidBodyType type);
  static bool IsObject(const PhysicsObject& o) { return o.mKind == PhysicsObjectKind::kRigidBody; }

  uint32_t GetStateSize() override { return kRigidBodyStateSize; }
  void SaveState() override;
  void RestoreState() override;
  void StateToScratch(float* dst) override;
  void DerivativeToScratch(float* dst) override;
  void CurrentStateToScratch(float* dst) override;
  void CurrentDerivativeToScratch(float* dst) override;
  void StateFromScratch(const float* src) override;
  // Gravity only: force (0, -9.81 m, 0), torque 0. Derived bodies add their own forces after it.
  void PreStep(uint8_t subStepIndex, const Vec4& gravity, float dt) override;

  virtual void SetState(const RigidBodyType* type, const Mat4* m, const Vec4* velocity, const Vec4* angularVelocity);
  virtual void SetMassProperties(const MassProperties* p);

  // Inverse mass and inverse inertia from mMass and mBodyInertia, then the world inertias. A mass
  // that is not positive gives inverse mass 0 and a singular inertia a zero inverse: the body then
  // takes no acceleration from forces instead of becoming not-a-number.
  void UpdateMassProperties();
  void UpdateWorldInertia();

  // Acceleration of the body point at world position p under the present force and torque, by
  // rigid-body type (a wheel keeps only the axle component of the centripetal term). An
  // unknown type prints "RigidBody type not recognised" and leaves *out as it was.
  void PointAcceleration(const Vec4* p, Vec4* out) const;
  void SavedPointAcceleration(const Vec4* p, Vec4* out) const;
  // Type-free form on the current state; leaves its four terms in static vectors for inspection.
  void PointAccelerationTrace(const Vec4* p, Vec4* out) const;
  static Vec4 sTraceAngularAcceleration, sTraceAlphaCrossR, sTraceOmegaCrossR, sTraceCentripetal;

  // Effective inverse mass along the unit direction n at world point p (current inertia).
  float EffectiveInverseMass(const Vec4& n, const Vec4& p) const;
  // Force f applied at world point p: force and torque about the centre of mass.
  void AddForceAt(const Vec4& f, const Vec4& p);
  Vec4 Position() const { return Xyz(mMatrix.r[3]); }
  // Velocity of the body point at world position p.
  Vec4 PointVelocity(const Vec4& p) const { return mVelocity + Cross(mAngularVelocity, p - Position()); }

  Mat4 mMatrix;
  Vec4 mVelocity;
  Vec4 mAngularVelocity;
  Vec4 mForce;
  Vec4 mTorque;
  Mat4 mSavedMatrix;
  Vec4 mSavedVelocity;
  Vec4 mSavedAngularVelocity;
  Vec4 mSavedForce;
  Vec4 mSavedTorque;
  Mat4 mWorldInertia;
  Mat4 mInvBodyInertia;
  Mat4 mInvWorldInertia;
  Mat4 mSavedInvWorldInertia;
  float mInvMass = 1.0f;
  RigidBodyType mType;
  float mMass = 1.0f;
  Mat4 mBodyInertia;

 private:
  void WriteState(float* dst, const Mat4& m, const Vec4& v, const Vec4& w) const;
  void WriteDerivative(float* dst, const Mat4& m, const Vec4& v, const Vec4& w, const Vec4& force,
                       const Vec4& torque) const;
  void PointAccelerationOf(const Mat4& m, const Vec4& w, const Vec4& force, const Vec4& torque, const Vec4& p,
                           Vec4* out) const;
};

// Inverse of the 3 x 3 part of a tensor by the adjugate rows; a zero determinant gives zero rows.
Mat4 InverseInertia3(const Mat4& m);
// The not-a-number check that follows every force application; prints "Nan detected in physics()\n".
void CheckTorqueNan(const Vec4& torque);

// Quaternion, scalar in w.
struct cQuat {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  // From a body matrix (rows are the body axes) by the largest-diagonal method.
  static cQuat FromMatrix(const Mat4& m);
  // Rotation rows of the quaternion (row convention, origin row (0, 0, 0, 1)).
  Mat4 ToMatrix() const;
  // Rotation by angle about a unit axis.
  static cQuat FromAxisAngle(const Vec4& axis, float angle);

  static const cQuat& Identity();
  static const cQuat& YawMinusHalfPi();
  static const cQuat& YawPlusHalfPi();

  // The head turn: smooths value against the previous smoothed value (kept in one static word) and
  // interpolates identity towards the -pi/2 or +pi/2 yaw by the smoothed amount.
  static cQuat YawTowards(float value);
  static void ResetYawTowards();
};

// Spherical interpolation with the Pade arc tangent of the console code.
cQuat Slerp(const cQuat& a, const cQuat& b, float t);
// atan(x) = x (1 + 0.431579739 x^2) / (1 + 0.764439464 x^2 + 0.0583193786 x^4), reduced for |x| > 1.
float PadeAtan(float x);

// The world object as the class T it is (T::IsObject: its kind, and for a rigid body its type),
// or null when it is something else. Every downcast of a world object goes through here.
template <class T>
T* PhysicsObjectAs(PhysicsObject* o) {
  return o != nullptr && T::IsObject(*o) ? static_cast<T*>(o) : nullptr;
}
template <class T>
const T* PhysicsObjectAs(const PhysicsObject* o) {
  return o != nullptr && T::IsObject(*o) ? static_cast<const T*>(o) : nullptr;
}
