// The credits: one block at a time rising and fading, its stay growing with its length, empty
// blocks, the loop back to the first block and leaving with back.
#include <gtest/gtest.h>

#include "frontend/fe_element.h"
#include "frontend/fe_movie_controller.h"
#include "frontend/screens/credits_screen.h"
#include "tests/frontend/menu_screen_harness.h"

namespace {

using namespace fetest;

// Runs the credits screen frame by frame on the menu harness and reads back what it did, partly
// from its own fields and partly through element messages for text, alpha and height. A block's
// progress value drives its rise, stay and fall. The cases follow a block to its hand-over, then
// set or read the progress directly to reach the empty block, the wrap to the first one and the
// restart after leaving.
class CreditsScreen : public MenuScreenHarness {
 protected:
  CreditsScreen() : MenuScreenHarness({kFEScreenCredits}) {}
  FECreditsScreen* Screen() { return static_cast<FECreditsScreen*>(Slot(kFEScreenCredits)); }
  // The element writes its text into a zeroed buffer, and counting stops at the first zero unit.
  int32_t TextLength(int line) {
    uint16_t text[kFETextRoom] = {};
    SendElementMessage(Screen()->mpLines[line], FEMSG_GETTEXT, reinterpret_cast<intptr_t>(text));
    int32_t n = 0;
    while (text[n]) ++n;
    return n;
  }
};

TEST_F(CreditsScreen, TheFirstBlockRisesStaysForItsLengthAndHandsOver) {
  GotoScreen(Slot(kFEScreenCredits), false);
  for (int i = 0; i < 40 && Current() != Screen(); ++i) Frames(1);
  ASSERT_EQ(Current(), Screen());
  EXPECT_EQ(gFEMovieController.mCurrent, kFEMovieExtra);
  FECreditsScreen* s = Screen();
  const int32_t n = TextLength(0);
  ASSERT_GT(n, 0);
  EXPECT_FLOAT_EQ(s->mHold[0], static_cast<float>(n) * 0.05f);
  // Frames counted with the switch's own, the screen's first update.
  int frames = 1;
  // The limit of 2000 frames ends the loop even if the block never hands over.
  while (s->mCurrent == 0 && frames < 2000) {
    Frames(1);
    ++frames;
    if (frames == 20) {
      // Halfway through the 40-frame rise the alpha is half of 128.
      EXPECT_NEAR(SendElementMessage(s->mpLines[0], FEMSG_GETALPHA), 64, 1);
    }
    if (frames == 40) {
      EXPECT_NEAR(SendElementMessage(s->mpLines[0], FEMSG_GETALPHA), 128, 1);
      EXPECT_NEAR(SendElementMessage(s->mpLines[0], FEMSG_GETY), s->mRestY[0], 1);
    }
  }
  // A character's 0.05 of hold lasts two frames, so progress moves 0.025 a frame and the other 2.0
  // takes 80. With 100 characters that is 280 frames.
  EXPECT_NEAR(frames, 2 * n + 80, 1);
  EXPECT_EQ(s->mCurrent, 1);
  // The old block sinks back to y 440 over 80 frames while the next one rises.
  Frames(40);
  EXPECT_GT(SendElementMessage(s->mpLines[0], FEMSG_GETALPHA), 0);
  EXPECT_EQ(SendElementMessage(s->mpLines[1], FEMSG_GETALPHA), 128);
  Frames(41);
  EXPECT_EQ(s->mProgress[0], 0.0f);
  EXPECT_EQ(SendElementMessage(s->mpLines[0], FEMSG_GETALPHA), 0);
}

TEST_F(CreditsScreen, AnEmptyBlockStillTakesItsTurn) {
  Enter(kFEScreenCredits);
  FECreditsScreen* s = Screen();
  ASSERT_EQ(TextLength(3), 0);
  // A block without text is held as if it had 40 characters, 2.0 in all.
  EXPECT_FLOAT_EQ(s->mHold[3], 40 * 0.05f);
  EXPECT_EQ(s->mRestY[3], 240);
}

TEST_F(CreditsScreen, AfterTheLastBlockTheFirstComesAgainWhileTheLastStillFades) {
  Enter(kFEScreenCredits);
  FECreditsScreen* s = Screen();
  s->mCurrent = kFECreditLines - 1;
  // Leaves the last block 0.01 short of its end, less than one frame's step, so the next frame
  // hands over.
  s->mProgress[kFECreditLines - 1] = s->mHold[kFECreditLines - 1] + 2.0f - 0.01f;
  for (int i = 0; i < kFECreditLines - 1; ++i) s->mProgress[i] = 0.0f;
  Frames(1);
  EXPECT_EQ(s->mCurrent, 0);
  Frames(1);
  EXPECT_GT(s->mProgress[kFECreditLines - 1], 0.0f);
  EXPECT_GT(s->mProgress[0], 0.0f);
}

TEST_F(CreditsScreen, BackLeavesAtOnceAndEnteringAgainStartsWithTheFirstBlock) {
  Enter(kFEScreenCredits);
  Frames(300);
  EXPECT_GT(Screen()->mCurrent, 0);
  Press(kPadTriangle);
  EXPECT_EQ(gFENav.mState, FETransition::kClosing);
  Frames(kSwitchFrames);
  EXPECT_EQ(Current(), Slot(kFEScreenLanguageSelect));
  Enter(kFEScreenCredits);
  EXPECT_EQ(Screen()->mCurrent, 0);
}

TEST_F(CreditsScreen, TheBlocksAreTheTeamsOwnCredits) {
  Enter(kFEScreenCredits);
  Frames(60);
  bool team = false;
  for (const std::string& t : TextsOfNextFrame()) team = team || t.find("QZ2002 TEAM") != std::string::npos;
  EXPECT_TRUE(team);
}

}  // namespace
