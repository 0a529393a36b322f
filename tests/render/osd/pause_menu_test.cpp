// The pause menu: the volume steps in and out, the retire sequence with its fade and advance,
// the root page by session, the multiplayer display page, the time trial as one player, and the
// menu opened by a missing controller with that player as the owner.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <vector>

#include "core/car_messages.h"
#include "core/data_log.h"
#include "core/display_messages.h"
#include "core/message_kernel.h"
#include "core/session_messages.h"
#include "input/local_input_record.h"
#include "render/osd/osd_queries.h"
#include "render/osd/pause_menu.h"
#include "render/osd/text/locale_text.h"
#include "tests/support/message_capture.h"
#include "tools/mkdisc/osd/sample_strings.h"

namespace {

using Words = testsupport::Capture<int32_t>;
using Floats = testsupport::Capture<float>;
using Pairs = testsupport::Capture<std::array<int32_t, 2>>;

// The settings the pause menu reads.
uint8_t gMusicVolume = 50, gEffectVolume = 50, gCommentaryVolume = 50, gPitVolume = 50;
uint8_t gPlayerCount = 1, gGameType = 1;
int32_t gSessionType = 2;

void Send(int32_t message, void* record = nullptr) { gpMessageChains->ExecuteChain(message, record); }
void Clock(int32_t ms) {
  ClockSinceResetRecord r{ms};
  SendRecord(CLOCK_SINCE_REINIT, r);
}

LocalInputRecord Input(int32_t player) {
  LocalInputRecord r{};
  r.mPlayer = player;
  return r;
}

// One menu for the executable: its constructor registers settings that point into it.
PauseMenu& TheMenu() {
  static PauseMenu menu;
  return menu;
}

class PauseMenuTest : public testing::Test {
 protected:
  void SetUp() override {
    // Other suites of this executable register these keys with their own storage.
    gpDataLog->Reset();
    gpDataLog->Register("MusicVolume", &gMusicVolume, DataLogType::UInt8);
    gpDataLog->Register("EffectVolume", &gEffectVolume, DataLogType::UInt8);
    gpDataLog->Register("CommentaryVolume", &gCommentaryVolume, DataLogType::UInt8);
    gpDataLog->Register("PitVolume", &gPitVolume, DataLogType::UInt8);
    gpDataLog->Register("PlayerCount", &gPlayerCount, DataLogType::UInt8);
    gpDataLog->Register("GameType", &gGameType, DataLogType::UInt8);
    gpDataLog->Register("SessionType", &gSessionType, DataLogType::Int32);
    gpDataLog->Register("PitVolume8", &mMenu.mPitVolume8, DataLogType::UInt8);
    gpDataLog->Register("MusicVolume8", &mMenu.mMusicVolume8, DataLogType::UInt8);
    gpDataLog->Register("EffectVolume8", &mMenu.mEffectVolume8, DataLogType::UInt8);
    gpDataLog->Register("CommentaryVolume8", &mMenu.mCommentaryVolume8, DataLogType::UInt8);
    gOSDQueries = {};
    gMusicVolume = gEffectVolume = gCommentaryVolume = 50;
    gPlayerCount = 1;
    gGameType = 1;
    gSessionType = 2;
    mMenu.Init();
    mMenu.Update();  // a reset menu starts with the screen busy for one update
  }
  void TearDown() override { mMenu.Clean(); }
  // Pausing allowed and the pause action from a player, then one update.
  void Pause(int32_t player = 0) {
    Send(GAME_PAUSE_ENABLE);
    LocalInputRecord in = Input(player);
    in.mPress15 = 1;
    Send(LOCAL_INPUT_DATA_UPDATED, &in);
    mMenu.Update();
  }
  InGameMenuPage* Root() { return mMenu.mMenu.mpStack[0]; }
  PauseMenu& mMenu = TheMenu();
};

TEST_F(PauseMenuTest, VolumesComeOnTheirStepAndOneMessageSaysSo) {
  gMusicVolume = 55;
  Words music(START_AUDIO_DEGUG9);
  mMenu.Update();
  EXPECT_EQ(*static_cast<uint8_t*>(gpDataLog->Get("MusicVolume8")), 4);
  EXPECT_EQ(gMusicVolume, 50);
  ASSERT_EQ(music.mRecords.size(), 1u);
  EXPECT_EQ(music.mRecords[0], 50);
  mMenu.Update();
  EXPECT_EQ(music.mRecords.size(), 1u) << "a volume already on its step sends nothing";
  // The commentary is put on its step without a message; the pit step is held at 0.
  gCommentaryVolume = 77;
  Words commentary(START_AUDIO_DEGUG6);
  mMenu.Update();
  EXPECT_EQ(gCommentaryVolume, 75);
  EXPECT_TRUE(commentary.mRecords.empty());
  EXPECT_EQ(*static_cast<uint8_t*>(gpDataLog->Get("PitVolume8")), 0);
}

TEST_F(PauseMenuTest, RetireFadesForASecondThenAdvancesAndHoldsTheFadeHalfASecond) {
  gSessionType = 5;
  for (int car = 0; car < kCarCount; ++car) {
    CarValueRecord type{car, car < 20 ? 0 : -1};
    SendRecord(GAME_STATE_CAR_TYPE, type);
  }
  Floats fades(FADE_GENERATED);
  Words advance(READY_TO_ADVANCE_TO_NEXT_SESSION);
  Words retired(CAR_RETIRED);
  Pause();
  ASSERT_EQ(mMenu.mOpen, 1);
  const int32_t r = 10000;
  *mMenu.mMenu.ActionSlot(kPauseActionRetire) = r;
  std::vector<float> levels;
  int32_t advancedAt = -1;
  for (int32_t t = r + 250; t <= r + 2000; t += 250) {
    Clock(t);
    fades.mRecords.clear();
    mMenu.Update();
    EXPECT_EQ(mMenu.mOpen, 0);
    if (!fades.mRecords.empty()) levels.push_back(fades.mRecords[0]);
    if (advancedAt < 0 && !advance.mRecords.empty()) advancedAt = t;
  }
  // The advance comes at the first update above r + 1000, once.
  EXPECT_EQ(advancedAt, r + 1250);
  EXPECT_EQ(advance.mRecords.size(), 1u);
  EXPECT_EQ(retired.mRecords.size(), 20u) << "every car that takes part";
  EXPECT_EQ(PauseMenuRetiring, 0);
  // Each update sends the level the one before it reached: 0.25, 0.5, 0.75, 1.0, then 1.0 until
  // 500 ms after the advance.
  const std::vector<float> expected = {0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f, 1.0f};
  ASSERT_EQ(levels.size(), expected.size());
  for (size_t i = 0; i < levels.size(); ++i) EXPECT_NEAR(levels[i], expected[i], 1e-6f) << "update " << i;
}

TEST_F(PauseMenuTest, PracticeOffersTheGarageUnlessTheCarIsInThePitLane) {
  gSessionType = 2;
  CarValueRecord type{3, 1};
  SendRecord(GAME_STATE_CAR_TYPE, type);
  PauseMenuPages& pages = ThePauseMenuPages();
  Pause();
  EXPECT_EQ(Root(), &pages.rootGarage);
  CarNumberRecord pitted{3};
  SendRecord(CAR_IN_THE_PIT_LANE, pitted);
  mMenu.Update();
  EXPECT_EQ(Root(), &pages.root);
}

TEST_F(PauseMenuTest, RootPageBySessionAndPlayers) {
  PauseMenuPages& pages = ThePauseMenuPages();
  struct Case {
    int32_t session;
    uint8_t players, gameType;
    InGameMenuPage* root;
    int32_t displayItems;
  };
  const Case cases[] = {
      {5, 1, 0, &pages.raceRootRestart, -1}, {5, 1, 1, &pages.raceRoot, -1},
      {8, 1, 1, &pages.challengeRoot, -1},   {6, 2, 1, &pages.root, -1},
      {5, 2, 1, &pages.multiRoot, 4},        {5, 3, 1, &pages.multiRoot, 3},
      {5, 4, 1, &pages.multiRoot, 3},
  };
  for (const Case& c : cases) {
    gSessionType = c.session;
    gPlayerCount = c.players;
    gGameType = c.gameType;
    mMenu.Update();
    EXPECT_EQ(Root(), c.root) << "session " << c.session << ", " << int{c.players} << " players";
    if (c.displayItems >= 0) EXPECT_EQ(pages.multiDisplay.mItemCount, c.displayItems);
  }
}

TEST_F(PauseMenuTest, AMissingControllerOpensTheMenuForThatPlayerAlone) {
  gPlayerCount = 2;
  mMenu.Clean();
  mMenu.Init();
  Pairs inform(INFORM_PLAYER_NO_CONTROL);
  Words paused(GAME_PAUSED);
  Send(GAME_PAUSE_ENABLE);
  PlayerNumberRecord player{1};
  SendRecord(LOCAL_INPUT_NO_CONTROLLER, player);
  mMenu.mScreenBusy = 0;
  mMenu.Update();
  EXPECT_EQ(mMenu.mOpen, 1);
  EXPECT_EQ(paused.mRecords.size(), 1u);
  ASSERT_EQ(inform.mRecords.size(), 1u);
  EXPECT_EQ(inform.mRecords[0][0], 1);
  EXPECT_EQ(inform.mRecords[0][1], 2);
  EXPECT_EQ(mMenu.mOwner, 1);
  // Player 1's input is ignored; player 2's moves the menu.
  LocalInputRecord in = Input(0);
  in.mMenuPress25 = 1;
  Send(LOCAL_INPUT_DATA_UPDATED, &in);
  EXPECT_EQ(mMenu.mIn.mDown, 0);
  in.mPlayer = 1;
  Send(LOCAL_INPUT_DATA_UPDATED, &in);
  EXPECT_EQ(mMenu.mIn.mDown, 1);
  mMenu.Update();
  EXPECT_EQ(mMenu.mMenu.mSelection, 1);
}

TEST_F(PauseMenuTest, OpenMenuPublishesItsPageAndHidesTheInfoPanel) {
  Words interaction(PIT_LANE_INTERACTION);
  testsupport::Capture<std::array<int32_t, 4>> panels(INFO_PANEL_GENERATED);
  Pause();
  mMenu.Update();
  ASSERT_FALSE(interaction.mRecords.empty());
  EXPECT_EQ(interaction.mRecords.back(), kInteractionPauseMenu);
  EXPECT_EQ(mMenu.mInteraction.mpPage, mMenu.mMenu.GetCurrentPage());
  ASSERT_FALSE(panels.mRecords.empty());
  EXPECT_EQ(panels.mRecords.back()[0], 0);
  // The pause action again closes it.
  Words unpaused(GAME_UNPAUSED);
  Pause();
  EXPECT_EQ(mMenu.mOpen, 0);
  EXPECT_EQ(unpaused.mRecords.size(), 1u);
}

}  // namespace

namespace {

// Every text the pause pages show is worded in every language folder, and no id is worded twice.
TEST(PauseMenuWording, EveryPageTextHasWordingAndNoIdIsWordedTwice) {
  PauseMenuPages& p = ThePauseMenuPages();
  const InGameMenuPage* pages[] = {
      &p.root,      &p.rootGarage,      &p.raceRoot,     &p.raceRootRestart,        &p.challengeRoot,
      &p.multiRoot, &p.multiSeasonRoot, &p.quitConfirm,  &p.retireConfirm,          &p.restartConfirm,
      &p.options,   &p.multiOptions,    &p.arrowsOnly,   &p.assistsArrows,          &p.arrowsTractionAbs,
      &p.audio,     &p.display,         &p.multiDisplay, &p.challengeRestartConfirm};
  std::vector<int32_t> ids;
  for (const InGameMenuPage* page : pages) {
    ids.push_back(page->mTitle);
    for (int32_t i = 0; page->mpItems && i < page->mItemCount; ++i) {
      const InGameMenuItem& item = page->mpItems[i];
      ids.push_back(item.mLabel);
      if (item.mKind == kMenuItemChoice)
        for (int32_t v = 0; v < item.mCount && v < 5; ++v) ids.push_back(item.mDisplay[v]);
    }
  }
  for (int f = 0; f < kLocaleFolderCount; ++f)
    for (int32_t id : ids)
      EXPECT_FALSE(mkdisc::SampleWordingFor(kLocaleFolderNames[f], id).empty())
          << "text " << id << " in " << kLocaleFolderNames[f];
  std::set<int> seen;
  for (int i = 0; i < mkdisc::kSampleIngameWordingCount; ++i) seen.insert(mkdisc::kSampleIngameWording[i].mId);
  for (int i = 0; i < mkdisc::kSamplePagesWordingCount; ++i)
    EXPECT_TRUE(seen.insert(mkdisc::kSamplePagesWording[i].mId).second)
        << "text " << mkdisc::kSamplePagesWording[i].mId << " worded twice";
}

}  // namespace
