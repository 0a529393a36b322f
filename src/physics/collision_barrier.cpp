#include "physics/collision_barrier.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/game_limits.h"
#include "physics/ai_car.h"
#include "physics/car_body.h"
#include "physics/chassis_contacts.h"
#include "physics/collision_cars.h"
#include "physics/collision_messages.h"
#include "physics/collision_response.h"
#include "physics/cuboid.h"
#include "physics/loose_collisions.h"
#include "physics/wheel.h"

float BarrierEdgeTest(const CollisionGrid& edges, const CollisionBox& box, BarrierContact* out) {
  *out = BarrierContact{};
  if (!edges.Valid()) return kBarrierNone;
  const uint32_t cell = edges.CellOf(box.mCentre.x, box.mCentre.z);
  const uint32_t first = edges.CellStart(cell), count = edges.CellCount(cell);
  for (uint32_t i = first; i < first + count; ++i) {
    const CollisionGridRecord& r = edges.Record(i);
    const Vec4 a = edges.Vertex(r.mVertex[0]), b = edges.Vertex(r.mVertex[1]);
    const float seg[4] = {a.x, a.z, b.x, b.z};
    const float dx = b.x - a.x, dz = b.z - a.z;
    const float len = std::sqrt(dx * dx + dz * dz);
    if (!(len > 1e-6f) || !BoxOverlapsWallSegment(box, seg)) continue;
    const Vec4 n = V4(dz / len, 0.0f, -dx / len);
    for (int c = 0; c < 8; ++c) {
      const Vec4 p = box.Corner(c);
      const float t = ((p.x - a.x) * dx + (p.z - a.z) * dz) / (len * len);
      if (t < 0.0f || t > 1.0f) continue;
      const float d = (p.x - a.x) * n.x + (p.z - a.z) * n.z;
      if (d < out->mDistance) {
        out->mDistance = d;
        out->mPoint = V4(p.x, box.mCentre.y, p.z, 1.0f);
        out->mNormal = n;
        out->mKind = r.mSurface;
        out->mEdge = static_cast<int32_t>(i);
      }
    }
  }
  if (out->mDistance != kBarrierNone && std::fabs(out->mDistance) > 0.5f) std::fputs("Big move!\n", stderr);
  return out->mDistance;
}

bool LooseBarrierValues(uint8_t kind, float* restitution, float* friction) {
  static const float kTable[5][2] = {{0.3f, 0.05f}, {0.0f, 2.5f}, {0.15f, 1.5f}, {0.0f, 0.0f}, {0.0f, 0.0f}};
  if (kind >= 5) return false;
  *restitution = kTable[kind][0];
  *friction = kTable[kind][1];
  return true;
}

bool ChassisBarrierValues(uint8_t kind, float* restitution, float* friction) {
  static const float kTable[5][2] = {{0.0f, 0.0f}, {0.0f, 2.5f}, {0.15f, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}};
  if (kind >= 5) return false;
  *restitution = kTable[kind][0];
  *friction = kTable[kind][1];
  return true;
}

namespace {

// Approach speeds below this count as resting against the barrier: after an impulse with no
// restitution the remaining approach is rounding, and must not make the state invalid again.
constexpr float kBarrierApproachTolerance = 0.01f;
// A car's impact leaves the point moving away at least this fast: the retried integration adds the
// sub-step's forces again (the tyres and the engine still push the car at the barrier), and with
// no restitution the point would be closing in again and the retries would run out.
constexpr float kBarrierLeaveSpeed = 0.5f;

// The car index of a player or AI car's chassis (kCarCount when it is none in the world).
int32_t CarIndexOfChassis(PhysicsWorld& world, const PhysicsRigidBody* chassis) {
  for (uint32_t k = 0; k < world.Count(); ++k) {
    PhysicsObject* o = world.Object(k);
    if (CarChassisOf(o) != chassis) continue;
    if (PhysicsCar* car = PhysicsObjectAs<PhysicsCar>(o)) return car->mCarIndex;
    if (PhysicsAICar* car = PhysicsObjectAs<PhysicsAICar>(o)) return car->mCarIndex;
  }
  return kCarCount;
}

// The velocity change per unit impulse along n at r from a body's centre (saved state).
float ImpulseTerm(const PhysicsRigidBody& b, const Vec4& r, const Vec4& n) {
  return b.mInvMass + Dot(n, Cross(Apply3(b.mSavedInvWorldInertia, Cross(r, n)), r));
}

void ApplyImpulse(PhysicsRigidBody& b, const Vec4& r, const Vec4& impulse) {
  b.mSavedVelocity += impulse * b.mInvMass;
  b.mSavedAngularVelocity += Apply3(b.mSavedInvWorldInertia, Cross(r, impulse));
  b.mVelocity = b.mSavedVelocity;
  b.mAngularVelocity = b.mSavedAngularVelocity;
}

// The impulse that stops the contact point's approach along n (bouncing back by e, and leaving at
// leaveSpeed at least), on the state the retried integration starts from. Returns the impulse j
// along n (0 when none was applied).
float BarrierImpulse(PhysicsRigidBody& body, const ContactSlot& slot, float leaveSpeed) {
  const Vec4 centre = Xyz(body.mSavedMatrix.r[3]);
  const Vec4 r = Xyz(slot.mPoint) - centre;
  const Vec4 n = slot.mNormal;
  // The point's velocity as the detection measured it: the retried integration adds the same
  // forces again, so the impulse that takes this approach away is the one that leaves.
  const float vn = Dot(n, slot.mVelocity);
  if (vn >= leaveSpeed) return 0.0f;  // already leaving the barrier
  const Vec4 rn = Cross(r, n);
  const float k = body.mInvMass + Dot(n, Cross(Apply3(body.mSavedInvWorldInertia, rn), r));
  if (!(k > 0.0f)) return 0.0f;
  const float j = std::max(-(1.0f + slot.mRestitution) * vn, leaveSpeed - vn) / k;
  body.mSavedVelocity += n * (j * body.mInvMass);
  body.mSavedAngularVelocity += Apply3(body.mSavedInvWorldInertia, Cross(r, n * j));
  // The world has already rolled the body back; the retried integration starts from its state.
  body.mVelocity = body.mSavedVelocity;
  body.mAngularVelocity = body.mSavedAngularVelocity;
  return j;
}

}  // namespace

int CircuitCollisionPasses::Detect(PhysicsWorld& world, int contactsOnly) {
  int invalid = GroundContactPasses::Detect(world, contactsOnly);
  if (mpEdges == nullptr || !mpEdges->Valid()) return invalid;
  bool found = false;
  for (uint32_t i = 0; i < world.Count(); ++i) {
    PhysicsObject* o = world.Object(i);
    PhysicsChassis* carChassis = CarChassisOf(o);
    if (carChassis == nullptr || (contactsOnly && !o->HasContact())) continue;
    PhysicsChassis& chassis = *carChassis;
    BarrierContact contact;
    const float d = BarrierEdgeTest(*mpEdges, chassis.Box(), &contact);
    if (d == kBarrierNone || d >= 0.0f) {
      if (chassis.mBarrier.mState != 0) chassis.mBarrier.mSeparating = 1;
      continue;
    }
    ContactSlot& slot = chassis.mBarrier;
    slot.mPoint = contact.mPoint;
    slot.mNormal = contact.mNormal;
    slot.mVelocity = chassis.PointVelocity(Xyz(contact.mPoint));
    ChassisBarrierValues(contact.mKind, &slot.mRestitution, &slot.mFriction);
    slot.mSeparating = 0;
    // Penetrating and still moving in: an impact to answer; otherwise the barrier merely holds it.
    if (Dot(slot.mVelocity, slot.mNormal) < -kBarrierApproachTolerance) {
      slot.mState = 1;
      slot.mFound = slot.mContact = 1;
      invalid = 1;
      found = true;
    }
  }
  if (DetectDebris(world, contactsOnly)) {
    invalid = 1;
    found = true;
  }
  if (DetectLoosePieces(world, contactsOnly)) {
    invalid = 1;
    found = true;
  }
  DetectMarkerBoards(world);
  if (DetectCars(world, contactsOnly)) {
    invalid = 1;
    found = true;
  }
  if (found) {
    for (uint32_t i = 0; i < world.Count(); ++i) world.Object(i)->EndDetection();
  }
  return invalid;
}

void CircuitCollisionPasses::PushOut(PhysicsRigidBody& body, const CollisionBox& box) const {
  // The state rolled back to may already reach through the barrier: move it out, so a body never
  // stays inside across sub-steps.
  if (mpEdges == nullptr) return;
  BarrierContact again;
  const float d = BarrierEdgeTest(*mpEdges, box, &again);
  if (d == kBarrierNone || d >= 0.0f) return;
  const Vec4 shift = again.mNormal * (-d);
  body.mSavedMatrix.r[3] += shift;
  body.mMatrix.r[3] += shift;
}

bool CircuitCollisionPasses::DetectDebris(PhysicsWorld& world, int contactsOnly) {
  bool found = false;
  for (uint32_t i = 0; i < world.Count(); ++i) {
    PhysicsObject* o = world.Object(i);
    PhysicsCuboid* debris = PhysicsObjectAs<PhysicsCuboid>(o);
    if (debris == nullptr || (contactsOnly && !o->HasContact())) continue;
    PhysicsCuboid& box = *debris;
    ContactSlot& slot = box.mBarrierSlot;
    BarrierContact contact;
    const float d = BarrierEdgeTest(*mpEdges, box.Box(), &contact);
    if (d == kBarrierNone || d >= 0.0f) {
      if (slot.mState != 0) slot.mSeparating = 1;
      continue;
    }
    slot.mPoint = contact.mPoint;
    slot.mNormal = contact.mNormal;
    slot.mVelocity = box.PointVelocity(Xyz(contact.mPoint));
    LooseBarrierValues(contact.mKind, &slot.mRestitution, &slot.mFriction);
    slot.mSeparating = 0;
    slot.mFound = 1;
    // Still closing in: an impact to answer, whatever the slot's state (a resting force cannot
    // take away a speed into the barrier).
    if (Dot(slot.mVelocity, slot.mNormal) < -kBarrierApproachTolerance) {
      if (slot.mState == 0) slot.mState = 1;
      found = true;
    }
  }
  return found;
}

bool CircuitCollisionPasses::DetectLoosePieces(PhysicsWorld& world, int contactsOnly) {
  bool found = false;
  for (uint32_t i = 0; i < world.Count(); ++i) {
    PhysicsObject* o = world.Object(i);
    if (contactsOnly && !o->HasContact()) continue;
    if (PhysicsWheel* wheel = PhysicsObjectAs<PhysicsWheel>(o)) {
      if (DetectLooseWheel(*wheel, world, mpEdges)) found = true;
    } else if (PhysicsCuboid* box = PhysicsObjectAs<PhysicsCuboid>(o)) {
      if (DetectCuboidCars(*box, world)) found = true;
    }
  }
  return found;
}

void CircuitCollisionPasses::PositionPass(PhysicsWorld& world) {
  GroundContactPasses::PositionPass(world);
  for (uint32_t i = 0; i < world.Count(); ++i) {
    PhysicsObject* o = world.Object(i);
    if (!o->HasContact()) continue;
    if (PhysicsWheel* wheel = PhysicsObjectAs<PhysicsWheel>(o)) {
      SetWheelCollisions(*wheel, world, mpEdges);
    } else if (PhysicsCuboid* box = PhysicsObjectAs<PhysicsCuboid>(o)) {
      SetCuboidToGround(*box, world.Ground(), world.mWorldTime);
      SetCuboidCollisions(*box, world, mpEdges);
    }
  }
}

void CircuitCollisionPasses::LoosePieceImpulses(PhysicsWorld& world) {
  for (uint32_t i = 0; i < world.Count(); ++i) {
    PhysicsObject* o = world.Object(i);
    if (PhysicsWheel* wheel = PhysicsObjectAs<PhysicsWheel>(o)) {
      LooseWheelImpulses(*wheel, world.mStepDt);
      continue;
    }
    PhysicsCuboid* box = PhysicsObjectAs<PhysicsCuboid>(o);
    if (box == nullptr) continue;
    const ContactSlot slot = box->mBodySlot;
    const float j = CuboidBodyImpulse(*box, world.mStepDt);
    if (slot.mState == 1 && j > 0.0f) {
      const CollisionParty piece{kCollisionPartyDebris, kCarCount, &box->mMatrix, kCollisionNoPart};
      const CollisionParty car{kCollisionPartyCar, CarIndexOfChassis(world, slot.mpOther), nullptr, kCollisionNoPart};
      SendPhysicsCollision(piece, car, slot.mPoint, slot.mVelocity, slot.mNormal, j);
      ++mPieceHits;
    }
  }
}

void CircuitCollisionPasses::DetectMarkerBoards(PhysicsWorld& world) {
  if (mpMarkerBoards == nullptr) return;
  for (uint32_t i = 0; i < world.Count(); ++i) {
    PhysicsCar* car = PhysicsObjectAs<PhysicsCar>(world.Object(i));
    if (car == nullptr) continue;
    Vec4 point;
    const int32_t board = FindMarkerBoardHit(*mpMarkerBoards, car->mChassis.Box(), &point);
    if (board < 0) continue;
    // The board starts moving at once, so the next sub-steps do not report it again.
    if (mpMarkerBoards->mSetMoving) mpMarkerBoards->mSetMoving(board);
    SendMarkerBoardHit(board, car->mCarIndex, point, car->mChassis.PointVelocity(Xyz(point)));
    ++mMarkerBoardHits;
  }
}

bool CircuitCollisionPasses::DetectCars(PhysicsWorld& world, int contactsOnly) {
  bool found = false;
  for (uint32_t i = 0; i < world.Count(); ++i) {
    PhysicsObject* o = world.Object(i);
    // Player cars test every other car; AI cars test only the ground and barriers.
    PhysicsCar* car = PhysicsObjectAs<PhysicsCar>(o);
    if (car == nullptr || (contactsOnly && !o->HasContact())) continue;
    PhysicsChassis& own = car->mChassis;
    ContactSlot& slot = own.mCar;
    // A resting contact is held by the pre-step's contact force and the hand-back's re-test, not by
    // another retry: a car that keeps closing (an AI car placed by its driver) would otherwise make
    // every retry invalid.
    if (slot.mState == 2) continue;
    bool touching = false;
    for (uint32_t k = 0; k < world.Count(); ++k) {
      PhysicsObject* q = world.Object(k);
      PhysicsChassis* otherChassis = q == o ? nullptr : CarChassisOf(q);
      if (otherChassis == nullptr) continue;
      PhysicsChassis& other = *otherChassis;
      if (TrackDistancesApart(own.mTrackDistance, other.mTrackDistance, mTrackLength)) continue;
      if (Length(own.Box().mCentre - other.Box().mCentre) > kCarContactRange) continue;
      Vec4 point, normal;
      if (FootprintContact(own, other, &point, &normal) <= 0.0f) continue;
      touching = true;
      const Vec4 relative = own.PointVelocity(Xyz(point)) - other.PointVelocity(Xyz(point));
      if (Dot(relative, normal) >= -kBarrierApproachTolerance) continue;  // touching, not closing
      slot.mPoint = point;
      slot.mNormal = normal;
      slot.mVelocity = relative;
      slot.mRestitution = kCarContactRestitution;
      slot.mpOther = &other;
      slot.mPartA = NearestPart(own, point);
      slot.mPartB = NearestPart(other, point);
      PhysicsAICar* otherAI = PhysicsObjectAs<PhysicsAICar>(q);
      slot.mOtherIsAI = otherAI != nullptr ? 1 : 0;
      if (otherAI != nullptr && AICarImpactStrength(relative, other.mMatrix.r[2]) > kAICarLoseControlImpact)
        otherAI->mControl = 0;
      slot.mSeparating = 0;
      slot.mState = 1;
      slot.mFound = slot.mContact = 1;
      found = true;
      break;
    }
    if (!touching && slot.mState != 0) slot.mSeparating = 1;
  }
  return found;
}

namespace {

PhysicsAICar* AICarOfChassis(PhysicsWorld& world, const PhysicsRigidBody& chassis) {
  for (uint32_t k = 0; k < world.Count(); ++k) {
    PhysicsAICar* q = PhysicsObjectAs<PhysicsAICar>(world.Object(k));
    if (q != nullptr && &q->mChassis == &chassis) return q;
  }
  return nullptr;
}

// The car index of another player car's chassis (kCarCount when it is none in the world).
int32_t OtherPlayerIndex(PhysicsWorld& world, const PhysicsRigidBody& chassis) {
  for (uint32_t k = 0; k < world.Count(); ++k) {
    PhysicsCar* q = PhysicsObjectAs<PhysicsCar>(world.Object(k));
    if (q != nullptr && &q->mChassis == &chassis) return q->mCarIndex;
  }
  return kCarCount;
}

// An AI car in control, moving fast and not hit squarely from behind is lifted at the contact
// point; a hard enough kick takes its control away.
void KickAICar(PhysicsWorld& world, const PhysicsChassis& own, PhysicsRigidBody& other, const Vec4& rb, float vn) {
  PhysicsAICar* ai = AICarOfChassis(world, other);
  if (ai == nullptr) return;
  const bool square = HitSquarelyFromBehind(other.mSavedMatrix.r[2], other.mSavedMatrix.r[3], own.mSavedMatrix.r[3]);
  if (!AICarTakesKick(ai->mControl != 0, Length(other.mSavedVelocity), square)) return;
  const float kick = AICarUpwardKick(vn);
  ApplyImpulse(other, rb, V4(0, kick, 0));
  if (kick > kAIKickLoseControl) ai->mControl = 0;
}

}  // namespace

void CircuitCollisionPasses::CarImpulses(PhysicsWorld& world) {
  for (uint32_t i = 0; i < world.Count(); ++i) {
    PhysicsCar* car = PhysicsObjectAs<PhysicsCar>(world.Object(i));
    if (car == nullptr) continue;
    PhysicsChassis& own = car->mChassis;
    ContactSlot& slot = own.mCar;
    // A contact that has come to rest is held by the pre-step's force and the hand-back's re-test,
    // as a resting barrier contact is: it no longer counts as found, so a retry that cannot settle
    // some other body does not roll back or drop a car that merely leans on another.
    if (slot.mState == 2) slot.mFound = slot.mContact = 0;
    if (slot.mState != 1 || !slot.mContact || slot.mpOther == nullptr) continue;
    PhysicsChassis& other = *static_cast<PhysicsChassis*>(slot.mpOther);
    Vec4 n = slot.mNormal;
    const Vec4 p = Xyz(slot.mPoint);
    const Vec4 ra = p - Xyz(own.mSavedMatrix.r[3]);
    const Vec4 rb = p - Xyz(other.mSavedMatrix.r[3]);
    if (Dot(n, ra) > 0.0f) n = -n;
    const Vec4 v = own.mSavedVelocity + Cross(own.mSavedAngularVelocity, ra) -
                   (other.mSavedVelocity + Cross(other.mSavedAngularVelocity, rb));
    const float vn = std::min(Dot(v, n), 0.0f);
    const float k = ImpulseTerm(own, ra, n) + ImpulseTerm(other, rb, n);
    const float j = k > 0.0f ? -(1.0f + slot.mRestitution) * vn / k : 0.0f;
    if (j > 0.0f) {
      ApplyImpulse(own, ra, n * j);
      // The parts named by the contact take the impulse: the own one, and an AI car's in its own
      // frame when its damage is on.
      ApplyPartImpact(*car, slot.mPartA, n * j, p);
      PhysicsAICar* ai = slot.mOtherIsAI ? AICarOfChassis(world, other) : nullptr;
      // Another player car answers the contact with its own response.
      if (ai != nullptr) {
        ApplyImpulse(other, rb, n * -j);
        KickAICar(world, own, other, rb, vn);
        if (world.mDamageSwitch && ai->mDamage && slot.mPartB >= 0 && slot.mPartB < kCarPartCount) {
          const bool broke =
              ApplyImpact(other.mParts[slot.mPartB], ToFrame3(n * -j, other.mMatrix), ToFramePoint(p, other.mMatrix));
          ai->mDamageChanged = 1;
          if (broke) ai->mPartEvent = 1;
        }
      }
      const int32_t otherIndex = ai ? ai->mCarIndex : OtherPlayerIndex(world, other);
      if (ai != nullptr) SendCarAICarCollision(car->mCarIndex, ai->mCarIndex, p, n, v, world.mWorldTime);
      const CollisionParty self{kCollisionPartyCar, car->mCarIndex, &own.mMatrix, slot.mPartA};
      const CollisionParty them{kCollisionPartyCar, otherIndex, &other.mMatrix, slot.mPartB};
      SendPhysicsCollision(self, them, p, v, n, 1.0f);
      ++mCarHits;
    }
    slot.mFoundTime = world.mWorldTime;
    slot.mState = 0;
    slot.mFound = slot.mContact = 0;
  }
}

void CircuitCollisionPasses::PromoteContacts(PhysicsWorld& world) {
  GroundContactPasses::PromoteContacts(world);
  for (uint32_t i = 0; i < world.Count(); ++i) {
    PhysicsObject* o = world.Object(i);
    if (PhysicsCuboid* box = PhysicsObjectAs<PhysicsCuboid>(o)) {
      for (ContactSlot* slot : {&box->mBarrierSlot, &box->mBodySlot})
        if (slot->mContact && world.mWorldTime - slot->mFoundTime < kRestingContactWindow) slot->mState = 2;
      continue;
    }
    if (PhysicsWheel* wheel = PhysicsObjectAs<PhysicsWheel>(o)) {
      PromoteLooseSlots(*wheel, world.mWorldTime);
      continue;
    }
    PhysicsChassis* chassis = CarChassisOf(o);
    if (chassis == nullptr) continue;
    for (ContactSlot* slot : {&chassis->mBarrier, &chassis->mCar})
      if (slot->mContact && slot->mState == 1 && world.mWorldTime - slot->mFoundTime < kRestingContactWindow)
        slot->mState = 2;
  }
}

void CircuitCollisionPasses::ImpulsePass(PhysicsWorld& world) {
  // Barrier, then car, then ground (the base pass, which then bounds the velocities).
  for (uint32_t i = 0; i < world.Count(); ++i) {
    PhysicsObject* o = world.Object(i);
    PhysicsChassis* carChassis = CarChassisOf(o);
    if (carChassis == nullptr) continue;
    PhysicsChassis& chassis = *carChassis;
    ContactSlot& slot = chassis.mBarrier;
    if (slot.mState == 0 || !slot.mContact) continue;
    const bool impact = slot.mState == 1;
    const Vec4 velocity = slot.mVelocity;
    const Vec4 v0 = chassis.mSavedVelocity, w0 = chassis.mSavedAngularVelocity;
    const float j = BarrierImpulse(chassis, slot, kBarrierLeaveSpeed);
    // A player car's new impact damages the parts facing the barrier and is announced.
    PhysicsCar* car = PhysicsObjectAs<PhysicsCar>(o);
    if (car != nullptr) CarryAttachedWheels(*car, chassis.mSavedVelocity - v0, chassis.mSavedAngularVelocity - w0);
    if (car != nullptr && impact) {
      car->mLastContactPoint = slot.mPoint;
      if (j > 0.0f) ApplyBarrierImpactDamage(*car, slot.mNormal, slot.mNormal * j, Xyz(slot.mPoint));
      BarrierImpactFollowUp(*car, slot.mNormal, j, velocity, slot.mPoint, slot.mFriction);
      SendCarObstacleCollision(true, car->mCarIndex, slot.mPoint, slot.mNormal, velocity, world.mWorldTime);
      const CollisionParty self{kCollisionPartyCar, car->mCarIndex, &chassis.mMatrix, slot.mPartA};
      const CollisionParty barrier{kCollisionPartyBarrier, kCarCount, nullptr, kCollisionNoPart};
      SendPhysicsCollision(self, barrier, slot.mPoint, velocity, slot.mNormal, j);
    }
    PushOut(chassis, chassis.Box());
    slot.mFoundTime = world.mWorldTime;
    slot.mFound = slot.mContact = 0;
    slot.mState = 2;
    ++mBarrierHits;
  }
  CarImpulses(world);
  LoosePieceImpulses(world);
  // Debris against a barrier: the speed into the barrier is taken away; an impact slot is done with
  // (state 0), a resting one stays for the box's own resting forces.
  for (uint32_t i = 0; i < world.Count(); ++i) {
    PhysicsCuboid* debris = PhysicsObjectAs<PhysicsCuboid>(world.Object(i));
    if (debris == nullptr) continue;
    PhysicsCuboid& box = *debris;
    ContactSlot& slot = box.mBarrierSlot;
    if (slot.mState == 0 || !slot.mContact) continue;
    const Vec4 velocity = slot.mVelocity;
    const float j = BarrierImpulse(box, slot, 0.0f);
    if (slot.mState == 1 && j > 0.0f) {
      const CollisionParty piece{kCollisionPartyDebris, kCarCount, &box.mMatrix, kCollisionNoPart};
      const CollisionParty barrier{kCollisionPartyBarrier, kCarCount, nullptr, kCollisionNoPart};
      SendPhysicsCollision(piece, barrier, slot.mPoint, velocity, slot.mNormal, j);
    }
    PushOut(box, box.Box());
    slot.mFoundTime = world.mWorldTime;
    if (slot.mState == 1) slot.mState = 0;
    slot.mFound = slot.mContact = 0;
    ++mBarrierHits;
  }
  GroundContactPasses::ImpulsePass(world);
}

void CircuitCollisionPasses::ChassisContactForces(PhysicsCar& car, float dt) {
  GroundContactPasses::ChassisContactForces(car, dt);
  ChassisBarrierRestingResponse(car, dt);
  ChassisCarRestingResponse(car);
}

void CircuitCollisionPasses::ChassisRestingTests(PhysicsCar& car) {
  GroundContactPasses::ChassisRestingTests(car);
  RestingBarrierTest(car.mChassis);
  RestingCarTest(car.mChassis);
}

void CircuitCollisionPasses::AICarRestingTests(PhysicsAICar& car) {
  GroundContactPasses::AICarRestingTests(car);
  RestingBarrierTest(car.mChassis);
}

void CircuitCollisionPasses::RestingBarrierTest(PhysicsChassis& chassis) const {
  ContactSlot& slot = chassis.mBarrier;
  if (slot.mState != 2 || slot.mSeparating || mpEdges == nullptr) return;
  BarrierContact again;
  const float d = BarrierEdgeTest(*mpEdges, chassis.Box(), &again);
  if (d == kBarrierNone || d > kBarrierRestingClearance) {
    slot.mSeparating = 1;
    return;
  }
  slot.mNormal = again.mNormal;
  slot.mPoint = again.mPoint;
  if (d < 0.0f) {
    chassis.mMatrix.r[3] += again.mNormal * (-d);
    chassis.mMatrix.r[3].w = 1.0f;
  }
  const Vec4 p = Xyz(slot.mPoint);
  const float vn = Dot(chassis.PointVelocity(p), slot.mNormal);
  if (vn < 0.0f) {
    const float k = chassis.EffectiveInverseMass(slot.mNormal, p);
    const float j = k > 0.0f ? -vn / k : 0.0f;
    chassis.mVelocity += slot.mNormal * (j * chassis.mInvMass);
    chassis.mAngularVelocity += Apply3(chassis.mInvWorldInertia, Cross(p - chassis.Position(), slot.mNormal * j));
  }
  slot.mVelocity = chassis.PointVelocity(p);
}

void CircuitCollisionPasses::RestingCarTest(PhysicsChassis& chassis) const {
  ContactSlot& slot = chassis.mCar;
  if (slot.mState != 2 || slot.mSeparating || slot.mpOther == nullptr) return;
  const auto* other = static_cast<const PhysicsChassis*>(slot.mpOther);
  Vec4 point, normal;
  const float overlap = FootprintContact(chassis, *other, &point, &normal);
  if (overlap <= 0.0f) {
    slot.mSeparating = 1;
    return;
  }
  slot.mPoint = point;
  slot.mNormal = normal;
  chassis.mMatrix.r[3] += normal * overlap;
  chassis.mMatrix.r[3].w = 1.0f;
  const Vec4 p = Xyz(point);
  const Vec4 relative = chassis.PointVelocity(p) - other->PointVelocity(p);
  const float vn = Dot(relative, normal);
  if (vn < 0.0f) chassis.mVelocity -= normal * vn;
  slot.mVelocity = chassis.PointVelocity(p) - other->PointVelocity(p);
}

void CircuitCollisionPasses::PostStep(PhysicsWorld& world) {
  GroundContactPasses::PostStep(world);
  for (uint32_t i = 0; i < world.Count(); ++i) {
    PhysicsObject* o = world.Object(i);
    if (PhysicsCuboid* box = PhysicsObjectAs<PhysicsCuboid>(o)) {
      EndSeparatedSlot(box->mBarrierSlot);
      EndSeparatedSlot(box->mBodySlot);
      continue;
    }
    if (PhysicsWheel* wheel = PhysicsObjectAs<PhysicsWheel>(o)) {
      EndSeparatedLooseSlots(*wheel);
      continue;
    }
    PhysicsChassis* chassis = CarChassisOf(o);
    if (chassis == nullptr) continue;
    // An ended contact forgets its found and contact words too: a stale word would keep the car
    // counted as in contact, rolled back and dropped with bodies it no longer touches.
    for (ContactSlot* slot : {&chassis->mBarrier, &chassis->mCar}) EndSeparatedSlot(*slot);
  }
}
