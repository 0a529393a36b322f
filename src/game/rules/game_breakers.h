// Game breakers: an automatic slow-motion action replay of a spectacular moment of the player's
// car (all four wheels off the ground, or on its roof). The manager records the moment, replays
// it from the replay buffer in four stages with a slow-motion speed profile, and returns to the
// race. Other modules follow the stages through GAMEBREAKER_STAGE_UPDATE {active, stage}.
#pragma once

#include <array>
#include <cstdint>

#include "core/game_limits.h"
#include "core/link_table.h"
#include "core/message_kernel.h"

constexpr int kGameBreakerStageCount = 4;
constexpr int32_t kTeleportNone = 9999;

// Tuning.
constexpr float kGameBreakerMinRecording = 1.5f;                             // s
constexpr float kGameBreakerStageLength = 12.0f;                             // L, s
constexpr float kGameBreakerPreRoll = 1.5f;                                  // s
constexpr float kGameBreakerSlow = 0.1f;                                     // s
constexpr float kGameBreakerRamp1From = 0.2f, kGameBreakerRamp1To = 0.3f;    // b, a
constexpr float kGameBreakerRamp3From = 0.25f, kGameBreakerRamp3To = 0.75f;  // d, g
// Stage lengths as fractions of L (stages 1-3).
constexpr float kGameBreakerStageFraction[3] = {0.25f, 0.25f, 0.5f};
// Camera table: rows of three names; the row used is stage count - 2.
extern const char kGameBreakerCameras[3][3][20];
constexpr const char* kGameBreakerScripts[2] = {"gamebreakerscript2", "gamebreakerscript3"};

// Whether game breakers run in this session (sessionType a SessionType word): 0 in the circuit
// preview, the demo loop and game-play modes 1-7; 1 in quick race and quick-race season;
// otherwise the GameBreakers setting.
int32_t GameBreakersEnabled(int32_t sessionType, int32_t gameplayMode, int32_t gameBreakersSetting);
// The same from the settings and the current game-play mode.
int32_t GameBreakersEnabled();

// How much longer the replayed stages last than the recording (7.1875 with the tuning).
float GameBreakerLengthFactor();

// Replay speed in a stage with p the share of the stage that has passed and k the replay length
// factor: stage 1 eases into slow motion, stage 2 is slow, stage 3 eases back; others 1.0.
float GameBreakerStageSpeed(int stage, float p, float k);

// One wheel of the player's car as the physics reports it.
struct GameBreakerWheel {
  int32_t mOffGround = 0;
  int32_t mTouchingBody = 0;
};
struct GameBreakerWheelCounts {
  int32_t mOff = 0;       // w
  int32_t mAirborne = 0;  // a
  int32_t mPair = 0;
};
GameBreakerWheelCounts CountGameBreakerWheels(const GameBreakerWheel wheels[kWheelsPerCar]);

// The replay manager as a game breaker drives it (buffer 1 is buffer A). Without mSetMode no
// replay manager answers: the manager then skips the replay of a game breaker.
struct GameBreakerReplay {
  void (*mSetMode)(int32_t mode) = nullptr;  // the replay mode word: 6 playback, 1 recording
  void (*mRecordKeyFrame)(int32_t buffer) = nullptr;
  bool (*mValidate)(int32_t buffer) = nullptr;
  void (*mRestart)(int32_t buffer, float time) = nullptr;
  void (*mSeek)(float time) = nullptr;  // session time to play from
  void (*mPlay)(float speedPerUpdate) = nullptr;
  QZ_LINK_ENTRIES(mSetMode, mRecordKeyFrame, mValidate, mRestart, mSeek, mPlay)
};
constexpr int32_t kReplayModePlayback = 6;
constexpr int32_t kReplayModeRecording = 1;
constexpr int32_t kReplayBufferA = 1;
constexpr int32_t kReplayControlSelect = 4;
constexpr int32_t kReplayControlHighlight = 3;

// What the manager reads of the world, installed by the program's wiring (defaults: nothing
// triggers).
struct GameBreakerQueries {
  int32_t (*mEnabled)() = nullptr;  // null: GameBreakersEnabled()
  bool (*mWheels)(int car, GameBreakerWheel out[kWheelsPerCar]) = nullptr;
  bool (*mPlayerType)(int car) = nullptr;  // the AI's car type is 1
  // RoundNumber 7 and some active car between 1500 and 1876 m along the centre line.
  bool (*mBlockedStretch)() = nullptr;
  bool (*mChallengeAllows)() = nullptr;
  int (*mChallengeCar)() = nullptr;
  bool (*mFrame)(int car, float frame[16]) = nullptr;  // the player car's current matrix
  void (*mForceTVDirector)(int on) = nullptr;
  GameBreakerReplay mReplay;
  // The replay's fade level of each replaying tick (the screen's direct level is minus it); 0 none.
  void (*mFade)(float level) = nullptr;
  // Whether the named camera placed in the frame has a clear view of the car (a collision query
  // from the camera to 0.5 above the frame's origin). Null: no camera sees it.
  bool (*mCameraSees)(const char* camera, const float frame[16]) = nullptr;
  // Whether the physics world has no geometry between two points. Null: nothing is known to be in
  // the way.
  bool (*mClearView)(const float from[4], const float to[4]) = nullptr;
  float mRenderRate = 50.0f;
  QZ_LINK_ENTRIES(mEnabled, mWheels, mPlayerType, mBlockedStretch, mChallengeAllows, mChallengeCar, mFrame,
                  mForceTVDirector, mFade, mCameraSees, mClearView)
};
extern GameBreakerQueries gGameBreakerQueries;

// The manager's handlers. Each keeps what the manager needs of its message; the manager acts on
// it in its next Update. A send without a record is ignored.
class GameBreakerManager;
class GameBreakerManagerHandler : public MESSAGE_HANDLER {
 public:
  explicit GameBreakerManagerHandler(GameBreakerManager& m) : mManager(m) {}

 protected:
  GameBreakerManager& mManager;
};
// CLOCK_SINCE_REINIT: the session time, s.
class GameBreakerSessionTimeHandler final : public GameBreakerManagerHandler {
 public:
  using GameBreakerManagerHandler::GameBreakerManagerHandler;
  void Handle(void* record) override;
};
// REPLAY_CURRENT_TIME: the replay's current and end times.
class GameBreakerReplayTimeHandler final : public GameBreakerManagerHandler {
 public:
  using GameBreakerManagerHandler::GameBreakerManagerHandler;
  void Handle(void* record) override;
};
// REPLAY_STATE_CHANGE: the replay state word.
class GameBreakerReplayStateHandler final : public GameBreakerManagerHandler {
 public:
  using GameBreakerManagerHandler::GameBreakerManagerHandler;
  void Handle(void* record) override;
};
// CAR_TELEPORT: the teleport flag and the car's teleport kind.
class GameBreakerCarTeleportHandler final : public GameBreakerManagerHandler {
 public:
  using GameBreakerManagerHandler::GameBreakerManagerHandler;
  void Handle(void* record) override;
};
// GAME_STATE_CAR_TYPE: the car of type 1 becomes the player's car.
class GameBreakerCarTypeHandler final : public GameBreakerManagerHandler {
 public:
  using GameBreakerManagerHandler::GameBreakerManagerHandler;
  void Handle(void* record) override;
};
// CAR_UPDATED: the car's position and velocity.
class GameBreakerCarHandler final : public GameBreakerManagerHandler {
 public:
  using GameBreakerManagerHandler::GameBreakerManagerHandler;
  void Handle(void* record) override;
};
// SPLIT_CROSSED: car, kind and direction of the last crossing, and the new-crossing flag.
class GameBreakerSplitCrossedHandler final : public GameBreakerManagerHandler {
 public:
  using GameBreakerManagerHandler::GameBreakerManagerHandler;
  void Handle(void* record) override;
};
// END_OF_SESSION_FOR_PLAYER: the session-ended flag.
class GameBreakerEndOfSessionForPlayer final : public GameBreakerManagerHandler {
 public:
  using GameBreakerManagerHandler::GameBreakerManagerHandler;
  void Handle(void* record) override;
};

class GameBreakerManager {
 public:
  GameBreakerManager();
  void Init();
  void Reset();
  void Update();
  void Clean();

  // Times (session seconds; -1 none).
  float mReplayStart = -1, mTrigger = -1, mRecordEnd = -1, mNow = -1, mLastEnd = -1;
  float mReplayClock = 0, mSpeed = 1.0f;
  int32_t mRecording = 0, mReplaying = 0, mReplayFirst = 0;
  int32_t mStage = -1;
  float mNextStageTime = 0, mStageLength = kGameBreakerStageLength, mLengthFactor = 1.0f;
  float mLengthDivisor = kGameBreakerStageLength / GameBreakerLengthFactor();
  float mFlashTime = 0;
  int32_t mArmed = 1;
  int32_t mPlayerCar = 0;
  float mTriggerFrame[16] = {}, mWorkFrame[16] = {};
  GameBreakerWheelCounts mWheels;
  // Teleports.
  int32_t mTeleported = 0, mTeleportKind[kCarCount] = {}, mSettling = 0, mSettleStep = 0;
  // Stop-test timers (session seconds; -1 not running).
  float mSlowSince = -1, mGroundSince = -1;
  // Mailboxes.
  float mReplayTimes[2] = {};  // current time, end time
  int32_t mReplayState = 0;
  float mCarPosition[kCarCount][4] = {}, mCarVelocity[kCarCount][4] = {};
  int32_t mSplitCar = -1, mSplitKind = -1, mSplitDirection = -1, mSplitNew = 0;
  int32_t mSessionEnded = 0;
  int32_t mHandlersChained = 0;
  int32_t mNoReplaySaid = 0;

  GameBreakerSessionTimeHandler mSessionTimeHandler{*this};
  GameBreakerReplayTimeHandler mReplayTimeHandler{*this};
  GameBreakerReplayStateHandler mReplayStateHandler{*this};
  GameBreakerCarTeleportHandler mCarTeleportHandler{*this};
  GameBreakerCarTypeHandler mCarTypeHandler{*this};
  GameBreakerCarHandler mCarHandler{*this};
  GameBreakerSplitCrossedHandler mSplitCrossedHandler{*this};
  GameBreakerEndOfSessionForPlayer mEndOfSessionHandler{*this};

  // Accepts a camera for a view of the target: 1 when nothing lies between the camera's position
  // (the record's first four floats) and a point 0.5 above the target, else 0.
  int32_t CameraTest(const void* camera, const float target[4]) const;

  // Camera choice: the current camera or script name ("" none), read by the camera director.
  const char* CurrentCameraName() const { return mCameraName; }
  // One camera-choice step of dt seconds (stages 1-3 of the replay).
  void ChooseCamera(float dt);
  int32_t mCameraRow = kGameBreakerStageCount - 2, mCameraEntry = -1, mCameraSide = 0, mScriptMode = 0;
  int32_t mCycle = 0;
  float mCameraTime = 0.0f;
  char mCameraName[32] = {};

 private:
  // The eight handlers with their messages, in chaining order.
  struct ChainedHandler {
    int32_t mMessage;
    MESSAGE_HANDLER* mpHandler;
  };
  std::array<ChainedHandler, 8> Handlers();
  bool TriggerHolds(bool* flipped);
  void StartReplay();
  void ReplayTick();
  void EndReplay();
};
