/*
 * Checks how pad and wheel bytes become player records, in two layers. The LocalInputMapping tests
 * call the mapper's static functions on hand-built bytes and slots. The LocalInputTest cases run
 * the whole path: they edit the host state, publish it with Changed(), and let Tick() poll the
 * devices and map them while InputCapture collects the resulting messages. Messages pile up until
 * Clear(), and Of() returns a player's newest record, so a test that counts messages or expects
 * none must clear first.
 */
#include <cmath>
#include <cstring>

#include "core/debug_output.h"
#include "input_fixture.h"

namespace inputtest {
namespace {

using padhost::ControllerModel;

// The expected values fit (100 - b) / 100 below 100 and (b - 156) / 100 above 156, with zero
// between: 99 gives 0.01 and 255 gives 0.99. The high side therefore stops short of 1.0, which is
// why a stick pushed fully right is expected as 0.99 in the record tests.
TEST(LocalInputMapping, StickDeadZone) {
  struct Case {
    u8 b;
    f32 low, high;
  };
  const Case cases[] = {{100, 0.0f, 0.0f}, {99, 0.01f, 0.0f}, {0, 1.0f, 0.0f},   {101, 0.0f, 0.0f},
                        {128, 0.0f, 0.0f}, {155, 0.0f, 0.0f}, {156, 0.0f, 0.0f}, {255, 0.0f, 0.99f}};
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(LocalInputMapper::StickLow(c.b), c.low) << int(c.b);
    EXPECT_FLOAT_EQ(LocalInputMapper::StickHigh(c.b), c.high) << int(c.b);
  }
}

// The threshold is exclusive: exactly 0.05 does not count as held.
TEST(LocalInputMapping, HeldAboveFiveHundredths) {
  LocalInputSlot slot{};
  slot.mRaw[3] = 0.05f;
  slot.mRaw[4] = 0.051f;
  LocalInputMapper::UpdateHeld(slot);
  EXPECT_EQ(slot.mHeld[3], 0);
  EXPECT_EQ(slot.mHeld[4], 1);
  EXPECT_EQ(slot.mPressed[4], 1);
  // With the raw value unchanged, the second call finds the control already held, so the press
  // ends and mPrevHeld takes over the earlier state.
  LocalInputMapper::UpdateHeld(slot);
  EXPECT_EQ(slot.mPressed[4], 0);
  EXPECT_EQ(slot.mPrevHeld[4], 1);
}

TEST(LocalInputMapping, PadRawValuesByKind) {
  u8 in[24] = {};
  in[2] = 0x09;  // SELECT, START
  in[3] = 0xC1;  // SQUARE, CROSS, L2
  in[4] = 255;   // right X
  in[7] = 0;     // left Y: up
  // A byte left at 0 would read as full deflection, so the two axes not under test are put inside
  // the dead zone.
  in[6] = 128;
  in[5] = 128;
  // LEFT gets a pressure but no key bit, to tell the kinds apart: raw 12 is 0 for kind 4, which
  // goes by the key, and 2 * 64 / 255, about 0.50, for kind 5, which goes by the pressure.
  in[8 + 1] = 64;   // LEFT pressure
  in[8 + 6] = 16;   // CROSS pressure
  in[8 + 7] = 200;  // SQUARE pressure
  in[8 + 10] = 31;  // L2 pressure
  struct Case {
    int raw;
    f32 analog, pressure;
  };
  const Case cases[] = {
      {0, 1.0f, 1.0f},
      {1, 1.0f, 1.0f},
      {2, 0.0f, 0.0f},
      {6, 1.0f, 1.0f},
      {9, 0.99f, 0.99f},
      {12, 0.0f, 2.0f * 64 / 255.0f},
      {16, 1.0f, 1.0f},
      {19, 1.0f, 8.0f * 16 / 255.0f},
      {21, 1.0f, 8.0f * 31 / 255.0f},
      {17, 0.0f, 0.0f},
      {24, 0.0f, 0.0f},
      {31, 0.0f, 0.0f},
  };
  LocalInputSlot analog{}, pressure{};
  LocalInputMapper::FillPadRaw(analog, in, 4);
  LocalInputMapper::FillPadRaw(pressure, in, 5);
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(analog.mRaw[c.raw], c.analog) << c.raw;
    EXPECT_FLOAT_EQ(pressure.mRaw[c.raw], c.pressure) << c.raw;
  }
}

TEST(LocalInputMapping, WheelRawValues) {
  u8 in[8] = {};
  in[2] = 0x09;  // SELECT, START
  in[3] = 0x40;  // CROSS
  in[4] = 255;
  in[5] = 0;
  // 65534 lies 32767 above the centre of 32767, so steering right (raw 30) is 32767 / 32767 = 1
  // and steering left (raw 31) stays 0.
  const u16 steer = 65534;
  std::memcpy(in + 6, &steer, 2);
  LocalInputSlot s{};
  LocalInputMapper::FillWheelRaw(s, in);
  EXPECT_FLOAT_EQ(s.mRaw[0], 1.0f);
  EXPECT_FLOAT_EQ(s.mRaw[1], 1.0f);
  EXPECT_FLOAT_EQ(s.mRaw[10], 1.0f);  // 1.1 - 0.05 clamped
  EXPECT_FLOAT_EQ(s.mRaw[11], 0.0f);
  EXPECT_FLOAT_EQ(s.mRaw[19], 1.0f);
  EXPECT_FLOAT_EQ(s.mRaw[30], 32767.0f / 32767.0f);
  EXPECT_FLOAT_EQ(s.mRaw[31], 0.0f);
  // The fixed layout puts the same inputs at other raw numbers. The steering bytes are kept from
  // above and now fill raw 0; pedal 1 is plainly 51 / 255 = 0.2; the six key bits set below land
  // on raws 4 to 8 and 10.
  LocalInputSlot f{};
  in[2] = 0xD1;  // A bits 0, 4, 6, 7
  in[3] = 0x50;  // B bits 4, 6
  in[4] = 51;
  LocalInputMapper::FillFixedWheelRaw(f, in);
  EXPECT_FLOAT_EQ(f.mRaw[0], 1.0f);
  EXPECT_FLOAT_EQ(f.mRaw[2], 0.2f);
  for (int i : {4, 5, 6, 7, 8, 10}) EXPECT_FLOAT_EQ(f.mRaw[i], 1.0f) << i;
  EXPECT_FLOAT_EQ(f.mRaw[9], 0.0f);
}

class LocalInputTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    mMapper = std::make_unique<LocalInputMapper>();
  }
  void TearDown() override {
    // The mapper is cleaned before the base class shuts the pads down, and just when Begin() has
    // initialised it.
    if (mStarted) mMapper->Clean();
    InputTest::TearDown();
  }
  // Controllers must be plugged in before this call, because Start() enumerates them. It also
  // publishes the host state, so Changed() is needed just for edits made afterwards.
  void Begin() {
    ScopedDebugCapture quiet;
    Start();
    mMapper->Init();
    mStarted = true;
  }
  // One frame: the poll's input part, then one input tick.
  void Tick() {
    Frame();
    mMapper->MapPadsToControls();
  }
  // Looks into the backend installed by the latest SetUp(), so fetch the reference again after a
  // repeated set-up.
  padhost::ControllerState& Pad(int port = 0) { return mpInput->slots[port][0]; }

  std::unique_ptr<LocalInputMapper> mMapper;
  // SetUp() leaves this as it is, so a test that repeats the set-up must call Begin() again before
  // the next TearDown().
  bool mStarted = false;
  InputCapture mCapture;
};

TEST_F(LocalInputTest, PressedOnTheFirstTickOnly) {
  Pad().model = ControllerModel::DualShock2;
  Begin();
  Pad().keys = padhost::kKeyCross;
  Pad().pressure[padhost::kPressCross] = 255;  // a pressure pad's CROSS is its pressure
  Changed();
  const s32 expectPress[] = {1, 0, 0};
  for (s32 press : expectPress) {
    // Without this, a tick that sent no record would go unnoticed, as Of() would find the previous
    // tick's.
    mCapture.Clear();
    Tick();
    const LocalInputRecord* r = mCapture.Of(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->mMenuPress28, press);
    EXPECT_EQ(r->mMenuHold28, 1);
  }
}

TEST_F(LocalInputTest, ConfigurationsChooseTheButtons) {
  // mValue4 and mValue5 (controls 4 and 5) by configuration: SQUARE is raw 16, CROSS raw 19,
  // CIRCLE raw 17.
  struct Case {
    u8 config;
    u16 key;
    bool value4, value5;
  };
  // Configuration 1 swaps what configuration 0 does with CROSS and SQUARE. Both controls are
  // checked for each key, so a key that reached the wrong one would show.
  const Case cases[] = {
      {0, padhost::kKeyCross, true, false},  {0, padhost::kKeySquare, false, true},
      {1, padhost::kKeySquare, true, false}, {1, padhost::kKeyCross, false, true},
      {2, padhost::kKeyCircle, false, true}, {4, padhost::kKeySquare, true, false},
      {9, padhost::kKeyCross, true, false},  // out of range: configuration 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.config));
    // The framework has already run SetUp() once, so the loop closes that set-up before opening
    // its own; the last one is closed by the framework.
    TearDown();
    SetUp();
    Pad().model = ControllerModel::DualShock;
    TheSettings().controlConfigs[0] = c.config;
    Begin();
    Pad().keys = c.key;
    Changed();
    mCapture.Clear();
    Tick();
    const LocalInputRecord* r = mCapture.Of(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->mValue4 > 0.5f, c.value4);
    EXPECT_EQ(r->mValue5 > 0.5f, c.value5);
  }
}

TEST_F(LocalInputTest, RecordFieldsFromAPad) {
  Pad().model = ControllerModel::DualShock2;
  Begin();
  Pad().keys = padhost::kKeyStart | padhost::kKeyUp | padhost::kKeyTriangle;
  Pad().sticks[2] = 255;  // left X right
  Pad().sticks[0] = 0;    // right X left
  // UP is given a pressure because this model's direction values come from pressure, as LEFT's
  // does in PadRawValuesByKind. TRIANGLE gets its key bit alone and still has to read as held.
  Pad().pressure[padhost::kPressUp] = 255;
  Changed();
  Tick();
  const LocalInputRecord* r = mCapture.Of(0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->mPlayer, 0);
  // Axes 1 and 3 are positive to the right: byte 255 gives (255 - 156) / 100 = 0.99, and byte 0
  // gives -(100 - 0) / 100 = -1.
  EXPECT_FLOAT_EQ(r->mAxis1, 0.99f);
  EXPECT_FLOAT_EQ(r->mAxis2, 0.0f);
  EXPECT_FLOAT_EQ(r->mAxis3, -1.0f);
  EXPECT_EQ(r->mPress15, 1);      // START
  EXPECT_EQ(r->mMenuPress30, 1);  // START
  EXPECT_EQ(r->mMenuPress24, 1);  // UP
  EXPECT_EQ(r->mMenuHold24, 1);
  EXPECT_EQ(r->mMenuPress29, 1);  // TRIANGLE
  EXPECT_EQ(r->mMenuPress31, 0);
  for (s32 w : r->mReserved) EXPECT_EQ(w, 0);
  EXPECT_FLOAT_EQ(r->mRaw[14], 1.0f);
  EXPECT_EQ(r->mHeld[18], 1);
}

TEST_F(LocalInputTest, PauseZeroesDrivingValuesButNotMenus) {
  Pad().model = ControllerModel::DualShock2;
  Begin();
  gpMessageChains->ExecuteChain(GAME_PAUSED, nullptr);
  Pad().keys = padhost::kKeyCross;
  Pad().pressure[padhost::kPressCross] = 255;
  Changed();
  Tick();
  const LocalInputRecord* r = mCapture.Of(0);
  ASSERT_NE(r, nullptr);
  EXPECT_FLOAT_EQ(r->mValue4, 0.0f);
  EXPECT_EQ(r->mMenuPress28, 1);
  EXPECT_FLOAT_EQ(r->mRaw[19], 1.0f);
  // Unpaused: the pause lasts until the first tick after GAME_UNPAUSED.
  gpMessageChains->ExecuteChain(GAME_UNPAUSED, nullptr);
  mCapture.Clear();
  Tick();
  EXPECT_FLOAT_EQ(mCapture.Of(0)->mValue4, 0.0f);
  mCapture.Clear();
  // CROSS has been down throughout, so its driving value returns without a new press.
  Tick();
  EXPECT_FLOAT_EQ(mCapture.Of(0)->mValue4, 1.0f);
}

TEST_F(LocalInputTest, UnpluggedExpectedPadReportsNoControllerEveryTick) {
  Pad().model = ControllerModel::DualShock2;
  Pad(1).model = ControllerModel::DualShock2;
  Begin();
  Tick();
  // This tick makes both pads expected. Without it, the unplugged player would count as one who
  // never had a controller and would not be reported.
  ASSERT_EQ(GetControllerAssignment()->ConnectedMask(), 0x03);
  Pad(1).model = ControllerModel::None;
  Changed();
  for (int tick = 0; tick < 3; ++tick) {
    mCapture.Clear();
    Tick();
    EXPECT_EQ(mCapture.NoController(), std::vector<s32>{1});
    EXPECT_EQ(mCapture.Of(1), nullptr);
    EXPECT_NE(mCapture.Of(0), nullptr);
  }
}

// These states expect a pad and a wheel from all four players, whatever was connected before. A
// player is listed once per missing device: one entry for player 0 and two for each of the others,
// seven in all.
TEST_F(LocalInputTest, DemoLikeStatesReportAMissingWheelButKeepThePad) {
  Pad().model = ControllerModel::DualShock2;
  *TheSettings().gameState = 2;
  Begin();
  mCapture.Clear();
  Tick();
  // Player 0 misses only its wheel; players 1-3 miss their pad and their wheel.
  EXPECT_EQ(mCapture.NoController(), (std::vector<s32>{0, 1, 1, 2, 2, 3, 3}));
  ASSERT_EQ(mCapture.Records().size(), 1u);
  EXPECT_EQ(mCapture.Records()[0].mPlayer, 0);
  // Game type 6 is demo-like too.
  *TheSettings().gameState = 0;
  *TheSettings().gameType = 6;
  // The settings words are read without a Changed() call, which concerns the host input.
  mCapture.Clear();
  Tick();
  EXPECT_EQ(mCapture.Records().size(), 1u);
}

TEST_F(LocalInputTest, UnsupportedControllers) {
  Pad().model = ControllerModel::Digital;                             // type 2
  // WheelState is filled by position: device type, key bytes A and B, steering, pedals 1 and 2,
  // and a last value that is 8 for the failed device here and 0 for working ones.
  mpInput->wheels[1] = padhost::WheelState{2, 0, 0, 32767, 0, 0, 8};  // failed device
  Begin();
  mCapture.Clear();
  Tick();
  EXPECT_EQ(mCapture.Unsupported(), (std::vector<s32>{0, 1}));
  EXPECT_EQ(mCapture.Of(0), nullptr);
  EXPECT_EQ(mCapture.Of(1), nullptr);
}

TEST_F(LocalInputTest, WheelOfKindEightWithoutAPad) {
  mpInput->wheels[2] = padhost::WheelState{2, 0x00, 0x40, 0, 255, 0, 0};  // CROSS, full left, pedal 1
  Begin();
  mCapture.Clear();
  Tick();
  const LocalInputRecord* r = mCapture.Of(2);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->mPlayer, 2);
  EXPECT_FLOAT_EQ(r->mRaw[31], 1.0f);  // steering left
  EXPECT_FLOAT_EQ(r->mValue7, 1.0f);   // control 7 is raw 10, pedal 1
  EXPECT_FLOAT_EQ(r->mValue4, 1.0f);   // CROSS in configuration 0
  // Players not expected to have anything are not reported missing: they get empty records.
  EXPECT_EQ(mCapture.Records().size(), 4u);
  EXPECT_TRUE(mCapture.NoController().empty());
  EXPECT_FLOAT_EQ(mCapture.Of(0)->mValue4, 0.0f);
}

TEST_F(LocalInputTest, AMissingPadWithAPresentWheelStillGetsARecord) {
  // Both expected: the missing pad is reported, but the wheel clears the player's skip.
  Pad().model = ControllerModel::DualShock2;
  mpInput->wheels[0] = padhost::WheelState{2, 0x00, 0x00, 32767, 0, 0, 0};
  Begin();
  Tick();
  // 0x01 is player 0's pad and 0x10 its wheel; both must be expected before the pad is pulled.
  ASSERT_EQ(GetControllerAssignment()->ConnectedMask(), 0x11);
  Pad().model = ControllerModel::None;
  Changed();
  mCapture.Clear();
  Tick();
  EXPECT_EQ(mCapture.NoController(), std::vector<s32>{0});
  ASSERT_NE(mCapture.Of(0), nullptr);
  // The wheel unplugged too: now the player gets nothing.
  mpInput->wheels[0] = padhost::WheelState{};
  Changed();
  mCapture.Clear();
  Tick();
  // One report for the pad and one for the wheel.
  EXPECT_EQ(mCapture.NoController(), (std::vector<s32>{0, 0}));
  EXPECT_EQ(mCapture.Of(0), nullptr);
}

TEST_F(LocalInputTest, PauseZeroesAConfigurableWheelsDrivingValues) {
  // Kind 8, full pedal 1 (control 7) and CROSS (control 4 and the menu's control 28).
  mpInput->wheels[0] = padhost::WheelState{2, 0x00, 0x40, 65534, 255, 0, 0};
  Begin();
  gpMessageChains->ExecuteChain(GAME_PAUSED, nullptr);
  mCapture.Clear();
  Tick();
  const LocalInputRecord* r = mCapture.Of(0);
  ASSERT_NE(r, nullptr);
  EXPECT_FLOAT_EQ(r->mAxis1, 0.0f);
  EXPECT_FLOAT_EQ(r->mValue4, 0.0f);
  EXPECT_FLOAT_EQ(r->mValue7, 0.0f);
  EXPECT_EQ(r->mMenuPress28, 1);
  EXPECT_EQ(r->mMenuHold28, 1);
  EXPECT_FLOAT_EQ(r->mRaw[10], 1.0f);
  EXPECT_FLOAT_EQ(r->mRaw[30], 1.0f);  // steering right
  EXPECT_EQ(r->mHeld[19], 1);
  gpMessageChains->ExecuteChain(GAME_UNPAUSED, nullptr);
  // The first tick after GAME_UNPAUSED still counts as paused, so its record is thrown away before
  // the one that matters.
  Tick();
  mCapture.Clear();
  Tick();
  EXPECT_FLOAT_EQ(mCapture.Of(0)->mValue7, 1.0f);
  EXPECT_FLOAT_EQ(mCapture.Of(0)->mValue4, 1.0f);
}

TEST_F(LocalInputTest, FixedWheelLayout) {
  // Device type 1 is kind 7: steering right, pedals, buttons in fixed places.
  mpInput->wheels[0] = padhost::WheelState{1, 0x00, 0x00, 65534, 255, 51, 0};
  Begin();
  mCapture.Clear();
  Tick();
  const LocalInputRecord* r = mCapture.Of(0);
  ASSERT_NE(r, nullptr);
  EXPECT_FLOAT_EQ(r->mAxis1, 0.0f);
  // Steering right fills raw 0, so left minus right is 0 - 1.
  EXPECT_FLOAT_EQ(r->mAxis2, -1.0f);  // left minus right
  EXPECT_FLOAT_EQ(r->mValue7, 1.0f);
  EXPECT_FLOAT_EQ(r->mValue8, 0.2f);
  // Key A bit 7 is raw 8: mValue10 unless AutoGears, and mPress14.
  mpInput->wheels[0].keyA = 0x80;
  Changed();
  mCapture.Clear();
  Tick();
  EXPECT_FLOAT_EQ(mCapture.Of(0)->mValue10, 1.0f);
  EXPECT_EQ(mCapture.Of(0)->mPress14, 1);
  EXPECT_EQ(mCapture.Of(0)->mMenuPress26, 1);
  *TheSettings().autoGears = 1;
  // The key is still down; AutoGears alone takes mValue10 to 0.
  mCapture.Clear();
  Tick();
  EXPECT_FLOAT_EQ(mCapture.Of(0)->mValue10, 0.0f);
}

// The latch is set by a paused tick with the key down and outlives the pause, so a key held across
// it does not act on return. Letting go clears the latch, and the next press counts again.
TEST_F(LocalInputTest, FixedWheelLatchHoldsRawSevenAfterAPause) {
  mpInput->wheels[0] = padhost::WheelState{4, 0x00, 0x40, 32767, 0, 0, 0};  // B bit 6: raw 7 (kind 9)
  Begin();
  mCapture.Clear();
  Tick();
  EXPECT_EQ(mCapture.Of(0)->mHold22, 1);
  gpMessageChains->ExecuteChain(GAME_PAUSED, nullptr);
  Tick();
  EXPECT_EQ(mCapture.Of(0)->mLatch, 1);
  gpMessageChains->ExecuteChain(GAME_UNPAUSED, nullptr);
  Tick();
  Tick();
  // Unpaused, still held: the latch keeps mHold22 at 0 until the key is let go.
  EXPECT_EQ(mCapture.Of(0)->mLatch, 1);
  EXPECT_EQ(mCapture.Of(0)->mHold22, 0);
  mpInput->wheels[0].keyB = 0;
  Changed();
  Tick();
  EXPECT_EQ(mCapture.Of(0)->mLatch, 0);
  mpInput->wheels[0].keyB = 0x40;
  Changed();
  Tick();
  EXPECT_EQ(mCapture.Of(0)->mHold22, 1);
}

TEST_F(LocalInputTest, ModuleChainsAndUnchainsItsHandlers) {
  LOCALINPUTMAIN_CLASS module;
  module.Init();
  // The chain's head is compared directly: it is this module's handler after Init() and null after
  // Clean(), so nothing else may be chained to STATUS_REINIT here.
  EXPECT_EQ(gpMessageChains->mpChains[STATUS_REINIT], &module.MainLocalInputReInitHandler);
  gpMessageChains->ExecuteChain(STATUS_REINIT, nullptr);  // Reinit does nothing
  module.Clean();
  EXPECT_EQ(gpMessageChains->mpChains[STATUS_REINIT], nullptr);
  EXPECT_EQ(gpLocalInputMain, ConstructLocalInputMain());
}

}  // namespace
}  // namespace inputtest
