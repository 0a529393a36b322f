/*
 * Checks how UsbWheel turns forces, game state and calibration codes into the request for the USB
 * side, and how the wheel states coming back become slots, types, failure flags and input bytes. A
 * test usually fills mpInput->wheels, calls Start, runs UsbWheel::Update as the exchange, then
 * reads usb::LastWheelRequest or the UsbWheel getters. Wheel edits made after Start are followed
 * by Changed before the next Update. The wheels array is indexed by device but the getters take a
 * slot, and the two differ once devices 0 and 1 have swapped.
 */
#include <limits>

#include "core/debug_output.h"
#include "core/platform_system.h"
#include "input_fixture.h"
#include "platform/ee/fatal.h"

namespace inputtest {
namespace {

class UsbWheelTest : public InputTest {
 protected:
  // Both globals outlive a test. The menu pointer may aim at a test's local variable, so it must
  // not survive into the next one.
  void TearDown() override {
    RegionTextWord = 0;
    gPlatformLinks.mpInGameMenuShown = nullptr;
    InputTest::TearDown();
  }
};

TEST_F(UsbWheelTest, ForceValuesAreScaledClampedAndTruncated) {
  struct Case {
    f32 in;
    s32 stored;
  };
  // The scale is 127 and the fraction is dropped: 0.5 gives 63.5, stored as 63, and 0.999 gives
  // 126.87, stored as 126. NaN has to end as 0.
  const Case cases[] = {{1.5f, 127},
                        {-0.2f, 0},
                        {0.5f, 63},
                        {0.0f, 0},
                        {1.0f, 127},
                        {0.999f, 126},
                        {std::numeric_limits<f32>::quiet_NaN(), 0},
                        {std::numeric_limits<f32>::infinity(), 127},
                        {-std::numeric_limits<f32>::infinity(), 0}};
  Start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    UsbWheel::SetForceFeedback(2, c.in, 0.0f, 0.0f, 0.0f);  // x1 goes third
    UsbWheel::Update();
    EXPECT_EQ(usb::LastWheelRequest().forces[2][2], c.stored);
  }
  // Four different values expose the stored order x4, x3, x1, x2: 0.4 x 127 = 50.8 is stored
  // first, as 50.
  UsbWheel::SetForceFeedback(1, 0.1f, 0.2f, 0.3f, 0.4f);
  UsbWheel::Update();
  const s32* f = usb::LastWheelRequest().forces[1];
  EXPECT_EQ(f[0], 50);  // x4
  EXPECT_EQ(f[1], 38);  // x3
  EXPECT_EQ(f[2], 12);  // x1
  EXPECT_EQ(f[3], 25);  // x2
}

TEST_F(UsbWheelTest, InitSendsTheDefaultForces) {
  Start();
  UsbWheel::Update();
  for (int d = 0; d < 4; ++d) {
    EXPECT_EQ(usb::LastWheelRequest().forces[d][1], 63);  // x3 = 0.5
    EXPECT_EQ(usb::LastWheelRequest().forces[d][0], 0);
  }
}

TEST_F(UsbWheelTest, StatusEightOrMoreIsFailed) {
  mpInput->wheels[0].type = 2;
  mpInput->wheels[0].status = 7;
  // With device 1 absent no swap takes place, so slot 0 goes on reading device 0.
  mpInput->wheels[1].type = 0;
  Start();
  UsbWheel::Update();
  EXPECT_EQ(UsbWheel::IsFailed(0), 0);
  mpInput->wheels[0].status = 8;
  Changed();
  UsbWheel::Update();
  EXPECT_EQ(UsbWheel::IsFailed(0), 1);
  EXPECT_EQ(GetControllerAssignment()->IsWheelFailed(0), 1);
  GetControllerAssignment()->FlipEntry(0);
  EXPECT_EQ(GetControllerAssignment()->IsWheelFailed(0), 0);  // a switched-off wheel never fails
}

TEST_F(UsbWheelTest, DevicesZeroAndOneSwapOnceAtTheFirstExchangeThatSeesDeviceZero) {
  mpInput->wheels[1].type = 3;
  Start();
  UsbWheel::Update();  // device 0 absent: no decision yet
  EXPECT_EQ(UsbWheel::DeviceOf(0), 0);
  mpInput->wheels[0].type = 2;
  Changed();
  UsbWheel::Update();
  EXPECT_EQ(UsbWheel::DeviceOf(0), 1);
  EXPECT_EQ(UsbWheel::DeviceOf(1), 0);
  EXPECT_EQ(UsbWheel::GetType(0), 3);
  EXPECT_EQ(UsbWheel::GetType(1), 2);
  // Both devices are still present, so a repeated decision would swap them back.
  UsbWheel::Update();  // only once
  EXPECT_EQ(UsbWheel::DeviceOf(0), 1);
}

TEST_F(UsbWheelTest, OnlyDeviceZeroAtTheFirstExchangeKeepsTheMap) {
  mpInput->wheels[0].type = 1;
  Start();
  UsbWheel::Update();
  // Device 1 arrives after the decision was taken, which is too late for a swap.
  mpInput->wheels[1].type = 1;
  Changed();
  UsbWheel::Update();
  EXPECT_EQ(UsbWheel::DeviceOf(0), 0);
  EXPECT_EQ(UsbWheel::DeviceOf(1), 1);
}

TEST_F(UsbWheelTest, ModeBitsFollowTheGameStateAndTheMenu) {
  s32 menu = 0;
  gPlatformLinks.mpInGameMenuShown = &menu;
  struct Case {
    s32 state;
    s32 menu;
    u16 mode;
  };
  // An open menu adds bit 1 in state 0 only (1 becomes 3); the other states tested give 2 with or
  // without it.
  const Case cases[] = {{0, 0, 1}, {0, 1, 3}, {1, 0, 2}, {1, 1, 2}, {2, 0, 2}};
  Start();
  for (const auto& c : cases) {
    *TheSettings().gameState = c.state;
    menu = c.menu;
    UsbWheel::Calibrate(0, 1);  // leaves calibration bits that the update clears
    UsbWheel::Update();
    // The whole word is compared, so a calibration bit left over, such as 0x10, would fail here.
    EXPECT_EQ(usb::LastWheelRequest().command, c.mode) << c.state << " " << c.menu;
    EXPECT_EQ(usb::LastWheelRequest().calibrationDevice, 0xFFFF);
  }
}

TEST_F(UsbWheelTest, CalibrationCodesAndMessages) {
  struct Case {
    int code;
    u16 bits;
    const char* message;
  };
  // The codes fill a field under mask 0x70, not one bit each: 4 gives 0x50. Codes 0 and 6 clear
  // the field, name no device and print nothing.
  const Case cases[] = {{1, 0x10, "Cal - Mid\n"},  {2, 0x20, "Cal - Left\n"},  {3, 0x40, "Cal - Right\n"},
                        {4, 0x50, "Cal - ABON\n"}, {5, 0x60, "Cal - ABOFF\n"}, {0, 0x00, nullptr},
                        {6, 0x00, nullptr}};
  mpInput->wheels[0].type = 2;
  mpInput->wheels[1].type = 2;
  Start();
  UsbWheel::Update();  // swaps: slot 0 is device 1
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    ScopedDebugCapture capture;
    // No Update runs inside the loop, so the request read below comes from Calibrate itself.
    EXPECT_EQ(UsbWheel::Calibrate(0, c.code), 0);
    const WheelRequest& r = usb::LastWheelRequest();
    EXPECT_EQ(r.command & 0x70, c.bits);
    EXPECT_EQ(r.command & 3, 1);  // the race mode of the last update stays
    EXPECT_EQ(r.calibrationDevice, c.message ? 1 : 0xFFFF);
    EXPECT_EQ(capture.Text(), c.message ? c.message : "");
  }
}

TEST_F(UsbWheelTest, InputRecordAndKeyRewrites) {
  struct Case {
    u16 type;
    s32 japanese;
    u8 keyA, keyB;
    u8 wantA, wantB;
  };
  // The order of the Japanese moves matters. For type 1 with B = 0x50, bit 6 sets bit 0 of A and
  // moves to bit 5 (0x30), then bit 4 moves to bit 6 (0x60).
  const Case cases[] = {
      {2, 0, 0x00, 0x50, 0x00, 0x50},                                  // other types are left alone
      {1, 0, 0x00, 0x40, 0x01, 0x40},                                  // bit 6 of B also sets bit 0 of A
      {4, 0, 0x80, 0x10, 0x80, 0x10}, {1, 1, 0x00, 0x40, 0x01, 0x20},  // Japanese: bit 6 of B moves to bit 5
      {4, 1, 0x00, 0x10, 0x00, 0x40},                                  // then bit 4 moves to bit 6
      {1, 1, 0x00, 0x50, 0x01, 0x60}, {3, 1, 0x00, 0x50, 0x00, 0x50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.type << " " << c.japanese << " " << int(c.keyB));
    // Each case sets up and tears down by hand to start afresh, on top of the framework's own
    // calls around the body, so both must bear running twice in a row.
    SetUp();
    mpInput->wheels[0] = padhost::WheelState{c.type, c.keyA, c.keyB, 40000, 11, 22, 0};
    Start();
    UsbWheel::Update();
    // Set after the exchange: the key rewrite happens when GetInput is called, not in Update.
    RegionTextWord = c.japanese;
    const u8* in = UsbWheel::GetInput(0);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in[2], c.wantA);
    EXPECT_EQ(in[3], c.wantB);
    EXPECT_EQ(in[4], 11);
    EXPECT_EQ(in[5], 22);
    // Low byte first: 40000 is 0x9C40, so in[6] is 0x40 and in[7] is 0x9C. A value above 32767
    // also shows that it is unsigned.
    EXPECT_EQ(in[6] | (in[7] << 8), 40000);
    RegionTextWord = 0;
    TearDown();
  }
}

TEST_F(UsbWheelTest, NoInputWithoutADeviceOrForABadSlot) {
  Start();
  UsbWheel::Update();
  EXPECT_EQ(UsbWheel::GetInput(0), nullptr);
  EXPECT_EQ(UsbWheel::GetInput(4), nullptr);
  EXPECT_EQ(UsbWheel::GetInput(-1), nullptr);
  // A slot out of range reads as type 0, the same as an absent wheel.
  EXPECT_EQ(UsbWheel::GetType(7), 0);
}

using UsbWheelDeathTest = UsbWheelTest;

TEST_F(UsbWheelDeathTest, AServerThatNeverComesIsFatal) {
  // This style runs the test again from its beginning in a child process, so anything ahead of
  // EXPECT_EXIT happens there too.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        sceSifInitRpc(0);
        UsbWheel::Init();
      },
      ::testing::ExitedWithCode(ee::kFatalExitCode), "Bad Bind to UsbWheel");
}

TEST_F(UsbWheelDeathTest, AFailedCallIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Start();
  // The failure is armed inside the statement, after Start, so the start-up calls succeed and the
  // call made by Update is the one that fails.
  EXPECT_EXIT(
      {
        sif::FailNextCalls(1);
        UsbWheel::Update();
      },
      ::testing::ExitedWithCode(ee::kFatalExitCode), "RPC Failed");
}

}  // namespace
}  // namespace inputtest
