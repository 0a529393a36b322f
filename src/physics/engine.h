// A car's engine and clutch.
//
// The throttle drives the crank through a torque curve; the clutch and the selected gear couple
// the crank to the driven wheels; the idle floor, the rev limiter and the pit-lane limiter bound
// the crank speed; the step returns the torque delivered to the rear axle. Every player car and AI
// car owns one; the AI's pedal controller also steps copies of the AI cars' engines. The step is a
// function of the engine's own state, its inputs and the one race setting it reads
// (`FuelDepletion`), which the caller passes in.
#pragma once

#include <cstdint>

constexpr int kTorqueCurveMax = 41;
constexpr int kGearRatioCount = 9;  // reverse, neutral, first .. seventh; index gear + 1
constexpr float kRadPerSecToRpm = 19.0985947f;
constexpr float kRpmToRadPerSec = 0.052359879f;

struct TorqueCurvePoint {
  float mRpm;
  float mTorque;  // N m
};

class CPhysicsCarEngine {
 public:
  // Init with the built-in default data (a usable curve and gearing, so that a constructed engine
  // already drives).
  CPhysicsCarEngine();
  virtual ~CPhysicsCarEngine() = default;

  // Reset, six forward gears, 0.75 kg per unit of fuel, capacity at least 1.
  void Init();
  // The Reset values: idle crank speed, neutral, full tank, no cuts.
  void Reset();

  // One step: throttle and clutch 0..1; wheelSpin the driven wheels' spin as crank-side speed
  // before the ratio; reactionTorque is not used by the step. fuelDepletion is the settings key of
  // that name. Returns the torque at the rear axle, N m.
  float Update(float throttle, float clutch, float wheelSpin, float reactionTorque, float dt,
               uint8_t fuelDepletion = 0);

  // The car's own points in rising rpm (at most 40); the step's last entry (25000 rpm, 330 N m) is
  // appended. Sets the rev limit to 16000.
  void SetTorqueCurve(const TorqueCurvePoint* points, int count, float inertia, float unusedValue,
                      float clutchStiffness);
  // The whole table, reverse first (kGearRatioCount entries at most, indexed gear + 1).
  void SetGearRatios(int count, const float* ratios);
  // A setup's forward ratios, first gear first, into the slots of gears 1..count (at most seven);
  // the forward-gear count follows them, so that a seven-speed setup has a seventh gear. Reverse
  // and neutral keep their ratios.
  void SetForwardGearRatios(int count, const float* ratios);
  void SetFuel(float capacity, float fuel);
  // The torque of the curve at an rpm (0 above the last entry; the first entry's torque below it).
  float CurveTorque(float rpm) const;
  // The ratio of the selected gear; a gear outside reverse .. seventh has none (0, as neutral)
  // rather than reading past the table.
  float Ratio() const {
    int i = mGear + 1;
    return (i >= 0 && i < kGearRatioCount) ? mRatios[i] : 0.0f;
  }

  float mDisplayRpm;
  int8_t mGear;
  int32_t mForwardGears;
  float mRatios[kGearRatioCount];
  float mCrankSpeed;
  float mPrevCrankSpeed;
  float mRpm;
  TorqueCurvePoint mTorqueCurve[kTorqueCurveMax];
  int32_t mTorqueCurveCount;
  float mRevLimit;
  float mInertia;
  float mUnusedCurveValue;
  float mClutchTorque;
  float mClutchStiffness;
  float mEngineTemperature;
  uint32_t mReserved;
  float mFuelCapacity;
  float mFuel;
  float mFuelMassFactor;
  float mPowerCut;
  uint32_t mCutOff[3];
  uint32_t mPitLimiter;
  uint32_t mShiftLock;
  uint32_t mGearSkip[kGearRatioCount];
};

// The engine data a constructed engine starts from (also the sample car's): the curve, gearing,
// crank inertia and clutch stiffness chosen so that the rev limit bounds the top gear's speed.
struct DefaultEngineData {
  static const TorqueCurvePoint kCurve[];
  static const int kCurveCount;
  static const float kRatios[kGearRatioCount];
  static constexpr float kInertia = 0.2f;
  static constexpr float kClutchStiffness = 10.0f;
  static constexpr float kFuelCapacity = 100.0f;
};
