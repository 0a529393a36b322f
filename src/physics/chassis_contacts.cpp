#include "physics/chassis_contacts.h"

#include <algorithm>
#include <cmath>

namespace {

Vec4 IntoBody(const Vec4& n, const Vec4& r) { return Dot(n, r) > 0.0f ? -n : n; }

float SavedImpulseTerm(const PhysicsRigidBody& b, const Vec4& r, const Vec4& n) {
  return b.mInvMass + Dot(n, Cross(Apply3(b.mSavedInvWorldInertia, Cross(r, n)), r));
}

// Corner c of a part box, world.
Vec4 BoxCorner(const CollisionBoxEntry& e, const Mat4& m, int c) {
  const Vec4 local =
      V4(e.mCentre.x + ((c & 1) ? e.mHalf.x : -e.mHalf.x), e.mCentre.y + ((c & 2) ? e.mHalf.y : -e.mHalf.y),
         e.mCentre.z + ((c & 4) ? e.mHalf.z : -e.mHalf.z));
  return TransformPoint(local, m);
}

bool Finite(float f) { return f - f == 0.0f; }

Vec4 Abs3(const Vec4& v) { return V4(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }

// A box round the world corners of the enabled part boxes from `first` to `end`, taken from each
// box's centre and its half sizes along the frame's rows instead of corner by corner. The corners
// BoxCorner computes are rounded sums of the same terms, within a few parts in 10^7 of their
// sizes of the exact corners; the box is grown by a part in 10^5 of those sizes, so it holds every
// corner as computed. False when the box is not finite (it then holds nothing for sure).
bool CornerBox(const PhysicsChassis& ch, uint32_t first, uint32_t end, Vec4* lo, Vec4* hi) {
  const CollisionBoxTree& tree = ch.mBoxTree;
  const Mat4& m = ch.mMatrix;
  const Vec4 row[3] = {Abs3(m.r[0]), Abs3(m.r[1]), Abs3(m.r[2])};
  bool any = false;
  float sum = 0.0f;
  for (uint32_t k = first; k < end; ++k) {
    const CollisionBoxEntry& e = tree.mpBoxes[k];
    if (!e.mEnabled || !e.mPartFlag) continue;
    const Vec4 centre = TransformPoint(e.mCentre, m);
    const Vec4 half = Abs3(e.mHalf), size = Abs3(e.mCentre) + half;
    const Vec4 reach = RowTimes3(half, {{row[0], row[1], row[2], {}}});
    const Vec4 slack =
        (RowTimes3(size, {{row[0], row[1], row[2], {}}}) + Abs3(m.r[3])) * 1e-5f + V4(1e-6f, 1e-6f, 1e-6f);
    const Vec4 boxLo = centre - reach - slack, boxHi = centre + reach + slack;
    sum += boxLo.x + boxLo.y + boxLo.z + boxHi.x + boxHi.y + boxHi.z;
    if (!any) {
      *lo = boxLo;
      *hi = boxHi;
      any = true;
    }
    *lo = V4(std::min(lo->x, boxLo.x), std::min(lo->y, boxLo.y), std::min(lo->z, boxLo.z));
    *hi = V4(std::max(hi->x, boxHi.x), std::max(hi->y, boxHi.y), std::max(hi->z, boxHi.z));
  }
  if (!any) *lo = *hi = Vec4{};
  return Finite(sum);
}

bool Clear(const GroundQuery& ground, const Vec4& lo, const Vec4& hi) {
  return lo.y >= ground.HeightBound(lo.x, lo.z, hi.x, hi.z);
}

}  // namespace

bool ChassisClearOfGround(const PhysicsChassis& ch, const GroundQuery& ground) {
  const uint32_t boxes = ch.mBoxTree.mBoxCount;
  // The whole chassis first (one look-up for the usual car well clear of flat ground), then box by
  // box, where slopes or kerbs under one end do not hold the other end's bound.
  Vec4 lo, hi;
  if (!CornerBox(ch, 1, boxes, &lo, &hi)) return false;
  if (Clear(ground, lo, hi)) return true;
  for (uint32_t k = 1; k < boxes; ++k) {
    const CollisionBoxEntry& e = ch.mBoxTree.mpBoxes[k];
    if (!e.mEnabled || !e.mPartFlag) continue;
    if (!CornerBox(ch, k, k + 1, &lo, &hi) || !Clear(ground, lo, hi)) return false;
  }
  return true;
}

ChassisGroundCorner LowestChassisCorner(const PhysicsChassis& ch, const GroundQuery& ground) {
  ChassisGroundCorner out;
  const CollisionBoxTree& tree = ch.mBoxTree;
  for (uint32_t k = 1; k < tree.mBoxCount; ++k) {
    const CollisionBoxEntry& e = tree.mpBoxes[k];
    if (!e.mEnabled || !e.mPartFlag) continue;
    for (int c = 0; c < 8; ++c) {
      const Vec4 p = BoxCorner(e, ch.mMatrix, c);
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
  // With no contact held, a chassis whose every corner stands clear has nothing to record, so its
  // lowest corner is not looked for.
  if (slot.mState == 0 && ChassisClearOfGround(ch, ground)) return false;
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
