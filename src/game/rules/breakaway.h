// The breakaway manager: turns moments of excitement of the player's race (a final straight in the
// points, the start-grid tension, a game breaker) into an excitement level that ducks the race
// audio through TOPSIX_POSITION_AUDIO.
#pragma once

#include <cstdint>

#include "core/display_messages.h"
#include "core/game_messages.h"
#include "core/message_kernel.h"
#include "core/race_event_messages.h"

// Keeps the last record of one breakaway event message.
class CHandler_BREAKAWAY : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  int32_t mNew = 0;
  BreakawayEventRecord mEvent = {};
};

class CBA_GameBreakerStageHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void* record) override;
  int32_t mActive = 0, mStage = -1, mNew = 0;
};

// The breakaway manager's enabled word: 1 from construction; the race sets it to 1 while the
// race runs and to 0 in its pre-race and leaving phases.
extern int32_t BreakawayActive;

class CBREAKAWAY_MANAGER {
 public:
  CBREAKAWAY_MANAGER();
  virtual ~CBREAKAWAY_MANAGER();
  virtual void Nothing() {}

  void Init();
  void Reset();  // clears the state (the handlers stay chained)
  void Update();
  void Clean();

  // The game time the levels follow (installed by the lead; null: 0).
  static float (*sNow)();
  // GameBreakers setting check (null: the "GameBreakers" setting is 1).
  static bool (*sGameBreakersOn)();

  int32_t& mEnabled = BreakawayActive;
  int32_t mFinal = 0;        // A: 0, 5 started, 6 finished, 7 aborted
  int32_t mGrid = 0;         // B: 0, 8 started, 9 last light, 10 passed the start line, 11 aborted
  int32_t mGameBreaker = 0;  // G: 0, 12 first stage, 13 last stage
  int32_t mAvailable = 0;
  float mLevel1 = 0.0f, mLevel2 = 0.0f, mMax1 = 1.0f, mMax2 = 1.0f;
  float mRise1 = 0.0f, mRise2 = 0.0f, mFall1 = 0.0f, mFall2 = 0.0f;

  CHandler_BREAKAWAY mFinalStraight, mOvertake, mStartGrid, mBreakawayUpdate;
  CBA_GameBreakerStageHandler mStageHandler;
  int32_t mChained = 0;

 private:
  void Events(float now);
};

// The last ducking value sent (module-wide, 1.0 at start).
extern float gBreakawayLastSent;
