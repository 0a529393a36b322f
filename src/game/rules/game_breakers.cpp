/*
 * Watches the player's car for a flight or a roll, marks the time span until it comes to rest, and
 * then plays that span back in stages with slow motion and chosen cameras. Chained message
 * handlers copy clocks, car states and split crossings into the manager; Update reads them and
 * moves from idle to recording to replaying and back. The rest of the program is reached through
 * the hooks in gGameBreakerQueries, most of which may be unset. After a replay the manager stays
 * disarmed until the player's car crosses a suitable split line or Reset runs.
 */
#include "game/rules/game_breakers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "bridge/car_update_data.h"
#include "core/car_messages.h"
#include "core/debug_output.h"
#include "core/display_messages.h"
#include "core/game_messages.h"
#include "core/kernel.h"
#include "core/messages.h"
#include "core/session_messages.h"
#include "game/gameplay_modes.h"
#include "game/rules/breakaway.h"
#include "game/rules/split_lines.h"
#include "game/settings_access.h"

GameBreakerQueries gGameBreakerQueries;

// Rows are camera sets picked by mCameraRow, columns the order in which ChooseCamera tries them.
// It appends _l or _r for the side, so these are base names.
const char kGameBreakerCameras[3][3][20] = {
    {"low_nose", "mid_front_side", "high_front"},
    {"low_front_side", "mid_front_side", "high_front"},
    {"", "mid_front_side", "high_front"},
};

// The order of the tests matters: excluded sessions and modes win over everything, quick race
// modes are on whatever the setting says, and elsewhere the setting must be exactly 1. The range
// test depends on the order of the mode enum.
int32_t GameBreakersEnabled(int32_t sessionType, int32_t mode, int32_t setting) {
  const SessionType session = FromStateWord<SessionType>(sessionType);
  if (session == SessionType::CIRCUIT_PREVIEW || session == SessionType::DEMOLOOP) return 0;
  if (mode >= GAMEPLAYMODE_SPLITSCREEN && mode <= GAMEPLAYMODE_MULTIPLAYERSEASON) return 0;
  if (mode == GAMEPLAYMODE_QUICKRACE || mode == GAMEPLAYMODE_QUICKRACESEASON) return 1;
  return setting == 1 ? 1 : 0;
}

int32_t GameBreakersEnabled() {
  return GameBreakersEnabled(SettingS32("SessionType", 0), GetGameplayMode(), SettingU8("GameBreakers", 0));
}

// Weighs the three slow-motion stages by 0.25, 0.25 and 0.5. Full-speed parts count 1, slow parts
// count e, the inverse of the slow speed, and ramps count the mean of both: with a slow speed of
// 0.25, e is 4 and a ramp counts 2.5. Reset divides the stage length by the result.
float GameBreakerLengthFactor() {
  const float s = kGameBreakerSlow, e = 1.0f / s;
  const float b = kGameBreakerRamp1From, a = kGameBreakerRamp1To;
  const float d = kGameBreakerRamp3From, g = kGameBreakerRamp3To;
  return 0.25f * b + 0.25f * e * (1 - a) + 0.25f * (a - b) + 0.125f * (e - 1) * (a - b) + 0.25f * e + 0.5f * e * d +
         0.5f * (1 - g) + 0.5f * (g - d) + 0.25f * (e - 1) * (g - d);
}

// p is the progress through the stage, 0 to 1. Stage 1 ramps from full to slow speed, stage 2
// holds it, stage 3 ramps back. k scales just the slow speed, so the full-speed ends stay at 1:
// halfway down a ramp to 0.2 the result is 0.6.
float GameBreakerStageSpeed(int stage, float p, float k) {
  const float slow = kGameBreakerSlow * k;
  if (stage == 1) {
    const float r = p < kGameBreakerRamp1From
                        ? 0.0f
                        : std::min(1.0f, (p - kGameBreakerRamp1From) / (kGameBreakerRamp1To - kGameBreakerRamp1From));
    return (1.0f - r) + r * slow;
  }
  if (stage == 2) return slow;
  if (stage == 3) {
    const float r = p < kGameBreakerRamp3From
                        ? 0.0f
                        : std::min(1.0f, (p - kGameBreakerRamp3From) / (kGameBreakerRamp3To - kGameBreakerRamp3From));
    return (1.0f - r) * slow + r;
  }
  return 1.0f;
}

// A lifted wheel resting on another body counts in mOff but not in mAirborne. With wheels 0 and 2
// lifted and 2 on another car, mOff is 2, mAirborne 1 and mPair 0.
GameBreakerWheelCounts CountGameBreakerWheels(const GameBreakerWheel wheels[kWheelsPerCar]) {
  GameBreakerWheelCounts c;
  for (int i = 0; i < kWheelsPerCar; ++i) {
    if (wheels[i].mOffGround == 0) continue;
    ++c.mOff;
    if (wheels[i].mTouchingBody == 0) ++c.mAirborne;
  }
  // Both wheels of one side off the ground and airborne (a wheel resting on another body is not in
  // the air), so a car flying level keeps its recording running.
  auto sideOff = [&](int x, int y) {
    return wheels[x].mOffGround && wheels[y].mOffGround && !wheels[x].mTouchingBody && !wheels[y].mTouchingBody;
  };
  c.mPair = c.mOff >= 2 && (sideOff(0, 2) || sideOff(1, 3)) ? 1 : 0;
  return c;
}

namespace {
void SendStage(int32_t active, int32_t stage) {
  GameBreakerStageRecord r{active, stage};
  SendRecord(GAMEBREAKER_STAGE_UPDATE, r);
}
void ForceTV(int on) {
  if (gGameBreakerQueries.mForceTVDirector) gGameBreakerQueries.mForceTVDirector(on);
}
float Length3(const float v[4]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

}  // namespace

// Milliseconds to seconds; the manager's time stamps are all in seconds.
void GameBreakerSessionTimeHandler::Handle(void* record) {
  if (record) mManager.mNow = static_cast<float>(ReadRecord<ClockSinceResetRecord>(record).mClock) * 0.001f;
}
void GameBreakerReplayTimeHandler::Handle(void* record) {
  if (!record) return;
  const ReplayCurrentTimeRecord t = ReadRecord<ReplayCurrentTimeRecord>(record);
  mManager.mReplayTimes[0] = t.mPlayTime;
  mManager.mReplayTimes[1] = t.mRecordingTime;
}
void GameBreakerReplayStateHandler::Handle(void* record) {
  if (record) mManager.mReplayState = ReadRecord<ReplayStateRecord>(record).mState;
}
void GameBreakerCarTeleportHandler::Handle(void* record) {
  if (!record) return;
  // The kind is the teleport's reason word (3 a flying lap's start, 4 the garage); word 1 of the
  // record is padding, always 0, which would make every teleport an ordinary one.
  const CarTeleportRecord t = ReadRecord<CarTeleportRecord>(record);
  if (t.mCar < 0 || t.mCar >= kCarCount) return;
  mManager.mTeleported = 1;
  mManager.mTeleportKind[t.mCar] = t.mReason;
}
void GameBreakerCarTypeHandler::Handle(void* record) {
  if (!record) return;
  const CarValueRecord r = ReadRecord<CarValueRecord>(record);
  if (r.mValue == 1 && r.mCar >= 0 && r.mCar < kCarCount) mManager.mPlayerCar = r.mCar;
}
// Copies position and velocity because Update reads them later, after the message is over.
void GameBreakerCarHandler::Handle(void* record) {
  if (!record) return;
  const auto* c = static_cast<const CarUpdateData*>(record);
  if (c->mCarIndex < 0 || c->mCarIndex >= kCarCount) return;
  std::memcpy(mManager.mCarPosition[c->mCarIndex], c->mPosition, sizeof(float) * 4);
  std::memcpy(mManager.mCarVelocity[c->mCarIndex], c->mVelocity, sizeof(float) * 4);
}
// Stores just the latest crossing; mSplitNew tells Update that it has not been looked at yet.
void GameBreakerSplitCrossedHandler::Handle(void* record) {
  if (!record) return;
  const auto* s = static_cast<const SplitCrossedRecord*>(record);
  mManager.mSplitCar = s->mCar;
  mManager.mSplitKind = s->mKind;
  mManager.mSplitDirection = s->mDirection;
  mManager.mSplitNew = 1;
}
// Every sender but the AI's retired-car notice sends no record: the message alone ends it.
void GameBreakerEndOfSessionForPlayer::Handle(void*) { mManager.mSessionEnded = 1; }

GameBreakerManager::GameBreakerManager() = default;

// One list for both Init and Clean, so the handlers that are unchained are the same ones that were
// chained.
std::array<GameBreakerManager::ChainedHandler, 8> GameBreakerManager::Handlers() {
  return {{{CLOCK_SINCE_REINIT, &mSessionTimeHandler},
           {REPLAY_CURRENT_TIME, &mReplayTimeHandler},
           {REPLAY_STATE_CHANGE, &mReplayStateHandler},
           {CAR_TELEPORT, &mCarTeleportHandler},
           {GAME_STATE_CAR_TYPE, &mCarTypeHandler},
           {CAR_UPDATED, &mCarHandler},
           {SPLIT_CROSSED, &mSplitCrossedHandler},
           {END_OF_SESSION_FOR_PLAYER, &mEndOfSessionHandler}}};
}

// A rate of 0 or less leaves mRenderRate as it was. The mHandlersChained guard lets Init run again
// without chaining a handler twice.
void GameBreakerManager::Init() {
  if (const float rate = Kernel::GetRate(kKernelTaskRender); rate > 0.0f) gGameBreakerQueries.mRenderRate = rate;
  if (!mHandlersChained) {
    for (const ChainedHandler& h : Handlers()) gpMessageChains->ChainHandler(h.mMessage, h.mpHandler);
    mHandlersChained = 1;
  }
  Reset();
}

void GameBreakerManager::Clean() {
  if (!mHandlersChained) return;
  for (const ChainedHandler& h : Handlers()) gpMessageChains->UnchainHandler(h.mMessage, h.mpHandler);
  mHandlersChained = 0;
}

void GameBreakerManager::Reset() {
  // -1 stands for "not set" in these time stamps, since 0 is a valid clock reading.
  mReplayStart = mTrigger = mRecordEnd = mNow = mLastEnd = -1.0f;
  mReplayClock = 0.0f;
  mSpeed = 1.0f;
  mRecording = mReplaying = mReplayFirst = 0;
  mTeleported = mSettling = mSettleStep = 0;
  mSessionEnded = 0;
  mSplitNew = 0;
  mArmed = 1;
  for (int32_t& k : mTeleportKind) k = kTeleportNone;
  mStage = -1;
  mCameraEntry = -1;
  mCameraSide = mScriptMode = mCycle = 0;
  mCameraTime = 0.0f;
  mCameraName[0] = 0;
  mSlowSince = mGroundSince = -1.0f;
  mStageLength = kGameBreakerStageLength;
  mLengthDivisor = kGameBreakerStageLength / GameBreakerLengthFactor();
}

// True when all four wheels are off the ground and either all are airborne or the car is upside
// down. Without the mPlayerType hook nothing triggers. It also fills mTriggerFrame, which Update
// later hands to the camera choice.
bool GameBreakerManager::TriggerHolds(bool* flipped) {
  const GameBreakerQueries& q = gGameBreakerQueries;
  *flipped = false;
  if (!mArmed || mSettling) return false;
  if (!q.mPlayerType || !q.mPlayerType(mPlayerCar)) return false;
  if (q.mBlockedStretch && q.mBlockedStretch()) return false;
  if (mReplayState == 2) return false;
  if (GetGameplayMode() == GAMEPLAYMODE_CHALLENGE) {
    if (!q.mChallengeAllows || !q.mChallengeAllows()) return false;
    if (!q.mChallengeCar || !q.mPlayerType(q.mChallengeCar())) return false;
  }
  if (mWheels.mOff < kWheelsPerCar) return false;
  // Starts as an upright identity frame, so without the mFrame hook the flip test below sees an up
  // value of 1 and fails.
  float frame[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  if (q.mFrame) q.mFrame(mPlayerCar, frame);
  std::memcpy(mTriggerFrame, frame, sizeof(frame));
  // A tumbling car's rotation is dropped and the last four floats, its position, are kept.
  if (mWheels.mAirborne >= 2) {
    // Only the translation of the car's frame.
    static constexpr float kIdentity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    std::memcpy(mTriggerFrame, kIdentity, sizeof(kIdentity));
  }
  // mOff is 4 at this point, so equality means four airborne wheels and cannot be met by 0 and 0.
  if (mWheels.mAirborne == mWheels.mOff) {
    DebugPrintf("wheels off the ground w: %d a: %d", mWheels.mOff, mWheels.mAirborne);
    return true;
  }
  if (frame[5] <= 0.0f) {  // the up vector's y
    DebugPrintf("gamebreaker: car flipped");
    *flipped = true;
    return true;
  }
  return false;
}

void GameBreakerManager::Update() {
  if ((gGameBreakerQueries.mEnabled ? gGameBreakerQueries.mEnabled() : GameBreakersEnabled()) == 0) return;
  if (GetGameplayMode() == GAMEPLAYMODE_CHALLENGE &&
      (!gGameBreakerQueries.mChallengeAllows || !gGameBreakerQueries.mChallengeAllows()))
    return;
  // Keeps the array accesses in range when no valid player car has been reported.
  const int car = std::clamp(mPlayerCar, 0, kCarCount - 1);
  // 1. Teleports.
  if (mTeleported) {
    mTeleported = 0;
    const int32_t kind = mTeleportKind[car];
    // A move to the garage abandons the recording without a replay.
    if (kind == 4 && mRecording) {
      mRecording = 0;
      ForceTV(0);
      SendStage(0, -1);
    }
    // Other teleports may set the car down from above, which would look like a flight. Settling
    // blocks the trigger until the car has landed.
    if (kind != 3 && kind != 4 && kind != kTeleportNone) {
      mSettling = 1;
      mSettleStep = 0;
    }
    mTeleportKind[car] = kTeleportNone;
  }
  // 2. Wheels and arming.
  GameBreakerWheel wheels[kWheelsPerCar];
  if (gGameBreakerQueries.mWheels && gGameBreakerQueries.mWheels(car, wheels))
    mWheels = CountGameBreakerWheels(wheels);
  else
    mWheels = {};
  if (mSettling) {
    // Step 0 waits until no lifted wheel rests on a body, step 1 until none is airborne. A car
    // already standing has 0 and 0, so it passes both steps in one tick.
    if (mSettleStep == 0 && mWheels.mAirborne == mWheels.mOff) mSettleStep = 1;
    if (mSettleStep == 1 && mWheels.mAirborne == 0) mSettling = 0;
  }
  if (mSplitNew) {
    mSplitNew = 0;
    // Re-arms after a replay, which limits replays to one between such crossings.
    if (mSplitCar == car && mSplitKind >= 0 && mSplitKind <= 2 && mSplitDirection == 0) mArmed = 1;
  }
  const float now = mNow;
  if (!mRecording && !mReplaying) {
    bool flipped;
    if (TriggerHolds(&flipped)) {
      mTrigger = now;
      // The start lies before the trigger so that the replay shows the run-up.
      mReplayStart = now - kGameBreakerPreRoll;
      mRecording = 1;
      mSlowSince = mGroundSince = -1.0f;
      SendStage(1, -1);
    }
  } else if (mRecording) {
    std::memcpy(mWorkFrame, mTriggerFrame, sizeof(mWorkFrame));
    if (now - mTrigger >= kGameBreakerMinRecording) ForceTV(1);
    const bool slow = Length3(mCarVelocity[car]) <= 1.0f;
    // Holds the time at which the car became slow and falls back to -1 when it speeds up, so the
    // half second must be unbroken. mGroundSince works the same way.
    mSlowSince = slow ? (mSlowSince < 0 ? now : mSlowSince) : -1.0f;
    // With three or more wheels lifted the car still counts as grounded if neither side has both
    // its wheels airborne, as when it rests on other cars.
    const bool grounded = (mWheels.mOff < 3 && mWheels.mAirborne == 0) || (mWheels.mOff >= 3 && !mWheels.mPair);
    mGroundSince = grounded ? (mGroundSince < 0 ? now : mGroundSince) : -1.0f;
    const bool stop =
        (mSlowSince >= 0 && now - mSlowSince >= 0.5f) || mSettling || (mGroundSince >= 0 && now - mGroundSince >= 0.5f);
    if (stop) {
      mRecording = 0;
      mRecordEnd = now;
      // A short hop is thrown away and leaves mArmed set, so the next flight can trigger at once.
      if (mRecordEnd - mTrigger <= kGameBreakerMinRecording) {
        ForceTV(0);
        SendStage(0, -1);
      } else if (!gGameBreakerQueries.mReplay.mSetMode) {
        // Playback with nobody to publish the recorded cars would freeze the race: no replay.
        if (!mNoReplaySaid) DebugPrintf("Game breaker replay skipped: no replay manager\n");
        mNoReplaySaid = 1;
        ForceTV(0);
        SendStage(0, -1);
        mArmed = 0;
      } else {
        mReplayClock = 0.0f;
        // Playback begins on the next Update, through the mReplayFirst branch.
        mReplaying = 1;
        mReplayFirst = 1;
        mArmed = 0;
      }
    }
  } else {
    if (mReplayFirst) StartReplay();
    ReplayTick();
  }
}

// Switches the replay system to playback and seeks to the run-up. mSetMode is called without a
// test because Update starts a replay just when it is set.
void GameBreakerManager::StartReplay() {
  const GameBreakerReplay& replay = gGameBreakerQueries.mReplay;
  mReplayFirst = 0;
  // State 2 also comes back through the chained handler into mReplayState, and ReplayTick ends the
  // replay when that value is not 2.
  ReplayStateRecord playback{2};
  SendRecord(REPLAY_STATE_CHANGE, playback);
  replay.mSetMode(kReplayModePlayback);
  int32_t select = kReplayControlSelect, highlight = kReplayControlHighlight;
  gpMessageChains->ExecuteChain(REPLAY_CONTROL_SELECT_UPDATED, &select);
  gpMessageChains->ExecuteChain(REPLAY_CONTROL_HIGHLIGHT_UPDATED, &highlight);
  if (replay.mRecordKeyFrame) replay.mRecordKeyFrame(kReplayBufferA);
  if (replay.mValidate && !replay.mValidate(kReplayBufferA)) {
    if (replay.mRestart) replay.mRestart(kReplayBufferA, mNow);
    if (!replay.mValidate(kReplayBufferA)) DebugPrintf("Replay Data Invalid");
  }
  if (replay.mSeek) replay.mSeek(mReplayStart);
  // Stage -1 with a next stage time of 0 makes the first ReplayTick enter stage 0 at once.
  mNextStageTime = 0.0f;
  mFlashTime = 0.0f;
  mStage = -1;
  mStageLength = kGameBreakerStageLength;
  mSpeed = 1.0f;
  // The pre-roll cancels out, leaving the time from trigger to end: trigger 20 and end 26 give 6
  // s. A longer recording yields a larger factor and so a faster slow motion.
  mLengthFactor = (mRecordEnd - mReplayStart - kGameBreakerPreRoll) / mLengthDivisor;
}

// mReplayClock counts screen time and decides the stages, while mPlay moves through the recorded
// time at mSpeed. The two drift apart during slow motion.
void GameBreakerManager::ReplayTick() {
  const float rate = gGameBreakerQueries.mRenderRate > 0 ? gGameBreakerQueries.mRenderRate : 50.0f;
  // The fade of this tick: a flash to white 0.1 s either side of each stage's end (the screen's
  // direct level is minus this level, so it whitens), peaking full white on the tick the next stage
  // begins, so every cut of the replay falls under the white. It is written every tick: a kept
  // level would leave the rest of the replay under the fade.
  float fadeLevel = 0.0f;
  // Seconds until the flash: with a flash at 2.0, clocks 1.95 and 2.05 both give a level of 0.5.
  const float dt = mFlashTime - mReplayClock;
  if (mStage >= 0 && dt >= 0.0f && dt <= 0.1f) fadeLevel = 1.0f - dt / 0.1f;
  if (mStage >= 0 && dt < 0.0f && dt >= -0.1f) fadeLevel = dt / 0.1f + 1.0f;
  if (mStage >= 0 && dt < -0.1f) mFlashTime = mNextStageTime;  // past this flash: the next cut
  float stageLength = 0.0f;
  if (mStage < kGameBreakerStageCount && mReplayClock >= mNextStageTime) {
    ++mStage;
    fadeLevel = 1.0f;
    if (mStage == 0) {
      mNextStageTime += kGameBreakerPreRoll;
      mFlashTime = mNextStageTime;
    } else if (mStage <= 3) {
      // Stage 0 is the pre-roll and has no fraction, hence the index mStage - 1.
      mNextStageTime += kGameBreakerStageFraction[mStage - 1] * mStageLength;
    }
    if (mStage < kGameBreakerStageCount) SendStage(1, mStage);
    // Seeks go back one hundredth of a quarter of the stage length, 0.02 s for a length of 8, so
    // the picture overlaps slightly at the cuts.
    const float step = 0.25f * mStageLength * 0.01f;
    if (void (*seek)(float) = gGameBreakerQueries.mReplay.mSeek) {
      if (mStage == 1) seek(mTrigger - step);
      if (mStage == 2 || mStage == 3) seek(mReplayTimes[0] - step);
    }
  }
  if (gGameBreakerQueries.mFade) gGameBreakerQueries.mFade(fadeLevel);
  if (mStage >= 1 && mStage <= 3) {
    ChooseCamera(1.0f / rate);
    stageLength = kGameBreakerStageFraction[mStage - 1] * mStageLength;
    // With a stage of 2 s ending at 10 and the clock at 9.5, p is 0.75.
    const float p = 1.0f - (mNextStageTime - mReplayClock) / stageLength;
    mSpeed = GameBreakerStageSpeed(mStage, p, mLengthFactor);
  } else {
    mSpeed = 1.0f;
  }
  // At speed 0.25 and 50 ticks per second this advances the recording by 0.005 s instead of 0.02.
  if (gGameBreakerQueries.mReplay.mPlay) gGameBreakerQueries.mReplay.mPlay(mSpeed / rate);
  // The clock is still 0 on the first tick, so a replay cannot end there, before its seek has had
  // a tick to take effect.
  const bool ended = mReplayClock > 0.0f && (mReplayTimes[0] >= mReplayTimes[1] || mReplayState != 2 || mSessionEnded);
  mReplayClock += 1.0f / rate;
  if (ended) EndReplay();
}

// Undoes StartReplay: recording state and mode, normal speed, TV director off. mArmed stays 0.
void GameBreakerManager::EndReplay() {
  const float rate = gGameBreakerQueries.mRenderRate > 0 ? gGameBreakerQueries.mRenderRate : 50.0f;
  SendStage(0, kGameBreakerStageCount - 1);
  mReplaying = 0;
  mLastEnd = mNow;
  mReplayStart = mTrigger = mRecordEnd = -1.0f;
  mSpeed = 1.0f;
  const GameBreakerReplay& replay = gGameBreakerQueries.mReplay;
  if (replay.mPlay) replay.mPlay(1.0f / rate);
  ReplayStateRecord recording{1};
  SendRecord(REPLAY_STATE_CHANGE, recording);
  if (replay.mSetMode) replay.mSetMode(kReplayModeRecording);
  ForceTV(0);
  // ReplayTick wrote its fade before it found the end, and with mReplaying cleared no later tick
  // would take it away.
  if (gGameBreakerQueries.mFade) gGameBreakerQueries.mFade(0.0f);
}

// Checks the line from the camera to a point 0.5 above the target. Without the mClearView hook the
// view counts as clear; a null argument counts as blocked.
int32_t GameBreakerManager::CameraTest(const void* camera, const float target[4]) const {
  if (!camera || !target) return 0;
  float from[4];
  std::memcpy(from, camera, sizeof from);
  const float to[4] = {target[0], target[1] + 0.5f, target[2], 1.0f};
  return !gGameBreakerQueries.mClearView || gGameBreakerQueries.mClearView(from, to) ? 1 : 0;
}

// Keeps a camera for at least a second, and longer while it still sees the trigger spot. Otherwise
// it searches the row again and falls back to scripts when no camera sees it.
void GameBreakerManager::ChooseCamera(float dt) {
  auto sees = [&](int entry, int side) {
    const char* base = kGameBreakerCameras[mCameraRow][entry];
    if (base[0] == 0 || gGameBreakerQueries.mCameraSees == nullptr) return false;
    char name[32];
    FormatString(name, "%s_%s", base, side ? "r" : "l");
    return gGameBreakerQueries.mCameraSees(name, mWorkFrame);
  };
  mCameraTime += dt;
  if (mCameraTime < 1.0f && (mCameraEntry >= 0 || mScriptMode)) return;
  // Re-check the current camera after 1 s on it.
  if (!mScriptMode && mCameraEntry >= 0 && sees(mCameraEntry, mCameraSide)) {
    mCameraTime = 0.0f;
    return;
  }
  char chosen[32] = {};
  int entry = -1, side = mCameraSide;
  for (int e = 0; e < 3 && entry < 0; ++e) {
    // The current side is tried first, so the view changes sides just when this camera cannot see
    // from there.
    for (int s : {mCameraSide, 1 - mCameraSide}) {
      if (sees(e, s)) {
        entry = e;
        side = s;
        break;
      }
    }
  }
  if (entry >= 0) {
    mScriptMode = 0;
    FormatString(chosen, "%s_%s", kGameBreakerCameras[mCameraRow][entry], side ? "r" : "l");
  } else {
    // Repeated failures step mCycle through 1, 2, 0: the first script, the second script, then no
    // camera at all. In that last case the next call searches again without waiting a second.
    mCycle = (mCycle + 1) % 3;
    mScriptMode = mCycle != 0 ? 1 : 0;
    if (mScriptMode) FormatString(chosen, "%s", kGameBreakerScripts[mCycle - 1]);
  }
  mCameraEntry = entry;
  mCameraSide = side;
  mCameraTime = 0.0f;
  if (std::strcmp(chosen, mCameraName) != 0) {
    std::memcpy(mCameraName, chosen, sizeof(mCameraName));
    DebugPrintf("game breaker camera: %s\n", mCameraName);
  }
}
