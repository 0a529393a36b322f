/*
 * Builds the view 0 record for a scripted shot between two named cameras. Run looks a camera up
 * only when its name changes, rebuilds the curved path then, and blends the held cameras on each
 * call. Names, cameras, path and shot counter persist between calls, so an unchanged pair costs no
 * lookup. The blend stays in file axes, and z is flipped only as the record is written.
 */
#include "cameras/override_shot.h"

#include <cmath>
#include <cstring>

#include "cameras/camera_maths.h"

namespace {

// A name of at most 31 characters, always terminated.
void Remember(const char* name, char* last) {
  // The length is bounded, so a name that fills its field without a terminator is cut, not
  // overrun.
  const size_t n = strnlen(name, kOverrideCameraNameSize - 1);
  std::memcpy(last, name, n);
  last[n] = '\0';
}

// Resolves one side: true when its name changed (then the camera is looked up, "Game" excepted).
bool Resolve(const char* name, char* last, OverrideCamera* camera, OverrideCameraLookup lookup, void* context) {
  // The name is stored even when the lookup finds nothing, so a missing camera is not searched for
  // again each tick; the side keeps its former camera.
  if (std::strncmp(name, last, kOverrideCameraNameSize) == 0) return false;
  Remember(name, last);
  if (std::strcmp(last, kOverrideGameCamera) != 0 && lookup) {
    OverrideCamera found;
    if (lookup(context, last, &found)) *camera = found;
  }
  return true;
}

// A handle direction: the camera's backward axis crossed with the world up (or the other way),
// normalised and turned to point toward the other camera.
Vec4 Handle(const Vec4& a, const Vec4& b, const Vec4& toward) {
  // For a backward axis of (0, 0, 1) the product with world up is (-1, 0, 0); if the other camera
  // lies at (5, 0, -20) from here, the dot is -5 and the handle flips to (1, 0, 0).
  Vec4 h = Normalised(Cross(a, b));
  if (Dot(h, toward) < 0.0f) h = -h;
  return h;
}

// Camera-file axes to world axes: z the other way round.
Vec4 FlipZ(const Vec4& v) { return V4(v.x, v.y, -v.z); }

void Store3(const Vec4& v, f32* out) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
  out[3] = 0.0f;
}

}  // namespace

Vec4 BezierPoint(const Vec4 (&p)[4], f32 t) {
  const f32 u = 1.0f - t;
  return p[0] * (u * u * u) + p[1] * (3.0f * t * u * u) + p[2] * (3.0f * t * t * u) + p[3] * (t * t * t);
}

OverrideCamera BlendCameras(const OverrideCamera& from, const OverrideCamera& to, f32 t, s32 flags,
                            const Vec4& curved) {
  cQuat q = Slerp(cQuat::FromMatrix(from.mMatrix), cQuat::FromMatrix(to.mMatrix), t);
  const f32 length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  q = cQuat{q.x / length, q.y / length, q.z / length, q.w / length};  // orthonormal rows
  OverrideCamera c;
  // The whole matrix is assigned here, so the position row must be written afterwards.
  c.mMatrix = q.ToMatrix();
  const Vec4 a = Xyz(from.mMatrix.r[3]);
  const Vec4 line = a + (Xyz(to.mMatrix.r[3]) - a) * t;
  Vec4 position = line;
  if (flags & kOverrideCurvedXZ) {
    position.x = curved.x;
    position.z = curved.z;
  }
  if (flags & kOverrideCurvedY) position.y = curved.y;
  c.mMatrix.r[3] = V4(position.x, position.y, position.z, 1.0f);
  c.mFieldOfView = from.mFieldOfView + (to.mFieldOfView - from.mFieldOfView) * t;
  return c;
}

// Zeroed names make the next named camera count as changed; the held cameras and path stay until
// then.
void OverrideShot::Clear() {
  std::memset(mFromName, 0, sizeof mFromName);
  std::memset(mToName, 0, sizeof mToName);
  mShotCounter = 0;
}

void OverrideShot::SetPath(f32 bend) {
  const Vec4 p0 = Xyz(mFrom.mMatrix.r[3]);
  const Vec4 p3 = Xyz(mTo.mMatrix.r[3]);
  const Vec4 worldUp = V4(0.0f, 1.0f, 0.0f);
  // Cameras 30 m apart with a bend of 1 get 10 m handles. A bend of 0 puts the inner points on the
  // ends: the path is straight but eased, with t = 0.25 covering about 0.16 of it.
  const f32 h = bend * Length(p3 - p0) / 3.0f;
  mPath[0] = p0;
  mPath[1] = p0 + Handle(mFrom.mMatrix.r[2], worldUp, p3 - p0) * h;
  mPath[2] = p3 + Handle(worldUp, mTo.mMatrix.r[2], p0 - p3) * h;
  mPath[3] = p3;
}

void OverrideShot::Run(const PresCameraOverrideData& data, OverrideCameraLookup lookup, void* context,
                       s32 televisionShot, s32 subjectCar, PlayerCameraData* out) {
  char from[kOverrideCameraNameSize];
  char to[kOverrideCameraNameSize];
  Remember(data.FromCamera, from);
  Remember(data.ToCamera, to);
  bool fresh = false;
  if (data.Flags & kOverrideToOnly) {
    Remember(to, mFromName);
  } else if (Resolve(from, mFromName, &mFrom, lookup, context)) {
    // Only a new from camera starts a new shot number; a new to camera just rebuilds the path.
    ++mShotCounter;
    fresh = true;
  }
  if (data.Flags & kOverrideFromOnly) {
    Remember(from, mToName);
  } else if (Resolve(to, mToName, &mTo, lookup, context)) {
    fresh = true;
  }
  // The bend is read only when a camera changes, while Blend is read on every call.
  if (fresh) SetPath(data.Value);

  OverrideCamera shot;
  if (data.Flags & kOverrideFromOnly) {
    shot = mFrom;
  } else if (data.Flags & kOverrideToOnly) {
    shot = mTo;
  } else {
    shot = BlendCameras(mFrom, mTo, data.Blend, data.Flags, BezierPoint(mPath, data.Blend));
  }

  std::memset(out, 0, sizeof *out);
  Store3(FlipZ(shot.mMatrix.r[3]), out->Position);
  // The third row points backward, so the view direction is its negative.
  Store3(-FlipZ(shot.mMatrix.r[2]), out->Direction);
  Store3(FlipZ(shot.mMatrix.r[1]), out->Up);
  out->FieldOfView = shot.mFieldOfView;
  out->ViewIndex = 0;
  out->SubjectCar = subjectCar;
  out->SubjectDistance = 0.0f;
  out->NearClip = 0.0f;
  if (data.Flags & kOverrideTelevision) {
    out->ViewFlags = ViewFlags(kViewClassTelevision, true);
    out->ShotId = kShotTelevision + televisionShot;
  } else {
    out->ViewFlags = ViewFlags(kViewClassOverride, true);
    out->ShotId = kShotOverride + mShotCounter;
  }
}
