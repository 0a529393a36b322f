// The physics world: the one container of every simulated body.
//
// Player cars, AI cars, loose wheels and debris register here; the physics manager steps the world
// three times per game tick. A sub-step integrates every body with one explicit Euler step over
// flat state arrays, asks the collision passes whether the new state is valid and, when it is not,
// rolls the offending bodies back to the state saved at the start of the sub-step, runs the three
// response passes and integrates again, at most six retries. After that the bodies still in contact
// are dropped from the world and the race goes on with the others.
//
// The world also carries what the car steps read of the race: the ground query and the settings
// values (damage, driving model, tyre wear, fuel depletion, circuit wetness, the track grip block).
// The physics manager fills PhysicsSettings from the settings store before Init and every tick; the
// steps read only this copy, so they run the same in tests without a settings store.
#pragma once

#include <cstdint>

#include "physics/ground_query.h"
#include "physics/rigid_body.h"

class PhysicsWorld;
class PhysicsCar;
class PhysicsAICar;

// The collision manager's side of a sub-step. The collision layer implements it over the circuit's
// ground grid and barriers; GroundContactPasses (ground_contacts.h) is the wheels-on-the-ground form
// the world uses until one is installed.
class CollisionPasses {
 public:
  virtual ~CollisionPasses() = default;
  // Non-zero when a contact was found that makes the new state invalid. With contactsOnly set,
  // only bodies whose HasContact is non-zero are examined.
  virtual int Detect(PhysicsWorld& world, int contactsOnly) = 0;
  virtual void PromoteContacts(PhysicsWorld& world) = 0;
  virtual void PositionPass(PhysicsWorld& world) = 0;
  virtual void ImpulsePass(PhysicsWorld& world) = 0;
  virtual void PostStep(PhysicsWorld& world) = 0;

  // The chassis's share inside a player car's sub-step: its resting ground, barrier and
  // car-against-car forces (pre-step, before the head's attachment), and its resting re-tests
  // (hand-back, before the wheels are put back on their joints). The ground passes have none.
  virtual void ChassisContactForces(PhysicsCar& car, float dt) {}
  virtual void ChassisRestingTests(PhysicsCar& car) {}
  // The AI car's resting tests in its hand-back, before its wheels are put on the ground.
  virtual void AICarRestingTests(PhysicsAICar& car) {}
};

// The race settings and shared blocks the physics steps read (copies of settings-store keys).
struct PhysicsSettings {
  uint8_t mDamage = 0;           // `Damage`
  int32_t mDrivingModel = 0;     // `DrivingModel`
  uint8_t mTyreWear = 0;         // `TyreWear`
  uint8_t mFuelDepletion = 0;    // `FuelDepletion`
  float mCircuitWetness = 0.0f;  // `CircuitWetness`, 0 dry .. 1 wet
  int32_t mGameplayMode = 0;     // current gameplay mode (the tyre friction rows)
  int32_t mSessionKind = 0;      // the SessionType word (a challenge fixes the wear factor)
  // The seven words copied from TRACK_GRIP_UPDATED: word 2 (f32) a grip level, word 6 (u32) non-zero
  // to multiply rather than cap.
  float mTrackGripLevel = 0.0f;
  uint32_t mTrackGripMultiply = 0;
};

constexpr uint32_t kPhysicsWorldMaxObjects = 100;
constexpr int kPhysicsWorldMaxRetries = 6;
// The integration blocks: the state at the start, the derivative 0x2000 bytes further.
constexpr uint32_t kScratchStateOffset = 0;
constexpr uint32_t kScratchDerivativeOffset = 0x2000;
constexpr uint32_t kScratchBytes = 0x4000;

class PhysicsWorld {
 public:
  // Built on the first call in static storage and destroyed at program exit.
  static PhysicsWorld* GetInstance();

  // Worlds of their own for tests and benchmarks; the game uses GetInstance.
  PhysicsWorld();
  virtual ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // Clears the list, the ground and edge grids, sets the damage switch from mSettings.mDamage,
  // zeroes the reference point, then Reset.
  void Init();
  // Empties the object list (in-world flags cleared); the largest state size stays.
  void Reset();
  // As Reset (there are no spare state buffers to free).
  void Clear();
  // Appends the body; a 101st is refused with "PHYSWORLD: Object not created - maximum number of
  // objects reached" and nothing changes.
  void AddObject(PhysicsObject* object);
  // Removes the body, keeping the order of the others; an unregistered body changes nothing.
  void RemoveObject(PhysicsObject* object);
  // One sub-step (integration, validation with rollback, post-sub-step, post-step, time).
  void Step(uint8_t subStepIndex, float dt);

  // The collision passes the sub-step calls (null restores the built-in ground passes).
  void SetCollisionPasses(CollisionPasses* passes);
  CollisionPasses* GetCollisionPasses() const { return mpCollision; }
  // The ground (null: the flat plane y = 0).
  void SetGround(const GroundQuery* ground) { mpGround = ground; }
  const GroundQuery& Ground() const;

  uint32_t Count() const { return mObjectCount; }
  PhysicsObject* Object(uint32_t i) const { return i < mObjectCount ? mpObjects[i] : nullptr; }

  uint32_t mDamageSwitch = 0;  // the collision manager's first word: 1 when `Damage` is non-zero
  PhysicsObject* mpObjects[kPhysicsWorldMaxObjects];
  uint32_t mObjectCount = 0;
  float mWorldTime = 0.0f;
  float mStepDt = 0.0f;  // the time step of the sub-step running (the last one between sub-steps)
  uint32_t mLargestStateSize = 0;
  const void* mpEdgeGrid = nullptr;
  Vec4 mReferencePoint;
  PhysicsSettings mSettings;

 private:
  void IntegrationPass(uint8_t subStepIndex, float dt);

  CollisionPasses* mpCollision;
  const GroundQuery* mpGround = nullptr;
  CollisionPasses* mpDefaultPasses;
  alignas(16) float mScratch[kScratchBytes / 4];
};

// The settings a body reads when it is in no world.
const PhysicsSettings& DefaultPhysicsSettings();
// The settings of the world a body is registered in (or the defaults).
inline const PhysicsSettings& SettingsOf(const PhysicsObject& o);
// The ground of the body's world (or the flat plane y = 0).
const GroundQuery& GroundOf(const PhysicsObject& o);

inline const PhysicsSettings& SettingsOf(const PhysicsObject& o) {
  return o.mpWorld ? o.mpWorld->mSettings : DefaultPhysicsSettings();
}
