/*
 * Answers the wheel remote call by saving the request for later inspection and building a fresh
 * reply from the current host input.
 */
#include "platform/usb/wheel_server.h"

#include <cstring>

#include "platform/pad/host_input.h"
#include "platform/sif/sif.h"

namespace usb {
namespace {

WheelRequest gLastRequest{};
u32 gCalls = 0;

s32 Serve(void*, s32 fno, const void* send, s32 sendSize, void* reply, s32 replySize) {
  // Another function number, a missing buffer or one under 80 bytes is refused before the saved
  // request or the call count changes.
  if (fno != 0 || !send || !reply || sendSize < kWheelBufferSize || replySize < kWheelBufferSize) return -1;
  std::memcpy(&gLastRequest, send, sizeof gLastRequest);
  ++gCalls;
  WheelReply out{};
  const auto& input = padhost::CurrentInput();
  for (int d = 0; d < kWheelDeviceCount; ++d) {
    const padhost::WheelState& w = input.wheels[d];
    WheelDeviceRecord& r = out.devices[d];
    if (w.type == 0) continue;
    r.type = w.type;
    // keyA 0x12 and keyB 0x34 give 0x1234. Slots of type 0 were skipped above, so their records
    // stay zero.
    r.keys = static_cast<u16>((w.keyA << 8) | w.keyB);
    r.steering = w.steering;
    r.pedal1 = w.pedal1;
    r.pedal2 = w.pedal2;
    r.status = w.status;
  }
  std::memcpy(reply, &out, sizeof out);
  return 0;
}

}  // namespace

void StartWheelServer() { sif::RegisterServer(kWheelServerId, Serve, nullptr); }

const WheelRequest& LastWheelRequest() { return gLastRequest; }

u32 WheelCallCount() { return gCalls; }

void ResetWheelServerForTest() {
  gLastRequest = WheelRequest{};
  gCalls = 0;
  sif::UnregisterServer(kWheelServerId);
}

}  // namespace usb
