// "physics/CarSetup.dat" from the sample-disc writer read back by the car code.
#include <gtest/gtest.h>

#include <string>

#include <cstring>
#include <limits>

#include "physics/car_body.h"
#include "tools/mkdisc/car_setup_writer.h"
#include "tools/mkdisc/sample_disc.h"

namespace {

TEST(CarSetupFile, WriterRoundTripsThroughTheReader) {
  // Each sample team's record must come back bit for bit and also be usable by a car, so a fault
  // in either the writer or the reader shows up here.
  for (int team = 0; team < mkdisc::kSampleTeamCount; ++team) {
    SCOPED_TRACE(team);
    const CarBaseSetup written = mkdisc::SampleCarSetup(team);
    const mkdisc::Bytes bytes = mkdisc::WriteCarSetup(written);
    CarBaseSetup read{};
    ASSERT_TRUE(ReadCarBaseSetup(bytes.data(), bytes.size(), &read));
    EXPECT_EQ(std::memcmp(&read, &written, sizeof(read)), 0);
    // A car takes it and derives a sound geometry from it.
    PhysicsCar car;
    car.Init(0);
    // Taking the setup comes first, because the geometry is derived from the values it stores.
    car.TakeBaseSetup(read);
    car.ApplySetupGeometry();
    EXPECT_FLOAT_EQ(car.mChassis.mMass, written.mMass);
    // A positive load on a positive spring rate puts the reference point above the mount.
    EXPECT_GT(car.mWheelReferenceCom[0].y, car.mMountPoint[0].y);
  }
}

TEST(CarSetupFile, TeamZeroIsTheCarCodesDefault) {
  const CarBaseSetup a = mkdisc::SampleCarSetup(0), b = DefaultCarBaseSetup();
  EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
}

TEST(CarSetupFile, ShortLongAndNotANumberFilesAreRefused) {
  mkdisc::Bytes bytes = mkdisc::WriteCarSetup(mkdisc::SampleCarSetup(3));
  // The output starts with valid values, and the final byte comparison proves that none of the
  // refused reads wrote to it, not even in part.
  CarBaseSetup out = DefaultCarBaseSetup();
  const CarBaseSetup before = out;
  mkdisc::Bytes longer = bytes;
  longer.push_back(0);
  // Four bytes short is one whole float missing. The longer copy is a single byte over, so the
  // size has to match exactly.
  EXPECT_FALSE(ReadCarBaseSetup(bytes.data(), bytes.size() - 4, &out));
  EXPECT_FALSE(ReadCarBaseSetup(longer.data(), longer.size(), &out));
  EXPECT_FALSE(ReadCarBaseSetup(bytes.data(), 0, &out));
  const float inf = std::numeric_limits<float>::infinity();
  std::memcpy(bytes.data() + offsetof(CarBaseSetup, mRearWing), &inf, 4);
  EXPECT_FALSE(ReadCarBaseSetup(bytes.data(), bytes.size(), &out));
  EXPECT_EQ(std::memcmp(&out, &before, sizeof(out)), 0);
}

TEST(CarSetupFile, ValuesOutOfRangeAreRefusedWithAReason) {
  const mkdisc::Bytes good = mkdisc::WriteCarSetup(mkdisc::SampleCarSetup(2));
  // Each case overwrites one float of a valid record. The gear ratio case adds 8 bytes to reach
  // the third ratio, so arrays must be checked beyond their first element.
  struct Case {
    const char* name;
    size_t offset;
    float value;
  } cases[] = {
      {"mass zero", offsetof(CarBaseSetup, mMass), 0.0f},
      {"mass negative", offsetof(CarBaseSetup, mMass), -600.0f},
      {"huge spring", offsetof(CarBaseSetup, mFrontSpring), 3.0e9f},
      {"negative damper", offsetof(CarBaseSetup, mRearDamper), -5.0f},
      {"zero front radius", offsetof(CarBaseSetup, mFrontRadius), 0.0f},
      {"zero wheel mass", offsetof(CarBaseSetup, mRearWheelMass), 0.0f},
      {"zero crank inertia", offsetof(CarBaseSetup, mCrankInertia), 0.0f},
      {"not a number", offsetof(CarBaseSetup, mGearRatios) + 8, std::numeric_limits<float>::quiet_NaN()},
  };
  for (const Case& c : cases) {
    mkdisc::Bytes bytes = good;
    std::memcpy(bytes.data() + c.offset, &c.value, 4);
    CarBaseSetup out = DefaultCarBaseSetup();
    std::string error;
    EXPECT_FALSE(ReadCarBaseSetup(bytes.data(), bytes.size(), &out, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
  CarBaseSetup out;
  std::string error;
  // The unchanged record is accepted, which ties each refusal above to the value that was patched
  // in.
  EXPECT_TRUE(ReadCarBaseSetup(good.data(), good.size(), &out, &error)) << error;
}

}  // namespace
