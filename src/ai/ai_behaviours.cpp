// The driver's behaviours: the session hooks, the pit procedure with its box timers, the tyre
// choice, retirement and the traffic decisions of the racing behaviour.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/ai_car.h"
#include "ai/ai_driver.h"
#include "ai/ai_links.h"
#include "ai/ai_session_types.h"
#include "ai/raceline.h"
#include "core/car_messages.h"
#include "core/debug_output.h"
#include "core/message_kernel.h"

namespace {

constexpr float kDt = 1.0f / kAITicksPerSecond;
constexpr float kAlongside = 4.5f;

void Send(int32_t message, void* record) { gpMessageChains->ExecuteChain(message, record); }

void SendCar(int32_t message, int car) {
  int32_t r[4] = {car, 0, 0, 0};
  Send(message, r);
}

void SendZeroDamage(int car) {
  CarDamageUpdateRecord r{};
  r.mCar = car;
  SendRecord(CAR_DAMAGE_UPDATED, r);
}

void SendSmoke(int car, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  int32_t r[2] = {car, 0};
  const uint8_t bytes[4] = {a, b, c, d};
  std::memcpy(&r[1], bytes, 4);
  Send(CREATE_TYRE_SMOKE, r);
}

Vec4 Horizontal(const Vec4& v) { return Normalised(Vec4{v.x, 0.0f, v.z, 0.0f}); }

}  // namespace

// --- Transitions -------------------------------------------------------------------------------

void cAI_Driver::SendTeleport(const Vec4& position, const Vec4& forward, const Vec4& velocity, int32_t reason) const {
  CarTeleportRecord r{};
  r.mCar = CarIndex();
  const Vec4 f = Horizontal(forward);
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
  Send(CAR_TELEPORT, &r);
}

void cAI_Driver::EnterPits(int32_t argument, bool place) {
  if (mBehaviour == kAIBehaviourPitEntry && InPitLane()) return;
  mBehaviour = kAIBehaviourPitEntry;
  mBehaviourArgument = argument;
  mAct.mApproach = 0;
  if (place && mpPitLine && mpPitLine->IsPresent()) {
    mLineIndex = 1;
    Vec4 p, d;
    mpPitLine->PlaceOnLine(mWorld.Pit().mZoneStart + 1.0f, p, d);
    d = Horizontal(d);
    const float speed =
        mWorld.InteractivePitStops() ? std::max(mWorld.Pit().mSpeedLimit + 10.0f, mpCar->mSpeed) : GetLineSpeed(0.0f);
    // The placement keeps the pit line's own height: the physics puts the car where the matrix says.
    SendTeleport(p, d, d * speed, kAITeleportInPlace);
  }
  mAction = kAIActionFreeRun;
}

void cAI_Driver::StartPitStop() {
  const int car = CarIndex();
  // Every car that stands in its box says so, the computer cars too: the pit crews work a stop
  // only once told the car is there.
  CarStoppedInPitRecord stopped{car, kCarStoppedInPitBox};
  Send(CAR_STOPPED_IN_PIT, &stopped);
  mBehaviour = kAIBehaviourPitStop;
  mStopTicks = 20;
  if (IsPlayer()) {
    mServiceTime = 0.0f;
    mBehaviourArgument = 1;
  } else {
    mBehaviourArgument = 0;
    mServiceTime = 10.0f;
    ChooseTyres(false, mpCar->mTyreType);
    SendZeroDamage(car);
    SendCar(NOSE_FIXED, car);
  }
  mAction = kAIActionHold;
  mLineIndex = 1;
}

void cAI_Driver::ParkInGarage() {
  const int car = CarIndex();
  if (IsPlayer()) {
    CarStoppedInPitRecord parked{car, kCarStoppedInGarage};
    Send(CAR_STOPPED_IN_PIT, &parked);
  }
  mBehaviour = kAIBehaviourParked;
  mLineIndex = 1;
  mBehaviourArgument = 1;
  mStopTicks = 0;
  mAction = kAIActionHold;
  SendCar(NOSE_FIXED, car);
  if (!IsPlayer()) SendZeroDamage(car);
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

void cAI_Driver::Rejoin() {
  if (mBehaviour != kAIBehaviourRecover && mBehaviour != kAIBehaviourRejoin) {
    mSavedBehaviour = mBehaviour;
    mSavedAction = mAction;
    mSavedAct = mAct;
  }
  mBehaviour = kAIBehaviourRejoin;
  mAction = kAIActionRejoin;
  mLineIndex = 0;
}

void cAI_Driver::Retire() {
  if (mBehaviour != kAIBehaviourRecover && mBehaviour != kAIBehaviourRejoin && mBehaviour != kAIBehaviourRetired) {
    mSavedBehaviour = mBehaviour;
    mSavedAction = mAction;
    mSavedAct = mAct;
  }
  mBehaviour = kAIBehaviourRetired;
  mBehaviourArgument = 0;
}

void cAI_Driver::KillOff() {
  Retire();
  mAction = kAIActionHold;
  DebugPrintf("Car %i killed off\n", CarIndex());
  if (std::fabs(mpCar->mSpeed) > 5.0f) SendSmoke(CarIndex(), 50, 50, 50, 50);
}

void cAI_Driver::PlaceOnTrack() {
  cAI_Car& car = *mpCar;
  const cAI_CentreLine& line = mWorld.GetCentreLine(mLineIndex);
  const int n = mLineIndex == 1 ? 1 : 0;
  const float d = car.mTrackPos.mEntry[n].mDistance;
  float lateral = car.mTrackPos.mEntry[n].mLateral;
  float lo = line.LowerLimit(d), hi = line.UpperLimit(d);
  if (n == 1 && AILinkRoundNumber() == 16) lo += 1.5f;
  lateral = std::clamp(lateral, std::min(lo, hi), std::max(lo, hi));
  if (mWorld.Phase() == AISessionPhase::kRace) {
    const float marshal = mWorld.GetFlagMarshalLateral();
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
  SendTeleport(p, dir, Horizontal(dir) * speed, kAITeleportInPlace);
}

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
  Send(CAR_TYRE_SELECTION_CHANGED, r);
  ChooseRaceline();
  return true;
}

void cAI_Driver::ReturnToLine() {
  mAction = kAIActionFollowLine;
  const cAI_Raceline* line = CurrentLine();
  if (!line) return;
  Vec4 p, dir;
  const int n = mLineIndex == 1 ? 1 : 0;
  const float d = mpCar->mTrackPos.mEntry[n].mDistance;
  if (!line->PlaceOnLine(d, p, dir)) return;
  const bool aligned = Dot(Horizontal(mpCar->mDirection), Horizontal(dir)) > 0.99f;
  if (aligned && std::fabs(mpCar->mTrackPos.mEntry[n].mLateral - line->GetLateral(n, d)) < 0.2f)
    mAction = kAIActionFreeRun;
}

int cAI_Driver::GetPitBox() const {
  int box = mPitStopIndex;
  const cAI_PitGeometry& pit = mWorld.Pit();
  if (IsPlayer() && (mWorld.InteractivePitStops() || mWorld.PitControl())) {
    if (pit.mBoxOrder > 0)
      box = std::max(box, pit.mFirstBoxBeyondZone);
    else
      box = std::min(box, pit.mFirstBoxBeyondZone);
  }
  return box;
}

bool cAI_Driver::IsPitExitClear() const {
  if (mBehaviour != kAIBehaviourParked) return true;
  for (int i = 0; i < kCarCount; ++i) {
    if (i == CarIndex() || !mWorld.Driver(i).mActive) continue;
    const cAI_Driver& other = mWorld.Driver(i);
    if (!other.InPitLane() || other.mBehaviour == kAIBehaviourParked) continue;
    if (std::fabs(GetGap(mWorld.Car(i), 1)) < 50.0f) return false;
  }
  return true;
}

int32_t cAI_Driver::GetRunLapsLeft() const {
  return mWorld.Phase() == AISessionPhase::kQualify ? mRunEndLap - mpCar->mLaps : -1;
}

void cAI_Driver::ReadChallengeHold() {
  if (mChallengeHoldRead) return;
  mChallengeHoldRead = 1;
  AIChallengeTask task;
  if (!AILinkChallengeTask(&task)) return;
  for (int k = 0; k < task.mCarCount; ++k)
    if (task.mpCars[k].mCar == CarIndex() && task.mpCars[k].mHold) mHold = 1;
}

// --- Session hooks -----------------------------------------------------------------------------

void cAI_Driver::PreviewHook() { mBehaviour = kAIBehaviourFreeRun; }

void cAI_Driver::PracticeHook() {
  if (PitStep() && mBehaviour == kAIBehaviourGrid) mBehaviour = kAIBehaviourFreeRun;
}

void cAI_Driver::QualifyingHook() {
  if (mBehaviour == kAIBehaviourGrid) ParkInGarage();
  if (mBehaviour == kAIBehaviourParked) mRunStartLap = -999;
  if (!PitStep() || InPitLane()) return;
  if (mRunStartLap < -998) {
    mRunStartLap = mpCar->mLaps;
    mRunEndLap = mRunStartLap + 2;
  }
  if (mpCar->mLaps >= mRunEndLap && !IsPlayer() && mBehaviour != kAIBehaviourPitEntry) EnterPits(1, false);
}

void cAI_Driver::RaceHook() {
  if (PitStep() && mBehaviour == kAIBehaviourGrid && mBehaviourArgument == 0 && mStartDelay <= 0.0f) {
    mBehaviour = kAIBehaviourRacing;
    mPositionCounter = -240;
    mAction = kAIActionPosition;
  }
}

void cAI_Driver::ChallengeHook() {
  if (PitStep() && mBehaviour == kAIBehaviourGrid && mBehaviourArgument == 0 && mpCar->mType != 0)
    mBehaviour = kAIBehaviourFreeRun;
}

bool cAI_Driver::PitStep() {
  cAI_Car& car = *mpCar;
  const int self = CarIndex();
  const Vec4 inPlace{car.mPosition.x, car.mPosition.y, car.mPosition.z, 0.0f};
  // 1. Parked with a leave request taken: out of the garage.
  if (mBehaviour == kAIBehaviourParked && mStopTicks == 0 && mBehaviourArgument == 0) {
    SendTeleport(inPlace, car.mDirection, Vec4{}, kAITeleportInPlace);
    mBehaviourArgument = 1;
    mBehaviour = kAIBehaviourPitExit;
    return false;
  }
  // 2. A serviced computer car leaves once its time is up and the lane behind is clear.
  if (mBehaviour == kAIBehaviourPitStop && mBehaviourArgument == 0) {
    if (mServiceTime >= 0.0f) mServiceTime -= kDt;
    if (mServiceTime < 0.0f) {
      const int behind = mWorld.GetNextCarBehind(self, 1);
      bool blocked = false;
      if (behind >= 0) {
        const cAI_Car& other = mWorld.Car(behind);
        const float gap = -GetGap(other, 1);
        blocked = gap >= 0.0f && gap <= 25.0f && std::fabs(other.mTrackPos.mEntry[1].mLateral) < 3.5f &&
                  mWorld.Driver(behind).InPitLane();
      }
      if (!blocked) {
        SendTeleport(inPlace, car.mDirection, Vec4{}, kAITeleportInPlace);
        mBehaviourArgument = 0;
        mBehaviour = kAIBehaviourPitExit;
        return false;
      }
    }
  }
  // 3. A computer car whose box is taken drives through.
  if (mBehaviour == kAIBehaviourPitEntry && !IsPlayer() && InPitLane() && mBehaviourArgument == 0 &&
      !mWorld.BoxFree(GetPitBox())) {
    mBehaviour = kAIBehaviourPitExit;
    mBehaviourArgument = 0;
    if (mWorld.BoxNotOccupied(GetPitBox())) {
      SendCar(NOSE_FIXED, self);
    } else if (gAIWorldLinks.mTeamMateCarNumber && gAIWorldLinks.mTeamMateCarNumber() == self) {
      DebugPrintf("\n----- Teammate exiting pits without fix - %d --------\n", self);
    } else {
      SendCar(NOSE_FIXED, self);
    }
  }
  // 4. A computer car at a box a player's stop took.
  if (mBehaviour == kAIBehaviourPitStop && !IsPlayer() && !mWorld.BoxNotOccupied(GetPitBox())) {
    mBehaviour = kAIBehaviourPitExit;
    mBehaviourArgument = 0;
    SendCar(NOSE_FIXED, self);
  }
  // 5. Out of the pit lane.
  if (mBehaviour == kAIBehaviourPitExit &&
      car.mTrackPos.mEntry[1].mDistance + 20.0f > mWorld.GetCentreLine(1).mLength) {
    mLineIndex = 0;
    mBehaviour = kAIBehaviourRacing;
  }
  return true;
}

// --- Behaviour steps ---------------------------------------------------------------------------

bool cAI_Driver::BehaviourStep() {
  switch (mBehaviour) {
    case kAIBehaviourGrid:
      GridStep();
      return true;
    case kAIBehaviourRacing:
      RacingStep();
      return true;
    case kAIBehaviourFreeRun:
      mAction = kAIActionFreeRun;
      if (InPitLane()) mDirectYaw = 1;
      return true;
    case kAIBehaviourPitEntry:
      PitEntryStep();
      return true;
    case kAIBehaviourPitExit:
      PitExitStep();
      return true;
    case kAIBehaviourParked:
      ParkedStep();
      return true;
    case kAIBehaviourPitStop:
      PitStopStep();
      return true;
    case kAIBehaviourRejoin:
      RejoinStep();
      return true;
    case kAIBehaviourRetired:
      RetiredStep();
      return true;
    default:
      DebugPrintf("AI - Illegal behaviour found\n");
      return false;
  }
}

void cAI_Driver::GridStep() {
  if (mBehaviourArgument) {
    mAction = kAIActionHold;
    if (mWorld.SessionRunning()) {
      mBehaviourArgument = 0;
      mStartDelay =
          static_cast<float>(mpCar->mRacePosition) * 0.02f + static_cast<float>((mDriverIndex & 3) + 1) * 0.125f;
    }
    if (mHold) mAction = kAIActionHold;
    return;
  }
  mStartDelay -= kDt;
  if (mStartDelay < 0.0f) {
    mStartDelay = 0.0f;
    mPositionCounter = 0;
    mAction = kAIActionPosition;
  } else {
    mAction = kAIActionHold;
  }
  if (mHold) mAction = kAIActionHold;
}

void cAI_Driver::RacingStep() {
  cAI_Car& car = *mpCar;
  // 1. Off the end of the pit lane onto the track.
  if (InPitLane() && car.mTrackPos.mEntry[1].mDistance > mWorld.GetCentreLine(1).mLength - 30.0f) mLineIndex = 0;
  // 2. Traffic decisions.
  if (mAction != kAIActionPosition) {
    if (IsBoxedIn()) {
      mAction = kAIActionPosition;
      mPositionCounter = 0;
    } else if (mAction != kAIActionChooseLane) {
      if (FindSlowCarAhead() >= 0) {
        mAction = kAIActionPosition;
        mPositionCounter = 0;
      } else if (mAction != kAIActionSlowOnLine && mAction != kAIActionOvertake && ShouldLetBy()) {
        mAction = kAIActionSlowOnLine;
        mAct.mTargetCar = mWorld.GetNextCarBehind(CarIndex(), mLineIndex);
      } else if (mAction != kAIActionFollowCar && mAction != kAIActionOvertake && ShouldFollow() >= 0) {
        mAction = kAIActionFollowCar;
        mAct.mTargetCar = ShouldFollow();
      } else if (mAction != kAIActionOvertake) {
        const int target = ChooseOvertakeTarget();
        if (target >= 0) {
          mAction = kAIActionOvertake;
          mAct.mTargetCar = target;
          mAct.mGapValues[0] = 0.0f;
          mAct.mSide = 0;
          mAct.mPassFlag = 0;
        }
      }
    }
  }
  // 3. Exit tests.
  bool done = false;
  const cAI_Car* target = mWorld.GetCar(mAct.mTargetCar);
  switch (mAction) {
    case kAIActionChooseLane:
      done = FindSlowCarAhead() < 0;
      break;
    case kAIActionFreeRun:
      break;
    case kAIActionFollowLine: {
      const int32_t before = mAction;
      ReturnToLine();
      done = mAction == kAIActionFreeRun;
      if (!done) mAction = before;
      break;
    }
    case kAIActionFollowCar: {
      const float gap = target ? GetGap(*target, mLineIndex) : 0.0f;
      done = !target || !target->mWheelSurfaceFlag || gap < 0.0f || gap > 20.0f;
      break;
    }
    case kAIActionOvertake: {
      if (!target) {
        done = true;
        break;
      }
      const float e = GetGap(*target, 0);
      const float closing = GetClosingSpeed(*target);
      const float reach = closing > 0.0f && e >= 0.0f ? 2.0f * (closing + kAlongside) : 2.0f * kAlongside;
      const bool aiCar = target->mType == 0 && !target->mPlayer;
      done = e < -kAlongside || (aiCar && e < -0.01f) || e > reach;
      break;
    }
    case kAIActionPosition:
      if (!IsBoxedIn()) {
        if (++mPositionCounter >= 11) done = true;
      } else if (mPositionCounter > 0) {
        mPositionCounter = 0;
      }
      break;
    case kAIActionSlowOnLine: {
      const int behind = mWorld.GetNextCarBehind(CarIndex(), mLineIndex);
      const float gap = behind >= 0 ? GetGap(mWorld.Car(behind), mLineIndex) : 0.0f;
      done = behind != mAct.mTargetCar || gap > 0.0f || gap < -72.0f;
      break;
    }
    default:
      DebugPrintf("Action %d not supported by this behaviour - return to default action\n", mAction);
      mAction = kAIActionFreeRun;
      break;
  }
  if (done) ReturnToLine();
}

void cAI_Driver::PitEntryStep() {
  cAI_Car& car = *mpCar;
  if (!InPitLane()) {
    const float d = car.mTrackDistance;
    const float entry = mWorld.PitEntryDistance();
    if (d > entry - 40.0f && d <= entry) {
      mAction = kAIActionQueue;
      mLineIndex = 1;
      car.mTrackPos.mEntry[1].mValid = 0;
    } else {
      RacingStep();
    }
    return;
  }
  if (mBehaviourArgument) {
    if (mAction != kAIActionEnterGarage) {
      mAct.mRememberedLine = mLineIndex;
      mAct.mApproach = 0;
    }
    mAction = kAIActionEnterGarage;
    return;
  }
  const int box = GetPitBox();
  if (IsPlayer()) {
    mWorld.OccupyBox(box - 1);
    mWorld.OccupyBox(box);
    mWorld.OccupyBox(box + 1);
  }
  if (mAction != kAIActionEnterPitBox) {
    mAction = kAIActionEnterPitBox;
    mPitStopIndex = box;
    mAct.mGapValues[0] = 1000.0f;
    mAct.mGapValues[1] = -1000.0f;
    mAct.mGapValues[2] = 0.0f;
    mAct.mGapValues[3] = car.mSpeed;
    mAct.mApproach = 0;
  }
}

void cAI_Driver::PitExitStep() {
  cAI_Car& car = *mpCar;
  const cAI_TrackPosEntry& e = car.mTrackPos.mEntry[1];
  mLineIndex = 1;
  const float offLine = std::fabs(e.mLateral - GetLineLateral(1, 0.0f));
  if (mBehaviourArgument) {
    const int g = mGarageBox;
    const cAI_PitGeometry& pit = mWorld.Pit();
    const float gl = g >= 0 && g < pit.mGarageCount ? pit.mGarages[g].mEntry[1].mLateral : e.mLateral;
    if (std::fabs(e.mLateral - gl) < 2.0f)
      mAction = kAIActionCreep;
    else if (std::fabs(e.mHeading) > 0.1f)
      mAction = kAIActionCreepToLine;
    else if (offLine > 1.0f)
      ReturnToLine();
    else
      mAction = kAIActionQueue;
    return;
  }
  const int box = mPitStopIndex;
  const cAI_PitGeometry& pit = mWorld.Pit();
  const float bd = box >= 0 && box < pit.mBoxCount ? pit.mBoxes[box].mEntry[1].mDistance : -1000.0f;
  if (std::fabs(e.mDistance - bd) < 3.0f) {
    mAction = kAIActionCreep;
    if (IsPlayer()) {
      mWorld.OccupyBox(box);
      mWorld.OccupyBox(box + pit.mBoxOrder);
    }
  } else if (std::fabs(e.mLateral) > 3.0f) {
    mAction = kAIActionCreepToLine;
  } else if (offLine > 1.0f) {
    ReturnToLine();
  } else {
    mAction = kAIActionQueue;
  }
}

void cAI_Driver::ParkedStep() {
  mAction = kAIActionHold;
  const int self = CarIndex();
  if (mStopTicks == 0 && mBehaviourArgument && mWorld.LeaveRequested(self)) {
    if (!IsPlayer()) ChooseTyres(false, mpCar->mTyreType);
    mWorld.ClearLeaveRequest(self);
    mBehaviourArgument = 0;
  }
}

void cAI_Driver::PitStopStep() {
  mAction = kAIActionHold;
  const int self = CarIndex();
  const int box = GetPitBox();
  if (IsPlayer()) {
    mWorld.OccupyBox(box - 1);
    mWorld.OccupyBox(box);
    mWorld.OccupyBox(box + 1);
  } else {
    mWorld.MarkBox(box);
  }
  if (!mBehaviourArgument) return;
  bool release = IsPlayer() && mWorld.InteractivePitStops() ? mWorld.AccelerateHeld(self) : mWorld.LeaveRequested(self);
  if (!IsPlayer()) {
    if (mStopTicks > 0 && --mStopTicks == 0) release = true;
    if (release) ChooseTyres(false, mpCar->mTyreType);
  }
  if (release) {
    SendCar(NOSE_FIXED, self);
    mWorld.ClearLeaveRequest(self);
    mBehaviourArgument = 0;
    SendSmoke(self, 0, 0, 50, 50);
    mBehaviour = kAIBehaviourPitExit;
  }
}

void cAI_Driver::RejoinStep() {
  cAI_Car& car = *mpCar;
  const cAI_CentreLine& track = mWorld.GetCentreLine(0);
  const float lateral = car.mTrackPos.mEntry[0].mLateral;
  const float d = car.mTrackPos.mEntry[0].mDistance;
  const bool far = std::fabs(lateral) > 25.0f ||
                   (lateral < 0.0f ? lateral < track.LowerLimit(d) - 8.0f : lateral > track.UpperLimit(d) + 8.0f);
  if (far) {
    mAction = kAIActionRejoin;
    return;
  }
  mBehaviour = mSavedBehaviour;
  mAction = mSavedAction;
  mAct = mSavedAct;
  if (mBehaviour == kAIBehaviourRejoin || mBehaviour == kAIBehaviourRecover) {
    mBehaviour = kAIBehaviourRacing;
    mAction = kAIActionFreeRun;
  }
}

void cAI_Driver::RetiredStep() {
  cAI_Car& car = *mpCar;
  const cAI_CentreLine& track = mWorld.GetCentreLine(0);
  const int self = CarIndex();
  // 1. Pull off towards the side.
  if (mAction != kAIActionHold && mAction != kAIActionDriveToPoint) {
    mAction = kAIActionDriveToPoint;
    mLineIndex = 0;
    const float target = car.mTrackDistance + 100.0f;
    mAct.mTargetDistance = target;
    const float wrapped = track.WrapDistance(target);
    const float entry = mWorld.PitEntryDistance(), exit = mWorld.PitExitDistance();
    float side = car.mLateral;
    if (wrapped < exit || wrapped > entry) side = mWorld.Pit().mBoxOrder > 0 ? -10.0f : 10.0f;
    mAct.mTargetLateralStore = side > 0.0f
                                   ? std::min(track.UpperLimit(wrapped) + 8.0f, track.UpperEdge(wrapped) - 2.1f)
                                   : std::max(track.LowerLimit(wrapped) - 8.0f, track.LowerEdge(wrapped) + 2.1f);
    return;
  }
  // 2. Stopped.
  if (mAction == kAIActionDriveToPoint) {
    if (car.mSpeed < 1.0f || car.mTrackPos.mEntry[0].mDistance > mAct.mTargetDistance) mAction = kAIActionHold;
    return;
  }
  // 3. Report the stopped car; remove it once no player is near.
  if (mBehaviourArgument || IsPlayer()) return;
  const float d = car.mTrackPos.mEntry[0].mDistance;
  const float lateral = car.mLateral;
  const float limit = std::fabs(lateral < 0.0f ? track.LowerLimit(d) : track.UpperLimit(d));
  int32_t kind = kAIEventRetiredAway;
  if (std::fabs(lateral) < limit - 1.0f)
    kind = kAIEventRetiredOnLine;
  else if (std::fabs(lateral) < limit + 2.0f)
    kind = kAIEventOffTrackRetire;
  int32_t event[2] = {kind, self};
  Send(EVENT_OCCURED, event);
  for (int i = 0; i < kCarCount; ++i) {
    const cAI_Car& p = mWorld.Car(i);
    if (i == self || !p.mPlayer || !mWorld.Driver(i).mActive) continue;
    if (std::fabs(GetGap(p, 0)) <= 800.0f) return;
    const Vec4 to = car.mPosition - p.mPosition;
    const float straight = Length(Vec4{to.x, 0.0f, to.z, 0.0f});
    if (Dot(p.mDirection, to) > 0.0f && straight <= 800.0f) return;
    if (straight <= 200.0f) return;
  }
  mBehaviourArgument = 1;
  car.mEventFlags[0] = 0;
  car.mType = 2;
  SendCar(CAR_OUT_OF_RACE, self);
  DebugPrintf("Car %i removed from game\n", self);
}

// --- Traffic predicates ------------------------------------------------------------------------

float cAI_Driver::GetSlowThreshold(const cAI_Car& other) const {
  if (!HasFlagLimit() && mWorld.NoFlagLimit(other.mCarIndex)) return 0.7f * GetLineSpeed(GetGap(other, 0));
  return 1.0f;
}

int cAI_Driver::FindSlowCarAhead() const {
  int c = CarIndex();
  for (int walked = 0; walked < kCarCount; ++walked) {
    c = mWorld.GetNextCarAheadOf(c, CarIndex(), mLineIndex);
    if (c < 0) return -1;
    const cAI_Car& other = mWorld.Car(c);
    const float a = GetGap(other, 0);
    if (a <= 2.5f) continue;
    if (a > 300.0f) return -1;
    if (!other.mWheelSurfaceFlag || !(other.mSpeed < GetSlowThreshold(other))) continue;
    float ap = a - 4.0f;
    if (ap > -4.0f && ap < 0.01f) ap = 0.01f;
    const float closing = GetClosingSpeed(other);
    const float t = closing > 0.0f ? ap / closing : -1.0f;
    if (ap > 0.0f && ((t >= 0.0f && t <= 2.0f) || ap < 20.0f)) return c;
  }
  return -1;
}

int cAI_Driver::FindCarAlongside() const {
  const int self = CarIndex();
  int found = -1;
  int c = self;
  for (int walked = 0; walked < kCarCount; ++walked) {
    c = mWorld.GetNextCarAheadOf(c, self, mLineIndex);
    if (c < 0 || GetGap(mWorld.Car(c), 0) > kAlongside) break;
    if (found >= 0 && found != c) return -2;
    found = c;
  }
  c = self;
  for (int walked = 0; walked < kCarCount; ++walked) {
    c = mWorld.GetNextCarBehindOf(c, self, mLineIndex);
    if (c < 0) break;
    const cAI_Car& other = mWorld.Car(c);
    if (-GetGap(other, 0) > kAlongside) break;
    if (std::fabs(other.mLateral - mpCar->mLateral) <= 2.0f) continue;
    if (found >= 0 && found != c) return -2;
    found = c;
  }
  return found >= 0 ? found : self;
}

bool cAI_Driver::IsBoxedIn() const {
  const int s = FindCarAlongside();
  if (s == -2) return true;
  int near[kCarCount];
  int count = 0;
  int c = CarIndex();
  for (int walked = 0; walked < kCarCount; ++walked) {
    c = mWorld.GetNextCarAheadOf(c, CarIndex(), mLineIndex);
    if (c < 0 || GetGap(mWorld.Car(c), 0) > kAlongside) break;
    near[count++] = c;
  }
  for (int i = 0; i < count; ++i)
    for (int j = i + 1; j < count; ++j)
      if (std::fabs(mWorld.Car(near[i]).mLateral - mWorld.Car(near[j]).mLateral) > 1.5f) return true;
  return false;
}

int cAI_Driver::ShouldFollow() const {
  const int ahead = mWorld.GetNextCarAhead(CarIndex(), mLineIndex);
  if (ahead < 0) return -1;
  const cAI_Car& other = mWorld.Car(ahead);
  if (!other.mWheelSurfaceFlag) return -1;
  const float x = GetGap(other, mLineIndex);
  const bool follow = HasFlagLimit() ? (x >= 0.0f && x < 35.0f) : (x > 2.5f && x < 20.0f);
  return follow ? ahead : -1;
}

bool cAI_Driver::ShouldLetBy() const {
  const int behind = mWorld.GetNextCarBehind(CarIndex(), mLineIndex);
  if (behind < 0) return false;
  const cAI_Car& other = mWorld.Car(behind);
  const float x = GetGap(other, mLineIndex);
  if (!(x > -60.0f && x < 0.0f)) return false;
  bool counts = mWorld.FlagLimit(CarIndex()).mBlueFlag != 0;
  if (!counts && mWorld.Phase() == AISessionPhase::kQualify) {
    const bool onRunLap = mpCar->mLaps == mRunStartLap || mpCar->mLaps == mRunEndLap;
    const cAI_Driver& od = mWorld.Driver(behind);
    const bool otherOnRun = other.mLaps == od.mRunStartLap || other.mLaps == od.mRunEndLap;
    counts = onRunLap && (other.mPlayer || !otherOnRun);
  }
  return counts && x <= -20.0f;
}

int cAI_Driver::ChooseOvertakeTarget() const {
  const int self = CarIndex();
  const int s = FindCarAlongside();
  if (s == -2) return -1;
  int candidate = s;
  const cAI_Car* alongside = mWorld.GetCar(s);
  const bool attack =
      s == self || (alongside && alongside->mType == 0 && !alongside->mPlayer && GetGap(*alongside, 0) <= 0.0f);
  if (attack) {
    if (HasFlagLimit()) return -1;
    const int t = mWorld.GetNextCarAhead(self, mLineIndex);
    if (t < 0) return -1;
    const cAI_Car& tc = mWorld.Car(t);
    const float a = GetGap(tc, 0);
    float start = 0.0f, end = 0.0f, turn = 0.0f;
    if (!mWorld.GetNextCorner(mpCar->mTrackDistance, &start, &end, &turn)) return -1;
    const float length = mWorld.GetCentreLine(0).mLength;
    const float e = end < 0.0f ? end + length : end;
    if (e < a) return -1;
    const cAI_Raceline* line = CurrentLine();
    if (!line) return -1;
    const float lap = line->GetLapTime();
    const float endTime = line->GetTime(mWorld.GetCentreLine(0).WrapDistance(mpCar->mTrackDistance + end));
    auto positive = [lap](float t) {
      if (t < 0.0f) t += lap;
      return t < 0.0f ? 10000.0f : t;
    };
    const float w = positive(endTime - line->GetTime(mpCar->mTrackDistance));
    const float l = positive(endTime - line->GetTime(tc.mTrackDistance));
    const float b = std::max(0.01f, GetSpeedFactor());
    const float vl = std::max(0.01f, GetLineSpeed(a));
    const float vt = std::max(0.01f, tc.mSpeed);
    if (!(l / (vt / vl * b) - w / b > 0.0f && a >= 0.0f && a < 10.0f)) return -1;
    candidate = t;
  }
  const cAI_Car* cand = mWorld.GetCar(candidate);
  if (!cand || candidate == self) return -1;
  const cAI_Driver& cd = mWorld.Driver(candidate);
  const int theirs = cd.mpCar ? cd.FindCarAlongside() : -1;
  if (theirs != self && theirs != candidate) return -1;
  if (cand->mType == 0 && !cand->mPlayer && cd.mAction == kAIActionOvertake) return -1;
  return candidate;
}
