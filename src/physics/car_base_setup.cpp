#include "physics/car_base_setup.h"

#include <string>

#include <cmath>
#include <cstring>

#include "physics/engine.h"

CarBaseSetup DefaultCarBaseSetup() {
  CarBaseSetup s{};
  s.mWheelbase = 2.8f;
  s.mFrontTrack = 1.45f;
  s.mRearTrack = 1.42f;
  s.mMass = 600.0f;
  // The box tree puts the wheel centres at the height of the centre of mass, so G.y is the wheel
  // radius less the ride height.
  s.mCentreOfMass = V4(0.0f, 0.2875f, -0.05f);
  s.mFrontRadius = 0.33f;
  s.mFrontWidth = 0.30f;
  s.mFrontWheelMass = 10.0f;
  s.mRearRadius = 0.33f;
  s.mRearWidth = 0.38f;
  s.mRearWheelMass = 11.0f;
  // Spring rates stay below wheel mass / dt^2, the bound of the suspension's travel clamp, so the
  // static sag the geometry computes is the one the car settles at.
  s.mFrontSpring = 35000.0f;
  s.mFrontDamper = 1800.0f;
  s.mFrontRideHeight = 0.0425f;
  s.mFrontBump = 0.10f;
  s.mFrontDroop = -0.02f;
  s.mRearSpring = 40000.0f;
  s.mRearDamper = 2000.0f;
  s.mRearRideHeight = 0.06f;
  s.mRearBump = 0.10f;
  s.mRearDroop = -0.02f;
  s.mFrontBrakeTorque = V4(1800.0f, 0, 0);
  s.mRearBrakeTorque = V4(1400.0f, 0, 0);
  s.mFrontWing = V4(0.4f, 0, 0);
  s.mFrontWingPoint = V4(0.0f, 0.15f, 2.3f);
  s.mRearWing = V4(0.5f, 0, 0);
  s.mRearWingPoint = V4(0.0f, 0.75f, -2.0f);
  s.mFloor = V4(0.4f, 0, 0);
  s.mFloorPoint = V4(0.0f, 0.0f, -0.1f);
  s.mDrag = V4(1.0f, 0, 0);
  s.mDragPoint = V4(0.0f, 0.3f, 0.0f);
  s.mEngineValue = 0.0f;
  s.mCrankInertia = DefaultEngineData::kInertia;
  s.mCurveValue = 0.0f;
  s.mClutchStiffness = DefaultEngineData::kClutchStiffness;
  for (int i = 0; i < kGearRatioCount; ++i) s.mGearRatios[i] = DefaultEngineData::kRatios[i];
  return s;
}

bool ReadCarBaseSetup(const void* data, size_t size, CarBaseSetup* out, std::string* error) {
  auto fail = [error](const char* message) {
    if (error) *error = message;
    return false;
  };
  if (!data || !out || size != sizeof(CarBaseSetup)) return fail("car setup: not one record");
  CarBaseSetup record;
  std::memcpy(static_cast<void*>(&record), data, sizeof(record));
  // A not-a-number, infinite or absurd value would poison every step of the car; such a file is
  // refused. No real value comes near the limit (the largest are spring rates of some 10^5 N/m).
  constexpr float kLimit = 1.0e7f;
  float words[sizeof(CarBaseSetup) / 4];
  std::memcpy(words, data, sizeof(words));
  for (float w : words)
    if (!(w >= -kLimit && w <= kLimit)) return fail("car setup: a value is not a number or out of range");
  // The values the car divides by or integrates with must be physical.
  const float positive[] = {record.mMass,           record.mWheelbase,     record.mFrontTrack,  record.mRearTrack,
                            record.mFrontRadius,    record.mRearRadius,    record.mFrontWidth,  record.mRearWidth,
                            record.mFrontWheelMass, record.mRearWheelMass, record.mCrankInertia};
  for (float v : positive)
    if (!(v > 0.0f)) return fail("car setup: a mass, size or inertia is not positive");
  const float notNegative[] = {record.mFrontSpring, record.mRearSpring, record.mFrontDamper, record.mRearDamper,
                               record.mClutchStiffness};
  for (float v : notNegative)
    if (v < 0.0f) return fail("car setup: a spring, damper or clutch rate is negative");
  *out = record;
  return true;
}
