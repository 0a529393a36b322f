/*
 * Builds the force-feedback record of each player from game messages. The handlers only store
 * state as messages arrive: speed, surfaces, slip and gear from car updates, the impact from
 * collisions, and the reasons to keep quiet from transitions and session changes. Update then
 * consumes that state, mixes it into rumble, kick and steering, and sends the result down the
 * FORCE_FEEDBACK_UPDATED chain. Nothing arrives before Init links the handlers, and Clean must
 * unlink them before the manager's memory is reused.
 */
#include "input/force_feedback.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "bridge/bridge_records.h"
#include "bridge/car_update_data.h"
#include "core/car_messages.h"
#include "core/kernel.h"
#include "core/settings.h"

// Both arrays live outside the manager, so neither Reset nor building a new manager clears them.
f32 FFBKick[kPlayerCount] = {};
s32 FFBPulseTimer[kPlayerCount] = {};

namespace {

f32 Length3(const f32* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The player (0-3) whose car is `car`, or -1.
int PlayerOfCar(const ForceFeedbackManager& m, s32 car) {
  if (car < 0) return -1;  // an unseen player's -1 matches no car
  for (int p = 0; p < kPlayerCount; ++p)
    if (m.mCarIndex[p] == car) return p;
  return -1;
}

// Truncation towards zero that stays defined for values outside the 32-bit range (a wild impact or
// slip from a broken physics state): those saturate, NaN gives 0.
s32 Trunc(f32 v) {
  if (!(v == v)) return 0;
  // 2147483520 is the largest float below 2^31, and 0x7FFFFF80 is the same number.
  if (v >= 2147483520.0f) return 0x7FFFFF80;
  if (v <= -2147483520.0f) return -0x7FFFFF80;
  return static_cast<s32>(v);
}

f32 RunningTickRate() { return Kernel::GetRate(0); }

// rand() draws from the program-wide generator; its result is never negative.
s32 ModRand(s32 n) { return std::rand() % (n == 0 ? 1 : n); }

}  // namespace

void FFBCarUpdateHandler::Handle(void* record) {
  if (record == nullptr) return;
  const auto& car = *static_cast<const CarUpdateData*>(record);
  const s32 number = car.mPlayerNumber;
  if (number < 1 || number > kPlayerCount) return;
  ForceFeedbackManager& m = *mpOwner;
  const int p = number - 1;
  const f32 speed = Length3(car.mVelocity);
  m.mSpeed[p] = speed < kFfbMaxSpeed ? speed : kFfbMaxSpeed;
  m.mCarIndex[p] = car.mCarIndex;
  for (int w = 0; w < kWheelsPerCar; ++w) {
    m.mSurface[p][w] = car.mWheelsA[w].mWord0;
    m.mSlip[p][w] = Trunc(Length3(car.mWheelsA[w].mVectorA));
    // Relies on mSpeed being stored above; below this speed slip is ignored.
    if (m.mSpeed[p] < kFfbSlipMinSpeed) m.mSlip[p][w] = 0;
  }
  m.mNewData[p] = 1;
  // The old gear must be copied before the new one is stored, as Update detects a shift by
  // comparing the two.
  m.mPreviousGear[p] = m.mGear[p];
  m.mGear[p] = car.mGear;
}

void FFBCollisionHandler::Handle(void* record) {
  if (record == nullptr || mpManager == nullptr) return;
  const auto& c = *static_cast<const PhysicsCollisionRecord*>(record);
  // The first per-party vector of the record is the contact normal (world).
  const f32* normal = c.mPartyVectorA[0];
  const f32* rel = c.mRelativeVelocity;
  if (c.mKind[0] == 0) {
    const int p = PlayerOfCar(*mpManager, c.mIndex[0]);
    // The first collision since the last Update wins; later ones are dropped until Update clears
    // the flag. The first party's impact is the relative velocity along the normal, so it can be
    // negative.
    if (p >= 0 && mCollision[p] == 0) {
      mImpact[p] = rel[0] * normal[0] + rel[1] * normal[1] + rel[2] * normal[2];
      mCollision[p] = 1;
    }
  }
  if (c.mKind[1] == 0) {
    const int p = PlayerOfCar(*mpManager, c.mIndex[1]);
    if (p >= 0 && mCollision[p] == 0) {
      // The second party takes the full length of the relative velocity, which is never negative.
      mImpact[p] = Length3(rel);
      mCollision[p] = 1;
    }
  }
}

void FFBTransitionHandler::Handle(void* record) {
  if (record == nullptr) return;
  const auto r = ReadRecord<CarTypeTransitionRecord>(record);
  // A car index from outside the grid would write past the flags; such a record is dropped.
  const u32 car = static_cast<u32>(r.mCar);
  // The unsigned cast turns -1 into 4294967295, so one comparison rejects both ends.
  if (car >= static_cast<u32>(kCarCount)) return;
  mNoFeedback[car] = r.mAfter == -1 ? 1 : 0;
}

void FFBNextSessionHandler::Handle(void*) {
  // One second's worth of ticks: a rate of 60 silences the rumble for 60 Updates.
  mCountdown = static_cast<s32>(mpTickRate != nullptr ? mpTickRate() : RunningTickRate());
}

ForceFeedbackManager::ForceFeedbackManager() {
  for (int p = 0; p < kPlayerCount; ++p) {
    mCarIndex[p] = -1;
    mNewData[p] = 0;
    mCollision.mCollision[p] = 0;
  }
  mQueries.mTickRate = RunningTickRate;
}

ForceFeedbackManager::~ForceFeedbackManager() { Clean(); }

void ForceFeedbackManager::Init() {
  // Keeps a repeated Init from linking the handlers twice; the flags and countdown below are still
  // reset each time.
  if (!mChained) {
    gpMessageChains->ChainHandler(CAR_UPDATED, &mCarUpdate);
    gpMessageChains->ChainHandler(PHYSICS_COLLISION, &mCollision);
    gpMessageChains->ChainHandler(CAR_TYPE_TRANSITION, &mTransition);
    gpMessageChains->ChainHandler(ADVANCE_TO_NEXT_SESSION, &mNextSession);
    gpMessageChains->ChainHandler(RESTART_CURRENT_SESSION, &mRestartLink);
    mChained = true;
  }
  mCollision.mpManager = this;
  // Copied here, so a replaced mTickRate takes effect only if set before Init.
  mNextSession.mpTickRate = mQueries.mTickRate;
  for (s32& f : mTransition.mNoFeedback) f = 0;
  mNextSession.mCountdown = 0;
}

void ForceFeedbackManager::Reset() {
  for (int p = 0; p < kPlayerCount; ++p) {
    for (int w = 0; w < kWheelsPerCar; ++w) {
      mSurface[p][w] = 0;
      mSlip[p][w] = 0;
    }
    mSpeed[p] = 0.0f;
    mPreviousGear[p] = 0;
    mGear[p] = 0;
    mNewData[p] = 1;
    mCollision.mImpact[p] = 0.0f;
    // A flagged collision with impact 0 makes the next Update overwrite a leftover kick with 0 * 4
    // + 20 = 20. Until then new collisions are ignored.
    mCollision.mCollision[p] = 1;
  }
  // Sends a zeroed record for each player slot, whatever the player count is.
  for (int p = 0; p < kPlayerCount; ++p) {
    ForceFeedbackRecord r{};
    r.mPlayer = p;
    gpMessageChains->ExecuteChain(FORCE_FEEDBACK_UPDATED, &r);
  }
}

void ForceFeedbackManager::Update() {
  const u8* playerCount = SettingPointer<const u8>("PlayerCount");
  const u8* autoGears = SettingPointer<const u8>("AutoGears");
  const u8* configs = SettingPointer<const u8>("ControllerConfigs");
  // A missing player count counts as one player, as elsewhere in the game.
  const int players = playerCount != nullptr ? *playerCount : 1;
  const s32& countdown = mNextSession.mCountdown;
  for (int p = 0; p < players && p < kPlayerCount; ++p) {
    bool k1 = false, k2 = false, k3 = false;
    s32 maxSlip = 0;
    // Without a fresh car record, surfaces and slip add nothing to this call, while the kick below
    // still fades.
    if (mNewData[p] != 0) {
      mNewData[p] = 0;
      for (int w = 0; w < kWheelsPerCar; ++w) {
        const s32 kind = mSurface[p][w];
        if (mSpeed[p] > kFfbSurfaceSpeed) {
          if (kind == 1) k1 = true;
          if (kind == 2) k2 = true;
          if (kind >= 3 && kind <= 8) k3 = true;
        }
        if (kind == 0 && mSlip[p][w] > maxSlip) maxSlip = mSlip[p][w];
      }
    }
    // Slip 5 gives 40; from 8 upwards the base stays at 64.
    const s32 base = maxSlip < 8 ? 8 * maxSlip : 64;

    if (mCollision.mCollision[p] != 0) {
      mCollision.mCollision[p] = 0;
      // Impact 5 gives a kick of 40, which then fades to 12 and 3.6.
      FFBKick[p] = mCollision.mImpact[p] * 4.0f + 20.0f;
    } else {
      FFBKick[p] = FFBKick[p] * 0.3f;
    }

    // Tested only after the flags are consumed and the kick has moved on, so a player whose
    // setting is off does not build up stale state.
    if (configs == nullptr || configs[p * kFfbControllerConfigSize + 1] == 0) continue;

    ForceFeedbackRecord r{};
    r.mPlayer = p;
    s32 rumble = 0;
    const s32 car = mCarIndex[p];
    // A muted car or a running countdown zeroes rumble and kick only; steering is still computed
    // below.
    const bool muted = car < 0 || car >= kCarCount || mTransition.mNoFeedback[car] != 0;
    if (!muted && countdown == 0) {
      rumble = base;
      const f32 speed = mSpeed[p];
      // The surface effects are ORed in, not added: base 64 with speed 10 gives 64 | 60 = 124.
      if (k1) rumble |= static_cast<s32>(speed * 4.0f + 20.0f);
      if (k2) {
        s32 s = static_cast<s32>(speed);
        if (s == 0) s = 1;
        rumble |= s + (s >> 1) + (std::rand() & 31);
      }
      if (k3) {
        FFBPulseTimer[p] -= 1;
        if (FFBPulseTimer[p] < 0) {
          s32 t = static_cast<s32>(speed);
          if (t > 50) t = 50;
          FFBPulseTimer[p] = t;
          if (t >= 6) {
            // The wait gets shorter with speed: t = 20 draws 0 to 29, while t = 50 makes ModRand
            // return 0, which is raised to 3. Below 6 the timer is simply t and no kick is sent.
            s32 timer = ModRand(50 - t);
            FFBPulseTimer[p] = timer < 3 ? 3 : timer;
            r.mKick = 1;
          }
        }
        rumble |= ModRand(static_cast<s32>(speed)) * 5;
      }
      // The 64-bit sum keeps a saturated kick from overflowing. The result wraps: 200 + 100 gives
      // 44.
      if (FFBKick[p] != 0.0f) rumble = static_cast<s32>((static_cast<s64>(rumble) + Trunc(FFBKick[p])) % 256);
      if (autoGears != nullptr && *autoGears != 0 && mGear[p] != mPreviousGear[p]) r.mKick = 1;
    }
    r.mRumble = static_cast<u8>(rumble);
    f32 force = FFBKick[p] * 0.1f;
    // Dead zone: a kick of 40 steers with 4, but the next call's 12 gives 1.2 and is sent as 0.
    if (force > -2.0f && force < 2.0f) force = 0.0f;
    r.mSteering = force;

    const s32* slip = mQueries.mpSlipstreamFeedbackSent;
    if (slip == nullptr || *slip == 0) gpMessageChains->ExecuteChain(FORCE_FEEDBACK_UPDATED, &r);
  }
  // Outside the player loop, so it drops once per Update however many players there are.
  if (mNextSession.mCountdown != 0) mNextSession.mCountdown -= 1;
}

void ForceFeedbackManager::Clean() {
  if (!mChained) return;
  gpMessageChains->UnchainHandler(RESTART_CURRENT_SESSION, &mRestartLink);
  gpMessageChains->UnchainHandler(ADVANCE_TO_NEXT_SESSION, &mNextSession);
  gpMessageChains->UnchainHandler(CAR_TYPE_TRANSITION, &mTransition);
  gpMessageChains->UnchainHandler(CAR_UPDATED, &mCarUpdate);
  gpMessageChains->UnchainHandler(PHYSICS_COLLISION, &mCollision);
  mChained = false;
}

ForceFeedbackManager* gpForceFeedbackManager = nullptr;

namespace {
alignas(ForceFeedbackManager) unsigned char gManagerStorage[sizeof(ForceFeedbackManager)];
}

void ForceFeedbackManagerConstruct() {
  // The old manager's destructor unlinks its handlers before the same storage is overwritten;
  // otherwise the chains would keep links into the new object. The new one receives messages only
  // after its own Init.
  if (gpForceFeedbackManager != nullptr) gpForceFeedbackManager->~ForceFeedbackManager();
  gpForceFeedbackManager = new (gManagerStorage) ForceFeedbackManager();
}
