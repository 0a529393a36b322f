// The controller assignment: which pad (by player number) and which USB wheel device serve each
// of the four local players, and which players are expected to have which.
//
// Made on first use (during static construction through gpControllerAssignment) and kept until
// exit. The platform poll runs Update every frame; the local input and the render, frontend and
// replay modules ask it for controller kinds and input records. Main thread only.
#pragma once

#include "platform/ee/types.h"

// Controller kinds (GetControllerType).
constexpr s32 kControllerNone = -1;
constexpr s32 kControllerAnalogPad = 4;
constexpr s32 kControllerPressurePad = 5;
constexpr s32 kControllerWheelOff = 11;
// Sources.
constexpr int kSourceCombined = 0;
constexpr int kSourcePad = 1;
constexpr int kSourceWheel = 2;

constexpr u8 kConnectedMaskUnknown = 0xFF;

class ControllerAssignment {
 public:
  // Input record of a player: source 1 the pad, 2 the wheel (null when switched off or absent),
  // 0 the pad when there is no wheel, the wheel when there is no pad, else the pad with the
  // wheel's key bytes ORed in.
  const u8* GetInput(int player, int source);
  // -1 none; 1-6 pad types; 7-10 wheels of device type 1, 2, 4, 3; 11 switched-off wheel.
  // Source 0: the pad type, else 5 when there is a wheel, else -1.
  s32 GetControllerType(int player, int source);
  s32 IsWheelFailed(int player);
  // The name other modules know the wheel's failed flag by.
  s32 GetWheelConfig(int player) { return IsWheelFailed(player); }
  void SetVibration(int player, int smallOn, u8 bigLevel);
  void Swap(int a, int b);
  void FlipEntry(int player);
  void FlipEntryBack(int player);
  void RefreshMask();
  // Drops a pending refresh in the frontend; elsewhere a pending refresh marks the mask unknown.
  void Update();
  // Asks for a refresh of the connected mask at the next Update.
  void RequestRefresh() { mRefreshPending = 1; }
  u8 ConnectedMask() const { return mConnectedMask; }

  static bool IsSupportedControllerType(s32 kind);

  s32 mWheelEntry[4] = {0, 1, 2, 3};  // wheel slot, or its bitwise NOT while switched off
  u8 mConnectedMask = kConnectedMaskUnknown;
  u8 mCombined[32] = {};
  s32 mRefreshPending = 1;
};

// The one assignment object, made on first call.
ControllerAssignment* GetControllerAssignment();
extern ControllerAssignment* gpControllerAssignment;
