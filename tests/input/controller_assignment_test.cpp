/*
 * Sets up host-side pads and wheels, then checks what kind, input bytes and connected mask the
 * controller assignment gives each player. A test fills the slots and wheels of mpInput first,
 * since the start and the one wheel update after it work from that state, and only then asks
 * GetControllerAssignment for results. Flips, swaps and refresh requests change that one
 * assignment, so the order of the checks within a test matters.
 */
#include "core/debug_output.h"
#include "input_fixture.h"

namespace inputtest {
namespace {

using padhost::ControllerModel;

class AssignmentTest : public InputTest {
 protected:
  void StartQuiet() {
    ScopedDebugCapture quiet;
    Start();
    UsbWheel::Update();
  }
};

TEST_F(AssignmentTest, WheelKindsFromDeviceTypes) {
  struct Case {
    u16 deviceType;
    s32 kind;
  };
  // The kind is no plain offset from the device type: types 4 and 3 cross over, giving 9 and 10.
  const Case cases[] = {{0, -1}, {1, 7}, {2, 8}, {4, 9}, {3, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deviceType);
    // The wheel type must be in place before the start, so each case gets its own SetUp and
    // TearDown, on top of the calls GoogleTest makes itself.
    SetUp();
    mpInput->wheels[0].type = c.deviceType;
    StartQuiet();
    ControllerAssignment& a = *GetControllerAssignment();
    EXPECT_EQ(a.GetControllerType(0, kSourceWheel), c.kind);
    // No pad: the combined kind is 5 when there is a wheel.
    EXPECT_EQ(a.GetControllerType(0, kSourceCombined), c.kind == -1 ? -1 : 5);
    a.FlipEntry(0);
    EXPECT_EQ(a.GetControllerType(0, kSourceWheel), c.kind == -1 ? -1 : kControllerWheelOff);
    EXPECT_EQ(a.GetInput(0, kSourceWheel), nullptr);
    a.FlipEntryBack(0);
    EXPECT_EQ(a.GetControllerType(0, kSourceWheel), c.kind);
    TearDown();
  }
}

TEST_F(AssignmentTest, SupportedKinds) {
  for (s32 kind = -2; kind <= 12; ++kind) {
    const bool supported = kind == -1 || kind == 4 || kind == 5 || (kind >= 7 && kind <= 10);
    EXPECT_EQ(ControllerAssignment::IsSupportedControllerType(kind), supported) << kind;
  }
}

TEST_F(AssignmentTest, CombinedInputOrsTheWheelKeysIntoThePad) {
  mpInput->slots[0][0].model = ControllerModel::DualShock2;
  mpInput->slots[0][0].keys = padhost::kKeyCross;
  mpInput->wheels[0] = padhost::WheelState{2, 0x08, 0x01, 32767, 0, 0, 0};
  StartQuiet();
  ControllerAssignment& a = *GetControllerAssignment();
  const u8* pad = a.GetInput(0, kSourcePad);
  ASSERT_NE(pad, nullptr);
  EXPECT_EQ(pad[3], 0x40);
  const u8* both = a.GetInput(0, kSourceCombined);
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(both[2], 0x08);  // START from the wheel
  // The pad's 0x40 and the wheel's 0x01 are ORed together.
  EXPECT_EQ(both[3], 0x41);
  EXPECT_EQ(a.GetControllerType(0, kSourceCombined), 5);  // the pad's own type
  // Player 2 has no pad in the list without a multitap: its combined input is its wheel's.
  EXPECT_EQ(a.GetInput(2, kSourceCombined), nullptr);
  a.Swap(0, 2);
  EXPECT_EQ(a.mWheelEntry[2], 0);
  EXPECT_EQ(a.mWheelEntry[0], 2);
  const u8* wheelOnly = a.GetInput(2, kSourceCombined);
  ASSERT_NE(wheelOnly, nullptr);
  EXPECT_EQ(wheelOnly, a.GetInput(2, kSourceWheel));
}

TEST_F(AssignmentTest, MaskAndRefreshRequests) {
  mpInput->slots[0][0].model = ControllerModel::DualShock;
  mpInput->slots[1][0].model = ControllerModel::Digital;
  mpInput->wheels[2].type = 1;
  mpInput->wheels[3].type = 2;
  StartQuiet();
  ControllerAssignment& a = *GetControllerAssignment();
  a.FlipEntry(3);
  a.RefreshMask();
  // Pads use the low four bits and wheels the high four: pads 0 and 1 give 0x03 and wheel 2 gives
  // 0x40. Wheel 3 would add 0x80, but it was flipped off.
  EXPECT_EQ(a.ConnectedMask(), 0x01 | 0x02 | 0x40);
  // In the frontend a pending request is dropped; elsewhere it marks the mask unknown.
  *TheSettings().gameState = 1;
  a.RequestRefresh();
  a.Update();
  EXPECT_EQ(a.ConnectedMask(), 0x43);
  // A second update shows that the request was dropped, not put off.
  a.Update();
  EXPECT_EQ(a.ConnectedMask(), 0x43);
  *TheSettings().gameState = 0;
  a.RequestRefresh();
  a.Update();
  EXPECT_EQ(a.ConnectedMask(), kConnectedMaskUnknown);
}

TEST_F(AssignmentTest, VibrationGoesToThePlayersPad) {
  mpInput->slots[1][0].model = ControllerModel::DualShock2;
  StartQuiet();
  GetControllerAssignment()->SetVibration(1, 1, 77);
  u8 motors[6];
  pad::LastActuators(1, 0, motors);
  EXPECT_EQ(motors[0], 1);
  EXPECT_EQ(motors[1], 77);
  GetControllerAssignment()->SetVibration(7, 1, 1);  // no such player: nothing
}

}  // namespace
}  // namespace inputtest
