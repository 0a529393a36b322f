// Centre lines read from the writer's file: placement and projection agree with the sample
// circuit, the edge tables come back unmirrored, malformed files are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/centre_line.h"
#include "tests/ai/ai_test_support.h"

using mkdisc::RacelineCentre;

namespace {

// Each test runs twice, once per boolean handed to SampleCircuit, and loads its own pair of lines:
// index 0 is the looped track, index 1 the open pit lane.
class CentreLineTest : public ::testing::TestWithParam<bool> {
 protected:
  const mkdisc::CircuitGeometry& Circuit() const { return mkdisc::SampleCircuit(GetParam()); }
  // Declared in the fixture so that it outlives the lines, which the test bodies hold as locals.
  aitest::ArenaHeap mHeap;
};

TEST_P(CentreLineTest, BothLinesLoadWithTheCircuitsLengths) {
  aitest::LoadedCentreLines lines(Circuit(), mHeap.Heap());
  ASSERT_TRUE(lines.mOk[0]);
  ASSERT_TRUE(lines.mOk[1]);
  EXPECT_FLOAT_EQ(lines.mLines[0].mLength, Circuit().mLength);
  EXPECT_EQ(lines.mLines[0].mLoop, 1);
  EXPECT_EQ(lines.mLines[1].mLoop, 0);
  EXPECT_GT(lines.mLines[1].mLength, 50.0f);
  // 200 is the largest section count Attach takes; the malformed file with 201 is refused.
  EXPECT_LE(lines.mLines[0].mSectionCount, 200u);
  // Edges and limits come back in the game's lateral terms after the mirrored file values.
  for (float d : {0.0f, 100.0f, 1234.0f}) {
    EXPECT_FLOAT_EQ(lines.mLines[0].LowerEdge(d), -6.0f);
    EXPECT_FLOAT_EQ(lines.mLines[0].UpperEdge(d), 6.0f);
    EXPECT_FLOAT_EQ(lines.mLines[0].LowerLimit(d), -5.0f);
    EXPECT_FLOAT_EQ(lines.mLines[0].UpperLimit(d), 5.0f);
  }
}

TEST_P(CentreLineTest, PositionAndProjectionMatchTheCircuit) {
  aitest::LoadedCentreLines lines(Circuit(), mHeap.Heap());
  const cAI_CentreLine& track = lines.mLines[0];
  const float laterals[] = {-4.5f, 0.0f, 3.0f};
  // The sweep keeps clear of the start line, where a point may project to either end of the loop
  // and put the distance out by a whole lap.
  for (float d = 0.5f; d < Circuit().mLength - 1.0f; d += 23.7f) {
    for (float lat : laterals) {
      SCOPED_TRACE(testing::Message() << "d " << d << " lateral " << lat);
      const Vec4 expect = aitest::World(Circuit(), RacelineCentre::kTrack, d, lat);
      const Vec4 got = track.GetPosition(d, lat);
      EXPECT_NEAR(got.x, expect.x, 0.25f);
      EXPECT_NEAR(got.z, expect.z, 0.25f);
      cAI_TrackPosEntry e;
      // The heading is measured against the line's own direction at the same distance, so it has
      // to come back as about zero.
      const Vec4 dir = track.GetDirection(d);
      track.Project(expect, &dir, e, false, 0);
      ASSERT_EQ(e.mValid, 1);
      EXPECT_NEAR(e.mDistance, d, 0.5f);
      EXPECT_NEAR(e.mLateral, lat, 0.25f);
      EXPECT_NEAR(e.mHeading, 0.0f, 0.02f);
      // Rebuilt from the projection, the position lands where it was.
      const Vec4 back = track.GetPosition(e.mDistance, e.mLateral);
      // This tolerance is tighter than the 0.25 m above because Project and GetPosition both use
      // the loaded line, so its deviation from the circuit cancels out.
      EXPECT_NEAR(back.x, expect.x, 0.05f);
      EXPECT_NEAR(back.z, expect.z, 0.05f);
    }
  }
}

TEST_P(CentreLineTest, IncrementalProjectionFollowsACarAroundTheLap) {
  aitest::LoadedCentreLines lines(Circuit(), mHeap.Heap());
  const cAI_CentreLine& track = lines.mLines[0];
  cAI_TrackPosEntry e;
  Vec4 p = aitest::World(Circuit(), RacelineCentre::kTrack, 1.0f, 1.0f);
  // A full projection seeds the entry. Each incremental call below then starts from what the
  // previous one left in it, so the same entry has to be reused throughout.
  track.Project(p, nullptr, e, false, 0);
  ASSERT_EQ(e.mValid, 1);
  for (float d = 3.0f; d < Circuit().mLength - 2.0f; d += 2.0f) {
    p = aitest::World(Circuit(), RacelineCentre::kTrack, d, 1.0f);
    track.ProjectIncremental(p, nullptr, e);
    // These are assertions because every later step builds on this entry; after one lost step the
    // rest of the lap would fail for the same reason.
    ASSERT_EQ(e.mValid, 1) << d;
    ASSERT_NEAR(e.mDistance, d, 0.5f) << d;
    ASSERT_NEAR(e.mLateral, 1.0f, 0.25f) << d;
  }
}

TEST_P(CentreLineTest, PitLaneProjectsAlongItsOwnLine) {
  aitest::LoadedCentreLines lines(Circuit(), mHeap.Heap());
  const cAI_CentreLine& pit = lines.mLines[1];
  for (float d = 5.0f; d < pit.mLength - 5.0f; d += 17.0f) {
    const Vec4 p = aitest::World(Circuit(), RacelineCentre::kPitLane, d, -2.0f);
    cAI_TrackPosEntry e;
    pit.Project(p, nullptr, e, false, 0);
    ASSERT_EQ(e.mValid, 1) << d;
    EXPECT_NEAR(e.mDistance, d, 0.5f);
    EXPECT_NEAR(e.mLateral, -2.0f, 0.25f);
  }
  // An open line refuses a position well beyond its edges.
  cAI_TrackPosEntry far;
  // 50 m is inside the lane, whose length the first test requires to exceed 50 m, so only the 9 m
  // lateral can cause the refusal.
  pit.Project(aitest::World(Circuit(), RacelineCentre::kPitLane, 50.0f, 9.0f), nullptr, far, false, 0);
  EXPECT_EQ(far.mValid, 0);
}

TEST_P(CentreLineTest, LookupCoversDistancesPastEitherEnd) {
  aitest::LoadedCentreLines lines(Circuit(), mHeap.Heap());
  const cAI_CentreLine& track = lines.mLines[0];
  // On the loop, -30 m stands for 30 m before the finish and length + 40 m for 40 m into the lap,
  // so the section is checked against the wrapped distance.
  for (float d : {-30.0f, -1.0f, 0.0f, 15.9f, 16.0f, 700.0f, track.mLength - 0.1f, track.mLength + 40.0f}) {
    const float w = track.WrapDistance(d);
    const int s = track.LookupSection(d);
    // The slack lets a distance that falls on a boundary belong to either neighbouring section
    // despite rounding.
    EXPECT_LE(track.mpSections[s].mStart, w + 0.001f) << d;
    EXPECT_GE(track.mpSections[s].mEnd, w - 0.001f) << d;
  }
  const cAI_CentreLine& pit = lines.mLines[1];
  // The open line clamps instead of wrapping: past the end gives the last section, before the
  // start gives section 0.
  EXPECT_EQ(pit.LookupSection(pit.mLength + 100.0f), static_cast<int>(pit.mSectionCount) - 1);
  EXPECT_EQ(pit.LookupSection(-10.0f), 0);
}

// The nearest-inside projection as first written: every section that passes the plane and reach
// tests is projected, none is passed over for lying too far away.
cAI_TrackPosEntry ReferenceNearest(const cAI_CentreLine& line, const Vec4& position, const Vec4* direction) {
  cAI_TrackPosEntry best;
  best.mLateral = 100000.0f;
  bool won = false, insideFound = false;
  float bestOutside = 10000.0f;
  for (uint32_t s = 0; s < line.mSectionCount; ++s) {
    const float* plane = line.mPlanes[s];
    if (plane[0] * position.x + plane[2] * position.z > plane[3]) continue;
    const cAI_CentreLineSection& sec = line.mpSections[s];
    // Squared form of twice the section length: a 16 m section gives 1024, so the position must be
    // within 32 m of its first or last control point.
    const float reach = 4.0f * sec.mLength * sec.mLength;
    const Vec4 p0{sec.mPoints[0][0], sec.mPoints[0][1], sec.mPoints[0][2], 0.0f};
    const Vec4 p3{sec.mPoints[3][0], sec.mPoints[3][1], sec.mPoints[3][2], 0.0f};
    // Written as negated less-than tests, so a distance that is not a number also skips the
    // section.
    if (!(LengthSq(position - p0) < reach) && !(LengthSq(position - p3) < reach)) continue;
    cAI_TrackPosEntry c;
    line.ProjectOnSection(static_cast<int>(s), position, direction, c);
    bool wins = false;
    const float lower = line.LowerEdge(c.mDistance), upper = line.UpperEdge(c.mDistance);
    if (c.mLateral >= lower && c.mLateral <= upper) {
      // The first inside candidate replaces any outside one. Later ones need a strictly smaller
      // offset, so ties keep the lower index: 4, -2.5, 2.5 ends on -2.5.
      wins = !insideFound || std::fabs(c.mLateral) < std::fabs(best.mLateral);
      insideFound = true;
    } else if (!insideFound) {
      // Metres past the nearer edge: with edges at -6 and 6, a lateral of -9 gives 3 and 6.5 gives
      // 0.5.
      const float outside = c.mLateral < lower ? lower - c.mLateral : c.mLateral - upper;
      if (outside < bestOutside) {
        bestOutside = outside;
        wins = true;
      }
    }
    if (wins) {
      best = c;
      won = true;
    }
  }
  best.mValid = won ? 1 : 0;
  return best;
}

// Sections too far to win are skipped, and the choice is the same bit for bit: over both lines,
// across and beyond the track, with and without a heading.
TEST_P(CentreLineTest, SkippingFarSectionsChoosesAsProjectingThemAll) {
  aitest::LoadedCentreLines lines(Circuit(), mHeap.Heap());
  int compared = 0;
  for (int n = 0; n < 2; ++n) {
    const cAI_CentreLine& line = lines.mLines[n];
    for (float d = 0.25f; d < line.mLength; d += 3.7f)
      for (float lat : {-30.0f, -9.0f, -6.0f, -2.5f, 0.0f, 1.0f, 5.99f, 6.0f, 14.0f}) {
        const Vec4 p = line.GetPosition(d, lat);
        // Taking the direction 7 m further on makes the heading differ from zero wherever the line
        // bends, so the heading comparison has something to compare.
        const Vec4 dir = line.GetDirection(d + 7.0f);
        for (const Vec4* heading : {static_cast<const Vec4*>(nullptr), &dir}) {
          const cAI_TrackPosEntry want = ReferenceNearest(line, p, heading);
          // Positions that no section wins are left to the grid test below.
          if (!want.mValid) continue;
          cAI_TrackPosEntry got;
          line.Project(p, heading, got, false, 0);
          ASSERT_EQ(got.mSection, want.mSection) << n << " " << d << " " << lat;
          // Comparing bytes is stricter than ==, which would accept 0 and -0 as equal.
          ASSERT_EQ(std::memcmp(&got.mT, &want.mT, sizeof got.mT), 0);
          ASSERT_EQ(std::memcmp(&got.mLateral, &want.mLateral, sizeof got.mLateral), 0);
          ASSERT_EQ(std::memcmp(&got.mHeading, &want.mHeading, sizeof got.mHeading), 0);
          ++compared;
        }
      }
  }
  // Guards the skip above: without a minimum count the test could pass having compared nothing.
  EXPECT_GT(compared, 1000);
}

// Far from a line no section is near enough to win: the projection gives up as projecting every
// section would, and near it finds the same section, over a grid that covers the circuit and
// half a kilometre round it.
TEST_P(CentreLineTest, APositionFarFromEverySectionProjectsAsNoSectionWins) {
  aitest::LoadedCentreLines lines(Circuit(), mHeap.Heap());
  const cAI_CentreLine& track = lines.mLines[0];
  // Smallest x, largest x, smallest z, largest z, started inside out so that the first point sets
  // all four.
  float box[4] = {1e30f, -1e30f, 1e30f, -1e30f};
  for (float d = 0.0f; d < track.mLength; d += 5.0f) {
    const Vec4 p = track.GetPosition(d, 0.0f);
    box[0] = std::min(box[0], p.x);
    box[1] = std::max(box[1], p.x);
    box[2] = std::min(box[2], p.z);
    box[3] = std::max(box[3], p.z);
  }
  int none = 0, found = 0;
  for (int n = 0; n < 2; ++n) {
    const cAI_CentreLine& line = lines.mLines[n];
    for (float x = box[0] - 500.0f; x <= box[1] + 500.0f; x += 23.0f)
      for (float z = box[2] - 500.0f; z <= box[3] + 500.0f; z += 23.0f) {
        const Vec4 p{x, 0.0f, z, 0.0f};
        const cAI_TrackPosEntry want = ReferenceNearest(line, p, nullptr);
        cAI_TrackPosEntry got;
        line.Project(p, nullptr, got, false, 0);
        if (!want.mValid) {
          ASSERT_EQ(got.mValid, 0) << n << " " << x << " " << z;
          ++none;
        } else {
          ASSERT_EQ(got.mSection, want.mSection) << n << " " << x << " " << z;
          ++found;
        }
      }
  }
  // Both outcomes must occur often, or one branch of the comparison would go untested.
  EXPECT_GT(none, 100);
  EXPECT_GT(found, 100);
}

INSTANTIATE_TEST_SUITE_P(Variants, CentreLineTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PitsOnLeft" : "PitsOnRight"; });

// Broken files: each leaves the line empty (every projection invalid), none is read past.
TEST(CentreLineFile, MalformedHeadersAreRefused) {
  const mkdisc::Bytes good = mkdisc::WriteCentreLineFile(mkdisc::SampleCircuit(false));
  struct Case {
    const char* name;
    int line;
    // A plain function pointer is enough because the edits capture nothing.
    void (*edit)(mkdisc::Bytes&);
  };
  const Case cases[] = {
      {"truncated header", 0, [](mkdisc::Bytes& b) { b.resize(40); }},
      {"truncated arrays", 1, [](mkdisc::Bytes& b) { b.resize(b.size() - 8); }},
      {"too many sections", 0,
       [](mkdisc::Bytes& b) {
         // One more than the largest accepted count.
         const u32 v = 201;
         std::memcpy(b.data(), &v, 4);
       }},
      {"sections past the end", 0,
       [](mkdisc::Bytes& b) {
         const u32 v = 0x7FFFFFF0u;
         std::memcpy(b.data() + 4, &v, 4);
       }},
      {"array past the end", 0,
       [](mkdisc::Bytes& b) {
         // An offset equal to the file size is the first one that leaves no room for even one
         // byte.
         const u32 v = static_cast<u32>(b.size());
         std::memcpy(b.data() + 36, &v, 4);
       }},
      {"huge sample count", 0,
       [](mkdisc::Bytes& b) {
         // Four times this count is 2^32, which wraps to 0 in 32 bits, so a size check done in
         // 32-bit arithmetic would let it pass.
         const u32 v = 0x40000000u;
         std::memcpy(b.data() + 12, &v, 4);
       }},
      {"not-a-number length", 0,
       [](mkdisc::Bytes& b) {
         // Every ordered comparison with this value is false, so a check that only rejects lengths
         // that are too small or too large would miss it.
         const float v = NAN;
         std::memcpy(b.data() + 8, &v, 4);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Edits are made on a fresh copy so that the damage from one case does not carry into the
    // next.
    mkdisc::Bytes bad = good;
    c.edit(bad);
    // Exactly the bytes of the file in the arena, so a read past them is caught by the sanitizer.
    testsupport::ArenaCopy image(bad);
    cAI_CentreLine line;
    EXPECT_FALSE(line.Attach(image.Data(), image.Size(), c.line));
    aitest::ArenaHeap heap;
    // Prepare is called even though Attach failed: it must cope with a refused line and leave it
    // empty.
    line.Prepare(heap.Heap());
    EXPECT_TRUE(line.IsEmpty());
    cAI_TrackPosEntry e;
    // Set beforehand so that the 0 checked below can only have been written by the call.
    e.mValid = 1;
    line.ProjectIncremental(Vec4{}, nullptr, e);
    EXPECT_EQ(e.mValid, 0);
  }
}

}  // namespace
