// Training and time trials (least forms). Training places the player's car and starts the
// session at once; the time trial runs the common driving session with a 3000 ms start delay
// and the time-trial closing (results, cards, fade-out, advance).
#pragma once

#include <cstdint>

#include "game/sessions/driving_session.h"

class TrainingSession {
 public:
  // Registers "TIME_TRAINING" (0).
  TrainingSession();
  void Start();
  void Update();
  int32_t mLength = 0;
  int32_t mStarted = 0;
};

class TimeTrials {
 public:
  // Registers "TIME_TIMETRIALS" (5).
  TimeTrials();
  void Init() { mCore.Init(); }
  void Reset() { mCore.Reset(); }
  void Start();
  void Update() { mCore.Update(); }
  void Clean() { mCore.Clean(); }
  DrivingSessionCore mCore;
  int32_t mLength = 5;
};
