/*
 * Turns player input and car motion into the control and grip records sent for each active player
 * car. The handlers gather the data: InputHandler fills mInputs per player, MotionHandler mMotion
 * per car, WordHandler the roles and session state. Update then runs SetAidParameters,
 * LaunchControl, GearAssist and one of two steering methods, chosen by the driving model, before
 * SendOutputs. The order matters, since these steps edit the same PlayerControlInput in place and
 * share aid members that hold one car's values at a time. Fresh input must arrive before each
 * Update, or those edits build on themselves.
 */
#include "physics/player_control.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/ai_car_messages.h"
#include "core/car_messages.h"
#include "core/game_states.h"
#include "core/kernel.h"
#include "core/messages.h"
#include "core/settings.h"
#include "input/local_input_record.h"
#include "physics/physics_module.h"
#include "physics/rigid_body.h"

namespace {

// Moves v toward 0 by step without crossing it.
f32 TowardZero(f32 v, f32 step) {
  if (v > 0.0f) return std::max(v - step, 0.0f);
  if (v < 0.0f) return std::min(v + step, 0.0f);
  return 0.0f;
}

}  // namespace

CarPosition* gpCarPosition = nullptr;

PlayerControlQueries gProgramCarControlQueries;

void CarPositionConstruct() { ConstructInStaticStorage(gpCarPosition); }

s32 CarPosition::BrakeAssist = 0;
s32 CarPosition::SteerAssist = 0;

f32 AnalogueSteeringStep(f32 state, f32 a) {
  // A change of side drops the old lock at once: state 0.5 with a = -1 goes to -0.17 and then to
  // -0.34 in the same tick. Easing off on one side jumps straight to the stick, as max picks a
  // when state lies beyond it.
  if (a < 0.0f) {
    if (state > 0.0f) state = -0.17f;
    state = std::max(state - 0.17f, a);
  } else if (a > 0.0f) {
    if (state < 0.0f) state = 0.17f;
    state = std::min(state + 0.17f, a);
  } else {
    state = TowardZero(state, 0.34f);
  }
  return std::clamp(state, -1.0f, 1.0f);
}

f32 DigitalSteeringStep(f32 state, bool left, bool right) {
  if (left) {
    if (state > 0.0f) state = -0.15f;
    state -= 0.15f;
  } else if (right) {
    if (state < 0.0f) state = 0.15f;
    state += 0.15f;
  } else {
    state = TowardZero(state, 0.3f);
  }
  return std::clamp(state, -1.0f, 1.0f);
}

CarPosition::CarPosition() {
  for (WordHandler* h : {&CarPositionTypeHandler, &CarPositionActiveHandler, &CarTransitionHandler, &CarPosStartHandler,
                         &CarPositionAICoHandler})
    h->mpOwner = this;
  CarPositionsHandler.mpOwner = this;
  CarCaptureHandler.mpOwner = this;
  CarPositionTypeHandler.mKind = 0;
  CarPositionActiveHandler.mKind = 1;
  CarTransitionHandler.mKind = 2;
  CarPosStartHandler.mKind = 3;
  CarPositionAICoHandler.mKind = 4;
  gpDataLog->Register("BrakeAssist", &BrakeAssist, DataLogType::Int32);
  gpDataLog->Register("SteerAssist", &SteerAssist, DataLogType::Int32);
}

CarPosition::~CarPosition() {
  if (mChained) Clean();
}

namespace {
struct ChainEntry {
  int mId;
  MESSAGE_HANDLER* mpHandler;
};
}  // namespace

void CarPosition::Init() {
  const ChainEntry chain[7] = {
      {LOCAL_INPUT_DATA_UPDATED, &CarPositionsHandler},   {CAR_UPDATED, &CarCaptureHandler},
      {GAME_STATE_CAR_ACTIVE, &CarPositionActiveHandler}, {GAME_STATE_CAR_TYPE, &CarPositionTypeHandler},
      {CAR_TYPE_TRANSITION, &CarTransitionHandler},       {START_OF_SESSION, &CarPosStartHandler},
      {CAR_TRACK_DISTANCES, &CarPositionAICoHandler}};
  for (const ChainEntry& c : chain) gpMessageChains->ChainHandler(c.mId, c.mpHandler);
  mChained = true;
  Reinit();
}

void CarPosition::Clean() {
  // These pairs must match the ones in Init; a pair missing here would leave its handler chained
  // after Clean.
  const ChainEntry chain[7] = {
      {LOCAL_INPUT_DATA_UPDATED, &CarPositionsHandler},   {CAR_UPDATED, &CarCaptureHandler},
      {GAME_STATE_CAR_ACTIVE, &CarPositionActiveHandler}, {GAME_STATE_CAR_TYPE, &CarPositionTypeHandler},
      {CAR_TYPE_TRANSITION, &CarTransitionHandler},       {START_OF_SESSION, &CarPosStartHandler},
      {CAR_TRACK_DISTANCES, &CarPositionAICoHandler}};
  if (mChained)
    for (const ChainEntry& c : chain) gpMessageChains->UnchainHandler(c.mId, c.mpHandler);
  mChained = false;
}

void CarPosition::Reinit() {
  mSessionStarted = 0;
  mMaskFrontWing = mMaskRearWing = 0;
  for (int car = 0; car < kCarCount; ++car) {
    mType[car] = 0;
    mActive[car] = 0;
    mTransition[car] = 0;
    mGripFactor[car] = 1.0f;
    mLaunchThrottle[car] = 0.0f;
    mOutput[car] = Output{};
    mOutput[car].mFirstCar = car == 0 ? 1 : 0;
    mOutput[car].mGrip = 1.0f;
    mMotion[car].mSeen = 0;
    mAutoShift[car] = AutoShift{};
  }
  for (PlayerControlInput& in : mInputs) in.mAnalogue = in.mDigital = 0.0f;
}

void CarPosition::InputHandler::Handle(void* record) {
  const auto* r = static_cast<const LocalInputRecord*>(record);
  if (r->mPlayer < 0 || r->mPlayer >= kPlayerCount) return;
  CarPosition& o = *mpOwner;
  PlayerControlInput& in = o.mInputs[r->mPlayer];
  in.mSecondAxis = r->mAxis2;
  in.mThrottle = Throttle(*r);
  in.mBrake = Brake(*r);
  in.mThirdPedal = ThirdPedal(*r);
  in.mReversePedal = ReversePedal(*r);
  // The first press is held until Update clears it, so a later record in the same tick cannot lose
  // it. Up and down together give 0.
  if (in.mGearRequest == 0) in.mGearRequest = (GearUpPressed(*r) ? 1 : 0) - (GearDownPressed(*r) ? 1 : 0);
  in.mAnalogue = AnalogueSteeringStep(in.mAnalogue, r->mAxis1);
  in.mSteering = in.mAnalogue;
  // The player's car: the car whose type is this player's number.
  s32 car = -1;
  for (s32 c = 0; c < kCarCount; ++c)
    if (o.mType[c] == r->mPlayer + 1) car = c;
  const bool noSlipstream = !o.mQueries.mSlipstreamState || car < 0 || o.mQueries.mSlipstreamState(car) == 0;
  // Only the copy in mSteering is scaled, so the ramps keep their own range. Without slipstream a
  // full stick ends at 0.9 * 0.9 = 0.81, while full digital lock, taken between the two factors,
  // ends at 0.9.
  if (noSlipstream) in.mSteering *= 0.9f;
  in.mDigital = DigitalSteeringStep(in.mDigital, r->mMenuHold26 != 0, r->mMenuHold27 != 0);
  if (std::fabs(in.mDigital) > std::fabs(in.mSteering)) in.mSteering = in.mDigital;
  if (noSlipstream) in.mSteering *= 0.9f;
}

void CarPosition::MotionHandler::Handle(void* record) {
  const auto* r = static_cast<const CarUpdateData*>(record);
  if (!ValidCar(r->mCarIndex)) return;
  CarPosition& o = *mpOwner;
  Motion& m = o.mMotion[r->mCarIndex];
  m.mPrevious = m.mPosition;
  m.mPosition = V4(r->mPosition[0], r->mPosition[1], r->mPosition[2], 1.0f);
  if (!m.mSeen) m.mPrevious = m.mPosition;
  m.mSeen = 1;
  Vec4 d = m.mPosition - m.mPrevious;
  m.mDistance = std::sqrt(d.x * d.x + d.z * d.z);
  // Distance per record times ticks per second gives metres per second, then km/h, so the figure
  // holds for one record a tick. Height is left out of mDistance.
  m.mSpeedKmh = m.mDistance * kKernelTickRate * 3.6f;
  cQuat q{r->mOrientation[0], r->mOrientation[1], r->mOrientation[2], r->mOrientation[3]};
  m.mForward = q.ToMatrix().r[2];
  m.mContactCount = 0;
  m.mSurfaceSum = 0;
  for (int i = 0; i < 4; ++i) {
    const CarWheelState& w = r->mWheelsA[i];
    m.mWheelPrevious[i] = m.mWheelPosition[i];
    m.mWheelPosition[i] = V4(w.mPosition[0], w.mPosition[1], w.mPosition[2], 1.0f);
    m.mWheelDelta[i] = m.mWheelPosition[i] - m.mWheelPrevious[i];
    m.mSlip[i] =
        std::sqrt(w.mVectorA[0] * w.mVectorA[0] + w.mVectorA[1] * w.mVectorA[1] + w.mVectorA[2] * w.mVectorA[2]);
    m.mSurface[i] = w.mWord0;
    m.mSurfaceSum += w.mWord0;
    if (w.mWord2 != 0) ++m.mContactCount;
  }
  m.mGear = r->mGear;
  m.mEngineRpm = r->mEngineSpeed;
  // The car's further state word (the shadow state, -1 to 1, in this physics' records).
  m.mState = r->mShadowState;
  const u32 bit = 1u << r->mCarIndex;
  // The two per-car flags: the front wing, and the rear wing, off the car.
  const bool frontOff = r->mElements[kCarElementFrontWing].mState != kCarElementAttached;
  const bool rearOff = r->mElements[kCarElementRearWing].mState != kCarElementAttached;
  o.mMaskFrontWing = frontOff ? (o.mMaskFrontWing | bit) : (o.mMaskFrontWing & ~bit);
  o.mMaskRearWing = rearOff ? (o.mMaskRearWing | bit) : (o.mMaskRearWing & ~bit);
}

void CarPosition::WordHandler::Handle(void* record) {
  CarPosition& o = *mpOwner;
  if (mKind == 3) {
    o.mSessionStarted = 1;
    return;
  }
  if (mKind == 4) {
    if (!record) return;
    const CarTrackDistancesRecord r = ReadRecord<CarTrackDistancesRecord>(record);
    for (int i = 0; i < kCarCount; ++i) {
      o.mDistance[i] = r.mTrackDistance[i];
      o.mLateral[i] = r.mLateral[i];
    }
    o.mTrackLength = r.mTrackLength;
    return;
  }
  if (mKind == 2) {
    const CarTypeTransitionRecord r = ReadRecord<CarTypeTransitionRecord>(record);
    if (ValidCar(r.mCar)) o.mTransition[r.mCar] = r.mAfter == -1 ? 1 : 0;
    return;
  }
  const CarValueRecord r = ReadRecord<CarValueRecord>(record);
  if (!ValidCar(r.mCar)) return;
  if (mKind == 0) o.mType[r.mCar] = r.mValue;
  if (mKind == 1) o.mActive[r.mCar] = r.mValue != 0;
}

void CarPosition::SetAidParameters(s32 car, s32 model) {
  PlayerControlInput& in = *mpCurrent;
  const Motion& m = mMotion[car];
  // Model 0 feeds SteeringAssist, where the limits bound the steering range. The other models feed
  // DirectSteering, which uses only HighLimit and LowLimit, to get a ramp rate, so the two sets
  // are not on one scale.
  if (model == 0) {
    HighLimit = 1.08f, LowLimit = 0.58f, SteerDecay = 0.75f, FrontGrip = 0.45f, RearGrip = 0.75f;
    LimitGrowth = 0.08f, LimitShrink = 0.979f, SteerRate = 0.1f;
  } else {
    HighLimit = 0.072f, LowLimit = 0.06f, SteerDecay = 0.75f, FrontGrip = 0.35f, RearGrip = 0.35f;
    LimitGrowth = 0.088f, LimitShrink = 0.979f, SteerRate = 0.05f;
    if ((m.mSlip[2] + m.mSlip[3]) * 0.5f > 2.0f) {
      const f32 f = SettingS32("Traction") != 0 ? 0.65f : 0.8f;
      in.mThrottle *= f;
      mOutput[car].mThrottle *= f;
    }
    if ((m.mSlip[0] + m.mSlip[1]) * 0.5f > 2.0f && SettingS32("ABS") != 0) {
      in.mBrake *= 0.9f;
      mOutput[car].mBrake *= 0.9f;
    }
    if (m.mState == 3) FrontGrip = 0.5f, RearGrip = 0.75f;
  }
  static const f32 kTierFactor[4] = {1.1f, 1.05f, 1.0f, 0.95f};
  s32 tier = mQueries.mPlayerTeamTier ? mQueries.mPlayerTeamTier(0) : 2;
  f32 factor = (tier >= 0 && tier < 4) ? kTierFactor[tier] : 1.0f;
  FrontGrip *= factor;
  RearGrip *= factor;
}

void CarPosition::LaunchControl(s32 car, PlayerControlInput& in) {
  const SessionType session = FromStateWord<SessionType>(SettingS32("SessionType"));
  // Until the start the launch is re-armed on each tick, whatever the session. Races and
  // challenges without a flying start then turn the throttle held at the start into lost rear
  // grip; other sessions just disarm.
  if (!mSessionStarted) {
    mLaunch[car] = 1;
    mLaunchSlip[car] = 0.0f;
  } else if ((session != SessionType::RACE && session != SessionType::CHALLENGE) ||
             (session == SessionType::CHALLENGE && mQueries.mChallengeFlyingStart &&
              mQueries.mChallengeFlyingStart() != 0)) {
    mLaunch[car] = 0;
    mLaunchSlip[car] = 0.0f;
  } else {
    if (mLaunch[car]) {
      if (in.mThrottle > 0.1f) mLaunchSlip[car] = in.mThrottle;
      mLaunch[car] = 0;
    }
    // With throttle 0.8 held from the start the factor begins at 0.2 and recovers by 0.005 /
    // 0.805, about 0.006 a tick, in roughly 129 ticks. At throttle 0 the step is 1, so the loss is
    // gone by the next tick.
    mGripFactor[car] = 1.0f - mLaunchSlip[car];
    mLaunchSlip[car] = std::max(mLaunchSlip[car] - 0.005f / (in.mThrottle + 0.005f), 0.0f);
  }
  if (mLaunch[car]) {
    // Holds the engine near 2000 rpm while the launch is armed: at 1500 rpm the throttle grows by
    // 0.05 a tick, above 2000 it falls.
    mLaunchThrottle[car] = std::clamp(mLaunchThrottle[car] + (2000.0f - mMotion[car].mEngineRpm) * 0.0001f, 0.0f, 1.0f);
    mOutput[car].mThrottle = mLaunchThrottle[car];
  }
}

void CarPosition::GearAssist(s32 car, PlayerControlInput& in) {
  const f32 v = mMotion[car].mSpeedKmh;
  const s32 g = mMotion[car].mGear;
  s32 request = in.mGearRequest;
  if (SettingU8("AutoGears") == 0) {
    request = 0;
    // AutoGears 0 has dropped the player's own request. The tests below run in order and the last
    // match wins, so in gear 0 with both pedals down the request is -1.
    if (v < 20.0f) {
      if (g == 0 && in.mThrottle > 0.1f) request = 1;
      if (g >= 0 && in.mReversePedal > 0.1f) request = -1;
      if (g < 0 && in.mThrottle > 0.1f) request = 1;
    } else if (request == -1 && g == 1) {
      request = 0;
    }
    if (request == 0) request = AutomaticShift(car, in);
  } else if (in.mReversePedal > 0.1f && (g == 0 || g == 1) && v < 10.0f) {
    request = -1;
  }
  // In reverse the pedals swap roles: throttle 0.6 alone becomes brake 0.6, and the reverse pedal
  // becomes the throttle. This must follow the gear tests, which need the pedals as pressed.
  if (g < 0) {
    if (in.mBrake < in.mThrottle && in.mReversePedal == 0.0f) in.mBrake = in.mThrottle;
    in.mThrottle = in.mReversePedal;
  }
  in.mGearRequest = request;
  mOutput[car].mGearRequest = request;
}

// The automatic gearbox of AutoGears 0: the computer cars' shift points on the engine speed the
// car's last CAR_UPDATED record reported. A request reaches the engine a tick after it is sent
// and the new gear is reported a tick after that, so no further request is made until the
// reported gear has changed; a request the physics refuses (a gear the box does not have) frees
// the gearbox again after kShiftWaitTicks.
s32 CarPosition::AutomaticShift(s32 car, const PlayerControlInput& in) {
  const Motion& m = mMotion[car];
  AutoShift& shift = mAutoShift[car];
  // The wait drops by one per call, so a refused request can be repeated on the sixth call after
  // it. A changed gear ends the wait at once and may shift again in the same call.
  if (shift.mWait > 0) {
    if (m.mGear != shift.mFrom)
      shift.mWait = 0;
    else
      --shift.mWait;
  }
  if (shift.mWait > 0 || mLaunch[car] || m.mGear < 1) return 0;
  s32 request = 0;
  if (((m.mEngineRpm > kShiftUpRpm && in.mThrottle > 0.2f) || m.mEngineRpm > kShiftUpAnyRpm) && m.mGear < kTopGear)
    request = 1;
  else if (m.mEngineRpm < kShiftDownRpm && m.mGear >= 2)
    request = -1;
  if (request != 0) {
    shift.mFrom = m.mGear;
    shift.mWait = kShiftWaitTicks;
  }
  return request;
}

void CarPosition::SteeringAssist(s32 car, const PlayerControlInput& in) {
  Output& out = mOutput[car];
  const f32 T = in.mThrottle, B = in.mBrake, v = mMotion[car].mSpeedKmh;
  // f is 0 at full throttle off the brake and 1 with no throttle or full brake, so power narrows
  // the steering. With model 0, high is 0.675 and low 0.3625; half throttle gives a target of
  // 0.519.
  const f32 f = 1.0f - std::min(T, 1.0f - B);
  const f32 high = HighLimit * 0.625f, low = LowLimit * 0.625f;
  const f32 target = low + (high - low) * f;
  f32& limit = out.mSteeringLimit;
  if (limit > target)
    limit = std::max(std::max(limit * LimitShrink, low), target);
  else if (limit < target)
    limit = std::min(limit + (high - limit) * LimitGrowth, target);
  // The floor avoids a division by zero at standstill. With a limit of 0.675, range is capped at 1
  // at 10 km/h and is 0.204 at 100 km/h, so the lock falls off with speed.
  const f32 km = std::max(v / 3600.0f / 24.0f, 0.00001f);
  const f32 range = std::min(limit / km * 0.00035f, 1.0f);
  const f32 rate = SteerRate / km * 0.00035f;
  const f32 s = in.mSteering;
  f32& o = out.mSteering;
  if (s > 0.0f) {
    const f32 t = s * range;
    if (o < 0.0f) o = 0.0f;
    // Growing lock is held to rate. Excess lock falls to a quarter of itself in one tick, but not
    // past t: 0.2 with t = 0.04 gives 0.05. The left side mirrors this.
    if (o < t)
      o = std::min(o + rate, t);
    else if (o > t)
      o = std::max(o - o * SteerDecay, t);
  } else if (s < 0.0f) {
    const f32 t = s * range;
    if (o > 0.0f) o = 0.0f;
    if (o > t)
      o = std::max(o - rate, t);
    else if (o < t)
      o = std::min(o - o * SteerDecay, t);
  } else {
    o -= o * SteerDecay;
    if (std::fabs(o) <= 0.05f) o = 0.0f;
  }
  // Lock that is still decaying can exceed a range that has just shrunk with rising speed.
  o = std::clamp(o, -range, range);
}

void CarPosition::DirectSteering(s32 car, PlayerControlInput& in) {
  Output& out = mOutput[car];
  f32 s = in.mSteering;
  // The cube softens the centre and keeps full lock: 0.5 becomes 0.1625, 1 stays 1. SendOutputs
  // compares this stored value with 0.1, so a steering of 0.4, now 0.098, still counts as centred
  // there.
  s = 0.9f * s * s * s + 0.1f * s;
  in.mSteering = s;
  const f32 u = mMotion[car].mSpeedKmh / 300.0f;
  // k runs from 0 at standstill to 1 at 300 km/h, taking the rate from 0.072 to 0.012. It peaks at
  // 1.125 at 450 km/h, so the rate stays above zero.
  const f32 k = 0.5f * (1.0f - (1.0f - u) * (1.0f - u)) + 0.5f * u;
  const f32 rate = HighLimit - k * LowLimit;
  f32& r = out.mRawSteering;
  if ((s > 0.0f && r < 0.0f) || (s < 0.0f && r > 0.0f)) r = 0.0f;
  if (s > 0.0f && r < s)
    r = std::min(r + rate, s);
  else if (s < 0.0f && r > s)
    r = std::max(r - rate, s);
  else if (s > 0.0f && r > s)
    r = std::max(r * 0.5f, s);
  else if (s < 0.0f && r < s)
    r = std::min(r * 0.5f, s);
  else if (s == 0.0f && r != 0.0f)
    r *= 0.5f;
  // SendOutputs multiplies by 1.8, which cancels this factor, so the record gets r itself.
  out.mSteering = r * 0.5555556f;
}

void CarPosition::SendOutputs(s32 car, s32 player, s32 model) {
  const Output& out = mOutput[car];
  const PlayerControlInput& in = mInputs[player - 1];
  ProcessedInputRecord p{};
  p.mPlayer = player;
  p.mCarIndex = car;
  p.mThrottle = out.mThrottle;
  p.mBrake = out.mBrake;
  p.mSteering = std::clamp(out.mSteering * 1.8f, -1.6f, 1.6f);
  p.mGearRequest = out.mGearRequest;
  // The second axis takes over while the steering is near the centre, with its sign turned: 0.5
  // gives -0.35 and 1 gives -1.2.
  if (mQueries.mHasWheel && mQueries.mHasWheel(player - 1) && std::fabs(in.mSteering) <= 0.1f) {
    const f32 y = in.mSecondAxis;
    p.mSteering = -(5.0f * y * std::fabs(y) + y) / 5.0f;
  }
  SendRecord(PLAYER_INPUT_PROCESSED, p);

  GripFudgeRecord g;
  g.mCarIndex = car;
  const u32 bit = 1u << car;
  const bool front = (mMaskFrontWing & bit) != 0, rear = (mMaskRearWing & bit) != 0;
  if (model == 0) {
    const f32 ff = front ? 0.55f : 1.0f;
    g.mWheel[0] = g.mWheel[1] = ff * FrontGrip;
    g.mWheel[2] = g.mWheel[3] = mGripFactor[car] * out.mGrip * (rear ? 0.8f : 1.0f) * RearGrip;
    // Both wings off give 200 * 0.02 = 4; either one alone gives 200.
    g.mLimit = (front ? 200.0f : 10000.0f) * (rear ? 0.02f : 1.0f);
  } else {
    const Motion& m = mMotion[car];
    g.mWheel[0] = FrontGrip * (m.mSurface[0] >= 3 ? 0.5f : 1.0f);
    g.mWheel[1] = FrontGrip * (m.mSurface[1] >= 3 ? 0.5f : 1.0f);
    g.mWheel[2] = g.mWheel[3] = mGripFactor[car] * mGripFactor[car] * RearGrip;
    g.mLimit = 10000.0f;
  }
  for (f32& f : g.mFurther) f = 1.0f;
  gpMessageChains->ExecuteChain(PLAYER_GRIP_FUDGE, &g);
}

void CarPosition::Update() {
  BrakeAssist = SettingU8("Assists");
  const s32 model = SettingS32("DrivingModel");
  for (s32 car = 0; car < kCarCount; ++car) {
    const s32 player = mType[car];
    if (!mActive[car] || player < 1 || player > kPlayerCount) continue;
    PlayerControlInput& in = mInputs[player - 1];
    mpCurrent = &in;
    // Must run first for each car: it resets FrontGrip, which the brake term below multiplies, and
    // without that the gain would pile up from car to car.
    SetAidParameters(car, model);
    LaunchControl(car, in);
    Output& out = mOutput[car];
    if (model == 0) {
      // Fewer than three wheels in contact mean full brake and no throttle. mContactCount begins
      // at 4, so a car without a record yet is not braked.
      if (mMotion[car].mContactCount < 3) {
        in.mThrottle = 0.0f;
        in.mBrake = 1.0f;
      }
      GearAssist(car, in);
      if (!mLaunch[car]) {
        const f32 d = std::clamp(in.mThrottle - out.mThrottle, -0.1f, 0.1f);
        out.mThrottle += d;
      }
      const f32 v = mMotion[car].mSpeedKmh;
      out.mBrake = std::min(in.mBrake, 0.525f);
      // At 45 km/h the 0.525 cap becomes 0.394, and from 30 km/h down it stays at half, 0.2625.
      if (v < 60.0f) out.mBrake *= std::max(v / 60.0f, 0.5f);
      FrontGrip *= 1.0f + out.mBrake;
      SteeringAssist(car, in);
    } else {
      GearAssist(car, in);
      out.mThrottle = mLaunch[car] ? mLaunchThrottle[car] : in.mThrottle;
      out.mBrake = in.mBrake;
      DirectSteering(car, in);
    }
    SendOutputs(car, player, model);
  }
  // Cleared for all players, also those without an active car, so that a press they made cannot
  // act later.
  for (PlayerControlInput& in : mInputs) in.mGearRequest = 0;
}
