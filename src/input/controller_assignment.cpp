/*
 * Keeps the table that ties each local player to a wheel slot, and reads that player's pad and
 * wheel through it. Pads are looked up by player number, while wheels go through mWheelEntry, so
 * swapping or switching off a wheel changes only that table. RefreshMask rebuilds the connected
 * mask from the controller kinds; Update only marks it unknown.
 */
#include "input/controller_assignment.h"

#include <cstring>
#include <utility>

#include "core/data_log.h"
#include "core/game_states.h"
#include "input/pad_manager.h"
#include "input/usb_wheel.h"

ControllerAssignment* GetControllerAssignment() {
  static ControllerAssignment assignment;
  return &assignment;
}

// Static initialisers in other files should call GetControllerAssignment, as this pointer may
// still be null when they run.
ControllerAssignment* gpControllerAssignment = GetControllerAssignment();

namespace {

bool ValidPlayer(int player) { return player >= 0 && player < 4; }

// Wheel kind of a device type: 1, 2, 4, 3 give 7, 8, 9, 10.
s32 WheelKind(s32 deviceType) {
  switch (deviceType) {
    case 1:
      return 7;
    case 2:
      return 8;
    case 4:
      return 9;
    case 3:
      return 10;
    default:
      return kControllerNone;
  }
}

}  // namespace

bool ControllerAssignment::IsSupportedControllerType(s32 kind) {
  return kind == -1 || kind == 4 || kind == 5 || (kind >= 7 && kind <= 10);
}

// The combined result points at mCombined, one buffer for all players, so a later combined call
// can overwrite it; use or copy it first.
const u8* ControllerAssignment::GetInput(int player, int source) {
  if (!ValidPlayer(player)) return nullptr;
  const s32 entry = mWheelEntry[player];
  const u8* wheel = (source == kSourcePad || entry < 0) ? nullptr : UsbWheel::GetInput(entry);
  if (source == kSourceWheel) return wheel;
  const u8* pad = GetPadInput(player);
  if (source == kSourcePad) return pad;
  if (!wheel) return pad;
  if (!pad) return wheel;
  std::memcpy(mCombined, pad, 24);
  mCombined[2] = static_cast<u8>(mCombined[2] | wheel[2]);
  mCombined[3] = static_cast<u8>(mCombined[3] | wheel[3]);
  return mCombined;
}

s32 ControllerAssignment::GetControllerType(int player, int source) {
  if (!ValidPlayer(player)) return kControllerNone;
  auto wheelKind = [&]() -> s32 {
    const s32 entry = mWheelEntry[player];
    if (entry < 0) {
      // ~entry recovers the slot of a switched-off wheel: slot 2 is stored as -3, and ~-3 is 2.
      // Slot 0 becomes -1, so the sign alone tells the state.
      const s32 type = UsbWheel::GetType(~entry);
      return type >= 1 && type <= 4 ? kControllerWheelOff : kControllerNone;
    }
    return WheelKind(UsbWheel::GetType(entry));
  };
  if (source == kSourcePad) return GetPadType(player);
  if (source == kSourceWheel) return wheelKind();
  const s32 pad = GetPadType(player);
  if (pad != kControllerNone) return pad;
  return wheelKind() != kControllerNone ? kControllerPressurePad : kControllerNone;
}

s32 ControllerAssignment::IsWheelFailed(int player) {
  if (!ValidPlayer(player) || mWheelEntry[player] < 0) return 0;
  return UsbWheel::IsFailed(mWheelEntry[player]);
}

void ControllerAssignment::SetVibration(int player, int smallOn, u8 bigLevel) {
  if (!ValidPlayer(player)) return;
  SetPadVibration(player, smallOn, bigLevel);
}

// Only the wheels trade places, each keeping its switched-off state; the mask is not rebuilt here.
void ControllerAssignment::Swap(int a, int b) {
  if (!ValidPlayer(a) || !ValidPlayer(b)) return;
  std::swap(mWheelEntry[a], mWheelEntry[b]);
}

void ControllerAssignment::FlipEntry(int player) {
  if (ValidPlayer(player)) mWheelEntry[player] = ~mWheelEntry[player];
}

void ControllerAssignment::FlipEntryBack(int player) {
  if (ValidPlayer(player)) mWheelEntry[player] = ~mWheelEntry[player];
}

// Bits 0 to 3 stand for the pads, 4 to 7 for the wheels: player 0 with both gives 0x11.
void ControllerAssignment::RefreshMask() {
  u8 mask = 0;
  for (int p = 0; p < 4; ++p) {
    if (GetControllerType(p, kSourcePad) != kControllerNone) mask = static_cast<u8>(mask | (1u << p));
    const s32 wheel = GetControllerType(p, kSourceWheel);
    if (wheel != kControllerNone && wheel != kControllerWheelOff) mask = static_cast<u8>(mask | (1u << (p + 4)));
  }
  mConnectedMask = mask;
}

void ControllerAssignment::Update() {
  const s32* state = gpDataLog->GetAs<s32>("GameState");
  if (state && *state == StateWord(GameState::kFrontend)) {
    mRefreshPending = 0;
    return;
  }
  if (mRefreshPending) {
    // 0xFF has each bit set, so a caller testing one bit treats that device as connected until
    // RefreshMask runs.
    mConnectedMask = kConnectedMaskUnknown;
    mRefreshPending = 0;
  }
}
