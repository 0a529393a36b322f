/*
 * Turns ground queries into contacts and runs them through the world's passes. Detect starts a
 * wheel's contact as resting straight away, while a car's body can make the whole state invalid.
 * PromoteContacts, PositionPass and ImpulsePass then work on the chassis contact, and PostStep
 * frees what was marked as separating. The free functions above the passes do the geometry and
 * friction: WheelGroundDepth measures without changing the wheel, and TestWheelGround writes the
 * result into it. A contact state of 0 is free, 1 a new impact and 2 resting.
 */
#include "physics/ground_contacts.h"

#include <algorithm>
#include <cmath>

#include "core/game_states.h"
#include "physics/ai_car.h"
#include "physics/car_body.h"
#include "physics/chassis_contacts.h"
#include "physics/collision_messages.h"
#include "physics/collision_response.h"
#include "physics/cuboid.h"
#include "physics/loose_collisions.h"
#include "physics/wheel.h"

// Blends the dry and wet rows of one pair linearly by wetness. With driving model 1, surface 1 and
// wetness 0.5, rows 4 and 5 give 6 x 0.5 + 3.5 x 0.5 = 4.75.
float SurfaceFriction(const PhysicsSettings& s, uint8_t surface) {
  // Columns: surface 1, surface 2, surfaces 3-8, surface 0 and 9+.
  static const float kRows[6][4] = {
      {6, 3.5f, 3.5f, 5}, {6, 3.5f, 3.5f, 5},     // gameplay modes 8, 9, 10: dry, wet
      {6, 3.5f, 3.5f, 5}, {5, 2.5f, 2.5f, 5},     // driving model not 1
      {6, 5.5f, 5.5f, 5}, {3.5f, 3.5f, 3.5f, 5},  // driving model 1
  };
  // Gameplay modes 8 to 10 win over the driving model. The row chosen is the dry one and row + 1
  // its wet partner, so the pairs must stay adjacent in the table.
  int row = (s.mGameplayMode >= 8 && s.mGameplayMode <= 10) ? 0 : (s.mDrivingModel == 1 ? 4 : 2);
  int col = surface == 1 ? 0 : surface == 2 ? 1 : (surface >= 3 && surface <= 8) ? 2 : 3;
  // The clamp keeps the blend between the two rows, even for a wetness outside 0..1.
  float wet = std::clamp(s.mCircuitWetness, 0.0f, 1.0f);
  return kRows[row + 1][col] * wet + kRows[row][col] * (1.0f - wet);
}

float TyreFriction(const PhysicsWheel& w, const PhysicsSettings& s, uint8_t surface) {
  float wear = 1.0f;
  // Without tyre wear the factor stays 1. In a challenge session it is mCompound[3] whatever the
  // wear; otherwise it falls with wear but not below mCompound[3]: with a floor of 0.6, wear 0.3
  // gives 0.7 and wear 0.7 gives 0.6.
  if (s.mTyreWear)
    wear =
        s.mSessionKind == StateWord(SessionType::CHALLENGE) ? w.mCompound[3] : std::max(1.0f - w.mWear, w.mCompound[3]);
  return SurfaceFriction(s, surface) * 3.0f * w.mCompound[0] * w.mCompound[1] * wear;
}

namespace {

// Roughness is modelled by changing the tyre's radius rather than the ground. The waves depend on
// the wheel's world x and z, so a bump stays in the same place for each wheel that crosses it.
float EffectiveRadius(const PhysicsWheel& w, uint8_t surface) {
  Vec4 c = w.Position();
  if (surface == 2) {
    // Kerb ripple: only the crests beyond +-0.95 of the wave lift the tyre.
    float r = std::sin(2.0f * (c.x + c.z));
    // The remainder is at most 0.05 either way: a sine of 1 makes the radius 1.05 times as large,
    // -1 makes it 0.95 times, and 0.9 leaves it alone.
    r = r > 0.0f ? std::max(r - 0.95f, 0.0f) : std::min(r + 0.95f, 0.0f);
    return w.mRadius * (1.0f + r);
  }
  if (surface >= 3 && surface <= 8) {
    // The two products add up to a value within -1..1, so the radius changes by at most a tenth.
    float bump =
        0.5f * std::sin(2.0f * c.x) * std::sin(2.0f * c.z) + 0.5f * std::sin(7.0f * c.x) * std::sin(3.0f * c.z);
    return w.mRadius * (1.0f + 0.1f * bump);
  }
  return w.mRadius;
}

}  // namespace

// Treats the ground as the plane through the point under the wheel's centre, and measures along
// its normal. An upright wheel of radius 0.33 with its centre 0.30 above level ground has its
// lowest point at -0.03, so the depth is 0.03 and the contact point lies at height 0.
bool WheelGroundDepth(const PhysicsWheel& w, const GroundQuery& ground, float* depth, GroundHit* hit,
                      Vec4* contactPoint) {
  Vec4 c = w.Position();
  // On this path depth and contactPoint are not written, so a caller must test the result before
  // reading them.
  if (!ground.QueryGround(c, hit)) return false;
  const Vec4& n = hit->mNormal;
  const Vec4& z = w.mMatrix.r[2];
  // The tyre's lowest point: from the centre, down the ground normal within the wheel's plane.
  Vec4 down = Normalised(-n + z * Dot(z, n));
  if (LengthSq(down) == 0.0f) down = -n;  // wheel lying flat: its edge is as low as its centre
  float radius = EffectiveRadius(w, hit->mSurface);
  Vec4 lowest = c + down * radius;
  float height = Dot(lowest - hit->mPoint, n);
  *depth = -height;
  *contactPoint = lowest - n * height;
  contactPoint->w = 1.0f;
  return true;
}

float TestWheelGround(PhysicsWheel& w, const GroundQuery& ground, const PhysicsSettings& s) {
  // Set before the query, so the wheel counts as resting even when no ground is found.
  w.mGroundState = kContactResting;
  float depth = 0.0f;
  GroundHit hit;
  Vec4 p;
  if (!WheelGroundDepth(w, ground, &depth, &hit, &p)) return 0.0f;
  w.mGroundPoint = p;
  w.mGroundNormal = hit.mNormal;
  w.mSurface = hit.mSurface;
  w.mGroundFriction = TyreFriction(w, s, hit.mSurface);
  // Removes the normal speed in both directions, and does so before the contact velocity is
  // formed, so that only the spin can still add a normal part to it.
  w.mVelocity -= hit.mNormal * Dot(w.mVelocity, hit.mNormal);
  w.mGroundVelocity = w.mVelocity + Cross(w.mAngularVelocity, p - w.Position());
  return depth;
}

float CarBodyClearance(const PhysicsCar& car, const GroundQuery& ground) {
  const PhysicsChassis& ch = car.mChassis;
  const CollisionBoxTree& tree = ch.mBoxTree;
  // Also the result when no enabled part box has ground under a corner, so a caller sees a large
  // clearance rather than a contact.
  float lowest = 9999.0f;
  for (uint32_t k = 1; k < tree.mBoxCount; ++k) {
    const CollisionBoxEntry& e = tree.mpBoxes[k];
    if (!e.mEnabled || !e.mPartFlag) continue;
    // The three low bits of c pick the sign on x, y and z: c = 5 is the corner at +x, -y, +z.
    for (int c = 0; c < 8; ++c) {
      Vec4 local =
          V4(e.mCentre.x + ((c & 1) ? e.mHalf.x : -e.mHalf.x), e.mCentre.y + ((c & 2) ? e.mHalf.y : -e.mHalf.y),
             e.mCentre.z + ((c & 4) ? e.mHalf.z : -e.mHalf.z));
      Vec4 p = TransformPoint(local, ch.mMatrix);
      GroundHit hit;
      if (!ground.QueryGround(p, &hit)) continue;
      lowest = std::min(lowest, Dot(p - hit.mPoint, hit.mNormal));
    }
  }
  return lowest;
}

namespace {

// A wheel already resting is left alone, which keeps its mGroundFoundTime at the start of the
// contact. A depth of exactly zero does not start one.
void StartWheelContact(PhysicsWheel& w, const PhysicsWorld& world) {
  if (w.mGroundState == kContactResting) return;
  float depth;
  GroundHit hit;
  Vec4 p;
  if (!WheelGroundDepth(w, world.Ground(), &depth, &hit, &p) || depth <= 0.0f) return;
  // A tyre reaching the ground starts resting at once: its impact is answered by the wheel's own
  // contact force (the joint-and-contact solve for a wheel on its car).
  TestWheelGround(w, world.Ground(), world.mSettings);
  w.mGroundSeparating = 0;
  w.mGroundFoundTime = world.mWorldTime;
}

}  // namespace

namespace {

// Clearing the flag with the state lets a later Detect start a fresh contact that PostStep does
// not end at once.
void EndWheelContact(PhysicsWheel& w) {
  if (w.mGroundSeparating) {
    w.mGroundState = 0;
    w.mGroundSeparating = 0;
  }
}

}  // namespace

// Returns 1 when a car's body has a new impact; wheels and cuboids do not make the state invalid
// here. With contactsOnly set, objects without a contact are skipped.
int GroundContactPasses::Detect(PhysicsWorld& world, int contactsOnly) {
  int invalid = 0;
  for (uint32_t i = 0; i < world.Count(); ++i) {
    PhysicsObject* o = world.Object(i);
    if (contactsOnly && !o->HasContact()) continue;
    if (PhysicsCar* car = PhysicsObjectAs<PhysicsCar>(o)) {
      for (PhysicsWheel& w : car->mWheels)
        if (w.mAttached) StartWheelContact(w, world);
    } else if (PhysicsWheel* wheel = PhysicsObjectAs<PhysicsWheel>(o)) {
      StartWheelContact(*wheel, world);
    } else if (PhysicsCuboid* box = PhysicsObjectAs<PhysicsCuboid>(o)) {
      // A cuboid resting in state 2 is not tested again here; for the others, a test result of
      // zero or less frees the slot.
      if (box->mGroundSlot.mState != 2 && box->TestGround(world.Ground(), world.mWorldTime) <= 0.0f)
        box->mGroundSlot.mState = 0;
    }
    // A car's body on the ground: a new impact makes the state invalid; a resting one is held.
    if (PhysicsChassis* chassis = CarChassisOf(o))
      if (DetectChassisGround(*chassis, world.Ground())) invalid = 1;
  }
  // EndDetection waits until the loop is over, so that each object has been examined first. The
  // counter rises once per pass, however many cars hit.
  if (invalid) {
    for (uint32_t i = 0; i < world.Count(); ++i) world.Object(i)->EndDetection();
    ++mInvalidCount;
  }
  return invalid;
}

// Only chassis contacts need promoting, since StartWheelContact makes wheels rest immediately.
void GroundContactPasses::PromoteContacts(PhysicsWorld& world) {
  for (uint32_t i = 0; i < world.Count(); ++i)
    if (PhysicsChassis* chassis = CarChassisOf(world.Object(i))) PromoteChassisGround(*chassis, world.mWorldTime);
}

void GroundContactPasses::PositionPass(PhysicsWorld& world) {
  for (uint32_t i = 0; i < world.Count(); ++i) {
    PhysicsObject* o = world.Object(i);
    PhysicsChassis* chassis = CarChassisOf(o);
    // A collision message goes out only for a PhysicsCar whose chassis the position step reports
    // on.
    if (chassis == nullptr || !PositionChassisGround(*chassis, world.mWorldTime)) continue;
    if (PhysicsCar* car = PhysicsObjectAs<PhysicsCar>(o)) {
      const ContactSlot& slot = chassis->mGround;
      SendCarObstacleCollision(false, car->mCarIndex, slot.mPoint, slot.mNormal, slot.mVelocity, world.mWorldTime);
    }
  }
}

void GroundContactPasses::ImpulsePass(PhysicsWorld& world) {
  for (uint32_t i = 0; i < world.Count(); ++i) {
    PhysicsObject* o = world.Object(i);
    PhysicsChassis* chassis = CarChassisOf(o);
    if (chassis == nullptr) continue;
    ChassisGroundImpulse(*chassis);
    if (PhysicsCar* car = PhysicsObjectAs<PhysicsCar>(o)) {
      // Must follow the impulse, which works on the saved velocities bounded here.
      LimitSavedVelocities(*chassis);
      // Wheel impacts are answered by the joint-and-contact solve.
      for (PhysicsWheel& w : car->mWheels)
        if (w.mAttached && w.mGroundState == 1) w.mGroundState = 0;
    }
  }
}

// Visits wheels whether or not they are attached, so a wheel that came off during a contact has
// its separating flag handled too.
void GroundContactPasses::PostStep(PhysicsWorld& world) {
  for (uint32_t i = 0; i < world.Count(); ++i) {
    PhysicsObject* o = world.Object(i);
    if (PhysicsCar* car = PhysicsObjectAs<PhysicsCar>(o)) {
      for (PhysicsWheel& w : car->mWheels) EndWheelContact(w);
    } else if (PhysicsWheel* wheel = PhysicsObjectAs<PhysicsWheel>(o)) {
      EndWheelContact(*wheel);
    } else if (PhysicsCuboid* box = PhysicsObjectAs<PhysicsCuboid>(o)) {
      EndSeparatedSlot(box->mGroundSlot);
    }
    if (PhysicsChassis* chassis = CarChassisOf(o)) EndSeparatedSlot(chassis->mGround);
  }
}

void GroundContactPasses::ChassisContactForces(PhysicsCar& car, float) { ChassisGroundRestingResponse(car); }

void GroundContactPasses::ChassisRestingTests(PhysicsCar& car) {
  // Without a world there is no ground to ask, so the test is skipped.
  if (car.mpWorld) RestingChassisGroundTest(car.mChassis, car.mpWorld->Ground());
}

void GroundContactPasses::AICarRestingTests(PhysicsAICar& car) {
  if (car.mpWorld) RestingChassisGroundTest(car.mChassis, car.mpWorld->Ground());
}

// Scales a vector that is too long and keeps its direction: 300 m/s is multiplied by 250 / 300.
// The current velocities are overwritten even when nothing was too fast.
void LimitSavedVelocities(PhysicsRigidBody& b) {
  auto limit = [](Vec4& v, float max) {
    const float l = Length(v);
    if (l > max) v = v * (max / l);
  };
  limit(b.mSavedVelocity, kCarMaxSpeed);
  limit(b.mSavedAngularVelocity, kCarMaxAngularSpeed);
  b.mVelocity = b.mSavedVelocity;
  b.mAngularVelocity = b.mSavedAngularVelocity;
}
