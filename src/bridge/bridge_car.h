// BRIDGE_Car: the last two CAR_UPDATED records of every car, turned into one record per car at
// the render time each displayed frame, and the last two collisions of every car, each reported
// once to the car renderer.
//
// A record with mSnap set replaces both samples of its car (the state jumped). Each stored sample
// and each output carries mValid; the sample's own valid word mirrors it (Reset clears both). The
// per-frame rules map onto the record's fields as commented in the .cpp. Static storage, main
// thread only.
#pragma once

#include "bridge/bridge_component.h"
#include "bridge/car_update_data.h"
#include "core/game_limits.h"

// A wheel whose interpolated position lies this far from the origin or further is inactive.
constexpr f32 kBridgeWheelFarLimit = 10000.0f;
// Body-fixed offset (metres along the body's z) added to the newest sample's position.
constexpr f32 kBridgeCarBodyOffsetZ = -0.1f;

BRIDGE_HANDLER(CarBridgeHandler, BRIDGE_Car, OnCarUpdated);
BRIDGE_HANDLER(CarBridgeCollisionHandler, BRIDGE_Car, OnCollision);

struct BridgeCarSample {
  CarUpdateData mRecord;
  f32 mStamp;
  s32 mValid;  // 1 once written; reset clears it
};

// One car's interpolated state as its readers take it (the sound, the pit effects).
struct BridgeCarState {
  s32 mValid = 0;  // 0: the car has no record yet and the rest is its empty output
  f32 mPosition[4] = {};
  f32 mVelocity[4] = {};
  f32 mEngineSpeed = 0.0f;  // rpm
  f32 mEngineLoad = 0.0f;   // the torque through the clutch (N m)
  s8 mGear = 0;
  f32 mThrottle = 0.0f;  // 0..1
  f32 mFailure = 0.0f;   // failure amount 0..1
  s32 mStateWord = 0;    // 0 for a player car; the driver state of a computer car
};

struct CarCollisionSample {
  f32 mVector1[4];
  f32 mVector2[4];
  f32 mMagnitude;
  s32 mWord1;  // the car's index
  s32 mWord2;  // the car's effect flag
  s32 mWord3;  // the car's party word
  s32 mOtherKind;
  f32 mStamp;  // 0 = consumed or empty
};

class BRIDGE_Car {
 public:
  BRIDGE_Car();
  void Init();
  void Reset();
  void Clean();
  void Update();

  void OnCarUpdated(void* record);
  void OnCollision(void* record);

  // The interpolated record's fields of a car; a car kCarCount or more gives the empty state.
  BridgeCarState GetCarState(s32 car) const;
  // Car kCarCount or more: 0 and *record untouched. Else *record = the interpolated record, returns its
  // valid word (readers skip a car whose result is 0).
  s32 GetCarRecord(s32 car, CarUpdateData** record);
  // Car kCarCount or more, or no fresh collision: 0. Else *entry = the newest collision, which is marked
  // consumed, and 1.
  s32 GetCollision(s32 car, CarCollisionSample** entry);

  CarBridgeHandler mCarHandler{this};
  BridgeCarSample mSamples[kCarCount][2];
  s32 mIndex[kCarCount];
  CarBridgeCollisionHandler mCollisionHandler{this};
  CarCollisionSample mCollisions[kCarCount][2];
  s32 mCollisionIndex[kCarCount];
  CarUpdateData mOutputs[kCarCount];
  s32 mOutputValid[kCarCount];
};

// Told of every car's interpolated record each frame (the replay's car trails); may be null.
using BridgeCarTrailFn = void (*)(s32 car, const CarUpdateData& record);
extern BridgeCarTrailFn gpBridgeCarTrail;

// The wheel rule from the older wheel p and the newer n into the output o (exposed for tests).
void BridgeInterpolateWheel(const CarWheelState& p, const CarWheelState& n, f32 a, CarWheelState& o);
