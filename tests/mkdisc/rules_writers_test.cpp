// The rule modules' files: "game/Splits.slt" and the weather curve files, written and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/progress_block.h"
#include "tools/mkdisc/card_record_writer.h"
#include "tools/mkdisc/circuit.h"
#include "tools/mkdisc/pack_writer.h"
#include "tools/mkdisc/splits_writer.h"
#include "tools/mkdisc/weather_writer.h"

namespace {

using mkdisc::WeatherCurvesContent;

TEST(SplitsWriter, LayoutAndRoundTrip) {
  for (bool left : {false, true}) {
    const std::vector<SplitRecord> lines = mkdisc::SampleSplits(left);
    const mkdisc::Bytes b = mkdisc::WriteSplits(lines);
    // A 16-byte header is followed by 32 bytes for each line, so the five sample lines give 16 +
    // 160 = 176 bytes.
    ASSERT_EQ(b.size(), 16 + 32 * lines.size());
    int32_t n;
    std::memcpy(&n, b.data(), 4);
    EXPECT_EQ(n, static_cast<int32_t>(lines.size()));
    std::vector<SplitRecord> back;
    ASSERT_TRUE(mkdisc::ReadSplits(b, &back));
    // The counts must agree before the loop, which runs to lines.size() and uses the same index
    // into back.
    ASSERT_EQ(back.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(back[i].mAX, lines[i].mAX);
      EXPECT_EQ(back[i].mAZ, lines[i].mAZ);
      EXPECT_EQ(back[i].mBX, lines[i].mBX);
      EXPECT_EQ(back[i].mBZ, lines[i].mBZ);
      EXPECT_EQ(back[i].mNX, lines[i].mNX);
      EXPECT_EQ(back[i].mNZ, lines[i].mNZ);
      EXPECT_EQ(back[i].mKind, lines[i].mKind);
    }
    // A cut file is refused.
    mkdisc::Bytes cut(b.begin(), b.end() - 1);
    EXPECT_FALSE(mkdisc::ReadSplits(cut, &back));
  }
}

TEST(SplitsWriter, SampleLinesSitOnTheCircuit) {
  const mkdisc::CircuitGeometry& c = mkdisc::SampleCircuit(false);
  const std::vector<SplitRecord> lines = mkdisc::SampleSplits(false);
  ASSERT_EQ(lines.size(), 5u);
  // The kinds skip 3. Entry 0 is the start line, 1 and 2 are the splits, 3 and 4 the pit lines,
  // and the checks below rely on that order.
  const int32_t kinds[] = {0, 1, 2, 4, 5};
  for (size_t i = 0; i < lines.size(); ++i) {
    const SplitRecord& l = lines[i];
    EXPECT_EQ(l.mKind, kinds[i]);
    EXPECT_NEAR(std::hypot(l.mNX, l.mNZ), 1.0f, 1e-5f);
    // The normal is perpendicular to the segment.
    EXPECT_NEAR((l.mBX - l.mAX) * l.mNX + (l.mBZ - l.mAZ) * l.mNZ, 0.0f, 1e-3f);
  }
  // The start line crosses the origin; its normal faces -z, against the lap direction on the main
  // straight, so a car driving the lap crosses forwards (direction 0).
  EXPECT_NEAR(0.5f * (lines[0].mAX + lines[0].mBX), 0.0f, 1e-3f);
  EXPECT_NEAR(0.5f * (lines[0].mAZ + lines[0].mBZ), 0.0f, 1e-3f);
  EXPECT_NEAR(lines[0].mNZ, -1.0f, 1e-5f);
  // Every normal points against the lap (the pit lines' against the pit lane) where the line lies.
  const float along[5] = {0.0f, c.mSplitDistance[0], c.mSplitDistance[1], c.mPitLimitStart, c.mPitLimitEnd};
  for (size_t i = 0; i < lines.size(); ++i) {
    // The first three distances run along the main line and the last two along the pit lane, so
    // each is looked up on its own curve.
    const mkdisc::CircuitSample s = i < 3 ? c.At(along[i]) : c.PitLaneAt(along[i]);
    // With both vectors of unit length the dot product is the cosine of the angle between them, so
    // -1 means exactly opposite directions.
    EXPECT_NEAR(lines[i].mNX * s.DirX() + lines[i].mNZ * s.DirZ(), -1.0f, 1e-4f) << i;
  }
  // The split lines sit at the split distances along the main line.
  for (int s = 0; s < 2; ++s) {
    const float mx = 0.5f * (lines[1 + s].mAX + lines[1 + s].mBX), mz = 0.5f * (lines[1 + s].mAZ + lines[1 + s].mBZ);
    // Nearest turns the midpoint back into a distance along the lap, which must fall within one
    // unit of the distance the line was placed at.
    EXPECT_NEAR(c.Nearest(mx, mz), c.mSplitDistance[s], 1.0f);
  }
}

TEST(WeatherWriter, BlockLayout) {
  WeatherCurvesContent w = mkdisc::SampleWeatherCurves(mkdisc::SampleWeatherKind::kWet, 2);
  // A value set by hand, so that the field can be recognised at its byte offset, 16 + 32 = 48, in
  // the written image.
  w.mCurves[0].mHeaderA = 2.5f;
  const mkdisc::Bytes b = mkdisc::WriteWeatherCurves(w);
  auto word = [&](size_t o) {
    int32_t v;
    std::memcpy(&v, b.data() + o, 4);
    return v;
  };
  float a;
  std::memcpy(&a, b.data() + 16 + 32, 4);
  EXPECT_EQ(a, 2.5f);
  EXPECT_EQ(word(16), 0);      // curve 0: both arrays
  EXPECT_EQ(word(16 + 4), 1);  // one track
  EXPECT_EQ(word(16 + 44), static_cast<int32_t>(w.mCurves[0].mKeys.size()));
  // Curve 1 starts after the 16-byte file header, curve 0's 44-byte header, its 4-byte key count
  // and 16 bytes for each of its keys. With 10 keys that would be 16 + 44 + 4 + 160 = 224. A wrong
  // size for curve 0 would make the two reads below land on other data.
  const size_t curve1 = 16 + 44 + 4 + 16 * w.mCurves[0].mKeys.size();
  EXPECT_EQ(word(curve1), 1);
  EXPECT_EQ(word(curve1 + 44), static_cast<int32_t>(w.mCurves[1].mKeys.size()));
  WeatherCurvesContent back;
  EXPECT_FALSE(mkdisc::ReadWeatherCurves(mkdisc::Bytes(b.begin(), b.end() - 4), &back));
}

TEST(WeatherWriter, SampleSetsRoundTrip) {
  for (int k = 0; k < 3; ++k)
    for (int v = 0; v < 5; ++v) {
      const WeatherCurvesContent w = mkdisc::SampleWeatherCurves(static_cast<mkdisc::SampleWeatherKind>(k), v);
      WeatherCurvesContent back;
      ASSERT_TRUE(mkdisc::ReadWeatherCurves(mkdisc::WriteWeatherCurves(w), &back));
      for (int c = 0; c < 7; ++c) {
        EXPECT_EQ(back.mCurves[c].mKeyArrayFlag, w.mCurves[c].mKeyArrayFlag);
        EXPECT_EQ(back.mCurves[c].mHeaderA, w.mCurves[c].mHeaderA);
        EXPECT_EQ(back.mCurves[c].mHeaderB, w.mCurves[c].mHeaderB);
        // Asserted rather than expected, because the loop below indexes back's keys up to the
        // length of w's.
        ASSERT_EQ(back.mCurves[c].mKeys.size(), w.mCurves[c].mKeys.size());
        for (size_t i = 0; i < w.mCurves[c].mKeys.size(); ++i) {
          EXPECT_EQ(back.mCurves[c].mKeys[i].mTime, w.mCurves[c].mKeys[i].mTime);
          EXPECT_EQ(back.mCurves[c].mKeys[i].mValue, w.mCurves[c].mKeys[i].mValue);
        }
        EXPECT_EQ(back.mCurves[c].mSecond.size(), w.mCurves[c].mSecond.size());
      }
    }
}

TEST(WeatherWriter, PackHoldsEveryFile) {
  mkdisc::PackImageBuilder pack;
  mkdisc::AddWeatherToPack(pack);
  const std::vector<std::string> paths = mkdisc::SampleWeatherFilePaths();
  EXPECT_EQ(paths.size(), 15u + 17u);
  EXPECT_EQ(paths.front(), "weather/Dry/Dry_01.qzw");
  EXPECT_EQ(paths.back(), "weather/QR/track16.qzw");
  EXPECT_FALSE(pack.Build().empty());
}

TEST(CardRecordWriter, TiersLandAtTheRecordsBytes) {
  std::vector<uint8_t> save;
  // The save starts as an empty vector; these calls must bring it to the full save size before any
  // offset below can be read.
  mkdisc::PutCardTier(save, 5, 2);
  mkdisc::PutCardTier(save, 5, 2);  // held once
  mkdisc::PutCardTier(save, 71, 0);
  // Card 71 is the highest index, so 72 must leave the record alone.
  mkdisc::PutCardTier(save, 72, 0);  // no such card
  ASSERT_EQ(save.size(), kZethSaveGameSize);
  uint32_t counts;
  // The counts follow the record's first word, 4 bytes a card: card 5 is at 5412 + 4 + 20 = 5436.
  std::memcpy(&counts, &save[5412 + 4 + 4 * 5], 4);
  // Tier 2's count starts at bit 16 of the card's word. Had the repeated call been counted, this
  // would be 2 << 16.
  EXPECT_EQ(counts, 1u << 16);
  uint32_t ever;
  // 292 is the first word plus 72 counts of 4 bytes. Each card then takes 12 bytes, with tier 0 in
  // the first word, so card 71 is at 5412 + 292 + 852 = 6556.
  std::memcpy(&ever, &save[5412 + 292 + 12 * 71], 4);
  EXPECT_EQ(ever, 1u);
  const KavroCardRecord r = mkdisc::GetCardRecord(save);
  EXPECT_EQ(CardTierCount(r.mTierCounts[5], 2), 1u);
  EXPECT_EQ(r.mEverAwarded[71][0], 1u);
  KavroProgressArea p{};
  p.mSetsDone[2] = 0x7FF;
  p.mTeam4Points[1] = 99;
  mkdisc::PutCardProgress(save, p);
  // The progress area starts at 5308 and its points array 71 bytes into it, one byte an entry, so
  // entry 1 is byte 5380.
  EXPECT_EQ(save[5308 + 71 + 1], 99);
  EXPECT_EQ(mkdisc::GetCardProgress(save).mSetsDone[2], 0x7FFu);
  // A save of 100 bytes ends long before offset 5412; the reader must give an empty record instead
  // of reading past the end.
  EXPECT_EQ(mkdisc::GetCardRecord(std::vector<uint8_t>(100)).mAwardCount, 0);
}

}  // namespace
