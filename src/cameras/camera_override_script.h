// CameraOverrideScript: a table of timed steps that cut and blend between named presentation
// shots, published as OVERIDE_PRES_CAMERAS for the camera manager's override shot. The challenge
// session points it at its steps and advances it with its own clock; the race session's Reset
// empties it. Main thread only.
#pragma once

#include "cameras/camera_records.h"
#include "platform/ee/types.h"

enum class OverrideStepType : u32 {
  kCut = 0,
  kWait = 1,
  kBlend = 2,
  kBlendCurve = 3,
  kBlendLevel = 4,  // a curved blend with a level ramp over its last second duration
  kLevelUp = 6,
  kLevelDown = 7,
  kStart = 8,
  kStop = 9,
};

struct CameraOverrideStep {
  OverrideStepType mType;
  char mCamera[kOverrideCameraNameSize];
  f32 mDuration;  // seconds
  f32 mValue;     // the curved path's bend
  f32 mSecondDuration;
};
static_assert(sizeof(CameraOverrideStep) == 48);

class CameraOverrideScript {
 public:
  // Points the script at a table that outlives it and starts it from its first step.
  void SetSteps(const CameraOverrideStep* steps, s32 count);
  // Clears the steps, the step index and the step's start time.
  void Reset();
  // Runs the current step at time t (seconds); while active, then sends the record. A step of an
  // unknown type, or the end of the table, holds the script where it is.
  void Update(f32 t);

  const CameraOverrideStep* mpSteps = nullptr;
  s32 mCount = 0;
  s32 mStep = 0;
  f32 mStart = 0.0f;
  PresCameraOverrideData mRecord = {};
  f32 mLevel = 0.0f;
  s32 mActive = 0;

 private:
  void Next(f32 t);
  void Blend(const CameraOverrideStep& s, f32 t, s32 flags, f32 value);
};
