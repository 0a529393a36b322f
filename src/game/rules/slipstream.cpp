/*
 * Turns tow messages, player input and collisions into a per-car strength that builds in a tow and
 * is spent as a boost. Init picks the tuning and chains the handlers, ChangeState switches between
 * towing and free, and Update runs RunCar once for each player's car to move the strength. RunCar
 * also derives the sound volumes, view kick and shake, rumble and blur, and the accessors at the
 * end pass the results to the physics. Cancel is the common way back to a free car with nothing to
 * spend. Strength and blur belong to a car, kick and shake to a player, but the sound state is
 * shared by all cars.
 */
#include "game/rules/slipstream.h"

#include <algorithm>
#include <cmath>

#include "ai/race_control.h"
#include "bridge/bridge_records.h"
#include "core/car_messages.h"
#include "core/debug_output.h"
#include "core/messages.h"
#include "game/gameplay_modes.h"
#include "game/settings_access.h"
#include "input/force_feedback.h"
#include "physics/car_body.h"

// The pointers are tested before they are called, so one that is not installed gives a default;
// the mode falls back to GetGameplayMode.
SlipstreamQueries gSlipstreamQueries;
int32_t SlipstreamFeedbackSent = 0;
void (*gSlipstreamInputControls)(const void*, int*, float*, float*, int*) = nullptr;

namespace {
constexpr int kBoostCommentTopic = 278;
constexpr int kBoostCommentArgument = 3;

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
int32_t RoundI(float v) { return static_cast<int32_t>(std::lround(v)); }
uint8_t ClampByte(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }
}  // namespace

// A higher difficulty shortens the reach of the tow but lets the push build sooner and last to a
// higher speed: 3.5 s and 40 at difficulty 0, 3 s and 44.5 from 2 on.
SlipstreamDifficultyTuning SlipstreamTuningFor(int difficulty) {
  if (difficulty <= 0) return {50.0f, 40.0f, 3.5f, 40.0f};
  if (difficulty == 1) return {43.0f, 30.0f, 3.25f, 42.25f};
  return {35.0f, 20.0f, 3.0f, 44.5f};
}

void SlipstreamSounds::StopAll() {
  mBoostPlaying = mTowPlaying = mNearPlaying = 0;
  for (int32_t& w : mWhooshPlaying) w = 0;
}

CSLIPSTREAM_MANAGER::CSLIPSTREAM_MANAGER() : mInput(*this), mCollision(*this) {}
CSLIPSTREAM_MANAGER::~CSLIPSTREAM_MANAGER() = default;

float CSLIPSTREAM_MANAGER::Now() const { return gSlipstreamQueries.mNow ? gSlipstreamQueries.mNow() : 0.0f; }

// May be called again without a Clean, since mChained keeps the handlers from being chained twice.
// A missing SlipStream setting counts as on.
void CSLIPSTREAM_MANAGER::Init(GameUpdateCommentary::CCommentaryUpdate* commentary) {
  mpCommentary = commentary;
  const int mode = gSlipstreamQueries.mGameplayMode ? gSlipstreamQueries.mGameplayMode() : GetGameplayMode();
  int difficulty = SettingU8("Difficulty", 0);
  if (mode >= GAMEPLAYMODE_QUICKRACE && mode <= GAMEPLAYMODE_QUICKRACESEASON) difficulty = 0;
  if (mode == GAMEPLAYMODE_CHALLENGE) difficulty = 3;
  mTuning = SlipstreamTuningFor(difficulty);
  mEnabled = SettingExists("SlipStream") ? (SettingU8("SlipStream", 1) != 0 ? 1 : 0) : 1;
  if (!mChained) {
    gpMessageChains->ChainHandler(CHANGE_SLIPSTREAM_STATE, this);
    gpMessageChains->ChainHandler(LOCAL_INPUT_DATA_UPDATED, &mInput);
    gpMessageChains->ChainHandler(PHYSICS_COLLISION, &mCollision);
    mChained = 1;
  }
  Reset();
}

void CSLIPSTREAM_MANAGER::Reset() {
  for (int car = 0; car < kCarCount; ++car) {
    // Runs while mPlayerCars still holds the old assignment, so it clears the kick and shake of
    // the players who had these cars. The table is read anew below.
    Cancel(car);
    mCars[car].mBlur = mCars[car].mBlurTarget = 128;
    mCars[car].mState = mCars[car].mPrevState = kSlipFree;
    mCars[car].mTowDrag = mCars[car].mTowPush = 0.0f;
  }
  for (int p = 0; p < kPlayerCount; ++p) mPlayerCars[p] = PlayerDriverNum(p, -1);
  mEffectVolume = static_cast<float>(SettingU8("EffectVolume", 0));
  mScreenBlur = 128;
}

void CSLIPSTREAM_MANAGER::Clean() {
  if (mChained) {
    gpMessageChains->UnchainHandler(CHANGE_SLIPSTREAM_STATE, this);
    gpMessageChains->UnchainHandler(LOCAL_INPUT_DATA_UPDATED, &mInput);
    gpMessageChains->UnchainHandler(PHYSICS_COLLISION, &mCollision);
    mChained = 0;
  }
  mpCommentary = nullptr;
}

// Works from the table that Reset fills. Entries of -1 are skipped, so asking for car -1 does not
// match a player without a car.
int CSLIPSTREAM_MANAGER::GetPlayerFromCar(int car) const {
  for (int p = 0; p < kPlayerCount; ++p)
    if (mPlayerCars[p] >= 0 && mPlayerCars[p] == car) return p;
  return -1;
}

float CSLIPSTREAM_MANAGER::GetBoostFactor(int car) const {
  if (mEnabled == 0 || car < 0 || car >= kCarCount) return 1.0f;
  return mCars[car].mBoostFactor;
}

// Each call moves the value by at most 0.014, so its pace depends on how often it is called: from
// 0 to 1 takes 72 calls. The min and max stop it at the strength.
float CSLIPSTREAM_MANAGER::GetDisplayValue(int car) {
  if (car < 0 || car >= kCarCount) return 0.0f;
  Car& c = mCars[car];
  if (c.mDisplay < c.mStrength)
    c.mDisplay = std::min(c.mStrength, c.mDisplay + kFreeDecay);
  else if (c.mDisplay > c.mStrength)
    c.mDisplay = std::max(c.mStrength, c.mDisplay - kFreeDecay);
  return c.mDisplay * 100.0f;
}

void CSLIPSTREAM_MANAGER::Handle(void* record) {
  if (record == nullptr) return;
  const SlipstreamStateRecord r = ReadRecord<SlipstreamStateRecord>(record);
  ChangeState(r.mCar, r.mFlag);
}

void CSLIPSTREAM_MANAGER::ChangeState(int car, int kind) {
  if (car < 0 || car >= kCarCount) return;
  Car& c = mCars[car];
  const int mode = gSlipstreamQueries.mGameplayMode ? gSlipstreamQueries.mGameplayMode() : GetGameplayMode();
  // In a challenge a new tow cannot cut a running boost short; in other modes it can.
  if (mode == GAMEPLAYMODE_CHALLENGE && c.mState == kSlipBoosting) return;
  const float now = Now();
  if (kind == 1) {
    SlipstreamCarInfo info;
    const bool has = gSlipstreamQueries.mCar && gSlipstreamQueries.mCar(car, &info);
    if (has && info.mSpeed > kMinSpeed && c.mState != kSlipTowing) {
      c.mPrevState = c.mState;
      c.mState = kSlipTowing;
      // Strength left over shifts the start back: with 0.5 left, 4 x 0.5 puts it 2 s in the past.
      // mTowStartStrength keeps the same value, which later reduces the push in TowStrength.
      c.mTowStart = now;
      c.mTowStartStrength = c.mStrength;
      // An interrupted tow resumes where it was.
      if (c.mStrength != 0.0f) c.mTowStart -= kMaxTowTime * c.mStrength;
    }
  } else if (c.mState == kSlipTowing) {
    // The strength is left as it is, because the next RunCar finds the car free and turns a
    // strength above 0.1 into a boost.
    c.mPrevState = c.mState;
    c.mState = kSlipFree;
    c.mStateStart = now;
  }
}

void CSLIPSTREAM_MANAGER::InputCancel(int player, float brakeValue, float brakePressure, int gearDownPress) {
  if (player < 0 || player >= kPlayerCount) return;
  // Readings up to 0.2 are tolerated, so a light touch of the brake does not end the tow.
  if (brakeValue > 0.2f || brakePressure > 0.2f || gearDownPress != 0) {
    const int car = mPlayerCars[player];
    if (car >= 0 && car < kCarCount) Cancel(car);
  }
}

void CSLIPSTREAM_MANAGER::InputHandler::Handle(void* record) {
  if (record == nullptr || gSlipstreamInputControls == nullptr) return;
  // Player starts at -1, which InputCancel drops, so a reader that fills in no player cancels
  // nothing.
  int player = -1, gearDown = 0;
  float brake = 0.0f, pressure = 0.0f;
  gSlipstreamInputControls(record, &player, &brake, &pressure, &gearDown);
  mManager.InputCancel(player, brake, pressure, gearDown);
}

void CSLIPSTREAM_MANAGER::CollisionHandler::Handle(void* record) {
  if (record == nullptr) return;
  const auto* r = static_cast<const PhysicsCollisionRecord*>(record);
  // A party of kind 0 (a car) with a car index is cancelled.
  for (int i = 0; i < 2; ++i)
    if (r->mKind[i] == 0 && r->mIndex[i] >= 0 && r->mIndex[i] < kCarCount) mManager.Cancel(r->mIndex[i]);
}

// Ends a tow or boost without paying it out: at strength 0 the free branch of RunCar cannot start
// a boost. Tow push and drag stay until the next Update clears them.
void CSLIPSTREAM_MANAGER::Cancel(int car) {
  if (car < 0 || car >= kCarCount) return;
  Car& c = mCars[car];
  c.mState = kSlipFree;
  c.mStrength = 0.0f;
  c.mStateStart = 0.0f;
  c.mBoostFactor = 1.0f;
  c.mDisplay = 0.0f;
  // The sound fields are shared, so cancelling one car also stops the sounds of another.
  // mSoundsRestart lets TowSounds start them again.
  mWhooshTimer = 0.0f;
  mNextVoice = 0;
  mSoundsRestart = 1;
  if (mSounds.mBankOpen) {
    mSounds.StopAll();
    // Towing and boosting lower the master volume, so it goes back to half the effects volume here
    // unless mBreakawayFinal reports true.
    const bool final = gSlipstreamQueries.mBreakawayFinal && gSlipstreamQueries.mBreakawayFinal();
    if (!final) mSounds.mMasterVolume = RoundI(kMasterShare * mEffectVolume);
  }
  const int player = GetPlayerFromCar(car);
  if (player >= 0) mKick[player] = mShake[player] = 0.0f;
}

// First sets a push or a drag, then works out the strength from the gap and the time towed. The
// strength is computed afresh and not added up, so a widening gap lowers it at once, and losing
// the car ahead drops it to 0.
float CSLIPSTREAM_MANAGER::TowStrength(int car, int player, float speed, float now) {
  Car& c = mCars[car];
  const int ahead = gSlipstreamQueries.mAheadCar ? gSlipstreamQueries.mAheadCar(player) : -1;
  SlipstreamCarInfo aheadInfo;
  if (ahead < 0 || ahead >= kCarCount || !gSlipstreamQueries.mCar || !gSlipstreamQueries.mCar(ahead, &aheadInfo))
    return 0.0f;
  float t = now - c.mTowStart;
  if (t > kMaxTowTime) {
    c.mTowStart = now - kMaxTowTime;
    t = kMaxTowTime;
  }
  const float d = speed - aheadInfo.mSpeed;
  const float g = Clamp01(d / kClosingSpan);
  const float gap = gSlipstreamQueries.mGap ? gSlipstreamQueries.mGap(car, ahead) : 0.0f;
  const float k = Clamp01((gap - kMinGap) / mTuning.mGapLimit);
  // The faster the car closes in, the larger the gap the push needs. Closing at 2.25 gives g =
  // 0.5, so the push needs a gap over 4 + 6 x 0.5 = 7; at or below that, a tow older than 0.5 s
  // gets a drag of 400 x 0.5 = 200.
  if (gap - kMinGap > kGapSlope * g) {
    // h is the speed still to gain, so the push shrinks as the car nears the headroom. At equal
    // speeds and headroom 40, a fully built tow begun at strength 0 gives 40 x 0.03 + 1 = 2.2.
    const float h = aheadInfo.mSpeed + mTuning.mSpeedHeadroom - speed;
    if (d < 10.0f * k && h > 0.0f)
      c.mTowPush = h * kPushSlope * std::min(1.0f, t / mTuning.mBuildTime) * (1.0f - c.mTowStartStrength) + 1.0f;
  } else if (now > c.mTowStart + kDragDelay) {
    c.mTowDrag = kTowDragScale * g;
  }
  // At the gap limit (k = 1) there is no tow at all.
  if (k >= 1.0f) return 0.0f;
  // The gap sets both the ceiling and the time to reach it. With a limit of 50 and a gap of 29, k
  // is 0.5 and the strength tops out at 0.25 after 2 s; at a gap of 4 it reaches 1 after 4 s. The
  // early return also keeps the divisor above zero.
  return (1.0f - k) * (1.0f - k) * std::min(1.0f, t / (kMaxTowTime * (1.0f - k)));
}

void CSLIPSTREAM_MANAGER::TowSounds(float strength, float base, float now) {
  if (!mSounds.mBankOpen) return;
  if (strength >= kSoundFull) {
    mWhooshTimer = 0.0f;
    mSoundsRestart = 1;
    mSounds.mNearVolume = base;
    mSounds.mMasterVolume = 0;
    for (int32_t& w : mSounds.mWhooshPlaying) w = 0;
    mSounds.mTowPlaying = 0;
  } else if (strength > kSoundNear) {
    // Starts the two sounds once on entering this band; Cancel and the full band set the flag
    // again.
    if (mSoundsRestart) {
      mSounds.mTowPlaying = mSounds.mNearPlaying = 1;
      mSounds.mTowVolume = mSounds.mNearVolume = base;
      mSoundsRestart = 0;
    }
    // Crossfade: at strength 0.79 u is 0.5, so the near sound is at half of base while the
    // whooshes and master volume are down to half.
    const float u = (strength - kSoundNear) / kSoundNearSpan;
    mSounds.mMasterVolume = RoundI(kMasterShare * static_cast<float>(RoundI(mEffectVolume * (1.0f - u))));
    for (float& v : mSounds.mWhooshVolume) v = base * (1.0f - u) * 0.6f;
    mSounds.mNearVolume = base * u;
  } else if (strength > kSoundWhoosh) {
    // Whooshes come further apart as the strength grows, from 0.25 x 0.6 = 0.15 s to 0.6 s near
    // 0.68. A timer of 0 means none has sounded yet.
    const float u = std::max(0.25f, (strength - kSoundWhoosh) / kSoundWhooshSpan);
    if (mWhooshTimer == 0.0f) {
      mWhooshTimer = now;
      mSounds.mWhooshPlaying[0] = 1;
      mSounds.mWhooshVolume[0] = base * 0.6f;
      mNextVoice = 1;
    } else if (now > mWhooshTimer + u * kWhooshInterval) {
      mWhooshTimer = now;
      mSounds.mWhooshPlaying[mNextVoice] = 1;
      mSounds.mWhooshVolume[mNextVoice] = base * 0.6f;
      mNextVoice = (mNextVoice + 1) & 3;
    }
  }
}

// 128 is no blur and lower values are more. A tow shows no value below 96, though its target falls
// to 32 at full strength; the boost then shows that target in full.
void CSLIPSTREAM_MANAGER::UpdateBlur(Car& c, float now) {
  if (c.mState == kSlipFree) {
    c.mBlur = 128;
  } else if (c.mState == kSlipTowing) {
    c.mBlurTarget = ClampByte(128 - RoundI(96.0f * c.mStrength));
    // A tow that interrupts a boost starts from the stronger boost blur, so it climbs 5 per update
    // instead of jumping.
    if (c.mPrevState == kSlipBoosting && c.mBlur < c.mBlurTarget)
      c.mBlur = ClampByte(c.mBlur + kBlurStep);
    else
      c.mBlur = std::max<uint8_t>(c.mBlurTarget, 96);
  } else {
    if (now < c.mBoostEnd || c.mBoostLength <= 0.0f) {
      c.mBlur = c.mBlurTarget;
    } else {
      // The blur eases back to none over the boost length and then stays there.
      const float x = std::min(1.0f, (now - c.mBoostEnd) / c.mBoostLength);
      // Halfway through the easing f is 0.25, so a target of 32 shows 128 - 96 x 0.25 = 104.
      const float f = (x - 1.0f) * (x - 1.0f);
      c.mBlur = ClampByte(128 - RoundI(static_cast<float>(128 - c.mBlurTarget) * f));
    }
  }
}

// One step of the state machine. A free car with enough strength enters the boost here, but the
// boost branch first runs on the next Update.
void CSLIPSTREAM_MANAGER::RunCar(int car, int player, float speed, float now) {
  Car& c = mCars[car];
  const float base = static_cast<float>(RoundI(mEffectVolume * kVolumeScale * 1.27f));
  const bool vibration = player >= 0 && gSlipstreamQueries.mVibration && gSlipstreamQueries.mVibration(player);
  const int p = std::clamp(player, 0, kPlayerCount - 1);
  if (c.mState == kSlipFree) {
    // Renewed on each free update, so it stands still once the boost starts and gives the boost's
    // age below.
    c.mStateStart = now;
    if (c.mStrength > 0.1f) {
      c.mPrevState = c.mState;
      c.mState = kSlipBoosting;
      if (mSounds.mBankOpen) {
        mSounds.mBoostPlaying = 1;
        mSounds.mBoostVolume = base * c.mStrength;
      }
      c.mBoostGain = kBoostGainShare * c.mStrength;
      c.mBoostFactor = 1.0f + c.mBoostGain;
      // Equal steps that use up the strength in about 2 x 24 = 48 updates, whatever it was at the
      // start.
      c.mDecay = c.mStrength / kBoostDuration / 24.0f;
      c.mBoostLength = kBoostLengthShare * c.mStrength;
      // The moment the blur starts to ease, not the end of the boost. Full strength holds it for
      // 1.3 s and eases over 0.7 s; strength 0.5 holds it for 1.65 s.
      c.mBoostEnd = c.mStateStart + kBoostDuration - c.mBoostLength;
    } else {
      c.mStrength -= kFreeDecay;
    }
  } else if (c.mState == kSlipTowing) {
    mKick[p] = std::max(0.0f, mKick[p] - 0.002f);
    // The negative factor flips the shake while it dies away: 0.01, -0.009, 0.0081.
    if (mShake[p] != 0.0f) mShake[p] *= -0.9f;
    if (speed > kMinSpeed) {
      c.mStrength = TowStrength(car, player, speed, now);
      if (vibration && c.mStrength > kTowRumble) {
        ForceFeedbackRecord r{player, 0, static_cast<u8>(std::clamp(RoundI(c.mStrength * 150.0f), 0, 255)), {}, 0.0f};
        gpMessageChains->ExecuteChain(FORCE_FEEDBACK_UPDATED, &r);
        SlipstreamFeedbackSent = 1;
      }
      TowSounds(c.mStrength, base, now);
    } else {
      // A slow car stays in the towing state but loses strength a little per update.
      c.mStrength -= kFreeDecay;
    }
  } else {
    // The gain was fixed when the boost began, so the factor follows the speed and not the
    // draining strength. A gain of 0.5 gives 1.25 at speed 42.5 and 1.5 at 85; above 85 the factor
    // is 0.9.
    c.mBoostFactor = speed > kBoostSpeedSpan ? 0.9f : 1.0f + c.mBoostGain * speed / kBoostSpeedSpan;
    if (mSounds.mBankOpen) {
      mSounds.mMasterVolume = RoundI(kMasterShare * mEffectVolume * (1.0f - c.mStrength));
      mSounds.mNearVolume = base * c.mStrength;
    }
    const float t = now - c.mStateStart;
    // A parabola over the 2 s boost: zero at the start, highest at 1 s and zero again at 2 s,
    // scaled by the strength left.
    mKick[p] = (1.0f - (t - 1.0f) * (t - 1.0f)) * c.mStrength * kKickScale;
    mShakeToggle ^= 1;
    mShake[p] = kShake * c.mStrength * (mShakeToggle ? 1.0f : -1.0f);
    if (vibration) {
      ForceFeedbackRecord r{player,
                            c.mStrength > 0.5f ? 1 : 0,
                            static_cast<u8>(std::clamp(RoundI(c.mStrength * 255.0f), 0, 255)),
                            {},
                            c.mStrength};
      gpMessageChains->ExecuteChain(FORCE_FEEDBACK_UPDATED, &r);
      SlipstreamFeedbackSent = 1;
    }
    c.mStrength -= c.mDecay;
    const int mode = gSlipstreamQueries.mGameplayMode ? gSlipstreamQueries.mGameplayMode() : GetGameplayMode();
    // Asked on every boosting update, so mCommentaryWanted is what holds back repeated requests.
    if (mode >= GAMEPLAYMODE_QUICKRACE && mode <= GAMEPLAYMODE_DOMINATION && gSlipstreamQueries.mCommentaryWanted &&
        gSlipstreamQueries.mCommentaryRequest && gSlipstreamQueries.mCommentaryWanted(car))
      gSlipstreamQueries.mCommentaryRequest(kBoostCommentTopic, kBoostCommentArgument, car);
    // Must come before UpdateBlur, which then sees a free car and clears the blur in the same
    // call.
    if (c.mStrength <= 0.0f) Cancel(car);
  }
  // The subtractions above can pass below 0, and the next step counts on 0 to 1.
  c.mStrength = Clamp01(c.mStrength);
  UpdateBlur(c, now);
}

void CSLIPSTREAM_MANAGER::Update() {
  // Cleared before the enabled test, so a disabled manager leaves no old 1 behind.
  SlipstreamFeedbackSent = 0;
  if (mEnabled == 0) return;
  const float now = Now();
  for (int car = 0; car < kCarCount; ++car) {
    // TowStrength sets at most one of the two in a call, so both are cleared first or an old push
    // or drag would linger.
    mCars[car].mTowDrag = 0.0f;
    mCars[car].mTowPush = 0.0f;
    SlipstreamCarInfo info;
    if (!gSlipstreamQueries.mCar || !gSlipstreamQueries.mCar(car, &info) || info.mPlayerControlled == 0) continue;
    // Player numbers count from 1 and the per-player arrays from 0; a number out of range is
    // logged and never reaches RunCar.
    int player = info.mPlayerNumber - 1;
    if (player < 0 || player >= kPlayerCount) {
      DebugPrintf("CSLIPSTREAM_MANAGER::GetPlayerFromCar doing funny stuff:\n");
      DebugPrintf("dCarID %u\n", static_cast<unsigned>(car));
      DebugPrintf("PlayerNumber %d\n", info.mPlayerNumber);
      continue;
    }
    RunCar(car, player, info.mSpeed, now);
  }
}

int32_t SlipstreamPhysicsState(const CSLIPSTREAM_MANAGER& manager, int car) {
  if (manager.mEnabled == 0 || car < 0 || car >= kCarCount) return 0;
  // The enum has towing as 0 where the physics has none, so the states are mapped and not cast.
  switch (manager.GetCar(car).mState) {
    case kSlipTowing:
      return 1;
    case kSlipBoosting:
      return 2;
    default:
      return 0;
  }
}

CarSlipstreamInputs SlipstreamPhysicsInputs(const CSLIPSTREAM_MANAGER& manager, int car) {
  CarSlipstreamInputs in;
  in.mState = SlipstreamPhysicsState(manager, car);
  // State 0 also fits a valid free car, which still reports its factor and blur. The extra test
  // singles out a bad index, for which GetCar would hand back car 0.
  if (in.mState == 0 && (manager.mEnabled == 0 || car < 0 || car >= kCarCount)) return in;
  const CSLIPSTREAM_MANAGER::Car& c = manager.GetCar(car);
  in.mFactor = manager.GetBoostFactor(car);
  in.mPowerFactor = c.mTowPush;
  in.mBrakeValue = c.mTowDrag;
  in.mDisplayByte = c.mBlur;
  return in;
}

namespace {
// Build time and headroom stay behind, as only TowStrength uses them.
SlipstreamTuning RaceControlTuningOf(const SlipstreamDifficultyTuning& t) {
  SlipstreamTuning out;
  out.mRange = t.mGapLimit;
  out.mMinSpeed = t.mMinTowSpeed;
  out.mDirectionLimit = kSlipstreamHeadingLimit;
  return out;
}
}  // namespace

SlipstreamTuning SlipstreamRaceControlTuning(int difficulty) {
  return RaceControlTuningOf(SlipstreamTuningFor(difficulty));
}

SlipstreamTuning SlipstreamRaceControlTuning(const CSLIPSTREAM_MANAGER& manager) {
  return RaceControlTuningOf(manager.mTuning);
}
