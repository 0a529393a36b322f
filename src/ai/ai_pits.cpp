// The pit procedure: pit entry, the stop at the box with the box timers, the garage and the pit
// exit, the transitions into them and the pit-lane actions (queue, enter garage, enter pit box).
#include <algorithm>
#include <cmath>

#include "ai/ai_behaviours.h"
#include "ai/ai_car.h"
#include "ai/ai_driver.h"
#include "ai/ai_driver_messages.h"
#include "ai/ai_links.h"
#include "ai/ai_session_types.h"
#include "ai/raceline.h"
#include "core/car_messages.h"
#include "core/debug_output.h"
#include "core/message_kernel.h"
#include "core/race_event_messages.h"

namespace {

// One AI tick in seconds, the step by which Step counts the service time down.
constexpr float kDt = 1.0f / kAITicksPerSecond;

}  // namespace

// Zero ticks matter beyond the stop itself: both ParkedStep and the first case of Step let a car
// out of its garage only while mStopTicks is 0.
void cAI_PitProcedure::Reset() {
  mStopTicks = 0;
  mServiceTime = 0.0f;
}

// Starts a pit visit. The argument picks the goal that EntryStep later reads: non-zero sends the
// car to its garage, zero to its pit box. With place set, the car is also moved straight onto the
// pit line. Once the car is in the lane on a pit entry, a repeated call changes nothing, so an
// approach under way is not restarted.
void cAI_PitProcedure::EnterPits(cAI_Driver& driver, int32_t argument, bool place) {
  if (driver.mBehaviour == kAIBehaviourPitEntry && driver.InPitLane()) return;
  // A car parked in its garage is where a pit visit ends: the hand-over that comes with a garage
  // teleport leaves it standing there until its leave request, not driven out to its box.
  if (driver.mBehaviour == kAIBehaviourParked) return;
  driver.mBehaviour = kAIBehaviourPitEntry;
  driver.mBehaviourArgument = argument;
  // Both EnterGarage and EnterPitBox read this stage and must begin from 0, their queueing stage.
  // A stage left from an earlier visit would skip the drive along the lane.
  driver.mAct.mApproach = 0;
  if (place && driver.mpPitLine && driver.mpPitLine->IsPresent()) {
    driver.mLineIndex = 1;
    Vec4 p, d;
    driver.mpPitLine->PlaceOnLine(driver.mWorld.Pit().mZoneStart + 1.0f, p, d);
    d = AIHorizontal(d);
    // With interactive stops the car arrives at 10 m/s over the limit or more, so there is speed
    // left to brake off: with a limit of 22, a car at 25 gets 32 and a car at 40 keeps 40.
    // Otherwise the line's own speed is used.
    const float speed = driver.mWorld.InteractivePitStops()
                            ? std::max(driver.mWorld.Pit().mSpeedLimit + 10.0f, driver.mpCar->mSpeed)
                            : driver.GetLineSpeed(0.0f);
    // The placement keeps the pit line's own height: the physics puts the car where the matrix says.
    driver.SendTeleport(p, d, d * speed, kAITeleportInPlace);
  }
  driver.mAction = kAIActionFreeRun;
}

// Begins the stop in the box. The behaviour argument decides who ends it: a player's car gets 1
// and waits in StopStep for a release, a computer car gets 0 and is let go by the service time
// that Step counts down. Its tyres, damage and nose are dealt with at once, so the remaining time
// is only waiting.
void cAI_PitProcedure::StartPitStop(cAI_Driver& driver) {
  const int car = driver.CarIndex();
  // Every car that stands in its box says so, the computer cars too: the pit crews work a stop
  // only once told the car is there.
  CarStoppedInPitRecord stopped{car, kCarStoppedInPitBox};
  AISend(CAR_STOPPED_IN_PIT, &stopped);
  driver.mBehaviour = kAIBehaviourPitStop;
  mStopTicks = 20;
  if (driver.IsPlayer()) {
    mServiceTime = 0.0f;
    driver.mBehaviourArgument = 1;
  } else {
    driver.mBehaviourArgument = 0;
    mServiceTime = 10.0f;
    driver.ChooseTyres(false, driver.mpCar->mTyreType);
    AISendZeroDamage(car);
    AISendCarIndex(NOSE_FIXED, car);
  }
  driver.mAction = kAIActionHold;
  driver.mLineIndex = 1;
}

// Ends a pit visit in the garage. Argument 1 means waiting: ParkedStep turns it to 0 when a leave
// request arrives, and Step then drives the car out.
void cAI_PitProcedure::ParkInGarage(cAI_Driver& driver) {
  const int car = driver.CarIndex();
  if (driver.IsPlayer()) {
    CarStoppedInPitRecord parked{car, kCarStoppedInGarage};
    AISend(CAR_STOPPED_IN_PIT, &parked);
  }
  driver.mBehaviour = kAIBehaviourParked;
  driver.mLineIndex = 1;
  driver.mBehaviourArgument = 1;
  // A box stop sets this to 20, and the way out of the garage asks for 0, so a count left over
  // would keep the car parked.
  mStopTicks = 0;
  driver.mAction = kAIActionHold;
  AISendCarIndex(NOSE_FIXED, car);
  if (!driver.IsPlayer()) AISendZeroDamage(car);
}

// Gives the box to use now, which can differ from the stored one. Under interactive stops or pit
// control a player's car may not use a box before the first one beyond the zone, and "before"
// follows the numbering direction. With that box at 5 and rising numbers, box 3 becomes 5 and box
// 8 stays; with falling numbers, box 8 becomes 5.
int cAI_PitProcedure::GetPitBox(const cAI_Driver& driver) const {
  int box = mPitStopIndex;
  const cAI_PitGeometry& pit = driver.mWorld.Pit();
  if (driver.IsPlayer() && (driver.mWorld.InteractivePitStops() || driver.mWorld.PitControl())) {
    if (pit.mBoxOrder > 0)
      box = std::max(box, pit.mFirstBoxBeyondZone);
    else
      box = std::min(box, pit.mFirstBoxBeyondZone);
  }
  return box;
}

// Matters only for a parked car; any other behaviour gets true at once. The gap is taken without
// its sign, so a car moving in the lane 30 m ahead blocks the exit just as one 30 m behind does.
// Other parked cars do not count.
bool cAI_PitProcedure::IsPitExitClear(const cAI_Driver& driver) const {
  if (driver.mBehaviour != kAIBehaviourParked) return true;
  for (int i = 0; i < kCarCount; ++i) {
    if (i == driver.CarIndex() || !driver.mWorld.Driver(i).mActive) continue;
    const cAI_Driver& other = driver.mWorld.Driver(i);
    if (!other.InPitLane() || other.mBehaviour == kAIBehaviourParked) continue;
    if (std::fabs(driver.GetGap(driver.mWorld.Car(i), 1)) < 50.0f) return false;
  }
  return true;
}

// Makes the transitions between the pit behaviours. It returns false only on a tick that sends the
// car out of its garage or box with a teleport on the spot at zero velocity. The later cases run
// on in order, so a car switched to the exit by case 3 or 4 can still be handed to racing by case
// 5 in the same tick.
bool cAI_PitProcedure::Step(cAI_Driver& driver) {
  cAI_Car& car = *driver.mpCar;
  const int self = driver.CarIndex();
  const Vec4 inPlace{car.mPosition.x, car.mPosition.y, car.mPosition.z, 0.0f};
  // 1. Parked with a leave request taken: out of the garage.
  if (driver.mBehaviour == kAIBehaviourParked && mStopTicks == 0 && driver.mBehaviourArgument == 0) {
    driver.SendTeleport(inPlace, car.mDirection, Vec4{}, kAITeleportInPlace);
    // Tells ExitStep that the car comes from a garage; the exits from a pit box set 0 instead.
    driver.mBehaviourArgument = 1;
    driver.mBehaviour = kAIBehaviourPitExit;
    return false;
  }
  // 2. A serviced computer car leaves once its time is up and the lane behind is clear.
  if (driver.mBehaviour == kAIBehaviourPitStop && driver.mBehaviourArgument == 0) {
    // The count stops once it is below zero, so a car held up by traffic stays due and tests the
    // lane again on the next tick.
    if (mServiceTime >= 0.0f) mServiceTime -= kDt;
    if (mServiceTime < 0.0f) {
      const int behind = driver.mWorld.GetNextCarBehind(self, 1);
      bool blocked = false;
      if (behind >= 0) {
        const cAI_Car& other = driver.mWorld.Car(behind);
        // GetGap is positive for a car ahead, so the sign is turned to give the distance behind. A
        // car 12 m back and 1 m off the lane's centre line blocks the exit; one 30 m back, or 4 m
        // to the side, does not.
        const float gap = -driver.GetGap(other, 1);
        blocked = gap >= 0.0f && gap <= 25.0f && std::fabs(other.mTrackPos.mEntry[1].mLateral) < 3.5f &&
                  driver.mWorld.Driver(behind).InPitLane();
      }
      if (!blocked) {
        driver.SendTeleport(inPlace, car.mDirection, Vec4{}, kAITeleportInPlace);
        driver.mBehaviourArgument = 0;
        driver.mBehaviour = kAIBehaviourPitExit;
        return false;
      }
    }
  }
  // 3. A computer car whose box is taken drives through.
  if (driver.mBehaviour == kAIBehaviourPitEntry && !driver.IsPlayer() && driver.InPitLane() &&
      driver.mBehaviourArgument == 0 && !driver.mWorld.BoxFree(GetPitBox(driver))) {
    driver.mBehaviour = kAIBehaviourPitExit;
    driver.mBehaviourArgument = 0;
    // The nose message goes out although the car does not stop. The exception is the team mate
    // whose box is occupied: it leaves without the message and only a debug line is printed. The
    // link is a function pointer that may be null, so it is tested before the call.
    if (driver.mWorld.BoxNotOccupied(GetPitBox(driver))) {
      AISendCarIndex(NOSE_FIXED, self);
    } else if (gAIWorldLinks.mTeamMateCarNumber && gAIWorldLinks.mTeamMateCarNumber() == self) {
      DebugPrintf("\n----- Teammate exiting pits without fix - %d --------\n", self);
    } else {
      AISendCarIndex(NOSE_FIXED, self);
    }
  }
  // 4. A computer car at a box a player's stop took.
  if (driver.mBehaviour == kAIBehaviourPitStop && !driver.IsPlayer() &&
      !driver.mWorld.BoxNotOccupied(GetPitBox(driver))) {
    driver.mBehaviour = kAIBehaviourPitExit;
    driver.mBehaviourArgument = 0;
    AISendCarIndex(NOSE_FIXED, self);
  }
  // 5. Out of the pit lane.
  if (driver.mBehaviour == kAIBehaviourPitExit &&
      car.mTrackPos.mEntry[1].mDistance + 20.0f > driver.mWorld.GetCentreLine(1).mLength) {
    // Racing takes over during the last 20 m of the pit line, before the car runs off its end: on
    // a 400 m line that is beyond 380 m.
    driver.mLineIndex = 0;
    driver.mBehaviour = kAIBehaviourRacing;
  }
  return true;
}

void cAI_PitProcedure::EntryStep(cAI_Driver& driver) {
  cAI_Car& car = *driver.mpCar;
  if (!driver.InPitLane()) {
    const float d = car.mTrackDistance;
    const float entry = driver.mWorld.PitEntryDistance();
    if (d > entry - 40.0f && d <= entry) {
      driver.mAction = kAIActionQueue;
      driver.mLineIndex = 1;
      car.mTrackPos.mEntry[1].mValid = 0;
    } else {
      driver.mTraffic.RacingStep(driver);
    }
    return;
  }
  if (driver.mBehaviourArgument) {
    // The set-up belongs to the first tick only. Clearing the stage on later ticks would throw
    // EnterGarage back to its start again and again.
    if (driver.mAction != kAIActionEnterGarage) {
      driver.mAct.mRememberedLine = driver.mLineIndex;
      driver.mAct.mApproach = 0;
    }
    driver.mAction = kAIActionEnterGarage;
    return;
  }
  const int box = GetPitBox(driver);
  if (driver.IsPlayer()) {
    // The neighbouring boxes are claimed too, and again on later ticks of the way in. Step sends a
    // computer car through the lane when its box is no longer free.
    driver.mWorld.OccupyBox(box - 1);
    driver.mWorld.OccupyBox(box);
    driver.mWorld.OccupyBox(box + 1);
  }
  if (driver.mAction != kAIActionEnterPitBox) {
    driver.mAction = kAIActionEnterPitBox;
    // GetPitBox may have moved the box along, and EnterPitBox and ExitStep read the stored index
    // directly, so the result has to be kept here.
    mPitStopIndex = box;
    driver.mAct.mGapValues[0] = 1000.0f;
    driver.mAct.mGapValues[1] = -1000.0f;
    driver.mAct.mGapValues[2] = 0.0f;
    // The speed at the start of the approach. EnterPitBox uses it as the target speed of a
    // player's interactive stop.
    driver.mAct.mGapValues[3] = car.mSpeed;
    driver.mAct.mApproach = 0;
  }
}

// Brings the car from its standing place back to the pit line: creeping while still beside the
// garage or box, then straightening up or moving over, then returning to the line, and queueing
// once within 1 m of it. The argument tells a garage exit (non-zero) from a box exit.
void cAI_PitProcedure::ExitStep(cAI_Driver& driver) {
  cAI_Car& car = *driver.mpCar;
  const cAI_TrackPosEntry& e = car.mTrackPos.mEntry[1];
  driver.mLineIndex = 1;
  const float offLine = std::fabs(e.mLateral - driver.GetLineLateral(1, 0.0f));
  if (driver.mBehaviourArgument) {
    const int g = mGarageBox;
    const cAI_PitGeometry& pit = driver.mWorld.Pit();
    // An index outside the table falls back to the car's own lateral. The difference is then 0 and
    // the creep branch is taken.
    const float gl = g >= 0 && g < pit.mGarageCount ? pit.mGarages[g].mEntry[1].mLateral : e.mLateral;
    if (std::fabs(e.mLateral - gl) < 2.0f)
      driver.mAction = kAIActionCreep;
    else if (std::fabs(e.mHeading) > 0.1f)
      driver.mAction = kAIActionCreepToLine;
    else if (offLine > 1.0f)
      driver.ReturnToLine();
    else
      driver.mAction = kAIActionQueue;
    return;
  }
  const int box = mPitStopIndex;
  const cAI_PitGeometry& pit = driver.mWorld.Pit();
  // The fallback of -1000 lies far from the lane's distances, so a car without a valid box goes
  // straight to the lateral tests.
  const float bd = box >= 0 && box < pit.mBoxCount ? pit.mBoxes[box].mEntry[1].mDistance : -1000.0f;
  if (std::fabs(e.mDistance - bd) < 3.0f) {
    driver.mAction = kAIActionCreep;
    if (driver.IsPlayer()) {
      driver.mWorld.OccupyBox(box);
      // While pulling out, a player's car also holds the next box in the numbering direction,
      // which is box + 1 or box - 1 depending on mBoxOrder.
      driver.mWorld.OccupyBox(box + pit.mBoxOrder);
    }
  } else if (std::fabs(e.mLateral) > 3.0f) {
    driver.mAction = kAIActionCreepToLine;
  } else if (offLine > 1.0f) {
    driver.ReturnToLine();
  } else {
    driver.mAction = kAIActionQueue;
  }
}

// Holds the car until its leave request arrives and uses the request up. The cleared argument is
// the signal on which the first case of Step moves the car out.
void cAI_PitProcedure::ParkedStep(cAI_Driver& driver) {
  driver.mAction = kAIActionHold;
  const int self = driver.CarIndex();
  if (mStopTicks == 0 && driver.mBehaviourArgument && driver.mWorld.LeaveRequested(self)) {
    if (!driver.IsPlayer()) driver.ChooseTyres(false, driver.mpCar->mTyreType);
    driver.mWorld.ClearLeaveRequest(self);
    driver.mBehaviourArgument = 0;
  }
}

void cAI_PitProcedure::StopStep(cAI_Driver& driver) {
  driver.mAction = kAIActionHold;
  const int self = driver.CarIndex();
  const int box = GetPitBox(driver);
  if (driver.IsPlayer()) {
    driver.mWorld.OccupyBox(box - 1);
    driver.mWorld.OccupyBox(box);
    driver.mWorld.OccupyBox(box + 1);
  } else {
    driver.mWorld.MarkBox(box);
  }
  // Argument 0 marks a computer car on the service time from StartPitStop. Step ends that stop, so
  // there is nothing to release here.
  if (!driver.mBehaviourArgument) return;
  // The whole && expression is the condition: a player's car under interactive stops leaves on the
  // accelerator, any other car on a leave request.
  bool release = driver.IsPlayer() && driver.mWorld.InteractivePitStops() ? driver.mWorld.AccelerateHeld(self)
                                                                          : driver.mWorld.LeaveRequested(self);
  if (!driver.IsPlayer()) {
    // Testing before the decrement keeps the count from going below 0, so the release comes on the
    // single tick that goes from 1 to 0.
    if (mStopTicks > 0 && --mStopTicks == 0) release = true;
    if (release) driver.ChooseTyres(false, driver.mpCar->mTyreType);
  }
  if (release) {
    AISendCarIndex(NOSE_FIXED, self);
    driver.mWorld.ClearLeaveRequest(self);
    // Argument and behaviour must change together. A car left in the pit stop with argument 0
    // would be taken by Step for one on the service time.
    driver.mBehaviourArgument = 0;
    AISendTyreSmoke(self, 0, 0, 50, 50);
    driver.mBehaviour = kAIBehaviourPitExit;
  }
}

// Sets the speed for driving along the pit lane. The car runs free at first; a faster AI-driven
// player's car close behind, or a slower car ahead, replaces that with a speed cap. EnterGarage
// and EnterPitBox use it for the first part of their approach.
void cAI_PitProcedure::Queue(cAI_Driver& driver) {
  cAI_Car& car = *driver.mpCar;
  driver.mMotion = 0;
  driver.mFreeRunning = 1;
  // A player car driven by the AI coming up behind in the pit lane sets the pace.
  const int behind = driver.mWorld.GetNextCarBehind(driver.CarIndex(), 1);
  if (behind >= 0) {
    const cAI_Car& other = driver.mWorld.Car(behind);
    const float gap = -driver.GetGap(other, 1);
    if (other.mPlayer && other.mType == 0 && gap >= 0.0f && gap <= 50.0f && other.mSpeed > car.mSpeed) {
      // A difference above 10 m/s is made up at once by setting the motion speed. Dividing by the
      // pace factor cancels it out: 30 m/s at a factor of 0.9 gives 33.3. The floor of 0.01
      // prevents a division by zero.
      if (other.mSpeed - car.mSpeed > 10.0f) car.mMotionSpeed = other.mSpeed / std::max(0.01f, car.PaceFactor());
      driver.mFollowSpeedCap = other.mSpeed;
      driver.mDirectYaw = 1;
      driver.mFreeRunning = 0;
      return;
    }
  }
  int c = driver.CarIndex();
  // The count bounds the walk, so it ends even if the order of cars leads round in a circle.
  for (int walked = 0; walked < kCarCount; ++walked) {
    c = driver.mWorld.GetNextCarAheadOf(c, driver.CarIndex(), 1);
    if (c < 0) break;
    const cAI_Car& other = driver.mWorld.Car(c);
    const float gap = driver.GetGap(other, 1);
    if (gap > 40.0f) break;
    // A car standing well to the side, as in a box, must not hold up the lane. One that is pulling
    // out counts wherever it is, since it is about to move across.
    const bool counts = driver.mWorld.Driver(c).mBehaviour == kAIBehaviourPitExit ||
                        std::fabs(other.mTrackPos.mEntry[1].mLateral - car.mTrackPos.mEntry[1].mLateral) < 3.0f;
    if (!counts) continue;
    if (gap >= 0.0f && gap <= 6.0f) {
      driver.mFollowSpeedCap = 10.0f;
      driver.mFreeRunning = 0;
    } else if (gap < 40.0f && driver.GetClosingSpeed(other) > 0.0f) {
      // Until a car has counted, mFollowSpeedCap may still hold an older value, so the line speed
      // is the starting point. After that the lowest cap wins: from 22, closing on cars at 18 and
      // then 15 gives 18 and then 15, but not below 10.
      const float cap = driver.mFreeRunning ? driver.GetLineSpeed(0.0f) : driver.mFollowSpeedCap;
      driver.mFollowSpeedCap = std::max(10.0f, std::min(cap, other.mSpeed));
      driver.mFreeRunning = 0;
    }
  }
  if (driver.mFreeRunning && std::fabs(car.mTrackPos.mEntry[1].mLateral - driver.GetLineLateral(1, 0.0f)) > 1.0f) {
    // The line-following action is borrowed for one run and the real one put back. EntryStep would
    // take a changed action for a new approach and set it up again.
    const int32_t action = driver.mAction;
    driver.mAction = kAIActionFollowLine;
    driver.RunAction();
    driver.mAction = action;
  }
}

// Drives past the garage and backs into it, in stages kept in mApproach. For a garage at 200 m the
// car queues up to 170, is held to 8 m/s up to 185, then in stage 1 pulls out to 203. Stage 2
// reverses until 2 m of lateral distance are left, and stage 3 blends the car into place.
void cAI_PitProcedure::EnterGarage(cAI_Driver& driver) {
  cAI_Car& car = *driver.mpCar;
  const cAI_PitGeometry& pit = driver.mWorld.Pit();
  const int box = mGarageBox;
  if (box < 0 || box >= pit.mGarageCount) {
    ParkInGarage(driver);
    return;
  }
  const cAI_TrackPosEntry& g = pit.mGarages[box].mEntry[1];
  const float b = g.mDistance, l = g.mLateral;
  const float d = car.mTrackPos.mEntry[1].mDistance;
  const cAI_CentreLine& lane = driver.mWorld.GetCentreLine(1);
  if (driver.mAct.mApproach == 0 && d < b - 30.0f) {
    Queue(driver);
    return;
  }
  if (driver.mAct.mApproach == 0 && d < b - 15.0f) {
    driver.mMotion = 0;
    driver.mFollowSpeedCap = 8.0f;
    driver.mFreeRunning = 0;
    return;
  }
  if (driver.mAct.mApproach == 0 && d < b + 3.0f) driver.mAct.mApproach = 1;
  if (driver.mAct.mApproach == 1) {
    driver.mMotion = 2;
    driver.mSpeedCap = 8.0f;
    // Slows from 8 to 6.8 m/s close to the turning point.
    if (std::fabs(d - (b + 3.0f)) < 2.0f) driver.mSpeedCap *= 0.85f;
    driver.mTargetPoint = lane.GetPosition(b + 3.0f, l > 0.0f ? 2.0f : -2.0f);
    const Vec4 dir = lane.GetDirection(b + 3.0f);
    // Half a radian, about 29 degrees, turns the car out of the lane's direction so that it stands
    // at an angle for reversing. The sign follows the side the garage is on.
    const float a = l > 0.0f ? -0.5f : 0.5f;
    driver.mTargetDirection = dir * std::cos(a) + AIRightOf(dir) * std::sin(a);
    if (d >= b + 3.0f) {
      driver.mAct.mApproach = 2;
      const float lateralLeft = std::fabs(l - car.mTrackPos.mEntry[1].mLateral);
      // Slot 0 runs down in BlendIntoBox while slot 1 keeps the total. With 6 m left at 6 m/s both
      // start at 2 seconds.
      driver.mAct.mPitTiming[0] = driver.mAct.mPitTiming[1] =
          2.0f * lateralLeft / std::max(1.0f, std::fabs(car.mSpeed));
    }
    return;
  }
  // Backing in.
  const Vec4 boxPosition = pit.mGaragePosition[box];
  const float lateralLeft = std::fabs(l - car.mTrackPos.mEntry[1].mLateral);
  if (lateralLeft > 2.0f && driver.mAct.mApproach == 2) {
    driver.mMotion = 2;
    driver.mSpeedCap = -8.0f;
    driver.mTargetPoint = boxPosition;
    driver.mTargetDirection = pit.mGarageDirection[box];
    // Estimated afresh on each reversing tick, so the blend starts with a time that fits the last
    // distance and speed: 2.1 m at 4 m/s gives about 1 second.
    driver.mAct.mPitTiming[0] = driver.mAct.mPitTiming[1] = 2.0f * lateralLeft / std::max(1.0f, std::fabs(car.mSpeed));
    return;
  }
  // From here the stage is no longer 2, so the car cannot fall back into reversing if its lateral
  // distance grows again.
  driver.mAct.mApproach = 3;
  if (BlendIntoBox(driver, boxPosition, pit.mGarageDirection[box], -2.0f)) ParkInGarage(driver);
}

// Motion 3: the car blends into the box as the approach time runs out; true once it is there.
bool cAI_PitProcedure::BlendIntoBox(cAI_Driver& driver, const Vec4& position, const Vec4& direction, float speedCap) {
  cAI_Car& car = *driver.mpCar;
  driver.mMotion = 3;
  driver.mSpeedCap = speedCap;
  driver.mTargetPoint = position;
  driver.mTargetDirection = direction;
  driver.mAct.mPitTiming[0] -= 1.0f / kAITicksPerSecond;
  const float total = std::max(0.01f, driver.mAct.mPitTiming[1]);
  // Share of the approach time used up: with 0.5 of 2 seconds left it is 0.75. The floor on the
  // total avoids dividing by zero, and the clamp holds the share at 1 once the time is over.
  driver.mBoxBlend = std::clamp(1.0f - driver.mAct.mPitTiming[0] / total, 0.0f, 1.0f);
  car.mBoxPosition = position;
  car.mBoxDirection = direction;
  const Vec4 off = car.mPosition - position;
  // Either condition ends the blend: the time has run out, or the car is within 0.1 m on the
  // ground plane. Height is left out, so a car resting a little above or below the box position
  // still arrives. The last bit is closed by setting the position outright.
  if (driver.mAct.mPitTiming[0] > 0.0f && Length(Vec4{off.x, 0.0f, off.z, 0.0f}) >= 0.1f) return false;
  car.mPosition = position;
  car.mDirection = direction;
  return true;
}

// Brings the car into its box in stages: queueing along the lane, steering to a point 2 m before
// the box, then the blend, after which StartPitStop takes over. The stage only moves forward
// during an approach; EntryStep sets it back for a new one.
void cAI_PitProcedure::EnterPitBox(cAI_Driver& driver) {
  cAI_Car& car = *driver.mpCar;
  const cAI_PitGeometry& pit = driver.mWorld.Pit();
  const int box = mPitStopIndex;
  // Without a valid box there is nothing to steer to, so the stop begins where the car is.
  if (box < 0 || box >= pit.mBoxCount) {
    StartPitStop(driver);
    return;
  }
  const cAI_TrackPosEntry& e = pit.mBoxes[box].mEntry[1];
  const float d = car.mTrackPos.mEntry[1].mDistance;
  // The further the box lies to the side, the earlier the car turns in: a lateral of 4 m gives 19
  // m, so for a box at 300 m it leaves the queue at 281.
  const float zone = std::fabs(e.mLateral) + 15.0f;
  const cAI_CentreLine& lane = driver.mWorld.GetCentreLine(1);
  const Vec4 boxPosition = pit.mBoxPosition[box];
  if (car.mPlayer) {
    // The interactive stop's nine values, every tick of the way in (pit-lane metres, m/s): the car,
    // its speed, the limit and its quarter, the first braking zone from the second mark to the
    // limiter's start, the second one over the margin before the box zone, and the box.
    const float boxZone = e.mDistance - zone;
    PitPlayerPositions r = {d,
                            car.mSpeed,
                            pit.mSpeedLimit,
                            pit.mSpeedLimit * 0.25f,
                            pit.mSecondMark,
                            pit.mApproachStart,
                            boxZone - pit.mMargin,
                            boxZone,
                            e.mDistance};
    SendRecord(PIT_PLAYER_POSITIONS, r);
  }
  if (driver.mAct.mApproach == 0 && d < e.mDistance - zone) {
    Queue(driver);
    return;
  }
  if (driver.mAct.mApproach == 0) {
    // Moving the stage on first makes the message below go out once per approach. Its estimate is
    // the zone over the speed, about 2 seconds for 19 m at 9.5 m/s.
    driver.mAct.mApproach = 1;
    const float estimate = zone / std::max(1.0f, std::fabs(car.mSpeed));
    CarAboutToReachPitRecord r{driver.CarIndex(), estimate};
    gpMessageChains->ExecuteChain(CAR_ABOUT_TO_REACH_PIT, &r);
  }
  const float speed = driver.mWorld.InteractivePitStops() && car.mPlayer ? driver.mAct.mGapValues[3] : 8.0f;
  if (driver.mAct.mApproach == 1) {
    // Towards the point 2 m before the box.
    driver.mMotion = 2;
    driver.mSpeedCap = std::max(2.0f, speed);
    const float before = e.mDistance - 2.0f;
    driver.mTargetPoint = lane.GetPosition(before, e.mLateral);
    driver.mTargetDirection = lane.GetDirection(before);
    if (d >= before - 0.5f) {
      driver.mAct.mApproach = 2;
      const Vec4 off = car.mPosition - boxPosition;
      // The time for the remaining ground distance at a fifth of the approach speed: 2.4 m at a
      // speed of 8 is 2.4 / 1.6, or 1.5 seconds. The floor of 0.5 m/s keeps a slow approach from
      // taking too long.
      driver.mAct.mPitTiming[0] = driver.mAct.mPitTiming[1] =
          Length(Vec4{off.x, 0.0f, off.z, 0.0f}) / std::max(0.5f, 0.2f * std::max(2.0f, speed));
    }
    return;
  }
  if (BlendIntoBox(driver, boxPosition, pit.mBoxDirection[box], 0.2f * std::max(2.0f, speed))) StartPitStop(driver);
}
