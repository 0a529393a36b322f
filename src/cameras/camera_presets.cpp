/*
 * Builds both preset tables from two helpers, one for cameras fixed to the car and one for the
 * chase camera. Fields that a helper does not set stay zero. The tables keep the same order of
 * cameras, so one index picks the matching preset in either.
 */
#include "cameras/camera_presets.h"

namespace {

constexpr CameraPreset Attached(f32 oy, f32 oz, f32 lookY, f32 lookZ, bool ownLookBack, f32 fov, s32 flags, f32 gain) {
  CameraPreset p{};
  p.mKind = CameraPresetKind::kAttached;
  p.mOffset[1] = oy;
  p.mOffset[2] = oz;
  p.mLook[1] = lookY;
  p.mLook[2] = lookZ;
  // Must agree with kPresetOwnLookBack in flags, or the look back would use zero vectors. The
  // direction is a unit vector pointing back and down, one part down to four back.
  if (ownLookBack) {
    p.mLookBackOffset[1] = 1.1f;
    p.mLookBackOffset[2] = -0.25f;
    p.mLookBackLook[1] = -0.242536f;
    p.mLookBackLook[2] = -0.970142f;
  }
  p.mFieldOfView = fov;
  p.mFlags = flags;
  p.mLeanGain = gain;
  p.mEffectFlags = kPresetEffectShake;
  return p;
}

constexpr CameraPreset Chase(f32 height, f32 lookAtY) {
  CameraPreset p{};
  p.mKind = CameraPresetKind::kChase;
  p.mChaseLookAt[1] = lookAtY;
  p.mChaseOffset[1] = height;
  // Negative along the forward axis, so the camera sits behind the car.
  p.mChaseOffset[2] = -4.5f;
  p.mChaseBlendLimit = 0.4f;
  p.mChaseFieldOfView = 50.0f;
  p.mChaseFlags = kPresetBit4;
  return p;
}

constexpr s32 kNoseFlags = kPresetLean | kPresetCentreMirror;
constexpr s32 kCockpitFlags = kPresetSideMirrors | kPresetOwnLookBack | kPresetLean | kPresetBit4 | kPresetWideNearClip;
constexpr s32 kHelmetFlags = kPresetSideMirrors | kPresetOwnLookBack | kPresetLean;

}  // namespace

const CameraPreset kCameraPresets[kCameraPresetCount] = {
    Attached(0.95f, 2.0f, 0.0f, 1.0f, false, 80.0f, kNoseFlags, 10.0f),
    Attached(0.675f, 0.0f, 0.0f, 1.0f, true, 72.5f, kCockpitFlags, 5.0f),
    Attached(1.0f, -0.25f, -0.2f, 0.97014f, true, 85.0f, kHelmetFlags, 3.0f),
    Chase(1.5f, 0.6f),
};

const CameraPreset kSplitCameraPresets[kCameraPresetCount] = {
    Attached(0.95f, 2.0f, 0.0f, 1.0f, false, 80.0f, kPresetLean, 10.0f),
    Attached(1.0f, 0.0f, 0.0f, 1.0f, true, 72.5f, kCockpitFlags & ~kPresetWideNearClip, 5.0f),
    Attached(1.0f, -0.25f, -0.2f, 0.97014f, true, 85.0f, kHelmetFlags, 3.0f),
    Chase(1.4f, 1.0f),
};
