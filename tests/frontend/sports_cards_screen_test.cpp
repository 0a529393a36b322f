// The trading-card gallery: moving over the pages, the faces and borders of the cards held, the
// zoom, the gold-set gauge beside the team banner, and the hidden sequences that award a team set.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "frontend/fe_element.h"
#include "frontend/fe_variables.h"
#include "frontend/fe_widgets.h"
#include "frontend/screens/sports_cards_screen.h"
#include "game/game.h"
#include "game/rules/kavro_manager.h"
#include "tests/frontend/menu_screen_harness.h"
#include "tools/mkdisc/card_record_writer.h"

namespace {

using namespace fetest;

// Pairs of card and tier that count as held. These three are globals because the glue's lambdas
// capture nothing; SetUp empties them so that no test sees another's cards.
std::set<std::pair<int32_t, int32_t>> gHeld;
std::vector<std::pair<int32_t, int32_t>> gAwards;
// One word per tier, with a bit for each roster team whose set is complete.
uint32_t gWords[3] = {};

// Turns a frontend button from a sequence into the pad bit the harness presses. Whatever is not a
// shoulder button becomes square, so this holds as long as the sequences use no other buttons.
uint16_t PadBitOf(uint16_t fe) {
  switch (fe) {
    case kFEButtonL1:
      return kPadL1;
    case kFEButtonR1:
      return kPadR1;
    case kFEButtonL2:
      return kPadL2;
    case kFEButtonR2:
      return kPadR2;
    default:
      return 0x80;  // square
  }
}

class SportsCards : public MenuScreenHarness {
 protected:
  SportsCards() : MenuScreenHarness({kFEScreenSportsCards}) {}
  void SetUp() override {
    MenuScreenHarness::SetUp();
    gHeld.clear();
    gAwards.clear();
    for (uint32_t& w : gWords) w = 0;
    // The real glue is saved before its functions are replaced. TearDown puts it back, and one
    // test does so early to run against the game's own card module.
    mGlue = gFECardGlue;
    gFECardGlue.mHeld = [](int32_t card, int32_t tier) { return gHeld.count({card, tier}) > 0; };
    gFECardGlue.mAwardSet = [](int32_t team, int32_t tier) { gAwards.emplace_back(team, tier); };
    gFECardGlue.mSetWords = [](uint32_t out[3]) {
      for (int i = 0; i < 3; ++i) out[i] = gWords[i];
      return true;
    };
  }
  void TearDown() override {
    gFECardGlue = mGlue;
    MenuScreenHarness::TearDown();
  }
  FESportsCardsScreen* Screen() { return static_cast<FESportsCardsScreen*>(Slot(kFEScreenSportsCards)); }
  int32_t Alpha(FEElement* e) { return static_cast<int32_t>(SendElementMessage(e, FEMSG_GETALPHA)); }
  // Presses a whole sequence from its first button, whatever progress the screen has already made
  // on it.
  void Sequence(int s) {
    for (uint16_t m : FESportsCardsScreen::kSequences[s]) Press(PadBitOf(m));
  }
  FECardGlue mGlue;
};

TEST_F(SportsCards, EnteringShowsTheLastTeamsPageWithTheCursorOnItsLastCard) {
  Enter(kFEScreenSportsCards);
  EXPECT_EQ(Screen()->mPageIndex, 0);
  // Pages run through the teams backwards: the shown team is 10 minus the page index, so page 0 is
  // team 10 and page 10 is team 0.
  EXPECT_EQ(Screen()->mShownTeam, 10);
  EXPECT_EQ(Screen()->mCursor, 5);
  EXPECT_EQ(gFENav.mTheme, 10);
  EXPECT_FALSE(gFENav.mBannersEnabled);
  EXPECT_EQ(gFEWidgets.mpTicker->mWantedText, 447);
  EXPECT_TRUE(Shows("DURATION"));
}

TEST_F(SportsCards, MovesStopAtTheFirstAndLastPagesWithoutASound) {
  Enter(kFEScreenSportsCards);
  FESportsCardsScreen* s = Screen();
  // A page has two rows of three, slots 0 to 2 above 3 to 5. From slot 1, up has nowhere to go on
  // the first page, while down adds 3 and lands on slot 4.
  s->mCursor = 1;
  Press(kPadUp);
  EXPECT_EQ(s->mCursor, 1);
  EXPECT_EQ(s->mPageIndex, 0);
  Press(kPadDown);
  EXPECT_EQ(s->mCursor, 4);
  // A single sound after two presses: the blocked move up made none.
  EXPECT_EQ(Sounds(), std::vector<int32_t>{14});
  // Jumps to the last page by writing the state directly. Both fields are set, as the shown team
  // has to match the page.
  s->mPageIndex = 10;
  s->mShownTeam = 0;
  ClearSounds();
  Press(kPadDown);
  EXPECT_EQ(s->mCursor, 4);
  EXPECT_EQ(s->mPageIndex, 10);
  EXPECT_TRUE(Sounds().empty());
}

TEST_F(SportsCards, LeftAndRightCrossPagesAtTheEndsOfAPage) {
  Enter(kFEScreenSportsCards);
  FESportsCardsScreen* s = Screen();
  Press(kPadRight);  // from slot 5 of page 0
  EXPECT_EQ(s->mPageIndex, 1);
  EXPECT_EQ(s->mCursor, 0);
  EXPECT_EQ(s->mShownTeam, 9);
  EXPECT_EQ(gFENav.mTheme, 9);
  EXPECT_EQ(s->mScrolling, 1);
  Frames(12);
  EXPECT_EQ(s->mScrolling, 0);
  // The resting scroll is measured in shown teams, not pages: page 1 shows team 9 and so rests at
  // nine gaps.
  EXPECT_EQ(s->mScroll, 9 * kFECardPageGap);
  Press(kPadLeft);
  EXPECT_EQ(s->mPageIndex, 0);
  EXPECT_EQ(s->mCursor, 5);
  Press(kPadUp);  // bottom row to the top row
  EXPECT_EQ(s->mCursor, 2);
  Press(kPadUp);  // top row of page 0: stays
  EXPECT_EQ(s->mCursor, 2);
  EXPECT_EQ(gFEWidgets.mpTicker->mWantedText, 446);
}

TEST_F(SportsCards, TheBestTierHeldChoosesTheBorderAndACardNeverWonShowsItsBack) {
  const int32_t card = FECardFirstOfTeam(10) + 5;  // the cursor's card on entry
  // The cursor's card is held at tiers 1 and 2, its left neighbour at tier 0, and the card before
  // that not at all, which covers the best-tier choice, a plain border and the card back in one
  // page.
  gHeld = {{card, 1}, {card, 2}, {card - 1, 0}};
  Enter(kFEScreenSportsCards);
  Frames(20);
  const FESportsCardsScreen::Card& c = Screen()->mCards[card];
  // The card under the cursor is drawn at 128 and the others at 64; the parts that show take their
  // card's alpha and the hidden ones are 0.
  EXPECT_EQ(c.mAlpha, 128);
  EXPECT_EQ(Alpha(c.mpBorders[2]), 128);
  EXPECT_EQ(Alpha(c.mpBorders[1]), 0);
  EXPECT_EQ(Alpha(c.mpBack), 0);
  EXPECT_EQ(Alpha(c.mpTeam), 128);
  const FESportsCardsScreen::Card& bronze = Screen()->mCards[card - 1];
  EXPECT_EQ(bronze.mAlpha, 64);
  EXPECT_EQ(Alpha(bronze.mpBorders[0]), 64);
  const FESportsCardsScreen::Card& never = Screen()->mCards[card - 2];
  EXPECT_EQ(Alpha(never.mpBack), 64);
  EXPECT_EQ(Alpha(never.mpType), 0);
  // Zoomed, a card never won still shows its back.
  Press(kPadLeft);
  // The second press left brings the cursor from slot 5 to slot 3, which is card - 2, the one
  // never won.
  Press(kPadLeft);
  Press(kPadCross);
  Frames(20);
  EXPECT_EQ(Alpha(never.mpBack), 128);
  EXPECT_EQ(Alpha(never.mpTeam), 0);
  EXPECT_FLOAT_EQ(never.mZoom, 1.0f);
}

TEST_F(SportsCards, ZoomingHidesTheTitlesAndBringsTheDescriptionInFromTheRight) {
  Enter(kFEScreenSportsCards);
  Frames(5);
  const int32_t card = FECardFirstOfTeam(10) + 5;
  const FESportsCardsScreen::Card& c = Screen()->mCards[card];
  EXPECT_GT(Alpha(c.mpTitle), 0);
  ClearSounds();
  Press(kPadCross);
  EXPECT_EQ(Sounds(), std::vector<int32_t>{3});
  EXPECT_EQ(gFEWidgets.mpHints[kFEHintCancel]->mWantedText, 630);
  // Read right after the press, while the description is still on its way. It must start to the
  // right of its resting place and reach it exactly within the 20 frames below.
  const auto x0 = static_cast<int32_t>(SendElementMessage(c.mpDescription, FEMSG_GETX));
  EXPECT_GT(x0, c.mDescriptionX);
  Frames(20);
  EXPECT_EQ(Screen()->mScreenAlpha, 0);
  EXPECT_EQ(Alpha(c.mpTitle), 0);
  EXPECT_EQ(SendElementMessage(c.mpDescription, FEMSG_GETX), c.mDescriptionX);
  EXPECT_EQ(Alpha(c.mpDescription), 128);
  // The zoomed width is 341.46756, and the message returns whole numbers, so the cast cuts the
  // expected value to 341 too.
  EXPECT_EQ(SendElementMessage(c.mpBack, FEMSG_GETW), static_cast<int32_t>(142.5f + 198.96756f));
  Press(kPadTriangle);  // back unzooms first
  EXPECT_EQ(Current(), Screen());
  EXPECT_EQ(Screen()->mZoomed, 0);
  EXPECT_EQ(gFEWidgets.mpHints[kFEHintCancel]->mWantedText, 5);
  // With the zoom gone, the same button now leaves the screen.
  Press(kPadTriangle);
  EXPECT_EQ(gFENav.mState, FETransition::kClosing);
}

TEST_F(SportsCards, WithoutAGoldSetTheBannerStaysAndTheGaugeNeverShows) {
  Enter(kFEScreenSportsCards);
  // The next test gives the gauge the same 200 frames and finds it fully in, so this is long
  // enough for it to have appeared here.
  Frames(200);
  EXPECT_EQ(Alpha(Screen()->mpGoldBar), 0);
  EXPECT_FLOAT_EQ(Screen()->mBannerSlide[10], 1.0f);
  EXPECT_EQ(Alpha(Screen()->mpBanners[10]), 128);
}

TEST_F(SportsCards, WithGoldSetsTheGaugeSlidesInOverTheBanner) {
  // The low 11 bits hold one flag per team and the count of sets starts at bit 11. This stores a
  // count of 3 with no team flagged.
  SetFEVariable(kFEVarGoldSetBits, 3 << 11);
  Enter(kFEScreenSportsCards);
  Frames(200);
  EXPECT_EQ(Screen()->mGoldSets, 3);
  EXPECT_EQ(Alpha(Screen()->mpGoldBar), 128);
  // Each set adds 15.5 to the height: three give 46.5, cut to 46.
  EXPECT_EQ(SendElementMessage(Screen()->mpGoldBar, FEMSG_GETH), static_cast<int32_t>(3 * 15.5f));
  EXPECT_FLOAT_EQ(Screen()->mBannerSlide[10], 0.0f);
}

TEST_F(SportsCards, AWrongPressRestartsOneSequenceAndTheOthersTrackTheSamePresses) {
  Enter(kFEScreenSportsCards);
  FESportsCardsScreen* s = Screen();
  const auto& bronze = FESportsCardsScreen::kSequences[0];
  Press(PadBitOf(bronze[0]));
  Press(PadBitOf(bronze[1]));
  EXPECT_EQ(s->mSequences[0].mProgress, 2);
  // The gold sequence starts with a press that ends the bronze run.
  Press(PadBitOf(FESportsCardsScreen::kSequences[2][0]));
  EXPECT_EQ(s->mSequences[0].mProgress, 0);
  EXPECT_EQ(s->mSequences[2].mProgress, 1);
  // The completed sets must be in place before a sequence finishes, because the variables checked
  // below are filled from these words. That is why the bronze flag for team 10 appears although no
  // bronze set was awarded.
  gWords[0] = 1u << 10;
  gWords[2] = (1u << 10) | (1u << 7);
  Sequence(1);
  Sequence(2);
  EXPECT_EQ(gAwards, (std::vector<std::pair<int32_t, int32_t>>{{10, 1}, {10, 2}}));
  EXPECT_EQ(GetFEVariable(kFEVarBronzeSetBits), 1 << 10);
  // Roster team 7's cards are FE team 3's page.
  EXPECT_EQ(GetFEVariable(kFEVarGoldSetBits), (1 << 10) | (1 << 3) | (2 << 11));
  EXPECT_EQ(s->mGoldSets, 2);
}

TEST_F(SportsCards, TheCardsComeFromTheCardRecordAndASequenceAwardsTheShownTeamsSet) {
  gFECardGlue = mGlue;  // the game's card-award module
  Kavro_Manager* k = GetGame()->mpKavroManager;
  ASSERT_NE(k, nullptr);
  std::vector<uint8_t> save;
  mkdisc::PutCardTier(save, 0, 2);  // FE team 10's first card, gold
  // The pointers are taken after PutCardTier, which has to grow the empty vector; a later resize
  // would leave the manager pointing at freed memory.
  k->mpProgress = save.data() + kCardProgressOffset;
  k->mStore.Bind(save.data() + kCardRecordOffset);
  Enter(kFEScreenSportsCards);
  // Up takes the cursor from slot 5 to slot 2, and two presses left then reach slot 0.
  Press(kPadUp);
  Press(kPadLeft);
  Press(kPadLeft);  // card 0
  Frames(20);
  EXPECT_EQ(Alpha(Screen()->mCards[0].mpBorders[2]), 128);
  EXPECT_EQ(Alpha(Screen()->mCards[1].mpBack), 64);
  Sequence(0);
  const KavroCardRecord r = mkdisc::GetCardRecord(save);
  // Starts at card 1, since card 0 was already held at gold. It still counts towards the bronze
  // set, whose flag is checked next.
  for (int card = 1; card < 6; ++card) EXPECT_EQ(CardTierCount(r.mTierCounts[card], 0), 1u) << card;
  EXPECT_EQ(GetFEVariable(kFEVarBronzeSetBits), 1 << 10);
  // One gold card does not make a gold set, so the count stays 0.
  EXPECT_EQ(GetFEVariable(kFEVarGoldSetBits) >> 11, 0);
  Frames(20);
  EXPECT_EQ(Alpha(Screen()->mCards[1].mpBorders[0]), 64);
  // The manager outlives this test but the save vector does not, so both pointers are cleared
  // before it goes.
  k->mStore.Bind(nullptr);
  k->mpProgress = nullptr;
}

TEST(CardTexts, DescriptionsByTypeAndTeam) {
  EXPECT_EQ(FECardDescriptionText(0), 448 + 0);             // team 10
  // Card numbers rise as team numbers fall: team 0 starts at 66 and team 8 at 18, eight teams of
  // six cards apart.
  EXPECT_EQ(FECardDescriptionText(66 + 2), 448 + 24 + 11);  // team 0, slot 2
  EXPECT_EQ(FECardDescriptionText(18 + 5), 448 + 60 + 2);   // team 8
  EXPECT_EQ(FECardRosterTeam(3), 7);
  EXPECT_EQ(FECardRosterTeam(10), 10);
}

}  // namespace
