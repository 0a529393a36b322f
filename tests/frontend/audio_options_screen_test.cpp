// The audio options: stereo and the three volumes written at once, their sounds and limits, the
// level bars, back restoring what was found, and the game audio following through the glue.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "frontend/fe_element.h"
#include "frontend/fe_lifecycle.h"
#include "frontend/fe_variables.h"
#include "frontend/fe_widgets.h"
#include "frontend/screens/audio_options_screen.h"
#include "game/game.h"
#include "game/temp_fe.h"
#include "tests/frontend/menu_screen_harness.h"

namespace {

using namespace fetest;

class AudioOptions : public MenuScreenHarness {
 protected:
  AudioOptions() : MenuScreenHarness({kFEScreenAudioOptions}) {}
  FEAudioOptionsScreen* Screen() { return static_cast<FEAudioOptionsScreen*>(Slot(kFEScreenAudioOptions)); }
  // The variables are set before the screen is entered, because the values found on entry are the
  // ones that back restores.
  void EnterWith(int32_t stereo, int32_t effects, int32_t commentary, int32_t music) {
    SetFEVariable(kFEVarStereo, stereo);
    SetFEVariable(kFEVarEffectVolume, effects);
    SetFEVariable(kFEVarCommentaryVolume, commentary);
    SetFEVariable(kFEVarMusicVolume, music);
    Enter(kFEScreenAudioOptions);
  }
  // Moves down from the current row, not to an absolute one. The sounds of the moves are cleared
  // so that a test sees only those of its own presses.
  void OnRow(int row) {
    for (int i = 0; i < row; ++i) Press(kPadDown);
    ClearSounds();
  }
};

// One press on a volume row: the value before, the button, the value that must be written and the
// sounds it must make.
struct StepCase {
  const char* mName;
  int mRow;
  int32_t mStart;
  uint16_t mPress;
  int32_t mWritten;
  std::vector<int32_t> mSounds;
};

// Steps are limited, not rounded: 95 goes up to 100 but down to 85, and 5 goes down to 0. Effects
// and commentary sound only when the value changes; music makes no sound even then.
TEST_F(AudioOptions, EachVolumeStepsByTenWithItsSoundAndItsLimits) {
  const StepCase cases[] = {
      {"effects at the top", 1, 100, kPadRight, 100, {}}, {"effects to the top", 1, 90, kPadRight, 100, {3}},
      {"effects from 95 up", 1, 95, kPadRight, 100, {3}}, {"effects from 95 down", 1, 95, kPadLeft, 85, {2}},
      {"effects at the bottom", 1, 0, kPadLeft, 0, {}},   {"commentary up", 2, 40, kPadRight, 50, {5}},
      {"commentary down", 2, 40, kPadLeft, 30, {4}},      {"commentary at the top", 2, 100, kPadRight, 100, {}},
      {"music up, silent", 3, 50, kPadRight, 60, {}},     {"music at the top, silent", 3, 100, kPadRight, 100, {}},
      {"music from 5 down", 3, 5, kPadLeft, 0, {}},
  };
  // Indexed by row. Row 0 is the stereo switch and is not tested here, so its entry is a filler.
  const int32_t variables[] = {0, kFEVarEffectVolume, kFEVarCommentaryVolume, kFEVarMusicVolume};
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.mName);
    EnterWith(0, c.mRow == 1 ? c.mStart : 70, c.mRow == 2 ? c.mStart : 80, c.mRow == 3 ? c.mStart : 50);
    // OnRow counts from where the highlight is, so it is put on the first row whatever the case
    // before left behind.
    Screen()->mpLabels->mCurrent = 0;
    OnRow(c.mRow);
    Press(c.mPress);
    EXPECT_EQ(GetFEVariable(variables[c.mRow]), c.mWritten);
    EXPECT_EQ(Sounds(), c.mSounds);
    // Leaves the screen and lets the switch finish, so the next case enters it afresh with its own
    // values.
    GoBackScreen(false);
    Frames(kSwitchFrames);
  }
}

TEST_F(AudioOptions, MusicIsWrittenAtEveryPressAlsoAtTheLimit) {
  EnterWith(0, 70, 80, 100);
  OnRow(3);
  SetFEVariable(kFEVarMusicVolume, 42);  // a write would put it back
  Press(kPadRight);
  // The screen works from its own 100, limited again to 100. Had it read the variable, 42 would
  // have given 52.
  EXPECT_EQ(GetFEVariable(kFEVarMusicVolume), 100);
}

TEST_F(AudioOptions, StereoTogglesWithEitherDirection) {
  EnterWith(0, 70, 80, 50);
  EXPECT_TRUE(Shows("MONO"));
  Press(kPadRight);
  EXPECT_EQ(GetFEVariable(kFEVarStereo), 1);
  EXPECT_TRUE(Shows("STEREO"));
  Press(kPadRight);
  EXPECT_EQ(GetFEVariable(kFEVarStereo), 0);
  Press(kPadLeft);
  EXPECT_EQ(GetFEVariable(kFEVarStereo), 1);
  EXPECT_EQ(Sounds(), (std::vector<int32_t>{13, 13, 13}));
}

// The rows are walked one at a time, as OnRow is relative: stereo, effects, commentary, music.
// Back must restore all four at once, before the screen switch has run.
TEST_F(AudioOptions, BackRestoresTheValuesFoundOnEntryAndConfirmKeepsTheNewOnes) {
  EnterWith(1, 70, 80, 50);
  Press(kPadLeft);
  OnRow(1);
  Press(kPadLeft);
  OnRow(1);
  Press(kPadRight);
  OnRow(1);
  Press(kPadRight);
  EXPECT_EQ(GetFEVariable(kFEVarStereo), 0);
  EXPECT_EQ(GetFEVariable(kFEVarEffectVolume), 60);
  EXPECT_EQ(GetFEVariable(kFEVarCommentaryVolume), 90);
  EXPECT_EQ(GetFEVariable(kFEVarMusicVolume), 60);
  Press(kPadTriangle);
  EXPECT_EQ(GetFEVariable(kFEVarStereo), 1);
  EXPECT_EQ(GetFEVariable(kFEVarEffectVolume), 70);
  EXPECT_EQ(GetFEVariable(kFEVarCommentaryVolume), 80);
  EXPECT_EQ(GetFEVariable(kFEVarMusicVolume), 50);
  Frames(kSwitchFrames);
  EnterWith(1, 70, 80, 50);
  // The first visit ended on the music row, and three ups lead from there to the stereo row.
  Press(kPadUp);
  Press(kPadUp);
  Press(kPadUp);
  Press(kPadRight);
  Press(kPadCross);
  Frames(kSwitchFrames);
  EXPECT_EQ(GetFEVariable(kFEVarStereo), 0);
  // Confirm also leaves the screen, so the new stereo value has to survive the exit.
  EXPECT_EQ(Current(), Slot(kFEScreenLanguageSelect));
}

TEST_F(AudioOptions, TheLevelBarsLightOneSegmentPerTenAndTheHighlightedOneIsBright) {
  // The level is the volume / 10 + 1 with the fraction dropped: 95 gives 9 + 1 = 10. Even volume 0
  // keeps one segment lit.
  EXPECT_EQ(FEAudioOptionsScreen::LevelOf(0), 1);
  EXPECT_EQ(FEAudioOptionsScreen::LevelOf(95), 10);
  EXPECT_EQ(FEAudioOptionsScreen::LevelOf(100), 11);
  EnterWith(0, 100, 0, 50);
  OnRow(1);
  Frames(1);
  FEAudioLevelBars* effects = Screen()->mpBars[0];
  FEAudioLevelBars* commentary = Screen()->mpBars[1];
  EXPECT_EQ(effects->mLevel, 11);
  EXPECT_EQ(commentary->mLevel, 1);
  // Level 11 lights segments 0 to 10, level 1 only segment 0. A lit segment has alpha 128 on the
  // highlighted row and 96 elsewhere; an unlit one has 0.
  EXPECT_EQ(SendElementMessage(effects->mpColours[10], FEMSG_GETALPHA), 128);
  EXPECT_EQ(SendElementMessage(commentary->mpColours[0], FEMSG_GETALPHA), 96);
  EXPECT_EQ(SendElementMessage(commentary->mpColours[1], FEMSG_GETALPHA), 0);
  // The bar stretches over the highlighted row's level bar.
  EXPECT_EQ(Screen()->mpValues->mRightPadding, 34 + 16 * 10);
  // At level 11 the right arrow sits at 16 * 11 + 7 = 183, so it moves with the length of the bar.
  EXPECT_EQ(Screen()->mpValues->mRightArrowOffset[1], 16 * 11 + 7);
  EXPECT_EQ(gFEWidgets.mpHints[kFEHintLeftRight]->mWantedText, 623);
}

TEST_F(AudioOptions, TheGameAudioFollowsEveryChangeThroughTheGlue) {
  Game* g = GetGame();
  // The game object and the links are shared with other tests, so both are saved here and put back
  // at the end.
  const GameFrontendLinks saved = gFrontendLinks;
  gFrontendLinks = GameFrontendLinks{};
  gFrontendLinks.mVariableTable = GetFEVariableTable;
  int32_t kept[5];
  std::copy(std::begin(g->mpInGameFrontend->mAudioValues), std::end(g->mpInGameFrontend->mAudioValues), kept);
  EnterWith(0, 70, 80, 50);
  // This first update takes over the values set on entry before the recorder starts, so only later
  // changes are counted.
  g->mpInGameFrontend->Update();
  gametest::MessageRecorder r({{START_AUDIO_DEGUG5, 1}});
  OnRow(1);
  Press(kPadRight);
  g->mpInGameFrontend->Update();
  Press(kPadTriangle);
  g->mpInGameFrontend->Update();
  // One message for the step from 70 to 80 and one for back restoring 70. Each change needs its
  // own update to be seen.
  ASSERT_EQ(r.Count(START_AUDIO_DEGUG5), 2);
  EXPECT_EQ(r.Of(START_AUDIO_DEGUG5)[0].mWords[0], 80);
  EXPECT_EQ(r.Of(START_AUDIO_DEGUG5)[1].mWords[0], 70);
  gFrontendLinks = saved;
  std::copy(kept, kept + 5, g->mpInGameFrontend->mAudioValues);
}

}  // namespace
