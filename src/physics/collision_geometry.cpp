/*
 * Decides by separating axes whether oriented boxes, walls, vertical lines, segments and car box
 * trees touch, and how deeply. The yes-or-no tests stop at the first axis that shows a gap, while
 * the depth routines go through their axes and keep the largest separation with its axis and a
 * corner. A car tree is built with its part boxes enabled, and its root must be refreshed after a
 * part is switched on or off. The tree test brings b into a's frame once, compares the enabled
 * last-level boxes pair by pair and takes the deepest result back to world coordinates.
 */
#include "physics/collision_geometry.h"

#include <cmath>

namespace {

const Vec4 kUp = {0.0f, 1.0f, 0.0f, 0.0f};

// Half the box's shadow on l, multiplied by l's length. Half sizes (1, 2, 3) on the world axes
// give 1 + 2 = 3 along (1, 1, 0). A comparison with a dot product on the same l stays valid
// because both sides scale alike.
float Radius(const Vec4 axes[3], const Vec4& half, const Vec4& l) {
  return half.x * std::fabs(Dot(l, axes[0])) + half.y * std::fabs(Dot(l, axes[1])) +
         half.z * std::fabs(Dot(l, axes[2]));
}

// The fifteen axes of two boxes in the fixed order.
void FifteenAxes(const Vec4 a[3], const Vec4 b[3], Vec4 out[15]) {
  for (int i = 0; i < 3; ++i) out[i] = a[i];
  for (int i = 0; i < 3; ++i) out[3 + i] = b[i];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[6 + 3 * i + j] = Cross(a[i], b[j]);
}

// The corner of a box farthest along a direction.
Vec4 FarthestCorner(const Vec4 axes[3], const Vec4& centre, const Vec4& half, const Vec4& dir) {
  Vec4 p = Xyz(centre);
  // A direction square to an axis gives a dot product of 0 and takes the positive side, so a flat
  // face yields one of its corners and not its middle.
  p += axes[0] * (Dot(dir, axes[0]) >= 0.0f ? half.x : -half.x);
  p += axes[1] * (Dot(dir, axes[1]) >= 0.0f ? half.y : -half.y);
  p += axes[2] * (Dot(dir, axes[2]) >= 0.0f ? half.z : -half.z);
  return p;
}

const Vec4 kLocalAxes[3] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

}  // namespace

Mat4 CollisionBox::Frame() const {
  Mat4 m;
  m.r[0] = mAxis[0];
  m.r[1] = mAxis[1];
  m.r[2] = mAxis[2];
  m.r[3] = mCentre;
  m.r[3].w = 1.0f;
  return m;
}

Vec4 CollisionBox::Corner(int i) const {
  Vec4 p = Xyz(mCentre);
  p += mAxis[0] * ((i & 1) ? mHalf.x : -mHalf.x);
  p += mAxis[1] * ((i & 2) ? mHalf.y : -mHalf.y);
  p += mAxis[2] * ((i & 4) ? mHalf.z : -mHalf.z);
  return p;
}

// Pointers and counts are cleared so that a second call, such as the destructor's, has nothing
// left to delete.
void CollisionBoxTree::Free() {
  delete[] mpLevelFirst;
  delete[] mpLevelCount;
  delete[] mpBoxes;
  mpLevelFirst = nullptr;
  mpLevelCount = nullptr;
  mpBoxes = nullptr;
  mBoxCount = 0;
  mLevelCount = 0;
}

void CollisionBoxTree::BuildCar() {
  struct Row {
    float cx, cy, cz, hx, hy, hz;
    uint32_t part;
  };
  // Row order matters: row k becomes box k + 1 and so stands for part k. The last column goes into
  // the part flag.
  static const Row kBoxes[13] = {
      {-0.72484f, -0.001638f, 1.40135f, 0.17092f, 0.321934f, 0.31169f, 0},
      {0.725626f, -0.001638f, 1.40135f, 0.17092f, 0.321934f, 0.31169f, 0},
      {-0.424209f, -0.124133f, 2.05667f, 0.283305f, 0.0896306f, 0.27782f, 1},
      {0.425217f, -0.124133f, 2.05667f, 0.283641f, 0.0896306f, 0.27782f, 1},
      {0.000336f, -0.0380445f, 1.93359f, 0.14124f, 0.182227f, 0.464335f, 1},
      {0.002161f, 0.0305015f, 0.569541f, 0.312123f, 0.250773f, 0.89484f, 1},
      {-0.500383f, 0.0305015f, -0.213532f, 0.190422f, 0.250773f, 0.831078f, 1},
      {0.502545f, 0.0305015f, -0.213532f, 0.188261f, 0.250773f, 0.831078f, 1},
      {0.0f, 0.480097f, -0.267423f, 0.0997038f, 0.198823f, 0.298673f, 1},
      {-0.711357f, -0.001638f, -1.39283f, 0.185165f, 0.321934f, 0.307375f, 0},
      {0.710842f, -0.001638f, -1.39283f, 0.185164f, 0.321934f, 0.307375f, 0},
      {0.002161f, 0.0305015f, -1.01672f, 0.426561f, 0.250773f, 0.691425f, 1},
      {0.0f, 0.291722f, -1.77138f, 0.491397f, 0.245066f, 0.1537f, 1},
  };
  // Building again releases the old arrays first, and parts that had been switched off come back
  // enabled.
  Free();
  mBoxCount = 14;
  mLevelCount = 2;
  mpLevelFirst = new uint32_t[2]{0, 1};
  mpLevelCount = new uint32_t[2]{1, 13};
  mpBoxes = new CollisionBoxEntry[14];
  for (int k = 0; k < 13; ++k) {
    const Row& r = kBoxes[k];
    mpBoxes[k + 1] = CollisionBoxEntry{V4(r.cx, r.cy, r.cz, 1.0f), V4(r.hx, r.hy, r.hz), 0, 0, 1, r.part};
  }
  // The root lists 13 children starting at box 1. Its bounds are empty until UpdateRoot fills them
  // from the part boxes, so that call has to come last.
  mpBoxes[0] = CollisionBoxEntry{V4(0, 0, 0, 1), Vec4{}, 13, 1, 1, 1};
  UpdateRoot();
}

// With every part box disabled, lo and hi stay zero and the root shrinks to a point at the body
// origin; its own enabled flag is not changed.
void CollisionBoxTree::UpdateRoot() {
  if (mBoxCount < 2) return;
  bool first = true;
  Vec4 lo{}, hi{};
  for (uint32_t k = 1; k < mBoxCount; ++k) {
    const CollisionBoxEntry& e = mpBoxes[k];
    if (!e.mEnabled) continue;
    for (int c = 0; c < 8; ++c) {
      Vec4 p = V4(e.mCentre.x + ((c & 1) ? e.mHalf.x : -e.mHalf.x), e.mCentre.y + ((c & 2) ? e.mHalf.y : -e.mHalf.y),
                  e.mCentre.z + ((c & 4) ? e.mHalf.z : -e.mHalf.z));
      // The first corner seeds both bounds. Starting from zero would stretch the box to the origin
      // even when no part reaches it.
      if (first) {
        lo = hi = p;
        first = false;
        continue;
      }
      lo = V4(std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z));
      hi = V4(std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z));
    }
  }
  // With all thirteen parts enabled, x runs from -0.711357 - 0.185165 = -0.896522 to 0.725626 +
  // 0.17092 = 0.896546, so the centre is about 0.000012 and the half size about 0.896534.
  Vec4 centre = (lo + hi) * 0.5f;
  centre.w = 1.0f;
  mpBoxes[0].mCentre = centre;
  mpBoxes[0].mHalf = Xyz(hi - centre);
}

int BoxesOverlap(const CollisionBox& a, const CollisionBox& b) {
  Vec4 axes[15];
  FifteenAxes(a.mAxis, b.mAxis, axes);
  Vec4 t = Xyz(b.mCentre - a.mCentre);
  for (const Vec4& l : axes) {
    // Parallel edges give a zero cross product, where 0 > 0 is false, so such an axis can never
    // report a gap.
    if (std::fabs(Dot(l, t)) > Radius(a.mAxis, a.mHalf, l) + Radius(b.mAxis, b.mHalf, l)) return 0;
  }
  return 1;
}

int BoxOverlapsWallSegment(const CollisionBox& box, const float s[4]) {
  Vec4 p0 = V4(s[0], 0, s[1]), p1 = V4(s[2], 0, s[3]);
  Vec4 dir = p1 - p0;
  Vec4 mid = (p0 + p1) * 0.5f;
  Vec4 halfSeg = dir * 0.5f;
  // The wall has no top or bottom, so only horizontal axes can separate: the wall's normal, its
  // own direction, and the normals to the box edges as seen from above. A segment of zero length
  // makes the first two vanish, which leaves the vertical line test.
  Vec4 axes[5] = {Cross(dir, kUp), dir, Cross(kUp, box.mAxis[0]), Cross(kUp, box.mAxis[1]), Cross(kUp, box.mAxis[2])};
  Vec4 t = V4(box.mCentre.x - mid.x, 0.0f, box.mCentre.z - mid.z);
  for (const Vec4& l : axes) {
    if (std::fabs(Dot(l, t)) > Radius(box.mAxis, box.mHalf, l) + std::fabs(Dot(l, halfSeg))) return 0;
  }
  return 1;
}

int BoxOverlapsVerticalLine(const CollisionBox& box, const Vec4& point) {
  Vec4 t = V4(box.mCentre.x - point.x, 0.0f, box.mCentre.z - point.z);
  for (int i = 0; i < 3; ++i) {
    Vec4 l = Cross(kUp, box.mAxis[i]);
    // The line is a single point from above and has no extent of its own, so only the box's radius
    // counts.
    if (std::fabs(Dot(l, t)) > Radius(box.mAxis, box.mHalf, l)) return 0;
  }
  return 1;
}

float BoxBoxSeparation(const CollisionBox& a, const CollisionBox& b, Vec4* outPoint, Vec4* outAxis) {
  Vec4 axes[15];
  FifteenAxes(a.mAxis, b.mAxis, axes);
  Vec4 t = Xyz(b.mCentre - a.mCentre);
  float best = -999.0f;
  Vec4 bestAxis = axes[0];
  for (const Vec4& l : axes) {
    // The cross product of two parallel edges is no axis at all; taken as one it would report a
    // separation of 0 for any overlap.
    if (LengthSq(l) < 1e-12f) continue;
    float s = std::fabs(Dot(l, t)) - (Radius(a.mAxis, a.mHalf, l) + Radius(b.mAxis, b.mHalf, l));
    // The largest separation is the shallowest overlap: of -0.4, -0.1 and -0.3 the -0.1 is kept. A
    // positive value does not end the loop, so gaps are measured too.
    if (s > best) {
      best = s;
      bestAxis = l;
    }
  }
  if (Dot(bestAxis, t) < 0.0f) bestAxis = -bestAxis;
  *outAxis = bestAxis;
  *outPoint = FarthestCorner(a.mAxis, a.mCentre, a.mHalf, bestAxis);
  return best;
}

float BoxBoxSeparationAlong(const CollisionBox& a, const CollisionBox& b, const Vec4& d, Vec4* outPoint,
                            Vec4* outAxis) {
  Vec4 t = Xyz(b.mCentre - a.mCentre);
  // The sign of d does not change the separation, but it decides which corner of a is reported.
  // The result is a true distance only when d has unit length.
  float s = std::fabs(Dot(d, t)) - (Radius(a.mAxis, a.mHalf, d) + Radius(b.mAxis, b.mHalf, d));
  *outAxis = d;
  *outPoint = FarthestCorner(a.mAxis, a.mCentre, a.mHalf, d);
  return s;
}

float PartBoxSeparation(const Mat4& rel, const CollisionBoxEntry& a, const CollisionBoxEntry& b, Vec4* outPoint,
                        Vec4* outAxis) {
  // In a's frame a's own axes are the unit axes, so the rows of rel serve directly as b's axes.
  const Vec4 bAxes[3] = {rel.r[0], rel.r[1], rel.r[2]};
  Vec4 bCentre = TransformPoint(b.mCentre, rel);
  Vec4 t = Xyz(bCentre - a.mCentre);
  float best = -9999.0f;
  for (int k = 0; k < 15; ++k) {
    Vec4 l;
    if (k < 3) {
      l = kLocalAxes[k];
    } else if (k < 6) {
      l = bAxes[k - 3];
    } else {
      // For k = 10 this takes a's axis (10 - 6) / 3 = 1 and b's axis (10 - 6) % 3 = 1, y with y.
      l = Cross(kLocalAxes[(k - 6) / 3], bAxes[(k - 6) % 3]);
      float len = Length(l);
      if (!(len > 1e-6f)) continue;  // parallel edges give no axis
      l = l * (1.0f / len);
    }
    float s = std::fabs(Dot(l, t)) - (Radius(kLocalAxes, a.mHalf, l) + Radius(bAxes, b.mHalf, l));
    // Ties keep the earlier axis, so a face wins over an edge pair of equal depth.
    if (s <= best) continue;
    best = s;
    if (k < 3) {
      // A's face: the axis from A towards B, the point B's corner deepest against it.
      Vec4 axis = Dot(l, t) >= 0.0f ? l : -l;
      *outAxis = axis;
      *outPoint = FarthestCorner(bAxes, bCentre, b.mHalf, -axis);
    } else {
      // The axis sense depends on the winner: a's faces give a towards b with a corner of b, while
      // b's faces and the edge pairs give b towards a with a corner of a.
      Vec4 axis = Dot(l, t) >= 0.0f ? -l : l;  // from B towards A
      *outAxis = axis;
      *outPoint = FarthestCorner(kLocalAxes, a.mCentre, a.mHalf, -axis);
    }
  }
  return best;
}

float BoxTreesContact(const Mat4& fa, const Mat4& fb, const CollisionBoxTree& a, const CollisionBoxTree& b,
                      Vec4* outPoint, Vec4* outAxis, uint32_t* outBoxA, uint32_t* outBoxB) {
  if (a.mLevelCount == 0 || b.mLevelCount == 0) return 9999.0f;
  Mat4 rel;
  for (int i = 0; i < 3; ++i) rel.r[i] = ToFrame3(fb.r[i], fa);
  rel.r[3] = ToFramePoint(fb.r[3], fa);
  rel.r[3].w = 1.0f;
  // Only the last level is searched and the root is not used to reject early: two full car trees
  // cost 13 x 13 = 169 pair tests.
  uint32_t aFirst = a.mpLevelFirst[a.mLevelCount - 1], aCount = a.mpLevelCount[a.mLevelCount - 1];
  uint32_t bFirst = b.mpLevelFirst[b.mLevelCount - 1], bCount = b.mpLevelCount[b.mLevelCount - 1];
  float best = 9999.0f;
  Vec4 point{}, axis{};
  for (uint32_t i = aFirst; i < aFirst + aCount && i < a.mBoxCount; ++i) {
    if (!a.mpBoxes[i].mEnabled) continue;
    for (uint32_t j = bFirst; j < bFirst + bCount && j < b.mBoxCount; ++j) {
      if (!b.mpBoxes[j].mEnabled) continue;
      Vec4 p, l;
      float s = PartBoxSeparation(rel, a.mpBoxes[i], b.mpBoxes[j], &p, &l);
      // The most negative separation wins, so -0.15 replaces -0.02. When no pair touches, the
      // smallest positive separation is returned.
      if (s < best) {
        best = s;
        point = p;
        axis = l;
        *outBoxA = i;
        *outBoxB = j;
      }
    }
  }
  // The point needs a's position as well as its rotation, the axis only the rotation.
  if (best < 9999.0f) {
    *outPoint = TransformPoint(point, fa);
    *outAxis = RowTimes3(axis, fa);
  }
  return best;
}

int SegmentOverlapsBox(const CollisionBox& box, const Vec4& p0, const Vec4& p1) {
  Mat4 f = box.Frame();
  // In the box's own frame its centre is the origin, so the segment's midpoint is already the
  // offset between the two.
  Vec4 a = ToFramePoint(p0, f), b = ToFramePoint(p1, f);
  Vec4 c = (a + b) * 0.5f;
  Vec4 h = (b - a) * 0.5f;
  Vec4 d = b - a;
  Vec4 axes[6] = {kLocalAxes[0],           kLocalAxes[1],           kLocalAxes[2],
                  Cross(d, kLocalAxes[0]), Cross(d, kLocalAxes[1]), Cross(d, kLocalAxes[2])};
  for (const Vec4& l : axes) {
    // On the three cross axes the segment has no extent, as they are square to it. A segment of
    // zero length makes those axes vanish and leaves a point-in-box test.
    if (std::fabs(Dot(l, c)) > Radius(kLocalAxes, box.mHalf, l) + std::fabs(Dot(l, h))) return 0;
  }
  return 1;
}
