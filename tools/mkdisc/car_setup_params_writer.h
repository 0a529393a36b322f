// Writer of "physics/CarSetupParams.bin", the car setup parameters (physics/car_setup_params.h,
// docs/formats/car_setup_params.md).
//
// The content is a set of tables; the writer lays out the 0x120-byte header, then every table in
// header order, 16-byte aligned, and writes the offsets. The sample content is the sample car's:
// the mass block and the wheels from its base setup, limits and tables spread around the base
// values, one engine block with the car's default torque curve, four tyre sets (0 dry .. 3 wet).
#pragma once

#include <array>
#include <vector>

#include "physics/car_setup_params.h"
#include "tools/mkdisc/pack_writer.h"

namespace mkdisc {

constexpr const char* kCarSetupParamsFile = "physics/CarSetupParams.bin";

struct CarSetupParamsContent {
  struct Pair {
    uint8_t mHead[16] = {};
    uint8_t mBody[16] = {};
    std::vector<SetupParamsEntry> mSub;
  };
  // Header bytes 0x00..0x73 (the mass block and the words after it up to the first offset).
  std::array<uint8_t, 0x74> mHeaderStart = {};
  // Header floats 0x80..0xBF (the six limit pairs and the words between them).
  std::array<float, 16> mLimits = {};
  float mMaxBrakeTorque = 0.0f;  // 0xE0
  std::vector<std::array<uint8_t, kSetupParamsTyreRowSize>> mTyreRows;
  std::vector<SetupParamsEntry> mSteering;
  std::vector<SetupParamsEntry> mTables[4];
  std::vector<Pair> mPairs[2];
  std::vector<SetupParamsEngineBlock> mEngines;
  std::vector<uint8_t> mOther;  // the table at 0x110
  std::vector<SetupParamsEntry> mFuel;
};

CarSetupParamsContent SampleCarSetupParams();
Bytes WriteCarSetupParams(const CarSetupParamsContent& content);
// Adds the sample file to a pack image (beside "physics/CarSetup.dat").
void AddCarSetupParamsToPack(PackImageBuilder& pack);

}  // namespace mkdisc
