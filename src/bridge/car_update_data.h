// CarUpdateData: the record of CAR_UPDATED, one per car and game tick.
//
// The physics builds it at the start of the scratchpad and sends it from there, so it is valid only
// during the send: a receiver copies what it keeps before returning. The bridge keeps timestamped
// copies and interpolates them for the displayed frame; the session clock, the player control, the
// force feedback, the commentary and the game audio read it directly in their handlers.
//
// No file, DMA or hardware reads this record, so it carries one ordinary C++ pointer (the physics
// link); on a 64-bit host that word is 8 bytes wide and the fields after it sit 4 bytes further
// than a 32-bit layout would put them. Every field before it keeps the 32-bit layout's offset.
//
// What the generic scalars carry is the physics' choice; the comments give it, field by field.
#pragma once

#include <cstddef>

#include "core/game_limits.h"
#include "platform/ee/types.h"

// One wheel, in wheel order 0 front left, 1 front right, 2 rear left, 3 rear right. The comment of
// each field gives what the physics puts there (0 where it leaves a field empty).
struct alignas(16) CarWheelState {
  f32 mRows[4][4];      // placement: three axis rows and the centre; front wheels turned by the steering
  f32 mPosition[4];     // wheel centre (world), w = 1
  f32 mOrientation[4];  // the placement's rotation as a quaternion x, y, z, w
  f32 mVectorA[4];      // slip: the contact point's sliding velocity over the ground (0 off the ground)
  f32 mVectorB[4];      // ground contact point (world)
  f32 mScalar0;         // spin about the axle (rad/s): a front wheel smokes only while locked
  s32 mWord0;           // surface type under the wheel: 0 tarmac, 2 grass, 3 to 8 gravel-type
  f32 mScalar1;         // 1.0 while the tyre slides at its grip limit, else 0
  s32 mWord1;           // mark-surface flag: 1 while the attached wheel touches the ground
  s32 mWord2;           // on-ground word: the wheel's ground state, non-zero touching (2 resting)
  s32 mActive;          // non-zero: the wheel is on the car and its record is present
  s32 mWord3;           // not used (0)
  s32 mWord4;           // 1 when the wheel's brake has failed
  f32 mTriple[3];       // ground normal under the wheel
  f32 mScalar2;         // vertical tyre load (N)
  f32 mScalar3;         // tyre grip factor
  f32 mScalar4;         // tyre wear 0..1
  s32 mWord5;           // 1 when the tyre is punctured or off its rim
  f32 mBlend[6];        // see CarWheelBlend
  f32 mScalar5;         // brake temperature
  s32 mWord6;           // not used (0)
  f32 mScalar6;         // tyre temperature
  f32 mScalar7;         // damage of the wheel's suspension part 0..1
  f32 mBuildUp[5];      // what the tyre picked up off the track, 0..1 by kind (TyreDirtKind)
  f32 mWetness;         // how wet the tyre is, 0..1
  s32 mPad;
  f32 mGroundVelocity[4];  // the ground's velocity at the contact
};
static_assert(sizeof(CarWheelState) == 272);
static_assert(offsetof(CarWheelState, mPosition) == 64);
static_assert(offsetof(CarWheelState, mVectorA) == 96);
static_assert(offsetof(CarWheelState, mScalar0) == 128);
static_assert(offsetof(CarWheelState, mWord0) == 132);
static_assert(offsetof(CarWheelState, mWord1) == 140);
static_assert(offsetof(CarWheelState, mActive) == 148);
static_assert(offsetof(CarWheelState, mTriple) == 160);
static_assert(offsetof(CarWheelState, mScalar4) == 180);
static_assert(offsetof(CarWheelState, mBlend) == 188);
static_assert(offsetof(CarWheelState, mScalar5) == 212);
static_assert(offsetof(CarWheelState, mScalar7) == 224);
static_assert(offsetof(CarWheelState, mBuildUp) == 228);
static_assert(offsetof(CarWheelState, mGroundVelocity) == 256);

// The six interpolated wheel values of CarWheelState::mBlend, by index.
enum class CarWheelBlend : s32 {
  kPressure = 0,     // tyre pressure
  kBrakeFade = 1,    // brake fade 0..1
  kBrakeWear = 2,    // brake wear 0..1
  kRadius = 3,       // tyre radius (m)
  kWheelDamage = 4,  // damage of the wheel 0..1 (1 once its tyre is off)
  kSpare = 5,        // not used (0)
  kCount = 6
};

// One of the seven body-part slots of a car: attached to the body, flying on its own pose, or gone.
// Slot 3 is the front wing and slot 5 the rear wing: the player control's two per-car flags (a wing
// off the car) are read from their states.
constexpr s32 kCarElementCount = 7;
constexpr s32 kCarElementFrontWing = 3;
constexpr s32 kCarElementRearWing = 5;
constexpr s32 kCarElementAttached = 0;
constexpr s32 kCarElementDetached = 1;  // moving on mPosition / mOrientation
constexpr s32 kCarElementRemoved = 2;   // any other value also counts as removed
struct alignas(16) CarElementState {
  s32 mKind;   // the part's slot number 0..6
  s32 mState;  // kCarElement*
  s32 mPad[2];
  f32 mPosition[4];
  f32 mOrientation[4];  // quaternion; meaningful in state kCarElementDetached
};
static_assert(sizeof(CarElementState) == 48);
static_assert(offsetof(CarElementState, mPosition) == 16);

// A linked part of the car: two points and two orientations with a value each. The physics carries
// the pit crew's pose entries 0 and 1 of the car in the two links (80 bytes each, their layout).
struct alignas(16) CarLinkState {
  f32 mPointA[4];
  f32 mPointB[4];
  f32 mOrientationA[4];
  f32 mOrientationB[4];
  f32 mValueA;
  f32 mValueB;
  f32 mPad[2];
};
static_assert(sizeof(CarLinkState) == 80);
static_assert(offsetof(CarLinkState, mValueA) == 64);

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
  s32 mNoMarks;      // non-zero: the car lays no tyre marks (this physics always leaves it 0)
  s32 mPad1[2];
  f32 mPosition[4];     // world position of the car body (its reference point), w = 1
  f32 mOrientation[4];  // unit quaternion x, y, z, w
  f32 mVelocity[4];     // linear velocity (m/s)
  f32 mAuxVector[4];    // angular velocity (rad/s, world axes)
  CarWheelState mWheelsA[kWheelsPerCar];
  f32 mAuxPositionC[4];  // the third auxiliary pose: the car body's reference pose
  f32 mAuxOrientationC[4];
  CarLinkState mLinks[2];
  CarWheelState mWheelsB[kWheelsPerCar];  // the second and third wheel sets (this physics leaves them empty)
  CarWheelState mWheelsC[kWheelsPerCar];
  f32 mScalar0;              // steering angle (rad)
  f32 mScalar1;              // the steering shake offset of the car's shake generator
  f32 mScalar2;              // brake pedal 0..1
  f32 mEngineSpeed;          // rpm
  f32 mScalar4;              // engine load: the torque through the clutch (N m)
  f32 mScalar5;              // throttle 0..1
  f32 mScalar6;              // failure amount 0..1
  f32 mScalar7;              // fuel load
  s32 mStateWord;            // 0 in player cars' records; the driver state of a computer car
  s32 mModelIndex;           // the car renderer's row of the car: the car index
  s32 mCarIndex;             // 0..21
  s32 mPlayerNumber;         // 1..4 the player number of a player car, -1 a computer car
  s32 mAuxWord;              // 1 in player cars' records; 1 in this physics' computer cars' too
  s32 mShadowState;          // -1, 0 or 1: the renderer picks the shadow kind from its sign
  const void* mPhysicsLink;  // PhysicsCar or PhysicsAICar
  s32 mEffectWord;           // light flag: 1 when `WeatherState` is non-zero or the gameplay mode is 7 to 10
  s32 mPlayerControlled;     // 1 player car, 0 computer car
  s32 mValid;                // 1 in every record the bridge stores; 0 an unusable record
  s32 mSnap;                 // the state jumped (replay switch): the receiver must not interpolate across
  s8 mGear;                  // -1 reverse, 0 neutral, 1..
};
static_assert(offsetof(CarUpdateData, mElements) == 0);
static_assert(offsetof(CarUpdateData, mGroupFlagA) == 336);
static_assert(offsetof(CarUpdateData, mGroupPositionA) == 352);
static_assert(offsetof(CarUpdateData, mGroupsValid) == 416);
static_assert(offsetof(CarUpdateData, mPosition) == 432);
static_assert(offsetof(CarUpdateData, mAuxVector) == 480);
static_assert(offsetof(CarUpdateData, mWheelsA) == 496);
static_assert(offsetof(CarUpdateData, mAuxPositionC) == 1584);
static_assert(offsetof(CarUpdateData, mLinks) == 1616);
static_assert(offsetof(CarUpdateData, mWheelsB) == 1776);
static_assert(offsetof(CarUpdateData, mWheelsC) == 2864);
static_assert(offsetof(CarUpdateData, mScalar0) == 3952);
static_assert(offsetof(CarUpdateData, mEngineSpeed) == 3964);
static_assert(offsetof(CarUpdateData, mScalar7) == 3980);
static_assert(offsetof(CarUpdateData, mStateWord) == 3984);
static_assert(offsetof(CarUpdateData, mCarIndex) == 3992);
static_assert(offsetof(CarUpdateData, mShadowState) == 4004);
static_assert(offsetof(CarUpdateData, mPhysicsLink) == 4008);
static_assert(offsetof(CarUpdateData, mValid) == 4024);
static_assert(offsetof(CarUpdateData, mSnap) == 4028);
static_assert(offsetof(CarUpdateData, mGear) == 4032);
static_assert(sizeof(CarUpdateData) == 4048);
static_assert(sizeof(CarUpdateData) <= 0x4000, "built in the 16 KB scratchpad");
