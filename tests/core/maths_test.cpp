/*
 * Checks the table of series coefficients and pi values, then the lookup of a name by its id.
 * Selected coefficients are compared with their exact fractions, and the whole series are then
 * summed and held against the C library, which also brings in the coefficients not listed singly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/maths.h"

namespace {

// Evaluates x^lead * (1 + sum c[i] x^(2i+2)) in double, the way the series are meant to be used.
double Series(const float* c, double x, bool oddLeadingX) {
  double sum = 1.0;
  double power = 1.0;
  for (int i = 0; i < 8; ++i) {
    // The leading 1 is not in the table, so c[0] already belongs to x^2. For the sine at 0.5 the
    // sum begins 1 - 0.041667 + 0.000521, and the final factor 0.5 makes it about 0.4794.
    power *= x * x;
    sum += c[i] * power;
  }
  return oddLeadingX ? x * sum : sum;
}

TEST(MathsConstants, LeadingCoefficientsAreExact) {
  const auto& t = gMathsConstants;
  struct Case {
    const char* what;
    float value;
    double expected;
  };
  const Case cases[] = {
      {"cos 2", t.mCosine[0], -1.0 / 2},
      {"cos 4", t.mCosine[1], 1.0 / 24},
      {"cos 16", t.mCosine[7], 1.0 / 20922789888000.0},
      {"sin 3", t.mSine[0], -1.0 / 6},
      {"sin 5", t.mSine[1], 1.0 / 120},
      {"sin 17", t.mSine[7], 1.0 / 355687428096000.0},
      {"tan 3", t.mTangent[0], 1.0 / 3},
      {"tan 5", t.mTangent[1], 2.0 / 15},
      {"tan 7", t.mTangent[2], 17.0 / 315},
      {"tan 9", t.mTangent[3], 62.0 / 2835},
      {"tan 11", t.mTangent[4], 1382.0 / 155925},
      {"tan 13", t.mTangent[5], 21844.0 / 6081075},
      {"tan 15", t.mTangent[6], 929569.0 / 638512875},
      {"tan 17", t.mTangent[7], 6404582.0 / 10854718875},
      {"atan 3", t.mArcTangent[0], -1.0 / 3},
      {"atan 5", t.mArcTangent[1], 1.0 / 5},
      {"atan 17", t.mArcTangent[7], 1.0 / 17},
      {"asin 3", t.mArcSine[0], 1.0 / 6},
      {"asin 5", t.mArcSine[1], 3.0 / 40},
      {"asin 7", t.mArcSine[2], 15.0 / 336},
      {"asin 17", t.mArcSine[7], 6435.0 / 557056},
  };
  // No tolerance is allowed: each table value has to be the very float that its fraction rounds
  // to.
  for (const auto& c : cases) EXPECT_EQ(c.value, static_cast<float>(c.expected)) << c.what;
}

TEST(MathsConstants, PiValues) {
  const auto& t = gMathsConstants;
  EXPECT_EQ(t.mPi, static_cast<float>(M_PI));
  EXPECT_EQ(t.mTwoPi, static_cast<float>(2 * M_PI));
  EXPECT_EQ(t.mHalfPi, static_cast<float>(M_PI / 2));
  EXPECT_EQ(t.mInvPi, static_cast<float>(1 / M_PI));
  EXPECT_EQ(t.mInvTwoPi, static_cast<float>(1 / (2 * M_PI)));
  EXPECT_EQ(t.mZero, 0.0f);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&gMathsConstants) % 16, 0u);
}

TEST(MathsConstants, SeriesAgreeWithTheLibrary) {
  const auto& t = gMathsConstants;
  // The arctangent and arcsine get half of x because their series converge slowly towards 1. The
  // first arctangent term left out, x^19 / 19, is about 2e-4 at 0.75 but below 1e-9 at 0.375. The
  // tangent keeps the full range and gets a wider tolerance.
  for (double x = -0.75; x <= 0.75; x += 0.05) {
    SCOPED_TRACE(x);
    EXPECT_NEAR(Series(t.mCosine, x, false), std::cos(x), 1e-6);
    EXPECT_NEAR(Series(t.mSine, x, true), std::sin(x), 1e-6);
    EXPECT_NEAR(Series(t.mTangent, x, true), std::tan(x), 1e-4);
    EXPECT_NEAR(Series(t.mArcTangent, x * 0.5, true), std::atan(x * 0.5), 1e-6);
    EXPECT_NEAR(Series(t.mArcSine, x * 0.5, true), std::asin(x * 0.5), 1e-6);
  }
}

TEST(FindNameById, FirstMatchWins) {
  // Id 5 appears twice to show that the earlier entry wins, and -1 is an ordinary id, not an end
  // mark. A count of zero or less finds nothing.
  const NamePair pairs[] = {{5, "tyre"}, {9, "wing"}, {5, "second tyre"}, {-1, "none"}};
  struct Case {
    int32_t id;
    int32_t count;
    const char* expected;
  };
  const Case cases[] = {
      {5, 4, "tyre"},  {9, 4, "wing"},   {-1, 4, "none"}, {7, 4, nullptr}, {9, 1, nullptr},  // beyond the count
      {5, 0, nullptr}, {5, -3, nullptr},
  };
  for (const auto& c : cases) {
    const char* name = FindNameById(c.id, pairs, c.count);
    if (c.expected)
      EXPECT_STREQ(name, c.expected) << c.id << "/" << c.count;
    else
      EXPECT_EQ(name, nullptr) << c.id << "/" << c.count;
  }
  EXPECT_EQ(FindNameById(5, nullptr, 4), nullptr);
}

}  // namespace
