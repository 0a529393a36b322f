// Car setup application: a CarSetupBlock of normalised settings becomes the physical values of a
// player car through the car setup parameters ("physics/CarSetupParams.bin", car_setup_params.h).
//
// DeriveCarSetup fills the derived setup record (one per player slot, kept by the physics manager)
// from the block and the parameters; ApplyDerivedSetup hands it to the car body's setters in the
// fixed order. Each application starts again from the record and the file, so applying the same
// setup twice gives the same car. An index that names no entry of its table (a bad file or record)
// leaves the affected value at its neutral default and the car's setter uncalled.
#pragma once

#include <cstddef>
#include <cstdint>

#include "physics/car_setup_params.h"
#include "physics/car_setups.h"

class PhysicsCar;

struct DerivedCarSetup {
  int32_t mTyreSet;
  float mFrontTyrePressure;
  float mRearTyrePressure;
  int32_t mSteeringIndex;
  float mValue[6];                  // front and rear ride heights, front bump, front droop, rear bump, rear droop
  SetupParamsEntry mTableEntry[4];  // front spring, rear spring, the two spare tables
  float mFrontBrakeTorque;
  float mRearBrakeTorque;
  int32_t mPairIndexA;
  SetupParamsEntry mEntryA;
  int32_t mPairIndexB;
  SetupParamsEntry mEntryB;
  int32_t mEngineIndex;
  int32_t mGearCount;
  float mGearRatio[kSetupGearCount];
  float mFuelCapacity;
  float mFuelLoad;
};
static_assert(sizeof(DerivedCarSetup) == 292);
static_assert(offsetof(DerivedCarSetup, mTableEntry) == 40);
static_assert(offsetof(DerivedCarSetup, mPairIndexA) == 176);
static_assert(offsetof(DerivedCarSetup, mEngineIndex) == 248);
static_assert(offsetof(DerivedCarSetup, mFuelLoad) == 288);

// (1 - x) a + x b.
float SetupInterpolate(float x, float a, float b);
// The first entry of count entries whose key is nearest to v (strictly nearer than the best so
// far, which starts at `start`); -1 when there is none.
template <typename EntryAt>
int NearestSetupEntry(uint32_t count, float v, float start, EntryAt entryAt) {
  int best = -1;
  float bestDistance = start;
  for (uint32_t i = 0; i < count; ++i) {
    const SetupParamsEntry* e = entryAt(i);
    if (!e) break;
    const float d = e->mKey > v ? e->mKey - v : v - e->mKey;
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<int>(i);
    }
  }
  return best;
}

// The brake split: M the maximum torque, force the normalised strength, r the rear share.
void SplitBrakeTorque(float maxTorque, float force, float rearShare, float* front, float* rear);

// The gameplay modes in which the dry tyre row is used whatever the setup names.
bool GameplayModeForcesDryTyres(int32_t gameplayMode);

// Fills the derived record. False when the parameters are not valid (nothing is written then).
bool DeriveCarSetup(const CarSetupParams& params, const CarSetupBlock& block, int32_t gameplayMode,
                    DerivedCarSetup* out);

// Sets the car body from a derived record: wheels, mass properties, steering lock, ride heights and
// travel limits, springs, wings, brakes, gears, engine (reloaded, then scaled by the team tier of
// the block's player) and fuel.
void ApplyDerivedSetup(const CarSetupParams& params, const DerivedCarSetup& derived, int32_t gameplayMode,
                       int32_t teamTier, PhysicsCar& car);

// Both steps, for the physics manager's mailbox step 3 (record: the 128 bytes of the mailbox).
bool ApplyCarSetupRecord(const CarSetupParams& params, const void* record, int32_t gameplayMode, int32_t teamTier,
                         PhysicsCar& car, DerivedCarSetup* derived);
