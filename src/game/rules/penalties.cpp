/*
 * Judges cars for pit, yellow-flag and split-line offences and follows each stop-go until it is
 * served, ignored or carried to the finish. The handlers only store what arrives in the manager's
 * arrays; the rules run later, in Update. A stored split kind is an event, and a rule that uses
 * one up sets it back to -1, so the order of the rules decides which of them sees it. A stop-go
 * given by Administer goes out as a message and comes back through the manager's own subscription,
 * which records its lap.
 */
#include "game/rules/penalties.h"

#include <algorithm>
#include <cmath>

#include "ai/ai_queries.h"
#include "bridge/car_update_data.h"
#include "core/car_messages.h"
#include "core/debug_output.h"
#include "core/game_states.h"
#include "core/kernel.h"
#include "core/messages.h"
#include "core/session_messages.h"
#include "game/game_clock.h"
#include "game/gameplay_modes.h"
#include "game/rules/interactive_pits.h"
#include "game/rules/split_records.h"
#include "game/sessions/qualify.h"
#include "game/settings_access.h"

// Reset puts it at 0 and the finish rule in Update assigns 1; nothing here adds to it.
int32_t TimePenaltyCount = 0;
PenaltyPlayerTrack gPenaltyPlayers[kPlayerCount] = {};
PenaltyQueries gPenaltyQueries;

namespace {
constexpr int32_t kSplitKindStartFinish = 0;
constexpr int32_t kSplitKindFirstSplit = 1;
constexpr int32_t kSplitKindShortCut = 6;
constexpr int32_t kDirectionBackwards = 1;
constexpr float kKmhPerMetrePerSecond = 3.6f;
}  // namespace

// A later crossing overwrites one that Update has not read yet. The pit exit also sets its own
// flag, so the speed check in Update still sees it after such an overwrite.
void PenaltySplitHandler::Handle(void* record) {
  if (!record) return;
  const SplitCrossedRecord s = ReadRecord<SplitCrossedRecord>(record);
  if (!IsCarIndex(s.mCar)) return;
  CPENALTY_MANAGER::CarSplit& c = mOwner.mCars[s.mCar];
  c.mLastKind = s.mKind;
  c.mDirection = s.mDirection;
  if (c.mLastKind == kSplitKindPitExit) c.mPitExitCrossed = 1;
}
// Only the first stop-go counts while one is outstanding, so a further one does not push back the
// lap from which the serving limit runs.
void PenaltyStopGoHandler::Handle(void* record) {
  if (!record) return;
  const PenaltyRecord p = ReadRecord<PenaltyRecord>(record);
  if (IsCarIndex(p.mCar) && mOwner.mStopGoLap[p.mCar] == -1) mOwner.mStopGoLap[p.mCar] = p.mLap;
}
void PenaltyStopGoHandled::Handle(void* record) {
  if (!record) return;
  const CarValueRecord r = ReadRecord<CarValueRecord>(record);
  if (IsCarIndex(r.mCar)) mOwner.mServed[r.mCar] = r.mValue;
}
void PenaltyTypeHandler::Handle(void* record) {
  if (!record) return;
  const CarValueRecord r = ReadRecord<CarValueRecord>(record);
  if (IsCarIndex(r.mCar)) mOwner.mCarType[r.mCar] = r.mValue;
}
// The count is held to 0..kFlagCoverageSlots before it sizes the copy, which keeps the copy inside
// the arrays.
void CPENALTY_FLAGHANDLER::Handle(void* record) {
  if (!record) return;
  const FlagCoverage f = ReadRecord<FlagCoverage>(record);
  const int32_t count = f.mCount < 0 ? 0 : f.mCount > kFlagCoverageSlots ? kFlagCoverageSlots : f.mCount;
  mOwner.mCoverage.mCount = count;
  std::copy_n(f.mEntries, count, mOwner.mCoverage.mEntries);
}
// The speed is cut to whole km/h, so a limit of 208 is passed only from 209 on: 58 m/s gives
// 208.8, stored as 208, and is not speeding.
void CPENALTY_CARUPDATEHANDLER::Handle(void* record) {
  if (!record) return;
  const auto* c = static_cast<const CarUpdateData*>(record);
  if (!IsCarIndex(c->mCarIndex)) return;
  const float* v = c->mVelocity;
  mOwner.mSpeed[c->mCarIndex] =
      static_cast<int32_t>(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) * kKmhPerMetrePerSecond);
}
void CPENALTY_TRACKDISTHANDLER::Handle(void* record) {
  if (record) CopyTrackDistances(record, mOwner.mDistance, mOwner.mLap, &mOwner.mLapLength, mOwner.mActive);
}
void CPENALTY_TIMEHANDLER::Handle(void* record) {
  if (record) mOwner.mClock = ReadRecord<ClockSinceResetRecord>(record).mClock;
}

void CPENALTY_MANAGER::Chains(bool chain) {
  const RuleChain rows[] = {{SPLIT_CROSSED, &mSplitHandler},
                            {ADMINISTER_STOP_GO_PENALTY, &mStopGoHandler},
                            {ADMINISTERED_STOP_GO_PENALTY, &mStopGoHandled},
                            {GAME_STATE_CAR_TYPE, &mTypeHandler},
                            {FLAG_COVERAGE_UPDATED, &mFlagHandler},
                            {CAR_UPDATED, &mCarUpdateHandler},
                            {CAR_TRACK_DISTANCES, &mTrackDistHandler},
                            {CLOCK_SINCE_REINIT, &mTimeHandler}};
  SetRuleChains(rows, &mChained, chain);
}

// The fields start as 0, which would read as a stop-go given on lap 0; -1 is the value for none.
CPENALTY_MANAGER::CPENALTY_MANAGER() {
  for (int car = 0; car < kCarCount; ++car) mStopGoLap[car] = mServed[car] = -1;
}

void CPENALTY_MANAGER::Init() {
  for (PenaltyPlayerTrack& p : gPenaltyPlayers) p.mAhead = p.mAheadBefore = 0;
  Chains(true);
  Reset();
}

void CPENALTY_MANAGER::Clean() { Chains(false); }

void CPENALTY_MANAGER::Reset() {
  mNoticeDeadline = -1.0f;
  mTimePenalty = 0;
  TimePenaltyCount = 0;
  for (int car = 0; car < kCarCount; ++car) {
    mCars[car] = CarSplit{};
    mStopGoLap[car] = -1;
    mServed[car] = -1;
    mCarType[car] = 0;
    mActive[car] = 1;
  }
  const int32_t mode = GetGameplayMode();
  // With no tracked player YellowFlagWatch does nothing, which also leaves out the penalty for
  // split kind 6.
  mTrackedPlayers = mode >= GAMEPLAYMODE_SINGLEGP ? GetPlayerCount() : mode == GAMEPLAYMODE_CHALLENGE ? 1 : 0;
  if (mTrackedPlayers > kPlayerCount) mTrackedPlayers = kPlayerCount;
  if (mTrackedPlayers < 0) mTrackedPlayers = 0;
  for (int i = 0; i < kPlayerCount; ++i) {
    mPlayers[i] = Player{};
    if (i < mTrackedPlayers) mPlayers[i].mCar = gGameplayModeState.mHumanCars[i];
  }
  mClock = 0;
  mInteractiveSwitch = SettingS32("IPS", 0) != 0 ? 1 : 0;
  mReplayMissingSaid = 0;
}

int32_t CPENALTY_MANAGER::LapCount(int32_t car) const {
  const CarTimingRecord* r = IsCarIndex(car) ? gpCarTimingRecords[car] : nullptr;
  return r ? r->mLineCrossings : 0;
}

// The lap is recorded by PenaltyStopGoHandler when the message comes back, not here. The reason is
// kept for the first human car alone, because the 25-second record repeats it.
void CPENALTY_MANAGER::Administer(int32_t car, int32_t reason) {
  PenaltyRecord p{car, static_cast<uint16_t>(reason), 0, LapCount(car)};
  SendRule(ADMINISTER_STOP_GO_PENALTY, p);
  if (car == PlayerDriverNum(0, -1)) mLastReason = static_cast<uint16_t>(reason);
}

// A stop-go of lap 5 may stay open up to lap 8 (5 + 3 >= 8); at lap 9 the black flag goes out.
// Once the race length is reached the rule stands back and leaves the stop-go for the 25-second
// penalty. Clearing the lap afterwards keeps the event from being sent again on the next tick.
void CPENALTY_MANAGER::IgnoredPenaltyCheck(int32_t car) {
  const int32_t laps = LapCount(car);
  if (mStopGoLap[car] == -1 || mStopGoLap[car] + kStopGoServeLaps >= laps) return;
  if (laps >= SettingU8("RaceLength", 0)) return;
  EventOccuredRecord e{EVENT_STOP_GO_IGNORED, car};
  SendRule(EVENT_OCCURED, e);
  DebugPrintf("YOU BAD BAD BOY, YOU DIDN'T TAKE YOUR MEDICINE\n");
  mStopGoLap[car] = -1;
}

// Only a human car is judged: a computer car crossing the pit-exit line backwards (a spin near
// the exit) would otherwise disqualify the player.
void CPENALTY_MANAGER::WrongWayRule() {
  if (!SettingExists("PlayerCount") || SettingU8("PlayerCount", 0) != 1) return;
  for (int car = 0; car < kCarCount; ++car) {
    CarSplit& c = mCars[car];
    if (c.mLastKind != kSplitKindPitExit || c.mDirection != kDirectionBackwards || mCarType[car] <= 0) continue;
    EventOccuredRecord e{EVENT_BLACK_FLAG, car};
    SendRule(EVENT_OCCURED, e);
    DebugPrintf("Naughty widdle boy (car %d), going into the pits the wrong way...\n", car);
    if (!(gPenaltyQueries.mWrongWayReplay && gPenaltyQueries.mWrongWayReplay()) && !mReplayMissingSaid) {
      DebugPrintf("No replay to show the wrong-way pit entry\n");
      mReplayMissingSaid = 1;
    }
    DisqualifiedCars[car] = 1;
    // Using up the crossing lets one wrong-way entry give one black flag, and keeps the pit-exit
    // branch of Update from seeing it.
    c.mLastKind = -1;
  }
}

void CPENALTY_MANAGER::YellowFlagWatch() {
  const int32_t L = mLapLength;
  for (int i = 0; i < mTrackedPlayers; ++i) {
    const int32_t P = mPlayers[i].mCar;
    if (!IsCarIndex(P)) continue;
    int32_t ahead = -1, gap = 0;
    for (int car = 0; car < kCarCount; ++car) {
      const int32_t g = mDistance[car] - mDistance[P];
      if (g > 0 && g < L && (ahead < 0 || g < gap)) ahead = car, gap = g;
    }
    // Nobody is further round the lap, so the car ahead is past the start line. With a lap length
    // of 5000, a player at 4900 and others at 100 and 2000, the car at 100 is chosen.
    if (ahead < 0) {
      for (int car = 0; car < kCarCount; ++car)
        if (mDistance[car] < L && (ahead < 0 || mDistance[car] < mDistance[ahead])) ahead = car;
    }
    gPenaltyPlayers[i].mAhead = ahead < 0 ? 0 : ahead;
  }
  for (int i = 0; i < mTrackedPlayers; ++i) {
    Player& pl = mPlayers[i];
    PenaltyPlayerTrack& t = gPenaltyPlayers[i];
    const int32_t P = pl.mCar;
    if (!IsCarIndex(P)) continue;
    // One penalty at a time: a player with a stop-go outstanding or a reason waiting is not
    // judged.
    if (mStopGoLap[P] == -1 && pl.mPendingReason == -1) {
      int32_t zone = FLAG_NONE;
      if (mCars[P].mLastKind == kSplitKindShortCut) {
        pl.mPendingReason = kStopGoShortCut;
        mCars[P].mLastKind = -1;
      } else {
        pl.mSpeed = mSpeed[P];
        for (int k = 0; k < mCoverage.mCount; ++k) {
          const FlagEntry& e = mCoverage.mEntries[k];
          // Both ends lie outside the zone: for 1000 to 1500, distances 1001 to 1499 are in it.
          // The first matching entry wins.
          if ((e.mType != FLAG_YELLOW && e.mType != FLAG_DOUBLE_YELLOW) || e.mStart >= mDistance[P] ||
              mDistance[P] >= e.mEnd)
            continue;
          zone = e.mType;
          // -1 means the player has just come in, so position and time are taken once per stay and
          // not renewed by later coverage.
          if (pl.mZonePosition == -1) {
            pl.mZonePosition = AIGetCarRacePosition(P) - 1;
            pl.mZoneTime = e.mRaisedUntil;
          }
          break;
        }
      }
      if (!AIIsCarInPitLane(P) && mInteractiveSwitch) SetInteractivePitStop(1);
      if (zone == FLAG_NONE) {
        pl.mZonePosition = -1;
        pl.mZoneTime = 0;
      } else if (pl.mZoneTime < mClock) {
        // Judging starts only once the clock has passed the time taken on entry. At 140 km/h a
        // double yellow (129) gives a penalty and a single one (208) does not.
        if (pl.mSpeed > kYellowSpeedLimits[zone - 1]) pl.mPendingReason = kStopGoYellowSpeeding;
        // A player rolling backwards can change the car ahead without passing anyone. Otherwise
        // the car that was ahead must now be behind: if it is at 1205 and the player at 1207, he
        // has passed it. An overtaking reason replaces a speeding one set just above.
        const bool backwards = mLap[P] == t.mLapBefore && mDistance[P] < t.mDistanceBefore;
        const int32_t before = t.mAheadBefore;
        if (!backwards && t.mAhead != before && IsCarIndex(before) && mActive[P] != 0 && mActive[before] != 0 &&
            (mDistance[before] < mDistance[P] || (mDistance[before] == mDistance[P] && mSpeed[before] < mSpeed[P])))
          pl.mPendingReason = kStopGoYellowOvertaking;
      }
    }
    // Stored even when the judging is skipped, so that it compares with the last tick when it
    // resumes.
    t.mAheadBefore = t.mAhead;
    t.mLapBefore = mLap[P];
    t.mDistanceBefore = mDistance[P];
  }
}

void CPENALTY_MANAGER::Update() {
  // Runs ahead of the Penalties test, so the wrong-way black flag applies with penalties switched
  // off.
  WrongWayRule();
  if (SettingU8("Penalties", 0) == 0) return;
  for (int car = 0; car < kCarCount; ++car) {
    CarSplit& c = mCars[car];
    if (mCarType[car] <= 0 || c.mSpeeding || !c.mPitExitCrossed) continue;
    // Speeding means faster than the limit plus the tolerance the pit stop allows: a car within
    // it counts as within at the line and is not penalised.
    if (InteractivePitState.mSpeedLimitExcess > kPitZoneTolerance) c.mSpeeding = 1;
    c.mPitExitCrossed = 0;
  }
  const SessionType session = CurrentSessionType();
  if (session != SessionType::RACE && session != SessionType::CHALLENGE) return;
  YellowFlagWatch();
  const int32_t firstHuman = PlayerDriverNum(0, -1);
  const int32_t raceLength = SettingU8("RaceLength", 0);
  for (int car = 0; car < kCarCount; ++car) {
    CarSplit& c = mCars[car];
    if (c.mLastKind == kSplitKindPitExit) {
      if (mStopGoLap[car] == -1 && c.mSpeeding) {
        Administer(car, kStopGoPitSpeeding);
        DebugPrintf("Speeding in pits\n");
      }
      // The pit-exit kind stays stored until the next crossing; clearing this flag is what stops a
      // second penalty for the same exit.
      c.mSpeeding = 0;
    } else if (c.mLastKind == kSplitKindFirstSplit) {
      IgnoredPenaltyCheck(car);
    } else if (c.mLastKind == kSplitKindStartFinish) {
      if (car == firstHuman && mStopGoLap[car] != -1 && LapCount(car) == raceLength) {
        mTimePenalty = 1;
        TimePenaltyCount = mTimePenalty;
        PenaltyRecord p{car, mLastReason, 0, LapCount(car)};
        SendRule(ADMINISTER_25SEC_PENALTY, p);
        DebugPrintf("\n25second penalty : %d \n", mTimePenalty);
        mNoticeDeadline = Kernel::GetTime(kKernelTaskNone) + kTimePenaltyNoticeTime;
      }
      c.mLastKind = -1;
    }
    for (int i = 0; i < mTrackedPlayers; ++i) {
      Player& pl = mPlayers[i];
      if (pl.mCar != car || pl.mPendingReason == -1) continue;
      Administer(car, pl.mPendingReason);
      pl.mPendingReason = -1;
    }
    if (mStopGoLap[car] != -1) {
      // A served report closes the stop-go and skips the lap check below.
      if (mServed[car] != -1) {
        mStopGoLap[car] = -1;
        mServed[car] = -1;
        DebugPrintf("GOOD BOY HAVE A BISCUIT\n");
      } else {
        IgnoredPenaltyCheck(car);
      }
    }
  }
}
