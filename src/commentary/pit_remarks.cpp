/*
 * Comments on pit stops, stop plans and penalties. Handlers collect the messages, and Update works
 * through them in fixed steps: crew call, laps and schedule, other cars' pit visits, the player's
 * own visits, stop times, penalties. The steps share state: plannedStop and stopOverdue follow the
 * player's plan, playerOnLap tells whether he is out on a lap, and playerPenalty links a penalty
 * given in one tick to a reminder on a later lap. Reset has to run at the start of a session, as
 * it reads the settings and puts all of this back.
 */
#include "commentary/pit_remarks.h"

#include "commentary/commentary_update.h"
#include "core/debug_output.h"

namespace GameUpdateCommentary {

namespace {

enum PitPhrase : int32_t {
  kOtherPitsIn1 = 14,
  kOtherLongStop = 16,
  kStopNextLap = 45,
  kOtherNotOnDryTyres = 81,
  kOtherPitsIn2 = 82,
  kLeaderPitsIn = 83,
  kOtherStopCount = 84,
  kOtherStrategy = 85,
  kOtherPenaltyServed = 86,
  kOtherOnDryTyres = 88,
  kOtherStopGo1 = 99,
  kOtherStopGo2 = 100,
  kStopOverdueFuel = 129,
  kTimePenalty = 160,
  kPlayerStopGo = 164,
  kPitWindowOpen = 166,
  kStopNow = 170,
  kMissedStop1 = 172,
  kPlayerInPits = 174,
  kMissedStop2 = 175,
  kServePenalty = 178,
  kLapsToStop = 285,
  kPlayerStopGood = 289,
  kPlayerStopAverage = 290,
  kPlayerStopSlow = 291,
  kCrewCall = 296,
  kRivalStopGood = 297,
  kRivalStopAverage = 298,
  kRivalStopSlow = 299,
};

constexpr float kFuelToLaps = 0.4f;
constexpr int32_t kFastStopMs = 8000, kAverageStopMs = 10000, kSlowStopMs = 20000;
constexpr int32_t kShortRaceLaps = 16;
constexpr int32_t kCrewCallValue = 1;

// Tests ranges of mode numbers, so the order of the modes matters here.
bool QuietMode(int32_t g) {
  return g == kModeNone || (g >= kModeQuickRace && g <= kModeChallenge) || g == kModeTeamDual;
}

// mLaps of the laps-to-go remark, or 0 when there is none; `always` is cleared for the remarks
// made only one time in four.
int32_t LapsToGoValue(int32_t k, bool* always) {
  *always = true;
  // From 15 up the result is a code, not a lap count: 15 gives 13, 20 gives 14, and so on to 50,
  // which gives 19. Real counts of 13 and 14 give 0, so the codes cannot be mistaken for them.
  // Values not listed, such as 45, bring no remark.
  switch (k) {
    case 5:
    case 10:
      return k;
    case 15:
      return 13;
    case 20:
      return 14;
    case 25:
      return 15;
    case 30:
      return 16;
    case 35:
      return 17;
    case 40:
      return 18;
    case 50:
      return 19;
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
    case 8:
    case 9:
    case 11:
    case 12:
      *always = false;
      return k;
    default:
      return 0;
  }
}

}  // namespace

// Init chains and Clean unchains this same list. A new handler needs an entry here and a line in
// ClearHandlers, or its messages outlive a reset.
HandlerSet<18> CPits::Bindings() {
  return {{{CAR_STOPPED_IN_PIT, &mStoppedInPit},
           {CAR_UPDATED, &mCarUpdated},
           {PIT_CREW_PIT_REQUEST, &mCrewRequest},
           {CAR_TYPE_TRANSITION, &mTypeTransition},
           {CAR_IN_THE_PIT_LANE, &mCarInPitLane},
           {PIT_LANE_INTERACTION, &mPitLaneInteraction},
           {ADMINISTER_STOP_GO_PENALTY, &mStopGo},
           {ADMINISTERED_STOP_GO_PENALTY, &mStopGoServed},
           {CAR_ABOUT_TO_REACH_PIT, &mAboutToReachPit},
           {TELEPORT_TO_GARAGE, &mTeleport},
           {START_FLYING_LAP, &mFlyingLap},
           {PLAYER_CAR_ENTERED_PITLANE, &mEnteredPitLane},
           {PLAYER_CAR_LEFT_PITLANE, &mLeftPitLane},
           {PIT_SCHEDULE_UPDATE, &mSchedule},
           {LAP_COMPLETED, &mLapCompleted},
           {SPLIT_CROSSED, &mSplitCrossed},
           {PIT_STOP_TIME, &mStopTime},
           {ADMINISTER_25SEC_PENALTY, &mTimePenalty}}};
}

void CPits::Init(CCommentaryUpdate* director) {
  Bindings().Chain();
  mpDirector = director;
  Reset();
}

void CPits::Clean() { Bindings().Unchain(); }

// Handlers with flags per car are emptied with ClearAll; the others have a single received flag.
void CPits::ClearHandlers() {
  mPitLaneInteraction.mReceived = 0;
  mEnteredPitLane.mReceived = 0;
  mLeftPitLane.mReceived = 0;
  mSchedule.mReceived = 0;
  mLapCompleted.mReceived = 0;
  mSplitCrossed.mReceived = 0;
  mFlyingLap.ClearAll();
  mTeleport.ClearAll();
  mAboutToReachPit.mReceived = 0;
  mStopGo.mReceived = 0;
  mStopGoServed.mReceived = 0;
  mTimePenalty.mReceived = 0;
  mCarInPitLane.mReceived = 0;
  mTypeTransition.mReceived = 0;
  mStopTime.mReceived = 0;
  mCrewRequest.mReceived = 0;
  mCarUpdated.ClearAll();
  mStoppedInPit.mReceived = 0;
}

void CPits::Reset() {
  fuelRemarks = SettingU8("FuelDepletion", 0);
  raceLaps = SettingU8("RaceLength", kNoStop);
  playerLap = 1;
  for (int car = 0; car < kCarCount; ++car) {
    lapsDone[car] = 1;
    plannedStops[car] = kNoStop;
    // The tyres at reset are the starting point for the tyre-change remark in PitActivity.
    dryTyres[car] = World::CarOnDryTyres(car) ? 1 : 0;
    penaltyPending[car] = 0;
    carMoving[car] = 0;
  }
  plannedStop = kNoStop;
  // The director reads the session keys on its next tick; the new session's kind is needed now.
  const int32_t s = SettingS32("SessionType", kSessionDemoLoop);
  // In the sessions from free practice to warm-up the player starts off the track, so his first
  // exit from the pit lane can be remarked on. Elsewhere he counts as on a lap from the start.
  playerOnLap = s >= kSessionFreePractice && s <= kSessionWarmUp ? 0 : 1;
  stopOverdue = 0;
  playerPenalty = 0;
  lastPitCar = -1;
  // Messages left from before the reset would otherwise be judged against the new state.
  ClearHandlers();
}

// Scales the last reported fuel by 0.4 and cuts off the fraction: 12.0 gives 4.8 and so 4. Without
// a valid player car the answer is 0.
int32_t CPits::PlayerFuelNumber() const {
  const int32_t car = mpDirector->mPlayerCar;
  const float fuel = IsCar(car) ? mCarUpdated.mCars[car].mFuel : 0.0f;
  return static_cast<int32_t>(fuel * kFuelToLaps);
}

// The team is derived from mDriver, so NameCar has to come first.
CommentaryRequest CPits::Named(int32_t phrase, int32_t car) const {
  CommentaryRequest r = MakeRequest(phrase);
  mpDirector->NameCar(r, car);
  r.mTeam = CCommentaryUpdate::SeatToTeam(r.mDriver);
  return r;
}

void CPits::Update() {
  CCommentaryUpdate& d = *mpDirector;
  // A skipped tick leaves the received flags as they are; Reset is what empties them.
  if (QuietMode(d.mGameplayMode) || d.IsSessionWrappedUp() || !d.Running(d.mPlayerCar)) return;
  CrewCall();
  LapsAndSchedule();
  PitActivity();
  PlayerPitLane();
  StopTime();
  Penalties();
  // Cleared after the steps above, because CrewCall and LapsAndSchedule read the fuel from it.
  mCarUpdated.ClearAll();
  mStoppedInPit.mReceived = 0;
  mPitLaneInteraction.mReceived = 0;
  mAboutToReachPit.mReceived = 0;
}

void CPits::CrewCall() {
  if (!mCrewRequest.mReceived) return;
  mCrewRequest.mReceived = 0;
  if (mCrewRequest.mData.mCar != mpDirector->mPlayerCar || mCrewRequest.mData.mValue != kCrewCallValue) return;
  CommentaryRequest r = MakeRequest(kCrewCall);
  r.mNumber = PlayerFuelNumber();
  mpDirector->RequestPhrase(&r, 1);
}

// k is the number of laps until the planned stop. One lap has its own phrase. The others go
// through LapsToGoValue, and the small counts it marks as not certain are spoken about one time in
// four, so the countdown does not sound on each lap.
void CPits::LapsToGo(int32_t k) {
  CommentaryRequest r = MakeRequest(kNoPhrase);
  if (k == 1) {
    r.mPhraseId = kStopNextLap;
  } else {
    bool always = true;
    const int32_t laps = LapsToGoValue(k, &always);
    if (laps == 0 || (!always && World::Random() % 4 != 0)) return;
    r.mPhraseId = kLapsToStop;
    r.mLaps = laps;
  }
  mpDirector->RequestPhrase(&r, 1);
}

// Handles the lap before the schedule, so a plan arriving in the same tick first counts at the
// next completed lap.
void CPits::LapsAndSchedule() {
  CCommentaryUpdate& d = *mpDirector;
  if (mLapCompleted.mReceived) {
    mLapCompleted.mReceived = 0;
    const int32_t car = mLapCompleted.mData.mCar;
    // The lap now starting. With a stop planned for lap 12, completing lap 10 gives 11 and the
    // next-lap call, completing lap 11 gives 12 and the call to stop now, and completing lap 12
    // gives 13, which is overdue.
    const int32_t lap = mLapCompleted.mData.mLapNumber + 1;
    if (IsCar(car)) lapsDone[car] = lap;
    if (car == d.mPlayerCar) {
      playerLap = lap;
      if (lap > plannedStop) {
        // No call is made once the final lap has begun, or when the planned stop equals the race
        // length, which here means there is none to make.
        if (lap < raceLaps && plannedStop != raceLaps) {
          CommentaryRequest r = MakeRequest(fuelRemarks ? kStopOverdueFuel : kStopNow);
          if (fuelRemarks) r.mNumber = PlayerFuelNumber();
          d.RequestPhrase(&r, 1);
          // Arms the missed-stop remark, which is made at the split crossing below.
          stopOverdue = 1;
        }
      } else if (lap == plannedStop && plannedStop != raceLaps) {
        const CommentaryRequest r = MakeRequest(kStopNow);
        d.RequestPhrase(&r, 1);
        stopOverdue = 1;
      } else {
        stopOverdue = 0;
        // The reminder waits for a lap on which no stop is due. It clears playerPenalty, so it is
        // given once per penalty, and it takes the place of the laps-to-go remark.
        if (playerPenalty && !World::CarInPitLane(d.mPlayerCar)) {
          if (lap <= raceLaps) {
            playerPenalty = 0;
            const CommentaryRequest r = MakeRequest(kServePenalty);
            d.RequestPhrase(&r, 1);
          }
        } else if (plannedStop != raceLaps && plannedStop != kNoStop) {
          LapsToGo(plannedStop - lap);
        }
      }
    }
  }
  if (mSchedule.mReceived) {
    mSchedule.mReceived = 0;
    const PitScheduleRecord& s = mSchedule.mData;
    // The next planned stop is the first stint's; a plan without stints plans none.
    const int32_t stop = s.mStintCount > 0 ? s.mStopLaps[0] : kNoStop;
    if (IsCar(s.mCar)) plannedStops[s.mCar] = stop;
    if (s.mCar == d.mPlayerCar) plannedStop = stop;
  }
  if (mSplitCrossed.mReceived) {
    mSplitCrossed.mReceived = 0;
    const SplitCrossedRecord& c = mSplitCrossed.mData;
    // Mentions a missed stop when the player crosses a split of kind 2, in a direction other than
    // 1, while a stop is due. Both phrases are requested in this order, and clearing stopOverdue
    // keeps the next crossing quiet until a lap arms it again.
    if (c.mCar == d.mPlayerCar && c.mKind == 2 && c.mDirection != 1 && stopOverdue) {
      CommentaryRequest r = MakeRequest(kMissedStop2);
      d.RequestPhrase(&r, 1);
      r = MakeRequest(kMissedStop1);
      d.RequestPhrase(&r, 1);
      stopOverdue = 0;
    }
  }
}

void CPits::PitActivity() {
  CCommentaryUpdate& d = *mpDirector;
  const int32_t player = d.mPlayerCar;
  // These two run in all session types, since PlayerPitLane needs playerOnLap outside races too.
  // The teleport comes second, so if both arrive in one tick the player counts as off his lap.
  if (mFlyingLap.mAnyCar) {
    if (IsCar(player) && mFlyingLap.mCarFlags[player]) playerOnLap = 1;
    mFlyingLap.ClearAll();
  }
  if (mTeleport.mAnyCar) {
    if (IsCar(player) && mTeleport.mCarFlags[player]) playerOnLap = 0;
    mTeleport.ClearAll();
  }
  if (d.mSessionType != kSessionRace) {
    // Drops pit messages from other sessions, so they are not remarked on in a race.
    mCarInPitLane.mReceived = 0;
    mTypeTransition.mReceived = 0;
    return;
  }
  if (mCarInPitLane.mReceived) {
    mCarInPitLane.mReceived = 0;
    const int32_t x = mCarInPitLane.mData.mCar;
    // lastPitCar keeps repeated messages for one car from bringing repeated remarks; it changes
    // when a different car other than the player comes in.
    if (IsCar(x) && x != lastPitCar && x != player) {
      lastPitCar = x;
      carMoving[x] = World::CarMoving(x) ? 1 : 0;
      // The leader's visit is always requested. For other cars two draws in five give a phrase,
      // one for each wording.
      if (World::CarRacePosition(x) == 1) {
        const CommentaryRequest r = Named(kLeaderPitsIn, x);
        d.RequestPhrase(&r, 1);
      } else {
        const int32_t pick = World::Random() % 5;
        if (pick < 2) {
          const CommentaryRequest r = Named(pick == 0 ? kOtherPitsIn1 : kOtherPitsIn2, x);
          d.RequestPhraseIfReady(&r, 1);
        }
      }
    }
  }
  if (mTypeTransition.mReceived) {
    mTypeTransition.mReceived = 0;
    const int32_t x = mTypeTransition.mData.mCar;
    // The remarks follow a stop: the car has just left the pit lane (the type after is never 0).
    const bool leftPits = mTypeTransition.mData.mTransition == kTransitionLeftPitLane;
    // About one exit in three goes on to the draw below, which picks the subject of the remark.
    if (IsCar(x) && x != player && leftPits && World::Random() % 3 == 0) {
      int32_t phrase = kNoPhrase;
      int32_t number = 0;
      switch (World::Random() % 4) {
        case 0: {
          const int32_t dry = World::CarOnDryTyres(x) ? 1 : 0;
          // After Reset dryTyres is updated only on this draw, so the comparison is with the tyres
          // last noted here, not with those of the previous stop.
          if (dry != dryTyres[x]) {
            dryTyres[x] = dry;
            phrase = dry ? kOtherOnDryTyres : kOtherNotOnDryTyres;
          }
          break;
        }
        case 1: {
          const int32_t stops = World::PlannedPitStops(x);
          // The stop count is named for 1 to 3 stops in races of at least 16 laps; otherwise this
          // draw falls back to the strategy phrase.
          if (raceLaps >= kShortRaceLaps && stops >= 1 && stops <= 3) {
            phrase = kOtherStopCount;
            number = stops;
          } else {
            phrase = kOtherStrategy;
          }
          break;
        }
        case 2:
          carMoving[x] = World::CarMoving(x) ? 1 : 0;
          break;
        default:
          phrase = kOtherStrategy;
          break;
      }
      CommentaryRequest r = Named(phrase, x);
      r.mNumber = number;
      d.RequestPhraseIfReady(&r, 1);
    }
  }
}

void CPits::PlayerPitLane() {
  CCommentaryUpdate& d = *mpDirector;
  if (mEnteredPitLane.mReceived) {
    mEnteredPitLane.mReceived = 0;
    // An exit that arrives together with an entry is dropped, so the player ends the tick in the
    // pits.
    mLeftPitLane.mReceived = 0;
    // Speaks only if the player was out on a lap, so a second entry message before he leaves again
    // stays quiet.
    if (playerOnLap) {
      playerOnLap = 0;
      const CommentaryRequest r = MakeRequest(kPlayerInPits);
      d.RequestPhraseIfReady(&r, 1);
    }
  } else if (mLeftPitLane.mReceived) {
    mLeftPitLane.mReceived = 0;
    const bool quietQualifying =
        d.mSessionType == kSessionQualifying && d.mGameplayMode >= kModeSingleGp && d.mGameplayMode <= kModeCustomGp;
    if (!playerOnLap && !quietQualifying) {
      const CommentaryRequest r = MakeRequest(kPitWindowOpen);
      d.RequestPhraseIfReady(&r, 1);
    }
    // Set even when no remark was made, so the next entry is announced.
    playerOnLap = 1;
  }
}

void CPits::StopTime() {
  CCommentaryUpdate& d = *mpDirector;
  if (!mStopTime.mReceived) return;
  mStopTime.mReceived = 0;
  const int32_t car = mStopTime.mData.mCar, t = mStopTime.mData.mValue;
  if (!IsCar(car)) return;
  if (car == d.mPlayerCar) {
    DebugPrintf("pit stop time %d\n", t);
    CommentaryRequest r = MakeRequest(kPlayerStopGood);
    if (World::Random() % 3 == 0) d.RequestPhraseIfReady(&r, 1);
    // A time of 7500 counts as good, 9500 as average, and 10000 or more as slow.
    r.mPhraseId = t < kFastStopMs ? kPlayerStopGood : t < kAverageStopMs ? kPlayerStopAverage : kPlayerStopSlow;
    d.RequestPhraseIfReady(&r, 1);
  } else if (d.IsRivalCar(car)) {
    const int32_t phrase = t < kFastStopMs      ? kRivalStopGood
                           : t < kAverageStopMs ? kRivalStopAverage
                           : t < kSlowStopMs    ? kRivalStopSlow
                                                : kNoPhrase;
    const CommentaryRequest r = Named(phrase, car);
    d.RequestPhraseIfReady(&r, 1);
  } else if (t > kSlowStopMs) {
    const CommentaryRequest r = Named(kOtherLongStop, car);
    d.RequestPhraseIfReady(&r, 1);
  }
}

// Penalties given come before penalties served, so if both messages for one car arrive in the same
// tick, the serving still finds the penalty pending.
void CPits::Penalties() {
  CCommentaryUpdate& d = *mpDirector;
  if (mTimePenalty.mReceived) {
    mTimePenalty.mReceived = 0;
    // Reasons 0, 2, 3 and 4 carry the variants 5, 6, 3 and 1.
    constexpr int32_t kVariants[5] = {5, 0, 6, 3, 1};
    const int32_t reason = mTimePenalty.mData.mReason;
    // The range test guards the table, and the entry 0 for reason 1 means no remark.
    if (reason >= 0 && reason <= 4 && kVariants[reason] != 0) {
      CommentaryRequest r = MakeRequest(kTimePenalty, kKindUrgent);
      r.mVariant = kVariants[reason];
      d.RequestPhrase(&r, 1);
    }
  }
  if (mStopGo.mReceived) {
    mStopGo.mReceived = 0;
    // Not the same table as for the time penalty: reason 2 is variant 4 here but 6 there. All five
    // reasons have a variant.
    constexpr int32_t kVariants[5] = {5, 1, 4, 3, 1};
    const int32_t car = mStopGo.mData.mCar, reason = mStopGo.mData.mReason;
    if (IsCar(car) && reason >= 0 && reason <= 4) {
      penaltyPending[car] = 1;
      if (car == d.mPlayerCar) {
        CommentaryRequest r = MakeRequest(kPlayerStopGo, kKindUrgent);
        r.mVariant = kVariants[reason];
        d.RequestPhrase(&r, 0);
        // Picked up by LapsAndSchedule, which reminds the player on a later lap unless he serves
        // the penalty first.
        playerPenalty = 1;
      } else {
        CommentaryRequest r = MakeRequest(World::Random() % 2 == 0 ? kOtherStopGo2 : kOtherStopGo1);
        r.mVariant = kVariants[reason];
        d.RequestPhraseIfReady(&r, 1);
      }
    }
  }
  if (mStopGoServed.mReceived) {
    mStopGoServed.mReceived = 0;
    const int32_t car = mStopGoServed.mData.mCar;
    if (!IsCar(car)) return;
    // Another car's serving is mentioned only if its penalty was noted since the last reset.
    if (penaltyPending[car]) {
      if (car == d.mPlayerCar) {
        playerPenalty = 0;
      } else {
        const CommentaryRequest r = Named(kOtherPenaltyServed, car);
        d.RequestPhraseIfReady(&r, 1);
      }
    } else {
      playerPenalty = 0;
    }
    penaltyPending[car] = 0;
  }
}

}  // namespace GameUpdateCommentary
