// The interpolation helpers: factor rules, slerp constants and behaviour, the frame rebuild.
#include <gtest/gtest.h>

#include <cmath>

#include "bridge/bridge_interp.h"

namespace {

TEST(BridgeInterp, SlerpConstantsAreTheDocumentedOnes) {
  EXPECT_FLOAT_EQ(kSlerpLinearDot, 0.99999899f);
  EXPECT_FLOAT_EQ(kAtanC3, 0.43157974f);
  EXPECT_FLOAT_EQ(kAtanD2, 0.76443946f);
  EXPECT_FLOAT_EQ(kAtanD4, 0.05831938f);
}

TEST(BridgeInterp, RationalAtanIsCloseToAtanOnBothBranches) {
  for (f32 x : {0.0f, 0.1f, 0.5f, 0.99f, 1.0f, 1.5f, 4.0f, 50.0f}) {
    EXPECT_NEAR(BridgeAtan(x), std::atan(x), 2e-3f) << x;
  }
  // The large-argument branch is pi/2 minus the small one at 1/x.
  EXPECT_FLOAT_EQ(BridgeAtan(3.0f), 1.57079632679f - BridgeAtan(1.0f / 3.0f));
}

struct FactorCase {
  const char* mName;
  f32 mNow, mP, mN;
  f32 mCar, mCamera;
};

TEST(BridgeInterp, FactorRulesForEqualAndDistinctStamps) {
  const FactorCase cases[] = {
      {"halfway", 1.5f, 1.0f, 2.0f, 0.5f, 0.5f},
      {"equal stamps, now on them", 2.0f, 2.0f, 2.0f, 0.0f, 1.0f},
      {"equal stamps, now elsewhere", 2.5f, 2.0f, 2.0f, -1.0f, -1.0f},
      {"camera: stamps 0.00005 apart, now close", 2.00002f, 2.0f, 2.00005f, 0.4f, 1.0f},
      {"late render time", 3.0f, 1.0f, 2.0f, 2.0f, 2.0f},
  };
  for (const FactorCase& c : cases) {
    SCOPED_TRACE(c.mName);
    EXPECT_NEAR(BridgeCarFactor(c.mNow, c.mP, c.mN), c.mCar, 0.05f);
    EXPECT_NEAR(BridgeCameraFactor(c.mNow, c.mP, c.mN), c.mCamera, 1e-5f);
  }
}

TEST(BridgeInterp, LerpTouchesOnlyXyz) {
  const f32 p[4] = {0, 0, 0, 7};
  const f32 n[4] = {2, 4, -6, 9};
  f32 o[4] = {0, 0, 0, 123};
  BridgeLerp3(p, n, 0.25f, o);
  EXPECT_FLOAT_EQ(o[0], 0.5f);
  EXPECT_FLOAT_EQ(o[1], 1.0f);
  EXPECT_FLOAT_EQ(o[2], -1.5f);
  EXPECT_FLOAT_EQ(o[3], 123.0f);
}

TEST(BridgeInterp, SlerpHalfwayAboutOneAxis) {
  // 0 and 90 degrees about y: halfway is 45 degrees.
  const f32 p[4] = {0, 0, 0, 1};
  const f32 n[4] = {0, std::sin(0.7853982f), 0, std::cos(0.7853982f)};
  f32 o[4];
  BridgeSlerp(p, n, 0.5f, o);
  EXPECT_NEAR(o[1], std::sin(0.3926991f), 2e-3f);
  EXPECT_NEAR(o[3], std::cos(0.3926991f), 2e-3f);
  BridgeSlerp(p, n, 0.0f, o);
  EXPECT_NEAR(o[3], 1.0f, 1e-5f);
  BridgeSlerp(p, n, 1.0f, o);
  EXPECT_NEAR(o[1], n[1], 1e-3f);
}

TEST(BridgeInterp, SlerpTakesTheShortWayAcrossTheSignBoundary) {
  // n is the same rotation as (0, s, 0, c) with every sign flipped.
  const f32 p[4] = {0, 0, 0, 1};
  const f32 n[4] = {0, -std::sin(0.2f), 0, -std::cos(0.2f)};
  f32 o[4];
  BridgeSlerp(p, n, 0.5f, o);
  EXPECT_GT(o[3], 0.9f);  // stays near p's hemisphere
  EXPECT_NEAR(o[1], std::sin(0.1f), 2e-3f);
}

TEST(BridgeInterp, SlerpOfNearlyEqualQuaternionsIsLinearAndNotRenormalised) {
  const f32 p[4] = {0, 0, 0, 1};
  const f32 n[4] = {0, 0, 0, 1};
  f32 o[4];
  BridgeSlerp(p, n, 2.0f, o);  // extrapolation with linear weights: -1 p + 2 n
  EXPECT_FLOAT_EQ(o[3], 1.0f);
  const f32 q[4] = {0, 0, 0, 2};  // not unit: the result keeps the scale
  BridgeSlerp(q, q, 0.5f, o);
  EXPECT_FLOAT_EQ(o[3], 2.0f);
}

TEST(BridgeInterp, RebuildFrameMakesOrthonormalAxes) {
  const f32 dir[4] = {0, 0, 5, 0};
  const f32 up[4] = {0, 1, 1, 0};  // not orthogonal
  f32 d[4];
  f32 u[4];
  BridgeRebuildFrame(dir, up, d, u);
  EXPECT_NEAR(d[2], 1.0f, 1e-6f);
  EXPECT_NEAR(u[0] * d[0] + u[1] * d[1] + u[2] * d[2], 0.0f, 1e-6f);
  EXPECT_NEAR(u[1], 1.0f, 1e-6f);
}

}  // namespace
