// The program's own screens run through the real frontend core: the language screen, the main
// and game-mode menus, the driver selection and the event options. Screens of the set that are
// not these are stand-ins, so every road these screens open can be seen to arrive.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/file_device.h"
#include "core/file_system.h"
#include "core/launcher_args.h"
#include "core/messages.h"
#include "frontend/demo_setup.h"
#include "frontend/fe_alloc.h"
#include "frontend/fe_element.h"
#include "frontend/fe_font.h"
#include "frontend/fe_lifecycle.h"
#include "frontend/fe_message_dialog.h"
#include "frontend/fe_pad.h"
#include "frontend/fe_progress.h"
#include "frontend/fe_screen.h"
#include "frontend/fe_variables.h"
#include "frontend/fe_widgets.h"
#include "frontend/screens/autosave_dialog.h"
#include "frontend/screens/fe_driver_select_screen.h"
#include "frontend/screens/fe_event_options_screen.h"
#include "frontend/screens/fe_language_screen.h"
#include "frontend/screens/fe_menu_screens.h"
#include "frontend/screens/fe_screen_common.h"
#include "render/osd/text/locale_text.h"
#include "tests/frontend/fe_test_support.h"
#include "tests/game/game_test_support.h"
#include "tests/support/file_test_support.h"
#include "tools/mkdisc/frontend/fe_strings.h"
#include "tools/mkdisc/osd/string_table_writer.h"

namespace {

using fetest::LoadMemoryFont;
using fetest::RecordingRenderer;
using fetest::ScriptedPads;
using gametest::MessageRecorder;

constexpr uint16_t kPadCross = 0x40, kPadTriangle = 0x10, kPadUp = 0x1000, kPadDown = 0x4000, kPadLeft = 0x8000,
                   kPadRight = 0x2000;
// Frames run after a press by default, so that a change of screen is over before the test looks at
// the result.
constexpr int kSwitchFrames = 30;
// Variable 1308 keeps the number of gold sets from bit 11 up, so all eleven are 11 << 11 = 22528.
// The bits below mark single teams, as the medal test uses them.
constexpr int32_t kGoldSetsAll = 11 << 11;

// A screen of another part of the frontend: it only counts its visits.
std::array<int, kFEScreenSlotCount> gStandInEnters;
// The counts are global and indexed by slot; Start sets them to zero for each run.
class StandIn : public fetest::StandInScreen {
 public:
  explicit StandIn(FEScreenSlot slot) : mSlotIndex(slot) {}
  void OnEnter() override { ++gStandInEnters[mSlotIndex]; }
  FEScreenSlot mSlotIndex;
};

// A factory takes no arguments, so the slot number is a template parameter and each slot gets a
// function of its own.
template <int S>
FEScreen* MakeStandIn() {
  return new StandIn(static_cast<FEScreenSlot>(S));
}

// The fold runs over all slot numbers and fills only the empty ones, so the program's own screens
// stay in place and no slot is left without a factory.
template <int... S>
void FillStandIns(FEScreenSet& set, std::integer_sequence<int, S...>) {
  ((set.mFactories[S] = set.mFactories[S] ? set.mFactories[S] : MakeStandIn<S>), ...);
}

// Unless a test asks for the memory-card dialog, its slot holds a stand-in: the menus' start-up card
// check then shows nothing over them (the dialog's flows have tests of their own).
const FEScreenSet& SetWithStandIns(bool cardDialog = false) {
  static const auto make = [](bool withCardDialog) {
    FEScreenSet s = ProgramFEScreenSet();
    if (!withCardDialog) s.mFactories[kFEScreenAutosaveAPleasewait] = nullptr;
    FillStandIns(s, std::make_integer_sequence<int, kFEScreenSlotCount>{});
    return s;
  };
  // The frontend is given a pointer to the set, so both sets are statics: built once and alive for
  // as long as a frontend may use them.
  static const FEScreenSet withStandIn = make(false), withCardDialog = make(true);
  return cardDialog ? withCardDialog : withStandIn;
}

// Runs the whole frontend on scripted pads, a font held in memory and string tables written to a
// host folder. Start saves the globals it changes and Stop puts them back, so the two have to come
// in pairs. Tests then drive the frontend only by frames and button bits, and read its globals and
// screens.
class FEScreens : public ::testing::Test {
 protected:
  void SetUp() override { Start(0); }
  void TearDown() override { Stop(); }

  // All that the frontend reads while it starts, such as strings, screen set, font loader, pads
  // and region, has to be in place before FEGameInit. Default arguments give a European first
  // start in English.
  void Start(int32_t demo, int32_t region = 0, int32_t systemLanguage = 1) {
    testsupport::EnsureFileSystemHeap(16u * 1024u * 1024u);
    ResetFileSystemSlots();
    mPrefix = GetFileDevicePrefix();
    SetFileDevicePrefix("host0:");
    // A table is written for each locale folder, because confirming a language loads the texts
    // again from that language's folder.
    for (int i = 0; i < kLocaleFolderCount; ++i)
      mHost.Write(std::string("locale/") + kLocaleFolderNames[i] + "/FE.str",
                  mkdisc::WriteStringTable(mkdisc::SampleFETable(kLocaleFolderNames[i])));
    // The fixture's constructor decides on the card dialog, since this choice is made before a
    // test body runs.
    SetFEScreenSet(&SetWithStandIns(mCardDialog));
    SetFEFontLoader(LoadMemoryFont);
    ScriptedPads::Reset();
    ScriptedPads::sPadType[0] = 5;
    SetFEPadSource(ScriptedPads::Source());
    gStandInEnters.fill(0);
    mDemo = gDemoBuild;
    gDemoBuild = demo;
    mTimeout = LauncherArguments.LaunchInactivityTimeout;
    LauncherArguments.LaunchInactivityTimeout = 600;
    mRegion = gFEConsoleRegion;
    mSystem = gFESystemLanguage;
    gFEConsoleRegion = region;
    gFESystemLanguage = systemLanguage;
    // Marked as a first start, the frontend opens on the language screen, which ToMainMenu counts
    // on.
    gFEFirstStart = 1;
    gFEMainMenuFirstEntry = 1;
    ResetFEVariableImage();  // what the frontend's start restores: a first start's table
    ResetFENavigation();
    ASSERT_NE(FEGameInit(), 0);
    FERenderInit();
    Frames(kSwitchFrames);
  }
  // The render side goes down before the game side, the reverse of Start. Only then are the screen
  // set, font loader and pad source taken away, as the frontend may use them until it is closed.
  void Stop() {
    FERenderClean();
    FEGameClean();
    ResetFENavigation();
    SetFEScreenSet(nullptr);
    SetFEFontLoader(nullptr);
    SetFEPadSource(DefaultFEPadSource());
    SetFEHorizontalScale(0.75f);
    SetLanguage(0);
    gDemoBuild = mDemo;
    LauncherArguments.LaunchInactivityTimeout = mTimeout;
    gFEConsoleRegion = mRegion;
    gFESystemLanguage = mSystem;
    SetFileDevicePrefix(mPrefix.c_str());
  }
  // Stop has to come first: it restores the globals, so that Start saves the original values again
  // and not the ones the test had set.
  void Restart(int32_t demo, int32_t region = 0, int32_t systemLanguage = 1) {
    Stop();
    Start(demo, region, systemLanguage);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) FERenderUpdate();
  }
  // The button is down for a single frame, far short of the 25 that start a repeat, so one call is
  // one press. Moves within a list can pass a short settle; a change of screen needs the default.
  void Press(uint16_t button, int settle = kSwitchFrames) {
    ScriptedPads::sButtons[0] = button;
    Frames(1);
    ScriptedPads::sButtons[0] = 0;
    Frames(settle);
  }
  // Moves a list down by n rows.
  void Down(int n) {
    for (int i = 0; i < n; ++i) Press(kPadDown, 2);
  }
  FEScreen* Current() const { return gFENav.mpCurrent; }
  FEScreen* Slot(FEScreenSlot s) const { return gFEScreenSlots[s]; }
  template <typename T>
  T* Screen(FEScreenSlot s) const {
    return static_cast<T*>(gFEScreenSlots[s]);
  }
  // Looks only at what one new frame draws, so text from earlier frames does not count. The call
  // moves the frontend on by that frame.
  bool Shows(const std::string& text) {
    mRenderer.Clear();
    Frames(1);
    return mRenderer.Drew(text);
  }
  // The players' controllers as they stand, taken as a mode menu takes them when a choice of
  // players begins (tests that go straight to a screen of a flow begin it here).
  void TakePlayers() {
    // The reader has to poll once before the snapshot, or pads the test has just changed would be
    // taken as they were.
    Frames(1);
    SnapshotControllers(gFEPadReader, &gFEMessageDialog.mSnapshot);
  }
  // From the language screen to the main menu in English.
  void ToMainMenu() {
    // Counts on the cursor being on the first row, English, as it is after a first start.
    Press(kPadCross);
    ASSERT_EQ(Current(), Slot(kFEScreenMain));
  }

  testsupport::HostFolder mHost;
  std::string mPrefix;
  RecordingRenderer mRenderer;
  bool mCardDialog = false;
  int32_t mDemo = 0, mRegion = 0, mSystem = 1;
  uint16_t mTimeout = 0;
};

// Language screen.
TEST(FELanguageOffer, TheConsoleLanguageComesFirstAndTheRowFollowsInTableOrder) {
  struct Case {
    int32_t mRegion, mSystem;
    std::vector<int32_t> mLanguages;
  } cases[] = {
      {0, 1, {0, 2, 3, 10}}, {0, 4, {3, 0, 2, 10}}, {0, 6, {10, 0, 2, 3}}, {0, 9, {0, 2, 3, 10}},
      {1, 5, {4, 0}},        {1, 2, {0, 4}},        {2, 1, {1, 2, 3}},     {2, 2, {2, 1, 3}},
      {3, 0, {11}},          {3, 1, {11}},          {7, 1, {0, 2, 3, 10}},
  };
  // Region 0 offers 0, 2, 3 and 10. System language 4 brings 3 to the front and leaves 0, 2, 10
  // behind it, while system language 9 leaves the row in its own order. Region 7 gives the same
  // row as region 0.
  for (const Case& c : cases) {
    int32_t languages[kFELanguageRows], names[kFELanguageRows];
    const int32_t n = FELanguageOffer(c.mRegion, c.mSystem, languages, names);
    // Only the first n entries are compared, as a region may offer fewer languages than the arrays
    // have room for.
    EXPECT_EQ(std::vector<int32_t>(languages, languages + n), c.mLanguages) << c.mRegion << " " << c.mSystem;
  }
}

TEST_F(FEScreens, TheFirstStartListsTheRegionsLanguagesWithoutACancelHint) {
  EXPECT_EQ(Current(), Slot(kFEScreenLanguageSelect));
  for (const char* name : {"ENGLISH", "DEUTSCH", "NEDERLANDS"}) EXPECT_TRUE(Shows(name)) << name;
  EXPECT_TRUE(Shows("SELECT LANGUAGE"));
  EXPECT_EQ(gFEWidgets.mpHints[kFEHintCancel]->mVisible, 0);
  EXPECT_EQ(gFEWidgets.mpHints[kFEHintConfirm]->mVisible, 1);
  // Back on the first start does nothing.
  Press(kPadTriangle);
  EXPECT_EQ(Current(), Slot(kFEScreenLanguageSelect));
}

TEST_F(FEScreens, TheHintsReadInTheLanguageUnderTheCursor) {
  Down(2);  // DEUTSCH
  Frames(30);
  // With German under the cursor the confirm hint wants text 845 in place of its own 295, which
  // the next test sees come back after the choice.
  EXPECT_EQ(gFEWidgets.mpHints[kFEHintConfirm]->mWantedText, 845);
  EXPECT_EQ(gFEWidgets.mpHints[kFEHintUpDown]->mWantedText, 839);
  // The hex escape ends at H, which is no hex digit, so \xC4 is a single Latin-1 letter. The
  // second half accepts a hint that already holds the new text when the word is not found in that
  // one frame.
  EXPECT_TRUE(Shows("W\xC4HLEN") || gFEWidgets.mpHints[kFEHintConfirm]->mShownText == 845);
}

TEST_F(FEScreens, ConfirmingALanguageReloadsTheTextsAndSetsTheSpeedUnits) {
  struct Case {
    int mRow;
    int32_t mLanguage, mUnits;
    const char* mMainTitle;
  } cases[] = {{0, 0, 0, "MAIN MENU"}, {2, 3, 1, "HAUPTMEN"}, {3, 10, 1, "HOOFDMENU"}};
  for (const Case& c : cases) {
    Restart(0);
    // 7 is neither of the two expected units, so the check below proves that the confirm wrote the
    // variable. It is set after Restart, which brings back the first start's table.
    SetFEVariable(1291, 7);
    Down(c.mRow);
    Press(kPadCross);
    EXPECT_EQ(Current(), Slot(kFEScreenMain));
    EXPECT_EQ(gFELanguage, c.mLanguage);
    EXPECT_EQ(GetFEVariable(kFEVarLanguage), c.mLanguage);
    EXPECT_EQ(GetFEVariable(1291), c.mUnits);
    bool found = false;
    mRenderer.Clear();
    Frames(1);
    // Titles are compared by their beginning, so HAUPTMEN matches the German title without its
    // last, accented letter.
    for (const std::string& t : mRenderer.Texts()) found = found || t.rfind(c.mMainTitle, 0) == 0;
    EXPECT_TRUE(found) << c.mMainTitle;
    // The hints have their own ids back.
    EXPECT_EQ(gFEWidgets.mpHints[kFEHintConfirm]->mWantedText, 295);
  }
}

TEST_F(FEScreens, ReachedFromAnotherScreenTheLanguageScreenCanBeLeftWithoutAChange) {
  ToMainMenu();
  SetFEVariable(1291, 7);
  GotoScreen(Slot(kFEScreenLanguageSelect), true);
  Frames(kSwitchFrames);
  EXPECT_EQ(gFEWidgets.mpHints[kFEHintCancel]->mVisible, 1);
  Down(2);
  // Moving the cursor alone changes no language; only confirm loads one, so back leaves English in
  // force.
  Press(kPadTriangle);  // the pick is dropped
  EXPECT_EQ(Current(), Slot(kFEScreenMain));
  EXPECT_EQ(gFELanguage, 0);
  GotoScreen(Slot(kFEScreenLanguageSelect), true);
  Frames(kSwitchFrames);
  Press(kPadCross);  // row 2 is still highlighted: GERMAN, and back to the screen before
  EXPECT_EQ(Current(), Slot(kFEScreenMain));
  EXPECT_EQ(gFELanguage, 3);
  EXPECT_EQ(GetFEVariable(1291), 7);  // only the first start sets the units
}

// The program gives the frontend the platform's region and language at its set-up: a French
// launch makes French the boot language (asked once in the program's life, so checked through the
// words it reads).
TEST_F(FEScreens, TheBootLanguageComesFromThePlatform) {
  Stop();
  // The query is set while the frontend is down, so the start that follows finds it.
  gFEPlatformLanguageQuery = [](int32_t* region, int32_t* language) {
    *region = 0;
    *language = 2;  // the platform's French
    return true;
  };
  // Region 1 and language 1 are passed on purpose: the 0 and 2 checked below can then only have
  // come from the query.
  Start(1, 1, 1);
  EXPECT_EQ(gFEConsoleRegion, 0);
  EXPECT_EQ(gFESystemLanguage, 2);
  EXPECT_EQ(FEBootLanguageFor(gFEConsoleRegion, gFESystemLanguage), 2);
  gFEPlatformLanguageQuery = nullptr;
}

TEST_F(FEScreens, TheJapaneseRegionPicksJapaneseAndMovesOnWithoutAList) {
  Stop();
  gFEJapaneseRegion = true;
  // Region 3 offers the single language 11, so there is nothing to choose and the main menu comes
  // up without a press.
  Start(1, 3, 0);
  Frames(kSwitchFrames);
  EXPECT_EQ(Current(), Slot(kFEScreenMain));
  EXPECT_EQ(GetFEVariable(kFEVarLanguage), 11);
  EXPECT_EQ(GetFEVariable(1291), 1);
  Stop();
  gFEJapaneseRegion = false;
  // The fixture's TearDown calls Stop, which needs a running frontend to take down, so an ordinary
  // one is started once the flag is off.
  Start(0);
}

// Main and game-mode menus.
TEST_F(FEScreens, TheDemoMainMenuOffersOnlyQuickRaceAndOptions) {
  Restart(1);
  ToMainMenu();
  auto* main = Screen<FEMainScreen>(kFEScreenMain);
  MessageRecorder sounds({{FRONTEND_SOUND, 1}});
  // In the demo these rows can be highlighted but not opened: the confirm hint goes, and cross
  // plays sound 9 and stays. Rows 0 and 4, tried afterwards, are the two that work.
  for (int row : {1, 2, 3, 5}) {
    SelectorSetCurrent(main->mpList, row);
    Frames(2);
    EXPECT_EQ(gFEWidgets.mpHints[kFEHintConfirm]->mVisible, 0) << row;
    // Cleared just before the press, so that the first sound recorded is the answer to cross and
    // not one from the move.
    sounds.Clear();
    Press(kPadCross);
    EXPECT_EQ(Current(), Slot(kFEScreenMain)) << row;
    ASSERT_GE(sounds.Count(FRONTEND_SOUND), 1);
    EXPECT_EQ(sounds.Of(FRONTEND_SOUND)[0].mWords[0], 9) << row;
  }
  SelectorSetCurrent(main->mpList, 4);
  Press(kPadCross);
  EXPECT_EQ(Current(), Slot(kFEScreenOptions));
  Press(kPadTriangle);
  EXPECT_EQ(Current(), Slot(kFEScreenMain));
  SelectorSetCurrent(main->mpList, 0);
  Press(kPadCross);
  EXPECT_EQ(Current(), Slot(kFEScreenDriverSelect));
  EXPECT_EQ(GetFEVariable(kFEVarGameMode), 0);
}

TEST_F(FEScreens, QuickRaceOpensItsMenuOnlyWithEveryGoldSet) {
  ToMainMenu();
  // Ten sets are one short of eleven, so quick race passes over its menu and goes straight to the
  // driver selection as game type 0.
  SetFEVariable(1308, 10 << 11);
  Press(kPadCross);
  EXPECT_EQ(Current(), Slot(kFEScreenDriverSelect));
  EXPECT_EQ(GetFEVariable(kFEVarGameMode), 0);
  Press(kPadTriangle);
  SetFEVariable(1308, kGoldSetsAll);
  Press(kPadCross);
  ASSERT_EQ(Current(), Slot(kFEScreenQuickRace));
  auto* quick = Screen<FEQuickRaceScreen>(kFEScreenQuickRace);
  EXPECT_EQ(quick->mpList->mCount, 3);
  // Rows and game types are in different orders: row 1 writes type 2 and row 2 writes type 1.
  struct Case {
    int mRow;
    int32_t mType;
    FEScreenSlot mNext;
  } cases[] = {{0, 0, kFEScreenDriverSelect}, {1, 2, kFEScreenDriverSelect}, {2, 1, kFEScreenDriverSelect}};
  for (const Case& c : cases) {
    SelectorSetCurrent(quick->mpList, c.mRow);
    // Set to 5 on each pass, so that the reset to 0 made by row 2, a new season, can be told from
    // a value that was 0 already.
    SetFEVariable(868, 5);
    Press(kPadCross);
    EXPECT_EQ(Current(), Slot(c.mNext)) << c.mRow;
    EXPECT_EQ(GetFEVariable(kFEVarGameMode), c.mType) << c.mRow;
    if (c.mRow == 2) {
      EXPECT_EQ(GetFEVariable(44), 1);
      EXPECT_EQ(GetFEVariable(868), 0);
    }
    Press(kPadTriangle);
  }
  // A season in progress goes to the new/continue question and keeps its block.
  SetFEVariable(863, 1);
  SetFEVariable(868, 5);
  SelectorSetCurrent(quick->mpList, 2);
  Press(kPadCross);
  EXPECT_EQ(Current(), Slot(kFEScreenChampionshipNewContinue));
  EXPECT_EQ(GetFEVariable(868), 5);
}

TEST_F(FEScreens, WithoutEveryGoldSetTheQuickRaceMenuHasOneRow) {
  ToMainMenu();
  // The menu is first opened with all its rows, so that the later entry has to bring the count
  // down to one. A count set only when the screen is made would fail here.
  SetFEVariable(1308, kGoldSetsAll);
  Press(kPadCross);
  SetFEVariable(1308, 0);
  Press(kPadTriangle);
  GotoScreen(Slot(kFEScreenQuickRace), true);
  Frames(kSwitchFrames);
  EXPECT_EQ(Screen<FEQuickRaceScreen>(kFEScreenQuickRace)->mpList->mCount, 1);
}

TEST_F(FEScreens, TheSinglePlayerRowsWriteTheirGameTypeAndResetOnlyANewChampionship) {
  ToMainMenu();
  SetFEVariable(1308, kGoldSetsAll);
  auto* main = Screen<FEMainScreen>(kFEScreenMain);
  SelectorSetCurrent(main->mpList, 1);
  Press(kPadCross);
  ASSERT_EQ(Current(), Slot(kFEScreenSinglePlayer));
  auto* single = Screen<FESinglePlayerScreen>(kFEScreenSinglePlayer);
  EXPECT_EQ(single->mpList->mCount, 6);
  // -1 stands for no variable to set or to check. Rows that can be continued appear twice: without
  // their progress flag they reset their variable and go to the driver selection, and with it they
  // go to the new/continue question.
  struct Case {
    int mRow;
    int32_t mType, mInProgress;
    FEScreenSlot mNext;
    int32_t mResetVariable, mResetValue;
  } cases[] = {
      {0, 3, -1, kFEScreenChallengeSelectLevel, -1, 0},
      {1, 9, -1, kFEScreenDriverSelect, 182, 1},
      {1, 9, 183, kFEScreenChampionshipNewContinue, -1, 0},
      {2, 11, -1, kFEScreenDriverSelect, 865, 0},
      {2, 11, 860, kFEScreenChampionshipNewContinue, 865, 5},
      {3, 10, -1, kFEScreenDriverSelect, 186, 0},
      {3, 10, 859, kFEScreenChampionshipNewContinue, 186, 5},
      {4, 13, -1, kFEScreenTeamDual, -1, 0},
      {5, 14, -1, kFEScreenDriverSelect, 867, 0},
      {5, 14, 862, kFEScreenChampionshipNewContinue, 867, 5},
  };
  for (const Case& c : cases) {
    // All four progress flags are cleared on each pass, because an earlier case may have left its
    // own flag set.
    for (int32_t v : {183, 859, 860, 862}) SetFEVariable(v, 0);
    if (c.mInProgress >= 0) SetFEVariable(c.mInProgress, 1);
    // 5 differs from the reset values 0 and 1, so both a reset and a value left alone can be seen.
    if (c.mResetVariable >= 0) SetFEVariable(c.mResetVariable, 5);
    SelectorSetCurrent(single->mpList, c.mRow);
    Press(kPadCross);
    EXPECT_EQ(Current(), Slot(c.mNext)) << c.mRow;
    EXPECT_EQ(GetFEVariable(kFEVarGameMode), c.mType) << c.mRow;
    if (c.mResetVariable >= 0) {
      EXPECT_EQ(GetFEVariable(c.mResetVariable), c.mResetValue) << c.mRow;
    }
    Press(kPadTriangle);
    // The next case presses cross on this menu, so the test stops here if back did not return to
    // it.
    ASSERT_EQ(Current(), Slot(kFEScreenSinglePlayer));
  }
  Press(kPadTriangle);
  EXPECT_EQ(Current(), Slot(kFEScreenMain));
}

TEST_F(FEScreens, WithOneControllerTheMultiplayerMenuAllowsOnlyTheTimeChallenge) {
  ToMainMenu();
  auto* main = Screen<FEMainScreen>(kFEScreenMain);
  SelectorSetCurrent(main->mpList, 3);
  Press(kPadCross);
  ASSERT_EQ(Current(), Slot(kFEScreenMultiplayer));
  auto* multi = Screen<FEMultiplayerScreen>(kFEScreenMultiplayer);
  MessageRecorder sounds({{FRONTEND_SOUND, 1}});
  // These rows need a second controller. They can be highlighted, the ticker says why they are
  // closed, and cross answers with sound 9. Row 2, the time challenge, is played in turns and
  // opens with one.
  for (int row : {0, 1, 3}) {
    SelectorSetCurrent(multi->mpList, row);
    Frames(1);
    EXPECT_EQ(gFEWidgets.mpTicker->mWantedText, 702);
    sounds.Clear();
    Press(kPadCross);
    EXPECT_EQ(Current(), Slot(kFEScreenMultiplayer)) << row;
    EXPECT_EQ(sounds.Of(FRONTEND_SOUND).at(0).mWords[0], 9);
  }
  SelectorSetCurrent(multi->mpList, 2);
  Press(kPadCross);
  EXPECT_EQ(Current(), Slot(kFEScreenMultiplayerTimeChallenge));
  EXPECT_EQ(GetFEVariable(kFEVarGameMode), 16);
  // With a second controller the split screen opens.
  Press(kPadTriangle);
  ScriptedPads::sPadType[1] = 5;
  SelectorSetCurrent(multi->mpList, 0);
  // The new pad has to be polled and the menu has to see it before the press, or the row would
  // still refuse.
  Frames(2);
  Press(kPadCross);
  EXPECT_EQ(Current(), Slot(kFEScreenMultiplayerSplitScreenSetup));
  EXPECT_EQ(GetFEVariable(kFEVarGameMode), 15);
}

TEST_F(FEScreens, TheMainMenuIsTheRootOfEveryBackPathAndKeepsItsRowColour) {
  ToMainMenu();
  // The connected pad's event of every frame empties the history: back leads nowhere.
  EXPECT_EQ(gFENav.mHistoryCount, 0);
  Press(kPadTriangle);
  EXPECT_EQ(Current(), Slot(kFEScreenMain));
  auto* main = Screen<FEMainScreen>(kFEScreenMain);
  SelectorSetCurrent(main->mpList, 4);
  Press(kPadCross);
  // The override is set while the options opened from this row are up, and is 0 again once the
  // main menu is back.
  EXPECT_EQ(gFENav.mColourOverride, 0x4E4E0Fu);
  Press(kPadTriangle);
  EXPECT_EQ(gFENav.mColourOverride, 0u);
}

TEST_F(FEScreens, OutsideTheDemoTheMainMenuTimesOutIntoTheDemoRace) {
  ToMainMenu();
  MessageRecorder r({{REINIT_GAMESTATE, 1}});
  // With the frames run on the way in, the count stays under 1500, so nothing may happen yet.
  Frames(1400);
  EXPECT_EQ(r.Count(REINIT_GAMESTATE), 0);
  Press(kPadDown, 1400);  // a press starts the 1500 frames again
  EXPECT_EQ(r.Count(REINIT_GAMESTATE), 0);
  // After the press 1401 frames have gone by, and 200 more pass the 1500. Had the press not
  // started the count again, the race would have begun during the step before.
  Frames(200);
  EXPECT_EQ(GetFEVariable(kFEVarGameMode), kFEModeDemo);
  EXPECT_EQ(Current(), Slot(kFEScreenLoading));
}

class FEScreensWithCardDialog : public FEScreens {
 protected:
  // Set in the constructor because the test framework calls SetUp, and with it Start, only after
  // the fixture is built.
  FEScreensWithCardDialog() { mCardDialog = true; }
  // The element the memory-card dialog hangs under (null while it is not shown).
  FEElement* CardDialogParent() {
    auto* d = dynamic_cast<FEAutosaveAPleasewait*>(Slot(kFEScreenAutosaveAPleasewait));
    // The message's answer is a number that carries the parent's address, hence the cast back to
    // an element.
    return d ? reinterpret_cast<FEElement*>(SendElementMessage(d->mpRoot, FEMSG_GETPARENT)) : nullptr;
  }
};

// Outside the demo the main menu's first entry checks the card, over the menu; a demo build does not.
TEST_F(FEScreensWithCardDialog, TheMainMenusFirstEntryChecksTheMemoryCard) {
  ASSERT_NE(dynamic_cast<FEAutosaveAPleasewait*>(Slot(kFEScreenAutosaveAPleasewait)), nullptr);
  EXPECT_EQ(CardDialogParent(), nullptr);
  ToMainMenu();
  EXPECT_EQ(CardDialogParent(), Slot(kFEScreenMain)->mpRoot);
  Restart(1);
  ToMainMenu();
  EXPECT_EQ(CardDialogParent(), nullptr);
}

// Driver selection.
TEST(FEDriverWheel, TheWheelTurnsTheShortWayRound) {
  // A full turn is 22 seats of 1024, or 22528, and a seat's target lies 2560 before its own place.
  // For seat 0 that would be -2560, which wraps to 19968; for seat 5 it is 2560.
  EXPECT_EQ(FEDriverSelectScreen::WheelTarget(0), 22528 - 2560);
  EXPECT_EQ(FEDriverSelectScreen::WheelTarget(5), 5 * 1024 - 2560);
  // A short move: an eighth of the way, at least 64, never past the target.
  EXPECT_EQ(FEDriverSelectScreen::StepWheel(0, 800), 100);
  // An eighth of 100 would be 12, so the least step of 64 applies. With 50 left even 64 is too
  // much, and the step is cut to land on the target.
  EXPECT_EQ(FEDriverSelectScreen::StepWheel(0, 100), 64);
  EXPECT_EQ(FEDriverSelectScreen::StepWheel(0, 50), 50);
  // From seat 1 to seat 21: across the wrap, downwards.
  const int32_t from = FEDriverSelectScreen::WheelTarget(1), to = FEDriverSelectScreen::WheelTarget(21);
  const int32_t next = FEDriverSelectScreen::StepWheel(from, to);
  EXPECT_TRUE(next < from || next > to) << next;
  int32_t pos = from;
  // The bound of 200 steps makes a wheel that swings around its target fail the check below
  // instead of running for ever.
  for (int i = 0; i < 200 && pos != to; ++i) pos = FEDriverSelectScreen::StepWheel(pos, to);
  EXPECT_EQ(pos, to);
}

TEST_F(FEScreens, TheDemoRosterWrapsWithinItsSeats) {
  Restart(1);
  ToMainMenu();
  Press(kPadCross);
  ASSERT_EQ(Current(), Slot(kFEScreenDriverSelect));
  auto* ds = Screen<FEDriverSelectScreen>(kFEScreenDriverSelect);
  const int32_t count = FEDemoSeatCount();
  EXPECT_EQ(ds->mSeat, 0);
  // Down lowers the seat, so from 0 it wraps to the last seat of the demo and not to seat 21.
  Press(kPadDown, 2);
  EXPECT_EQ(ds->mSeat, count - 1);
  Press(kPadUp, 2);
  EXPECT_EQ(ds->mSeat, 0);
  // Seats beyond the demo's roster are marked as taken, the same mark that keeps two players off
  // one seat.
  for (int32_t s = 0; s < 22; ++s) EXPECT_EQ(FEDriverSelectScreen::sTaken[s], s >= count ? 1 : 0) << s;
}

TEST_F(FEScreens, AQuickRaceSeatGoesToVariable3AndOnToTheCircuitSelection) {
  ToMainMenu();
  Press(kPadCross);
  ASSERT_EQ(Current(), Slot(kFEScreenDriverSelect));
  auto* ds = Screen<FEDriverSelectScreen>(kFEScreenDriverSelect);
  for (int i = 0; i < 5; ++i) Press(kPadUp, 2);
  EXPECT_EQ(ds->mSeat, 5);
  // Time for the lift and the slides to reach their ends, since the checks below want final
  // values.
  Frames(60);
  // The highlighted car has lifted to the centre and the others left the arc.
  EXPECT_EQ(ds->mCarLift[5], 4096);
  EXPECT_EQ(SendElementMessage(ds->mpCars[5], FEMSG_GETALPHA), 128);
  EXPECT_EQ(SendElementMessage(ds->mpCars[4], FEMSG_GETALPHA), 0);
  EXPECT_EQ(SendElementMessage(ds->mpCars[5], FEMSG_GETX), 300);
  EXPECT_EQ(SendElementMessage(ds->mpCars[5], FEMSG_GETY), 256);
  // Its team's banner and its bar are in.
  EXPECT_FLOAT_EQ(ds->mBannerSlide[2], 1.0f);
  EXPECT_FLOAT_EQ(ds->mBarSlide[5], 1.0f);
  EXPECT_EQ(SendElementMessage(ds->mpBars[5], FEMSG_GETY), 75);
  // Each driver has six values in a row, so seat 5 starts at 607 + 30 = 637 and its third value,
  // the braking, is variable 639.
  SetFEVariable(607 + 6 * 5 + 2, 77);
  // The value was changed while seat 5 was already up, so the test steps off the seat and back
  // before it looks for the new number.
  Press(kPadUp, 2);
  Press(kPadDown, 2);
  EXPECT_TRUE(Shows("BRAKING: 77"));
  Press(kPadCross);
  EXPECT_EQ(GetFEVariable(3), 5);
  EXPECT_EQ(Current(), Slot(kFEScreenTrackSelect));
}

TEST_F(FEScreens, EachGameTypeWritesItsSeatVariableAndGoesOnItsWay) {
  struct Case {
    int32_t mType, mVariable;
    FEScreenSlot mNext;
  } cases[] = {{1, 45, kFEScreenRaceReview},     {2, 43, kFEScreenTrackSelect},
               {9, 165, kFEScreenTrackSelect},   {10, 185, kFEScreenCustomGPTrackSelect},
               {11, 221, kFEScreenEventOptions}, {14, 285, kFEScreenEventOptions},
               {0, 3, kFEScreenTrackSelect}};
  ToMainMenu();
  // These jumps bypass the menus that would take the players' controllers, so the test takes them
  // itself.
  TakePlayers();
  for (const Case& c : cases) {
    SetFEVariable(kFEVarGameMode, c.mType);
    // Has to be written before the screen is entered: the type picks the variable, and the seat in
    // it is where the cursor starts. One step up then makes 7 into 8, which confirm stores in the
    // same variable.
    SetFEVariable(c.mVariable, 7);
    GotoScreen(Slot(kFEScreenDriverSelect), true);
    Frames(kSwitchFrames);
    auto* ds = Screen<FEDriverSelectScreen>(kFEScreenDriverSelect);
    EXPECT_EQ(ds->mSeat, 7) << c.mType;
    Press(kPadUp, 2);
    Press(kPadCross);
    EXPECT_EQ(GetFEVariable(c.mVariable), 8) << c.mType;
    EXPECT_EQ(Current(), Slot(c.mNext)) << c.mType;
  }
}

TEST_F(FEScreens, SplitScreenPlayersCannotShareASeatAndBackFreesTheFirstPick) {
  ToMainMenu();
  ScriptedPads::sPadType[1] = 5;
  TakePlayers();
  SetFEVariable(kFEVarGameMode, 15);
  SetFEVariable(303, 0);  // two players
  GotoScreen(Slot(kFEScreenMultiplayerSplitScreenSetup), true);
  Frames(kSwitchFrames);
  // 307 and 308 are the two players' seats. Both begin at 4 to force the clash: player 2 has to
  // start one seat further on, at 5.
  SetFEVariable(307, 4);
  SetFEVariable(308, 4);
  GotoScreen(Slot(kFEScreenDriverSelect), true);
  Frames(kSwitchFrames);
  auto* ds = Screen<FEDriverSelectScreen>(kFEScreenDriverSelect);
  EXPECT_EQ(FEDriverSelectScreen::sPickerCount, 2);
  EXPECT_EQ(ds->mSeat, 4);
  Press(kPadCross);
  ASSERT_EQ(Current(), Slot(kFEScreenDriverSelect));  // again, for player 2
  EXPECT_EQ(GetFEVariable(307), 4);
  EXPECT_EQ(FEDriverSelectScreen::sPicker, 2);
  EXPECT_EQ(ds->mSeat, 5) << "player 1's seat is taken";
  // Player 2 drives with the second controller; the first one is not listened to.
  Press(kPadUp, 2);
  EXPECT_EQ(ds->mSeat, 5);
  // Press works the first pad only, so the second pad's buttons are set and released by hand.
  ScriptedPads::sButtons[1] = kPadDown;
  Frames(1);
  ScriptedPads::sButtons[1] = 0;
  Frames(2);
  // From 5 down, seat 4 is taken by player 1, so one press lands on 3.
  EXPECT_EQ(ds->mSeat, 3) << "down skips the taken seat";
  ScriptedPads::sButtons[1] = kPadTriangle;
  Frames(1);
  ScriptedPads::sButtons[1] = 0;
  Frames(kSwitchFrames);
  EXPECT_EQ(FEDriverSelectScreen::sPicker, 1);
  // Back returns the turn to player 1 and gives seat 4 free again; if it stayed taken, player 1
  // could not choose it a second time.
  EXPECT_EQ(FEDriverSelectScreen::sTaken[4], 0);
}

TEST_F(FEScreens, InTagTeamTheSecondSeatOfEveryTeamIsTaken) {
  ToMainMenu();
  ScriptedPads::sPadType[1] = 5;  // the two players' controllers
  TakePlayers();
  SetFEVariable(kFEVarGameMode, 17);
  GotoScreen(Slot(kFEScreenMultiplayerTagTeam), true);
  Frames(kSwitchFrames);
  GotoScreen(Slot(kFEScreenDriverSelect), true);
  Frames(kSwitchFrames);
  // Seats 2t and 2t + 1 belong to team t, so closing the odd ones leaves one entry for each team.
  for (int32_t s = 0; s < 22; ++s) EXPECT_EQ(FEDriverSelectScreen::sTaken[s], s % 2) << s;
  auto* ds = Screen<FEDriverSelectScreen>(kFEScreenDriverSelect);
  Press(kPadUp, 2);
  // Seat 1 is taken, so up goes on to seat 2, the next team.
  EXPECT_EQ(ds->mSeat, 2);
  Frames(60);
  // After the same 60 frames the quick race has its highlighted driver's bar in place; here it has
  // to stay hidden.
  EXPECT_EQ(SendElementMessage(ds->mpBars[2], FEMSG_GETALPHA), 0);
  EXPECT_EQ(ds->mTitle, 634);
}

TEST_F(FEScreens, AGoldSetMedalDropsAndRestsAtY400ThenFallsAwayWhenTheSeatChanges) {
  ToMainMenu();
  TakePlayers();
  // Bit 1 is team 1, whose first seat is 2. That is why the seat variable is set to 2 below and
  // why the medals are looked up under index 2.
  SetFEVariable(1308, 1 << 1);  // McLaren's gold set
  SetFEVariable(kFEVarGameMode, 9);
  SetFEVariable(165, 2);
  GotoScreen(Slot(kFEScreenDriverSelect), true);
  // The 200 frames past the change of screen let the medal fall and come to rest.
  Frames(kSwitchFrames + 200);
  auto* ds = Screen<FEDriverSelectScreen>(kFEScreenDriverSelect);
  EXPECT_FLOAT_EQ(ds->mMedalY[2], 400.0f);
  // The second index is the kind of medal, as with the team dual's awards: 2 is gold and shown in
  // full, 0 is bronze and hidden.
  EXPECT_EQ(SendElementMessage(ds->mpMedals[2][2], FEMSG_GETALPHA), 128);
  EXPECT_EQ(SendElementMessage(ds->mpMedals[2][0], FEMSG_GETALPHA), 0);
  Press(kPadUp, 20);
  EXPECT_LT(ds->mMedalLife[2], 1.0f);
  // Y grows downwards, so more than 400 means the medal is falling away from its rest while it
  // fades. Twenty frames catch it on the way.
  EXPECT_GT(ds->mMedalY[2], 400.0f);
  EXPECT_LT(SendElementMessage(ds->mpMedals[2][2], FEMSG_GETALPHA), 128);
}

// Event options.
TEST(FEEventOptionBlocks, EachGameTypeKeepsItsOwnBlock) {
  // Types 0 and 9 share base 167; the other types listed have blocks of their own, so options
  // stored for one do not change another.
  struct Case {
    int32_t mType, mBase;
  } cases[] = {{10, 204}, {11, 222}, {13, 256}, {14, 286}, {9, 167}, {0, 167}};
  for (const Case& c : cases) EXPECT_EQ(FEEventOptionsScreen::BlockBaseFor(c.mType), c.mBase) << c.mType;
  // A row's variable is not simply the base plus the row: row 0 is at 222 + 5 and row 10 at 222 +
  // 14, while the race length in row 3 is at 222 + 1. Go through RowVariable instead of adding.
  EXPECT_EQ(FEEventOptionsScreen::RowVariable(222, 0), 227);
  EXPECT_EQ(FEEventOptionsScreen::RowVariable(222, 10), 236);
  EXPECT_EQ(FEEventOptionsScreen::ValueCount(3), 5);
  EXPECT_EQ(FEEventOptionsScreen::ValueCount(4), 2);
}

// The players' controllers: pulling the first on the driver selection or the event options brings
// up the controller dialog; plugged back the screen goes on, and back on any controller leaves for
// the menu the flow began from.
class FEPulledController : public FEScreens {
 protected:
  // Pulls the first pad; a second one is there to answer the dialog with.
  void Pull() {
    // The second pad goes in as the first comes out. It is not in the players' snapshot, so it can
    // answer the dialog without standing in for the lost one.
    ScriptedPads::sPadType[1] = 5;
    ScriptedPads::sPadType[0] = -1;
    Frames(2);
  }
  void BackOnSecondPad() {
    ScriptedPads::sButtons[1] = kPadTriangle;
    Frames(1);
    ScriptedPads::sButtons[1] = 0;
    Frames(kSwitchFrames);
  }
  // Main menu, single player, full GP, the driver selection's confirm: the event options.
  void ToEventOptions() {
    ToMainMenu();
    SelectorSetCurrent(Screen<FEMainScreen>(kFEScreenMain)->mpList, 1);
    Press(kPadCross);
    ASSERT_EQ(Current(), Slot(kFEScreenSinglePlayer));
    // With 860 set the menu would ask whether to continue, and the driver selection would not come
    // up.
    SetFEVariable(860, 0);  // no full GP under way
    SelectorSetCurrent(Screen<FESinglePlayerScreen>(kFEScreenSinglePlayer)->mpList, 2);
    Press(kPadCross);
    ASSERT_EQ(Current(), Slot(kFEScreenDriverSelect));
    Press(kPadCross);
    ASSERT_EQ(Current(), Slot(kFEScreenEventOptions));
  }
};

TEST_F(FEPulledController, OnTheDriverSelectionTheDialogTakesOverAndBackGoesToTheMenu) {
  ToMainMenu();
  Press(kPadCross);  // quick race: the menu takes the players' controllers
  ASSERT_EQ(Current(), Slot(kFEScreenDriverSelect));
  auto* ds = Screen<FEDriverSelectScreen>(kFEScreenDriverSelect);
  const int32_t seat = ds->mSeat;
  Pull();
  EXPECT_EQ(gFEMessageDialog.mProblem, 1);
  // The dialog names the lost controller by its port, and the pad beside it does not hide the
  // loss.
  EXPECT_EQ(gFEMessageDialog.mPortToShow, 0);
  EXPECT_EQ(Current(), Slot(kFEScreenDriverSelect));
  EXPECT_EQ(ds->mSeat, seat);
  // Back comes from a pad that is not a player's, and the dialog has to accept it: the player's
  // own may be the one that is gone.
  BackOnSecondPad();
  EXPECT_EQ(Current(), Slot(kFEScreenMain));
  EXPECT_EQ(gFEMessageDialog.mProblem, 0);
}

TEST_F(FEPulledController, PluggedBackTheDriverSelectionGoesOn) {
  ToMainMenu();
  Press(kPadCross);
  auto* ds = Screen<FEDriverSelectScreen>(kFEScreenDriverSelect);
  const int32_t seat = ds->mSeat;
  Pull();
  ScriptedPads::sPadType[0] = 5;
  Frames(2);
  EXPECT_EQ(gFEMessageDialog.mProblem, 0);
  Press(kPadUp, 2);
  // The first pad moves the cursor again, one seat on from where it stood when the pad was pulled,
  // so the selection kept its place.
  EXPECT_EQ(ds->mSeat, seat + 1);
  EXPECT_EQ(Current(), Slot(kFEScreenDriverSelect));
}

TEST_F(FEPulledController, OnTheEventOptionsBackGoesToTheSinglePlayerMenu) {
  ToEventOptions();
  auto* s = Screen<FEEventOptionsScreen>(kFEScreenEventOptions);
  Pull();
  EXPECT_EQ(gFEMessageDialog.mProblem, 1);
  // The second pad's presses do not reach the options while the dialog has them.
  ScriptedPads::sButtons[1] = kPadDown;
  Frames(1);
  ScriptedPads::sButtons[1] = 0;
  Frames(2);
  // The cursor has not left row 0, so the dialog kept the press to itself.
  EXPECT_EQ(s->mpLabels->mCurrent, 0);
  BackOnSecondPad();
  EXPECT_EQ(Current(), Slot(kFEScreenSinglePlayer));
  // Nothing was stored on the way out.
  EXPECT_EQ(GetFEVariable(222 + 5), 0);
}

TEST_F(FEPulledController, InSplitScreenLosingTheSecondPadUnwindsPastTheSetUp) {
  ToMainMenu();
  ScriptedPads::sPadType[1] = 5;
  TakePlayers();
  SetFEVariable(kFEVarGameMode, 15);
  SetFEVariable(303, 0);  // two players
  GotoScreen(Slot(kFEScreenMultiplayerSplitScreenSetup), true);
  Frames(kSwitchFrames);
  GotoScreen(Slot(kFEScreenDriverSelect), true);
  Frames(kSwitchFrames);
  Press(kPadCross);  // player 1 picks; player 2's turn
  ASSERT_EQ(FEDriverSelectScreen::sPicker, 2);
  auto* ds = Screen<FEDriverSelectScreen>(kFEScreenDriverSelect);
  // Player 2's seat is noted before the pad goes, to show below that no other controller can move
  // it.
  const int32_t seat = ds->mSeat;
  ScriptedPads::sPadType[1] = -1;
  Frames(2);
  EXPECT_EQ(gFEMessageDialog.mProblem, 1);
  // In player 2's turn the dialog points to port 1, the controller that went.
  EXPECT_EQ(gFEMessageDialog.mPortToShow, 1);
  Press(kPadUp, 2);  // the first pad does not pick for player 2 either
  EXPECT_EQ(ds->mSeat, seat);
  // Both driver-selection entries and the set-up go: back at the screen the flow began from.
  Press(kPadTriangle);
  // The test jumped to the set-up from the main menu, so that is where the flow began; reached
  // through the menus it would be the multiplayer menu.
  EXPECT_EQ(Current(), Slot(kFEScreenMain));
}

TEST_F(FEPulledController, BackFromAnEventTheControllersAsTheyStandAreThePlayers) {
  ToMainMenu();
  Press(kPadCross);  // quick race: the menu takes the players' controllers
  ASSERT_EQ(Current(), Slot(kFEScreenDriverSelect));
  // Off to the race and back: the pads are opened anew.
  FERenderClean();
  FERenderInit();
  Frames(kSwitchFrames);
  // A result that is not null means the players' controllers are all there. The snapshot then
  // shows the pad on port 0 and nothing on port 1.
  EXPECT_NE(PlayersUpToEvent(&gFEMessageDialog, 0), nullptr);
  EXPECT_EQ(gFEMessageDialog.mProblem, 0);
  EXPECT_EQ(gFEMessageDialog.mSnapshot.mEntries[0].mPort, 0);
  EXPECT_EQ(gFEMessageDialog.mSnapshot.mEntries[1].mPort, -1);
}

class FEEventOptions : public FEScreens {
 protected:
  // The type has to be set before the jump, because the screen picks its block of variables by it.
  // Options a test stores before calling this survive, as the language and main menus do not touch
  // them.
  FEEventOptionsScreen* Enter(int32_t type) {
    ToMainMenu();
    TakePlayers();
    SetFEVariable(kFEVarGameMode, type);
    GotoScreen(Slot(kFEScreenEventOptions), true);
    Frames(kSwitchFrames);
    return Screen<FEEventOptionsScreen>(kFEScreenEventOptions);
  }
  // Up and down as the player moves, so the ticker follows.
  void ToRow(FEEventOptionsScreen* s, int row) {
    while (s->mpLabels->mCurrent > 0) Press(kPadUp, 1);
    Down(row);
  }
};

TEST_F(FEEventOptions, AShortRaceGreysFuelAndTyresAndSetsThemToTheirFirstValue) {
  SetFEVariable(222 + 1, 3);  // full GP race length: 50 %
  SetFEVariable(222 + 7, 1);  // fuel use on
  auto* s = Enter(11);
  // Values are indexed by row: row 3 is the race length and row 6 the fuel use.
  EXPECT_EQ(s->mValue[3], 3);
  EXPECT_EQ(s->mValue[6], 1);
  EXPECT_TRUE(FERowEnabled(s->mpLabels, 6));
  ToRow(s, 3);
  Press(kPadLeft, 2);
  Press(kPadLeft, 2);  // 5 laps
  EXPECT_EQ(s->mValue[3], 1);
  // Labels and values are two lists side by side, so both have to grey a row; fuel is checked in
  // the one and tyres in the other.
  EXPECT_FALSE(FERowEnabled(s->mpLabels, 6));
  EXPECT_FALSE(FERowEnabled(s->mpValues, 7));
  EXPECT_EQ(s->mValue[6], 0);
  // A greyed row ignores left and right and hides the hint.
  ToRow(s, 6);
  Press(kPadRight, 2);
  EXPECT_EQ(s->mValue[6], 0);
  EXPECT_EQ(gFEWidgets.mpHints[kFEHintLeftRight]->mVisible, 0);
  EXPECT_EQ(gFEWidgets.mpTicker->mWantedText, 697);
  ToRow(s, 3);
  Press(kPadRight, 2);
  EXPECT_TRUE(FERowEnabled(s->mpLabels, 6));
  // A longer race opens the row again but does not bring back the 1 it had before; the player has
  // to switch it on anew.
  EXPECT_EQ(s->mValue[6], 0);
}

TEST_F(FEEventOptions, ValuesWrapBothWays) {
  auto* s = Enter(11);
  ToRow(s, 2);  // difficulty: three values
  // The values run from 0 to 2, so left from 0 gives 2 and right from 2 gives 0.
  Press(kPadLeft, 2);
  EXPECT_EQ(s->mValue[2], 2);
  Press(kPadRight, 2);
  EXPECT_EQ(s->mValue[2], 0);
  EXPECT_TRUE(Shows("EASY"));
}

TEST_F(FEEventOptions, BackStoresNothingAndConfirmStoresOnlyThisGameTypesBlock) {
  auto* s = Enter(11);
  ToRow(s, 0);
  Press(kPadRight, 2);
  Press(kPadTriangle);
  EXPECT_EQ(GetFEVariable(222 + 5), 0);
  GotoScreen(Slot(kFEScreenEventOptions), true);
  Frames(kSwitchFrames);
  // The screen reads its values again on entry. Had the change dropped by back survived, the row
  // would stand at 1 already, and one more right could not end at 1.
  ToRow(s, 0);
  Press(kPadRight, 2);
  Press(kPadCross);
  EXPECT_EQ(GetFEVariable(222 + 5), 1);
  // 204 is the base of game type 10; its first row has to stay as it was.
  EXPECT_EQ(GetFEVariable(204 + 5), 0);
  EXPECT_EQ(Current(), Slot(kFEScreenRaceReview));
}

TEST_F(FEEventOptions, ASingleGrandPrixIsMarkedInProgressAndGoesToTheLoadingScreen) {
  Enter(9);
  Press(kPadCross);
  // 183 is the flag that sends the single-player menu to the new/continue question the next time.
  EXPECT_EQ(GetFEVariable(183), 1);
  EXPECT_EQ(Current(), Slot(kFEScreenLoading));
}

TEST_F(FEEventOptions, InATeamDualTheRaceLengthFollowsTheTeamAndCannotChange) {
  // The length is 1 for teams 0 and 5 and 0 for teams 6 and 10, so the change lies between teams 5
  // and 6.
  struct Case {
    int32_t mTeam, mLength;
  } cases[] = {{0, 1}, {5, 1}, {6, 0}, {10, 0}};
  for (const Case& c : cases) {
    // Enter begins with a press on the language screen, so each case needs a first start. The team
    // is set after it, because the start restores the table of variables.
    Restart(0);
    SetFEVariable(271, c.mTeam);
    auto* s = Enter(13);
    EXPECT_EQ(s->mValue[3], c.mLength) << c.mTeam;
    EXPECT_FALSE(FERowEnabled(s->mpLabels, 3));
    EXPECT_FALSE(FERowEnabled(s->mpLabels, 13));
    ToRow(s, 3);
    EXPECT_EQ(gFEWidgets.mpTicker->mWantedText, 699);
    // The row is greyed but can still be highlighted, and right on it must leave the length the
    // team gave.
    Press(kPadRight, 2);
    EXPECT_EQ(s->mValue[3], c.mLength);
  }
}

TEST_F(FEEventOptions, TimeOfDayAndThe2001GridNeedEveryGoldSet) {
  auto* s = Enter(11);
  EXPECT_EQ(s->mpLabels->mCount, 12);
  Press(kPadTriangle);
  SetFEVariable(1308, kGoldSetsAll);
  GotoScreen(Slot(kFEScreenEventOptions), true);
  Frames(kSwitchFrames);
  // The two extra rows come in on the next entry to the same screen. Both lists have to grow
  // together, since a label and its value share a row number.
  EXPECT_EQ(s->mpLabels->mCount, 14);
  EXPECT_EQ(s->mpValues->mCount, 14);
}

}  // namespace
