/*
 * Tests the wheel server through the remote call a game would make, from simulated host input to
 * the bytes of the reply. The fixture installs a fixed input backend, starts the server and binds
 * a client; a test then changes the host state and exchanges one request for one reply. The server
 * also keeps the last request and a call count, which the tests read back directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/pad/host_input.h"
#include "platform/sif/sif.h"
#include "platform/usb/wheel_server.h"

namespace {

class WheelServer : public ::testing::Test {
 protected:
  void SetUp() override {
    sif::ResetForTest();
    usb::ResetWheelServerForTest();
    padhost::ResetHostInputForTest();
    auto backend = std::make_unique<padhost::FixedBackend>();
    // Taken before the move, since the backend belongs to padhost afterwards. The pointer is good
    // for as long as that backend stays installed.
    mpInput = &backend->mState;
    padhost::SetInputBackend(std::move(backend));
    sceSifInitRpc(0);
    usb::StartWheelServer();
    ASSERT_EQ(sceSifBindRpc(&mClient, kWheelServerId, 0), 0);
    ASSERT_NE(mClient.server, nullptr);
  }
  void TearDown() override {
    sif::ResetForTest();
    padhost::ResetHostInputForTest();
  }
  s32 Exchange(WheelRequest& request, WheelReply& reply) {
    return sceSifCallRpc(&mClient, 0, 0, &request, kWheelBufferSize, &reply, kWheelBufferSize, nullptr, nullptr);
  }

  padhost::HostInputState* mpInput = nullptr;
  SifRpcClientData mClient;
};

TEST_F(WheelServer, NoWheelUnlessTheHostPlugsOneIn) {
  WheelRequest request{};
  WheelReply reply;
  // Filled with a pattern so that the zeros checked below must have been written by the server.
  std::memset(&reply, 0xAB, sizeof reply);
  ASSERT_EQ(Exchange(request, reply), 0);
  for (const auto& d : reply.devices) {
    EXPECT_EQ(d.type, 0);
    EXPECT_EQ(d.status, 0);
  }
}

TEST_F(WheelServer, ReplyCarriesEachDeviceInItsRecord) {
  mpInput->wheels[3] = padhost::WheelState{4, 0x12, 0x34, 1000, 7, 9, 8};
  padhost::HostInputNoteTick();
  WheelRequest request{};
  request.command = 0x51;
  request.calibrationDevice = 3;
  request.forces[3][0] = 127;
  WheelReply reply{};
  ASSERT_EQ(Exchange(request, reply), 0);
  // A device record is 18 bytes long, so device 3 starts at byte 54. Reading raw bytes checks the
  // layout the game sees, independent of the struct. Words are little-endian: 1000 arrives as
  // 0xE8, 0x03.
  const u8* bytes = reinterpret_cast<const u8*>(&reply) + 18 * 3;
  EXPECT_EQ(bytes[0] | bytes[1] << 8, 4);
  EXPECT_EQ(bytes[2], 0x34);  // key byte B low
  EXPECT_EQ(bytes[3], 0x12);  // key byte A high
  EXPECT_EQ(bytes[4] | bytes[5] << 8, 1000);
  EXPECT_EQ(bytes[6], 7);
  EXPECT_EQ(bytes[7], 9);
  EXPECT_EQ(bytes[16], 8);
  EXPECT_EQ(usb::LastWheelRequest().command, 0x51);
  EXPECT_EQ(usb::LastWheelRequest().calibrationDevice, 3);
  EXPECT_EQ(usb::LastWheelRequest().forces[3][0], 127);
  EXPECT_EQ(usb::WheelCallCount(), 1u);
}

TEST_F(WheelServer, RefusesShortBuffersAndOtherFunctions) {
  WheelRequest request{};
  WheelReply reply{};
  EXPECT_LT(sceSifCallRpc(&mClient, 1, 0, &request, kWheelBufferSize, &reply, kWheelBufferSize, nullptr, nullptr), 0);
  EXPECT_LT(sceSifCallRpc(&mClient, 0, 0, &request, 40, &reply, kWheelBufferSize, nullptr, nullptr), 0);
  EXPECT_LT(sceSifCallRpc(&mClient, 0, 0, &request, kWheelBufferSize, &reply, 79, nullptr, nullptr), 0);
  // Refused requests do not count as wheel calls.
  EXPECT_EQ(usb::WheelCallCount(), 0u);
}

}  // namespace
