/*
 * Runs one driver's tick, from what the session wants down to pedals and a yaw rate for its car.
 * Update sets the tick's defaults, then the session hook and the behaviour pick an action; the
 * action leaves targets in members, and the motion turns them into a target point, a direction and
 * a speed cap. BuildPath draws a curve to that point and PathController steers along it. The steps
 * talk to each other through those members alone, so their order matters: a value set too early is
 * overwritten by a later step. The car itself is moved elsewhere, by its own motion step.
 */
#include "ai/ai_driver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ai/ai_car.h"
#include "ai/ai_driver_messages.h"
#include "ai/ai_links.h"
#include "ai/ai_session_types.h"
#include "ai/raceline.h"
#include "core/car_messages.h"
#include "core/debug_output.h"
#include "core/message_kernel.h"

const AITuning kAITuning{};

namespace {

constexpr float kDt = 1.0f / kAITicksPerSecond;

Vec4 Flat(const Vec4& v) { return {v.x, 0.0f, v.z, 0.0f}; }

// Unsigned angle in radians, 0 to pi. Using atan2 means the inputs need not be unit length, but
// they should be level, as just the vertical part of the cross product is read.
float AngleBetween(const Vec4& a, const Vec4& b) { return std::fabs(std::atan2(Cross(a, b).y, Dot(a, b))); }

// Cubic Bezier curve: t = 0 gives p[0], t = 1 gives p[3], and the two middle points shape the way
// between.
Vec4 PathPoint(const Vec4 p[4], float t) {
  const float u = 1.0f - t;
  return p[0] * (u * u * u) + p[1] * (3.0f * t * u * u) + p[2] * (3.0f * t * t * u) + p[3] * (t * t * t);
}

// Derivative of that curve, not of unit length; PathController flattens and normalises it before
// comparing directions.
Vec4 PathTangent(const Vec4 p[4], float t) {
  const float u = 1.0f - t;
  return (p[1] - p[0]) * (3.0f * u * u) + (p[2] - p[1]) * (6.0f * t * u) + (p[3] - p[2]) * (3.0f * t * t);
}

// Sum of ten chords, so a curved path comes out slightly shorter than it is.
float PathLength(const Vec4 p[4]) {
  float length = 0.0f;
  Vec4 prev = p[0];
  for (int j = 1; j <= 10; ++j) {
    const Vec4 q = PathPoint(p, 0.1f * static_cast<float>(j));
    length += Length(q - prev);
    prev = q;
  }
  return length;
}

}  // namespace

// Links come first because Reset fetches the racing line through the world view. Reset also clears
// mActive, so the driver does nothing until it is made active.
void cAI_Driver::Init(cAI_World* world, int driverIndex) {
  mWorld = cAI_DriverView(world);
  mDriverIndex = driverIndex;
  mpCar = world ? mWorld.OwnCar(driverIndex) : nullptr;
  mpLine = world ? mWorld.GetRaceline(0) : nullptr;
  mpPitLine = world ? mWorld.GetRaceline(1) : nullptr;
  mPaceFactor = 1.0f;
  mMotionSpeedFactor = 1.0f;
  Reset();
}

// The pace factor, the links to car and pit line, and the overtaking, rejoin and retirement
// members are not touched here.
void cAI_Driver::Reset() {
  mActive = 0;
  mFlyingLapCountdown = 0;
  mBehaviour = kAIBehaviourGrid;
  mMotion = 0;
  mLineIndex = 0;
  mTyresChosen = 0;
  mMistakes.Reset();
  mAction = kAIActionFreeRun;
  // Makes line following start afresh: at 2000 m on a 5000 m lap the kept aim comes to -2010 m,
  // out of range, and the 5 m minimum is used.
  mAimDistance = -10.0f;
  mFreeRunning = 1;
  mBehaviourArgument = 1;
  mMotionSpeedFactor = 1.0f;
  mGrid.Reset();
  mQualifyingRun.Reset();
  mPits.Reset();
  mTraffic.Reset();
  mAct = AIActionScratch{};
  std::memset(mScratch, 0, sizeof mScratch);
  if (mWorld.Attached()) mpLine = mWorld.GetRaceline(0);
}

int cAI_Driver::CarIndex() const { return mpCar ? mpCar->mCarIndex : mDriverIndex; }

bool cAI_Driver::IsPlayer() const { return mpCar && mpCar->mPlayer; }

bool cAI_Driver::HasFlagLimit() const { return mWorld.Attached() && mpCar && !mWorld.NoFlagLimit(mpCar->mCarIndex); }

const cAI_Raceline* cAI_Driver::CurrentLine() const { return mLineIndex == 1 ? mpPitLine : mpLine; }

// Metres from this car to the other, positive when the other is ahead. The track gap takes the
// shorter way round: from 4950 to 30 on a 5000 m lap is -4920, which becomes 80. Pit-lane gaps are
// not wrapped.
float cAI_Driver::GetGap(const cAI_Car& other, int line) const {
  const int n = line == 1 ? 1 : 0;
  const cAI_CentreLine& c = mWorld.GetCentreLine(n);
  float gap = other.mTrackPos.mEntry[n].mDistance - mpCar->mTrackPos.mEntry[n].mDistance;
  if (n == 0 && c.mLength > 0.0f) {
    if (gap > c.mLength * 0.5f) gap -= c.mLength;
    if (gap < -c.mLength * 0.5f) gap += c.mLength;
  }
  return gap;
}

// Positive while this car is catching one ahead of it.
float cAI_Driver::GetClosingSpeed(const cAI_Car& other) const { return mpCar->mSpeed - other.mSpeed; }

// A car is 1.8 m wide: its band reaches 0.9 m either side of its lateral offset, and a car beside
// it needs as much again, so the extent is 1.8 m each way.
void cAI_Driver::GetCarExtent(const cAI_Car&, float& lo, float& hi) const {
  lo = -1.8f;
  hi = 1.8f;
}

float cAI_Driver::CarLineDistance() const {
  const int line = mLineIndex == 1 ? 1 : 0;
  return mpCar ? mpCar->mTrackPos.mEntry[line].mDistance : 0.0f;
}

// The motion multiplies the car's speed by the pace factor, so the speed factor's share beyond the
// pace (flags, damage, the qualifying out- and in-laps) is what scales the line speed here.
float cAI_Driver::GetLineSpeed(float ahead) const {
  const cAI_Raceline* line = mLineIndex == 1 ? mpPitLine : mpLine;
  float speed = line ? line->GetSpeed(CarLineDistance() + ahead) : 0.0f;
  if (mPaceFactor > 0.0f) speed *= GetSpeedFactor() / mPaceFactor;
  // The flag limit is an absolute speed, so it is applied after the scaling.
  if (mWorld.Attached() && mpCar) speed = std::min(speed, mWorld.FlagLimit(mpCar->mCarIndex).mMaxSpeed);
  return speed;
}

// The distance comes from the line the driver is on, so the argument should name that same line.
float cAI_Driver::GetLineLateral(int line, float ahead) const {
  const cAI_Raceline* l = line == 1 ? mpPitLine : mpLine;
  return l ? l->GetLateral(line, CarLineDistance() + ahead) : 0.0f;
}

// Narrowest band over the next 20 m, sampled each 5 m: highest lower limit, lowest upper limit.
// Where the track shifts sideways the two can cross, so a caller must cope with upper below lower.
void cAI_Driver::GetCorridor(float& lower, float& upper) const {
  const cAI_CentreLine& c = mWorld.GetCentreLine(mLineIndex);
  const float d = CarLineDistance();
  lower = c.LowerLimit(d);
  upper = c.UpperLimit(d);
  for (float ahead : {5.0f, 10.0f, 15.0f, 20.0f}) {
    lower = std::max(lower, c.LowerLimit(c.WrapDistance(d + ahead)));
    upper = std::min(upper, c.UpperLimit(c.WrapDistance(d + ahead)));
  }
}

// Gap to keep, in metres: at 60 m/s it is 6 + 3 = 9, or 13 under a flag hold.
float cAI_Driver::GetFollowMargin() const {
  const float speedPart = std::max(0.0f, (mpCar ? mpCar->mSpeed : 0.0f) * 0.05f);
  const bool limited = mWorld.Attached() && mpCar && mWorld.FlagLimit(mpCar->mCarIndex).mHold >= 1;
  return (limited ? 10.0f : 6.0f) + speedPart;
}

// An inactive or unattached driver returns true, as there was nothing to do. False means the
// behaviour, action or motion step ended the tick early.
bool cAI_Driver::Update() {
  if (!mActive || !mpCar || !mWorld.Attached()) return true;
  // 1. Scratch and the first tyre choice.
  std::memset(mScratch, 0, sizeof mScratch);
  // Tried again each tick until a choice is made, which is also when the challenge hold is read.
  if (!mTyresChosen) {
    mTyresChosen = ChooseTyres(false, mpCar->mTyreType) ? 1 : 0;
    if (mTyresChosen && mWorld.Phase() == AISessionPhase::kChallenge) mGrid.ReadChallengeHold(*this);
  }
  // 2. Per-tick defaults; 3. the motion speed factor.
  mNoLift = 0;
  mPathTangentScale = 1.0f;
  mForcedBrake = 0;
  mDirectYaw = 0;
  const float towards = std::max(1.0f, GetSpeedFactor());
  // Eases by at most 0.01 a tick and does not aim below 1, so going from 1.0 to 1.2 takes 20 ticks
  // and the speed does not jump.
  mMotionSpeedFactor += std::clamp(towards - mMotionSpeedFactor, -0.01f, 0.01f);
  // 4. A challenge start request for this car.
  if (mWorld.TakeChallengeStart(CarIndex())) mFlyingLapCountdown = 36;
  // 5. Flying-lap countdown.
  if (mFlyingLapCountdown > 0 && --mFlyingLapCountdown == 0) {
    int32_t msg[4] = {CarIndex(), -1, 1, 2};
    gpMessageChains->ExecuteChain(CAR_TYPE_TRANSITION, msg);
  }
  // 6. Session hook.
  switch (mWorld.Phase()) {
    case AISessionPhase::kPreview:
      PreviewHook();
      break;
    case AISessionPhase::kPractice:
    case AISessionPhase::kWarmup:
      PracticeHook();
      break;
    case AISessionPhase::kQualify:
      QualifyingHook();
      break;
    case AISessionPhase::kRace:
      RaceHook();
      break;
    case AISessionPhase::kChallenge:
      ChallengeHook();
      break;
  }
  // 7. Behaviour.
  if (!BehaviourStep()) return false;
  return Act();
}

// The action runs first because it chooses the motion, and a motion may overwrite the target the
// action left.
bool cAI_Driver::Act() {
  // 8. Action.
  if (!RunAction()) return false;
  // 9. Motion.
  if (mMotion == 4) {
    mpCar->SetSpeedDemand(GetLineSpeed(0.0f));
    mpCar->SetYawDemand(true, 0.0f);
    mpCar->mPosition = mpCar->mBoxPosition;
    mpCar->mDirection = mpCar->mBoxDirection;
    return true;
  }
  if (mMotion != 0) mAimDistance = -10.0f;
  switch (mMotion) {
    case 0:
      LineFollowingMotion();
      break;
    case 1:
      LinePointMotion();
      break;
    // For these two the action has already written target point, direction and speed cap itself.
    case 2:
    case 3:
      break;
    default:
      DebugPrintf("AI - Illegal motion found\n");
      return false;
  }
  // 10. Corner difficulty, path, flag limit, path controller.
  ApplyCornerDifficulty();
  BuildPath();
  // Caps what the actions asked for directly, which has not passed through GetLineSpeed. A
  // negative, reversing cap passes unchanged.
  mSpeedCap = std::min(mSpeedCap, mWorld.FlagLimit(mpCar->mCarIndex).mMaxSpeed);
  PathController();
  return true;
}

bool cAI_Driver::RunAction() {
  cAI_Car& car = *mpCar;
  switch (mAction) {
    case 0:  // hold
      mMotion = 2;
      car.mMotionSpeed = 0.0f;
      car.mVelocity = Vec4{};
      // A point 10 m ahead, though the car stands still, gives the path a length and a direction.
      mTargetPoint = car.mPosition + car.mDirection * 10.0f;
      mTargetDirection = car.mDirection;
      mSpeedCap = 0.0f;
      return true;
    case 7: {  // follow line
      mMotion = 1;
      mTargetLine = mLineIndex;
      mLookAhead = 15.0f;
      mTargetSpeed = GetLineSpeed(0.0f);
      float lower, upper;
      GetCorridor(lower, upper);
      const float current = car.mTrackPos.mEntry[mLineIndex == 1 ? 1 : 0].mLateral;
      // The offset moves at most 1 m from where the car is, then the corridor has the last word.
      // The inner max keeps the clamp's bounds in order when the corridor limits cross.
      const float wanted = std::clamp(GetLineLateral(mLineIndex, 15.0f), current - 1.0f, current + 1.0f);
      mTargetLateral = std::clamp(wanted, lower, std::max(lower, upper));
      mHeadingOffset = 0.0f;
      return true;
    }
    case 8: {  // creep to line
      mMotion = 1;
      mTargetLine = mLineIndex;
      mTargetLateral = GetLineLateral(mLineIndex, 0.0f);
      mTargetSpeed = 8.0f;
      // Looks further ahead the further off the line the car is: 6 m to the side gives 10 m ahead,
      // so the approach stays shallower than 45 degrees.
      mLookAhead = std::fabs(mTargetLateral - car.mTrackPos.mEntry[mLineIndex == 1 ? 1 : 0].mLateral) + 4.0f;
      mHeadingOffset = 0.0f;
      return true;
    }
    case 17:  // creep
      mTargetPoint = car.mPosition + car.mDirection * 8.0f;
      mTargetDirection = car.mDirection;
      mSpeedCap = 8.0f;
      return true;
    case 20:  // slow on line
      mMotion = 1;
      mTargetLine = mLineIndex;
      mLookAhead = 20.0f;
      mTargetLateral = GetLineLateral(mLineIndex, 20.0f);
      mTargetSpeed = 0.7f * GetLineSpeed(0.0f);
      mHeadingOffset = 0.0f;
      return true;
    case 18: {  // rejoin
      mMotion = 2;
      const cAI_Raceline* line = mLineIndex == 1 ? mpPitLine : mpLine;
      const int n = mLineIndex == 1 ? 1 : 0;
      const cAI_TrackPosEntry& e = car.mTrackPos.mEntry[n];
      Vec4 dir = car.mDirection;
      // Without a usable line the target is straight ahead at 8 m, and the heading is restored in
      // case the call changed it.
      if (!line || !line->PlaceOnLine(e.mDistance, mTargetPoint, dir)) {
        mTargetPoint = car.mPosition + car.mDirection * 8.0f;
        dir = car.mDirection;
      }
      mTargetDirection = dir;
      const cAI_CentreLine& c = mWorld.GetCentreLine(n);
      // Beyond the edges the line's own direction would run alongside the track, so the aim is
      // turned across it.
      const bool below = e.mLateral < c.LowerEdge(e.mDistance);
      const bool above = e.mLateral > c.UpperEdge(e.mDistance);
      if (below || above) {
        // A quarter turn towards the track, and the car swung 0.3 of the way to the target.
        mTargetDirection = AIRightOf(dir) * (below ? 1.0f : -1.0f);
        const Vec4 toTarget = Normalised(Flat(mTargetPoint - car.mPosition));
        car.mDirection = Normalised(car.mDirection + (toTarget - car.mDirection) * 0.3f);
      }
      mSpeedCap = 8.0f;
      return true;
    }
    case 19: {  // drive to point
      mMotion = 1;
      mTargetLine = mLineIndex;
      mLookAhead = 15.0f;
      const int n = mLineIndex == 1 ? 1 : 0;
      const float remaining = mAct.mTargetDistance - car.mTrackPos.mEntry[n].mDistance;
      // Speed falls with the metres left: at 40 m the car may do 40 m/s, but is not asked to go
      // faster than it does. In the last 15 m the square takes over, with 8 m/s from about 3 m
      // out, 4 at 2 m and 1 at 1 m.
      mTargetSpeed = std::min(remaining, car.mSpeed);
      if (remaining <= 15.0f) mTargetSpeed = std::min(remaining * remaining, 8.0f);
      // Past the point the square would drive on at 8 m/s; it stops there instead.
      if (remaining <= 0.0f) mTargetSpeed = 0.0f;
      mTargetSpeed = std::max(0.0f, mTargetSpeed);
      const float current = car.mTrackPos.mEntry[n].mLateral;
      // Share of the sideways move due at the 15 m look-ahead point: with 60 m left and 4 m to
      // cover, a quarter, so 1 m.
      const float share = remaining > 15.0f ? 15.0f / remaining : 1.0f;
      mTargetLateral =
          std::clamp(current + (mAct.mTargetLateralStore - current) * share, current - 1.0f, current + 1.0f);
      mHeadingOffset = 0.0f;
      return true;
    }
    case 3:  // free run
      mFreeRunning = 1;
      mMotion = 0;
      mMistakes.Step(*this);
      return true;
    case 2:
      mTraffic.ChooseLane(*this);
      return true;
    case 4:
      mPits.Queue(*this);
      return true;
    case 5:
      mPits.EnterGarage(*this);
      return true;
    case 6:
      mPits.EnterPitBox(*this);
      return true;
    case 9:
      mTraffic.FollowCar(*this);
      return true;
    case 10:
      mOvertaking.Step(*this);
      return true;
    case 11:
      mTraffic.TakePosition(*this);
      return true;
    default:
      DebugPrintf("AI - Illegal action found\n");
      return false;
  }
}

// Picks a point on the racing line to aim at, further off on straights and nearer in bends. The
// aim is remembered as a distance, so it does not slip back towards the car when a bend comes into
// view.
void cAI_Driver::LineFollowingMotion() {
  const bool pit = mLineIndex == 1;
  const cAI_Raceline* line = pit ? mpPitLine : mpLine;
  const cAI_CentreLine& centre = mWorld.GetCentreLine(pit ? 1 : 0);
  const float limit = pit ? 16.0f : kAITuning.mMaxLookAhead;
  const float d = CarLineDistance();
  // What is left of last tick's aim. On a loop it is wrapped to half a lap either way, since the
  // stored distance may run past the end of the lap.
  float kept = mAimDistance - d;
  if (centre.mLoop && centre.mLength > 0.0f) {
    if (kept < -centre.mLength * 0.5f) kept += centre.mLength;
    if (kept > centre.mLength * 0.5f) kept -= centre.mLength;
  }
  if (!(kept > 0.0f && kept < limit)) kept = 5.0f;
  Vec4 here, hereDir;
  // With no line to follow the car is told to stop, facing straight on.
  if (!line || !line->PlaceOnLine(d, here, hereDir)) {
    mTargetPoint = mpCar->mPosition + mpCar->mDirection * 10.0f;
    mTargetDirection = mpCar->mDirection;
    mSpeedCap = 0.0f;
    return;
  }
  float ahead = 5.0f;
  float angles = 0.0f;
  // Grows in 5 m steps while the summed angles stay under an allowance that shrinks with distance,
  // to half at half the limit. Each angle is taken from the direction at the car, so an early bend
  // counts again in each later step.
  while (ahead < limit) {
    Vec4 p, dir;
    line->PlaceOnLine(d + ahead, p, dir);
    angles += AngleBetween(hereDir, dir);
    if (!(angles < kAITuning.mLookAheadAngle * (1.0f - ahead / limit))) break;
    ahead += 5.0f;
  }
  ahead = std::max(ahead, kept);
  mAimDistance = d + ahead;
  line->PlaceOnLine(mAimDistance, mTargetPoint, mTargetDirection);
  // In traffic the cap set by the action replaces the line speed.
  mSpeedCap = mFreeRunning ? GetLineSpeed(0.0f) : mFollowSpeedCap;
}

void cAI_Driver::LinePointMotion() {
  const int n = mTargetLine == 1 ? 1 : 0;
  const cAI_CentreLine& centre = mWorld.GetCentreLine(n);
  // At least 1 m, so the target does not fall on the car itself.
  const float ahead = std::clamp(mLookAhead, 1.0f, 60.0f);
  const float at = mpCar->mTrackPos.mEntry[n].mDistance + ahead;
  mTargetPoint = centre.GetPosition(at, mTargetLateral);
  const Vec4 dir = centre.GetDirection(at);
  // AIRightOf with a positive angle turns right, so a positive heading offset aims to the left of
  // the line.
  const float a = -mHeadingOffset;
  mTargetDirection = dir * std::cos(a) + AIRightOf(dir) * std::sin(a);
  mSpeedCap = mTargetSpeed;
}

void cAI_Driver::BuildPath() {
  const Vec4 p0 = mpCar->mPosition;
  const Vec4 p3 = mTargetPoint;
  const float span = Length(Flat(p3 - p0));
  Vec4 d0 = Normalised(Flat(mpCar->mDirection));
  Vec4 d1 = Normalised(Flat(mTargetDirection));
  // Reversing: both directions are flipped, so the curve leaves from the tail and arrives tail
  // first.
  if (mSpeedCap < 0.0f) {
    d0 = -d0;
    d1 = -d1;
  }
  mPath[0] = p0;
  mPath[3] = p3;
  // Handles a third of the span long give an even curve; the scale lengthens or shortens both.
  // Their heights are then set separately to climb evenly between the ends.
  mPath[1] = p0 + d0 * (span * 0.333f * mPathTangentScale);
  mPath[2] = p3 - d1 * (span * 0.333f * mPathTangentScale);
  mPath[1].y = 0.67f * p0.y + 0.33f * p3.y;
  mPath[2].y = 0.33f * p0.y + 0.67f * p3.y;
}

void cAI_Driver::PathController() {
  cAI_Car& car = *mpCar;
  const float v = std::max(1.0f, std::fabs(car.mSpeed));
  const float length = PathLength(mPath);
  const float perTick = v * kDt;
  // The height is taken from the path one tick on, because the car's own motion is level and would
  // not follow a slope.
  if (length > 0.0f) car.mPosition.y = PathPoint(mPath, std::min(1.0f, perTick / length)).y;
  float sum = 0.0f;
  int samples = 0;
  Vec4 previous = Normalised(Flat(PathTangent(mPath, 0.0f)));
  // Looks up to four ticks ahead and stops where the path ends, so near the target fewer samples
  // are averaged.
  for (int k = 1; k <= 4 && length > 0.0f; ++k) {
    const float t = static_cast<float>(k) * perTick / length;
    if (t > 1.0f) break;
    const Vec4 tangent = Normalised(Flat(PathTangent(mPath, t)));
    // Turn since the previous sample, with nearer ones weighing more. A steady 0.02 rad per tick
    // sums to 0.02 x (1 + 1/2 + 1/3 + 1/4) = 0.0417, averages 0.0104 and gives 0.25 rad/s. The
    // clamp keeps rounding from taking asin out of range.
    sum += std::asin(std::clamp(Cross(previous, tangent).y, -1.0f, 1.0f)) / static_cast<float>(k);
    previous = tangent;
    ++samples;
  }
  float yaw = samples > 0 ? sum / static_cast<float>(samples) * kAITicksPerSecond : 0.0f;
  // Reversing, the path starts along the direction of travel (minus the heading); the heading
  // turns with that direction, so the same yaw rate serves both ways.
  car.SetSpeedDemand(mSpeedCap);
  car.SetYawDemand(mNoLift != 0, yaw);
  // Bypasses both the grip limit and the gradual build-up.
  if (mDirectYaw) car.mYawRate = yaw;
  car.mBlend = mMotion == 3 ? mBoxBlend : 0.0f;
  // Comes last because SetSpeedDemand has just rewritten both pedals.
  if (mForcedBrake) {
    car.mBrake = mBrakeValue;
    car.mThrottle = 0.0f;
  }
}
