// The in-race menu renderer with a recorder: option values by their range and decimals, the
// prompt icons by language, the pause page's state words, a list that scrolls its selection into
// view, the single-item page without the up/down prompt, and the pit plan chart.
#include <gtest/gtest.h>

#include <cstring>

#include "bridge/bridge_main.h"
#include "bridge/bridge_panels.h"
#include "core/data_log.h"
#include "core/race_event_messages.h"
#include "render/engine/gs_setup.h"
#include "render/osd/menu_renderer.h"
#include "render/osd/osd_queries.h"
#include "tests/render/osd/osd_fixture.h"
#include "tools/mkdisc/osd/menu_textures.h"

namespace {

using osdtest::OsdFixture;

// Runs the menu renderer against the fixture's recorder and checks the shapes, texts and shown
// flags that result. Some tests call its drawing methods directly; the others send a record down
// the PIT_LANE_INTERACTION chain, call Draw and then Clean the interaction. SetUp fills in the
// textures, string table and fonts by hand, so they must be in place before a test draws. The
// screen size and the shown flags are globals that outlive a test, so TearDown puts them back.
class MenuRender : public OsdFixture {
 public:
  void SetUp() override {
    // The base set-up comes first because it writes box.sfn, which both menu fonts load below.
    OsdFixture::SetUp();
    gpDataLog->Reset();
    gOSDQueries = {};
    // The old size is kept for TearDown. At 512 x 512 one pixel is 1/512 of the screen, which the
    // scroll step and the expected text positions rely on.
    mScreen[0] = gScreenSpaceWidth;
    mScreen[1] = gScreenSpaceHeight;
    gScreenSpaceWidth = 512;
    gScreenSpaceHeight = 512;
    for (const mkdisc::SampleOsdTexture& t : mkdisc::SampleMenuTextures())
      WriteFile(t.path, mkdisc::WriteShape({t.image}));
    // 420 entries make room for the highest id, 417. Each id in use gets its own number as
    // wording, so a drawn "T157" names the table entry it came from.
    std::vector<std::string> wording(420, "");
    for (int id : {129, 130, 157, 196, 247, 71, 400, 416, 417})
      wording[static_cast<size_t>(id)] = "T" + std::to_string(id);
    UseTable(wording);
    mRender.mTextures.mCount = 0;
    EngineTextureManager::SetFolder("gfx/menu/");
    for (int i = 0; i < kMenuTextureCount; ++i)
      mRender.mTextureIndex[i] = INGAMEMENURENDER::AddTexture(&mRender.mTextures, kMenuTextureNames[i], 2);
    // The count started at 0, so this shows that each name took an entry of its own.
    ASSERT_EQ(mRender.mTextures.mCount, kMenuTextureCount);
    // The fixture's box font stands in for both menu fonts.
    ASSERT_EQ(FONT::Load(&mRender.mMenuFont, "box.sfn", 0, kMenuFontLayer), 1);
    ASSERT_EQ(FONT::Load(&mRender.mPromptFont, "box.sfn", 0, kMenuFontLayer), 1);
    mRender.mInitDone = 1;
  }
  void TearDown() override {
    gScreenSpaceWidth = mScreen[0];
    gScreenSpaceHeight = mScreen[1];
    InfoPanelPageShown = 0;
    InGameMenuShown = 0;
    PauseMenuShown = 0;
    gOSDQueries = {};
    // The menu fonts go before the base class takes down the fixture they were loaded in.
    FONT::Destroy(&mRender.mMenuFont, 0);
    FONT::Destroy(&mRender.mPromptFont, 0);
    OsdFixture::TearDown();
  }
  // Goes from a kMenu constant through mTextureIndex to the renderer's own texture entry, so it
  // works only after SetUp has filled both.
  int16_t Material(int texture, int slot = 1) const {
    return mRender.mTextures.mEntries[mRender.mTextureIndex[texture]].mMaterials[slot];
  }
  // Compares materials alone and looks at all shapes since the last Clear, so a test that draws
  // twice must clear in between.
  bool Drew(int16_t material) const {
    for (const osdtest::DrawnShape& s : mRecorder.mShapes)
      if (s.material == material) return true;
    return false;
  }
  // Returns the last text of this one call, or an empty string when nothing was drawn, which is
  // what the single-value check expects.
  std::string Value(int32_t value, int32_t count, int32_t lo, int32_t hi, int32_t decimals, int32_t title = 0) {
    mRecorder.Clear();
    mRender.DrawOptionValue(1, value, count, 0, lo, hi, decimals, 0.67f, 0.4f, 0.83f, 0.5f, title);
    return mRecorder.mTexts.empty() ? "" : mRecorder.mTexts.back().text;
  }
  INGAMEMENURENDER mRender;
  int32_t mScreen[2] = {};
};

TEST_F(MenuRender, OptionValuesFollowTheirRangeAndDecimals) {
  struct Case {
    int32_t value, count, lo, hi, decimals, title;
    const char* text;
  };
  // The value is a step between lo and hi: 3 of 5 up to 12345 is 3 * 12345 / 4 = 9258.75, cut to
  // 9258 and shown with two decimals as 92.58. When lo equals hi the value itself is shown, and
  // title 368 turns 7 into 1:07.
  const Case cases[] = {
      {0, 2, 5, 9, 0, 0, "5"},         {1, 2, 5, 9, 0, 0, "9"},      {1, 11, 0, 100, 1, 0, "1.0"},
      {3, 5, 0, 12345, 2, 0, "92.58"}, {7, 9, 3, 3, 0, 0, "7"},      {7, 9, 3, 3, 0, 368, "1:07"},
      {4, 5, 0, 40, 3, 0, "0.040"},    {1, 2, 0, 123456, 5, 0, "1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Value(c.value, c.count, c.lo, c.hi, c.decimals, c.title), c.text)
        << c.value << " of " << c.count << " from " << c.lo << " to " << c.hi;
  EXPECT_EQ(Value(0, 1, 0, 10, 0), "") << "a single value shows nothing";
}

TEST_F(MenuRender, PromptIconsFollowTheLanguage) {
  struct Case {
    int32_t language;
    int confirm, back;
  };
  // Language 11 confirms with the circle and goes back with the cross; the other two use cross and
  // triangle.
  const Case cases[] = {{0, kMenuCross, kMenuTriangle}, {2, kMenuCross, kMenuTriangle}, {11, kMenuCircle, kMenuCross}};
  for (const Case& c : cases) {
    mText.mLanguage = c.language;
    mRecorder.Clear();
    mRender.DrawPanel(157, 4, 0.23f, 0.23f, 0.77f, 0.7f);
    MenuItemEntry item = {196, kItemAction, 0};
    float scroll = 0;
    mRender.DrawItems(&item, 1, 0, &scroll, 0.25f, 0.3f, 0.75f, 0.7f);
    EXPECT_TRUE(Drew(Material(c.confirm))) << "language " << c.language;
    EXPECT_TRUE(Drew(Material(c.back))) << "language " << c.language;
    // The cross appears in both sets, so the icon that must be absent is the one the other set
    // uses.
    const int other = c.language == 11 ? kMenuTriangle : kMenuCircle;
    EXPECT_FALSE(Drew(Material(other))) << "language " << c.language;
  }
}

// The pit-lane record as the bridge keeps it, sent for the current tick.
void SendInteraction(void* record) {
  // Init comes before the send so the interaction is ready to take the record. Callers keep the
  // record alive through Draw and call Clean afterwards.
  gpBridgeMain->GetPitInteraction()->Init();
  gpMessageChains->ExecuteChain(PIT_LANE_INTERACTION, record);
}

TEST_F(MenuRender, PauseRecordSetsPauseMenuShownAndOtherKindsTheMenuWord) {
  InGameMenuItem items[2] = {};
  items[0].mLabel = 196;
  items[1].mLabel = 129;
  InGameMenuPage page = {0, 2, 0, 157, items};
  struct Case {
    int32_t kind;
    int32_t menuShown, pauseShown;
    bool draws;
  };
  // The order matters too: kind 1 after kind 3 must also bring PauseMenuShown back to 0, and kind
  // 14 must clear the menu word left by kind 5.
  const Case cases[] = {{3, 0, 1, true}, {1, 1, 0, false}, {4, 1, 0, false}, {5, 1, 0, true}, {14, 0, 0, false}};
  for (const Case& c : cases) {
    MenuInteraction record = {};
    record.mKind = c.kind;
    record.mpPage = &page;
    SendInteraction(&record);
    mRecorder.Clear();
    mRender.Draw();
    EXPECT_EQ(InGameMenuShown, c.menuShown) << "kind " << c.kind;
    EXPECT_EQ(PauseMenuShown, c.pauseShown) << "kind " << c.kind;
    EXPECT_EQ(!mRecorder.mShapes.empty(), c.draws) << "kind " << c.kind;
    gpBridgeMain->GetPitInteraction()->Clean();
  }
}

TEST_F(MenuRender, ALongListScrollsTheSelectionIntoViewByAtLeastAPixelAFrame) {
  MenuItemEntry items[20];
  for (int i = 0; i < 20; ++i) items[i] = {196, kItemAction, 0};
  // The range from 0.3 to 0.5 is about 102 pixels, far too short for 20 lines of 16 pixels, so
  // reaching item 19 needs scrolling.
  mRender.DrawPanel(157, 2, 0.23f, 0.23f, 0.77f, 0.5f);
  float scroll = 0.0f, last = 0.0f;
  int frames = 0;
  // Bit 2 of the result means the list is still moving, and each call counts as one frame. The
  // limit of 200 keeps a list that never settles from hanging the test.
  while (frames < 200 && (mRender.DrawItems(items, 20, 19, &scroll, 0.25f, 0.3f, 0.75f, 0.5f) & 2)) {
    // Scroll runs negative, so each frame must lower it by at least 1/512; the 1e-6 allows for
    // float rounding.
    EXPECT_LE(scroll, last - 1.0f / 512.0f + 1e-6f);
    last = scroll;
    ++frames;
  }
  EXPECT_LT(frames, 200) << "the last item never came into view";
  EXPECT_GT(frames, 1);
}

TEST_F(MenuRender, ASingleItemPageHasNoUpDownPrompt) {
  InGameMenuItem one[1] = {};
  one[0].mLabel = 129;
  InGameMenuPage page = {1, 1, 0, 157, one};
  MenuInteraction record = {};
  record.mKind = 2;
  record.mpPage = &page;
  SendInteraction(&record);
  mRender.Draw();
  EXPECT_FALSE(Drew(Material(kMenuUpDown)));
  // Shows that the page was drawn at all; otherwise the missing prompt above would prove nothing.
  EXPECT_TRUE(Drew(Material(kMenuPanel, 2)));
  gpBridgeMain->GetPitInteraction()->Clean();
  InGameMenuItem two[2] = {one[0], one[0]};
  // The record still points at this page, so changing it in place is enough for the second send.
  page = {1, 2, 0, 157, two};
  SendInteraction(&record);
  mRecorder.Clear();
  mRender.Draw();
  EXPECT_TRUE(Drew(Material(kMenuUpDown)));
  gpBridgeMain->GetPitInteraction()->Clean();
}

}  // namespace

namespace {

// The pause menu's root page as drawn: every text at its pixel in its colour, in draw order.
TEST_F(MenuRender, ThePauseRootPageDrawsItsTextsWhereTheLayoutPutsThem) {
  InGameMenuItem items[4] = {};
  const int32_t labels[4] = {196, 129, 130, 157};
  for (int i = 0; i < 4; ++i) {
    items[i].mLabel = labels[i];
    items[i].mKind = i == 0 ? kMenuItemAction : kMenuItemSubPage;
  }
  items[1].mCount = -1;  // disabled
  // Row 2 is selected, which is why the T400 prompt comes just before T130 in the draw order.
  InGameMenuPage page = {0, 4, 2, 157, items};
  MenuInteraction record = {};
  record.mKind = 3;
  record.mpPage = &page;
  SendInteraction(&record);
  mRender.Draw();
  std::string drawn;
  // Each text appears twice, first in black one pixel right and down, then in its own colour. The
  // title's four 8-pixel glyphs are 32 wide, so centring on 256 starts it at 240.
  for (const osdtest::DrawnText& t : mRecorder.mTexts) {
    char line[96];
    std::snprintf(line, sizeof line, "%s@%d,%d#%08x ", t.text.c_str(), static_cast<int>(t.x), static_cast<int>(t.y),
                  t.colour);
    drawn += line;
  }
  // On 512 x 512 the panel is widened to 0.176-0.824 and lifted to 0.114-0.702: the title centred
  // on 256 at 0.114 + 15 px, the up/down and select prompts on the footer line, the items one
  // 16-pixel line apart from the clip top, the disabled one grey.
  EXPECT_EQ(drawn,
            "T157@241,74#80000000 T157@240,73#80808080 "
            "T416@203,344#80000000 T416@202,343#80808080 "
            "T196@130,106#80000000 T196@129,105#80808080 "
            "T129@130,122#80000000 T129@129,121#80444444 "
            "T400@354,344#80000000 T400@353,343#80808080 "
            "T130@130,138#80000000 T130@129,137#80808080 "
            "T157@130,154#80000000 T157@129,153#80808080 ");
  gpBridgeMain->GetPitInteraction()->Clean();
}

TEST_F(MenuRender, ThePitPlanChartPutsEachStopOnTheLapScaleAndLightsTheSelectedStint) {
  // Three stints over 58 laps; the selected next value 2 is the second stint's.
  PitPlanMenuRecord plan = {7, {0, 0}, {{1, 20, 1}, {21, 40, 2}, {41, 58, 0}}, 2, 3, 1};
  SendInteraction(&plan);
  mRender.Draw();
  EXPECT_EQ(InGameMenuShown, 0);
  const osdtest::DrawnText* zero = mRecorder.Find("0");
  const osdtest::DrawnText* first = mRecorder.Find("20");
  const osdtest::DrawnText* second = mRecorder.Find("40");
  const osdtest::DrawnText* last = mRecorder.Find("58");
  ASSERT_TRUE(zero && first && second && last) << mRecorder.All();
  // The stop laps stand on one scale from lap 0 to the last stop: equal-width numbers keep the
  // ratio of their laps' gaps.
  EXPECT_LT(zero->x, first->x);
  EXPECT_LT(first->x, second->x);
  EXPECT_LT(second->x, last->x);
  // The gaps are 18 and 20 laps, a ratio of 0.9. The gap from "0" is left out because that label
  // is one glyph narrower.
  EXPECT_NEAR((last->x - second->x) / (second->x - first->x), 18.0f / 20.0f, 0.05f);
  // Find returns the first draw of each number, so these are first-draw colours; only the selected
  // stint's differs.
  EXPECT_EQ(first->colour, 0x20000000u);
  EXPECT_NE(second->colour, 0x20000000u);
  EXPECT_EQ(last->colour, 0x20000000u);
  gpBridgeMain->GetPitInteraction()->Clean();
}

}  // namespace
