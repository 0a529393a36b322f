// The records and numbers the camera sources publish: the view modes of the camera manager, the
// view classes and shot numbers of PlayerCameraData (its layout is the bridge's, bridge_records.h),
// the rear-view mirror record and the presentation override record.
#pragma once

#include <cstddef>

#include "bridge/bridge_records.h"
#include "core/car_messages.h"
#include "core/display_messages.h"
#include "platform/ee/types.h"

// What a player view shows (one word per view). The manager adds 3 to it for a back-to-game-view
// request and keeps only bit 0 across sessions, so it stays a plain word.
constexpr s32 kViewModeGame = 0;        // the player's game camera
constexpr s32 kViewModeNone = 1;        // the manager leaves the view alone
constexpr s32 kViewModeTelevision = 2;  // the television director
constexpr s32 kViewModeDebug = 3;       // this and above: the development camera

// ViewFlags: bit 0, a five-bit view class in bits 1-5, bit 6.
constexpr u32 kViewFlagBit0 = 1u;
constexpr u32 kViewClassTelevision = 1u;
constexpr u32 kViewClassGame = 2u;
constexpr u32 kViewClassOverride = 4u;
constexpr u32 ViewFlags(u32 viewClass, bool bit0) { return ((viewClass & 0x1Fu) << 1) | (bit0 ? kViewFlagBit0 : 0u); }

// Shot numbers (ShotId; a change between two records of a view is a cut).
constexpr s32 kShotTelevision = 50;     // + the camera's index in its camera set
constexpr s32 kShotAttached = 53;       // + preset index
constexpr s32 kShotChase = 65;          // + preset index, + 1 looking back
constexpr s32 kShotLookBack = 75;       // + preset index
constexpr s32 kShotCentreMirror = 123;  // + preset index
constexpr s32 kShotSideMirror = 129;    // + 2 x preset index + mirror index
constexpr s32 kShotOverride = 200;      // + the number of override shot changes so far

// PLAYER_MIRROR_UPDATED: the first five fields of PlayerCameraData, then four words of its own in
// the places of SourceMode, ShotId, ViewIndex and SubjectCar.
struct PlayerMirrorData {
  f32 Position[4];
  f32 Direction[4];
  f32 Up[4];
  f32 Velocity[4];
  f32 FieldOfView;
  s32 ShotNumber;   // where the bridge keys its cuts (SourceMode)
  s32 ViewIndex;    // in the ShotId place
  s32 FollowedCar;  // in the ViewIndex place
  s32 MirrorIndex;  // 0 or 1, in the SubjectCar place: the bridge's mirror slot
};
static_assert(sizeof(PlayerMirrorData) == kPlayerCameraMirrorBytes);
static_assert(offsetof(PlayerMirrorData, ShotNumber) == offsetof(PlayerCameraData, SourceMode));
static_assert(offsetof(PlayerMirrorData, MirrorIndex) == offsetof(PlayerCameraData, SubjectCar));

// OVERIDE_PRES_CAMERAS: a blend between two named shots, sent every tick while it holds.
constexpr int kOverrideCameraNameSize = 32;
struct PresCameraOverrideData {
  char FromCamera[kOverrideCameraNameSize];  // a presentation television camera, or "Game"
  char ToCamera[kOverrideCameraNameSize];
  f32 Blend;  // 0..1 from FromCamera to ToCamera
  f32 Value;  // bend of the curved path: each handle is Value x distance / 3 long
  s32 Flags;  // kOverride* bits
};
static_assert(sizeof(PresCameraOverrideData) == 76);
static_assert(offsetof(PresCameraOverrideData, Blend) == 64);

constexpr s32 kOverrideCurvedXZ = 1;      // x and z from the curved path
constexpr s32 kOverrideCurvedY = 2;       // y from the curved path
constexpr s32 kOverrideTelevision = 0xC;  // bits 2-3: the current television camera's class and shot
constexpr s32 kOverrideFromOnly = 16;     // show FromCamera alone
constexpr s32 kOverrideToOnly = 32;       // show ToCamera alone

// The name of the live game camera in an override record; it is never looked up.
inline constexpr char kOverrideGameCamera[] = "Game";

// CAMERA_UPDATED: the game camera over car 0.
struct GameCamData {
  f32 mX;
  f32 mZ;
  f32 mHeight;
};
static_assert(sizeof(GameCamData) == 12);

// The {car, word} pairs of the game-state messages (focus, car type, car active, finished) are
// core's CarValueRecord.
// SCREEN_CONFIG carries core's ScreenConfigRecord.
