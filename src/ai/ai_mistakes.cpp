// What makes one computer driver differ from another: the racing line it follows, its pace, the
// difficulty factor in corners, its mistakes, and the traffic actions 2 (choose lane), 10
// (overtake) and 11 (take a position among the cars ahead).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/ai_car.h"
#include "ai/ai_driver.h"
#include "ai/ai_links.h"
#include "ai/ai_mistakes.h"
#include "ai/ai_session_types.h"
#include "ai/raceline.h"
#include "core/debug_output.h"
#include "core/message_kernel.h"
#include "core/settings.h"

namespace {

void SendTyreSmoke(int car, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  int32_t r[2] = {car, 0};
  const uint8_t bytes[4] = {a, b, c, d};
  std::memcpy(&r[1], bytes, 4);
  gpMessageChains->ExecuteChain(CREATE_TYRE_SMOKE, r);
}

void SendLostControl(int car) {
  int32_t r[2] = {car, 0};
  gpMessageChains->ExecuteChain(AI_CAR_LOST_CONTROL, r);
}

// The late-braking smoke: 60 on the side of the corner's outside.
void LateBrakingSmoke(int car, float turn) {
  if (turn < 0.0f)
    SendTyreSmoke(car, 0, 60, 0, 0);
  else
    SendTyreSmoke(car, 60, 0, 0, 0);
}

}  // namespace

int cAI_Driver::GetSectionKind() const {
  return mWorld.Attached() && mpCar ? mWorld.GetSectionKind(mpCar->mTrackDistance, 0) : 0;
}

void cAI_Driver::ChooseRaceline() {
  if (!mWorld.Attached()) return;
  mpLine = mWorld.GetRaceline(0, false);
  if (!mpCar) return;
  bool wet = !mWorld.IsGameTypeRaceOnly() && mpCar->mTyreType == kAITyresWet;
  const cAI_Raceline* chosen = nullptr;
  const int car = CarIndex();
  AIChallengeTask task;
  if (AILinkGameplayMode() == 11 && AILinkChallengeTask(&task)) {
    if (task.mWetLines) wet = true;
    if (IsPlayer()) {
      chosen = mWorld.GetRaceline(0, wet);
    } else {
      const char* kind = wet ? "wet" : "dry";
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
  if (!chosen || !chosen->IsPresent()) chosen = mWorld.GetRaceline(0, wet);
  mpLine = chosen;
}

void cAI_Driver::SetPace(float targetLapSeconds) {
  const cAI_Raceline* line = CurrentLine();
  const float lap = line ? line->GetLapTime() : 0.0f;
  if (!(targetLapSeconds > 0.0f) || !(lap > 0.0f)) return;
  double p = static_cast<double>(lap / targetLapSeconds);
  mPaceFactor = static_cast<float>(p);
  AIChallengeTask task;
  if (mWorld.Phase() == AISessionPhase::kChallenge && AILinkChallengeTask(&task) && mDriverIndex == task.mCarNumber)
    return;
  double cap = 1.07;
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
      bonus = kind >= 1 && kind <= 3 ? 1.3 : 1.01;
    }
    p = p * static_cast<double>(static_cast<float>(bonus)) * static_cast<double>(static_cast<float>(d));
  }
  p = std::min(cap, p * (1.0 - 0.002 * static_cast<double>(mDriverIndex)));
  if (mWorld.Phase() == AISessionPhase::kChallenge && AILinkChallengeTask(&task) && task.mIndex == 9 &&
      task.mLevel == 1)
    p *= 0.9;
  mPaceFactor = static_cast<float>(p);
}

float cAI_Driver::GetSpeedFactor() const {
  float s = mPaceFactor;
  if (!mpCar || !mWorld.Attached()) return s;
  const bool computer = !IsPlayer();
  if (computer && mWorld.Phase() == AISessionPhase::kQualify && !InPitLane()) {
    const float length = mWorld.GetCentreLine(0).mLength;
    const bool inLap = mpCar->mLaps >= mRunEndLap;
    const bool outLap = mpCar->mLaps == mRunStartLap && mpCar->mTrackDistance < 0.85f * length;
    if (inLap || outLap) s *= 0.9f;
  }
  if (computer || mWorld.Phase() == AISessionPhase::kRace) s *= mWorld.FlagLimit(mpCar->mCarIndex).mFactor;
  if (mpCar->mDamage > 0.01f) s *= 1.0f - std::min(0.7f, mpCar->mDamage);
  return s;
}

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

void cAI_Mistakes::Reset() {
  mState = kAIMistakeNone;
  mArmed = mSpunOut = mDelay = mSpinCountdown = mStage = 0;
  mCornerPhase = 2;
}

bool cAI_Mistakes::Roll(const cAI_Driver& d, float p) const {
  if (mState != kAIMistakeNone || d.IsPlayer() || d.InPitLane()) return false;
  const cAI_DriverView& world = d.mWorld;
  const float v = world.GetPlayerProximity(d.mpCar->mTrackDistance);
  const bool race = world.IsGameTypeRaceOnly();
  if (v > -50.0f && v < 150.0f)
    p = p * 0.05f * (race ? 50.0f : 1.0f);
  else
    p = p * 0.05f * (race ? 5.0f : 1.0f);
  p = p + world.GetTrackWetness() * p;
  if (world.Phase() == AISessionPhase::kRace)
    p = p * (1.0f / 22.0f) * static_cast<float>(d.mpCar->mRacePosition);  // 0-based: position - 1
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
  d.mTargetLateral = turn < 0.0f ? std::min(current, line) : std::max(current, line);
  const float back = d.GetLineSpeed(-20.0f);
  d.mTargetSpeed = holdSpeed ? std::max(car.mSpeed, back) : std::min(car.mSpeed, back);
}

}  // namespace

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
      d.mAction = kAIActionFollowLine;
      d.RunAction();
      d.mAction = action;
      const float here = d.mpCar->mTrackPos.mEntry[d.mLineIndex == 1 ? 1 : 0].mLateral;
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
    if (!entry || entry->mMistakeCorner == 0) return;
    const cAI_CentreLine& track = d.mWorld.GetCentreLine(0);
    int number = 0;
    for (uint32_t sct = 0; sct < track.mSectionCount; ++sct) {
      const cAI_CentreLineSection& sec = track.mpSections[sct];
      if (sec.mKind != 1) continue;
      ++number;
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
          mState = entry->mMistakeKind;
          mDelay = 2;
          break;
        default:
          break;
      }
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
  if (mCornerPhase == 2) {
    mState = kAIMistakeNone;
    mArmed = 0;
    mStage = 0;
  }
}

void cAI_Driver::Overtake() {
  cAI_Car& car = *mpCar;
  const cAI_Car* target = mWorld.GetCar(mAct.mTargetCar);
  if (!target) {
    mFreeRunning = 1;
    mMotion = 0;
    return;
  }
  const int n = mLineIndex == 1 ? 1 : 0;
  const float L = car.mTrackPos.mEntry[n].mLateral;
  const float Lt = target->mTrackPos.mEntry[n].mLateral;
  const float e = GetGap(*target, 0);
  const float v = std::max(0.01f, car.mSpeed), vt = target->mSpeed;
  // 1. Time to pass.
  float g;
  if (std::fabs(e) < 4.5f)
    g = 15.0f / v;
  else
    g = v > vt ? (e - 4.0f) / (v - vt) : 1e30f;
  g = std::max(0.1f, g);
  float lo, hi;
  GetCorridor(lo, hi);
  float eLo, eHi;
  GetCarExtent(*target, eLo, eHi);
  // 2. Side.
  if (mAct.mSide == 0) {
    int side = 0;
    if (e < 0.0f || std::fabs(e) < 4.5f || std::fabs(L - Lt) > 4.0f) {
      side = L < Lt ? -1 : 1;
      mAct.mPassFlag = 0;
    } else {
      mAct.mPassFlag = 1;
      float start = 0.0f, end = 0.0f, turn = 0.0f;
      const cAI_Raceline* line = CurrentLine();
      bool inside = false;
      if (line && mWorld.GetNextCorner(car.mTrackDistance, &start, &end, &turn)) {
        const float sf = std::max(0.01f, GetSpeedFactor());
        const float here = line->GetTime(car.mTrackDistance);
        const float at = line->GetTime(mWorld.GetCentreLine(0).WrapDistance(car.mTrackDistance + start));
        const float tc = (at - here) / sf;
        if (at > here && end > 0.0f && tc <= g) {
          side = turn > 0.0f ? -1 : 1;
          inside = true;
        }
      }
      if (!inside) {
        float tlo = lo, thi = hi;
        const cAI_Driver* other = target->mpDriver;
        if (other && other->mWorld.Attached()) other->GetCorridor(tlo, thi);
        const float lo2 = std::max(lo, tlo), hi2 = std::min(hi, thi);
        const float below = Lt + eLo - lo2;
        const float above = hi2 - (Lt + eHi);
        const bool shortBelow = below < mOvertakingRoom, shortAbove = above < mOvertakingRoom;
        if (shortBelow && shortAbove) {
          mMotion = 0;
          mFreeRunning = 1;
          float cap = std::min(target->mSpeed + GetGap(*target, mLineIndex) - GetFollowMargin(), GetLineSpeed(0.0f));
          const float gap = GetGap(*target, mLineIndex);
          if (gap > 0.0f && gap < 4.3f) cap *= 0.95f;
          mFollowSpeedCap = std::max(0.0f, cap);
          if (mWorld.IsGameTypeRaceOnly()) mMistakes.Step(*this);
          return;
        }
        if (shortBelow)
          side = 1;
        else if (shortAbove)
          side = -1;
        else
          side = below > above ? -1 : 1;
      }
    }
    mAct.mSide = side;
  }
  // 3. Already clearly to one side.
  if (L < Lt - 3.0f) {
    mAct.mSide = -1;
    mAct.mPassFlag = 0;
  } else if (L > Lt + 3.0f) {
    mAct.mSide = 1;
    mAct.mPassFlag = 0;
  }
  // 4. Speed and look-ahead.
  mTargetSpeed = GetLineSpeed(0.0f);
  mMotion = 1;
  if (e > 4.0f && std::fabs(L - Lt) < 1.5f) mNoLift = 1;
  mLookAhead = e;
  mTargetLine = mLineIndex;
  // 5. The aim beside the target.
  float y = mAct.mSide < 0 ? Lt + eLo : Lt + eHi;
  if (g > 0.1f) mLookAhead += std::min(g, 1.0f) * v;
  const float nLine = GetLineLateral(mLineIndex, mLookAhead);
  if (mAct.mSide < 0) {
    if (y < lo) {
      y = lo;
      mTargetSpeed = std::min(target->mSpeed - 5.0f, mTargetSpeed - 0.5f);
    }
    y = std::min(y, nLine);
  } else {
    if (y > hi) {
      y = hi;
      mTargetSpeed = std::min(target->mSpeed - 5.0f, mTargetSpeed - 0.5f);
    }
    y = std::max(y, nLine);
  }
  // 6. At most 8 m of look-ahead.
  if (mLookAhead > 8.0f) y = L + (y - L) * 8.0f / mLookAhead;
  mLookAhead = 8.0f;
  mTargetLateral = y;
  mHeadingOffset = 0.0f;
  mTargetSpeed = std::max(0.0f, mTargetSpeed);
}

void cAI_Driver::TakePosition() {
  cAI_Car& car = *mpCar;
  const int n = mLineIndex == 1 ? 1 : 0;
  const float L = car.mTrackPos.mEntry[n].mLateral;
  const float v = car.mSpeed;
  float lo, hi;
  GetCorridor(lo, hi);
  const float lo0 = lo, hi0 = hi;
  // 1. The starting candidates.
  float p = std::clamp(L, std::min(lo, hi), std::max(lo, hi));
  if (lo > hi && (L < hi || L > lo)) p = (lo + hi) * 0.5f;
  float q = p, u = p;
  float choice = L;
  if (hi <= lo) {
    choice = (lo + hi) * 0.5f;
  } else {
    // 3. Bands of the cars this car is catching.
    int ahead[kCarCount];
    const int aheadCount = mWorld.CarsAheadOf(CarIndex(), mLineIndex, ahead);
    for (int pass = 0; pass < 10; ++pass) {
      bool changed = false;
      for (int walked = 0; walked < aheadCount; ++walked) {
        const int c = ahead[walked];
        const cAI_Car& other = mWorld.Car(c);
        const float l = GetGap(other, 0);
        if (!(l > 4.5f && l < 200.0f)) continue;
        const float t = v > other.mSpeed ? (l - 4.0f) / (v - other.mSpeed) : 1000.0f;
        if (!(t > 0.0f && t < 2.0f)) continue;
        float eLo, eHi;
        GetCarExtent(other, eLo, eHi);
        const float b0 = other.mTrackPos.mEntry[n].mLateral + eLo;
        const float b1 = other.mTrackPos.mEntry[n].mLateral + eHi;
        auto inside = [&](float x) { return b0 < x && x < b1; };
        if (inside(lo)) {
          lo = b1;
          changed = true;
        }
        if (inside(hi)) {
          hi = b0;
          changed = true;
        }
        if (inside(q)) {
          q = b0;
          changed = true;
        }
        if (inside(u)) {
          u = b1;
          changed = true;
        }
      }
      if (!changed) break;
    }
    // 4. The choice.
    if (u <= L || L <= q || u == q) {
      const float nLine = GetLineLateral(mLineIndex, 20.0f);
      choice = (nLine <= q && nLine > lo) || (nLine >= u && nLine < hi) ? nLine : L;
    } else if (q > lo0 && u < hi0) {
      choice = std::fabs(q - L) < std::fabs(u - L) ? q : u;
    } else if (q > lo0) {
      choice = q;
    } else if (u < hi0) {
      choice = u;
    } else {
      choice = L;
    }
  }
  // 5. Within the corridor.
  if (L < lo0 || L > hi0) {
    choice = std::max(choice, lo0 + 1.0f);
    choice = std::min(choice, hi0 - 1.0f);
  } else {
    choice = std::clamp(choice, std::min(lo0, hi0), std::max(lo0, hi0));
  }
  // 6. The step limit.
  const float s = q < L - 1.0f && u > L + 1.0f ? 2.0f : 1.0f;
  choice = std::clamp(choice, L - s, L + s);
  // 7. Targets.
  mMotion = 1;
  mTargetLine = mLineIndex;
  mLookAhead = 10.0f;
  mHeadingOffset = 0.0f;
  mTargetSpeed = GetLineSpeed(0.0f);
  mTargetLateral = L + (choice - L) * 0.05f * mLookAhead;
  if (mWorld.Phase() == AISessionPhase::kChallenge) mMistakes.Step(*this);
}

void cAI_Driver::ChooseLane() {
  cAI_Car& car = *mpCar;
  const int n = mLineIndex == 1 ? 1 : 0;
  const float L = car.mTrackPos.mEntry[n].mLateral;
  float lo, hi;
  GetCorridor(lo, hi);
  float bandLo = 0.0f, bandHi = 0.0f;
  bool band = false;
  float traffic = -1.0f, closingAt = 0.0f;
  int ahead[kCarCount];
  const int aheadCount = mWorld.CarsAheadOf(CarIndex(), mLineIndex, ahead);
  for (int pass = 0; pass < 8; ++pass) {
    bool grew = false;
    for (int walked = 0; walked < aheadCount; ++walked) {
      const int c = ahead[walked];
      const cAI_Car& other = mWorld.Car(c);
      const float gap = GetGap(other, 0);
      if (gap < 0.0f || gap > 300.0f) continue;
      const bool limits = HasFlagLimit() || !mWorld.NoFlagLimit(c);
      const float threshold = limits ? 1.0f : 0.7f * GetLineSpeed(gap);
      if (!(other.mSpeed < threshold)) continue;
      const float closing = GetClosingSpeed(other);
      const bool reach = (closing > 0.0f && gap / closing < 2.0f) || gap < 20.0f;
      if (!reach) continue;
      float eLo, eHi;
      GetCarExtent(other, eLo, eHi);
      const float b0 = other.mTrackPos.mEntry[n].mLateral + eLo, b1 = other.mTrackPos.mEntry[n].mLateral + eHi;
      if (!band) {
        band = true;
        bandLo = b0;
        bandHi = b1;
        grew = true;
      } else if (b1 > bandLo && b0 < bandHi && (b0 < bandLo || b1 > bandHi)) {
        bandLo = std::min(bandLo, b0);
        bandHi = std::max(bandHi, b1);
        grew = true;
      }
      if (traffic < 0.0f || gap < traffic) {
        traffic = gap;
        closingAt = closing;
      }
    }
    if (!grew) break;
  }
  mLookAhead = traffic >= 0.0f ? std::min(traffic, std::max(80.0f, traffic + closingAt)) : 40.0f;
  mLookAhead = std::clamp(mLookAhead, 10.0f, 40.0f);
  mTargetLateral = L;
  if (band && L > bandLo && L < bandHi) {
    const float roomLow = (bandLo - lo) - (bandLo < lo ? 100.0f : 0.0f);
    const float roomHigh = (hi - bandHi) - (bandHi > hi ? 100.0f : 0.0f);
    const float wanted = roomHigh > roomLow ? 1.0f : -1.0f;
    mAct.mPreference += std::clamp(wanted * 3.0f - mAct.mPreference, -3.0f, 3.0f);
    if (roomLow > 0.0f || roomHigh > 0.0f) {
      const float edge = mAct.mPreference > 0.0f ? bandHi : bandLo;
      mTargetLateral = std::clamp(edge, std::min(lo, hi), std::max(lo, hi));
    } else {
      mAct.mPreference *= 0.2f;
    }
  }
  mMotion = 1;
  mTargetLine = mLineIndex;
  mHeadingOffset = 0.0f;
  mTargetSpeed = GetLineSpeed(0.0f);
}
