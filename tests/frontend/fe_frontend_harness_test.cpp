// The frontend's life cycle run as the program runs it, on a test screen set driven by a scripted
// pad and drawn into a recording renderer: navigation, the history, the shutter, the title, team
// themes and banners, the wide-screen switch, the wait dialog on top, the demo's idle time-out and
// the way back after a race.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>

#include "core/file_device.h"
#include "core/file_system.h"
#include "core/launcher_args.h"
#include "frontend/demo_setup.h"
#include "frontend/fe_alloc.h"
#include "frontend/fe_element.h"
#include "frontend/fe_font.h"
#include "frontend/fe_lifecycle.h"
#include "frontend/fe_movie_controller.h"
#include "frontend/fe_pad.h"
#include "frontend/fe_progress.h"
#include "frontend/fe_screen.h"
#include "frontend/fe_variables.h"
#include "frontend/fe_widgets.h"
#include "frontend/save/memory_card.h"
#include "frontend/screens/autosave_dialog.h"
#include "gameaudio/emitter.h"
#include "tests/frontend/fe_test_support.h"
#include "tests/game/game_test_support.h"
#include "tests/support/file_test_support.h"
#include "tools/mkdisc/frontend/fe_strings.h"
#include "tools/mkdisc/osd/string_table_writer.h"

namespace {

using fetest::RecordingRenderer;
using fetest::ScriptedPads;
using gametest::MessageRecorder;

constexpr uint16_t kPadCross = 0x40, kPadTriangle = 0x10;
constexpr int kSwitchFrames = 30;  // a whole close and open, with room

// Where each test screen goes on confirm (-1: nowhere).
std::array<int32_t, kFEScreenSlotCount> gForward;
// mUpdates counts every call of Update, mEvents only the calls that brought a pad record, and
// mPresses only the records with a newly pressed button. The gap between the first two shows that
// a screen kept running while its input was withheld.
struct ScreenStats {
  int mUpdates = 0, mEvents = 0, mPresses = 0, mEnters = 0, mLeaves = 0, mInits = 0;
};
std::array<ScreenStats, kFEScreenSlotCount> gStats;

class TestScreen : public FEScreen {
 public:
  explicit TestScreen(FEScreenSlot slot) : mSlotIndex(slot) {}
  // The theme test finds the panel as the second child of the root, through mpFirstChild->mpNext,
  // so adding, removing or reordering elements here has to be matched there. A screen with title 0
  // still gets a text element, with text 5.
  int32_t Init() override {
    ++gStats[mSlotIndex].mInits;
    mTitle = kTitles[mSlotIndex];
    mStyle = mSlotIndex == kFEScreenDriverSelect ? 2 : 0;
    mpRoot = CreateContainerElement(gFEFurniture.mpRoot, nullptr, 0, 0, 512, 480, 0, -1);
    CreateImageElement(mpRoot, "New/Panel", 100, 100, 300, 200, kFEFlagThemed, -1);
    CreateTextElement(mpRoot, 120, 120, mTitle ? mTitle : 5, gFEFonts[kFEFontHintSlot], 0, -1);
    return mpRoot != nullptr;
  }
  void Shutdown() override {
    DetachElement(mpRoot);
    DestroyElement(mpRoot);
    mpRoot = nullptr;
  }
  // A null event means that the screen gets no input this frame, so only the update is counted.
  // The target in gForward is checked for -1 before it is used as an index into the slots.
  void Update(FEPadRecord* event) override {
    ScreenStats& s = gStats[mSlotIndex];
    ++s.mUpdates;
    if (!event) return;
    ++s.mEvents;
    if (event->mPressed) ++s.mPresses;
    if ((event->mPressed & kFEButtonConfirm) && gForward[mSlotIndex] >= 0)
      GotoScreen(gFEScreenSlots[gForward[mSlotIndex]], true);
    if (event->mPressed & kFEButtonBack) GoBackScreen(true);
  }
  void OnEnter() override { ++gStats[mSlotIndex].mEnters; }
  void OnLeave() override { ++gStats[mSlotIndex].mLeaves; }

  // The titles are text ids indexed by screen slot, so they must stay in the order of
  // FEScreenSlot. A slot left out at the end would silently become 0, which stands for no title.
  static constexpr int32_t kTitles[kFEScreenSlotCount] = {0, 40,  89,  71,  90,  0,   151, 163, 167, 153, 154, 296,
                                                          4, 329, 330, 12,  542, 546, 113, 298, 146, 351, 0,   150,
                                                          4, 51,  331, 332, 0,   333, 352, 4,   4,   51};
  FEScreenSlot mSlotIndex;
};

// The factories are called without a slot, so each screen's slot is fixed as a template argument,
// and every slot gets a function of its own.
template <FEScreenSlot S>
FEScreen* Make() {
  return new TestScreen(S);
}

// The wait dialog's slot holds a test screen, or the program's memory-card dialog.
const FEScreenSet& TestSet(bool cardDialog) {
  // Both sets are static because the fixture hands out their address: a set built on the stack
  // would be gone by the time the frontend creates its screens.
  static const auto make = [](bool withCardDialog) {
    FEScreenSet s;
    s.mFactories[kFEScreenLanguageSelect] = Make<kFEScreenLanguageSelect>;
    s.mFactories[kFEScreenMain] = Make<kFEScreenMain>;
    s.mFactories[kFEScreenDriverSelect] = Make<kFEScreenDriverSelect>;
    s.mFactories[kFEScreenSinglePlayer] = Make<kFEScreenSinglePlayer>;
    s.mFactories[kFEScreenAutosaveAPleasewait] =
        withCardDialog ? CreateAutosaveDialog : Make<kFEScreenAutosaveAPleasewait>;
    s.mFactories[kFEScreenMultiplayer] = Make<kFEScreenMultiplayer>;
    s.mFactories[kFEScreenQuickRace] = Make<kFEScreenQuickRace>;
    s.mFactories[kFEScreenChampionshipNewContinue] = Make<kFEScreenChampionshipNewContinue>;
    s.mFactories[kFEScreenRaceReview] = Make<kFEScreenRaceReview>;
    s.mFactories[kFEScreenEventOptions] = Make<kFEScreenEventOptions>;
    s.mFactories[kFEScreenLoading] = Make<kFEScreenLoading>;
    return s;
  };
  static const FEScreenSet withTestScreen = make(false), withCardDialog = make(true);
  return cardDialog ? withCardDialog : withTestScreen;
}

// The element the card dialog hangs under while the autosave runs (null while it does not).
FEElement* AutosaveParent() {
  // The cast gives null when the slot holds a plain TestScreen or nothing, so this can be called
  // in either fixture.
  auto* d = dynamic_cast<FEAutosaveAPleasewait*>(gFEScreenSlots[kFEScreenAutosaveAPleasewait]);
  if (!d || d->mState != kCardStateAutosave) return nullptr;
  return reinterpret_cast<FEElement*>(SendElementMessage(d->mpRoot, FEMSG_GETPARENT));
}

// The fixture brings up the game side first and the render side second, and takes them down in the
// opposite order before the surroundings are restored. Tests steer it through the scripted pads
// and the FE variables, let frames pass, and then look at gFENav, gStats and the recorded drawing.
class FrontendHarness : public fetest::FrontendTest {
 protected:
  void SetUp() override {
    mSurroundings.Prepare(&TestSet(mCardDialog));
    gForward.fill(-1);
    gForward[kFEScreenLanguageSelect] = kFEScreenMain;
    gForward[kFEScreenMain] = kFEScreenSinglePlayer;
    gForward[kFEScreenSinglePlayer] = kFEScreenEventOptions;
    // The counters are cleared before FEGameInit, because that call already initialises the
    // screens and a test expects to find exactly one Init.
    gStats.fill(ScreenStats{});
    ASSERT_NE(FEGameInit(), 0);
    FERenderInit();
  }
  void TearDown() override {
    FERenderClean();
    FEGameClean();
    mSurroundings.Restore();
  }
  // One press of a controller button, held for one frame (the next frame sees it released).
  void Press(uint16_t button) {
    // The release is only noticed when another frame runs. Two calls in a row look like one button
    // held down, so let a frame pass between them if they are to count as two presses.
    ScriptedPads::sButtons[0] = button;
    Frames(1);
    ScriptedPads::sButtons[0] = 0;
  }
  // Leaves for a race and comes back, as the kernel's clean-and-init cycle does: the hand-over
  // keeps the variable table, the restore puts it back. `race` stands for what the race writes.
  void RaceAndBack(const std::function<void()>& race = {}) {
    FERenderClean();
    FEGameClean();
    // The callback runs while both sides of the frontend are down, so what it writes is there for
    // the next FEGameInit to read. Calling an empty std::function would throw, hence the test.
    if (race) race();
    FEGameInit();
    FERenderInit();
  }

  bool mCardDialog = false;
};

class FrontendHarnessWithCardDialog : public FrontendHarness {
 protected:
  // This has to happen in the constructor: SetUp picks the screen set from the flag before the
  // test body runs.
  FrontendHarnessWithCardDialog() { mCardDialog = true; }
};

TEST_F(FrontendHarness, TheFirstStartLandsOnTheLanguageScreenWithAnEmptyHistory) {
  Frames(kSwitchFrames);
  EXPECT_EQ(Current(), Slot(kFEScreenLanguageSelect));
  EXPECT_EQ(gFENav.mHistoryCount, 0);
  EXPECT_EQ(gFENav.mState, FETransition::kIdle);
  EXPECT_EQ(gFEActive, 1);
  EXPECT_EQ(GetFEVariable(kFEVarLanguage), 0);
  // Every created screen was initialised once; the text came from the disc's FE table.
  EXPECT_EQ(gStats[kFEScreenMain].mInits, 1);
  // Clearing and then running one frame leaves just that frame's drawing in the recorder, so a
  // text from an earlier frame cannot satisfy the check.
  mRenderer.Clear();
  Frames(1);
  EXPECT_TRUE(mRenderer.Drew("BACK"));
  // The shared furniture: the hints, shown once the bars opened, and the help ticker, which rises
  // above the lower bar while it scrolls.
  EXPECT_TRUE(mRenderer.Drew("SELECT"));
  auto tickerShown = [&] {
    // Only the start of a drawn text is compared, so the help message can go on in any way after
    // "CHOOSE".
    for (const std::string& t : mRenderer.Texts())
      if (t.rfind("CHOOSE", 0) == 0) return true;
    return false;
  };
  EXPECT_FALSE(tickerShown());
  SetHelpTickerScrolling(gFEWidgets.mpTicker, true);
  Frames(10);
  mRenderer.Clear();
  Frames(1);
  EXPECT_TRUE(tickerShown());
  EXPECT_EQ(gFENav.mTickerRise, 20);
  for (FEButtonHint* h : gFEWidgets.mpHints) {
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->mVisible, 1);
    EXPECT_EQ(h->mY, 440 - 14);
  }
  EXPECT_EQ(gFEWidgets.mpHints[kFEHintCancel]->mX, 55);
}

TEST_F(FrontendHarness, ConfirmAndBackMoveThroughTheScreensWithTheirSoundsAndTitles) {
  Frames(kSwitchFrames);
  // The recorder starts after the opening frames, so the two sounds counted below belong to this
  // one switch: the forward sound at the press, then the shutter.
  MessageRecorder sounds({{FRONTEND_SOUND, 1}});
  Press(kPadCross);
  EXPECT_EQ(gFENav.mState, FETransition::kClosing);
  Frames(kSwitchFrames);
  EXPECT_EQ(Current(), Slot(kFEScreenMain));
  EXPECT_EQ(PeekScreenHistory(), Slot(kFEScreenLanguageSelect));
  EXPECT_EQ(gStats[kFEScreenLanguageSelect].mLeaves, 1);
  EXPECT_EQ(gStats[kFEScreenMain].mEnters, 1);
  ASSERT_EQ(sounds.Count(FRONTEND_SOUND), 2);
  EXPECT_EQ(sounds.Of(FRONTEND_SOUND)[0].mWords[0], kFESoundForward);
  EXPECT_EQ(sounds.Of(FRONTEND_SOUND)[1].mWords[0], kFESoundShutter);
  mRenderer.Clear();
  Frames(1);
  EXPECT_TRUE(mRenderer.Drew("MAIN MENU"));
  sounds.Clear();
  Press(kPadTriangle);
  Frames(kSwitchFrames);
  EXPECT_EQ(Current(), Slot(kFEScreenLanguageSelect));
  EXPECT_EQ(gFENav.mHistoryCount, 0);
  EXPECT_EQ(sounds.Of(FRONTEND_SOUND).at(0).mWords[0], kFESoundBack);
  // Back with nothing behind leaves the screen where it is.
  Press(kPadTriangle);
  Frames(kSwitchFrames);
  EXPECT_EQ(Current(), Slot(kFEScreenLanguageSelect));
}

TEST_F(FrontendHarness, TheScreensSeeNoPressWhileTheShutterCloses) {
  Frames(kSwitchFrames);
  Press(kPadCross);
  const int presses = gStats[kFEScreenLanguageSelect].mPresses;
  for (int i = 0; i < 5; ++i) Press(kPadCross);
  EXPECT_EQ(gStats[kFEScreenLanguageSelect].mPresses, presses);
}

TEST_F(FrontendHarness, The65thSwitchInARowLeavesTheHistoryAt64) {
  Frames(kSwitchFrames);
  // Neighbouring targets always differ, so each of the 65 calls asks for a real change of screen.
  // The language screen is not in the cycle and can therefore be recognised at the very bottom of
  // the history.
  FEScreen* const cycle[3] = {Slot(kFEScreenMain), Slot(kFEScreenSinglePlayer), Slot(kFEScreenQuickRace)};
  for (int i = 0; i < 65; ++i) {
    GotoScreen(cycle[i % 3], false);
    Frames(kSwitchFrames);
  }
  EXPECT_EQ(gFENav.mHistoryCount, kFEHistorySize);
  EXPECT_EQ(Current(), cycle[64 % 3]);
  // Switch k pushes the target of switch k - 1: the 64th push (switch 63) kept switch 62's target;
  // the 65th (switch 64, pushing switch 63's target) was dropped.
  EXPECT_EQ(PeekScreenHistory(), cycle[62 % 3]);
  EXPECT_EQ(PeekScreenHistoryAt(64), Slot(kFEScreenLanguageSelect));
  EXPECT_EQ(PeekScreenHistoryAt(65), nullptr);
  GoBackScreen(false);
  Frames(kSwitchFrames);
  // With the last push dropped, going back skips a screen: from cycle[1], the target of switch 64,
  // it lands on cycle[2], the target of switch 62, and not on cycle[0].
  EXPECT_EQ(Current(), cycle[62 % 3]);
}

TEST_F(FrontendHarness, ATeamThemeFadesItsBannerInAndNoThemeHidesThemAllAtOnce) {
  Frames(kSwitchFrames);
  SetFEVariable(kFEVarTeamTheme, 4);
  GotoScreen(Slot(kFEScreenMain), false);
  std::vector<int32_t> levels;
  // The fade starts some frames after the request, once the switch reaches it, so zeros are not
  // recorded. The levels run 8, 16 and so on to 128, which makes 16 entries. The limit of 60
  // frames ends the loop if the fade never completes.
  for (int frame = 0; frame < 60 && gFENav.mBannerFade[4] < 128; ++frame) {
    Frames(1);
    if (gFENav.mBannerFade[4] > 0) levels.push_back(gFENav.mBannerFade[4]);
  }
  ASSERT_EQ(gFENav.mTheme, 4);
  EXPECT_EQ(levels.size(), 16u);  // 8 a frame from the switch on
  EXPECT_EQ(levels.front(), 8);
  EXPECT_EQ(SendElementMessage(gFEFurniture.mpBanners[4], FEMSG_GETALPHA), 128);
  EXPECT_EQ(GetThemeColour(0), kFETeamColours[4]);
  SetFEVariable(kFEVarTeamTheme, kFENoTheme);
  GotoScreen(Slot(kFEScreenSinglePlayer), false);
  // A fade back at 8 a frame would need 16 frames from 128, so reaching 0 within 11 shows that the
  // banner was hidden in one step.
  Frames(11);
  EXPECT_EQ(gFENav.mBannerFade[4], 0);
  EXPECT_EQ(SendElementMessage(gFEFurniture.mpBanners[4], FEMSG_GETALPHA), 0);
  EXPECT_EQ(GetThemeColour(6), kFEStyleColours[6]);
  // Themed children of the screen root take the style colour.
  Frames(kSwitchFrames);
  FEElement* panel = Current()->mpRoot->mpFirstChild->mpNext;
  ASSERT_EQ(SendElementMessage(panel, FEMSG_GETFLAGS) & kFEFlagThemed, kFEFlagThemed);
  EXPECT_EQ(static_cast<uint32_t>(SendElementMessage(panel, FEMSG_GETCOLOUR)), kFEStyleColours[0]);
}

TEST_F(FrontendHarness, TheWideScreenSwitchSwapsTheTopBarWithinOneFrame) {
  Frames(kSwitchFrames);
  EXPECT_EQ(gFENav.mpActiveTop, gFEFurniture.mpTop);
  SetFEVariable(kFEVarWideScreen, 1);
  Frames(1);
  EXPECT_EQ(gFENav.mpActiveTop, gFEFurniture.mpWideTop);
  EXPECT_EQ(SendElementMessage(gFEFurniture.mpWideTop, FEMSG_GETALPHA), 128);
  EXPECT_EQ(SendElementMessage(gFEFurniture.mpTop, FEMSG_GETALPHA), 0);
  EXPECT_FLOAT_EQ(FEHorizontalScale(), 0.5625f);
  EXPECT_EQ(gFENav.mState, FETransition::kIdle);
  SetFEVariable(kFEVarWideScreen, 0);
}

TEST_F(FrontendHarness, WithTheWaitDialogOnTopTheScreenBelowNeverSeesAPress) {
  Frames(kSwitchFrames);
  FEScreen* dialog = Slot(kFEScreenAutosaveAPleasewait);
  // Moving the dialog's root under the current screen's root puts it on top of that screen. It
  // goes back under the furniture root at the end, where Init created it.
  DetachElement(dialog->mpRoot);
  AttachElement(Current()->mpRoot, dialog->mpRoot, 0);
  const ScreenStats before = gStats[kFEScreenLanguageSelect];
  ScriptedPads::sButtons[0] = kPadCross;
  Frames(3);
  ScriptedPads::sButtons[0] = 0;
  // The covered screen is still updated in each of the three frames, but with a null event, so its
  // mEvents stays the same while the dialog receives the press.
  EXPECT_EQ(gStats[kFEScreenLanguageSelect].mUpdates, before.mUpdates + 3);
  EXPECT_EQ(gStats[kFEScreenLanguageSelect].mEvents, before.mEvents);
  EXPECT_GE(gStats[kFEScreenAutosaveAPleasewait].mPresses, 1);
  EXPECT_EQ(Current(), Slot(kFEScreenLanguageSelect));
  DetachElement(dialog->mpRoot);
  AttachElement(gFEFurniture.mpRoot, dialog->mpRoot, 0);
}

TEST_F(FrontendHarness, AnUnsupportedPadAnywhereFreezesTheInput) {
  Frames(kSwitchFrames);
  ScriptedPads::sPadType[2] = 2;
  // The odd pad is on the third port while the press comes from the first, so an unchanged count
  // shows that one bad port blocks the input of all.
  const int events = gStats[kFEScreenLanguageSelect].mEvents;
  Press(kPadCross);
  Frames(5);
  EXPECT_EQ(gStats[kFEScreenLanguageSelect].mEvents, events);
  EXPECT_EQ(Current(), Slot(kFEScreenLanguageSelect));
  EXPECT_EQ(gFENav.mState, FETransition::kIdle);
}

TEST_F(FrontendHarness, TheDemosIdleTimerCountsOnlyWhileIdleAndAnyPressRestartsIt) {
  gDemoBuild = 1;
  LauncherArguments.LaunchInactivityTimeout = 1;  // 50 frames
  Frames(kSwitchFrames);
  Press(kPadCross);
  Frames(kSwitchFrames);
  ASSERT_EQ(Current(), Slot(kFEScreenMain));
  // The switch restarted the timer; it counted only the idle frames since.
  const int32_t afterSwitch = gFENav.mIdleTimer;
  // If all 30 frames after the press had counted, 20 would be left. More than 35 left means that
  // fewer than 15 counted, the rest having passed during the switch.
  EXPECT_GT(afterSwitch, 50 - kSwitchFrames + 15);
  Frames(30);
  EXPECT_EQ(gFENav.mIdleTimer, afterSwitch - 30);
  ASSERT_GT(gFENav.mIdleTimer, 0);
  ScriptedPads::sButtons[0] = 0x80;  // square: a press the screen ignores
  Frames(1);
  ScriptedPads::sButtons[0] = 0;
  // After the restart at 50, these 45 frames leave the timer just short of its end, and the 10
  // that follow take it past.
  Frames(45);
  EXPECT_EQ(gFENav.mpNext, nullptr);  // restarted 45 frames ago
  Frames(10);
  EXPECT_EQ(gFENav.mpNext, Slot(kFEScreenLoading));
  EXPECT_EQ(GetFEVariable(kFEVarGameMode), kFEModeDemo);
  LauncherArguments.LaunchInactivityTimeout = 0;
}

// One way back from a race. mVar183 goes into kFEVarSingleGPInProgress and mVar867 into
// kFEVarDominationInProgress; the screens in mHistoryBefore are pushed in order, so the last one
// is on top. mShown and mHistoryAfter are the screen and the history count expected afterwards.
struct ReturnCase {
  const char* mName;
  int32_t mMode, mVar183, mVar867;
  std::vector<FEScreenSlot> mHistoryBefore;  // then the loading screen is left for the race
  FEScreenSlot mShown;
  int32_t mHistoryAfter;
};

TEST_F(FrontendHarnessWithCardDialog, TheFirstStartSavesNothing) {
  Frames(kSwitchFrames);
  EXPECT_EQ(Current(), Slot(kFEScreenLanguageSelect));
  EXPECT_EQ(AutosaveParent(), nullptr);
}

TEST_F(FrontendHarnessWithCardDialog, ComingBackFromAnEventRebuildsTheHistoryByGameType) {
  // The modes treat the history differently. A time challenge takes its top entry back, so main
  // and event options become event options shown with 1 entry left, while a quick race season
  // shows the race review and grows from 1 entry to 2.
  const ReturnCase cases[] = {
      {"quick race season", kFEModeQuickRaceSeason, 0, 0, {kFEScreenMain}, kFEScreenRaceReview, 2},
      {"single GP in progress", kFEModeSingleGP, 1, 0, {kFEScreenMain}, kFEScreenSinglePlayer, 1},
      {"single GP from new/continue",
       kFEModeSingleGP,
       0,
       0,
       {kFEScreenMain, kFEScreenChampionshipNewContinue},
       kFEScreenSinglePlayer,
       1},
      {"time challenge", kFEModeTimeChallenge, 0, 0, {kFEScreenMain, kFEScreenEventOptions}, kFEScreenEventOptions, 1},
      {"team dual", kFEModeTeamDual, 0, 0, {kFEScreenMain, kFEScreenQuickRace}, kFEScreenQuickRace, 1},
      {"domination in progress", kFEModeDomination, 0, 1, {kFEScreenMain}, kFEScreenSinglePlayer, 1},
      {"domination ended", kFEModeDomination, 0, 0, {kFEScreenMain}, kFEScreenRaceReview, 2},
      {"multiplayer season", kFEModeMultiplayerSeason, 0, 0, {kFEScreenMain}, kFEScreenRaceReview, 2},
      {"challenge", kFEModeChallenge, 0, 0, {kFEScreenMain, kFEScreenQuickRace}, kFEScreenMain, 0},
  };
  for (const ReturnCase& c : cases) {
    SCOPED_TRACE(c.mName);
    Frames(kSwitchFrames);
    // The cases share one running frontend, so the history left by the previous case is emptied
    // first; otherwise the counts would depend on the order of the table.
    while (PopScreenHistory()) {
    }
    for (FEScreenSlot s : c.mHistoryBefore) PushScreenHistory(Slot(s));
    // The loading screen is set directly instead of through GotoScreen, which would push the
    // current screen and change the history just built.
    gFENav.mpCurrent = Slot(kFEScreenLoading);
    SetFEVariable(kFEVarGameMode, c.mMode);
    SetFEVariable(kFEVarSingleGPInProgress, c.mVar183);
    SetFEVariable(kFEVarDominationInProgress, c.mVar867);
    SetFEVariable(kFEVarAutosave, 1);
    RaceAndBack([&c] {
      // A domination round's end comes from its season record: the after-race step reads it.
      uint8_t* save = FEZethSaveGame();
      if (c.mMode != kFEModeDomination || !save) return;
      const int32_t pending = 1;
      std::memcpy(save + zeth::kSeasonDomination + kSeasonResultsPending, &pending, sizeof pending);
      save[zeth::kSeasonDomination + kSeasonStateB] = static_cast<uint8_t>(c.mVar867);
    });
    // Not a demo build: progress is saved at once, over the screen shown.
    ASSERT_NE(gFENav.mpNext, nullptr);
    // These checks come before any frame runs: FEGameInit and FERenderInit alone must have chosen
    // the screen and hung the dialog under its root.
    EXPECT_EQ(gFENav.mpNext, Slot(c.mShown));
    EXPECT_EQ(AutosaveParent(), Slot(c.mShown)->mpRoot);
    Frames(kSwitchFrames);
    EXPECT_EQ(Current(), Slot(c.mShown));
    EXPECT_EQ(gFENav.mHistoryCount, c.mHistoryAfter);
  }
}

TEST_F(FrontendHarnessWithCardDialog, ADemoBuildNeverAttachesTheAutosaveDialog) {
  gDemoBuild = 1;
  Frames(kSwitchFrames);
  // This is the quick race season case from the table above, so the same review screen is expected
  // and only the dialog is missing.
  SetFEVariable(kFEVarGameMode, kFEModeQuickRaceSeason);
  RaceAndBack();
  Frames(kSwitchFrames);
  EXPECT_EQ(Current(), Slot(kFEScreenRaceReview));
  EXPECT_EQ(AutosaveParent(), nullptr);
}

TEST_F(FrontendHarness, TheSoundEmitterComesAndGoesWithTheRenderSide) {
  // The recorder is made after SetUp, so the emitter created at the first start is not counted and
  // a single round trip gives one message of each kind.
  MessageRecorder r({{CREATE_SOUND_EMITTER, 9}, {DESTROY_SOUND_EMITTER, 9}});
  RaceAndBack();
  ASSERT_EQ(r.Count(DESTROY_SOUND_EMITTER), 1);
  ASSERT_EQ(r.Count(CREATE_SOUND_EMITTER), 1);
  EXPECT_EQ(r.Of(CREATE_SOUND_EMITTER)[0].mWords[8], GameAudio::EMITTER_FRONTEND);
  // A second clean of an inactive frontend does nothing.
  FERenderClean();
  FERenderClean();
  EXPECT_EQ(r.Count(DESTROY_SOUND_EMITTER), 2);
  // TearDown cleans the render side again, so it is brought back up here to leave the frontend as
  // the fixture expects it.
  FERenderInit();
}

TEST(FEBootLanguage, TheRegionsTableOrItsFirstRow) {
  struct Case {
    int32_t mRegion, mSystem, mGame;
  } cases[] = {{0, 2, 2}, {0, 6, 10}, {0, 5, 0}, {1, 5, 4}, {1, 2, 0}, {2, 1, 1}, {2, 4, 3}, {3, 0, 11}, {3, 1, 11}};
  // The game language depends on both numbers: system language 5 gives 0 in region 0 but 4 in
  // region 1. A failure prints the two without a separator, so "15" means region 1, system
  // language 5.
  for (const Case& c : cases) EXPECT_EQ(FEBootLanguageFor(c.mRegion, c.mSystem), c.mGame) << c.mRegion << c.mSystem;
}

}  // namespace
