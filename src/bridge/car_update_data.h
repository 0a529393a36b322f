// CarUpdateData: the record of CAR_UPDATED, one per car and game tick.
//
// The physics builds it at the start of the scratchpad and sends it from there, so it is valid only
// during the send: a receiver copies what it keeps before returning. The bridge keeps timestamped
// copies and interpolates them for the displayed frame; the session clock, the player control, the
// force feedback and the game audio read it directly in their handlers.
//
// No file, DMA or hardware reads this record, so it carries one ordinary C++ pointer (the car body);
// on a 64-bit host that word is 8 bytes wide and the fields after it sit 4 bytes further than a
// 32-bit layout would put them. The offsets asserted below are this build's layout.
#pragma once

#include <cstddef>

#include "platform/ee/types.h"

// The further values of a wheel block, by index into CarUpdateWheel::mValues.
enum class CarWheelValue : s32 {
  kLoad = 0,         // vertical tyre load (N)
  kGrip = 1,         // tyre grip factor
  kPressure = 2,     // tyre pressure
  kTemperature = 3,  // tyre temperature
  kWear = 4,         // tyre wear 0..1
  kBrakeTemperature = 5,
  kBrakeFade = 6,
  kBrakeWear = 7,
  kBrakeFailed = 8,   // 1.0 when the brake has failed
  kSliding = 9,       // 1.0 while the tyre slides
  kSpin = 10,         // spin about the axle (rad/s)
  kRadius = 11,       // tyre radius (m)
  kWheelDamage = 12,  // damage of the wheel 0..1
  kCount = 13
};

// One wheel of the car, in wheel order 0 front left, 1 front right, 2 rear left, 3 rear right.
struct CarUpdateWheel {
  f32 mPlacement[4][4];  // three axis rows and the position; front wheels turned by the steering
  f32 mSlip[4];          // slip vector; its length is the slide speed at the contact
  f32 mContactPoint[4];  // ground contact point (world)
  f32 mGroundNormal[4];
  f32 mGroundVelocity[4];
  s32 mSurface;           // surface code, 0 track, 3 and above off the track
  s32 mGroundState;       // 2 touching; any non-zero value counts as touching for force feedback
  s32 mOnCar;             // 1 attached
  f32 mSuspensionDamage;  // damage of the wheel's suspension part 0..1
  f32 mValues[static_cast<s32>(CarWheelValue::kCount)];
  s32 mPad[3];
};
static_assert(sizeof(CarUpdateWheel) == 208);
static_assert(offsetof(CarUpdateWheel, mSlip) == 64);
static_assert(offsetof(CarUpdateWheel, mSurface) == 128);
static_assert(offsetof(CarUpdateWheel, mValues) == 144);

// The pit-stop crew's pose of one car (written by the physics' animation mailbox): a header with
// the active word and one flag per entry, then ten 80-byte pose blocks.
constexpr s32 kCarPoseEntries = 10;
struct CarPoseRecord {
  u32 mActive;
  u32 mEntryActive[kCarPoseEntries];
  u32 mSpare[9];
  f32 mEntries[kCarPoseEntries][20];
};
static_assert(sizeof(CarPoseRecord) == 880);
static_assert(offsetof(CarPoseRecord, mEntries) == 80);

// Bits of CarUpdateData::mGripFlags (they set the two per-car masks of the player control).
constexpr s32 kCarGripFlagFrontWingOff = 1;  // a front wing half is off or broken
constexpr s32 kCarGripFlagRearWingOff = 2;   // the rear wing is off or broken

struct alignas(16) CarUpdateData {
  u32 mLeading[4];          // cleared at the start of every build
  f32 mPosition[4];         // reference position (m), w = 1
  f32 mOrientation[4];      // unit quaternion x, y, z, w
  f32 mVelocity[4];         // linear velocity (m/s)
  f32 mAngularVelocity[4];  // rad/s, world axes
  CarUpdateWheel mWheels[4];
  CarPoseRecord mPose;
  f32 mSteering;     // steering angle (rad)
  f32 mCameraShake;  // the car's shake generator output
  f32 mEngineRpm;
  f32 mBrake;             // brake pedal 0..1
  f32 mThrottle;          // 0..1
  f32 mFailure;           // failure amount 0..1
  f32 mFuel;              // fuel load
  s32 mZero;              // always 0
  s32 mCarIndex;          // 0..21
  s32 mCarIndex2;         // the car index again
  s32 mSlotType;          // 1..4 the player number of a player car, -1 an AI car
  s32 mOne;               // constant 1
  s32 mCarState;          // further state code of the car (3: see the player control's grip values)
  s32 mGripFlags;         // kCarGripFlag* bits
  const void* mpCarBody;  // PhysicsCar or PhysicsAICar
  s32 mWetLook;           // 1 when `WeatherState` is non-zero or the gameplay mode is 7 to 10
  s32 mPlayerCar;         // 1 player car, 0 AI car
  s32 mCollisionEvent;    // the program-wide collision-event word
  s8 mGear;               // -1 reverse, 0 neutral, 1..
  u8 mPad[3];
};
static_assert(offsetof(CarUpdateData, mPosition) == 16);
static_assert(offsetof(CarUpdateData, mWheels) == 80);
static_assert(offsetof(CarUpdateData, mPose) == 80 + 4 * 208);
static_assert(offsetof(CarUpdateData, mSteering) == 1792);
static_assert(offsetof(CarUpdateData, mpCarBody) == 1848);
static_assert(offsetof(CarUpdateData, mGear) == 1868);
static_assert(sizeof(CarUpdateData) == 1872);
static_assert(sizeof(CarUpdateData) <= 0x4000, "built in the 16 KB scratchpad");
