/*
 * Checks the box collision routines on small cases whose answers can be worked out by hand:
 * overlap of two boxes, boxes against a wall segment and a vertical line, separation depth and
 * contact point, segments against a box, and the car's two-level box tree. Two helpers make the
 * boxes, one aligned with the axes and one that gives a box a new orientation. The tree tests
 * build their boxes with BuildCar before querying or changing them.
 */
#include "physics/collision_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

CollisionBox AxisBox(Vec4 centre, Vec4 half) {
  CollisionBox b;
  b.mAxis[0] = V4(1, 0, 0);
  b.mAxis[1] = V4(0, 1, 0);
  b.mAxis[2] = V4(0, 0, 1);
  // Sets w to 1 whatever the caller's w is, so a scaled direction such as d * 2.0f can serve as a
  // centre.
  b.mCentre = V4(centre.x, centre.y, centre.z, 1);
  b.mHalf = half;
  return b;
}

// Replaces all three axes, so any earlier turn is lost, while centre and half sizes stay.
CollisionBox Turned(CollisionBox b, float yaw, float pitch) {
  // Yaw about y, then pitch about the new x.
  float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
  Vec4 x = V4(cy, 0, -sy), z0 = V4(sy, 0, cy), y0 = V4(0, 1, 0);
  Vec4 y = y0 * cp + z0 * sp, z = z0 * cp - y0 * sp;
  b.mAxis[0] = x;
  b.mAxis[1] = y;
  b.mAxis[2] = z;
  return b;
}

TEST(BoxesOverlap, TouchingFacesOverlapAndAnyGapSeparates) {
  CollisionBox a = AxisBox(V4(0, 0, 0), V4(1, 1, 1));
  // Faces touching exactly along each axis.
  const Vec4 dirs[3] = {V4(1, 0, 0), V4(0, 1, 0), V4(0, 0, 1)};
  for (const Vec4& d : dirs) {
    CollisionBox b = AxisBox(d * 2.0f, V4(1, 1, 1));
    EXPECT_EQ(BoxesOverlap(a, b), 1);
    CollisionBox c = AxisBox(d * 2.001f, V4(1, 1, 1));
    EXPECT_EQ(BoxesOverlap(a, c), 0);
  }
  // Separated only along an edge-edge cross axis: two boxes turned 45 degrees, edge to edge.
  CollisionBox p = Turned(AxisBox(V4(0, 0, 0), V4(1, 1, 1)), 0.7853982f, 0.0f);
  // Along x, p reaches about 1.414 and q, whose pitch leaves its x axis alone, reaches 1. The
  // boxes therefore part beyond about 2.414: 2.9 is apart, 2.0 overlaps.
  CollisionBox q = Turned(AxisBox(V4(2.9f, 0, 0), V4(1, 1, 1)), 0.0f, 0.7853982f);
  EXPECT_EQ(BoxesOverlap(p, q), 0);
  CollisionBox r = Turned(AxisBox(V4(2.0f, 0, 0), V4(1, 1, 1)), 0.0f, 0.7853982f);
  EXPECT_EQ(BoxesOverlap(p, r), 1);
}

TEST(BoxesOverlap, WallAndVerticalLineIgnoreHeight) {
  const float heights[] = {-50.0f, 0.0f, 3.0f, 1000.0f};
  const float wall[4] = {-5.0f, 2.0f, 5.0f, 2.0f};  // along x at z = 2
  for (float h : heights) {
    // The turned box reaches about 1.33 along z, so near gets to z = 2.53, past the wall, and far
    // only to 0.33.
    CollisionBox near = Turned(AxisBox(V4(0, h, 1.2f), V4(1, 0.5f, 1)), 0.3f, 0.2f);
    CollisionBox far = Turned(AxisBox(V4(0, h, -1.0f), V4(1, 0.5f, 1)), 0.3f, 0.2f);
    EXPECT_EQ(BoxOverlapsWallSegment(near, wall), 1) << h;
    EXPECT_EQ(BoxOverlapsWallSegment(far, wall), 0) << h;
    // Beyond the end of the segment.
    CollisionBox past = AxisBox(V4(8.0f, h, 2.0f), V4(1, 1, 1));
    EXPECT_EQ(BoxOverlapsWallSegment(past, wall), 0) << h;
    EXPECT_EQ(BoxOverlapsVerticalLine(near, V4(0.2f, h + 77.0f, 1.1f)), 1) << h;
    EXPECT_EQ(BoxOverlapsVerticalLine(near, V4(5.0f, h, 1.1f)), 0) << h;
  }
}

TEST(BoxSeparation, DepthAxisAndPoint) {
  CollisionBox a = AxisBox(V4(0, 0, 0), V4(1, 1, 1));
  CollisionBox b = AxisBox(V4(0, 1.5f, 0), V4(1, 1, 1));
  Vec4 p, n;
  float s = BoxBoxSeparation(a, b, &p, &n);
  // The boxes overlap by 2 - 1.5 = 0.5 in y but by 2 in x and z, so the shallowest axis decides;
  // overlap counts as negative.
  EXPECT_NEAR(s, -0.5f, 1e-6f);
  EXPECT_GT(n.y, 0.0f);  // from a towards b
  EXPECT_NEAR(p.y, 1.0f, 1e-6f);
  float along = BoxBoxSeparationAlong(a, AxisBox(V4(3, 0, 0), V4(1, 1, 1)), V4(1, 0, 0), &p, &n);
  EXPECT_NEAR(along, 1.0f, 1e-6f);
  EXPECT_NEAR(n.x, 1.0f, 1e-6f);
  EXPECT_NEAR(p.x, 1.0f, 1e-6f);
}

TEST(BoxSegment, ThroughAndBeside) {
  CollisionBox a = Turned(AxisBox(V4(0, 0, 0), V4(1, 1, 1)), 0.4f, 0.1f);
  EXPECT_EQ(SegmentOverlapsBox(a, V4(-5, 0, 0), V4(5, 0, 0)), 1);
  EXPECT_EQ(SegmentOverlapsBox(a, V4(-5, 3, 0), V4(5, 3, 0)), 0);
  // The line through these points crosses the box, but the segment starts beyond it.
  EXPECT_EQ(SegmentOverlapsBox(a, V4(2, 2, 0), V4(4, 4, 0)), 0);
  // Wholly inside, so no face is crossed.
  EXPECT_EQ(SegmentOverlapsBox(a, V4(0.1f, 0, 0), V4(0.2f, 0, 0)), 1);
}

TEST(BoxTree, BuildCarRootBox) {
  CollisionBoxTree t;
  t.BuildCar();
  ASSERT_EQ(t.mBoxCount, 14u);
  ASSERT_EQ(t.mLevelCount, 2u);
  EXPECT_EQ(t.mpLevelFirst[0], 0u);
  EXPECT_EQ(t.mpLevelCount[0], 1u);
  EXPECT_EQ(t.mpLevelFirst[1], 1u);
  EXPECT_EQ(t.mpLevelCount[1], 13u);
  const CollisionBoxEntry& root = t.mpBoxes[0];
  EXPECT_NEAR(root.mCentre.x, 0.000012f, 2e-6f);
  EXPECT_NEAR(root.mCentre.y, 0.177674f, 2e-6f);
  EXPECT_NEAR(root.mCentre.z, 0.236422f, 2e-6f);
  EXPECT_NEAR(root.mHalf.x, 0.896534f, 2e-6f);
  EXPECT_NEAR(root.mHalf.y, 0.501246f, 2e-6f);
  EXPECT_NEAR(root.mHalf.z, 2.1615f, 5e-6f);
  EXPECT_NEAR(root.mCentre.x - root.mHalf.x, -0.896522f, 2e-6f);
  EXPECT_NEAR(root.mCentre.z + root.mHalf.z, 2.397925f, 2e-6f);
  EXPECT_EQ(root.mChildCount, 13u);
  EXPECT_EQ(root.mFirstChild, 1u);
  int wheelPlaces = 0;
  for (int k = 1; k < 14; ++k) wheelPlaces += t.mpBoxes[k].mPartFlag == 0 ? 1 : 0;
  EXPECT_EQ(wheelPlaces, 4);
  // Disabling the rear wing (box 13) shrinks the root at the back.
  t.mpBoxes[13].mEnabled = 0;
  t.UpdateRoot();
  // The back face was at 0.236422 - 2.1615 = -1.925 before.
  EXPECT_GT(t.mpBoxes[0].mCentre.z - t.mpBoxes[0].mHalf.z, -1.9f);
  t.Free();
  EXPECT_EQ(t.mpBoxes, nullptr);
}

TEST(BoxTree, TreesContactFindsTheClosestPair) {
  CollisionBoxTree a, b;
  a.BuildCar();
  b.BuildCar();
  Mat4 fa = Identity4(), fb = Identity4();
  fb.r[3] = V4(1.6f, 0, 0, 1);  // side by side, wheel places overlapping
  Vec4 p, n;
  uint32_t ia = 0, ib = 0;
  float s = BoxTreesContact(fa, fb, a, b, &p, &n, &ia, &ib);
  EXPECT_LT(s, 0.0f);
  // Box 0 is the root, so a reported index must name a child.
  EXPECT_GE(ia, 1u);
  EXPECT_GE(ib, 1u);
  fb.r[3] = V4(5.0f, 0, 0, 1);
  EXPECT_GT(BoxTreesContact(fa, fb, a, b, &p, &n, &ia, &ib), 0.0f);
  // No enabled pair.
  for (int k = 1; k < 14; ++k) b.mpBoxes[k].mEnabled = 0;
  // With no pair to measure, the result is exactly 9999.
  EXPECT_EQ(BoxTreesContact(fa, fb, a, b, &p, &n, &ia, &ib), 9999.0f);
}

}  // namespace
