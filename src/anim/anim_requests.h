// Sending the animation requests (ANIMATION_UPDATE, one per actor and tick) and the module
// announcements (ANIMATION_MODULE_LOADED) of the animated set pieces, and the placement maths
// they share.
#pragma once

#include "anim/anim_player.h"
#include "core/vector4.h"
#include "platform/ee/types.h"

// Module slot numbers of ANIMATION_MODULE_LOADED and of the requests.
enum class AnimModuleSlot : u16 {
  kPitCrew = 0,
  kDrivers = 1,
  kMarshals = 2,
  kPitBoard = 3,
  kCheqFlag = 4,
  kGrid = 5,
};
constexpr s32 kAnimModuleSlotCount = 6;

// ANIMATION_MODULE_LOADED's record: the checked module and the slot it fills.
struct AnimModuleLoadedRecord {
  const void* mpModule;
  s32 mSlot;
};

// One request being filled: the fields and the placement they point at. Active by default.
struct AnimRequestBuilder {
  AnimRequestBuilder();
  void SetPlacement(const Mat4& m);
  void SetSlot(AnimModuleSlot slot) { mFields.mModuleSlot = static_cast<u16>(slot); }
  // Sends it; an id outside 0-255 (an exhausted pool) sends nothing.
  void Send() const;

  AnimRequestFields mFields;
  AnimMatrix mPlacement;
};

// An inactive request (active 0) for the id.
void SendInactiveAnimation(s32 id, s32 minimumLevel = 0);
void SendModuleLoaded(const void* module, AnimModuleSlot slot);

Mat4 ToMat4(const AnimMatrix m);
void FromMat4(const Mat4& m, AnimMatrix out);
// Rotation of a quaternion (x, y, z, w) with a translation as row 3 (w 1).
Mat4 PlacementFromQuat(const f32 quat[4], const f32 position[3]);
// a x b of the row-vector convention: a's rotation rows and translation mapped through b.
Mat4 MulPlacement(const Mat4& a, const Mat4& b);
// An upright placement on the ground: rows (right, up, forward, translation) with
// right := up x forward and forward := right x up, normalised.
Mat4 GroundPlacement(const Vec4& point, const Vec4& up, const Vec4& direction);
// The placement with its translation moved by offset along its own axes.
Mat4 OffsetPlacement(const Mat4& m, const Vec4& offset);
// Wraps a distance difference into [-L/2, L/2] by one subtraction or addition of L.
f32 WrapHalfLap(f32 d, f32 lapLength);
// (now - start) modulo a duration (the time itself for a duration that is not positive).
f32 WrapClipTime(f32 elapsed, f32 duration);
