/*
 * Runs an interactive pit stop as a state machine for the car that entered the pit lane. Message
 * handlers only store values and latches in the manager; Update reads them, moves the stop on by
 * at most one state per call and sends the panel for the state reached. Speeds, reaction times and
 * charges collect in the global InteractivePitState, from which the stop's total is worked out
 * when the car accelerates away. Init must chain the handlers before anything can move, and Clean
 * resets and unchains them.
 */
#include "game/rules/interactive_pits.h"

#include <cmath>

#include "ai/ai_queries.h"
#include "bridge/bridge_records.h"
#include "core/car_messages.h"
#include "core/debug_output.h"
#include "core/game_states.h"
#include "core/messages.h"
#include "core/session_messages.h"
#include "game/circuit_info.h"
#include "game/gameplay_modes.h"
#include "game/settings_access.h"
#include "input/local_input_record.h"

InteractivePitResults InteractivePitState = {};
// Update needs both this switch and the IPS setting to be nonzero. Reset sets the switch again
// from the session type but leaves the setting alone.
int32_t InteractivePitStopSwitch = 0;
InteractivePitsQueries gInteractivePitsQueries;

namespace {

constexpr float kAnalogueThreshold = 0.3f;
constexpr float kResultsPanelStep = 0.1f;
constexpr int32_t kInteractivePitPanel = 29;

// Indexed directly by mState, so the order must follow the state values. "Gear Up" stands twice
// because the delay before the gear-up window and the window itself are separate states.
const char* const kStepNames[] = {
    "",
    "Enter Pits",
    "Brake to Speed Limit",
    "Cross Speed Limit",
    "Brake to pit",
    "Cross Pit Limit",
    "Turn to pit",
    "Wait in pit",
    "Gear Up",
    "Gear Up",
    "Wait to Accelerate",
    "Accelerate",
    "Print Results",
};

// With no query installed this is false. When true, the gear-up and accelerate steps act as if the
// player had pressed, no stall is sent and the results step holds still.
bool PitControl() {
  return gInteractivePitsQueries.mChallengePitControl && gInteractivePitsQueries.mChallengePitControl();
}

bool InRace() { return CurrentSessionType() == SessionType::RACE; }

}  // namespace

void SetInteractivePitStop(int32_t on) {
  InteractivePitStopSwitch = on;
  SetSettingS32("IPS", on != 0 ? 1 : 0);
}

void CINTERACTIVEPITS_TIMEHANDLER::Handle(void* record) {
  if (record) mOwner.mClock = ReadRecord<ClockSinceResetRecord>(record).mClock;
}
void CINTERACTIVEPITS_CARSTOPPEDHANDLER::Handle(void* record) {
  if (!record) return;
  // The computer cars tell their stops too: only the stop of the car this pit stop serves (the car
  // that entered the pit lane) may move it on, else another car's stop, kept in the latch, would
  // end the player's wait at once and hand the stop to that car.
  const int32_t car = ReadRecord<CarStoppedInPitRecord>(record).mCar;
  if (car != mOwner.mPlayerCar) return;
  mOwner.mStoppedCar = car;
  mOwner.mStopped = 1;
}
void CINTERACTIVEPITS_DRIVERTOLEAVEHANDLER::Handle(void* record) {
  if (record) mOwner.mRelease = 1;
}
// The latch is consumed only in the idle state. Every way back to idle goes through Reset, so an
// entry that arrives in the middle of a stop is dropped.
void CINTERACTIVEPITS_PLAYERENTEREDHANDLER::Handle(void* record) {
  if (!record) return;
  mOwner.mEnteredCar = ReadRecord<CarNumberRecord>(record).mCar;
  mOwner.mEntered = 1;
}
void CINTERACTIVEPITS_PLAYERLEFTHANDLER::Handle(void* record) {
  if (!record) return;
  mOwner.mLeftCar = ReadRecord<CarNumberRecord>(record).mCar;
  mOwner.mLeft = 1;
}
// Only player 0 counts. Presses are set here and never cleared here; Update clears them at its
// end, so a short press between two updates is still seen once.
void CINTERACTIVEPITS_INPUTHANDLER::Handle(void* record) {
  if (!record) return;
  LocalInputRecord in;
  std::memcpy(&in, record, sizeof in);
  if (in.mPlayer != 0) return;
  if (AccelerateValue(in) != 0.0f || AcceleratePressure(in) > kAnalogueThreshold) mOwner.mAccelerate = 1;
  if (GearUpPressed(in)) mOwner.mGearUp = 1;
  // The two axes have opposite signs: mAxis1 at -0.5 and mAxis2 at 0.5 both mean left. If left and
  // right are both present, right wins.
  const bool left = in.mMenuPress26 || in.mAxis1 < -kAnalogueThreshold || in.mAxis2 > kAnalogueThreshold;
  const bool right = in.mMenuPress27 || in.mAxis1 > kAnalogueThreshold || in.mAxis2 < -kAnalogueThreshold;
  if (right)
    mOwner.mSteer = 1;
  else if (left)
    mOwner.mSteer = -1;
}
void CINTERACTIVEPITS_PITPOSHANDLER::Handle(void* record) {
  if (record) mOwner.mP = ReadRecord<PitPlayerPositions>(record);
}
void CINTERACTIVEPITS_PAUSEHANDLER::Handle(void*) { mOwner.mPauseLatch = 1; }
void CINTERACTIVEPITS_UNPAUSEHANDLER::Handle(void*) { mOwner.mUnpauseLatch = 1; }
void CINTERACTIVEPITS_STOPGOTODOHANDLER::Handle(void* record) {
  if (record) mOwner.mStopGoCar = ReadRecord<CarNumberRecord>(record).mCar;
}
void CINTERACTIVEPITS_STOPGODONEHANDLER::Handle(void* record) {
  if (record) mOwner.mStopGoDoneCar = ReadRecord<CarNumberRecord>(record).mCar;
}

void CINTERACTIVEPITS_MANAGER::Chains(bool chain) {
  const RuleChain rows[] = {{CLOCK_SINCE_REINIT, &mTimeHandler},
                            {CAR_STOPPED_IN_PIT, &mCarStoppedHandler},
                            {DRIVER_TO_LEAVE_PITS, &mDriverToLeaveHandler},
                            {PLAYER_CAR_ENTERED_PITLANE, &mPlayerEnteredHandler},
                            {PLAYER_CAR_LEFT_PITLANE, &mPlayerLeftHandler},
                            {LOCAL_INPUT_DATA_UPDATED, &mInputHandler},
                            {PIT_PLAYER_POSITIONS, &mPitPosHandler},
                            {GAME_PAUSED, &mPauseHandler},
                            {GAME_UNPAUSED, &mUnpauseHandler},
                            {ADMINISTER_STOP_GO_PENALTY, &mStopGoToDoHandler},
                            {ADMINISTERED_STOP_GO_PENALTY, &mStopGoDoneHandler}};
  SetRuleChains(rows, &mChained, chain);
}

// Reset carries the stop count and best total over, so a new session needs them zeroed here
// explicitly.
void CINTERACTIVEPITS_MANAGER::Init() {
  Chains(true);
  if (CurrentSessionType() == SessionType::CHALLENGE) Reset();
  InteractivePitState.mStopCount = 0;
  InteractivePitState.mBestTotal = 0;
}

void CINTERACTIVEPITS_MANAGER::Clean() {
  Reset();
  Chains(false);
}

// Returns to idle and drops every latch, so nothing left from one stop can move the next. mClock
// is kept, since it follows the session clock and not the stop.
void CINTERACTIVEPITS_MANAGER::Reset() {
  mpIPS = gpDataLog->Get("IPS");
  const SessionType session = CurrentSessionType();
  InteractivePitStopSwitch = session == SessionType::RACE || session == SessionType::CHALLENGE ? 1 : 0;
  mState = kIpsIdle;
  mPlayerCar = -1;
  mStoppedCar = mEnteredCar = mLeftCar = mStopGoCar = mStopGoDoneCar = -1;
  mStopped = mRelease = mEntered = mLeft = 0;
  mSteer = mGearUp = mAccelerate = 0;
  mPauseLatch = mUnpauseLatch = 0;
  mP = {};
  mTimeMark = 0;
  mStallPossible = 0;
  mPaused = 0;
  // The whole results record is cleared below, so these two totals, which span several stops, are
  // saved first and put back.
  const int32_t stops = InteractivePitState.mStopCount, best = InteractivePitState.mBestTotal;
  InteractivePitState = {};
  InteractivePitState.mStopCount = stops;
  InteractivePitState.mBestTotal = best;
}

void CINTERACTIVEPITS_MANAGER::SendPanel(int32_t state) {
  InfoPanelData panel{};
  panel.mType = kInteractivePitPanel;
  panel.mMode = state;  // the fourth word: the panel state
  SendRule(INFO_PANEL_GENERATED, panel);
}

// Waits until the car is strictly past the line, then notes its speed there and puts the coming
// zone's limit on the panel.
void CINTERACTIVEPITS_MANAGER::LineStep(float line, float panelValue, int32_t next) {
  if (mP.mDistance <= line) return;
  InteractivePitState.mLineSpeed = mP.mSpeed;
  InteractivePitState.mPanelValue = panelValue;
  mState = next;
}

// Until the car passes the end, excess holds its progress through the zone; after that it holds
// speed minus target. With start 100 and end 200, distance 150 gives 0.5 and trace cell 50.
void CINTERACTIVEPITS_MANAGER::ZoneStep(float start, float end, float target, int32_t* within, float* excess,
                                        float* score, float* trace, int32_t next) {
  InteractivePitResults& r = InteractivePitState;
  const float f = end > start ? (mP.mDistance - start) / (end - start) : 1.0f;
  *excess = f;
  int cell = f <= 0.0f ? 0 : static_cast<int>(f * 100.0f);
  if (cell > kPitTraceCells - 1) cell = kPitTraceCells - 1;
  // A zero cell means not yet written, and the first speed stored in a cell stays. Going from cell
  // 10 to 14 in one tick fills 14 down to 11 and stops at the value in 10.
  if (trace[cell] == 0.0f) {
    // Fill back to the last cell written, so a car crossing several percent in a tick leaves no gap.
    for (int i = cell; i >= 0 && (i == cell || trace[i] == 0.0f); --i) trace[i] = r.mCurrentSpeed;
  }
  if (mP.mDistance > end) {
    *within = mP.mSpeed <= target + kPitZoneTolerance ? 1 : 0;
    *excess = mP.mSpeed - target;
    // The score is a ratio at this point: 30 against a target of 20 gives 1.5. Within the
    // tolerance it is not written and keeps the zero from Reset.
    if (!*within) *score = target != 0.0f ? mP.mSpeed / target : 0.0f;
    mState = next;
  }
}

// Ends at the first steering input or once the car passes the box, whichever comes first. It then
// picks the pit script, which depends on the zone scores while they are still ratios.
void CINTERACTIVEPITS_MANAGER::TurnStep() {
  InteractivePitResults& r = InteractivePitState;
  const float zoneStart = mP.mBox - kPitTurnInLength;
  r.mTurnFraction = (mP.mDistance - zoneStart) / kPitTurnInLength;
  const bool pitsOnLeft = GetCircuitPitsOnLeft() != 0;
  bool done = false;
  if (mSteer != 0) {
    r.mTurnCorrect = (mSteer < 0 && pitsOnLeft) || (mSteer > 0 && !pitsOnLeft) ? 1 : 0;
    // mTimeMark was set when the car came within the turn-in length of the box, so this is the
    // time from there to the steering input.
    r.mTurnReaction = static_cast<float>(mClock - mTimeMark);
    done = true;
  } else if (mP.mDistance > mP.mBox) {
    r.mTurnCorrect = 0;
    r.mTurnReaction = static_cast<float>(mClock - mTimeMark);
    done = true;
  }
  if (!done) return;
  auto part = [&](int slot) {
    return gInteractivePitsQueries.mBodyPartState ? gInteractivePitsQueries.mBodyPartState(mPlayerCar, slot) : 0;
  };
  int32_t kind;
  // A nonzero slot 3 decides the script whatever the driving was like. mStallPossible then stays
  // 0, so an early accelerator press sends no stall.
  if (part(3) != 0) {
    kind = part(4) != 0 ? kPitScriptNoseAndWingOff : kPitScriptNoseOff;
  } else {
    const float sum = r.mSpeedLimitScore + r.mBoxApproachScore;
    mStallPossible = 1;
    const bool correct = r.mTurnCorrect != 0;
    // Example: one zone passed at ratio 1.5 and the other within tolerance gives 1.5, so a correct
    // turn gets the fair script and a wrong one the slow script. Above 5, a wrong turn is an
    // overrun only when the pits are on the right.
    if (sum == 0.0f)
      kind = correct ? kPitScriptClean : kPitScriptFair;
    else if (sum <= 5.0f)
      kind = correct ? kPitScriptFair : kPitScriptSlow;
    else
      kind = correct || pitsOnLeft ? kPitScriptSlow : kPitScriptOverrun;
  }
  // From here on the scores are charges in ms; a car slower than the target is charged as well.
  r.mSpeedLimitScore = static_cast<float>(static_cast<int32_t>(std::fabs(r.mSpeedLimitExcess))) * kPitSpeedLimitCharge;
  r.mBoxApproachScore =
      static_cast<float>(static_cast<int32_t>(std::fabs(r.mBoxApproachExcess))) * kPitBoxApproachCharge;
  PitScriptUpdateRecord script{mPlayerCar, kind, 0, 1};
  SendRule(PIT_SCRIPT_UPDATE, script);
  mState = kIpsWaitInPit;
  // Arms StallRule for one press in this stop.
  r.mStallArm = 1;
}

// mTimeMark is the end of the gear-up window, not its start. A press or pit control ends the step
// early; otherwise it ends when the clock passes the mark.
void CINTERACTIVEPITS_MANAGER::GearUpStep() {
  InteractivePitResults& r = InteractivePitState;
  const bool control = PitControl();
  if (control) mGearUp = 1;
  if (mGearUp) {
    r.mGearUpDone = 1;
    // Adding the window length back gives the time since the window opened. With a window of 500
    // opened at 1000 the mark is 1500, so a press at 1200 gives 1200 + 500 - 1500 = 200.
    r.mGearUpReaction = static_cast<float>(mClock + kPitGearUpTime - mTimeMark);
    mState = kIpsWaitToAccelerate;
  }
  if (control) {
    mGearUp = 0;
    return;
  }
  // The state test keeps the timeout from overwriting a press taken just above in the same update.
  // A missed window costs its full length.
  if (mState == kIpsGearUp && mTimeMark < mClock) {
    r.mGearUpDone = 0;
    r.mGearUpReaction = static_cast<float>(kPitGearUpTime);
    mState = kIpsWaitToAccelerate;
  }
}

// Catches the accelerator being pressed before the release. The first such press disarms the rule,
// so a stop sends at most one PIT_STALL however long the pedal is held.
void CINTERACTIVEPITS_MANAGER::StallRule() {
  InteractivePitResults& r = InteractivePitState;
  if (PitControl() || !mAccelerate || r.mStallArm != 1) return;
  r.mStallArm = 0;
  if (mStallPossible == 1) {
    int32_t car = mPlayerCar;
    SendRule(PIT_STALL, car);
  }
}

void CINTERACTIVEPITS_MANAGER::AccelerateStep() {
  InteractivePitResults& r = InteractivePitState;
  const bool control = PitControl();
  if (control) mAccelerate = 1;
  if (mAccelerate) {
    r.mAccelerateDelay = static_cast<float>(mClock - mTimeMark);
    mState = kIpsPrintResults;
    SendRule(IPS_ACCELERATE);
    r.mPanelValue = 0.0f;
    // Until now mElapsed held the clock value at pit entry; here it becomes a duration. Leaving
    // the state on the same press ensures this happens only once.
    r.mElapsed = mClock - r.mElapsed;
    if (InRace()) {
      const float total = static_cast<float>(r.mElapsed) + r.mSpeedLimitScore + r.mBoxApproachScore + r.mTurnReaction +
                          r.mGearUpReaction + r.mAccelerateDelay;
      const int32_t t = static_cast<int32_t>(total);
      ++r.mStopCount;
      // A best total of 0 means no stop has been timed yet, so the first one always sets it.
      if (r.mBestTotal == 0 || t < r.mBestTotal) r.mBestTotal = t;
    }
  }
  if (control) mAccelerate = 0;
}

void CINTERACTIVEPITS_MANAGER::ResultsStep() {
  if (PitControl()) return;
  if (mLeft) {
    mState = kIpsIdle;
    mPlayerCar = mLeftCar;
    mLeft = 0;
    InteractivePitState.mActive = 0;
    // Clears mPlayerCar again. Step still returns true afterwards, so one last panel goes out with
    // the idle state.
    Reset();
  }
  InteractivePitState.mPanelValue += kResultsPanelStep;
}

// Returns whether a panel should be sent for the state reached. Idle returns false even on the
// update that starts a stop, so the first panel comes one update later.
bool CINTERACTIVEPITS_MANAGER::Step() {
  InteractivePitResults& r = InteractivePitState;
  if (mState >= kIpsEnterPits && mState <= kIpsPrintResults)
    DebugPrintf("Interactive Pitstop update - %s\n", kStepNames[mState]);
  switch (mState) {
    case kIpsIdle:
      if (mEntered) {
        mPlayerCar = mEnteredCar;
        mEntered = 0;
        mState = kIpsEnterPits;
        r.mActive = 1;
        // Holds the starting clock value until AccelerateStep turns it into a duration.
        r.mElapsed = mClock;
      }
      return false;
    case kIpsEnterPits:
      LineStep(mP.mZone1Start, mP.mSpeedLimit, kIpsBrakeToSpeedLimit);
      break;
    case kIpsBrakeToSpeedLimit:
      ZoneStep(mP.mZone1Start, mP.mSpeedLimitLine, mP.mSpeedLimit, &r.mSpeedLimitWithin, &r.mSpeedLimitExcess,
               &r.mSpeedLimitScore, r.mSpeedLimitTrace, kIpsCrossSpeedLimit);
      break;
    case kIpsCrossSpeedLimit:
      LineStep(mP.mZone2Start, mP.mQuarterLimit, kIpsBrakeToPit);
      break;
    case kIpsBrakeToPit:
      ZoneStep(mP.mZone2Start, mP.mZone2End, mP.mQuarterLimit, &r.mBoxApproachWithin, &r.mBoxApproachExcess,
               &r.mBoxApproachScore, r.mBoxApproachTrace, kIpsCrossPitLimit);
      break;
    case kIpsCrossPitLimit:
      if (mP.mDistance > mP.mBox - kPitTurnInLength) {
        mState = kIpsTurnToPit;
        mTimeMark = mClock;
      }
      break;
    case kIpsTurnToPit:
      TurnStep();
      break;
    case kIpsWaitInPit:
      if (mStopped) {
        mState = kIpsBeforeGearUp;
        // From here mTimeMark is a deadline in the future; in the turn and accelerate states it is
        // a starting time.
        mTimeMark = mClock + kPitWaitBeforeGearUp;
        mPlayerCar = mStoppedCar;
        mStopped = 0;
      }
      break;
    case kIpsBeforeGearUp:
      if (mTimeMark < mClock) {
        mTimeMark = mClock + kPitGearUpTime;
        mState = kIpsGearUp;
      }
      break;
    case kIpsGearUp:
      GearUpStep();
      break;
    case kIpsWaitToAccelerate:
      // Runs before the release is read, so a press in the same update as the release still counts
      // as early.
      StallRule();
      // The release is latched, so one that came during an earlier state takes effect on the first
      // update here.
      if (mRelease) {
        mState = kIpsAccelerate;
        mTimeMark = mClock;
        mRelease = 0;
      }
      break;
    case kIpsAccelerate:
      AccelerateStep();
      break;
    case kIpsPrintResults:
      ResultsStep();
      break;
    default:
      return false;
  }
  return true;
}

void CINTERACTIVEPITS_MANAGER::Update() {
  if (mPauseLatch) {
    mPauseLatch = 0;
    mPaused = 1;
  }
  // Handled after the pause latch, so a pause and unpause between two updates leave the stop
  // unpaused.
  if (mUnpauseLatch) {
    mPaused = 0;
    mUnpauseLatch = 0;
  }
  const bool on = InteractivePitStopSwitch != 0 && SettingS32("IPS", 0) != 0;
  bool asked = false;
  // A finished race only prevents a new stop from starting; one already under way runs on.
  bool run = on && !(mState == kIpsIdle && gGameplayModeState.mRaceFinished != 0);
  if (run && mPlayerCar != -1 && !AIIsCarInPitLane(mPlayerCar)) {
    Reset();  // the car left the pit lane: the stop is abandoned without a word
    run = false;
  }
  if (run) {
    // Must be set before Step, because ZoneStep writes this speed into the trace.
    InteractivePitState.mCurrentSpeed = mP.mSpeed;
    asked = Step();
    // Pausing changes only which panel is sent; Step has already run.
    if (mPaused)
      SendPanel(kIpsPausedPanel);
    else if (asked)
      SendPanel(mState);
  }
  // Cleared even when no step ran, so an old press cannot count as a reaction in a later state.
  mAccelerate = mSteer = mGearUp = 0;
}
