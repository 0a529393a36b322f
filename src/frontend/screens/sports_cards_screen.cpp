/*
 * Shows the card collection as one page of six cards per team, with a zoomed view of the chosen
 * card and a team banner or gold-set gauge at the side. The pages lie on one vertical strip, and
 * mScroll says which part of it is in view. Each frame Update applies the input, then lays out or
 * refreshes the cards, then steps the zoom, the title fade and the side pictures; the zoom starts
 * from the grid positions the scroll step stored. What the player holds is asked through
 * gFECardGlue, while the number of gold sets comes from an FE variable that FEStoreCardSets packs.
 * OnEnter overrides the frontend theme and OnLeave restores it.
 */
#include "frontend/screens/sports_cards_screen.h"

#include <cmath>
#include <cstring>
#include <string>

#include "frontend/fe_element.h"
#include "frontend/fe_font.h"
#include "frontend/fe_pad.h"
#include "frontend/fe_picture_names.h"
#include "frontend/fe_sound.h"
#include "frontend/fe_variables.h"
#include "frontend/fe_widgets.h"
#include "frontend/screens/screen_kit.h"
#include "game/game.h"
#include "game/rules/kavro_manager.h"

namespace {

constexpr int32_t kPanelStyle = 5;
constexpr int32_t kTeams = kFETeamCount, kLastPage = kTeams - 1;
// The first card of each FE team's page. FE team order is not card order: team 3 holds cards 24 to
// 29. No page starts at 6, so cards 6 to 11 belong to no team.
constexpr int32_t kFirstCard[kTeams] = {66, 60, 54, 24, 48, 30, 36, 42, 18, 12, 0};
constexpr int32_t kSlotX[kFECardsPerPage] = {128, 246, 364, 128, 246, 364};
constexpr int32_t kSlotY[kFECardsPerPage] = {120, 120, 120, 262, 262, 262};
constexpr int32_t kCardW = 142, kCardH = 101;
constexpr int kGroups = 12;
// The twelfth group (no page shows it) looks like the second.
constexpr uint32_t kGroupTints[kGroups] = {0x32327F, 0x1E1E71, 0x33707F, 0x0E3F7E, 0x442600, 0x4E5D5C,
                                           0x183014, 0x614000, 0x007F7F, 0x635244, 0x626262, 0x1E1E71};
// The index is kept below kTeams, so group 11, which is cards 66 to 71, takes picture 1.
const char* GroupTeamPicture(int group) { return fe_pictures::kCardTeamPictures[group < kTeams ? group : 1]; }
constexpr const char* kBannerPictures[kTeams] = {
    "New/Team_Side_Banners/Ferrari_Sidebanner",  "New/Team_Side_Banners/Mclaren_Sidebanner",
    "New/Team_Side_Banners/Williams_Sidebanner", "New/Team_Side_Banners/Sauber_Sidebanner",
    "New/Team_Side_Banners/Jordan_Sidebanner",   "New/Team_Side_Banners/Bar_Sidebanner",
    "New/Team_Side_Banners/Jaguar_Sidebanner",   "New/Team_Side_Banners/Benetton_Sidebanner",
    "New/Team_Side_Banners/Arrows_Sidebanner",   "New/Team_Side_Banners/Minardi_Sidebanner",
    "New/Team_Side_Banners/Toyota_Sidebanner"};
constexpr int32_t kFirstTitleText = 613, kFirstDescriptionText = 448;
constexpr int32_t kTickerTop = 446, kTickerBottom = 447, kZoomHint = 629, kCloseHint = 630, kBackText = 5;
constexpr float kZoomStep = 0.1f, kSlideStep = 0.08f;
constexpr int32_t kZoomSound = 3;

std::string CardPicture(const char* name) { return std::string(fe_pictures::kCardFolder) + name; }

// The FE team whose page holds the card; -1 for the cards no page shows.
int32_t TeamOfCard(int32_t card) {
  for (int32_t t = 0; t < kTeams; ++t)
    if (card >= kFirstCard[t] && card < kFirstCard[t] + kFECardsPerPage) return t;
  return -1;
}

intptr_t Msg(FEElement* e, int32_t m, intptr_t a = 0, intptr_t b = 0) { return SendElementMessage(e, m, a, b); }

bool GameCardHeld(int32_t card, int32_t tier) {
  const Game* g = GetGame();
  // Without a game or a card manager every card counts as not held.
  return g && g->mpKavroManager && g->mpKavroManager->mStore.GetTierCount(card, tier) > 0;
}

void GameAwardSet(int32_t rosterTeam, int32_t tier) {
  Game* g = GetGame();
  if (g && g->mpKavroManager) g->mpKavroManager->AwardTeamSet(rosterTeam, tier);
}

bool GameSetWords(uint32_t out[3]) {
  const Game* g = GetGame();
  if (!g || !g->mpKavroManager || !g->mpKavroManager->mpProgress) return false;
  KavroProgressArea p;
  // Works on a copy of the progress area. On failure the caller's words stay untouched.
  std::memcpy(&p, g->mpKavroManager->mpProgress, sizeof p);
  for (int t = 0; t < 3; ++t) out[t] = p.mSetsDone[t];
  return true;
}

}  // namespace

// The card source is a set of replaceable functions. The screen tests each for null before calling
// it, so an empty one only switches that part off.
FECardGlue DefaultFECardGlue() {
  FECardGlue g;
  g.mHeld = GameCardHeld;
  g.mAwardSet = GameAwardSet;
  g.mSetWords = GameSetWords;
  return g;
}
FECardGlue gFECardGlue = DefaultFECardGlue();

// A team out of range gets team 0's first card, 66.
int32_t FECardFirstOfTeam(int32_t team) { return team >= 0 && team < kTeams ? kFirstCard[team] : kFirstCard[0]; }

// FE teams and roster teams are numbered differently; the first card of the set is the key that
// links them. Without a match the result is roster team 0.
int32_t FECardRosterTeam(int32_t team) {
  const int32_t first = FECardFirstOfTeam(team);
  for (int32_t r = 0; r < kTeams; ++r)
    if (kCardTeamSets[r].mFirst == first) return r;
  return 0;
}

int32_t FECardDescriptionText(int32_t card) {
  const int32_t team = TeamOfCard(card);
  // Each slot has twelve texts in a row, and k picks the one for the team: teams 0 to 7 give 11
  // down to 4, teams 8 to 10 give 2 down to 0, and 3 is left for cards without a page. Card 26 is
  // slot 2 of team 3, so its text is 448 + 24 + 8 = 480.
  const int32_t k = team < 0 ? 3 : (team <= 7 ? 11 - team : 10 - team);
  return kFirstDescriptionText + 12 * (card % kFECardsPerPage) + k;
}

// Takes one word per tier with a bit per roster team, and stores the same sets with a bit per FE
// team.
void FEStoreCardSets(const uint32_t words[3]) {
  int32_t masks[3] = {};
  int32_t gold = 0;
  for (int32_t t = 0; t < kTeams; ++t) {
    const uint32_t bit = 1u << FECardRosterTeam(t);
    for (int s = 0; s < 3; ++s)
      if (words[s] & bit) masks[s] |= 1 << t;
    if (words[2] & bit) ++gold;
  }
  SetFEVariable(kFEVarBronzeSetBits, masks[0]);
  SetFEVariable(kFEVarSilverSetBits, masks[1]);
  // The team bits take positions 0 to 10 and the count sits above them. Gold sets of teams 0 and 2
  // give 5 | 2 << 11 = 4101, and readers get the 2 back with >> 11.
  SetFEVariable(kFEVarGoldSetBits, masks[2] | gold << 11);
}

// The sequences: ten presses each of the rear and front shoulder buttons and square, which move
// nothing on this screen.
const uint16_t FESportsCardsScreen::kSequences[3][kFECardSequenceLength] = {
    {kFEButtonL1, kFEButtonL1, kFEButtonR1, kFEButtonR1, kFEButtonL2, kFEButtonR2, kFEButtonL2, kFEButtonR2,
     kFEButtonSquare, kFEButtonSquare},
    {kFEButtonR1, kFEButtonR1, kFEButtonL1, kFEButtonL1, kFEButtonR2, kFEButtonL2, kFEButtonR2, kFEButtonL2,
     kFEButtonSquare, kFEButtonSquare},
    {kFEButtonL2, kFEButtonL2, kFEButtonR2, kFEButtonR2, kFEButtonL1, kFEButtonR1, kFEButtonL1, kFEButtonR1,
     kFEButtonSquare, kFEButtonL1},
};

int32_t FESportsCardsScreen::CardAt(int32_t team, int32_t slot) const { return FECardFirstOfTeam(team) + slot; }

int32_t FESportsCardsScreen::Init() {
  mTitle = 351;
  mStyle = kPanelStyle;
  mpRoot = CreateContainerElement(gFEFurniture.mpRoot, nullptr, 0, 0, 512, 512, 0, -1);
  FEElement* panel = CreateThemedImageElement(mpRoot, 0, 0, 512, 512, 0, -1);
  Msg(panel, FEMSG_SETCOLOUR, GetThemeColour(kPanelStyle));
  bool ok = mpRoot && panel;
  // Elements are made in card order, not page order: card 26 is slot 2 of group 4. The loop stops
  // after the first card with a failed element.
  for (int32_t i = 0; ok && i < kFECardCount; ++i) {
    Card& c = mCards[i];
    const int32_t slot = i % kFECardsPerPage;
    const int group = i / kFECardsPerPage;
    c.mpTitle = CreateTextElement(panel, 0, 0, kFirstTitleText + slot, FEFontIn(0), 0, -1);
    c.mpZoomTitle = CreateTextElement(panel, 0, 88, kFirstTitleText + slot, FEFontIn(kFEFontTitleSlot), 0, -1);
    c.mpDescription = CreateTextElement(panel, 0, 370, FECardDescriptionText(i), FEFontIn(kFEFontTitleSlot), 0, -1);
    Msg(c.mpZoomTitle, FEMSG_CENTREX, 300, 300);
    Msg(c.mpDescription, FEMSG_CENTREX, 300, 300);
    // The centred positions are read back because StepZoom slides both texts to them.
    c.mZoomTitleX = static_cast<int32_t>(Msg(c.mpZoomTitle, FEMSG_GETX));
    c.mDescriptionX = static_cast<int32_t>(Msg(c.mpDescription, FEMSG_GETX));
    auto picture = [&](const char* name) {
      return CreateImageElement(panel, CardPicture(name).c_str(), 0, 0, kCardW, kCardH, 0, -1);
    };
    c.mpTeam = picture(GroupTeamPicture(group));
    c.mpType = picture(fe_pictures::kCardTypePictures[slot]);
    Msg(c.mpType, FEMSG_SETCOLOUR, kGroupTints[group]);
    c.mpBack = picture(fe_pictures::kCardBack);
    for (int t = 0; t < 3; ++t) c.mpBorders[t] = picture(fe_pictures::kCardBorderPictures[t]);
    for (FEElement* e : {c.mpTitle, c.mpZoomTitle, c.mpDescription, c.mpTeam, c.mpType, c.mpBack, c.mpBorders[0],
                         c.mpBorders[1], c.mpBorders[2]}) {
      ok = ok && e;
      // Everything starts transparent; Refresh fades in what the page needs.
      Msg(e, FEMSG_SETALPHA, 0);
    }
    // No tier is known until Refresh first changes the card's alpha.
    c.mBest = -1;
  }
  for (int32_t t = 0; ok && t < kTeams; ++t) {
    mpBanners[t] = CreateImageElement(panel, kBannerPictures[t], 0, 0, 88, 504, 0, -1);
    Msg(mpBanners[t], FEMSG_SETALPHA, 0);
    ok = mpBanners[t] != nullptr;
  }
  const float scale = gFENav.mHorizontalScale;
  mpFiller = CreateRotatedImageElement(panel, "New/Filler", static_cast<int32_t>(59.0f * scale), 396, 24, 15, 12, 7,
                                       180, 0, -1);
  // The bar hangs under the filler and the art under the bar, so these three form a chain of
  // parents.
  mpGoldBar = CreateRotatedImageElement(mpFiller, fe_pictures::kCardGoldBar, static_cast<int32_t>(59.0f * scale), 396,
                                        24, 15, 12, 7, 180, 0, -1);
  mpCardArt =
      CreateImageElement(mpGoldBar, fe_pictures::kCardArt, 0, 120, static_cast<int32_t>(117.0f * scale), 300, 0, -1);
  mPageIndex = 0;
  // Page index and team run in opposite directions: page 0 is the last team and the last page is
  // team 0.
  mShownTeam = kLastPage;
  mScreenAlpha = kFEAlphaFull;
  mScroll = mShownTeam * kFECardPageGap;
  mZoomed = 0;
  for (int s = 0; s < 3; ++s) {
    std::memcpy(mSequences[s].mMasks, kSequences[s], sizeof kSequences[s]);
    mSequences[s].mLength = kFECardSequenceLength;
  }
  return ok && mpFiller && mpGoldBar && mpCardArt;
}

void FESportsCardsScreen::Shutdown() { DestroyScreenRoot(this); }

void FESportsCardsScreen::ShowTicker() {
  const int32_t text = mCursor >= 4 ? kTickerBottom : kTickerTop;
  // The ticker is touched only when the text differs, so moves between cards with the same text do
  // not disturb it.
  if (gFEWidgets.mpTicker && gFEWidgets.mpTicker->mWantedText != text) SetHelpTickerText(text);
}

void FESportsCardsScreen::OnEnter() {
  Msg(mpRoot, FEMSG_DRAW);
  mCursor = 5;
  mPageIndex = 0;
  mShownTeam = kLastPage;
  // This sets the wanted text, which the restart on the next line then reads back.
  ShowTicker();
  RestartHelpTicker(gFEWidgets.mpTicker ? gFEWidgets.mpTicker->mWantedText : kTickerBottom);
  for (float& s : mBannerSlide) s = 0.0f;
  gFENav.mBannersEnabled = false;
  // StepSide adds 0.08 a frame and shows the banner while the gauge is negative, so the gold art,
  // if there is any, waits about 112 frames.
  mGauge = -8.9f;
  mZoomed = 0;
  mGoldSets = GetFEVariable(kFEVarGoldSetBits) >> 11;
  mScreenAlpha = kFEAlphaFull;
  // Needs the shown team, the cursor and the screen alpha set above, because it lays out and
  // refreshes the cards at once.
  StartScroll(true);
  SetHintText(kFEHintUpDown, 621, true);
  SetHintText(kFEHintLeftRight, 622, true);
  ShowHint(kFEHintUpDown, true, true);
  ShowHint(kFEHintLeftRight, true, true);
  SetHintText(kFEHintConfirm, kZoomHint, true);
  // The theme is saved before the page's team replaces it, for OnLeave to put back.
  mSavedTheme = gFENav.mTheme;
  gFENav.mTheme = mShownTeam;
}

void FESportsCardsScreen::OnLeave() {
  gFENav.mTheme = mSavedTheme;
  ShowHint(kFEHintUpDown, true, true);
  ShowHint(kFEHintLeftRight, false, true);
  SetHintText(kFEHintConfirm, kFETextSelect, true);
}

void FESportsCardsScreen::ChangePage(int32_t page) {
  mPageIndex = page;
  mShownTeam = kLastPage - mPageIndex;
  // The scroll target is worked out from mShownTeam, so the team has to be changed first.
  StartScroll(false);
  gFENav.mTheme = mShownTeam;
  // Both values are negative, so the new page begins with its banner: the wait is about 125 frames
  // if the gauge had already opened, otherwise about 113.
  mGauge = mGauge >= 0.0f ? -10.0f : -9.0f;
}

// The cursor's moves; false when the move is blocked.
bool FESportsCardsScreen::Move(const FEPadRecord* event) {
  struct Step {
    uint16_t mButton;
    int32_t mBy, mWrap;  // the cursor's step, and its change onto the next or previous page
  };
  static constexpr Step kSteps[] = {
      {kFEButtonUp, -3, 3}, {kFEButtonDown, 3, -3}, {kFEButtonLeft, -1, 5}, {kFEButtonRight, 1, -5}};
  // Only the first pressed direction in table order acts. Right from slot 5 would reach 6, so the
  // cursor becomes 5 - 5 = 0 on the next page; up from slot 1 would reach -2, so it becomes 1 + 3
  // = 4 on the previous page.
  for (const Step& s : kSteps) {
    if (!Pressed(event, s.mButton)) continue;
    const int32_t next = mCursor + s.mBy;
    if (next >= 0 && next < kFECardsPerPage) {
      mCursor = next;
    } else if (s.mBy < 0 && mPageIndex > 0) {
      mCursor += s.mWrap;
      ChangePage(mPageIndex - 1);
    } else if (s.mBy > 0 && mPageIndex < kLastPage) {
      mCursor += s.mWrap;
      ChangePage(mPageIndex + 1);
    } else {
      // On the first or last page the outward move changes nothing and makes no sound.
      return false;
    }
    PlayFESound(kFESoundStep);
    ShowTicker();
    return true;
  }
  return false;
}

// Moves a card's alpha up to 8 toward the target and shows either its back or its team, type and
// best border. Cards outside the range are ignored.
void FESportsCardsScreen::Refresh(int32_t card, int32_t target) {
  if (card < 0 || card >= kFECardCount) return;
  Card& c = mCards[card];
  const int32_t before = c.mAlpha;
  c.mAlpha = StepTowards(c.mAlpha, target, 8);
  // The tiers are asked for again only when the alpha moved; a card resting at its target keeps
  // the tier found earlier.
  if (c.mAlpha != before) {
    c.mBest = -1;
    // The search runs from the highest tier down and stops at the first one held; -1 remains when
    // there is none.
    for (int t = 2; t >= 0 && c.mBest < 0; --t)
      if (gFECardGlue.mHeld && gFECardGlue.mHeld(card, t)) c.mBest = t;
  }
  // The title also follows the screen alpha, which Update fades out while a card is zoomed.
  Msg(c.mpTitle, FEMSG_SETALPHA, c.mAlpha < mScreenAlpha ? c.mAlpha : mScreenAlpha);
  for (int t = 0; t < 3; ++t) Msg(c.mpBorders[t], FEMSG_SETALPHA, c.mBest == t ? c.mAlpha : 0);
  const bool held = c.mBest >= 0;
  Msg(c.mpBack, FEMSG_SETALPHA, held ? 0 : c.mAlpha);
  Msg(c.mpTeam, FEMSG_SETALPHA, held ? c.mAlpha : 0);
  Msg(c.mpType, FEMSG_SETALPHA, held ? c.mAlpha : 0);
}

void FESportsCardsScreen::StartScroll(bool atOnce) {
  // Starting from the present position lets a page change in the middle of a scroll carry on
  // without a jump.
  mScrollFrom = mScroll;
  mScrollTo = mShownTeam * kFECardPageGap;
  mScrollT = 0.0f;
  mScrolling = 1;
  if (atOnce) {
    // With the progress already at 1, the step below goes straight to the target and clears
    // mScrolling.
    mScrollT = 1.0f;
    StepScroll(true);
  }
}

void FESportsCardsScreen::StepScroll(bool atOnce) {
  // A full scroll takes about ten frames, whatever its distance.
  mScrollT = std::fmin(mScrollT + 0.1f, 1.0f);
  mScroll =
      static_cast<int32_t>(static_cast<float>(mScrollFrom) + mScrollT * static_cast<float>(mScrollTo - mScrollFrom));
  // At most two pages are laid out, the one at this position on the strip and the next team's,
  // which stands one page gap above it.
  const int32_t q = mScroll / kFECardPageGap;
  bool laidOut[kFECardCount] = {};
  for (int32_t p = q; p <= q + 1 && p < kTeams; ++p) {
    for (int32_t k = 0; k < kFECardsPerPage; ++k) {
      const int32_t card = CardAt(p, k);
      Card& c = mCards[card];
      const int32_t x = kSlotX[k], y = kSlotY[k] + mScroll - kFECardPageGap * p;
      for (FEElement* e : {c.mpTeam, c.mpType, c.mpBack, c.mpBorders[0], c.mpBorders[1], c.mpBorders[2]})
        Msg(e, FEMSG_SETPOS, x, y);
      Msg(c.mpTitle, FEMSG_SETPOS, x, y + 103);
      Msg(c.mpTitle, FEMSG_CENTREX, x, x + 106);
      // StepZoom uses this as the y from which the card grows.
      c.mGridY = y;
      const bool cursor = p == mShownTeam && k == mCursor;
      Refresh(card, cursor ? kFEAlphaFull : 64);
      // A second step makes the cursor's card brighten by up to 16 a frame against 8 for the
      // others.
      if (cursor) Refresh(card, kFEAlphaFull);
      laidOut[card] = true;
    }
  }
  for (int32_t card = 0; card < kFECardCount; ++card) {
    if (laidOut[card]) continue;
    // An immediate scroll drops the cards of other pages at once; otherwise they fade out by 8 a
    // frame.
    if (atOnce) mCards[card].mAlpha = 0;
    Refresh(card, 0);
  }
  if (mScrollT >= 1.0f) mScrolling = 0;
}

// Moves every card's zoom by 0.1 a frame, up for the cursor's card while zoomed and down for the
// rest, then places the pictures and the two large texts from it.
void FESportsCardsScreen::StepZoom() {
  const int32_t cursorCard = CardAt(mShownTeam, mCursor);
  for (int32_t card = 0; card < kFECardCount; ++card) {
    Card& c = mCards[card];
    const bool cursor = card == cursorCard;
    c.mZoom = mZoomed && cursor ? std::fmin(c.mZoom + kZoomStep, 1.0f) : std::fmax(c.mZoom - kZoomStep, 0.0f);
    // Cards at rest are skipped, but the cursor's card is laid out every frame.
    if (c.mZoom <= 0.0f && !cursor) continue;
    const float z = c.mZoom;
    const auto sx = static_cast<float>(kSlotX[card % kFECardsPerPage]);
    const auto gy = static_cast<float>(c.mGridY);
    // Position and size run in a straight line from the grid slot to the enlarged view. A card in
    // slot 1 goes from x 246 through 208 at half zoom to 171, and its size from 142 by 101 to 341
    // by 243.
    const auto x = static_cast<int32_t>(sx + z * (171.94966f - sx));
    const auto y = static_cast<int32_t>(gy + z * (120.0f - gy));
    const auto w = static_cast<int32_t>(142.5f + z * 198.96756f);
    const auto h = static_cast<int32_t>(101.7f + z * 142.0f);
    for (FEElement* e : {c.mpTeam, c.mpType, c.mpBack, c.mpBorders[0], c.mpBorders[1], c.mpBorders[2]}) {
      Msg(e, FEMSG_SETPOS, x, y);
      Msg(e, FEMSG_SETSIZE, w, h);
      // Depth grows with the zoom up to 1000, which sets the enlarged card apart from those in the
      // grid.
      Msg(e, FEMSG_SETDEPTH, static_cast<int32_t>(z * 1000.0f));
    }
    const auto a = static_cast<int32_t>(z * 128.0f);
    Msg(c.mpZoomTitle, FEMSG_SETPOS, static_cast<int32_t>(z * static_cast<float>(c.mZoomTitleX)), 88);
    Msg(c.mpZoomTitle, FEMSG_SETALPHA, a);
    // The description comes in from x 512 while the title above starts from 0; both fade in with
    // the zoom.
    Msg(c.mpDescription, FEMSG_SETPOS, static_cast<int32_t>(512.0f + z * static_cast<float>(c.mDescriptionX - 512)),
        370);
    Msg(c.mpDescription, FEMSG_SETALPHA, a);
  }
}

void FESportsCardsScreen::StepSide() {
  // This limits the gauge and the shown team's slide, so the side pictures draw back as the
  // shutter closes.
  const float open = 1.0f - gFENav.mShutter;
  const float scale = gFENav.mHorizontalScale;
  for (int32_t t = 0; t < kTeams; ++t) {
    float& slide = mBannerSlide[t];
    if (t == mShownTeam) {
      mGauge = std::fmin(mGauge + kSlideStep, open);
      // The banner holds the side while the gauge is negative, and for good when there are no gold
      // sets. Otherwise it slides out as the gold art slides in.
      if (mGoldSets == 0 || mGauge < 0.0f) {
        slide = std::fmin(slide + kSlideStep, open);
        for (FEElement* e : {mpCardArt, mpFiller, mpGoldBar}) {
          Msg(e, FEMSG_SETX, -96);
          Msg(e, FEMSG_SETALPHA, 0);
        }
      } else {
        slide = std::fmax(slide - kSlideStep, 0.0f);
        // A gauge of 0.5 puts the art at x -48 with alpha 64, and 1 puts it at 0 with alpha 128;
        // wide screen adds 10 to x.
        const int32_t x = static_cast<int32_t>(mGauge * 96.0f - 96.0f) + (gFENav.mWideScreen ? 10 : 0);
        const auto barX = x + static_cast<int32_t>(59.0f * scale);
        Msg(mpCardArt, FEMSG_SETPOS, x, 120);
        Msg(mpCardArt, FEMSG_SETSIZE, static_cast<int32_t>(117.0f * scale), 300);
        Msg(mpFiller, FEMSG_SETPOS, barX, 396);
        Msg(mpFiller, FEMSG_SETSIZE, 24, 170);
        Msg(mpGoldBar, FEMSG_SETPOS, barX, 396);
        // Each set adds 15.5 to the bar, so eleven sets give 170, the filler's full size.
        Msg(mpGoldBar, FEMSG_SETSIZE, 24, static_cast<int32_t>(static_cast<float>(mGoldSets) * 15.5f));
        for (FEElement* e : {mpCardArt, mpFiller, mpGoldBar})
          Msg(e, FEMSG_SETALPHA, static_cast<int32_t>(mGauge * 128.0f));
      }
    } else {
      slide = std::fmax(slide - kSlideStep, 0.0f);
    }
    // Slide 0 is off the left edge and transparent; slide 1 stands at x 0 with alpha 128.
    Msg(mpBanners[t], FEMSG_SETPOS, static_cast<int32_t>(slide * 96.0f - 96.0f), 0);
    Msg(mpBanners[t], FEMSG_SETALPHA, static_cast<int32_t>(slide * 128.0f));
  }
}

// Follows the three sequences side by side. Completing sequence s awards the shown team's set of
// tier s.
void FESportsCardsScreen::CheckSequences(uint16_t pressed) {
  for (int32_t s = 0; s < 3; ++s) {
    Sequence& q = mSequences[s];
    // The whole press mask must equal the expected one, so a second button pressed in the same
    // frame also puts the sequence back to 0.
    q.mProgress = pressed == q.mMasks[q.mProgress] ? q.mProgress + 1 : 0;
    if (q.mProgress < q.mLength) continue;
    q.mProgress = 0;
    if (gFECardGlue.mAwardSet) gFECardGlue.mAwardSet(FECardRosterTeam(mShownTeam), s);
    uint32_t words[3] = {};
    // The FE variables are rewritten after the award, so the gold count read next includes it.
    if (gFECardGlue.mSetWords && gFECardGlue.mSetWords(words)) FEStoreCardSets(words);
    mGoldSets = GetFEVariable(kFEVarGoldSetBits) >> 11;
    // The side starts again with the banner before the gauge shows the new count.
    mGauge = -8.9f;
  }
}

void FESportsCardsScreen::Update(FEPadRecord* event) {
  // Without an event only the input is skipped; the animations below still run.
  if (event) {
    Move(event);
    if (Pressed(event, kFEButtonBack)) {
      // Back closes the zoom first and leaves the screen only from the grid.
      if (mZoomed) {
        mZoomed = 0;
        PlayFESound(kZoomSound);
        ShowHint(kFEHintConfirm, true, false);
        SetHintText(kFEHintCancel, kBackText, false);
      } else {
        GoBackScreen(true);
      }
    } else if (Pressed(event, kFEButtonConfirm) && !mZoomed) {
      mZoomed = 1;
      PlayFESound(kZoomSound);
      ShowHint(kFEHintConfirm, false, false);
      SetHintText(kFEHintCancel, kCloseHint, false);
    }
  }
  // A resting page is refreshed here; during a scroll StepScroll does the same work along with the
  // layout.
  if (!mScrolling) {
    const int32_t cursorCard = CardAt(mShownTeam, mCursor);
    for (int32_t card = 0; card < kFECardCount; ++card) {
      const int32_t team = TeamOfCard(card);
      if (team != mShownTeam) {
        Refresh(card, 0);
        continue;
      }
      Card& c = mCards[card];
      const int32_t target = card == cursorCard ? kFEAlphaFull : 64;
      // A card at its target steps one below it, so the refresh moves it back and reads its tiers.
      if (c.mAlpha == target) c.mAlpha = target - 1;
      Refresh(card, target);
      if (card == cursorCard) Refresh(card, target);
    }
  } else {
    StepScroll(false);
  }
  StepZoom();
  mScreenAlpha = StepTowards(mScreenAlpha, mZoomed ? 0 : kFEAlphaFull, 8);
  StepSide();
  // Frames without a new press are left out, since an empty mask would match no step and reset
  // every sequence between two presses.
  if (event && event->mPressed) CheckSequences(event->mPressed);
}
