/*
 * Flattens each chassis to a rectangle in the x-z plane and looks for a gap between two of them
 * along their four side directions. When there is none, the direction of least overlap gives the
 * depth, the normal and a contact point between the cars. Height plays no part in that test, so a
 * car above another still counts as touching. A separate check on lap distances tells which pairs
 * are far apart along the track, and a nearest-box search turns a contact point into a part
 * number.
 */
#include "physics/collision_cars.h"

#include <cmath>

namespace {

struct Footprint {
  Vec4 mCentre;
  Vec4 mAxis[2];  // x, z in the x-z plane, unit
  float mHalf[2];
};

Footprint FootprintOf(const PhysicsChassis& c) {
  Footprint f;
  Vec4 x = c.mMatrix.r[0], z = c.mMatrix.r[2];
  x.y = z.y = 0.0f;
  x.w = z.w = 0.0f;
  f.mAxis[0] = Normalised(x);
  f.mAxis[1] = Normalised(z);
  // A chassis standing on its nose has no horizontal forward axis: take one across x.
  if (LengthSq(f.mAxis[1]) == 0.0f) f.mAxis[1] = V4(-f.mAxis[0].z, 0, f.mAxis[0].x);
  // A chassis lying on its side loses x instead of z. Two perpendicular axes cannot both be
  // vertical, so one is left to build the other from.
  if (LengthSq(f.mAxis[0]) == 0.0f) f.mAxis[0] = V4(f.mAxis[1].z, 0, -f.mAxis[1].x);
  f.mCentre = Xyz(c.mMatrix.r[3]) + f.mAxis[1] * c.mFootprintAhead;
  f.mCentre.y = 0.0f;
  f.mHalf[0] = c.mFootprintOuter[0];
  f.mHalf[1] = c.mFootprintOuter[1];
  return f;
}

float Radius(const Footprint& f, const Vec4& axis) {
  return f.mHalf[0] * std::fabs(Dot(f.mAxis[0], axis)) + f.mHalf[1] * std::fabs(Dot(f.mAxis[1], axis));
}

}  // namespace

bool TrackDistancesApart(float a, float b, float trackLength) {
  const float gap = std::fabs(a - b);
  // On a lap of 1000, distances 5 and 990 differ by 985, more than 1000 - 20 = 980, so they are
  // close across the line; 5 and 500 are apart.
  return gap > kCarContactTrackGap && gap <= trackLength - kCarContactTrackGap;
}

float FootprintContact(const PhysicsChassis& a, const PhysicsChassis& b, Vec4* point, Vec4* normal) {
  const Footprint fa = FootprintOf(a), fb = FootprintOf(b);
  const Vec4 t = fa.mCentre - fb.mCentre;  // from b to a
  const Vec4* axes[4] = {&fa.mAxis[0], &fa.mAxis[1], &fb.mAxis[0], &fb.mAxis[1]};
  float best = 1e30f;
  Vec4 bestAxis;
  for (const Vec4* axis : axes) {
    const float distance = Dot(t, *axis);
    const float overlap = Radius(fa, *axis) + Radius(fb, *axis) - std::fabs(distance);
    // One direction with a gap proves the rectangles apart, so the search stops here with point
    // and normal unwritten.
    if (overlap <= 0.0f) return overlap;
    if (overlap < best) {
      best = overlap;
      // The offset runs from b to a, so turning the axis to agree with it keeps the normal
      // pointing at a.
      bestAxis = distance >= 0.0f ? *axis : -*axis;
    }
  }
  *normal = bestAxis;
  // The middle of the overlap along the normal, on the line between the centres.
  const Vec4 p = fa.mCentre - bestAxis * (Radius(fa, bestAxis) - best * 0.5f);
  *point = V4(p.x, a.mMatrix.r[3].y, p.z, 1.0f);
  return best;
}

int NearestPart(const PhysicsChassis& c, const Vec4& point) {
  const CollisionBoxTree& tree = c.mBoxTree;
  const Vec4 local = ToFramePoint(Xyz(point), c.mMatrix);
  int best = -1;
  float bestDistance = 0.0f;
  for (uint32_t k = 1; k < tree.mBoxCount; ++k) {
    if (!tree.mpBoxes[k].mEnabled) continue;
    const float d = LengthSq(Xyz(tree.mpBoxes[k].mCentre) - local);
    // The first enabled box is taken at whatever distance; later ones must be strictly nearer, so
    // a tie keeps the lower part number.
    if (best < 0 || d < bestDistance) {
      best = static_cast<int>(k) - 1;
      bestDistance = d;
    }
  }
  return best;
}
