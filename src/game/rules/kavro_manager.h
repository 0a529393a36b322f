// The card awards: Kavro_Manager watches the event through message subscriptions, evaluates its
// award rules once per game tick, records awards in the player's save record (ZethSaveGame: the
// card progress area and the card record of card_records.h), announces each award with
// ZETH_SPORTS_CARD_AWARDED and notes completed team sets. 72 cards in three tiers; holding a tier
// counts as holding every lower one.
//
// A member of the game singleton, run in every game state (first at Init and Update, last at
// Clean); Reset at every session start. The sessions and the pause menu ask it for the cards and
// sets of the session; the frontend's card screen reads the record and may award a team set.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/display_messages.h"
#include "core/game_limits.h"
#include "game/rules/card_records.h"
#include "game/rules/rule_support.h"

// Bit (1 << team) set for each team of which the player holds a card.
extern int32_t CardTeamMask;

constexpr int kCardUnlockCount = 25;  // 2 per team and tier 0-1, 24 all sets at tier 2
constexpr int kCardAllSetsUnlock = 24;

// ZETH_SPORTS_CARD_AWARDED carries core's CardAwardedRecord {card, tier}.

// The team set of each team (first and last card); cards 6-11 belong to no set.
struct CardTeamSet {
  int32_t mFirst, mLast;
};
extern const CardTeamSet kCardTeamSets[kTeamCount];

// The race-length class of a race of `laps` laps on a circuit of `fullLaps` full race laps.
int32_t CardRaceLengthClass(int32_t laps, int32_t fullLaps);
// Championship points of a finishing place (1-based); 0 beyond the sixth.
int32_t CardPlacePoints(int32_t place);

// The card record of the save (null: every query reads 0 and nothing is recorded), and the tier
// awards new in this session.
class Kavro_CardStore {
 public:
  void Bind(uint8_t* record) { mpRecord = record; }
  bool Bound() const { return mpRecord != nullptr; }
  // The tier's count of the card; 0 for a card above 71, a tier above 2 or no record.
  int32_t GetTierCount(int32_t card, int32_t tier) const;
  // The highest tier held, -1 none.
  int32_t HighestTier(int32_t card) const;
  KavroCardRecord Load() const;
  void Store(const KavroCardRecord& r);
  void ClearNew();

  uint8_t* mpRecord = nullptr;
  int32_t mNewCount = 0;
  int32_t mNew[kCardCount][kCardTiers] = {};
};

// A payload-copy subscription: the first mSize bytes of its message's record and an arrival flag.
class Kavro_MessageHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  int32_t mMessage = 0;
  int32_t mSize = 0;
  uint8_t* mpBuffer = nullptr;
  int32_t mArrived = 0;
};

class Kavro_Manager;
QZ_RULE_HANDLER(Kavro_MessageHandler_LAP_COMPLETED, Kavro_Manager);
QZ_RULE_HANDLER(Kavro_MessageHandler_CAR_UPDATED, Kavro_Manager);
QZ_RULE_HANDLER(Kavro_MessageHandler_SESSION_FASTEST_LAP, Kavro_Manager);

class Kavro_Manager {
 public:
  Kavro_Manager();
  ~Kavro_Manager();
  void Init();
  void Reset();
  void Update();
  void Clean();

  // Awards the tier of the card when the player holds neither it nor a higher one.
  void AwardCard(int32_t card, int32_t tier);
  // Every card of the team's set at the tier, then the set check (teams above 10 do nothing).
  void AwardTeamSet(int32_t team, int32_t tier);
  // The number of tier awards new in this session and their 72 x 3 flags.
  const int32_t* GetNewCards(int32_t* count) const;
  // The number of unlocks of this session and their 25 flags.
  const int32_t* GetUnlocks(int32_t* count) const;
  // The session's awards not yet shown (entries card | tier << 8, in award order); 0: none.
  const uint16_t* GetPendingAwards(uint16_t* count) const;
  // The cards held (entries card | highest tier << 8); the count is written only when the address
  // is not null.
  const uint16_t* GetAwardedCards(uint16_t* count);

  enum Subscription : int {
    kTaskDone = 0,
    kTrackDistances,
    kStartOfSession,
    kTeamDual,
    kInfoPanel,
    kQualifyGrid,
    kFlyingLap,
    kSubscriptionCount
  };
  Kavro_MessageHandler mSubscriptions[kSubscriptionCount];
  Kavro_MessageHandler_LAP_COMPLETED mLapHandler{*this};
  CarLapRecord mLapRecord[kCarCount] = {};
  int32_t mLapArrived[kCarCount] = {};
  Kavro_MessageHandler_CAR_UPDATED mCarHandler{*this};
  int32_t mWheelSurfaces[kWheelsPerCar] = {};
  int32_t mCarArrived = 0;
  Kavro_MessageHandler_SESSION_FASTEST_LAP mFastestLapHandler{*this};
  CarFastestLapRecord mFastestLap = {};
  int32_t mFastestArrived = 0;
  Kavro_CardStore mStore;
  uint8_t* mpProgress = nullptr;
  int32_t mUnlockCount = 0;
  int32_t mUnlocks[kCardUnlockCount] = {};
  uint16_t mPending[kCardCount * kCardTiers] = {};
  uint16_t mPendingCount = 0;
  uint16_t mAwarded[kCardCount] = {};
  uint16_t mAwardedCount = 0;

  // Session values.
  int32_t mGameState = 1, mMode = 0, mSessionType = 7, mRaceLength = 4, mRaceClass = 2;
  int32_t mPlayerCar = 0, mTeamMate = -1, mTeam = -1, mChampionshipRound = 0, mTier = 0;
  // Rule state.
  int32_t mStartPosition = -1, mLastPosition = -1, mTeamMateLast = -1, mTrackPlace = -1, mTrackAhead = -1;
  int32_t mRaceFinished = 0, mEndRulesDone = 0, mSinglePlayer = 0, mLedFromStart = 0, mLedAtLapEnd = 0;
  int32_t mCleanLap = 1, mGridSeen = 0, mInControl = 0;
  int32_t mChained = 0;

 private:
  KavroProgressArea LoadProgress() const;
  void StoreProgress(const KavroProgressArea& p);
  void SetCheck();
  void UpdateTeamMask();
  void LapRules(int32_t car);
  void PositionRules(const int32_t* raceOrder);
  void LappingRule(const float* distances, const int32_t* laps);
  void EndOfRaceRules();
  void Chains(bool chain);
};
