// The trading-card gallery: one page per team, six cards a page in two rows of three. Cards never
// won show their back; won cards show the team picture, the card-type picture tinted in the team
// colour and the border of the best tier held. A card zooms to fill the screen with its
// description; a side gauge shows how many teams have a complete gold set; three hidden button
// sequences award the shown team's whole set at a tier.
//
// The cards are the card-award module's record (the game's Kavro_Manager unless gFECardGlue is
// replaced).
#pragma once

#include <cstdint>

#include "frontend/fe_screen.h"

struct FEElement;

constexpr int kFECardCount = 72;
constexpr int kFECardsPerPage = 6;
constexpr int32_t kFECardPageGap = 284;
constexpr int kFECardSequenceLength = 10;

enum FECardVariable : int32_t { kFEVarBronzeSetBits = 1306, kFEVarSilverSetBits = 1307, kFEVarGoldSetBits = 1308 };

struct FECardGlue {
  // Whether the card is held at the tier (0 bronze, 1 silver, 2 gold).
  bool (*mHeld)(int32_t card, int32_t tier) = nullptr;
  // Awards a roster team's set at a tier.
  void (*mAwardSet)(int32_t rosterTeam, int32_t tier) = nullptr;
  // The complete-set words by tier (bit per roster team); false without a record.
  bool (*mSetWords)(uint32_t out[3]) = nullptr;
};
FECardGlue DefaultFECardGlue();
extern FECardGlue gFECardGlue;

// The first card of an FE team's page, and the roster team whose set those cards are.
int32_t FECardFirstOfTeam(int32_t team);
int32_t FECardRosterTeam(int32_t team);
// The description text of a card (448 + 12 x slot + the team's offset).
int32_t FECardDescriptionText(int32_t card);
// FE variables 1306-1308 from the set words: a bit per FE team, and the gold count from bit 11.
void FEStoreCardSets(const uint32_t words[3]);

class FESportsCardsScreen : public FEScreen {
 public:
  struct Card {
    FEElement* mpTitle;
    FEElement* mpZoomTitle;
    FEElement* mpDescription;
    FEElement* mpTeam;
    FEElement* mpType;
    FEElement* mpBack;
    FEElement* mpBorders[3];  // bronze, silver, gold
    int32_t mAlpha;
    float mZoom;
    int32_t mGridY;
    int32_t mZoomTitleX, mDescriptionX;
    int32_t mBest;  // the best tier held, -1 none
  };
  struct Sequence {
    uint16_t mMasks[kFECardSequenceLength];
    int32_t mLength;
    int32_t mProgress;
  };
  static const uint16_t kSequences[3][kFECardSequenceLength];

  int32_t Init() override;
  void Shutdown() override;
  void Update(FEPadRecord* event) override;
  void OnEnter() override;
  void OnLeave() override;

  Card mCards[kFECardCount] = {};
  FEElement* mpBanners[11] = {};
  float mBannerSlide[11] = {};
  FEElement* mpFiller = nullptr;
  FEElement* mpGoldBar = nullptr;
  FEElement* mpCardArt = nullptr;
  int32_t mPageIndex = 0, mShownTeam = 10, mCursor = 5, mZoomed = 0, mScreenAlpha = 128;
  int32_t mScroll = 0, mScrollFrom = 0, mScrollTo = 0;
  float mScrollT = 1.0f;
  int32_t mScrolling = 0;
  int32_t mGoldSets = 0;
  float mGauge = 0.0f;
  int32_t mSavedTheme = kFENoTheme;
  Sequence mSequences[3] = {};

 private:
  int32_t CardAt(int32_t team, int32_t slot) const;
  void Refresh(int32_t card, int32_t target);
  void StartScroll(bool atOnce);
  void StepScroll(bool atOnce);
  void StepZoom();
  void StepSide();
  void CheckSequences(uint16_t pressed);
  void ShowTicker();
  void ChangePage(int32_t page);
  bool Move(const FEPadRecord* event);
};
