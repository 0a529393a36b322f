// Racing lines from the writer's packed and text files and the made-up fallbacks: every query
// lands at or just past its distance with the written speed, lateral offset and time.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <string>

#include "ai/raceline.h"
#include "core/file_device.h"
#include "core/file_system.h"
#include "tests/ai/ai_test_support.h"

using mkdisc::RacelineCentre;
using mkdisc::RacelineWriterSample;

namespace {

class RacelineTest : public ::testing::Test {
 protected:
  const mkdisc::CircuitGeometry& mCircuit = mkdisc::SampleCircuit(false);
  aitest::ArenaHeap mHeap;
  aitest::LoadedCentreLines mLines{mCircuit, mHeap.Heap()};
};

// Writer samples with a lateral wave, so lateral steps are exercised too.
std::vector<RacelineWriterSample> WavyLine(const mkdisc::CircuitGeometry& c) {
  std::vector<RacelineWriterSample> s = mkdisc::SampleBaseRaceline(c);
  for (RacelineWriterSample& w : s) w.mLateral = 3.0f * std::sin(w.mDistance / 80.0f);
  return s;
}

void ExpectMatches(const cAI_Raceline& line, const std::vector<RacelineWriterSample>& written, float step,
                   float lateralTolerance = 0.02f, float speedTolerance = 1.01f, float from = 0.0f) {
  const float length = written.back().mDistance;
  for (float x = from; x < length - 8.0f; x += step) {
    SCOPED_TRACE(testing::Message() << "x " << x);
    cAI_RacelinePoint p;
    ASSERT_TRUE(line.GetSample(x, p));
    // The first sample at or past the distance; samples are at most 7 m apart.
    EXPECT_GE(p.mDistance, std::floor(x));
    EXPECT_LE(p.mDistance, std::floor(x) + 7.0f);
    const RacelineWriterSample& w = written[static_cast<size_t>(p.mDistance)];
    EXPECT_NEAR(p.mSpeed, w.mSpeed, speedTolerance);
    EXPECT_NEAR(p.mLateral, w.mLateral, lateralTolerance);
    EXPECT_NEAR(p.mTime, w.mTime, 2.5f / 24.0f);
  }
}

TEST_F(RacelineTest, PackedFileRoundTrips) {
  const auto written = WavyLine(mCircuit);
  testsupport::ArenaCopy image(mkdisc::WritePackedRaceline(written, mCircuit.mLength));
  cAI_Raceline line;
  ASSERT_TRUE(line.AttachPacked(image.Data(), image.Size(), mLines.mLines));
  EXPECT_TRUE(line.IsPresent());
  ExpectMatches(line, written, 3.3f);
  EXPECT_NEAR(line.GetLapTime(), written.back().mTime, 8.0f / 24.0f);
  // The writer's buckets are the game's rule.
  uint16_t rebuilt[kRacelineBuckets];
  BuildRacelineBuckets(line.mpRecords, line.mCount, mCircuit.mLength, rebuilt, kRacelineBuckets);
  EXPECT_EQ(std::memcmp(rebuilt, line.mpBuckets, sizeof rebuilt), 0);
}

TEST_F(RacelineTest, PlaceOnLinePutsTheCarAtTheLinesDistanceAndOffset) {
  const auto written = WavyLine(mCircuit);
  testsupport::ArenaCopy image(mkdisc::WritePackedRaceline(written, mCircuit.mLength));
  cAI_Raceline line;
  ASSERT_TRUE(line.AttachPacked(image.Data(), image.Size(), mLines.mLines));
  for (float x = 10.0f; x < mCircuit.mLength - 10.0f; x += 61.0f) {
    Vec4 pos, dir;
    ASSERT_TRUE(line.PlaceOnLine(x, pos, dir));
    cAI_RacelinePoint p;
    line.GetSample(x, p);
    cAI_TrackPosEntry e;
    mLines.mLines[0].Project(pos, &dir, e, false, 0);
    ASSERT_EQ(e.mValid, 1);
    EXPECT_NEAR(e.mDistance, p.mDistance, 0.1f) << x;
    EXPECT_NEAR(e.mLateral, p.mLateral, 0.1f) << x;
    EXPECT_NEAR(std::sqrt(dir.x * dir.x + dir.z * dir.z), 1.0f, 1e-4f);
  }
}

TEST_F(RacelineTest, TextFileRoundTrips) {
  const auto written = WavyLine(mCircuit);
  const auto kept = mkdisc::ThinRacelineSamples(written);
  const std::string text = mkdisc::WriteRacelineText(mCircuit, RacelineCentre::kTrack, kept);
  cAI_Raceline line;
  ASSERT_TRUE(line.BuildFromText(text.data(), static_cast<uint32_t>(text.size()), mLines.mLines, mHeap.Heap()));
  EXPECT_EQ(line.mAllocated, 1);
  // Every point but those on the start line (the first, and the last may project to either end).
  const int points = static_cast<int>(kept.size()) - 1;
  EXPECT_GE(line.mCount, (points - 1 + 7) / 8);
  EXPECT_LE(line.mCount, (points + 7) / 8);
  // A query before the first sample steps once, so checks start past it.
  ExpectMatches(line, written, 5.0f, 0.1f, 1.6f, 16.0f);
  line.Unload(mHeap.Heap());
  EXPECT_FALSE(line.IsPresent());
}

TEST_F(RacelineTest, TextPointsThatJumpAlongTheLineAreSkipped) {
  std::vector<RacelineWriterSample> kept = mkdisc::ThinRacelineSamples(mkdisc::SampleBaseRaceline(mCircuit));
  kept.resize(60);
  const float jumped = kept[30].mDistance;
  kept[30].mDistance = 900.0f;  // far ahead of its neighbours
  const std::string text = mkdisc::WriteRacelineText(mCircuit, RacelineCentre::kTrack, kept);
  cAI_Raceline line;
  ASSERT_TRUE(line.BuildFromText(text.data(), static_cast<uint32_t>(text.size()), mLines.mLines, mHeap.Heap()));
  // 58 points accepted (not the start-line point, not the jump); the line runs on past the gap.
  EXPECT_EQ(line.mCount, (58 + 7) / 8);
  cAI_RacelinePoint p;
  ASSERT_TRUE(line.GetSample(jumped, p));
  EXPECT_GE(p.mDistance, jumped);
  EXPECT_LE(p.mDistance, kept[31].mDistance + 1.0f);
  // Past the next record's start the line is back on the written points.
  ASSERT_TRUE(line.GetSample(kept[45].mDistance, p));
  EXPECT_NEAR(p.mDistance, kept[45].mDistance, 1.0f);
}

TEST_F(RacelineTest, TextPointsBeforeTheFirstNearTheStartAreSkipped) {
  // The previous accepted distance starts at -1: a first point 300 m into the lap is refused.
  std::vector<RacelineWriterSample> written = mkdisc::SampleBaseRaceline(mCircuit);
  std::vector<RacelineWriterSample> late(written.begin() + 300, written.begin() + 320);
  const std::string text = mkdisc::WriteRacelineText(mCircuit, RacelineCentre::kTrack, late);
  cAI_Raceline line;
  ASSERT_TRUE(line.BuildFromText(text.data(), static_cast<uint32_t>(text.size()), mLines.mLines, mHeap.Heap()));
  EXPECT_TRUE(line.IsPresent());
  EXPECT_EQ(line.mCount, 0);
}

TEST_F(RacelineTest, SyntheticLines) {
  struct Case {
    const char* name;
    int round;
    int centre;
    float speed;
    int records;
  };
  const Case cases[] = {{"game/rl", 1, 0, 28.0f, 500}, {"game/pl", 1, 1, 22.0f, 200}, {"game/pl", 7, 1, 16.0f, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " round " << c.round);
    cAI_Raceline line;
    ASSERT_TRUE(line.BuildSynthetic(c.name, mLines.mLines, mHeap.Heap(), c.round));
    EXPECT_EQ(line.mCentreIndex, c.centre);
    // The records that cover the line and 32 m past it (at most the full table): nothing past
    // the end is ever read, and both made-up lines then fit AIHeap.
    const float length = mLines.mLines[c.centre].mLength;
    EXPECT_EQ(line.mCount, std::min(c.records, static_cast<int>((length + 32.0f) / 16.0f) + 2));
    EXPECT_GE(16.0f * static_cast<float>(line.mCount - 1), length);
    EXPECT_FLOAT_EQ(line.GetSpeed(100.0f), c.speed);
    // 2 m and one tick a step: the sample past 101 m is 102 m, 51 ticks.
    cAI_RacelinePoint p;
    line.GetSample(101.0f, p);
    EXPECT_FLOAT_EQ(p.mDistance, 102.0f);
    EXPECT_FLOAT_EQ(p.mTime, 51.0f * 0.041666668f);
    line.Unload(mHeap.Heap());
  }
  cAI_Raceline other;
  EXPECT_FALSE(other.BuildSynthetic("game/rl1", mLines.mLines, mHeap.Heap(), 1));
  EXPECT_FALSE(other.IsPresent());
  EXPECT_EQ(other.GetSpeed(10.0f), 0.0f);
}

TEST_F(RacelineTest, QueriesAtTheEndsOfTheLine) {
  cAI_Raceline pit;
  ASSERT_TRUE(pit.BuildSynthetic("game/pl", mLines.mLines, mHeap.Heap(), 1));
  const float pitLength = mLines.mLines[1].mLength;
  cAI_RacelinePoint atEnd, before;
  // On the open pit lane a query at the length uses length - 0.5.
  pit.GetSample(pitLength, atEnd);
  pit.GetSample(pitLength - 0.5f, before);
  EXPECT_EQ(atEnd.mDistance, before.mDistance);
  EXPECT_EQ(atEnd.mRecord, before.mRecord);
  // Before the first record's distance at least one step is applied.
  cAI_RacelinePoint start;
  pit.GetSample(-5.0f, start);
  EXPECT_EQ(start.mRecord, 0);
  EXPECT_EQ(start.mStep, 1);
  EXPECT_FLOAT_EQ(start.mDistance, 2.0f);
  // On the looped track distances wrap.
  cAI_Raceline rl;
  ASSERT_TRUE(rl.BuildSynthetic("game/rl", mLines.mLines, mHeap.Heap(), 1));
  cAI_RacelinePoint wrapped, plain;
  rl.GetSample(mLines.mLines[0].mLength + 40.0f, wrapped);
  rl.GetSample(40.0f, plain);
  EXPECT_EQ(wrapped.mDistance, plain.mDistance);
}

// Packed files that must be treated as missing; each image is exactly the file's bytes.
TEST_F(RacelineTest, MalformedPackedFilesAreRefused) {
  const mkdisc::Bytes good = mkdisc::WritePackedRaceline(mkdisc::SampleBaseRaceline(mCircuit), mCircuit.mLength);
  struct Case {
    const char* name;
    void (*edit)(mkdisc::Bytes&);
  };
  const Case cases[] = {
      {"version 002", [](mkdisc::Bytes& b) { b[7] = '2'; }},
      {"bad magic", [](mkdisc::Bytes& b) { b[0] = 'X'; }},
      {"non-decimal version", [](mkdisc::Bytes& b) { b[6] = 'a'; }},
      {"short header", [](mkdisc::Bytes& b) { b.resize(10); }},
      {"count past the end",
       [](mkdisc::Bytes& b) {
         const u32 v = 0x10000000u;
         std::memcpy(b.data() + 8, &v, 4);
       }},
      {"buckets cut off", [](mkdisc::Bytes& b) { b.resize(b.size() - 2); }},
      {"bucket out of range",
       [](mkdisc::Bytes& b) {
         b[b.size() - 1] = 0xFF;
         b[b.size() - 2] = 0xFF;
       }},
      {"one record",
       [](mkdisc::Bytes& b) {
         const u32 v = 1;
         std::memcpy(b.data() + 8, &v, 4);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mkdisc::Bytes bad = good;
    c.edit(bad);
    testsupport::ArenaCopy image(bad);
    cAI_Raceline line;
    EXPECT_FALSE(line.AttachPacked(image.Data(), image.Size(), mLines.mLines));
    EXPECT_FALSE(line.IsPresent());
  }
  EXPECT_FALSE(IsValidPackedRaceline(
      mkdisc::WritePackedRaceline(mkdisc::SampleBaseRaceline(mCircuit), mCircuit.mLength, 2).data(), good.size()));
}

// Load through the file system: the packed file first, then the text file, then the made-up line.
class RacelineLoadTest : public RacelineTest {
 protected:
  void SetUp() override {
    testsupport::EnsureFileSystemHeap();
    ResetFileSystemSlots();
    mPrefix = GetFileDevicePrefix();
    SetFileDevicePrefix("host0:");
  }
  void TearDown() override {
    ResetFileSystemHeap();
    ResetFileSystemSlots();
    SetFileDevicePrefix(mPrefix.c_str());
  }
  testsupport::HostFolder mHost;
  std::string mPrefix;
};

TEST_F(RacelineLoadTest, PackedThenTextThenSynthetic) {
  auto written = WavyLine(mCircuit);
  mHost.Write("game/rl.dat", mkdisc::WritePackedRaceline(written, mCircuit.mLength));
  // A version-2 packed file is ignored in favour of the text file.
  mHost.Write("game/rl1.dat", mkdisc::WritePackedRaceline(written, mCircuit.mLength, 2));
  mHost.Write("game/rl1.txt", mkdisc::WriteRacelineText(mCircuit, RacelineCentre::kTrack, written));
  cAI_Raceline packed, text, pit, missing;
  packed.Load("game/rl", mLines.mLines, mHeap.Heap(), 1);
  text.Load("game/rl1", mLines.mLines, mHeap.Heap(), 1);
  pit.Load("game/pl", mLines.mLines, mHeap.Heap(), 7);
  missing.Load("game/wl2", mLines.mLines, mHeap.Heap(), 1);
  EXPECT_TRUE(packed.IsPresent());
  EXPECT_EQ(packed.mAllocated, 0);
  EXPECT_TRUE(text.IsPresent());
  EXPECT_EQ(text.mAllocated, 1);
  EXPECT_TRUE(pit.IsPresent());
  EXPECT_EQ(pit.mCentreIndex, 1);
  EXPECT_FLOAT_EQ(pit.GetSpeed(30.0f), 16.0f);
  EXPECT_FALSE(missing.IsPresent());
  EXPECT_NEAR(packed.GetSpeed(500.0f), text.GetSpeed(500.0f), 1.01f);
  for (cAI_Raceline* l : {&packed, &text, &pit, &missing}) l->Unload(mHeap.Heap());
}

}  // namespace
