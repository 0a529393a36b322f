/*
 * Moves one computer car by a simple kinematic model and keeps its place on the track and pit
 * centre lines up to date. The driver's demands become pedals and a yaw rate, MotionStep turns
 * those into heading, position and the next speed, and SendMove packs the outcome for the physics.
 * The speed demand has to come before the yaw demand, because the yaw limit reads the throttle and
 * may lift it. Motion speed and yaw rate are held before the pace factor, which is applied where
 * the car is moved or reported. Contact pushes change the position directly, and SendMove sees
 * them because it measures displacement.
 */
#include "ai/ai_car.h"

#include <algorithm>
#include <cmath>

#include "ai/ai_driver.h"
#include "ai/ai_world.h"
#include "core/car_messages.h"
#include "core/message_kernel.h"
#include "physics/engine.h"

namespace {

constexpr float kDt = 1.0f / kAITicksPerSecond;

// A quarter turn in the ground plane: heading +z gives +x. Height is dropped, so the result is
// level even for a sloping direction.
Vec4 RightOf(const Vec4& d) { return {d.z, 0.0f, -d.x, 0.0f}; }

}  // namespace

// Everything returns to its default except the driver and engine links, which are saved across the
// assignment. The track position holds pointers into this record, so they have to be aimed at its
// own members again afterwards.
void cAI_Car::Reset(int carIndex) {
  cAI_Driver* driver = mpDriver;
  CPhysicsCarEngine* engine = mpEngine;
  *this = cAI_Car{};
  mpDriver = driver;
  mpEngine = engine;
  mCarIndex = carIndex;
  mTrackPos.mpPosition = &mPosition;
  mTrackPos.mpDirection = &mDirection;
}

float cAI_Car::PaceFactor() const { return mpDriver ? mpDriver->mPaceFactor : 1.0f; }

void cAI_Car::RefreshTrackPosition(const cAI_World& world, bool full) {
  const cAI_CentreLine* lines = world.CentreLines();
  // The lap count compares with where the last count left the car, not with the track position
  // as it stands: a player car's physics entry moves that on earlier in the tick.
  const float before = mLapCountDistance;
  const bool wasValid = mLapCountValid != 0;
  // Without a valid track entry there is nothing to step on from, so the track is searched in
  // full, using heading and bridge level. The pit line still takes the incremental route if its
  // own entry is valid.
  if (!mTrackPos.mEntry[0].mValid) {
    lines[0].Project(mPosition, &mDirection, mTrackPos.mEntry[0], false, mBridgeLevel);
    if (mTrackPos.mEntry[1].mValid)
      lines[1].ProjectIncremental(mPosition, &mDirection, mTrackPos.mEntry[1]);
    else
      lines[1].Project(mPosition, &mDirection, mTrackPos.mEntry[1], false, 0);
  } else if (full) {
    mTrackPos.Project(lines, 0);
  } else {
    mTrackPos.Update(lines);
  }
  // In the pit zone the track distance follows the pit lane, which is where the car really is.
  const float d = mTrackPos.mEntry[0].mDistance;
  // The zone may span the start line. With entry at 4800 m and exit at 300 m, both 4900 and 100
  // count as inside, which a plain range test would miss.
  const bool inPitZone = world.mPitEntryDistance < world.mPitExitDistance
                             ? d > world.mPitEntryDistance && d < world.mPitExitDistance
                             : d > world.mPitEntryDistance || d < world.mPitExitDistance;
  // Equal marks mean there is no zone; without that test the wrapped form above would accept
  // nearly every distance.
  if (inPitZone && mTrackPos.mEntry[1].mValid && world.mPitEntryDistance != world.mPitExitDistance) {
    const Vec4 onPit = lines[1].GetPosition(mTrackPos.mEntry[1].mDistance, 0.0f);
    // The pit point is projected on a copy, so a failed projection leaves the entry alone. Just
    // the distance is taken over; the lateral offset stays the car's own.
    cAI_TrackPosEntry e = mTrackPos.mEntry[0];
    lines[0].Project(onPit, &mDirection, e, false, 0);
    if (e.mValid) mTrackPos.mEntry[0].mDistance = e.mDistance;
  }
  // Laps: crossing the line forwards adds one, backwards removes one.
  const float length = lines[0].mLength;
  const float after = mTrackPos.mEntry[0].mDistance;
  // The 1000 m windows shrink to a quarter lap on a short line, so they never overlap.
  const float window = std::min(1000.0f, length * 0.25f);
  // A placed car has jumped, not driven, so its move is not counted. On a 5000 m line the window
  // is 1000 m: going from 4990 to 8 adds a lap, going from 8 to 4990 takes one off.
  if (!mPositionSet && wasValid && mTrackPos.mEntry[0].mValid && length > 0.0f) {
    if (before > length - window && after < window) ++mLaps;
    if (before < window && after > length - window) --mLaps;
  }
  // Stored even when counting was skipped, so the next tick compares with the new place; the
  // placed mark then lasts for one refresh.
  mLapCountDistance = after;
  mLapCountValid = mTrackPos.mEntry[0].mValid;
  mPositionSet = 0;
}

// Expects RefreshTrackPosition to have run for this tick. A distance outside -5000 to 10000, or
// not a number, is recorded as 0 so that it does not spread to the readers of the record.
void cAI_Car::UpdateState() {
  const cAI_TrackPosEntry& e = mTrackPos.mEntry[0];
  mTrackDistance = e.mDistance > -5000.0f && e.mDistance < 10000.0f ? e.mDistance : 0.0f;
  mLateral = e.mLateral;
  mHeading = e.mHeading;
  mSpeed = mMotionSpeed * PaceFactor();
}

void cAI_Car::DrivetrainStep() {
  if (!mpEngine) {
    mMotionSpeed = 0.0f;
    return;
  }
  CPhysicsCarEngine& engine = *mpEngine;
  // A reverse demand while still rolling forwards brakes fully first; reverse gear goes in once
  // the speed is down to 1 m/s.
  if (mReverse && mMotionSpeed > 1.0f) mBrake = 1.0f;
  if (mReverse && mMotionSpeed <= 1.0f) engine.mGear = -1;
  if (!mReverse && engine.mGear <= 0) engine.mGear = 1;

  const float rpm = engine.mRpm;
  // 1 is fully engaged, 0 open. It opens when braking in a low gear or standing without throttle,
  // and below 4000 rpm it closes no further than the throttle, so 0.3 pedal gives at most 0.3
  // clutch.
  float clutch = 1.0f;
  if (mBrake > 0.1f && engine.mGear <= 1 && (mMotionSpeed < 15.0f || rpm <= 4000.0f)) clutch = 0.0f;
  if (std::fabs(mMotionSpeed) < 1.0f && mThrottle < 0.01f) clutch = 0.0f;
  if (rpm < 4000.0f) clutch = std::min(clutch, mThrottle);

  // 3.07692 is 1 / 0.325, turning road speed into wheel speed in rad/s for the same wheel radius
  // as below.
  const float torque = engine.Update(std::min(1.0f, mThrottle), clutch, mMotionSpeed * 3.07692f, 0.0f, kDt);
  float speed = mMotionSpeed + torque * 0.004f / kAITicksPerSecond;
  // Top speed of the gear: the wheel speed at the rev limit (the ratio is wheel turns per crank
  // turn, 0.325 m the wheel radius).
  float top = std::fabs(engine.mRevLimit * kRpmToRadPerSec * engine.Ratio() * 0.325f);
  // With the clutch less than half engaged the gear no longer holds the car back, so the cap is
  // set out of the way.
  if (clutch < 0.5f) top = 100.0f;
  if (engine.mGear == -1) {
    speed = std::max(speed, -8.0f);
  } else if (speed > top) {
    // Ends at or below the gear's top speed: 3 m/s over drops straight to it, 0.4 over loses a
    // full 1 m/s and lands 0.6 under.
    speed = std::min(speed - 1.0f, top);
  } else if (mThrottle > 0.5f && mBrake <= 0.0f) {
    speed = std::min(top, speed + 0.025f);
  }
  // Automatic gears on the smoothed rpm.
  if (!engine.mShiftLock && engine.mGear >= 1) {
    const float display = engine.mDisplayRpm;
    // Between 12000 and 15200 rpm no shift happens, which keeps the box from hunting. Above 20000
    // it shifts up even off the throttle. Skipped gears are looked up at gear plus one.
    if ((display > 15200.0f && mThrottle > 0.2f) || display > 20000.0f) {
      for (int g = engine.mGear + 1; g <= std::min(7, static_cast<int>(engine.mForwardGears)); ++g)
        if (!engine.mGearSkip[g + 1]) {
          engine.mGear = static_cast<int8_t>(g);
          break;
        }
    } else if (display < 12000.0f && engine.mGear >= 2) {
      int g = engine.mGear - 1;
      while (g > 1 && engine.mGearSkip[g + 1]) --g;
      engine.mGear = static_cast<int8_t>(g);
    }
  }
  // A deceleration in m/s per second, spread over the ticks. Taking it off stops at zero from
  // either side, so drag and brake can halt the car but not push it the other way.
  const float resistance = speed * speed * kAITuning.mAirDrag * 0.001333f + mBrake * kAITuning.mBrakeDrag;
  const float drop = resistance / kAITicksPerSecond;
  if (speed > 0.0f)
    speed = std::max(0.0f, speed - drop);
  else if (speed < 0.0f)
    speed = std::min(0.0f, speed + drop);
  mMotionSpeed = speed;
}

// Finds the smallest pedal, in tenths, whose trial tick reaches the demand, and ends at full pedal
// if none does. The demand is first brought into motion units: 60 with a factor of 1.2 asks for
// 50. Without an engine both pedals stay at zero.
void cAI_Car::SetSpeedDemand(float demand) {
  const float factor = mpDriver && mpDriver->mMotionSpeedFactor > 0.0f ? mpDriver->mMotionSpeedFactor : 1.0f;
  demand /= factor;
  mThrottle = 0.0f;
  mBrake = 0.0f;
  mReverse = demand < 0.0f ? 1 : 0;
  if (!mpEngine) return;
  // No acceleration tables: try the pedal in tenths on a copy of the car and engine.
  const bool faster = std::fabs(demand) > std::fabs(mMotionSpeed);
  for (int step = 1; step <= 10; ++step) {
    const float pedal = 0.1f * static_cast<float>(step);
    // Each trial starts from the same state. The copy needs the local engine, because
    // DrivetrainStep advances rpm and gear and would otherwise change the real one up to ten
    // times.
    cAI_Car copy = *this;
    CPhysicsCarEngine engine = *mpEngine;
    copy.mpEngine = &engine;
    if (faster)
      copy.mThrottle = pedal;
    else
      copy.mBrake = pedal;
    copy.DrivetrainStep();
    if (faster)
      mThrottle = pedal;
    else
      mBrake = pedal;
    const bool reached =
        faster ? std::fabs(copy.mMotionSpeed) >= std::fabs(demand) : std::fabs(copy.mMotionSpeed) <= std::fabs(demand);
    if (reached) break;
  }
  // A demand within 0.05 m/s below the present speed is left to drag, since the loop's first tenth
  // of brake would overshoot it.
  if (!faster && std::fabs(demand) >= std::fabs(mMotionSpeed) - 0.05f) mBrake = 0.0f;
}

void cAI_Car::SetYawDemand(bool noLift, float demand) {
  // Largest yaw rate the grip allows, with less to spare under throttle. At low speed it is a
  // quarter of the speed; once past the cap it levels out at 0.735 rad/s on full throttle and
  // 1.4175 off it. Damage bit 0 halves the grip figure.
  auto limit = [this] {
    const float speed = std::fabs(mMotionSpeed) > 0.0f ? std::fabs(mMotionSpeed) : 1.0f;
    float g = (mThrottle * 0.35f + (1.0f - mThrottle) * 0.675f) / speed * 8.4f;
    if (g > 1.0f) g = 1.0f;
    if (mDamageFlags & 1) g *= 0.5f;
    return 0.25f * g * speed;
  };
  float m = limit();
  // Lifts in tenths until the turn fits. At 50 m/s on full throttle a demand of 1.0 rad/s brings
  // the pedal to 0.6, where the limit is about 1.008. Nothing is lifted when braking, at 8 m/s or
  // less, or with noLift.
  if (mBrake <= 0.0f && mMotionSpeed > 8.0f && !noLift) {
    while (std::fabs(demand) > m && mThrottle > 0.0f) {
      mThrottle = std::max(0.0f, mThrottle - 0.1f);
      m = limit();
    }
  }
  const float step = kAITuning.mYawStep * m;
  float yaw = mYawRate;
  if (demand > yaw + step)
    yaw += step;
  else if (demand < yaw - step)
    yaw -= step;
  else
    yaw = demand;
  // The rate builds up in steps, but a shrinking limit cuts it at once.
  mYawRate = std::clamp(yaw, -m, m);
}

void cAI_Car::MotionStep() {
  mContactCar = -1;
  if (mType == 1) return;
  const float pace = PaceFactor();
  // Yaw rate and speed are scaled by the same pace, so the car's turn per metre, and hence its
  // line, does not depend on it.
  const float a = mYawRate * pace / kAITicksPerSecond;
  Vec4 d = mDirection * std::cos(a) + RightOf(mDirection) * std::sin(a);
  d.y = 0.0f;
  mDirection = Normalised(d);
  mVelocity = mDirection * (mMotionSpeed * pace);
  mPosition += mVelocity * kDt;
  // Runs after the move, so this tick is driven at the old speed and the new pedals show in the
  // next one.
  DrivetrainStep();
  if (mBlend > 0.0f) {
    // Applied last, over the driven position: a blend of 1 puts the car exactly on the box.
    mPosition = mPosition + (mBoxPosition - mPosition) * mBlend;
    mDirection = Normalised(mDirection + (mBoxDirection - mDirection) * mBlend);
  }
}

bool cAI_Car::SendMove(const cAI_World& world) {
  if (mType != 0 || mTrackState != 1) return false;
  AICarMoveRecord r{};
  r.mCar = mCarIndex;
  r.mPosition[0] = mPosition.x;
  r.mPosition[1] = mPosition.z;
  r.mHeading[0] = mDirection.x;
  r.mHeading[1] = mDirection.z;
  // Measured from the last sent position rather than taken from mVelocity, so box blending and
  // contact pushes are included.
  const Vec4 v = (mPosition - mMovedFrom) * kAITicksPerSecond;
  r.mVelocity[0] = v.x;
  r.mVelocity[1] = v.z;
  r.mVelocityChange[0] = v.x - mLastMoveVelocity.x;
  r.mVelocityChange[1] = v.z - mLastMoveVelocity.z;
  const float pace = PaceFactor();
  const float speed = mMotionSpeed * pace;
  if (std::fabs(speed) >= 0.01f) {
    // Steering follows path curvature: 0.5 rad/s at 50 m/s gives -0.04, negative for a right turn.
    // The speed test above avoids dividing by zero, and below 4 m/s the angle fades out, halved at
    // 2.
    float steer = std::clamp(-4.0f * (mYawRate * pace) / speed, -kAITuning.mMaxSteering, kAITuning.mMaxSteering);
    if (std::fabs(speed) < 4.0f) steer *= std::fabs(speed) / 4.0f;
    r.mSteering = steer;
  }
  r.mYaw = -mYawRate * pace;
  if (mpEngine) {
    r.mEngineRpm = mpEngine->mRpm;
    r.mEngineValue = mpEngine->mDisplayRpm;
    r.mGear = mpEngine->mGear;
  }
  r.mThrottle = mThrottle;
  // Pit limiter from the approach mark to the end of the speed-limit zone. In the zone the rear
  // light blinks: the value it follows is the car's pit-lane distance (our reading), toggling the
  // light when it rose by more than 0.4 m in the tick and otherwise lit while twice its integer
  // part is non-zero.
  const bool inPit = mpDriver && mpDriver->InPitLane();
  const float pitDistance = mTrackPos.mEntry[1].mDistance;
  const cAI_PitGeometry& pit = world.mPit;
  r.mPitLimiter = inPit && pitDistance >= pit.mApproachStart && pitDistance <= pit.mZoneEnd ? 1 : 0;
  if (inPit && pitDistance >= pit.mZoneStart && pitDistance <= pit.mZoneEnd) {
    if (pitDistance - mPitSpeedValue > 0.4f)
      mRearLightState ^= 1;
    else
      mRearLightState = 2 * static_cast<int32_t>(pitDistance) != 0 ? 1 : 0;
    r.mRearLight = mRearLightState;
  } else {
    r.mRearLight = world.mpWeatherState && *world.mpWeatherState ? 1 : 0;
  }
  // Kept outside the zone too, so the first tick inside it compares with the tick before.
  mPitSpeedValue = pitDistance;
  r.mWetTyres = mPlayer ? -1 : (mTyreType == 0 ? 1 : 0);
  r.mContactCar = mContactCar;
  mMovedFrom = mPosition;
  mLastMoveVelocity = v;
  SendRecord(AI_CAR_MOVE, r);
  return true;
}

namespace {

// Each car is stood in for by four circles along its heading, and the edge by four larger ones
// beside it.
constexpr float kCarCircleRadius = 0.9f;
constexpr float kEdgeCircleRadius = 1.1f;
constexpr float kCircleOffsets[4] = {0.5f, 1.5f, -0.5f, -1.5f};

}  // namespace

// Repeats until a pass touches nothing. That last clean pass is counted, so 1 means there was no
// contact. Just this car is moved; the other one stays where it is.
int cAI_Car::SeparateContacts(const cAI_World& world, bool carContact) {
  if (mType != 0 || mTrackState != 1) return 0;
  const cAI_CentreLine& track = world.GetCentreLine(0);
  const bool inPit = mpDriver && mpDriver->InPitLane();
  // The edge circles beside the car: its track place does not move while it is pushed about, so
  // they are found once for every pass.
  struct EdgeCircle {
    Vec4 centre, inward;
  };
  EdgeCircle edges[4] = {};
  bool edgesFound = false;
  int passes = 0;
  for (bool hit = true; hit && passes < 9; ++passes) {
    hit = false;
    // Car contact stops after seven passes, leaving the last two to the edge alone, so a squeezed
    // car ends nearer the track than beyond its edge.
    if (carContact && passes < 7) {
      for (int i = 0; i < kCarCount; ++i) {
        const cAI_Car& other = world.mCars[i];
        if (i == mCarIndex || other.mPlayer || other.mType == 1 || !world.mDrivers[i].mActive) continue;
        // Touching circles put the cars at most 1.5 + 1.5 + 1.8 = 4.8 m apart, so the 6 m test
        // drops no real contact.
        if (LengthSq(Vec4{other.mPosition.x - mPosition.x, 0.0f, other.mPosition.z - mPosition.z, 0.0f}) > 36.0f)
          continue;
        for (float a : kCircleOffsets)
          for (float b : kCircleOffsets) {
            const Vec4 mine = mPosition + mDirection * a;
            const Vec4 theirs = other.mPosition + other.mDirection * b;
            Vec4 apart{mine.x - theirs.x, 0.0f, mine.z - theirs.z, 0.0f};
            const float distance = Length(apart);
            const float overlap = 2.0f * kCarCircleRadius - distance;
            if (overlap <= 0.0f) continue;
            // Coincident centres: push sideways rather than divide by zero.
            const Vec4 away = distance > 1e-4f ? apart * (1.0f / distance) : RightOf(mDirection);
            mPosition += away * std::min(overlap, 0.3f);
            hit = true;
          }
      }
    }
    if (!inPit && !track.IsEmpty()) {
      if (!edgesFound) {
        const float d = mTrackPos.mEntry[0].mDistance;
        const bool lowerSide = mTrackPos.mEntry[0].mLateral < 0.0f;
        for (int k = 0; k < 4; ++k) {
          const float at = track.WrapDistance(d + kCircleOffsets[k]);
          // The centre lies 0.9 m outside the edge and the radius is 1.1, so the circle reaches
          // 0.2 m onto the track.
          const float edge = lowerSide ? track.LowerEdge(at) - 0.9f : track.UpperEdge(at) + 0.9f;
          edges[k] = {track.GetPosition(at, edge), RightOf(track.GetDirection(at)) * (lowerSide ? 1.0f : -1.0f)};
        }
        edgesFound = true;
      }
      for (const EdgeCircle& circle : edges) {
        const Vec4& centre = circle.centre;
        const Vec4& inward = circle.inward;
        bool touched = false;
        for (float a : kCircleOffsets) {
          const Vec4 mine = mPosition + mDirection * a;
          if (LengthSq(Vec4{mine.x - centre.x, 0.0f, mine.z - centre.z, 0.0f}) <
              (kCarCircleRadius + kEdgeCircleRadius) * (kCarCircleRadius + kEdgeCircleRadius))
            touched = true;
        }
        if (touched) {
          mPosition += inward * 0.2f;
          hit = true;
        }
      }
    }
  }
  return passes;
}

// Tests this car's four corners in the other car's axes. Unlike SeparateContacts it counts player
// cars as well, and it moves nothing.
bool cAI_Car::OverlapsAnotherCar(const cAI_World& world) const {
  if (!mpDriver || !mpDriver->mActive) return false;
  const Vec4 right = RightOf(mDirection);
  for (int i = 0; i < kCarCount; ++i) {
    const cAI_Car& other = world.mCars[i];
    if (i == mCarIndex || !world.mDrivers[i].mActive) continue;
    const Vec4 otherRight = RightOf(other.mDirection);
    for (float side : {-1.0f, 1.0f})
      for (float along : {-3.0f, 3.0f}) {
        const Vec4 corner = mPosition + right * side + mDirection * along - other.mPosition;
        if (std::fabs(Dot(corner, otherRight)) < 1.0f && std::fabs(Dot(corner, other.mDirection)) < 3.0f) return true;
      }
  }
  return false;
}
