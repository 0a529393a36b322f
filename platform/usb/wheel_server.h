// The steering-wheel module of the I/O processor: the remote-call server 0x81000666.
//
// Function 0 takes the 80-byte request (mode, calibration command, four force values per device)
// and answers with the 80-byte reply (the state of up to four wheel devices). The wheels are the
// host input's (platform/pad/host_input.h): none unless the input script plugs one in. The
// server keeps the last request so tests and the host can see what the game sent (forces,
// calibration).
#pragma once

#include <cstddef>

#include "platform/ee/types.h"

constexpr u32 kWheelServerId = 0x81000666u;
constexpr s32 kWheelBufferSize = 80;
constexpr int kWheelDeviceCount = 4;

struct WheelRequest {
  u16 command;            // bits 0-1 mode (1 race, 3 race with the in-game menu, 2 other); bits 4-6 calibration
  u16 calibrationDevice;  // 0xFFFF: none
  u8 unused[12];
  s32 forces[kWheelDeviceCount][4];  // per device: x4, x3, x1, x2 of the force set-up, 0-127
};
static_assert(sizeof(WheelRequest) == kWheelBufferSize);
static_assert(offsetof(WheelRequest, forces) == 16);

struct WheelDeviceRecord {
  u16 type;      // 0 none, 1-4 the wheel kinds
  u16 keys;      // low byte key byte B, high byte key byte A
  u16 steering;  // 0-65535, centre 32767
  u8 pedal1;
  u8 pedal2;
  u8 unused0[8];
  u8 status;  // 8 or more: failed
  u8 unused1;
};
static_assert(sizeof(WheelDeviceRecord) == 18);
static_assert(offsetof(WheelDeviceRecord, status) == 16);

struct WheelReply {
  WheelDeviceRecord devices[kWheelDeviceCount];
  u8 unused[8];
};
static_assert(sizeof(WheelReply) == kWheelBufferSize);

namespace usb {

// Registers the server (the module's start); idempotent.
void StartWheelServer();
// The last request the server received, and how many calls it served.
const WheelRequest& LastWheelRequest();
u32 WheelCallCount();
void ResetWheelServerForTest();

}  // namespace usb
