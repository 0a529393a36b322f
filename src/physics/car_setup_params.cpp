/*
 * Checks a binary image of car setup parameters once, then hands out pointers to its tables. Parse
 * tests offsets and counts first and the values last, and only on success keeps the image pointer,
 * the size and its own copies of the offsets. The accessors work from those copies, so they still
 * hold after ParseAndRelocate has turned the image's offset fields into addresses. The image
 * itself is not copied: it must outlive the object. InitEngineFromBlock passes an engine block on
 * to the car's engine.
 */
#include "physics/car_setup_params.h"

#include <algorithm>
#include <cstring>

#include "platform/ee/addr32.h"

namespace {

// Gives the byte position of a table reference, which is read as its count; adding kRefOffset
// gives the offset field of the same reference.
constexpr uint32_t TableCountField(int k) {
  return static_cast<uint32_t>(offsetof(SetupParamsHeader, mTables) + sizeof(SetupParamsTableRef) * k);
}
constexpr uint32_t PairCountField(int t) {
  return static_cast<uint32_t>(offsetof(SetupParamsHeader, mPairs) + sizeof(SetupParamsTableRef) * t);
}
constexpr uint32_t kRefOffset = offsetof(SetupParamsTableRef, mOffset);

}  // namespace

// These are the header fields that ParseAndRelocate turns into addresses. The counts beside them
// are not listed, so they stay readable afterwards.
const uint32_t kSetupParamsOffsetFields[11] = {
    offsetof(SetupParamsHeader, mTyreRows), offsetof(SetupParamsHeader, mSteering),
    TableCountField(0) + kRefOffset,        TableCountField(1) + kRefOffset,
    TableCountField(2) + kRefOffset,        TableCountField(3) + kRefOffset,
    PairCountField(0) + kRefOffset,         PairCountField(1) + kRefOffset,
    offsetof(SetupParamsHeader, mEngines),  offsetof(SetupParamsHeader, mOther),
    offsetof(SetupParamsHeader, mFuel)};

namespace {

// The order must match kSetupParamsOffsetFields, because these names index the offsets read
// through it. The tables and the pairs must each stay consecutive for kTable0 + k and kPair0 + t
// to work.
enum Field { kTyreRows, kSteering, kTable0, kTable1, kTable2, kTable3, kPair0, kPair1, kEngines, kOther, kFuel };
constexpr uint32_t kMaxPairEntries = 256;

uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

bool Fail(std::string* error, const char* message) {
  if (error) *error = message;
  return false;
}

// Offsets into the header or off a 4-byte boundary are refused, since tables are read through cast
// pointers. The product is taken in 64 bits: 0x20000000 entries of 8 bytes would wrap to 0 in 32
// bits and seem to fit. With a count of 0, an offset equal to the image size passes.
bool Fits(uint32_t offset, uint64_t count, uint64_t size, size_t imageSize) {
  return offset >= kSetupParamsHeaderSize && offset % 4 == 0 && offset + count * size <= imageSize;
}

// Any value beyond this is damage, not a setup (the largest real one, a brake torque or an engine
// speed, is some thousands).
constexpr float kValueLimit = 1.0e6f;

// count f32 words at p, each finite and within the limit.
bool ValuesSound(const void* p, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    float v;
    std::memcpy(&v, static_cast<const uint8_t*>(p) + 4 * i, 4);
    // Written as a negated range test because every comparison with a not-a-number is false;
    // testing for v outside the range would let it through. Infinities fail as well.
    if (!(v >= -kValueLimit && v <= kValueLimit)) return false;
  }
  return true;
}

// A wheel whose body inertia has a diagonal entry of 0 or less would take no spin from the drive,
// the brakes or the tyre: the car could not move.
bool WheelSound(const WheelParameters& w) {
  const Mat4& i = w.mInertia;
  return ValuesSound(&w, sizeof w / 4) && w.mRadius > 0.0f && w.mWidth > 0.0f && w.mMass > 0.0f && i.r[0].x > 0.0f &&
         i.r[1].y > 0.0f && i.r[2].z > 0.0f;
}

// The values the setup conversion reads: the header's, the first tyre-set row, every keyed entry,
// the pair entries' car-body words and the first engine block. A not-a-number or a value out of
// range there would reach the car's integration.
bool AllValuesSound(const uint8_t* image, size_t size, const uint32_t offset[11]) {
  // Call this only after Parse's bounds checks: apart from the later tyre rows, the reads below
  // trust the offsets and counts in the image.
  const auto* h = reinterpret_cast<const SetupParamsHeader*>(image);
  if (!ValuesSound(h->mMassBlock, 24) || !ValuesSound(&h->mFloor, 1) || !ValuesSound(h->mLimits, 16) ||
      !ValuesSound(&h->mMaxBrakeTorque, 1) || !(h->mMassBlock[23] > 0.0f))
    return false;
  // The first tyre-set row must be a usable wheel; the rows after it, where the file holds them,
  // are checked for their values only (a file with fewer rows has another table there).
  for (uint32_t k = 0; k < 4; ++k) {
    const uint64_t row = offset[kTyreRows] + uint64_t{k} * kSetupParamsTyreRowSize;
    // Row 0 is known to fit by now, so only rows 1 to 3 can end the loop here, and a short file is
    // not an error.
    if (row + kSetupParamsTyreRowSize > size) break;
    const auto* r = reinterpret_cast<const SetupParamsTyreRow*>(image + row);
    if (k == 0 ? !(WheelSound(r->mFront) && WheelSound(r->mRear)) : !ValuesSound(r, kSetupParamsTyreRowSize / 4))
      return false;
  }
  auto entries = [&](uint32_t at, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
      if (!ValuesSound(image + at + i * sizeof(SetupParamsEntry), sizeof(SetupParamsEntry) / 4)) return false;
    return true;
  };
  if (!entries(offset[kSteering], 1) || !entries(offset[kFuel], 1)) return false;
  for (int k = 0; k < 4; ++k)
    if (!entries(offset[kTable0 + k], ReadU32(image + TableCountField(k)))) return false;
  for (int t = 0; t < 2; ++t)
    for (uint32_t i = 0, n = ReadU32(image + PairCountField(t)); i < n; ++i) {
      const auto* e = reinterpret_cast<const SetupParamsPairEntry*>(image + offset[kPair0 + t]) + i;
      if (!ValuesSound(e->mBody, 4) || !entries(e->mSubTable, e->mSubCount)) return false;
    }
  // Parse has already capped mPointCount, so the points read here stay inside the block; each
  // point counts as two floats.
  const auto* engine = reinterpret_cast<const SetupParamsEngineBlock*>(image + offset[kEngines]);
  return ValuesSound(engine->mParameter, 3) && ValuesSound(engine->mPoints, 2 * engine->mPointCount) &&
         ValuesSound(&engine->mParameter4, 1);
}

}  // namespace

// The object is emptied first and mpImage is set last, so after a failure the accessors return
// null or 0, even if mPairSub was partly filled.
bool CarSetupParams::Parse(const uint8_t* image, size_t size, std::string* error) {
  *this = CarSetupParams{};
  if (image == nullptr || size < kSetupParamsHeaderSize) return Fail(error, "car setup parameters: file too short");
  if (reinterpret_cast<uintptr_t>(image) % 4 != 0) return Fail(error, "car setup parameters: image not aligned");
  uint32_t offset[11];
  for (int i = 0; i < 11; ++i) {
    offset[i] = ReadU32(image + kSetupParamsOffsetFields[i]);
    if (!Fits(offset[i], 0, 1, size)) return Fail(error, "car setup parameters: offset outside the file");
  }
  // One entry at least of every indexed table the conversion reads without a count.
  if (!Fits(offset[kTyreRows], 1, kSetupParamsTyreRowSize, size) ||
      !Fits(offset[kSteering], 1, sizeof(SetupParamsEntry), size) ||
      !Fits(offset[kFuel], 1, sizeof(SetupParamsEntry), size) ||
      !Fits(offset[kEngines], 1, sizeof(SetupParamsEngineBlock), size))
    return Fail(error, "car setup parameters: table outside the file");
  for (int k = 0; k < 4; ++k) {
    const uint32_t count = ReadU32(image + TableCountField(k));
    // An empty table is refused too, so after a successful Parse entry 0 of each keyed table
    // exists.
    if (count == 0 || !Fits(offset[kTable0 + k], count, sizeof(SetupParamsEntry), size))
      return Fail(error, "car setup parameters: keyed table outside the file");
  }
  for (int t = 0; t < 2; ++t) {
    const uint32_t count = ReadU32(image + PairCountField(t));
    if (count == 0 || count > kMaxPairEntries || !Fits(offset[kPair0 + t], count, sizeof(SetupParamsPairEntry), size))
      return Fail(error, "car setup parameters: pair table outside the file");
    for (uint32_t i = 0; i < count; ++i) {
      const auto* e = reinterpret_cast<const SetupParamsPairEntry*>(image + offset[kPair0 + t]) + i;
      if (e->mSubCount == 0 || !Fits(e->mSubTable, e->mSubCount, sizeof(SetupParamsEntry), size))
        return Fail(error, "car setup parameters: pair sub-table outside the file");
      // Kept because relocation overwrites the entry's own mSubTable with an address, while
      // PairSubEntry needs the offset.
      mPairSub[t][i] = e->mSubTable;
    }
  }
  const auto* engine = reinterpret_cast<const SetupParamsEngineBlock*>(image + offset[kEngines]);
  // Only the first block is checked here; EngineBlock tests the point count of whichever block it
  // is asked for.
  if (engine->mPointCount > kSetupParamsMaxTorquePoints)
    return Fail(error, "car setup parameters: engine block with too many torque points");
  if (!AllValuesSound(image, size, offset))
    return Fail(error, "car setup parameters: a value is not a number or out of range");
  std::memcpy(mOffset, offset, sizeof offset);
  mpImage = image;
  mSize = size;
  return true;
}

// Changes the image in place, so it may be done once per image: afterwards the fields hold
// addresses, which another Parse would take for offsets.
bool CarSetupParams::ParseAndRelocate(uint8_t* image, size_t size, std::string* error) {
  if (!Parse(image, size, error)) return false;
  // The fields are 32 bits wide and could not hold such an address. The image is still unchanged
  // at this point.
  if (reinterpret_cast<uintptr_t>(image) + size > 0xFFFFFFFFu) {
    *this = CarSetupParams{};
    return Fail(error, "car setup parameters: image above 4 GB cannot be relocated");
  }
  const uint32_t base = ee::PointerToAddr32(image);
  auto relocate = [&](uint8_t* field) {
    // With a base of 0x100000, an offset of 0x400 becomes 0x100400.
    const uint32_t v = ReadU32(field) + base;
    std::memcpy(field, &v, 4);
  };
  for (uint32_t field : kSetupParamsOffsetFields) relocate(image + field);
  // The entries are found through mOffset because the header's own offset fields were relocated
  // just above.
  for (int t = 0; t < 2; ++t)
    for (uint32_t i = 0; i < PairCount(t); ++i)
      relocate(image + mOffset[kPair0 + t] + i * sizeof(SetupParamsPairEntry) +
               offsetof(SetupParamsPairEntry, mSubTable));
  return true;
}

float CarSetupParams::F32(uint32_t headerByte) const {
  float f = 0.0f;
  if (mpImage && headerByte + 4 <= kSetupParamsHeaderSize) std::memcpy(&f, mpImage + headerByte, 4);
  return f;
}

// Reads the live image, so after relocation an offset field comes back as an address. Without an
// image, or past the header, the result is 0.
uint32_t CarSetupParams::U32(uint32_t headerByte) const {
  return mpImage && headerByte + 4 <= kSetupParamsHeaderSize ? ReadU32(mpImage + headerByte) : 0;
}

// Checks up to the end of the wanted element: index 2 of 16-byte elements at offset 0x200 needs an
// image of at least 0x230 bytes.
const uint8_t* CarSetupParams::At(uint32_t offset, uint32_t index, uint32_t size) const {
  if (!mpImage || !Fits(offset, uint64_t{index} + 1, size, mSize)) return nullptr;
  return mpImage + offset + static_cast<size_t>(index) * size;
}

// The format gives no row count here, so only the end of the file bounds the row; a row past the
// table's own end returns whatever data follows. The steering, engine and fuel accessors have the
// same limit.
const uint8_t* CarSetupParams::TyreSetRow(uint32_t row) const {
  return At(mOffset[kTyreRows], row, kSetupParamsTyreRowSize);
}
const SetupParamsEntry* CarSetupParams::SteeringEntry(uint32_t i) const {
  return reinterpret_cast<const SetupParamsEntry*>(At(mOffset[kSteering], i, sizeof(SetupParamsEntry)));
}
// A k outside 0 to 3 counts as an empty table, which makes TableEntry return null before it
// indexes mOffset. PairCount protects PairEntry in the same way.
uint32_t CarSetupParams::TableCount(int k) const { return k >= 0 && k < 4 ? U32(TableCountField(k)) : 0; }
const SetupParamsEntry* CarSetupParams::TableEntry(int k, uint32_t i) const {
  if (i >= TableCount(k)) return nullptr;
  return reinterpret_cast<const SetupParamsEntry*>(At(mOffset[kTable0 + k], i, sizeof(SetupParamsEntry)));
}
uint32_t CarSetupParams::PairCount(int t) const { return t == 0 || t == 1 ? U32(PairCountField(t)) : 0; }
const SetupParamsPairEntry* CarSetupParams::PairEntry(int t, uint32_t i) const {
  if (i >= PairCount(t)) return nullptr;
  return reinterpret_cast<const SetupParamsPairEntry*>(At(mOffset[kPair0 + t], i, sizeof(SetupParamsPairEntry)));
}
const SetupParamsEntry* CarSetupParams::PairSubEntry(int t, uint32_t i, uint32_t j) const {
  const SetupParamsPairEntry* e = PairEntry(t, i);
  // A non-null entry also proves that t and i are valid indices for mPairSub.
  if (!e || j >= e->mSubCount) return nullptr;
  return reinterpret_cast<const SetupParamsEntry*>(At(mPairSub[t][i], j, sizeof(SetupParamsEntry)));
}
const SetupParamsEngineBlock* CarSetupParams::EngineBlock(uint32_t i) const {
  const auto* b =
      reinterpret_cast<const SetupParamsEngineBlock*>(At(mOffset[kEngines], i, sizeof(SetupParamsEngineBlock)));
  return b && b->mPointCount <= kSetupParamsMaxTorquePoints ? b : nullptr;
}
const SetupParamsEntry* CarSetupParams::FuelEntry(uint32_t i) const {
  return reinterpret_cast<const SetupParamsEntry*>(At(mOffset[kFuel], i, sizeof(SetupParamsEntry)));
}

void InitEngineFromBlock(CPhysicsCarEngine& engine, const SetupParamsEngineBlock& block) {
  // The count is capped again because a caller may pass a block that did not come through
  // EngineBlock.
  const int count = static_cast<int>(std::min<uint32_t>(block.mPointCount, kSetupParamsMaxTorquePoints));
  engine.SetTorqueCurve(block.mPoints, count, block.mParameter[0], block.mParameter[1], block.mParameter[2]);
  // A value of 0 or less leaves mRevLimit as it stands after SetTorqueCurve.
  if (block.mParameter4 > 0.0f) engine.mRevLimit = block.mParameter4;
}
