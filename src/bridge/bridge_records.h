// Message payloads the bridge samples, for the messages whose owners publish no header of their own.
// Each keeps the byte layout its senders and readers share; only the fields the bridge touches are
// named, the rest are carried as words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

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

// The panel bodies: views of the bytes from 16 (after the head) by panel type. Fields the pages
// do not read are carried as padding.
constexpr size_t kPanelBodyOffset = 16;
constexpr size_t kPanelBodySize = sizeof(InfoPanelData) - kPanelBodyOffset;

// Types 13 (one driver's lap sheet) and 19 (the lap comparison of two drivers).
struct PanelLapSheetRecord {
  int32_t mCar;        // 16
  int32_t mSecondCar;  // 20
  int32_t mLapA[3];    // 24: sector times in ms
  int32_t mLapB[3];    // 36: sector times in ms, 0 = no lap
};
static_assert(offsetof(PanelLapSheetRecord, mCar) + kPanelBodyOffset == 16);
static_assert(offsetof(PanelLapSheetRecord, mSecondCar) + kPanelBodyOffset == 20);
static_assert(offsetof(PanelLapSheetRecord, mLapA) + kPanelBodyOffset == 24);
static_assert(offsetof(PanelLapSheetRecord, mLapB) + kPanelBodyOffset == 36);

// Types 32 (card awards) and 33 (card collection): the sender's flag array, one i32 per entry
// (1 = set), and how many set flags to show.
struct PanelCardListRecord {
  uint32_t mFlags;      // 16: 32-bit address of the flag array
  uint16_t mFlagCount;  // 20
  uint16_t mUnused;
};
static_assert(offsetof(PanelCardListRecord, mFlags) + kPanelBodyOffset == 16);
static_assert(offsetof(PanelCardListRecord, mFlagCount) + kPanelBodyOffset == 20);

// One entry of the order list: {car, time in ms, a word the pages do not read}.
using PanelOrderEntry = InfoPanelData::GridSlot;

// Types 5, 6, 7 and 22: the grid or qualifying order, first entry = pole.
struct PanelOrderRecord {
  uint8_t mUnused16[32];
  PanelOrderEntry mOrder[kCarCount];  // 48
};
static_assert(offsetof(PanelOrderRecord, mOrder) + kPanelBodyOffset == 48);

// One classification row, in finishing order.
struct PanelClassificationRow {
  int32_t mCar;
  int32_t mTime;  // race time in ms
  int32_t mLaps;
  int32_t mClassified;
};
static_assert(sizeof(PanelClassificationRow) == 16);

// Types 14, 15 and 23: the race results.
struct PanelResultsRecord {
  uint8_t mUnused16[32];
  PanelOrderEntry mOrder[kCarCount];                  // 48: the list searched for a car
  PanelClassificationRow mClassification[kCarCount];  // 312
  uint8_t mUnused664[388];
  int32_t mOnslaughtOutcome;  // 1052: 0 shows the table, 1 or 2 a verdict
  uint8_t mUnused1056[56];
  int32_t mPlayerRow;  // 1112: the first player's row, -1 for none
};
static_assert(offsetof(PanelResultsRecord, mOrder) + kPanelBodyOffset == 48);
static_assert(offsetof(PanelResultsRecord, mClassification) + kPanelBodyOffset == 312);
static_assert(offsetof(PanelResultsRecord, mOnslaughtOutcome) + kPanelBodyOffset == 1052);
static_assert(offsetof(PanelResultsRecord, mPlayerRow) + kPanelBodyOffset == 1112);

// One standings entry: {entry (car or team) index, -1 = end of list; points}.
struct PanelStandingsEntry {
  int32_t mEntry;
  int32_t mPoints;
};
constexpr int kPanelStandingsEntries = 48;

// Types 16 (drivers' standings) and 17 (constructors' standings), in championship order; the
// first entry of type 16 is the champion.
struct PanelStandingsRecord {
  uint8_t mUnused16[648];
  PanelStandingsEntry mEntries[kPanelStandingsEntries];  // 664
};
static_assert(offsetof(PanelStandingsRecord, mEntries) + kPanelBodyOffset == 664);
static_assert(sizeof(PanelStandingsRecord) + kPanelBodyOffset == 1048);

// Types 24 (challenge description), 25 (challenge result) and 31 (challenge title).
struct PanelChallengeRecord {
  uint8_t mUnused16[1032];
  int32_t mChallenge;  // 1048: 0-13
  int32_t mUnused1052;
  int32_t mLevel;  // 1056: 0 or 1
  int32_t mUnused1060[3];
  int32_t mResultCode;  // 1072: the medal (1-3) or the failure caption (0-15)
  int32_t mUnused1076[2];
  int32_t mTargets[3];  // 1084: gold, silver, bronze in ms
  int32_t mOutcome;     // 1096: 0 failed, 1 completed
  int32_t mUnused1100;
  int32_t mTime;       // 1104: ms, 0 = none
  int32_t mModelFlag;  // 1108: 1 when DrivingModel is not 0; no page reads it
  int32_t mDim;        // 1112: the failed verdict at a quarter opacity
};
static_assert(offsetof(PanelChallengeRecord, mChallenge) + kPanelBodyOffset == 1048);
static_assert(offsetof(PanelChallengeRecord, mLevel) + kPanelBodyOffset == 1056);
static_assert(offsetof(PanelChallengeRecord, mResultCode) + kPanelBodyOffset == 1072);
static_assert(offsetof(PanelChallengeRecord, mTargets) + kPanelBodyOffset == 1084);
static_assert(offsetof(PanelChallengeRecord, mOutcome) + kPanelBodyOffset == 1096);
static_assert(offsetof(PanelChallengeRecord, mTime) + kPanelBodyOffset == 1104);
static_assert(offsetof(PanelChallengeRecord, mModelFlag) + kPanelBodyOffset == 1108);
static_assert(offsetof(PanelChallengeRecord, mDim) + kPanelBodyOffset == 1112);
static_assert(sizeof(PanelChallengeRecord) + kPanelBodyOffset == offsetof(InfoPanelData, mClock));

// A copy of the panel's body seen as Body.
template <typename Body>
Body ReadPanelBody(const InfoPanelData& panel) {
  static_assert(std::is_trivially_copyable_v<Body> && sizeof(Body) <= kPanelBodySize);
  Body body{};
  std::memcpy(&body, reinterpret_cast<const uint8_t*>(&panel) + kPanelBodyOffset, sizeof body);
  return body;
}

// Writes Body over the panel's body; bytes past it are left as they are.
template <typename Body>
void WritePanelBody(InfoPanelData& panel, const Body& body) {
  static_assert(std::is_trivially_copyable_v<Body> && sizeof(Body) <= kPanelBodySize);
  std::memcpy(reinterpret_cast<uint8_t*>(&panel) + kPanelBodyOffset, &body, sizeof body);
}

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
