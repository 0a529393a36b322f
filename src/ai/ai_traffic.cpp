// Traffic on the track: the racing behaviour's decisions (take a position, follow, let by,
// overtake) with the exit tests of the actions it chose, the predicates they rest on, the
// position and lane actions, and overtaking.
#include <algorithm>
#include <cmath>

#include "ai/ai_behaviours.h"
#include "ai/ai_car.h"
#include "ai/ai_driver.h"
#include "ai/ai_session_types.h"
#include "ai/raceline.h"
#include "core/debug_output.h"

namespace {

// Distance along the track, ahead or behind, within which another car counts as level with this
// one.
constexpr float kAlongside = 4.5f;

}  // namespace

void cAI_Traffic::Reset() { mPositionCounter = 0; }

// The counter holds the clear ticks already credited; starting from 0, RacingStep needs eleven in
// a row before it ends the action.
void cAI_Traffic::StartPositioning(cAI_Driver& driver, int32_t counter) {
  driver.mAction = kAIActionPosition;
  mPositionCounter = counter;
}

// Picks an action from the traffic around the car, then tests in the same call whether the current
// action should end. A newly chosen action therefore faces its exit test at once. The steering and
// speed targets are set by the action methods, not here.
void cAI_Traffic::RacingStep(cAI_Driver& driver) {
  cAI_Car& car = *driver.mpCar;
  // 1. Off the end of the pit lane onto the track.
  if (driver.InPitLane() && car.mTrackPos.mEntry[1].mDistance > driver.mWorld.GetCentreLine(1).mLength - 30.0f)
    driver.mLineIndex = 0;
  // 2. Traffic decisions.
  if (driver.mAction != kAIActionPosition) {
    // Being boxed in comes first and interrupts even an overtake or a lane choice. The other
    // decisions leave a lane choice alone.
    if (IsBoxedIn(driver)) {
      StartPositioning(driver, 0);
    } else if (driver.mAction != kAIActionChooseLane) {
      if (FindSlowCarAhead(driver) >= 0) {
        StartPositioning(driver, 0);
      } else if (driver.mAction != kAIActionSlowOnLine && driver.mAction != kAIActionOvertake && ShouldLetBy(driver)) {
        driver.mAction = kAIActionSlowOnLine;
        // The car is remembered so that the exit test notices when a different one has taken its
        // place.
        driver.mAct.mTargetCar = driver.mWorld.GetNextCarBehind(driver.CarIndex(), driver.mLineIndex);
      } else if (driver.mAction != kAIActionFollowCar && driver.mAction != kAIActionOvertake &&
                 ShouldFollow(driver) >= 0) {
        // Following is tried before overtaking, but once it is the current action this branch is
        // skipped. A follower therefore reaches the overtaking test on later ticks.
        driver.mAction = kAIActionFollowCar;
        driver.mAct.mTargetCar = ShouldFollow(driver);
      } else if (driver.mAction != kAIActionOvertake) {
        const int target = driver.mOvertaking.ChooseTarget(driver);
        if (target >= 0) {
          driver.mAction = kAIActionOvertake;
          driver.mAct.mTargetCar = target;
          driver.mAct.mGapValues[0] = 0.0f;
          // Zero means undecided and makes cAI_Overtaking::Step choose a side for the new target.
          driver.mAct.mSide = 0;
          driver.mAct.mPassFlag = 0;
        }
      }
    }
  }
  // 3. Exit tests.
  bool done = false;
  const cAI_Car* target = driver.mWorld.GetCar(driver.mAct.mTargetCar);
  switch (driver.mAction) {
    case kAIActionChooseLane:
      done = FindSlowCarAhead(driver) < 0;
      break;
    case kAIActionFreeRun:
      break;
    case kAIActionFollowLine: {
      // ReturnToLine serves as a probe here: if it leads to free running the action is over,
      // otherwise the action it set is undone.
      const int32_t before = driver.mAction;
      driver.ReturnToLine();
      done = driver.mAction == kAIActionFreeRun;
      if (!done) driver.mAction = before;
      break;
    }
    case kAIActionFollowCar: {
      const float gap = target ? driver.GetGap(*target, driver.mLineIndex) : 0.0f;
      // A negative gap means the target is now behind, so there is nothing left to follow.
      done = !target || !target->mWheelSurfaceFlag || gap < 0.0f || gap > 20.0f;
      break;
    }
    case kAIActionOvertake: {
      if (!target) {
        done = true;
        break;
      }
      const float e = driver.GetGap(*target, 0);
      const float closing = driver.GetClosingSpeed(*target);
      // The distance allowed grows with the closing speed: closing at 10 m/s the target may be 2 *
      // (10 + 4.5) = 29 m ahead, and without closing 9 m.
      const float reach = closing > 0.0f && e >= 0.0f ? 2.0f * (closing + kAlongside) : 2.0f * kAlongside;
      const bool aiCar = target->mType == 0 && !target->mPlayer;
      // An AI target counts as passed as soon as it is just behind. A player's car has to be a
      // full 4.5 m back before the overtake ends.
      done = e < -kAlongside || (aiCar && e < -0.01f) || e > reach;
      break;
    }
    case kAIActionPosition:
      // Only unbroken clear ticks count; one boxed-in tick starts the count again.
      if (!IsBoxedIn(driver)) {
        if (++mPositionCounter >= 11) done = true;
      } else if (mPositionCounter > 0) {
        mPositionCounter = 0;
      }
      break;
    case kAIActionSlowOnLine: {
      const int behind = driver.mWorld.GetNextCarBehind(driver.CarIndex(), driver.mLineIndex);
      const float gap = behind >= 0 ? driver.GetGap(driver.mWorld.Car(behind), driver.mLineIndex) : 0.0f;
      // The gap is negative for a car behind. The limit of 72 m is wider than the 60 m at which
      // ShouldLetBy starts, so a car near the edge does not switch the action on and off. If
      // nobody is behind, the index -1 differs from the target and ends it as well.
      done = behind != driver.mAct.mTargetCar || gap > 0.0f || gap < -72.0f;
      break;
    }
    default:
      DebugPrintf("Action %d not supported by this behaviour - return to default action\n", driver.mAction);
      driver.mAction = kAIActionFreeRun;
      break;
  }
  // The exit tests only set a flag, so that leaving an action goes through ReturnToLine in one
  // place.
  if (done) driver.ReturnToLine();
}

// Action 9: behind the target car at the follow margin, the line speed its ceiling.
void cAI_Traffic::FollowCar(cAI_Driver& driver) {
  cAI_Car& car = *driver.mpCar;
  driver.mMotion = 0;
  const cAI_Car* other = driver.mWorld.GetCar(driver.mAct.mTargetCar);
  if (!other) {
    driver.mFreeRunning = 1;
    return;
  }
  const cAI_CentreLine& c = driver.mWorld.GetCentreLine(driver.mLineIndex);
  // Each car has a position on both centre lines; entry 1 belongs to the pit lane, and the main
  // track uses entry 0.
  const int n = driver.mLineIndex == 1 ? 1 : 0;
  float gap = other->mTrackPos.mEntry[n].mDistance - car.mTrackPos.mEntry[n].mDistance;
  // Takes the shorter way round a closed line. On a 5000 m lap, with this car at 4990 and the
  // other at 10, the raw -4980 becomes 20.
  if (c.mLoop && gap < -c.mLength * 0.5f) gap += c.mLength;
  if (c.mLoop && gap > c.mLength * 0.5f) gap -= c.mLength;
  // Each metre beyond the follow margin allows 1 m/s more than the other car's speed: behind a car
  // at 50 m/s with a gap of 12 and a margin of 8, the cap is 54. Inside the margin the cap falls
  // below the other car's speed and the gap opens again.
  float cap = std::min(driver.GetLineSpeed(0.0f), other->mSpeed + gap - driver.GetFollowMargin());
  if (gap > 0.0f && gap < 4.3f) cap *= 0.95f;
  // A slow car inside the margin would otherwise give a negative speed.
  driver.mFollowSpeedCap = std::max(0.0f, cap);
  // The follow cap governs (with the line speed as its ceiling), so a follower keeps its gap.
  driver.mFreeRunning = 0;
  if (driver.mWorld.IsGameTypeRaceOnly()) driver.mMistakes.Step(driver);
}

// With no flag limit on either car, slow means below 70% of this driver's line speed at the other
// car's place, so 42 where the line allows 60. With a limit on either, normal running is slow, and
// only a car that has almost stopped counts.
float cAI_Traffic::GetSlowThreshold(const cAI_Driver& driver, const cAI_Car& other) const {
  if (!driver.HasFlagLimit() && driver.mWorld.NoFlagLimit(other.mCarIndex))
    return 0.7f * driver.GetLineSpeed(driver.GetGap(other, 0));
  return 1.0f;
}

// Walks forward car by car and returns the first slow one that will be reached soon, or -1. The
// walk is bounded by kCarCount and ends at the first car more than 300 m ahead.
int cAI_Traffic::FindSlowCarAhead(const cAI_Driver& driver) const {
  int c = driver.CarIndex();
  for (int walked = 0; walked < kCarCount; ++walked) {
    c = driver.mWorld.GetNextCarAheadOf(c, driver.CarIndex(), driver.mLineIndex);
    if (c < 0) return -1;
    const cAI_Car& other = driver.mWorld.Car(c);
    const float a = driver.GetGap(other, 0);
    if (a <= 2.5f) continue;
    if (a > 300.0f) return -1;
    if (!other.mWheelSurfaceFlag || !(other.mSpeed < GetSlowThreshold(driver, other))) continue;
    float ap = a - 4.0f;
    // Four metres are taken off for the length of the cars. A car between 2.5 and 4 m ahead would
    // come out negative, so it is raised to a small positive distance and still counts.
    if (ap > -4.0f && ap < 0.01f) ap = 0.01f;
    const float closing = driver.GetClosingSpeed(other);
    const float t = closing > 0.0f ? ap / closing : -1.0f;
    // Reached within two seconds, or closer than 20 m whatever the closing speed. A car 44 m ahead
    // leaves 40 m: closing at 20 m/s takes 2 s and counts, at 15 m/s it does not.
    if (ap > 0.0f && ((t >= 0.0f && t <= 2.0f) || ap < 20.0f)) return c;
  }
  return -1;
}

// Returns the one car alongside, this car's own index if there is none, or -2 if there are at
// least two. Callers must rule out -2 before using the result as a car index.
int cAI_Traffic::FindCarAlongside(const cAI_Driver& driver) const {
  const int self = driver.CarIndex();
  int found = -1;
  int c = self;
  for (int walked = 0; walked < kCarCount; ++walked) {
    c = driver.mWorld.GetNextCarAheadOf(c, self, driver.mLineIndex);
    if (c < 0 || driver.GetGap(driver.mWorld.Car(c), 0) > kAlongside) break;
    if (found >= 0 && found != c) return -2;
    found = c;
  }
  c = self;
  for (int walked = 0; walked < kCarCount; ++walked) {
    c = driver.mWorld.GetNextCarBehindOf(c, self, driver.mLineIndex);
    if (c < 0) break;
    const cAI_Car& other = driver.mWorld.Car(c);
    if (-driver.GetGap(other, 0) > kAlongside) break;
    // A car directly behind is not beside this one, so it needs more than 2 m of sideways offset.
    // Cars ahead are counted without this test.
    if (std::fabs(other.mLateral - driver.mpCar->mLateral) <= 2.0f) continue;
    if (found >= 0 && found != c) return -2;
    found = c;
  }
  return found >= 0 ? found : self;
}

bool cAI_Traffic::IsBoxedIn(const cAI_Driver& driver) const {
  const int s = FindCarAlongside(driver);
  // At least two different cars are within kAlongside, which is enough to count as boxed in.
  if (s == -2) return true;
  int near[kCarCount];
  int count = 0;
  int c = driver.CarIndex();
  for (int walked = 0; walked < kCarCount; ++walked) {
    c = driver.mWorld.GetNextCarAheadOf(c, driver.CarIndex(), driver.mLineIndex);
    if (c < 0 || driver.GetGap(driver.mWorld.Car(c), 0) > kAlongside) break;
    near[count++] = c;
  }
  for (int i = 0; i < count; ++i)
    for (int j = i + 1; j < count; ++j)
      if (std::fabs(driver.mWorld.Car(near[i]).mLateral - driver.mWorld.Car(near[j]).mLateral) > 1.5f) return true;
  return false;
}

// Returns the index of the next car ahead if it is in following range, otherwise -1. Without a
// flag limit, a car 2.5 m ahead or nearer is left to the alongside tests.
int cAI_Traffic::ShouldFollow(const cAI_Driver& driver) const {
  const int ahead = driver.mWorld.GetNextCarAhead(driver.CarIndex(), driver.mLineIndex);
  if (ahead < 0) return -1;
  const cAI_Car& other = driver.mWorld.Car(ahead);
  if (!other.mWheelSurfaceFlag) return -1;
  const float x = driver.GetGap(other, driver.mLineIndex);
  const bool follow = driver.HasFlagLimit() ? (x >= 0.0f && x < 35.0f) : (x > 2.5f && x < 20.0f);
  return follow ? ahead : -1;
}

bool cAI_Traffic::ShouldLetBy(const cAI_Driver& driver) const {
  const int behind = driver.mWorld.GetNextCarBehind(driver.CarIndex(), driver.mLineIndex);
  if (behind < 0) return false;
  const cAI_Car& other = driver.mWorld.Car(behind);
  const float x = driver.GetGap(other, driver.mLineIndex);
  if (!(x > -60.0f && x < 0.0f)) return false;
  bool counts = driver.mWorld.FlagLimit(driver.CarIndex()).mBlueFlag != 0;
  if (!counts && driver.mWorld.Phase() == AISessionPhase::kQualify) {
    const bool onRunLap = driver.mQualifyingRun.OnRunLap(driver.mpCar->mLaps);
    const cAI_Driver& od = driver.mWorld.Driver(behind);
    const bool otherOnRun = od.mQualifyingRun.OnRunLap(other.mLaps);
    counts = onRunLap && (other.mPlayer || !otherOnRun);
  }
  // Together with the test above this leaves gaps from -20 down to just above -60: a car 40 m
  // behind is let by, while one 10 m behind does not start the action.
  return counts && x <= -20.0f;
}

void cAI_Traffic::TakePosition(cAI_Driver& driver) {
  cAI_Car& car = *driver.mpCar;
  const int n = driver.mLineIndex == 1 ? 1 : 0;
  const float L = car.mTrackPos.mEntry[n].mLateral;
  const float v = car.mSpeed;
  float lo, hi;
  driver.GetCorridor(lo, hi);
  // The loop below narrows lo and hi around traffic. The original corridor is still needed to
  // judge the sides and to limit the result.
  const float lo0 = lo, hi0 = hi;
  // 1. The starting candidates.
  float p = std::clamp(L, std::min(lo, hi), std::max(lo, hi));
  // A corridor whose edges have crossed has no valid inside, so the search starts from its middle.
  if (lo > hi && (L < hi || L > lo)) p = (lo + hi) * 0.5f;
  // Both start at the same spot and are pushed apart by traffic, q towards the low side and u
  // towards the high side. They end as the nearest clear places on either side.
  float q = p, u = p;
  float choice = L;
  if (hi <= lo) {
    choice = (lo + hi) * 0.5f;
  } else {
    // 3. Bands of the cars this car is catching.
    int ahead[kCarCount];
    const int aheadCount = driver.mWorld.CarsAheadOf(driver.CarIndex(), driver.mLineIndex, ahead);
    // Moving out of one car's band can land inside another's, so the cars are tested again until
    // nothing moves, ten passes at most. From 0, a band of -1 to 1.5 gives q = -1 and u = 1.5; a
    // second band of -3 to -0.5 then moves q to -3.
    for (int pass = 0; pass < 10; ++pass) {
      bool changed = false;
      for (int walked = 0; walked < aheadCount; ++walked) {
        const int c = ahead[walked];
        const cAI_Car& other = driver.mWorld.Car(c);
        const float l = driver.GetGap(other, 0);
        if (!(l > 4.5f && l < 200.0f)) continue;
        // Time until the car ahead is reached, less 4 m for the cars' length. The 1000 s for a car
        // that is not being caught fails the two-second test below.
        const float t = v > other.mSpeed ? (l - 4.0f) / (v - other.mSpeed) : 1000.0f;
        if (!(t > 0.0f && t < 2.0f)) continue;
        float eLo, eHi;
        driver.GetCarExtent(other, eLo, eHi);
        const float b0 = other.mTrackPos.mEntry[n].mLateral + eLo;
        const float b1 = other.mTrackPos.mEntry[n].mLateral + eHi;
        // The edges count as outside, so a point just moved to an edge stays there and the passes
        // can settle.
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
      // No band covers the current place, so the car may drift towards its line as it lies 20 m
      // ahead, provided that spot is clear and inside the narrowed corridor. Otherwise it holds
      // its place.
      const float nLine = driver.GetLineLateral(driver.mLineIndex, 20.0f);
      choice = (nLine <= q && nLine > lo) || (nLine >= u && nLine < hi) ? nLine : L;
    } else if (q > lo0 && u < hi0) {
      // Both sides have room, so the nearer one is taken; equal distances go to the high side.
      choice = std::fabs(q - L) < std::fabs(u - L) ? q : u;
    } else if (q > lo0) {
      choice = q;
    } else if (u < hi0) {
      choice = u;
    } else {
      // Neither side has room inside the corridor, so the car stays where it is.
      choice = L;
    }
  }
  // 5. Within the corridor.
  if (L < lo0 || L > hi0) {
    // A car outside the corridor aims at least 1 m inside the edge rather than at the edge itself.
    choice = std::max(choice, lo0 + 1.0f);
    choice = std::min(choice, hi0 - 1.0f);
  } else {
    choice = std::clamp(choice, std::min(lo0, hi0), std::max(lo0, hi0));
  }
  // 6. The step limit.
  const float s = q < L - 1.0f && u > L + 1.0f ? 2.0f : 1.0f;
  // The place may move 1 m from the current one, or 2 m when traffic blocks more than a metre on
  // both sides. The target below covers half of that over its 10 m look-ahead, so a 2 m step
  // steers for 1 m.
  choice = std::clamp(choice, L - s, L + s);
  // 7. Targets.
  driver.mMotion = 1;
  driver.mTargetLine = driver.mLineIndex;
  driver.mLookAhead = 10.0f;
  driver.mHeadingOffset = 0.0f;
  driver.mTargetSpeed = driver.GetLineSpeed(0.0f);
  driver.mTargetLateral = L + (choice - L) * 0.05f * driver.mLookAhead;
  if (driver.mWorld.Phase() == AISessionPhase::kChallenge) driver.mMistakes.Step(driver);
}

// Steers round a block of slow cars ahead. Their extents are merged into one band, and if this car
// is inside it, the car heads for one edge; otherwise it keeps its lateral position.
void cAI_Traffic::ChooseLane(cAI_Driver& driver) {
  cAI_Car& car = *driver.mpCar;
  const int n = driver.mLineIndex == 1 ? 1 : 0;
  const float L = car.mTrackPos.mEntry[n].mLateral;
  float lo, hi;
  driver.GetCorridor(lo, hi);
  float bandLo = 0.0f, bandHi = 0.0f;
  bool band = false;
  float traffic = -1.0f, closingAt = 0.0f;
  int ahead[kCarCount];
  const int aheadCount = driver.mWorld.CarsAheadOf(driver.CarIndex(), driver.mLineIndex, ahead);
  // A band that has grown may now touch a car passed over earlier, so the cars are walked again
  // until it stops growing.
  for (int pass = 0; pass < 8; ++pass) {
    bool grew = false;
    for (int walked = 0; walked < aheadCount; ++walked) {
      const int c = ahead[walked];
      const cAI_Car& other = driver.mWorld.Car(c);
      const float gap = driver.GetGap(other, 0);
      if (gap < 0.0f || gap > 300.0f) continue;
      const bool limits = driver.HasFlagLimit() || !driver.mWorld.NoFlagLimit(c);
      // The same rule as GetSlowThreshold: 70% of line speed, or nearly stopped when either car
      // has a flag limit.
      const float threshold = limits ? 1.0f : 0.7f * driver.GetLineSpeed(gap);
      if (!(other.mSpeed < threshold)) continue;
      const float closing = driver.GetClosingSpeed(other);
      const bool reach = (closing > 0.0f && gap / closing < 2.0f) || gap < 20.0f;
      if (!reach) continue;
      float eLo, eHi;
      driver.GetCarExtent(other, eLo, eHi);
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
      // The nearest slow car sets the look-ahead, even when its extent does not join the band.
      if (traffic < 0.0f || gap < traffic) {
        traffic = gap;
        closingAt = closing;
      }
    }
    if (!grew) break;
  }
  driver.mLookAhead = traffic >= 0.0f ? std::min(traffic, std::max(80.0f, traffic + closingAt)) : 40.0f;
  // A slow car 25 m ahead gives a look-ahead of 25, one at 5 m gives 10, and an empty road 40.
  driver.mLookAhead = std::clamp(driver.mLookAhead, 10.0f, 40.0f);
  driver.mTargetLateral = L;
  if (band && L > bandLo && L < bandHi) {
    // The free width on each side of the band. A side whose band edge lies outside the corridor
    // loses another 100 m, so it does not win against a side that has room.
    const float roomLow = (bandLo - lo) - (bandLo < lo ? 100.0f : 0.0f);
    const float roomHigh = (hi - bandHi) - (bandHi > hi ? 100.0f : 0.0f);
    const float wanted = roomHigh > roomLow ? 1.0f : -1.0f;
    // The preference moves by at most 3 per call towards +3 or -3. Going from -3 to a wanted +3
    // stops at 0 first, which still picks the low edge, so a single changed reading does not swap
    // sides.
    driver.mAct.mPreference += std::clamp(wanted * 3.0f - driver.mAct.mPreference, -3.0f, 3.0f);
    if (roomLow > 0.0f || roomHigh > 0.0f) {
      const float edge = driver.mAct.mPreference > 0.0f ? bandHi : bandLo;
      driver.mTargetLateral = std::clamp(edge, std::min(lo, hi), std::max(lo, hi));
    } else {
      // With no room on either side the old preference fades and the car holds its lateral
      // position.
      driver.mAct.mPreference *= 0.2f;
    }
  }
  driver.mMotion = 1;
  driver.mTargetLine = driver.mLineIndex;
  driver.mHeadingOffset = 0.0f;
  driver.mTargetSpeed = driver.GetLineSpeed(0.0f);
}

// Returns the car to overtake, or -1. With the road beside it free, or an AI car there that is
// level or behind, the driver looks at the next car ahead; otherwise the car alongside is itself
// the candidate.
int cAI_Overtaking::ChooseTarget(const cAI_Driver& driver) const {
  const int self = driver.CarIndex();
  const int s = driver.mTraffic.FindCarAlongside(driver);
  if (s == -2) return -1;
  int candidate = s;
  const cAI_Car* alongside = driver.mWorld.GetCar(s);
  const bool attack =
      s == self || (alongside && alongside->mType == 0 && !alongside->mPlayer && driver.GetGap(*alongside, 0) <= 0.0f);
  if (attack) {
    if (driver.HasFlagLimit()) return -1;
    const int t = driver.mWorld.GetNextCarAhead(self, driver.mLineIndex);
    if (t < 0) return -1;
    const cAI_Car& tc = driver.mWorld.Car(t);
    const float a = driver.GetGap(tc, 0);
    float start = 0.0f, end = 0.0f, turn = 0.0f;
    if (!driver.mWorld.GetNextCorner(driver.mpCar->mTrackDistance, &start, &end, &turn)) return -1;
    const float length = driver.mWorld.GetCentreLine(0).mLength;
    // A negative corner end is brought forward by one lap before it is compared with the gap. If
    // the corner ends before the target's position, there is no pass to plan on it.
    const float e = end < 0.0f ? end + length : end;
    if (e < a) return -1;
    const cAI_Raceline* line = driver.CurrentLine();
    if (!line) return -1;
    const float lap = line->GetLapTime();
    const float endTime =
        line->GetTime(driver.mWorld.GetCentreLine(0).WrapDistance(driver.mpCar->mTrackDistance + end));
    // Line times restart each lap, so a difference across the start line comes out negative. On an
    // 80 s lap, from 70 s to a corner end at 5 s gives -65, which becomes 15.
    auto positive = [lap](float t) {
      if (t < 0.0f) t += lap;
      return t < 0.0f ? 10000.0f : t;
    };
    const float w = positive(endTime - line->GetTime(driver.mpCar->mTrackDistance));
    const float l = positive(endTime - line->GetTime(tc.mTrackDistance));
    const float b = std::max(0.01f, driver.GetSpeedFactor());
    const float vl = std::max(0.01f, driver.GetLineSpeed(a));
    const float vt = std::max(0.01f, tc.mSpeed);
    // Compares when each car reaches the end of the corner, the target's line time being stretched
    // by how far its speed falls short of the line speed. With b = 1, l = 9.8 s at 90% of line
    // speed becomes about 10.9 s against w = 10 s, so the pass is on, provided the target is less
    // than 10 m ahead.
    if (!(l / (vt / vl * b) - w / b > 0.0f && a >= 0.0f && a < 10.0f)) return -1;
    candidate = t;
  }
  const cAI_Car* cand = driver.mWorld.GetCar(candidate);
  if (!cand || candidate == self) return -1;
  const cAI_Driver& cd = driver.mWorld.Driver(candidate);
  const int theirs = cd.mpCar ? cd.mTraffic.FindCarAlongside(cd) : -1;
  // The candidate must have no third car beside it. Its own index means nobody is alongside; -2
  // fails the test.
  if (theirs != self && theirs != candidate) return -1;
  // An AI car busy with its own overtake is left alone.
  if (cand->mType == 0 && !cand->mPlayer && cd.mAction == kAIActionOvertake) return -1;
  return candidate;
}
// Chooses a side once per target, then aims beside it within the corridor. When neither side has
// room it falls back to following for this tick.
void cAI_Overtaking::Step(cAI_Driver& driver) {
  cAI_Car& car = *driver.mpCar;
  const cAI_Car* target = driver.mWorld.GetCar(driver.mAct.mTargetCar);
  if (!target) {
    driver.mFreeRunning = 1;
    driver.mMotion = 0;
    return;
  }
  const int n = driver.mLineIndex == 1 ? 1 : 0;
  const float L = car.mTrackPos.mEntry[n].mLateral;
  const float Lt = target->mTrackPos.mEntry[n].mLateral;
  const float e = driver.GetGap(*target, 0);
  const float v = std::max(0.01f, car.mSpeed), vt = target->mSpeed;
  // 1. Time to pass.
  float g;
  // Estimated time until the pass: a car 24 m ahead, caught at 60 against 50 m/s, takes 20 / 10 =
  // 2 s. When this car is not closing the time is practically endless, so the next corner counts
  // as coming first.
  if (std::fabs(e) < 4.5f)
    g = 15.0f / v;
  else
    g = v > vt ? (e - 4.0f) / (v - vt) : 1e30f;
  g = std::max(0.1f, g);
  float lo, hi;
  driver.GetCorridor(lo, hi);
  float eLo, eHi;
  driver.GetCarExtent(*target, eLo, eHi);
  // 2. Side.
  if (driver.mAct.mSide == 0) {
    int side = 0;
    // Already level, past, or more than 4 m apart sideways: keep to the side the car is on, since
    // changing would mean crossing the target's path.
    if (e < 0.0f || std::fabs(e) < 4.5f || std::fabs(L - Lt) > 4.0f) {
      side = L < Lt ? -1 : 1;
      driver.mAct.mPassFlag = 0;
    } else {
      driver.mAct.mPassFlag = 1;
      float start = 0.0f, end = 0.0f, turn = 0.0f;
      const cAI_Raceline* line = driver.CurrentLine();
      bool inside = false;
      if (line && driver.mWorld.GetNextCorner(car.mTrackDistance, &start, &end, &turn)) {
        const float sf = std::max(0.01f, driver.GetSpeedFactor());
        const float here = line->GetTime(car.mTrackDistance);
        const float at = line->GetTime(driver.mWorld.GetCentreLine(0).WrapDistance(car.mTrackDistance + start));
        const float tc = (at - here) / sf;
        // The corner begins before the pass is done, so its direction decides the side. If the
        // corner starts beyond the start line, its line time is smaller than the current one, and
        // the choice falls to the room test below.
        if (at > here && end > 0.0f && tc <= g) {
          side = turn > 0.0f ? -1 : 1;
          inside = true;
        }
      }
      if (!inside) {
        float tlo = lo, thi = hi;
        const cAI_Driver* other = target->mpDriver;
        if (other && other->mWorld.Attached()) other->GetCorridor(tlo, thi);
        // Only the width that both cars' corridors share counts as room for passing.
        const float lo2 = std::max(lo, tlo), hi2 = std::min(hi, thi);
        const float below = Lt + eLo - lo2;
        const float above = hi2 - (Lt + eHi);
        const bool shortBelow = below < mRoom, shortAbove = above < mRoom;
        // Neither side is wide enough, so the car follows at the same cap as FollowCar. It returns
        // with mSide still zero, and the choice is made afresh next time.
        if (shortBelow && shortAbove) {
          driver.mMotion = 0;
          driver.mFreeRunning = 1;
          float cap = std::min(target->mSpeed + driver.GetGap(*target, driver.mLineIndex) - driver.GetFollowMargin(),
                               driver.GetLineSpeed(0.0f));
          const float gap = driver.GetGap(*target, driver.mLineIndex);
          if (gap > 0.0f && gap < 4.3f) cap *= 0.95f;
          driver.mFollowSpeedCap = std::max(0.0f, cap);
          if (driver.mWorld.IsGameTypeRaceOnly()) driver.mMistakes.Step(driver);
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
    driver.mAct.mSide = side;
  }
  // 3. Already clearly to one side.
  if (L < Lt - 3.0f) {
    // Replaces a side chosen earlier, so the aim does not lead back across the target once the car
    // is 3 m clear.
    driver.mAct.mSide = -1;
    driver.mAct.mPassFlag = 0;
  } else if (L > Lt + 3.0f) {
    driver.mAct.mSide = 1;
    driver.mAct.mPassFlag = 0;
  }
  // 4. Speed and look-ahead.
  driver.mTargetSpeed = driver.GetLineSpeed(0.0f);
  driver.mMotion = 1;
  if (e > 4.0f && std::fabs(L - Lt) < 1.5f) driver.mNoLift = 1;
  driver.mLookAhead = e;
  driver.mTargetLine = driver.mLineIndex;
  // 5. The aim beside the target.
  float y = driver.mAct.mSide < 0 ? Lt + eLo : Lt + eHi;
  // Looks past the target by up to one second of travel: 10 m behind at 50 m/s, with the pass at
  // least a second away, gives 60 m.
  if (g > 0.1f) driver.mLookAhead += std::min(g, 1.0f) * v;
  const float nLine = driver.GetLineLateral(driver.mLineIndex, driver.mLookAhead);
  if (driver.mAct.mSide < 0) {
    // The aim beside the target is outside the corridor. It is held at the edge and the speed set
    // at least 5 m/s below the target's, so the car drops back rather than squeezing through.
    if (y < lo) {
      y = lo;
      driver.mTargetSpeed = std::min(target->mSpeed - 5.0f, driver.mTargetSpeed - 0.5f);
    }
    // If the line runs even further out on this side, the car takes the line, which clears the
    // target as well.
    y = std::min(y, nLine);
  } else {
    if (y > hi) {
      y = hi;
      driver.mTargetSpeed = std::min(target->mSpeed - 5.0f, driver.mTargetSpeed - 0.5f);
    }
    y = std::max(y, nLine);
  }
  // 6. At most 8 m of look-ahead.
  if (driver.mLookAhead > 8.0f) y = L + (y - L) * 8.0f / driver.mLookAhead;
  // Set only after the aim has been scaled by the old look-ahead, which keeps the steering angle:
  // 3 m sideways at 60 m becomes 0.4 m at 8 m.
  driver.mLookAhead = 8.0f;
  driver.mTargetLateral = y;
  driver.mHeadingOffset = 0.0f;
  // Dropping 5 m/s below a very slow target would otherwise ask for a negative speed.
  driver.mTargetSpeed = std::max(0.0f, driver.mTargetSpeed);
}
