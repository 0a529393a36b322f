// The camera manager's override shot: while a scripted sequence sends OVERIDE_PRES_CAMERAS, view 0
// shows a blend between two named presentation cameras, the orientation turned spherically and
// the position along a straight line or a curved path.
//
// Cameras are kept in the camera files' convention (z the other way round from the world, the
// third row the backward axis); the record it builds is in world axes.
#pragma once

#include "bridge/bridge_records.h"
#include "cameras/camera_records.h"
#include "core/vector4.h"
#include "platform/ee/types.h"

struct OverrideCamera {
  Mat4 mMatrix = Identity4();  // right, up and backward rows, then the position
  f32 mFieldOfView = 70.0f;
};

// Looks a presentation camera up by name; false when there is none.
using OverrideCameraLookup = bool (*)(void* context, const char* name, OverrideCamera* out);

class OverrideShot {
 public:
  // Forgets the resolved names and restarts the shot counter (the manager's Init).
  void Clear();
  // One tick of the override: resolves the names that changed, blends and fills the view 0
  // record. televisionShot is the current television camera's index (flag bits 2-3).
  void Run(const PresCameraOverrideData& data, OverrideCameraLookup lookup, void* context, s32 televisionShot,
           s32 subjectCar, PlayerCameraData* out);

  char mFromName[kOverrideCameraNameSize] = {};
  char mToName[kOverrideCameraNameSize] = {};
  OverrideCamera mFrom;
  OverrideCamera mTo;
  s32 mShotCounter = 0;
  Vec4 mPath[4];  // the curved path's control points P0-P3

 private:
  void SetPath(f32 bend);
};

// The point of the cubic Bezier curve P0-P3 at t.
Vec4 BezierPoint(const Vec4 (&p)[4], f32 t);
// The camera between two cameras at t: orientation and field of view blended, the position on the
// straight line except where the flags take x and z, or y, from the curved path's point.
OverrideCamera BlendCameras(const OverrideCamera& from, const OverrideCamera& to, f32 t, s32 flags, const Vec4& curved);
