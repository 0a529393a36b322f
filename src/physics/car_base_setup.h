// The car's physical base setup: the record of "physics/CarSetup.dat".
//
// Every player car and AI car copies it whole before the race's own setups arrive, and the setup
// code then changes it field by field. The file is exactly one record, 572 bytes, little-endian
// (the host is too); the words marked "not read" are carried unchanged. This header holds the
// record alone, so that the sample-disc writer can share the layout without the car code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/vector4.h"

// "physics/CarSetup.dat": the physical base setup, 572 bytes, little-endian.
struct CarBaseSetup {
  float mWheelbase;           // 0x000 L, m
  float mFrontTrack;          // 0x004
  float mRearTrack;           // 0x008
  float mMass;                // 0x00C without fuel, kg
  float mChassisInertia[16];  // 0x010 not read
  Vec4 mCentreOfMass;         // 0x050 G from the reference point, chassis frame
  float mFrontRadius;         // 0x060
  float mFrontWidth;          // 0x064
  float mFrontWheelMass;      // 0x068
  float mUnused06C;
  float mFrontWheelInertia[16];  // 0x070 not read
  float mRearRadius;             // 0x0B0
  float mRearWidth;              // 0x0B4
  float mRearWheelMass;          // 0x0B8
  float mUnused0BC;
  float mRearWheelInertia[16];  // 0x0C0 not read
  float mFrontSpring;           // 0x100 N/m
  float mFrontDamper;           // 0x104 N s/m
  float mFrontRideHeight;       // 0x108 m
  float mFrontBump;             // 0x10C largest height of a wheel centre over its mount point
  float mFrontDroop;            // 0x110 smallest such height
  float mUnused114[3];
  float mRearSpring;       // 0x120
  float mRearDamper;       // 0x124
  float mRearRideHeight;   // 0x128
  float mRearBump;         // 0x12C
  float mRearDroop;        // 0x130
  float mUnused134[11];    // 0x134
  Vec4 mFrontBrakeTorque;  // 0x160 x used, N m
  Vec4 mRearBrakeTorque;   // 0x170
  Vec4 mFrontWing;         // 0x180 x: coefficient
  Vec4 mFrontWingPoint;    // 0x190
  Vec4 mRearWing;          // 0x1A0
  Vec4 mRearWingPoint;     // 0x1B0
  Vec4 mFloor;             // 0x1C0
  Vec4 mFloorPoint;        // 0x1D0
  Vec4 mDrag;              // 0x1E0
  Vec4 mDragPoint;         // 0x1F0
  float mEngineValue;      // 0x200 kept, not used by the step
  float mCrankInertia;     // 0x204
  float mCurveValue;       // 0x208
  float mClutchStiffness;  // 0x20C
  float mGearRatios[9];    // 0x210 reverse, neutral, first .. seventh
  float mUnused234[2];     // 0x234
};
static_assert(sizeof(CarBaseSetup) == 572);
static_assert(offsetof(CarBaseSetup, mCentreOfMass) == 0x50);
static_assert(offsetof(CarBaseSetup, mRearRadius) == 0xB0);
static_assert(offsetof(CarBaseSetup, mFrontSpring) == 0x100);
static_assert(offsetof(CarBaseSetup, mRearSpring) == 0x120);
static_assert(offsetof(CarBaseSetup, mFrontBrakeTorque) == 0x160);
static_assert(offsetof(CarBaseSetup, mDragPoint) == 0x1F0);
static_assert(offsetof(CarBaseSetup, mEngineValue) == 0x200);
static_assert(offsetof(CarBaseSetup, mGearRatios) == 0x210);

// The sample car's base setup (every team's, before the setup files change it).
CarBaseSetup DefaultCarBaseSetup();
// Reads the record from a file image: false (and *out unchanged, with the reason in *error when
// given) unless the image holds exactly the 572 bytes of one record, every value is finite and
// within +-1e7, the masses, sizes and crank inertia are positive and no rate is negative.
bool ReadCarBaseSetup(const void* data, size_t size, CarBaseSetup* out, std::string* error = nullptr);
