/*
 * Checks remote calls to the I/O processor, the loading of its modules and what a reboot takes
 * away. A client is initialised, bound to a server number and then called, and the tests break
 * this order or the server's presence to see which step fails. Loading a module can register a
 * server or make a library usable, and a reboot undoes both. All of this state is global to the
 * process, so the fixture resets the SIF and the I/O processor around each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/iop/iop.h"
#include "platform/mc/mc.h"
#include "platform/sif/sif.h"
#include "platform/usb/wheel_server.h"

namespace {

struct Echo {
  s32 lastFno = -1;
  s32 calls = 0;
};

// Test server that sends the request back and records the call in the Echo passed as context at
// registration. Function 9 is counted and recorded but refused before the reply is touched, which
// gives the tests a failure that comes from the server itself.
s32 EchoServer(void* context, s32 fno, const void* send, s32 sendSize, void* reply, s32 replySize) {
  auto* echo = static_cast<Echo*>(context);
  echo->lastFno = fno;
  ++echo->calls;
  if (fno == 9) return -1;
  // Copies the smaller of the two sizes, so neither buffer is overrun when they differ.
  std::memcpy(reply, send, static_cast<size_t>(std::min(sendSize, replySize)));
  return 0;
}

class SifTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sif::ResetForTest();
    iop::ResetForTest();
  }
  // Also resets afterwards, because a server registered with a pointer to a local Echo must not
  // outlive the test that owns it.
  void TearDown() override {
    sif::ResetForTest();
    iop::ResetForTest();
  }
};

TEST_F(SifTest, BindBeforeInitFailsAndUnknownServerLeavesClientEmpty) {
  SifRpcClientData client;
  EXPECT_LT(sceSifBindRpc(&client, 0x1234, 0), 0);
  sceSifInitRpc(0);
  // Binding to an unknown number still returns 0; the null server pointer is the sign that nobody
  // answered. Callers have to check both.
  EXPECT_EQ(sceSifBindRpc(&client, 0x1234, 0), 0);
  EXPECT_EQ(client.server, nullptr);
  char buffer[4] = {};
  EXPECT_LT(sceSifCallRpc(&client, 0, 0, buffer, 4, buffer, 4, nullptr, nullptr), 0);
}

TEST_F(SifTest, CallReachesServerAndRunsEndFunction) {
  sceSifInitRpc(0);
  Echo echo;
  sif::RegisterServer(0x42, EchoServer, &echo);
  SifRpcClientData client;
  ASSERT_EQ(sceSifBindRpc(&client, 0x42, 0), 0);
  ASSERT_NE(client.server, nullptr);
  char send[8] = "abcdefg";
  char reply[8] = {};
  int ended = 0;
  // The end function receives the last argument, here the counter, and has run by the time the
  // call returns.
  EXPECT_EQ(sceSifCallRpc(
                &client, 3, 0, send, 8, reply, 8, [](void* d) { ++*static_cast<int*>(d); }, &ended),
            0);
  EXPECT_STREQ(reply, "abcdefg");
  EXPECT_EQ(echo.lastFno, 3);
  EXPECT_EQ(ended, 1);
  // A refusal by the server is a failed call, and the end function does not run.
  EXPECT_LT(sceSifCallRpc(
                &client, 9, 0, send, 8, reply, 8, [](void* d) { ++*static_cast<int*>(d); }, &ended),
            0);
  EXPECT_EQ(ended, 1);
}

TEST_F(SifTest, InjectedFailuresAreCountedDown) {
  sceSifInitRpc(0);
  Echo echo;
  sif::RegisterServer(0x42, EchoServer, &echo);
  SifRpcClientData client;
  // With the second argument true the injected failure hits a bind; further down it is left out
  // and the failures hit calls.
  sif::FailNextCalls(1, true);
  EXPECT_LT(sceSifBindRpc(&client, 0x42, 0), 0);
  EXPECT_EQ(sceSifBindRpc(&client, 0x42, 0), 0);
  sif::FailNextCalls(2);
  char b[4] = {};
  EXPECT_LT(sceSifCallRpc(&client, 0, 0, b, 4, b, 4, nullptr, nullptr), 0);
  EXPECT_LT(sceSifCallRpc(&client, 0, 0, b, 4, b, 4, nullptr, nullptr), 0);
  EXPECT_EQ(sceSifCallRpc(&client, 0, 0, b, 4, b, 4, nullptr, nullptr), 0);
  // Three calls were made but one arrived: an injected failure never gets as far as the server.
  EXPECT_EQ(echo.calls, 1);
}

TEST_F(SifTest, RebootUnloadsModulesAndTheirServers) {
  sceSifInitRpc(0);
  // Nothing registers the wheel server by hand here; loading the module does it.
  ASSERT_GT(sceSifLoadModule("cdrom0:\\Qz2002\\MODULES\\WHEEL.IRX", 0, nullptr), 0);
  EXPECT_TRUE(sif::HasServer(kWheelServerId));
  SifRpcClientData client;
  ASSERT_EQ(sceSifBindRpc(&client, kWheelServerId, 0), 0);
  ASSERT_NE(client.server, nullptr);

  // A reboot reports success with 1, not with 0 as the remote calls do.
  EXPECT_EQ(sceSifRebootIop("cdrom0:\\Qz2002\\IOPRP24.IMG"), 1);
  EXPECT_EQ(sceSifSyncIop(), 1);
  EXPECT_EQ(iop::RebootCount(), 1);
  EXPECT_EQ(iop::LastRebootImage(), "cdrom0:\\Qz2002\\IOPRP24.IMG");
  EXPECT_TRUE(iop::LoadedModules().empty());
  EXPECT_FALSE(sif::HasServer(kWheelServerId));
  u8 request[kWheelBufferSize] = {};
  u8 reply[kWheelBufferSize] = {};
  // The old binding names a server that is gone.
  EXPECT_LT(sceSifCallRpc(&client, 0, 0, request, kWheelBufferSize, reply, kWheelBufferSize, nullptr, nullptr), 0);
}

TEST_F(SifTest, RefusedRebootsAreCountedDown) {
  iop::RefuseNextReboots(2);
  // The two refused attempts return 0 and are left out of the reboot count, so the third gives a
  // count of 1.
  EXPECT_EQ(sceSifRebootIop("x"), 0);
  EXPECT_EQ(sceSifRebootIop("x"), 0);
  EXPECT_EQ(sceSifRebootIop("x"), 1);
  EXPECT_EQ(iop::RebootCount(), 1);
}

TEST_F(SifTest, EveryModuleOfTheStartUpLoadsAndOthersFail) {
  struct Case {
    const char* path;
    bool loads;
  };
  // The device and directory do not decide the result: the same names load from cdrom0, host0 and
  // snfile. Lower case and a trailing ";1" are accepted too, while an unlisted name and an empty
  // path fail.
  const Case cases[] = {
      {"cdrom0:\\Qz2002\\MODULES\\IOPMEM.IRX", true},
      {"host0:MODULES\\SIO2MAN.IRX", true},
      {"host0:MODULES\\MTAPMAN.IRX", true},
      {"host0:MODULES\\MCMAN.IRX", true},
      {"host0:MODULES\\MCSERV.IRX", true},
      {"host0:MODULES\\PADMAN.IRX", true},
      {"host0:MODULES\\LIBSD.IRX", true},
      {"host0:MODULES\\SDRDRV.IRX", true},
      {"host0:MODULES\\SPU_IOP.IRX", true},
      {"host0:MODULES\\USBD.IRX", true},
      {"snfile:MODULES\\wheel.irx", true},
      {"cdrom0:\\Qz2002\\MODULES\\PADMAN.IRX;1", true},
      {"host0:DEBUG\\USBKB.IRX", false},
      {"host0:MODULES\\CDVDMAN.IRX", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(sceSifLoadModule(c.path, 0, nullptr) > 0, c.loads);
    EXPECT_EQ(iop::IsKnownModule(c.path), c.loads);
  }
}

TEST_F(SifTest, ModuleArgumentsAreSplitAtTheirTerminators) {
  // The literal holds 7 characters, a terminator, 7 characters and the implicit terminator, so
  // sizeof gives 16 and the second argument ends like the first. The escape stops at the d, which
  // is no octal digit.
  static const char kArgs[] = "keybd=8\0debug=0";
  ASSERT_GT(sceSifLoadModule("host0:MODULES\\USBD.IRX", sizeof kArgs, kArgs), 0);
  ASSERT_EQ(iop::LoadedModules().size(), 1u);
  const auto& args = iop::LoadedModules()[0].args;
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[0], "keybd=8");
  EXPECT_EQ(args[1], "debug=0");
}

TEST_F(SifTest, InjectedLoadFailureHitsOnlyTheNamedModule) {
  // The count of 1 is not used up by the SIO2MAN load; it waits for PADMAN, whose second attempt
  // then succeeds.
  iop::FailNextLoads("PADMAN.IRX", 1);
  EXPECT_GT(sceSifLoadModule("host0:MODULES\\SIO2MAN.IRX", 0, nullptr), 0);
  EXPECT_LT(sceSifLoadModule("host0:MODULES\\PADMAN.IRX", 0, nullptr), 0);
  EXPECT_GT(sceSifLoadModule("host0:MODULES\\PADMAN.IRX", 0, nullptr), 0);
}

TEST_F(SifTest, CardLibraryNeedsItsServerModule) {
  EXPECT_LT(sceMcInit(), 0);
  ASSERT_GT(sceSifLoadModule("host0:MODULES\\MCSERV.IRX", 0, nullptr), 0);
  EXPECT_EQ(sceMcInit(), 0);
  EXPECT_TRUE(mc::LibraryStarted());
  // The reboot ends the card library together with its module, so starting it again fails until
  // MCSERV is loaded once more.
  sceSifRebootIop("x");
  EXPECT_FALSE(mc::LibraryStarted());
  EXPECT_LT(sceMcInit(), 0);
}

}  // namespace
