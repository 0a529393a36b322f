// The timing and penalty panels: the manager's panel choice per session (split and lap times,
// the pit-lane notice, stop-go, card awards, the fade), and the renderer's time forms by language
// and its texts as drawn.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bridge/bridge_main.h"
#include "bridge/bridge_panels.h"
#include "core/car_messages.h"
#include "core/data_log.h"
#include "core/display_messages.h"
#include "core/kernel.h"
#include "core/message_kernel.h"
#include "core/messages.h"
#include "platform/ee/addr32.h"
#include "render/osd/fia_panel_render.h"
#include "render/osd/game/fia_manager.h"
#include "render/osd/osd_queries.h"
#include "tests/render/osd/osd_fixture.h"

namespace {

// What the timing queries answer. The lambdas in SetUp capture nothing, so their data has to live
// at namespace scope; a test changes these two and the next Tick sees the new values.
OSDCarTiming gTiming;
OSDSessionTiming gSession;

// Copies each record while it is being handled, so that a test can examine it after the manager's
// Update has returned.
class PanelCapture : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override { mPanels.push_back(*static_cast<const FIAPanelData*>(record)); }
  std::vector<FIAPanelData> mPanels;
};
// Reads the record as a single 32-bit sound number and keeps the numbers in the order they were
// sent.
class SoundCapture : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override { mSounds.push_back(*static_cast<const int32_t*>(record)); }
  std::vector<int32_t> mSounds;
};

class FiaManagerTest : public ::testing::Test {
 public:
  // The settings are cleared before the session is chosen, because mSession refers to a field
  // inside them and would be wiped otherwise. The queries and both capture handlers are in place
  // before the manager's Init, so nothing it asks or sends from then on is missed.
  void SetUp() override {
    mSettings = {};
    mSession = 3;
    gOSDQueries = {};
    gTiming = {};
    gSession = {};
    // -1 means that no car holds a session best; left at 0 it would name car 0 and the panels
    // could take the reference forms.
    gSession.mFastestCar = -1;
    // The car number is ignored: whichever car is asked for, the answer is gTiming.
    gOSDQueries.mCarTiming = [](int32_t, OSDCarTiming* out) {
      *out = gTiming;
      return true;
    };
    gOSDQueries.mSessionTiming = [](OSDSessionTiming* out) { *out = gSession; };
    gpMessageChains->ChainHandler(PANEL_UPDATED, &mCapture);
    gpMessageChains->ChainHandler(FRONTEND_SOUND, &mSounds);
    mManager.Init();
  }
  void TearDown() override {
    // The handlers are members of this fixture, so they must leave the message chains before it is
    // destroyed, or the chains would keep pointers to dead objects. The manager is cleaned first,
    // while the handlers are still chained.
    mManager.Clean();
    gpMessageChains->UnchainHandler(FRONTEND_SOUND, &mSounds);
    gpMessageChains->UnchainHandler(PANEL_UPDATED, &mCapture);
    gOSDQueries = {};
    mSettings = {};
    gKernelClock.mTimes[kKernelTaskGame - 1] = 0.0f;
  }
  // One tick; the record sent, or type -1 when nothing was sent.
  FIAPanelData Tick() {
    // Old records are dropped first, so a tick that sends nothing cannot return the panel of an
    // earlier one. If a tick sends several, the last one counts.
    mCapture.mPanels.clear();
    mManager.Update();
    FIAPanelData none = {};
    none.mFields[kFIAType] = -1;
    return mCapture.mPanels.empty() ? none : mCapture.mPanels.back();
  }
  // Sets the game task's time; the clock array is indexed by task number minus one. TearDown puts
  // it back to 0 for the next test.
  static void At(float t) { gKernelClock.mTimes[kKernelTaskGame - 1] = t; }
  // A name travels in the record as a raw 32-bit address inside an integer field, so it has to be
  // turned back into a pointer before it can be compared.
  static const char* Name(const FIAPanelData& d, int slot) {
    return Addr32<const char>::FromRaw(static_cast<uint32_t>(d.mFields[kFIANames + slot])).Get();
  }

  // First, so that the keys stand before the manager's own "FIAPanels" registration is refused.
  osdtest::PanelSettings& mSettings = osdtest::Settings();
  // These refer into the shared settings, so assigning to them changes what the manager reads, and
  // mSettings must be declared before them.
  int32_t& mSession = mSettings.session;
  uint8_t& mPlayers = mSettings.players;
  FIAManager mManager;
  PanelCapture mCapture;
  SoundCapture mSounds;
};

TEST_F(FiaManagerTest, TwoPlayersSendNothingButATwoPlayerTimeTrialDoes) {
  mPlayers = 2;
  EXPECT_EQ(Tick().mFields[kFIAType], -1);
  // Session 6 is the exception to the two-player silence.
  mSession = 6;
  EXPECT_NE(Tick().mFields[kFIAType], -1);
}

TEST_F(FiaManagerTest, SessionCodes) {
  // Indexed by session number. The codes are not unique: sessions 2 and 7 share code 1, and 5 and
  // 8 share code 4. Numbers outside 0 to 8 give 0.
  const int32_t expected[9] = {0, 5, 1, 2, 3, 4, 6, 1, 4};
  for (int32_t s = 0; s < 9; ++s) EXPECT_EQ(FIASessionCode(s), expected[s]) << s;
  EXPECT_EQ(FIASessionCode(-1), 0);
  EXPECT_EQ(FIASessionCode(9), 0);
}

// The age of the last split picks the panel: running time minus split time. 33000 - 30000 is 3 s
// and shows the split against the best, 51000 - 30000 is 21 s and shows the running time against
// the best at the next point, and 40000 - 30000 is 10 s, in the gap between them.
TEST_F(FiaManagerTest, QualifyingSplitWithBestThenRunningTimeToTheNextPoint) {
  gSession.mFastestCar = 4;
  gSession.mFastest[1] = 29500;
  gSession.mFastest[2] = 61000;
  gSession.mFastest[3] = 90000;
  gTiming.mLapCounter = 2;
  gTiming.mSection = 1;
  gTiming.mSplits[1] = 30000;
  gTiming.mRunningLapTime = 33000;  // 3 s past split 1
  FIAPanelData d = Tick();
  EXPECT_EQ(d.mFields[kFIAType], kFIASplitWithReference);
  EXPECT_EQ(d.mFields[kFIATimingPoint], kFIAPointSplit1);
  EXPECT_EQ(d.mFields[kFIATime1], 29500);
  EXPECT_EQ(d.mFields[kFIATime2], 30000);
  EXPECT_STREQ(Name(d, 0), "NA");   // no line-up
  gTiming.mRunningLapTime = 51000;  // 21 s past split 1
  d = Tick();
  EXPECT_EQ(d.mFields[kFIAType], kFIARunningWithReference);
  EXPECT_EQ(d.mFields[kFIATimingPoint], kFIAPointSplit2);
  EXPECT_EQ(d.mFields[kFIATime1], 61000);
  EXPECT_EQ(d.mFields[kFIATime2], 51000);
  EXPECT_EQ(mManager.mRestart, 0);  // cleared after the send; it held the panel this tick
  // Between 5 and 20 s: the running time only.
  gTiming.mRunningLapTime = 40000;
  d = Tick();
  EXPECT_EQ(d.mFields[kFIAType], kFIARunningTime);
  EXPECT_EQ(d.mFields[kFIATime2], 40000);
}

TEST_F(FiaManagerTest, NotTimedLapsAndTheFirstLap) {
  gTiming.mLapCounter = 2;
  gTiming.mFlags = 4;
  EXPECT_EQ(Tick().mFields[kFIAType], kFIARunningTime);
  // Without a session best, lap 1 just past the line counts as 6 s old: no split panel.
  gTiming.mFlags = 0;
  gTiming.mLapCounter = 1;
  gTiming.mSection = 3;
  gTiming.mRunningLapTime = 1000;
  EXPECT_EQ(Tick().mFields[kFIAType], kFIARunningTime);
  gTiming.mSection = 1;
  gTiming.mSplits[1] = 30000;
  // Now 1 s past split 1. With no session best the split panel has no reference, and it carries
  // the split time of 30000, not the running 31000.
  gTiming.mRunningLapTime = 31000;
  const FIAPanelData d = Tick();
  EXPECT_EQ(d.mFields[kFIAType], kFIASplitNoReference);
  EXPECT_EQ(d.mFields[kFIATime2], 30000);
}

TEST_F(FiaManagerTest, PitLaneShowsTheSessionAndTimeRemainingNeverNegative) {
  mSession = 1;  // practice 1
  gTiming.mLapCounter = 1;
  for (int32_t remaining : {125000, -300}) {
    gSession.mTimeRemaining = remaining;
    // The message is sent again before each tick because the notice lasts for one tick only. The
    // second round checks that -300 is sent as 0.
    CarNumberRecord car{0};
    SendRecord(CAR_IN_THE_PIT_LANE, car);
    const FIAPanelData d = Tick();
    EXPECT_EQ(d.mFields[kFIAType], kFIAPitLaneSession);
    EXPECT_EQ(d.mFields[kFIASessionCode], 5);
    EXPECT_EQ(d.mFields[kFIATime1], remaining > 0 ? remaining : 0);
  }
  // The mask clears each tick: out of the pit lane the panel goes.
  EXPECT_NE(Tick().mFields[kFIAType], kFIAPitLaneSession);
}

TEST_F(FiaManagerTest, StopGoOutstandingUntilServed) {
  mSession = 1;
  gTiming.mLapCounter = 1;
  PenaltyRecord issue{0, 2, 0, 7};
  SendRecord(ADMINISTER_STOP_GO_PENALTY, issue);
  FIAPanelData d = Tick();
  EXPECT_EQ(d.mFields[kFIAType], kFIAStopGo);
  EXPECT_EQ(d.mFields[kFIAPenaltyKind], 2);
  // Unlike the pit-lane notice, the penalty stays up without a new message, until the served
  // record for the same car arrives; the issued entry then returns to -1.
  EXPECT_EQ(Tick().mFields[kFIAType], kFIAStopGo);
  CarValueRecord served{0, 7};
  SendRecord(ADMINISTERED_STOP_GO_PENALTY, served);
  EXPECT_NE(Tick().mFields[kFIAType], kFIAStopGo);
  EXPECT_EQ(mManager.mStopGoIssued[0], -1);
}

TEST_F(FiaManagerTest, CardAwardsNewestFirstThreeSecondsEachThenNone) {
  mSession = 0;
  for (int32_t card = 1; card <= 3; ++card) {
    CardAwardedRecord award{card, card % 3};
    SendRecord(ZETH_SPORTS_CARD_AWARDED, award);
  }
  std::vector<int32_t> shown;
  float t = 1.0f;
  // 264 ticks at 24 a second make 11 s: nine for three cards of 3 s each, and the rest for the
  // last one to expire. Only changes of card are noted, and the sound must come once for each
  // card, not on each tick.
  for (int tick = 0; tick < 24 * 11; ++tick, t += 1.0f / 24.0f) {
    At(t);
    const FIAPanelData d = Tick();
    if (d.mFields[kFIAType] == kFIACardAward && (shown.empty() || shown.back() != d.mFields[kFIACard]))
      shown.push_back(d.mFields[kFIACard]);
  }
  EXPECT_EQ(shown, (std::vector<int32_t>{3, 2, 1}));
  EXPECT_EQ(mSounds.mSounds, (std::vector<int32_t>{15, 15, 15}));
  EXPECT_EQ(Tick().mFields[kFIAType], kFIANone);
}

// No tick runs between the awards, so none leaves the queue. Cards 0 to 9 fill it in order of
// arrival and card 10 finds no place, which leaves 9 in the last entry.
TEST_F(FiaManagerTest, AnEleventhPendingAwardIsDropped) {
  for (int32_t card = 0; card < 11; ++card) {
    CardAwardedRecord award{card, 0};
    SendRecord(ZETH_SPORTS_CARD_AWARDED, award);
  }
  EXPECT_EQ(mManager.mCardCount, kFIACardQueue);
  EXPECT_EQ(mManager.mCards[kFIACardQueue - 1].mCard, 9);
}

TEST_F(FiaManagerTest, AlphaRisesAfterAChangeAndFallsFromSixSeconds) {
  mSession = 1;
  gTiming.mLapCounter = 1;
  gTiming.mRunningLapTime = 10000;
  gTiming.mSection = 3;
  mManager.mAlpha = 0.0f;
  gSession.mClock = 1000;
  EXPECT_FLOAT_EQ(Tick().Float(kFIAAlpha), 0.06f);
  // The step is 0.06 a tick even though the session clock stands still, so 17 ticks reach full
  // alpha; the further ones check that it stops at 1.
  for (int i = 0; i < 20; ++i) Tick();
  EXPECT_FLOAT_EQ(Tick().Float(kFIAAlpha), 1.0f);
  // The panel came up at clock 1000, so it is now 6.5 s old and loses 0.06 on each tick.
  gSession.mClock = 1000 + 6500;
  EXPECT_NEAR(Tick().Float(kFIAAlpha), 0.94f, 1e-6f);
  EXPECT_NEAR(Tick().Float(kFIAAlpha), 0.88f, 1e-6f);
}

TEST(FiaTimeForms, ColonAndApostropheForms) {
  struct Case {
    FIATimeForm form;
    int32_t ms;
    bool french;
    const char* text;
  };
  // The French forms put an apostrophe for the first colon and a double quote for the next
  // separator. The running form cuts 456 ms down to the tenth, 4, and pads with two spaces, so it
  // is as long as the full lap time. A signed delta of zero gets a space in place of a sign.
  const Case cases[] = {
      {FIATimeForm::kLap, 83456, false, "1:23.456"},           {FIATimeForm::kLap, 83456, true, "1'23\"456"},
      {FIATimeForm::kRunning, 83456, false, "1:23.4  "},       {FIATimeForm::kRunning, 83456, true, "1'23\"4  "},
      {FIATimeForm::kSignedDelta, -61000, false, "-1:01.000"}, {FIATimeForm::kSignedDelta, 0, false, " 0:00.000"},
      {FIATimeForm::kSignedSecond, 2345, false, "+2.345"},     {FIATimeForm::kSignedSecond, -2345, true, "-2\"345"},
      {FIATimeForm::kSeconds, 1500, false, "1.500"},           {FIATimeForm::kHours, 3723000, false, "1:02:03"},
      {FIATimeForm::kHours, 3723000, true, "1'02\"03"},
  };
  for (const Case& c : cases) {
    char out[32];
    FIAFormatTime(out, sizeof out, c.form, c.ms, c.french);
    EXPECT_STREQ(out, c.text) << c.ms;
  }
  EXPECT_EQ(FIASignOf(0), ' ');
  EXPECT_EQ(FIASignOf(-1), '-');
  EXPECT_EQ(FIASignOf(1), '+');
}

TEST(FiaCardTexts, TierCategoryAndTeamCard) {
  EXPECT_EQ(FIATierText(2), 299);
  EXPECT_EQ(FIATierText(1), 300);
  EXPECT_EQ(FIATierText(0), 298);
  EXPECT_EQ(FIACategoryText(7), 3);  // "race"
  // Integer division, so the argument is 11.
  EXPECT_STREQ(FIATeamCardName(23 / 2), "sc_fer");
  EXPECT_STREQ(FIATeamCardName(1), "sc_mcl");
  EXPECT_EQ(FIAPenaltyText(0), 442);
  EXPECT_EQ(FIAPenaltyText(9), 441);
}

// The renderer with the box font in every slot, a recording of what it draws, and panels fed to
// the bridge as the manager sends them.
class FiaRenderTest : public osdtest::OsdFixture {
 public:
  void SetUp() override {
    OsdFixture::SetUp();
    mSettings = {};
    // The strings sit at the table positions the renderer looks up; the other entries stay empty,
    // so a wrong position shows up as a missing text.
    std::vector<std::string> table(130, "");
    table[108] = "FINISH";
    table[109] = "SPLIT 1";
    table[118] = "TIME LEFT";
    table[113] = "QUALIFYING";
    UseTable(table);
    mRender.Init();
    mRender.mFontsLoaded = 1;  // the locale fonts are not in the fixture: draw with the box font
    CopyFont(&mRender.mTimeFont);
    CopyFont(&mRender.mNameFont);
    CopyFont(&mRender.mLargeFont);
    mRender.mTextStep = osdtest::kLineHeight - 4;
    // The renderer takes its panel from the global bridge, so the test's own bridge is put there
    // and the old pointer kept for TearDown, as mBridge does not outlive the test.
    mSaved = gpBridgeMain->mpPanel;
    gpBridgeMain->mpPanel = &mBridge;
    mBridge.Reset();
  }
  void TearDown() override {
    gpBridgeMain->mpPanel = mSaved;
    // The three fonts only borrow the glyphs of mFont, so their pointers are cleared before the
    // base fixture is torn down.
    mRender.mTimeFont.mpGlyphs = mRender.mNameFont.mpGlyphs = mRender.mLargeFont.mpGlyphs = nullptr;
    mSettings = {};
    OsdFixture::TearDown();
  }
  void CopyFont(FONT* f) {
    f->mpGlyphs = mFont.mpGlyphs;
    f->mGlyphCount = mFont.mGlyphCount;
    f->mLineHeight = mFont.mLineHeight;
    f->mMaterial = mFont.mMaterial;
    f->mLoaded = 1;
  }
  // Takes the panel by value, so forcing full alpha does not change the caller's copy and the same
  // panel can be shown again under other settings.
  void Show(FIAPanelData d) {
    d.SetFloat(kFIAAlpha, 1.0f);
    // One sample and no earlier one: the bridge hands it over as it is.
    mBridge.Reset();
    mBridge.mSamples[0] = {d, 1.0f};
    mRecorder.Clear();
    mRender.Draw(0);
  }

  FIAPANELRENDER mRender;
  BRIDGE_Panel mBridge;
  BRIDGE_Panel* mSaved = nullptr;
  osdtest::PanelSettings& mSettings = osdtest::Settings();
  // This is the setting that turns the panels on or off, not a list of records as in PanelCapture.
  uint8_t& mPanels = mSettings.panels;
  uint8_t& mLanguage = mSettings.language;
};

TEST_F(FiaRenderTest, SplitPanelTimesInEnglishAndFrench) {
  FIAPanelData d = {};
  d.mFields[kFIAType] = kFIASplitWithReference;
  d.mFields[kFIATimingPoint] = kFIAPointSplit1;
  d.mFields[kFIATime1] = 81111;
  d.mFields[kFIATime2] = 83456;
  Show(d);
  EXPECT_NE(mRecorder.Find("1:23.456"), nullptr) << mRecorder.All();
  EXPECT_NE(mRecorder.Find("1:21.111"), nullptr) << mRecorder.All();
  // The difference is worked out when drawing: 83456 - 81111 = 2345 ms, with a plus sign because
  // the time is slower than the reference.
  EXPECT_NE(mRecorder.Find("+2.345"), nullptr) << mRecorder.All();
  EXPECT_NE(mRecorder.Find("SPLIT 1"), nullptr) << mRecorder.All();
  mLanguage = 2;
  Show(d);
  EXPECT_NE(mRecorder.Find("1'23\"456"), nullptr) << mRecorder.All();
}

TEST_F(FiaRenderTest, PitLaneNoticeAndTheSettingThatHidesEverything) {
  FIAPanelData d = {};
  d.mFields[kFIAType] = kFIAPitLaneSession;
  // A session code as FIASessionCode returns it, not a session number: code 2 belongs to session
  // 3.
  d.mFields[kFIASessionCode] = 2;
  d.mFields[kFIATime1] = 125000;
  Show(d);
  EXPECT_NE(mRecorder.Find("TIME LEFT"), nullptr) << mRecorder.All();
  EXPECT_NE(mRecorder.Find("QUALIFYING"), nullptr) << mRecorder.All();
  // 125000 ms is 2 min 5 s, drawn in the form with hours.
  EXPECT_NE(mRecorder.Find("0:02:05"), nullptr) << mRecorder.All();
  mPanels = 0;
  Show(d);
  EXPECT_TRUE(mRecorder.mTexts.empty());
  EXPECT_TRUE(mRecorder.mShapes.empty());
}

TEST_F(FiaRenderTest, LayoutFollowsTheDisplay) {
  // The expected values repeat the float product and the cut to a whole number, so they hold for
  // whatever display size is in use.
  EXPECT_EQ(mRender.mTop, static_cast<int32_t>(0.8f * static_cast<float>(mRender.mHeight)));
  EXPECT_EQ(mRender.mLeft, static_cast<int32_t>(0.1f * static_cast<float>(mRender.mWidth)));
  EXPECT_EQ(mRender.mCentreX, (mRender.mLeft + mRender.mRight) / 2);
}

}  // namespace
