// The input's services under the platform start-up and poll: the real pad manager, wheel and
// controller assignment give the poll the first player's keys.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/platform_system.h"
#include "input/controller_assignment.h"
#include "input/local_input_main.h"
#include "input/pad_manager.h"
#include "input/platform_input_services.h"
#include "input/usb_wheel.h"
#include "platform/pad/host_input.h"
#include "platform/pad/input_script.h"
#include "platform/sif/sif.h"
#include "platform/usb/wheel_server.h"
#include "tests/support/platform_start_up.h"

namespace {

using padhost::ControllerModel;
using testsupport::Args;

const char* kBoot = testsupport::kBootName;

class PlatformPollTest : public testsupport::PlatformStartUpTest {
 protected:
  void SetUp() override {
    PlatformStartUpTest::SetUp();
    UsbWheel::ResetForTest();
    PadManager() = PS2PADMANAGER{};
    *GetControllerAssignment() = ControllerAssignment{};
    auto backend = std::make_unique<padhost::FixedBackend>();
    mpInput = &backend->mState;
    padhost::SetInputBackend(std::move(backend));
    InstallInputPlatformServices();
  }
  void TearDown() override {
    PadManager().Shutdown();
    PlatformStartUpTest::TearDown();
  }
  void Begin(const char* device = "host", bool fixedInput = true) {
    // The fixed backend is sampled once per input tick: a new tick shows the test's changes.
    if (fixedInput) padhost::HostInputNoteTick();
    Args args({kBoot, device});
    InitQuiet(mPlatform, args);
  }

  padhost::HostInputState* mpInput = nullptr;
  PlatformSystem mPlatform;
};

TEST_F(PlatformPollTest, TheStartUpEnumeratesThePads) {
  Args args({kBoot, "2", "0", "1", "0", "120"});
  PlatformSystem p;
  InitQuiet(p, args);
  EXPECT_NE(mLog.find("PS2PADMANAGER::EnumerateControllers found 0 controllers\n"), std::string::npos);
  EXPECT_TRUE(sif::HasServer(kWheelServerId));
}

TEST_F(PlatformPollTest, SelectAndStartOnTheFirstControllerEndTheLoop) {
  mpInput->slots[0][0].model = ControllerModel::DualShock2;
  Begin();
  EXPECT_EQ(mPlatform.Poll(), 1);
  mpInput->slots[0][0].keys = padhost::kKeySelect;
  padhost::HostInputNoteTick();
  EXPECT_EQ(mPlatform.Poll(), 1);
  mpInput->slots[0][0].keys = padhost::kKeySelect | padhost::kKeyStart;
  padhost::HostInputNoteTick();
  EXPECT_EQ(mPlatform.Poll(), 0);
  EXPECT_EQ(LastPadWord, 0x0900);
  // Not while the game-state keeper's start-up word is set.
  mStartup = 1;
  EXPECT_EQ(mPlatform.Poll(), 1);
}

TEST_F(PlatformPollTest, TheFirstPlayersWheelKeysCountWithItsPad) {
  // The first player's input is its pad with its wheel's key bytes ORed in (key byte A holds
  // SELECT in bit 0 and START in bit 3, as a pad's first key byte), or the wheel alone.
  struct Case {
    const char* name;
    bool pad;
    u16 padKeys;
    u8 wheelKeyA;
    int poll;
  };
  const Case cases[] = {
      {"pad SELECT, wheel START", true, padhost::kKeySelect, 0x08, 0},
      {"wheel alone, SELECT and START", false, 0, 0x09, 0},
      {"wheel alone, SELECT only", false, 0, 0x01, 1},
      {"pad SELECT, wheel nothing", true, padhost::kKeySelect, 0x00, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    mpInput->slots[0][0].model = c.pad ? ControllerModel::DualShock2 : ControllerModel::None;
    mpInput->slots[0][0].keys = c.padKeys;
    mpInput->wheels[0] = padhost::WheelState{2, c.wheelKeyA, 0x00, 32767, 0, 0, 0};
    PlatformSystem platform;
    padhost::HostInputNoteTick();
    Args args({kBoot, "host"});
    InitQuiet(platform, args);
    EXPECT_EQ(platform.Poll(), c.poll);
    TearDown();
  }
}

TEST_F(PlatformPollTest, SecondControllerDoesNotEndIt) {
  mpInput->slots[0][0].model = ControllerModel::DualShock2;
  mpInput->slots[1][0].model = ControllerModel::DualShock2;
  mpInput->slots[1][0].keys = padhost::kKeySelect | padhost::kKeyStart;
  Begin();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(mPlatform.Poll(), 1);
}

TEST_F(PlatformPollTest, WithoutAControllerOnlyTheDemoEndEndsTheLoop) {
  Begin();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(mPlatform.Poll(), 1);
  mDemoExit = 1;
  EXPECT_EQ(mPlatform.Poll(), 0);
}

TEST_F(PlatformPollTest, ScreenGrabsWhileL1AndL2AreHeldOffTheDisc) {
  mpInput->slots[0][0].model = ControllerModel::DualShock2;
  mpInput->slots[0][0].keys = padhost::kKeyL1 | padhost::kKeyL2;
  Begin();
  ScopedDebugCapture capture;
  mPlatform.Poll();
  mPlatform.Poll();
  EXPECT_EQ(ScreenGrabCounter, 2);
  EXPECT_NE(capture.Text().find("ScreenGrab - host0:silverstone/ScreenGrabs/grab0.tga\n"), std::string::npos);
  EXPECT_NE(capture.Text().find("ScreenGrab - host0:silverstone/ScreenGrabs/grab1.tga\n"), std::string::npos);
}

TEST_F(PlatformPollTest, ScriptedSelectAndStartEndTheRunAtTheirTick) {
  ee::HostString error;
  auto script = padhost::InputScript::Parse("0 plug 0 0 dualshock2\n30 press 0 0 SELECT START\n", error);
  ASSERT_TRUE(script) << error;
  padhost::SetInputBackend(std::make_unique<padhost::ScriptBackend>(std::move(*script)));
  Begin("host", false);
  LocalInputMapper mapper;
  mapper.Init();
  // The main loop: poll, then the frame's input tick; the frame after the stopping poll still runs.
  int frames = 0;
  for (int r = 1; r != 0 && frames < 1000; ++frames) {
    r = mPlatform.Poll();
    mapper.MapPadsToControls();
  }
  mapper.Clean();
  EXPECT_EQ(frames, 31);
  EXPECT_EQ(padhost::HostInputTick(), 31u);
}

}  // namespace
