// Practice and warm-up (least forms): the common driving session with the player starting at
// the last grid slot and the other cars in their pit boxes; results panel type 13.
#pragma once

#include <cstdint>

#include "core/game_limits.h"
#include "game/sessions/driving_session.h"

// The placements of practice, qualifying and warm-up: the player's car at the last grid slot, every
// other car at its pit box from the line-up.
void PlaceCarsForPractice(CarPlacement cars[kCarCount], int32_t playerCar);

class FreePractise {
 public:
  // Registers "TIME_FREE_PRACTISE" (60).
  FreePractise();
  void Init() { mCore.Init(); }
  void Reset() { mCore.Reset(); }
  void Start();
  void Update() { mCore.Update(); }
  void Clean() { mCore.Clean(); }
  DrivingSessionCore mCore;
  int32_t mLength = 60;
};

class Warmup {
 public:
  // Registers "TIME_WARMUP" (60).
  Warmup();
  void Init() { mCore.Init(); }
  void Reset() { mCore.Reset(); }
  void Start();
  void Update() { mCore.Update(); }
  void Clean() { mCore.Clean(); }
  DrivingSessionCore mCore;
  int32_t mLength = 60;
};
