// Writer of the weather curve files (".qzw", docs/formats/weather_curves.md), through the weather
// manager's own records (game/rules/weather_records.h).
//
// A file is the 16-byte header (zeros) and seven curve blocks, each with one track: the key count,
// the keys and, with key-array flag 0, the factor pairs. The sample sets are generated here: dry
// (no rain, light cloud), wet (steady rain, a wet track) and variable (dry, a shower in the middle
// of the period, drying again); the five variants of each shift the keys a little.
#pragma once

#include <string>
#include <vector>

#include "game/rules/weather_records.h"
#include "tools/mkdisc/pack_writer.h"

namespace mkdisc {

struct WeatherCurveDesc {
  int32_t mKeyArrayFlag = 1;  // 0: the second value array is written
  float mHeaderA = 0, mHeaderB = 1;
  std::vector<WeatherCurveKey> mKeys;
  std::vector<WeatherCurveFactors> mSecond;  // one per key when the flag is 0 (missing ones: {1, 1})
};

struct WeatherCurvesContent {
  WeatherCurveDesc mCurves[kWeatherCurveCount];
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
