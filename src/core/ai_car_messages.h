// The records the AI world sends every game tick about its cars, shared by the AI (the sender),
// the physics and every other reader. Handlers read them with ReadRecord (core/car_messages.h) and
// keep copies, never the pointer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/game_limits.h"

// AI_CAR_MOVE, per computer car on the track: where the AI's kinematic model put the car this tick
// and what its drivetrain shows. Positions and vectors are the ground plane's first and third
// coordinates.
struct AICarMoveRecord {
  int32_t mCar;
  float mPosition[2];
  float mHeading[2];         // unit
  float mVelocity[2];        // (position - previous position) x 24
  float mVelocityChange[2];  // since the last record
  float mSteering;           // -0.8..0.8
  float mYaw;                // minus the yaw rate x pace factor
  float mEngineRpm;
  float mEngineValue;
  int32_t mGear;  // signed
  float mThrottle;
  int32_t mPitLimiter;  // 1 inside the pit lane's speed-limit stretch
  int32_t mRearLight;
  int32_t mWetTyres;    // 1 wet, 0 dry, -1 a player car
  int32_t mContactCar;  // a player car the separation touched, -1 none
};
static_assert(sizeof(AICarMoveRecord) == 76);
static_assert(offsetof(AICarMoveRecord, mPosition) == 4 && offsetof(AICarMoveRecord, mHeading) == 12 &&
              offsetof(AICarMoveRecord, mVelocity) == 20 && offsetof(AICarMoveRecord, mVelocityChange) == 28);
static_assert(offsetof(AICarMoveRecord, mSteering) == 36 && offsetof(AICarMoveRecord, mYaw) == 40 &&
              offsetof(AICarMoveRecord, mEngineRpm) == 44 && offsetof(AICarMoveRecord, mEngineValue) == 48);
static_assert(offsetof(AICarMoveRecord, mGear) == 52 && offsetof(AICarMoveRecord, mThrottle) == 56 &&
              offsetof(AICarMoveRecord, mPitLimiter) == 60 && offsetof(AICarMoveRecord, mRearLight) == 64 &&
              offsetof(AICarMoveRecord, mWetTyres) == 68 && offsetof(AICarMoveRecord, mContactCar) == 72);

// CAR_TRACK_DISTANCES, once a game tick: every car's place on the track. All arrays are indexed
// by car.
struct CarTrackDistancesRecord {
  float mTrackDistance[kCarCount];  // along centre line 0; 0 for a car without a driver
  float mBaseLineTime[kCarCount];   // the base racing line's time at that distance, seconds
  float mTrackLength;               // centre line 0
  float mBaseLapTime;               // the base racing line's lap time, seconds
  int32_t mRaceOrder[kCarCount];    // car at position i, -1 beyond the count
  int32_t mTrackOrder[kCarCount];   // car at track-order place i, -1 beyond the count
  float mHeight[kCarCount];         // the second coordinate of the car's position
  float mLateral[kCarCount];
  int32_t mLaps[kCarCount];  // completed, as the AI counts them
  // The car's bridge level as the AI last saw it cross a bridge line: -1 under, 1 over, 0
  // neither (or crossed backwards).
  int32_t mBridgeLevel[kCarCount];
  float mPitLaneDistance[kCarCount];  // along the pit-lane line; 0 off it or out of range
  int32_t mRunning[kCarCount];        // 1 once the car has run cleanly for 75 ticks
};
static_assert(sizeof(CarTrackDistancesRecord) == 888);
static_assert(offsetof(CarTrackDistancesRecord, mBaseLineTime) == 88 &&
              offsetof(CarTrackDistancesRecord, mTrackLength) == 176 &&
              offsetof(CarTrackDistancesRecord, mBaseLapTime) == 180);
static_assert(offsetof(CarTrackDistancesRecord, mRaceOrder) == 184 &&
              offsetof(CarTrackDistancesRecord, mTrackOrder) == 272 &&
              offsetof(CarTrackDistancesRecord, mHeight) == 360 && offsetof(CarTrackDistancesRecord, mLateral) == 448);
static_assert(offsetof(CarTrackDistancesRecord, mLaps) == 536 &&
              offsetof(CarTrackDistancesRecord, mBridgeLevel) == 624 &&
              offsetof(CarTrackDistancesRecord, mPitLaneDistance) == 712 &&
              offsetof(CarTrackDistancesRecord, mRunning) == 800);
