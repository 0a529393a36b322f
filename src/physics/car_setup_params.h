// "physics/CarSetupParams.bin": the car setup parameters the setup conversion reads.
//
// A relocatable image: a header of values and eleven offsets (the tyre-set rows, the steering
// table, four keyed tables, two tables of pair entries with sub-tables, the engine blocks, one
// table the conversion does not read, the fuel table), each made absolute when the file is parsed.
// docs/formats/car_setup_params.md gives the layout. ParseAndRelocate validates the whole image
// first (every offset, every counted table, every pair entry's sub-table, the first engine block)
// and refuses it with a message when anything lies outside the file; the accessors then answer
// null for an index whose entry would lie outside the file, so no caller reads past it. The image
// stays owned by the caller (the resource layer) and must outlive the view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "physics/engine.h"
#include "physics/wheel.h"

constexpr uint32_t kSetupParamsHeaderSize = 0x120;
constexpr int kSetupParamsMaxTorquePoints = 40;

// A 32-byte table entry: its key is the f32 at byte 16.
struct SetupParamsEntry {
  uint8_t mData[16];
  float mKey;
  uint8_t mRest[12];
};
static_assert(sizeof(SetupParamsEntry) == 32);
static_assert(offsetof(SetupParamsEntry, mKey) == 16);

// A 48-byte pair entry: bytes 0x10..0x1F go to the car body; a sub-table of keyed entries.
struct SetupParamsPairEntry {
  uint8_t mHead[16];
  uint8_t mBody[16];
  uint32_t mSubTable;  // offset in the file; an absolute address once relocated
  uint32_t mSubCount;
  uint8_t mPad[8];
};
static_assert(sizeof(SetupParamsPairEntry) == 48);
static_assert(offsetof(SetupParamsPairEntry, mSubTable) == 0x20);

struct SetupParamsEngineBlock {
  uint8_t mReserved[16];
  float mParameter[3];   // engine parameters 1 to 3: crank inertia, curve value, clutch stiffness
  uint32_t mPointCount;  // at most 40
  TorqueCurvePoint mPoints[kSetupParamsMaxTorquePoints];  // rising engine speed
  float mParameter4;                                      // rev limit, rpm
};
static_assert(sizeof(SetupParamsEngineBlock) == 0x164);
static_assert(offsetof(SetupParamsEngineBlock, mPointCount) == 0x1C);
static_assert(offsetof(SetupParamsEngineBlock, mParameter4) == 0x160);

constexpr uint32_t kSetupParamsTyreRowSize = 256;
constexpr uint32_t kSetupParamsWheelBlockSize = 112;

// A counted table: entry count and offset.
struct SetupParamsTableRef {
  uint32_t mCount;
  uint32_t mOffset;
};
static_assert(sizeof(SetupParamsTableRef) == 8);

// The header. Table offsets are from the start of the file until the parse makes them absolute.
struct SetupParamsHeader {
  float mMassBlock[24];  // body-frame inertia (16), G (4), wheelbase, front track, rear track, mass
  float mFloor;          // floor coefficient, read with the mass block
  uint8_t mUnused0[16];
  uint32_t mTyreRows;  // offset
  uint32_t mUnused1;
  uint32_t mSteering;              // offset
  float mLimits[16];               // (value at 1, value at 0) pairs at the indices of kSetupParamsLimitPairs
  SetupParamsTableRef mTables[4];  // keyed tables: front springs, rear springs, two spare tables
  float mMaxBrakeTorque;           // largest brake torque of one axle
  uint8_t mUnused2[12];
  SetupParamsTableRef mPairs[2];  // pair tables: front wings, rear wings
  uint32_t mUnused3;
  uint32_t mEngines;  // offset
  uint8_t mUnused4[8];
  uint32_t mOther;  // offset of a table the setup conversion does not read
  uint32_t mUnused5;
  uint32_t mFuel;  // offset
  uint32_t mUnused6;
};
static_assert(sizeof(SetupParamsHeader) == kSetupParamsHeaderSize);
static_assert(offsetof(SetupParamsHeader, mFloor) == 0x60);
static_assert(offsetof(SetupParamsHeader, mTyreRows) == 0x74);
static_assert(offsetof(SetupParamsHeader, mSteering) == 0x7C);
static_assert(offsetof(SetupParamsHeader, mLimits) == 0x80);
static_assert(offsetof(SetupParamsHeader, mTables) == 0xC0);
static_assert(offsetof(SetupParamsHeader, mMaxBrakeTorque) == 0xE0);
static_assert(offsetof(SetupParamsHeader, mPairs) == 0xF0);
static_assert(offsetof(SetupParamsHeader, mEngines) == 0x104);
static_assert(offsetof(SetupParamsHeader, mOther) == 0x110);
static_assert(offsetof(SetupParamsHeader, mFuel) == 0x118);

// The index in mLimits of each limit pair's value at 1 (its value at 0 follows): front and rear
// ride heights, front bump and droop, rear bump and droop limits.
constexpr int kSetupParamsLimitPairs[6] = {0, 4, 8, 10, 12, 14};
constexpr uint32_t SetupParamsLimitField(int pair, int atZero) {
  return static_cast<uint32_t>(offsetof(SetupParamsHeader, mLimits) +
                               sizeof(float) * static_cast<uint32_t>(kSetupParamsLimitPairs[pair] + atZero));
}

// A tyre-set row: the front and rear wheel blocks (WheelParameters) and the cold pressures for a
// setting of 0 and of 1.
struct SetupParamsTyreRow {
  uint8_t mUnused0[16];
  WheelParameters mFront;
  WheelParameters mRear;
  float mColdPressure[2];
  uint8_t mUnused1[8];
};
static_assert(sizeof(WheelParameters) == kSetupParamsWheelBlockSize);
static_assert(sizeof(SetupParamsTyreRow) == kSetupParamsTyreRowSize);
static_assert(offsetof(SetupParamsTyreRow, mFront) == 0x10);
static_assert(offsetof(SetupParamsTyreRow, mRear) == 0x80);
static_assert(offsetof(SetupParamsTyreRow, mColdPressure) == 0xF0);

class CarSetupParams {
 public:
  // Validates, then relocates the image in place (it must lie below 4 GB). False with a message
  // when it does not fit; the view is then empty and the image unchanged.
  bool ParseAndRelocate(uint8_t* image, size_t size, std::string* error);
  // Validation alone, for tools and tests that keep the image as written.
  bool Parse(const uint8_t* image, size_t size, std::string* error);
  bool Valid() const { return mpImage != nullptr; }

  // The header's f32 at a byte offset (0 outside the header).
  float F32(uint32_t headerByte) const;
  uint32_t U32(uint32_t headerByte) const;
  const uint8_t* MassBlock() const { return mpImage; }  // header bytes 0x00..0x5F
  // A tyre-set row (256 bytes): the front wheel block at row byte 0x10, the rear at 0x80, the cold
  // pressures for a setting of 0 and 1 at 0xF0 and 0xF4.
  const uint8_t* TyreSetRow(uint32_t row) const;
  const SetupParamsEntry* SteeringEntry(uint32_t i) const;
  // The keyed tables of setup words 11 to 14 (k = 0..3).
  uint32_t TableCount(int k) const;
  const SetupParamsEntry* TableEntry(int k, uint32_t i) const;
  // The pair tables of setup words 17 and 18 (t = 0, 1) and their sub-tables.
  uint32_t PairCount(int t) const;
  const SetupParamsPairEntry* PairEntry(int t, uint32_t i) const;
  const SetupParamsEntry* PairSubEntry(int t, uint32_t i, uint32_t j) const;
  const SetupParamsEngineBlock* EngineBlock(uint32_t i) const;  // null also when it has over 40 points
  const SetupParamsEntry* FuelEntry(uint32_t i) const;

 private:
  const uint8_t* At(uint32_t offsetField, uint32_t index, uint32_t size) const;
  const uint8_t* mpImage = nullptr;
  size_t mSize = 0;
  // The eleven offsets as written (the header holds absolute addresses after relocation).
  uint32_t mOffset[11] = {};
  uint32_t mPairSub[2][256] = {};  // sub-table offsets of the first 256 entries of each pair table
};

// The header bytes of the eleven offset fields, in the order of the view's table.
extern const uint32_t kSetupParamsOffsetFields[11];

// An engine initialised from an engine block (the AI cars take block 0).
void InitEngineFromBlock(CPhysicsCarEngine& engine, const SetupParamsEngineBlock& block);
