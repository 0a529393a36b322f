/*
 * Picks at most one race milestone remark per tick. Update first takes the completed lap, which
 * also refreshes the lap times, finish flags and finishState, then the fastest-lap messages, then
 * the player's personal best, all writing into the shared mRequest. Claim settles which remark
 * keeps it, and the survivor goes to the director at the end. Once the player's race is over, that
 * tick's remark is the last one until Reset.
 */
#include "commentary/milestone_remarks.h"

#include "commentary/commentary_update.h"

namespace GameUpdateCommentary {

namespace {

enum MilestonePhrase : int32_t {
  kLastLap = 28,
  kOtherFastestLap = 61,
  kOtherLapRecord = 62,
  kPlaceFinish1 = 89,
  kPlaceFinish2 = 90,
  kWinnerFinishes = 91,
  kPlayerSessionFastest = 126,
  kPlayerLapRecord = 127,
  kPlayerTopSix = 179,
  kPlayerPoints = 180,
  kPlayerWins1 = 181,
  kPlayerWins2 = 182,
  kPlayerPersonalBest = 279,
  kPlayerSecond = 307,  // 307..311: places 2 to 6
  kQuarterDistance = 327,
  kThreeQuarterDistance = 328,
  kMateStillRacing = 339,
  kOtherTyresFastestWet = 384,
  kOtherTyresFastestDry = 385,
};

constexpr int32_t kDefaultRaceLaps = 4;
// Distance remarks need at least this many laps; the last-lap and finish remarks do not depend on
// it.
constexpr int32_t kDistanceRemarkLaps = 5;  // shorter races have no distance remarks
constexpr int32_t kLongRaceLaps = 21;
constexpr int32_t kEarlyFastestLaps = 5;
constexpr int32_t kPointsPlaces = 6;

// These are ranges over the mode numbers, so adding or reordering modes changes which ones get
// milestone remarks.
bool MilestoneMode(int32_t g) {
  return (g >= kModeQuickRace && g <= kModeQuickRaceSeason) || (g >= kModeSingleGp && g <= kModeTeamDual);
}
bool QuickRace(int32_t g) { return g >= kModeQuickRace && g <= kModeQuickRaceSeason; }

}  // namespace

HandlerSet<4> CMilestones::Bindings() {
  return {{{PERSONAL_FASTEST_LAP, &mPersonalFastest},
           {SESSION_FASTEST_LAP, &mSessionFastest},
           {LAP_RECORD, &mLapRecord},
           {LAP_COMPLETED, &mLapCompleted}}};
}

void CMilestones::Init(CCommentaryUpdate* director) {
  mpDirector = director;
  Bindings().Chain();
  Reset();
}

// -1 marks a car without a lap time; the tyre comparison in OtherCarLap skips such cars.
void CMilestones::Reset() {
  raceLaps = SettingU8("RaceLength", kDefaultRaceLaps);
  for (int32_t& t : bestLap) t = -1;
  distanceFlags = finishFlags = playerPastLapOne = leaderFinished = 0;
  finishState = kRacing;
}

void CMilestones::Clean() { Bindings().Unchain(); }

void CMilestones::ClearHandlers() {
  mPersonalFastest.mReceived = 0;
  mSessionFastest.mReceived = 0;
  mLapRecord.mReceived = 0;
  mLapCompleted.mReceived = 0;
}

// Reading empties all the flags, so a second call before new finishes answers 0, whatever the
// mode.
int32_t CMilestones::TakeFinishFlag() {
  const int32_t flags = finishFlags;
  finishFlags = 0;
  if (mpDirector->mGameplayMode == kModeTeamMateChallenge) return (flags & kPlayerBeforeMate) ? 1 : 0;
  if (mpDirector->mGameplayMode == kModeDomination) return (flags & kPlayerWonDomination) ? 1 : 0;
  return 0;
}

// A remark must beat the pending level, so on a tie the earlier one stays. The levels run: 1
// distance, 2 last lap, 3 team-mate's finish, 4 winner's finish, 5 another car's fastest lap, 6
// personal best, 7 player's fastest lap, 8 another car's record, 9 player's record, 10 player's
// finish.
bool CMilestones::Claim(int32_t level) {
  if (mPriority >= level) return false;
  mPriority = level;
  return true;
}

void CMilestones::Update() {
  CCommentaryUpdate& d = *mpDirector;
  if (d.mSessionType != kSessionRace || !MilestoneMode(d.mGameplayMode)) {
    // Messages are thrown away here, so one received outside a race is not remarked on when a race
    // begins.
    ClearHandlers();
    return;
  }
  mPriority = 0;
  // Starts each tick with no phrase; if no rule fills one in, nothing is sent below.
  mRequest = MakeRequest(kNoPhrase, kKindAside);
  if (mLapCompleted.mReceived) {
    mLapCompleted.mReceived = 0;
    const LapCompletedRecord& lap = mLapCompleted.mData;
    if (IsCar(lap.mCar) && d.Running(lap.mCar)) {
      if (lap.mCar == d.mPlayerCar)
        PlayerLap(lap.mLapNumber, lap.mLapTime);
      else
        OtherCarLap(lap.mCar, lap.mLapNumber, lap.mLapTime);
    }
  }
  // A lap record takes the place of a session-fastest message from the same tick. Both flags are
  // cleared below, so the passed-over one does not come back next tick.
  if (mLapRecord.mReceived) {
    FastestLap(mLapRecord.mData.mCar, true, mLapRecord.mData.mLapNumber);
  } else if (mSessionFastest.mReceived) {
    FastestLap(mSessionFastest.mData.mCar, false, mSessionFastest.mData.mLapNumber);
  }
  mLapRecord.mReceived = 0;
  mSessionFastest.mReceived = 0;
  if (mPersonalFastest.mReceived) {
    mPersonalFastest.mReceived = 0;
    const int32_t car = mPersonalFastest.mData.mCar;
    // playerPastLapOne was brought up to date by PlayerLap earlier in this tick. If the same lap
    // was also the session's fastest or a record and was claimed as such, level 6 loses to it.
    if (car == d.mPlayerCar && d.Running(car) && !leaderFinished && playerPastLapOne && Claim(6)) {
      mRequest.mPhraseId = kPlayerPersonalBest;
      mRequest.mKind = kKindUrgent;
    }
  }
  // kFinishing still lets this tick's remark through; the step to kSilent comes after the request,
  // as the finish remark would otherwise be lost.
  if (finishState != kSilent && mRequest.mPhraseId != kNoPhrase) d.RequestPhrase(&mRequest, 1);
  if (finishState == kFinishing) finishState = kSilent;
}

void CMilestones::PlayerLap(int32_t n, int32_t t) {
  if (raceLaps <= 0) return;
  // n is the number of the lap just completed.
  playerPastLapOne = n >= 2 ? 1 : 0;
  // bestLap holds the car's latest lap time, as each completed lap overwrites it.
  if (IsCar(mpDirector->mPlayerCar)) bestLap[mpDirector->mPlayerCar] = t;
  if (finishState == kRacing && (n == raceLaps || leaderFinished)) finishState = kFinishing;
  // Another car has already done the full distance, so a player who is laps down ends his race
  // here, without a distance or finish remark.
  if (leaderFinished && n != raceLaps) return;
  if (n == raceLaps) {
    FinishRemark(World::CarRacePosition(mpDirector->mPlayerCar));
    return;
  }
  if (n == raceLaps - 1) {
    if (Claim(2)) {
      mRequest.mPhraseId = kLastLap;
      mRequest.mKind = kKindOrdinary;
    }
    return;
  }
  if (raceLaps < kDistanceRemarkLaps) return;
  // One branch at most is taken per lap. In a 20-lap race the quarter falls at (20 + 1) / 4 = 5,
  // the half at 21 / 2 = 10 and three quarters at 63 / 4 = 15. The half makes no remark and just
  // sets its flag.
  if (!(distanceFlags & kHalfPassed) && n >= (raceLaps + 1) / 2) {
    distanceFlags |= kHalfPassed;
  } else if (!(distanceFlags & kQuarterSaid) && n >= (raceLaps + 1) / 4) {
    if (mPriority == 0) {
      mPriority = 1;
      mRequest.mPhraseId = kQuarterDistance;
      mRequest.mKind = kKindOrdinary;
    }
    // Set even if the remark lost to a pending one, so it is not made up for on a later lap.
    distanceFlags |= kQuarterSaid;
  } else if (!(distanceFlags & kThreeQuartersSaid) && n >= 3 * (raceLaps + 1) / 4) {
    if (mPriority == 0) {
      mPriority = 1;
      mRequest.mPhraseId = kThreeQuarterDistance;
      mRequest.mKind = kKindOrdinary;
    }
    distanceFlags |= kThreeQuartersSaid;
  }
}

void CMilestones::FinishRemark(int32_t p) {
  CCommentaryUpdate& d = *mpDirector;
  const int32_t g = d.mGameplayMode;
  finishFlags |= kPlayerFinished;
  if (p == 1 && g == kModeDomination) finishFlags |= kPlayerWonDomination;
  // kMateFinished is set only while the player is still racing, so its absence here means the
  // player came home first.
  if (!(finishFlags & kMateFinished)) finishFlags |= kPlayerBeforeMate;
  // The level stays claimed even if no phrase is chosen below, as in a language other than
  // English, so lower remarks of this tick stay out too.
  if (!Claim(10)) return;
  mRequest.mKind = kKindUrgent;
  if (g == kModeTeamMateChallenge && !(finishFlags & kMateFinished)) {
    mRequest.mPhraseId = kMateStillRacing;
    mRequest.mDriver = d.TeamMateSeat(d.PlayerStartSeat());
    mRequest.mDriverFirstName = 1;
    return;
  }
  if (World::AudioLanguage() != kLanguageEnglish) return;
  // About half the time the place gets its own phrase: 4th gives 307 + 2 = 309. Otherwise the
  // general phrases below carry the place in mPosition.
  if (!QuickRace(g) && p >= 1 && p <= kPointsPlaces && World::Random() % 2 == 1) {
    mRequest.mPhraseId = p == 1 ? kPlayerWins2 : kPlayerSecond + (p - 2);
    if (p == 1) mRequest.mCircuit = d.mRoundNumber;
    return;
  }
  if (p == 1) {
    const bool first = World::Random() % 2 == 0;
    mRequest.mPhraseId = first ? kPlayerWins1 : kPlayerWins2;
    if (!first) mRequest.mCircuit = d.mRoundNumber;
  } else if (p >= 2 && p <= kPointsPlaces) {
    mRequest.mPhraseId = kPlayerTopSix;
    mRequest.mPosition = p;
  } else if (p > kPointsPlaces && !QuickRace(g)) {
    mRequest.mPhraseId = kPlayerPoints;
    mRequest.mPosition = p;
  }
}

void CMilestones::OtherCarLap(int32_t x, int32_t n, int32_t t) {
  if (raceLaps <= 0) return;
  CCommentaryUpdate& d = *mpDirector;
  bestLap[x] = t;
  if (n == raceLaps) {
    // Any other car that completes the distance sets this, whatever its position.
    leaderFinished = 1;
    const int32_t p = World::CarRacePosition(x);
    const bool mate = d.StartSeat(x) >= 0 && d.StartSeat(x) == d.TeamMateSeat(d.PlayerStartSeat());
    // Skipped once the player has finished, so the flags keep the true order of the two.
    if (mate && !(finishFlags & kPlayerFinished)) finishFlags |= kMateBeforePlayer | kMateFinished;
    if (mate || p == 1) {
      if (p == 1 && Claim(4)) {
        mRequest.mPhraseId = kWinnerFinishes;
        mRequest.mKind = kKindOrdinary;
        mRequest.mPosition = 1;
        mRequest.mDriver = d.StartSeat(x);
      } else if (p != 1 && Claim(3)) {
        mRequest.mPhraseId = World::Random() % 2 == 0 ? kPlaceFinish1 : kPlaceFinish2;
        mRequest.mKind = kKindOrdinary;
        mRequest.mPosition = p;
        mRequest.mDriver = d.StartSeat(x);
      }
    }
    d.mCarRunning[x] = 0;
    return;
  }
  const int32_t playerSeatCar = d.PlayerStartSeat();
  // Goes on only for a car whose tyre type differs from the one it is compared with.
  if (n < 1 || World::CarOnDryTyres(x) == World::CarOnDryTyres(playerSeatCar)) return;
  for (int car = 0; car < kCarCount; ++car) {
    // Leaves out cars without a lap time; against the rest an equal time is not enough.
    if (car == x || !d.Running(car) || bestLap[car] <= 0) continue;
    if (bestLap[x] >= bestLap[car]) return;
  }
  // Added beside the contest: it takes no priority and keeps the kind.
  mRequest.mPhraseId = World::CarOnDryTyres(x) ? kOtherTyresFastestDry : kOtherTyresFastestWet;
}

// A record counts from the first lap on. A session-fastest lap waits, since early laps would set
// one again and again: until lap 5 below 21 laps, otherwise until a quarter of the distance, so
// lap 10 in a 40-lap race.
void CMilestones::FastestLap(int32_t x, bool record, int32_t lap) {
  CCommentaryUpdate& d = *mpDirector;
  if (!d.Running(x)) return;
  const bool player = x == d.mPlayerCar;
  if (record) {
    if (player && Claim(9)) {
      mRequest.mPhraseId = kPlayerLapRecord;
      mRequest.mKind = kKindUrgent;
    } else if (!player && Claim(8)) {
      mRequest.mPhraseId = kOtherLapRecord;
      mRequest.mKind = kKindOrdinary;
      d.NameCar(mRequest, x);
    }
    return;
  }
  const int32_t firstLap = raceLaps < kLongRaceLaps ? kEarlyFastestLaps : raceLaps / 4;
  if (lap < firstLap) return;
  if (player && Claim(7)) {
    mRequest.mPhraseId = kPlayerSessionFastest;
    mRequest.mKind = kKindUrgent;
  } else if (!player && Claim(5)) {
    mRequest.mPhraseId = kOtherFastestLap;
    mRequest.mKind = kKindOrdinary;
    d.NameCar(mRequest, x);
  }
}

}  // namespace GameUpdateCommentary
