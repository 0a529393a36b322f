/*
 * Turns normalised setup settings into physical values and hands them to a car.
 * ApplyCarSetupRecord copies the raw record into a block, DeriveCarSetup resolves it against the
 * parameters into a derived record, and ApplyDerivedSetup passes that to the car's setters. The
 * last step looks up the tyre, steering, wing and engine data again by the indices kept in the
 * record, so both steps need the same parameters and gameplay mode.
 */
#include "physics/setup_application.h"

#include <algorithm>
#include <cstring>

#include "core/game_limits.h"
#include "physics/car_body.h"

namespace {

float RowF32(const uint8_t* row, uint32_t byte) {
  float v;
  std::memcpy(&v, row + byte, 4);
  return v;
}

// The tyre-set row the setup uses.
const uint8_t* TyreRow(const CarSetupParams& p, int32_t tyreSet, int32_t gameplayMode) {
  // A forced mode picks row 0 even when the setup's own tyre set is negative; otherwise a negative
  // set gives no row.
  const int32_t row = GameplayModeForcesDryTyres(gameplayMode) ? 0 : tyreSet;
  return row < 0 ? nullptr : p.TyreSetRow(static_cast<uint32_t>(row));
}

}  // namespace

float SetupInterpolate(float x, float a, float b) { return (1.0f - x) * a + x * b; }

// Force 0.5 at an even share gives each axle half of maxTorque, hence the factor 2. An axle past
// the maximum is capped and the other recomputed from the shares, so the balance survives. With
// maxTorque 1000, force 1 and rearShare 0.4, the front's 1200 becomes 1000 and the rear's 800
// becomes 0.4 / 0.6 x 1000, about 667.
void SplitBrakeTorque(float maxTorque, float force, float rearShare, float* front, float* rear) {
  const float r = rearShare;
  float f = 2.0f * (1.0f - r) * force * maxTorque;
  float b = 2.0f * r * force * maxTorque;
  // The caps divide by the shares; a share of exactly 0 or 1 keeps the capped side at M and the
  // other at 0 rather than dividing by zero.
  if (f > maxTorque) {
    f = maxTorque;
    b = r < 1.0f ? r / (1.0f - r) * maxTorque : maxTorque;
  }
  if (b > maxTorque) {
    b = maxTorque;
    f = r > 0.0f ? (1.0f - r) / r * maxTorque : maxTorque;
  }
  *front = f;
  *rear = b;
}

bool GameplayModeForcesDryTyres(int32_t gameplayMode) { return gameplayMode >= 7 && gameplayMode <= 10; }

bool DeriveCarSetup(const CarSetupParams& p, const CarSetupBlock& w, int32_t gameplayMode, DerivedCarSetup* out) {
  if (!p.Valid() || !out) return false;
  // Everything starts at zero, so a failed lookup below leaves zeros, and the caller's record is
  // written only once this local one is complete.
  DerivedCarSetup d{};
  d.mTyreSet = w.TyreSet;
  if (const uint8_t* row = TyreRow(p, w.TyreSet, gameplayMode)) {
    // The cold pressure field holds two floats, the pressures at settings 0 and 1, shared by front
    // and rear.
    const float at0 = RowF32(row, offsetof(SetupParamsTyreRow, mColdPressure));
    const float at1 = RowF32(row, offsetof(SetupParamsTyreRow, mColdPressure) + sizeof(float));
    d.mFrontTyrePressure = SetupInterpolate(w.FrontTyrePressure, at0, at1);
    d.mRearTyrePressure = SetupInterpolate(w.RearTyrePressure, at0, at1);
  }
  d.mSteeringIndex = w.SteeringIndex;
  const float settings[6] = {w.FrontRideHeight, w.RearRideHeight, w.FrontBumpLimit,
                             w.FrontDroopLimit, w.RearBumpLimit,  w.RearDroopLimit};
  // First-named limit (at 0), second-named (at 1).
  for (int i = 0; i < 6; ++i)
    d.mValue[i] = SetupInterpolate(settings[i], p.F32(SetupParamsLimitField(i, 1)), p.F32(SetupParamsLimitField(i, 0)));

  const float tableSettings[4] = {w.FrontSpring, w.RearSpring, w.FrontSpareSetting, w.RearSpareSetting};
  for (int k = 0; k < 4; ++k) {
    const uint32_t count = p.TableCount(k);
    const SetupParamsEntry* first = p.TableEntry(k, 0);
    const SetupParamsEntry* last = count ? p.TableEntry(k, count - 1) : nullptr;
    if (!first || !last) continue;
    // The setting spans the first to the last key, then snaps to a real entry. Keys 100, 150 and
    // 200 with setting 0.7 aim at 170 and pick 150; a tie goes to the earlier entry.
    const float key = SetupInterpolate(tableSettings[k], first->mKey, last->mKey);
    const int best = NearestSetupEntry(count, key, 1e8f, [&](uint32_t i) { return p.TableEntry(k, i); });
    if (best >= 0) d.mTableEntry[k] = *p.TableEntry(k, static_cast<uint32_t>(best));
  }

  SplitBrakeTorque(p.F32(offsetof(SetupParamsHeader, mMaxBrakeTorque)), w.BrakeForce, w.BrakeBalance,
                   &d.mFrontBrakeTorque, &d.mRearBrakeTorque);

  d.mPairIndexA = w.FrontWingIndex;
  d.mPairIndexB = w.RearWingIndex;
  const SetupParamsPairEntry* e1 =
      w.FrontWingIndex >= 0 ? p.PairEntry(0, static_cast<uint32_t>(w.FrontWingIndex)) : nullptr;
  const SetupParamsPairEntry* e2 =
      w.RearWingIndex >= 0 ? p.PairEntry(1, static_cast<uint32_t>(w.RearWingIndex)) : nullptr;
  if (e1 && e2 && e1->mSubCount > 0 && e2->mSubCount > 0) {
    const uint32_t i1 = static_cast<uint32_t>(w.FrontWingIndex), i2 = static_cast<uint32_t>(w.RearWingIndex);
    const SetupParamsEntry* a1e = p.PairSubEntry(0, i1, 0);
    const SetupParamsEntry* b1e = p.PairSubEntry(0, i1, e1->mSubCount - 1);
    const SetupParamsEntry* a2e = p.PairSubEntry(1, i2, 0);
    const SetupParamsEntry* b2e = p.PairSubEntry(1, i2, e2->mSubCount - 1);
    if (a1e && b1e && a2e && b2e) {
      const float a1 = a1e->mKey, b1 = b1e->mKey, a2 = a2e->mKey, b2 = b2e->mKey;
      float r = w.WingBalance;
      // r is the rear's share of the total. Its upper bound pairs the rear's last key with the
      // front's first, its lower bound the reverse; between them some total fits both tables,
      // given positive keys that rise from first to last.
      const float rMax = b2 / (a1 + b2);
      const float rMin = a2 / (b1 + a2);
      if (r > rMax) {
        r = rMax;
      } else if (r < rMin) {
        r = rMin;
      }
      // The total must keep r x total within a2..b2 and (1 - r) x total within a1..b1. With front
      // keys 10..30, rear keys 20..40 and r 0.5 it may run from 40 to 60; WingTotal 0.5 gives 50,
      // so each wing aims at 25.
      const float lo = std::max(a2 / r, a1 / (1.0f - r));
      const float hi = std::min(b2 / r, b1 / (1.0f - r));
      const float total = SetupInterpolate(w.WingTotal, lo, hi);
      const int ba = NearestSetupEntry(e1->mSubCount, (1.0f - r) * total, 999999.0f,
                                       [&](uint32_t j) { return p.PairSubEntry(0, i1, j); });
      const int bb =
          NearestSetupEntry(e2->mSubCount, r * total, 999999.0f, [&](uint32_t j) { return p.PairSubEntry(1, i2, j); });
      if (ba >= 0) d.mEntryA = *p.PairSubEntry(0, i1, static_cast<uint32_t>(ba));
      if (bb >= 0) d.mEntryB = *p.PairSubEntry(1, i2, static_cast<uint32_t>(bb));
    }
  }

  d.mEngineIndex = w.EngineIndex;
  // The gear count is capped at the record's seven ratio words.
  d.mGearCount = std::clamp(w.GearCount, 0, kSetupGearCount);
  for (int i = 0; i < d.mGearCount; ++i) d.mGearRatio[i] = w.GearRatio[i];
  const SetupParamsEntry* fuel = w.FuelTableIndex >= 0 ? p.FuelEntry(static_cast<uint32_t>(w.FuelTableIndex)) : nullptr;
  d.mFuelCapacity = fuel ? fuel->mKey : 0.0f;
  // A missing fuel entry means capacity 0, so a positive load becomes 0 too.
  d.mFuelLoad = std::min(w.FuelLoad, d.mFuelCapacity);
  *out = d;
  return true;
}

void ApplyDerivedSetup(const CarSetupParams& p, const DerivedCarSetup& d, int32_t gameplayMode, int32_t teamTier,
                       PhysicsCar& car) {
  if (const uint8_t* row = TyreRow(p, d.mTyreSet, gameplayMode)) {
    for (int wheel = 0; wheel < kWheelsPerCar; ++wheel) {
      WheelParameters block;
      // The row's bytes are copied straight over WheelParameters, so the two layouts must match.
      std::memcpy(&block,
                  row + (wheel < 2 ? offsetof(SetupParamsTyreRow, mFront) : offsetof(SetupParamsTyreRow, mRear)),
                  sizeof block);
      car.mWheels[wheel].SetWheelParameters(block);
      car.mWheels[wheel].SetColdPressure(wheel < 2 ? d.mFrontTyrePressure : d.mRearTyrePressure);
    }
  }
  // The mass block and the floor coefficient after it (header words 0..24).
  float chassis[25];
  std::memcpy(chassis, p.MassBlock(), sizeof chassis);
  car.SetChassisParameters(chassis);
  if (d.mSteeringIndex >= 0) {
    if (const SetupParamsEntry* e = p.SteeringEntry(static_cast<uint32_t>(d.mSteeringIndex)))
      car.SetSteeringLock(e->mKey);
  }
  car.SetRideHeights(d.mValue[0], d.mValue[1]);
  car.SetTravelLimits(d.mValue[2], d.mValue[3], d.mValue[4], d.mValue[5]);
  float front[8], rear[8];
  // An entry is 32 bytes, handed over whole as eight floats.
  std::memcpy(front, &d.mTableEntry[0], 32);
  std::memcpy(rear, &d.mTableEntry[1], 32);
  car.SetSprings(front, rear);
  // The spare tables' entries stay in the derived record only: the car body has no use for them.
  const SetupParamsPairEntry* e1 = d.mPairIndexA >= 0 ? p.PairEntry(0, static_cast<uint32_t>(d.mPairIndexA)) : nullptr;
  const SetupParamsPairEntry* e2 = d.mPairIndexB >= 0 ? p.PairEntry(1, static_cast<uint32_t>(d.mPairIndexB)) : nullptr;
  // Wings are set as a pair: if either entry is missing, SetWings is not called for the other.
  if (e1 && e2) {
    float a[8], b[8];
    Vec4 pa, pb;
    std::memcpy(a, &d.mEntryA, 32);
    std::memcpy(b, &d.mEntryB, 32);
    std::memcpy(&pa, e1->mBody, 16);
    std::memcpy(&pb, e2->mBody, 16);
    car.SetWings(a, b, pa, pb);
  }
  car.SetBrakeTorques(d.mFrontBrakeTorque, d.mRearBrakeTorque);
  car.SetGearRatios(d.mGearCount, d.mGearRatio);
  if (d.mEngineIndex >= 0) {
    if (const SetupParamsEngineBlock* engine = p.EngineBlock(static_cast<uint32_t>(d.mEngineIndex))) {
      // Loading the block first gives the tier fresh values to work on, so repeated applications
      // do not stack it.
      InitEngineFromBlock(car.mEngine, *engine);
      car.ApplyTeamTier(teamTier);
    }
  }
  car.SetFuel(d.mFuelCapacity, d.mFuelLoad);
}

bool ApplyCarSetupRecord(const CarSetupParams& p, const void* record, int32_t gameplayMode, int32_t teamTier,
                         PhysicsCar& car, DerivedCarSetup* derived) {
  CarSetupBlock block;
  std::memcpy(&block, record, sizeof block);
  DerivedCarSetup local;
  DerivedCarSetup* d = derived ? derived : &local;
  // On failure the car and the caller's derived record stay untouched.
  if (!DeriveCarSetup(p, block, gameplayMode, d)) return false;
  ApplyDerivedSetup(p, *d, gameplayMode, teamTier, car);
  return true;
}
