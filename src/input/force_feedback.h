// Force feedback, game side: ForceFeedbackManager watches the player cars on every game tick
// (CAR_UPDATED, PHYSICS_COLLISION, CAR_TYPE_TRANSITION and the session changes) and publishes,
// per local player with force feedback switched on, one ForceFeedbackRecord with
// FORCE_FEEDBACK_UPDATED. The bridge keeps the latest record of each player and interpolates it to
// the displayed frame, where FFBOUTPUT (input/ffb_output.h) turns it into the wheel's values.
//
// The manager is one object owned by the Game singleton: constructed with it, Init/Clean bracket
// each race world, Reset runs at every reinit of the game module and Update on every unpaused game
// tick. The per-player kick and pulse timer are program-wide and survive Init and Reset. Main
// thread only.
#pragma once

#include <cstddef>

#include "core/game_limits.h"
#include "core/message_kernel.h"
#include "platform/ee/types.h"

struct ForceFeedbackRecord {
  s32 mPlayer;    // 0-3
  s32 mKick;      // 1 when a surface pulse starts or, with automatic gears, the gear changed
  u8 mRumble;     // 0-255
  u8 mZero[3];    // always 0
  f32 mSteering;  // 0.0 when its magnitude is below 2
};
static_assert(sizeof(ForceFeedbackRecord) == 16);
static_assert(offsetof(ForceFeedbackRecord, mRumble) == 8);
static_assert(offsetof(ForceFeedbackRecord, mSteering) == 12);

constexpr f32 kFfbMaxSpeed = 50.0f;           // speeds above this count as this
constexpr f32 kFfbSlipMinSpeed = 2.0f;        // below it the slips count as 0
constexpr f32 kFfbSurfaceSpeed = 0.5555556f;  // surface rumble needs more than this (2 km/h)
constexpr int kFfbControllerConfigSize = 12;  // bytes of one player's controller options

class ForceFeedbackManager;

// CAR_UPDATED (CarUpdateData) of the player cars.
class FFBCarUpdateHandler : public MESSAGE_HANDLER {
 public:
  explicit FFBCarUpdateHandler(ForceFeedbackManager* owner) : mpOwner(owner) {}
  void Handle(void* record) override;
  ForceFeedbackManager* mpOwner;
};

// PHYSICS_COLLISION: the impact of a player's car, kept until the next Update.
class FFBCollisionHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  f32 mImpact[kPlayerCount] = {};
  s32 mCollision[kPlayerCount] = {};
  ForceFeedbackManager* mpManager = nullptr;  // set by Init; null ignores every record
};

// CAR_TYPE_TRANSITION {car, old type, new type}: a target of -1 mutes the car.
class FFBTransitionHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  s32 mNoFeedback[kCarCount] = {};
};

// ADVANCE_TO_NEXT_SESSION and RESTART_CURRENT_SESSION: mutes every player for one second of ticks.
// It is chained to two messages, so it carries a second link for the second chain.
class FFBNextSessionHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  s32 mCountdown = 0;
  f32 (*mpTickRate)() = nullptr;  // set by the manager's Init; null: the running task's rate
};

// Where the manager meets the rest of the program; tests replace them.
struct ForceFeedbackQueries {
  // Tick rate of the running task (24 during a game tick).
  f32 (*mTickRate)() = nullptr;
  // The slipstream manager's word: non-zero when it sent its own records this tick (null: 0).
  const s32* mpSlipstreamFeedbackSent = nullptr;
};

class ForceFeedbackManager {
 public:
  ForceFeedbackManager();
  virtual ~ForceFeedbackManager();

  void Init();
  void Reset();
  void Update();
  void Clean();

  FFBCarUpdateHandler mCarUpdate{this};
  s32 mSurface[kPlayerCount][kWheelsPerCar] = {};
  f32 mSpeed[kPlayerCount] = {};
  s32 mCarIndex[kPlayerCount];
  s32 mPreviousGear[kPlayerCount] = {};
  s32 mGear[kPlayerCount] = {};
  s32 mSlip[kPlayerCount][kWheelsPerCar] = {};
  s32 mNewData[kPlayerCount];
  FFBCollisionHandler mCollision;
  FFBTransitionHandler mTransition;
  FFBNextSessionHandler mNextSession;
  // The next-session handler's place on the second of its two chains.
  class SecondLink : public MESSAGE_HANDLER {
   public:
    explicit SecondLink(FFBNextSessionHandler* target) : mpTarget(target) {}
    void Handle(void* record) override { mpTarget->Handle(record); }
    FFBNextSessionHandler* mpTarget;
  } mRestartLink{&mNextSession};

  ForceFeedbackQueries mQueries;
  bool mChained = false;
};

// Program-wide values: survive Init and Reset.
extern f32 FFBKick[kPlayerCount];
extern s32 FFBPulseTimer[kPlayerCount];

// The Game singleton's member, which the game module builds and calls directly.
extern ForceFeedbackManager* gpForceFeedbackManager;
void ForceFeedbackManagerConstruct();  // builds the one manager (again: rebuilt)
