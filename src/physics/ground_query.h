// The ground under a point: the narrow query through which the physics reaches the circuit.
//
// The collision layer fills it from the ground-triangle grid of the circuit; FlatGroundQuery is a
// plane, used by the tests and the benchmarks and wherever no circuit is loaded. A query answers
// for the vertical line through the point: the point on the ground straight below (or above) it,
// the ground normal there and the surface kind.
#pragma once

#include <cstdint>

#include "core/vector4.h"

struct GroundHit {
  Vec4 mPoint;   // on the ground, vertically below or above the query point
  Vec4 mNormal;  // unit, pointing up out of the ground
  uint8_t mSurface = 0;
};

// The least float at or above v.
float UpperBoundFloat(double v);

class GroundQuery {
 public:
  virtual ~GroundQuery() = default;
  // False when no ground lies under the point; *out is then left as it was. skipClass selects the
  // ground classes as the triangle search does (0 every class); hint, when not null, holds the last
  // triangle found for this caller and is updated.
  virtual bool QueryGround(const Vec4& point, GroundHit* out, int skipClass = 0, int32_t* hint = nullptr) const = 0;
  // A height no query without a hint finds ground above, for any point whose x and z lie in the
  // box: its ground point is at most this high, or at the point's own height (a vertical triangle's
  // answer). A point at or above it has no ground above it. Infinity when no bound is known.
  virtual float HeightBound(float minX, float minZ, float maxX, float maxZ) const;
};

// The plane n . p = d with an upward unit normal and one surface kind everywhere.
class FlatGroundQuery : public GroundQuery {
 public:
  // The horizontal plane y = height.
  explicit FlatGroundQuery(float height = 0.0f, uint8_t surface = 0);
  // A plane through a point with a normal (normalised here; a normal without an upward part is
  // replaced by +y, since the ground must have one height per x and z).
  FlatGroundQuery(const Vec4& pointOnPlane, const Vec4& normal, uint8_t surface = 0);

  bool QueryGround(const Vec4& point, GroundHit* out, int skipClass = 0, int32_t* hint = nullptr) const override;
  float HeightBound(float minX, float minZ, float maxX, float maxZ) const override;
  // Height of the plane at (x, z).
  float HeightAt(float x, float z) const;

  Vec4 mNormal;
  float mD;
  uint8_t mSurface;
};
