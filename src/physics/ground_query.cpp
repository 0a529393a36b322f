#include "physics/ground_query.h"

FlatGroundQuery::FlatGroundQuery(float height, uint8_t surface) : mNormal(V4(0, 1, 0)), mD(height), mSurface(surface) {}

FlatGroundQuery::FlatGroundQuery(const Vec4& pointOnPlane, const Vec4& normal, uint8_t surface) : mSurface(surface) {
  mNormal = Normalised(normal);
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
