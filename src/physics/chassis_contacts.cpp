#include "physics/chassis_contacts.h"

#include <algorithm>
#include <cmath>

namespace {

Vec4 IntoBody(const Vec4& n, const Vec4& r) { return Dot(n, r) > 0.0f ? -n : n; }

float SavedImpulseTerm(const PhysicsRigidBody& b, const Vec4& r, const Vec4& n) {
  return b.mInvMass + Dot(n, Cross(Apply3(b.mSavedInvWorldInertia, Cross(r, n)), r));
}

}  // namespace

ChassisGroundCorner LowestChassisCorner(const PhysicsChassis& ch, const GroundQuery& ground) {
  ChassisGroundCorner out;
  const CollisionBoxTree& tree = ch.mBoxTree;
  for (uint32_t k = 1; k < tree.mBoxCount; ++k) {
    const CollisionBoxEntry& e = tree.mpBoxes[k];
    if (!e.mEnabled || !e.mPartFlag) continue;
    for (int c = 0; c < 8; ++c) {
      const Vec4 local =
          V4(e.mCentre.x + ((c & 1) ? e.mHalf.x : -e.mHalf.x), e.mCentre.y + ((c & 2) ? e.mHalf.y : -e.mHalf.y),
             e.mCentre.z + ((c & 4) ? e.mHalf.z : -e.mHalf.z));
      const Vec4 p = TransformPoint(local, ch.mMatrix);
      GroundHit hit;
      if (!ground.QueryGround(p, &hit)) continue;
      const float depth = -Dot(p - hit.mPoint, hit.mNormal);
      if (out.mFound && depth <= out.mDepth) continue;
      out.mFound = true;
      out.mDepth = depth;
      out.mPoint = V4(p.x, p.y, p.z, 1.0f);
      out.mNormal = hit.mNormal;
      out.mSurface = hit.mSurface;
      out.mPart = static_cast<int32_t>(k) - 1;
    }
  }
  return out;
}

bool DetectChassisGround(PhysicsChassis& ch, const GroundQuery& ground) {
  ContactSlot& slot = ch.mGround;
  const ChassisGroundCorner corner = LowestChassisCorner(ch, ground);
  if (!corner.mFound || corner.mDepth <= 0.0f) {
    if (slot.mState != 0 && (!corner.mFound || corner.mDepth < -kChassisGroundClearance)) slot.mSeparating = 1;
    return false;
  }
  slot.mPoint = corner.mPoint;
  slot.mNormal = corner.mNormal;
  slot.mPartA = corner.mPart;
  slot.mSurface = corner.mSurface;
  slot.mFound = slot.mContact = 1;
  slot.mSeparating = 0;
  // A resting contact is held by the resting force and the hand-back; only a new one is an impact.
  if (slot.mState == 2) return false;
  slot.mState = 1;
  return true;
}

void PromoteChassisGround(PhysicsChassis& ch, float worldTime) {
  ContactSlot& slot = ch.mGround;
  if (slot.mContact && slot.mState == 1 && worldTime - slot.mFoundTime < kRestingContactWindow) slot.mState = 2;
}

bool PositionChassisGround(PhysicsChassis& ch, float worldTime) {
  ContactSlot& slot = ch.mGround;
  if (slot.mState == 0 || !slot.mContact) return false;
  const Vec4 p = Xyz(slot.mPoint);
  slot.mRestitution = kChassisGroundRestitution;
  slot.mVelocity = ch.mSavedVelocity + Cross(ch.mSavedAngularVelocity, p - Xyz(ch.mSavedMatrix.r[3]));
  slot.mFoundTime = worldTime;
  return slot.mState == 1;
}

float ChassisGroundImpulse(PhysicsChassis& ch) {
  ContactSlot& slot = ch.mGround;
  if (slot.mState != 1) return 0.0f;
  const Vec4 g = Xyz(ch.mSavedMatrix.r[3]);
  const Vec4 r = Xyz(slot.mPoint) - g;
  const Vec4 n = IntoBody(slot.mNormal, r);
  const Vec4 v = ch.mSavedVelocity + Cross(ch.mSavedAngularVelocity, r);
  const float k = SavedImpulseTerm(ch, r, n);
  const float j = k > 0.0f ? std::max(-(1.0f + slot.mRestitution) * Dot(v, n) / k, 0.0f) : 0.0f;
  if (j > 0.0f) {
    ch.mSavedVelocity += n * (j * ch.mInvMass);
    ch.mSavedAngularVelocity += Apply3(ch.mSavedInvWorldInertia, Cross(r, n * j));
    ch.mVelocity = ch.mSavedVelocity;
    ch.mAngularVelocity = ch.mSavedAngularVelocity;
  }
  slot.mState = 0;
  slot.mFound = slot.mContact = 0;
  return j;
}

float RestingChassisGroundTest(PhysicsChassis& ch, const GroundQuery& ground) {
  ContactSlot& slot = ch.mGround;
  if (slot.mState != 2 || slot.mSeparating) return 0.0f;
  const ChassisGroundCorner corner = LowestChassisCorner(ch, ground);
  if (!corner.mFound) return 0.0f;
  float lift = 0.0f;
  Vec4 p = corner.mPoint;
  if (corner.mDepth > 0.0f) {
    // Along y by the depth the corner has along the normal: a gentle slope needs slightly more.
    const float ny = std::max(corner.mNormal.y, 0.5f);
    lift = corner.mDepth / ny;
    ch.mMatrix.r[3].y += lift;
    p.y += lift;
  }
  const Vec4 n = corner.mNormal;
  const Vec4 r = Xyz(p) - ch.Position();
  const float vn = Dot(ch.PointVelocity(Xyz(p)), n);
  if (vn < 0.0f) {
    const float k = ch.EffectiveInverseMass(n, Xyz(p));
    const float j = k > 0.0f ? -vn / k : 0.0f;
    ch.mVelocity += n * (j * ch.mInvMass);
    ch.mAngularVelocity += Apply3(ch.mInvWorldInertia, Cross(r, n * j));
  }
  ch.mVelocity = ch.mVelocity * kRestingLinearDamping;
  ch.mAngularVelocity = ch.mAngularVelocity * kRestingAngularDamping;
  slot.mPoint = p;
  slot.mNormal = n;
  slot.mVelocity = ch.PointVelocity(Xyz(p));
  slot.mPartA = corner.mPart;
  slot.mSurface = corner.mSurface;
  return lift;
}

void EndSeparatedSlot(ContactSlot& slot) {
  if (!slot.mSeparating) return;
  slot.mState = 0;
  slot.mSeparating = 0;
  slot.mFound = slot.mContact = 0;
}
