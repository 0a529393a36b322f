/*
 * Answers ground queries for a plane and gives height bounds that callers can use to rule ground
 * out. Both constructors reduce their input to a normal and a distance, from which HeightAt solves
 * for y; HeightBound evaluates the same equation in double and rounds upwards.
 */
#include "physics/ground_query.h"

#include <algorithm>
#include <cmath>
#include <limits>

float GroundQuery::HeightBound(float, float, float, float) const { return std::numeric_limits<float>::infinity(); }

// The cast rounds to nearest and can land below v: 16777217 becomes 16777216, so the next float,
// 16777218, is returned.
float UpperBoundFloat(double v) {
  const float f = static_cast<float>(v);
  return static_cast<double>(f) < v ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
}

FlatGroundQuery::FlatGroundQuery(float height, uint8_t surface) : mNormal(V4(0, 1, 0)), mD(height), mSurface(surface) {}

FlatGroundQuery::FlatGroundQuery(const Vec4& pointOnPlane, const Vec4& normal, uint8_t surface) : mSurface(surface) {
  mNormal = Normalised(normal);
  // Written as a negation so that a NaN also falls back to +y; HeightAt and HeightBound divide by
  // this component.
  if (!(mNormal.y > 1e-3f)) mNormal = V4(0, 1, 0);
  mD = Dot(mNormal, pointOnPlane);
}

float FlatGroundQuery::HeightAt(float x, float z) const { return (mD - mNormal.x * x - mNormal.z * z) / mNormal.y; }

bool FlatGroundQuery::QueryGround(const Vec4& point, GroundHit* out, int, int32_t* hint) const {
  out->mPoint = V4(point.x, HeightAt(point.x, point.z), point.z, 1.0f);
  out->mNormal = mNormal;
  out->mSurface = mSurface;
  if (hint) *hint = 0;
  return true;
}

float FlatGroundQuery::HeightBound(float minX, float minZ, float maxX, float maxZ) const {
  // A reversed box or a NaN edge gives no usable bound.
  if (!(minX <= maxX && minZ <= maxZ)) return std::numeric_limits<float>::infinity();
  // The plane is highest at a corner of the box; HeightAt's four roundings stay far inside a part
  // in 10^5 of the sizes it adds.
  const double nx = mNormal.x, nz = mNormal.z, ny = mNormal.y, d = mD;
  double top = -std::numeric_limits<double>::infinity();
  for (const double x : {double{minX}, double{maxX}})
    for (const double z : {double{minZ}, double{maxZ}}) top = std::max(top, (d - nx * x - nz * z) / ny);
  const double far =
      std::max({std::fabs(double{minX}), std::fabs(double{maxX}), std::fabs(double{minZ}), std::fabs(double{maxZ})});
  return UpperBoundFloat(top + 1e-5 * (std::fabs(d) + (std::fabs(nx) + std::fabs(nz)) * far) / ny + 1e-6);
}
