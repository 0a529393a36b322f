// Collision geometry: oriented boxes, a car's box tree, and the separating-axis routines that the
// collision manager and the car bodies share.
//
// The separation along an axis L is |L . T| - (rA + rB), T the offset between the two centres and
// rA, rB the half extents projected on L. A positive separation is a gap, a negative one an overlap
// of that depth. Two boxes have fifteen axes, in this order: the first box's three axes, the
// second's three, then the nine cross products (first box's axis i) x (second box's axis j), i the
// outer loop.
#pragma once

#include <cstdint>

#include "core/vector4.h"

// An oriented box: three unit axes in world coordinates (rows), the centre (w = 1), the half
// extents along its own axes. The first four rows alone are a frame.
struct CollisionBox {
  Vec4 mAxis[3];
  Vec4 mCentre;
  Vec4 mHalf;

  // The first four rows as a frame.
  Mat4 Frame() const;
  // Corner i (0..7): bit 0 picks -/+ x, bit 1 -/+ y, bit 2 -/+ z.
  Vec4 Corner(int i) const;
};

struct CollisionBoxEntry {
  Vec4 mCentre;  // body frame
  Vec4 mHalf;
  uint32_t mChildCount;
  uint32_t mFirstChild;
  uint32_t mEnabled;   // 0: the box takes part in no test
  uint32_t mPartFlag;  // 0 for the wheel and suspension places
};

// A car's shape as boxes aligned with the car body frame (x across, y up, z forward; centred on
// the chassis's centre of mass), in levels.
struct CollisionBoxTree {
  uint32_t mBoxCount = 0;
  uint32_t mLevelCount = 0;
  uint32_t* mpLevelFirst = nullptr;
  uint32_t* mpLevelCount = nullptr;
  CollisionBoxEntry* mpBoxes = nullptr;

  CollisionBoxTree() = default;
  ~CollisionBoxTree() { Free(); }
  CollisionBoxTree(const CollisionBoxTree&) = delete;
  CollisionBoxTree& operator=(const CollisionBoxTree&) = delete;

  // 14 boxes in two levels: the root (box 0) and the thirteen part boxes. Box k stands for car
  // part k - 1.
  void BuildCar();
  // The root: the bounding box of every enabled last-level box (call after enabling or disabling).
  void UpdateRoot();
  void Free();
};

// 1 when no axis of the fifteen shows a gap (touching boxes overlap).
int BoxesOverlap(const CollisionBox& a, const CollisionBox& b);
// The vertical wall of unlimited height through the ground segment (x0, z0)-(x1, z1).
int BoxOverlapsWallSegment(const CollisionBox& box, const float segment[4]);
// The infinite vertical line through the point; its height is not used.
int BoxOverlapsVerticalLine(const CollisionBox& box, const Vec4& point);
// The largest separation over the fifteen axes (cross axes not normalised), from -999; the out
// axis points from a's centre towards b's, the out point is a's corner farthest along it.
float BoxBoxSeparation(const CollisionBox& a, const CollisionBox& b, Vec4* outPoint, Vec4* outAxis);
float BoxBoxSeparationAlong(const CollisionBox& a, const CollisionBox& b, const Vec4& direction, Vec4* outPoint,
                            Vec4* outAxis);
// The fifteen-axis separation of two tree entries, box a aligned with frame A and box b with the
// relative frame (B in A); cross axes normalised, largest kept from -9999; results in frame A.
float PartBoxSeparation(const Mat4& relative, const CollisionBoxEntry& a, const CollisionBoxEntry& b, Vec4* outPoint,
                        Vec4* outAxis);
// The smallest PartBoxSeparation over every pair of enabled last-level boxes of the two trees
// (from 9999); point and axis in world coordinates. 9999 means no pair; the outputs are then
// without meaning.
float BoxTreesContact(const Mat4& frameA, const Mat4& frameB, const CollisionBoxTree& a, const CollisionBoxTree& b,
                      Vec4* outPoint, Vec4* outAxis, uint32_t* outBoxA, uint32_t* outBoxB);
// 1 when none of the six segment-box axes shows a gap.
int SegmentOverlapsBox(const CollisionBox& box, const Vec4& p0, const Vec4& p1);
