// What makes one computer driver differ from another: the racing line it follows, its pace, the
// difficulty factor in corners and its mistakes.
#include <algorithm>
#include <cmath>

#include "ai/ai_car.h"
#include "ai/ai_driver.h"
#include "ai/ai_driver_messages.h"
#include "ai/ai_links.h"
#include "ai/ai_mistakes.h"
#include "ai/ai_session_types.h"
#include "ai/raceline.h"
#include "core/debug_output.h"
#include "core/message_kernel.h"
#include "core/settings.h"

namespace {

void SendLostControl(int car) { AISendCarIndex(AI_CAR_LOST_CONTROL, car); }

// The late-braking smoke: 60 on the side of the corner's outside.
void LateBrakingSmoke(int car, float turn) {
  // The sign of turn is tested the same way in LateBrakingSteer, so smoke and steering must change
  // together if the sign convention does.
  if (turn < 0.0f)
    AISendTyreSmoke(car, 0, 60, 0, 0);
  else
    AISendTyreSmoke(car, 60, 0, 0, 0);
}

}  // namespace

// Gives 0 without a world or a car. Both callers treat only 1 to 3 as a corner, so 0 reads as open
// track.
int cAI_Driver::GetSectionKind() const {
  return mWorld.Attached() && mpCar ? mWorld.GetSectionKind(mpCar->mTrackDistance, 0) : 0;
}

void cAI_Driver::ChooseRaceline() {
  if (!mWorld.Attached()) return;
  // The dry normal line is set first so that a driver without a car still leaves with a line to
  // follow.
  mpLine = mWorld.GetRaceline(0, false);
  if (!mpCar) return;
  // Wet tyres count only outside the race-only game type; a challenge task can still force the wet
  // lines below.
  bool wet = !mWorld.IsGameTypeRaceOnly() && mpCar->mTyreType == kAITyresWet;
  const cAI_Raceline* chosen = nullptr;
  const int car = CarIndex();
  AIChallengeTask task;
  // The task is read only when the mode is 11 and the call succeeds. If either fails, the choice
  // falls through to the ordinary branches.
  if (AILinkGameplayMode() == 11 && AILinkChallengeTask(&task)) {
    if (task.mWetLines) wet = true;
    if (IsPlayer()) {
      chosen = mWorld.GetRaceline(0, wet);
    } else {
      const char* kind = wet ? "wet" : "dry";
      // The loop runs on after a match, so a car listed twice gets the line of its last entry. A
      // car not listed leaves chosen null for the fallback at the end.
      for (int k = 0; k < task.mCarCount; ++k) {
        const AIChallengeCar& c = task.mpCars[k];
        if (c.mCar != car) continue;
        switch (c.mTurningLine) {
          case 0:
            chosen = mWorld.GetEarlyRaceline(0, wet);
            DebugPrintf("\nNewChallenge - Selecting %s Early turning line for car %i\n", kind, car);
            break;
          case 1:
            chosen = mWorld.GetRaceline(0, wet);
            DebugPrintf("\nNewChallenge - Selecting %s Normal turning line for car %i\n", kind, car);
            break;
          case 2:
            chosen = mWorld.GetLateRaceline(0, wet);
            DebugPrintf("\nNewChallenge - Selecting %s Late turning line for car %i\n", kind, car);
            break;
          // Reached when the car was found but its mTurningLine is not 0, 1 or 2.
          default:
            chosen = mWorld.GetRaceline(0, wet);
            DebugPrintf(
                "\nNewChallenge - WARNING!!! No car index match !!!Selecting %s Normal turning line for car %i\n", kind,
                car);
            break;
        }
      }
    }
  } else if (IsPlayer()) {
    chosen = mWorld.GetRaceline(0, wet);
  } else {
    // Spreads the field over three lines by car index: 1, 4 and 7 turn early, 2, 5 and 8 late, 0,
    // 3 and 6 take the normal line.
    switch (car % 3) {
      case 1:
        chosen = mWorld.GetEarlyRaceline(0, wet);
        break;
      case 2:
        chosen = mWorld.GetLateRaceline(0, wet);
        break;
      default:
        chosen = mWorld.GetRaceline(0, wet);
        break;
    }
  }
  // Catches both a car with no task entry and an early or late line that is not present for this
  // track.
  if (!chosen || !chosen->IsPresent()) chosen = mWorld.GetRaceline(0, wet);
  mpLine = chosen;
}

// Pace is the line's lap time over the wanted one: a 90 s line and a 100 s target give 0.9.
// Without a positive value for both, the old factor stays.
void cAI_Driver::SetPace(float targetLapSeconds) {
  const cAI_Raceline* line = CurrentLine();
  const float lap = line ? line->GetLapTime() : 0.0f;
  if (!(targetLapSeconds > 0.0f) || !(lap > 0.0f)) return;
  double p = static_cast<double>(lap / targetLapSeconds);
  // Stored now because the challenge's own car returns just below and keeps this raw ratio, with
  // no cap, bonus or difficulty.
  mPaceFactor = static_cast<float>(p);
  AIChallengeTask task;
  if (mWorld.Phase() == AISessionPhase::kChallenge && AILinkChallengeTask(&task) && mDriverIndex == task.mCarNumber)
    return;
  double cap = 1.07;
  // In the pit lane neither bonus nor difficulty applies; the ratio meets just the driver step and
  // the 1.07 cap.
  if (!InPitLane()) {
    const uint8_t difficulty = SettingU8("Difficulty");
    double d = 1.0;
    if (mWorld.IsGameTypeRaceOnly() || difficulty == 0) {
      d = 0.99;
      cap = 1.0593;
    } else if (difficulty == 1) {
      d = 0.995;
      cap = 1.06465;
    } else {
      d = 1.0;
      cap = 1.07;
    }
    double bonus;
    if (mAction == kAIActionPosition && mBehaviour == kAIBehaviourRacing) {
      bonus = 1.15;
    } else {
      const int kind = GetSectionKind();
      // The bonus depends on where the car is at the time of the call, so the same target gives a
      // different pace in a corner section than on a straight.
      bonus = kind >= 1 && kind <= 3 ? 1.3 : 1.01;
    }
    p = p * static_cast<double>(static_cast<float>(bonus)) * static_cast<double>(static_cast<float>(d));
  }
  // Each driver index costs 0.2 percent, taken before the cap. With ratio 1.0, difficulty 1, bonus
  // 1.01 and index 10: 1.0 * 1.01 * 0.995 * 0.98 = 0.985. With bonus 1.3 the product is 1.268 and
  // the cap of 1.06465 wins.
  p = std::min(cap, p * (1.0 - 0.002 * static_cast<double>(mDriverIndex)));
  // Applied after the cap, so the pace here cannot exceed 1.07 * 0.9 = 0.963.
  if (mWorld.Phase() == AISessionPhase::kChallenge && AILinkChallengeTask(&task) && task.mIndex == 9 &&
      task.mLevel == 1)
    p *= 0.9;
  mPaceFactor = static_cast<float>(p);
}

// Starts from the factor SetPace stored and scales a copy, so repeated calls do not compound.
float cAI_Driver::GetSpeedFactor() const {
  float s = mPaceFactor;
  if (!mpCar || !mWorld.Attached()) return s;
  const bool computer = !IsPlayer();
  if (computer && mWorld.Phase() == AISessionPhase::kQualify && !InPitLane()) {
    const float length = mWorld.GetCentreLine(0).mLength;
    const bool inLap = mQualifyingRun.IsInLap(mpCar->mLaps);
    // An out lap is slowed for its first 85 percent, leaving the rest to build speed; an in lap is
    // slowed throughout.
    const bool outLap = mQualifyingRun.IsOutLap(mpCar->mLaps) && mpCar->mTrackDistance < 0.85f * length;
    if (inLap || outLap) s *= 0.9f;
  }
  // Computer cars obey the flag limit in each phase, the player's car just in the race phase.
  if (computer || mWorld.Phase() == AISessionPhase::kRace) s *= mWorld.FlagLimit(mpCar->mCarIndex).mFactor;
  // Damage up to 0.01 is ignored and the loss stops at 0.7: damage 0.25 leaves 75 percent, damage
  // 0.9 leaves 30 percent.
  if (mpCar->mDamage > 0.01f) s *= 1.0f - std::min(0.7f, mpCar->mDamage);
  return s;
}

// Scales mSpeedCap in place, so a second call without setting the cap afresh would multiply twice.
void cAI_Driver::ApplyCornerDifficulty() {
  if (InPitLane()) return;
  const int kind = GetSectionKind();
  if (kind < 1 || kind > 3) return;
  float f = 1.0f;
  if (!mWorld.IsGameTypeRaceOnly()) {
    switch (SettingU8("Difficulty")) {
      case 0:
        f = 0.9f;
        break;
      case 1:
        f = 0.95f;
        break;
      case 2:
        f = 1.4f;
        break;
      default:
        f = 1.0f;
        break;
    }
  }
  mSpeedCap *= f;
}

// Phase 2 means no corner in reach; with mStage 0 it lets the next challenge corner arm.
void cAI_Mistakes::Reset() {
  mState = kAIMistakeNone;
  mArmed = mSpunOut = mDelay = mSpinCountdown = mStage = 0;
  mCornerPhase = 2;
}

// Refuses while a mistake is already running, so one cannot replace another. The car pointer is
// used unchecked and must be set.
bool cAI_Mistakes::Roll(const cAI_Driver& d, float p) const {
  if (mState != kAIMistakeNone || d.IsPlayer() || d.InPitLane()) return false;
  const cAI_DriverView& world = d.mWorld;
  const float v = world.GetPlayerProximity(d.mpCar->mTrackDistance);
  const bool race = world.IsGameTypeRaceOnly();
  // Near the player the chance is ten times higher in the race-only type: 0.1 becomes 0.25 instead
  // of 0.025. Elsewhere it is 0.005 at either distance.
  if (v > -50.0f && v < 150.0f)
    p = p * 0.05f * (race ? 50.0f : 1.0f);
  else
    p = p * 0.05f * (race ? 5.0f : 1.0f);
  // Wetness scales the chance up: 0.5 makes it one and a half times as large.
  p = p + world.GetTrackWetness() * p;
  if (world.Phase() == AISessionPhase::kRace)
    p = p * (1.0f / 22.0f) * static_cast<float>(d.mpCar->mRacePosition);  // 0-based: position - 1
  // The draw becomes 0 to 0.999 and must be below p, so the race leader, whose position 0 makes p
  // zero, does not pass.
  const u32 draw = AIRandom();
  return static_cast<float>(draw % 1000u) * 0.001f < p;
}

namespace {

// The late-braking steer: the car keeps to the outside of the corner with the line's speed from
// 20 m back.
void LateBrakingSteer(cAI_Driver& d, float turn, bool holdSpeed) {
  cAI_Car& car = *d.mpCar;
  d.mHeadingOffset = 0.0f;
  d.mMotion = 1;
  d.mLookAhead = 20.0f;
  d.mTargetLine = d.mLineIndex;
  const float current = car.mTrackPos.mEntry[d.mLineIndex == 1 ? 1 : 0].mLateral;
  const float line = d.GetLineLateral(d.mLineIndex, 20.0f);
  // Takes whichever is further out, the car or the line. With a negative turn, a car at -3 and a
  // line at 2 give -3.
  d.mTargetLateral = turn < 0.0f ? std::min(current, line) : std::max(current, line);
  const float back = d.GetLineSpeed(-20.0f);
  // At 60 with 50 on the line behind, holding gives 60 and not holding gives 50.
  d.mTargetSpeed = holdSpeed ? std::max(car.mSpeed, back) : std::min(car.mSpeed, back);
}

}  // namespace

// start and end are distances from the car to the next corner, so a negative start means it is
// already inside. An early return leaves the mistake state as it was.
void cAI_Mistakes::Step(cAI_Driver& d) {
  if (d.IsPlayer() || d.InPitLane() || !d.mpCar->mWheelSurfaceFlag) return;
  const AISessionPhase phase = d.mWorld.Phase();
  if (phase == AISessionPhase::kPreview) return;
  float start = 0.0f, end = 0.0f, turn = 0.0f;
  if (!d.mWorld.GetNextCorner(d.mpCar->mTrackDistance, &start, &end, &turn)) return;
  if (phase != AISessionPhase::kChallenge)
    SessionStep(d, start, end, turn);
  else
    ChallengeStep(d, start, end, turn);
}

// Sessions: a roll as the corner comes within reach, then the mistake runs until the corner is
// passed.
void cAI_Mistakes::SessionStep(cAI_Driver& d, float start, float end, float turn) {
  const int car = d.CarIndex();
  if (end > 0.0f && end < 100.0f && start < 20.0f) {
    if (start < 0.0f && !mArmed) {
      mArmed = 1;
      if (Roll(d, 0.1f)) {
        const u32 r = AIRandom() & 255u;
        const float w = d.mWorld.GetTrackWetness();
        const u32 threshold = w > 0.3f ? 50u : 150u;
        // In the dry 150 to 255 spins, 106 of 256 values; above 0.3 wetness 50 to 255 does, 206 of
        // 256.
        if (r >= threshold) {
          mState = kAIMistakeSpin;
          mSpinCountdown = static_cast<int32_t>(r & 31u);
        } else if (w > 0.3f) {
          mState = kAIMistakeBrakesLateRecovers;
        } else {
          mState = kAIMistakeBrakesLate;
          LateBrakingSmoke(car, turn);
        }
      }
    } else {
      mArmed = 0;
      if (mState == kAIMistakeBrakesLateRecovers)
        mState = kAIMistakeRecovering;
      else if (mState != kAIMistakeRecovering)
        mState = kAIMistakeNone;
    }
  }
  switch (mState) {
    case kAIMistakeBrakesLate:
    case kAIMistakeBrakesLateRecovers:
      LateBrakingSteer(d, turn, false);
      break;
    case kAIMistakeSpin:
      if (mSpinCountdown != 0 && --mSpinCountdown == 0) {
        SendLostControl(car);
        d.mpCar->mLeftControl = 1;
        mState = kAIMistakeNone;
      }
      break;
    case kAIMistakeRecovering: {
      const int32_t action = d.mAction;
      // Borrows the follow-line action for one run, then puts the driver's own action back so its
      // decision survives the recovery.
      d.mAction = kAIActionFollowLine;
      d.RunAction();
      d.mAction = action;
      const float here = d.mpCar->mTrackPos.mEntry[d.mLineIndex == 1 ? 1 : 0].mLateral;
      // Recovery ends once the car is within 0.5 of the line sideways.
      if (std::fabs(d.GetLineLateral(d.mLineIndex, 0.0f) - here) < 0.5f) mState = kAIMistakeNone;
      break;
    }
    default:
      break;
  }
}

// A challenge: the task names the corner and the kind of mistake for each car.
void cAI_Mistakes::ChallengeStep(cAI_Driver& d, float start, float end, float turn) {
  const int car = d.CarIndex();
  // Start 45 gives phase 0, the approach; start 10 with end ahead gives phase 1, the corner;
  // exactly 30 or 60 counts as phase 2.
  if (start > 60.0f || start == 30.0f || start == 60.0f)
    mCornerPhase = 2;
  else if (start > 30.0f)
    mCornerPhase = 0;
  else
    mCornerPhase = end > 0.0f ? 1 : 2;
  AIChallengeTask task;
  const bool haveTask = AILinkChallengeTask(&task);
  if (mCornerPhase == 0 && mStage == 0) {
    mArmed = 1;
    mSpunOut = 0;
    const AIChallengeCar* entry = nullptr;
    for (int k = 0; haveTask && k < task.mCarCount && !entry; ++k)
      if (task.mpCars[k].mCar == car) entry = &task.mpCars[k];
    // Corner 0 means no mistake is planned. mStage stays 0, so the search runs again on the next
    // step of the approach.
    if (!entry || entry->mMistakeCorner == 0) return;
    const cAI_CentreLine& track = d.mWorld.GetCentreLine(0);
    int number = 0;
    for (uint32_t sct = 0; sct < track.mSectionCount; ++sct) {
      const cAI_CentreLineSection& sec = track.mpSections[sct];
      if (sec.mKind != 1) continue;
      ++number;
      // Kind 1 sections are numbered from 1. The exact comparison needs start to be this very
      // subtraction; a rounded or adjusted start would match no section.
      if (sec.mStart - d.mpCar->mTrackDistance != start || number != entry->mMistakeCorner) continue;
      switch (entry->mMistakeKind) {
        case 1:
          mState = kAIMistakeBrakesLate;
          mDelay = 0;
          break;
        case 2:
          mState = kAIMistakeBrakesLateHeld;
          mDelay = 50;
          break;
        case 3:
          mState = kAIMistakeBrakesLateRecovers;
          mDelay = 0;
          break;
        case 5:
        case 6:
          // The task's number goes straight into mState, so renumbering the mistake constants
          // would change what these kinds do.
          mState = entry->mMistakeKind;
          mDelay = 2;
          break;
        default:
          break;
      }
      // Ends the search for this corner and lets phase 1 carry the mistake out.
      mStage = 1;
      if (mState == kAIMistakeBrakesLate) {
        DebugPrintf("Found Mistake - Car %i brakes late on corner %i (expected corner %i)\n", car, number,
                    entry->mMistakeCorner);
        LateBrakingSmoke(car, turn);
      } else if (mState == kAIMistakeBrakesLateHeld) {
        DebugPrintf("Found Mistake - Car %i brakes late (2) on corner %i (expected corner %i)\n", car, number,
                    entry->mMistakeCorner);
        LateBrakingSmoke(car, turn);
      } else if (mState == kAIMistakeSpin5 || mState == kAIMistakeSpin) {
        DebugPrintf("Found Mistake - Car %i spins out on corner %i (expected corner %i)\n", car, number,
                    entry->mMistakeCorner);
      }
      break;
    }
    return;
  }
  if (mCornerPhase == 1 && mStage == 1) {
    // The step that finds mDelay at 0 still acts, then closes the stage. A delay of 0 steers for
    // one step, 50 for 51, and a spin's 2 fires on the second step.
    if (mDelay != 0)
      --mDelay;
    else
      mStage = 2;
    switch (mState) {
      case kAIMistakeBrakesLate:
      case kAIMistakeBrakesLateRecovers:
        DebugPrintf("Mistake - Car %i brakes late.\n", car);
        LateBrakingSteer(d, turn, false);
        break;
      case kAIMistakeBrakesLateHeld:
        DebugPrintf("Mistake - Car %i brakes late (2).\n", car);
        d.mNoLift = 1;
        d.mBrakeValue = 0.0f;
        d.mForcedBrake = 0;
        d.mDirectYaw = 1;
        LateBrakingSteer(d, turn, true);
        // Must follow LateBrakingSteer, which sets the target speed; the cap is moved to it so
        // that both agree on the held speed.
        d.mSpeedCap = d.mTargetSpeed;
        break;
      case kAIMistakeSpin5:
      case kAIMistakeSpin:
        if (mDelay == 0) {
          DebugPrintf("Mistake - Car %i spins out.\n", car);
          SendLostControl(car);
          d.mpCar->mLeftControl = 1;
          mState = kAIMistakeNone;
          mSpunOut = 1;
        }
        break;
      default:
        break;
    }
    return;
  }
  // Leaving the corner drops an unfinished mistake and rearms for the next one. mSpunOut is kept
  // until the next approach clears it.
  if (mCornerPhase == 2) {
    mState = kAIMistakeNone;
    mArmed = 0;
    mStage = 0;
  }
}
