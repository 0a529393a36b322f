/*
 * Runs the replay as a set of modes that Update steps through. Handlers leave incoming messages in
 * the manager's fields and in gReplayShared, and Update acts on them. While recording, each car's
 * latest state goes from mStates into two buffers, A for instant replays and B for the whole
 * session. While playing, the keyframers fill the same mStates, from which SendCars rebuilds
 * records and sends them out as CAR_UPDATED. Init must come first, since it creates the buffers
 * and chains the handlers, and Clean undoes it. Mode, requests and player cars are shared through
 * gReplayShared.
 */
#include "replay/replay_manager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>

#include "core/car_messages.h"
#include "core/debug_output.h"
#include "core/kernel.h"
#include "core/platform_system.h"
#include "core/race_event_messages.h"
#include "core/replay_messages.h"
#include "core/session_messages.h"
#include "core/settings.h"
#include "input/local_input_record.h"
#include "replay/replay_check.h"

ReplayShared gReplayShared;
ReplayLinks gReplayLinks;
ReplayStateChangeHandler gReplayStateHandler;
ReplayManager* gpReplayManager = nullptr;

namespace {

// Gameplay modes the replay treats apart (the game module's numbering).
constexpr int32_t kGameplayModeTimeChallenge = 6;
constexpr int32_t kGameplayModeChallenge = 11;
// Session kinds in which the player's finish does not end the recording.
constexpr int32_t kSessionCircuitPreview = 0;
constexpr int32_t kSessionDemoLoop = 7;
// Selections of REPLAY_CONTROL_SELECT_UPDATED.
constexpr int32_t kSelectStepBack = 0;
constexpr int32_t kSelectPause = 3;
constexpr int32_t kSelectPlay = 4;
constexpr int32_t kSelectStepForward = 6;
// Selections 8 and 9 lead to the same modes as 0 and 6, so RunMode looks at the pending selection
// to tell a slow step from a whole one.
constexpr int32_t kSelectSlowBack = 8;
constexpr int32_t kSelectSlowForward = 9;
constexpr int32_t kNoSelection = -1;
// A quarter tick per step in the slow selections.
constexpr float kSlowStepShare = 0.25f;

// The mode each selection 0-9 leads to (-1: none).
constexpr int32_t kSelectionModes[10] = {2, 3, 4, 5, 6, 7, 8, -1, 2, 8};

// Without the link the mode reads as 0, which is neither of the two modes treated apart.
int32_t GameplayMode() { return gReplayLinks.mGameplayMode ? gReplayLinks.mGameplayMode() : 0; }

bool ValidCar(int32_t car) { return car >= 0 && car < kCarCount; }

// The car of the player whose request started the replay.
int32_t RequestingCar() {
  // Gives -1 for a player number out of range, which ValidCar then rejects.
  const int32_t player = gReplayShared.mRequestingPlayer;
  return player >= 0 && player < kPlayerCount ? gReplayShared.mPlayerCars[player] : -1;
}

void SendState(int32_t state) {
  ReplayStateRecord r{state};
  SendRecord(REPLAY_STATE_CHANGE, r);
}
void SendControl(int32_t message, int32_t item) {
  ReplayControlRecord r{item};
  SendRecord(message, r);
}

// Relies on the order of ReplayMode: everything from kStepBack to kStepForward counts as playing,
// the pause included.
bool Playing(ReplayMode m) { return m >= ReplayMode::kStepBack && m <= ReplayMode::kStepForward; }

}  // namespace

void ReplayStateChangeHandler::Handle(void* record) {
  if (record) Set(ReadRecord<ReplayStateRecord>(record).mState);
}

void ReplayStateChangeHandler::Set(int32_t state) {
  // The test needs the old state, so it comes before the assignment. The flag stays up until
  // SendCars has passed it to every car it sends.
  if ((state == kReplayStateRecording && mState >= kReplayStatePlaying) ||
      (state == kReplayStatePlaying && mState != kReplayStatePlaying))
    mChanged = 1;
  mState = state;
}

// Cars are captured only from the live race: what the replay itself publishes while it plays is
// not recorded again.
void ReplayCarUpdatedHandler::Handle(void* record) {
  if (!record || Playing(CurrentReplayMode())) return;
  const auto& r = *static_cast<const CarUpdateData*>(record);
  if (!ValidCar(r.mCarIndex)) return;
  // Only the latest state per car is kept: a second record before the next recording step replaces
  // the first.
  ReplayCapture(r, &mManager.mStates[r.mCarIndex]);
}

void ReplayLocalInputHandler::Handle(void* record) {
  if (!record) return;
  const auto& in = *static_cast<const LocalInputRecord*>(record);
  const ReplayShared& s = gReplayShared;
  const int32_t mode = GameplayMode();
  if (s.mPlayerCount >= 2 || mode == kGameplayModeChallenge || mode == kGameplayModeTimeChallenge) return;
  if (in.mPlayer < 0 || in.mPlayer >= s.mPlayerCount || CurrentReplayMode() != ReplayMode::kRecording) return;
  if (in.mMenuPress31 == 0) return;
  const auto* drivers = static_cast<const int32_t*>(gpDataLog->Get("PlayerDriverNums"));
  const int32_t firstCar = drivers ? drivers[0] : 0;
  // This call has a side effect: the first one after a disarm only arms and returns false. It
  // therefore comes after the tests above, so that input which could not start a replay does not
  // use up the arming.
  if (!mManager.IsInstantReplayAvailable()) return;
  if (gReplayLinks.mGameBreakerActive && gReplayLinks.mGameBreakerActive()) return;
  if (gReplayLinks.mCarDisqualified && gReplayLinks.mCarDisqualified(firstCar)) return;
  gReplayShared.mInstantRequest = kReplayRequestPlayer;
  gReplayShared.mRequestingPlayer = in.mPlayer;
}

// The throttle and brake after the driving aids.
void ReplayPlayerInputHandler::Handle(void* record) {
  if (!record) return;
  const ProcessedInputRecord r = ReadRecord<ProcessedInputRecord>(record);
  // There is one pair of inputs for the whole manager, and Record copies it into the state of each
  // car it records.
  mManager.mInputA = r.mThrottle;
  mManager.mInputB = r.mBrake;
}

void ReplayCarTypeHandler::Handle(void* record) {
  if (!record) return;
  const CarValueRecord r = ReadRecord<CarValueRecord>(record);
  if (!ValidCar(r.mCar)) return;
  mManager.mCarTypes[r.mCar] = r.mValue;
  // A type from 1 to kPlayerCount is also the player's number: type 1 stores the car as that of
  // player 0.
  if (r.mValue >= 1 && r.mValue <= kPlayerCount) gReplayShared.mPlayerCars[r.mValue - 1] = r.mCar;
}

void ReplaySessionStartHandler::Handle(void*) {
  // Only an idle replay starts recording here, so a session start during playback does not break
  // the playback off.
  if (CurrentReplayMode() == ReplayMode::kIdle) gReplayShared.mMode = static_cast<int32_t>(ReplayMode::kRecording);
}

void ReplayStartLightsHandler::Handle(void*) {
  if (CurrentReplayMode() == ReplayMode::kIdle) gReplayShared.mMode = static_cast<int32_t>(ReplayMode::kRecording);
}

void ReplayCarTransitionHandler::Handle(void* record) {
  if (!record) return;
  const CarTypeTransitionRecord r = ReadRecord<CarTypeTransitionRecord>(record);
  if (!ValidCar(r.mCar)) return;
  // The change is only noted here and carried out by Update, which may have to hold it back during
  // a challenge. A joining car also disarms the instant replay.
  if (r.mBefore == -1 && r.mAfter == 1) {
    mManager.mTransitions[r.mCar] = 1;
    gReplayShared.mArmed = 0;
  } else if (r.mBefore == 1 && r.mAfter == -1) {
    mManager.mTransitions[r.mCar] = -1;
  }
  mManager.mTransitionFlag = 1;
}

void ReplayPauseEnabledHandler::Handle(void*) { mManager.mPauseEnabled = 1; }
void ReplayFadeHappeningHandler::Handle(void*) { mManager.mFade = 1; }

void ReplayVideoControlsHandler::Handle(void* record) {
  if (record) mManager.mPendingSelection = ReadRecord<ReplayControlRecord>(record).mItem;
}

void ReplaySessionTimeHandler::Handle(void* record) {
  // The clock's 12500 becomes 12.5 here; recording, playing and the out times all use this scale.
  if (record) mManager.mSessionTime = static_cast<float>(ReadRecord<ClockSinceResetRecord>(record).mClock) * 0.001f;
}

void ReplayCarOutOfRaceHandler::Handle(void* record) {
  if (!record) return;
  const int32_t car = ReadRecord<CarNumberRecord>(record).mCar;
  if (ValidCar(car)) mManager.mOutMarks[car] = 1;
}

void ReplayCarFinishedHandler::Handle(void* record) {
  if (!record) return;
  const int32_t car = ReadRecord<CarValueRecord>(record).mCar;
  // Without the player car link no finish is noted, and the recording then does not stop by
  // itself.
  if (!ValidCar(car) || !gReplayLinks.mIsPlayerCar || !gReplayLinks.mIsPlayerCar(car)) return;
  mManager.mFinishedCar = car;
  mManager.mFinished = 1;
}

ReplayManager::ReplayManager() {
  for (int car = 0; car < kCarCount; ++car) {
    mChannelsA[car].Init(car);
    mChannelsB[car].Init(car);
  }
  // A negative out time means the car has not left the race.
  std::fill(std::begin(mOutTimes), std::end(mOutTimes), -1.0f);
  std::memset(&mRecord, 0, sizeof mRecord);
}

void ReplayManager::Handlers(ChainedHandler (&out)[kHandlerCount]) {
  // Init and Clean both take their handlers from this table, so what is chained is also what is
  // unchained. The array has a fixed size, so a new entry needs a larger kHandlerCount.
  const ChainedHandler list[kHandlerCount] = {
      {CAR_UPDATED, &mCarUpdatedHandler},
      {LOCAL_INPUT_DATA_UPDATED, &mLocalInputHandler},
      {PLAYER_INPUT_PROCESSED, &mPlayerInputHandler},
      {GAME_STATE_CAR_TYPE, &mCarTypeHandler},
      {START_OF_SESSION, &mSessionStartHandler},
      {START_LIGHT_UPDATE, &mStartLightsHandler},
      {CAR_TYPE_TRANSITION, &mCarTransitionHandler},
      {GAME_PAUSE_ENABLE, &mPauseEnabledHandler},
      {FADE_GENERATED, &mFadeHandler},
      {REPLAY_STATE_CHANGE, &gReplayStateHandler},
      {REPLAY_CONTROL_SELECT_UPDATED, &mVideoControlsHandler},
      {CLOCK_SINCE_REINIT, &mSessionTimeHandler},
      {CAR_OUT_OF_RACE, &mCarOutOfRaceHandler},
      {CAR_FINISHED_RACE, &mCarFinishedHandler},
  };
  std::copy(std::begin(list), std::end(list), out);
}

void ReplayManager::Init() {
  if (!ReplayHeap.IsOpen()) ReplayHeap.Open(kReplayHeapSize, "ReplayHeap");
  ChainedHandler handlers[kHandlerCount];
  Handlers(handlers);
  for (const ChainedHandler& h : handlers) gpMessageChains->ChainHandler(h.mMessage, h.mpHandler);
  mBufferA.Create(kReplayBufferASize);
  mBufferB.Create(kReplayBufferBSize);
  for (int car = 0; car < kCarCount; ++car) {
    mChannelsA[car].Init(car);
    mChannelsB[car].Init(car);
  }
  mWet = SettingU8("WeatherState", 0) != 0 ? 1 : 0;
  gReplayShared.mPlayerCount = SettingU8("PlayerCount", 1);
  mEnabled = 1;
  const float rate = Kernel::GetRate(kKernelTaskGame);
  // A rate of zero or below falls back to the default, which keeps the division valid.
  mTickPeriod = 1.0f / (rate > 0.0f ? rate : kReplayDefaultTickRate);
  ReplayResetChecks();
  // Comes after the buffers are created and the channels are initialised, because it resets both.
  Reset();
  gReplayShared.mOldControls = gpPlatformSystem && gpPlatformSystem->mOptions.Has("old_replay_controls") ? 1 : 0;
  gReplayShared.mArmed = 1;
  gpReplayManager = this;
}

// Keeps the buffers' memory and the handler chains but ends in idle mode, so nothing is recorded
// until a session start, the start lights, a session replay request or RestartRecording changes
// the mode.
void ReplayManager::Reset() {
  for (int car = 0; car < kCarCount; ++car) {
    mChannelsA[car].Reset();
    mChannelsB[car].Reset();
    mCarTypes[car] = 0;
    mOutTimes[car] = -1.0f;
    std::fill(std::begin(mRideHeights[car]), std::end(mRideHeights[car]), kReplayRideHeight);
    mStates[car].mUpdated = 0;
    mTransitions[car] = 0;
    mOutMarks[car] = 0;
  }
  mTransitionFlag = 0;
  mFinished = 0;
  mPauseEnabled = 0;
  // Written directly and not through Set, so that a reset does not count as a change of state.
  gReplayStateHandler.mState = 0;
  gReplayStateHandler.mChanged = 0;
  mPendingSelection = kNoSelection;
  mSessionTime = 0.0f;
  // Zeroed before the buffers are reset, since both take their starting time from it.
  mRecordingTime = 0.0f;
  mBufferA.Reset(mRecordingTime);
  mBufferB.Reset(mRecordingTime);
  gReplayShared.mMode = static_cast<int32_t>(ReplayMode::kIdle);
  mRestartTime = 0.0f;
  gReplayShared.mExitRequested = 0;
  mRaceLength = SettingU8("RaceLength", 0);
  mSavedBreakaway = gReplayLinks.mpBreakawayWord ? *gReplayLinks.mpBreakawayWord : 0;
  mLastForcedKeyTime = 0.0f;
  mWholeSession = 0;
  mSessionReplayRequest = 0;
}

void ReplayManager::Clean() {
  ChainedHandler handlers[kHandlerCount];
  Handlers(handlers);
  for (const ChainedHandler& h : handlers) gpMessageChains->UnchainHandler(h.mMessage, h.mpHandler);
  mBufferA.Free();
  mBufferB.Free();
  for (int car = 0; car < kCarCount; ++car) {
    mChannelsA[car].Release();
    mChannelsB[car].Release();
  }
  if (ReplayHeap.IsOpen()) ReplayHeap.Close();
  mEnabled = 0;
  // Another manager may have been published since, and its pointer must survive this one's Clean.
  if (gpReplayManager == this) gpReplayManager = nullptr;
}

void ReplayManager::Update() {
  for (int car = 0; car < kCarCount; ++car) {
    if (!mOutMarks[car]) continue;
    // Only the first report sets the time; a later one for the same car does not move it. Runs
    // ahead of the enabled test, so marks are handled even when nothing is recorded.
    if (mOutTimes[car] < 0.0f) mOutTimes[car] = mSessionTime;
    mOutMarks[car] = 0;
  }
  if (!mEnabled || !mBufferA.HasArea()) return;
  // In a challenge the transitions stay pending, with the flag still set, until the link allows
  // them.
  if (mTransitionFlag && (GameplayMode() != kGameplayModeChallenge || !gReplayLinks.mChallengeAllowsTransitions ||
                          gReplayLinks.mChallengeAllowsTransitions())) {
    bool restart = false;
    for (int car = 0; car < kCarCount; ++car) {
      if (mTransitions[car] == -1) mCarTypes[car] = -1;
      if (mTransitions[car] == 1) {
        mCarTypes[car] = 1;
        restart = true;
      }
      mTransitions[car] = 0;
    }
    if (restart) {
      // A car joining the race starts both recordings again from now.
      mRecordingTime = mPlayTime = mRestartTime = mSessionTime;
      mBufferA.Reset(mSessionTime);
      mBufferB.Reset(mSessionTime);
      for (int car = 0; car < kCarCount; ++car) {
        mChannelsA[car].Reset();
        mChannelsB[car].Reset();
      }
    }
    mTransitionFlag = 0;
  }
  RunMode();
  // The mode is read again because RunMode may just have started or left a replay.
  if (Playing(CurrentReplayMode())) {
    ReplayCurrentTimeRecord times{mPlayTime, mRecordingTime};
    SendRecord(REPLAY_CURRENT_TIME, times);
  }
  // Runs after RunMode because the step modes still need the pending selection, which is cleared
  // here.
  ApplySelection();
  // These hold for one Update only. An instant replay therefore needs its request and the pause
  // permission to arrive before the same Update.
  mPauseEnabled = 0;
  mFade = 0;
  gReplayShared.mInstantRequest = kReplayRequestNone;
}

void ReplayManager::RunMode() {
  const float tick = mTickPeriod;
  switch (CurrentReplayMode()) {
    case ReplayMode::kIdle:
      // The request is taken once by clearing the word. Recording mode is only a passage here: the
      // next RecordingStep sees mSessionReplayRequest and starts the replay.
      if (gReplayLinks.mpSessionReplayRequest && *gReplayLinks.mpSessionReplayRequest) {
        *gReplayLinks.mpSessionReplayRequest = 0;
        mSessionReplayRequest = 1;
        gReplayShared.mMode = static_cast<int32_t>(ReplayMode::kRecording);
      }
      return;
    case ReplayMode::kRecording:
      RecordingStep();
      return;
    case ReplayMode::kStepBack:
      // A step selection made in another mode only switches to this mode at the end of Update. One
      // that arrives while the mode is on moves the time, and without one the picture holds.
      if (mPendingSelection == kSelectStepBack) return PlayingStep(-tick, false);
      if (mPendingSelection == kSelectSlowBack) return PlayingStep(-tick * kSlowStepShare, false);
      return PlayingStep(0.0f, true);
    case ReplayMode::kReverseDouble:
      return PlayingStep(-2.0f * tick, false);
    case ReplayMode::kReverse:
      return PlayingStep(-tick, false);
    case ReplayMode::kPause:
      return PauseStep();
    case ReplayMode::kPlay:
      return PlayingStep(tick, false);
    case ReplayMode::kPlayDouble:
      return PlayingStep(2.0f * tick, false);
    case ReplayMode::kStepForward:
      if (mPendingSelection == kSelectStepForward) return PlayingStep(tick, false);
      if (mPendingSelection == kSelectSlowForward) return PlayingStep(tick * kSlowStepShare, false);
      return PlayingStep(0.0f, true);
  }
}

void ReplayManager::RecordingStep() {
  // Kept for StartReplay, which puts it back as the end of a whole-session replay.
  const float previous = mRecordingTime;
  gReplayShared.mExitRequested = 0;
  mRecordingTime = mSessionTime;
  const int32_t session = SettingS32("SessionType", 0);
  if (gReplayShared.mPlayerCount == 1 && GameplayMode() != kGameplayModeChallenge && session != kSessionDemoLoop &&
      session != kSessionCircuitPreview && mFinished) {
    // Cleared whichever player's car finished, but only the requesting player's car turns the
    // recording into a whole-session one.
    mFinished = 0;
    if (mFinishedCar == RequestingCar()) mWholeSession = 1;
  }
  // Recording stops but buffer B and mWholeSession stay as they are, so a session replay requested
  // later from idle mode plays this session.
  if (mWholeSession && !mSessionReplayRequest) {
    DebugPrintf("Stopping Replay Recording ...\n");
    gReplayShared.mMode = static_cast<int32_t>(ReplayMode::kIdle);
    SendState(kReplayStateOff);
    return;
  }
  const bool instant = gReplayShared.mInstantRequest == kReplayRequestPlayer && mPauseEnabled != 0 && mFade == 0;
  if (instant || mSessionReplayRequest) {
    const int32_t car = RequestingCar();
    if (!mWholeSession && !(ValidCar(car) && mCarTypes[car] > 0)) return;
    StartReplay(previous);
    return;
  }
  // Read before recording, since Record closes this frame.
  const float open = mBufferB.FrameTime(mBufferB.OpenFrame());
  // Every tick is keyed while buffer B spans less than kReplayForcedKeyStart, then one per
  // kReplayForcedKeyInterval. Without these keys a steady channel could go without one for a long
  // time, and a replay starting in that stretch would find none nearby.
  if (open - OldestTime(mBufferB) < kReplayForcedKeyStart || open - mLastForcedKeyTime >= kReplayForcedKeyInterval) {
    RecordKeyFrame(kReplayBothBuffers);
    mLastForcedKeyTime = open;
  } else {
    RecordFrame(kReplayBothBuffers);
  }
}

// Frames dropped from a full buffer take the keys before its oldest frame with them: a position
// channel whose next key lies later would hold that key (the car metres ahead) until its time
// comes. A replay therefore starts once every replayed car's position is keyed. (Orientations
// change little between their sparse keys and are left to hold.)
float ReplayManager::FirstKeyedTime(ReplayBuffer& buffer, float from) {
  buffer.BuildIndex(from);
  // The latest key time among the cars decides. From 20.0, with position keys at 19.6, 20.3 and
  // 20.1, the replay starts at 20.3.
  float start = from;
  for (int car = 0; car < kCarCount; ++car) {
    if (mCarTypes[car] == 0) continue;
    const ReplayIndexEntry& e =
        buffer.IndexAtOrBefore(static_cast<uint8_t>(ReplayRecordType::kPosition), static_cast<uint8_t>(car));
    if (e.mRecord != 0) start = std::max(start, buffer.FrameTime(e.mFrame));
  }
  // The start never passes the end of the recording, unless the requested time already lies beyond
  // it.
  return std::min(start, std::max(from, mRecordingTime));
}

float ReplayManager::InstantStart() {
  // Goes back kReplayInstantLength from the end, or to the oldest frame when less is held.
  return FirstKeyedTime(mBufferA, std::max(OldestTime(mBufferA), mRecordingTime - kReplayInstantLength));
}

void ReplayManager::SessionStart() {
  const float oldest = OldestTime(mBufferB);
  mPlayTime = FirstKeyedTime(mBufferB, oldest);
  // A start after the oldest frame needs the time index. At the oldest frame itself, each channel
  // can simply take its first two keys.
  if (mPlayTime > oldest) {
    Seek(mPlayTime);
    return;
  }
  for (int car = 0; car < kCarCount; ++car)
    if (mCarTypes[car] != 0) mChannelsB[car].SeekToStart(mBufferB);
}

void ReplayManager::StartReplay(float previousRecordingTime) {
  if (gReplayLinks.mpBreakawayWord) {
    // The word is zero for the length of the replay, and PauseStep puts the saved value back when
    // the replay is left.
    mSavedBreakaway = *gReplayLinks.mpBreakawayWord;
    *gReplayLinks.mpBreakawayWord = 0;
  }
  if (gReplayLinks.mSetScreenTint) gReplayLinks.mSetScreenTint(1.0f, 1.0f, 1.0f, 0.0f);
  // Playback runs at the default rate whatever rate Init read from the kernel, and the period is
  // not set back afterwards.
  mTickPeriod = 1.0f / kReplayDefaultTickRate;
  // A session replay starts once: leaving it goes back to recording, not into it again.
  mSessionReplayRequest = 0;
  gReplayShared.mMode = static_cast<int32_t>(ReplayMode::kPlay);
  SendState(kReplayStatePlaying);
  SendSelection(kSelectPlay, kSelectPause);
  // A last forced key in both buffers gives the final stretch a key to interpolate towards. It has
  // to be written before any seek below.
  RecordKeyFrame(kReplayBothBuffers);
  ReplayBuffer& buffer = BufferInUse();
  if (!buffer.Validate()) {
    buffer.Reset(mSessionTime);
    ReplayCarChannels* sets = ChannelsInUse();
    for (int car = 0; car < kCarCount; ++car) sets[car].Reset();
    RecordKeyFrame(mWholeSession ? kReplayBufferBOnly : kReplayBufferAOnly);
    ReplayAssert(buffer.Validate() != 0, "Replay Data Invalid");
  }
  if (mWholeSession) {
    SessionStart();
    // The last key frame was stamped with the current time; playback is to end at the time of the
    // tick before.
    mRecordingTime = previousRecordingTime;
  } else {
    mPlayTime = InstantStart();
    Seek(mPlayTime);
  }
}

void ReplayManager::Record(int32_t which, bool force) {
  const bool a = which == kReplayBothBuffers || which == kReplayBufferAOnly;
  const bool b = which == kReplayBothBuffers || which == kReplayBufferBOnly;
  for (int car = 0; car < kCarCount; ++car) {
    ReplayCarState& s = mStates[car];
    if (mCarTypes[car] == 0 || !s.mUpdated) continue;
    // Each update is recorded once. A car that sends nothing new adds no samples, though the frame
    // is still closed for the others.
    s.mUpdated = 0;
    s.mInputA = mInputA;
    s.mInputB = mInputB;
    if (a) mChannelsA[car].Record(s, mBufferA, mRecordingTime, force);
    if (b) mChannelsB[car].Record(s, mBufferB, mRecordingTime, force);
  }
  // Closed only after the loop, so that one frame holds the records of every car for this tick.
  if (a) mBufferA.CloseFrame(mRecordingTime);
  if (b) mBufferB.CloseFrame(mRecordingTime);
}

void ReplayManager::RecordFrame(int32_t which) { Record(which, false); }
void ReplayManager::RecordKeyFrame(int32_t which) { Record(which, true); }

void ReplayManager::Seek(float time) {
  ReplayBuffer& buffer = BufferInUse();
  // The index is built for this one time, so it has to precede the channels' lookups.
  buffer.BuildIndex(time);
  ReplayCarChannels* sets = ChannelsInUse();
  for (int car = 0; car < kCarCount; ++car)
    if (mCarTypes[car] != 0) sets[car].SeekFromIndex(buffer);
}

void ReplayManager::PlayStep(float step) {
  ReplayBuffer& buffer = BufferInUse();
  ReplayCarChannels* sets = ChannelsInUse();
  for (int car = 0; car < kCarCount; ++car) {
    if (mCarTypes[car] == 0) continue;
    // MoveTo sets the keys and the factor that Apply reads. The step may be negative when playing
    // backwards.
    sets[car].MoveTo(buffer, mPlayTime);
    sets[car].Apply(&mStates[car], step);
  }
}

void ReplayManager::SendSelection(int32_t select, int32_t highlight) {
  // mVideoControlsHandler listens to this message as well, so it can set mPendingSelection to the
  // same value.
  SendControl(REPLAY_CONTROL_SELECT_UPDATED, select);
  SendControl(REPLAY_CONTROL_HIGHLIGHT_UPDATED, highlight);
}

void ReplayManager::PlayingStep(float step, bool holding) {
  mPlayTime += step;
  const ReplayMode mode = CurrentReplayMode();
  const bool backward = mode >= ReplayMode::kStepBack && mode <= ReplayMode::kReverse;
  // At either end the time is held there and the step becomes zero. The pending pause selection
  // changes the mode when ApplySelection runs at the end of Update, not at once.
  auto clamp = [&](float time) {
    mPlayTime = time;
    step = 0.0f;
    mPendingSelection = kSelectPause;
    SendSelection(kSelectPause, kSelectPause);
  };
  if (backward) {
    const float oldest = OldestTime(BufferInUse());
    if (mPlayTime < oldest) clamp(oldest);
  } else if (mPlayTime > mRecordingTime) {
    clamp(mRecordingTime);
  } else if (GameplayMode() == kGameplayModeChallenge && mPlayTime > kReplayChallengeStandStill &&
             gReplayLinks.mChallengeCar) {
    // A challenge's demonstration ends where its car comes to rest.
    const int32_t car = gReplayLinks.mChallengeCar();
    // The velocity is the one the previous step left in mStates, because PlayStep runs further
    // down. The time limit above keeps a car that is still waiting at the start from ending the
    // replay.
    if (ValidCar(car) && Length(mStates[car].mVelocity) == 0.0f) clamp(mRecordingTime);
  }
  if (holding) {
    // Holding applies the keys and factor already loaded, without a MoveTo, so the values stay
    // where they were.
    for (int car = 0; car < kCarCount; ++car)
      if (mCarTypes[car] != 0) ChannelsInUse()[car].Apply(&mStates[car], 0.0f);
  } else {
    PlayStep(step);
  }
  SendCars(step);
}

// Game type 0 gives 1 whatever the weather; the other types give the wet flag read by Init.
int32_t ReplayManager::WeatherWord() const { return SettingU8("GameType", 0) == 0 ? 1 : mWet; }

void ReplayManager::SendCars(float step) {
  ReplayRebuildInputs inputs;
  inputs.mPlayTime = mPlayTime;
  inputs.mStateChanged = gReplayStateHandler.mChanged;
  inputs.mWeatherWord = WeatherWord();
  for (int car = 0; car < kCarCount; ++car) {
    // A car that left the race at 85.0 is still sent at 84.9 but no longer at 85.0, and it comes
    // back when the replay is wound back.
    if (mCarTypes[car] == 0 || !(mOutTimes[car] < 0.0f || mOutTimes[car] > mPlayTime)) continue;
    // One record serves all cars in turn, so its contents hold only until the next car is rebuilt.
    ReplayRebuild(mStates[car], car, mRideHeights[car], inputs, &mRecord);
    gpMessageChains->ExecuteChain(CAR_UPDATED, &mRecord);
  }
  // A step of 0.02 gives a rate of 50 and a backward step a negative one. A zero step would divide
  // by zero, so it sends the largest float.
  RaceTimeRecord time{mPlayTime, step != 0.0f ? 1.0f / step : FLT_MAX, step};
  SendRecord(RACE_TIME_UPDATED, time);
  gReplayStateHandler.mChanged = 0;
}

void ReplayManager::ToStartOfReplay() {
  if (mWholeSession) {
    SessionStart();
  } else {
    mPlayTime = InstantStart();
    Seek(mPlayTime);
  }
}

void ReplayManager::PauseStep() {
  // With the newer controls the pause does not last: an exit request leaves the replay, and
  // otherwise it starts again from the beginning, so a replay that reaches its end loops.
  if (!gReplayShared.mOldControls) {
    if (gReplayShared.mExitRequested) {
      gReplayShared.mExitRequested = 0;
      mPendingSelection = kSelectPause;
    } else {
      gReplayShared.mInstantRequest = kReplayRequestRestart;
    }
  }
  const bool leave = mPendingSelection == kSelectPause;
  if (leave) {
    gReplayShared.mMode = static_cast<int32_t>(ReplayMode::kRecording);
    // Set directly and ahead of SendCars, so that the cars sent below already carry the changed
    // flag. The message itself follows once they are out.
    gReplayStateHandler.Set(kReplayStateRecording);
    if (gReplayLinks.mpBreakawayWord) *gReplayLinks.mpBreakawayWord = mSavedBreakaway;
    mWholeSession = 0;
  }
  if (gReplayShared.mInstantRequest == kReplayRequestRestart) {
    ToStartOfReplay();
    // ApplySelection turns this into play mode at the end of the same Update.
    mPendingSelection = kSelectPlay;
    SendSelection(kSelectPlay, kSelectPlay);
    SendState(kReplayStatePlaying);
  }
  // The zero step places the cars at the current time without advancing anything, which also shows
  // the new start after a restart.
  PlayStep(0.0f);
  SendCars(0.0f);
  if (leave) {
    mPendingSelection = kNoSelection;
    gReplayShared.mMode = static_cast<int32_t>(ReplayMode::kRecording);
    SendState(kReplayStateRecording);
  }
}

// Selections move between the play modes; while recording or idle they are dropped, since a mode
// change there would play without REPLAY_STATE_CHANGE.
void ReplayManager::ApplySelection() {
  const int32_t s = mPendingSelection;
  mPendingSelection = kNoSelection;
  // Selection 7 passes this test but has no mode, so the current one stays.
  if (!Playing(CurrentReplayMode()) || s < 0 || s >= static_cast<int32_t>(std::size(kSelectionModes))) return;
  if (kSelectionModes[s] >= 0) gReplayShared.mMode = kSelectionModes[s];
}

void ReplayManager::StartPlayback() {
  gReplayShared.mMode = static_cast<int32_t>(ReplayMode::kPlay);
  SendState(kReplayStatePlaying);
  SendSelection(kSelectPlay, kSelectPlay);
  mPlayTime = OldestTime(mBufferB);
  // Set before Seek, which works on the buffer in use. StartPlayback expects buffer B to hold a
  // recording, such as one from LoadFromMemory.
  mWholeSession = 1;
  Seek(mPlayTime);
}

bool ReplayManager::LoadFromMemory(const void* data, uint32_t size) {
  DebugPrintf("\n** Loading Replay data from memory Loc 0x%08x ** \n",
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)));
  // Happens before any test, so even a refused snapshot ends the current recording and leaves the
  // replay idle.
  Reset();
  ReplaySnapshotHeader header;
  if (!data || size < sizeof header) {
    DebugPrintf("Replay snapshot refused: %u bytes hold no header\n", size);
    return false;
  }
  // The header is copied out because the data carries no promise of alignment.
  std::memcpy(&header, data, sizeof header);
  const auto* chain = static_cast<const uint8_t*>(data) + sizeof header;
  // The size test above keeps this subtraction from going below zero; adding the header size to
  // mLength instead could overflow.
  if (header.mLength > size - sizeof header) {
    DebugPrintf("Replay snapshot refused: %u bytes of frames announced, %u present\n", header.mLength,
                static_cast<uint32_t>(size - sizeof header));
    return false;
  }
  if (!mBufferB.LoadChain(chain, header.mLength)) {
    DebugPrintf("Replay snapshot refused: %u bytes of frames do not fit the session buffer\n", header.mLength);
    return false;
  }
  // Frames that fail validation are not played: the readers' walks over a chain whose links
  // loop or disagree would take seconds a tick.
  if (!ReplayAssert(mBufferB.Validate() != 0, "Replay Data Invalid")) {
    DebugPrintf("Replay snapshot refused: its frames are not a valid chain\n");
    mBufferB.Reset(0.0f);
    return false;
  }
  // Playback takes this time as its end and skips cars whose type is 0. The mode stays idle until
  // StartPlayback.
  mRecordingTime = header.mRecordingTime;
  std::copy(std::begin(header.mCarTypes), std::end(header.mCarTypes), mCarTypes);
  return true;
}

void ReplayManager::RestartRecording() {
  Reset();
  mPendingSelection = kNoSelection;
  // Has to follow Reset, which sets the mode to idle.
  gReplayShared.mMode = static_cast<int32_t>(ReplayMode::kRecording);
  SendState(kReplayStateRecording);
}

bool ReplayManager::IsInstantReplayAvailable() {
  if (!gReplayShared.mArmed) {
    gReplayShared.mArmed = 1;
    return false;
  }
  // Counts from the last restart, so a car joining the race begins the wait again.
  return mSessionTime > mRestartTime + kReplayInstantMinRecording;
}
