// The race-rules managers of the game module (the split lines and the weather manager live in
// split_lines.h and weather.h).
//
// Each is a member of the Game singleton with Init, a reset, Update and Clean, called in the
// orders of the game module. They keep the state other modules read (the stop-go words, the
// penalty count, the pit stop's state record, the breakaway word) at its neutral value and do
// nothing per tick.
#pragma once

#include <cstdint>

#include "core/game_limits.h"
#include "core/message_kernel.h"
#include "game/rules/breakaway.h"
#include "game/rules/game_breakers.h"
#include "game/rules/slipstream.h"
#include "game/rules/split_lines.h"
#include "game/rules/weather.h"

namespace GameUpdateCommentary {
class CCommentaryUpdate;
}

extern SplitManager* gpSplitLineOwner;  // the split manager of the game singleton

class PitManager {
 public:
  void Init() {}
  void Reset() {}
  void Update() {}
  void Clean() {}
};
// Per car: 1 while the current pit visit is a stop-go visit without an interactive stop.
extern int32_t StopGoVisit[kCarCount];

class CPENALTY_MANAGER {
 public:
  void Init() {}
  void Reset() {}
  void Update() {}
  void Clean() {}
};
// 25-second time penalties of the first player's car.
extern int32_t TimePenaltyCount;

class CFLAG_MANAGER {
 public:
  void Init() {}
  void Reset() {}
  void Update() {}
  void Clean() {}
};

// A flag handler of the interactive pit stop's pause and unpause messages.
class InteractivePitsFlagHandler : public MESSAGE_HANDLER {
 public:
  void Handle(void*) override { mFlag = 1; }
  int32_t mFlag = 0;
};

class CINTERACTIVEPITS_MANAGER {
 public:
  void Init() {}
  void Reset() {}
  void Update() {}
  void Clean() {}
  // Eleven handlers are built with the manager; the pause and unpause flags start at 0.
  InteractivePitsFlagHandler mHandlers[11];
};
// The interactive pit stop's state record (892 bytes; its first word is 0 before any stop).
extern uint8_t InteractivePitState[892];

class PitInteraction {
 public:
  void Init() {}
  void Reset() {}
  void Update() {}
  void Clean() {}
};
// The pit-lane interaction's three per-car counters.
extern int32_t PitInteractionCounters[kCarCount][3];

class FailureManager {
 public:
  void Init() {}
  void Reset() {}
  void Update() {}
  void Clean() {}
};

// The slipstream, breakaway and game-breaker managers live in slipstream.h, breakaway.h and
// game_breakers.h.

// 1 while the race runs; the breakaway logic runs only then.
extern int32_t BreakawayActive;
