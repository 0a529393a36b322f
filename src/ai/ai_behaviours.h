// A computer driver's behaviours, each a class that owns its state and steps through the driver it
// belongs to: the grid start, the qualifying run, the pit procedure (pit entry, the stop at the
// box, the garage, the pit exit and the pit-lane actions), the traffic of the racing behaviour with
// its position and lane actions, overtaking, the rejoin after an excursion and retirement.
//
// The driver keeps what they share: the behaviour, action and motion words, the line it drives on,
// the action scratch and the targets the motion reads. Each behaviour reads and sets those; what
// only it uses lives here.
//
// One of each per driver, members of it, reset with the driver; the line-up's garage and boxes,
// the overtaking room and what a rejoin keeps outlive a reset. Main thread only.
#pragma once

#include <cstdint>

#include "core/vector4.h"

class cAI_Car;
class cAI_Driver;

// Action scratch: what the current action remembers between ticks. A rejoin keeps it with the
// behaviour and puts it back after the excursion.
struct AIActionScratch {
  float mTargetDistance = 0.0f;
  int32_t mTargetCar = -1;
  float mTargetLateralStore = 0.0f;
  float mGapValues[4] = {};
  int32_t mSide = 0;  // -1 lower side, +1 upper side, 0 none chosen
  int32_t mPassFlag = 0;
  int32_t mLapMarker = 0;
  float mPreference = 0.0f;  // lane choice's side preference
  int32_t mApproach = 0;     // pit approach stage
  float mPitTiming[2] = {};
  int32_t mRememberedLine = 0;
};

// Behaviour 0: held on the grid until the session runs, then a start delay by grid place before
// the car takes its position.
class cAI_GridStart {
 public:
  void Reset();
  void Step(cAI_Driver& d);
  // In a challenge, once after the first tyre choice: the task may hold this car on the grid.
  void ReadChallengeHold(const cAI_Driver& d);
  bool DelayOver() const { return mStartDelay <= 0.0f; }

  float mStartDelay = 0.0f;  // seconds
  int32_t mHold = 0;
  int32_t mChallengeHoldRead = 0;
};

// A computer car's qualifying run: from the garage, an out-lap, a flying lap and back in.
class cAI_QualifyingRun {
 public:
  void Reset();
  // The qualifying session hook (the pit step included).
  void Hook(cAI_Driver& d);
  int32_t LapsLeft(int32_t laps) const { return mEndLap - laps; }
  bool OnRunLap(int32_t laps) const { return laps == mStartLap || laps == mEndLap; }
  bool IsOutLap(int32_t laps) const { return laps == mStartLap; }
  bool IsInLap(int32_t laps) const { return laps >= mEndLap; }

  int32_t mStartLap = -999;  // below -998: no run started
  int32_t mEndLap = 0;
};

// Behaviours 6-9 (pit entry, parked in the garage, the stop at the box, pit exit), the transitions
// into them and the pit-lane actions 4 (queue), 5 (enter garage) and 6 (enter pit box).
class cAI_PitProcedure {
 public:
  void Reset();
  // The first part of every session hook but the preview's; false once it teleported the car.
  bool Step(cAI_Driver& d);
  void EnterPits(cAI_Driver& d, int32_t argument, bool place);
  void StartPitStop(cAI_Driver& d);
  void ParkInGarage(cAI_Driver& d);
  int GetPitBox(const cAI_Driver& d) const;
  bool IsPitExitClear(const cAI_Driver& d) const;

  void EntryStep(cAI_Driver& d);
  void ExitStep(cAI_Driver& d);
  void ParkedStep(cAI_Driver& d);
  void StopStep(cAI_Driver& d);

  void Queue(cAI_Driver& d);
  void EnterGarage(cAI_Driver& d);
  void EnterPitBox(cAI_Driver& d);

  int32_t mGarageBox = 0;  // from the line-up
  int32_t mPitOrder = 0;
  int32_t mPitStopIndex = 0;
  int32_t mStopTicks = 0;     // the stop at the box, ticks
  float mServiceTime = 0.0f;  // a computer car's service, seconds

 private:
  // Motion 3: the car blends into the box as the approach time runs out; true once it is there.
  bool BlendIntoBox(cAI_Driver& d, const Vec4& position, const Vec4& direction, float speedCap);
};

// The racing behaviour (1): its traffic decisions and the exit tests of the actions it chose, the
// predicates they rest on, and the actions 9 (follow a car), 11 (take a position among the cars
// ahead) and 2 (choose a lane past a slow car).
class cAI_Traffic {
 public:
  void Reset();
  void RacingStep(cAI_Driver& d);
  // Action 11 with the position counter at `counter` (it ends at 11 ticks not boxed in).
  void StartPositioning(cAI_Driver& d, int32_t counter);
  void FollowCar(cAI_Driver& d);
  void TakePosition(cAI_Driver& d);
  void ChooseLane(cAI_Driver& d);

  int FindSlowCarAhead(const cAI_Driver& d) const;
  int FindCarAlongside(const cAI_Driver& d) const;  // -2 for none (two cars), own index for no car
  bool IsBoxedIn(const cAI_Driver& d) const;
  bool ShouldLetBy(const cAI_Driver& d) const;
  int ShouldFollow(const cAI_Driver& d) const;
  float GetSlowThreshold(const cAI_Driver& d, const cAI_Car& other) const;

  int32_t mPositionCounter = 0;
};

// Overtaking (action 10): the choice of a car to pass and the line beside it.
class cAI_Overtaking {
 public:
  int ChooseTarget(const cAI_Driver& d) const;
  void Step(cAI_Driver& d);

  float mRoom = 2.0f;  // lateral metres needed beside a car to pass it
};

// Behaviour 11: back to the track after an excursion, then the situation it left.
class cAI_Rejoin {
 public:
  void Start(cAI_Driver& d);
  // Keeps the behaviour, action and scratch to return to.
  void Keep(const cAI_Driver& d);
  void Step(cAI_Driver& d);

  int32_t mSavedBehaviour = 0;
  int32_t mSavedAction = 0;
  AIActionScratch mSavedAct;
};

// Behaviour 12: pull off the line, stop, and leave the game once no player is near.
class cAI_Retirement {
 public:
  void Retire(cAI_Driver& d);
  void KillOff(cAI_Driver& d);
  void Step(cAI_Driver& d);
};
