/*
 * Drives the pad library through its sce calls against a made-up controller state and checks what
 * a game would read. A test changes the state behind mpInput, calls Changed to start a new tick so
 * the library samples it, then opens a port and queries it. Mode changes run as commands that take
 * a while, so WaitIdle has to come between a request and a check of its effect. Both the host
 * input and the library are reset around each test, because their state is global.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/pad/host_input.h"
#include "platform/pad/pad.h"

namespace {

using padhost::ControllerModel;

class PadLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    padhost::ResetHostInputForTest();
    pad::ResetForTest();
    auto backend = std::make_unique<padhost::FixedBackend>();
    // The pointer is taken before the backend is moved away. Moving a unique_ptr does not move the
    // object, so it stays good until the host input is reset.
    mpInput = &backend->mState;
    padhost::SetInputBackend(std::move(backend));
    scePadInit(0);
  }
  void TearDown() override {
    padhost::ResetHostInputForTest();
    pad::ResetForTest();
  }
  // The fixed backend is sampled once per tick; a new tick makes changes visible.
  void Changed() { padhost::HostInputNoteTick(); }
  // Polling the state is the one thing done while waiting. The bound of ten makes a command that
  // never ends fail the checks after it instead of hanging the test.
  void WaitIdle(int port, int slot) {
    for (int i = 0; i < 10 && scePadGetState(port, slot) == scePadStateExecCmd; ++i) {
    }
  }

  padhost::HostInputState* mpInput = nullptr;
  // The work area handed to scePadPortOpen, aligned to 64 bytes.
  alignas(64) u8 mWork[256] = {};
};

TEST_F(PadLibrary, IdsAndModesPerModel) {
  struct Case {
    ControllerModel model;
    // An exId of 0 marks a controller without extended modes: it refuses a change of main mode,
    // and its case ends there.
    s32 id, exId, actuators, pressMode;
  };
  const Case cases[] = {
      {ControllerModel::Digital, 4, 0, 0, 0},
      {ControllerModel::DualShock, 4, 4, 2, 0},
      {ControllerModel::DualShock2, 4, 4, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.model));
    // Closes the port and forgets the modes of the last model. The host input is not reset here,
    // since that would drop the backend mpInput points into.
    pad::ResetForTest();
    mpInput->slots[0][0] = padhost::ControllerState{};
    mpInput->slots[0][0].model = c.model;
    Changed();
    ASSERT_EQ(scePadPortOpen(0, 0, mWork), 1);
    EXPECT_EQ(scePadGetState(0, 0), scePadStateStable);
    EXPECT_EQ(scePadInfoMode(0, 0, InfoModeCurID, 0), c.id);
    EXPECT_EQ(scePadInfoMode(0, 0, InfoModeCurExID, 0), c.exId);
    EXPECT_EQ(scePadInfoAct(0, 0, -1, 0), c.actuators);
    EXPECT_EQ(scePadInfoPressMode(0, 0), c.pressMode);
    const bool extended = c.exId != 0;
    EXPECT_EQ(scePadSetMainMode(0, 0, 1, 3), extended ? 1 : 0);
    if (!extended) continue;
    // A command runs for a while, then the pad is in analog mode.
    EXPECT_EQ(scePadGetReqState(0, 0), scePadReqStateBusy);
    EXPECT_EQ(scePadGetState(0, 0), scePadStateExecCmd);
    WaitIdle(0, 0);
    EXPECT_EQ(scePadGetReqState(0, 0), scePadReqStateComplete);
    EXPECT_EQ(scePadInfoMode(0, 0, InfoModeCurID, 0), 7);
    EXPECT_EQ(scePadInfoMode(0, 0, InfoModeCurExID, 0), 7);
    EXPECT_EQ(scePadEnterPressMode(0, 0), c.pressMode);
  }
}

TEST_F(PadLibrary, ReadGivesProtocolBytes) {
  // A reference to the backend's own state, so later changes through it count once a new tick
  // starts.
  auto& c = mpInput->slots[1][0];
  c.model = ControllerModel::DualShock2;
  c.keys = padhost::kKeySelect | padhost::kKeyCross;
  c.sticks[0] = 1;
  c.sticks[1] = 2;
  c.sticks[2] = 3;
  c.sticks[3] = 4;
  c.pressure[padhost::kPressCross] = 200;
  Changed();
  ASSERT_EQ(scePadPortOpen(1, 0, mWork), 1);
  u8 data[kPadDataSize] = {};
  // Digital at first: four bytes, the keys active low.
  EXPECT_EQ(scePadRead(1, 0, data), 4);
  EXPECT_EQ(data[0], 0);
  // The low half of this byte counts the data in pairs of bytes after the two header bytes: 0x41
  // gives 2 + 2 = 4 bytes, 0x73 below gives 2 + 6 = 8 and 0x79 gives 2 + 18 = 20.
  EXPECT_EQ(data[1], 0x41);
  // A held key clears its bit: SELECT is bit 0 of this byte, giving 0xFE, and cross is bit 6 of
  // the next, giving 0xBF.
  EXPECT_EQ(data[2], static_cast<u8>(~0x01));
  EXPECT_EQ(data[3], static_cast<u8>(~0x40));
  ASSERT_EQ(scePadSetMainMode(1, 0, 1, 3), 1);
  WaitIdle(1, 0);
  EXPECT_EQ(scePadRead(1, 0, data), 8);
  EXPECT_EQ(data[1], 0x73);
  EXPECT_EQ(data[4], 1);
  EXPECT_EQ(data[7], 4);
  ASSERT_EQ(scePadEnterPressMode(1, 0), 1);
  WaitIdle(1, 0);
  EXPECT_EQ(scePadRead(1, 0, data), 20);
  EXPECT_EQ(data[1], 0x79);
  // The pressure bytes begin at 8, after two header bytes, two key bytes and four stick bytes.
  EXPECT_EQ(data[8 + padhost::kPressCross], 200);
  // The user's ANALOG key drops the pad back to digital.
  c.userDigital = true;
  Changed();
  EXPECT_EQ(scePadRead(1, 0, data), 4);
  EXPECT_EQ(data[1] & 0x0F, 1);
}

TEST_F(PadLibrary, MultitapSlotsNeedTheMultitap) {
  mpInput->slots[0][2].model = ControllerModel::DualShock;
  Changed();
  ASSERT_EQ(sceMtapPortOpen(0), 1);
  // Opening the slot succeeds with no multitap attached; the slot just reads as disconnected until
  // one appears.
  ASSERT_EQ(scePadPortOpen(0, 2, mWork), 1);
  EXPECT_EQ(sceMtapGetConnection(0), 0);
  EXPECT_EQ(scePadGetState(0, 2), scePadStateDiscon);
  mpInput->multitap[0] = true;
  Changed();
  EXPECT_EQ(sceMtapGetConnection(0), 1);
  EXPECT_EQ(sceMtapGetConnection(1), 0);
  EXPECT_EQ(scePadGetState(0, 2), scePadStateStable);
  sceMtapPortClose(0);
  // The multitap is still plugged in on the host side, but a closed port reports no connection.
  EXPECT_EQ(sceMtapGetConnection(0), 0);
}

TEST_F(PadLibrary, UnplugResetsTheModes) {
  mpInput->slots[0][0].model = ControllerModel::DualShock;
  Changed();
  ASSERT_EQ(scePadPortOpen(0, 0, mWork), 1);
  ASSERT_EQ(scePadSetMainMode(0, 0, 1, 3), 1);
  WaitIdle(0, 0);
  EXPECT_EQ(scePadInfoMode(0, 0, InfoModeCurID, 0), 7);
  mpInput->slots[0][0].model = ControllerModel::None;
  Changed();
  EXPECT_EQ(scePadGetState(0, 0), scePadStateDiscon);
  EXPECT_EQ(scePadInfoMode(0, 0, InfoModeCurID, 0), 0);
  mpInput->slots[0][0].model = ControllerModel::DualShock;
  Changed();
  // The port stayed open across the unplugging, but the pad comes back in digital mode, 4, and not
  // in the 7 it had before.
  EXPECT_EQ(scePadInfoMode(0, 0, InfoModeCurID, 0), 4);
}

TEST_F(PadLibrary, BadPortsAndClosedSlots) {
  EXPECT_EQ(scePadPortOpen(2, 0, mWork), 0);
  EXPECT_EQ(scePadPortOpen(0, 4, mWork), 0);
  EXPECT_EQ(scePadPortOpen(0, 0, nullptr), 0);
  EXPECT_EQ(scePadGetState(-1, 0), scePadStateDiscon);
  mpInput->slots[0][0].model = ControllerModel::Digital;
  Changed();
  u8 data[kPadDataSize];
  EXPECT_EQ(scePadRead(0, 0, data), 0);  // not open
  u8 motors[6] = {1, 200, 0, 0, 0, 0};
  EXPECT_EQ(scePadSetActDirect(0, 0, motors), 1);
  u8 last[6];
  // Reads back the motor bytes last set for this slot, so the 200 sent above must appear at the
  // same index.
  pad::LastActuators(0, 0, last);
  EXPECT_EQ(last[1], 200);
}

}  // namespace
