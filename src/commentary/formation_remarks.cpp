// The remark rules of the running-order monitor. All rules of one tick share one request; a
// rule tests tickPriority against its own level before it claims, and a claim without a phrase
// still holds back every lower rule of the tick.
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "commentary/commentary_update.h"
#include "commentary/formation_monitor.h"

namespace GameUpdateCommentary {

namespace {

// Names that differ only in a final 1 or 2 are alternatives; the rule picks one of them with
// World::Random().
enum RunningOrderPhrase : int32_t {
  kBattleBehindPlayer2 = 8,
  kMateLapsCar = 15,
  kNewLeader = 20,
  kBattleBehindPlayer1 = 48,
  kLappedCarAhead2 = 49,
  kLappedCarAhead1 = 50,
  kPlayerLapsCar = 51,
  kPlayerLapReport = 205,
  kMateAheadReport = 254,
  kMateBehindReport = 255,
  kLastLapsInPoints = 256,
  kTeamTitleSettled = 261,
  kTeamTitleOneThreat = 262,
  kTeamTitleTwoThreats = 263,
  kTitleSettled = 264,
  kTitleOneThreat = 265,
  kTitleTwoThreats = 266,
  kChasingPodium = 267,
  kChasingPoints = 268,
  kRivalCloseBehind1 = 269,
  kRivalCloseBehind2 = 270,
  kNearFastestLap = 276,
  kPlayerOvertakes = 277,
  kGainedOverStop = 293,
  kLostOverStop = 294,
  kPitExitPosition = 295,
  kRivalOvertakes = 312,
  kBattle = 316,
  kMateLeads1 = 330,
  kChallengeMateFarBehind = 331,
  kChallengeLeadChange = 332,
  kMateLeads2 = 333,
  kChallengeMateClose = 335,
  kChallengeMateAhead = 338,
  kDominationFirstLap = 350,
};

constexpr int32_t kTopSix = 6;
constexpr float kBattleSeconds = 1.5f;
constexpr float kClosingRange = 200.0f;    // m
constexpr float kClosingChange = -200.0f;  // m since the last split
constexpr float kHoldingChange = 100.0f;
constexpr float kNearCar = 100.0f;
constexpr float kSecondsPerMetre = 0.02f;
constexpr int32_t kNearFastestMs = 1500;
constexpr int32_t kRacesInSeason = 17;
constexpr int32_t kDriverPointsPerRace = 10, kTeamPointsPerRace = 16;

// Points of the places 1..6 before and after an overtake into index i: {new, old}.
constexpr int32_t kOvertakePoints[6][2] = {{10, 6}, {6, 4}, {4, 3}, {3, 2}, {2, 1}, {1, 0}};

// The gap index of the team-mate report, by seconds between the two.
int32_t GapIndex(float secs) {
  // The limits are exclusive and the result runs from 0 to 13. 4.2 s passes 1, 2 and 3 and stops
  // at 5, giving 3; exactly 5 s gives 4; 60 s or more gives 13.
  constexpr float kLimits[] = {1, 2, 3, 5, 10, 15, 20, 25, 30, 35, 40, 45, 60};
  int32_t i = 0;
  for (float limit : kLimits) {
    if (secs < limit) return i;
    ++i;
  }
  return i;
}

bool QuickRace(int32_t g) { return g >= kModeQuickRace && g <= kModeQuickRaceSeason; }

}  // namespace

int32_t CFormationMonitor::Seat(int32_t car) const { return mpDirector->StartSeat(car); }

// Compares seats as soon as either one is known, so a car without a seat isn't taken for a seated
// player. Car numbers decide only when both seats are unknown.
bool CFormationMonitor::IsPlayer(int32_t car) const {
  const int32_t seat = Seat(car);
  const int32_t playerSeat = mpDirector->PlayerStartSeat();
  return seat >= 0 || playerSeat >= 0 ? seat == playerSeat : car == PlayerCar();
}

bool CFormationMonitor::IsMate(int32_t car) const { return mpDirector->IsPlayersTeamMate(car); }

bool CFormationMonitor::IsRival(int32_t car) const { return mpDirector->IsRivalCar(car); }

void CFormationMonitor::Name(int32_t car) {
  mpDirector->NameCar(mRequest, car);
  mDriverNamed = true;
}

// Runs before the orders are rebuilt, so places are those of the last tick. An odd draw compares
// them with the place at pit entry: in at index 7 and out at index 5 is a gain, and the car at
// index 6 is named if it is a rival. Otherwise nothing is claimed. An even draw gives the plain
// position at level 2, which most other rules can override.
void CFormationMonitor::PitExitRemark() {
  const int32_t r = raceIndex[PlayerCar()], e = pitEntryIndex;
  if (World::Random() % 2 == 1) {
    if (r < e && tickPriority < 23 && r + 1 < kCarCount) {
      const int32_t x = previousRaceOrder[r + 1].mCar;
      if (IsRival(x)) {
        mRequest.mPhraseId = kGainedOverStop;
        mRequest.mKind = kKindUrgent;
        Name(x);
        tickPriority = 23;
      }
    } else if (r > e && tickPriority < 22 && r >= 1) {
      const int32_t x = previousRaceOrder[r - 1].mCar;
      if (IsRival(x)) {
        mRequest.mPhraseId = kLostOverStop;
        mRequest.mKind = kKindUrgent;
        Name(x);
        tickPriority = 22;
      }
    }
  } else if (tickPriority < 2 && !World::JapaneseRegion()) {
    mRequest.mPhraseId = kPitExitPosition;
    mRequest.mKind = kKindOrdinary;
    mRequest.mPosition = r + 1;
    tickPriority = 2;
  }
}

void CFormationMonitor::RemarkSteps() {
  // Only the order changes depend on the commentators being ready. The later steps also keep
  // timers, split gaps and lap state, so they must run in every tick.
  if (mpDirector->CommentaryReady()) OrderChangeStep();
  NoseToTailStep();
  SplitStep();
  LapStep();
  EndOfTick();
}

void CFormationMonitor::OrderChangeStep() {
  if (raceOrder[0].mCar != previousRaceOrder[0].mCar) {
    LeadRule(raceOrder[0].mCar, previousRaceOrder[0].mCar);
    // A lead change that involves the player ends the step, so the overtake rule can't overwrite
    // its request.
    if (tickPriority == 24 || tickPriority == 25) return;
  }
  for (int i = 0; i + 1 < kCarCount; ++i) {
    // Matches a car that moved up exactly one place. From A, B, C to A, C, B it finds C at index 1
    // and calls the overtake rule with C, B and place 2. A car that jumps two places at once isn't
    // matched.
    if (raceOrder[i].mCar != previousRaceOrder[i + 1].mCar) continue;
    // The projection is updated whether or not a remark follows, because ThreatRule reads it near
    // the end of the race.
    if (i < kTopSix) ProjectPoints(i);
    OvertakeRule(raceOrder[i].mCar, raceOrder[i + 1].mCar, i + 1);
    // Only the player's own overtake at level 21 stops the search; after a lower claim, a later
    // pair can still take over.
    if (tickPriority == 21) return;
  }
  // The road order starts with the race leader, so the car just in front of him on the track is
  // the last entry. When that car turns up at index 1, the leader has passed it.
  if (roadOrder[1].mCar == previousRoadOrder[kCarCount - 1].mCar) {
    LappingRule(roadOrder[0].mCar, roadOrder[1].mCar);
    return;
  }
  // For the other pairs the lap counts must differ as well, otherwise the swap is an ordinary
  // change of place.
  for (int i = 1; i + 1 < kCarCount; ++i)
    if (roadOrder[i].mCar == previousRoadOrder[i + 1].mCar && roadOrder[i + 1].mLaps < roadOrder[i].mLaps)
      LappingRule(roadOrder[i].mCar, roadOrder[i + 1].mCar);
}

void CFormationMonitor::ProjectPoints(int32_t i) {
  const int32_t a = raceOrder[i].mCar, held = previousRaceOrder[i].mCar;
  // The overtaking car gets the points of its new place and the car that held it those of the
  // place below. For i = 1 that is 6 and 4 points on top of the totals before the race.
  projectedPoints[a] = PointsBefore(a) + kOvertakePoints[i][0];
  projectedPoints[held] = PointsBefore(held) + kOvertakePoints[i][1];
  for (int32_t car : {a, held}) {
    if (!IsCar(car)) continue;
    const int32_t mate = mpDirector->TeamMateSeat(car);
    const int32_t team = CCommentaryUpdate::SeatToTeam(car);
    // The team total is rebuilt from both drivers' projections, so it has to follow the two writes
    // above.
    if (team >= 0) teamProjected[team] = projectedPoints[car] + (IsCar(mate) ? projectedPoints[mate] : 0);
  }
}

void CFormationMonitor::LeadRule(int32_t a, int32_t b) {
  // Two cars without a seat also compare equal here and give no remark. Before raceRunning is set,
  // changes of the lead are ignored.
  if (!Running(a) || !Running(b) || !raceRunning || Seat(a) == Seat(b)) return;
  const int32_t g = mpDirector->mGameplayMode;
  if (IsPlayer(b)) {
    tickPriority = 24;
    mRequest.mPhraseId = kNewLeader;
    mRequest.mKind = kKindUrgent;
    Name(a);
  } else if (IsPlayer(a)) {
    // Outside the team-mate challenge this rule sets no phrase of its own when the player takes
    // the lead; the claim still outranks the overtake levels.
    tickPriority = 25;
    mRequest.mKind = kKindUrgent;
    mRequest.mPosition = 1;
    Name(b);
    if (g == kModeTeamMateChallenge) mRequest.mPhraseId = kChallengeLeadChange;
  } else if (IsMate(a)) {
    if (g == kModeTeamMateChallenge) {
      Name(a);
      // Two phrases alternate at random in the team-mate challenge; in other modes a team-mate's
      // lead is mentioned on about one change in three.
      mRequest.mPosition = 1;
      mRequest.mPhraseId = World::Random() % 2 == 1 ? kMateLeads1 : kMateLeads2;
    } else if (World::Random() % 3 == 0) {
      // Whatever the level: a pit-exit remark of the same tick is lowered.
      tickPriority = 4;
      mRequest.mPhraseId = kNewLeader;
      mRequest.mKind = kKindOrdinary;
      Name(a);
    }
    mRequest.mDriverFirstName = 1;
  }
}

// a has just passed b and p is a's new place, counted from 1.
void CFormationMonitor::OvertakeRule(int32_t a, int32_t b, int32_t p) {
  if (!Running(a) || !Running(b)) return;
  const int32_t g = mpDirector->mGameplayMode;
  if (IsPlayer(a)) {
    if (tickPriority >= 21) return;
    // Only gains to first or second place are spoken about here, and not while yellowSaid is set.
    if (p < 3 && !mpDirector->mQrnFlags.yellowSaid) {
      tickPriority = 21;
      mRequest.mPhraseId = kPlayerOvertakes;
      mRequest.mKind = kKindUrgent;
      mRequest.mPosition = p;
      Name(b);
      mpDirector->RequestPhraseIfReady(&mRequest, 1);
    }
    if (g == kModeTeamMateChallenge) mRequest.mPhraseId = kChallengeLeadChange;
    return;
  }
  if (IsPlayer(b)) {
    // Being overtaken claims level 20 without setting a phrase, which keeps the overtakes and
    // lappings of other cars out of the tick.
    if (tickPriority < 20) {
      tickPriority = 20;
      mRequest.mKind = kKindUrgent;
      Name(a);
    }
    return;
  }
  // The first test keeps two cars of unknown team from counting as team-mates.
  const bool sameTeam = CCommentaryUpdate::SeatToTeam(Seat(a)) >= 0 &&
                        CCommentaryUpdate::SeatToTeam(Seat(a)) == CCommentaryUpdate::SeatToTeam(Seat(b));
  // A rival passing his own team-mate claims level 16 and leaves the phrase alone.
  if (IsRival(a) && tickPriority < 16 && sameTeam) {
    tickPriority = 16;
    return;
  }
  if (tickPriority >= 17) return;
  tickPriority = 17;
  mRequest.mKind = kKindUrgent;
  mRequest.mPosition = p;
  Name(a);
  // In modes other than the team-mate challenge, a rival or team-mate moving up keeps the claim
  // but gets no phrase. A rival who loses the place does get one.
  if (IsRival(a) || IsMate(a)) {
    if (g == kModeTeamMateChallenge) mRequest.mPhraseId = World::Random() % 2 == 1 ? kMateLeads1 : kMateLeads2;
  } else if (IsRival(b)) {
    mRequest.mPhraseId = kRivalOvertakes;
  }
}

void CFormationMonitor::LappingRule(int32_t a, int32_t b) {
  if (!Running(a) || !Running(b)) return;
  if (IsPlayer(a)) {
    if (tickPriority < 19) mRequest.mPhraseId = kPlayerLapsCar;
    return;
  }
  // Lappings by other cars are minor: they need a level below 3 and the player's team-mate as one
  // of the two cars.
  if (IsPlayer(b) || tickPriority >= 3) return;
  const bool mateA = IsMate(a), mateB = IsMate(b);
  mRequest.mDriverFirstName = mateA ? 1 : 0;
  mRequest.mSecondDriverFirstName = mateB ? 1 : 0;
  if (!mateA && !mateB) return;
  tickPriority = 3;
  mRequest.mPhraseId = kMateLapsCar;
  mRequest.mKind = kKindOrdinary;
  // Two drivers are needed, so the seats are written directly instead of through Name, and
  // mDriverNamed has to be set by hand.
  mRequest.mDriver = Seat(a);
  mRequest.mSecondDriver = Seat(b);
  mDriverNamed = true;
}

void CFormationMonitor::NoseToTailStep() {
  FinalStraightRules();
  const int32_t player = PlayerCar();
  for (int i = 0; i + 1 < kCarCount; ++i) {
    const int32_t k = roadOrder[i].mCar;
    // The timer belongs to the front car of a pair. It is idle at -1, starts at 0 when the gap
    // turns from open to close, and then adds the time step. With steps of 0.5 s it reads 0, 0.5,
    // 1.0, 1.5 and fires at 2.0, as 1.5 isn't above the limit. After firing or a change of road
    // position it stays idle until the gap has opened and closed again.
    if (!roadOrder[i].mClose || previousRoadOrder[i].mCar != k) {
      battleTimer[k] = -1.0f;
    } else if (!previousRoadOrder[i].mClose) {
      battleTimer[k] = 0.0f;
    } else if (battleTimer[k] >= 0.0f) {
      battleTimer[k] += World::TimeStep();
      if (battleTimer[k] > kBattleSeconds) {
        BattleRule(roadOrder[i + 1].mCar, k);
        battleTimer[k] = -1.0f;
      }
    }
    if (k == player) AttackRules();
  }
}

// a is the chasing car and b the one in front, the reverse of the order in the overtake and
// lapping rules.
void CFormationMonitor::BattleRule(int32_t a, int32_t b) {
  if (!Running(a) || !Running(b)) return;
  if (IsPlayer(b)) {
    // The draw comes after the level test; when it fails nothing is claimed, and a lower rule can
    // still use the tick.
    if (tickPriority < 14 && World::Random() % 2 == 1) {
      tickPriority = 14;
      mRequest.mKind = kKindUrgent;
      Name(a);
      mRequest.mPhraseId = World::Random() % 2 == 0 ? kBattleBehindPlayer1 : kBattleBehindPlayer2;
    }
    return;
  }
  // This is the lowest level, so it needs a tick that nothing else has claimed.
  if (IsPlayer(a) || tickPriority != 0 || QuickRace(mpDirector->mGameplayMode)) return;
  mRequest.mDriver = Seat(a);
  mRequest.mSecondDriver = Seat(b);
  // The drivers count as named even if neither is a team-mate or rival and no phrase follows;
  // LapStep then keeps this driver for its threat check.
  mDriverNamed = true;
  mRequest.mDriverFirstName = IsMate(a) ? 1 : 0;
  mRequest.mSecondDriverFirstName = IsMate(b) ? 1 : 0;
  if (mRequest.mDriverFirstName || mRequest.mSecondDriverFirstName || IsRival(a) || IsRival(b)) {
    tickPriority = 1;
    mRequest.mPhraseId = kBattle;
    mRequest.mKind = kKindOrdinary;
  }
}

void CFormationMonitor::SplitStep() {
  if (!mSplit.mReceived) return;
  mSplit.mReceived = 0;
  const SplitDifferenceRecord& s = mSplit.mData;
  const int32_t player = PlayerCar();
  bool update = s.mCar == player;
  // The first split with index 1, by any car, marks the race as running. Until then EndOfTick
  // discards the claims, and the lead and attack rules stay shut.
  if (s.mSplitIndex == 1 && !raceRunning) {
    raceRunning = 1;
    update = true;
  }
  if (update) SendBreakawayUpdate();
  if (s.mCar == player) {
    const int32_t g = roadIndex[player];
    // Adding kCarCount before the modulo lets index 0 wrap to the last entry instead of going
    // negative.
    const int32_t aheadIndex = (g + kCarCount - 1) % kCarCount;
    const int32_t ahead = roadOrder[aheadIndex].mCar;
    bool closing = false;
    // A gap can be compared only if the same car was ahead at the player's previous split;
    // otherwise that car is just remembered for the next one.
    if (ahead == carAhead) {
      ClosingRule(g, aheadIndex);
      closing = true;
    } else {
      carAhead = ahead;
    }
    // Stored after ClosingRule, which needs the gap of the previous split.
    gapAhead = roadOrder[aheadIndex].mGap;
    const int32_t behind = roadOrder[(g + 1) % kCarCount].mCar;
    // The car behind is named only if ClosingRule didn't run, since that has already named the car
    // ahead.
    if (behind == carBehind && !closing) {
      Name(behind);
      mRequest.mKind = kKindUrgent;
    } else if (behind != carBehind) {
      carBehind = behind;
    }
    gapBehind = roadOrder[g].mGap;
  }
  const int32_t mateSeat = mpDirector->TeamMateSeat(mpDirector->PlayerStartSeat());
  const int32_t mate = mpDirector->CarOfStartSeat(mateSeat);
  // The team-mate's split follows the same pattern with its own remembered car and gap.
  if (mate >= 0 && s.mCar == mate) {
    const int32_t aheadIndex = (roadIndex[mate] + kCarCount - 1) % kCarCount;
    const int32_t ahead = roadOrder[aheadIndex].mCar;
    if (ahead == mateCarAhead) {
      mRequest.mDriver = mateSeat;
      mRequest.mDriverFirstName = 1;
      mRequest.mSecondDriver = Seat(ahead);
      mRequest.mSecondDriverFirstName = 0;
      mRequest.mKind = kKindUrgent;
      mDriverNamed = true;
    } else {
      mateCarAhead = ahead;
    }
    mateGapAhead = roadOrder[aheadIndex].mGap;
  }
}

void CFormationMonitor::ClosingRule(int32_t playerRoad, int32_t aheadRoad) {
  const OrderEntry& ahead = roadOrder[aheadRoad];
  const OrderEntry& me = roadOrder[playerRoad];
  Name(ahead.mCar);
  mRequest.mKind = kKindUrgent;
  if (!Running(ahead.mCar) || !Running(me.mCar)) return;
  // A negative change means the player is catching up. From 450 m to 180 m the change is -270 m,
  // which passes both limits of the first branch. From 150 m to 190 m it is +40 m, which counts as
  // holding the gap in the second.
  const float now = ahead.mGap, before = gapAhead, change = now - before;
  if (now < kClosingRange && change < kClosingChange) {
    if (tickPriority < 12 && ahead.mLaps >= me.mLaps) tickPriority = 12;
    // A car with fewer laps is about to be lapped rather than raced for a place, so it gets its
    // own phrase and a lower level.
    if (tickPriority < 10 && ahead.mLaps < me.mLaps) {
      mRequest.mPosition = raceIndex[ahead.mCar] + 1;
      mRequest.mPhraseId = World::Random() % 2 == 0 ? kLappedCarAhead1 : kLappedCarAhead2;
      tickPriority = 10;
    }
  } else if (before < kClosingRange && std::fabs(change) < kHoldingChange && tickPriority < 5 &&
             ahead.mLaps >= me.mLaps) {
    mRequest.mPosition = raceIndex[me.mCar] + 1;
    tickPriority = 5;
  }
}

void CFormationMonitor::LapStep() {
  if (!mLapCompleted.mReceived) return;
  // The record is copied before the flag is cleared, and the rest of the step works on the copy.
  const LapCompletedRecord lap = mLapCompleted.mData;
  mLapCompleted.mReceived = 0;
  CCommentaryUpdate& d = *mpDirector;
  const int32_t player = PlayerCar();
  const bool ready = d.CommentaryReady() != 0;
  const bool championship = d.mGameplayMode == kModeFullGp || d.mGameplayMode == kModeCustomGp;
  // With a race length of 50 this accepts laps 48 and 49 completed by other cars. mPosition is
  // what earlier rules of the tick left in the request, and it must be below 7.
  if (ready && championship && lap.mCar != player &&
      (lap.mLapNumber + 1 == raceLength - 1 || lap.mLapNumber + 1 == raceLength) && mRequest.mPosition < 7) {
    // With no driver named by an earlier rule, the threat is judged for the car that completed
    // the lap.
    if (!mDriverNamed) mRequest.mDriver = Seat(lap.mCar);
    ThreatRule();
    d.RequestPhrase(&mRequest, 1);
  }
  // The first car to complete the full distance ends the player's lap remarks, whichever car it
  // is.
  if (lap.mLapNumber == raceLength) raceFinished = 1;
  if (lap.mCar != player) return;
  if (lap.mLapNumber > 0) SendBreakawayUpdate();
  // Level 26 is above the other levels, so the lap report may replace a request claimed earlier in
  // the tick.
  if (tickPriority < 26 && ready) PlayerLapRemark(lap);
}

// Counts who can still overtake the named driver on points, first with this race's projection
// (s0), then as it stood before the race (s1). With one round left and 78 projected points, a
// driver on 70 can reach 80 and counts, while one on 66 reaches only 76. A tie doesn't count.
void CFormationMonitor::ThreatRule() {
  const CCommentaryUpdate& d = *mpDirector;
  const int32_t s = mRequest.mDriver;
  if (!IsCar(s)) return;
  const int32_t rounds = d.mGameplayMode == kModeFullGp ? kRacesInSeason : World::CustomChampionshipRounds();
  const int32_t left = rounds - d.mChampionshipRound;
  int32_t s0 = 0, s1 = 0;
  for (int j = 0; j < kCarCount; ++j) {
    if (projectedPoints[j] + kDriverPointsPerRace * left > projectedPoints[s]) ++s0;
    if (PointsBefore(j) + kDriverPointsPerRace * left + kDriverPointsPerRace > PointsBefore(s)) ++s1;
  }
  // Speaks only if this race lowered the count and it is below the lowest value stored so far, so
  // the same state isn't announced again. Counts of 3 or more are stored without a phrase.
  if (s0 < s1 && s0 < driverThreat[s]) {
    driverThreat[s] = s0;
    constexpr int32_t kDriverPhrases[3] = {kTitleSettled, kTitleOneThreat, kTitleTwoThreats};
    if (s0 >= 0 && s0 < 3) {
      mRequest.mPhraseId = kDriverPhrases[s0];
      return;
    }
  }
  // Reached when the driver check gave no phrase; the same comparison is made for his team with 16
  // points a race.
  const int32_t t = CCommentaryUpdate::SeatToTeam(s);
  mRequest.mTeam = t;
  s0 = s1 = 0;
  for (int j = 0; j < kTeamCount; ++j) {
    if (teamProjected[j] + kTeamPointsPerRace * left > teamProjected[t]) ++s0;
    if (teamPointsBefore[j] + kTeamPointsPerRace * left + kTeamPointsPerRace > teamPointsBefore[t]) ++s1;
  }
  if (s0 < s1 && s0 < teamThreat[t]) {
    teamThreat[t] = s0;
    constexpr int32_t kTeamPhrases[3] = {kTeamTitleSettled, kTeamTitleOneThreat, kTeamTitleTwoThreats};
    if (s0 < 3) mRequest.mPhraseId = kTeamPhrases[s0];
  }
}

// The tests below overwrite each other's phrase, so a later one wins: the order of these lines is
// the order of precedence, lowest first.
void CFormationMonitor::PlayerLapRemark(const LapCompletedRecord& lap) {
  CCommentaryUpdate& d = *mpDirector;
  const int32_t player = PlayerCar();
  const int32_t g = d.mGameplayMode;
  // n is the lap now starting, so n == raceLength means the last lap has just begun.
  const int32_t n = lap.mLapNumber + 1;
  const int32_t place = raceIndex[player] + 1;
  mRequest.mPosition = place;
  const bool changed = place != lastLapPlace;
  // Stored before the early return, so the next lap compares with the true last place even when
  // nothing was said.
  lastLapPlace = place;
  if (raceFinished || playerOffenceSaid) return;
  tickPriority = 26;
  mRequest.mKind = kKindOrdinary;
  mRequest.mPhraseId = kPlayerLapReport;
  if (n == raceLength && g != kModeTagTeam && place != 1 && !QuickRace(g)) {
    // Index 2 is third place and index 5 further down is sixth: fourth is told of the podium and
    // seventh of the points, if the car ahead is within 100 m.
    if (place == 4 && World::GapBetweenCars(player, previousRaceOrder[2].mCar) < kNearCar)
      mRequest.mPhraseId = kChasingPodium;
    if (place == 7 && World::GapBetweenCars(player, previousRaceOrder[5].mCar) < kNearCar)
      mRequest.mPhraseId = kChasingPoints;
  }
  if (!QuickRace(g) && n == raceLength - 1 && place < 7) mRequest.mPhraseId = kLastLapsInPoints;
  if (lap.mLapNumber == 1 && g == kModeDomination) mRequest.mPhraseId = kDominationFirstLap;
  const int32_t overFastest = lap.mLapTime - sessionFastestLap;
  // Accepts laps 1 to 1499 ms slower than the session's best: 82000 against 81200 gives 800. A lap
  // that equals the best is left out, and 0 means no best lap is known yet.
  if (sessionFastestLap != 0 && overFastest >= 1 && overFastest < kNearFastestMs) mRequest.mPhraseId = kNearFastestLap;
  if (place < 21) {
    const int32_t rival = d.Rival(player, World::Random() % 2);
    if (IsCar(rival)) {
      const float gap = World::GapBetweenCars(rival, player);
      if (gap > 0.0f && gap < kNearCar) {
        Name(rival);
        mRequest.mPhraseId = World::Random() % 2 == 1 ? kRivalCloseBehind1 : kRivalCloseBehind2;
      }
    }
  }
  // In these modes a plain report with an unchanged place is dropped. Level 26 stays claimed, so
  // EndOfTick sends nothing in its place.
  if (mRequest.mPhraseId == kPlayerLapReport && g >= kModeSingleGp && g <= kModeCustomGp && !changed) return;
  // The two team modes replace any special phrase with the plain report, which also guarantees
  // that the team-mate report below is tried.
  if (g == kModeTeamMateChallenge || g == kModeTeamDual) mRequest.mPhraseId = kPlayerLapReport;
  d.RequestPhrase(&mRequest, 1);
  if (mRequest.mPhraseId == kPlayerLapReport) TeamMateReport(lap);
}

// Reuses the request that has just gone out, so driver, position and phrase must all be rewritten
// before it is sent again.
void CFormationMonitor::TeamMateReport(const LapCompletedRecord& lap) {
  CCommentaryUpdate& d = *mpDirector;
  const int32_t player = PlayerCar();
  const int32_t g = d.mGameplayMode;
  const int32_t mateSeat = d.TeamMateSeat(d.PlayerStartSeat());
  if (mateSeat < 0) return;
  mRequest.mDriver = mateSeat;
  mRequest.mDriverFirstName = 1;
  const int32_t mate = d.CarOfStartSeat(mateSeat);
  if (mate < 0 || !Running(mate)) return;
  mRequest.mPosition = raceIndex[mate] + 1;
  const bool mateAhead = raceIndex[mate] < raceIndex[player];
  float gap = mateAhead ? World::GapBetweenCars(player, mate) : World::GapBetweenCars(mate, player);
  mRequest.mPhraseId = mateAhead ? kMateAheadReport : kMateBehindReport;
  // A negative gap means the start line lies between the two cars. On a 5300 m track -5100 m
  // becomes 200 m, which at 0.02 s a metre is 4 s and gap index 3.
  if (gap < 0.0f) gap += World::TrackLength();
  const float secs = std::fabs(gap * kSecondsPerMetre);
  const int32_t lapsLeft = raceLength - lap.mLapNumber;
  bool straight = false;
  // In the challenge mode a team-mate ahead, more than 20 s behind or less than 5 s behind gets a
  // special phrase with the laps left. Between 5 s and 20 s behind, the ordinary report with a gap
  // is used.
  if (g == kModeTeamMateChallenge) {
    if (mateAhead && lapsLeft > 0) {
      mRequest.mPhraseId = kChallengeMateAhead;
      straight = true;
    } else if (!mateAhead && secs > 20.0f) {
      mRequest.mPhraseId = kChallengeMateFarBehind;
      straight = true;
    } else if (!mateAhead && secs < 5.0f) {
      mRequest.mPhraseId = kChallengeMateClose;
      straight = true;
    }
    if (straight) mRequest.mNumber = lapsLeft;
  }
  if (!straight) {
    // These two values lie above the 0 to 13 of GapIndex, so one field can carry either a time
    // step or a gap of about a lap or more.
    constexpr int32_t kLapsApart = 16, kNearlyALap = 15;
    const int32_t lapDifference = std::abs(raceOrder[raceIndex[mate]].mLaps - raceOrder[raceIndex[player]].mLaps);
    if (lapDifference > 1)
      mRequest.mGap = kLapsApart;
    else if (std::fabs(gap) > 0.9f * World::TrackLength())
      mRequest.mGap = kNearlyALap;
    else
      mRequest.mGap = GapIndex(secs);
  }
  if (g != kModeAdvantage && g != kModeTagTeam) d.RequestPhrase(&mRequest, 1);
}

void CFormationMonitor::EndOfTick() {
  // Claims are dropped before the race is running. In the pit lane only lead changes and the
  // team-mate's lapping remark survive.
  if (!raceRunning) {
    tickPriority = 0;
  } else if (World::CarInPitLane(PlayerCar())) {
    const bool kept = tickPriority == 3 || tickPriority == 4 || tickPriority == 24 || tickPriority == 25;
    if (!kept) tickPriority = 0;
  }
  // Level 26 is left out because PlayerLapRemark has already sent its request or decided to stay
  // silent.
  if (tickPriority != 0 && tickPriority != 26) mpDirector->RequestPhraseIfReady(&mRequest, 1);
}

}  // namespace GameUpdateCommentary
