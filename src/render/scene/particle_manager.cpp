/*
 * Turns the state of the cars into particle emitters, and the emitters into PARTICLE_X messages.
 * The message handlers only store what they receive or raise a flag; the work is done in
 * ParticleManager::Update, which goes through the cars, starts, refreshes or stops their emitters
 * by wheel surface, collision and failure, and then runs the generator, so that emission uses the
 * values just set. The link between the two halves is mSlots, which holds an emitter number of the
 * shared pool for a car, particle type and wheel. Init has to run before the first Update: it
 * chains the handlers, opens the generator and marks the slots empty.
 */
#include "render/scene/particle_manager.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "bridge/bridge_main.h"
#include "bridge/car_update_data.h"
#include "core/car_failure.h"
#include "core/car_messages.h"
#include "core/data_log.h"
#include "core/display_messages.h"
#include "core/kernel.h"
#include "core/messages.h"
#include "core/session_messages.h"
#include "core/settings.h"
#include "platform/ee/clock.h"
#include "render/scene/car_render.h"

ParticleQueries gParticleQueries;
u32 gParticleGrassColour = 0x2A6A2Au;
u32 gParticleGravelColour = 0x5A7A8Au;
// One flag per car, set to 1 by UpdateBackfire on a gear change that fires. UpdateCar clears it on
// entry, before any of its early returns, so a 1 lasts until the car's next update.
s32 gParticleBackfire[kCarCount] = {};

namespace {

// Half of 9.81, negative: the factor of t squared in a fall, not the acceleration itself. Emit's
// landing time relies on this form.
constexpr f32 kGravityTerm = -4.905f;
constexpr f32 kInverseGravity = 0.101937f;
constexpr f32 kSprayLifeFactor = 0.00407747f;
constexpr u32 kSmokeColour = 0xB0A8A8u;
constexpr u32 kEngineSmokeColour = 0x381E1Eu, kFollowSmokeColour = 0x202020u, kDustColour = 0x6A7373u;
constexpr f32 kSmokeThreshold = 7.0f, kSmokeThresholdAbs = 18.0f;
constexpr f32 kSpeedRatioDivisor = 90.0f;
constexpr f32 kBoostSpeed = 2.0f, kGrassSpeed = 10.0f, kBoostLift = 30.0f;
constexpr f32 kFailureOffsetZ = -1.2f;
constexpr s32 kBackfireBudgetFull = 100, kBackfireWindowBudget = 91, kBackfireSecondLimit = 3;
constexpr f32 kBackfireWindow = 3.0f;
constexpr s32 kSurfaceTarmac = 0, kSurfaceGrass = 2;

// Tuning blocks of the particle types whose size and spin grow with their speed.
struct TypeBlock {
  // Here fade is a fraction of life, not a time: kDustBlock with life 2.0 and fade 0.3 gives an
  // mFade 0.6 s after birth. The PerSpeed values are multiplied by the particle's own speed at
  // birth, and the Max values cap the sums.
  f32 life, fade, vertical, spinBase, spinRandom, spinPerSpeed, spinMax, sizeAPerSpeed, sizeAMax, sizeBPerSpeed,
      sizeBMax;
};
constexpr TypeBlock kGrassBlock = {1.0f, 0.2f, -4.905f, 0.1f, 0.1f, 0.01f, 1.0f, 0.05f, 5.0f, 0.3f, 0.5f};
constexpr TypeBlock kDustBlock = {2.0f, 0.3f, -4.905f, 0.1f, 0.1f, 0.01f, 2.0f, 0.1f, 5.0f, 0.5f, 5.0f};
constexpr TypeBlock kPistonBlock = {1.0f, 0.1f, -0.8f, 0.1f, 0.1f, 0.01f, 1.0f, 0.05f, 5.0f, 0.3f, 1.5f};
constexpr TypeBlock kFollowBlock = {1.0f, 0.3f, -0.8f, 0.1f, 0.1f, 0.01f, 1.0f, 0.05f, 5.0f, 0.3f, 0.75f};
constexpr TypeBlock kEngineBlock = {1.0f, 0.1f, -1.0f, 0.1f, 0.1f, 0.01f, 1.0f, 0.05f, 5.0f, 0.3f, 0.75f};

// Null means that the type has no block; Emit then drops the particle without sending or counting
// it.
const TypeBlock* BlockOf(s32 type) {
  switch (type) {
    case kParticleGrass:
      return &kGrassBlock;
    case kParticleDust:
      return &kDustBlock;
    case kParticlePistonSmoke:
      return &kPistonBlock;
    case kParticleFollowSmoke:
      return &kFollowBlock;
    case kParticleEngineSmoke:
      return &kEngineBlock;
    default:
      return nullptr;
  }
}

f32 Length3(const f32 v[4]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
void Copy4(const f32* s, f32* d) { std::memcpy(d, s, 16); }
void Set4(f32* d, f32 x, f32 y, f32 z) {
  d[0] = x;
  d[1] = y;
  d[2] = z;
  d[3] = 0.0f;
}

ParticleEmitter WorldEmitter(s32 type) {
  ParticleEmitter e;
  e.mType = type;
  return e;
}

// Accepts 3 and 5 to 8, not 4. GravelColours depends on this set, since it indexes its four
// colours with surface - 5.
bool GravelSurface(s32 surface) { return surface == 3 || (surface >= 5 && surface <= 8); }

// The stones' and the dust's colours of a gravel-type surface.
void GravelColours(s32 surface, u32* stones, u32* dust) {
  // Indexed by surface - 5, so surface 7 takes the third entry for both stones and dust. The
  // caller must have checked GravelSurface first, as other values would read outside the table.
  static const u32 kSurfaceColours[4] = {0x1C1E2Fu, 0x231C16u, 0x1B231Bu, 0x182628u};
  if (surface == 3) {
    *stones = gParticleGravelColour;
    *dust = kDustColour;
    return;
  }
  *stones = *dust = kSurfaceColours[surface - 5];
}

}  // namespace

// Rotates v by a unit quaternion without building a matrix: t = 2(q x v), then out = v + w t + q x
// t. A quarter turn about y, q = (0, 0.7071, 0, 0.7071), takes (0, 0, -1.2) to (-1.2, 0, 0). A
// quaternion that is not of unit length would not give a pure rotation.
void ParticleQuatRotate(const f32 q[4], const f32 v[3], f32 out[3]) {
  const f32 x = q[0], y = q[1], z = q[2], w = q[3];
  const f32 tx = 2 * (y * v[2] - z * v[1]), ty = 2 * (z * v[0] - x * v[2]), tz = 2 * (x * v[1] - y * v[0]);
  out[0] = v[0] + w * tx + (y * tz - z * ty);
  out[1] = v[1] + w * ty + (z * tx - x * tz);
  out[2] = v[2] + w * tz + (x * ty - y * tx);
}

// ---------------------------------------------------------------------------------------------
// ParticleGenerator

void ParticleRaceTimeHandler::Handle(void* record) {
  // The time is only latched here. ParticleGenerator::Update uses it once and clears mReceived, so
  // an update without a new record falls back to the kernel clock.
  if (!record) return;
  const RaceTimeRecord r = ReadRecord<RaceTimeRecord>(record);
  mTime = r.mTime;
  mRate = r.mRate;
  mReceived = 1;
}

// The pool is not touched from inside the message; the next ParticleGenerator::Update resets it
// before it emits anything.
void ParticleGeneratorChallengeHandler::Handle(void*) { mpOwner->mResetRequest = 1; }

// The generator is a function-local static, so every call returns the same object and no caller
// may delete it. Open and Close only attach and detach its handlers.
ParticleGenerator* ParticleGenerator::Create() {
  static ParticleGenerator generator;
  return &generator;
}

void ParticleGenerator::Open() {
  gpMessageChains->ChainHandler(RACE_TIME_UPDATED, &mRaceTime);
  gpMessageChains->ChainHandler(PLAYER_CHALLENGE_CONTROL_BEGIN, &mChallenge);
  mSeed = ee::GetCpuCycleCount() ^ 0x12345678u;
  mSent = 0;
}

void ParticleGenerator::Close() {
  gpMessageChains->UnchainHandler(RACE_TIME_UPDATED, &mRaceTime);
  gpMessageChains->UnchainHandler(PLAYER_CHALLENGE_CONTROL_BEGIN, &mChallenge);
}

// Clearing the two flags is enough to empty the pool, because StartEmitter overwrites the whole
// descriptor and zeroes mAccumulated. mCapacity must equal the pool size for the search in
// StartEmitter to end.
void ParticleGenerator::Reset() {
  mCapacity = kParticleEmitterCount;
  mLive = 0;
  mNext = 0;
  for (ParticleEmitter& e : mEmitters) e.mActive = e.mAlive = 0;
}

f32 ParticleGenerator::Unit() {
  // Linear congruential step that relies on u32 wrap-around. The upper 16 bits are divided by
  // 65535, so the result runs from 0 to 1 with both ends included, and Random from -1 to 1.
  mSeed = mSeed * 69069u + 41u;
  return static_cast<f32>(mSeed >> 16) / 65535.0f;
}

f32 ParticleGenerator::Random() { return Unit() * 2.0f - 1.0f; }

// Puts the descriptor in slot mNext and returns that number. When the pool is full the slot still
// holds a live emitter, which is replaced without warning; this is why Run and Stop compare the
// type before they touch a remembered slot.
s32 ParticleGenerator::StartEmitter(const ParticleEmitter& descriptor, bool startInactive) {
  const s32 slot = mNext;
  ParticleEmitter& e = mEmitters[slot];
  // Replacing a live emitter leaves the number of live ones unchanged, so mLive grows only for a
  // free slot.
  if (!e.mAlive) ++mLive;
  e = descriptor;
  e.mAlive = 1;
  e.mActive = startInactive ? 0 : 1;
  e.mAccumulated = 0.0f;
  // With mLive below capacity at least one slot is free, so the search ends. In a full pool it
  // would loop for ever; there mNext just moves on by one, and further starts replace the slots in
  // turn.
  if (mLive < mCapacity) {
    do {
      mNext = (mNext + 1) % kParticleEmitterCount;
    } while (mEmitters[mNext].mAlive);
  } else {
    mNext = (mNext + 1) % kParticleEmitterCount;
  }
  return slot;
}

// Numbers outside the pool are ignored, and stopping a dead emitter does not lower mLive a second
// time. Particles already sent carry their own mDeath and are not affected.
void ParticleGenerator::StopEmitter(s32 slot) {
  if (slot < 0 || slot >= kParticleEmitterCount) return;
  ParticleEmitter& e = mEmitters[slot];
  if (e.mAlive) --mLive;
  e.mAlive = 0;
  e.mActive = 0;
}

void ParticleGenerator::Update() {
  if (mResetRequest) {
    Reset();
    mResetRequest = 0;
  }
  f32 time, step;
  if (mRaceTime.mReceived) {
    time = mRaceTime.mTime;
    // The rate is in updates per second, so its inverse is the length of one update. A rate of
    // zero gives a step of 0, and with it no emission, instead of a division by zero.
    step = mRaceTime.mRate > 0.0f ? 1.0f / mRaceTime.mRate : 0.0f;
    mRaceTime.mReceived = 0;
  } else {
    time = Kernel::GetTime(kKernelTaskGame);
    const f32 rate = Kernel::GetRate(kKernelTaskGame);
    step = rate > 0.0f ? 1.0f / rate : 0.0f;
  }
  for (s32 n = 0; n < kParticleEmitterCount; ++n) {
    // mBackwards flips after each update, so the emitters send their particles in ascending and
    // descending slot order by turns.
    ParticleEmitter& e = mEmitters[mBackwards ? kParticleEmitterCount - 1 - n : n];
    if (!e.mActive) continue;
    f32 count = e.mRate * step;
    // Written as a negated test so that a NaN count also becomes 0, not only a negative one.
    if (!(count > 0.0f)) count = 0.0f;
    if (count > kParticleMaxPerUpdate) count = kParticleMaxPerUpdate;
    // Emits the whole particles crossed by the running total, so fractions carry over. At 0.6
    // particles per update the total goes 0.6, 1.2, 1.8, 2.4 and the updates emit 0, 1, 0, 1. What
    // the cap above cuts off is lost, since only the capped count is added.
    const s32 emit = static_cast<s32>(e.mAccumulated + count) - static_cast<s32>(e.mAccumulated);
    e.mAccumulated += count;
    for (s32 i = 0; i < emit; ++i) Emit(e, time, step);
  }
  mBackwards ^= 1;
}

// Builds one particle from the emitter: random spread first, then the optional frame, then a birth
// time within the step, then the fields of its type. Birth, fade and death are absolute times on
// the clock that Update chose.
void ParticleGenerator::Emit(ParticleEmitter& e, f32 time, f32 step) {
  const s32 type = e.mType;
  if (type < 0 || type >= kParticleTypeCount) return;
  // Emitters of these types may occupy a slot, but nothing is sent for them.
  if (type == 4 || type == 5 || type == 7 || type == 9 || (type >= 12 && type <= 14)) return;
  ParticleXRecord p;
  std::memset(&p, 0, sizeof p);
  p.mType = static_cast<u16>(type);
  // Follow smoke passes on the emitter's mSubIndex, which UpdateCar sets to the car number. The
  // other types get a number from 0 to 3 out of the current seed, without advancing it.
  p.mVariant = static_cast<u16>(type == kParticleFollowSmoke ? e.mSubIndex : (mSeed >> 8) & 3u);
  f32 position[3], velocity[3];
  // The position is spread in x and z only, so particles start at the emitter's own height; the
  // velocity is spread on all three axes.
  const f32 offset[3] = {Random() * e.mPositionSpread, 0.0f, Random() * e.mPositionSpread};
  for (int k = 0; k < 3; ++k) {
    position[k] = e.mPosition[k] + offset[k];
    velocity[k] = e.mVelocity[k] + Random() * e.mVelocitySpread;
  }
  // The spread has already been added, so it turns with the frame. Vectors are rows: the
  // translation in row 3 is added to the position but not to the velocity. Each keep flag leaves
  // its vector as it was before the transform.
  if (e.mpFrame) {
    const f32(*m)[4] = e.mpFrame;
    f32 p2[3], v2[3];
    for (int k = 0; k < 3; ++k) {
      p2[k] = position[0] * m[0][k] + position[1] * m[1][k] + position[2] * m[2][k] + m[3][k];
      v2[k] = velocity[0] * m[0][k] + velocity[1] * m[1][k] + velocity[2] * m[2][k];
    }
    if (!e.mKeepPosition) std::memcpy(position, p2, sizeof position);
    if (!e.mKeepVelocity) std::memcpy(velocity, v2, sizeof velocity);
  }
  // Random() + 1 lies between 0 and 2, so the offset lies between 0 and one step. Particles of one
  // update thus get different birth times instead of appearing in a single burst.
  const f32 birthOffset = (Random() + 1.0f) * step * 0.5f;
  const f32 birth = time + birthOffset;
  p.mBirth = birth;
  if (type != kParticleTurf) p.mColour = e.mColour;
  p.mX = position[0];
  p.mY = position[1];
  p.mZ = position[2];
  p.mVx = velocity[0];
  p.mVy = velocity[1];
  p.mVz = velocity[2];
  p.mAccel = kGravityTerm;
  // Time until a particle thrown up at this speed is back at its starting height: 2v / 9.81, the
  // root of v t - 4.905 t squared. An upward speed of 5 gives about 1.02 s.
  const f32 landing = 2.0f * velocity[1] * kInverseGravity;
  switch (type) {
    case kParticleTurf:
      p.mDeath = birth + 3.0f;
      p.mSpin = Random() * 4.0f;
      break;
    case kParticleGravel:
      p.mDeath = time + landing + birthOffset;
      p.mSpin = Random() * 4.0f;
      break;
    case kParticleSpray: {
      // The divisor falls back to 1 when mShape is not positive, which keeps the life finite. With
      // x and z speeds of 30 and 10 and a shape of 0.7 the life is 2 * 40 * 0.00407747 / 0.7,
      // about 0.47 s.
      const f32 shape = e.mShape > 0.0f ? e.mShape : 1.0f;
      const f32 life = 2.0f * (std::fabs(velocity[0]) + std::fabs(velocity[2])) * kSprayLifeFactor / shape;
      p.mDeath = birth + life;
      p.mAccel = kGravityTerm * e.mShape;
      p.mSpin = Random() * 4.0f;
      p.mSprite.mFade = birth + 0.1f * life;
      p.mSprite.mSizeA = e.mSizeA;
      p.mSprite.mSizeB = e.mSizeB;
      // UpdateWheel stores the car's velocity in mDrift, so the start point moves on to where the
      // car will be at the particle's birth. Without this the spray of one update would start
      // bunched around a single point.
      p.mX += e.mDrift[0] * birthOffset;
      p.mY += e.mDrift[1] * birthOffset;
      p.mZ += e.mDrift[2] * birthOffset;
      break;
    }
    case kParticleTyreSmoke: {
      const f32 life = 0.5f + e.mLifetimeExtra;
      p.mDeath = birth + life;
      p.mAccel = -1.0f * e.mShape;
      p.mSpin = Random() * 2.0f;
      p.mSprite.mFade = birth + 0.4f * life;
      p.mSprite.mSizeA = e.mSizeA;
      p.mSprite.mSizeB = e.mSizeB;
      break;
    }
    case kParticlePieces:
      p.mDeath = time + landing + birthOffset;
      for (f32& r : p.mPieces.mRates) r = Random() * 16.0f;
      p.mPieces.mColour = e.mColour;
      break;
    case kParticleDebris: {
      const f32 landed = time + landing + birthOffset;
      // Debris lives for at least 4 s. The landing time is the longer one only above an upward
      // speed of about 19.6.
      p.mDeath = landed > birth + 4.0f ? landed : birth + 4.0f;
      f32 axis[3] = {Random(), Random(), Random()};
      f32 length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
      // Three random numbers near zero have no usable direction, so the axis becomes y instead of
      // being divided by almost nothing.
      if (length < 1e-6f) {
        axis[1] = 1.0f;
        length = 1.0f;
      }
      for (int k = 0; k < 3; ++k) p.mDebris.mAxis[k] = axis[k] / length;
      p.mDebris.mRate = Unit() * 8.0f;
      p.mDebris.mCar = e.mSubIndex;
      break;
    }
    default: {
      const TypeBlock* b = BlockOf(type);
      if (!b) return;
      // Size and spin grow with the particle's speed, spread included. Dust at speed 20 with
      // emitter sizes 0.1 and 1.0 gets 0.1 + 2.0 = 2.1 for the first, and 1.0 + 10.0 = 11.0,
      // capped to 5.0, for the second.
      const f32 speed = std::sqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1] + velocity[2] * velocity[2]);
      p.mDeath = birth + b->life;
      p.mAccel = b->vertical;
      f32 spin = b->spinBase + Unit() * b->spinRandom + speed * b->spinPerSpeed;
      if (spin > b->spinMax) spin = b->spinMax;
      p.mSpin = (e.mFlags & kParticleKeepSpinSign) ? spin : -spin;
      p.mSprite.mFade = birth + b->fade * b->life;
      f32 a = e.mSizeA + speed * b->sizeAPerSpeed, bb = e.mSizeB + speed * b->sizeBPerSpeed;
      if (a > b->sizeAMax) a = b->sizeAMax;
      if (bb > b->sizeBMax) bb = b->sizeBMax;
      if (type == kParticleGrass || type == kParticleDust) {
        if (a < 0.0f) a = 0.0f;
        if (bb < 0.0f) bb = 0.0f;
      }
      p.mSprite.mSizeA = a;
      p.mSprite.mSizeB = bb;
      break;
    }
  }
  ++mSent;
  // The record is on the stack, so a receiver must copy what it needs before the chain returns.
  gpMessageChains->ExecuteChain(PARTICLE_X, &p);
}

// ---------------------------------------------------------------------------------------------
// Handlers

void ParticleCarHandler::Handle(void* record) {
  if (!record) return;
  const CarUpdateData& r = *static_cast<const CarUpdateData*>(record);
  // The unsigned comparison rejects negative car numbers as well as those past the end.
  if (static_cast<u32>(r.mCarIndex) >= static_cast<u32>(kCarCount)) return;
  ParticleCarState& c = mpOwner->mCars[r.mCarIndex];
  Copy4(r.mPosition, c.mPosition);
  Copy4(r.mOrientation, c.mOrientation);
  Copy4(r.mVelocity, c.mVelocity);
  for (s32 w = 0; w < kWheelsPerCar; ++w) {
    const CarWheelState& s = r.mWheelsA[w];
    ParticleCarWheel& o = c.mWheels[w];
    Copy4(s.mPosition, o.mPosition);
    Copy4(s.mOrientation, o.mOrientation);
    Copy4(s.mVectorA, o.mSlip);
    Copy4(s.mVectorB, o.mContact);
    o.mScalar1 = s.mScalar1;
    o.mScalar0 = s.mScalar0;
    o.mSurface = s.mWord0;
    o.mMarkSurface = s.mWord1;
    o.mOnGround = s.mWord2;
  }
  c.mGear = r.mGear;
  // Permits one pass of UpdateCar, which clears it again. If several records arrive between two
  // updates, the last one counts.
  c.mFresh = 1;
}

void ParticleCollisionHandler::Handle(void* record) {
  if (!record) return;
  const PhysicsCollisionRecord& r = *static_cast<const PhysicsCollisionRecord*>(record);
  const u32 first = static_cast<u32>(r.mIndex[0]), second = static_cast<u32>(r.mIndex[1]);
  // An index is taken as a car number only when its kind is 0 and its flag is set. Contact point
  // and speed are stored for the second body; a first body that is a car only has mPieces raised,
  // and only against kind 7.
  if (r.mKind[0] == 0 && r.mFlag[0] && first < static_cast<u32>(kCarCount) && r.mKind[1] == 7)
    mpOwner->mCollisions[first].mPieces = 1;
  if (r.mKind[1] == 0 && r.mFlag[1] && second < static_cast<u32>(kCarCount)) {
    ParticleManager::Collision& c = mpOwner->mCollisions[second];
    c.mHit = 1;
    Copy4(r.mContact, c.mContact);
    c.mSpeed = Length3(r.mRelativeVelocity);
    if (r.mKind[0] == 7) c.mPieces = 1;
  }
}

void ParticleFailureHandler::Handle(void* record) {
  if (!record) return;
  const CarFailureRecord r = ReadCarFailure(record);
  if (r.mRepaired != 0 || static_cast<u32>(r.mCar) >= static_cast<u32>(kCarCount)) return;
  f32 now = 0.0f;
  BridgeRaceTimeRecord* time = nullptr;
  // Takes the time from the same source as ParticleManager::Update, because UpdateCar subtracts
  // the two. Without a race time both use 0.
  if (gpBridgeMain && gpBridgeMain->mpRaceTime && gpBridgeMain->mpRaceTime->GetRaceTime(&time) && time)
    now = time->mTime;
  s32 slot;
  switch (r.mKind) {
    // The slot order 0, 5, 1 must match kKinds in UpdateCar: engine smoke, follow smoke, piston
    // smoke. Other failure kinds make no smoke.
    case 0:
      slot = 0;
      break;
    case 5:
      slot = 1;
      break;
    case 1:
      slot = 2;
      break;
    default:
      return;
  }
  mpOwner->mFailureFlags[r.mCar][slot] = 1;
  mpOwner->mFailureTimes[r.mCar][slot] = now;
}

void ParticleCarOutHandler::Handle(void* record) {
  if (!record) return;
  const int32_t car = ReadRecord<CarNumberRecord>(record).mCar;
  if (car >= 0 && car < kCarCount) mpOwner->mOutState[car] = kParticleJustOut;
}

void ParticleManagerChallengeHandler::Handle(void*) { mpOwner->mPendingReset = 1; }

void ParticleGameBreakerHandler::Handle(void* record) {
  if (!record) return;
  mpOwner->mGameBreaker = ReadRecord<GameBreakerStageRecord>(record);
}

// ---------------------------------------------------------------------------------------------
// ParticleManager

ParticleManager::ParticleManager() {
  // Zero is a real emitter number, so this does not mark the slots as empty; Reset does that,
  // through Init.
  std::memset(mSlots, 0, sizeof mSlots);
  std::memset(mCars, 0, sizeof mCars);
  std::memset(mCollisions, 0, sizeof mCollisions);
  std::memset(mFailureFlags, 0, sizeof mFailureFlags);
  std::memset(mFailureTimes, 0, sizeof mFailureTimes);
  std::memset(mOutState, 0, sizeof mOutState);
}

ParticleManager::~ParticleManager() {
  if (mChained) Clean();
}

void ParticleManager::Init() {
  // The guard keeps a repeated Init from chaining the handlers twice. The Reset below runs on each
  // call.
  if (!mChained) {
    gpMessageChains->ChainHandler(CAR_UPDATED, &mCarHandler);
    gpMessageChains->ChainHandler(PHYSICS_COLLISION, &mCollisionHandler);
    gpMessageChains->ChainHandler(CAR_FAILURE, &mFailureHandler);
    gpMessageChains->ChainHandler(CAR_OUT_OF_RACE, &mCarOutHandler);
    gpMessageChains->ChainHandler(PLAYER_CHALLENGE_CONTROL_BEGIN, &mChallengeHandler);
    gpMessageChains->ChainHandler(GAMEBREAKER_STAGE_UPDATE, &mGameBreakerHandler);
    mpGenerator = ParticleGenerator::Create();
    mpGenerator->Open();
    mChained = true;
  }
  Reset();
}

void ParticleManager::Clean() {
  if (!mChained) return;
  gpMessageChains->UnchainHandler(CAR_UPDATED, &mCarHandler);
  gpMessageChains->UnchainHandler(PHYSICS_COLLISION, &mCollisionHandler);
  gpMessageChains->UnchainHandler(CAR_FAILURE, &mFailureHandler);
  gpMessageChains->UnchainHandler(CAR_OUT_OF_RACE, &mCarOutHandler);
  gpMessageChains->UnchainHandler(PLAYER_CHALLENGE_CONTROL_BEGIN, &mChallengeHandler);
  gpMessageChains->UnchainHandler(GAMEBREAKER_STAGE_UPDATE, &mGameBreakerHandler);
  if (mpGenerator) mpGenerator->Close();
  mChained = false;
}

void ParticleManager::Reset() {
  // The pool and mSlots are emptied together, since a slot number means nothing once its emitter
  // is gone.
  if (mpGenerator) mpGenerator->Reset();
  if (gpBridgeMain && gpBridgeMain->mpParticleX) gpBridgeMain->mpParticleX->ClearSlots();
  for (auto& car : mSlots)
    for (auto& kind : car)
      for (u16& slot : kind) slot = kParticleNoEmitter;
  // This clears mFresh too, so no car starts an emitter until its next CAR_UPDATED. A reset
  // request still pending in the generator, raised by the same challenge message, therefore finds
  // nothing new to wipe when it runs later in the same Update.
  std::memset(mCars, 0, sizeof mCars);
  std::memset(mCollisions, 0, sizeof mCollisions);
  std::memset(mFailureFlags, 0, sizeof mFailureFlags);
  std::memset(mFailureTimes, 0, sizeof mFailureTimes);
  std::memset(mOutState, 0, sizeof mOutState);
  mPendingReset = 0;
  mBackfireTimer = -1.0f;
  mBackfireBudget = kBackfireBudgetFull;
  mBackfireSecondBudget = kBackfireBudgetFull;
}

bool ParticleManager::Running(s32 car, s32 kind, s32 wheel) const {
  return mSlots[car][kind][wheel] != kParticleNoEmitter;
}

// Refreshes the running emitter in place, or starts one. Keeping it preserves mAccumulated: a
// restart on each update would zero the total, and an effect of 0.6 particles per update would
// never emit. Spreads, shape, flags and sub-index are not copied, so they stay as they were at the
// start.
void ParticleManager::Run(s32 car, s32 kind, s32 wheel, const ParticleEmitter& d) {
  u16& slot = mSlots[car][kind][wheel];
  if (slot != kParticleNoEmitter && mpGenerator) {
    ParticleEmitter& e = mpGenerator->mEmitters[slot];
    // The pool overwrites when full: a slot taken by another effect is started afresh.
    if (e.mAlive && e.mType == d.mType) {
      Copy4(d.mPosition, e.mPosition);
      Copy4(d.mVelocity, e.mVelocity);
      Copy4(d.mDrift, e.mDrift);
      e.mRate = d.mRate;
      e.mSizeA = d.mSizeA;
      e.mSizeB = d.mSizeB;
      e.mColour = d.mColour;
      e.mLifetimeExtra = d.mLifetimeExtra;
      return;
    }
  }
  if (mpGenerator) slot = static_cast<u16>(mpGenerator->StartEmitter(d, false));
}

void ParticleManager::Stop(s32 car, s32 kind, s32 wheel) {
  u16& slot = mSlots[car][kind][wheel];
  if (slot == kParticleNoEmitter) return;
  // If the pool has since given this slot to another type, that emitter belongs to someone else
  // and keeps running; only our note of the number is dropped.
  if (mpGenerator && mpGenerator->mEmitters[slot].mType == kind) mpGenerator->StopEmitter(slot);
  slot = kParticleNoEmitter;
}

void ParticleManager::StopWheelEffects(s32 car, s32 wheel) {
  for (s32 kind : {kParticleTurf, kParticleGrass, kParticleGravel, kParticleDust, kParticleTyreSmoke, kParticleSpray})
    Stop(car, kind, wheel);
}

void ParticleManager::Update() {
  const f32 rate = Kernel::GetRate(kKernelTaskGame);
  const f32 step = rate > 0.0f ? 1.0f / rate : 0.0f;
  f32 now = 0.0f;
  // Without a weather record the track counts as fully wet.
  f32 wetness = 1.0f;
  if (gpBridgeMain) {
    BridgeRaceTimeRecord* time = nullptr;
    if (gpBridgeMain->mpRaceTime && gpBridgeMain->mpRaceTime->GetRaceTime(&time) && time) now = time->mTime;
    WeatherRecord* weather = nullptr;
    if (gpBridgeMain->mpWeather && gpBridgeMain->mpWeather->GetWeather(&weather) && weather)
      wetness = weather->mWetness;
  }
  if (mPendingReset) {
    mPendingReset = 0;
    Reset();
  }
  const f32* weights = TheCarRender().mWeights;
  f32 sum = 0.0f;
  // Negative weights are left out of the sum, so the shares of the cars with positive weight add
  // up to 1: weights 2 and 6 give 0.25 and 0.75. If no weight is positive the factor is 1 and no
  // share is above 0.
  for (s32 i = 0; i < kCarCount; ++i)
    if (weights[i] > 0.0f) sum += weights[i];
  const f32 factor = sum > 0.0f ? 1.0f / sum : 1.0f;
  // Without a focus hook car 0 has the focus. Only the focus car can get the boosted effects.
  const s32 focus = gParticleQueries.mFocusCar ? gParticleQueries.mFocusCar() : 0;
  for (s32 car = 0; car < kCarCount; ++car) {
    const f32 speed = Length3(mCars[car].mVelocity);
    const bool boost = mGameBreaker.mActive != 0 && speed > kBoostSpeed && car == focus;
    UpdateCar(car, step, now, wetness, weights[car] * factor, boost);
  }
  // A negative timer means idle. When a running timer falls below zero the budget is refilled,
  // which closes the downshift window of UpdateBackfire.
  if (mBackfireTimer >= 0.0f) {
    mBackfireTimer -= step;
    if (mBackfireTimer < 0.0f) mBackfireBudget = kBackfireBudgetFull;
  }
  // Must follow the car loop, so that new positions and rates take effect, and stopped emitters
  // fall silent, in this same update.
  if (mpGenerator) mpGenerator->Update();
}

void ParticleManager::UpdateCar(s32 car, f32, f32 now, f32 wetness, f32 share, bool boost) {
  gParticleBackfire[car] = 0;
  // On the first update after leaving the race all emitters of the car are stopped once; from then
  // on the car is skipped until Reset clears the state.
  if (mOutState[car] == kParticleJustOut) {
    for (s32 kind = 0; kind < kParticleTypeCount; ++kind)
      for (s32 w = 0; w < kWheelsPerCar; ++w) Stop(car, kind, w);
    mOutState[car] = kParticleStopped;
    return;
  }
  if (mOutState[car] == kParticleStopped) return;
  ParticleCarState& c = mCars[car];
  // Without a new car record the emitters are left alone and go on emitting with their last
  // settings.
  if (!c.mFresh) return;
  c.mFresh = 0;
  // A car with no share returns just below, which stops the wheel effects only. Running failure
  // smoke needs the rest of this method to follow the car and to end on time, so the car gets a
  // token share.
  if (share <= 0.0f && (Running(car, kParticlePistonSmoke, 0) || Running(car, kParticleFollowSmoke, 0) ||
                        Running(car, kParticleEngineSmoke, 0)))
    share = 0.01f;
  if (share <= 0.0f) {
    for (s32 w = 0; w < kWheelsPerCar; ++w) StopWheelEffects(car, w);
    return;
  }
  for (s32 w = 0; w < kWheelsPerCar; ++w) UpdateWheel(car, w, wetness, share, boost);

  // Collision effects: one game update per reported hit.
  Collision& hit = mCollisions[car];
  ParticleEmitter e = WorldEmitter(kParticleDebris);
  Copy4(hit.mContact, e.mPosition);
  Copy4(c.mVelocity, e.mDrift);
  e.mSubIndex = static_cast<u16>(car);
  e.mPositionSpread = 0.3f;
  e.mVelocitySpread = 2.0f;
  if (hit.mHit) {
    // The upward speed is a tenth of the impact speed, up to 2.2, a limit reached at an impact of
    // 22.
    const f32 up = 0.1f * hit.mSpeed < 2.2f ? 0.1f * hit.mSpeed : 2.2f;
    Set4(e.mVelocity, 0.8f * c.mVelocity[0], up, 0.8f * c.mVelocity[2]);
    e.mRate = 5.0f * hit.mSpeed;
    Run(car, kParticleDebris, 0, e);
  } else {
    Stop(car, kParticleDebris, 0);
  }
  hit.mHit = 0;
  if (hit.mPieces) {
    // Position, drift and spreads set for the debris are reused; only type, velocity and rate
    // change.
    e.mType = kParticlePieces;
    Set4(e.mVelocity, 0.1f * c.mVelocity[0], 0.2f * hit.mSpeed, 0.1f * c.mVelocity[2]);
    e.mRate = 30.0f * hit.mSpeed;
    Run(car, kParticlePieces, 0, e);
  } else {
    Stop(car, kParticlePieces, 0);
  }
  hit.mPieces = 0;

  // Failure smoke: kinds 0 and 1 for 10 s, kind 5 for 20 s after the last report.
  static const s32 kKinds[3] = {kParticleEngineSmoke, kParticleFollowSmoke, kParticlePistonSmoke};
  for (s32 f = 0; f < 3; ++f) {
    const s32 kind = kKinds[f];
    const f32 dt = now - mFailureTimes[car][f];
    const f32 window = kind == kParticleFollowSmoke ? kParticleSpinFailureWindow : kParticleFailureWindow;
    if (mFailureFlags[car][f] && dt >= 0.0f && dt < window) {
      ParticleEmitter s = WorldEmitter(kind);
      s.mRate = 100.0f;
      if (kind == kParticleFollowSmoke) {
        Set4(s.mPosition, 0.0f, 0.0f, kFailureOffsetZ);
        // The rise slows in a straight line from 2.0 at the report to 0.01 at the end of the
        // window, about 1.0 halfway. Position and velocity are not turned by the car's orientation
        // here, unlike in the other branch.
        Set4(s.mVelocity, 0.0f, 2.0f - (2.0f - 0.01f) / kParticleSpinFailureWindow * dt, 0.0f);
        s.mSubIndex = static_cast<u16>(car);
        s.mPositionSpread = 0.1f;
        s.mVelocitySpread = 0.75f;
        s.mSizeA = 0.8f;
        s.mSizeB = 2.5f;
        s.mColour = kFollowSmokeColour;
      } else {
        const f32 back[3] = {0.0f, 0.0f, kFailureOffsetZ};
        f32 turned[3];
        // Turns the offset along the car's z axis into world axes before the car's position is
        // added, so the smoke source stays at the same place on the car as it turns.
        ParticleQuatRotate(c.mOrientation, back, turned);
        Set4(s.mPosition, c.mPosition[0] + turned[0], c.mPosition[1] + turned[1], c.mPosition[2] + turned[2]);
        Set4(s.mVelocity, 0.0f, 1.0f, 0.0f);
        Copy4(c.mVelocity, s.mDrift);
        s.mPositionSpread = 0.3f;
        s.mVelocitySpread = 1.0f;
        s.mSizeA = kind == kParticleEngineSmoke ? 1.0f : 0.8f;
        s.mSizeB = kind == kParticleEngineSmoke ? 20.0f : 1.5f;
        s.mColour = kEngineSmokeColour;
        s.mFlags = kParticleKeepSpinSign;
      }
      Run(car, kind, 0, s);
    } else {
      // The flag is dropped once the window has passed. If the race time lies before the report,
      // dt is negative: the smoke stops but the flag stays, so it returns when the clock catches
      // up.
      if (dt >= 0.0f && mFailureFlags[car][f]) mFailureFlags[car][f] = 0;
      Stop(car, kind, 0);
    }
  }
  UpdateBackfire(car);
}

// Chooses the effects of one wheel by its surface and stops those of the other surfaces. The share
// scales the spray rate only; the other effects depend on speed, slip and boost.
void ParticleManager::UpdateWheel(s32 car, s32 w, f32 wetness, f32 share, bool boost) {
  const ParticleCarState& c = mCars[car];
  const ParticleCarWheel& wheel = c.mWheels[w];
  const bool rear = w >= 2;
  if (!wheel.mMarkSurface || !wheel.mOnGround) {
    StopWheelEffects(car, w);
    return;
  }
  const f32 speed = Length3(c.mVelocity);
  const f32 ratio = speed / kSpeedRatioDivisor;
  const f32 slip = Length3(wheel.mSlip);
  ParticleEmitter e = WorldEmitter(0);
  Copy4(wheel.mContact, e.mPosition);
  Copy4(c.mVelocity, e.mDrift);
  e.mSubIndex = static_cast<u16>(w);
  // During a boost the listed effects are neither stopped nor refreshed, so they go on with their
  // last values.
  auto stopUnlessBoost = [&](std::initializer_list<s32> kinds) {
    if (boost) return;
    for (s32 k : kinds) Stop(car, k, w);
  };
  const s32 surface = wheel.mSurface;
  if (surface == kSurfaceTarmac) {
    if (rear && wetness > 0.01f) {
      e.mType = kParticleSpray;
      Set4(e.mVelocity, c.mVelocity[0] * 0.6f, c.mVelocity[1] * 0.6f, c.mVelocity[2] * 0.6f);
      e.mPositionSpread = e.mVelocitySpread = 0.1f;
      // The rate is the product of speed, share and wetness: speed 60, share 0.5 and wetness 0.8
      // give 24 particles per second.
      e.mRate = 1.0f * speed * share * wetness;
      e.mSizeA = 0.3f * wetness + ratio * 0.2f;
      e.mSizeB = 1.0f * wetness + ratio * 1.0f;
      e.mShape = 0.7f;
      Run(car, kParticleSpray, w, e);
    } else {
      Stop(car, kParticleSpray, w);
    }
    Stop(car, kParticleTurf, w);
    Stop(car, kParticleGrass, w);
    stopUnlessBoost({kParticleGravel, kParticleDust});
    // Only the low byte of the setting counts. With it set, a wheel must slip by more than 18
    // instead of 7 before it smokes.
    const f32 threshold = (SettingS32("ABS") & 0xFF) ? kSmokeThresholdAbs : kSmokeThreshold;
    // Front wheels, numbers 0 and 1, must also have an mScalar0 below 1 in size; rear wheels skip
    // that test.
    if (slip > threshold && speed > 1.0f && (rear || std::fabs(wheel.mScalar0) < 1.0f)) {
      ParticleEmitter s = e;
      s.mType = kParticleTyreSmoke;
      Set4(s.mVelocity, 0.0f, wheel.mScalar1 != 0.0f ? 2.0f : 4.0f, 0.0f);
      s.mPositionSpread = s.mVelocitySpread = 0.2f;
      s.mRate = slip + speed;
      s.mSizeA = 0.1f;
      // Capped at 2.0, which is reached at a ratio of 0.025, a speed of only 2.25.
      s.mSizeB = 1.75f + ratio * 10.0f < 2.0f ? 1.75f + ratio * 10.0f : 2.0f;
      s.mShape = 0.3f;
      s.mColour = kSmokeColour;
      s.mLifetimeExtra = wheel.mScalar1;
      Run(car, kParticleTyreSmoke, w, s);
    } else {
      Stop(car, kParticleTyreSmoke, w);
    }
  } else if (surface == kSurfaceGrass) {
    if (speed > kGrassSpeed || boost) {
      // The lift is 3 normally and 90 in a boost, while the boosted rate is a fixed 5 per second
      // whatever the speed.
      const f32 lift = boost ? 3.0f * kBoostLift : 3.0f;
      e.mType = kParticleTurf;
      Set4(e.mVelocity, -0.25f * c.mVelocity[0], -0.25f * c.mVelocity[1] + lift, -0.25f * c.mVelocity[2]);
      e.mPositionSpread = 0.2f;
      e.mVelocitySpread = 1.0f;
      e.mRate = boost ? 5.0f : 1.0f * speed;
      Run(car, kParticleTurf, w, e);
      ParticleEmitter g = e;
      g.mType = kParticleGrass;
      g.mColour = gParticleGrassColour;
      g.mRate = boost ? 5.0f : 1.0f * speed;
      g.mSizeA = 0.02f;
      g.mSizeB = 0.1f;
      // The low bit tells wheels 0 and 2 from 1 and 3. Emit tests mFlags when it picks the sign of
      // the spin.
      g.mFlags = static_cast<u16>(w & 1);
      Run(car, kParticleGrass, w, g);
    } else {
      Stop(car, kParticleTurf, w);
      Stop(car, kParticleGrass, w);
    }
    Stop(car, kParticleGravel, w);
    Stop(car, kParticleDust, w);
    stopUnlessBoost({kParticleTyreSmoke, kParticleSpray});
  } else if (GravelSurface(surface)) {
    u32 stones, dust;
    GravelColours(surface, &stones, &dust);
    // Scales the upward speeds: stones go from 0.2 to 6 and dust from 0.5 to 15 in a boost.
    const f32 lift = boost ? kBoostLift : 1.0f;
    e.mType = kParticleGravel;
    Set4(e.mVelocity, -0.25f * c.mVelocity[0], -0.25f * c.mVelocity[1] + 0.2f * lift, -0.25f * c.mVelocity[2]);
    e.mPositionSpread = 0.1f;
    e.mVelocitySpread = 0.2f;
    e.mRate = boost ? 15.0f : 3.0f * speed;
    e.mSizeA = 0.1f;
    e.mSizeB = 1.0f;
    e.mColour = stones;
    Run(car, kParticleGravel, w, e);
    ParticleEmitter d = e;
    d.mType = kParticleDust;
    Set4(d.mVelocity, -0.1f * c.mVelocity[0], 0.5f * lift, -0.1f * c.mVelocity[2]);
    d.mPositionSpread = 0.3f;
    d.mVelocitySpread = 0.5f;
    d.mRate = boost ? 10.0f : 0.1f * speed;
    d.mSizeA = 0.1f + ratio * 8.0f;
    d.mSizeB = 1.0f + ratio * 0.5f;
    d.mShape = 0.7f;
    d.mColour = dust;
    d.mFlags = static_cast<u16>(w);
    Run(car, kParticleDust, w, d);
    Stop(car, kParticleTurf, w);
    Stop(car, kParticleGrass, w);
    stopUnlessBoost({kParticleTyreSmoke, kParticleSpray});
  } else {
    StopWheelEffects(car, w);
  }
}

void ParticleManager::UpdateBackfire(s32 car) {
  ParticleCarState& c = mCars[car];
  // A previous gear of 0 or below does not count as a change, which also covers the first record
  // after Reset.
  if (c.mPreviousGear > 0 && c.mGear != c.mPreviousGear) {
    const bool down = c.mGear < c.mPreviousGear;
    // The budget is shared by all cars. Ten gear changes take it from 100 to 90, below the limit
    // of 91, which opens the window; it then stays at 90 until Update refills it.
    const bool window = mBackfireBudget < kBackfireWindowBudget;
    if (down && window) {
      if (mBackfireTimer < 0.0f) {
        mBackfireTimer = kBackfireWindow;
        c.mDownshifts = 1;
      } else {
        ++c.mDownshifts;
      }
    }
    if (!window) --mBackfireBudget;
    // Upshifts inside the window leave the second budget alone. The other changes count it down
    // from 100; after 98 of them it is 2, and the next one fires and refills it.
    if (!(!down && window)) {
      if (mBackfireSecondBudget < kBackfireSecondLimit) {
        gParticleBackfire[car] = 1;
        mBackfireSecondBudget = kBackfireBudgetFull;
      } else {
        --mBackfireSecondBudget;
      }
    }
  }
  c.mPreviousGear = c.mGear;
  // The third counted downshift fires, whatever the second budget holds, and the car's count
  // starts again from 0.
  if (c.mDownshifts > 2) {
    gParticleBackfire[car] = 1;
    c.mDownshifts = 0;
  }
}
