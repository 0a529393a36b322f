// One meaning of the input record: for every pad configuration and every controller kind, the key
// that a configuration gives an action reaches the car control, the slipstream, the interactive
// pit stop, the game audio and the cameras as that same action, and no driving key starts the
// instant replay. The records are the real input module's, made from a host pad or wheel; the
// readers are the program's own, the slipstream's through the program's wiring.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cameras/camera_queries.h"
#include "core/debug_output.h"
#include "game/rules/interactive_pits.h"
#include "game/rules/slipstream.h"
#include "gameaudio/audio_handlers.h"
#include "main/app/wiring.h"
#include "physics/player_control.h"
#include "tests/input/input_fixture.h"
#include "tests/support/message_capture.h"

namespace {

using GameAudio::CHandler_PlayerInputProcessed;
using inputtest::InputTest;
using inputtest::TheSettings;
using padhost::ControllerModel;

enum class Action { kAccelerate, kBrake, kGearUp, kGearDown };
const char* Name(Action a) {
  switch (a) {
    case Action::kAccelerate:
      return "accelerate";
    case Action::kBrake:
      return "brake";
    case Action::kGearUp:
      return "gear up";
    case Action::kGearDown:
      return "gear down";
  }
  return "?";
}

// The controller under test: a pad (kinds 4 and 5) or a wheel device type (kinds 7 to 10).
enum class Device { kAnalogPad, kPressurePad, kWheel7, kWheel8, kWheel9, kWheel10 };
const char* Name(Device d) {
  static const char* const names[] = {"analog pad", "pressure pad", "wheel 7", "wheel 8", "wheel 9", "wheel 10"};
  return names[static_cast<int>(d)];
}
bool FixedLayout(Device d) { return d == Device::kWheel7 || d == Device::kWheel9; }
bool IsWheel(Device d) { return d >= Device::kWheel7; }
// Wheel kinds 7, 8, 9, 10 are device types 1, 2, 4, 3.
u16 WheelType(Device d) {
  switch (d) {
    case Device::kWheel7:
      return 1;
    case Device::kWheel8:
      return 2;
    case Device::kWheel9:
      return 4;
    case Device::kWheel10:
      return 3;
    default:
      return 0;
  }
}

// The keys each configuration gives the four actions (the configuration tables' controls 4, 5,
// 13 and 14), as the pad's key bits; a configurable wheel has the same keys in the same bits.
struct ConfigKeys {
  u16 accelerate, brake, gearUp, gearDown;
};
const ConfigKeys kConfigKeys[5] = {
    {padhost::kKeyCross, padhost::kKeySquare, padhost::kKeyR2, padhost::kKeyL2},
    {padhost::kKeySquare, padhost::kKeyCross, padhost::kKeyL1, padhost::kKeyL2},
    {padhost::kKeyCross, padhost::kKeyCircle, padhost::kKeyR1, padhost::kKeyR2},
    {padhost::kKeyCross, padhost::kKeySquare, padhost::kKeyR1, padhost::kKeyR2},
    {padhost::kKeySquare, padhost::kKeyCross, padhost::kKeyR1, padhost::kKeyR2},
};
struct KeyPressure {
  u16 key;
  int press;
};
const KeyPressure kKeyPressures[] = {
    {padhost::kKeyCross, padhost::kPressCross},   {padhost::kKeySquare, padhost::kPressSquare},
    {padhost::kKeyCircle, padhost::kPressCircle}, {padhost::kKeyL1, padhost::kPressL1},
    {padhost::kKeyL2, padhost::kPressL2},         {padhost::kKeyR1, padhost::kPressR1},
    {padhost::kKeyR2, padhost::kPressR2}};
u16 KeyOf(const ConfigKeys& k, Action a) {
  switch (a) {
    case Action::kAccelerate:
      return k.accelerate;
    case Action::kBrake:
      return k.brake;
    case Action::kGearUp:
      return k.gearUp;
    case Action::kGearDown:
      return k.gearDown;
  }
  return 0;
}

// What each reader made of one record.
struct Reading {
  bool accelerate = false, brake = false, gearUp = false, gearDown = false;
  bool operator==(const Reading&) const = default;
};
std::string Describe(const Reading& r) {
  return std::string(r.accelerate ? "accelerate " : "") + (r.brake ? "brake " : "") + (r.gearUp ? "gear-up " : "") +
         (r.gearDown ? "gear-down " : "") + "(end)";
}
Reading Expected(Action a) {
  Reading r;
  r.accelerate = a == Action::kAccelerate;
  r.brake = a == Action::kBrake;
  r.gearUp = a == Action::kGearUp;
  r.gearDown = a == Action::kGearDown;
  return r;
}

class InputMeaningTest : public InputTest {
 protected:
  static void SetUpTestSuite() { InstallModuleWiring(); }
  void SetUp() override {
    InputTest::SetUp();
    mMapper = std::make_unique<LocalInputMapper>();
  }
  void TearDown() override {
    if (mStarted) mMapper->Clean();
    mStarted = false;
    InputTest::TearDown();
  }

  // The record of player 0 while the action's control is held on the device (a fresh start, so
  // the press is the first of its key).
  LocalInputRecord RecordFor(u8 config, Device device, Action action) {
    TearDown();
    SetUp();
    TheSettings().controlConfigs[0] = config;
    padhost::ControllerState& pad = mpInput->slots[0][0];
    if (IsWheel(device)) {
      mpInput->wheels[0] = padhost::WheelState{WheelType(device), 0x00, 0x00, 32767, 0, 0, 0};
    } else {
      pad.model = device == Device::kAnalogPad ? ControllerModel::DualShock : ControllerModel::DualShock2;
    }
    {
      ScopedDebugCapture quiet;
      Start();
    }
    mMapper->Init();
    mStarted = true;
    Tick();
    if (IsWheel(device)) {
      padhost::WheelState& w = mpInput->wheels[0];
      if (FixedLayout(device)) {
        // The fixed layout: the pedals, and key byte A's bit 5 (gear up) and bit 7 (gear down).
        if (action == Action::kAccelerate) w.pedal1 = 255;
        if (action == Action::kBrake) w.pedal2 = 255;
        if (action == Action::kGearUp) w.keyA = 0x20;
        if (action == Action::kGearDown) w.keyA = 0x80;
      } else {
        const u16 key = KeyOf(kConfigKeys[config], action);
        w.keyA = static_cast<u8>(key >> 8);
        w.keyB = static_cast<u8>(key & 0xFF);
      }
    } else {
      pad.keys = KeyOf(kConfigKeys[config], action);
      // A pressure pad reads these keys by their pressure, full when pressed.
      for (const auto& [key, press] : kKeyPressures)
        if (pad.keys & key) pad.pressure[press] = 255;
    }
    Changed();
    mCapture.Clear();
    Tick();
    const LocalInputRecord* r = mCapture.Of(0);
    EXPECT_NE(r, nullptr);
    return r ? *r : LocalInputRecord{};
  }
  void Tick() {
    Frame();
    mMapper->MapPadsToControls();
  }

  std::unique_ptr<LocalInputMapper> mMapper;
  bool mStarted = false;
  inputtest::InputCapture mCapture;
};

// The car control: its smoothed pedals and gear request, and the throttle and brake it hands to
// the game audio through PLAYER_INPUT_PROCESSED.
Reading CarControl(const LocalInputRecord& record, Reading* audio) {
  auto control = std::make_unique<CarPosition>();
  control->Init();
  s32 type[2] = {0, 1}, active[2] = {0, 1};
  gpMessageChains->ExecuteChain(GAME_STATE_CAR_TYPE, type);
  gpMessageChains->ExecuteChain(GAME_STATE_CAR_ACTIVE, active);
  gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
  LocalInputRecord r = record;
  gpMessageChains->ExecuteChain(LOCAL_INPUT_DATA_UPDATED, &r);
  const PlayerControlInput& in = control->mInputs[0];
  Reading out;
  out.accelerate = in.mThrottle > 0.5f;
  out.brake = in.mBrake > 0.5f;
  out.gearUp = in.mGearRequest > 0;
  out.gearDown = in.mGearRequest < 0;
  CHandler_PlayerInputProcessed sound;
  sound.mPlayer = 0;
  gpMessageChains->ChainHandler(PLAYER_INPUT_PROCESSED, &sound);
  control->Update();
  gpMessageChains->UnchainHandler(PLAYER_INPUT_PROCESSED, &sound);
  audio->accelerate = sound.mInputA > 0.0f;
  audio->brake = sound.mInputB > 0.0f;
  control->Clean();
  return out;
}

// The slipstream reads the brake (a held brake cancels a tow) and gear down.
Reading Slipstream(const LocalInputRecord& record) {
  int player = -1, gearDown = 0;
  float brake = 0.0f, pressure = 0.0f;
  gSlipstreamInputControls(&record, &player, &brake, &pressure, &gearDown);
  EXPECT_EQ(player, 0);
  Reading out;
  out.brake = brake > 0.5f || pressure > 0.5f;
  out.gearDown = gearDown != 0;
  return out;
}

// The interactive pit stop reads accelerate and gear up.
Reading InteractivePits(const LocalInputRecord& record) {
  auto pits = std::make_unique<CINTERACTIVEPITS_MANAGER>();
  LocalInputRecord r = record;
  pits->mInputHandler.Handle(&r);
  Reading out;
  out.accelerate = pits->mAccelerate != 0;
  out.gearUp = pits->mGearUp != 0;
  return out;
}

TEST_F(InputMeaningTest, EveryReaderTakesTheSameActionFromTheSameKey) {
  ASSERT_NE(gSlipstreamInputControls, nullptr);
  int checked = 0;
  for (u8 config = 0; config < 5; ++config) {
    for (Device device : {Device::kAnalogPad, Device::kPressurePad, Device::kWheel7, Device::kWheel8, Device::kWheel9,
                          Device::kWheel10}) {
      // The fixed wheel layout has no configuration: one pass is enough.
      if (FixedLayout(device) && config != 0) continue;
      for (Action action : {Action::kAccelerate, Action::kBrake, Action::kGearUp, Action::kGearDown}) {
        SCOPED_TRACE(std::string("configuration ") + std::to_string(config) + ", " + Name(device) + ", " +
                     Name(action));
        const LocalInputRecord record = RecordFor(config, device, action);
        const Reading expected = Expected(action);

        Reading audio;
        const Reading car = CarControl(record, &audio);
        EXPECT_EQ(car, expected) << "car control: " << Describe(car);

        const Reading slip = Slipstream(record);
        Reading slipExpected;
        slipExpected.brake = expected.brake;
        slipExpected.gearDown = expected.gearDown;
        EXPECT_EQ(slip, slipExpected) << "slipstream: " << Describe(slip);

        const Reading pits = InteractivePits(record);
        Reading pitsExpected;
        pitsExpected.accelerate = expected.accelerate;
        pitsExpected.gearUp = expected.gearUp;
        EXPECT_EQ(pits, pitsExpected) << "interactive pit stop: " << Describe(pits);

        // The game audio hears the car control's pedals: the throttle ramps from 0, the brake
        // output is the car control's (capped, scaled at standstill, but not 0).
        EXPECT_EQ(audio.accelerate, expected.accelerate) << "game audio throttle";
        EXPECT_EQ(audio.brake, expected.brake) << "game audio brake";

        // The cameras: back-to-game-view shares the gear-down key; no driving key changes the
        // camera or looks back.
        EXPECT_EQ(BackToGameViewPressed(record), expected.gearDown) << "cameras";
        EXPECT_FALSE(ChangeCameraPressed(record)) << "cameras";
        EXPECT_FALSE(LookBackHeld(record)) << "cameras";

        // The replay's instant-replay key (SELECT) is no driving key.
        EXPECT_EQ(record.mMenuPress31, 0) << "replay";
        ++checked;
      }
    }
  }
  // Four pads and configurable wheels in five configurations, two fixed wheels, four actions.
  EXPECT_EQ(checked, (4 * 5 + 2) * 4);
}

// A configurable wheel (kinds 8 and 10) steers through the record's second axis, left minus
// right, as the fixed layout does; the car control turns that axis into its steering.
TEST_F(InputMeaningTest, ConfigurableWheelsSteerOnTheSecondAxis) {
  for (Device device : {Device::kWheel7, Device::kWheel8, Device::kWheel9, Device::kWheel10}) {
    SCOPED_TRACE(Name(device));
    TearDown();
    SetUp();
    mpInput->wheels[0] = padhost::WheelState{WheelType(device), 0x00, 0x00, 0, 0, 0, 0};  // full left
    {
      ScopedDebugCapture quiet;
      Start();
    }
    mMapper->Init();
    mStarted = true;
    Tick();
    Tick();
    const LocalInputRecord* r = mCapture.Of(0);
    ASSERT_NE(r, nullptr);
    EXPECT_NEAR(r->mAxis2, 1.0f, 1e-4f);
    mpInput->wheels[0].steering = 65534;  // full right
    Changed();
    Tick();
    r = mCapture.Of(0);
    ASSERT_NE(r, nullptr);
    EXPECT_NEAR(r->mAxis2, -1.0f, 1e-4f);
  }
}

}  // namespace
