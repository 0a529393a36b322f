// Practice (SessionType 2) and the warm-up (SessionType 4): the two untimed-classification sessions
// of a weekend. Only the player's car is on track (placed at the last grid slot and sent to its
// garage); it runs until the session is over, a results panel shows the sector times of its best
// lap, and the closing sequence and end menu follow, from which the player picks the next session
// or saves the weekend and quits. The two differ in their texts, end menus and weekend stage; the
// warm-up also keeps a copy of the last QUALIFY_GRID for the weekend save.
#pragma once

#include <cstdint>

#include "core/game_limits.h"
#include "game/sessions/qualify.h"
#include "game/sessions/session_common.h"

enum PractiseState : int32_t {
  kPractiseIntro = 0,
  kPractiseRunning = 1,
  kPractiseResults = 2,
  kPractiseCardAwards = 3,
  kPractiseCardCollection = 4,
  kPractiseFadeOut = 5,
  kPractiseEndMenu = 6,
  kPractiseLeave = 7,
};

// What a practice-like kind is made of; FreePractise and Warmup each embed one.
class PractiseCore {
 public:
  struct Texts {
    int32_t mIntroTitle;    // intro panel {8, title, 236, 0}
    int32_t mResultsTitle;  // results panel {13, title, 236, -}
    uint8_t mStage;         // weekend stage written by save and quit
    EndMenuOwner mEndMenu;
  };

  void Configure(const Texts& texts, SessionClosing::WeekendSaver saver, int32_t* quitPending, float* cardClock);
  // Chains input, clock, ready, commentary ready and pitted cars (the kind chains the rest).
  void Init();
  void Reset();
  void Start();
  void Update();
  void Clean();
  // INFO_PANEL_GENERATED {13, title, 236} with the player's best-lap sectors and best sectors.
  void SendResults();

  float mPanelClock = 0.0f;
  SessionInput mInput;
  SessionInputHandler mInputHandler;
  SessionClockHandler mClock;
  SessionReadyHandler mReady;
  SessionCommentaryReadyHandler mCommentaryReady;
  SessionPittedCarsHandler mPitted;
  GameAudio::CHandler_Quit mQuit;
  InGameMenu mEndMenu;
  int32_t mStartMark = 0;
  int32_t mState = kPractiseIntro;  // PractiseState
  SessionClosing mClosing;
  Texts mTexts{};
};

class FreePractise {
 public:
  // Registers "TIME_FREE_PRACTISE" (60).
  FreePractise();
  void Init();
  // Also disables the qualifying item of the end menu while 2001Grid is on.
  void Reset();
  void Start() { mCore.Start(); }
  void Update() { mCore.Update(); }
  void Clean() { mCore.Clean(); }
  PractiseCore mCore;
  int32_t mLength = 60;
};

class Warmup {
 public:
  // Registers "TIME_WARMUP" (60).
  Warmup();
  void Init();
  void Reset();
  void Start() { mCore.Start(); }
  void Update() { mCore.Update(); }
  void Clean();

  class WarmupQualifyClassificationHandler : public MESSAGE_HANDLER {
   public:
    void Handle(void* record) override;
    QualifyGridRecord mGrid{};
  };
  PractiseCore mCore;
  WarmupQualifyClassificationHandler mGridCopy;
  int32_t mLength = 60;
};
