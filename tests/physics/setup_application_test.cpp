// Car setup application: normalised settings through the car setup parameters into the derived
// record and the car body.
#include "physics/setup_application.h"

#include <gtest/gtest.h>

#include <cstring>

#include "physics/car_body.h"
#include "tools/mkdisc/car_setup_params_writer.h"

namespace {

// Leaves everything but the key at zero, so a test can tell from mKey alone which entry was
// chosen.
SetupParamsEntry KeyEntry(float key) {
  SetupParamsEntry e{};
  e.mKey = key;
  return e;
}

// A parameter file built from content, kept alive with its view.
struct Params {
  // EXPECT is used because the ASSERT macros return from the function, which a constructor does
  // not allow. A failed parse is reported and the test goes on with the view as it is.
  explicit Params(const mkdisc::CarSetupParamsContent& c) : mBytes(mkdisc::WriteCarSetupParams(c)) {
    std::string error;
    EXPECT_TRUE(mView.Parse(mBytes.data(), mBytes.size(), &error)) << error;
  }
  // Declared before mView, so the bytes are built before the view is parsed from them and outlive
  // it on destruction.
  mkdisc::Bytes mBytes;
  CarSetupParams mView;
};

// A complete block to start from, so that each test sets just the fields it is about and the
// others cannot cause a difference.
CarSetupBlock Middle() {
  CarSetupBlock b = BaseDefaultSetup(0);
  b.GearCount = kSetupGearCount;
  return b;
}

TEST(SetupApplication, LimitPairsInterpolateFromFirstNamedToSecond) {
  const mkdisc::CarSetupParamsContent c = mkdisc::SampleCarSetupParams();
  const Params p(c);
  // Each value's limits: (index of the value at 0, index of the value at 1) in the limits array.
  struct Case {
    size_t offset;
    int value;
    int at0, at1;
  };
  // The first row reads: a front ride height of 0 gives limit 1, a height of 1 gives limit 0, and
  // the result lands in value 0. In each pair the setting's zero end is the later element of the
  // array.
  const Case cases[] = {
      {offsetof(CarSetupBlock, FrontRideHeight), 0, 1, 0}, {offsetof(CarSetupBlock, RearRideHeight), 1, 5, 4},
      {offsetof(CarSetupBlock, FrontBumpLimit), 2, 9, 8},  {offsetof(CarSetupBlock, FrontDroopLimit), 3, 11, 10},
      {offsetof(CarSetupBlock, RearBumpLimit), 4, 13, 12}, {offsetof(CarSetupBlock, RearDroopLimit), 5, 15, 14},
  };
  for (const Case& k : cases) {
    for (float x : {0.0f, 0.5f, 1.0f}) {
      CarSetupBlock b = Middle();
      // Writing through the offset lets one loop reach six different members. Each is a 4-byte
      // float.
      std::memcpy(reinterpret_cast<uint8_t*>(&b) + k.offset, &x, 4);
      DerivedCarSetup d;
      ASSERT_TRUE(DeriveCarSetup(p.mView, b, 0, &d));
      const float a = c.mHeader.mLimits[k.at0], z = c.mHeader.mLimits[k.at1];
      // The ends are compared with the limits themselves and the middle with their mean, so
      // swapped ends fail at 0 and 1 even though 0.5 would still pass.
      const float expected = x == 0.0f ? a : x == 1.0f ? z : 0.5f * (a + z);
      EXPECT_FLOAT_EQ(d.mValue[k.value], expected) << "value " << k.value << " at " << x;
    }
  }
}

TEST(SetupApplication, TableSettingTakesNearestEntryEarlierOnATie) {
  mkdisc::CarSetupParamsContent c = mkdisc::SampleCarSetupParams();
  // The gap between 1 and 3 makes a tie possible. The four tables get the same keys, so one
  // expected key serves them all.
  for (int k = 0; k < 4; ++k) c.mTables[k] = {KeyEntry(0), KeyEntry(1), KeyEntry(3), KeyEntry(4)};
  const Params p(c);
  struct Case {
    float setting;
    float key;
  };
  // 0.5 gives key 2, as near to 1 as to 3: the earlier wins.
  const Case cases[] = {{0.0f, 0}, {0.5f, 1}, {0.6f, 3}, {0.3f, 1}, {1.0f, 4}};
  for (const Case& k : cases) {
    CarSetupBlock b = Middle();
    b.FrontSpring = b.RearSpring = b.FrontSpareSetting = b.RearSpareSetting = k.setting;
    DerivedCarSetup d;
    ASSERT_TRUE(DeriveCarSetup(p.mView, b, 0, &d));
    for (int t = 0; t < 4; ++t) EXPECT_EQ(d.mTableEntry[t].mKey, k.key) << "table " << t << " at " << k.setting;
  }
}

TEST(SetupApplication, BrakeSplitCapsAtTheMaximum) {
  const float m = 1000.0f;
  struct Case {
    float force, rear, front, rearTorque;
  };
  // The cap keeps the ratio between the axles. With a rear share of 0.25 at full force the split
  // is 3 to 1, so the front gets the full 1000 and the rear a third of it, 333.3. At a quarter of
  // the force and an even split each axle gets 250. A share of 0 or 1 leaves one axle with no
  // torque, and the division must cope with that.
  const Case cases[] = {
      {1.0f, 0.5f, m, m},         {1.0f, 0.25f, m, m / 3.0f},
      {1.0f, 0.75f, m / 3.0f, m}, {0.25f, 0.5f, 0.25f * m, 0.25f * m},
      {1.0f, 0.0f, m, 0.0f},      {1.0f, 1.0f, 0.0f, m},
  };
  for (const Case& k : cases) {
    float f, r;
    SplitBrakeTorque(m, k.force, k.rear, &f, &r);
    EXPECT_FLOAT_EQ(f, k.front) << k.force << " " << k.rear;
    EXPECT_FLOAT_EQ(r, k.rearTorque) << k.force << " " << k.rear;
  }
}

TEST(SetupApplication, DryRowInGameplayModesSevenToTen) {
  mkdisc::CarSetupParamsContent c = mkdisc::SampleCarSetupParams();
  const float dry = 1.0f, wet = 2.0f;
  // The two rows differ in the float at 0xF0, which is what a front pressure setting of 0 yields,
  // so the derived pressure shows which row was used.
  std::memcpy(reinterpret_cast<uint8_t*>(&c.mTyreRows[0]) + 0xF0, &dry, 4);
  std::memcpy(reinterpret_cast<uint8_t*>(&c.mTyreRows[3]) + 0xF0, &wet, 4);
  const Params p(c);
  CarSetupBlock b = Middle();
  // The wet set normally selects row 3. In modes 7 to 10 row 0 is used in spite of this choice,
  // and modes 6 and 11 check both edges of that range.
  b.TyreSet = kTyreSetWet;
  b.FrontTyrePressure = 0.0f;
  for (int mode = 0; mode <= 12; ++mode) {
    DerivedCarSetup d;
    ASSERT_TRUE(DeriveCarSetup(p.mView, b, mode, &d));
    EXPECT_EQ(d.mFrontTyrePressure, mode >= 7 && mode <= 10 ? dry : wet) << "mode " << mode;
  }
}

TEST(SetupApplication, FuelIsCappedByTheSelectedCapacity) {
  const Params p(mkdisc::SampleCarSetupParams());  // capacities 100 and 150
  struct Case {
    int32_t index;
    float load, capacity, fuel;
  };
  // The fuel is the smaller of load and capacity: 120 against 100 gives 100, against 150 it stays
  // 120. An index with no capacity, such as 7 or -1, gives a capacity of 0 and so an empty tank.
  const Case cases[] = {{0, 90.0f, 100.0f, 90.0f},
                        {0, 120.0f, 100.0f, 100.0f},
                        {1, 120.0f, 150.0f, 120.0f},
                        {7, 10.0f, 0.0f, 0.0f},
                        {-1, 10.0f, 0.0f, 0.0f}};
  for (const Case& k : cases) {
    CarSetupBlock b = Middle();
    b.FuelTableIndex = k.index;
    b.FuelLoad = k.load;
    DerivedCarSetup d;
    ASSERT_TRUE(DeriveCarSetup(p.mView, b, 0, &d));
    EXPECT_EQ(d.mFuelCapacity, k.capacity);
    EXPECT_EQ(d.mFuelLoad, k.fuel);
  }
}

TEST(SetupApplication, WingPairKeepsBalanceAndLevel) {
  mkdisc::CarSetupParamsContent c = mkdisc::SampleCarSetupParams();
  // Front keys 1..5, rear keys 1..5: a balance of 0.5 and a total between 2 and 10.
  for (int t = 0; t < 2; ++t) {
    // One pair on each side with known sub-entries, so that wing index 0 selects these keys.
    c.mPairs[t].resize(1);
    c.mPairs[t][0].mSub.clear();
    for (float k : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}) c.mPairs[t][0].mSub.push_back(KeyEntry(k));
  }
  const Params p(c);
  // Here r is the rear's share of the total. For 0.5 and 0.5, lo is 2 and hi is 10, the total is 6
  // and each wing gets key 3. A balance of 0.95 is pulled in to 5 / 6, where lo and hi are both 6:
  // the rear takes 5 and the front 1.
  struct Case {
    float total, balance, front, rear;
  };
  // lo = max(1 / r, 1 / (1 - r)), hi = min(5 / r, 5 / (1 - r)); balances outside
  // [1 / 6, 5 / 6] are pulled in.
  const Case cases[] = {
      {0.0f, 0.5f, 1, 1}, {1.0f, 0.5f, 5, 5}, {0.5f, 0.5f, 3, 3}, {1.0f, 0.95f, 1, 5}, {0.0f, 0.0f, 5, 1}};
  for (const Case& k : cases) {
    CarSetupBlock b = Middle();
    b.FrontWingIndex = b.RearWingIndex = 0;
    b.WingTotal = k.total;
    b.WingBalance = k.balance;
    DerivedCarSetup d;
    ASSERT_TRUE(DeriveCarSetup(p.mView, b, 0, &d));
    EXPECT_EQ(d.mEntryA.mKey, k.front) << k.total << " " << k.balance;
    EXPECT_EQ(d.mEntryB.mKey, k.rear) << k.total << " " << k.balance;
  }
}

TEST(SetupApplication, IndicesOutsideTheFileAreIgnored) {
  const Params p(mkdisc::SampleCarSetupParams());
  CarSetupBlock b = Middle();
  // Each index below lies beyond its table, on either side. The derivation still succeeds and
  // leaves the values that depend on them at zero.
  b.TyreSet = 99;
  b.FrontWingIndex = 500;
  b.RearWingIndex = -3;
  b.SteeringIndex = 1000;
  b.EngineIndex = 77;
  b.GearCount = 1000;
  DerivedCarSetup d;
  ASSERT_TRUE(DeriveCarSetup(p.mView, b, 0, &d));
  EXPECT_EQ(d.mFrontTyrePressure, 0.0f);
  EXPECT_EQ(d.mEntryA.mKey, 0.0f);
  // The gear count is cut to what the record can hold, since later code loops up to it.
  EXPECT_EQ(d.mGearCount, kSetupGearCount);
  PhysicsCar car;
  car.Init(0);
  ApplyDerivedSetup(p.mView, d, 0, 2, car);  // must not read past the file
  // A view that was never parsed has nothing to derive from, so the call reports failure.
  CarSetupParams empty;
  EXPECT_FALSE(DeriveCarSetup(empty, b, 0, &d));
}

// Applying must work from the file's values and not from those already in the car. A tier factor
// of 1.02 multiplied into the car's own rev limit would make it 1.0404 on the second pass, and the
// cars would differ.
TEST(SetupApplication, ApplyingTwiceGivesTheSameCar) {
  const Params p(mkdisc::SampleCarSetupParams());
  CarSetupBlock b = Middle();
  b.FuelLoad = 50.0f;
  for (int tier = 0; tier < 4; ++tier) {
    PhysicsCar once, twice;
    once.Init(0);
    twice.Init(0);
    DerivedCarSetup d1, d2;
    ASSERT_TRUE(ApplyCarSetupRecord(p.mView, &b, 0, tier, once, &d1));
    ASSERT_TRUE(ApplyCarSetupRecord(p.mView, &b, 0, tier, twice, &d2));
    ASSERT_TRUE(ApplyCarSetupRecord(p.mView, &b, 0, tier, twice, &d2));
    // Compares the records byte by byte, so a field left unset would show up here as well.
    EXPECT_EQ(std::memcmp(&d1, &d2, sizeof d1), 0);
    EXPECT_EQ(once.mEngine.mRevLimit, twice.mEngine.mRevLimit);
    EXPECT_EQ(once.mEngine.mTorqueCurve[0].mTorque, twice.mEngine.mTorqueCurve[0].mTorque);
    EXPECT_EQ(once.mFrontBrakeTorque, twice.mFrontBrakeTorque);
    // 50 is below both of the sample's capacities, 100 and 150, so the cap does not touch it.
    EXPECT_EQ(once.mEngine.mFuel, 50.0f);
  }
  // The tier scales the engine block's rev limit.
  PhysicsCar top, mid;
  top.Init(0);
  mid.Init(0);
  // The derived record is optional: null is passed where the caller wants just the car changed.
  ApplyCarSetupRecord(p.mView, &b, 0, 0, top, nullptr);
  ApplyCarSetupRecord(p.mView, &b, 0, 2, mid, nullptr);
  EXPECT_FLOAT_EQ(top.mEngine.mRevLimit, mid.mEngine.mRevLimit * 1.02f);
  // The torque has its own factor, 1.1 between tiers 0 and 2, against 1.02 for the rev limit.
  EXPECT_FLOAT_EQ(top.mEngine.mTorqueCurve[1].mTorque, mid.mEngine.mTorqueCurve[1].mTorque * 1.1f);
}

}  // namespace
