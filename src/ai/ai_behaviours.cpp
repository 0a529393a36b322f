// The driver's session hooks, the transitions the world starts, the tyre choice and placements,
// and the behaviours of the grid start, the qualifying run, the rejoin after an excursion and
// retirement. The pit procedure is in ai_pits.cpp, the traffic of the racing behaviour and
// overtaking in ai_traffic.cpp.
#include <algorithm>
#include <cmath>

#include "ai/ai_car.h"
#include "ai/ai_driver.h"
#include "ai/ai_driver_messages.h"
#include "ai/ai_links.h"
#include "ai/ai_session_types.h"
#include "ai/raceline.h"
#include "core/car_messages.h"
#include "core/debug_output.h"

namespace {

// Seconds in one AI tick; the grid countdown subtracts it once per step.
constexpr float kDt = 1.0f / kAITicksPerSecond;

}  // namespace

// --- Transitions -------------------------------------------------------------------------------

void cAI_Driver::SendTeleport(const Vec4& position, const Vec4& forward, const Vec4& velocity, int32_t reason) const {
  CarTeleportRecord r{};
  r.mCar = CarIndex();
  const Vec4 f = AIHorizontal(forward);
  const Vec4 up{0.0f, 1.0f, 0.0f, 0.0f};
  const Vec4 right = Normalised(Cross(up, f));
  const Vec4 rows[4] = {right, up, f, Vec4{position.x, position.y, position.z, 1.0f}};
  for (int i = 0; i < 4; ++i) {
    r.mRows[i][0] = rows[i].x;
    r.mRows[i][1] = rows[i].y;
    r.mRows[i][2] = rows[i].z;
    r.mRows[i][3] = rows[i].w;
  }
  r.mVelocity[0] = velocity.x;
  r.mVelocity[1] = velocity.y;
  r.mVelocity[2] = velocity.z;
  r.mReason = reason;
  AISend(CAR_TELEPORT, &r);
}

void cAI_Driver::GoRacing(int32_t line) {
  mBehaviour = kAIBehaviourRacing;
  mAction = kAIActionFreeRun;
  mLineIndex = line;
  mMotion = 0;
  mAimDistance = 0.0f;
}

void cAI_Driver::GoFreeRun() {
  mBehaviour = kAIBehaviourFreeRun;
  mAction = kAIActionFreeRun;
  mLineIndex = 0;
  mMotion = 0;
  mAimDistance = 0.0f;
}

// Puts the car back at its present track distance. The lateral is limited first, then moved clear
// of the flag marshal in a race, and snapped to the racing line if that is close. Speed is kept up
// to 90% of the line speed, and a negative speed becomes zero.
void cAI_Driver::PlaceOnTrack() {
  cAI_Car& car = *mpCar;
  const cAI_CentreLine& line = mWorld.GetCentreLine(mLineIndex);
  const int n = mLineIndex == 1 ? 1 : 0;
  const float d = car.mTrackPos.mEntry[n].mDistance;
  float lateral = car.mTrackPos.mEntry[n].mLateral;
  float lo = line.LowerLimit(d), hi = line.UpperLimit(d);
  if (n == 1 && AILinkRoundNumber() == 16) lo += 1.5f;
  // std::clamp needs its bounds in order, and the 1.5 added above can push lo past hi, hence the
  // min and max.
  lateral = std::clamp(lateral, std::min(lo, hi), std::max(lo, hi));
  if (mWorld.Phase() == AISessionPhase::kRace) {
    const float marshal = mWorld.GetFlagMarshalLateral();
    // Values of -9999 or below mean there is no marshal. The car is kept 2 units to the centre
    // side of him: with a marshal at 5, a lateral of 4 becomes 3. This follows the clamp, so it
    // has the last word over the limits.
    if (marshal > -9999.0f) {
      if (marshal > 0.0f && lateral > marshal - 2.0f) lateral = marshal - 2.0f;
      if (marshal < 0.0f && lateral < marshal + 2.0f) lateral = marshal + 2.0f;
    }
  }
  Vec4 p = line.GetPosition(d, lateral);
  Vec4 dir = line.GetDirection(d);
  const cAI_Raceline* racing = CurrentLine();
  if (racing && std::fabs(racing->GetLateral(n, d) - lateral) < 1.0f) racing->PlaceOnLine(d, p, dir);
  const float speed = std::min(std::max(0.0f, car.mSpeed), 0.9f * GetLineSpeed(0.0f));
  SendTeleport(p, dir, AIHorizontal(dir) * speed, kAITeleportInPlace);
}

// Returns false and changes nothing without a car or with a negative wetness. A player's car keeps
// its tyres even when forced is set, but the message is still sent and the racing line chosen
// again.
bool cAI_Driver::ChooseTyres(bool forced, int32_t tyreType) {
  if (!mpCar) return false;
  const float w = mWorld.GetTrackWetness();
  if (w < 0.0f) return false;
  int32_t type = mpCar->mTyreType;
  if (IsPlayer()) {
    type = mpCar->mTyreType;
  } else if (forced) {
    type = tyreType;
  } else if (mWorld.Phase() == AISessionPhase::kRace) {
    // Between 0.24 and 0.64 the race choice swaps the current type, so the result depends on what
    // is fitted: at 0.4 a car on wets gets dries, and a second call would put wets back.
    if (w < 0.24f)
      type = kAITyresDry;
    else if (w > 0.64f)
      type = kAITyresWet;
    else
      type = mpCar->mTyreType == kAITyresWet ? kAITyresDry : kAITyresWet;
  } else {
    type = w < 0.44f ? kAITyresDry : kAITyresWet;
  }
  mpCar->mTyreType = type;
  int32_t r[2] = {CarIndex(), type == kAITyresWet ? 1 : 0};
  AISend(CAR_TYRE_SELECTION_CHANGED, r);
  ChooseRaceline();
  return true;
}

// Falls back to following the line, including when there is no line or the placement fails. Free
// run needs the car within 0.2 of the line laterally and its heading nearly parallel.
void cAI_Driver::ReturnToLine() {
  mAction = kAIActionFollowLine;
  const cAI_Raceline* line = CurrentLine();
  if (!line) return;
  Vec4 p, dir;
  const int n = mLineIndex == 1 ? 1 : 0;
  const float d = mpCar->mTrackPos.mEntry[n].mDistance;
  if (!line->PlaceOnLine(d, p, dir)) return;
  const bool aligned = Dot(AIHorizontal(mpCar->mDirection), AIHorizontal(dir)) > 0.99f;
  if (aligned && std::fabs(mpCar->mTrackPos.mEntry[n].mLateral - line->GetLateral(n, d)) < 0.2f)
    mAction = kAIActionFreeRun;
}

// Gives -1 outside qualifying, where no run is being counted.
int32_t cAI_Driver::GetRunLapsLeft() const {
  return mWorld.Phase() == AISessionPhase::kQualify ? mQualifyingRun.LapsLeft(mpCar->mLaps) : -1;
}

// --- Session hooks -----------------------------------------------------------------------------

void cAI_Driver::PreviewHook() { mBehaviour = kAIBehaviourFreeRun; }

void cAI_Driver::PracticeHook() {
  if (mPits.Step(*this) && mBehaviour == kAIBehaviourGrid) mBehaviour = kAIBehaviourFreeRun;
}

void cAI_Driver::QualifyingHook() { mQualifyingRun.Hook(*this); }

// A zero argument means the grid step has seen the session running and set the delay. Testing it
// before DelayOver stops a car from leaving on a delay that has not been set yet.
void cAI_Driver::RaceHook() {
  if (mPits.Step(*this) && mBehaviour == kAIBehaviourGrid && mBehaviourArgument == 0 && mGrid.DelayOver()) {
    mBehaviour = kAIBehaviourRacing;
    mTraffic.StartPositioning(*this, -240);
  }
}

void cAI_Driver::ChallengeHook() {
  if (mPits.Step(*this) && mBehaviour == kAIBehaviourGrid && mBehaviourArgument == 0 && mpCar->mType != 0)
    mBehaviour = kAIBehaviourFreeRun;
}

// --- Behaviour steps ---------------------------------------------------------------------------

bool cAI_Driver::BehaviourStep() {
  switch (mBehaviour) {
    case kAIBehaviourGrid:
      mGrid.Step(*this);
      return true;
    case kAIBehaviourRacing:
      mTraffic.RacingStep(*this);
      return true;
    case kAIBehaviourFreeRun:
      mAction = kAIActionFreeRun;
      if (InPitLane()) mDirectYaw = 1;
      return true;
    case kAIBehaviourPitEntry:
      mPits.EntryStep(*this);
      return true;
    case kAIBehaviourPitExit:
      mPits.ExitStep(*this);
      return true;
    case kAIBehaviourParked:
      mPits.ParkedStep(*this);
      return true;
    case kAIBehaviourPitStop:
      mPits.StopStep(*this);
      return true;
    case kAIBehaviourRejoin:
      mRejoin.Step(*this);
      return true;
    case kAIBehaviourRetired:
      mRetirement.Step(*this);
      return true;
    default:
      DebugPrintf("AI - Illegal behaviour found\n");
      return false;
  }
}

// --- Grid start --------------------------------------------------------------------------------

void cAI_GridStart::Reset() {
  mStartDelay = 0.0f;
  mHold = 0;
  mChallengeHoldRead = 0;
}

// Works in two phases. While the argument is set the car holds until the session runs, then the
// start delay is worked out once; later ticks count it down, and the car holds until it has run
// out.
void cAI_GridStart::Step(cAI_Driver& d) {
  if (d.mBehaviourArgument) {
    d.mAction = kAIActionHold;
    if (d.mWorld.SessionRunning()) {
      d.mBehaviourArgument = 0;
      // Staggers the starts by race position plus one of four steps from the driver index.
      // Position 10 with index 5 waits 0.2 + 2 * 0.125 = 0.45 seconds.
      mStartDelay =
          static_cast<float>(d.mpCar->mRacePosition) * 0.02f + static_cast<float>((d.mDriverIndex & 3) + 1) * 0.125f;
    }
    if (mHold) d.mAction = kAIActionHold;
    return;
  }
  mStartDelay -= kDt;
  if (mStartDelay < 0.0f) {
    mStartDelay = 0.0f;
    d.mTraffic.StartPositioning(d, 0);
  } else {
    d.mAction = kAIActionHold;
  }
  // Comes last so that a challenge hold overrides any action set by StartPositioning.
  if (mHold) d.mAction = kAIActionHold;
}

void cAI_GridStart::ReadChallengeHold(const cAI_Driver& d) {
  if (mChallengeHoldRead) return;
  // Set before the link is asked, so a failed read is not tried again until Reset.
  mChallengeHoldRead = 1;
  AIChallengeTask task;
  if (!AILinkChallengeTask(&task)) return;
  for (int k = 0; k < task.mCarCount; ++k)
    if (task.mpCars[k].mCar == d.CarIndex() && task.mpCars[k].mHold) mHold = 1;
}

// --- Qualifying run ----------------------------------------------------------------------------

void cAI_QualifyingRun::Reset() {
  // Marks that no run has started; the hook tests for values below -998.
  mStartLap = -999;
  mEndLap = 0;
}

// Moves a car from the grid to the garage, and clears the run while it is parked. The first tick
// outside the pit lane fixes the laps: leaving with mLaps at 3 sets the end lap to 5. AI cars are
// then sent in on the in lap, unless already entering.
void cAI_QualifyingRun::Hook(cAI_Driver& d) {
  if (d.mBehaviour == kAIBehaviourGrid) d.ParkInGarage();
  if (d.mBehaviour == kAIBehaviourParked) mStartLap = -999;
  if (!d.mPits.Step(d) || d.InPitLane()) return;
  if (mStartLap < -998) {
    mStartLap = d.mpCar->mLaps;
    mEndLap = mStartLap + 2;
  }
  if (IsInLap(d.mpCar->mLaps) && !d.IsPlayer() && d.mBehaviour != kAIBehaviourPitEntry) d.EnterPits(1, false);
}

// --- Rejoin ------------------------------------------------------------------------------------

void cAI_Rejoin::Keep(const cAI_Driver& d) {
  mSavedBehaviour = d.mBehaviour;
  mSavedAction = d.mAction;
  mSavedAct = d.mAct;
}

void cAI_Rejoin::Start(cAI_Driver& d) {
  // A second start during a rejoin must not save the rejoin state over the behaviour to go back
  // to.
  if (d.mBehaviour != kAIBehaviourRecover && d.mBehaviour != kAIBehaviourRejoin) Keep(d);
  d.mBehaviour = kAIBehaviourRejoin;
  d.mAction = kAIActionRejoin;
  d.mLineIndex = 0;
}

void cAI_Rejoin::Step(cAI_Driver& driver) {
  cAI_Car& car = *driver.mpCar;
  const cAI_CentreLine& track = driver.mWorld.GetCentreLine(0);
  const float lateral = car.mTrackPos.mEntry[0].mLateral;
  const float d = car.mTrackPos.mEntry[0].mDistance;
  // Too far means over 25 units from the centre, or over 8 beyond the limit on the car's side.
  // With an upper limit of 6, a lateral of 15 keeps rejoining and 13 hands back the saved state.
  const bool far = std::fabs(lateral) > 25.0f ||
                   (lateral < 0.0f ? lateral < track.LowerLimit(d) - 8.0f : lateral > track.UpperLimit(d) + 8.0f);
  if (far) {
    driver.mAction = kAIActionRejoin;
    return;
  }
  driver.mBehaviour = mSavedBehaviour;
  driver.mAction = mSavedAction;
  driver.mAct = mSavedAct;
  // If the saved state is itself a recovery or rejoin, restoring it would not get the car going
  // again, so it races instead.
  if (driver.mBehaviour == kAIBehaviourRejoin || driver.mBehaviour == kAIBehaviourRecover) {
    driver.mBehaviour = kAIBehaviourRacing;
    driver.mAction = kAIActionFreeRun;
  }
}

// --- Retirement --------------------------------------------------------------------------------

void cAI_Retirement::Retire(cAI_Driver& d) {
  // Keeps the state from before the trouble began; a repeated retirement must not overwrite it.
  if (d.mBehaviour != kAIBehaviourRecover && d.mBehaviour != kAIBehaviourRejoin && d.mBehaviour != kAIBehaviourRetired)
    d.mRejoin.Keep(d);
  d.mBehaviour = kAIBehaviourRetired;
  // Zero lets the retirement step report the car and later remove it.
  d.mBehaviourArgument = 0;
}

void cAI_Retirement::KillOff(cAI_Driver& d) {
  Retire(d);
  // With the action already on hold, the retirement step skips pulling off and goes straight to
  // reporting.
  d.mAction = kAIActionHold;
  DebugPrintf("Car %i killed off\n", d.CarIndex());
  if (std::fabs(d.mpCar->mSpeed) > 5.0f) AISendTyreSmoke(d.CarIndex(), 50, 50, 50, 50);
}

// The action selects the stage: anything other than hold or drive-to-point picks a stopping place,
// drive-to-point waits for arrival, and hold reports the car and tries to remove it.
void cAI_Retirement::Step(cAI_Driver& driver) {
  cAI_Car& car = *driver.mpCar;
  const cAI_CentreLine& track = driver.mWorld.GetCentreLine(0);
  const int self = driver.CarIndex();
  // 1. Pull off towards the side.
  if (driver.mAction != kAIActionHold && driver.mAction != kAIActionDriveToPoint) {
    driver.mAction = kAIActionDriveToPoint;
    driver.mLineIndex = 0;
    const float target = car.mTrackDistance + 100.0f;
    driver.mAct.mTargetDistance = target;
    const float wrapped = track.WrapDistance(target);
    const float entry = driver.mWorld.PitEntryDistance(), exit = driver.mWorld.PitExitDistance();
    float side = car.mLateral;
    // The pit stretch spans the start line, so it lies after the entry or before the exit. There
    // the box order picks the side, not the car's own lateral.
    if (wrapped < exit || wrapped > entry) side = driver.mWorld.Pit().mBoxOrder > 0 ? -10.0f : 10.0f;
    // Aims 8 units beyond the limit but stays 2.1 inside the edge. With a limit of 6 and an edge
    // of 12, the target is 9.9, not 14.
    driver.mAct.mTargetLateralStore = side > 0.0f
                                          ? std::min(track.UpperLimit(wrapped) + 8.0f, track.UpperEdge(wrapped) - 2.1f)
                                          : std::max(track.LowerLimit(wrapped) - 8.0f, track.LowerEdge(wrapped) + 2.1f);
    return;
  }
  // 2. Stopped.
  if (driver.mAction == kAIActionDriveToPoint) {
    if (car.mSpeed < 1.0f || car.mTrackPos.mEntry[0].mDistance > driver.mAct.mTargetDistance)
      driver.mAction = kAIActionHold;
    return;
  }
  // 3. Report the stopped car; remove it once no player is near.
  if (driver.mBehaviourArgument || driver.IsPlayer()) return;
  const float d = car.mTrackPos.mEntry[0].mDistance;
  const float lateral = car.mLateral;
  const float limit = std::fabs(lateral < 0.0f ? track.LowerLimit(d) : track.UpperLimit(d));
  int32_t kind = kAIEventRetiredAway;
  // With a limit of 6, a lateral of 4 counts as on the line, 7 as off track and 9 as away.
  if (std::fabs(lateral) < limit - 1.0f)
    kind = kAIEventRetiredOnLine;
  else if (std::fabs(lateral) < limit + 2.0f)
    kind = kAIEventOffTrackRetire;
  // Sent again on each tick until the car is removed.
  AISendEvent(kind, self);
  for (int i = 0; i < kCarCount; ++i) {
    const cAI_Car& p = driver.mWorld.Car(i);
    if (i == self || !p.mPlayer || !driver.mWorld.Driver(i).mActive) continue;
    // Any one active player blocks removal: within 800 along the track, within 800 in a straight
    // line with the car ahead of him, or within 200 in any direction.
    if (std::fabs(driver.GetGap(p, 0)) <= 800.0f) return;
    const Vec4 to = car.mPosition - p.mPosition;
    const float straight = Length(Vec4{to.x, 0.0f, to.z, 0.0f});
    if (Dot(p.mDirection, to) > 0.0f && straight <= 800.0f) return;
    if (straight <= 200.0f) return;
  }
  // Ends the reports and keeps the removal from being sent twice.
  driver.mBehaviourArgument = 1;
  car.mEventFlags[0] = 0;
  car.mType = 2;
  AISendCarIndex(CAR_OUT_OF_RACE, self);
  DebugPrintf("Car %i removed from game\n", self);
}
