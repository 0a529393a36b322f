/*
 * Builds and sends the requests that show or hide an animated person, and holds the row-vector
 * matrix helpers that place it. A builder fills the fields and its own matrix, and Send hands both
 * to AnimSendRequest. The wrap helpers keep lap distances and clip times in range.
 */
#include "anim/anim_requests.h"

#include <cmath>

#include "core/message_kernel.h"
#include "physics/rigid_body.h"

AnimRequestBuilder::AnimRequestBuilder() {
  mFields.mActive = 1;
  SetPlacement(Identity4());
}

void AnimRequestBuilder::SetPlacement(const Mat4& m) {
  FromMat4(m, mPlacement);
  mFields.mpPlacement = mPlacement;
}

// The pointer is set again on a copy of the fields, because in a copied builder mpPlacement still
// points at the matrix of the builder it was copied from.
void AnimRequestBuilder::Send() const {
  AnimRequestFields f = mFields;
  f.mpPlacement = mPlacement;
  AnimSendRequest(f);
}

void SendInactiveAnimation(s32 id, s32 minimumLevel) {
  AnimRequestFields f;
  f.mAnimId = id;
  f.mActive = 0;
  f.mMinimumLevel = minimumLevel;
  AnimSendRequest(f);
}

void SendModuleLoaded(const void* module, AnimModuleSlot slot) {
  if (!gpMessageChains) return;
  AnimModuleLoadedRecord r{module, static_cast<s32>(slot)};
  gpMessageChains->ExecuteChain(ANIMATION_MODULE_LOADED, &r);
}

Mat4 ToMat4(const AnimMatrix m) {
  Mat4 r;
  for (int i = 0; i < 4; ++i) r.r[i] = V4(m[i][0], m[i][1], m[i][2], m[i][3]);
  return r;
}

void FromMat4(const Mat4& m, AnimMatrix out) {
  for (int i = 0; i < 4; ++i) {
    out[i][0] = m.r[i].x;
    out[i][1] = m.r[i].y;
    out[i][2] = m.r[i].z;
    out[i][3] = m.r[i].w;
  }
}

Mat4 PlacementFromQuat(const f32 quat[4], const f32 position[3]) {
  Mat4 m = cQuat{quat[0], quat[1], quat[2], quat[3]}.ToMatrix();
  m.r[3] = V4(position[0], position[1], position[2], 1.0f);
  return m;
}

Mat4 MulPlacement(const Mat4& a, const Mat4& b) {
  Mat4 c = Mul3(a, b);
  c.r[3] = TransformPoint(a.r[3], b);
  return c;
}

Mat4 GroundPlacement(const Vec4& point, const Vec4& up, const Vec4& direction) {
  Mat4 m;
  Vec4 forward = Normalised(direction);
  const Vec4 right = Normalised(Cross(up, forward));
  // Forward is rebuilt from right and up, so a direction that is not quite level with the ground
  // still gives perpendicular rows.
  forward = Normalised(Cross(right, up));
  m.r[0] = right;
  m.r[1] = Xyz(up);
  m.r[2] = forward;
  m.r[3] = V4(point.x, point.y, point.z, 1.0f);
  return m;
}

Mat4 OffsetPlacement(const Mat4& m, const Vec4& offset) {
  Mat4 o = m;
  o.r[3] = TransformPoint(offset, m);
  return o;
}

// With a lap of 5000, 3000 becomes -2000. One step is enough only while d lies within one and a
// half laps of zero.
f32 WrapHalfLap(f32 d, f32 lapLength) {
  if (d > 0.5f * lapLength)
    d -= lapLength;
  else if (d < -0.5f * lapLength)
    d += lapLength;
  return d;
}

f32 WrapClipTime(f32 elapsed, f32 duration) {
  if (!(duration > 0.0f)) return elapsed;
  return std::fmod(elapsed, duration);
}
