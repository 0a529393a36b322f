// The steering-wheel client: one 80-byte request and one 80-byte reply with the WHEEL module of
// the I/O processor (server 0x81000666, platform/usb/wheel_server.h) on every displayed frame.
//
// The request carries the mode, a calibration command and the force values of each device; the
// reply the state of up to four wheel devices. Bound once at start-up (Init), exchanged by the
// platform poll (Update). A failed bind or call is fatal: the console prints its message for
// ever; here FatalStop ends the run with it. Main thread only.
#pragma once

#include "platform/ee/types.h"
#include "platform/sif/sif.h"
#include "platform/usb/wheel_server.h"

constexpr int kWheelSlotCount = 4;
// Binding attempts (one per field) before a server that never appears is taken as fatal.
constexpr int kWheelBindAttempts = 120;

class UsbWheel {
 public:
  // Identity device map, no failures, forces (0, 0, 0.5, 0), then binds the server.
  static void Init();
  // The frame's exchange: mode from the game state, no calibration.
  static void Update();
  // Sends a calibration command at once (1 centre, 2 left, 3 right, 4 on, 5 off; others clear).
  static s32 Calibrate(int slot, int code);
  // Each value x 127, clamped to 0..127, truncated; sent with the next call.
  static void SetForceFeedback(int slot, f32 x1, f32 x2, f32 x3, f32 x4);
  // The shared 8-byte wheel input record (bytes 2 key A, 3 key B, 4-5 pedals, 6-7 steering), or
  // null for a slot of 4 or more or a device of type 0.
  static const u8* GetInput(int slot);
  static s32 GetType(int slot);
  static s32 IsFailed(int slot);
  static s32 DeviceOf(int slot);

  static s32 mDeviceMap[kWheelSlotCount];
  static s32 mFailed[kWheelDeviceCount];
  static s32 mSwapOnce;
  static SifRpcClientData mClient;
  // The two 80-byte buffers, typed by their layouts so they are never read through a cast.
  alignas(64) static WheelRequest mRequest;
  alignas(64) static WheelReply mReply;
  static u8 mInput[8];

  // Back to the state before Init (tests).
  static void ResetForTest();

 private:
  static s32 Call();
};
