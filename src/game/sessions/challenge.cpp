/*
 * Runs one challenge as a chain of states: model choice, description, demonstration, task, result,
 * card pages and end menu. Message handlers copy car, lap, split, pit and replay data into the
 * object, and the state steps read those copies later. Each Update lets StateStep move the state,
 * then Display sends the panels for the state just reached, and the timers advance last. Start
 * copies the task from gChallengeSetup and places the cars. TaskStep then runs the countdown, has
 * the task judged and moves to the result.
 */
#include "game/sessions/challenge.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "ai/ai_queries.h"
#include "ai/ai_world.h"
#include "bridge/car_update_data.h"
#include "cameras/game_cameras.h"
#include "core/car_failure.h"
#include "core/car_messages.h"
#include "core/data_log.h"
#include "core/debug_output.h"
#include "core/game_messages.h"
#include "game/game.h"
#include "game/gameplay_modes.h"
#include "game/rules/breakaway.h"
#include "game/rules/interactive_pits.h"
#include "game/rules/race_rules.h"
#include "game/rules/split_lines.h"
#include "game/settings_access.h"
#include "replay/replay_manager.h"
#include "replay/trails/trails.h"

int32_t ChallengeGoDisplay = 0;
int32_t ChallengeCountdown = 0;
int32_t ChallengeDisplayedTime = 0;
int32_t ChallengeReferenceTimes[3] = {};
int32_t ChallengeDemonstration = 0;
int32_t ChallengeStateTimer = 0;
int32_t ChallengeRollingStart = 0;
int32_t ChallengeReplayTimeForCameras = 0;
float MotionBlurOverride = 0.0f;

namespace {

// Private static storage of the kind.
int32_t gFirstTime = 1;
int32_t gGoStarted = 0;
int32_t gBlurOverride = 0;
int32_t gResultCamera = 0;
int32_t gPitStopTotal = 0;
// Set once the lap counts have been given their starting value for this attempt, so that later
// ticks leave the counted laps alone. Reset and the end menu's restart clear it.
int32_t gOncePerRun = 0;
// Remember which request led to the card pages, so that leaving them can send the matching
// message.
int32_t gQuitPending = 0, gRestartPending = 0;
float gCardClock = 0.0f;
int32_t gAudioSent = 0;   // START_AUDIO_DEGUG3 goes out once in the life of the session object
int32_t gReplayHold = 0;  // the replay-control hold word set by the states before the task

// Durations in milliseconds, compared with the session clock or with mStateTimer.
constexpr int32_t kStandingCountdown = 2000;
constexpr int32_t kGoDisplay = 1000;
constexpr int32_t kBlurLength = 1500;
constexpr int32_t kRestartWait = 1000;
constexpr int32_t kPitLaneDemonstration = 10000;
constexpr int32_t kPitDemonstration = 80000;
constexpr int32_t kModelStep = 6000;
// The info panel's challenge pages: the title, the description with the target times, the result.
constexpr int32_t kChallengeTitlePanel = 31;
constexpr int32_t kChallengeTargetsPanel = 24;
constexpr int32_t kChallengeSummaryPanel = 25;

// The fraction of a millisecond is dropped: at 60 ticks a second this is 16, so a timer fed by it
// gains 960 ms per second; at 50 it is exactly 20.
int32_t TickMs() { return TruncateToInt(1000.0 / static_cast<double>(GameRate())); }

void SendFlyingLap(int32_t car, float distance, float delay) {
  FlyingLapRecord r{car, distance, delay};
  SendRecord(START_FLYING_LAP, r);
}

// Returns the direction that q turns the x axis (axis 0) or the z axis (any other value) into. It
// expects a unit quaternion; the identity gives (1, 0, 0) and (0, 0, 1).
Vec4 QuaternionAxis(const float q[4], int axis) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  if (axis == 0) return {1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y), 0.0f};
  return {2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y), 0.0f};
}

}  // namespace

bool PitCaptureComplete(const InteractivePitResults& capture) {
  const int32_t phases[5] = {capture.mSpeedLimitWithin, capture.mBoxApproachWithin, capture.mTurnCorrect,
                             capture.mGearUpDone, capture.mStallArm};
  return std::all_of(std::begin(phases), std::end(phases), [](int32_t done) { return done != 0; });
}
// The sum is made in double and truncated once, so fractions of the single parts add up instead of
// being lost one by one.
int32_t PitCaptureTotal(const InteractivePitResults& capture) {
  const double total = static_cast<double>(capture.mElapsed) + capture.mSpeedLimitScore + capture.mBoxApproachScore +
                       capture.mTurnReaction + capture.mGearUpReaction + capture.mAccelerateDelay;
  return TruncateToInt(total);
}

// The strategy is built on the first call and shared by all later ones; the constructor makes that
// first call so that it exists before Start uses it.
PitStrategy& ChallengePitStrategy() {
  static PitStrategy strategy;
  return strategy;
}

// Falls linearly from 100 at t[0] to 0 at t[3]; the two times between are not read. With t[0] =
// 60000 and t[3] = 70000, an elapsed 62500 scores 75 and anything from 70000 on scores 0. A time
// below t[0] scores above 100: 59000 gives 110.
float ChallengeScore(int32_t elapsed, const int32_t t[4]) {
  // A task whose zero-point time is not after its full-point time has no scale to score on.
  if (t[3] <= t[0]) return elapsed <= t[0] ? 100.0f : 0.0f;
  const float late = static_cast<float>(elapsed - t[0]) * 100.0f / static_cast<float>(t[3] - t[0]);
  return 100.0f - (late < 100.0f ? late : 100.0f);
}

// A score equal to a threshold already earns that grade. The order of the tests relies on the
// thresholds rising from grade 1 to grade 3.
int32_t ChallengeGrade(float score) {
  if (score < kChallengeGrade1Score) return 0;
  if (score >= kChallengeGrade3Score) return 3;
  if (score >= kChallengeGrade2Score) return 2;
  return 1;
}

// The handlers hold a reference to this object and mostly just store what arrives, leaving
// decisions to the state steps. Records with a car number check it before it is used as an index
// into mCars.
Challenge::Challenge()
    : mLineupHandler(*this, [](Challenge& c, const void* r) { c.mpLineup = r; }),
      mReplayHandler(*this,
                     [](Challenge& c, const void* r) {
                       const ReplayCurrentTimeRecord t = ReadRecord<ReplayCurrentTimeRecord>(r);
                       c.mReplayTime = t.mPlayTime;
                       c.mReplayLength = t.mRecordingTime;
                       ChallengeReplayTimeForCameras = TruncateToInt(t.mPlayTime);
                     }),
      mAIHandler(*this,
                 [](Challenge& c, const void* r) {
                   const CarTrackDistancesRecord d = ReadRecord<CarTrackDistancesRecord>(r);
                   for (int32_t i = 0; i < kCarCount; ++i) {
                     // The old distance is saved before it is overwritten, so the pair describes
                     // the movement between two messages.
                     c.mCars[i].mPreviousDistance = c.mCars[i].mDistance;
                     c.mCars[i].mDistance = d.mTrackDistance[i];
                     c.mCars[i].mThird = d.mBaseLineTime[i];
                   }
                 }),
      mCarUpdateHandler(*this,
                        [](Challenge& c, const void* r) {
                          const auto& u = *static_cast<const CarUpdateData*>(r);
                          if (!ValidCarNumber(u.mCarIndex)) return;
                          CarState& car = c.mCars[u.mCarIndex];
                          std::memcpy(car.mPreviousPosition, car.mPosition, sizeof car.mPosition);
                          std::memcpy(car.mPosition, u.mPosition, sizeof car.mPosition);
                          // Only two axes of the orientation are kept: mRowA is the car's z axis
                          // and mRowB its x axis.
                          const Vec4 a = QuaternionAxis(u.mOrientation, 2), b = QuaternionAxis(u.mOrientation, 0);
                          const float rowA[4] = {a.x, a.y, a.z, 0.0f}, rowB[4] = {b.x, b.y, b.z, 0.0f};
                          std::memcpy(car.mRowA, rowA, sizeof rowA);
                          std::memcpy(car.mRowB, rowB, sizeof rowB);
                          for (int w = 0; w < kWheelsPerCar; ++w) car.mSurfaces[w] = u.mWheelsA[w].mWord0;
                        }),
      mTransitionHandler(*this,
                         [](Challenge& c, const void* r) {
                           const CarTypeTransitionRecord t = ReadRecord<CarTypeTransitionRecord>(r);
                           if (ValidCarNumber(t.mCar)) c.mCars[t.mCar].mTransitionOut = t.mAfter == -1 ? 1 : 0;
                         }),
      mReplayStateHandler(
          *this, [](Challenge& c, const void* r) { c.mReplayState = ReadRecord<ReplayStateRecord>(r).mState; }),
      mLapHandler(*this,
                  [](Challenge& c, const void* r) {
                    const CarLapRecord lap = ReadRecord<CarLapRecord>(r);
                    if (!ValidCarNumber(lap.mCar)) return;
                    c.mCars[lap.mCar].mLap = lap.mLapNumber;
                    c.mCars[lap.mCar].mLapTime = lap.mLapTime;
                    // One bit per car, so laps by several cars can be noted side by side; car 3
                    // sets the value 8.
                    c.mLapBits |= 1u << lap.mCar;
                  }),
      mFailureHandler(*this,
                      [](Challenge& c, const void* r) {
                        const int32_t kind = ReadCarFailure(r).mKind;
                        // The latest failure decides: one of another kind sets the flag back to 0.
                        c.mFailureFlag = kind == PISTON_FAILURE || kind == FAILURE_KIND_5 ? 1 : 0;
                      }),
      mSplitHandler(*this,
                    [](Challenge& c, const void* r) {
                      const SplitCrossedRecord s = ReadRecord<SplitCrossedRecord>(r);
                      // Each crossing rewrites all four flags, so at most one is set and it
                      // belongs to mSplitCar.
                      c.mSplitShortCut = s.mKind == 6;
                      c.mSplitLine = s.mKind == 0;
                      c.mSplitPitEntry = s.mKind == kSplitKindPitEntry;
                      c.mSplitPitExit = s.mKind == kSplitKindPitExit;
                      c.mSplitCar = s.mCar;
                      // The pit results are copied once, when the challenge car first crosses the
                      // pit exit. Later changes to the live state therefore do not alter the time
                      // that TaskStep derives from the copy.
                      const int32_t challengeCar = gChallengeSetup.mAIThird;
                      if (GetGameplayMode() == GAMEPLAYMODE_CHALLENGE && challengeCar != kChallengeNoTargetCar &&
                          s.mKind == kSplitKindPitExit && s.mCar == challengeCar && !c.mPitCaptured &&
                          c.mPitCapture.mActive == 0) {
                        c.mPitCapture = InteractivePitState;
                        c.mPitCaptured = 1;
                      }
                    }),
      mFlagHandler(*this, [](Challenge& c, const void* r) { c.mpFlagCoverage = r; }),
      mPitTestHandler(*this,
                      [](Challenge& c, const void* r) {
                        const PitPlayerPositions p = ReadRecord<PitPlayerPositions>(r);
                        // Nothing is noted until the car is past the speed limit line; after that
                        // mPitTest is 1, or 2 when the car is too fast.
                        if (!(p.mSpeedLimitLine < p.mDistance)) return;
                        c.mPitTest = 1;
                        // Speeds in km/h, or miles an hour when the speed display asks for them.
                        const float scale =
                            SettingExists("SpeedDisplay") && SettingU8("SpeedDisplay", 1) == 0 ? 0.625f : 1.0f;
                        // Both speeds are cut to whole display units before they are compared, so
                        // 80.9 against a limit of 80.0 does not count as speeding.
                        const int32_t first = TruncateToInt(p.mSpeed * 3.6f * scale);
                        const int32_t second = TruncateToInt(p.mSpeedLimit * 3.6f * scale);
                        if (second < first) c.mPitTest = 2;
                      }),
      mGameBreakerHandler(*this,
                          [](Challenge& c, const void* r) {
                            const GameBreakerStageRecord g = ReadRecord<GameBreakerStageRecord>(r);
                            c.mGameBreakerStage = g.mActive;
                            c.mGameBreakerValue = g.mStage;
                          }),
      mCollisionHandler(*this, [](Challenge& c, const void* r) {
        c.mCollision = ReadRecord<CollisionCarAICarRecord>(r);
        c.mCollisionFlag = 1;
      }) {
  mInputHandler.mpInput = &mInput;
  mInputHandler.mFilter = SessionInputHandler::kBelowPlayerCount;
  ChallengePitStrategy();
  gpDataLog->Register("TIME_CHALLENGE", &mLength, DataLogType::Int32);
}

// Init and Clean both use this one list, so a handler added here is hooked and unhooked together.
// The array size has to grow with it.
std::array<ChainedHandler, 18> Challenge::Handlers() {
  return {{{REPLAY_CURRENT_TIME, &mReplayHandler},
           {LOCAL_INPUT_DATA_UPDATED, &mInputHandler},
           {CLOCK_SINCE_REINIT, &mClock},
           {READY_TO_ADVANCE_TO_NEXT_SESSION, &mReady},
           {DRIVER_LINEUP, &mLineupHandler},
           {CAR_TRACK_DISTANCES, &mAIHandler},
           {CAR_UPDATED, &mCarUpdateHandler},
           {CAR_TYPE_TRANSITION, &mTransitionHandler},
           {REPLAY_STATE_CHANGE, &mReplayStateHandler},
           {LAP_COMPLETED, &mLapHandler},
           {CAR_FAILURE, &mFailureHandler},
           {SPLIT_CROSSED, &mSplitHandler},
           {FLAG_COVERAGE_UPDATED, &mFlagHandler},
           {PIT_PLAYER_POSITIONS, &mPitTestHandler},
           {GAMEBREAKER_STAGE_UPDATE, &mGameBreakerHandler},
           {COLLISION_CAR_AICAR, &mCollisionHandler},
           {QUIT_GAME_TO_ZETH_SPORTS_CARD_AWARDED, &mQuit},
           {RESTART_GAME_TO_ZETH_SPORTS_CARD_AWARDED, &mRestart}}};
}

void Challenge::Init() {
  ChainHandlers(Handlers());
  mPlayerCar = 0;
  mEndMenu.SetPage(ChallengeEndMenuPage());
  Reset();
  mState = kChallengeModelChoice;
  gChallengeSetup.mSessionWord = 1;
}

void Challenge::Clean() {
  UnchainHandlers(Handlers());
  ChallengeGoDisplay = ChallengeCountdown = ChallengeDisplayedTime = 0;
  for (int32_t& t : ChallengeReferenceTimes) t = 0;
  ChallengeDemonstration = ChallengeStateTimer = 0;
}

// Returns the object to a state before any attempt. It does not hook handlers or place cars; Init
// and Start do that.
void Challenge::Reset() {
  mStateTimer = 0;
  mStartMark = 0;
  mReplayTime = mReplayLength = 0.0f;
  for (CarState& c : mCars) {
    c.mTransitionOut = 0;
    c.mLap = 1;
    c.mLapTime = 0;
  }
  mLapBits = 0;
  mSplitShortCut = mSplitLine = mSplitPitEntry = mSplitPitExit = 0;
  mSplitCar = -1;
  mPitCapture = {};
  mPitCaptured = 0;
  mPitTest = 0;
  mCollisionFlag = 0;
  mCollisions = 0;
  mQuit.mData = mRestart.mData = 0;
  mZoneReference = 50000.0f;
  mIndex = gChallengeSetup.mDiscipline;
  mLevel = gChallengeSetup.mLevel;
  std::snprintf(mReplayName, sizeof mReplayName, "game/Challenge_D%dT%d.rpl", mIndex + 1, mLevel + 1);
  std::snprintf(mReplayName, sizeof mReplayName, "./ChallengeData/Challenge_D%dT%d.rpl", mIndex + 1, mLevel + 1);
  mReplayState = 1;
  ChallengeGoDisplay = ChallengeCountdown = ChallengeDisplayedTime = 0;
  for (int32_t& t : ChallengeReferenceTimes) t = 0;
  ChallengeDemonstration = ChallengeStateTimer = 0;
  TrailStop = 0;
  gOncePerRun = 0;
  mFirstUpdate = 1;
}

void Challenge::SetAllLapCounts(int32_t laps) {
  for (int32_t c = 0; c < kCarCount; ++c) AISetCarLapCount(c, laps);
}

// Copies the task first, because the start type, car list and setup messages below depend on it,
// then places the player, the other cars and the track decals.
void Challenge::Start() {
  PitStrategy& strategy = ChallengePitStrategy();
  strategy.BuildPlan();
  mState = kChallengeModelChoice;
  mStartMark = 0;
  mInput.Clear();
  mReady.mReady = 0;
  mOutOfTime = 0;
  mLastPosition = 10000;
  // The task, as the gameplay modes loaded it.
  mTask.mSetup = gChallengeSetup.mSetup;
  mTask.mFlags = gChallengeSetup.mFlags;
  // The end of the zone is derived here from its start and a fixed length, whatever end the loaded
  // setup carried.
  mTask.mSetup.mZoneEnd = mTask.mSetup.mZoneStart + kChallengeZoneLength;
  std::memcpy(mTask.mTimes, gChallengeSetup.mCurrentTimes, sizeof mTask.mTimes);
  std::memcpy(mTask.mModel0Times, gChallengeSetup.mTimes, sizeof mTask.mModel0Times);
  std::memcpy(mTask.mOtherTimes, gChallengeSetup.mSimTimes, sizeof mTask.mOtherTimes);
  mTask.mChallengeCar = gChallengeSetup.mAIThird;
  // Unless both the pointer and a positive count are present, the count becomes 0, so the loops
  // over the cars do nothing. The records are only pointed to, so the setup must keep them alive
  // during the challenge.
  const bool haveCars = gChallengeSetup.mpAICars && gChallengeSetup.mAICount > 0;
  mTask.mCarCount = haveCars ? gChallengeSetup.mAICount : 0;
  mTask.mpCars = haveCars ? reinterpret_cast<const ChallengeAICarRecord*>(gChallengeSetup.mpAICars) : nullptr;
  mPlayerCar = SessionPlayerCar();
  SetFullField(1);

  const int32_t player = mPlayerCar;
  SendCarPair(GAME_STATE_CAR_TYPE, player, 1);
  SendDefaultCarSetup(0, mTask.mFlags.mSetupFlag ? 3 : 0);
  SendCarPair(GAME_STATE_CAR_VISIBLE, player, 1);
  if (RollingStart()) {
    CarTypeTransitionRecord t{player, 1, -1, 2};
    SendRecord(CAR_TYPE_TRANSITION, t);
  } else {
    SendCarPair(GAME_STATE_CAR_ACTIVE, player, 1);
    if (const GridPlacement* slot = GridSlot(TruncateToInt(mTask.mSetup.mStartValue))) SendCarPosition(player, *slot);
  }
  SendCarPair(GAME_STATE_PLAY_CAMERA_FOCUS, player, 0);
  for (int32_t i = 0; i < mTask.mCarCount; ++i) {
    const ChallengeAICarRecord& e = mTask.mpCars[i];
    if (e.mCar == mTask.mChallengeCar) continue;
    SendCarPair(GAME_STATE_CAR_TYPE, e.mCar, -1);
    if (RollingStart()) {
      SendCarPair(GAME_STATE_CAR_ACTIVE, e.mCar, PitTask() ? 1 : 0);
      SendCarPair(GAME_STATE_CAR_VISIBLE, e.mCar, 1);
    } else {
      // In a standing start the car's start value is a grid slot number; in a rolling start
      // TaskStep sends the same field as a flying-lap distance. A car without a slot is not
      // positioned.
      if (const GridPlacement* slot = GridSlot(TruncateToInt(e.mStartValue))) SendCarPosition(e.mCar, *slot);
      SendCarPair(GAME_STATE_CAR_ACTIVE, e.mCar, 0);
      SendCarPair(GAME_STATE_CAR_VISIBLE, e.mCar, 1);
    }
  }
  if (AIIsWorldActive()) {
    uint8_t decal[64];
    const int32_t playerLaps = AIGetCarLapCount(player);
    // The start decal is issued for rolling starts only, while the zone decal below can be issued
    // for either kind of start.
    if (RollingStart() && (mTask.mSetup.mLapCount == 0 || playerLaps == mLapTargetA)) {
      BuildDecal(mTask.mSetup.mStartValue, 0, decal);
      gpMessageChains->ExecuteChain(CHALLENGE_DECAL_ISSUED, decal);
    }
    if (mTask.mSetup.mLapCount == 0 || playerLaps == mLapTargetB) {
      BuildDecal(mTask.mSetup.mZoneStart, 1, decal);
      gpMessageChains->ExecuteChain(CHALLENGE_DECAL_ISSUED, decal);
    }
  } else {
    DebugPrintf("EEK! No AI Data to convert systems to world\n");
  }
  mGrade = mFailure = mTaskTimer = 0;
  mCollisions = mBackward = 0;
  mElapsed = 0;
  mTaskActive = mZoneState = mStopped = 0;
  mStartReference = 50000.0f;
  mPitLaneEntered = mPitUpdates = 0;
  mSuccess = mResult = mAnimation = 0;
  gFirstTime = 1;
}

void Challenge::TickHook() { mPlayerCar = PlayFocusCar; }

// Fades from 1 to 0 over the first second of a state: 250 ms in, the value is 0.75. After that
// nothing is sent.
void Challenge::FadeIn() {
  if (mStateTimer < 1000) SendFade(static_cast<float>(1000 - mStateTimer) * 0.001f);
}

// Builds the light bits from the time left. At the start r is 2000, so bit 4 is taken out and 0x0F
// is sent; from 1000 ms down the value is 0x1F. Once the countdown is over 0 is sent until 3 s
// after the start mark.
void Challenge::StartLights(int32_t now) {
  if (mCountdown != 0) {
    int32_t r = mStartMark + kStandingCountdown - now;
    int32_t bits = 0;
    for (int bit = 4; bit >= 0 && r > 1000; --bit, r -= 1000) bits |= 1 << bit;
    StartLightRecord lights{~bits & 0x1F};
    SendRecord(START_LIGHT_UPDATE, lights);
  } else if (now < mStartMark + 3000) {
    StartLightRecord lights{0};
    SendRecord(START_LIGHT_UPDATE, lights);
  }
}

// One tick of the attempt. The order matters: the first tick sets the cars going, then the lap
// counts are fixed or the task is judged, then a verdict or the countdown is handled, and only
// then are the times shown updated.
void Challenge::TaskStep(int32_t now) {
  const int32_t player = mPlayerCar;
  const int32_t tick = TickMs();
  // The description and demonstration states set this hold on each of their ticks, so this block
  // runs just once, on the first tick of the task.
  if (gReplayHold) {
    gReplayHold = 0;
    ReplayControlHold = 0;
    mCountdown = 0;
    if (gFirstTime) {
      for (int32_t i = 0; i < mTask.mCarCount; ++i) {
        const ChallengeAICarRecord& e = mTask.mpCars[i];
        if (RollingStart()) {
          if (!PitTask() && e.mCar != mTask.mChallengeCar) SendCarPair(GAME_STATE_CAR_ACTIVE, e.mCar, 1);
          SendFlyingLap(e.mCar, e.mStartValue, 0.0f);
        } else if (e.mCar != mTask.mChallengeCar) {
          SendCarPair(GAME_STATE_CAR_ACTIVE, e.mCar, 1);
        }
      }
    }
    // A rolling start opens the session at once and sends the player on a flying lap, while the
    // other branch hands over the car and begins the 2 s countdown.
    if (RollingStart() && gFirstTime) {
      if (!PitTask()) {
        ChallengeRollingStart = 1;
        SendCarPair(GAME_STATE_CAR_ACTIVE, player, 1);
      }
      SendFlyingLap(player, mTask.mSetup.mRunIn, 1.5f);
      gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
    } else {
      CarTypeTransitionRecord t{player, -1, 1, 2};
      SendRecord(CAR_TYPE_TRANSITION, t);
      mCountdown = kStandingCountdown;
    }
    // For a task of 3 laps a rolling start gives targets 1 and 4, as the run-in takes a lap of its
    // own, and a standing start without a pit task gives 0 and 3. Without a lap count the second
    // target is 0.
    const int32_t n = mTask.mSetup.mLapCount;
    mLapTargetA = RollingStart() || PitTask() ? 1 : 0;
    mLapTargetB = n != 0 ? (RollingStart() ? n + 1 : n) : 0;
  }
  ChallengeDemonstration = 0;
  SendDefaultCarSetup(0, mTask.mFlags.mSetupFlag ? 3 : 0);
  if (!RollingStart()) StartLights(now);
  if (!GameBreakerRunning()) gpMessageChains->ExecuteChain(GAME_PAUSE_ENABLE, nullptr);
  gChallengeSetup.mSessionWord = 1;
  gFirstTime = 0;

  bool judged = false;
  // Judging waits until the player has control of the car. Before that the zone state is held at
  // 0, so the run-in cannot start or fail the task.
  if (RollingStart()) {
    if (!AIIsCarNotPlayerType(player)) {
      CheckZone();
      JudgeTask();
      judged = true;
      // The lap counts are set once more on the first judged tick and then left to count up.
      if (!gOncePerRun) {
        SetAllLapCounts(mLapTargetA);
        gOncePerRun = 1;
      }
    } else {
      // Outside pit tasks the lap counts are forced back on each tick of the run-in; a pit task
      // sets them only once.
      if (!PitTask() || !gOncePerRun) SetAllLapCounts(mLapTargetA);
      if (PitTask()) gOncePerRun = 1;
      mZoneState = 0;
    }
  } else if (mCountdown == 0) {
    CheckZone();
    JudgeTask();
    judged = true;
  } else {
    SetAllLapCounts(mLapTargetA);
    mZoneState = 0;
  }
  (void)judged;
  // A failure is looked at before a grade, so a tick that brings both ends as a failure without a
  // score. The message raises mReady, which the end of this step checks.
  if (mFailure != 0) {
    gpMessageChains->ExecuteChain(READY_TO_ADVANCE_TO_NEXT_SESSION, nullptr);
  } else if (mGrade != 0) {
    ScoreCompletion();
    gpMessageChains->ExecuteChain(READY_TO_ADVANCE_TO_NEXT_SESSION, nullptr);
  } else if (mCountdown != 0) {
    mCountdown -= tick;
    if (mCountdown < 0) {
      gpMessageChains->ExecuteChain(START_OF_SESSION, nullptr);
      mCountdown = 0;
      ChallengeGoDisplay = kGoDisplay;
    }
    // The times stay at 0 until the countdown is over.
    mTaskTimer = mElapsed = ChallengeDisplayedTime = 0;
  }
  if (mCountdown == 0) mElapsed = ChallengeDisplayedTime = mTaskTimer;
  // Such a pit task is scored on the captured pit phases and not on the running clock: mElapsed is
  // 0 until the capture exists and then the pit total, while the displayed time keeps following
  // the task timer.
  if (PitTask() && !PitLaneTask()) {
    if (mPitCaptured) {
      if (gPitStopTotal == 0) gPitStopTotal = PitCaptureTotal(mPitCapture);
      mElapsed = gPitStopTotal;
    } else {
      mElapsed = 0;
    }
  }
  if (PitTask()) SetSettingS32("IPS", 1);
  ChallengeCountdown = mCountdown;
  // Leaving the task goes through this flag for success and failure alike, so the pause and the
  // time freeze happen in one place.
  if (mReady.mReady) {
    TrailStop = 1;
    gpMessageChains->ExecuteChain(GAME_PAUSED, nullptr);
    mReady.mReady = 0;
    SendFreezeTime();
    mState = kChallengeResult;
    mStartMark = -2000;
  }
}

// Moves between the states on a press of select or start, on a timer or at the end of a replay.
// Display runs afterwards in the same tick and so already draws the new state.
void Challenge::StateStep(int32_t now) {
  const bool press = mInput.mSelect || mInput.mStart;
  switch (mState) {
    case kChallengeModelChoice: {
      // While the menu is up the cars are switched off and put 500 units below the origin, so none
      // of them is in view before the flying lap places them.
      if (RollingStart() && !PitTask()) {
        for (int32_t c = 0; c < kCarCount; ++c) {
          SendCarPair(GAME_STATE_CAR_ACTIVE, c, 0);
          const GridPlacement below{{0.0f, -500.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
          SendCarPosition(c, below);
        }
      }
      InGameMenu& menu = DrivingModelMenu();
      SessionInput in = mInput;
      // A pretended press of down on the first update moves the menu to the second entry when that
      // driving model is the stored one.
      if (mFirstUpdate && SettingS32("DrivingModel", 0) != 0) in.mDown = 1;
      mFirstUpdate = 0;
      menu.Update(MenuInputOf(in), static_cast<float>(now));
      const int32_t model = menu.mSelection != 0 ? 1 : 0;
      if (model != SettingS32("DrivingModel", 0)) {
        SetSettingS32("DrivingModel", model);
        mPanelClock = 0.0f;
        // Rounds the timer up to the next multiple of 6000 after a change of model: 7500 becomes
        // 12000, and exactly 6000 also becomes 12000.
        mStateTimer = (mStateTimer / kModelStep + 1) * kModelStep;
      }
      if (press) {
        mState = kChallengeDescription;
        // The target times depend on the driving model, so they are fixed only when the choice is
        // confirmed. The copy in gChallengeSetup keeps a later Start on the same times.
        std::memcpy(mTask.mTimes, model == 0 ? mTask.mModel0Times : mTask.mOtherTimes, sizeof mTask.mTimes);
        std::memcpy(gChallengeSetup.mCurrentTimes, mTask.mTimes, sizeof mTask.mTimes);
      }
      break;
    }
    case kChallengeDescription:
      ChallengeGoDisplay = 0;
      gGoStarted = 0;
      TrailStop = 0;
      gReplayHold = 1;
      ReplayControlHold = 1;
      for (int i = 0; i < 3; ++i) ChallengeReferenceTimes[i] = mTask.mTimes[i];
      // The mark follows the clock here and in the demonstration, so the task's lights count from
      // the last tick before it.
      mStartMark = now;
      if (press) {
        // A pit task is demonstrated live, with the cars sent round the track; other tasks play
        // back the loaded replay.
        if (PitTask()) {
          SendCarPair(GAME_STATE_CAR_ACTIVE, mPlayerCar, 1);
          SendFlyingLap(mPlayerCar, mTask.mSetup.mRunIn, 1000000.0f);
          for (int32_t i = 0; i < mTask.mCarCount; ++i)
            SendFlyingLap(mTask.mpCars[i].mCar, mTask.mpCars[i].mStartValue, 0.0f);
        } else if (Game* game = PeekGame()) {
          // A refused demonstration replay leaves the buffer empty: nothing to play.
          if (game->mpReplayManager->LoadFromMemory(gChallengeSetup.mReplay.mpData, gChallengeSetup.mReplaySize))
            game->mpReplayManager->StartPlayback();
          SendWord(REPLAY_CONTROL_SELECT_UPDATED, 3);
          SendWord(REPLAY_CONTROL_SELECT_UPDATED, 4);
        }
        mState = kChallengeDemonstration;
        mStateTimer = 0;
      }
      break;
    case kChallengeDemonstration: {
      ChallengeDemonstration = 1;
      gReplayHold = 1;
      ReplayControlHold = 1;
      ChallengeGoDisplay = 0;
      gGoStarted = 0;
      mTaskTimer = mElapsed = ChallengeDisplayedTime = 0;
      bool begin = false;
      if (!PitTask()) {
        // With both times still 0, as Reset leaves them, 0 is greater than -0.1 and the
        // demonstration ends at once instead of waiting for a replay that never runs.
        if (press || mReplayTime > mReplayLength - 0.1f) {
          if (Game* game = PeekGame()) game->mpReplayManager->RestartRecording();
          begin = true;
        }
      } else if (press || mStateTimer > (PitLaneTask() ? kPitLaneDemonstration : kPitDemonstration)) {
        // The live demonstration also works the pit counters, so they are zeroed before the
        // player's own stop.
        if (ValidCarNumber(mPlayerCar))
          for (int32_t& counter : PitInteractionCounters[mPlayerCar]) counter = 0;
        begin = true;
      }
      if (begin) {
        mState = kChallengeTask;
        mStateTimer = 0;
        gpMessageChains->ExecuteChain(PLAYER_CHALLENGE_CONTROL_BEGIN, nullptr);
        gpMessageChains->ExecuteChain(STOP_COMMENTARY, nullptr);
      }
      // Lines crossed during the demonstration must not count for the attempt that follows.
      mSplitShortCut = mSplitLine = mSplitPitEntry = mSplitPitExit = 0;
      mStartMark = now;
      break;
    }
    case kChallengeTask:
      TaskStep(now);
      break;
    case kChallengeResult:
      gChallengeSetup.mSessionWord = 0;
      gFirstTime = 1;
      gReplayHold = 1;
      ReplayControlHold = 1;
      ChallengeGoDisplay = 0;
      gGoStarted = 0;
      if (press) mState = IsCardAwardPending() ? kChallengeCardAwards : kChallengeEndMenu;
      break;
    case kChallengeCardAwards:
    case kChallengeCardCollection:
      if (!press) break;
      mInput.mSelect = mInput.mStart = 0;
      // The collection page follows the awards page only when cards were awarded. After the last
      // page a waiting quit or restart is sent; without one the end menu opens.
      if (mState == kChallengeCardAwards && AwardedCardCount() != 0) {
        mState = kChallengeCardCollection;
      } else if (gQuitPending || gRestartPending) {
        gpMessageChains->ExecuteChain(gQuitPending ? QUIT_GAME : RESTART_CURRENT_SESSION, nullptr);
        gQuitPending = gRestartPending = 0;
        mState = kChallengeRestart;
        mStateTimer = 0;
      } else {
        mState = kChallengeEndMenu;
      }
      break;
    case kChallengeEndMenu:
      mEndMenu.SetPage(ChallengeEndMenuPage());
      mEndMenu.Update(MenuInputOf(mInput), static_cast<float>(now));
      if (mEndMenu.Action(kSessionActionLeave)) {
        // The action is cleared as it is taken, so one choice is carried out once.
        mEndMenu.ClearAction(kSessionActionLeave);
        mState = kChallengeLeave;
        gpMessageChains->ExecuteChain(GAME_UNPAUSED, nullptr);
        gpMessageChains->ExecuteChain(QUIT_GAME, nullptr);
      } else if (mEndMenu.Action(kSessionActionRestart)) {
        mEndMenu.ClearAction(kSessionActionRestart);
        gOncePerRun = 0;
        gpMessageChains->ExecuteChain(GAME_UNPAUSED, nullptr);
        gpMessageChains->ExecuteChain(STATUS_REINIT, nullptr);
        mStateTimer = 0;
      }
      break;
    case kChallengeRestart:
      if (mStateTimer > kRestartWait || press) {
        gpMessageChains->ExecuteChain(RESTART_CURRENT_SESSION, nullptr);
        mState = kChallengeLeave;
      }
      break;
    case kChallengeLeave:
      gpMessageChains->ExecuteChain(GAME_UNPAUSED, nullptr);
      SendAdvanceToSession(0);
      break;
    default:
      break;
  }
}

namespace {
// A challenge page: the head, the body where the info panel's table puts each field, and the f32
// before the record's last word (the pages' display clock, the cameras' level).
void SendChallengePanel(int32_t type, int32_t mode, const PanelChallengeRecord& body, float clock) {
  // The panel is static but wiped on each call, so no field of an earlier page shows through.
  static InfoPanelData panel;
  panel = {};
  panel.mType = type;
  panel.mMode = mode;
  WritePanelBody(panel, body);
  panel.mClock = clock;
  gpMessageChains->ExecuteChain(INFO_PANEL_GENERATED, &panel);
}
}  // namespace

// What every challenge page carries: the challenge, its level, the gold, silver and bronze times
// (t0 to t2; the pages draw t2 again with a "+" for the last row, so t3 has no field) and the
// driving-model flag in the word after the time, which no page reads.
PanelChallengeRecord Challenge::PanelBody() const {
  PanelChallengeRecord body{};
  body.mChallenge = mIndex;
  body.mLevel = mLevel;
  for (int i = 0; i < 3; ++i) body.mTargets[i] = mTask.mTimes[i];
  body.mModelFlag = SettingS32("DrivingModel", 0) != 0 ? 1 : 0;
  return body;
}

void Challenge::SendResultPanel() {
  PanelChallengeRecord body = PanelBody();
  body.mResultCode = mResult;
  body.mOutcome = mSuccess;
  body.mTime = mElapsed;
  // Flips every half second: 0 up to 499 ms, 1 from 500 to 999 ms, then 0 again.
  body.mDim = (mStateTimer / 500) & 1;
  SendChallengePanel(kChallengeSummaryPanel, 4, body, mSuccess ? 100.0f : 0.0f);
}

void Challenge::Display() {
  static InfoPanelData panel;
  const bool blurState = mState == kChallengeDemonstration || mState == kChallengeTask || mState == kChallengeResult;
  if (blurState) {
    // The blur fades from 1 to 0 over the first 1500 ms of these states, so it is 0.5 at 750 ms.
    // The flag makes the reset to 0 happen once after the fade.
    if (mStateTimer < kBlurLength) {
      float blur = 1.0f - static_cast<float>(mStateTimer) / static_cast<float>(kBlurLength);
      gpMessageChains->ExecuteChain(OVERRIDE_BLUR_FACTOR, &blur);
      MotionBlurOverride = blur;
      gBlurOverride = 1;
    } else if (gBlurOverride) {
      MotionBlurOverride = 0.0f;
      gBlurOverride = 0;
    }
  }
  switch (mState) {
    case kChallengeModelChoice: {
      FadeIn();
      PanelChallengeRecord body{};
      body.mChallenge = mIndex;
      body.mLevel = mLevel;
      SendChallengePanel(kChallengeTitlePanel, 0, body, 0.0f);
      SendPitLaneMenu(kPitLaneChallengeModel, DrivingModelMenu().GetCurrentPage());
      break;
    }
    case kChallengeDescription: {
      FadeIn();
      SendChallengePanel(kChallengeTargetsPanel, 4, PanelBody(), mPanelClock);
      // Advances by the length of one tick and stops at 3 s. A change of driving model sets it
      // back to 0.
      mPanelClock += 1.0f / GameRate();
      if (mPanelClock > 3.0f) mPanelClock = 3.0f;
      break;
    }
    case kChallengeDemonstration:
      FadeIn();
      SendInfoPanelHead(11, 0, 0, (mStateTimer / 500) % 2 == 0 ? 18 : 0);
      gResultCamera = 0;
      break;
    case kChallengeTask:
      FadeIn();
      break;
    case kChallengeResult: {
      SendInfoPanelHead(12, 0, 0, 4);
      gResultCamera = 1;
      // The verdict is worked out on each tick of this state, before the panel and the save code
      // below read mResult and mSuccess.
      JudgeResult();
      SendResultPanel();
      if (mSuccess) {
        ChallengeTaskDoneRecord done{static_cast<uint8_t>(mIndex + 1), static_cast<uint8_t>(mLevel),
                                     static_cast<uint8_t>(mResult - 1), 0};
        SendRecord(CHALLENGE_TASK_DONE, done);
        DebugPrintf("\nKavro - Chal %i, Advanced %i, Rating %i\n", static_cast<int8_t>(done.mChallenge),
                    static_cast<int8_t>(done.mLevel), static_cast<int8_t>(done.mRating));
        if (auto* save = static_cast<uint8_t*>(gpDataLog->Get("ZethSaveGame"))) {
          // The ratings lie in the save as one 4-byte word per challenge and 52 bytes per level:
          // index 2 at level 1 is at 5072 + 8 + 52 = 5132.
          const uint32_t at = 5072u + 4u * static_cast<uint32_t>(mIndex) + 52u * static_cast<uint32_t>(mLevel);
          int32_t stored;
          std::memcpy(&stored, save + at, sizeof stored);
          const int32_t rating = mResult - 1;
          // Only a better rating is written, so repeating this on each tick changes nothing more
          // and a worse attempt keeps the earlier one.
          if (stored < rating) std::memcpy(save + at, &rating, sizeof rating);
        }
      }
      if (mAnimation != 0) {
        struct {
          int32_t mCar, mAnimation;
          float mTime, mOne;
        } anim{mPlayerCar,
               mAnimation == 2   ? 3
               : mAnimation == 3 ? 4
                                 : 1,
               static_cast<float>(mClock.mCurrent) * 0.001f, 1.0f};
        gpMessageChains->ExecuteChain(DRIVER_ANIMATION_UPDATE, &anim);
      }
      break;
    }
    case kChallengeCardAwards:
      SendCardAwardPanel(&panel, &gCardClock);
      gResultCamera = 1;
      break;
    case kChallengeCardCollection:
      SendCardCollectionPanel(&panel, &gCardClock);
      gResultCamera = 1;
      break;
    case kChallengeEndMenu:
      // Display runs on every tick of the end menu, so the flag keeps the audio message from being
      // repeated.
      if (!gAudioSent) {
        SendWord(START_AUDIO_DEGUG3, 1);
        gAudioSent = 1;
      }
      SendInfoPanelHead(12, 0, 0, 4);
      gResultCamera = 1;
      SendPitLaneMenu(kPitLaneEndMenu, mEndMenu.GetCurrentPage());
      break;
    case kChallengeRestart:
    case kChallengeLeave:
      SendInfoPanelHead(12, 0, 0, 4);
      // The reverse of FadeIn: rises from 0 to 1 over a second and then stays there.
      SendFade(std::min(1.0f, static_cast<float>(mStateTimer) * 0.001f));
      gResultCamera = 1;
      break;
    default:
      break;
  }
}

// Quit and restart requests come first because they override whatever state is running. The state
// timer advances after the drawing, so the first picture of a state that resets it is drawn at 0.
void Challenge::Update() {
  const int32_t now = mClock.mCurrent;
  if (mQuit.mData || mRestart.mData) {
    (mQuit.mData ? gQuitPending : gRestartPending) = 1;
    mQuit.mData = mRestart.mData = 0;
    mState = IsCardAwardPending() ? kChallengeCardAwards : kChallengeRestart;
  }
  StateStep(now);
  Display();
  if (gResultCamera) ResultCamera();
  // Sent on every update, so the fuel is topped up to the task's level throughout the attempt.
  CarRefuelRecord refuel{mPlayerCar, mTask.mFlags.mFuelFlag ? 135.0f : 2.0f};
  SendRecord(REFUEL_CAR, refuel);
  SetSettingU8("AutoGears", mTask.mFlags.mGearbox ? 1 : 0);
  if (mTask.mFlags.mLoseFrontWing) gpMessageChains->ExecuteChain(LOSE_FRONT_WING, nullptr);
  mStateTimer += TickMs();
  ChallengeStateTimer = mStateTimer;
  // The "go" notice fades out over its second (the panels draw it as long as it is not 0).
  if (ChallengeGoDisplay > 0) ChallengeGoDisplay = std::max(0, ChallengeGoDisplay - TickMs());
  // Presses gather between updates and are not cleared by the input code, so they are dropped here
  // once the state and menus have read them.
  mInput.Clear();
}

bool Challenge::AllowsGameBreakers() const {
  // One that has begun runs to its end, whatever the task does meanwhile.
  if (mGameBreakerStage != 0) return true;
  // A no-contact task ends at the first contact, the moment a game breaker would begin; a pit task
  // is timed through the pit lane's own stop.
  if (mTask.mSetup.mNoContact != 0 || PitTask() || PitLaneTask()) return false;
  // Past that, one may begin only while the player is really driving: after the countdown and
  // before a verdict.
  return mState == kChallengeTask && mCountdown == 0 && mFailure == 0 && mGrade == 0;
}

// A demonstration from the replay buffer rules transitions out; a pit task's demonstration is
// driven live and does not.
bool Challenge::AllowsReplayTransitions() const { return mState != kChallengeDemonstration || PitTask(); }

// Covers the states from the result on, which follow the pause sent at the end of the task. The
// blur is cleared first, and Display sets it again while the result is still fading in.
void Challenge::LateUpdate() {
  MotionBlurOverride = 0.0f;
  switch (mState) {
    case kChallengeResult:
    case kChallengeCardAwards:
    case kChallengeCardCollection:
    case kChallengeEndMenu:
    case kChallengeRestart:
    case kChallengeLeave:
      Update();
      break;
    default:
      break;
  }
}
