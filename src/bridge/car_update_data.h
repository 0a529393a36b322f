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

#include "core/game_limits.h"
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

// The pit-stop crew's pose of one car (written by the physics' animation mailbox; entries 0 and 1
// go out in the record's links): a header with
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

// One of the seven body-part slots of a car: attached to the body, flying on its own pose, or gone.
// Slot 3 is the front wing and slot 5 the rear wing: the player control's two per-car flags (a wing
// off the car) are read from their states.
constexpr s32 kCarElementCount = 7;
constexpr s32 kCarElementFrontWing = 3;
constexpr s32 kCarElementRearWing = 5;
constexpr s32 kCarElementAttached = 0;
constexpr s32 kCarElementDetached = 1;  // moving on mPosition / mOrientation
constexpr s32 kCarElementRemoved = 2;   // any other value also counts as removed
struct CarElementState {
  s32 mKind;   // the part's slot number 0..6
  s32 mState;  // kCarElement*
  s32 mPad[2];
  f32 mPosition[4];
  f32 mOrientation[4];  // quaternion; meaningful in state kCarElementDetached
};
static_assert(sizeof(CarElementState) == 48);
static_assert(offsetof(CarElementState, mPosition) == 16);

// A linked part of the car: two points and two orientations with a value each. The physics carries
// the pit crew's pose entries 0 and 1 of the car (80 bytes each) in the two links.
struct CarLinkState {
  f32 mPointA[4];
  f32 mPointB[4];
  f32 mOrientationA[4];
  f32 mOrientationB[4];
  f32 mValueA;
  f32 mValueB;
  f32 mPad[2];
};
static_assert(sizeof(CarLinkState) == 80);

// The record. Field names follow the bridge's view where the physics' own names were not already in
// use; the comments give the other name of a field where the two differ (mWheels is the first
// wheel set mWheelsA, mAngularVelocity the body vector mAuxVector, mSteering mScalar0, mCameraShake
// mScalar1, mEngineRpm mEngineSpeed, mSlotType mPlayerNumber, mpCarBody mPhysicsLink, mWetLook
// mEffectWord, mPlayerCar mPlayerControlled).
struct alignas(16) CarUpdateData {
  CarElementState mElements[kCarElementCount];
  s32 mGroupFlagA;  // 1: the first detached group is drawn at its own pose
  s32 mGroupFlagB;
  s32 mPad0[2];
  f32 mGroupPositionA[4];
  f32 mGroupOrientationA[4];
  f32 mGroupPositionB[4];
  f32 mGroupOrientationB[4];
  s32 mGroupsValid;  // non-zero when the two group poses are meaningful
  s32 mPad1[3];
  f32 mPosition[4];         // reference position (m), w = 1
  f32 mOrientation[4];      // unit quaternion x, y, z, w
  f32 mVelocity[4];         // linear velocity (m/s)
  f32 mAngularVelocity[4];  // rad/s, world axes
  CarUpdateWheel mWheels[kWheelsPerCar];
  f32 mAuxPositionC[4];  // the third auxiliary pose: the car body's reference pose
  f32 mAuxOrientationC[4];
  CarLinkState mLinks[2];
  CarUpdateWheel mWheelsB[kWheelsPerCar];  // the second and third wheel sets (this physics leaves them empty)
  CarUpdateWheel mWheelsC[kWheelsPerCar];
  f32 mSteering;     // steering angle (rad)
  f32 mCameraShake;  // the car's shake generator output
  f32 mEngineRpm;
  f32 mBrake;       // brake pedal 0..1
  f32 mThrottle;    // 0..1
  f32 mFailure;     // failure amount 0..1
  f32 mFuel;        // fuel load
  s32 mStateWord;   // 0 in player cars' records; the driver state of a computer car
  s32 mModelIndex;  // the car renderer's row of the car: the car index
  union {
    s32 mCarIndex;   // 0..21
    s32 mCarIndex2;  // older name of the same word; use mCarIndex
  };
  s32 mSlotType;  // 1..4 the player number of a player car, -1 an AI car
  s32 mAuxWord;   // 1 in player cars' records; 1 in this physics' AI cars' too
  union {
    s32 mShadowState;  // -1, 0 or 1: the renderer picks the shadow kind from its sign
    s32 mCarState;     // older name of the same word (the player control reads 3 as a grip state)
  };
  const void* mpCarBody;  // PhysicsCar or PhysicsAICar
  s32 mWetLook;           // 1 when `WeatherState` is non-zero or the gameplay mode is 7 to 10
  s32 mPlayerCar;         // 1 player car, 0 AI car
  s32 mValid;             // 1 in every record the bridge stores; 0 an unusable record
  s32 mSnap;              // the state jumped (replay switch): the receiver must not interpolate across
  s8 mGear;               // -1 reverse, 0 neutral, 1..
  u8 mPad[3];
};
static_assert(offsetof(CarUpdateData, mElements) == 0);
static_assert(offsetof(CarUpdateData, mGroupFlagA) == 336);
static_assert(offsetof(CarUpdateData, mGroupPositionA) == 352);
static_assert(offsetof(CarUpdateData, mGroupsValid) == 416);
static_assert(offsetof(CarUpdateData, mPosition) == 432);
static_assert(offsetof(CarUpdateData, mWheels) == 496);
static_assert(offsetof(CarUpdateData, mAuxPositionC) == 1328);
static_assert(offsetof(CarUpdateData, mLinks) == 1360);
static_assert(offsetof(CarUpdateData, mWheelsB) == 1520);
static_assert(offsetof(CarUpdateData, mWheelsC) == 2352);
static_assert(offsetof(CarUpdateData, mSteering) == 3184);
static_assert(offsetof(CarUpdateData, mStateWord) == 3212);
static_assert(offsetof(CarUpdateData, mModelIndex) == 3216);
static_assert(offsetof(CarUpdateData, mCarIndex) == 3220);
static_assert(offsetof(CarUpdateData, mShadowState) == 3232);
static_assert(offsetof(CarUpdateData, mpCarBody) == 3240);
static_assert(offsetof(CarUpdateData, mValid) == 3256);
static_assert(offsetof(CarUpdateData, mSnap) == 3260);
static_assert(offsetof(CarUpdateData, mGear) == 3264);
static_assert(sizeof(CarUpdateData) == 3280);
static_assert(sizeof(CarUpdateData) <= 0x4000, "built in the 16 KB scratchpad");
