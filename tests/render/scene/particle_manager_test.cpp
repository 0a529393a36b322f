// The particle manager and generator: emitter pool, emission limits, which effects run for the
// cars' wheels, collisions and failures, the shares of the particle effort and the backfires.
#include "render/scene/particle_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bridge/car_update_data.h"
#include "core/car_messages.h"
#include "core/display_messages.h"
#include "core/kernel.h"
#include "core/message_kernel.h"
#include "core/messages.h"
#include "render/scene/car_render.h"

namespace {

// Collects every PARTICLE_X record sent.
class ParticleCollector : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override {
    ParticleXRecord r;
    std::memcpy(&r, record, sizeof r);
    mRecords.push_back(r);
  }
  std::vector<ParticleXRecord> mRecords;
};

class Particles : public ::testing::Test {
 public:
  void SetUp() override {
    gKernelClock.mRates[kKernelTaskGame - 1] = 24.0f;
    gKernelClock.mTimes[kKernelTaskGame - 1] = 10.0f;
    gpMessageChains->ChainHandler(PARTICLE_X, &mCollector);
    for (f32& w : TheCarRender().mWeights) w = 1.0f;
    mManager.Init();
  }
  void TearDown() override {
    mManager.Clean();
    gpMessageChains->UnchainHandler(PARTICLE_X, &mCollector);
    gKernelClock.mRates[kKernelTaskGame - 1] = 0.0f;
    gKernelClock.mTimes[kKernelTaskGame - 1] = 0.0f;
    for (f32& w : TheCarRender().mWeights) w = 0.0f;
    for (s32& b : gParticleBackfire) b = 0;
  }

  // A car record moving along z at `speed` with every wheel on `surface`, sliding at `slip`.
  void SendCar(s32 car, f32 speed, s32 surface, f32 slip, s8 gear = 3) {
    static CarUpdateData r;
    std::memset(&r, 0, sizeof r);
    r.mCarIndex = car;
    r.mOrientation[3] = 1.0f;
    r.mVelocity[2] = speed;
    r.mGear = gear;
    for (CarWheelState& w : r.mWheelsA) {
      w.mWord0 = surface;
      w.mWord1 = 1;
      w.mWord2 = 2;
      w.mVectorA[0] = slip;
      w.mVectorB[1] = 0.0f;
    }
    gpMessageChains->ExecuteChain(CAR_UPDATED, &r);
  }
  s32 Count(s32 type) const {
    s32 n = 0;
    for (const ParticleXRecord& r : mCollector.mRecords) n += r.mType == type;
    return n;
  }

  ParticleCollector mCollector;
  ParticleManager mManager;
};

TEST_F(Particles, AnEmitterEmitsAtMostFiftyParticlesAnUpdate) {
  ParticleGenerator& g = *mManager.mpGenerator;
  ParticleEmitter e;
  e.mType = kParticleTyreSmoke;
  e.mRate = 1200.0f;
  g.StartEmitter(e, false);
  g.Update();
  EXPECT_EQ(mCollector.mRecords.size(), 50u);
  // At 24 updates a second, rate 36 gives 1.5 a step: 1, 2, 1, 2 ...
  g.Reset();
  mCollector.mRecords.clear();
  e.mRate = 36.0f;
  g.StartEmitter(e, false);
  for (int i = 0; i < 4; ++i) g.Update();
  EXPECT_EQ(mCollector.mRecords.size(), 6u);
}

TEST_F(Particles, AFullPoolOverwritesTheSlotAtTheNextIndex) {
  ParticleGenerator& g = *mManager.mpGenerator;
  ParticleEmitter e;
  e.mType = kParticleDust;
  for (s32 i = 0; i < kParticleEmitterCount; ++i) EXPECT_EQ(g.StartEmitter(e, true), i);
  EXPECT_EQ(g.mLive, kParticleEmitterCount);
  // The start that filled the pool moved the index on by one, to slot 0: a start now overwrites.
  EXPECT_EQ(g.StartEmitter(e, true), 0);
  EXPECT_EQ(g.StartEmitter(e, true), 1);
  EXPECT_EQ(g.mLive, kParticleEmitterCount);
  g.StopEmitter(50);
  EXPECT_EQ(g.mLive, kParticleEmitterCount - 1);
  g.StopEmitter(50);  // stopping twice counts once
  EXPECT_EQ(g.mLive, kParticleEmitterCount - 1);
}

TEST_F(Particles, BirthsSpreadOverTheStepAndNeverBeforeTheUpdateTime) {
  ParticleGenerator& g = *mManager.mpGenerator;
  ParticleEmitter e;
  e.mType = kParticleTyreSmoke;
  e.mRate = 1200.0f;
  e.mSizeA = 0.1f;
  e.mSizeB = 2.0f;
  e.mShape = 0.3f;
  e.mLifetimeExtra = 1.0f;
  g.StartEmitter(e, false);
  g.Update();
  for (const ParticleXRecord& r : mCollector.mRecords) {
    EXPECT_GE(r.mBirth, 10.0f);
    EXPECT_LT(r.mBirth, 10.0f + 1.0f / 24.0f + 1e-4f);
    EXPECT_NEAR(r.mDeath - r.mBirth, 1.5f, 1e-4f);
    EXPECT_NEAR(r.mSprite.mFade - r.mBirth, 0.6f, 1e-4f);
    EXPECT_FLOAT_EQ(r.mAccel, -0.3f);
    EXPECT_LE(r.mSpin, 2.0f);
    EXPECT_GE(r.mSpin, -2.0f);
  }
}

TEST_F(Particles, TheGrowingTypesKeepTheirSpinSignOnlyWithFlagBitZero) {
  ParticleGenerator& g = *mManager.mpGenerator;
  ParticleEmitter e;
  e.mType = kParticleDust;
  e.mRate = 240.0f;
  e.mFlags = 0;
  g.StartEmitter(e, false);
  g.Update();
  ASSERT_FALSE(mCollector.mRecords.empty());
  for (const ParticleXRecord& r : mCollector.mRecords) EXPECT_LT(r.mSpin, 0.0f);
  g.Reset();
  mCollector.mRecords.clear();
  e.mFlags = kParticleKeepSpinSign;
  g.StartEmitter(e, false);
  g.Update();
  for (const ParticleXRecord& r : mCollector.mRecords) EXPECT_GT(r.mSpin, 0.0f);
}

TEST_F(Particles, TypesThatAreNeverEmittedAreSkipped) {
  ParticleGenerator& g = *mManager.mpGenerator;
  for (s32 type : {4, 5, 7, 9, 12, 13, 14}) {
    ParticleEmitter e;
    e.mType = type;
    e.mRate = 240.0f;
    g.StartEmitter(e, false);
  }
  g.Update();
  EXPECT_TRUE(mCollector.mRecords.empty());
}

TEST_F(Particles, TyreSmokeNeedsASlideAndSprayOnlyTheRearWheelsOfAWetTrack) {
  // Dry (no weather: wetness 1.0 would spray, so give slip only on tarmac and see both effects).
  SendCar(0, 30.0f, 0, 10.0f);
  mManager.Update();
  for (s32 w = 0; w < kWheelsPerCar; ++w) {
    EXPECT_TRUE(mManager.Running(0, kParticleTyreSmoke, w)) << w;
    EXPECT_EQ(mManager.Running(0, kParticleSpray, w), w >= 2) << w;
  }
  // Below the smoke threshold the smoke stops; the spray goes on.
  SendCar(0, 30.0f, 0, 5.0f);
  mManager.Update();
  for (s32 w = 0; w < kWheelsPerCar; ++w) EXPECT_FALSE(mManager.Running(0, kParticleTyreSmoke, w));
  EXPECT_TRUE(mManager.Running(0, kParticleSpray, 3));
}

TEST_F(Particles, GrassThrowsTurfAboveTenMetresASecondAndGravelAtAnySpeed) {
  SendCar(1, 5.0f, 2, 0.0f);
  mManager.Update();
  EXPECT_FALSE(mManager.Running(1, kParticleTurf, 0));
  SendCar(1, 15.0f, 2, 0.0f);
  mManager.Update();
  EXPECT_TRUE(mManager.Running(1, kParticleTurf, 0));
  EXPECT_TRUE(mManager.Running(1, kParticleGrass, 0));
  SendCar(1, 1.0f, 3, 0.0f);
  mManager.Update();
  EXPECT_FALSE(mManager.Running(1, kParticleTurf, 0));
  EXPECT_TRUE(mManager.Running(1, kParticleGravel, 0));
  EXPECT_TRUE(mManager.Running(1, kParticleDust, 2));
  // A running effect is rewritten in place, not started again.
  const u16 slot = mManager.mSlots[1][kParticleGravel][0];
  SendCar(1, 20.0f, 3, 0.0f);
  mManager.Update();
  EXPECT_EQ(mManager.mSlots[1][kParticleGravel][0], slot);
  EXPECT_FLOAT_EQ(mManager.mpGenerator->mEmitters[slot].mRate, 60.0f);
}

TEST_F(Particles, ACarOutOfTheRaceLosesItsEffectsAndStartsNoneAgain) {
  SendCar(2, 15.0f, 2, 0.0f);
  mManager.Update();
  ASSERT_TRUE(mManager.Running(2, kParticleTurf, 0));
  CarNumberRecord out{2};
  SendRecord(CAR_OUT_OF_RACE, out);
  mManager.Update();
  for (s32 w = 0; w < kWheelsPerCar; ++w) EXPECT_FALSE(mManager.Running(2, kParticleTurf, w));
  EXPECT_EQ(mManager.mOutState[2], kParticleStopped);
  SendCar(2, 15.0f, 2, 0.0f);
  mManager.Update();
  EXPECT_FALSE(mManager.Running(2, kParticleTurf, 0));
}

TEST_F(Particles, FailureSmokeLastsItsWindowAndARepairRecordChangesNothing) {
  struct {
    s32 car, kind, detail, gear, repaired;
  } failure = {4, 5, 0, 0, 1};
  gpMessageChains->ExecuteChain(CAR_FAILURE, &failure);
  EXPECT_EQ(mManager.mFailureFlags[4][1], 0);
  failure.repaired = 0;
  gpMessageChains->ExecuteChain(CAR_FAILURE, &failure);  // race time 0 (no race clock)
  EXPECT_EQ(mManager.mFailureFlags[4][1], 1);
  SendCar(4, 20.0f, 0, 0.0f);
  mManager.Update();
  EXPECT_TRUE(mManager.Running(4, kParticleFollowSmoke, 0));
  // The 20-second window is judged by the race time: move the failure back 19 and then 21 s.
  mManager.mFailureTimes[4][1] = -19.0f;
  SendCar(4, 20.0f, 0, 0.0f);
  mManager.Update();
  EXPECT_TRUE(mManager.Running(4, kParticleFollowSmoke, 0));
  mManager.mFailureTimes[4][1] = -21.0f;
  SendCar(4, 20.0f, 0, 0.0f);
  mManager.Update();
  EXPECT_FALSE(mManager.Running(4, kParticleFollowSmoke, 0));
  EXPECT_EQ(mManager.mFailureFlags[4][1], 0);
  // Engine failures smoke for 10 s.
  failure.kind = 0;
  gpMessageChains->ExecuteChain(CAR_FAILURE, &failure);
  mManager.mFailureTimes[4][0] = -10.5f;
  SendCar(4, 20.0f, 0, 0.0f);
  mManager.Update();
  EXPECT_FALSE(mManager.Running(4, kParticleEngineSmoke, 0));
}

TEST_F(Particles, WithNoCarDrawnOnlyFailureSmokeCarsKeepTheirEffects) {
  struct {
    s32 car, kind, detail, gear, repaired;
  } failure = {6, 0, 0, 0, 0};
  gpMessageChains->ExecuteChain(CAR_FAILURE, &failure);
  SendCar(5, 30.0f, 0, 10.0f);
  SendCar(6, 30.0f, 0, 10.0f);
  mManager.Update();
  ASSERT_TRUE(mManager.Running(5, kParticleTyreSmoke, 0));
  ASSERT_TRUE(mManager.Running(6, kParticleEngineSmoke, 0));
  // A frame in which no car was drawn: every share is 0.
  for (f32& w : TheCarRender().mWeights) w = 0.0f;
  SendCar(5, 30.0f, 0, 10.0f);
  SendCar(6, 30.0f, 0, 10.0f);
  mManager.Update();
  for (s32 w = 0; w < kWheelsPerCar; ++w) EXPECT_FALSE(mManager.Running(5, kParticleTyreSmoke, w));
  EXPECT_TRUE(mManager.Running(6, kParticleEngineSmoke, 0));
  EXPECT_TRUE(mManager.Running(6, kParticleTyreSmoke, 2));
  // The failure car carries on at the share 0.01: its rain spray at a hundredth (wetness 1.0).
  const ParticleEmitter& spray = mManager.mpGenerator->mEmitters[mManager.mSlots[6][kParticleSpray][2]];
  EXPECT_NEAR(spray.mRate, 30.0f * 0.01f, 1e-4f);
}

TEST_F(Particles, TheNinetyNinthGearChangeBackfires) {
  s8 gear = 2;
  SendCar(7, 30.0f, 0, 0.0f, gear);
  mManager.Update();
  // The first budget drops from 100 to 91 over nine changes; every change counts down the second.
  s32 changes = 0;
  bool fired = false;
  while (!fired && changes < 200) {
    gear = gear == 2 ? 3 : 2;  // alternate up and down
    // Keep the first budget at 91 or more so that no upshift is skipped by the window.
    mManager.mBackfireBudget = 100;
    SendCar(7, 30.0f, 0, 0.0f, gear);
    mManager.Update();
    ++changes;
    fired = gParticleBackfire[7] != 0;
  }
  EXPECT_EQ(changes, 99);  // 98 changes count 100 down to 2; the next finds it below 3
  EXPECT_EQ(mManager.mBackfireSecondBudget, 100);
  SendCar(7, 30.0f, 0, 0.0f, gear);
  mManager.Update();
  EXPECT_EQ(gParticleBackfire[7], 0);  // cleared at the next update
}

TEST_F(Particles, ThreeDownshiftsInsideTheWindowBackfire) {
  mManager.mBackfireBudget = 90;  // the window is open
  SendCar(8, 30.0f, 0, 0.0f, 6);
  mManager.Update();
  for (s8 gear : {5, 4, 3}) {
    SendCar(8, 30.0f, 0, 0.0f, gear);
    mManager.Update();
  }
  EXPECT_EQ(gParticleBackfire[8], 1);
  EXPECT_EQ(mManager.mCars[8].mDownshifts, 0);
}

}  // namespace
