/*
 * Checks the geometry of the sample circuit for each pit side at both lap lengths. The fixture
 * picks one geometry per variant, and the parameterised tests work outwards from the centre line:
 * closure and spacing, clearance from itself, run-offs, then the pit lane, grid and splits. The
 * last of them checks that Nearest undoes ToWorld, which the grid check also relies on. A separate
 * test compares the two short circuits as mirror images.
 */
#include "tools/mkdisc/circuit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mkdisc {
namespace {

// Both pit sides of both lap lengths.
struct Variant {
  bool pitsOnLeft;
  SampleCircuitLength length;
  float shortest, longest;  // the lap's length, metres
};

class CircuitTest : public ::testing::TestWithParam<Variant> {
 protected:
  static bool Left() { return GetParam().pitsOnLeft; }
  static const CircuitGeometry& Geometry() {
    // Built on first use and kept for the whole run, so the references the tests hold stay valid.
    // The index is the pit side, 0 for right and 1 for left.
    static const CircuitGeometry kGrandPrix[2] = {BuildSampleCircuit(false, SampleCircuitLength::kGrandPrix),
                                                  BuildSampleCircuit(true, SampleCircuitLength::kGrandPrix)};
    const Variant v = GetParam();
    return v.length == SampleCircuitLength::kShort ? SampleCircuit(v.pitsOnLeft) : kGrandPrix[v.pitsOnLeft ? 1 : 0];
  }
};

TEST_P(CircuitTest, CentreLineIsClosedAndSampledEveryMetre) {
  const CircuitGeometry& g = Geometry();
  EXPECT_GT(g.mLength, GetParam().shortest);
  EXPECT_LT(g.mLength, GetParam().longest);
  // The count rounds up: a lap of 2500.4 m needs 2501 samples, the last one at 2500 m.
  ASSERT_EQ(g.mCentre.size(), static_cast<size_t>(std::ceil(g.mLength)));
  for (size_t i = 0; i < g.mCentre.size(); ++i) {
    const CircuitSample& a = g.mCentre[i];
    const CircuitSample& b = g.mCentre[(i + 1) % g.mCentre.size()];
    // The last sample is joined to the first, and its step is only what is left of the lap, 0.4 m
    // in a lap of 2500.4 m.
    const float step = i + 1 == g.mCentre.size() ? g.mLength - a.mDistance : 1.0f;
    const float gap = std::hypot(b.mX - a.mX, b.mZ - a.mZ);
    EXPECT_NEAR(gap, step, 0.01f) << "at sample " << i;
    // The heading agrees with the direction of travel.
    EXPECT_NEAR(a.DirX() * (b.mX - a.mX) + a.DirZ() * (b.mZ - a.mZ), gap, 0.01f) << i;
  }
  EXPECT_FLOAT_EQ(g.mCentre[0].mX, 0.0f);
  EXPECT_FLOAT_EQ(g.mCentre[0].mZ, 0.0f);
}

TEST_P(CircuitTest, TrackNeverComesCloserToItselfThanItsWidth) {
  const CircuitGeometry& g = Geometry();
  const size_t n = g.mCentre.size();
  for (size_t i = 0; i < n; i += 5)
    for (size_t j = i + 40; j + 40 < n + i && j < n; j += 5) {
      const float d = std::hypot(g.mCentre[i].mX - g.mCentre[j].mX, g.mCentre[i].mZ - g.mCentre[j].mZ);
      // The shorter way round the lap. With n = 2500, i = 0 and j = 2450 it is 50, so the pair
      // counts as neighbours across the start line and is not compared.
      const size_t along = std::min(j - i, n - (j - i));
      if (along > 80) EXPECT_GT(d, 2 * (kCircuitTrackHalfWidth + kCircuitKerbWidth)) << i << " " << j;
    }
}

TEST_P(CircuitTest, RunOffAndBarriers) {
  const CircuitGeometry& g = Geometry();
  int gravel = 0;
  for (const CircuitSample& s : g.mCentre) {
    EXPECT_GE(s.mRunOffLeft, 1.0f);
    EXPECT_GE(s.mRunOffRight, 1.0f);
    EXPECT_LE(s.mRunOffLeft, 25.0f);
    EXPECT_LE(s.mRunOffRight, 25.0f);
    // The sum adds one per sample even with gravel on both sides, so it counts samples, roughly
    // metres of lap.
    gravel += s.mRunOffSurfaceLeft == CircuitSurface::kGravel || s.mRunOffSurfaceRight == CircuitSurface::kGravel;
  }
  EXPECT_GT(gravel, 100);
  // The pit wall side of the start line is narrow.
  const CircuitSample& start = g.mCentre[0];
  const float pitSide = Left() ? start.mRunOffLeft : start.mRunOffRight;
  EXPECT_FLOAT_EQ(pitSide, kPitWallOffset - kCircuitTrackHalfWidth - kCircuitKerbWidth);
}

TEST_P(CircuitTest, PitLanePlacementsAndSplits) {
  const CircuitGeometry& g = Geometry();
  // The start straight runs along +z from the origin, so pits on the left lie at negative x.
  const float side = Left() ? -1.0f : 1.0f;
  ASSERT_EQ(g.mGarages.size(), 11u);
  ASSERT_EQ(g.mPitBoxes.size(), 22u);
  ASSERT_EQ(g.mGrid.size(), 22u);
  EXPECT_NEAR(g.mSplitDistance[0], g.mLength / 3, 1.0f);
  EXPECT_NEAR(g.mSplitDistance[1], 2 * g.mLength / 3, 1.0f);
  // The pit lane leaves and rejoins the centre line.
  ASSERT_GT(g.mPitLane.size(), 500u);
  float x, z;
  g.ToWorld(g.mPitEntryDistance, 0.0f, &x, &z);
  EXPECT_NEAR(g.mPitLane.front().mX, x, 0.01f);
  EXPECT_NEAR(g.mPitLane.front().mZ, z, 0.01f);
  g.ToWorld(g.mPitExitDistance, 0.0f, &x, &z);
  EXPECT_NEAR(g.mPitLane.back().mX, x, 0.01f);
  EXPECT_NEAR(g.mPitLane.back().mZ, z, 0.5f);
  EXPECT_LT(g.mPitLimitStart, g.mPitLimitEnd);
  const CircuitSample mid = g.PitLaneAt((g.mPitLimitStart + g.mPitLimitEnd) / 2);
  EXPECT_NEAR(mid.mX, side * kPitLaneOffset, 0.01f);
  for (const CircuitPlacement& box : g.mPitBoxes) {
    EXPECT_LT(std::fabs(box.mPosition[0] - side * kPitLaneOffset), kPitLaneHalfWidth);
    EXPECT_GT(box.mPosition[2], -180.0f);
    EXPECT_LT(box.mPosition[2], 180.0f);
  }
  for (const CircuitPlacement& slot : g.mGrid) {
    float lateral = 0.0f;
    const float d = g.Nearest(slot.mPosition[0], slot.mPosition[2], &lateral);
    // Distance wraps at the line, so a slot 20 m behind it on a 2500 m lap reads 2480, not -20.
    EXPECT_GT(d, g.mLength - 200.0f);  // behind the start line
    EXPECT_LT(std::fabs(lateral), kCircuitTrackHalfWidth);
    EXPECT_FLOAT_EQ(slot.mDirection[2], 1.0f);
  }
}

TEST_P(CircuitTest, NearestInvertsToWorld) {
  const CircuitGeometry& g = Geometry();
  // Starting at 3.5 with steps of 97 puts every point halfway between two samples. Returning the
  // nearest sample's distance would be 0.5 m out and fail the 0.3 m tolerance, so Nearest has to
  // interpolate.
  for (float d = 3.5f; d < g.mLength; d += 97.0f)
    for (float lateral : {-5.0f, 0.0f, 4.0f}) {
      float x, z, back = 0.0f;
      g.ToWorld(d, lateral, &x, &z);
      EXPECT_NEAR(g.Nearest(x, z, &back), d, 0.3f);
      EXPECT_NEAR(back, lateral, 0.05f);
    }
}

INSTANTIATE_TEST_SUITE_P(BothPitSides, CircuitTest,
                         ::testing::Values(Variant{false, SampleCircuitLength::kShort, 2300.0f, 2800.0f},
                                           Variant{true, SampleCircuitLength::kShort, 2300.0f, 2800.0f},
                                           Variant{false, SampleCircuitLength::kGrandPrix, 5500.0f, 6500.0f},
                                           Variant{true, SampleCircuitLength::kGrandPrix, 5500.0f, 6500.0f}));

TEST(CircuitMirror, MirroredIsTheReflection) {
  const CircuitGeometry& a = SampleCircuit(false);
  const CircuitGeometry& b = SampleCircuit(true);
  ASSERT_EQ(a.mCentre.size(), b.mCentre.size());
  for (size_t i = 0; i < a.mCentre.size(); i += 13) {
    EXPECT_FLOAT_EQ(a.mCentre[i].mX, -b.mCentre[i].mX);
    EXPECT_FLOAT_EQ(a.mCentre[i].mZ, b.mCentre[i].mZ);
    // Reflecting x swaps left and right, so a bend's curvature changes sign and one circuit's left
    // run-off equals the other's right.
    EXPECT_FLOAT_EQ(a.mCentre[i].mCurvature, -b.mCentre[i].mCurvature);
    EXPECT_FLOAT_EQ(a.mCentre[i].mRunOffLeft, b.mCentre[i].mRunOffRight);
  }
}

}  // namespace
}  // namespace mkdisc
