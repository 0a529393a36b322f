// The player's camera presets: three cameras attached to the car and one chase camera, in two
// tables (two players on stacked halves have their own, every other layout shares the first).
#pragma once

#include "platform/ee/types.h"

constexpr s32 kCameraPresetCount = 4;

enum class CameraPresetKind : s32 {
  kAttached = 1,  // fixed in the car's frame
  kChase = 2,     // follows the car from behind on a smoothed heading
};

// Bits of CameraPreset::mFlags (attached presets).
constexpr s32 kPresetSideMirrors = 1;    // two side mirrors
constexpr s32 kPresetNoLookBack = 2;     // the look-back action is ignored
constexpr s32 kPresetOwnLookBack = 4;    // look back along the preset's own vectors
constexpr s32 kPresetLean = 8;           // the view leans with the car
constexpr s32 kPresetBit4 = 16;          // carried in the tables, read by nothing
constexpr s32 kPresetCentreMirror = 32;  // one centre mirror
constexpr s32 kPresetWideNearClip = 64;  // near clip 0.19 on a widescreen display
constexpr s32 kPresetEffectShake = 64;   // mEffectFlags: speed shake

struct CameraPreset {
  CameraPresetKind mKind;
  s32 mPad0[3];
  f32 mOffset[4];          // attached: camera position in the car's frame
  f32 mLook[4];            // attached: viewing direction in the car's frame
  f32 mLookBackOffset[4];  // attached, kPresetOwnLookBack
  f32 mLookBackLook[4];    // attached, kPresetOwnLookBack
  f32 mFieldOfView;        // degrees
  s32 mFlags;              // kPreset* bits
  f32 mLeanGain;           // attached, kPresetLean
  s32 mPad1;
  f32 mChaseLookAt[4];    // chase: the point looked at, relative to the car
  f32 mChaseOffset[4];    // chase: y the height, z the distance along the car's forward axis
  f32 mChaseBlendLimit;   // chase: largest share of the car's heading taken per tick
  f32 mChaseFieldOfView;  // degrees
  s32 mChaseFlags;        // kPresetOwnLookBack only
  s32 mEffectFlags;       // kPresetEffectShake
  s32 mSpare[16];         // the words after the chase flags, read by nothing
};
static_assert(sizeof(CameraPreset) == 208);

// Every layout but two players on stacked halves.
extern const CameraPreset kCameraPresets[kCameraPresetCount];
// Two players, split-screen layout 0.
extern const CameraPreset kSplitCameraPresets[kCameraPresetCount];
