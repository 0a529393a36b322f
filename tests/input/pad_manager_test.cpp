/*
 * Follows the pad manager from enumeration through per-frame updates to shutdown, against a fixed
 * host input. A test plugs in controllers, calls Start() to enumerate them, and publishes later
 * edits with Changed() before running frames, because a pad's set-up moves through phases over
 * several updates. Results are read by position in the active list, whose layout depends on the
 * multitaps. Tests that need a fresh start for each case call SetUp() and TearDown() inside their
 * loop.
 */
#include "core/debug_output.h"
#include "input_fixture.h"

namespace inputtest {
namespace {

using padhost::ControllerModel;

class PadManagerTest : public InputTest {};

TEST_F(PadManagerTest, EnumerationFindsEachModelAsItsType) {
  struct Case {
    ControllerModel model;
    s32 type;
  };
  const Case cases[] = {
      {ControllerModel::Digital, 2},
      {ControllerModel::DualShock, 4},
      {ControllerModel::DualShock2, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.model));
    SetUp();
    // Port 1 is used so that the empty pad at position 0 can be checked as well: it must give -1
    // and stay out of the found count.
    mpInput->slots[1][0].model = c.model;
    // Capturing has to begin before Start(), which prints the lines looked for below.
    ScopedDebugCapture capture;
    Start();
    const PS2PAD* pad = PadManager().ListEntry(1);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->GetType(), c.type);
    EXPECT_TRUE(pad->IsReady());
    EXPECT_EQ(GetPadType(1), c.type);
    EXPECT_EQ(GetPadType(0), -1);
    EXPECT_EQ(PadManager().mFoundCount, 1);
    const std::string text = capture.Text();
    EXPECT_NE(text.find("Pad is connected to port 1, slot 0 (padtype=" + std::to_string(c.type) + ")!\n"),
              std::string::npos);
    EXPECT_NE(text.find("PS2PADMANAGER::EnumerateControllers found 1 controllers\n"), std::string::npos);
    TearDown();
  }
}

TEST_F(PadManagerTest, EnumerationWaitsNinetyFields) {
  // Read before Start(), so that the difference covers the whole start-up.
  const u64 before = ee::ClockFieldCount();
  Start();
  // 90 for the enumeration; the wheel bind finds its server at once.
  EXPECT_EQ(ee::ClockFieldCount() - before, 90u);
}

TEST_F(PadManagerTest, AnalogNotWantedGivesTypeThree) {
  mpInput->slots[0][0].model = ControllerModel::DualShock;
  Changed();
  scePadInit(0);
  PS2PAD pad;
  ASSERT_EQ(pad.Open(0, 0, 0, 0), 1);
  // Readiness is gathered over all the updates, since the pad may be back in set-up when the loop
  // ends.
  bool ready = false;
  for (int i = 0; i < 30; ++i) {
    pad.Update();
    ready = ready || pad.IsReady();
  }
  // A pad left in digital mode reads extended ID 4 past phase 70 and is set up again each time;
  // the program always wants analog, so only the type matters here.
  EXPECT_EQ(pad.GetType(), 3);
  EXPECT_TRUE(ready);
  // The manager does not hold this pad, so the test closes it itself.
  pad.Close();
}

TEST_F(PadManagerTest, ActiveListFollowsTheMultitaps) {
  struct Case {
    bool tap0, tap1;
    int length;
    int port1Position;  // list position of port 1 slot 0
  };
  // A port adds four entries with a multitap and one without: 4 + 1 = 5 for one tap, 4 + 4 = 8 for
  // two. Port 1 starts after port 0's entries, at position 4 or 1.
  const Case cases[] = {{false, false, 2, 1}, {true, false, 5, 4}, {false, true, 5, 1}, {true, true, 8, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    SetUp();
    mpInput->multitap[0] = c.tap0;
    mpInput->multitap[1] = c.tap1;
    ScopedDebugCapture quiet;
    Start();
    EXPECT_EQ(PadManager().mActiveCount, c.length);
    // mPads has four places per port whatever is plugged in, so port 1 slot 0 is always index 4,
    // while its list position moves.
    EXPECT_EQ(PadManager().ListEntry(c.port1Position), &PadManager().mPads[4]);
    for (int i = 0; i < c.length; ++i) EXPECT_NE(PadManager().ListEntry(i), nullptr);
    for (int i = c.length; i < kPadSlotCount; ++i) EXPECT_EQ(PadManager().ListEntry(i), nullptr);
    if (c.tap0)
      for (int i = 0; i < 4; ++i) EXPECT_EQ(PadManager().ListEntry(i), &PadManager().mPads[i]);
    TearDown();
  }
}

TEST_F(PadManagerTest, WithoutMultitapsPlayerTwoHasNoPad) {
  mpInput->slots[0][0].model = ControllerModel::DualShock2;
  mpInput->slots[1][0].model = ControllerModel::DualShock2;
  mpInput->slots[0][1].model = ControllerModel::DualShock2;  // behind a multitap that is not there
  ScopedDebugCapture quiet;
  Start();
  EXPECT_EQ(GetPadType(0), 5);
  EXPECT_EQ(GetPadType(1), 5);
  // The list ends after slot 0 of each port, so position 2 has no pad even though a controller
  // sits in port 0 slot 1.
  EXPECT_EQ(GetPadType(2), -1);
  EXPECT_EQ(GetPadInput(2), nullptr);
}

TEST_F(PadManagerTest, MultitapChangeRebuildsTheListWithoutReopening) {
  mpInput->slots[0][0].model = ControllerModel::DualShock2;
  ScopedDebugCapture capture;
  Start();
  ASSERT_EQ(PadManager().mActiveCount, 2);
  mpInput->multitap[0] = true;
  mpInput->slots[0][2].model = ControllerModel::DualShock;
  Changed();
  Frame();
  EXPECT_NE(capture.Text().find("**** MULTITAP state change\n"), std::string::npos);
  EXPECT_EQ(PadManager().mActiveCount, 5);
  // Checked after a single frame: a reopened pad would have to go through its set-up again before
  // it had a type.
  EXPECT_EQ(GetPadType(0), 5);  // the first pad stayed set up
  // The newly listed pad gets no enumeration wait, so it needs these frames to complete its
  // set-up.
  Frames(40);
  EXPECT_EQ(GetPadType(2), 4);
}

TEST_F(PadManagerTest, PadInputCarriesKeysAndAnalogBytes) {
  auto& c = mpInput->slots[0][0];
  c.model = ControllerModel::DualShock2;
  c.keys = padhost::kKeySelect | padhost::kKeyStart | padhost::kKeyL2;
  c.sticks[2] = 10;
  c.pressure[padhost::kPressR2] = 99;
  ScopedDebugCapture quiet;
  Start();
  Frame();
  const u8* in = GetPadInput(0);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in[2], 0x09);  // SELECT and START in the first key byte
  EXPECT_EQ(in[3], 0x01);  // L2
  // Stick bytes start at 4 and pressures at 8, so sticks[2] is byte 6 and R2's pressure is byte
  // 19. A set key bit means pressed.
  EXPECT_EQ(in[6], 10);
  EXPECT_EQ(in[19], 99);
  // The first key byte forms the high half: 0x09 << 8 | 0x01.
  EXPECT_EQ(PadManager().ListEntry(0)->GetStateBlock().keys, 0x0901);
  EXPECT_EQ(PadManager().ListEntry(0)->GetStateBlock().modeByte, 0x79);
}

TEST_F(PadManagerTest, SwitchToDigitalIsSetUpAgain) {
  mpInput->slots[0][0].model = ControllerModel::DualShock2;
  ScopedDebugCapture quiet;
  Start();
  ASSERT_EQ(GetPadType(0), 5);
  mpInput->slots[0][0].userDigital = true;
  Changed();
  // The set-up phases pass within the loop, so they are looked for after each frame; the final
  // state alone would look as if nothing had happened.
  bool sawSetUp = false;
  for (int i = 0; i < 40; ++i) {
    Frame();
    const u8 phase = PadManager().ListEntry(0)->GetStateBlock().phase;
    if (phase == 40 || phase == 41) sawSetUp = true;
  }
  EXPECT_TRUE(sawSetUp);
  EXPECT_EQ(GetPadType(0), 5);
  EXPECT_EQ(PadManager().ListEntry(0)->GetStateBlock().modeByte, 0x79);
}

TEST_F(PadManagerTest, UnplugAndReplug) {
  mpInput->slots[0][0].model = ControllerModel::DualShock;
  ScopedDebugCapture quiet;
  Start();
  ASSERT_EQ(GetPadType(0), 4);
  mpInput->slots[0][0].model = ControllerModel::None;
  Changed();
  Frame();
  EXPECT_EQ(PadManager().ListEntry(0)->GetType(), 0);
  EXPECT_EQ(PadManager().ListEntry(0)->GetStateBlock().phase, 0);
  // An unplugged pad keeps its list entry with type 0, which GetPadType() reports as -1.
  EXPECT_EQ(GetPadType(0), -1);
  // Another model is plugged in, so that a type left over from the first one would show.
  mpInput->slots[0][0].model = ControllerModel::Digital;
  Changed();
  Frames(5);
  EXPECT_EQ(GetPadType(0), 2);
}

TEST_F(PadManagerTest, ActuatorsOnlyOnPadsWithMotors) {
  mpInput->slots[0][0].model = ControllerModel::Digital;
  mpInput->slots[1][0].model = ControllerModel::DualShock2;
  ScopedDebugCapture quiet;
  Start();
  EXPECT_EQ(PadManager().ListEntry(0)->SetActuator(1, 200), 0);
  EXPECT_EQ(PadManager().ListEntry(1)->SetActuator(1, 200), 1);
  // 150 differs from the 200 set above, so the checks prove that this later call reached the pad
  // on port 1.
  SetPadVibration(1, 1, 150);
  u8 motors[6];
  pad::LastActuators(1, 0, motors);
  EXPECT_EQ(motors[0], 1);
  EXPECT_EQ(motors[1], 150);
  EXPECT_EQ(PadManager().ListEntry(1)->GetStateBlock().actuators[1], 150);
}

TEST_F(PadManagerTest, ShutdownClosesEverything) {
  ScopedDebugCapture quiet;
  Start();
  EXPECT_TRUE(pad::IsPortOpen(0, 0));
  // Port 1 slot 3 is open with no multitap or controller there: opening does not depend on what is
  // plugged in.
  EXPECT_TRUE(pad::IsPortOpen(1, 3));
  // TearDown() calls Shutdown() again, so it must also work on a manager that is already closed.
  PadManager().Shutdown();
  for (int port = 0; port < 2; ++port)
    for (int slot = 0; slot < 4; ++slot) EXPECT_FALSE(pad::IsPortOpen(port, slot));
  EXPECT_EQ(PadManager().mMultitapOpened[0], 0);
}

}  // namespace
}  // namespace inputtest
