/*
 * Trades a fixed request and reply with the wheel server and answers questions about a slot from
 * the last reply. Force values are only stored in the shared request, so they travel with the next
 * Update or Calibrate; both go through Call, which has the server fill the reply again. The
 * queries turn the slot into a device through the map before they read the reply or the failure
 * flags. Init has to come first, because it binds the client that Call uses.
 */
#include "input/usb_wheel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/data_log.h"
#include "core/debug_output.h"
#include "core/game_states.h"
#include "core/platform_system.h"
#include "platform/ee/clock.h"
#include "platform/ee/fatal.h"

s32 UsbWheel::mDeviceMap[kWheelSlotCount] = {0, 1, 2, 3};
s32 UsbWheel::mFailed[kWheelDeviceCount] = {};
s32 UsbWheel::mSwapOnce = 1;
SifRpcClientData UsbWheel::mClient;
alignas(64) WheelRequest UsbWheel::mRequest{};
alignas(64) WheelReply UsbWheel::mReply{};
u8 UsbWheel::mInput[8] = {};

namespace {

WheelRequest& Request() { return UsbWheel::mRequest; }
const WheelReply& Reply() { return UsbWheel::mReply; }

[[noreturn]] void PrintsForEver(const char* message) {
  // The console prints this in an endless loop; once is enough to say why the run stops.
  DebugPrintf("%s", message);
  ee::FatalStop(message);
}

}  // namespace

void UsbWheel::ResetForTest() {
  for (int i = 0; i < kWheelSlotCount; ++i) mDeviceMap[i] = i;
  std::fill(std::begin(mFailed), std::end(mFailed), 0);
  mSwapOnce = 1;
  mClient = SifRpcClientData{};
  mRequest = WheelRequest{};
  mReply = WheelReply{};
  std::memset(mInput, 0, sizeof mInput);
}

void UsbWheel::Init() {
  for (int i = 0; i < kWheelSlotCount; ++i) mDeviceMap[i] = i;
  std::fill(std::begin(mFailed), std::end(mFailed), 0);
  mReply = WheelReply{};
  // The device number is passed as a slot, which works because the identity map was set just
  // above. The second force becomes 63 (0.5 x 127 = 63.5, truncated) and the others 0; they wait
  // in the request until the first Call.
  for (int d = 0; d < kWheelDeviceCount; ++d) SetForceFeedback(d, 0.0f, 0.0f, 0.5f, 0.0f);
  for (int attempt = 0;; ++attempt) {
    if (sceSifBindRpc(&mClient, kWheelServerId, 0) < 0) PrintsForEver("Bad Bind to UsbWheel.\n");
    // A bind can succeed and still leave the server null, so the return value alone does not end
    // the loop.
    if (mClient.server) break;
    // The module registers its server when it starts; a server that never comes is the same
    // dead end as a failed bind.
    if (attempt + 1 >= kWheelBindAttempts) PrintsForEver("Bad Bind to UsbWheel.\n");
    ee::ClockWaitVBlank();
  }
}

s32 UsbWheel::Call() {
  const s32 result =
      sceSifCallRpc(&mClient, 0, 0, &mRequest, kWheelBufferSize, &mReply, kWheelBufferSize, nullptr, nullptr);
  if (result < 0) PrintsForEver("RPC Failed.\n");
  return result;
}

void UsbWheel::Update() {
  // Without a GameState entry the mode stays 2; in a race, a null menu pointer counts as no menu
  // shown.
  u16 mode = 2;
  if (const s32* state = gpDataLog->GetAs<s32>("GameState")) {
    if (*state == StateWord(GameState::kRace)) {
      const s32* menu = gPlatformLinks.mpInGameMenuShown;
      mode = menu && *menu ? 3 : 1;
    }
  }
  // Writing the whole word also drops calibration bits that an earlier Calibrate left in it.
  Request().command = mode;
  Request().calibrationDevice = 0xFFFF;
  Call();
  const WheelReply& reply = Reply();
  for (int d = 0; d < kWheelDeviceCount; ++d) mFailed[d] = reply.devices[d].status >= 8 ? 1 : 0;
  // Runs until a reply shows a device in place 0, then never again: if device 1 is there too,
  // slots 0 and 1 trade devices, otherwise the map stays as it is even when a second wheel turns
  // up later.
  if (mSwapOnce && reply.devices[0].type != 0) {
    mSwapOnce = 0;
    if (reply.devices[1].type != 0) std::swap(mDeviceMap[0], mDeviceMap[1]);
  }
}

s32 UsbWheel::Calibrate(int slot, int code) {
  static const struct {
    u16 bits;
    const char* message;
  } kCodes[] = {{0x10, "Cal - Mid\n"},
                {0x20, "Cal - Left\n"},
                {0x40, "Cal - Right\n"},
                {0x50, "Cal - ABON\n"},
                {0x60, "Cal - ABOFF\n"}};
  WheelRequest& request = Request();
  // An invalid slot gives -1, which becomes 0xFFFF, the value that Update sends for no
  // calibration.
  request.calibrationDevice = static_cast<u16>(DeviceOf(slot));
  if (code >= 1 && code <= 5) {
    // The low two bits keep the mode of the last Update: code 2 during a race sends 0x20 | 1 =
    // 0x21.
    request.command = static_cast<u16>((request.command & 3) | kCodes[code - 1].bits);
    DebugPrintf("%s", kCodes[code - 1].message);
  } else {
    request.calibrationDevice = 0xFFFF;
    request.command = static_cast<u16>(request.command & 3);
  }
  return Call();
}

void UsbWheel::SetForceFeedback(int slot, f32 x1, f32 x2, f32 x3, f32 x4) {
  const s32 device = DeviceOf(slot);
  if (device < 0 || device >= kWheelDeviceCount) return;
  auto scale = [](f32 x) {
    // A NaN fails both clamp bounds and would reach the integer conversion (undefined); it sends
    // no force.
    if (std::isnan(x)) return 0;
    const f32 v = std::clamp(x * 127.0f, 0.0f, 127.0f);
    return static_cast<s32>(v);
  };
  // The request's order is not the parameters' order: x4, x3, x1, x2.
  s32* forces = Request().forces[device];
  forces[0] = scale(x4);
  forces[1] = scale(x3);
  forces[2] = scale(x1);
  forces[3] = scale(x2);
}

s32 UsbWheel::DeviceOf(int slot) {
  if (slot < 0 || slot >= kWheelSlotCount) return -1;
  return mDeviceMap[slot];
}

const u8* UsbWheel::GetInput(int slot) {
  const s32 device = DeviceOf(slot);
  if (device < 0 || device >= kWheelDeviceCount) return nullptr;
  const WheelDeviceRecord& r = Reply().devices[device];
  if (r.type == 0) return nullptr;
  u8 keyA = static_cast<u8>(r.keys >> 8);
  u8 keyB = static_cast<u8>(r.keys & 0xFF);
  if (r.type == 1 || r.type == 4) {
    // Bit 6 of key B has to be copied to bit 0 of key A before the remapping below can clear it.
    keyA = static_cast<u8>(keyA | ((keyB >> 6) & 1));
    if (RegionTextWord) {
      // The order matters: 0x40 moves to 0x20 before 0x10 moves to 0x40, or the second bit would
      // be moved twice. With both set, 0x50 becomes 0x30 and then 0x60.
      if (keyB & 0x40) keyB = static_cast<u8>((keyB & ~0x40) | 0x20);
      if (keyB & 0x10) keyB = static_cast<u8>((keyB & ~0x10) | 0x40);
    }
  }
  mInput[2] = keyA;
  mInput[3] = keyB;
  mInput[4] = r.pedal1;
  mInput[5] = r.pedal2;
  std::memcpy(mInput + 6, &r.steering, 2);
  return mInput;
}

s32 UsbWheel::GetType(int slot) {
  const s32 device = DeviceOf(slot);
  if (device < 0 || device >= kWheelDeviceCount) return 0;
  return Reply().devices[device].type;
}

s32 UsbWheel::IsFailed(int slot) {
  const s32 device = DeviceOf(slot);
  if (device < 0 || device >= kWheelDeviceCount) return 0;
  return mFailed[device];
}
