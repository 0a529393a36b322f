/*
 * Generates sample weather curves for three kinds of weather, turns them into file bytes and adds
 * them to a pack under fixed names. A curve set passes from the generator to the writer, which
 * emits a header and then, for each curve, a block, a key count, the keys and sometimes factor
 * pairs. The reader walks the same layout, so a change to the order or size of a part must be made
 * in both. The path list repeats the naming of the pack step and has to stay in line with it.
 */
#include "tools/mkdisc/weather_writer.h"

#include <cstdio>

namespace mkdisc {

namespace {

// A curve of value keys over the period.
WeatherCurveDesc Curve(std::initializer_list<WeatherCurveKey> keys) {
  // The key-array flag keeps its default of 1, so a curve made here is written without factor
  // pairs.
  WeatherCurveDesc c;
  c.mKeys = keys;
  return c;
}

// The quick-race files with the weather kind of their row.
struct QuickRaceFile {
  const char* mName;
  SampleWeatherKind mKind;
};
constexpr QuickRaceFile kQuickRaceFiles[] = {
    {"track04", SampleWeatherKind::kDry},      {"track07", SampleWeatherKind::kDry},
    {"track05", SampleWeatherKind::kVariable}, {"track06", SampleWeatherKind::kWet},
    {"track17", SampleWeatherKind::kDry},      {"track12", SampleWeatherKind::kVariable},
    {"track11", SampleWeatherKind::kVariable}, {"track10", SampleWeatherKind::kVariable},
    {"track08", SampleWeatherKind::kDry},      {"silv", SampleWeatherKind::kVariable},
    {"track09", SampleWeatherKind::kDry},      {"hock", SampleWeatherKind::kVariable},
    {"track13", SampleWeatherKind::kDry},      {"track15", SampleWeatherKind::kDry},
    {"monz", SampleWeatherKind::kVariable},    {"track14", SampleWeatherKind::kVariable},
    {"track16", SampleWeatherKind::kVariable},
};

// Indexed by the value of SampleWeatherKind, so the order must match the enum. Each entry ends
// with the start of the file name: "Dry/Dry_" and 1 give "Dry/Dry_01".
const char* const kKindFolder[] = {"Dry/Dry_", "Wet/Wet_", "Var/Var_"};

}  // namespace

WeatherCurvesContent SampleWeatherCurves(SampleWeatherKind kind, int variant) {
  WeatherCurvesContent w;
  // Variants 0 to 4 give shifts of 0 to 0.08.
  const float shift = 0.02f * static_cast<float>(variant);
  // Curve 0: two factors from the second array, neutral here.
  w.mCurves[0].mKeyArrayFlag = 0;
  w.mCurves[0].mKeys = {{0.0f, 0.0f}, {1.0f, 0.0f}};
  w.mCurves[0].mSecond = {{1.0f, 1.0f}, {1.0f, 1.0f}};
  // Values: rain 1 - v (v at or below 0.05 is a downpour), light v, cloud 1 - v, wetness 1 - v.
  switch (kind) {
    case SampleWeatherKind::kDry:
      w.mCurves[1] = Curve({{0.0f, 1.0f}, {1.0f, 1.0f}});
      w.mCurves[2] = Curve({{0.0f, 1.0f}, {0.5f, 0.95f - shift}, {1.0f, 0.9f}});
      w.mCurves[3] = Curve({{0.0f, 0.9f}, {0.5f, 0.7f + shift}, {1.0f, 0.8f}});
      w.mCurves[5] = Curve({{0.0f, 1.0f}, {1.0f, 1.0f}});
      break;
    case SampleWeatherKind::kWet:
      // With variant 0 the rain is 0.7 at the start, 0.8 in the middle and 0.65 at the end; higher
      // variants ease the middle, to 0.72 at variant 4.
      w.mCurves[1] = Curve({{0.0f, 0.3f}, {0.5f, 0.2f + shift}, {1.0f, 0.35f}});
      w.mCurves[2] = Curve({{0.0f, 0.6f}, {1.0f, 0.55f}});
      w.mCurves[3] = Curve({{0.0f, 0.1f}, {1.0f, 0.15f}});
      w.mCurves[5] = Curve({{0.0f, 0.2f}, {1.0f, 0.2f}});
      break;
    case SampleWeatherKind::kVariable:
      // Here the shift moves keys in time, not in value. The shower's lowest key sits at 0.5 for
      // variant 0 and 0.58 for variant 4, whose last shifted key, at 0.73, still comes before the
      // closing one at 1.0.
      w.mCurves[1] =
          Curve({{0.0f, 1.0f}, {0.35f + shift, 1.0f}, {0.5f + shift, 0.3f}, {0.65f + shift, 1.0f}, {1.0f, 1.0f}});
      w.mCurves[2] = Curve({{0.0f, 1.0f}, {0.5f + shift, 0.6f}, {1.0f, 0.9f}});
      w.mCurves[3] = Curve({{0.0f, 0.8f}, {0.5f + shift, 0.1f}, {1.0f, 0.7f}});
      // The track's wettest key comes 0.1 after the rain's peak, and the period ends with a
      // wetness of 0.1.
      w.mCurves[5] = Curve({{0.0f, 1.0f}, {0.4f + shift, 1.0f}, {0.6f + shift, 0.3f}, {1.0f, 0.9f}});
      break;
  }
  w.mCurves[1].mHeaderA = 0.0f;
  w.mCurves[1].mHeaderB = 1.0f;
  w.mCurves[4] = Curve({{0.0f, 1.0f}, {1.0f, 1.0f}});
  w.mCurves[6] = Curve({{0.0f, 1.0f}, {1.0f, 1.0f}});
  return w;
}

Bytes WriteWeatherCurves(const WeatherCurvesContent& content) {
  Bytes out;
  PutRecord(out, WeatherFileHeader{});
  for (const WeatherCurveDesc& c : content.mCurves) {
    WeatherCurveBlock block{};
    block.mKeyArrayFlag = c.mKeyArrayFlag;
    block.mTrackCount = 1;
    block.mHeaderA = c.mHeaderA;
    block.mHeaderB = c.mHeaderB;
    PutRecord(out, block);
    PutRecord(out, static_cast<WeatherTrackKeyCount>(c.mKeys.size()));
    PutRecords(out, c.mKeys.data(), c.mKeys.size());
    // The pairs follow the whole key array and are not interleaved with it. Exactly one is written
    // per key, with surplus pairs dropped, because the file holds no count of its own for them.
    if (c.mKeyArrayFlag == 0)
      for (size_t i = 0; i < c.mKeys.size(); ++i)
        PutRecord(out, i < c.mSecond.size() ? c.mSecond[i] : WeatherCurveFactors{1.0f, 1.0f});
  }
  return out;
}

// On false, the content keeps whatever was decoded before the failure, so callers should use it
// only after true.
bool ReadWeatherCurves(const Bytes& bytes, WeatherCurvesContent* content) {
  size_t at = sizeof(WeatherFileHeader);
  for (WeatherCurveDesc& c : content->mCurves) {
    // Clears what the caller's curve held, since the keys and pairs below are appended.
    c = WeatherCurveDesc{};
    WeatherCurveBlock block;
    WeatherTrackKeyCount n;
    if (!LoadAt(bytes, at, &block) || block.mTrackCount != 1 || !LoadAt(bytes, at + sizeof block, &n) || n < 0)
      return false;
    c.mKeyArrayFlag = block.mKeyArrayFlag;
    c.mHeaderA = block.mHeaderA;
    c.mHeaderB = block.mHeaderB;
    at += sizeof block + sizeof n;
    // Each key is loaded separately, so a count larger than the data ends at the first failed
    // load.
    for (int32_t i = 0; i < n; ++i, at += sizeof(WeatherCurveKey)) {
      WeatherCurveKey k;
      if (!LoadAt(bytes, at, &k)) return false;
      c.mKeys.push_back(k);
    }
    if (c.mKeyArrayFlag == 0)
      for (int32_t i = 0; i < n; ++i, at += sizeof(WeatherCurveFactors)) {
        WeatherCurveFactors f;
        if (!LoadAt(bytes, at, &f)) return false;
        c.mSecond.push_back(f);
      }
  }
  return true;
}

// Gives 32 paths, 15 by kind and 17 for quick races, in the order AddWeatherToPack adds them.
std::vector<std::string> SampleWeatherFilePaths() {
  std::vector<std::string> paths;
  char name[64];
  for (const char* folder : kKindFolder)
    for (int v = 1; v <= 5; ++v) {
      std::snprintf(name, sizeof name, "weather/%s%02d.qzw", folder, v);
      paths.push_back(name);
    }
  for (const QuickRaceFile& q : kQuickRaceFiles) paths.push_back(std::string("weather/QR/") + q.mName + ".qzw");
  return paths;
}

void AddWeatherToPack(PackImageBuilder& pack) {
  char name[64];
  for (int k = 0; k < 3; ++k)
    for (int v = 1; v <= 5; ++v) {
      std::snprintf(name, sizeof name, "weather/%s%02d.qzw", kKindFolder[k], v);
      // File numbers start at 1 and variants at 0, so "Dry_05" holds variant 4.
      pack.AddFile(name, WriteWeatherCurves(SampleWeatherCurves(static_cast<SampleWeatherKind>(k), v - 1)));
    }
  // Quick-race files use variant 0, so "track04" has the same bytes as "Dry_01".
  for (const QuickRaceFile& q : kQuickRaceFiles)
    pack.AddFile(std::string("weather/QR/") + q.mName + ".qzw", WriteWeatherCurves(SampleWeatherCurves(q.mKind, 0)));
}

}  // namespace mkdisc
