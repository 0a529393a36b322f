// The challenge session (SessionType 8): one driving task of the single-player challenge mode.
//
// The player chooses the driving model, reads the task, watches the recorded demonstration, then
// drives the task from a standing or a rolling start among the task's computer cars; the judge
// watches the run for success (a stop in the zone, a clean run to it, a pit stop, a pit-lane test)
// and for the failure reasons; the result is graded, stored in the save game and shown, and the
// player retries or leaves. The task comes from the challenge files the gameplay modes load.
#pragma once

#include <array>
#include <cstdint>

#include "bridge/bridge_records.h"
#include "core/game_limits.h"
#include "game/challenge_records.h"
#include "game/rules/interactive_pits.h"
#include "game/sessions/pit_strategy.h"
#include "game/sessions/session_common.h"
#include "physics/collision_messages.h"

enum ChallengeState : int32_t {
  kChallengeDescription = 0,
  kChallengeDemonstration = 1,
  kChallengeTask = 3,
  kChallengeResult = 4,
  kChallengeCardAwards = 5,
  kChallengeCardCollection = 6,
  kChallengeEndMenu = 8,
  kChallengeRestart = 9,
  kChallengeLeave = 10,
  kChallengeModelChoice = 11,
};

// Failure codes of the judge and the result.
enum ChallengeFailure : int32_t {
  kChallengeOvershot = 1,
  kChallengeBackward = 3,
  kChallengeLeftCircuit = 4,
  kChallengeOutOfTime = 5,
  kChallengeTooSlow = 6,
  kChallengeIllegalPitEntry = 7,
  kChallengeMissedPitStop = 8,
  kChallengePitStopFailed = 10,
  kChallengePositionMissed = 12,
  kChallengeCollided = 13,
  kChallengePositionLost = 14,
  kChallengeTargetAhead = 15,
};
// Score thresholds of the grades.
constexpr float kChallengeGrade1Score = 59.8f, kChallengeGrade2Score = 89.95f, kChallengeGrade3Score = 99.95f;
// The zone is this long; a car moving less than this many metres a second is stopped (5 km/h).
constexpr float kChallengeZoneLength = 10.0f;
constexpr float kChallengeStoppedSpeed = 1.3888889f;
constexpr int32_t kChallengeNoTargetCar = 100;

// CHALLENGE_TASK_DONE: the challenge (1-based), its level and the rating (grade - 1, 255 for a
// task done too slowly), padded to the 4 bytes the card module takes.
struct ChallengeTaskDoneRecord {
  uint8_t mChallenge;
  uint8_t mLevel;
  uint8_t mRating;
  uint8_t mPad;
};
static_assert(sizeof(ChallengeTaskDoneRecord) == 4);

// The copy of the interactive pit stop's results taken when the challenge car reaches the pit:
// complete when each of the stop's five phases is done (speed limit, box approach, turn-in,
// gear-up, accelerate), and its total the time from the pit-lane entry to the accelerate (ms)
// plus the five phases' times.
bool PitCaptureComplete(const InteractivePitResults& capture);
int32_t PitCaptureTotal(const InteractivePitResults& capture);

// The task as the session reads it from the gameplay modes' challenge set-up.
struct ChallengeTask {
  ChallengeSetupRecord mSetup;
  ChallengeFlagsRecord mFlags;
  int32_t mTimes[4];        // t0 (100 points) .. t3 (0 points), ms
  int32_t mModel0Times[4];  // copied into mTimes when driving model 0 is chosen
  int32_t mOtherTimes[4];   // ... and another model
  int32_t mChallengeCar;
  int32_t mCarCount;
  const ChallengeAICarRecord* mpCars;
};

// Program-wide words of the challenge: the "go" display timer and the published countdown, the
// displayed task time and reference times, the demonstration flag, the state timer, the
// rolling-start flag (read and cleared by the AI driver), the trail-stop flag and the motion-blur
// override value.
extern int32_t ChallengeGoDisplay;
extern int32_t ChallengeCountdown;
extern int32_t ChallengeDisplayedTime;
extern int32_t ChallengeReferenceTimes[3];
extern int32_t ChallengeDemonstration;
extern int32_t ChallengeStateTimer;
extern int32_t ChallengeRollingStart;
extern int32_t ChallengeReplayTimeForCameras;
extern float MotionBlurOverride;

// The score of a completion: 100 - min(100, (elapsed - t0) x 100 / (t3 - t0)); a task whose t3 is
// not after t0 scores 100 up to t0 and 0 after it.
float ChallengeScore(int32_t elapsed, const int32_t times[4]);
// The grade of a score (0 below 59.8: too slow).
int32_t ChallengeGrade(float score);

class Challenge {
 public:
  // Registers "TIME_CHALLENGE" (60).
  Challenge();
  void Init();
  void Reset();
  void Start();
  void Update();
  // Every frame, also while paused.
  void LateUpdate();
  void Clean();
  // The mode manager's per-tick hook: the player's car is the one player 0's camera follows.
  void TickHook();

  // The judge (zone test, task judge, scoring, result judging), the decal builder and the result
  // camera.
  void CheckZone();
  void JudgeTask();
  void ScoreCompletion();
  void JudgeResult();
  void BuildDecal(float distance, int32_t side, uint8_t record[64]);
  void ResultCamera();

  // What the session tells the modules that ask about the running challenge.
  // The car the task watches (the short-cut test, the pit capture, the end of the demonstration).
  int32_t WatchedCar() const { return mTask.mChallengeCar; }
  // Whether a game breaker may start, or go on: only while the player drives the task.
  bool AllowsGameBreakers() const;
  // Whether a car changing hands may restart the replay's recording: not while the demonstration
  // replay plays, which the restart would throw away.
  bool AllowsReplayTransitions() const;
  // 1 when the displayed lap count has the rolling start's run-in lap added.
  int32_t AddedLap() const { return mLapTargetB > mTask.mSetup.mLapCount ? 1 : 0; }

  // Per-car state the handlers keep.
  struct CarState {
    float mPreviousDistance = 0.0f, mDistance = 0.0f, mThird = 0.0f;
    float mPreviousPosition[4] = {}, mPosition[4] = {};
    float mRowA[4] = {}, mRowB[4] = {};  // forward and right, from the orientation
    int32_t mSurfaces[4] = {};
    int32_t mTransitionOut = 0;  // the last CAR_TYPE_TRANSITION's third word was -1
    int32_t mLap = 1, mLapTime = 0;
  };
  class ChallengeHandler : public MESSAGE_HANDLER {
   public:
    using Record = void (*)(Challenge&, const void*);
    ChallengeHandler(Challenge& owner, Record record) : mOwner(owner), mRecord(record) {}
    void Handle(void* payload) override {
      if (payload) mRecord(mOwner, payload);
    }

   private:
    Challenge& mOwner;
    Record mRecord;
  };

  SessionInput mInput;
  SessionInputHandler mInputHandler;
  SessionClockHandler mClock;
  SessionReadyHandler mReady;
  ChallengeHandler mLineupHandler, mReplayHandler, mAIHandler, mCarUpdateHandler, mTransitionHandler,
      mReplayStateHandler, mLapHandler, mFailureHandler, mSplitHandler, mFlagHandler, mPitTestHandler,
      mGameBreakerHandler, mCollisionHandler;
  GameAudio::CHandler_Quit mQuit;
  GameAudio::CHandler_Quit mRestart;

  CarState mCars[kCarCount];
  const void* mpLineup = nullptr;
  float mReplayTime = 0.0f, mReplayLength = 0.0f;
  int32_t mReplayState = 1;
  uint32_t mLapBits = 0;
  int32_t mFailureFlag = 0;
  // Split flags of the last crossing, and its car.
  int32_t mSplitShortCut = 0, mSplitLine = 0, mSplitPitEntry = 0, mSplitPitExit = 0, mSplitCar = -1;
  InteractivePitResults mPitCapture = {};
  int32_t mPitCaptured = 0;
  const void* mpFlagCoverage = nullptr;
  int32_t mPitTest = 0;  // 0 none, 1 passed, 2 failed
  int32_t mGameBreakerStage = 0, mGameBreakerValue = -1;
  // The last COLLISION_CAR_AICAR, kept by copy: the judge looks at it in a later update.
  CollisionCarAICarRecord mCollision = {};
  int32_t mCollisionFlag = 0;

  int32_t mLength = 60;
  int32_t mIndex = 0, mLevel = 0;  // 0-based challenge index and level
  char mReplayName[128] = {};
  int32_t mState = kChallengeModelChoice;  // ChallengeState
  int32_t mStateTimer = 0;
  int32_t mStartMark = 0;
  // Judge fields.
  int32_t mTaskActive = 0, mZoneState = 0, mStopped = 0, mTaskTimer = 0, mGrade = 0, mFailure = 0;
  int32_t mBackward = 0, mCountdown = 0, mElapsed = 0;
  int32_t mCollisions = 0, mOutOfTime = 0, mLastPosition = 10000;
  int32_t mPlayerCar = 0;
  float mStartReference = 50000.0f;
  float mZoneReference = 50000.0f;
  int32_t mPitLaneEntered = 0, mPitUpdates = 0;
  int32_t mSuccess = 0, mResult = 0, mAnimation = 0;
  InGameMenu mEndMenu;
  int32_t mLapTargetA = 0, mLapTargetB = 0;
  int32_t mFirstUpdate = 1;  // the first update after Reset (the model menu starts on the model)
  float mPanelClock = 0.0f;
  ChallengeTask mTask{};

 private:
  // The eighteen handlers with their messages, in chaining order.
  std::array<ChainedHandler, 18> Handlers();
  void StateStep(int32_t now);
  void Display();
  void TaskStep(int32_t now);
  void StartLights(int32_t now);
  PanelChallengeRecord PanelBody() const;
  void SendResultPanel();
  bool PitTask() const { return mTask.mFlags.mPitTask != 0; }
  bool PitLaneTask() const { return mTask.mFlags.mPitLaneTask != 0; }
  bool RollingStart() const { return mTask.mFlags.mRollingStart != 0; }
  bool GameBreakerRunning() const { return mGameBreakerStage != 0 && mGameBreakerValue != -1; }
  void SetAllLapCounts(int32_t laps);
  void FadeIn();
};

// The challenge's own pit strategy (constructed at start-up, never destroyed before exit).
PitStrategy& ChallengePitStrategy();
