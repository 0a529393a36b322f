// A computer driver's mistakes: the late braking and the spins it may make going into a corner,
// rolled by chance in the sessions and set by the task in a challenge. The state lives here; the
// steps steer through the driver they belong to.
//
// One per driver, a member of it; reset with the driver. Main thread only.
#pragma once

#include <cstdint>

class cAI_Driver;

// Mistake states.
enum AIMistake : int32_t {
  kAIMistakeNone = 0,
  kAIMistakeBrakesLate = 1,
  kAIMistakeBrakesLateHeld = 2,
  kAIMistakeBrakesLateRecovers = 3,
  kAIMistakeRecovering = 4,
  kAIMistakeSpin5 = 5,
  kAIMistakeSpin = 6,
};

class cAI_Mistakes {
 public:
  void Reset();
  // One tick of the mistake for the driver's car ahead of the next corner.
  void Step(cAI_Driver& driver);
  // Whether the driver makes a mistake now, with the base probability p (none while one runs,
  // for a player's car or in the pit lane).
  bool Roll(const cAI_Driver& driver, float p) const;
  int32_t State() const { return mState; }

  int32_t mState = kAIMistakeNone;
  int32_t mArmed = 0;
  int32_t mSpunOut = 0;
  int32_t mDelay = 0;
  int32_t mSpinCountdown = 0;
  int32_t mCornerPhase = 2;
  int32_t mStage = 0;

 private:
  void SessionStep(cAI_Driver& driver, float start, float end, float turn);
  void ChallengeStep(cAI_Driver& driver, float start, float end, float turn);
};
