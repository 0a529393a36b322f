// The common run of the session kinds in which the player drives a timed session (practice,
// qualifying, warm-up, time trials): the embedded handler family, the opening fade, the start
// message, the end of driving and the closing sequence. Each kind embeds one and adds its own
// placements, results panel and weekend stage.
#pragma once

#include <cstdint>

#include "game/sessions/session_common.h"

class DrivingSessionCore {
 public:
  enum State : int32_t { kOpening = 0, kDriving = 1, kClosing = 2 };

  // delay: ms after the driving state begins before START_OF_SESSION; timeTrials: the time-trial
  // form of the closing sequence (no end menu; leave advances with no payload).
  void Configure(void* kind, int32_t delay, bool timeTrials, SessionInputHandler::Filter filter,
                 SessionClosing::ResultsSender results, SessionClosing::WeekendSaver saver);
  // Chains input, clock, ready, commentary ready, pitted cars and quit; sets the end menu page.
  void Init();
  void Reset();
  // Clears the start mark, state and input (the kind's Start broadcasts the cars first).
  void Start();
  void Update();
  void Clean();
  int32_t Now() const { return mClock.mCurrent; }

  SessionInput mInput;
  SessionInputHandler mInputHandler;
  SessionClockHandler mClock;
  SessionReadyHandler mReady;
  SessionCommentaryReadyHandler mCommentaryReady;
  SessionPittedCarsHandler mPitted;
  GameAudio::CHandler_Quit mQuit;
  SessionClosing mClosing;
  InGameMenu mEndMenu;
  InGameMenuPage mEndMenuPage{};
  int32_t mState = kOpening;
  int32_t mStartMark = 0;
  int32_t mDelay = 1000;
  int32_t mQuitPending = 0;
  bool mTimeTrials = false;
  float mPanelClock = 0.0f;
};
