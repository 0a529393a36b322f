// The pads' share of the force-feedback output.
#include "core/debug_output.h"
#include "input/ffb_output.h"
#include "input_fixture.h"

namespace inputtest {
namespace {

using padhost::ControllerModel;

// Globals carry the sample into the hook below, whose lambda captures nothing. They keep their
// values between tests, so a test sets the ones it relies on.
s32 gKick = 0;
u8 gRumble = 0;
s32 gHas = 0;

class FfbPadTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    // Kick and rumble are offered for player 1 alone, while gHas answers for every player.
    FFBOUTPUT::mQueries.mGetForceFeedback = [](s32 p, s32* kick, u8* rumble, f32* force) -> s32 {
      *kick = p == 1 ? gKick : 0;
      *rumble = p == 1 ? gRumble : 0;
      *force = 0.0f;
      return gHas;
    };
    mpInput->slots[1][0].model = ControllerModel::DualShock2;
    ScopedDebugCapture quiet;
    Start();
    UsbWheel::Update();
  }
  void TearDown() override {
    FFBOUTPUT::mQueries.Reset();
    InputTest::TearDown();
  }
  static void Motors(u8* out) { pad::LastActuators(1, 0, out); }
};

TEST_F(FfbPadTest, PadsFollowTheSampleAndStopWhenDisabled) {
  ControllerAssignment& a = *GetControllerAssignment();
  const s32 kind = a.GetControllerType(1, kSourcePad);
  ASSERT_TRUE(kind == kControllerAnalogPad || kind == kControllerPressurePad) << kind;
  u8 motors[6];

  // Bit 1 is the pad of player 1. The mask is written directly, so no refresh is needed.
  a.mConnectedMask = 0x02;
  gHas = 1;
  gKick = 1;
  gRumble = 77;
  FfbPadVibration(1);
  Motors(motors);
  EXPECT_EQ(motors[0], 1);
  EXPECT_EQ(motors[1], 77);

  // No sample: both motors stop.
  gHas = 0;
  FfbPadVibration(1);
  Motors(motors);
  EXPECT_EQ(motors[0], 0);
  EXPECT_EQ(motors[1], 0);

  // A disconnected pad is sent (0, 0).
  gHas = 1;
  // The sample is offered again, so only the cleared mask bit can hold the motors at zero.
  a.mConnectedMask = 0x00;
  FfbPadVibration(1);
  Motors(motors);
  EXPECT_EQ(motors[1], 0);

  // The disabled call stops every pad.
  a.mConnectedMask = 0x02;
  // The motors are started again first, otherwise the stop below would prove nothing.
  FfbPadVibration(1);
  Motors(motors);
  EXPECT_EQ(motors[1], 77);
  FfbPadVibration(0);
  Motors(motors);
  EXPECT_EQ(motors[0], 0);
  EXPECT_EQ(motors[1], 0);
}

}  // namespace
}  // namespace inputtest
