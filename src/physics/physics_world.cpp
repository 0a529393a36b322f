/*
 * Advances the registered bodies one sub-step at a time and keeps the list they are registered in.
 * Step drives the work: IntegrationPass takes each body's state and derivative through the shared
 * mScratch block, then Detect decides whether the result stands or a rollback and another pass
 * follow. mSaved links the passes: it is 0 when a sub-step begins and 1 through its retries. The
 * list holds plain pointers that the world does not own. Init empties it, so bodies are added
 * after Init.
 */
#include "physics/physics_world.h"

#include <cstring>

#include "core/debug_output.h"
#include "physics/car_body.h"
#include "physics/ground_contacts.h"

namespace {
const FlatGroundQuery kDefaultGround(0.0f, 0);
}

const PhysicsSettings& DefaultPhysicsSettings() {
  static const PhysicsSettings settings;
  return settings;
}

const GroundQuery& GroundOf(const PhysicsObject& o) { return o.mpWorld ? o.mpWorld->Ground() : kDefaultGround; }

PhysicsObject::~PhysicsObject() {
  // mpWorld stays set after a removal, so mInWorld is what marks a listed body. Without this call
  // the list would keep a pointer to a destroyed object.
  if (mInWorld && mpWorld) mpWorld->RemoveObject(this);
}

PhysicsWorld* PhysicsWorld::GetInstance() {
  static PhysicsWorld world;
  return &world;
}

PhysicsWorld::PhysicsWorld() {
  mpDefaultPasses = new GroundContactPasses();
  mpCollision = mpDefaultPasses;
  for (auto& p : mpObjects) p = nullptr;
  std::memset(mScratch, 0, sizeof(mScratch));
}

PhysicsWorld::~PhysicsWorld() {
  Reset();
  delete mpDefaultPasses;
}

// The fallback keeps mpCollision non-null, so Step calls it without a test. Installed passes stay
// the caller's; the destructor deletes only mpDefaultPasses.
void PhysicsWorld::SetCollisionPasses(CollisionPasses* passes) { mpCollision = passes ? passes : mpDefaultPasses; }

const GroundQuery& PhysicsWorld::Ground() const { return mpGround ? *mpGround : kDefaultGround; }

void PhysicsWorld::Init() {
  // The bodies still listed are told they left, as Reset does, before the slots are cleared.
  for (uint32_t i = 0; i < mObjectCount; ++i)
    if (mpObjects[i]) mpObjects[i]->mInWorld = 0;
  for (auto& p : mpObjects) p = nullptr;
  mObjectCount = 0;
  mpGround = nullptr;
  mpEdgeGrid = nullptr;
  mDamageSwitch = mSettings.mDamage != 0 ? 1 : 0;
  mReferencePoint = Vec4{};
  Reset();
}

void PhysicsWorld::Reset() {
  for (uint32_t i = 0; i < mObjectCount; ++i) {
    if (mpObjects[i]) mpObjects[i]->mInWorld = 0;
    mpObjects[i] = nullptr;
  }
  mObjectCount = 0;
}

void PhysicsWorld::Clear() { Reset(); }

void PhysicsWorld::AddObject(PhysicsObject* object) {
  if (!object) return;
  if (mObjectCount >= kPhysicsWorldMaxObjects) {
    DebugPrintf("PHYSWORLD: Object not created - maximum number of objects reached");
    return;
  }
  mpObjects[mObjectCount++] = object;
  object->mInWorld = 1;
  object->mpWorld = this;
  uint32_t size = object->GetStateSize();
  // The console keeps eight spare state buffers of this size that nothing reads; only the size is
  // kept here.
  if (size > mLargestStateSize) mLargestStateSize = size;
}

void PhysicsWorld::RemoveObject(PhysicsObject* object) {
  for (uint32_t i = 0; i < mObjectCount; ++i) {
    if (mpObjects[i] != object) continue;
    object->mInWorld = 0;
    for (uint32_t j = i + 1; j < mObjectCount; ++j) mpObjects[j - 1] = mpObjects[j];
    mpObjects[--mObjectCount] = nullptr;
    return;
  }
}

void PhysicsWorld::IntegrationPass(uint8_t subStepIndex, float dt) {
  const Vec4 gravity = V4(0.0f, kGravityY, 0.0f, 0.0f);
  float* state = mScratch + kScratchStateOffset / 4;
  float* derivative = mScratch + kScratchDerivativeOffset / 4;
  for (uint32_t i = 0; i < mObjectCount; ++i) {
    PhysicsObject* o = mpObjects[i];
    // Done in the first pass of a sub-step only. On a retry mSaved is still 1, so the saved state
    // remains the one to roll back to.
    if (!o->mSaved) {
      o->PreStep(subStepIndex, gravity, dt);
      o->SaveState();
      o->mSaved = 1;
    }
    o->StateToScratch(state);
    o->DerivativeToScratch(derivative);
    uint32_t n = o->GetStateSize();
    // Whole 64-byte blocks, as the vector unit combines them; the words past n are ignored by the
    // body. A body larger than the block area is integrated only as far as the area goes.
    uint32_t words = ((n + 15) / 16) * 16;
    // A state of 18 words is rounded up to 32. The cap is 0x2000 / 4 = 2048 words, past which the
    // state would run into the derivative.
    if (words > kScratchDerivativeOffset / 4) words = kScratchDerivativeOffset / 4;
    for (uint32_t k = 0; k < words; ++k) state[k] = state[k] + derivative[k] * dt;
    o->StateFromScratch(state);
  }
}

void PhysicsWorld::Step(uint8_t subStepIndex, float dt) {
  mStepDt = dt;
  IntegrationPass(subStepIndex, dt);
  int retries = 0;
  // Six retries mean at most seven integrations; the seventh failed Detect gives up.
  while (mpCollision->Detect(*this, 0)) {
    if (retries >= kPhysicsWorldMaxRetries) {
      DebugPrintf("PHYSICS ERROR: Cannot find valid world state\n");
      // There is no increment after a removal, because RemoveObject moves the next body into slot
      // i. mSaved is cleared here since the closing loop no longer reaches the body.
      for (uint32_t i = 0; i < mObjectCount;) {
        PhysicsObject* o = mpObjects[i];
        if (o->HasContact()) {
          o->mSaved = 0;
          RemoveObject(o);
          o->mDropped = 1;
        } else {
          ++i;
        }
      }
      break;
    }
    ++retries;
    for (uint32_t i = 0; i < mObjectCount; ++i) {
      if (mpObjects[i]->HasContact()) mpObjects[i]->RestoreState();
    }
    mpCollision->PromoteContacts(*this);
    mpCollision->PositionPass(*this);
    mpCollision->ImpulsePass(*this);
    IntegrationPass(subStepIndex, dt);
  }
  for (uint32_t i = 0; i < mObjectCount; ++i) {
    PhysicsObject* o = mpObjects[i];
    o->mSaved = 0;
    if (auto* car = PhysicsObjectAs<PhysicsCar>(o)) car->PostSubStep(dt);
  }
  mpCollision->PostStep(*this);
  mWorldTime += dt;
}
