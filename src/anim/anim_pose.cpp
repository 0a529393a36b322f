// Track sampling and the pose evaluators: pure functions over a checked module.
#include <cmath>
#include <cstring>

#include "anim/anim_player.h"

namespace {

constexpr f32 kHalfPi = 1.57079632679f;
// Above this cosine the two rotations are blended linearly.
constexpr f32 kSlerpLinearDot = 0.99999899f;

// The key pair around frame position f and the weight of the second: lo == hi for one key.
struct KeySpan {
  u32 lo, hi;
  f32 u;
};

KeySpan FindKeys(const u16* frames, u32 count, f32 f) {
  // A single key, or a position at or before the first frame, holds the first key. The negated
  // test also sends a NaN position here. Callers read index 0 even for a count of 0, so a track
  // needs at least one key.
  if (count <= 1 || !(f > static_cast<f32>(frames[0]))) return {0, 0, 0.0f};
  // Stops at the first frame not below f, or at the last key. With frames 0, 10, 20 and f = 15, i
  // becomes 2 and u = (15 - 10) / 10 = 0.5; f = 25 gives 1.5, which is cut to 1, so the last key
  // holds past the end.
  u32 i = 1;
  while (i < count - 1 && static_cast<f32>(frames[i]) < f) ++i;
  const f32 a = frames[i - 1];
  const f32 b = frames[i];
  // Equal frames (one time repeated) take the later key.
  f32 u = b > a ? (f - a) / (b - a) : 1.0f;
  if (!(u > 0.0f)) u = 0.0f;
  if (u > 1.0f) u = 1.0f;
  return {i - 1, i, u};
}

// atan(r) for r >= 0 by the rational approximation the rotation blend uses.
f32 ApproxAtan(f32 r) {
  // The fit serves 0 to 1 (at 1 it gives about 0.7854, a quarter of pi). Larger ratios go through
  // atan(r) = pi/2 - atan(1/r), so an infinite r gives exactly kHalfPi.
  auto near = [](f32 x) {
    const f32 x2 = x * x;
    return x * (1.0f + 0.431580f * x2) / (1.0f + 0.764439f * x2 + 0.0583194f * x2 * x2);
  };
  return r <= 1.0f ? near(r) : kHalfPi - near(1.0f / r);
}

// The result is not renormalised: its length is only as close to 1 as the stored key's.
void Quat(const AnimQuatKey& k, f32 out[4]) {
  out[0] = k.mX / kAnimRotationScale;
  out[1] = k.mY / kAnimRotationScale;
  out[2] = k.mZ / kAnimRotationScale;
  out[3] = k.mW / kAnimRotationScale;
}

// The rotation rows of q (row vectors: p maps to p x rows), translation 0.
void QuatToRows(const f32 q[4], AnimMatrix m) {
  const f32 x = q[0], y = q[1], z = q[2], w = q[3];
  // Needs a unit quaternion, otherwise the rows come out scaled. A quarter turn about y, (0,
  // 0.7071, 0, 0.7071), gives row 0 = (0, 0, -1) and row 2 = (1, 0, 0).
  const AnimMatrix r = {{1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y), 0.0f},
                        {2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x), 0.0f},
                        {2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y), 0.0f},
                        {0.0f, 0.0f, 0.0f, 1.0f}};
  std::memcpy(m, r, sizeof(AnimMatrix));
}

// The inverse of QuatToRows for a rotation.
void RowsToQuat(const f32 (*m)[4], f32 q[4]) {
  const f32 trace = m[0][0] + m[1][1] + m[2][2];
  // For a rotation the trace is 4w² - 1, so here w is large enough to divide by. The other
  // branches start from the largest diagonal element to keep s away from 0. A half turn about y
  // has diagonal (-1, 1, -1): the third branch gets s = 4 and q = (0, 1, 0, 0).
  if (trace > 0.0f) {
    const f32 s = std::sqrt(trace + 1.0f) * 2.0f;
    q[3] = 0.25f * s;
    q[0] = (m[1][2] - m[2][1]) / s;
    q[1] = (m[2][0] - m[0][2]) / s;
    q[2] = (m[0][1] - m[1][0]) / s;
  } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
    const f32 s = std::sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]) * 2.0f;
    q[3] = (m[1][2] - m[2][1]) / s;
    q[0] = 0.25f * s;
    q[1] = (m[0][1] + m[1][0]) / s;
    q[2] = (m[2][0] + m[0][2]) / s;
  } else if (m[1][1] > m[2][2]) {
    const f32 s = std::sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]) * 2.0f;
    q[3] = (m[2][0] - m[0][2]) / s;
    q[0] = (m[0][1] + m[1][0]) / s;
    q[1] = 0.25f * s;
    q[2] = (m[1][2] + m[2][1]) / s;
  } else {
    const f32 s = std::sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]) * 2.0f;
    q[3] = (m[0][1] - m[1][0]) / s;
    q[0] = (m[2][0] + m[0][2]) / s;
    q[1] = (m[1][2] + m[2][1]) / s;
    q[2] = 0.25f * s;
  }
}

// v x rows 0-2 of m.
void MapByRows(const f32 v[4], const f32 (*m)[4], f32 out[3]) {
  // Neither v[3] nor the translation row takes part. out must not overlap v, which is still read
  // after out[0] is written.
  for (int j = 0; j < 3; ++j) out[j] = v[0] * m[0][j] + v[1] * m[1][j] + v[2] * m[2][j];
}

const f32 (*PlacementOr(const f32 (*p)[4]))[4] {
  // Static, so the returned pointer stays valid after the call.
  static constexpr AnimMatrix kIdentity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  return p ? p : kIdentity;
}

// Steps 2 and 3 of the skeleton pose: the root matrix of the request.
void BlendRoot(const AnimBlendInput& r, AnimMatrix root) {
  const f32(*a)[4] = PlacementOr(r.mpPlacementA);
  f32 sampleA[4];
  AnimClip::SampleRoot(r.mpClipA, r.mTimeA, sampleA);
  // At exactly 0 the second sample is never read, and the placement's axes are copied without the
  // round trip through a quaternion.
  if (r.mBlend == 0.0f) {
    std::memcpy(root, a, sizeof(AnimMatrix));
    f32 moved[3];
    MapByRows(sampleA, a, moved);
    for (int j = 0; j < 3; ++j) root[3][j] = a[3][j] + moved[j];
    root[3][3] = 1.0f;
    return;
  }
  const f32(*b)[4] = PlacementOr(r.mpPlacementB);
  const f32 u = r.mBlend;
  f32 qa[4], qb[4], q[4], sampleB[4];
  RowsToQuat(a, qa);
  RowsToQuat(b, qb);
  AnimSlerp(qa, qb, u, q);
  QuatToRows(q, root);
  // Without a second clip the first one is sampled again, at the second time.
  const AnimClip* clipB = r.mpClipB ? r.mpClipB : r.mpClipA;
  AnimClip::SampleRoot(clipB, r.mTimeB, sampleB);
  f32 sample[4], moved[3];
  for (int j = 0; j < 4; ++j) sample[j] = sampleA[j] * (1.0f - u) + sampleB[j] * u;
  // The blended clip movement is turned by the already blended rotation, so root's rows must be
  // set first. The placements' translations blend linearly: x of 10 and 20 at u = 0.25 give 12.5,
  // plus the movement.
  MapByRows(sample, root, moved);
  for (int j = 0; j < 3; ++j) root[3][j] = a[3][j] * (1.0f - u) + b[3][j] * u + moved[j];
  root[3][3] = 1.0f;
}

// The bones of a pose from a per-bone rotation source.
template <typename RotationOf>
void ComposeBones(const AnimClip* clip, AnimPose* out, RotationOf rotationOf) {
  const u32 count = clip->mBoneCount <= kAnimMaxBones ? clip->mBoneCount : kAnimMaxBones;
  for (u32 i = 0; i < count; ++i) {
    const AnimBoneTrack* track = clip->mpBones.Get()[i].Get();
    f32 q[4];
    rotationOf(i, q);
    AnimMatrix local;
    QuatToRows(q, local);
    // Offsets come from the clip passed in, even when rotationOf reads another clip, so bone
    // lengths are never blended.
    for (int j = 0; j < 3; ++j) local[3][j] = track->mOffset[j];
    const s32 parent = track->mParent;
    out->mParents[i] = parent;
    // One pass is enough because a parent with a lower index is already composed. A bone with a
    // negative or later parent stays directly in the model root's frame; out->mRoot is not
    // multiplied in.
    if (parent >= 0 && static_cast<u32>(parent) < i)
      AnimMatrixMultiply(local, out->mBones[parent], out->mBones[i]);
    else
      std::memcpy(out->mBones[i], local, sizeof(AnimMatrix));
  }
  out->mBoneCount = static_cast<u16>(clip->mBoneCount);
}

}  // namespace

void AnimVectorTrack::Sample(const AnimVectorTrack* track, f32 f, f32 out[4]) {
  const KeySpan s = FindKeys(track->mpFrames.Get(), track->mKeyCount, f);
  const AnimVectorKey& lo = track->mpValues.Get()[s.lo];
  const AnimVectorKey& hi = track->mpValues.Get()[s.hi];
  const f32 a[3] = {lo.mX / kAnimTranslationScale, lo.mY / kAnimTranslationScale, lo.mZ / kAnimTranslationScale};
  const f32 b[3] = {hi.mX / kAnimTranslationScale, hi.mY / kAnimTranslationScale, hi.mZ / kAnimTranslationScale};
  for (int j = 0; j < 3; ++j) out[j] = a[j] * (1.0f - s.u) + b[j] * s.u;
  out[3] = 0.0f;
}

void AnimBoneTrack::Sample(const AnimBoneTrack* track, f32 f, f32 out[4]) {
  const KeySpan s = FindKeys(track->mpFrames.Get(), track->mKeyCount, f);
  f32 a[4], b[4];
  Quat(track->mpRotations.Get()[s.lo], a);
  Quat(track->mpRotations.Get()[s.hi], b);
  AnimSlerp(a, b, s.u, out);
}

void AnimSlerp(const f32 a[4], const f32 b[4], f32 u, f32 out[4]) {
  f32 d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  bool negate = false;
  // q and -q are the same rotation, so a negative cosine is flipped here and the second weight
  // negated below, which takes the shorter arc.
  if (d < 0.0f) {
    d = -d;
    negate = true;
  }
  f32 w0, w1;
  // Near-equal rotations would divide by a sine close to 0, and a cosine rounded above 1 would
  // give the square root a negative argument.
  if (d > kSlerpLinearDot) {
    w0 = 1.0f - u;
    w1 = u;
  } else {
    // The angle is atan(sine / cosine). For d = 0.5 it is about 60 degrees, and u = 0.5 gives both
    // weights sin 30 / sin 60, about 0.577.
    const f32 theta = ApproxAtan(std::sqrt(1.0f - d * d) / d);
    const f32 s = std::sin(theta);
    w0 = std::sin((1.0f - u) * theta) / s;
    w1 = std::sin(u * theta) / s;
  }
  if (negate) w1 = -w1;
  for (int j = 0; j < 4; ++j) out[j] = a[j] * w0 + b[j] * w1;
}

void AnimClip::SampleRoot(const AnimClip* clip, f32 t, f32 out[4]) {
  // A missing clip or root track therefore means no movement. Otherwise time becomes a frame
  // position: 0.5 at a sample rate of 30 is frame 15.
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  if (!clip || !clip->mpRoot) return;
  AnimVectorTrack::Sample(clip->mpRoot.Get(), t * clip->mSampleRate, out);
}

void AnimClip::SampleBone(const AnimClip* clip, u32 bone, f32 out[4], f32 t) {
  // The identity rotation stands when the clip or the bone is absent.
  out[0] = out[1] = out[2] = 0.0f;
  out[3] = 1.0f;
  if (!clip || !clip->mpBones || bone >= clip->mBoneCount) return;
  AnimBoneTrack::Sample(clip->mpBones.Get()[bone].Get(), t * clip->mSampleRate, out);
}

AnimBlendInput AnimBlendInputOf(const BridgeAnimBlendRequest& r) {
  return {static_cast<const AnimClip*>(r.mpAnimationA),
          static_cast<const AnimClip*>(r.mpAnimationB),
          r.mTimeA,
          r.mTimeB,
          r.mpPlacementA,
          r.mpPlacementB,
          r.mBlend,
          r.mPassFloat};
}

void AnimBlendSkeletonPose(const AnimBlendInput& r, AnimPose* out) {
  if (!r.mpClipA || !out) return;
  out->mPassThrough = r.mPassThrough;
  BlendRoot(r, out->mRoot);
  const AnimClip* clipB = r.mpClipB ? r.mpClipB : r.mpClipA;
  // Rotations are blended per bone before ComposeBones chains them to their parents. At blend 0, q
  // already holds the first clip's rotation.
  ComposeBones(r.mpClipA, out, [&](u32 i, f32 q[4]) {
    AnimClip::SampleBone(r.mpClipA, i, q, r.mTimeA);
    if (r.mBlend == 0.0f) return;
    f32 a[4], b[4];
    std::memcpy(a, q, sizeof(a));
    AnimClip::SampleBone(clipB, i, b, r.mTimeB);
    AnimSlerp(a, b, r.mBlend, q);
  });
}

void AnimBlendRootPose(const AnimBlendInput& r, AnimMatrix out) {
  if (!out) return;
  BlendRoot(r, out);
}

bool AnimBlendMaskedPose(const AnimBlendInput& r, u64 mask, AnimPose* out) {
  if (!r.mpClipA || !r.mpClipB || !out || r.mpClipA->mBoneCount != r.mpClipB->mBoneCount) return false;
  const f32(*a)[4] = PlacementOr(r.mpPlacementA);
  std::memcpy(out->mRoot, a, sizeof(AnimMatrix));
  // The third axis is reversed before the root movement is mapped, so a sampled z of 2 moves the
  // root by -2 times the placement's z axis. The second sample's placement and root track are not
  // used.
  for (int j = 0; j < 3; ++j) out->mRoot[2][j] = -a[2][j];
  f32 sample[4], moved[3];
  AnimClip::SampleRoot(r.mpClipA, r.mTimeA, sample);
  MapByRows(sample, out->mRoot, moved);
  for (int j = 0; j < 3; ++j) out->mRoot[3][j] = a[3][j] + moved[j];
  out->mRoot[3][3] = 1.0f;
  out->mPassThrough = r.mPassThrough;
  ComposeBones(r.mpClipA, out, [&](u32 i, f32 q[4]) {
    // Shifting a 64-bit mask by 64 or more is undefined, so bones from 64 on take the first clip.
    if (i < 64 && ((mask >> i) & 1u))
      AnimClip::SampleBone(r.mpClipB, i, q, r.mTimeB);
    else
      AnimClip::SampleBone(r.mpClipA, i, q, r.mTimeA);
  });
  return true;
}

void InstallAnimationBridgeHooks() {
  // The hooks receive untyped output: this one needs room for an AnimPose, the next for a bare 4x4
  // matrix.
  gpAnimBlendSkeletonPose = [](const BridgeAnimBlendRequest& r, void* out) {
    AnimBlendSkeletonPose(AnimBlendInputOf(r), static_cast<AnimPose*>(out));
  };
  gpAnimBlendRootPose = [](const BridgeAnimBlendRequest& r, void* out) {
    AnimBlendRootPose(AnimBlendInputOf(r), static_cast<f32(*)[4]>(out));
  };
}
