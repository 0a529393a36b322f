/*
 * Plays a table of timed steps that edit one camera override record. Each Update runs only the
 * current step, so even a cut or a start takes an update of its own, and Next stamps the time from
 * which the following step is measured. Steps edit the record whether or not the script is active;
 * the start and stop steps only switch its sending on and off.
 */
#include "cameras/camera_override_script.h"

#include <cstring>

#include "cameras/camera_maths.h"
#include "core/message_kernel.h"
#include "core/messages.h"

namespace {
void CopyName(char* out, const char* name) {
  // Copies the full field whatever the name's length, so the source must be a buffer of that size.
  std::memcpy(out, name, kOverrideCameraNameSize);
  out[kOverrideCameraNameSize - 1] = '\0';
}
// (t - start) / duration; a step of no duration is past its end at once.
f32 Progress(f32 t, f32 start, f32 duration, f32 atOnce) { return duration == 0.0f ? atOnce : (t - start) / duration; }
}  // namespace

void CameraOverrideScript::SetSteps(const CameraOverrideStep* steps, s32 count) {
  mpSteps = steps;
  mCount = steps ? count : 0;
  mStep = 0;
  mStart = 0.0f;
}

void CameraOverrideScript::Reset() { SetSteps(nullptr, 0); }

void CameraOverrideScript::Next(f32 t) {
  ++mStep;
  mStart = t;
}

void CameraOverrideScript::Blend(const CameraOverrideStep& s, f32 t, s32 flags, f32 value) {
  CopyName(mRecord.ToCamera, s.mCamera);
  mRecord.Flags = flags;
  mRecord.Value = value;
  // A step of no duration gets 2, which is above 1 and ends it in this update.
  mRecord.Blend = Progress(t, mStart, s.mDuration, 2.0f);
  if (mRecord.Blend > 1.0f) {
    mRecord.Blend = 1.0f;
    // The finished blend becomes a plain shot of its target, ready as the starting point of the
    // next blend.
    CopyName(mRecord.FromCamera, s.mCamera);
    mRecord.Flags = kOverrideFromOnly;
    Next(t);
  }
}

void CameraOverrideScript::Update(f32 t) {
  if (mpSteps && mStep >= 0 && mStep < mCount) {
    const CameraOverrideStep& s = mpSteps[mStep];
    switch (s.mType) {
      case OverrideStepType::kCut:
        CopyName(mRecord.FromCamera, s.mCamera);
        CopyName(mRecord.ToCamera, s.mCamera);
        mRecord.Flags = kOverrideFromOnly;
        mRecord.Value = 1.0f;
        mRecord.Blend = 0.0f;
        Next(t);
        break;
      case OverrideStepType::kWait:
        if (t - mStart > s.mDuration) Next(t);
        break;
      case OverrideStepType::kBlend:
        Blend(s, t, 0, 0.0f);
        break;
      case OverrideStepType::kBlendCurve:
        Blend(s, t, kOverrideCurvedXZ, s.mValue);
        break;
      case OverrideStepType::kBlendLevel: {
        const f32 sinceStart = t - mStart;
        if (s.mSecondDuration == 0.0f) {
          mLevel = sinceStart < s.mDuration ? 0.0f : 1.0f;
        } else {
          // The ramp ends with the blend: with durations 4 and 1, the level is 0 until 3 seconds,
          // 0.5 at 3.5 and 1 at 4.
          mLevel = Clamp((sinceStart - s.mDuration + s.mSecondDuration) / s.mSecondDuration, 0.0f, 1.0f);
        }
        Blend(s, t, kOverrideCurvedXZ, s.mValue);
        break;
      }
      case OverrideStepType::kLevelUp:
        mLevel = Progress(t, mStart, s.mDuration, 2.0f);
        if (mLevel > 1.0f) {
          mLevel = 1.0f;
          Next(t);
        }
        break;
      case OverrideStepType::kLevelDown:
        mLevel = 1.0f - Progress(t, mStart, s.mDuration, 2.0f);
        if (mLevel < 0.0f) {
          mLevel = 0.0f;
          Next(t);
        }
        break;
      case OverrideStepType::kStart:
        mActive = 1;
        Next(t);
        break;
      case OverrideStepType::kStop:
        mActive = 0;
        Next(t);
        break;
      default:
        break;
    }
  }
  // Sent even after the last step, so the final shot holds until a stop step.
  if (mActive) gpMessageChains->ExecuteChain(OVERIDE_PRES_CAMERAS, &mRecord);
}
