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
