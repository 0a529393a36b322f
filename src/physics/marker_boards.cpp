/*
 * Builds a fresh upright box for each standing board and tests it against one car's box, lowest
 * index first, without calling mSetMoving.
 */
#include "physics/marker_boards.h"

#include <cmath>

CollisionBox MarkerBoardBox(const Vec4& base, float heading) {
  CollisionBox b;
  const float c = std::cos(heading), s = std::sin(heading);
  b.mAxis[0] = V4(c, 0.0f, -s);
  b.mAxis[1] = V4(0.0f, 1.0f, 0.0f);
  // The thin side faces along this axis: heading 0 gives +z, a quarter turn (c = 0, s = 1) gives
  // +x.
  b.mAxis[2] = V4(s, 0.0f, c);
  b.mCentre = V4(base.x, base.y + kMarkerBoardHalfHeight, base.z, 1.0f);
  b.mHalf = V4(kMarkerBoardHalfWidth, kMarkerBoardHalfHeight, kMarkerBoardHalfThickness);
  return b;
}

int32_t FindMarkerBoardHit(const MarkerBoardTable& table, const CollisionBox& carBox, Vec4* point) {
  if (table.mCount == nullptr || table.mStanding == nullptr) return -1;
  const int32_t count = table.mCount();
  for (int32_t board = 0; board < count; ++board) {
    Vec4 base;
    float heading = 0.0f;
    if (!table.mStanding(board, &base, &heading)) continue;
    const CollisionBox box = MarkerBoardBox(base, heading);
    if (Length(Xyz(box.mCentre - carBox.mCentre)) > kMarkerBoardRange) continue;
    if (!BoxesOverlap(carBox, box)) continue;
    *point = box.mCentre;
    return board;
  }
  // Nothing was written to point on this path, so check the index before reading it.
  return -1;
}
