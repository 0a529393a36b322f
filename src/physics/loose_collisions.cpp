/*
 * Finds and answers the contacts of loose wheels and cuboids with cars and barriers. The detection
 * functions fill a slot, open it as a new impact (state 1) when the piece is closing in, and
 * report the state invalid; the impulse functions then take the closing speed away. The Set
 * functions refresh slots that are already open and stamp their found time, which
 * PromoteLooseSlots compares with the clock to make them resting. A lost contact is only marked as
 * separating, and EndSeparatedLooseSlots frees a wheel's marked slots. For wheels, row 1 of
 * mContactFlags belongs to the car and row 2 to the barrier.
 */
#include "physics/loose_collisions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "physics/ai_car.h"
#include "physics/car_body.h"
#include "physics/collision_barrier.h"
#include "physics/collision_grid.h"
#include "physics/cuboid.h"
#include "physics/ground_query.h"
#include "physics/physics_world.h"
#include "physics/wheel.h"

namespace {

// Approach speeds below this count as touching, not closing (rounding after an impulse).
constexpr float kLooseApproachTolerance = 0.01f;
// A piece bounces off a car's body with this restitution.
constexpr float kLoosePieceCarRestitution = 0.2f;
// The window within which a slot found again rests.
constexpr float kLooseRestingWindow = 0.1f;
constexpr float kQuarterTurn = 1.57079632679f;

// The first three matrix rows become the box axes and the fourth its centre.
CollisionBox WheelBox(const PhysicsWheel& w) {
  Mat4 m;
  Vec4 half;
  w.GetCollisionBox(&m, &half);
  CollisionBox b;
  for (int i = 0; i < 3; ++i) b.mAxis[i] = m.r[i];
  b.mCentre = m.r[3];
  b.mHalf = half;
  return b;
}

// The normal points from the car towards the piece, so a negative relative speed along it means
// that they are closing.
struct CarHit {
  PhysicsChassis* mpChassis = nullptr;
  bool mAI = false;
  Vec4 mPoint;
  Vec4 mNormal;
};

// The first car whose box the piece overlaps.
bool FindCarHit(PhysicsWorld& world, const CollisionBox& piece, CarHit* out) {
  // Takes the first overlap in world order, not the deepest, so a piece wedged between two cars is
  // answered against one of them.
  for (uint32_t i = 0; i < world.Count(); ++i) {
    PhysicsObject* o = world.Object(i);
    PhysicsChassis* chassis = CarChassisOf(o);
    if (chassis == nullptr) continue;
    // A cheap distance test that spares far cars the fifteen-axis test.
    if (Length(Xyz(chassis->Box().mCentre - piece.mCentre)) > kLoosePieceCarRange) continue;
    if (!PieceCarContact(piece, *chassis, &out->mPoint, &out->mNormal)) continue;
    out->mpChassis = chassis;
    out->mAI = PhysicsObjectAs<PhysicsAICar>(o) != nullptr;
    return true;
  }
  return false;
}

bool BarrierHit(const CollisionGrid* edges, const CollisionBox& box, BarrierContact* out) {
  // Without a valid grid there are no barriers to hit, so pieces still collide with cars.
  if (edges == nullptr || !edges->Valid()) return false;
  const float d = BarrierEdgeTest(*edges, box, out);
  // A touch at exactly zero is not a hit, and the no-edge value is ruled out before the sign is
  // read as an overlap.
  return d != kBarrierNone && d < 0.0f;
}

// The slots' data from a finding (the piece's contact velocity relative to the car's).
void FillWheelBody(PhysicsWheel& w, const CarHit& hit) {
  const Vec4 p = Xyz(hit.mPoint);
  w.mpOtherBody = hit.mpChassis;
  w.mBodyPoint = hit.mPoint;
  w.mBodyNormal = hit.mNormal;
  // Both bodies move, so the speed that matters is the difference at the shared point: a wheel
  // carried along at the car's own velocity is not closing.
  w.mBodyVelocity = w.PointVelocity(p) - hit.mpChassis->PointVelocity(p);
  w.mBodyRestitution = kLoosePieceCarRestitution;
}
void FillWheelBarrier(PhysicsWheel& w, const BarrierContact& c) {
  w.mStaticPoint = c.mPoint;
  w.mStaticNormal = c.mNormal;
  // The barrier stands still, so the wheel's own point velocity is already the relative one.
  w.mStaticVelocity = w.PointVelocity(Xyz(c.mPoint));
  LooseBarrierValues(c.mKind, &w.mStaticRestitution, &w.mStaticFriction);
}
// Fills the same data as for a wheel, and also records whether the car is an AI car.
void FillCuboidBody(PhysicsCuboid& box, const CarHit& hit) {
  ContactSlot& slot = box.mBodySlot;
  const Vec4 p = Xyz(hit.mPoint);
  slot.mpOther = hit.mpChassis;
  slot.mOtherIsAI = hit.mAI ? 1 : 0;
  slot.mPoint = hit.mPoint;
  slot.mNormal = hit.mNormal;
  slot.mVelocity = box.PointVelocity(p) - hit.mpChassis->PointVelocity(p);
  slot.mRestitution = kLoosePieceCarRestitution;
}

// With a normal of +y, a vertical speed of -0.005 m/s still counts as touching, while -0.5 m/s is
// an approach.
bool Approaching(const Vec4& velocity, const Vec4& normal) { return Dot(velocity, normal) < -kLooseApproachTolerance; }

}  // namespace

// Doubles as the test for "is this a car": null for an object of any other kind.
PhysicsChassis* CarChassisOf(PhysicsObject* o) {
  if (PhysicsCar* car = PhysicsObjectAs<PhysicsCar>(o)) return &car->mChassis;
  if (PhysicsAICar* car = PhysicsObjectAs<PhysicsAICar>(o)) return &car->mChassis;
  return nullptr;
}

// A separating-axis test between two boxes. The axis with the largest separation decides: if it is
// zero or more the boxes are apart, otherwise it is the direction of least overlap and gives the
// normal. The outputs are written only on a hit.
bool PieceCarContact(const CollisionBox& piece, const PhysicsChassis& car, Vec4* point, Vec4* normal) {
  // The fifteen axes with the cross axes normalised: a nearly parallel pair of edges gives a tiny
  // cross product, which unnormalised would report a separation close to 0 for any overlap.
  const CollisionBox other = car.Box();
  Vec4 axes[15];
  int count = 0;
  // The six face axes go in first, followed by at most nine edge axes, so the array cannot
  // overflow.
  for (int i = 0; i < 3; ++i) axes[count++] = Xyz(piece.mAxis[i]), axes[count++] = Xyz(other.mAxis[i]);
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) {
      const Vec4 c = Cross(Xyz(piece.mAxis[i]), Xyz(other.mAxis[k]));
      // Edges this close to parallel are dropped; their cross product has no reliable direction,
      // and the face axes already cover that case.
      if (LengthSq(c) > 1e-6f) axes[count++] = Normalised(c);
    }
  auto radius = [](const CollisionBox& b, const Vec4& l) {
    return std::fabs(Dot(b.mAxis[0], l)) * b.mHalf.x + std::fabs(Dot(b.mAxis[1], l)) * b.mHalf.y +
           std::fabs(Dot(b.mAxis[2], l)) * b.mHalf.z;
  };
  const Vec4 t = Xyz(other.mCentre - piece.mCentre);
  float best = -kLooseNoDepth;
  Vec4 axis = axes[0];
  for (int i = 0; i < count; ++i) {
    // The gap is the centre distance along the axis less both half extents: centres 1.2 apart with
    // extents 0.3 and 1.0 give -0.1, an overlap of 0.1.
    const float s = std::fabs(Dot(axes[i], t)) - radius(piece, axes[i]) - radius(other, axes[i]);
    // The strict comparison keeps the earlier axis on a tie, so a face is preferred to an edge
    // pair.
    if (s > best) best = s, axis = axes[i];
  }
  if (best >= 0.0f) return false;
  if (Dot(axis, t) < 0.0f) axis = -axis;  // from the piece towards the car
  // The contact: the middle of the piece's corners within 5 mm of the deepest along the axis, so a
  // piece landing on a face is struck on that face.
  float deepest = -kLooseNoDepth;
  for (int c = 0; c < 8; ++c) deepest = std::max(deepest, Dot(piece.Corner(c), axis));
  Vec4 sum{};
  int n = 0;
  // A piece lying flat averages four corners into the middle of its face, one on its edge averages
  // two, and a tilted one uses a single corner.
  for (int c = 0; c < 8; ++c)
    if (Dot(piece.Corner(c), axis) > deepest - 0.005f) sum += Xyz(piece.Corner(c)), ++n;
  *point = sum * (1.0f / static_cast<float>(n));
  point->w = 1.0f;
  *normal = -axis;
  return true;
}

// Checks the barrier and the car independently, so a wheel can hold both contacts at once. It
// returns true if either is closing in.
bool DetectLooseWheel(PhysicsWheel& w, PhysicsWorld& world, const CollisionGrid* edges) {
  bool invalid = false;
  const CollisionBox box = WheelBox(w);
  BarrierContact barrier;
  if (BarrierHit(edges, box, &barrier)) {
    FillWheelBarrier(w, barrier);
    w.mStaticSeparating = 0;
    w.mContactFlags[2][0] = 1;
    // A touching wheel that is not closing has its data filled but opens no slot. A resting slot
    // that closes in again keeps its state, yet still makes the result invalid.
    if (Approaching(w.mStaticVelocity, w.mStaticNormal)) {
      if (w.mStaticState == 0) w.mStaticState = 1;
      invalid = true;
    }
  } else {
    w.mContactFlags[2][0] = 0;
    // The slot stays open with its old data until EndSeparatedLooseSlots runs, so a contact lost
    // during detection is not dropped halfway through a step.
    if (w.mStaticState != 0) w.mStaticSeparating = 1;
  }
  CarHit hit;
  if (FindCarHit(world, box, &hit)) {
    FillWheelBody(w, hit);
    w.mBodySeparating = 0;
    w.mContactFlags[1][0] = 1;
    if (Approaching(w.mBodyVelocity, w.mBodyNormal)) {
      // Reported only when the slot opens, so a repeated detection of the same impact does not
      // print again.
      if (w.mBodyState == 0) {
        std::fputs(hit.mAI ? "WheelToAICar\n" : "WheelToCar\n", stderr);
        w.mBodyState = 1;
      }
      invalid = true;
    }
  } else {
    w.mContactFlags[1][0] = 0;
    if (w.mBodyState != 0) w.mBodySeparating = 1;
  }
  return invalid;
}

// The same scheme as for a wheel's car contact, using the slot's mFound in place of the contact
// flags. Returns true only while the cuboid is closing in.
bool DetectCuboidCars(PhysicsCuboid& box, PhysicsWorld& world) {
  ContactSlot& slot = box.mBodySlot;
  CarHit hit;
  if (!FindCarHit(world, box.Box(), &hit)) {
    slot.mFound = 0;
    if (slot.mState != 0) slot.mSeparating = 1;
    return false;
  }
  FillCuboidBody(box, hit);
  slot.mSeparating = 0;
  slot.mFound = 1;
  if (!Approaching(slot.mVelocity, slot.mNormal)) return false;
  if (slot.mState == 0) slot.mState = 1;
  return true;
}

// Refreshes the contacts that are already open and does not change any state. A slot whose
// obstacle is not found keeps its old data and time, so it ages out of the resting window.
void SetWheelCollisions(PhysicsWheel& w, PhysicsWorld& world, const CollisionGrid* edges) {
  const float now = world.mWorldTime;
  if (w.mGroundState != 0) {
    // Eight points round the tyre (the wheel turns about its z axis), each predicted a little
    // ahead; the deepest into the ground under it is the contact.
    const Vec4 c = w.Position();
    const GroundQuery& ground = world.Ground();
    float deepest = -kLooseNoDepth;
    Vec4 point;
    GroundHit best;
    bool any = false;
    for (int k = 0; k < 8; ++k) {
      // Half a quarter turn per step: k = 1 is 45 degrees and k = 2 is 90.
      const float a = static_cast<float>(k) * 0.5f * kQuarterTurn;
      const Vec4 p = c + (w.mMatrix.r[0] * std::cos(a) + w.mMatrix.r[1] * std::sin(a)) * w.mRadius;
      const Vec4 ahead = p + w.PointVelocity(p) * kLooseWheelLookAhead;
      GroundHit hit;
      // The triangle hint is carried from point to point and into the next call, giving each
      // search a nearby start.
      if (!ground.QueryGround(ahead, &hit, 0, &w.mGroundTriangle)) continue;
      any = true;
      const float depth = -Dot(ahead - hit.mPoint, hit.mNormal);
      if (depth > deepest) {
        deepest = depth;
        // The predicted position only chooses the point; the contact itself is the present
        // position projected onto the ground plane.
        point = p - hit.mNormal * Dot(p - hit.mPoint, hit.mNormal);
        best = hit;
      }
    }
    if (!any) {
      std::fputs("SetWheelCollisions: Can't find ground!\n", stderr);
    } else {
      point.w = 1.0f;
      w.mGroundPoint = point;
      w.mGroundNormal = best.mNormal;
      w.mSurface = best.mSurface;
      w.mGroundFriction = TyreFriction(w, world.mSettings, best.mSurface);
      w.mGroundVelocity = w.PointVelocity(Xyz(point));
      w.mGroundFoundTime = now;
    }
  }
  const CollisionBox box = WheelBox(w);
  CarHit hit;
  if (w.mBodyState != 0 && FindCarHit(world, box, &hit)) {
    FillWheelBody(w, hit);
    w.mBodyFoundTime = now;
  }
  BarrierContact barrier;
  if (w.mStaticState != 0 && BarrierHit(edges, box, &barrier)) {
    FillWheelBarrier(w, barrier);
    w.mStaticFoundTime = now;
  }
}

// Writes the ground slot only when ground is found. Otherwise the old contact stays and
// kLooseNoDepth is returned, which a caller must not read as a real depth.
float SetCuboidToGround(PhysicsCuboid& box, const GroundQuery& ground, float worldTime) {
  CuboidGroundContact contact;
  const float deepest = box.GroundContact(ground, &contact);
  if (deepest <= -kCuboidNoGround) {
    std::fputs("SetCuboidToGround: Can't find ground!\n", stderr);
    return kLooseNoDepth;
  }
  ContactSlot& slot = box.mGroundSlot;
  slot.mPoint = contact.mPoint;
  slot.mNormal = contact.mNormal;
  slot.mVelocity = box.PointVelocity(Xyz(contact.mPoint));
  slot.mFoundTime = worldTime;
  return deepest;
}

// Refreshes the car and barrier slots that are already open; the ground slot is filled by
// SetCuboidToGround.
void SetCuboidCollisions(PhysicsCuboid& box, PhysicsWorld& world, const CollisionGrid* edges) {
  GroundHit under;
  if (!world.Ground().QueryGround(box.Position(), &under))
    std::fputs("SetCuboidCollisions: Can't find ground!\n", stderr);
  const CollisionBox shape = box.Box();
  ContactSlot& body = box.mBodySlot;
  CarHit hit;
  if (body.mState != 0 && FindCarHit(world, shape, &hit)) {
    FillCuboidBody(box, hit);
    body.mFoundTime = world.mWorldTime;
  }
  ContactSlot& barrier = box.mBarrierSlot;
  BarrierContact contact;
  if (barrier.mState != 0 && BarrierHit(edges, shape, &contact)) {
    barrier.mPoint = contact.mPoint;
    barrier.mNormal = contact.mNormal;
    barrier.mVelocity = box.PointVelocity(Xyz(contact.mPoint));
    LooseBarrierValues(contact.mKind, &barrier.mRestitution, &barrier.mFriction);
    barrier.mFoundTime = world.mWorldTime;
  }
}

// Changes only body b; the obstacle receives no counter-impulse. The lever arm and inertia come
// from the saved pose, and the saved velocities are changed first and then copied to the current
// ones. Returns the impulse size, or 0 if none was needed.
float LooseImpactImpulse(PhysicsRigidBody& b, const Vec4& point, Vec4 n, const Vec4& v, float e, const Vec4& gain) {
  const Vec4 r = Xyz(point) - Xyz(b.mSavedMatrix.r[3]);
  // Turns the normal towards the centre of mass, so that the impulse pushes the body off the
  // obstacle whichever way the caller's normal points.
  if (Dot(n, r) > 0.0f) n = -n;
  const float vn = Dot(n, v);
  // The normal speed the point would have at the end of the sub-step without the impulse.
  const float vnEnd = vn + Dot(n, gain);
  if (vn >= 0.0f && vnEnd >= 0.0f) return 0.0f;
  // The speed gained at the point per unit of impulse, from mass and rotation together. A body
  // that cannot move gives 0 and is left alone before the division.
  const float k = b.mInvMass + Dot(n, Cross(Apply3(b.mSavedInvWorldInertia, Cross(r, n)), r));
  if (!(k > 0.0f)) return 0.0f;
  // The larger need wins. Closing at 2 m/s with e = 0.2 and no gain asks for a change of 2.4, so
  // the point leaves at 0.4 m/s. Parting at 0.1 m/s with a gain of -0.5 asks for 0.4, just enough
  // to end the step at rest.
  const float j = std::max(-(1.0f + e) * vn, -vnEnd) / k;
  b.mSavedVelocity += n * (j * b.mInvMass);
  b.mSavedAngularVelocity += Apply3(b.mSavedInvWorldInertia, Cross(r, n * j));
  b.mVelocity = b.mSavedVelocity;
  b.mAngularVelocity = b.mSavedAngularVelocity;
  return j;
}

// The change of relative speed at the point over one step: a piece accelerating at 9.8 m/s^2
// towards a steady car gains about 0.135 m/s in 13.75 ms.
Vec4 BodyContactGain(const PhysicsRigidBody& piece, const PhysicsRigidBody& car, const Vec4& point, float dt) {
  Vec4 p = Xyz(point), a, ao;
  piece.SavedPointAcceleration(&p, &a);
  car.SavedPointAcceleration(&p, &ao);
  return Xyz(a - ao) * dt;
}

// A slot still closing in takes its impulse whether it is a new impact or resting: a resting force
// cannot take a speed into the obstacle away, and the detection would find the state invalid until
// the retries run out. A new impact is then done with (state 0); a resting slot stays.
void LooseWheelImpulses(PhysicsWheel& w, float dt) {
  // A wheel meeting the ground gets no bounce, as the restitution passed is 0.
  if (w.mGroundState == 1) {
    LooseImpactImpulse(w, w.mGroundPoint, w.mGroundNormal, w.mGroundVelocity, 0.0f);
    w.mGroundState = 0;
    w.mContactFlags[0][0] = w.mContactFlags[0][1] = 0;
  }
  // Comes before the car's contact: a new barrier impact is answered and back at state 0 by then,
  // so only a slot still open bends the car's normal below.
  if (w.mStaticState != 0 && w.mContactFlags[2][1]) {
    LooseImpactImpulse(w, w.mStaticPoint, w.mStaticNormal, w.mStaticVelocity, w.mStaticRestitution);
    if (w.mStaticState == 1) w.mStaticState = 0;
    w.mContactFlags[2][0] = w.mContactFlags[2][1] = 0;
  }
  if (w.mBodyState != 0 && w.mContactFlags[1][1]) {
    Vec4 n = w.mBodyNormal;
    // Takes out the part of the push along the barrier's normal, so the car cannot drive the wheel
    // into the barrier. With a barrier normal of +x, a car normal of (0.6, 0.8, 0) becomes +y once
    // normalised.
    if (w.mStaticState != 0) n = n - w.mStaticNormal * Dot(w.mStaticNormal, n);
    const Vec4 gain = w.mpOtherBody ? BodyContactGain(w, *w.mpOtherBody, w.mBodyPoint, dt) : Vec4{};
    // If the car pushes straight along the barrier's normal no direction is left, so there is no
    // impulse, but the contact is still marked as handled.
    if (LengthSq(n) > 1e-12f)
      LooseImpactImpulse(w, w.mBodyPoint, Normalised(n), w.mBodyVelocity, w.mBodyRestitution, gain);
    if (w.mBodyState == 1) w.mBodyState = 0;
    w.mContactFlags[1][0] = w.mContactFlags[1][1] = 0;
  }
}

// The cuboid's version of the wheel's car impulse, with the same correction for an open barrier
// slot. Returns the impulse size, 0 when there was no contact to answer.
float CuboidBodyImpulse(PhysicsCuboid& box, float dt) {
  ContactSlot& slot = box.mBodySlot;
  if (slot.mState == 0 || !slot.mContact) return 0.0f;
  Vec4 n = slot.mNormal;
  if (box.mBarrierSlot.mState != 0) n = n - box.mBarrierSlot.mNormal * Dot(box.mBarrierSlot.mNormal, n);
  const Vec4 gain = slot.mpOther ? BodyContactGain(box, *slot.mpOther, slot.mPoint, dt) : Vec4{};
  float j = 0.0f;
  if (LengthSq(n) > 1e-12f)
    j = LooseImpactImpulse(box, slot.mPoint, Normalised(n), slot.mVelocity, slot.mRestitution, gain);
  // A new impact is used up by its impulse, while a resting slot stays open; the flags are cleared
  // for both, so the same finding is not answered twice.
  if (slot.mState == 1) slot.mState = 0;
  slot.mFound = slot.mContact = 0;
  return j;
}

void PromoteLooseSlots(PhysicsWheel& w, float now) {
  if (w.mContactFlags[1][1] && now - w.mBodyFoundTime < kLooseRestingWindow) w.mBodyState = kContactResting;
  if (w.mContactFlags[2][1] && now - w.mStaticFoundTime < kLooseRestingWindow) w.mStaticState = kContactResting;
}

// Clears the mark together with the state, so that a contact opened later is not ended by an old
// mark.
void EndSeparatedLooseSlots(PhysicsWheel& w) {
  if (w.mBodySeparating) w.mBodyState = 0, w.mBodySeparating = 0;
  if (w.mStaticSeparating) w.mStaticState = 0, w.mStaticSeparating = 0;
}
