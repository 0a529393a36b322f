/*
 * Chooses what the second commentator says in qualifying, with one small remark for free practice.
 * The handlers latch messages, and Update either works through them or clears them, depending on
 * session type and game mode. In qualifying, splits, fastest laps, pit-lane traffic and weather
 * are tried in that order. They share one pending request, mRequest, with its priority in
 * mPriority, and what is left there at the end of the update is sent. The finishing order is
 * remembered between updates, so that a new fastest lap can be judged by the places it changed.
 */
#include "commentary/qrn_qualifying.h"

#include "commentary/commentary_update.h"
#include "core/debug_output.h"

namespace GameUpdateCommentary {

namespace {

enum QualifyingPhrase : int32_t {
  kTeamLockOut = 206,
  kRivalPassesPlayer = 207,
  kOtherTakesTop = 208,
  kOtherFastSplit = 209,
  kCarLeavesPits = 210,
  kMateBeaten = 216,
  kPlayerKeepsTop = 217,
  kTrafficEasing = 218,
  kPlayerSlowSplit = 219,
  kPlayerBeatsRivalSplit = 220,
  kPlayerFastestSplit1 = 221,
  kTrafficSteady = 222,
  kTrafficBusy = 223,
  kPlayerFastSplit = 224,
  kPlayerImproves = 226,
  kPlayerPersonalBest = 227,
  kRivalBetterSplit = 228,
  kPlayerFastestSplit2 = 229,
  kRainStopsSoon = 238,
  kPlayerTakesPole = 247,
  kRivalTakesPole = 248,
  kDryForAWhile = 250,
  kDryForLonger = 251,
  kRainStopsLater = 252,
  kDryAllHour = 253,
  kCloseToPoleInPractice = 351,
  kRivalWellAhead = 352,
};

constexpr int32_t kPanelStateEnd = 8;
constexpr int32_t kPracticeWindowMs = 500;
constexpr int32_t kSplits = 3;
constexpr float kStillWet = 0.1f;
constexpr int32_t kQuietTraffic = 8, kBusyTraffic = 13;

bool QualifyingMode(int32_t g) { return g >= kModeSingleGp && g <= kModeTeamMateChallenge; }
bool PracticeMode(int32_t g) { return g >= kModeSingleGp && g <= kModeCustomGp; }

// Zero means no time has been set yet, so the first time is taken whatever it is. After 31450 and
// then 31200 the best is 31200.
void KeepBest(int32_t& best, int32_t time) {
  if (best == 0 || time < best) best = time;
}

}  // namespace

// Open and Close both use this table, so what is chained is also unchained. A handler added here
// needs the array size raised and a line in ClearHandlers.
HandlerSet<10> CQrnQualifying::Bindings() {
  return {{{LAP_COMPLETED, &mLapCompleted},
           {ANTICIPATED_QUALIFYING_POLE_TIME, &mPoleTime},
           {START_FLYING_LAP, &mFlyingLap},
           {PERSONAL_FASTEST_LAP, &mPersonalFastest},
           {PLAYER_CAR_LEFT_PITLANE, &mLeftPitLane},
           {LAP_RECORD, &mLapRecord},
           {SPLIT_DIFFERENCE_INFO, &mSplitDifference},
           {PERSONAL_FASTEST_SPLIT_SET, &mFastestSplit},
           {SPLIT_CROSSED, &mSplitCrossed},
           {PANEL_UPDATED, &mPanel}}};
}

void CQrnQualifying::Open(CCommentaryUpdate* director) {
  Bindings().Chain();
  mpDirector = director;
  Reset();
}

void CQrnQualifying::Close() { Bindings().Unchain(); }

void CQrnQualifying::ClearHandlers() {
  mPersonalFastest.mReceived = 0;
  mLeftPitLane.mReceived = 0;
  mFlyingLap.ClearAll();
  mLapRecord.mReceived = 0;
  mSplitDifference.mReceived = 0;
  mFastestSplit.mReceived = 0;
  mSplitCrossed.mReceived = 0;
  mPoleTime.mReceived = 0;
  mLapCompleted.mReceived = 0;
  mPanel.mReceived = 0;
}

void CQrnQualifying::Reset() {
  BuildOrder(order);
  ClearHandlers();
  // -1 marks that watching the pit lane has not begun. As it has all bits set, PitLaneWatch finds
  // no car newly out until it is replaced.
  outMask = -1;
  trafficSaid = mateMentioned = outLap = weatherDone = lapTwoOrLater = 0;
  playerIndex = mateIndex = kNone;
  weatherDelay = 1.0f;
  for (int i = 0; i < kSplits; ++i) playerSplits[i] = aheadSplits[i] = behindSplits[i] = 0;
}

// Turns the position of each car into a list of cars by place, so the car in position 1 lands in
// out[0]. Places nobody holds stay kNone, and without a classification the whole list does.
void CQrnQualifying::BuildOrder(int32_t* out) const {
  for (int i = 0; i < kCarCount; ++i) out[i] = kNone;
  if (!World::HasClassification()) return;
  for (int car = 0; car < kCarCount; ++car) {
    const int32_t position = World::ClassificationPosition(car);
    if (position >= 1 && position <= kCarCount) out[position - 1] = car;
  }
}

// Replaces the pending request without comparing priorities, so the caller must first make sure
// that it may.
void CQrnQualifying::Pend(const CommentaryRequest& r, int32_t priority) {
  mRequest = r;
  mPriority = priority;
}

void CQrnQualifying::Name(CommentaryRequest& r, int32_t car) const { mpDirector->NameCar(r, car); }

void CQrnQualifying::Update() {
  const CCommentaryUpdate& d = *mpDirector;
  if (d.mSessionType == kSessionQualifying && QualifyingMode(d.mGameplayMode))
    Qualifying();
  else if (d.mSessionType == kSessionFreePractice && PracticeMode(d.mGameplayMode))
    FreePractice();
  else
    ClearHandlers();
}

void CQrnQualifying::FreePractice() {
  CCommentaryUpdate& d = *mpDirector;
  if (mLapCompleted.mReceived) {
    const LapCompletedRecord& lap = mLapCompleted.mData;
    lapTwoOrLater = lap.mLapNumber >= 2 ? 1 : 0;
    const int32_t overPole = lap.mLapTime - mPoleTime.mData;
    // With an expected pole of 80000, a lap of 80350 is 350 over and gets the remark. A lap of
    // 80500 does not, nor does one faster than the expected pole.
    if (lap.mCar == d.mPlayerCar && overPole >= 0 && overPole < kPracticeWindowMs) {
      const CommentaryRequest r = MakeRequest(kCloseToPoleInPractice, kKindUrgent);
      d.RequestPhrase(&r, 0);
    }
  }
  // The pole time has to outlast the clearing, since laps completed in later updates are compared
  // with it.
  const int32_t pole = mPoleTime.mData;
  ClearHandlers();
  mPoleTime.mData = pole;
}

void CQrnQualifying::Qualifying() {
  CCommentaryUpdate& d = *mpDirector;
  const int32_t player = d.mPlayerCar;
  mPriority = 0;
  mRequest = MakeRequest(kNoPhrase);
  if (mSplitCrossed.mReceived) {
    // Until the player crosses a line of kind 0 he stays on his out-lap, and SplitRemark passes
    // over his splits.
    if (mSplitCrossed.mData.mCar == player && mSplitCrossed.mData.mKind == 0) outLap = 0;
    mSplitCrossed.mReceived = 0;
  }
  if (mLeftPitLane.mReceived) {
    mLeftPitLane.mReceived = 0;
    outLap = 0;
    bool flying = false;
    if (mFlyingLap.mAnyCar) {
      mFlyingLap.mAnyCar = 0;
      if (IsCar(player) && mFlyingLap.mCarFlags[player]) {
        mFlyingLap.mCarFlags[player] = 0;
        flying = true;
      }
    }
    if (!flying) {
      // Held back so that nothing smaller is said as the player leaves for his out-lap.
      mPriority = 8;
      DebugPrintf("*********** COMM: Qrn PIT CAR LEFT PIT LANE\n");
      outLap = 1;
    }
  }
  if (mSplitDifference.mReceived) {
    SplitRemark();
    mSplitDifference.mReceived = 0;
  }
  if (mPersonalFastest.mReceived) {
    FastestLapRemark();
    mPersonalFastest.mReceived = 0;
  }
  PitLaneWatch();
  // The delay runs down only in updates with nothing pending, so the outlook waits for one second
  // of such quiet in total. It is tried once per Reset, even if it finds nothing to say.
  if (mRequest.mPhraseId == kNoPhrase && !weatherDone) {
    weatherDelay -= World::TimeStep();
    if (weatherDelay < 0.0f) {
      WeatherOutlook();
      weatherDone = 1;
    }
  }
  if (mRequest.mPhraseId != kNoPhrase && !d.IsSessionWrappedUp()) d.RequestPhrase(&mRequest, 0);
  if (mLapCompleted.mReceived) {
    // Updated last, so FastestLapRemark above still sees the value from the lap completed before
    // this one.
    lapTwoOrLater = mLapCompleted.mData.mLapNumber >= 2 ? 1 : 0;
    mLapCompleted.mReceived = 0;
  }
}

// Judges a split by whose it is. The player's is compared with his own best lap, the session and
// the two rivals; a rival's is only stored for those comparisons; another car's is mentioned if it
// equals or beats the session best. Nothing is said or stored when the text language is Italian.
void CQrnQualifying::SplitRemark() {
  CCommentaryUpdate& d = *mpDirector;
  if (World::TextLanguage() == kLanguageItalian) return;
  const SplitDifferenceRecord& s = mSplitDifference.mData;
  const int32_t split = s.mSplitIndex;
  if (split < 0 || split >= kSplits) return;
  CommentaryRequest r = MakeRequest(kNoPhrase, kKindUrgent);
  r.mNumber = split + 1;
  const int32_t player = d.mPlayerCar;
  const int32_t rivalAhead = d.Rival(player, 0), rivalBehind = d.Rival(player, 1);
  if (s.mCar == player) {
    if (outLap) return;
    KeepBest(playerSplits[split], s.mSplitTime);
    // Seats of rivals are numbered from 1 here, while Rival counts from 0: 1 goes with aheadSplits
    // and 2 with behindSplits. The first name is used only for the player's team mate.
    auto nameRival = [&](int32_t n) {
      r.mDriver = d.RivalStartSeat(n);
      r.mDriverFirstName = r.mDriver >= 0 && r.mDriver == d.TeamMateSeat(d.PlayerStartSeat()) ? 1 : 0;
    };
    if (s.mBestLapDifference < 0) {
      if (s.mSessionDifference < 0) {
        if (Claim(14)) {
          r.mPhraseId = World::Random() % 2 == 1 ? kPlayerFastestSplit1 : kPlayerFastestSplit2;
          Pend(r, 14);
        }
      } else if (Claim(14) && aheadSplits[split] != 0 && s.mSplitTime < aheadSplits[split]) {
        r.mPhraseId = kPlayerBeatsRivalSplit;
        nameRival(1);
        Pend(r, 14);
      } else if (Claim(14) && behindSplits[split] != 0 && s.mSplitTime < behindSplits[split]) {
        r.mPhraseId = kPlayerBeatsRivalSplit;
        nameRival(2);
        Pend(r, 14);
      } else if (Claim(13)) {
        r.mPhraseId = kPlayerFastSplit;
        Pend(r, 13);
      }
    } else if (s.mBestLapDifference != s.mSplitTime && Claim(12)) {
      if (aheadSplits[split] != 0 && aheadSplits[split] < s.mSplitTime) {
        r.mPhraseId = kRivalBetterSplit;
        nameRival(1);
      } else if (behindSplits[split] != 0 && behindSplits[split] < s.mSplitTime) {
        r.mPhraseId = kRivalBetterSplit;
        nameRival(2);
      } else {
        r.mPhraseId = kPlayerSlowSplit;
      }
      Pend(r, 12);
    }
    return;
  }
  if (s.mCar >= 0 && s.mCar == rivalAhead) {
    KeepBest(aheadSplits[split], s.mSplitTime);
    return;
  }
  if (s.mCar >= 0 && s.mCar == rivalBehind) {
    KeepBest(behindSplits[split], s.mSplitTime);
    return;
  }
  if (s.mSessionDifference <= 0) {
    r.mPhraseId = kOtherFastSplit;
    Name(r, s.mCar);
    // No Claim is needed: SplitRemark is the first step to pend anything, and only one split is
    // handled per update.
    Pend(r, 15);
  }
}

// Compares the classification with the remembered order. An unchanged order can only mean a car
// improved without gaining a place; a changed one goes to PositionChange while order still holds
// the old places, and is copied over afterwards.
void CQrnQualifying::FastestLapRemark() {
  CCommentaryUpdate& d = *mpDirector;
  const int32_t x = mPersonalFastest.mData.mCar;
  const int32_t player = d.mPlayerCar;
  const bool panelEnd = mPanel.mData.mState == kPanelStateEnd;
  DebugPrintf("*********** COMM: FASTEST LAP...\n");
  if (order[0] == kNone) {
    if (Claim(4) && x != player) {
      // Raises the priority without a phrase. This keeps PitLaneWatch from naming a car leaving
      // the pits in the same update, as it requires priority 0.
      mPriority = 4;
    } else if (lapTwoOrLater && Claim(24) && x == player && !panelEnd) {
      Pend(MakeRequest(kPlayerTakesPole), 24);
    }
    BuildOrder(order);
    return;
  }
  int32_t next[kCarCount];
  BuildOrder(next);
  bool changed = false;
  for (int i = 0; i < kCarCount; ++i) changed = changed || next[i] != order[i];
  if (!changed) {
    if (order[0] == x) {
      if (Claim(22) && x == player) {
        if (!panelEnd) Pend(MakeRequest(kPlayerKeepsTop), 22);
      } else if (Claim(3)) {
        CommentaryRequest r = MakeRequest(kOtherTakesTop, kKindAside);
        Name(r, x);
        Pend(r, 3);
      }
    } else if (Claim(7) && x == player) {
      CommentaryRequest r = MakeRequest(kPlayerPersonalBest);
      r.mPosition = World::ClassificationPosition(x);
      Pend(r, 7);
    }
    return;
  }
  const int32_t pendingBefore = mRequest.mPhraseId;
  if (mLapRecord.mReceived) {
    // A lap record takes the place of the position remark. In qualifying the latch is cleared only
    // here, so it stays set until the order changes.
    mLapRecord.mReceived = 0;
  } else {
    int32_t position = kNone;
    for (int i = 0; i < kCarCount; ++i)
      if (next[i] == x) position = i + 1;
    PositionChange(x, position);
  }
  auto team = [&](int32_t car) { return car == kNone ? -1 : CCommentaryUpdate::SeatToTeam(d.StartSeat(car)); };
  auto teamMates = [&](const int32_t* o) { return team(o[0]) >= 0 && team(o[0]) == team(o[1]); };
  if (mRequest.mPhraseId != pendingBefore && teamMates(next) && !teamMates(order)) {
    // Sent at once, because the lock-out remark pended below would overwrite it. This happens only
    // if PositionChange chose a new phrase and the first two places have just become one team's.
    d.RequestPhrase(&mRequest, 0);
    CommentaryRequest r = MakeRequest(kTeamLockOut, kKindAside);
    r.mTeam = team(order[0]);
    Pend(r, 2);
  }
  const int32_t mateCar = d.CarOfStartSeat(d.TeamMateSeat(d.PlayerStartSeat()));
  playerIndex = mateIndex = kNone;
  for (int i = 0; i < kCarCount; ++i) {
    order[i] = next[i];
    if (order[i] == player) playerIndex = i;
    if (mateCar >= 0 && order[i] == mateCar) mateIndex = i;
  }
}

// Here p is the new place counted from 1, while order, playerIndex and oldIndex still describe the
// old places counted from 0. The cases run from the player's pole through a rival's pole to the
// player's other gains, and then to other cars.
void CQrnQualifying::PositionChange(int32_t x, int32_t p) {
  CCommentaryUpdate& d = *mpDirector;
  const int32_t player = d.mPlayerCar;
  const bool isPlayer = x == player;
  const bool panelEnd = mPanel.mData.mState == kPanelStateEnd;
  const bool rival = x >= 0 && (x == d.Rival(player, 0) || x == d.Rival(player, 1));
  const int32_t mateCar = d.CarOfStartSeat(d.TeamMateSeat(d.PlayerStartSeat()));
  CommentaryRequest r = MakeRequest(kNoPhrase, kKindUrgent);
  r.mPosition = p;
  if (p == 1 && isPlayer && Claim(24)) {
    if (!panelEnd) {
      r.mPhraseId = kPlayerTakesPole;
      Pend(r, 24);
    }
    return;
  }
  if (p == 1 && rival && Claim(23)) {
    r.mPhraseId = kRivalTakesPole;
    Name(r, x);
    Pend(r, 23);
    return;
  }
  if (isPlayer) {
    if (!Claim(21)) return;
    r.mPhraseId = kPlayerImproves;
    const int32_t matePosition = mateCar >= 0 ? World::ClassificationPosition(mateCar) : 0;
    // Beating the team mate is worth a remark only once he has been noted in mateMentioned, which
    // the cases for other cars below set.
    if (mateMentioned && mateCar >= 0 && matePosition > 0 && p < matePosition) {
      r.mPhraseId = kMateBeaten;
      r.mDriver = d.StartSeat(mateCar);
      r.mDriverFirstName = 1;
    }
    Pend(r, 21);
    return;
  }
  // The old order: was the car behind the player?
  int32_t oldIndex = kNone;
  for (int i = 0; i < kCarCount; ++i)
    if (order[i] == x) oldIndex = i;
  const int32_t playerPosition = World::ClassificationPosition(player);
  // The car must have been behind the player before and be ahead of him now. If the player was at
  // index 3 and the car at index 5, a new place of 3 against the player's 5 counts. A car that is
  // no rival ends here in silence.
  if (Claim(18) && playerPosition > 0 && p < playerPosition && playerIndex != kNone && oldIndex > playerIndex) {
    if (rival) {
      r.mPhraseId = kRivalPassesPlayer;
      Name(r, x);
      Pend(r, 18);
      if (x == mateCar) mateMentioned = 1;
    }
    return;
  }
  if (Claim(20)) {
    if (x == mateCar) mateMentioned = 1;
    // Mixing a place from 1 with an index from 0 asks for a gap of at least two places: with the
    // player fifth, at index 4, a rival in third qualifies and one in fourth does not.
    if (rival && p < playerIndex) {
      r.mPhraseId = kRivalWellAhead;
      r.mKind = kKindOrdinary;
      Pend(r, 20);
    }
  }
}

void CQrnQualifying::PitLaneWatch() {
  CCommentaryUpdate& d = *mpDirector;
  int32_t newMask = 0, out = 0, firstLeaving = -1;
  for (int car = 0; car < kCarCount; ++car) {
    if (World::CarInPitLane(car)) continue;
    ++out;
    newMask |= 1 << car;
    // Only the lowest-numbered car that has just left is kept. Others leaving in the same update
    // go into the mask unmentioned.
    if (firstLeaving < 0 && !(outMask & (1 << car))) firstLeaving = car;
  }
  if (firstLeaving >= 0 && mPriority == 0 && firstLeaving != d.mPlayerCar) {
    CommentaryRequest r = MakeRequest(kCarLeavesPits, kKindAside);
    Name(r, firstLeaving);
    Pend(r, 1);
  }
  if (outMask == -1) {
    // Watching starts once every car has been seen in the pit lane at the same time.
    if (out == 0) outMask = 0;
    return;
  }
  if (Claim(5) && World::CarInPitLane(d.mPlayerCar)) {
    int32_t phrase = kNoPhrase;
    // trafficSaid makes the remarks alternate. With 14 cars out the track is called busy; a later
    // count of 10 gives the steady remark, or 6 the easing one, and either must be followed by 13
    // or more before another is made.
    if (out < kQuietTraffic && trafficSaid) {
      phrase = kTrafficEasing;
      trafficSaid = 0;
    } else if (out < kBusyTraffic && trafficSaid) {
      phrase = kTrafficSteady;
      trafficSaid = 0;
    } else if (out >= kBusyTraffic && !trafficSaid) {
      phrase = kTrafficBusy;
      trafficSaid = 1;
    }
    if (phrase != kNoPhrase) Pend(MakeRequest(phrase), 5);
  }
  // Stored even when nothing was said, so a departure that was passed over is not reported late.
  outMask = newMask;
}

void CQrnQualifying::WeatherOutlook() {
  const WeatherRecord* f = World::Forecast(1.0f);
  if (!f) return;
  DebugPrintf("pWeather->fPrecipitationLevel %f\n", static_cast<double>(f->mRain));
  int32_t phrase = kNoPhrase;
  if (f->mRain > 0.0f) {
    int32_t t = 5;
    for (; t <= 60; t += 5) {
      const WeatherRecord* at = World::Forecast(static_cast<float>(t));
      if (!at) return;
      DebugPrintf("pWeather->fPrecipitationLevel %f\n", static_cast<double>(at->mRain));
      if (at->mRain < kStillWet) break;
    }
    // If the rain never falls below 0.1, the loop ends with t at 65 and nothing is said. A first
    // drop at 35 gives the later of the two remarks.
    if (t <= 30)
      phrase = kRainStopsSoon;
    else if (t <= 60)
      phrase = kRainStopsLater;
  } else {
    for (int32_t t = 5; t <= 60; t += 5) {
      const WeatherRecord* at = World::Forecast(static_cast<float>(t));
      if (!at) return;
      DebugPrintf("pWeather->fPrecipitationLevel %f\n", static_cast<double>(at->mRain));
      if (at->mRain > kStillWet) break;
      // The phrase follows the last dry step. Rain first seen at 45 leaves 40 as that step, giving
      // kDryForLonger, while rain already at 5 leaves no phrase.
      phrase = t <= 30 ? kDryForAWhile : t < 60 ? kDryForLonger : kDryAllHour;
    }
  }
  if (phrase != kNoPhrase) Pend(MakeRequest(phrase, kKindUrgent), 11);
}

}  // namespace GameUpdateCommentary
