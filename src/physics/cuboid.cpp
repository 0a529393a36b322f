#include "physics/cuboid.h"

#include <algorithm>
#include <cmath>

#include "physics/ground_query.h"
#include "physics/physics_world.h"
#include "physics/resting_contact.h"

void PhysicsCuboid::EndDetection() {
  for (ContactSlot* s : {&mGroundSlot, &mBodySlot, &mBarrierSlot}) s->mContact = s->mFound;
}

uint32_t PhysicsCuboid::HasContact() {
  return (mGroundSlot.mContact || mBodySlot.mContact || mBarrierSlot.mContact) ? 1 : 0;
}

void PhysicsCuboid::SetBox(float mass, const Vec4& h) {
  mHalf = Xyz(h);
  Mat4 inertia = Identity4();
  // A solid box with half sizes a, b, c: I_x = m (b^2 + c^2) / 3 and so on.
  inertia.r[0].x = mass * (h.y * h.y + h.z * h.z) / 3.0f;
  inertia.r[1].y = mass * (h.x * h.x + h.z * h.z) / 3.0f;
  inertia.r[2].z = mass * (h.x * h.x + h.y * h.y) / 3.0f;
  MassProperties p{mass, inertia};
  SetMassProperties(&p);
  mType = RigidBodyType::kDebris;
  mResting = 0;
  mGroundSlot.Clear();
  mBodySlot.Clear();
  mBarrierSlot.Clear();
}

CollisionBox PhysicsCuboid::Box() const {
  CollisionBox b;
  for (int i = 0; i < 3; ++i) b.mAxis[i] = mMatrix.r[i];
  b.mCentre = mMatrix.r[3];
  b.mHalf = mHalf;
  return b;
}

void PhysicsCuboid::PreStep(uint8_t, const Vec4&, float dt) {
  if (mResting) {
    mVelocity = mAngularVelocity = mForce = mTorque = Vec4{};
    return;
  }
  ClampLooseVelocities(*this);
  mForce = V4(0.0f, kGravityY * mMass, 0.0f);
  mTorque = Vec4{};
  // As for a loose wheel, the contact forces are worked out from the forces of this pre-step.
  if (mGroundSlot.mState == 2)
    ApplyRestingGroundContact(*this, mGroundSlot.mPoint, mGroundSlot.mNormal, mGroundSlot.mVelocity, mFriction, dt,
                              &mGroundSlot.mSeparating);
  // Then the body and barrier contacts, as a loose wheel has them.
  if (mBodySlot.mState == 2 && mBodySlot.mpOther)
    ApplyRestingBodyContact(*this, mBodySlot.mPoint, mBodySlot.mNormal, *mBodySlot.mpOther,
                            mBarrierSlot.mState != 0 ? &mBarrierSlot.mNormal : nullptr, &mBodySlot.mSeparating);
  if (mBarrierSlot.mState == 2)
    ApplyRestingStaticContact(*this, mBarrierSlot.mPoint, mBarrierSlot.mNormal, &mBarrierSlot.mSeparating);
}

void PhysicsCuboid::StateFromScratch(const float* src) {
  PhysicsRigidBody::StateFromScratch(src);
  if (mInWorld && mGroundSlot.mState == 2 && mpWorld) TestGround(mpWorld->Ground(), mpWorld->mWorldTime);
}

float PhysicsCuboid::GroundContact(const GroundQuery& ground, CuboidGroundContact* out) const {
  CollisionBox box = Box();
  float depth[8];
  GroundHit hit[8];
  bool found[8] = {};
  float deepest = -kCuboidNoGround;
  for (int c = 0; c < 8; ++c) {
    out->mCorner[c] = box.Corner(c);
    out->mTouching[c] = false;
    if (!ground.QueryGround(out->mCorner[c], &hit[c])) continue;
    found[c] = true;
    depth[c] = -Dot(out->mCorner[c] - hit[c].mPoint, hit[c].mNormal);
    deepest = std::max(deepest, depth[c]);
  }
  if (deepest <= -kCuboidNoGround) return deepest;
  // The contact is the middle of the corners within 5 mm of the deepest, so a box lying on a face
  // rests on that face.
  Vec4 point{}, n{};
  int count = 0;
  for (int c = 0; c < 8; ++c) {
    if (!found[c] || depth[c] < deepest - 0.005f) continue;
    out->mTouching[c] = true;
    point += out->mCorner[c];
    n += hit[c].mNormal;
    ++count;
  }
  out->mPoint = point * (1.0f / static_cast<float>(count));
  out->mPoint.w = 1.0f;
  out->mNormal = Normalised(n);
  return deepest;
}

float PhysicsCuboid::TestGround(const GroundQuery& ground, float worldTime) {
  CuboidGroundContact contact;
  const float deepest = GroundContact(ground, &contact);
  if (deepest <= -kCuboidNoGround) return deepest;
  Vec4 point = contact.mPoint;
  const Vec4 n = contact.mNormal;
  Vec4* corner = contact.mCorner;
  if (deepest > 0.0f) {
    mMatrix.r[3] += n * deepest;
    mMatrix.r[3].w = 1.0f;
    point += n * deepest;
    for (int c = 0; c < 8; ++c) corner[c] += n * deepest;
  }
  // Each touching corner loses its velocity into the ground (a few rounds of inelastic impulses,
  // corner by corner), which stops a box rocking from edge to edge.
  if (deepest > -0.005f) {
    for (int round = 0; round < 4; ++round) {
      for (int c = 0; c < 8; ++c) {
        if (!contact.mTouching[c]) continue;
        float vn = Dot(PointVelocity(corner[c]), n);
        if (vn >= 0.0f) continue;
        float k = EffectiveInverseMass(n, corner[c]);
        float j = k > 0.0f ? -vn / k : 0.0f;
        mVelocity += n * (j * mInvMass);
        mAngularVelocity += Apply3(mInvWorldInertia, Cross(corner[c] - Position(), n * j));
      }
    }
  }
  point.w = 1.0f;
  mGroundSlot.mPoint = point;
  mGroundSlot.mNormal = n;
  mGroundSlot.mVelocity = PointVelocity(point);
  mGroundSlot.mState = 2;
  mGroundSlot.mFoundTime = worldTime;
  return deepest;
}
