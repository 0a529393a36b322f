/*
 * Checks how a tyre picks up dirt and water from the ground it rolls over and loses them again.
 * The tests advance a tyre step by step and read its build-up for each kind and its wetness. Both
 * change with the distance rolled, so a still or airborne tyre keeps its values. Build-up stops at
 * 1, and wetness stops at the track's own level.
 */
#include "physics/tyre_dirt.h"

#include <gtest/gtest.h>

namespace {

constexpr f32 kDt = 1.0f / 24.0f;

void Roll(TyreDirt& d, s32 surface, f32 metres, f32 wetness, bool touching = true) {
  const f32 speed = 24.0f;  // one metre a step
  // The distance is cut to whole metres, so 10.0 makes ten calls.
  for (s32 i = 0; i < static_cast<s32>(metres); ++i) AdvanceTyreDirt(d, surface, touching, speed, wetness, kDt);
}

TEST(TyreDirt, EachGroundLeavesItsOwnKindAndTheTrackAndKerbsNone) {
  struct Case {
    s32 surface, kind;
  };
  // -1 means no dirt, which also holds for numbers such as 9 and 255 that name no dirty ground.
  for (const Case& c : {Case{0, -1}, Case{1, -1}, Case{2, 4}, Case{3, 0}, Case{4, 3}, Case{5, 1}, Case{6, 2},
                        Case{7, 1}, Case{8, 2}, Case{9, -1}, Case{255, -1}})
    EXPECT_EQ(TyreDirtKindOf(c.surface), c.kind) << c.surface;
}

TEST(TyreDirt, GravelBuildsUpWithDistanceAndTarmacWearsItOffSlowly) {
  TyreDirt d;
  Roll(d, 3, 10.0f, 0.0f);
  EXPECT_NEAR(d.mBuildUp[0], 10.0f * kTyreDirtGain, 1e-5f);
  Roll(d, 3, 100.0f, 0.0f);
  EXPECT_EQ(d.mBuildUp[0], 1.0f) << "full, and no more";
  for (s32 k = 1; k < static_cast<s32>(TyreDirtKind::kCount); ++k) EXPECT_EQ(d.mBuildUp[k], 0.0f);
  // Grass afterwards adds its own and wears the gravel like any other ground.
  Roll(d, 2, 5.0f, 0.0f);
  EXPECT_GT(d.mBuildUp[4], 0.0f);
  EXPECT_LT(d.mBuildUp[0], 1.0f);
  Roll(d, 0, 100.0f, 0.0f);
  EXPECT_GT(d.mBuildUp[0], 0.5f) << "a lap's stretch of tarmac does not clean it at once";
  Roll(d, 0, 3000.0f, 0.0f);
  EXPECT_LT(d.mBuildUp[0], 0.01f);
}

TEST(TyreDirt, AStillOrAirborneTyreKeepsWhatItHas) {
  TyreDirt d;
  Roll(d, 3, 10.0f, 1.0f);
  const TyreDirt before = d;
  // Touching but not moving; the next call is the reverse, moving but not touching.
  AdvanceTyreDirt(d, 3, true, 0.0f, 1.0f, kDt);
  Roll(d, 0, 50.0f, 0.0f, false);
  for (s32 k = 0; k < static_cast<s32>(TyreDirtKind::kCount); ++k) EXPECT_EQ(d.mBuildUp[k], before.mBuildUp[k]);
  EXPECT_EQ(d.mWetness, before.mWetness);
}

TEST(TyreDirt, WetnessFollowsTheTrackAtItsRateAndStopsThere) {
  TyreDirt d;
  Roll(d, 0, 10.0f, 0.6f);
  EXPECT_NEAR(d.mWetness, 10.0f * kTyreWetRate, 1e-5f);
  Roll(d, 0, 200.0f, 0.6f);
  EXPECT_EQ(d.mWetness, 0.6f);
  Roll(d, 0, 20.0f, 0.0f);
  EXPECT_NEAR(d.mWetness, 0.6f - 20.0f * kTyreWetRate, 1e-5f);
  // A negative track wetness must not pull the tyre below zero.
  Roll(d, 0, 200.0f, -3.0f);
  EXPECT_EQ(d.mWetness, 0.0f);
}

}  // namespace
