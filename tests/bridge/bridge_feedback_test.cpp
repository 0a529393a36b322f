// Force feedback and the controller notices.
#include <gtest/gtest.h>

#include "core/display_messages.h"
#include "tests/bridge/bridge_test_support.h"

namespace {
using namespace bridgetest;

// Sends force-feedback samples and controller notices through the message chains and checks what
// the bridge's getters report at a chosen render time. SendFeedback stamps a sample at tick times
// kTick, so a frame at 1.5 kTick lies halfway between the samples of ticks 1 and 2. The feedback
// getter returns whether the output is active, and its out parameters can carry values even when
// it returns 0. The controller notices age by render frame instead, so those tests set the frame
// number directly.
class BridgeFeedbackTest : public BridgeTest {
 protected:
  void SendFeedback(s32 tick, s32 player, s32 effect, u8 level, f32 value) {
    AtGameTick(tick, static_cast<f32>(tick) * kTick);
    BridgeFeedbackPayload r{player, effect, level, {0, 0, 0}, value};
    Send(FORCE_FEEDBACK_UPDATED, &r);
  }
  BRIDGE_ForceFeedback* Ff() { return gpBridgeMain->mpForceFeedback; }
};

TEST_F(BridgeFeedbackTest, ASingleSampleReportsItsValuesWithActiveZero) {
  SendFeedback(1, 2, 5, 100, 0.5f);
  Frame(1.0f * kTick);
  s32 effect = 0;
  u8 level = 0;
  f32 value = 0.0f;
  EXPECT_EQ(Ff()->GetForceFeedback(2, &effect, &level, &value), 0);
  EXPECT_EQ(effect, 5);
  EXPECT_EQ(level, 100);
  EXPECT_FLOAT_EQ(value, 0.5f);
}

TEST_F(BridgeFeedbackTest, InterpolatesAndKicksWhenTheLevelCrosses32) {
  SendFeedback(1, 0, 1, 20, 0.0f);
  SendFeedback(2, 0, 2, 40, 1.0f);
  s32 effect = 0;
  u8 level = 0;
  f32 value = 0.0f;
  // The levels go from 20 to 40, across 32. The kick is reported at a quarter and at three
  // quarters of the interval alike, so it does not wait for the moment of crossing; the value
  // still interpolates, giving 0.25 and 0.75.
  for (f32 at : {1.25f, 1.75f}) {
    Frame(at * kTick);
    EXPECT_EQ(Ff()->GetForceFeedback(0, &effect, &level, &value), 1);
    EXPECT_EQ(effect, 1);  // the older sample's effect
    EXPECT_EQ(level, kBridgeFeedbackKickLevel);
    EXPECT_NEAR(value, at - 1.0f, 1e-4f);
  }
  EXPECT_EQ(Ff()->GetForceFeedback(0, &effect, &level, nullptr), 1);  // null value is allowed
  // The two newest samples are now both at level 40, so nothing crosses 32 and the plain level
  // comes back.
  SendFeedback(3, 0, 2, 40, 1.0f);
  Frame(2.5f * kTick);
  Ff()->GetForceFeedback(0, &effect, &level, &value);
  EXPECT_EQ(level, 40);
}

TEST_F(BridgeFeedbackTest, PausedPlayersAreInactiveUntilUnpaused) {
  SendFeedback(1, 1, 1, 50, 0.0f);
  SendFeedback(2, 1, 1, 50, 1.0f);
  Send(GAME_PAUSED, nullptr);
  Frame(1.5f * kTick);
  s32 e;
  u8 l;
  EXPECT_EQ(Ff()->GetForceFeedback(1, &e, &l, nullptr), 0);
  EXPECT_EQ(Ff()->mPaused, 1);
  Send(GAME_UNPAUSED, nullptr);
  Frame(1.5f * kTick);
  EXPECT_EQ(Ff()->GetForceFeedback(1, &e, &l, nullptr), 1);
}

TEST_F(BridgeFeedbackTest, EqualStampsLeaveTheOutputUnchangedAndInactive) {
  SendFeedback(1, 3, 1, 50, 0.25f);
  SendFeedback(2, 3, 1, 50, 0.5f);
  Frame(1.5f * kTick);
  // Two sends in tick 3 push out both older samples and leave a pair with equal stamps. Effect 1
  // and 0.375, halfway between 0.25 and 0.5, are what the frame at 1.5 produced.
  SendFeedback(3, 3, 9, 10, 0.75f);
  SendFeedback(3, 3, 9, 10, 0.75f);
  Frame(3.0f * kTick);
  s32 e;
  u8 l;
  f32 v;
  EXPECT_EQ(Ff()->GetForceFeedback(3, &e, &l, &v), 0);
  EXPECT_EQ(e, 1);
  EXPECT_NEAR(v, 0.375f, 1e-4f);
}

TEST_F(BridgeTest, ControllerNoticeIsRecentForSixFrames) {
  BRIDGE_NoController* nc = gpBridgeMain->mpNoController;
  InformPlayerRecord notice{2, 4};
  AtRender(1.0f, 100);
  Send(INFORM_PLAYER_NO_CONTROL, &notice);
  // The notice for port 2 arrives in frame 100 and is reported as port plus one, so 0 is free to
  // mean that no notice is recent. Frame 106 is the last that still shows it.
  struct {
    s32 mFrame;
    s32 mExpect;
  } const cases[] = {{100, 3}, {103, 3}, {106, 3}, {107, 0}};
  for (const auto& c : cases) {
    AtRender(1.0f, c.mFrame);
    s32 out = -5;
    nc->GetRecentPlayer(&out);
    EXPECT_EQ(out, c.mExpect) << c.mFrame;
  }
}

TEST_F(BridgeTest, TwoRecentNoticesReportTheLowerPortAndBadPortsAreIgnored) {
  BRIDGE_UnsupportedController* uc = gpBridgeMain->mpUnsupportedController;
  AtRender(1.0f, 10);
  // Ports 4 and -1 are dropped. Of the remaining 3 and 1 the lower wins although it came later,
  // and port 1 reads as 2.
  for (s32 port : {3, 1, 4, -1}) {
    InformPlayerRecord notice{port, 4};
    Send(INFORM_PLAYER_UNSUPPORTED_CONTROL, &notice);
  }
  Send(INFORM_PLAYER_UNSUPPORTED_CONTROL, nullptr);
  s32 out = 0;
  uc->GetRecentPlayer(&out);
  EXPECT_EQ(out, 2);
  // The other notice saw nothing.
  gpBridgeMain->mpNoController->GetRecentPlayer(&out);
  EXPECT_EQ(out, 0);
}

}  // namespace
