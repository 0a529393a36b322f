// Panels and screen states: the timing panel and its envelope, the race panel, the latches and
// the fade.
#include <gtest/gtest.h>

#include <cstring>

#include "core/display_messages.h"
#include "tests/bridge/bridge_test_support.h"

namespace {
using namespace bridgetest;

// Checks the on-screen state the bridge keeps: panels, pit interaction, fade and marshal flags.
// Each test sends records at set game ticks, moves the render time or the tick, and then reads a
// getter. Panel values and the fade level depend on where the render time falls between the two
// newest stamps, while the latched states expire by game tick. The timing panel also runs an
// envelope that advances as GetPanel is called, so the order of reads matters there.
FIAPanelData Panel(s32 type) {
  FIAPanelData p;
  std::memset(&p, 0, sizeof(p));
  p.mFields[0] = type;
  return p;
}

// Ticks half a second apart keep the factors exact in binary.
constexpr f32 kPanelStep = 0.5f;

class BridgePanelTest : public BridgeTest {
 protected:
  void SendPanel(s32 tick, FIAPanelData p) {
    AtGameTick(tick, static_cast<f32>(tick) * kPanelStep);
    // The record is a local copy that ends with this call, so the handler has to copy it for a
    // later GetPanel to read.
    Send(PANEL_UPDATED, &p);
  }
  BRIDGE_Panel* P() { return gpBridgeMain->mpPanel; }
};

TEST_F(BridgePanelTest, NoSampleYetReportsPanelTypeSix) {
  // Starts as type 3 so that the expected type can only come from the getter writing it.
  FIAPanelData out = Panel(3);
  AtRender(1.0f);
  P()->GetPanel(&out);
  EXPECT_EQ(out.mFields[0], kPanelTypeNone);
}

TEST_F(BridgePanelTest, ASingleSampleIsCopiedWhole) {
  FIAPanelData p = Panel(2);
  p.mFields[26] = 77;
  SendPanel(1, p);
  FIAPanelData out = Panel(0);
  AtRender(1.0f * kPanelStep);
  P()->GetPanel(&out);
  EXPECT_EQ(out.mFields[0], 2);
  EXPECT_EQ(out.mFields[26], 77);
}

TEST_F(BridgePanelTest, CountersTickUpTowardTheNewest) {
  FIAPanelData a = Panel(0);
  FIAPanelData b = Panel(0);
  a.mFields[26] = 10;
  b.mFields[26] = 20;
  a.mFields[36] = 0;
  b.mFields[36] = 8;
  a.mFields[2] = 5;
  b.mFields[2] = 6;
  a.SetFloat(34, 1.0f);
  b.SetFloat(34, 3.0f);
  SendPanel(1, a);
  SendPanel(2, b);
  FIAPanelData out = Panel(0);
  // Render time 0.75 lies halfway between the stamps 0.5 and 1.0: 10 to 20 gives 15, 0 to 8 gives
  // 4, and the float field 1 to 3 gives 2.
  AtRender(1.5f * kPanelStep);
  P()->GetPanel(&out);
  EXPECT_EQ(out.mFields[26], 15);
  EXPECT_EQ(out.mFields[36], 4);
  EXPECT_EQ(out.mFields[2], 5);  // copied from the older sample
  EXPECT_FLOAT_EQ(out.Float(34), 2.0f);
  // A counter that would fall keeps the older value (type 0); type 5's counter follows both ways.
  a.mFields[26] = 20;
  b.mFields[26] = 10;
  SendPanel(3, a);
  SendPanel(4, b);
  // Halfway again, where plain interpolation from 20 to 10 would give 15.
  AtRender(3.5f * kPanelStep);
  P()->GetPanel(&out);
  EXPECT_EQ(out.mFields[26], 20);
}

TEST_F(BridgePanelTest, TypeEighteenFadesInOverPointFourSecondsAndStays) {
  SendPanel(1, Panel(0));
  SendPanel(2, Panel(kPanelTypeHeld));
  FIAPanelData out = Panel(0);
  AtRender(2.0f * kPanelStep);
  P()->GetPanel(&out);  // the type changed: the envelope starts at tN
  EXPECT_EQ(P()->mEnvelopeState, 2);
  // The two newest samples now have the same type, so the envelope has to carry on from its start
  // time without a fresh change.
  SendPanel(3, Panel(kPanelTypeHeld));
  const f32 start = P()->mEnvelopeStart;
  // Alpha is the time since the start divided by 0.4 and capped at 1: 0.1 / 0.4 = 0.25 and 0.2 /
  // 0.4 = 0.5. The row at 5 seconds is far past the newest stamp and shows that this type does not
  // fade out again.
  struct {
    f32 mT;
    f32 mAlpha;
  } const cases[] = {{0.1f, 0.25f}, {0.2f, 0.5f}, {0.5f, 1.0f}, {5.0f, 1.0f}};
  for (const auto& c : cases) {
    AtRender(start + c.mT);
    P()->GetPanel(&out);
    EXPECT_NEAR(P()->mEnvelopeAlpha, c.mAlpha, 1e-4f) << c.mT;
  }
  EXPECT_EQ(P()->mEnvelopeState, 2);
}

TEST_F(BridgePanelTest, AnUnchangedPanelGetsNoEnvelopeUnlessTypeEighteen) {
  SendPanel(1, Panel(3));
  SendPanel(2, Panel(3));
  FIAPanelData out = Panel(0);
  AtRender(1.5f * kPanelStep);
  P()->GetPanel(&out);
  EXPECT_EQ(P()->mEnvelopeState, 0);
  EXPECT_EQ(out.mFields[0], 3);
}

TEST_F(BridgePanelTest, OtherTypesPulseThroughTwoCycles) {
  SendPanel(1, Panel(3));
  SendPanel(2, Panel(4));  // a change while idle with counter 0: the envelope starts
  FIAPanelData out = Panel(0);
  AtRender(2.0f * kPanelStep);
  P()->GetPanel(&out);
  EXPECT_EQ(P()->mEnvelopeCounter, 1);
  SendPanel(3, Panel(4));
  const f32 start = P()->mEnvelopeStart;
  // The rows must run in rising time, since state carries over from one read to the next. The
  // first cycle rises, holds and is back at 0 by 1.9. The read at 2.1 moves the state from 2 to 1
  // and still gives 0; at 2.2 alpha is 0.5, as it was at 0.2, so the second cycle counts from 2.0.
  struct {
    f32 mT;
    f32 mAlpha;
    s32 mState;
  } const cases[] = {{0.2f, 0.5f, 2}, {1.0f, 1.0f, 2}, {1.6f, 0.5f, 2},
                     {1.9f, 0.0f, 2}, {2.1f, 0.0f, 1}, {2.2f, 0.5f, 1}};
  for (const auto& c : cases) {
    AtRender(start + c.mT);
    P()->GetPanel(&out);
    EXPECT_NEAR(P()->mEnvelopeAlpha, c.mAlpha, 1e-3f) << c.mT;
    EXPECT_EQ(P()->mEnvelopeState, c.mState) << c.mT;
  }
}

TEST_F(BridgeTest, PitInteractionNeverReturnsAStalePointer) {
  BRIDGE_PitInteraction* pi = gpBridgeMain->mpPitInteraction;
  s32 record[15] = {3};
  f32 level = 0.5f;
  AtGameTick(10, 1.0f);
  Send(PIT_LANE_INTERACTION, record);
  Send(FADE_GENERATED, &level);
  s32 fade = 9;
  // The getter hands back the sender's own address and not a copy, which is why the pointer has to
  // expire. The record must stay alive for as long as GetState can return it.
  EXPECT_EQ(static_cast<void*>(pi->GetState(&fade)), static_cast<void*>(record));
  EXPECT_EQ(fade, 1);
  AtGameTick(11, 1.0f + kTick);
  EXPECT_NE(pi->GetState(&fade), nullptr);  // stored tick + 1 is not below the count
  // The stored tick 10 plus 1 is below 12, so the pointer becomes null and the fade reads -1.
  AtGameTick(12, 1.0f + 2 * kTick);
  EXPECT_EQ(pi->GetState(&fade), nullptr);
  EXPECT_EQ(fade, -1);
}

TEST_F(BridgeTest, InfoPanelIsDroppedOneTickAfterTheLastSend) {
  BRIDGE_InfoPanel* ip = gpBridgeMain->mpInfoPanel;
  static InfoPanelData rec;
  std::memset(&rec, 0, sizeof(rec));
  rec.mType = 4;
  AtGameTick(5, 1.0f);
  Send(INFO_PANEL_GENERATED, &rec);
  static InfoPanelData out;
  AtGameTick(6, 1.0f);
  Frame(1.0f);
  ip->GetPanel(&out);
  EXPECT_EQ(out.mType, 4);
  // The last send was in tick 5. The panel still showed in tick 6, and from tick 7 on its type
  // reads 0.
  AtGameTick(7, 1.0f);
  Frame(1.0f);
  ip->GetPanel(&out);
  EXPECT_EQ(out.mType, 0);
}

TEST_F(BridgeTest, OSDPanelHidesBehindPitPageAndInterpolatesTheTime) {
  BRIDGE_OSDPanel* op = gpBridgeMain->mpOSDPanel;
  OSDPanelData a{};
  a.mFields[0] = 0;
  a.mFields[1] = 3;
  a.mFields[40] = 2;
  a.mFields[38] = 1000;
  OSDPanelData b = a;
  b.mFields[38] = 2000;
  AtGameTick(1, 1.0f);
  Send(OSD_PANEL_UPDATE, &a);
  AtGameTick(2, 2.0f);
  Send(OSD_PANEL_UPDATE, &b);
  OSDPanelData bad = a;
  // Sent in the same tick as b, so if it were stored it would share b's stamp and take part in the
  // interpolation below.
  bad.mFields[0] = 4;
  Send(OSD_PANEL_UPDATE, &bad);  // view 4: ignored
  OSDPanelData out{};
  AtRender(1.5f);
  gKernelClock.mCounts[kKernelTaskGame - 1] = 2;
  op->GetPanel(&out, 0);
  EXPECT_EQ(out.mFields[1], 3);
  // previous + (newest - previous) x (now - tN) / (tN - tP): half a tick before tN gives 500.
  EXPECT_EQ(out.mFields[38], 500);
  op->GetPanel(&out, 4);  // writes nothing
  s32 pit[15] = {2};
  AtGameTick(2, 2.0f);
  Send(PIT_LANE_INTERACTION, pit);
  // No new panel has been sent since the first read, so field 1 going from 3 to 0 is the effect of
  // the pit record.
  op->GetPanel(&out, 0);
  EXPECT_EQ(out.mFields[1], 0);
}

TEST_F(BridgeTest, FadeDropsToZeroAtOnceAndAnnouncesTwoTicksLater) {
  BRIDGE_Fade* fd = gpBridgeMain->mpFade;
  // Uses up the announcement that follows a reset. Left pending, it could mix with the levels sent
  // below.
  Frame(0.1f);  // after the reset the bridge announces 0.0 once
  EXPECT_EQ(fd->mTick, BRIDGE_Fade::kAnnounced);
  f32 a = 0.0f;
  f32 b = 1.0f;
  AtGameTick(1, 1.0f);
  Send(FADE_GENERATED, &a);
  AtGameTick(2, 2.0f);
  Send(FADE_GENERATED, &b);
  f32 level = -9.0f;
  Frame(1.5f);
  fd->GetFade(&level);
  EXPECT_FLOAT_EQ(level, 0.5f);
  Frame(2.5f);  // a of 1 or more shows the newest
  fd->GetFade(&level);
  EXPECT_FLOAT_EQ(level, 1.0f);
  // Count a FADE_GENERATED of 0.0 reaching a listener.
  struct Listener : MESSAGE_HANDLER {
    void Handle(void* r) override {
      ++mCount;
      mLast = *static_cast<f32*>(r);
    }
    int mCount = 0;
    f32 mLast = -1.0f;
  } listener;
  // Chained only after the two test levels have been sent, so whatever it counts was sent by the
  // bridge itself.
  gpMessageChains->ChainHandler(FADE_GENERATED, &listener);
  AtGameTick(4, 4.0f);
  Frame(4.0f);
  EXPECT_EQ(listener.mCount, 0);  // tick 2 + 2 is not below 4
  // The newest level came in tick 2, and 2 + 2 is below 5. The level drops from 1 straight to 0
  // with no ramp, and the same frame sends the 0.0 to the chain.
  AtGameTick(5, 5.0f);
  Frame(5.0f);
  fd->GetFade(&level);
  EXPECT_FLOAT_EQ(level, 0.0f);
  EXPECT_EQ(listener.mCount, 1);
  EXPECT_FLOAT_EQ(listener.mLast, 0.0f);
  Frame(5.1f);
  EXPECT_EQ(listener.mCount, 1);  // announced once
  // The listener lives on this function's stack, so leaving it chained would give later sends a
  // dangling pointer.
  gpMessageChains->UnchainHandler(FADE_GENERATED, &listener);
}

TEST_F(BridgeTest, MarshalFlagSlotsKeepACopyAndIgnoreBadSlots) {
  BRIDGE_FlagOSD* fl = gpBridgeMain->mpFlagOSD;
  WaveMarshalFlagRecord rec{1, 2, 3, 4, 2};
  AtGameTick(3, 1.0f);
  Send(WAVE_MARSHALL_FLAG, &rec);
  ASSERT_NE(fl->mSlots[2].mpRecord, nullptr);
  // The slot points at its own copy, so the sender may reuse its record, as the next lines do.
  EXPECT_EQ(fl->mSlots[2].mpRecord, fl->mSlots[2].mCopy);
  EXPECT_EQ(fl->mSlots[2].mTick, 3);
  rec.mSlot = 4;
  Send(WAVE_MARSHALL_FLAG, &rec);
  // Slot 4 is just past the last one. The other slots staying null shows that the record was not
  // put into one of them instead.
  for (int s : {0, 1, 3}) EXPECT_EQ(fl->mSlots[s].mpRecord, nullptr) << s;
}

}  // namespace

namespace {
using namespace bridgetest;

// Two sends in one tick give equal stamps: the panels fall back to factor 0 (the older record)
// and the fade to the newest level, never to a division by zero.
TEST_F(BridgeTest, EqualStampsInPanelsAndFadeStayFinite) {
  FIAPanelData a{};
  FIAPanelData b{};
  a.mFields[36] = 10;
  b.mFields[36] = 20;
  AtGameTick(1, 1.0f);
  Send(PANEL_UPDATED, &a);
  Send(PANEL_UPDATED, &b);
  FIAPanelData out{};
  // The render time equals both stamps, so the plain factor would be 0 / 0.
  AtRender(1.0f);
  gpBridgeMain->mpPanel->GetPanel(&out);
  EXPECT_EQ(out.mFields[36], 10);

  OSDPanelData o{};
  o.mFields[40] = 2;
  o.mFields[38] = 100;
  AtGameTick(1, 1.0f);
  Send(OSD_PANEL_UPDATE, &o);
  // The same object is changed and sent again. Reading 100 below therefore also shows that the
  // first send was copied.
  o.mFields[38] = 200;
  Send(OSD_PANEL_UPDATE, &o);
  OSDPanelData oo{};
  AtRender(1.0f);
  gpBridgeMain->mpOSDPanel->GetPanel(&oo, 0);
  EXPECT_EQ(oo.mFields[38], 100);

  f32 l1 = 0.25f;
  f32 l2 = 0.75f;
  AtGameTick(1, 1.0f);
  Send(FADE_GENERATED, &l1);
  Send(FADE_GENERATED, &l2);
  Frame(1.0f);
  f32 level = 0.0f;
  gpBridgeMain->mpFade->GetFade(&level);
  EXPECT_FLOAT_EQ(level, 0.75f);
}

}  // namespace
