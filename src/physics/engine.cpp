#include "physics/engine.h"

#include <algorithm>

// The sample engine. The crank speed w counts rpm / 19.0985947; the step's crank drag 0.2 w is
// part of the curve, so the net crank torque 3 (T - 0.2 w) stays between 520 and 630 N m from idle
// to the rev limit. The gearing puts 16000 rpm (w = 837.8) in sixth at about 80 m/s on 0.33 m
// wheels; the clutch stiffness is as high as a free-spinning rear wheel (2.64 kg m^2 about its
// axle) allows in first gear at the 13.75 ms sub-step, so the clutch slips little at top speed.
const TorqueCurvePoint DefaultEngineData::kCurve[] = {{0.0f, 200.0f},     {4000.0f, 250.0f},  {8000.0f, 290.0f},
                                                      {12000.0f, 320.0f}, {15000.0f, 340.0f}, {17000.0f, 345.0f}};
const int DefaultEngineData::kCurveCount = 6;
const float DefaultEngineData::kRatios[kGearRatioCount] = {-0.1f,   0.0f,    0.1085f, 0.1321f, 0.1608f,
                                                           0.1958f, 0.2383f, 0.2890f, 0.2890f};

CPhysicsCarEngine::CPhysicsCarEngine() {
  mForwardGears = 6;
  std::copy(DefaultEngineData::kRatios, DefaultEngineData::kRatios + kGearRatioCount, mRatios);
  SetTorqueCurve(DefaultEngineData::kCurve, DefaultEngineData::kCurveCount, DefaultEngineData::kInertia, 0.0f,
                 DefaultEngineData::kClutchStiffness);
  mFuelCapacity = DefaultEngineData::kFuelCapacity;
  mFuel = mFuelCapacity;
  mFuelMassFactor = 0.75f;
  mReserved = 0;
  mShiftLock = 0;
  Init();
}

void CPhysicsCarEngine::Init() {
  Reset();
  mForwardGears = 6;
  mFuelMassFactor = 0.75f;
  if (mFuelCapacity < 1.0f) mFuelCapacity = 1.0f;
}

void CPhysicsCarEngine::Reset() {
  mDisplayRpm = 500.000061f;
  mGear = 0;
  mCrankSpeed = 26.1799393f;
  mPrevCrankSpeed = 0.0f;
  mRpm = mCrankSpeed * kRadPerSecToRpm;
  mClutchTorque = 0.0f;
  mEngineTemperature = 200.0f;
  mReserved = 0;
  mFuel = mFuelCapacity;
  mPowerCut = 0.0f;
  mCutOff[0] = mCutOff[1] = mCutOff[2] = 0;
  mPitLimiter = 0;
  mShiftLock = 0;
  std::fill(mGearSkip, mGearSkip + kGearRatioCount, 0u);
}

void CPhysicsCarEngine::SetTorqueCurve(const TorqueCurvePoint* points, int count, float inertia, float unusedValue,
                                       float clutchStiffness) {
  count = std::clamp(count, 0, kTorqueCurveMax - 1);
  for (int i = 0; i < count; ++i) mTorqueCurve[i] = points[i];
  mTorqueCurve[count] = TorqueCurvePoint{25000.0f, 330.0f};
  mTorqueCurveCount = count + 1;
  mInertia = inertia;
  mUnusedCurveValue = unusedValue;
  mClutchStiffness = clutchStiffness;
  mRevLimit = 16000.0f;
}

void CPhysicsCarEngine::SetGearRatios(int count, const float* ratios) {
  count = std::clamp(count, 0, kGearRatioCount);
  for (int i = 0; i < count; ++i) mRatios[i] = ratios[i];
}

void CPhysicsCarEngine::SetForwardGearRatios(int count, const float* ratios) {
  count = std::clamp(count, 0, kGearRatioCount - 2);
  for (int gear = 1; gear <= count; ++gear) mRatios[gear + 1] = ratios[gear - 1];
  if (count > 0) mForwardGears = count;
}

void CPhysicsCarEngine::SetFuel(float capacity, float fuel) {
  mFuelCapacity = capacity;
  mFuel = fuel;
}

float CPhysicsCarEngine::CurveTorque(float rpm) const {
  for (int i = 0; i < mTorqueCurveCount; ++i) {
    if (mTorqueCurve[i].mRpm > rpm) {
      // Below the first entry the curve is held at its first torque (the data starts at or below
      // idle, so this is only reached during a stall).
      if (i == 0) return mTorqueCurve[0].mTorque;
      const TorqueCurvePoint& a = mTorqueCurve[i - 1];
      const TorqueCurvePoint& b = mTorqueCurve[i];
      float span = b.mRpm - a.mRpm;
      if (!(span > 0.0f)) return b.mTorque;
      return (a.mTorque * (b.mRpm - rpm) + b.mTorque * (rpm - a.mRpm)) / span;
    }
  }
  return 0.0f;
}

float CPhysicsCarEngine::Update(float throttle, float clutch, float wheelSpin, float, float dt, uint8_t fuelDepletion) {
  float t = CurveTorque(mRpm);
  t = t * (1.0f - mPowerCut);
  if (mCutOff[0] || mCutOff[1] || mCutOff[2]) t = 0.0f;
  if (fuelDepletion && mFuel <= 0.0f) t = 0.0f;

  // Implicit in the clutch coupling, so a stiff clutch cannot make the crank oscillate.
  float w = mCrankSpeed;
  mPrevCrankSpeed = w;
  float inertiaRate = dt > 0.0f ? mInertia / dt : 0.0f;
  float numerator = w * inertiaRate + 3.0f * (t * throttle - 0.2f * w);
  float denominator = inertiaRate;
  float r = Ratio();
  // A zero ratio couples nothing and would divide by zero: it counts as neutral.
  bool engaged = mGear != 0 && r != 0.0f;
  if (engaged) {
    float k = mClutchStiffness * clutch;
    numerator += k * wheelSpin / r;
    denominator += k;
  }
  // A zero crank inertia with the clutch open leaves nothing to integrate: the crank holds.
  if (denominator != 0.0f) w = numerator / denominator;
  mRpm = w * kRadPerSecToRpm;

  if (mRpm < 4000.0f) {
    bool idle = fuelDepletion ? (mFuel > 0.0f) : (mPowerCut < 1.0f);
    if (idle) {
      w = 209.439514f;
      mRpm = w * kRadPerSecToRpm;
    }
  }
  if (w < 0.0f) {
    w = 0.0f;
    mRpm = 0.0f;
  }
  if (mRpm > mRevLimit) {
    w = mRevLimit * kRpmToRadPerSec;
    mRpm = mRevLimit;
  }
  if (mPitLimiter && mRpm > 9300.0f) {
    w = 486.946869f;
    mRpm = 9300.0f;
  }
  mCrankSpeed = w;
  mDisplayRpm += 0.5f * (w * kRadPerSecToRpm - mDisplayRpm);

  if (!engaged) {
    mClutchTorque = 0.0f;
    return 0.0f;
  }
  float c = mClutchStiffness * clutch * (w - wheelSpin / r);
  c = std::clamp(c, -1000.0f, 1000.0f);
  if (c < 0.0f) c = 0.001f;
  mClutchTorque = c;
  return c / r;
}
