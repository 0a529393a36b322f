// Time trials (SessionType 6) and training (SessionType 1).
//
// A time trial is a single-car run against the session clock: the driving model is chosen first,
// then the run ends with the first completed lap or when the session length has run out, and the
// results, the card panels and a fade-out lead back to the mode manager, which starts the same
// kind again with the next human player's car. Training only places car 0 and keeps the session
// started.
#pragma once

#include <array>
#include <cstdint>

#include "core/game_limits.h"
#include "game/sessions/session_common.h"

enum TimeTrialsState : int32_t {
  kTimeTrialsModelChoice = 0,
  kTimeTrialsRunning = 1,
  kTimeTrialsResults = 2,
  kTimeTrialsCardAwards = 3,
  kTimeTrialsCardCollection = 4,
  kTimeTrialsFadeOut = 5,
  kTimeTrialsLeave = 6,
};

class TrainingSession {
 public:
  class TrainingSessionInputHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void*) override {}
  };
  // Registers "TIME_TRAINING" (0).
  TrainingSession();
  void Start();
  // START_OF_SESSION on every call.
  void Update();
  TrainingSessionInputHandler mInputHandler;  // never chained
  int32_t mLength = 0;
};

class TimeTrials {
 public:
  // Registers "TIME_TIMETRIALS" (5).
  TimeTrials();
  void Init();
  void Reset();
  void Start();
  void Update();
  void Clean();
  void SendResults();
  // DRIVER_ANIMATION_BEGIN for every car when the player holds the session's fastest lap.
  void Celebrate();
  // CAR_TYPE_TRANSITION {car, 1, -1, 4} for every car.
  static void ReleaseCars();

  class TIMETRIALSLapHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    int32_t mLaps[kCarCount] = {};
    uint32_t mLapBits = 0;
  };

  float mPanelClock = 0.0f;
  TIMETRIALSLapHandler mLap;
  SessionInput mInput;
  SessionInputHandler mInputHandler;
  SessionClockHandler mClock;
  SessionElapsedHandler mElapsed;
  SessionReadyHandler mReady;
  SessionCommentaryReadyHandler mCommentaryReady;
  GameAudio::CHandler_Quit mQuit;
  int32_t mLength = 5;
  int32_t mStartMark = 0;
  int32_t mState = kTimeTrialsModelChoice;  // TimeTrialsState
  int32_t mHasRun = 0;
  int32_t mRunCount = 0;
  SessionClosing mClosing;

 private:
  // The handlers with their messages, in chaining order.
  std::array<ChainedHandler, 7> Handlers();
};
