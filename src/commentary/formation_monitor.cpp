/*
 * Turns the distance message of each race tick into a race order and a road order, and reports the
 * player's attacks and final straight over the message chains. Update resets the shared request
 * and tickPriority, handles the pit lane, rebuilds both orders, runs the remark steps and only
 * then copies the orders into their previous counterparts. Rules that compare two ticks depend on
 * that copy coming last. The index arrays are the inverse of the orders: they give a car's slot,
 * and they must stay a permutation because BuildOrders writes through them.
 */
#include "commentary/formation_monitor.h"

#include <cmath>
#include <utility>

#include "commentary/commentary_update.h"

namespace GameUpdateCommentary {

int32_t tickPriority = 0;
int32_t playerOffenceSaid = 0;

namespace {

constexpr float kSamePlace = 2.0f;     // m: closer than this keeps the previous order
constexpr float kCloseBehind = 20.0f;  // m: nose to tail
constexpr float kAttackGap = 12.5f;    // m
constexpr float kAttackFading = 0.5f;  // m a tick
constexpr int32_t kTopSix = 6;
constexpr int32_t kTopThree = 3;
constexpr int32_t kFullThreat = 21, kFullTeamThreat = 10;

// Within 2 m the earlier places decide, so two cars side by side don't swap on small changes. With
// places 3 and 4 at 100.0 m and 101.5 m, place 3 stays in front; at 102.0 m the other car goes
// ahead.
bool Better(const OrderEntry& a, const OrderEntry& b, bool byLaps) {
  if (byLaps && a.mLaps != b.mLaps) return a.mLaps > b.mLaps;
  if (a.mDistance - b.mDistance >= kSamePlace) return true;
  if (std::fabs(a.mDistance - b.mDistance) < kSamePlace) return a.mPlace < b.mPlace;
  return false;
}

// The raceCommentary switch of a GameType and SessionType; -1 leaves it unchanged.
int32_t RaceCommentaryFor(int32_t gameType, int32_t sessionType) {
  switch (gameType) {
    case 0:
      return 1;
    case 2:
    case 3:
      return sessionType == kSessionRace ? 1 : 0;
    case 1:
    case 4:
    case 5:
    case 6:
    case 7:
      return 0;
    default:
      return -1;
  }
}

}  // namespace

HandlerSet<7> CFormationMonitor::Bindings() {
  return {{{CAR_STOPPED_IN_PIT, &mStoppedInPit},
           {PLAYER_CAR_LEFT_PITLANE, &mLeftPitLane},
           {PLAYER_CAR_ENTERED_PITLANE, &mEnteredPitLane},
           {SESSION_FASTEST_LAP, &mFastestLap},
           {CAR_TRACK_DISTANCES, &mDistances},
           {LAP_COMPLETED, &mLapCompleted},
           {SPLIT_DIFFERENCE_INFO, &mSplit}}};
}

// Selection sort. Better reads mPlace as last tick's place, which works because a new place is
// written only to a slot that is settled and that the inner loop no longer visits.
void CFormationMonitor::SortOrder(OrderEntry* e, int count, bool byLaps) {
  for (int i = 0; i + 1 < count; ++i) {
    int best = i;
    for (int j = i + 1; j < count; ++j)
      if (Better(e[j], e[best], byLaps)) best = j;
    std::swap(e[i], e[best]);
    e[i].mPlace = i + 1;
  }
  if (count > 0) e[count - 1].mPlace = count;
}

void CFormationMonitor::Init(CCommentaryUpdate* director) {
  mpDirector = director;
  Bindings().Chain();
  Reset();
}

void CFormationMonitor::Clean() { Bindings().Unchain(); }

// A seat without a car falls back to the seat number itself for the lookup.
int32_t CFormationMonitor::PointsBefore(int32_t seat) const {
  const int32_t car = mpDirector->CarOfStartSeat(seat);
  return mpDirector->StandingsPoints(car >= 0 ? car : seat);
}

void CFormationMonitor::Reset() {
  inPitLane = 0;
  startFlags = 0;
  lastLapPlace = -1;
  raceRunning = 0;
  carAhead = carBehind = mateCarAhead = -1;
  playerOffenceSaid = 0;
  for (int i = 0; i < kCarCount; ++i) {
    raceIndex[i] = roadIndex[i] = previousRaceIndex[i] = previousRoadIndex[i] = i;
    raceOrder[i] = roadOrder[i] = previousRaceOrder[i] = previousRoadOrder[i] = OrderEntry{};
    raceOrder[i].mCar = roadOrder[i].mCar = previousRaceOrder[i].mCar = previousRoadOrder[i].mCar = i;
    raceOrder[i].mPlace = roadOrder[i].mPlace = i + 1;
    projectedPoints[i] = PointsBefore(i);
    const int32_t team = CCommentaryUpdate::SeatToTeam(i);
    // i ^ 1 flips the lowest bit, so seats pair as 0 and 1, 2 and 3, and so on. Both seats of a
    // pair compute the same sum.
    teamProjected[team] = teamPointsBefore[team] = PointsBefore(i) + PointsBefore(i ^ 1);
    // ThreatRule speaks only when a count falls below the stored one, so the start value is high.
    driverThreat[i] = kFullThreat;
    battleTimer[i] = -1.0f;
  }
  for (int32_t& t : teamThreat) t = kFullTeamThreat;
  raceLength = static_cast<uint8_t>(SettingU8("RaceLength", 255));
  sessionFastestLap = raceFinished = top3Open = finalStraight = 0;
  top3Car = -1;
  // raceCommentary gates the attack and final-straight messages. It keeps its earlier value when
  // either setting is missing or the game type is unknown.
  if (SettingExists("GameType") && SettingExists("SessionType")) {
    const int32_t on = RaceCommentaryFor(SettingU8("GameType", 0), SettingS32("SessionType", kSessionDemoLoop));
    if (on >= 0) raceCommentary = on;
  }
  mDistances.mReceived = 0;
  mLapCompleted.mReceived = 0;
  mSplit.mReceived = 0;
  mFastestLap.mReceived = 0;
  mEnteredPitLane.mReceived = 0;
  mLeftPitLane.mReceived = 0;
  mStoppedInPit.mReceived = 0;
}

int32_t CFormationMonitor::PlayerCar() const { return mpDirector->mPlayerCar; }

bool CFormationMonitor::Running(int32_t car) const { return mpDirector->Running(car) != 0; }

// Between updates previousRoadOrder and roadIndex describe the same tick. Behind the last entry
// the index wraps to the race leader.
int32_t CFormationMonitor::CarBehindPlayer() const {
  const int32_t player = PlayerCar();
  if (!IsCar(player)) return -1;
  return previousRoadOrder[(roadIndex[player] + 1) % kCarCount].mCar;
}

void CFormationMonitor::Update() {
  CCommentaryUpdate& d = *mpDirector;
  if (d.mSessionType != kSessionRace) {
    mDistances.mReceived = 0;
    mLapCompleted.mReceived = 0;
    return;
  }
  if (mFastestLap.mReceived) {
    mFastestLap.mReceived = 0;
    sessionFastestLap = mFastestLap.mData.mLapTime;
    if (d.IsSessionWrappedUp()) return;
  }
  if (!mDistances.mReceived) return;
  mDistances.mReceived = 0;
  if (d.IsSessionWrappedUp()) {
    if (raceCommentary) WithdrawOpen();
    return;
  }
  if (!IsCar(PlayerCar())) return;
  mRequest = MakeRequest(kNoPhrase);
  mDriverNamed = false;
  tickPriority = 0;
  mStoppedInPit.mReceived = 0;
  // Entry is handled first. If both messages arrived in one tick, the exit stays flagged until the
  // next one. The orders aren't rebuilt yet, so raceIndex here still holds last tick's places.
  if (mEnteredPitLane.mReceived) {
    mEnteredPitLane.mReceived = 0;
    inPitLane = 1;
    pitEntryIndex = raceIndex[PlayerCar()];
  } else if (mLeftPitLane.mReceived) {
    mLeftPitLane.mReceived = 0;
    inPitLane = 0;
    PitExitRemark();
  }
  BuildOrders();
  if (startFlags & 2) {
    RemarkSteps();
  } else {
    const bool valid = raceOrder[0].mLaps >= 0;
    const bool before = (startFlags & 1) != 0;
    // Remarks need two valid ticks in a row before them: the first sets flags to 1, the second to
    // 3, and the third runs RemarkSteps. An invalid tick in between starts again from 0.
    startFlags = (valid ? 1 : 0) | (before && valid ? 2 : 0);
  }
  for (int i = 0; i < kCarCount; ++i) {
    previousRoadOrder[i] = roadOrder[i];
    previousRaceOrder[i] = raceOrder[i];
    previousRaceIndex[i] = raceIndex[i];
    previousRoadIndex[i] = roadIndex[i];
  }
}

void CFormationMonitor::BuildOrders() {
  const ::CarTrackDistancesRecord& t = mDistances.mData;
  for (int car = 0; car < kCarCount; ++car) {
    // Writing into the car's old slot keeps that slot's mPlace, which is the tie-break SortOrder
    // needs.
    OrderEntry& race = raceOrder[raceIndex[car]];
    OrderEntry& road = roadOrder[roadIndex[car]];
    race.mDistance = road.mDistance = t.mTrackDistance[car];
    race.mLaps = road.mLaps = t.mLaps[car];
    race.mCar = road.mCar = car;
  }
  SortOrder(raceOrder, kCarCount, true);
  SortOrder(roadOrder, kCarCount, false);
  int n = 0;
  while (n < kCarCount && roadOrder[n].mCar != raceOrder[0].mCar) ++n;
  // Turns the road order so that the race leader is entry 0. With the leader at index 3, entries
  // 3, 4, 5 move to 0, 1, 2 and the first three go to the end.
  if (n >= 1 && n < kCarCount) {
    OrderEntry rotated[kCarCount];
    for (int i = 0; i < kCarCount; ++i) rotated[i] = roadOrder[(n + i) % kCarCount];
    for (int i = 0; i < kCarCount; ++i) roadOrder[i] = rotated[i];
  }
  for (int i = 0; i < kCarCount; ++i) {
    raceIndex[raceOrder[i].mCar] = i;
    roadIndex[roadOrder[i].mCar] = i;
  }
  for (int i = 0; i < kCarCount; ++i) {
    float gap = roadOrder[i].mDistance - roadOrder[(i + 1) % kCarCount].mDistance;
    // Across the start line the car behind has the larger distance: 50 m less 5000 m is -4950 m,
    // and on a 5300 m lap the gap becomes 350 m. Values down to -2 m come from the side-by-side
    // rule and stay as they are.
    if (gap < -kSamePlace) gap += t.mTrackLength;
    roadOrder[i].mGap = gap;
    const float size = std::fabs(gap);
    roadOrder[i].mClose = size > kSamePlace && size < kCloseBehind ? 1 : 0;
  }
}

void CFormationMonitor::SendFinalStraight(int32_t code) {
  finalStraightRecord[0] = code;
  finalStraightRecord[1] = PlayerCar();
  finalStraightRecord[2] = -1;
  gpMessageChains->ExecuteChain(PLAYER_ON_FINAL_STRAIGHT, finalStraightRecord);
}

void CFormationMonitor::SendOvertake(int32_t code, int32_t second, int32_t third) {
  overtakeRecord[0] = code;
  overtakeRecord[1] = second;
  overtakeRecord[2] = third;
  gpMessageChains->ExecuteChain(PLAYER_OVERTAKE_TOP3, overtakeRecord);
}

void CFormationMonitor::SendBreakawayUpdate() {
  breakawayRecord[0] = kBreakawayUpdate;
  breakawayRecord[1] = PlayerCar();
  breakawayRecord[2] = -1;
  gpMessageChains->ExecuteChain(BREAKAWAY_UPDATE, breakawayRecord);
}

// At the session's wrap-up the open attack is closed like an attack that is over.
void CFormationMonitor::WithdrawOpen() {
  // The flags are cleared before sending, so later ticks of a wrapped-up session send nothing
  // more.
  if (finalStraight) {
    finalStraight = 0;
    SendFinalStraight(kFinalStraightSessionEnd);
  }
  if (top3Open) {
    top3Open = 0;
    SendOvertake(kAttackOver, PlayerCar(), top3Car);
  }
}

void CFormationMonitor::FinalStraightRules() {
  if (!raceCommentary) return;
  const int32_t player = PlayerCar();
  const ::CarTrackDistancesRecord& t = mDistances.mData;
  // Needs the last lap, a place in the top six and less than 500 m to go. On a 5300 m track it
  // starts beyond 4800 m.
  if (!finalStraight && t.mLaps[player] == raceLength && raceIndex[player] < kTopSix &&
      t.mTrackLength < t.mTrackDistance[player] + kFinalStraightDistance) {
    finalStraight = 1;
    SendFinalStraight(kOnFinalStraight);
  } else if (finalStraight && raceIndex[player] >= kTopSix) {
    finalStraight = 0;
    SendFinalStraight(kFinalStraightDropped);
  }
}

void CFormationMonitor::AttackRules() {
  if (!raceCommentary) return;
  const int32_t player = PlayerCar();
  const int32_t index = raceIndex[player], before = previousRaceIndex[player];
  const float lapLength = mDistances.mData.mTrackLength;
  auto gapTo = [lapLength](const OrderEntry& ahead, const OrderEntry& me) {
    float gap = ahead.mDistance - me.mDistance;
    // Adds whole laps when the car ahead has already crossed the line: lap 5 at 100 m against lap
    // 4 at 5290 m gives -5190 + 5300 = 110 m.
    if (me.mLaps < ahead.mLaps) gap += static_cast<float>(ahead.mLaps - me.mLaps) * lapLength;
    return gap;
  };
  int32_t ahead = -1;
  float gapNow = 0.0f, gapBefore = 0.0f;
  if (index > 0) {
    ahead = raceOrder[index - 1].mCar;
    gapNow = gapTo(raceOrder[index - 1], raceOrder[index]);
    if (before > 0) gapBefore = gapTo(previousRaceOrder[before - 1], previousRaceOrder[before]);
  }
  // A place gained during an open attack either moves it on to the next car, if that one runs
  // within 12.5 m, or completes it.
  if (top3Open && index < before) {
    if (index < kTopThree) {
      if (Running(ahead) && index > 0 && gapNow <= kAttackGap) {
        top3Car = ahead;
        SendOvertake(kAttackNewTarget, index, ahead);
      } else {
        top3Open = 0;
        SendOvertake(kAttackCompleted, index, top3Car);
      }
    }
  } else if (top3Open && index > before) {
    top3Open = 0;
    SendOvertake(kAttackOver, player, ahead);
  } else if (top3Open) {
    // The attack ends when the gap grows by more than 0.5 m in a tick or exceeds 12.5 m. From 8.0
    // m, 8.4 m keeps it open and 8.6 m closes it.
    if (gapNow > gapBefore + kAttackFading || gapNow > kAttackGap) {
      top3Open = 0;
      SendOvertake(kAttackOver, player, top3Car);
    }
  } else if (index >= 1 && index <= kTopThree && gapNow <= kAttackGap && raceRunning && Running(ahead) &&
             gapNow < gapBefore) {
    top3Car = ahead;
    top3Open = 1;
    SendOvertake(kAttackBegins, player, ahead);
  }
}

}  // namespace GameUpdateCommentary
