// "physics/CarSetupParams.bin": the sample file read back, relocated, and malformed files refused.
#include "physics/car_setup_params.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/support/file_test_support.h"
#include "tools/mkdisc/car_setup_params_writer.h"

namespace {

using mkdisc::Bytes;

// Copies the word out with memcpy because the offset may be unaligned for a direct 32-bit read.
// There is no bounds check, so the caller must keep at + 4 within the buffer.
uint32_t Word(const uint8_t* p, size_t at) {
  uint32_t v;
  std::memcpy(&v, p + at, 4);
  return v;
}

TEST(CarSetupParamsFile, SampleRoundTrip) {
  const mkdisc::CarSetupParamsContent c = mkdisc::SampleCarSetupParams();
  const Bytes bytes = mkdisc::WriteCarSetupParams(c);
  CarSetupParams p;
  std::string error;
  ASSERT_TRUE(p.Parse(bytes.data(), bytes.size(), &error)) << error;
  // The mass block is compared as 0x60 raw bytes. The sixteen limits follow from 0x80 in steps of
  // 4, so the last one lies at 0x80 + 15 x 4 = 0xBC.
  EXPECT_EQ(std::memcmp(p.MassBlock(), c.mHeader.mMassBlock, 0x60), 0);
  EXPECT_FLOAT_EQ(p.F32(0x80), c.mHeader.mLimits[0]);
  EXPECT_FLOAT_EQ(p.F32(0xBC), c.mHeader.mLimits[15]);
  EXPECT_FLOAT_EQ(p.F32(0xE0), c.mHeader.mMaxBrakeTorque);
  for (uint32_t r = 0; r < c.mTyreRows.size(); ++r) {
    // An assertion is used because the row is dereferenced on the next line.
    ASSERT_NE(p.TyreSetRow(r), nullptr);
    EXPECT_EQ(std::memcmp(p.TyreSetRow(r), &c.mTyreRows[r], kSetupParamsTyreRowSize), 0);
    // Every sample wheel turns: its body inertia is the car's wheel inertia.
    for (const WheelParameters* w : {&c.mTyreRows[r].mFront, &c.mTyreRows[r].mRear}) {
      EXPECT_EQ(w->mInertia.r[0].x, kWheelInertiaAcross) << "row " << r;
      EXPECT_EQ(w->mInertia.r[1].y, kWheelInertiaAcross) << "row " << r;
      EXPECT_EQ(w->mInertia.r[2].z, kWheelInertiaAxle) << "row " << r;
    }
  }
  for (uint32_t i = 0; i < c.mSteering.size(); ++i) EXPECT_EQ(p.SteeringEntry(i)->mKey, c.mSteering[i].mKey);
  for (int k = 0; k < 4; ++k) {
    ASSERT_EQ(p.TableCount(k), c.mTables[k].size());
    for (uint32_t i = 0; i < p.TableCount(k); ++i) EXPECT_EQ(p.TableEntry(k, i)->mKey, c.mTables[k][i].mKey);
    // The index equal to the count is the first invalid one, so an off-by-one in the bounds check
    // would show here.
    EXPECT_EQ(p.TableEntry(k, p.TableCount(k)), nullptr);
  }
  for (int t = 0; t < 2; ++t) {
    ASSERT_EQ(p.PairCount(t), c.mPairs[t].size());
    for (uint32_t i = 0; i < p.PairCount(t); ++i) {
      EXPECT_EQ(std::memcmp(p.PairEntry(t, i)->mBody, c.mPairs[t][i].mBody, 16), 0);
      // The sub-entry count is asserted before the loop, which indexes both the file's table and
      // the source vector by it.
      ASSERT_EQ(p.PairEntry(t, i)->mSubCount, c.mPairs[t][i].mSub.size());
      for (uint32_t j = 0; j < c.mPairs[t][i].mSub.size(); ++j)
        EXPECT_EQ(p.PairSubEntry(t, i, j)->mKey, c.mPairs[t][i].mSub[j].mKey);
      EXPECT_EQ(p.PairSubEntry(t, i, 99), nullptr);
    }
    EXPECT_EQ(p.PairEntry(t, 200), nullptr);
  }
  ASSERT_NE(p.EngineBlock(0), nullptr);
  EXPECT_EQ(std::memcmp(p.EngineBlock(0), &c.mEngines[0], sizeof(SetupParamsEngineBlock)), 0);
  EXPECT_EQ(p.FuelEntry(1)->mKey, 150.0f);
  // Indices beyond the file answer null rather than reading past it.
  EXPECT_EQ(p.EngineBlock(1000), nullptr);
  EXPECT_EQ(p.FuelEntry(100000), nullptr);
  EXPECT_EQ(p.TyreSetRow(100000), nullptr);
  // F32 returns a value and has no null to give, so an offset past what it can read answers 0.
  EXPECT_EQ(p.F32(0x120), 0.0f);
}

TEST(CarSetupParamsFile, RelocationMakesEveryOffsetAbsolute) {
  const Bytes bytes = mkdisc::WriteCarSetupParams(mkdisc::SampleCarSetupParams());
  // The relocation writes into this copy, while bytes keeps the original offsets for comparison.
  testsupport::ArenaCopy image(bytes);
  CarSetupParams p;
  std::string error;
  ASSERT_TRUE(p.ParseAndRelocate(image.Data(), image.Size(), &error)) << error;
  const uint32_t base = ee::PointerToAddr32(image.Data());
  for (uint32_t field : kSetupParamsOffsetFields)
    EXPECT_EQ(Word(image.Data(), field), base + Word(bytes.data(), field)) << std::hex << field;
  for (int t = 0; t < 2; ++t)
    for (uint32_t i = 0; i < p.PairCount(t); ++i) {
      // The two pair tables have their offsets at 0xF4 and 0xFC. Entries are 48 bytes long with
      // their own sub-table offset at 0x20, so for entry 2 it sits 2 x 48 + 32 = 128 bytes into
      // the table. These nested offsets must be relocated too.
      const size_t at = Word(bytes.data(), 0xF4 + 8 * t) + 48 * i + 0x20;
      EXPECT_EQ(Word(image.Data(), at), base + Word(bytes.data(), at));
    }
  // The view still answers after relocation; the relocated image cannot be parsed again.
  EXPECT_EQ(p.FuelEntry(0)->mKey, 100.0f);
  // Reaching a sub-entry follows two relocated offsets, first the pair table's and then the
  // entry's own.
  EXPECT_EQ(p.PairSubEntry(1, 2, 3)->mKey, mkdisc::SampleCarSetupParams().mPairs[1][2].mSub[3].mKey);
  CarSetupParams again;
  EXPECT_FALSE(again.Parse(image.Data(), image.Size(), &error));
}

TEST(CarSetupParamsFile, MalformedFilesAreRefused) {
  const Bytes good = mkdisc::WriteCarSetupParams(mkdisc::SampleCarSetupParams());
  // Overwrites one 32-bit word, so a case can plant a count, an offset or the bit pattern of a
  // float.
  auto put = [](Bytes& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  // Cases first break the layout (sizes, offsets, counts), then single values. Offsets inside
  // tables are looked up through the header, as in Word(b.data(), 0x74) + 0x10 + 40: the first
  // tyre row, its front wheel, then the third entry of the third 16-byte inertia row. As floats,
  // 0x7FC00000 is not a number, 0x7F800000 is infinity, 0xBF800000 is -1, and 0x7E000000 is finite
  // but about 4e37, so a test for finite values alone would let it through.
  struct Case {
    const char* name;
    std::function<void(Bytes&)> corrupt;
  } cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }},
      {"header only", [](Bytes& b) { b.resize(0x100); }},
      {"truncated", [](Bytes& b) { b.resize(b.size() - 64); }},
      {"tyre rows beyond the end", [&](Bytes& b) { put(b, 0x74, static_cast<uint32_t>(b.size() - 16)); }},
      {"offset into the header", [&](Bytes& b) { put(b, 0x7C, 0x40); }},
      {"unaligned offset", [&](Bytes& b) { put(b, 0x110, Word(b.data(), 0x110) + 2); }},
      {"empty keyed table", [&](Bytes& b) { put(b, 0xC8, 0); }},
      {"keyed table too long", [&](Bytes& b) { put(b, 0xD0, 100000); }},
      {"pair table too long", [&](Bytes& b) { put(b, 0xF0, 257); }},
      {"pair sub-table outside",
       [&](Bytes& b) { put(b, Word(b.data(), 0xFC) + 0x20, static_cast<uint32_t>(b.size())); }},
      {"pair sub-table count", [&](Bytes& b) { put(b, Word(b.data(), 0xF4) + 0x24, 1000000); }},
      {"too many torque points", [&](Bytes& b) { put(b, Word(b.data(), 0x104) + 0x1C, 41); }},
      // Damaged values in a sound layout.
      {"mass not a number", [&](Bytes& b) { put(b, 0x5C, 0x7FC00000u); }},
      {"mass zero", [&](Bytes& b) { put(b, 0x5C, 0); }},
      {"floor infinite", [&](Bytes& b) { put(b, 0x60, 0x7F800000u); }},
      {"limit pair huge", [&](Bytes& b) { put(b, 0x80, 0x7E000000u); }},
      {"brake torque not a number", [&](Bytes& b) { put(b, 0xE0, 0xFFFFFFFFu); }},
      {"tyre radius zero", [&](Bytes& b) { put(b, Word(b.data(), 0x74) + 0x10 + 64, 0); }},
      // A wheel whose inertia cannot take a torque would never turn (the car could not move).
      {"front wheel axle inertia zero", [&](Bytes& b) { put(b, Word(b.data(), 0x74) + 0x10 + 40, 0); }},
      {"rear wheel inertia across negative", [&](Bytes& b) { put(b, Word(b.data(), 0x74) + 0x80 + 0, 0xBF800000u); }},
      {"tyre compound not a number", [&](Bytes& b) { put(b, Word(b.data(), 0x74) + 0x80 + 76, 0x7FC00000u); }},
      {"spring key not a number", [&](Bytes& b) { put(b, Word(b.data(), 0xC4) + 16, 0x7FC00000u); }},
      {"wing point infinite", [&](Bytes& b) { put(b, Word(b.data(), 0xF4) + 0x10, 0xFF800000u); }},
      {"wing sub-table key not a number",
       [&](Bytes& b) { put(b, Word(b.data(), Word(b.data(), 0xFC) + 0x20) + 16, 0x7FC00000u); }},
      {"torque point not a number", [&](Bytes& b) { put(b, Word(b.data(), 0x104) + 0x24, 0x7FC00000u); }},
      {"rev limit infinite", [&](Bytes& b) { put(b, Word(b.data(), 0x104) + 0x160, 0x7F800000u); }},
  };
  for (const Case& c : cases) {
    // Every case starts from a fresh copy of the good file, so its refusal comes from its own
    // damage and not from an earlier one.
    Bytes b = good;
    c.corrupt(b);
    CarSetupParams p;
    std::string error;
    EXPECT_FALSE(p.Parse(b.data(), b.size(), &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
    // A refused file must also leave the object reporting itself as not valid, so that a caller
    // can tell without keeping Parse's result.
    EXPECT_FALSE(p.Valid()) << c.name;
  }
}

TEST(CarSetupParamsFile, EngineFromTheFirstBlock) {
  const Bytes bytes = mkdisc::WriteCarSetupParams(mkdisc::SampleCarSetupParams());
  CarSetupParams p;
  std::string error;
  ASSERT_TRUE(p.Parse(bytes.data(), bytes.size(), &error)) << error;
  const SetupParamsEngineBlock& b = *p.EngineBlock(0);
  CPhysicsCarEngine engine;
  InitEngineFromBlock(engine, b);
  // The engine's curve holds one point more than the block, so the loop below compares just the
  // points that come from the file.
  ASSERT_EQ(engine.mTorqueCurveCount, static_cast<int32_t>(b.mPointCount) + 1);
  for (uint32_t i = 0; i < b.mPointCount; ++i) EXPECT_EQ(engine.mTorqueCurve[i].mTorque, b.mPoints[i].mTorque);
  // The scalar parameters are copied unchanged, so exact equality is expected: entry 0 is the
  // inertia and entry 2 the clutch stiffness.
  EXPECT_EQ(engine.mInertia, b.mParameter[0]);
  EXPECT_EQ(engine.mClutchStiffness, b.mParameter[2]);
  EXPECT_EQ(engine.mRevLimit, b.mParameter4);
}

}  // namespace
