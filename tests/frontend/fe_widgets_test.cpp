// Widgets: the scrolling list, button hints, the help ticker and the logo animation.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/debug_output.h"
#include "frontend/fe_element.h"
#include "frontend/fe_widgets.h"
#include "tests/frontend/fe_test_support.h"
#include "tests/game/game_test_support.h"
#include "tests/support/file_test_support.h"
#include "tools/mkdisc/frontend/fe_logo_frames.h"

namespace {

using fetest::MemoryFont;
using fetest::RecordingRenderer;

// Builds each widget under a fresh root element, steps it frame by frame through its update
// function and checks positions, alphas and sounds. SetUp needs its order: the heap and the
// element class handlers come before the first element, and the text table before widgets that
// look up text ids. The renderer records what is loaded and drawn, so a test can ask which text or
// how many quads appeared. Each test destroys its own widget, and TearDown then destroys the root.
class WidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::EnsureFileSystemHeap();
    RegisterFEElementClassHandlers();
    fetest::AttachFETable("ENGLISH", 0);
    mRoot = CreateContainerElement(nullptr, nullptr, 0, 0, 0, 0, 0, 0);
  }
  void TearDown() override {
    DestroyElement(mRoot);
    fetest::DetachFETable();
  }
  // Rows 11 high (line height 10 + 1).
  FESelector* List(int rows, int height) {
    std::vector<int32_t> ids;
    for (int i = 0; i < rows; ++i) ids.push_back(i % 2 ? 40 : 90);
    // CreateMenuWidget gets no count: the -1 ends the ids and so sets the number of rows.
    ids.push_back(-1);
    return CreateMenuWidget(mRoot, 100, 100, 200, height, ids.data(), &mFont.mFont);
  }
  RecordingRenderer mRenderer;
  MemoryFont mFont;
  FEElement* mRoot = nullptr;
};

TEST_F(WidgetTest, AShortListStartsAQuarterOfTheFreeHeightDownWithNoArrows) {
  FESelector* s = List(3, 110);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->mRowHeight, 11);
  EXPECT_EQ(s->mCount, 3);
  // More updates than any slide needs, so the positions below are those at rest.
  for (int i = 0; i < 20; ++i) UpdateMenuWidget(s);
  // Three rows of 11 take 33 of 110, leaving 77; a quarter, cut to a whole number, is 19. The
  // first row lies at 119 and the third at 141.
  EXPECT_EQ(s->mpRows[0]->mY, 100 + (110 - 33) / 4);
  EXPECT_EQ(s->mpRows[2]->mY, 100 + (110 - 33) / 4 + 22);
  EXPECT_EQ(SendElementMessage(s->mpUp, FEMSG_GETALPHA), 0);
  EXPECT_EQ(SendElementMessage(s->mpDown, FEMSG_GETALPHA), 0);
  // Row 0 is the current one and is brighter than the others.
  EXPECT_EQ(s->mRowColour[0], 0x808080);
  EXPECT_EQ(s->mRowColour[1], 0x606060);
  DestroyMenuWidget(s);
}

TEST_F(WidgetTest, MovingDownSlidesTheBarOverThreeFramesAndScrollsAThirdARow) {
  FESelector* s = List(10, 33);  // three rows visible
  // At the top the window is held, so the bar itself moves down one row, in three steps.
  const int32_t y0 = s->mBarCurrent.mY;
  SelectorNext(s, false);
  std::vector<int32_t> ys;
  for (int i = 0; i < 4; ++i) {
    UpdateMenuWidget(s);
    ys.push_back(s->mBarCurrent.mY);
  }
  // The bar is short of its goal by 22 / 3 = 7, then 11 / 3 = 3, then nothing, in whole numbers:
  // y0 + 4, y0 + 8, y0 + 11. The fourth update shows that it stays there.
  EXPECT_EQ(ys, (std::vector<int32_t>{y0 + 11 - 22 / 3, y0 + 11 - 11 / 3, y0 + 11, y0 + 11}));
  // Mid-list the window follows: the scroll moves a third of a row a frame.
  SelectorSetCurrent(s, 5);
  // Lets the jump to row 5 finish, so the scroll starts from exactly 5.0.
  for (int i = 0; i < 20; ++i) UpdateMenuWidget(s);
  SelectorNext(s, false);
  std::vector<float> scrolls;
  for (int i = 0; i < 4; ++i) {
    UpdateMenuWidget(s);
    scrolls.push_back(s->mScroll);
  }
  EXPECT_NEAR(scrolls[0], 5.0f + 1.0f / 3.0f, 1e-5f);
  EXPECT_NEAR(scrolls[2], 6.0f, 1e-5f);
  // Compared exactly, unlike the steps before: once there, the scroll must be 6.0 itself and not a
  // sum of thirds close to it.
  EXPECT_EQ(scrolls[3], 6.0f);
  EXPECT_EQ(SendElementMessage(s->mpDown, FEMSG_GETALPHA), 128);  // rows remain below
  DestroyMenuWidget(s);
}

TEST_F(WidgetTest, PreviousOnTheFirstRowStaysSilentlyOrWrapsWithASound) {
  FESelector* s = List(4, 110);
  gametest::MessageRecorder r({{FRONTEND_SOUND, 1}});
  // Without wrapping, the first row is a dead end: no move and no sound. With wrapping, going up
  // plays sound 10 and going down sound 11.
  SelectorPrevious(s, false);
  EXPECT_EQ(s->mCurrent, 0);
  EXPECT_EQ(r.Count(FRONTEND_SOUND), 0);
  SelectorPrevious(s, true);
  EXPECT_EQ(s->mCurrent, 3);
  ASSERT_EQ(r.Count(FRONTEND_SOUND), 1);
  EXPECT_EQ(r.Of(FRONTEND_SOUND)[0].mWords[0], 10);
  SelectorNext(s, true);
  EXPECT_EQ(s->mCurrent, 0);
  EXPECT_EQ(r.Of(FRONTEND_SOUND)[1].mWords[0], 11);
  // A row past the end returns 0, and a valid one returns 1 and becomes current.
  EXPECT_EQ(SelectorSetCurrent(s, 9), 0);
  EXPECT_EQ(SelectorSetCurrent(s, 2), 1);
  // Row 2 no longer exists in a list of two, so the selection falls back to the last row, 1.
  SelectorSetCount(s, 2);
  EXPECT_EQ(s->mCurrent, 1);
  DestroyMenuWidget(s);
}

TEST_F(WidgetTest, RowsOutOfRangeAreRefusedWithAMessage) {
  FESelector* s = List(2, 110);
  ScopedDebugCapture capture;
  s->SetItemText(-1, 5);
  s->SetItemText(24, 5);
  // Index 2 is the first past a list of two. The refused command returns 0, the same as a row with
  // no flags, so the message is what tells them apart.
  EXPECT_EQ(s->SendCommand(2, FEMSG_GETFLAGS, 0, 0), 0);
  s->SetItemToggle(5, 1);
  const std::string text = capture.Text();
  EXPECT_NE(text.find("FESelector::SetItemText Item index out of range!\n"), std::string::npos);
  EXPECT_NE(text.find("FESelector::SendCommand Item index out of range!\n"), std::string::npos);
  EXPECT_NE(text.find("FESelector::SetItemToggle Item index out of range!\n"), std::string::npos);
  s->SetItemText(1, 5);
  mRenderer.Clear();
  // Drawing the bar also draws the rows' texts; text 5 is "BACK", which proves that the valid call
  // after the refused ones took effect.
  SendElementMessage(s->mpBar, FEMSG_DRAW);
  EXPECT_TRUE(mRenderer.Drew("BACK"));
  DestroyMenuWidget(s);
}

TEST_F(WidgetTest, ADisabledRowIsHalfBrightAndShowsNoArrowsEvenWithItsToggle) {
  FESelector* s = List(3, 110);
  s->SetItemToggle(0, 1);
  for (int i = 0; i < 5; ++i) UpdateMenuWidget(s);
  // The current row's toggle brings up the arrows. Disabling that row must hide them again
  // although its toggle is still set.
  EXPECT_EQ(SendElementMessage(s->mpLeft, FEMSG_GETALPHA), 128);
  s->SendCommand(0, FEMSG_SETFLAGS, kFERowDisabled, 0);
  for (int i = 0; i < 5; ++i) UpdateMenuWidget(s);
  EXPECT_EQ(SendElementMessage(s->mpRows[0], FEMSG_GETALPHA), 64);
  EXPECT_EQ(SendElementMessage(s->mpRows[1], FEMSG_GETALPHA), 128);
  EXPECT_EQ(SendElementMessage(s->mpLeft, FEMSG_GETALPHA), 0);
  EXPECT_EQ(SendElementMessage(s->mpRight, FEMSG_GETALPHA), 0);
  DestroyMenuWidget(s);
}

TEST_F(WidgetTest, TheSampleDiscHoldsEveryFrameTheLogoAsksForAndItRestsOnItsFirst) {
  // Drops names loaded earlier, so what remains is what the logo itself asks for.
  mRenderer.mLoaded.clear();
  FELogoAnimation* l = CreateLogoAnimation(43, 2, 90, 90);
  ASSERT_NE(l, nullptr);
  std::set<std::string> asked(mRenderer.mLoaded.begin(), mRenderer.mLoaded.end());
  ASSERT_EQ(asked.size(), static_cast<size_t>(mkdisc::kSampleLogoFrames));
  const std::vector<mkdisc::SampleFETexture> frames = mkdisc::SampleLogoFrames();
  ASSERT_EQ(frames.size(), static_cast<size_t>(mkdisc::kSampleLogoFrames));
  std::set<std::string> written;
  for (const mkdisc::SampleFETexture& f : frames) {
    std::string name = f.path.substr(0, f.path.size() - 4);  // without ".ssh"
    // The disc paths use forward slashes and the asked names backslashes, so they must be brought
    // to one form before the sets can be compared.
    std::replace(name.begin(), name.end(), '/', '\\');
    written.insert(name);
  }
  EXPECT_EQ(written, asked);
  EXPECT_EQ(SendElementMessage(l->mpImage, FEMSG_GETFRAMECOUNT), mkdisc::kSampleLogoFrames);
  // A paused logo shows its first frame, which its last run ends on: the same picture.
  EXPECT_EQ(frames.front().image.levels, frames.back().image.levels);
  // Guards the check above: equal first and last frames would mean little if the frames were all
  // the same picture.
  EXPECT_NE(frames.front().image.levels, frames[mkdisc::kSampleLogoFrames / 4].image.levels);
  DestroyLogoAnimation(l);
}

TEST_F(WidgetTest, TheLogoFirstMovesAfter250FramesThenPausesFor500) {
  FELogoAnimation* l = CreateLogoAnimation(43, 2, 90, 90);
  ASSERT_NE(l, nullptr);
  std::vector<int> starts;
  int last = 0;
  // 1200 frames hold two starts, at 251 and 251 + 674 = 925.
  for (int frame = 1; frame <= 1200; ++frame) {
    UpdateLogoAnimation(l);
    // A start is the frame on which the step leaves 0 for 1; comparing with the last step keeps
    // one run from being counted twice.
    if (l->mStep == 1 && last == 0) starts.push_back(frame);
    last = l->mStep;
  }
  ASSERT_GE(starts.size(), 2u);
  EXPECT_EQ(starts[0], 251);
  // A run: 86 steps, a 10-frame pause, the other 78 steps, then 500 frames of rest.
  EXPECT_EQ(starts[1] - starts[0], 164 + 10 + 500);
  DestroyLogoAnimation(l);
}

TEST_F(WidgetTest, AHintsNewLabelFadesOutThenInCentredOverTheIcon) {
  FEButtonHint* h = CreateButtonHint(100, 400, "New/Buttons/x", 10, 5, &mFont.mFont, 24, 32);
  ASSERT_NE(h, nullptr);
  // The label is 28 wide over an icon of 24, so it begins 2 to the left of the icon, at 98.
  // "SELECT" is 42 wide and begins at 91.
  EXPECT_EQ(h->mpLabel->mX, 100 + (24 - 28) / 2);
  SetButtonHintText(h, 295, false);
  int frames = 0;
  // The old text stays until it has faded out, which takes 8 updates. The limit of 20 ends the
  // loop if the change never comes.
  while (h->mShownText != 295 && frames < 20) {
    UpdateButtonHint(h);
    ++frames;
  }
  EXPECT_EQ(frames, 8);
  EXPECT_EQ(h->mpLabel->mX, 100 + (24 - 42) / 2);  // "SELECT"
  // No update follows before the check, so the icon must be hidden at once and not fade.
  ShowButtonHint(h, false, true);
  EXPECT_EQ(SendElementMessage(h->mpIcon, FEMSG_GETALPHA), 0);
  DestroyButtonHint(h);
}

TEST_F(WidgetTest, TheTickerScrollsLeftAndComesBackInFromTheRight) {
  FEHelpTicker* t = CreateHelpTicker(406, 88, 426, 5, &mFont.mFont);
  ASSERT_NE(t, nullptr);
  UpdateHelpTicker(t);
  EXPECT_EQ(t->mX, 426);
  EXPECT_TRUE(mRenderer.Drew("BACK"));
  SetHelpTickerScrolling(t, true);
  // Ten updates move the text from 426 to 406, 2 a frame.
  for (int i = 0; i < 10; ++i) UpdateHelpTicker(t);
  EXPECT_EQ(t->mX, 406);
  // Stops on the update that puts the text back at 512, with a limit of 200 so that a ticker that
  // never returns fails the check below.
  for (int i = 0; i < 200 && t->mX != 512; ++i) UpdateHelpTicker(t);
  EXPECT_EQ(t->mX, 512);
  DestroyHelpTicker(t);
}

TEST_F(WidgetTest, AudioLevelBarsLightTheSegmentsBelowTheLevel) {
  FEAudioLevelBars* b = CreateAudioLevelBars(50, 60, 20, 4);
  ASSERT_NE(b, nullptr);
  // Twenty segments are asked for and twelve made.
  EXPECT_EQ(b->mCount, 12);  // at most twelve segments
  EXPECT_EQ(b->mpColours[1]->mpParent, b->mpColours[0]);
  // The segments are 16 apart, so the fourth lies at 50 + 3 * 16 = 98.
  EXPECT_EQ(b->mpColours[3]->mX, 50 + 48);
  EXPECT_EQ(static_cast<uint32_t>(SendElementMessage(b->mpColours[6], FEMSG_GETCOLOUR)),
            static_cast<uint32_t>(64 | 64 << 8 | 80 << 16));
  DrawAudioLevelBars(b, true);
  // At level 4 the segments 0 to 3 are lit, and segment 4 is the first dark one.
  EXPECT_EQ(SendElementMessage(b->mpColours[3], FEMSG_GETALPHA), 128);
  EXPECT_EQ(SendElementMessage(b->mpColours[4], FEMSG_GETALPHA), 0);
  DrawAudioLevelBars(b, false);
  EXPECT_EQ(SendElementMessage(b->mpFrames[0], FEMSG_GETALPHA), 96);
  EXPECT_EQ(mRenderer.mQuads.size(), 16u);  // twice the four lit segments, each a colour and a frame
  // Levels are held between 0 and the number of segments: -3 becomes 0 and 99 becomes 12.
  SetAudioLevel(b, -3);
  EXPECT_EQ(b->mLevel, 0);
  SetAudioLevel(b, 99);
  EXPECT_EQ(b->mLevel, 12);
  DestroyAudioLevelBars(b);
}

}  // namespace
