// The in-race panels through a recorder: the time, delta, gear, speed and position texts, the
// element positions of each screen layout, the French time formats, the print helpers' shadow and
// centring, and the rev-light table.
#include <string>

#include "bridge/bridge_main.h"
#include "core/data_log.h"
#include "osd_fixture.h"
#include "render/osd/game/osd_manager.h"
#include "render/osd/osd_panel_render_2002.h"
#include "render/osd/osd_queries.h"

namespace osdtest {
namespace {

class OsdPanel : public OsdFixture {
 public:
  void SetUp() override {
    OsdFixture::SetUp();
    gpDataLog->Reset();
    gpDataLog->Register("OSDLevel", &mLevel, DataLogType::UInt8);
    gpDataLog->Register("SpeedDisplay", &mSpeedDisplay, DataLogType::UInt8);
    gpDataLog->Register("Language", &mLanguage, DataLogType::UInt8);
    gpDataLog->Register("PlayerCount", &mPlayers, DataLogType::UInt8);
    UseTable(Wording());
    // The HUD font: the box font stands in (the panel draws through the recorder).
    FONT::Destroy(&mPanel.mHudFont, 0);
    ASSERT_EQ(FONT::Load(&mPanel.mHudFont, "box.sfn", 0, kOSDLayer + 1), 1);
    gOSDQueries = {};
  }
  void TearDown() override {
    gOSDQueries = {};
    gpDataLog->Reset();
    OsdFixture::TearDown();
  }
  static std::vector<std::string> Wording() {
    std::vector<std::string> w(128);
    w[87] = "LAP";
    w[97] = "GEAR";
    w[98] = "MPH";
    w[99] = "KMH";
    w[104] = "POS";
    return w;
  }
  // The panel record as the bridge would hand it over.
  void Panel(int32_t mode, int32_t time, int32_t delta = 0) {
    mPanel.mPanel = {};
    mPanel.mPanel.mFields[kOSDTimeMode] = mode;
    mPanel.mPanel.mFields[kOSDTime] = time;
    mPanel.mPanel.mFields[kOSDDelta] = delta;
  }
  std::string LapTimeText(int32_t mode, int32_t time, int32_t delta = 0) {
    Panel(mode, time, delta);
    mRecorder.Clear();
    mPanel.DrawLapTime(0, kElLapTime);
    // The text and its shadow: the second is the text.
    return mRecorder.mTexts.size() == 2 ? mRecorder.mTexts[1].text : "";
  }

  OSDPANELRENDER2002 mPanel;
  uint8_t mLevel = 2, mSpeedDisplay = 1, mLanguage = 0, mPlayers = 1;
};

TEST_F(OsdPanel, LapTimesShowMinutesSecondsAndTenthsOrThePlaceholder) {
  EXPECT_EQ(LapTimeText(kTimeModeRunning, 83456), "1:23.4");
  EXPECT_EQ(LapTimeText(kTimeModeSplit, 83456), "1:23.4");
  EXPECT_EQ(LapTimeText(kTimeModeRunning, 3600000), "--:--.-");
  EXPECT_EQ(LapTimeText(kTimeModeNoLap, 5000), "--:--.-");
  // The reference box: the long placeholder at an hour or more.
  Panel(0, 0);
  mPanel.mPanel.mFields[kOSDReference] = 3600000;
  mPanel.DrawBestTime(kElBestTime);
  ASSERT_NE(mRecorder.Find("--:--.---"), nullptr) << mRecorder.All();
  EXPECT_EQ(mRecorder.Find("--:--.---", 0x80808080u)->x, 116.0f);
}

TEST_F(OsdPanel, SplitDifferencesAreSignedAndZeroShowsNothing) {
  EXPECT_EQ(LapTimeText(kTimeModeDelta, 0, -2340), "-2.3");
  EXPECT_EQ(LapTimeText(kTimeModeDelta, 0, 61000), "+1:01.0");
  EXPECT_EQ(LapTimeText(kTimeModeDelta, 0, 0), "");
  EXPECT_EQ(LapTimeText(kTimeModeDelta, 0, 3600000), "");
}

TEST_F(OsdPanel, FrenchUsesTheApostropheForms) {
  mLanguage = kFrenchLanguage;
  EXPECT_EQ(LapTimeText(kTimeModeRunning, 83456), "1'23\"4");
  char text[32];
  std::snprintf(text, sizeof text, mPanel.GetTimeFormat(kFormatThousandths), 1, 23, 456);
  EXPECT_STREQ(text, "1'23\"456");
  mLanguage = 3;
  EXPECT_STREQ(mPanel.GetTimeFormat(kFormatThousandths), "%d:%02d.%03d");
}

TEST_F(OsdPanel, GearsAndSpeedsByTheSetting) {
  struct Case {
    int32_t gear;
    const char* text;
  } gears[] = {{-1, "R"}, {0, "N"}, {1, "1"}, {7, "7"}};
  for (const Case& c : gears) {
    Panel(0, 0);
    mPanel.mPanel.mFields[kOSDGear] = c.gear;
    mRecorder.Clear();
    mPanel.DrawGear(kElGear);
    ASSERT_NE(mRecorder.Find(c.text), nullptr) << c.gear << " " << mRecorder.All();
  }
  Panel(0, 0);
  mPanel.mPanel.mFields[kOSDSpeed] = 200;
  mSpeedDisplay = 0;
  mRecorder.Clear();
  mPanel.DrawSpeed(kElSpeed);
  ASSERT_NE(mRecorder.Find("MPH"), nullptr);
  const DrawnText* value = mRecorder.Find("125", 0x80808080u);
  ASSERT_NE(value, nullptr) << mRecorder.All();
  EXPECT_EQ(value->x, 336.0f + 2 + 3 * kGlyphAdvance);  // after the label and the gap
  mSpeedDisplay = 1;
  mRecorder.Clear();
  mPanel.DrawSpeed(kElSpeed);
  EXPECT_NE(mRecorder.Find("200", 0x80808080u), nullptr);
}

TEST_F(OsdPanel, PositionNeedsAFieldOfTwoOrMore) {
  Panel(0, 0);
  mPanel.mPanel.mFields[kOSDPosition] = 3;
  mPanel.DrawPosition(kElPos);
  const DrawnText* value = mRecorder.Find("3/22", 0x80808080u);
  ASSERT_NE(value, nullptr) << mRecorder.All();
  EXPECT_EQ(value->x, 24.0f + 3 * kGlyphAdvance + 4);
  ASSERT_NE(mRecorder.Find("POS"), nullptr);
  EXPECT_EQ(mRecorder.Find("POS", 0x80808080u)->x, 24.0f);
  mRecorder.Clear();
  gOSDQueries.mHasFullField = [] { return 0; };
  mPanel.DrawPosition(kElPos);
  EXPECT_TRUE(mRecorder.mTexts.empty()) << mRecorder.All();
}

// Where the lap counter lands in each layout, through Render with the screen configuration.
TEST_F(OsdPanel, ElementPositionsFollowTheScreenLayout) {
  struct Case {
    int32_t views, split;
    float lapX, lapY;
    bool speedBox;  // the layouts whose speed sits in a right-capped box
  } cases[] = {
      {1, 0, 24, 61, false}, {2, 0, 24, 61, false}, {2, 1, 24, 61, true}, {4, 2, 12, 41, true}, {2, 2, 12, 41, true}};
  for (const Case& c : cases) {
    int32_t config[3] = {c.views, c.split, 0};
    mPanel.mScreenConfig.Handle(config);
    Panel(kTimeModeRunning, 1000);
    mPanel.mPanel.mFields[kOSDLap] = 2;
    mPanel.mPanel.mFields[kOSDRaceLaps] = 5;
    mRecorder.Clear();
    // Render copies the record from the bridge: feed it there.
    OSDPanelData record = mPanel.mPanel;
    gpBridgeMain->mpOSDPanel->mViews[0].mNewest = record;
    gpBridgeMain->mpOSDPanel->mViews[0].mPrevious = record;
    mPanel.Render(0, nullptr);
    const DrawnText* lap = mRecorder.Find("LAP", 0x80808080u);
    ASSERT_NE(lap, nullptr) << c.views << "/" << c.split << " " << mRecorder.All();
    EXPECT_EQ(lap->x, c.lapX);
    EXPECT_EQ(lap->y, c.lapY);
    EXPECT_NE(mRecorder.Find("2/5", 0x80808080u), nullptr);
    // Only one view shows the lap time box with the time; the quarters have none.
    EXPECT_EQ(mRecorder.Find("0:01.0") != nullptr, c.views <= 2 && c.split <= 1) << c.views << "/" << c.split;
  }
}

TEST_F(OsdPanel, PrintHelpersDrawTheShadowFirstAndCentreOnAHalf) {
  OSDPrint(&mFont, 10, 20, 0x80808080u, 0, 0, "%d", 5);
  ASSERT_EQ(mRecorder.mTexts.size(), 1u);
  mRecorder.Clear();
  OSDPrint(&mFont, 10, 20, 0x80808080u, 1, 0x80000000u, "%d", 5);
  ASSERT_EQ(mRecorder.mTexts.size(), 2u);
  EXPECT_EQ(mRecorder.mTexts[0].x, 11.0f);
  EXPECT_EQ(mRecorder.mTexts[0].y, 21.0f);
  EXPECT_EQ(mRecorder.mTexts[0].colour, 0x80000000u);
  mRecorder.Clear();
  OSDPrintCentred(&mFont, 100, 0, 0x80808080u, 0, 0, "!");
  EXPECT_EQ(mRecorder.mTexts[0].x, 97.0f);  // 7 wide: half rounds towards zero
  mRecorder.Clear();
  OSDPrintRight(&mFont, 100, 0, 0x80808080u, 0, 0, "AB");
  EXPECT_EQ(mRecorder.mTexts[0].x, 84.0f);
  // Bounded: a text longer than the shared buffer is cut, not overrun.
  std::string longText(600, 'A');
  mRecorder.Clear();
  OSDPrint(&mFont, 0, 0, 0x80808080u, 0, 0, "%s", longText.c_str());
  EXPECT_EQ(mRecorder.mTexts[0].text.size(), static_cast<size_t>(kOSDTextBuffer - 1));
}

TEST_F(OsdPanel, RevLightsFollowTheRevolutions) {
  Panel(0, 0);
  mPanel.mPanel.mFields[kOSDCar] = 4;
  mPanel.mPanel.mFields[kOSDRevs] = 15750;
  mPanel.PublishRevLightLevel();
  EXPECT_EQ(RevLightLevels[4], 4);
  mPanel.mPanel.mFields[kOSDRevs] = 15751;
  mPanel.PublishRevLightLevel();
  EXPECT_EQ(RevLightLevels[4], 5);
  mPanel.mPanel.mFields[kOSDCar] = 22;  // not published
  mPanel.PublishRevLightLevel();
}

}  // namespace
}  // namespace osdtest
