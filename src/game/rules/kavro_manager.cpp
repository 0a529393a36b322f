/*
 * Awards collectible cards for what the player does in a race session and keeps them in the save
 * game. Message handlers only latch what arrives; Update consumes the latches once a session start
 * has been seen and runs the rules for the player's team at the current tier. Init has to come
 * first, since it allocates the latch buffers and binds the save areas, and Reset then takes the
 * session's settings. Save data is handled as copies that are loaded, changed and stored back.
 * AwardCard rewrites the progress area through SetCheck, so a caller holding a copy must store it
 * before an award and reload it afterwards.
 */
#include "game/rules/kavro_manager.h"

#include <algorithm>

#include "ai/ai_queries.h"
#include "ai/ai_world.h"
#include "bridge/bridge_records.h"
#include "bridge/car_update_data.h"
#include "core/data_log.h"
#include "core/game_states.h"
#include "core/messages.h"
#include "game/circuit_info.h"
#include "game/gameplay_modes.h"
#include "game/sessions/qualify.h"
#include "game/settings_access.h"

// Bit n is set when at least one card of team n's set is held at some tier; UpdateTeamMask
// rebuilds it.
int32_t CardTeamMask = 0;

// Inclusive card ranges indexed by team. They do not overlap, and cards 6 to 11 belong to none of
// them.
const CardTeamSet kCardTeamSets[kTeamCount] = {{66, 71}, {60, 65}, {54, 59}, {42, 47}, {30, 35}, {48, 53},
                                               {18, 23}, {24, 29}, {36, 41}, {12, 17}, {0, 5}};

namespace {

constexpr int32_t kPlacePoints[6] = {10, 6, 4, 3, 2, 1};
// Indexed by task number minus one. The card after the listed one is awarded when the message's
// second byte is set, so task 1 gives 70 or 71.
constexpr int32_t kTaskCards[11] = {70, 64, 58, 28, 52, 34, 40, 46, 22, 16, 4};
constexpr int32_t kTeamDualCards[kTeamCount] = {69, 63, 57, 45, 33, 51, 21, 27, 39, 15, 3};
constexpr int32_t kChampionshipPanel = 16;
constexpr int32_t kLastChampionshipRound = 16;
// Zero-based like the race order, so it means the 22nd place.
constexpr int32_t kBackOfGrid = 21;
constexpr int32_t kCounterTarget = 20;       // poles, fastest laps, wins
constexpr int32_t kPlaceCounterTarget = 10;  // top-three, top-six finishes
constexpr uint16_t kFlagLastRaceWon = 1, kFlagChampionshipBegun = 2;

// The race-length rule per team: the class that counts besides class 1, the target and the card.
struct RaceLengthRule {
  // mClass is a result of CardRaceLengthClass; mTarget is the number of qualifying races needed.
  int32_t mClass, mTarget, mCard;
};
// The rows with target 1 are those of teams 6, 9 and 10, the same teams for which
// RaceLengthCounter returns null.
constexpr RaceLengthRule kRaceLengthRules[kTeamCount] = {{6, 17, 66}, {5, 17, 60}, {6, 9, 54}, {4, 5, 42},
                                                         {6, 5, 30},  {4, 9, 48},  {5, 1, 18}, {5, 9, 24},
                                                         {5, 5, 36},  {4, 1, 12},  {3, 1, 0}};

// The team's race-length counter of the tier, null for the teams that have none.
uint8_t* RaceLengthCounter(KavroProgressArea& p, int32_t team, int t) {
  switch (team) {
    case 0:
      return &p.mTeam0RaceLength[t];
    case 1:
      return &p.mTeam1RaceLength[t];
    case 2:
      return &p.mTeam2RaceLength[t];
    case 3:
      return &p.mTeam3RaceLength[t];
    case 4:
      return &p.mTeam4RaceLength[t];
    case 5:
      return &p.mTeam5RaceLength[t];
    case 7:
      return &p.mTeam7RaceLength[t];
    case 8:
      return &p.mTeam8RaceLength[t];
    default:
      return nullptr;
  }
}

// n must lie between 0 and 31, or the shift is undefined.
bool Bit(uint32_t mask, int32_t n) { return (mask >> n) & 1u; }
// Saturates instead of wrapping, so 250 plus 10 stays at 255 and a long-running counter cannot
// fall back below its target.
void Add(uint8_t& counter, int32_t value) { counter = static_cast<uint8_t>(std::min(255, counter + value)); }

}  // namespace

// The fixed lap counts win over the half-distance test: 16 laps of 32 is class 4, not 5. Otherwise
// 22 of 44 is class 5, while an odd full distance can never match and gives 6.
int32_t CardRaceLengthClass(int32_t laps, int32_t fullLaps) {
  switch (laps) {
    case 1:
      return 1;
    case 4:
      return 2;
    case 8:
      return 3;
    case 16:
      return 4;
    default:
      return fullLaps > 0 && laps * 2 == fullLaps ? 5 : 6;
  }
}

int32_t CardPlacePoints(int32_t place) { return place >= 1 && place <= 6 ? kPlacePoints[place - 1] : 0; }

// An unbound store or an out-of-range card or tier reads as zero cards, so HighestTier then
// answers -1.
int32_t Kavro_CardStore::GetTierCount(int32_t card, int32_t tier) const {
  if (!mpRecord || card < 0 || card >= kCardCount || tier < 0 || tier >= kCardTiers) return 0;
  return static_cast<int32_t>(CardTierCount(Load().mTierCounts[card], tier));
}

// Searches from the top tier down; -1 means the card is not held at any tier.
int32_t Kavro_CardStore::HighestTier(int32_t card) const {
  for (int t = kCardTiers - 1; t >= 0; --t)
    if (GetTierCount(card, t) > 0) return t;
  return -1;
}

// Copies the record out with memcpy, which needs no alignment of the address inside the save
// block. Without a save the result is all zeros.
KavroCardRecord Kavro_CardStore::Load() const {
  KavroCardRecord r{};
  if (mpRecord) std::memcpy(&r, mpRecord, sizeof r);
  return r;
}

void Kavro_CardStore::Store(const KavroCardRecord& r) {
  if (mpRecord) std::memcpy(mpRecord, &r, sizeof r);
}

// Clears only the session's list of new cards; the saved record keeps its award history.
void Kavro_CardStore::ClearNew() {
  mNewCount = 0;
  for (auto& card : mNew)
    for (int32_t& f : card) f = 0;
}

// mArrived is set even without a payload, which is how a message of size 0 is noticed. The buffer
// holds one record, so a later message replaces one not yet consumed.
void Kavro_MessageHandler::Handle(void* record) {
  if (record && mpBuffer && mSize > 0) std::memcpy(mpBuffer, record, static_cast<size_t>(mSize));
  mArrived = 1;
}

// Latched per car, so cars finishing a lap between two updates do not overwrite each other.
void Kavro_MessageHandler_LAP_COMPLETED::Handle(void* record) {
  if (!record) return;
  const CarLapRecord lap = ReadRecord<CarLapRecord>(record);
  if (!IsCarIndex(lap.mCar)) return;
  mOwner.mLapRecord[lap.mCar] = lap;
  mOwner.mLapArrived[lap.mCar] = 1;
}

// Called for any car's update, but only the player's wheels are kept.
void Kavro_MessageHandler_CAR_UPDATED::Handle(void* record) {
  if (!record) return;
  const auto* r = static_cast<const CarUpdateData*>(record);
  if (r->mCarIndex != mOwner.mPlayerCar) return;
  for (int w = 0; w < kWheelsPerCar; ++w) mOwner.mWheelSurfaces[w] = r->mWheelsA[w].mWord0;
  mOwner.mCarArrived = 1;
}

void Kavro_MessageHandler_SESSION_FASTEST_LAP::Handle(void* record) {
  if (!record) return;
  const CarFastestLapRecord lap = ReadRecord<CarFastestLapRecord>(record);
  if (lap.mCar != mOwner.mPlayerCar) return;
  mOwner.mFastestLap = lap;
  mOwner.mFastestArrived = 1;
}

Kavro_Manager::Kavro_Manager() {
  // Messages and sizes are parallel tables, and Update picks subscriptions by named index, so the
  // order here must agree with those indices.
  const int32_t messages[kSubscriptionCount] = {CHALLENGE_TASK_DONE, CAR_TRACK_DISTANCES,  START_OF_SESSION,
                                                TEAM_DUAL_WON,       INFO_PANEL_GENERATED, QUALIFY_GRID,
                                                START_FLYING_LAP};
  // Update reads the first three bytes of the task record. START_OF_SESSION has size 0, so it gets
  // no buffer and only its arrival flag matters.
  const int32_t sizes[kSubscriptionCount] = {4,
                                             sizeof(CarTrackDistancesRecord),
                                             0,
                                             sizeof(TeamDualWonRecord),
                                             sizeof(InfoPanelData),
                                             sizeof(QualifyGridRecord),
                                             sizeof(FlyingLapRecord)};
  for (int i = 0; i < kSubscriptionCount; ++i) {
    mSubscriptions[i].mMessage = messages[i];
    mSubscriptions[i].mSize = sizes[i];
  }
}

Kavro_Manager::~Kavro_Manager() = default;

void Kavro_Manager::Chains(bool chain) {
  Kavro_MessageHandler* s = mSubscriptions;
  const RuleChain rows[] = {{s[0].mMessage, &s[0]},      {s[1].mMessage, &s[1]},
                            {s[2].mMessage, &s[2]},      {s[3].mMessage, &s[3]},
                            {s[4].mMessage, &s[4]},      {s[5].mMessage, &s[5]},
                            {s[6].mMessage, &s[6]},      {LAP_COMPLETED, &mLapHandler},
                            {CAR_UPDATED, &mCarHandler}, {SESSION_FASTEST_LAP, &mFastestLapHandler}};
  // The rows above name the subscriptions one by one; this stops the build if one is added without
  // a row.
  static_assert(kSubscriptionCount == 7);
  SetRuleChains(rows, &mChained, chain);
}

// Buffers are allocated before the handlers are chained, so an early message has somewhere to go.
// Without a save block both areas stay unbound, and loads give zeros while stores do nothing.
void Kavro_Manager::Init() {
  if (!mChained) {
    for (Kavro_MessageHandler& s : mSubscriptions)
      if (s.mSize > 0 && !s.mpBuffer) s.mpBuffer = new uint8_t[static_cast<size_t>(s.mSize)];
  }
  Chains(true);
  auto* save = static_cast<uint8_t*>(gpDataLog->Get("ZethSaveGame"));
  mpProgress = save ? save + kCardProgressOffset : nullptr;
  mStore.Bind(save ? save + kCardRecordOffset : nullptr);
  Reset();
}

// Handlers are unchained before their buffers are freed, so no message can be copied into released
// memory.
void Kavro_Manager::Clean() {
  Chains(false);
  for (Kavro_MessageHandler& s : mSubscriptions) {
    delete[] s.mpBuffer;
    s.mpBuffer = nullptr;
  }
}

// Returns a copy; changes reach the save only through StoreProgress.
KavroProgressArea Kavro_Manager::LoadProgress() const {
  KavroProgressArea p{};
  if (mpProgress) std::memcpy(&p, mpProgress, sizeof p);
  return p;
}

void Kavro_Manager::StoreProgress(const KavroProgressArea& p) {
  if (mpProgress) std::memcpy(mpProgress, &p, sizeof p);
}

void Kavro_Manager::Reset() {
  for (Kavro_MessageHandler& s : mSubscriptions) {
    if (s.mpBuffer) std::memset(s.mpBuffer, 0, static_cast<size_t>(s.mSize));
    s.mArrived = 0;
  }
  for (int car = 0; car < kCarCount; ++car) mLapArrived[car] = 0;
  mCarArrived = mFastestArrived = 0;
  // -1 means nothing seen yet. PositionRules takes the first race order after this as the starting
  // order.
  mStartPosition = mLastPosition = mTeamMateLast = mTrackPlace = mTrackAhead = -1;
  mRaceFinished = mEndRulesDone = mLedFromStart = mLedAtLapEnd = mGridSeen = mInControl = 0;
  mCleanLap = 1;
  mGameState = SettingS32("GameState", 1);
  mMode = GetGameplayMode();
  mSessionType = SettingS32("SessionType", StateWord(SessionType::DEMOLOOP));
  mRaceLength = SettingU8("RaceLength", 4);
  // Depends on the circuit's full lap count as well as the setting, so it is worked out again each
  // session.
  mRaceClass = CardRaceLengthClass(mRaceLength, GetCircuitRaceLaps());
  const auto* drivers = static_cast<const uint8_t*>(gpDataLog->Get("PlayerDriverNums"));
  // The first 16-bit entry is the first player's car; without the table car 0 is used.
  uint16_t first = 0;
  if (drivers) std::memcpy(&first, drivers, sizeof first);
  mPlayerCar = first;
  mTeamMate = GetTeamMateCarNumber();
  mTeam = -1;
  GetPlayerTeam(0, &mTeam);
  mChampionshipRound = SettingU8("ChampionshipRound", 0);
  // Clamped because the tier indexes the per-tier arrays of the save areas.
  mTier = std::clamp<int32_t>(SettingU8("Difficulty", 0), 0, kCardTiers - 1);
  // These modes count at the lowest tier whatever the difficulty setting.
  if (mMode == GAMEPLAYMODE_QUICKRACE || mMode == GAMEPLAYMODE_OVERTAKINGONSLAUGHT ||
      mMode == GAMEPLAYMODE_QUICKRACESEASON)
    mTier = 0;
  // Zero for modes from 0 up to, but not including, GAMEPLAYMODE_QUICKRACE; Update then awards
  // nothing.
  mSinglePlayer = mMode >= GAMEPLAYMODE_QUICKRACE || mMode < 0 ? 1 : 0;
  // The lists of new cards, unlocks and pending awards cover one session; the saved cards are
  // untouched.
  mStore.ClearNew();
  mUnlockCount = 0;
  for (int32_t& u : mUnlocks) u = 0;
  mPendingCount = 0;
  if (mMode == GAMEPLAYMODE_FULLGP && mTeam == 0 && mChampionshipRound == 0) {
    KavroProgressArea p = LoadProgress();
    p.mFlags[mTier] |= kFlagChampionshipBegun;
    StoreProgress(p);
  }
  UpdateTeamMask();
}

void Kavro_Manager::UpdateTeamMask() {
  CardTeamMask = 0;
  for (int team = 0; team < kTeamCount; ++team)
    for (int card = kCardTeamSets[team].mFirst; card <= kCardTeamSets[team].mLast; ++card)
      if (mStore.HighestTier(card) >= 0) CardTeamMask |= 1 << team;
}

// Does nothing if the card is already held at this tier or a higher one, so rules may call it
// repeatedly. With the card held at tier 1, an award at tier 0 is ignored and one at tier 2 goes
// through.
void Kavro_Manager::AwardCard(int32_t card, int32_t tier) {
  if (card < 0 || card >= kCardCount || tier < 0 || tier >= kCardTiers || !mStore.Bound()) return;
  if (mStore.HighestTier(card) >= tier) return;
  KavroCardRecord r = mStore.Load();
  // The award history is separate from the counts: a card whose counts went back to zero could be
  // awarded again, but would not be listed as new.
  if (r.mEverAwarded[card][tier] == 0) {
    r.mEverAwarded[card][tier] = 1;
    mStore.mNew[card][tier] = 1;
    ++mStore.mNewCount;
  }
  // Each tier's count takes 8 bits of one word, so tier 2 adds 65536. The limit keeps a full count
  // from carrying into the next tier.
  if (CardTierCount(r.mTierCounts[card], tier) < kCardTierCountMax) r.mTierCounts[card] += 1u << (8 * tier);
  ++r.mAwardCount;
  ++r.mAwardCount2;
  // Must precede UpdateTeamMask and SetCheck, which read the saved record again.
  mStore.Store(r);
  // Card in the low byte, tier in the high byte: card 66 at tier 1 is stored as 322.
  if (mPendingCount < kCardCount * kCardTiers) mPending[mPendingCount++] = static_cast<uint16_t>(card | tier << 8);
  CardAwardedRecord message{card, tier};
  SendRule(ZETH_SPORTS_CARD_AWARDED, message);
  UpdateTeamMask();
  SetCheck();
}

void Kavro_Manager::AwardTeamSet(int32_t team, int32_t tier) {
  if (team < 0 || team >= kTeamCount) return;
  for (int card = kCardTeamSets[team].mFirst; card <= kCardTeamSets[team].mLast; ++card) AwardCard(card, tier);
  SetCheck();
}

// Marks finished team sets and raises their unlocks. A set's level is the lowest of its cards'
// highest tiers: 2, 2, 1, 2, 2, 2 gives level 1, while one missing card gives -1 and skips the
// loop.
void Kavro_Manager::SetCheck() {
  KavroProgressArea p = LoadProgress();
  for (int team = 0; team < kTeamCount; ++team) {
    int32_t level = kCardTiers - 1;
    for (int card = kCardTeamSets[team].mFirst; card <= kCardTeamSets[team].mLast; ++card)
      level = std::min(level, mStore.HighestTier(card));
    // Goes down from the level because holding a higher tier also completes the lower ones.
    for (int t = level; t >= 0; --t) {
      // The saved bit makes each set unlock just once per tier, although this runs after every
      // award.
      if (Bit(p.mSetsDone[t], team)) continue;
      p.mSetsDone[t] |= 1u << team;
      if (t < kCardTiers - 1) {
        // Below the top tier each team has its own slots, so team 4 at tier 1 uses slot 9. The top
        // tier has one shared unlock, raised when the last team's bit completes the mask.
        mUnlocks[2 * team + t] = 1;
        ++mUnlockCount;
      } else if (p.mSetsDone[t] == (1u << kTeamCount) - 1) {
        mUnlocks[kCardAllSetsUnlock] = 1;
        ++mUnlockCount;
      }
    }
  }
  StoreProgress(p);
}

// Returns flags, not a list: the entry for a card and tier is at card * kCardTiers + tier, and
// count tells how many are set.
const int32_t* Kavro_Manager::GetNewCards(int32_t* count) const {
  if (count) *count = mStore.mNewCount;
  return &mStore.mNew[0][0];
}

const int32_t* Kavro_Manager::GetUnlocks(int32_t* count) const {
  if (count) *count = mUnlockCount;
  return mUnlocks;
}

const uint16_t* Kavro_Manager::GetPendingAwards(uint16_t* count) const {
  if (count) *count = mPendingCount;
  return mPending;
}

// Rebuilds a member array on each call, so the next call overwrites what an earlier pointer shows.
// Entries are packed as in mPending.
const uint16_t* Kavro_Manager::GetAwardedCards(uint16_t* count) {
  mAwardedCount = 0;
  for (int card = 0; card < kCardCount; ++card) {
    const int32_t tier = mStore.HighestTier(card);
    if (tier >= 0) mAwarded[mAwardedCount++] = static_cast<uint16_t>(card | tier << 8);
  }
  if (count) *count = mAwardedCount;
  return mAwarded;
}

// Compares the new race order with the previous one. Positions are zero-based, smaller is better,
// and kCarCount stands for a car not found in the order.
void Kavro_Manager::PositionRules(const int32_t* raceOrder) {
  int32_t position = kCarCount, mate = kCarCount;
  for (int i = 0; i < kCarCount; ++i) {
    if (raceOrder[i] == mPlayerCar && position == kCarCount) position = i;
    if (raceOrder[i] == mTeamMate && mate == kCarCount) mate = i;
  }
  if (mStartPosition == -1) {
    mStartPosition = mLastPosition = position;
    mLedFromStart = position == 0 ? 1 : 0;
  }
  if (position < mLastPosition) {
    if (mTeam == 10) AwardCard(1, mTier);
    if (position == 0 && mTeam == 3) AwardCard(43, mTier);
  } else if (position > mLastPosition) {
    // Losing a place ends both leading streaks; mLedFromStart is not set again until the next
    // Reset.
    mLedFromStart = mLedAtLapEnd = 0;
  }
  if (mMode != GAMEPLAYMODE_CHALLENGE) {
    // Needs the team mate ahead in the previous order and behind in this one: mate 3 and player 4
    // becoming player 3 and mate 4. It relies on mLastPosition still holding the old value, so
    // that is updated last.
    if (mTeamMateLast >= 0 && mTeamMateLast < mLastPosition && position < mate && mTeam == 9) AwardCard(13, mTier);
    mTeamMateLast = mate;
  } else {
    mTeamMateLast = 0;
  }
  mLastPosition = position;
}

// Sorts the cars by track distance and treats the order as a ring, so the first car's neighbour
// ahead is the last one in the order.
void Kavro_Manager::LappingRule(const float* distances, const int32_t* laps) {
  int32_t order[kCarCount];
  for (int i = 0; i < kCarCount; ++i) order[i] = i;
  std::stable_sort(order, order + kCarCount, [&](int32_t a, int32_t b) { return distances[a] > distances[b]; });
  int32_t place = 0;
  for (int i = 0; i < kCarCount; ++i)
    if (order[i] == mPlayerCar) place = i;
  const int32_t ahead = order[place == 0 ? kCarCount - 1 : place - 1];
  const int32_t behind = order[place == kCarCount - 1 ? 0 : place + 1];
  // The car that was directly ahead at the previous call is now directly behind and has fewer
  // laps, so the player has just lapped it. The initial -1 in mTrackAhead matches no car.
  if (IsCarIndex(mPlayerCar) && behind == mTrackAhead && laps[behind] < laps[mPlayerCar] && mTeam == 1)
    AwardCard(61, mTier);
  mTrackAhead = ahead;
  mTrackPlace = place;
}

// Runs once per session, from LapRules. The result is the position in the last race order seen; if
// none arrived, place is 0, which earns no points and is no win.
void Kavro_Manager::EndOfRaceRules() {
  const int32_t finalPosition = mLastPosition;
  const int32_t place = finalPosition + 1;
  const bool win = finalPosition == 0;
  const int32_t points = CardPlacePoints(place);
  const int t = mTier;
  if (mTeam == 6 && finalPosition < mStartPosition) AwardCard(19, t);
  if (mTeam < 0 || mTeam >= kTeamCount) return;
  // p is a working copy. AwardCard changes the saved progress through SetCheck, so every award
  // below is preceded by a store and followed by a reload before p is used again; otherwise the
  // later store would erase new set bits.
  KavroProgressArea p = LoadProgress();
  const bool raceLengthMode =
      (mMode >= GAMEPLAYMODE_SINGLEGP && mMode <= GAMEPLAYMODE_TEAMMATECHALLENGE) || mMode == GAMEPLAYMODE_DOMINATION;
  const RaceLengthRule& rule = kRaceLengthRules[mTeam];
  // Class 1 counts for every team. Team 0 also counts class 6 and gets card 66 after 17 such races
  // in total at the same tier.
  if (raceLengthMode && !Bit(p.mRaceLengthDone[t], mTeam) && (mRaceClass == 1 || mRaceClass == rule.mClass)) {
    uint8_t* counter = RaceLengthCounter(p, mTeam, t);
    if (counter) Add(*counter, 1);
    // Teams without a counter earn the card with the first qualifying race.
    if (!counter || *counter >= rule.mTarget) {
      p.mRaceLengthDone[t] |= 1u << mTeam;
      StoreProgress(p);
      AwardCard(rule.mCard, t);
      p = LoadProgress();
    }
  }
  // Sets the team's done bit before awarding, so the counter rules below stop for this tier.
  auto award = [&](int32_t card) {
    p.mOtherDone[t] |= 1u << mTeam;
    StoreProgress(p);
    AwardCard(card, t);
    p = LoadProgress();
  };
  const bool done = Bit(p.mOtherDone[t], mTeam);
  switch (mTeam) {
    case 0:
      if (!done && mMode == GAMEPLAYMODE_FULLGP) {
        // The first round starts a new total. Rounds 0 to 16 at 10 points each make 170, so the
        // card takes a win in all 17.
        if (mChampionshipRound == 0) p.mTeam0SeasonPoints[t] = 0;
        Add(p.mTeam0SeasonPoints[t], points);
        if (mChampionshipRound == kLastChampionshipRound && p.mTeam0SeasonPoints[t] == 17 * kPlacePoints[0]) award(68);
      }
      break;
    case 1:
      if (!done) {
        Add(p.mTeam1Points[t], points);
        if (p.mTeam1Points[t] >= 200) award(62);
      }
      break;
    case 3:
      if (!done && win) {
        Add(p.mTeam3Wins[t], 1);
        if (p.mTeam3Wins[t] >= kCounterTarget) award(44);
      }
      break;
    case 4:
      if (!done) {
        Add(p.mTeam4Points[t], points);
        if (p.mTeam4Points[t] >= 100) award(32);
      }
      break;
    case 5:  // no done bit: bit 5 belongs to the championship rule
      if (win && mStartPosition == kBackOfGrid) {
        StoreProgress(p);
        AwardCard(49, t);
        p = LoadProgress();
      }
      break;
    case 7:
      if (!done) {
        Add(p.mTeam7Points[t], points);
        if (p.mTeam7Points[t] >= 150) award(26);
      }
      break;
    case 9:
      if (!done && place >= 1 && place <= 3) {
        Add(p.mTeam9TopThree[t], 1);
        if (p.mTeam9TopThree[t] >= kPlaceCounterTarget) award(14);
      }
      break;
    case 10:
      if (!done && place >= 1 && place <= 6) {
        Add(p.mTeam10TopSix[t], 1);
        if (p.mTeam10TopSix[t] >= kPlaceCounterTarget) award(2);
      }
      break;
    default:
      break;
  }
  // Saves the counters that moved without reaching their target.
  StoreProgress(p);
  if (mTeam == 0 && mLedFromStart) AwardCard(67, t);
  if (mTeam == 2) {
    p = LoadProgress();
    // Two wins in a row: the first sets the saved flag, the next finds it and awards, and any
    // other result clears it. The flag lives in the save, so the wins may be in different
    // sessions.
    if (win && (p.mFlags[t] & kFlagLastRaceWon)) {
      StoreProgress(p);
      AwardCard(55, t);
    } else {
      if (win)
        p.mFlags[t] |= kFlagLastRaceWon;
      else
        p.mFlags[t] &= static_cast<uint16_t>(~kFlagLastRaceWon);
      StoreProgress(p);
    }
  }
}

// Called for each car's completed lap. Once any car has completed the full distance, the player's
// next lap end closes the race, so a lapped player is still scored.
void Kavro_Manager::LapRules(int32_t car) {
  const int32_t lap = mLapRecord[car].mLapNumber;
  if (mRaceLength > 0 && lap == mRaceLength) mRaceFinished = 1;
  // After the closing lap the player's further laps earn nothing.
  if (car != mPlayerCar || mEndRulesDone) return;
  if (mRaceFinished) {
    mEndRulesDone = 1;
    EndOfRaceRules();
  }
  if (!mInControl) return;
  // Tested before the flag is set below, so it takes two lap ends in the lead with no place lost
  // between them.
  if (mTeam == 8 && mLedAtLapEnd) AwardCard(37, mTier);
  if (mLastPosition == 0) mLedAtLapEnd = 1;
  if (mTeam == 4 && mCleanLap) AwardCard(31, mTier);
  // Arms the flag for the next lap; Update clears it when something spoils that lap.
  mCleanLap = 1;
}

// Consumes the latched messages in a fixed order. Laps come before the track distances, so the lap
// rules see the position from the previous race order.
void Kavro_Manager::Update() {
  if (SettingS32("GameState", 1) != StateWord(GameState::kRace)) return;
  const bool race = FromStateWord<SessionType>(mSessionType) == SessionType::RACE;
  // This flag is not cleared here, so once the session has started the gate stays open until
  // Reset.
  if (mSubscriptions[kStartOfSession].mArrived && mSinglePlayer) {
    mInControl = AIIsCarPlayerControlled(mPlayerCar) ? 1 : 0;
    for (int car = 0; car < kCarCount; ++car) {
      if (!mLapArrived[car]) continue;
      mLapArrived[car] = 0;
      LapRules(car);
    }
    Kavro_MessageHandler& flying = mSubscriptions[kFlyingLap];
    if (flying.mArrived) {
      flying.mArrived = 0;
      // Done after the lap loop, because LapRules sets mCleanLap again and would undo it in the
      // same tick.
      if (ReadRecord<FlyingLapRecord>(flying.mpBuffer).mCar == mPlayerCar) mCleanLap = 0;
    }
    Kavro_MessageHandler& grid = mSubscriptions[kQualifyGrid];
    if (grid.mArrived) {
      grid.mArrived = 0;
      QualifyGridRecord g;
      std::memcpy(&g, grid.mpBuffer, sizeof g);
      // Counts one grid per session, even if the message is repeated.
      if (g.mInResults != 0 && !mGridSeen) {
        mGridSeen = 1;
        KavroProgressArea p = LoadProgress();
        if (mTeam == 6 && g.mCars[0] == mPlayerCar && !Bit(p.mOtherDone[mTier], 6)) {
          Add(p.mTeam6Poles[mTier], 1);
          // The twentieth pole sets the done bit, which is stored before AwardCard rewrites the
          // progress area.
          if (p.mTeam6Poles[mTier] >= kCounterTarget) p.mOtherDone[mTier] |= 1u << 6;
          StoreProgress(p);
          if (Bit(p.mOtherDone[mTier], 6)) AwardCard(20, mTier);
        }
      }
    }
    Kavro_MessageHandler& distances = mSubscriptions[kTrackDistances];
    if (distances.mArrived) {
      distances.mArrived = 0;
      // The latch is cleared even when the rules do not run, so an old order is not used later.
      if (race && mInControl) {
        const CarTrackDistancesRecord d = ReadRecord<CarTrackDistancesRecord>(distances.mpBuffer);
        PositionRules(d.mRaceOrder);
        LappingRule(d.mTrackDistance, d.mLaps);
      }
    }
    if (mCarArrived) {
      mCarArrived = 0;
      bool allOff = true;
      // One wheel on a surface value below 2 is enough to keep the lap counted as clean.
      for (int32_t s : mWheelSurfaces) allOff = allOff && s >= 2;
      if (allOff) mCleanLap = 0;
    }
    if (mFastestArrived) {
      mFastestArrived = 0;
      if (mInControl && race) {
        if (mTeam == 7) AwardCard(25, mTier);
        // Loaded after the award above so that it includes what SetCheck stored.
        KavroProgressArea p = LoadProgress();
        if (mTeam == 8 && !Bit(p.mOtherDone[mTier], 8)) {
          Add(p.mTeam8FastestLaps[mTier], 1);
          if (p.mTeam8FastestLaps[mTier] >= kCounterTarget) p.mOtherDone[mTier] |= 1u << 8;
          StoreProgress(p);
          if (Bit(p.mOtherDone[mTier], 8)) AwardCard(38, mTier);
        }
      }
    }
    Kavro_MessageHandler& task = mSubscriptions[kTaskDone];
    if (task.mArrived) {
      task.mArrived = 0;
      // Byte 0 is the task number from 1, byte 1 picks the second card and byte 2 is the tier.
      // Task 3 gives card 58, or 59 with byte 1 set; AwardCard rejects a tier out of range.
      const int32_t number = task.mpBuffer[0];
      if (number >= 1 && number <= 11)
        AwardCard(kTaskCards[number - 1] + (task.mpBuffer[1] != 0 ? 1 : 0), task.mpBuffer[2]);
    }
    Kavro_MessageHandler& dual = mSubscriptions[kTeamDual];
    if (dual.mArrived) {
      dual.mArrived = 0;
      const TeamDualWonRecord won = ReadRecord<TeamDualWonRecord>(dual.mpBuffer);
      // The tier comes from the message, not from the session's mTier.
      if (won.mTeam >= 0 && won.mTeam < kTeamCount) AwardCard(kTeamDualCards[won.mTeam], won.mTier);
    }
  }
  // Outside the block above, so the final standings count even if no session start was seen since
  // Reset.
  Kavro_MessageHandler& panel = mSubscriptions[kInfoPanel];
  if (panel.mArrived && mSinglePlayer) {
    panel.mArrived = 0;
    const auto record = ReadRecord<InfoPanelData>(panel.mpBuffer);
    // Read before the panel type is known; the value is used only when the type test below
    // confirms a championship panel.
    const int32_t champion = ReadPanelBody<PanelStandingsRecord>(record).mEntries[0].mEntry;
    if (record.mType == kChampionshipPanel && mMode == GAMEPLAYMODE_FULLGP &&
        mChampionshipRound == kLastChampionshipRound && champion == mPlayerCar) {
      KavroProgressArea p = LoadProgress();
      // One title is enough for team 5; the done bit keeps it from being handled again at this
      // tier.
      if (mTeam == 5 && !Bit(p.mOtherDone[mTier], 5)) {
        p.mOtherDone[mTier] |= 1u << 5;
        StoreProgress(p);
        AwardCard(50, mTier);
        p = LoadProgress();
      }
      if (mTeam == 2 && !Bit(p.mOtherDone[mTier], 2)) {
        Add(p.mTeam2Titles[mTier], 1);
        // Team 2 needs two titles at the same tier, counted in the save across championships.
        if (p.mTeam2Titles[mTier] >= 2) p.mOtherDone[mTier] |= 1u << 2;
        StoreProgress(p);
        if (Bit(p.mOtherDone[mTier], 2)) AwardCard(56, mTier);
      }
    }
  }
}
