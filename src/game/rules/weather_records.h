// The records of the weather curve files (".qzw", docs/formats/weather_curves.md), shared by the
// weather manager and the tool that writes the files.
//
// A file is a 16-byte header that is not read and seven curve blocks. Each block is followed by
// its tracks: an int32 key count n, n keys and, when the block's key-array flag is 0, n factor
// pairs.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kWeatherCurveCount = 7;

struct WeatherFileHeader {
  uint8_t mUnused[16];
};
static_assert(sizeof(WeatherFileHeader) == 16);

struct WeatherCurveBlock {
  int32_t mKeyArrayFlag;  // 0: every track also has a second value array
  int32_t mTrackCount;
  uint8_t mUnused0[24];
  float mHeaderA;  // read of curve 1 only
  float mHeaderB;
  int32_t mUnused1;
};
static_assert(sizeof(WeatherCurveBlock) == 44);
static_assert(offsetof(WeatherCurveBlock, mHeaderA) == 32);

// A track's key count, before its keys.
using WeatherTrackKeyCount = int32_t;

struct WeatherCurveKey {
  float mTime;  // fraction of the weather period
  float mValue;
};
static_assert(sizeof(WeatherCurveKey) == 8);

// An entry of the second value array (curve 0's two factors).
struct WeatherCurveFactors {
  float mA;
  float mB;
};
static_assert(sizeof(WeatherCurveFactors) == sizeof(WeatherCurveKey));
