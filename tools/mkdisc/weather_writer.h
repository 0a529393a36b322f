// Writer of the weather curve files (".qzw", docs/formats/weather_curves.md).
//
// A file is a 16-byte header of zeros and seven curve blocks. A block: int32 key-array flag
// (0: every track also has a second value array), int32 track count, 24 bytes of zero, float
// header values A and B, 4 bytes of zero, then per track int32 key count n, n keys {time, value}
// and, with flag 0, n pairs {first value, second value}. The sample sets are generated here:
// dry (no rain, light cloud), wet (steady rain, a wet track) and variable (dry, a shower in the
// middle of the period, drying again); the five variants of each shift the keys a little.
#pragma once

#include <string>
#include <vector>

#include "tools/mkdisc/pack_writer.h"

namespace mkdisc {

struct WeatherCurveKey {
  float mTime = 0, mValue = 0;
};

struct WeatherCurveSpec {
  int32_t mKeyArrayFlag = 1;  // 0: the second value array is written
  float mHeaderA = 0, mHeaderB = 1;
  std::vector<WeatherCurveKey> mKeys;
  std::vector<WeatherCurveKey> mSecond;  // {first value, second value} per key when the flag is 0
};

struct WeatherCurvesContent {
  WeatherCurveSpec mCurves[7];
};

enum class SampleWeatherKind { kDry = 0, kWet = 1, kVariable = 2 };

// The sample curve set of a kind and variant (0..4).
WeatherCurvesContent SampleWeatherCurves(SampleWeatherKind kind, int variant);

Bytes WriteWeatherCurves(const WeatherCurvesContent& content);
// Decodes a file with one track per curve; false when it is cut short.
bool ReadWeatherCurves(const Bytes& bytes, WeatherCurvesContent* content);

// Adds "weather/Dry/Dry_01.qzw" .. "weather/Var/Var_05.qzw" and the quick-race files
// "weather/QR/<name>.qzw" to a pack image.
void AddWeatherToPack(PackImageBuilder& pack);

// The file names the pack gets, paths as added.
std::vector<std::string> SampleWeatherFilePaths();

}  // namespace mkdisc
