// The particle systems of the race: ParticleManager decides, car by car and wheel by wheel, which
// effects run (tyre smoke, rain spray, turf and grass, gravel and dust, collision debris and
// pieces, failure smoke) and when an exhaust backfires; ParticleGenerator keeps the running effects
// as a pool of 100 emitters and turns their rates into particles, each sent as one PARTICLE_X
// record for the bridge's particle tables.
//
// The manager is a member of the Game singleton and runs on the game update (24 Hz), in the race
// list and in the replay-playback list. Handlers only copy what they need and set flags; Update
// acts on them. Main thread only.
#pragma once

#include <cstddef>

#include "core/display_messages.h"
#include "core/game_limits.h"
#include "core/link_table.h"
#include "core/message_kernel.h"
#include "platform/ee/types.h"

// Particle types (the effect kinds of the manager are the same numbers).
enum ParticleType : s32 {
  kParticleTurf = 0,
  kParticleGrass = 1,
  kParticleGravel = 2,
  kParticleDust = 3,
  kParticlePieces = 6,
  kParticleSpray = 8,
  kParticleDebris = 10,
  kParticleTyreSmoke = 11,
  kParticlePistonSmoke = 15,
  kParticleFollowSmoke = 16,
  kParticleEngineSmoke = 17,
  kParticleTypeCount = 18,
};

// The PARTICLE_X record is core's ParticleXRecord.

constexpr s32 kParticleEmitterCount = 100;
constexpr u16 kParticleNoEmitter = 999;
constexpr u16 kParticleKeepSpinSign = 1;
constexpr f32 kParticleMaxPerUpdate = 50.0f;

struct ParticleEmitter {
  s32 mType = 0;
  f32 mPosition[4] = {};
  f32 mVelocity[4] = {};
  f32 mDrift[4] = {};
  f32 mPositionSpread = 0.0f;
  f32 mVelocitySpread = 0.0f;
  f32 mRate = 0.0f;
  f32 mSizeA = 0.0f;
  f32 mSizeB = 0.0f;
  f32 mShape = 0.0f;
  const f32 (*mpFrame)[4] = nullptr;  // null: world space
  u16 mSubIndex = 0;
  u16 mFlags = 0;
  u32 mColour = 0;
  f32 mLifetimeExtra = 0.0f;
  s32 mKeepPosition = 1;
  s32 mKeepVelocity = 1;
  f32 mAccumulated = 0.0f;
  s32 mActive = 0;
  s32 mAlive = 0;
};

class ParticleGenerator;

class ParticleRaceTimeHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  f32 mTime = 0.0f;
  f32 mRate = 0.0f;
  s32 mReceived = 0;
};
class ParticleGeneratorChallengeHandler : public MESSAGE_HANDLER {
 public:
  explicit ParticleGeneratorChallengeHandler(ParticleGenerator* owner) : mpOwner(owner) {}
  void Handle(void* record) override;
  ParticleGenerator* mpOwner;
};

class ParticleGenerator {
 public:
  static ParticleGenerator* Create();
  void Open();
  void Close();
  void Reset();
  void Update();
  // Returns the slot taken; a full pool overwrites the slot at the next-slot index.
  s32 StartEmitter(const ParticleEmitter& descriptor, bool startInactive);
  void StopEmitter(s32 slot);
  // Random value in [-1, 1).
  f32 Random();

  ParticleEmitter mEmitters[kParticleEmitterCount];
  s32 mLive = 0;
  s32 mCapacity = kParticleEmitterCount;
  s32 mNext = 0;
  ParticleRaceTimeHandler mRaceTime;
  ParticleGeneratorChallengeHandler mChallenge{this};
  s32 mResetRequest = 0;
  s32 mBackwards = 0;
  // The draws come from one generator seeded from the processor's cycle counter when the pool
  // opens (so --seed fixes them); reading the counter per draw would repeat on a steady clock.
  u32 mSeed = 0x12345678u;
  u32 mSent = 0;  // particles sent since Open (statistics)

 private:
  void Emit(ParticleEmitter& e, f32 time, f32 step);
  f32 Unit();
};

// One car as the manager keeps it from CAR_UPDATED.
struct ParticleCarWheel {
  f32 mPosition[4];
  f32 mOrientation[4];
  f32 mSlip[4];
  f32 mContact[4];
  f32 mScalar1;  // 1.0 while the tyre slides at its grip limit
  f32 mScalar0;  // spin about the axle
  s32 mSurface;
  s32 mMarkSurface;
  s32 mOnGround;
};
struct ParticleCarState {
  f32 mPosition[4];
  f32 mOrientation[4];
  f32 mVelocity[4];
  s8 mGear;
  s8 mPreviousGear;
  s32 mDownshifts;
  s32 mFresh;
  ParticleCarWheel mWheels[kWheelsPerCar];
};

class ParticleManager;

#define PARTICLE_HANDLER(Name)                                \
  class Name : public MESSAGE_HANDLER {                       \
   public:                                                    \
    explicit Name(ParticleManager* owner) : mpOwner(owner) {} \
    void Handle(void* record) override;                       \
    ParticleManager* mpOwner;                                 \
  }
PARTICLE_HANDLER(ParticleCarHandler);
PARTICLE_HANDLER(ParticleCollisionHandler);
PARTICLE_HANDLER(ParticleFailureHandler);
PARTICLE_HANDLER(ParticleCarOutHandler);
PARTICLE_HANDLER(ParticleManagerChallengeHandler);
PARTICLE_HANDLER(ParticleGameBreakerHandler);
#undef PARTICLE_HANDLER

// What the manager reads from the modules above the render scene; an empty entry reads as car 0.
struct ParticleQueries {
  s32 (*mFocusCar)() = nullptr;  // PlayFocusCar
  QZ_LINK_ENTRIES(mFocusCar)
};
extern ParticleQueries gParticleQueries;

// The colours of the round's verges (0x00BBGGRR), set with the round's ground colours.
extern u32 gParticleGrassColour;
extern u32 gParticleGravelColour;

// Per-car backfire flags: the manager sets them, the car renderer draws the flash.
extern s32 gParticleBackfire[kCarCount];

enum ParticleOutState : s32 { kParticleRacing = 0, kParticleJustOut = 1, kParticleStopped = 2 };

class ParticleManager {
 public:
  ParticleManager();
  ~ParticleManager();
  void Init();
  void Reset();
  void Update();
  void Clean();

  // Runs the car's effect (kind, wheel) with the descriptor: rewritten in place when it already
  // runs, else started.
  void Run(s32 car, s32 kind, s32 wheel, const ParticleEmitter& descriptor);
  void Stop(s32 car, s32 kind, s32 wheel);
  bool Running(s32 car, s32 kind, s32 wheel) const;

  ParticleGenerator* mpGenerator = nullptr;
  u16 mSlots[kCarCount][kParticleTypeCount][kWheelsPerCar];
  ParticleCarHandler mCarHandler{this};
  ParticleCarState mCars[kCarCount];
  ParticleCollisionHandler mCollisionHandler{this};
  struct Collision {
    f32 mContact[4];
    f32 mSpeed;
    s32 mHit;
    s32 mPieces;
  } mCollisions[kCarCount];
  ParticleFailureHandler mFailureHandler{this};
  s32 mFailureFlags[kCarCount][3];  // failure kinds 0, 5 and 1
  f32 mFailureTimes[kCarCount][3];
  ParticleCarOutHandler mCarOutHandler{this};
  s32 mOutState[kCarCount];
  ParticleManagerChallengeHandler mChallengeHandler{this};
  s32 mPendingReset = 0;
  ParticleGameBreakerHandler mGameBreakerHandler{this};
  GameBreakerStageRecord mGameBreaker{};
  f32 mBackfireTimer = -1.0f;
  s32 mBackfireBudget = 100;
  s32 mBackfireSecondBudget = 100;
  bool mChained = false;

 private:
  void UpdateCar(s32 car, f32 step, f32 now, f32 wetness, f32 share, bool boost);
  void UpdateWheel(s32 car, s32 wheel, f32 wetness, f32 share, bool boost);
  void UpdateBackfire(s32 car);
  void StopWheelEffects(s32 car, s32 wheel);
};

// v turned by the unit quaternion q (x, y, z, w).
void ParticleQuatRotate(const f32 q[4], const f32 v[3], f32 out[3]);

// Failure windows (seconds of race time).
constexpr f32 kParticleFailureWindow = 10.0f, kParticleSpinFailureWindow = 20.0f;
