// Writer of "physics/CarSetupParams.bin", the car setup parameters (physics/car_setup_params.h,
// docs/formats/car_setup_params.md).
//
// The content is the header's values and a set of tables; the writer lays out the header
// (SetupParamsHeader), then every table in header order, 16-byte aligned, and writes the counts
// and offsets. The sample content is the sample car's:
// the mass block and the wheels from its base setup, limits and tables spread around the base
// values, one engine block with the car's default torque curve, four tyre sets (0 dry .. 3 wet).
#pragma once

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
  // The header's values: the mass block, the floor, the limits and the brake torque (the writer
  // fills in the table counts and offsets).
  SetupParamsHeader mHeader = {};
  std::vector<SetupParamsTyreRow> mTyreRows;
  std::vector<SetupParamsEntry> mSteering;
  std::vector<SetupParamsEntry> mTables[4];
  std::vector<Pair> mPairs[2];
  std::vector<SetupParamsEngineBlock> mEngines;
  std::vector<uint8_t> mOther;  // the table the conversion does not read
  std::vector<SetupParamsEntry> mFuel;
};

CarSetupParamsContent SampleCarSetupParams();
Bytes WriteCarSetupParams(const CarSetupParamsContent& content);
// Adds the sample file to a pack image (beside "physics/CarSetup.dat").
void AddCarSetupParamsToPack(PackImageBuilder& pack);

}  // namespace mkdisc
