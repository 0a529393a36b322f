// Message payloads the bridge samples, for the messages whose owners publish no header of their own.
// Each keeps the byte layout its senders and readers share; only the fields the bridge touches are
// named, the rest are carried as words.
#pragma once

#include <cstddef>

#include "core/game_limits.h"
#include "platform/ee/types.h"

// PLAYER_CAMERA_UPDATED: one player view's camera for one game tick. The mirror message carries
// the first 84 bytes (through SubjectCar), the picture-in-picture message the first 80.
struct PlayerCameraData {
  f32 Position[4];
  f32 Direction[4];  // all-zero x, y, z marks a record the bridge drops
  f32 Up[4];
  f32 Velocity[4];  // units per second
  f32 FieldOfView;  // degrees
  s32 SourceMode;
  s32 ShotId;  // a change between two records of a view is a cut
  s32 ViewIndex;
  s32 SubjectCar;
  f32 SubjectDistance;
  u32 ViewFlags;  // bit 0, class in bits 1-5, bit 6
  f32 NearClip;
};
static_assert(sizeof(PlayerCameraData) == 96);
static_assert(offsetof(PlayerCameraData, FieldOfView) == 64);
static_assert(offsetof(PlayerCameraData, SubjectCar) == 80);
static_assert(offsetof(PlayerCameraData, NearClip) == 92);
constexpr u32 kPlayerCameraMirrorBytes = 84;
constexpr u32 kPlayerCameraPIPBytes = 80;
constexpr u32 kViewFlagsCarried = 0x7Fu;  // bits 0-6

// PANEL_UPDATED: the timing and penalty panel, 45 32-bit fields; field 0 is the panel type.
// Fields 34 and 42 are floats, the rest integers.
struct FIAPanelData {
  s32 mFields[45];
  f32 Float(int i) const;
  void SetFloat(int i, f32 v);
};
static_assert(sizeof(FIAPanelData) == 180);

// OSD_PANEL_UPDATE: the race panel of one view, 56 words: 0 view, 1 OSD level, 38 the time,
// 40 the time mode.
struct OSDPanelData {
  s32 mFields[56];
};
static_assert(sizeof(OSDPanelData) == 224);
constexpr u32 kPitLaneRecordBytes = 60;  // the part of a pit-lane interaction record the OSD keeps

// The record of INFO_PANEL_GENERATED (1124 bytes); the sessions fill the head unless a kind
// says more.
struct InfoPanelData {
  int32_t mType;
  int32_t mTextA;
  int32_t mTextB;
  int32_t mMode;
  uint8_t mBody[32];  // 16-47, the panel's own
  struct GridSlot {
    int32_t mCar;
    uint32_t mTime;
    int32_t mUnset;
  } mGrid[kCarCount];  // 48-311 (results panels)
  uint8_t mMore[796];  // 312-1107
  int32_t mWord1108;
  int32_t mPlayerSlot;  // 1112
  float mClock;         // 1116: the panel clock before its increment
  int32_t mTail;
};
static_assert(sizeof(InfoPanelData) == 1124);
static_assert(offsetof(InfoPanelData, mGrid) == 48);
static_assert(offsetof(InfoPanelData, mWord1108) == 1108);
static_assert(offsetof(InfoPanelData, mPlayerSlot) == 1112);
static_assert(offsetof(InfoPanelData, mClock) == 1116);

// DYNAMIC_WEATHER_UPDATED: 80 bytes; floats at the byte offsets below, words elsewhere.
struct WeatherRecord {
  s32 mWeatherState;
  f32 mCurve0A, mCurve0B;
  f32 mRain;  // 12
  s32 mZero16, mZero20;
  s32 mCurve1EndTime;
  f32 mCurve1B, mCurve1A;
  f32 mFlash;       // 36
  f32 mFlashLight;  // 40, the one the scene lighting reads
  f32 mLightLevel;  // 44
  f32 mCloudCover;  // 48
  s32 mCloudGrade;
  s32 mZero56;
  s32 mCurve3EndTime;
  f32 mCurve4;    // 64
  f32 mWetness;   // 68
  f32 mCurve6;    // 72
  s32 mEvalTime;  // 76
};
static_assert(sizeof(WeatherRecord) == 80);
static_assert(offsetof(WeatherRecord, mRain) == 12);
static_assert(offsetof(WeatherRecord, mFlashLight) == 40);
static_assert(offsetof(WeatherRecord, mLightLevel) == 44);
static_assert(offsetof(WeatherRecord, mCloudCover) == 48);
static_assert(offsetof(WeatherRecord, mWetness) == 68);

// The sender's pit-lane interaction record; the bridge only passes its address on and copies its
// first 60 bytes (the first word is the kind).
struct PitLaneInteractionData;

// PHYSICS_COLLISION: two parties (0 the first, 1 the second). The kinds, the contact point, the
// relative velocity, the indexes at 128 and the effect flags at 140 are the physics' published
// layout; the two per-party vectors and the per-party word at 120 are this build's reading of
// "per party further vectors and words": vector A of a party is the contact normal pointing into
// it (world), vector B the contact point in its own frame (the world for a barrier or the ground),
// the word its part class (-1 none).
struct PhysicsCollisionRecord {
  s32 mKind[2];  // 0 a car, 7 the kind that throws pieces
  s32 mPad8[2];
  f32 mContact[4];
  f32 mRelativeVelocity[4];  // its length is the impact speed
  f32 mPartyVectorA[2][4];   // 48
  f32 mPartyVectorB[2][4];   // 80
  f32 mMagnitude;            // 112
  s32 mPad116;
  s32 mPartyWord[2];  // 120
  s32 mIndex[2];      // 128; below kCarCount a car, kCarCount and above not a car
  s32 mPad136;
  s32 mFlag[2];  // 140; non-zero: the party takes part in effects
  s32 mPad148[3];
};
static_assert(sizeof(PhysicsCollisionRecord) == 160);
static_assert(offsetof(PhysicsCollisionRecord, mContact) == 16);
static_assert(offsetof(PhysicsCollisionRecord, mIndex) == 128);
static_assert(offsetof(PhysicsCollisionRecord, mFlag) == 140);

// ANIMATION_UPDATE payload: one actor's animation request for one game tick. The animation's
// identity is the first 32-bit word of the animation the request points at.
struct BridgeAnimationRequest {
  const void* mpAnimation;
  s32 mWord;
  f32 mTime;
  f32 mTimeB;
  f32 mPlacement[4][4];
  f32 mSecond[4][4];
  f32 mBlend;
  f32 mPassFloat;
  s16 mPassShorts[4];
  s32 mPassWord;
  s32 mPad2;
  u64 mWide;
  s32 mActor;  // 0-255
  s16 mActive;
  s16 mBlendContinue;
  s32 mMore[3];
  s32 mPad3;
};
static_assert(offsetof(BridgeAnimationRequest, mPlacement) == 20);
static_assert(offsetof(BridgeAnimationRequest, mActor) == 184);
static_assert(sizeof(BridgeAnimationRequest) == 208);
