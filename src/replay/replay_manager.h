// The replay manager: records every active car of a race session into two replay buffers and
// plays them back in place of the live simulation.
//
// Buffer A (97,280 bytes) keeps the recent action for instant replays (the last 30 seconds, at the
// player's request) and the game breakers' replays; buffer B (511,000 bytes) keeps the whole
// session for the end-of-session replay and loaded challenge replays. While recording, the
// manager reads every CAR_UPDATED and PLAYER_INPUT_PROCESSED of the game tick; while a replay
// plays it publishes the recorded cars as CAR_UPDATED and the replay clock as RACE_TIME_UPDATED,
// so cameras, rendering, sound and the on-screen display follow the replay as they follow a race.
// REPLAY_STATE_CHANGE (0 not recording, 1 recording, 2 playing) tells every module which it is;
// the replay controls (replay_video_controls.h) drive the play modes through selections.
//
// A member of the game singleton, constructed once: Init at race start opens ReplayHeap and
// chains the 14 handlers, Reset runs at every session re-init, Update once per game tick that is
// not paused (during a replay after the replay controls), Clean at race end. The world it needs of
// higher modules is reached through gReplayLinks (empty entries read as "none"). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bridge/car_update_data.h"
#include "core/game_limits.h"
#include "core/link_table.h"
#include "core/message_kernel.h"
#include "replay/replay_buffer.h"
#include "replay/replay_channels.h"

// The replay mode word.
enum class ReplayMode : int32_t {
  kIdle = 0,
  kRecording = 1,
  kStepBack = 2,       // one tick (or a quarter tick) back per step selection, else still
  kReverseDouble = 3,  // two ticks back per tick
  kReverse = 4,
  kPause = 5,  // with the new controls: back to the replay's start, or out of the replay
  kPlay = 6,
  kPlayDouble = 7,
  kStepForward = 8,
};
// The states REPLAY_STATE_CHANGE carries.
constexpr int32_t kReplayStateOff = 0;
constexpr int32_t kReplayStateRecording = 1;
constexpr int32_t kReplayStatePlaying = 2;
// Which buffers a recording step writes.
constexpr int32_t kReplayBothBuffers = 0;
constexpr int32_t kReplayBufferAOnly = 1;
constexpr int32_t kReplayBufferBOnly = 2;
// The instant replay request.
constexpr int32_t kReplayRequestNone = 0;
constexpr int32_t kReplayRequestPlayer = 1;
constexpr int32_t kReplayRequestRestart = 2;

constexpr uint32_t kReplayBufferASize = 97280;
constexpr uint32_t kReplayBufferBSize = 511000;
constexpr float kReplayInstantLength = 30.0f;       // s of buffer A an instant replay plays
constexpr float kReplayForcedKeyStart = 0.1f;       // s of buffer B keyed in full at its start
constexpr float kReplayForcedKeyInterval = 20.0f;   // s between full key frames of buffer B
constexpr float kReplayInstantMinRecording = 1.0f;  // s recorded before an instant replay
constexpr float kReplayChallengeStandStill = 5.0f;  // s of a challenge replay before it may stop

// Values one module-wide set of which the program has (the replay controls and the penalty
// referee share them).
struct ReplayShared {
  int32_t mMode = 0;  // ReplayMode
  int32_t mInstantRequest = kReplayRequestNone;
  int32_t mRequestingPlayer = 0;
  int32_t mPlayerCars[kPlayerCount] = {};
  int32_t mPlayerCount = 1;
  int32_t mOldControls = 0;  // the "old_replay_controls" option
  int32_t mExitRequested = 0;
  int32_t mArmed = 1;
};
extern ReplayShared gReplayShared;

// The replay mode word as ReplayMode.
inline ReplayMode CurrentReplayMode() { return static_cast<ReplayMode>(gReplayShared.mMode); }

// What the manager reads or sets of higher modules, filled by the program's wiring.
struct ReplayLinks {
  int32_t (*mGameplayMode)() = nullptr;             // null: 0
  bool (*mChallengeAllowsTransitions)() = nullptr;  // in the challenge mode; null: allowed
  int32_t (*mChallengeCar)() = nullptr;             // null: none
  bool (*mIsPlayerCar)(int32_t car) = nullptr;      // null: no car
  bool (*mGameBreakerActive)() = nullptr;           // null: not active
  bool (*mCarDisqualified)(int32_t car) = nullptr;  // the gameplay modes' flags; null: none
  int32_t* mpSessionReplayRequest = nullptr;        // the race's end-of-session replay flag
  int32_t* mpSessionReplayLeave = nullptr;          // the race's leave flag (replay controls)
  int32_t* mpBreakawayWord = nullptr;               // the breakaway manager's control word
  void (*mSetScreenTint)(float red, float green, float blue, float level) = nullptr;
  QZ_LINK_ENTRIES(mGameplayMode, mChallengeAllowsTransitions, mChallengeCar, mIsPlayerCar, mGameBreakerActive,
                  mCarDisqualified, mpSessionReplayRequest, mpSessionReplayLeave, mpBreakawayWord, mSetScreenTint)
};
extern ReplayLinks gReplayLinks;

// The REPLAY_STATE_CHANGE handler of the module: the last state seen and a changed flag, raised
// when the state becomes 1 after 2 or more, or becomes 2 from anything else.
class ReplayStateChangeHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  void Set(int32_t state);
  int32_t mState = 0;
  int32_t mChanged = 0;
};
extern ReplayStateChangeHandler gReplayStateHandler;

class ReplayManager;
class ReplayManagerHandler : public MESSAGE_HANDLER {
 public:
  explicit ReplayManagerHandler(ReplayManager& m) : mManager(m) {}

 protected:
  ReplayManager& mManager;
};
#define QZ_REPLAY_HANDLER(Name)                       \
  class Name final : public ReplayManagerHandler {    \
   public:                                            \
    using ReplayManagerHandler::ReplayManagerHandler; \
    void Handle(void* record) override;               \
  }
QZ_REPLAY_HANDLER(ReplayCarUpdatedHandler);
QZ_REPLAY_HANDLER(ReplayLocalInputHandler);
QZ_REPLAY_HANDLER(ReplayPlayerInputHandler);
QZ_REPLAY_HANDLER(ReplayCarTypeHandler);
QZ_REPLAY_HANDLER(ReplaySessionStartHandler);
QZ_REPLAY_HANDLER(ReplayStartLightsHandler);
QZ_REPLAY_HANDLER(ReplayCarTransitionHandler);
QZ_REPLAY_HANDLER(ReplayPauseEnabledHandler);
QZ_REPLAY_HANDLER(ReplayFadeHappeningHandler);
QZ_REPLAY_HANDLER(ReplayVideoControlsHandler);
QZ_REPLAY_HANDLER(ReplaySessionTimeHandler);
QZ_REPLAY_HANDLER(ReplayCarOutOfRaceHandler);
QZ_REPLAY_HANDLER(ReplayCarFinishedHandler);
#undef QZ_REPLAY_HANDLER

// A replay snapshot (a challenge's demonstration replay): this header, then the buffer data, a
// frame chain with its oldest frame at offset 0. Little-endian, packed.
struct ReplaySnapshotHeader {
  char mTag[16];  // "REPLAY_DATA_V00" and its zero; skipped, not compared
  float mRecordingTime;
  int32_t mCarTypes[kCarCount];
  uint32_t mLength;  // bytes of buffer data that follow
};
static_assert(sizeof(ReplaySnapshotHeader) == 112);
static_assert(offsetof(ReplaySnapshotHeader, mRecordingTime) == 16);
static_assert(offsetof(ReplaySnapshotHeader, mCarTypes) == 20);
static_assert(offsetof(ReplaySnapshotHeader, mLength) == 108);
constexpr char kReplaySnapshotTag[16] = "REPLAY_DATA_V00";

class ReplayManager {
 public:
  ReplayManager();

  void Init();
  void Reset();
  void Clean();
  void Update();

  // One recording step of every updated car with normal or forced keys into buffer A and B
  // (kReplayBothBuffers), A only or B only, then the written buffers' frames are closed.
  void RecordFrame(int32_t which);
  void RecordKeyFrame(int32_t which);
  // Rebuilds the time index of the buffer in use for the time and re-reads every active car.
  void Seek(float time);
  // MoveTo the play time and Apply(step) for every active car.
  void PlayStep(float step);
  // The pause step (mode 5).
  void PauseStep();
  // Plays buffer B from its start (after a snapshot load).
  void StartPlayback();
  // Loads a snapshot of size bytes into buffer B; false (with a message) when the bytes do not
  // hold one or its frames fail validation (also the check "Replay Data Invalid"); buffer B is then
  // left empty.
  bool LoadFromMemory(const void* data, uint32_t size);
  // Reset, then recording.
  void RestartRecording();
  // False (and armed again) right after a car joined the race; else whether more than 1 s has
  // been recorded since recording last restarted.
  bool IsInstantReplayAvailable();

  ReplayBuffer& BufferInUse() { return mWholeSession ? mBufferB : mBufferA; }
  ReplayCarChannels* ChannelsInUse() { return mWholeSession ? mChannelsB : mChannelsA; }
  // FrameTime of the oldest frame of a buffer.
  static float OldestTime(const ReplayBuffer& b) { return b.FrameTime(b.Oldest()); }
  // Where an instant replay starts: 30 s back, not before buffer A's oldest frame, nor before
  // every replayed car has a key there.
  float InstantStart();

  ReplayCarChannels mChannelsA[kCarCount];
  ReplayCarChannels mChannelsB[kCarCount];
  int32_t mCarTypes[kCarCount] = {};
  float mOutTimes[kCarCount] = {};
  float mRideHeights[kCarCount][kWheelsPerCar] = {};
  int32_t mEnabled = 0;
  float mRecordingTime = 0.0f;
  float mPlayTime = 0.0f;
  float mTickPeriod = 1.0f / kReplayDefaultTickRate;  // the play step of one tick at normal speed
  int32_t mWet = 0;
  float mRestartTime = 0.0f;
  ReplayBuffer mBufferA;
  ReplayBuffer mBufferB;
  int32_t mRaceLength = 0;
  int32_t mSavedBreakaway = 0;
  int32_t mWholeSession = 0;
  float mLastForcedKeyTime = 0.0f;
  int32_t mSessionReplayRequest = 0;

  // What the handlers keep.
  float mSessionTime = 0.0f;
  int32_t mPendingSelection = -1;
  int32_t mPauseEnabled = 0;
  int32_t mFade = 0;
  int32_t mTransitionFlag = 0;
  int32_t mTransitions[kCarCount] = {};
  int32_t mOutMarks[kCarCount] = {};
  int32_t mFinished = 0;
  int32_t mFinishedCar = -1;
  float mInputA = 0.0f, mInputB = 0.0f;

  ReplayCarUpdatedHandler mCarUpdatedHandler{*this};
  ReplayLocalInputHandler mLocalInputHandler{*this};
  ReplayPlayerInputHandler mPlayerInputHandler{*this};
  ReplayCarTypeHandler mCarTypeHandler{*this};
  ReplaySessionStartHandler mSessionStartHandler{*this};
  ReplayStartLightsHandler mStartLightsHandler{*this};
  ReplayCarTransitionHandler mCarTransitionHandler{*this};
  ReplayPauseEnabledHandler mPauseEnabledHandler{*this};
  ReplayFadeHappeningHandler mFadeHandler{*this};
  ReplayVideoControlsHandler mVideoControlsHandler{*this};
  ReplaySessionTimeHandler mSessionTimeHandler{*this};
  ReplayCarOutOfRaceHandler mCarOutOfRaceHandler{*this};
  ReplayCarFinishedHandler mCarFinishedHandler{*this};

  ReplayCarState mStates[kCarCount];
  CarUpdateData mRecord;  // the record each replayed car is sent in

 private:
  struct ChainedHandler {
    int32_t mMessage;
    MESSAGE_HANDLER* mpHandler;
  };
  static constexpr int kHandlerCount = 14;
  void Handlers(ChainedHandler (&out)[kHandlerCount]);
  void Record(int32_t which, bool force);
  void RunMode();
  void RecordingStep();
  void StartReplay(float previousRecordingTime);
  void PlayingStep(float step, bool holding);
  void SendCars(float step);
  void ToStartOfReplay();
  // The first time from `from` on at which every replayed car's position is keyed in the buffer
  // (not past the recording time).
  float FirstKeyedTime(ReplayBuffer& buffer, float from);
  // The play time and keys at the start of buffer B.
  void SessionStart();
  void ApplySelection();
  void SendSelection(int32_t select, int32_t highlight);
  int32_t WeatherWord() const;
};

// The manager of the program (set by Init), for the challenge session's calls; null before.
extern ReplayManager* gpReplayManager;
