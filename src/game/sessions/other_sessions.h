// The circuit presentation, the demo loop and the challenge: each keeps its settings key and
// answers the calls the mode manager makes; none has states of its own.
#pragma once

#include <cstdint>

#include "game/sessions/session_common.h"

class CircuitPreview {
 public:
  // Registers "TIME_CIRCUIT_PREVIEW" (60).
  CircuitPreview();
  void Init();
  void Reset();
  // Opening fade; a press of select or start moves on to the next session.
  void Update();
  void Clean();
  SessionInput mInput;
  SessionInputHandler mInputHandler;
  SessionClockHandler mClock;
  int32_t mLength = 60;
  int32_t mLeaving = 0;
};

class DemoLoop {
 public:
  // Registers "TIME_DEMOLOOP" (60).
  DemoLoop();
  void Init() {}
  void Reset() {}
  void Start() {}
  void Update() {}
  void Clean() {}
  int32_t mLength = 60;
};

class Challenge {
 public:
  // Registers "TIME_CHALLENGE" (60).
  Challenge();
  void Init() {}
  void Reset() {}
  void Start() {}
  void Update() {}
  void LateUpdate() {}
  void Clean() {}
  // Runs in every mode-manager update and replay update, whatever the session kind.
  void TickHook() {}
  int32_t mLength = 60;
};
