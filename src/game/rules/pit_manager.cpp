/*
 * Follows each car through the pit lane and settles, at entry, how its visit is handled. The
 * message handlers only latch what they receive into per-car fields; Update acts on them once per
 * tick: flying laps and garage returns first, then split crossings through PitEntry and PitExit,
 * then leave requests. For a human car, PitEntry can end in DecideInteractiveStop, which weighs an
 * outstanding stop-go against repairs and the planned stop. Cars still in the lane are announced
 * last.
 */
#include "game/rules/pit_manager.h"

#include "bridge/bridge_main.h"
#include "core/car_failure.h"
#include "core/car_messages.h"
#include "core/debug_output.h"
#include "core/display_messages.h"
#include "core/game_states.h"
#include "core/messages.h"
#include "game/game.h"
#include "game/game_clock.h"
#include "game/gameplay_modes.h"
#include "game/rules/failures.h"
#include "game/rules/flags.h"
#include "game/rules/interactive_pits.h"
#include "game/rules/penalties.h"
#include "game/rules/pit_interaction.h"
#include "game/rules/split_records.h"
#include "game/settings_access.h"

int32_t StopGoVisit[kCarCount] = {};
int32_t PitIPSCopy = 0;
uint8_t PitBackfireToggle[kCarCount] = {};
PitManagerQueries gPitManagerQueries;

namespace {

constexpr int32_t kDirectionBackwards = 1;
constexpr float kRepairDamage = 0.5f;

int32_t LapCount(int32_t car) {
  const CarTimingRecord* r = gpCarTimingRecords[car];
  return r ? r->mLineCrossings : 0;
}

int32_t OutstandingStopGoLap(int32_t car) {
  const Game* g = PeekGame();
  return g ? g->mpPenaltyManager->StopGoLap(car) : -1;
}

void SendStopGoServed(int32_t car) {
  CarValueRecord served{car, LapCount(car)};
  SendRecord(ADMINISTERED_STOP_GO_PENALTY, served);
}

// A failure that a pit visit can live with: none (an engine failure is kind 0 too), a brake disc,
// a puncture or a blowout.
bool EntersWithFailure(int32_t kind) {
  // True makes PitEntry retire the car; the four kinds listed here return false and the visit goes
  // on.
  return kind != ENGINE_FAILURE && kind != BRAKEDISC_FAILURE && kind != PUNCTURE_FAILURE && kind != BLOWOUT_FAILURE;
}

int32_t HumanOrComputer(int32_t type) { return type != -1 ? 1 : -1; }

}  // namespace

void PitClockSplitHandler::Handle(void* record) {
  if (!record) return;
  const SplitCrossedRecord r = ReadRecord<SplitCrossedRecord>(record);
  if (!IsCarIndex(r.mCar)) return;
  PitManager::Split& s = mOwner.mSplits[r.mCar];
  s.mDirection = r.mDirection;
  s.mKind = r.mKind;
  s.mAdditionalExit = r.mAdditionalPitExit;
  // One bit per car, so car indices must stay below 32. A second crossing by the same car before
  // the next Update overwrites the first, and just the latest is acted on.
  mOwner.mCrossed |= 1u << r.mCar;
}
void PitTypeHandler::Handle(void* record) {
  if (!record) return;
  const CarValueRecord r = ReadRecord<CarValueRecord>(record);
  if (IsCarIndex(r.mCar)) mOwner.mCarType[r.mCar] = r.mValue;
}
void PitLeaveHandler::Handle(void* record) {
  if (!record) return;
  const int32_t car = ReadRecord<CarNumberRecord>(record).mCar;
  if (IsCarIndex(car)) mOwner.mLeaveRequest[car] = 1;
}
void PitSessionStartFlyingLapHandler::Handle(void* record) {
  if (!record) return;
  const int32_t car = ReadRecord<FlyingLapRecord>(record).mCar;
  if (IsCarIndex(car)) mOwner.mFlyingLap[car] = 1;
}
void PitSessionPitInHandler::Handle(void* record) {
  if (!record) return;
  const int32_t car = ReadRecord<CarNumberRecord>(record).mCar;
  if (IsCarIndex(car)) mOwner.mBackInGarage[car] = 1;
}
void PitManagerDamageHandler::Handle(void* record) {
  if (!record) return;
  const CarDamageUpdateRecord d = ReadRecord<CarDamageUpdateRecord>(record);
  if (!IsCarIndex(d.mCar)) return;
  // One value above 0.5 sets the flag; exactly 0.5 does not. Lower values later do not clear it:
  // that is left to clearRepairs in DecideInteractiveStop.
  for (int i = 0; i < kDamageRepairValues; ++i)
    if (d.mValues[i] > kRepairDamage) mOwner.mNeedsRepair[d.mCar] = 1;
}
void PitManagerFailureHandler::Handle(void* record) {
  if (!record) return;
  const CarFailureRecord r = ReadCarFailure(record);
  if (IsCarIndex(r.mCar)) mOwner.mFailureKind[r.mCar] = r.mRepaired != 0 ? 0 : r.mKind;
}

void PitManager::Chains(bool chain) {
  const RuleChain rows[] = {{CAR_DAMAGE_UPDATED, &mDamageHandler},  {CAR_FAILURE, &mFailureHandler},
                            {GAME_STATE_CAR_TYPE, &mTypeHandler},   {SPLIT_CROSSED, &mSplitHandler},
                            {DRIVER_TO_LEAVE_PITS, &mLeaveHandler}, {START_FLYING_LAP, &mFlyingLapHandler},
                            {TELEPORT_TO_GARAGE, &mPitInHandler}};
  SetRuleChains(rows, &mChained, chain);
}

void PitManager::Init() {
  PitIPSCopy = SettingS32("IPS", 0);
  Chains(true);
  Reset();
  for (uint8_t& t : PitBackfireToggle) t = 0;
}

void PitManager::Clean() { Chains(false); }

void PitManager::Reset() {
  for (int car = 0; car < kCarCount; ++car) {
    mPits[car].mState = kPitOnCircuit;
    mFlyingLap[car] = mBackInGarage[car] = mLeaveRequest[car] = 0;
    StopGoVisit[car] = 0;
  }
}

void PitManager::DecideInteractiveStop(int32_t car, int32_t sessionType) {
  const SessionType session = FromStateWord<SessionType>(sessionType);
  const bool allowed = PitIPSCopy != 0 && session != SessionType::FREE_PRACTISE && session != SessionType::QUALIFY &&
                       session != SessionType::WARMUP;
  const int32_t stopGoLap = OutstandingStopGoLap(car);
  const int32_t laps = LapCount(car);
  const int32_t scheduled = gPitManagerQueries.mScheduledPitLap ? gPitManagerQueries.mScheduledPitLap() : -1;
  int32_t interactive = 0;
  auto clearRepairs = [&] { mFailureKind[car] = mNeedsRepair[car] = 0; };
  auto freeStop = [&](const char* enabled) {
    clearRepairs();
    interactive = allowed ? 1 : 0;
    DebugPrintf("%s", allowed ? enabled : "Interactive Pitstop disabled (wrong game mode)\n");
    StopGoVisit[car] = 0;
  };
  // The tests run in order of priority. With a stop-go lap of 5 and, say, a kStopGoServeLaps of 3,
  // a visit at lap count 8 serves the penalty even if the car is damaged, while at lap count 7 a
  // damaged car gets its interactive stop first, if the session allows one.
  if (stopGoLap == -1) {
    freeStop("Interactive Pitstop enabled (No StopGo)\n");
  } else if (stopGoLap + kStopGoServeLaps == laps) {
    SendStopGoServed(car);
    DebugPrintf("Interactive Pitstop Disabled (last chance on StopGo)\n");
    StopGoVisit[car] = 1;
  } else if (mFailureKind[car] != 0 || mNeedsRepair[car] != 0) {
    clearRepairs();
    if (allowed) {
      interactive = 1;
      DebugPrintf("Interactive Pitstop Enabled (need repairs, StopGo can wait)\n");
      StopGoVisit[car] = 0;
    } else {
      DebugPrintf("Interactive Pitstop Disabled (no repairs needed, take StopGo)\n");
      StopGoVisit[car] = 1;
    }
  } else if (laps == scheduled) {
    freeStop("Interactive Pitstop enabled (Scheduled pit stop)\n");
  } else {
    SendStopGoServed(car);
    DebugPrintf("Interactive Pitstop Disabled (take StopGo, came in early)\n");
    StopGoVisit[car] = 1;
  }
  // Overrides every branch above: with a RaceLength of 10, a lap count of 10 or more turns the
  // interactive stop off. Without the existence test, the default of 0 would turn it off from lap
  // 0 on.
  if (SettingExists("RaceLength") && laps >= SettingU8("RaceLength", 0)) interactive = 0;
  SetInteractivePitStop(interactive);
}

void PitManager::PitEntry(int32_t car, int32_t sessionType, bool* skipLeave) {
  Record& p = mPits[car];
  // Kept for PitExit, because mCarType is rewritten whenever a GAME_STATE_CAR_TYPE message arrives
  // during the visit.
  p.mTypeAtEntry = mCarType[car];
  p.mState = kPitInLane;
  CarTypeTransitionRecord t{car, HumanOrComputer(mCarType[car]), -1, kTransitionEnteredPitLane};
  SendRule(CAR_TYPE_TRANSITION, t);
  // A retired car keeps the kPitInLane state set above, so Update goes on announcing it in the
  // lane.
  if (EntersWithFailure(mFailureKind[car])) {
    CarNumberRecord retired{car};
    SendRule(CAR_RETIRED, retired);
    return;
  }
  if (SettingU8("RoundNumber", 0) == kPitBackfireRound) {
    // The first entry crossing sets the toggle and carries on; the second clears it and returns
    // before the backfire and the stop decision, and skipLeave holds any leave request over to a
    // later tick.
    if (PitBackfireToggle[car] == 1) {
      PitBackfireToggle[car] = 0;
      *skipLeave = true;
      return;
    }
    PitBackfireToggle[car] = 1;
  }
  if (gPitManagerQueries.mHasSoundCategory && gPitManagerQueries.mHasSoundCategory(kPitBackfireCategory)) {
    DebugPrintf("Playing Backfire in pits.............\n");
    BridgeCarState state;
    if (gpBridgeMain && gpBridgeMain->GetCar()) state = gpBridgeMain->GetCar()->GetCarState(car);
    if (gPitManagerQueries.mPlayEvent)
      gPitManagerQueries.mPlayEvent(kPitBackfireEvent, kPitBackfireCategory, state.mPosition);
  }
  if (mCarType[car] == -1) {
    // A computer car serves any stop-go by passing through.
    PitBackfireToggle[car] = 0;
    SendStopGoServed(car);
    StopGoVisit[car] = 0;
    return;
  }
  DecideInteractiveStop(car, sessionType);
}

void PitManager::PitExit(int32_t car, const Split& s) {
  PitBackfireToggle[car] = 0;
  Record& p = mPits[car];
  // A car already on the circuit is ignored, so one that left at the main exit line does not
  // report again at the additional one.
  if (s.mDirection == kDirectionBackwards || p.mState == kPitOnCircuit) return;
  if (Game* g = PeekGame()) g->mpPitInteraction->CarLeftPits(car);
  // A human car that also has an additional exit line leaves the lane there.
  if (s.mAdditionalExit && p.mTypeAtEntry != -1 && s.mKind == kSplitKindPitExit) return;
  p.mState = kPitOnCircuit;
  // The entry transition ended at -1, so this one starts there and goes back to the entry type, 1
  // for a human car. Once the race is finished, just human cars are reported, by a different
  // message.
  if (gGameplayModeState.mRaceFinished == 0) {
    CarTypeTransitionRecord t{car, -1, HumanOrComputer(p.mTypeAtEntry), kTransitionLeftPitLane};
    SendRule(CAR_TYPE_TRANSITION, t);
  } else if (p.mTypeAtEntry != -1) {
    CarNumberRecord left{car};
    SendRecord(PLAYER_CAR_LEFT_PITLANE, left);
  }
}

void PitManager::Update() {
  for (int car = 0; car < kCarCount; ++car) {
    Record& p = mPits[car];
    // Handled before the garage return: if both were latched in the same tick, the garage wins and
    // the car ends up in the lane.
    if (mFlyingLap[car]) p.mState = kPitOnCircuit;
    if (mBackInGarage[car]) {
      if (gPitManagerQueries.mClearPuppetRequest) gPitManagerQueries.mClearPuppetRequest(car);
      p.mTypeAtEntry = mCarType[car];
      p.mState = kPitInLane;
    }
    bool skipLeave = false;
    if (mCrossed & (1u << car)) {
      const int32_t session = SettingS32("SessionType", StateWord(SessionType::CIRCUIT_PREVIEW));
      const Split& s = mSplits[car];
      if (s.mKind == kSplitKindPitEntry && s.mDirection != kDirectionBackwards)
        PitEntry(car, session, &skipLeave);
      else if (s.mKind == kSplitKindPitExit || s.mKind == kSplitKindAdditionalPitExit)
        PitExit(car, s);
    }
    // Tested after the crossing, so a car can enter the lane and be told to leave in one tick. A
    // request made outside the lane stays latched until the car is there or Reset clears it.
    if (!skipLeave && p.mState == kPitInLane && mLeaveRequest[car]) {
      p.mState = kPitLeaving;
      mLeaveRequest[car] = 0;
    }
  }
  mCrossed = 0;
  for (int car = 0; car < kCarCount; ++car) mFlyingLap[car] = mBackInGarage[car] = 0;
  // A separate pass after all state changes: a car that left this tick is not announced, while one
  // in kPitLeaving still is.
  for (int car = 0; car < kCarCount; ++car) {
    if (mPits[car].mState == kPitOnCircuit) continue;
    CarNumberRecord inLane{car};
    SendRule(CAR_IN_THE_PIT_LANE, inLane);
  }
}
