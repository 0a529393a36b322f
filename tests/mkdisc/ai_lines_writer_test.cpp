// The line-file writers on their own: the bytes they lay down match the documented layouts
// (the AI tests read the same files back with the game's readers).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "tools/mkdisc/ai_lines.h"

namespace {

template <typename T>
T At(const mkdisc::Bytes& b, size_t offset) {
  T v;
  std::memcpy(&v, b.data() + offset, sizeof v);
  return v;
}

TEST(AiLinesWriter, CentreLineFileHeadersPointInsideTheFile) {
  const auto& c = mkdisc::SampleCircuit(false);
  const mkdisc::Bytes file = mkdisc::WriteCentreLineFile(c);
  for (int line = 0; line < 2; ++line) {
    SCOPED_TRACE(line);
    const size_t h = 48u * static_cast<size_t>(line);
    const u32 sections = At<u32>(file, h);
    const u32 sectionAt = At<u32>(file, h + 4);
    const float length = At<float>(file, h + 8);
    const u32 samples = At<u32>(file, h + 12);
    ASSERT_GT(sections, 0u);
    ASSERT_LE(sections, 200u);
    ASSERT_LE(sectionAt + 80u * sections, file.size());
    EXPECT_EQ(samples, static_cast<u32>(std::ceil(length)) + 1);
    for (int k = 0; k < 6; ++k) EXPECT_LE(At<u32>(file, h + 16 + 4u * k) + 4u * samples, file.size());
    // Sections are contiguous from 0 to the length.
    float expectStart = 0.0f;
    for (u32 s = 0; s < sections; ++s) {
      const size_t at = sectionAt + 80u * s;
      EXPECT_NEAR(At<float>(file, at + 68), expectStart, 1e-3f);
      expectStart = At<float>(file, at + 68) + At<float>(file, at + 64);
    }
    EXPECT_NEAR(expectStart, length, 1e-2f);
    // Mirrored edges: the lower track edge array holds minus the upper edge.
    const u32 lowerEdgeAt = At<u32>(file, h + 32);
    EXPECT_FLOAT_EQ(At<float>(file, lowerEdgeAt),
                    line == 0 ? -mkdisc::kCircuitTrackHalfWidth : -mkdisc::kPitLaneHalfWidth);
  }
  EXPECT_FLOAT_EQ(At<float>(file, 8), c.mLength);
}

TEST(AiLinesWriter, PackedRacelineLayout) {
  const auto& c = mkdisc::SampleCircuit(false);
  const auto samples = mkdisc::SampleBaseRaceline(c);
  const mkdisc::Bytes file = mkdisc::WritePackedRaceline(samples, c.mLength);
  ASSERT_EQ(std::memcmp(file.data(), "AIv1.001", 8), 0);
  const u32 count = At<u32>(file, 8);
  ASSERT_EQ(file.size(), 12u + 32u * count + 1000u);
  int previousDistance = -1;
  int previousTime = -1;
  for (u32 r = 0; r < count; ++r) {
    const size_t rec = 12 + 32u * r;
    const int d = At<s16>(file, rec + 16);
    const int t = At<s16>(file, rec + 22);
    EXPECT_GT(d, previousDistance);
    EXPECT_GT(t, previousTime);
    previousDistance = d;
    previousTime = t;
    // Every step advances 1..7 m.
    for (int k = 0; k < 8; ++k) {
      const u16 step = At<u16>(file, rec + 2u * k);
      const int dd = (step >> 8) & 7;
      EXPECT_GE(dd, 1);
    }
  }
  // Buckets: never below 1, never decreasing, every one a record index.
  u16 previous = 0;
  for (int i = 0; i < 500; ++i) {
    const u16 b = At<u16>(file, 12 + 32u * count + 2u * i);
    EXPECT_GE(b, 1);
    EXPECT_LT(b, count);
    EXPECT_GE(b, previous);
    previous = b;
  }
  // The lap time of the last record is about the written lap.
  const int lastTicks = At<s16>(file, 12 + 32u * (count - 1) + 22);
  EXPECT_NEAR(lastTicks / 24.0f, samples.back().mTime, 0.5f);
}

TEST(AiLinesWriter, VersionAndTextForms) {
  const auto& c = mkdisc::SampleCircuit(false);
  const auto samples = mkdisc::SamplePitRaceline(c);
  const mkdisc::Bytes v2 = mkdisc::WritePackedRaceline(samples, c.mPitLane.back().mDistance, 2);
  EXPECT_EQ(std::memcmp(v2.data(), "AIv1.002", 8), 0);
  const std::string text = mkdisc::WriteRacelineText(c, mkdisc::RacelineCentre::kPitLane, samples);
  int index;
  float x, y, z, speed, time;
  ASSERT_EQ(std::sscanf(text.c_str(), "%i %f %f %f %f %f", &index, &x, &y, &z, &speed, &time), 6);
  EXPECT_EQ(index, 0);
  EXPECT_NEAR(x, c.mPitLane.front().mX, 1e-3f);
  EXPECT_NEAR(z, c.mPitLane.front().mZ, 1e-3f);
  EXPECT_FLOAT_EQ(speed, 22.0f);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(samples.size()));
  // Thinned samples are at most 6 m and two ticks apart.
  const auto kept = mkdisc::ThinRacelineSamples(mkdisc::SampleBaseRaceline(c));
  for (size_t i = 1; i < kept.size(); ++i) EXPECT_LE(kept[i].mDistance - kept[i - 1].mDistance, 6.0f);
}

}  // namespace
